/*
 * Turns the results of reading and checking a member list into text for the operator, in English
 * or Japanese as the caller asks. The functions keep no state: each builds a string from the
 * records, refusals or warnings it is given. PreviewText sits on top, taking the encoding's name
 * from EncodingName, column names from Names and one line per changed cell from WarningLine, while
 * RefusalLines does the same over RefusalLine. A preview needs a RecordsCheck made from the same
 * Records and the same first row, because its column numbers index that list's columns.
 */
#include "rero/RecordsText.h"

#include "platform/ShownText.h"

namespace ictag {
namespace {

// How the dialog labels a text field.
std::string JapaneseLabel(const std::string& field) {
    if (field == "url") return "URL";
    if (field == "popup") return "ポップアップ";
    if (field == "to") return "To";
    if (field == "cc") return "cc";
    if (field == "title") return "タイトル";
    if (field == "body") return "本文";
    // Other names pass through unchanged, so a field without a label here still appears under its
    // own name.
    return field;
}

std::string ColumnName(const Records& records, int column) {
    // The index counts from 0 and must be a real column: the -1 and -2 that the lookups of Records
    // return may not come here.
    const std::string& name = records.columns[static_cast<std::size_t>(column)].name;
    // A blank header cell is named by its place, counted from 1: index 2 gives "(column 3)".
    return name.empty() ? "(column " + std::to_string(column + 1) + ")" : ShownText(name);
}

std::string Names(const Records& records, const std::vector<int>& columns, const char* separator) {
    std::string names;
    // The separator goes before each name once the text has something in it, so none leads or
    // trails.
    for (int c : columns) names += (names.empty() ? "" : separator) + ColumnName(records, c);
    return names;
}

}  // namespace

std::string EncodingName(ListEncoding encoding, Language language) {
    const bool ja = language == Language::Japanese;
    switch (encoding) {
        case ListEncoding::Utf8:
            return "UTF-8";
        case ListEncoding::Utf8Bom:
            return ja ? "UTF-8（BOM 付き）" : "UTF-8 with a byte order mark";
        case ListEncoding::Cp932:
            return ja ? "シフトJIS（CP932）" : "code page 932 (Shift-JIS)";
        case ListEncoding::Utf16Le:
        case ListEncoding::Utf16Be:
            return "UTF-16";
    }
    // Reached only by a value outside the enumeration, since the switch returns for each encoding
    // it declares.
    return {};
}

std::string RefusalLine(const RecordRefusal& r, Language language) {
    const std::string fields = r.fields.empty() ? "" : r.fields;
    if (language == Language::Japanese) {
        // The dialog's message is preferred; a refusal that carries none falls back to the command
        // line's reason, so the line still says why.
        return std::to_string(r.sheetRow) + " 行目" + (fields.empty() ? "" : "（" + fields + "）") + ": " +
               (r.message.empty() ? r.reason : r.message);
    }
    return "row " + std::to_string(r.sheetRow) + (fields.empty() ? "" : " (" + fields + ")") + ": " + r.reason;
}

std::string RefusalLines(const std::vector<RecordRefusal>& refused, Language language) {
    std::string text;
    const int total = static_cast<int>(refused.size());
    // Both limits are needed: the list may be shorter than the screenful or longer.
    for (int i = 0; i < total && i < kRefusalsShown; ++i) text += RefusalLine(refused[i], language) + "\n";
    // With 21 refusals, 20 lines are followed by "and 1 more row"; with exactly 20 nothing is
    // added.
    if (total > kRefusalsShown) {
        const std::string more = std::to_string(total - kRefusalsShown);
        text += language == Language::Japanese
                    ? "ほか " + more + " 行\n"
                    : "and " + more + " more row" + (total - kRefusalsShown == 1 ? "" : "s") + "\n";
    }
    return text;
}

std::string WarningLine(const CellWarning& w, Language language) {
    // Both texts come from the list itself, so they are escaped before they go into a message
    // meant to stay on one line.
    const std::string cell = ShownText(w.cell), column = ShownText(w.column);
    if (language == Language::Japanese)
        return "注意: " + std::to_string(w.sheetRow) + " 行目の " + column + "「" + cell +
               "」は、表計算ソフトが指数の形に変えた数のようです（元の数字はファイルに残っていません）";
    return "warning: row " + std::to_string(w.sheetRow) + " (" + column + "): " + cell +
           " looks like a number a spreadsheet turned into exponent form (the digits are not in the file)";
}

std::string PreviewText(const Records& records, const RecordsCheck& check, int firstRow, Language language) {
    // Both ends count: a list of 200 rows started at row 3 has 198 to write.
    const int rows = records.Count() - firstRow + 1;
    // This counts the empty lines of the whole list, also those that lie before firstRow.
    const int skipped = static_cast<int>(records.skipped.size());
    const bool tabs = records.separator == '\t';
    std::string text;
    if (language == Language::Japanese) {
        // "200 行を書き込みます（UTF-8、空行 1 を除く）　先頭: 会員001 …"
        text = std::to_string(rows) + " 行を書き込みます（" + EncodingName(records.encoding, language) +
               (tabs ? "、タブ区切り" : "") + (skipped > 0 ? "、空行 " + std::to_string(skipped) + " を除く" : "") +
               "）";
        // The row named by its first column of data (会員001), else by its first cell.
        const int key = records.FirstDataColumn();
        // Column 0 stands in when every column fills a form field. Cell gives "" for a cell the
        // row lacks, and the heading then leaves the name out.
        const std::string& head = records.Cell(firstRow, key >= 0 ? key : 0);
        if (!head.empty()) text += "　先頭: " + ShownText(head) + " …";
        text += "\n使用する列: " + (check.used.empty() ? "なし" : Names(records, check.used, "、"));
        if (!check.unused.empty()) text += "　使用しない列: " + Names(records, check.unused, "、");
        text += "\n先頭の行（" + std::to_string(check.firstSheetRow) + " 行目）の書き込む内容:\n";
        // Empty texts are left out, so the preview lists only what has content.
        for (const auto& [field, value] : check.firstTexts)
            if (!value.empty()) text += "　" + JapaneseLabel(field) + ": " + ShownText(value) + "\n";
        // Warnings share the limit of the refusals, and the rest are only counted: 23 warnings
        // give 20 lines and a count of 3.
        for (std::size_t i = 0; i < check.warnings.size() && i < kRefusalsShown; ++i)
            text += WarningLine(check.warnings[i], language) + "\n";
        if (check.warnings.size() > kRefusalsShown)
            text += "ほかに注意 " + std::to_string(check.warnings.size() - kRefusalsShown) + " 件\n";
        return text;
    }
    // The bracket opened here stays open through the skipped rows and is closed just before the
    // columns.
    text = std::to_string(rows) + (rows == 1 ? " row" : " rows") + " to write (" +
           EncodingName(records.encoding, language) + (tabs ? ", tab-separated" : "");
    if (skipped > 0) {
        // One skipped line reads "; 1 empty line skipped: row 5", two read "; 2 empty lines
        // skipped: rows 5, 9".
        text += "; " + std::to_string(skipped) + " empty line" + (skipped == 1 ? "" : "s") + " skipped: row";
        text += skipped == 1 ? " " : "s ";
        for (int i = 0; i < skipped && i < kRefusalsShown; ++i)
            text += (i ? ", " : "") + std::to_string(records.skipped[static_cast<std::size_t>(i)]);
        // The count before the list is complete even when the row numbers are cut short after 20.
        if (skipped > kRefusalsShown) text += ", ...";
    }
    text += ")\ncolumns used: " + (check.used.empty() ? std::string("none") : Names(records, check.used, ", "));
    if (!check.unused.empty()) text += "; not used: " + Names(records, check.unused, ", ");
    text += "\nfirst row (row " + std::to_string(check.firstSheetRow) + "), as it is written:\n";
    // Names are padded to eight characters so that the values line up: "url" gets five spaces,
    // "popup" three. A field name here must not be longer than eight.
    for (const auto& [field, value] : check.firstTexts)
        if (!value.empty()) text += "  " + field + std::string(8 - field.size(), ' ') + ShownText(value) + "\n";
    for (std::size_t i = 0; i < check.warnings.size() && i < kRefusalsShown; ++i)
        text += WarningLine(check.warnings[i], language) + "\n";
    if (check.warnings.size() > kRefusalsShown)
        text += "and " + std::to_string(check.warnings.size() - kRefusalsShown) + " more warnings\n";
    return text;
}

}  // namespace ictag
