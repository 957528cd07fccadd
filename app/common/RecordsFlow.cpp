/*
 * Checks a records file before a run, puts its rows into the form, and remembers answers while a
 * run goes on. Load reads, parses, counts and then builds every row, and the first step to fail
 * opens one box and ends it.
 */
#include "app/common/RecordsFlow.h"

#include "app/common/DialogTexts.h"
#include "tag/TagForm.h"

namespace ictag {

RecordsFlow::RecordsFlow(DialogView& view, Box box) : view_(view), box_(std::move(box)) {}

bool RecordsFlow::Load(const std::string& path, Operator& controls, Records& records) {
    std::string text, error;
    if (!ReadTextFile(path, kMaxRecordsBytes, text, error)) {
        box_(RecordsUnreadableText("", error), Buttons::Ok);
        return false;
    }
    if (!ParseRecords(text, records, error)) {
        box_(RecordsUnreadableText(path, error), Buttons::Ok);
        return false;
    }
    if (records.Count() == 0) {
        box_(NoRecordRowsText(path), Buttons::Ok);
        return false;
    }
    // Rows count from 1; each is built into a throwaway form, so a bad last row already refuses
    // the whole file here.
    for (int row = 1; row <= records.Count(); ++row) {
        TagForm form;
        RecordRefusal refusal;
        if (!CollectRecord(controls, records, row, form, refusal)) {
            TellRefused(refusal);
            return false;
        }
    }
    return true;
}

void RecordsFlow::TellRefused(const RecordRefusal& refusal) { box_(RefusedRowText(refusal), Buttons::Ok); }

void RecordsFlow::ShowRow(const Records& records, int row) {
    if (row < 1 || row > records.Count()) return;
    const std::vector<std::string>& values = records.rows[static_cast<std::size_t>(row - 1)];
    // A row shorter than the columns leaves the remaining controls as they were.
    for (std::size_t c = 0; c < records.columns.size() && c < values.size(); ++c) {
        if (records.columns[c]->kind == FieldKind::Text) view_.SetControlText(records.columns[c]->control, values[c]);
    }
}

void RecordsFlow::KeepAnswers(bool on) {
    keep_ = on;
    answers_.clear();
}

Answer RecordsFlow::Answered(const std::string& text, const std::function<Answer()>& ask) {
    // The whole text is the key, so a question differing in one character is asked anew.
    if (auto kept = answers_.find(text); kept != answers_.end()) return kept->second;
    return answers_[text] = ask();
}

}  // namespace ictag
