#include "app/common/RecordsFlow.h"

#include "app/common/DialogTexts.h"
#include "tag/TagForm.h"

namespace ictag {

RecordsFlow::RecordsFlow(DialogView& view, Box box) : view_(view), box_(std::move(box)) {}

bool RecordsFlow::Load(const std::string& path, Operator& controls, Records& records) {
    std::string text;
    ListError error;
    if (!ReadTextFile(path, kMaxRecordsBytes, text, error)) {
        box_(RecordsUnreadableText("", error.japanese), Buttons::Ok);
        return false;
    }
    if (!ParseRecords(text, records, error)) {
        box_(RecordsUnreadableText(path, error.japanese), Buttons::Ok);
        return false;
    }
    const RecordsCheck check = CheckRecords(controls, records, 1);
    if (check.formRefused) {
        box_(FormNamesNoColumnText(path, check.formError.japanese), Buttons::Ok);
        return false;
    }
    if (!check.refused.empty()) {
        box_(RefusedRowsText(path, check.refused), Buttons::Ok);
        return false;
    }
    return view_.AskToStart(RecordsPreviewText(path, records, check));
}

void RecordsFlow::TellRefused(const RecordRefusal& refusal) { box_(RefusedRowText(refusal), Buttons::Ok); }

void RecordsFlow::ShowRow(const Records& records, int row) {
    if (row < 1 || row > records.Count()) return;
    for (std::size_t c = 0; c < records.columns.size(); ++c) {
        const FormField* field = records.columns[c].field;
        if (field == nullptr || field->kind != FieldKind::Text) continue;
        const std::string& cell = records.Cell(row, static_cast<int>(c));
        std::string filled, name;
        view_.SetControlText(field->control, FillColumns(cell, records, row, filled, name) ? filled : cell);
    }
}

void RecordsFlow::KeepAnswers(bool on) {
    keep_ = on;
    answers_.clear();
}

Answer RecordsFlow::Answered(const std::string& text, const std::function<Answer()>& ask) {
    if (auto kept = answers_.find(text); kept != answers_.end()) return kept->second;
    return answers_[text] = ask();
}

}  // namespace ictag
