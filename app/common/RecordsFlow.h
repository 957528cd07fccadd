// The records flow of the dialog: a records file read and every row checked
// before the reader is asked for a card, a refused row said in a box, the
// row that comes next shown in the (read-only) form, and during the run
// each keyword confirmation asked once, its answer kept for the other rows.
// Plain C++ over a DialogView.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "app/common/DialogView.h"
#include "platform/Operator.h"
#include "rero/Records.h"

namespace ictag {

class RecordsFlow {
public:
    // How the flow opens a box (the dialog's, which says first what it is about).
    using Box = std::function<Answer(const std::string& text, Buttons buttons)>;
    RecordsFlow(DialogView& view, Box box);

    // The file at `path` read, parsed and every row checked as `controls`'
    // write would build it. false once a box has said why not.
    bool Load(const std::string& path, Operator& controls, Records& records);
    // A row the records file cannot give a card.
    void TellRefused(const RecordRefusal& refusal);
    // Row `row`'s texts into the form's controls, over the operator's own.
    void ShowRow(const Records& records, int row);

    // While a records run goes on (`on`), each keyword confirmation is
    // asked once; the answers are forgotten when it starts and ends.
    void KeepAnswers(bool on);
    bool KeepsAnswers() const { return keep_; }
    // The answer kept for `text`, else `ask`'s, kept.
    Answer Answered(const std::string& text, const std::function<Answer()>& ask);

private:
    DialogView& view_;
    Box box_;
    bool keep_ = false;
    std::map<std::string, Answer> answers_;
};

}  // namespace ictag
