/*
 * Turns CSV text into card images, one for each row. ParseRecords checks the encoding, matches the
 * header to the form's fields and keeps the rows with their line numbers. CollectRecord then fills
 * a form from one row, and BuildRecordImages does this for every row from a given one and builds
 * its image. Both put a RecordOperator between the form code and the real operator, so that a
 * row's cells answer in place of the dialog's controls. Work stops at the first bad row, which
 * RecordRefusal describes.
 */
#include "rero/Records.h"

#include <cstring>

#include "platform/DecimalText.h"
#include "tag/CollectForm.h"
#include "tag/Cp932.h"
#include "tag/Keywords.h"
#include "tag/TagImage.h"
#include "tag/TagRules.h"

namespace ictag {
namespace {

// Cuts CSV text into records of fields, counting lines.
class CsvReader {
public:
    explicit CsvReader(std::string_view text) : text_(text) {}

    bool AtEnd() const { return at_ == text_.size(); }
    // Before a call of Next this is the line on which the next record starts; a quoted field with
    // line ends in it can move it on by several.
    int Line() const { return line_; }
    // The next record; false with `error` set when it is no CSV.
    bool Next(std::vector<std::string>& fields, std::string& error);

private:
    // A line end at `at_` (CR LF, LF or CR) is stepped over; true when there was one.
    bool LineEnd();
    std::string Where(int line) const { return "line " + std::to_string(line) + ": "; }

    // A view, not a copy: the text must outlive the reader.
    std::string_view text_;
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

// Reads field by field until a line end or the end of the text. For example a,"b ""c""" gives the
// two fields a and b "c": each doubled quote becomes one, and the last single quote closes the
// field.
bool CsvReader::Next(std::vector<std::string>& fields, std::string& error) {
    fields.clear();
    for (;;) {
        std::string field;
        if (at_ < text_.size() && text_[at_] == '"') {
            // Kept because the missing end is noticed only at the end of the text, while the
            // message should name the line where the field opened.
            const int opened = line_;
            ++at_;
            for (;;) {
                if (at_ == text_.size()) {
                    error = Where(opened) + "a quoted field that does not end";
                    return false;
                }
                const char c = text_[at_];
                // The doubled quote has to be tested before the single one, or its first half
                // would close the field.
                if (c == '"' && at_ + 1 < text_.size() && text_[at_ + 1] == '"') {
                    field += '"';
                    at_ += 2;
                } else if (c == '"') {
                    ++at_;
                    break;
                } else if (c == '\r' || c == '\n') {
                    const std::size_t from = at_;
                    LineEnd();
                    // LineEnd both counts the line and moves past it; the bytes it passed are then
                    // added unchanged, so a CR LF inside quotes stays CR LF.
                    field.append(text_.substr(from, at_ - from));
                } else {
                    field += c;
                    ++at_;
                }
            }
            // After the closing quote only a comma, a line end or the end of the text may follow;
            // even a space is refused.
            if (at_ < text_.size() && text_[at_] != ',' && text_[at_] != '\r' && text_[at_] != '\n') {
                error = Where(line_) + "text after a closing quote (a quote inside a field is written \"\")";
                return false;
            }
        } else {
            while (at_ < text_.size() && text_[at_] != ',' && text_[at_] != '\r' && text_[at_] != '\n') {
                if (text_[at_] == '"') {
                    error = Where(line_) + "a quote inside a field that is not quoted";
                    return false;
                }
                field += text_[at_++];
            }
        }
        // A field is added even when nothing was read, so an empty line is a record with one empty
        // field.
        fields.push_back(std::move(field));
        if (at_ < text_.size() && text_[at_] == ',') {
            ++at_;
            // Going round again after a comma gives a last empty field even at the end of the
            // text: "a," is two fields.
            continue;
        }
        // The line end is taken together with its record, so a text that ends in a line end has no
        // extra record after it.
        LineEnd();
        return true;
    }
}

std::string ColumnNames() {
    std::string names;
    for (const FormField& f : kFormFields) names += (names.empty() ? "" : ", ") + std::string(f.name);
    return names;
}

// Used for the header's names; cells keep their spaces. For " url " first is 1 and the last letter
// is at 3, so 3 characters are kept.
std::string TrimSpaces(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// An operator whose controls answer with a row's values where the row has
// them, and with the base's elsewhere. Keyword confirmations go to the
// base; every other box is kept, never shown.
class RecordOperator : public Operator {
public:
    // The base operator and the records are held by reference and must outlive this object. Rows
    // count from 1.
    RecordOperator(Operator& base, const Records& records, int row) : base_(base), records_(records), row_(row) {}

    Answer MessageBox(const std::string& text, Buttons buttons) override {
        // A box with other buttons is answered Ok at once and its text kept, so that the caller
        // can put it in the refusal.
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
        // CollectRecord reads this after a failure to tell which text was being collected.
        lastText = id;
        const std::string* value = Value(id);
        // An empty cell is an empty text here; the base answers only for a control that has no
        // column.
        return value != nullptr ? *value : base_.GetControlText(id);
    }
    void SetControlText(int, const std::string&) override {}
    int GetComboIndex(int id) override {
        const std::string* value = Value(id);
        unsigned n = 0;
        // Unlike a text, an empty cell leaves the choice to the dialog's own list. So does one
        // that is no number, which is why CollectRecord checks the cells first.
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
        // One index serves both columns and cells, because ParseRecords refuses a row whose number
        // of fields differs from the header's.
        for (std::size_t c = 0; c < records_.columns.size(); ++c)
            if (records_.columns[c]->control == control) return &records_.rows[row_ - 1][c];
        return nullptr;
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

}  // namespace

// On failure `records` may already hold some columns and rows, so it is to be used only after
// true.
bool ParseRecords(std::string_view text, Records& records, std::string& error) {
    records = Records{};
    // The UTF-8 byte order mark is dropped, or it would become part of the first column's name.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    int line = 1;
    for (std::size_t i = 0; i < text.size();) {
        char32_t scalar;
        // The whole text is checked before any of it is cut into fields. A length of 0 means
        // invalid bytes; any other length moves the loop on, so it ends.
        const std::size_t n = DecodeUtf8(text.substr(i), scalar);
        if (n == 0) {
            error = "line " + std::to_string(line) + ": not UTF-8 text (save the file as CSV UTF-8)";
            return false;
        }
        if (text[i] == '\0') {
            error = "line " + std::to_string(line) + ": a zero byte (this is no text file)";
            return false;
        }
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) ++line;
        i += n;
    }
    // Tested after the mark is dropped, so a file that holds nothing else counts as empty too.
    if (text.empty()) {
        error = "the file is empty: its first line names the columns (" + ColumnNames() + ")";
        return false;
    }

    CsvReader csv(text);
    std::vector<std::string> fields;
    if (!csv.Next(fields, error)) return false;
    for (std::size_t c = 0; c < fields.size(); ++c) {
        const std::string name = TrimSpaces(fields[c]);
        const FormField* field = FormFieldNamed(name);
        if (field == nullptr) {
            error = name.empty() ? "line 1: column " + std::to_string(c + 1) + " has no name"
                                 : "line 1: no column is called '" + name + "' (the columns are " + ColumnNames() + ")";
            return false;
        }
        for (const FormField* earlier : records.columns) {
            // Pointers are enough to compare, as both come from FormFieldNamed. A second column
            // for the same field must be refused because RecordOperator::Value stops at the first
            // match and would ignore it.
            if (earlier == field) {
                error = "line 1: the column " + std::string(field->name) + " comes twice";
                return false;
            }
        }
        records.columns.push_back(field);
    }
    while (!csv.AtEnd()) {
        // Taken before Next, which moves the line on; messages and `lines` then name the line
        // where the row starts.
        const int at = csv.Line();
        if (!csv.Next(fields, error)) return false;
        if (fields.size() != records.columns.size()) {
            error = "line " + std::to_string(at) + ": row " + std::to_string(records.Count() + 1) + " has " +
                    std::to_string(fields.size()) + (fields.size() == 1 ? " field" : " fields") + ", the header has " +
                    std::to_string(records.columns.size());
            return false;
        }
        records.rows.push_back(fields);
        // Parallel to `rows`: the entry at an index is the starting line of the row at that index.
        records.lines.push_back(at);
    }
    if (records.rows.empty()) {
        error = "no rows after the header";
        return false;
    }
    return true;
}

// Works in two passes. The first checks the list and switch cells, since RecordOperator would
// silently use the dialog's setting for one it cannot read; the second collects the form through
// that operator.
bool CollectRecord(Operator& base, const Records& records, int row, TagForm& form, RecordRefusal& refusal) {
    refusal = RecordRefusal{};
    refusal.row = row;
    // Row 1 is index 0. A row outside the records makes at() throw std::out_of_range.
    const std::vector<std::string>& values = records.rows.at(static_cast<std::size_t>(row - 1));
    for (std::size_t c = 0; c < records.columns.size(); ++c) {
        const FormField& field = *records.columns[c];
        const std::string& value = values[c];
        unsigned n = 0;
        int on = 0;
        // An empty list or switch cell is allowed and means the dialog's own setting. Texts are
        // checked later, when they are collected.
        if (value.empty() || field.kind == FieldKind::Text) continue;
        if (field.kind == FieldKind::Index && !ParseDecimal(value, kLastListItem, n)) {
            refusal.reason = "wants 0, 1, 2 or 3, an item of the dialog's list, not '" + value + "'";
        } else if (field.kind == FieldKind::Switch && !RecordOperator::ParseSwitch(value, on)) {
            refusal.reason = "wants yes or no (or 1 or 0), not '" + value + "'";
        } else {
            continue;
        }
        refusal.kind = RecordRefusal::Kind::Value;
        refusal.fields = field.name;
        return false;
    }

    RecordOperator op(base, records, row);
    // Whatever the caller's form held before, collecting begins from the start values.
    ResetTagForm(form);
    OnBnClickedSendMail(op, form);
    if (CollectForm(op, form)) return true;
    std::string bytes, offending;
    // The last text asked for is taken as the one that failed, and is converted once more to learn
    // the character that stopped it.
    Utf8ToCp932(op.GetControlText(op.lastText), bytes, offending);
    refusal.kind = RecordRefusal::Kind::Cp932;
    refusal.fields = FormFieldOf(op.lastText)->name;
    refusal.reason = "code page 932 has no character " + offending;
    refusal.message = op.kept;
    return false;
}

// The image at index i belongs to row firstRow + i: with firstRow 3, images[0] is row 3. A
// firstRow past the last row gives no images and true. After a refusal `images` holds the rows
// before the refused one.
bool BuildRecordImages(Operator& base, const CustomerId& id, const Records& records, int firstRow,
                       std::vector<RecordImage>& images, RecordRefusal& refusal) {
    images.clear();
    for (int row = firstRow; row <= records.Count(); ++row) {
        TagForm form;
        if (!CollectRecord(base, records, row, form, refusal)) return false;
        // Keeps the texts as collected; the search for the refusal's cause below works from this
        // copy, not from the form handed to the builder.
        const TagForm collected = form;
        // A new operator for each build, so that kept and cancelled speak of this row alone.
        RecordOperator op(base, records, row);
        RecordImage image;
        if (BuildTagImage(op, form, id, image.bytes)) {
            images.push_back(image);
            continue;
        }
        refusal.message = op.kept;
        // Asked before the budget, because a build ended by Cancel need not have broken a rule.
        if (op.cancelled) {
            refusal.kind = RecordRefusal::Kind::Cancelled;
            refusal.fields = KeywordFields(collected);
            refusal.reason = "a keyword confirmation was answered Cancel";
            return false;
        }
        // Every confirmation was answered OK: the budget sees what the builder saw.
        const TagBudget budget = TagBudgetOf(collected, id);
        const RuleFigure* rule = budget.FirstFailing();
        refusal.kind = RecordRefusal::Kind::Rule;
        // When the budget finds no failing rule, fields and reason stay as CollectRecord reset
        // them, and the kept message alone tells the cause.
        if (rule != nullptr) {
            // Keywords only ever lengthen a text: one empty here was empty there.
            refusal.fields = RuleFields(rule->rule, MeasureImageTexts(collected));
            refusal.reason = FormatRuleFigure(*rule);
        }
        return false;
    }
    return true;
}

}  // namespace ictag
