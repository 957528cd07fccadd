#include "rero/Records.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/DecimalText.h"
#include "platform/ShownText.h"
#include "tag/CollectForm.h"
#include "tag/Cp932.h"
#include "tag/Keywords.h"
#include "tag/TagImage.h"
#include "tag/TagRules.h"

namespace ictag {
namespace {

// What to do to save a list so that it can be read, said after every
// refusal of its encoding.
constexpr const char* kSaveAsEnglish = "save the file as \"CSV UTF-8\" and read it again";
constexpr const char* kSaveAsJapanese = "表計算ソフトで「CSV UTF-8（コンマ区切り）」形式で保存し直してください";

ListError ErrorAt(int line, const std::string& english, const std::string& japanese) {
    ListError e;
    e.line = line;
    e.english = line > 0 ? "line " + std::to_string(line) + ": " + english : english;
    e.japanese = line > 0 ? "ファイルの " + std::to_string(line) + " 行目: " + japanese : japanese;
    return e;
}

// The line that each byte of `text` lies on, counted as CsvReader counts:
// after LF, after CR LF, after a CR alone.
class LineCounter {
public:
    explicit LineCounter(std::string_view text) : text_(text) {}
    // The line of byte `at`; `at` never goes back.
    int LineOf(std::size_t at) {
        for (; seen_ < at && seen_ < text_.size(); ++seen_) {
            const char c = text_[seen_];
            if (c == '\n' || (c == '\r' && (seen_ + 1 == text_.size() || text_[seen_ + 1] != '\n'))) ++line_;
        }
        return line_;
    }

private:
    std::string_view text_;
    std::size_t seen_ = 0;
    int line_ = 1;
};

// UTF-16 after its byte order mark, into UTF-8.
bool DecodeUtf16(std::string_view bytes, bool bigEndian, std::string& text, ListError& error) {
    int line = 1;
    const auto unit = [&](std::size_t i) {
        const unsigned char a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        return static_cast<char32_t>(bigEndian ? (a << 8 | b) : (b << 8 | a));
    };
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        bool bad = i + 1 >= bytes.size();
        char32_t c = bad ? 0 : unit(i);
        if (!bad && c >= 0xD800 && c <= 0xDBFF) {
            const char32_t low = i + 3 < bytes.size() ? unit(i + 2) : 0;
            bad = low < 0xDC00 || low > 0xDFFF;
            if (!bad) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        } else if (!bad && c >= 0xDC00 && c <= 0xDFFF) {
            bad = true;
        }
        if (bad) {
            error = ErrorAt(line, "not UTF-16 text (half a character); " + std::string(kSaveAsEnglish),
                            "UTF-16 として読めない文字があります。" + std::string(kSaveAsJapanese));
            return false;
        }
        if (c == '\n') ++line;
        AppendUtf8(c, text);
    }
    return true;
}

// Zero bytes at every other place: UTF-16 that lost its byte order mark.
bool LooksLikeUtf16(std::string_view bytes) {
    std::size_t zeros[2] = {0, 0};
    const std::size_t n = bytes.size() < 4096 ? bytes.size() : 4096;
    for (std::size_t i = 0; i < n; ++i) zeros[i % 2] += bytes[i] == '\0';
    return n >= 4 && (zeros[0] * 4 >= n || zeros[1] * 4 >= n) && (zeros[0] == 0 || zeros[1] == 0);
}

// The list's bytes as UTF-8 text, with the encoding they were in.
bool DecodeList(std::string_view bytes, std::string& text, ListEncoding& encoding, ListError& error) {
    text.clear();
    if (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF") {
        const bool big = bytes[0] == '\xFE';
        encoding = big ? ListEncoding::Utf16Be : ListEncoding::Utf16Le;
        return DecodeUtf16(bytes.substr(2), big, text, error);
    }
    const bool bom = bytes.substr(0, 3) == "\xEF\xBB\xBF";
    if (bom) bytes.remove_prefix(3);
    if (!bom && bytes.find('\0') != std::string_view::npos && LooksLikeUtf16(bytes)) {
        error = ErrorAt(0, "UTF-16 text without a byte order mark; " + std::string(kSaveAsEnglish),
                        "バイト順マークのない UTF-16 のファイルです。" + std::string(kSaveAsJapanese));
        return false;
    }
    // UTF-8: where it first fails, and how much of it is UTF-8 beyond ASCII.
    std::size_t badUtf8 = std::string_view::npos, wide = 0, broken = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t c;
        const std::size_t n = DecodeUtf8(bytes.substr(i), c);
        if (n == 0) {
            if (badUtf8 == std::string_view::npos) badUtf8 = i;
            ++broken;
            ++i;
            continue;
        }
        wide += n > 1;
        i += n;
    }
    if (badUtf8 == std::string_view::npos) {
        encoding = bom ? ListEncoding::Utf8Bom : ListEncoding::Utf8;
        text.assign(bytes);
        return true;
    }
    LineCounter lines(bytes);
    // A byte order mark, or more characters of UTF-8 than bytes that are
    // none: UTF-8 with a broken byte, never read as code page 932.
    if (bom || wide > broken) {
        error = ErrorAt(lines.LineOf(badUtf8),
                        "not UTF-8 text (a byte that begins no character); " + std::string(kSaveAsEnglish),
                        "UTF-8 として読めない文字があります。" + std::string(kSaveAsJapanese));
        return false;
    }
    // Code page 932, line by line (its second bytes are never CR or LF).
    std::string line;
    for (std::size_t from = 0; from < bytes.size();) {
        std::size_t to = bytes.find_first_of("\r\n", from);
        if (to == std::string_view::npos) to = bytes.size();
        if (!Cp932ToUtf8(bytes.substr(from, to - from), line)) {
            text.clear();
            error = ErrorAt(lines.LineOf(from),
                            "neither UTF-8 nor code page 932 (Shift-JIS) text; " + std::string(kSaveAsEnglish),
                            "UTF-8 でもシフトJIS（CP932）でもない文字があります。" + std::string(kSaveAsJapanese));
            return false;
        }
        text += line;
        std::size_t end = to;
        if (end < bytes.size() && bytes[end] == '\r') ++end;
        if (end < bytes.size() && bytes[end] == '\n' && (end == to || bytes[to] == '\r')) ++end;
        text.append(bytes.substr(to, end - to));
        from = end;
    }
    encoding = ListEncoding::Cp932;
    return true;
}

// Cuts CSV text into records of fields, counting lines.
class CsvReader {
public:
    CsvReader(std::string_view text, char separator) : text_(text), separator_(separator) {}

    bool AtEnd() const { return at_ == text_.size(); }
    int Line() const { return line_; }
    // The next record; false with `error` set when it is no CSV.
    bool Next(std::vector<std::string>& fields, ListError& error);

private:
    // A line end at `at_` (CR LF, LF or CR) is stepped over; true when there was one.
    bool LineEnd();
    bool FieldEnds() const {
        return at_ == text_.size() || text_[at_] == separator_ || text_[at_] == '\r' || text_[at_] == '\n';
    }

    std::string_view text_;
    char separator_;
    std::size_t at_ = 0;
    int line_ = 1;
};

// CR LF counts as one line. At the end of the text nothing is stepped over and no line is counted.
bool CsvReader::LineEnd() {
    if (at_ < text_.size() && text_[at_] == '\r') {
        ++at_;
        if (at_ < text_.size() && text_[at_] == '\n') ++at_;
    } else if (at_ < text_.size() && text_[at_] == '\n') {
        ++at_;
    } else {
        return false;
    }
    ++line_;
    return true;
}

bool CsvReader::Next(std::vector<std::string>& fields, ListError& error) {
    fields.clear();
    for (;;) {
        std::string field;
        if (at_ < text_.size() && text_[at_] == '"') {
            const int opened = line_;
            ++at_;
            for (;;) {
                if (at_ == text_.size()) {
                    error = ErrorAt(opened, "a quoted field that does not end",
                                    "引用符（\"）で始まるセルが閉じていません");
                    return false;
                }
                const char c = text_[at_];
                if (c == '"' && at_ + 1 < text_.size() && text_[at_ + 1] == '"') {
                    field += '"';
                    at_ += 2;
                } else if (c == '"') {
                    ++at_;
                    break;
                } else if (c == '\r' || c == '\n') {
                    const std::size_t from = at_;
                    LineEnd();
                    field.append(text_.substr(from, at_ - from));
                } else {
                    field += c;
                    ++at_;
                }
            }
            if (!FieldEnds()) {
                error = ErrorAt(line_, "text after a closing quote (a quote inside a field is written \"\")",
                                "閉じる引用符の後に文字があります（セルの中の引用符は \"\" と書きます）");
                return false;
            }
        } else {
            while (!FieldEnds()) {
                if (text_[at_] == '"') {
                    error = ErrorAt(line_, "a quote inside a field that is not quoted",
                                    "引用符で囲まれていないセルに引用符（\"）があります");
                    return false;
                }
                field += text_[at_++];
            }
        }
        fields.push_back(std::move(field));
        if (at_ < text_.size() && text_[at_] == separator_) {
            ++at_;
            continue;
        }
        LineEnd();
        return true;
    }
}

std::string FieldNames(const char* separator) {
    std::string names;
    for (const FormField& f : kFormFields) names += (names.empty() ? "" : separator) + std::string(f.name);
    return names;
}

// Used for the header's names; cells keep their spaces. For " url " first is 1 and the last letter
// is at 3, so 3 characters are kept.
std::string TrimSpaces(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool AllEmpty(const std::vector<std::string>& cells) {
    for (const std::string& c : cells)
        if (!c.empty()) return false;
    return true;
}

// The text fields of the form, in the order the dialog shows them.
constexpr int kTextControls[] = {IDC_URL, IDC_POPUP, IDC_MAIL_TO, IDC_MAIL_CC, IDC_MAIL_TITLE, IDC_MAIL_BODY};

bool IsMailText(int control) { return control != IDC_URL && control != IDC_POPUP; }

// Walks the braces of `text`: each "{name}" is given to `column` (which
// returns false to stop), the rest to `literal`. false, with `name` set,
// at a brace that does not close or a "}" alone (`name` "").
template <typename Column, typename Literal>
bool WalkBraces(std::string_view text, std::string& name, Column column, Literal literal) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if ((c == '{' || c == '}') && i + 1 < text.size() && text[i + 1] == c) {
            literal(c);
            ++i;
        } else if (c == '{') {
            const std::size_t close = text.find_first_of("{}", i + 1);
            if (close == std::string_view::npos || text[close] != '}') {
                name.clear();
                return false;
            }
            name = TrimSpaces(std::string(text.substr(i + 1, close - i - 1)));
            if (!column(name)) return false;
            i = close;
        } else if (c == '}') {
            name.clear();
            return false;
        } else {
            literal(c);
        }
    }
    return true;
}

// The column names of the list, for a message.
std::string ColumnList(const Records& records, const char* separator) {
    std::string names;
    for (const ListColumn& c : records.columns)
        if (!c.name.empty()) names += (names.empty() ? "" : separator) + c.name;
    return names;
}

// A brace problem of `text` said as a refusal: the form field's name and why.
void BraceRefusal(const Records& records, const std::string& name, int twice, RecordRefusal& refusal) {
    refusal.kind = RecordRefusal::Kind::Column;
    const std::string shown = ShownText(name);
    if (name.empty()) {
        refusal.reason = "a brace that does not close, or a '}' alone (a brace itself is written {{ or }})";
        refusal.message =
            "閉じていない波かっこ、または対のない「}」があります（波かっこそのものは {{ と }} と書きます）";
    } else if (twice == -2) {
        refusal.reason = "{" + shown + "}: two columns are called " + shown;
        refusal.message = "{" + shown + "}: 「" + shown + "」という列が 2 つあります";
    } else {
        refusal.reason = "{" + shown + "}: no column is called " + shown + " (the columns are " +
                         ShownText(ColumnList(records, ", ")) + ")";
        refusal.message = "{" + shown + "}: 「" + shown +
                          "」という列はありません（列: " + ShownText(ColumnList(records, "、")) + "）";
    }
}

// A number in the exponent form a spreadsheet gives a long number: "4.69E+11".
bool LooksMangled(const std::string& cell) {
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t from = i;
        while (i < cell.size() && cell[i] >= '0' && cell[i] <= '9') ++i;
        return i > from;
    };
    if (!digits()) return false;
    if (i < cell.size() && cell[i] == '.') {
        ++i;
        if (!digits()) return false;
    }
    if (i + 1 >= cell.size() || (cell[i] != 'E' && cell[i] != 'e') || (cell[i + 1] != '+' && cell[i + 1] != '-'))
        return false;
    i += 2;
    return digits() && i == cell.size();
}

// An operator whose controls answer with a row's values where the row has
// them, and with the base's elsewhere, columns named in braces in place.
// Keyword confirmations go to the base; every other box is kept, never
// shown.
class RecordOperator : public Operator {
public:
    // The base operator and the records are held by reference and must outlive this object. Rows
    // count from 1.
    RecordOperator(Operator& base, const Records& records, int row) : base_(base), records_(records), row_(row) {}

    Answer MessageBox(const std::string& text, Buttons buttons) override {
        if (buttons != Buttons::OkCancel) {
            kept = text;
            return Answer::Ok;
        }
        const Answer answer = base_.MessageBox(text, buttons);
        if (answer == Answer::Cancel) {
            cancelled = true;
            kept = text;
        }
        return answer;
    }
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}
    std::string GetControlText(int id) override {
        lastText = id;
        std::string out, name;
        const std::string typed = TypedText(id);
        return FillColumns(typed, records_, row_, out, name) ? out : typed;
    }
    void SetControlText(int, const std::string&) override {}
    int GetComboIndex(int id) override {
        const std::string* value = Value(id);
        unsigned n = 0;
        if (value == nullptr || value->empty() || !ParseDecimal(*value, 255, n)) return base_.GetComboIndex(id);
        return n == 255 ? -1 : static_cast<int>(n);
    }
    int GetCheckState(int id) override {
        const std::string* value = Value(id);
        int on = 0;
        if (value == nullptr || !ParseSwitch(*value, on)) return base_.GetCheckState(id);
        return on;
    }
    void EnableControl(int, bool) override {}

    // The text of the control before its columns are put in: the row's
    // cell, or the base's text where the list has no column for it.
    std::string TypedText(int id) {
        const std::string* value = Value(id);
        return value != nullptr ? *value : base_.GetControlText(id);
    }

    // "yes"/"no", "1"/"0" in either case; false for anything else (empty too).
    static bool ParseSwitch(const std::string& text, int& on) {
        std::string lower;
        // Changes A to Z alone, whatever the locale: "Yes" becomes "yes".
        for (char c : text) lower += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower == "yes" || lower == "1") on = 1;
        else if (lower == "no" || lower == "0")
            on = 0;
        else
            return false;
        return true;
    }

    std::string kept;  // the last box not shown, or the confirmation answered Cancel
    bool cancelled = false;
    int lastText = 0;  // the control whose text was asked last

private:
    // The row's value for the control, or nullptr when it has no column.
    const std::string* Value(int control) const {
        const FormField* field = FormFieldOf(control);
        const int column = field != nullptr ? records_.ColumnOf(*field) : -1;
        return column >= 0 ? &records_.Cell(row_, column) : nullptr;
    }

    Operator& base_;
    const Records& records_;
    int row_;
};

// The columns, by name, whose bytes a rule counts in the form's mode.
std::string RuleFields(TagRule rule, const TagLengths& n) {
    switch (rule) {
        case TagRule::NotEmpty:
            if (!n.mail) return "url";
            // With mail, only the empty ones are named: a url of 12 bytes and a to of 0 give "to".
            return n.url == 0 && n.to == 0 ? "url, to" : n.url == 0 ? "url" : "to";
        case TagRule::Popup:
            return "popup";
        case TagRule::UrlAndPopup:
            // In mail mode the popup is counted together with the mail texts, under the next rule.
            return n.mail ? "url" : "url, popup";
        case TagRule::MailAndPopup:
            return "to, cc, title, body, popup";
        case TagRule::All:
            return "url, to, cc, title, body, popup";
    }
    return {};
}

// The texts that hold a keyword of the card's ID, by name.
std::string KeywordFields(const TagForm& form) {
    const struct {
        const char* name;
        const char* text;
        bool counts;
    } texts[] = {{"url", form.url, true},
                 {"title", form.mailTitle, form.mailEnabled == 1},
                 {"body", form.mailBody, form.mailEnabled == 1}};
    std::string names;
    for (const auto& t : texts) {
        // Either keyword is enough to name a text. Title and body are passed over while mail is
        // off.
        if (!t.counts || (FindKeyword(t.text, kIdmKeyword) < 0 && FindKeyword(t.text, kCounterKeyword) < 0)) continue;
        names += (names.empty() ? "" : ", ") + std::string(t.name);
    }
    return names;
}

// A row refused by a length rule, with the bytes its texts use.
void RuleRefusal(const TagForm& collected, const CustomerId& id, RecordRefusal& refusal) {
    const TagBudget budget = TagBudgetOf(collected, id);
    const RuleFigure* rule = budget.FirstFailing();
    refusal.kind = RecordRefusal::Kind::Rule;
    if (rule == nullptr) return;
    // Keywords only ever lengthen a text: one empty here was empty there.
    refusal.fields = RuleFields(rule->rule, MeasureImageTexts(collected));
    refusal.reason = FormatRuleFigure(*rule);
    refusal.limit = rule->limit;
    refusal.used = rule->used;
    refusal.message = std::string(rule->message) + "（" + std::to_string(rule->used) + " バイト" +
                      (rule->atLeast ? "" : "、最大 " + std::to_string(rule->limit)) + "）";
}

}  // namespace

int Records::ColumnNamed(std::string_view name) const {
    int found = -1;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (columns[c].name != name) continue;
        if (found >= 0) return -2;
        found = static_cast<int>(c);
    }
    if (found >= 0) return found;
    // A form field's name in another case ("URL").
    const FormField* field = FormFieldNamed(name);
    return field != nullptr ? ColumnOf(*field) : -1;
}

int Records::ColumnOf(const FormField& field) const {
    for (std::size_t c = 0; c < columns.size(); ++c)
        if (columns[c].field == &field) return static_cast<int>(c);
    return -1;
}

int Records::FirstDataColumn() const {
    for (std::size_t c = 0; c < columns.size(); ++c)
        if (columns[c].field == nullptr && !columns[c].name.empty()) return static_cast<int>(c);
    return -1;
}

const std::string& Records::Cell(int row, int column) const {
    static const std::string kNone;
    if (row < 1 || row > Count() || column < 0) return kNone;
    const std::vector<std::string>& cells = rows[static_cast<std::size_t>(row - 1)];
    return static_cast<std::size_t>(column) < cells.size() ? cells[static_cast<std::size_t>(column)] : kNone;
}

bool FillColumns(std::string_view text, const Records& records, int row, std::string& out, std::string& name) {
    out.clear();
    return WalkBraces(
        text, name,
        [&](const std::string& n) {
            const int column = records.ColumnNamed(n);
            if (column < 0) return false;
            out += records.Cell(row, column);
            return true;
        },
        [&](char c) { out += c; });
}

std::vector<std::string> ColumnNamesIn(std::string_view text) {
    std::vector<std::string> names;
    std::string name;
    WalkBraces(
        text, name,
        [&](const std::string& n) {
            if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
            return true;
        },
        [](char) {});
    return names;
}

bool ParseRecords(std::string_view bytes, Records& records, ListError& error) {
    records = Records{};
    {
        Sha256 sha;
        sha.Update(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        records.sha256 = sha.Final();
    }
    std::string text;
    if (!DecodeList(bytes, text, records.encoding, error)) return false;
    if (const std::size_t zero = text.find('\0'); zero != std::string::npos) {
        error = ErrorAt(LineCounter(text).LineOf(zero), "a zero byte (this is no text file)",
                        "ゼロのバイトがあります（テキストファイルではありません）");
        return false;
    }
    if (text.empty()) {
        error = ErrorAt(0, "the file is empty: its first line names the columns (" + FieldNames(", ") + ")",
                        "ファイルが空です。1 行目に列の名前（" + FieldNames("、") + " など）を書いてください");
        return false;
    }
    // A header with tabs and no comma: tab-separated, as "Unicode text" is.
    const std::string_view header = std::string_view(text).substr(0, text.find_first_of("\r\n"));
    if (header.find('\t') != std::string_view::npos && header.find(',') == std::string_view::npos)
        records.separator = '\t';

    CsvReader csv(text, records.separator);
    std::vector<std::string> fields;
    if (!csv.Next(fields, error)) return false;
    for (const std::string& cell : fields) {
        ListColumn column;
        column.name = TrimSpaces(cell);
        column.field = FormFieldNamed(column.name);
        if (column.field != nullptr && records.ColumnOf(*column.field) >= 0) {
            error = ErrorAt(1, "the column " + std::string(column.field->name) + " comes twice",
                            "列 " + std::string(column.field->name) + " が 2 回あります");
            return false;
        }
        records.columns.push_back(std::move(column));
    }
    // The header is a spreadsheet's row 1; each record after it one row more.
    int sheetRow = 1;
    while (!csv.AtEnd()) {
        const int at = csv.Line();
        if (!csv.Next(fields, error)) return false;
        ++sheetRow;
        if (AllEmpty(fields)) {
            records.skipped.push_back(sheetRow);
            continue;
        }
        // Empty cells past the header's last column are no cells.
        while (fields.size() > records.columns.size() && fields.back().empty()) fields.pop_back();
        records.rows.push_back(fields);
        records.lines.push_back(at);
        records.sheetRows.push_back(sheetRow);
    }
    if (records.rows.empty()) {
        const std::string skipped = std::to_string(records.skipped.size());
        error = ErrorAt(0,
                        "no rows after the header" +
                            (records.skipped.empty() ? std::string() : " (" + skipped + " empty lines skipped)"),
                        "見出しの後に書き込む行がありません" +
                            (records.skipped.empty() ? std::string() : "（空行 " + skipped + " を除く）"));
        return false;
    }
    return true;
}

bool ParseRecords(std::string_view bytes, Records& records, std::string& error) {
    ListError e;
    if (ParseRecords(bytes, records, e)) return true;
    error = e.english;
    return false;
}

bool CollectRecord(Operator& base, const Records& records, int row, TagForm& form, RecordRefusal& refusal) {
    refusal = RecordRefusal{};
    refusal.row = row;
    refusal.sheetRow = records.sheetRows.at(static_cast<std::size_t>(row - 1));
    const std::vector<std::string>& values = records.rows.at(static_cast<std::size_t>(row - 1));
    if (values.size() != records.columns.size()) {
        const std::string n = std::to_string(values.size()), header = std::to_string(records.columns.size());
        refusal.kind = RecordRefusal::Kind::Shape;
        refusal.reason = "has " + n + (values.size() == 1 ? " cell" : " cells") + ", the header has " + header;
        refusal.message = "セルが " + n + " 個あります（見出しは " + header + " 個）";
        return false;
    }
    for (std::size_t c = 0; c < records.columns.size(); ++c) {
        if (records.columns[c].field == nullptr) continue;
        const FormField& field = *records.columns[c].field;
        const std::string& value = values[c];
        const std::string shown = ShownText(value);
        unsigned n = 0;
        int on = 0;
        if (value.empty() || field.kind == FieldKind::Text) continue;
        if (field.kind == FieldKind::Index && !ParseDecimal(value, kLastListItem, n)) {
            refusal.reason = "wants 0, 1, 2 or 3, an item of the dialog's list, not '" + shown + "'";
            refusal.message = "0、1、2、3 のどれか（一覧の項目の番号）を入れてください（「" + shown + "」）";
        } else if (field.kind == FieldKind::Switch && !RecordOperator::ParseSwitch(value, on)) {
            refusal.reason = "wants yes or no (or 1 or 0), not '" + shown + "'";
            refusal.message = "yes か no（1 か 0）を入れてください（「" + shown + "」）";
        } else {
            continue;
        }
        refusal.kind = RecordRefusal::Kind::Value;
        refusal.fields = field.name;
        return false;
    }

    RecordOperator op(base, records, row);
    ResetTagForm(form);
    OnBnClickedSendMail(op, form);
    // Every column a text of the row names must be there; the mail's texts
    // count only when the mail is on.
    for (int id : kTextControls) {
        if (IsMailText(id) && form.mailEnabled != 1) continue;
        std::string filled, name;
        if (FillColumns(op.TypedText(id), records, row, filled, name)) continue;
        refusal.fields = FormFieldOf(id)->name;
        BraceRefusal(records, name, records.ColumnNamed(name), refusal);
        return false;
    }
    if (CollectForm(op, form)) return true;
    std::string bytes, offending;
    Utf8ToCp932(op.GetControlText(op.lastText), bytes, offending);
    refusal.kind = RecordRefusal::Kind::Cp932;
    refusal.fields = FormFieldOf(op.lastText)->name;
    refusal.reason = "code page 932 has no character " + ShownText(offending);
    refusal.message = op.kept;
    return false;
}

RecordsCheck CheckRecords(Operator& base, const Records& records, int firstRow) {
    RecordsCheck check;
    std::vector<bool> used(records.columns.size(), false);
    for (std::size_t c = 0; c < records.columns.size(); ++c) used[c] = records.columns[c].field != nullptr;
    // The columns `text` names, marked used; false at the first problem.
    const auto mark = [&](std::string_view text, std::string& name) {
        std::string ignored;
        return WalkBraces(
            text, name,
            [&](const std::string& n) {
                const int column = records.ColumnNamed(n);
                if (column >= 0) used[static_cast<std::size_t>(column)] = true;
                return column >= 0;
            },
            [&](char c) { ignored += c; });
    };

    // The operator's own texts, where the list has no column for them.
    const int mailColumn = records.ColumnOf(*FormFieldOf(IDC_SEND_MAIL));
    const bool mailMayBeOn = mailColumn >= 0 || base.GetCheckState(IDC_SEND_MAIL) == 1;
    for (int id : kTextControls) {
        const FormField& field = *FormFieldOf(id);
        if (records.ColumnOf(field) >= 0 || (IsMailText(id) && !mailMayBeOn)) continue;
        std::string name;
        if (mark(base.GetControlText(id), name)) continue;
        RecordRefusal said;
        BraceRefusal(records, name, records.ColumnNamed(name), said);
        check.formRefused = true;
        check.formError.english = "--" + std::string(field.name) + ": " + said.reason;
        check.formError.japanese = std::string(field.name) + ": " + said.message;
        return check;
    }

    for (int row = firstRow; row <= records.Count(); ++row) {
        for (int id : kTextControls) {
            const int column = records.ColumnOf(*FormFieldOf(id));
            std::string name;
            if (column >= 0) mark(records.Cell(row, column), name);
        }
        TagForm form;
        RecordRefusal refusal;
        if (!CollectRecord(base, records, row, form, refusal)) {
            check.refused.push_back(refusal);
            continue;
        }
        const TagForm collected = form;
        if (row == firstRow) {
            RecordOperator op(base, records, row);
            check.firstSheetRow = records.sheetRows[static_cast<std::size_t>(row - 1)];
            for (int id : kTextControls) {
                if (IsMailText(id) && collected.mailEnabled != 1) continue;
                check.firstTexts.emplace_back(FormFieldOf(id)->name, op.GetControlText(id));
            }
        }
        if (TagBudgetOf(collected, CustomerId{}).Fails()) {
            RuleRefusal(collected, CustomerId{}, refusal);
            check.refused.push_back(refusal);
        }
    }

    for (std::size_t c = 0; c < records.columns.size(); ++c) {
        (used[c] ? check.used : check.unused).push_back(static_cast<int>(c));
        const FormField* field = records.columns[c].field;
        if (!used[c] || (field != nullptr && field->kind != FieldKind::Text)) continue;
        for (int row = firstRow; row <= records.Count(); ++row) {
            const std::string& cell = records.Cell(row, static_cast<int>(c));
            if (LooksMangled(cell))
                check.warnings.push_back(
                    {records.sheetRows[static_cast<std::size_t>(row - 1)], records.columns[c].name, cell});
        }
    }
    return check;
}

bool BuildRecordImages(Operator& base, const CustomerId& id, const Records& records, int firstRow,
                       std::vector<RecordImage>& images, RecordRefusal& refusal) {
    images.clear();
    for (int row = firstRow; row <= records.Count(); ++row) {
        TagForm form;
        if (!CollectRecord(base, records, row, form, refusal)) return false;
        const TagForm collected = form;
        RecordOperator op(base, records, row);
        RecordImage image;
        if (BuildTagImage(op, form, id, image.bytes)) {
            images.push_back(image);
            continue;
        }
        if (op.cancelled) {
            refusal.kind = RecordRefusal::Kind::Cancelled;
            refusal.fields = KeywordFields(collected);
            refusal.reason = "a keyword confirmation was answered Cancel";
            refusal.message = op.kept;
            return false;
        }
        // Every confirmation was answered OK: the budget sees what the builder saw.
        RuleRefusal(collected, id, refusal);
        return false;
    }
    return true;
}

namespace {
// Why a file cannot be read, as the dialog says it to the operator.
std::string CannotReadReason(int code) {
    switch (code) {
        case ENOENT:
        case ENOTDIR:
            return "ファイルがありません";
        case EACCES:
        case EPERM:
            return "読む権限がありません";
        case EBUSY:
            return "ほかのプログラムが使用中です";
        case EMFILE:
        case ENFILE:
        case ENOMEM:
            return "開いているファイルが多すぎます。ほかのプログラムを終了してください";
        case ENAMETOOLONG:
            return "名前が長すぎます";
        case EIO:
            return "読み取り中にエラーが起きました（ディスクやネットワークを確かめてください）";
        default:
            return "読み取りに失敗しました（エラー番号 " + std::to_string(code) + "）";
    }
}
}  // namespace

ListError CannotReadList(const std::string& path, int code) {
    const std::string shown = ShownText(path);
    return ErrorAt(0, "cannot read " + shown + ": " + std::strerror(code),
                   "一覧を読めません: " + shown + "（" + CannotReadReason(code) + "）");
}

ListError ListTooLarge(const std::string& path, std::size_t maxBytes) {
    constexpr std::size_t kMiB = 1024 * 1024;
    const std::string shown = ShownText(path);
    const std::string limit = maxBytes % kMiB == 0 ? std::to_string(maxBytes / kMiB) + " MiB"
                                                   : std::to_string(maxBytes) + " bytes";
    return ErrorAt(0, shown + " is larger than " + limit, shown + " が大きすぎます（最大 " + limit + "）");
}

ListError ListIsNoFile(const std::string& path, const std::string& what, const std::string& japanese) {
    const std::string shown = ShownText(path);
    return ErrorAt(0, shown + " is " + what + ", not a file",
                   shown + " は" + japanese + "です。一覧のファイルを選んでください");
}

bool ReadTextFile(const std::string& path, std::size_t maxBytes, std::string& text, std::string& error) {
    ListError e;
    if (ReadTextFile(path, maxBytes, text, e)) return true;
    error = e.english;
    return false;
}

}  // namespace ictag
