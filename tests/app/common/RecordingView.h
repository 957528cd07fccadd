// A window for the dialog's model made of records: what each control, menu
// item and part of the status line holds, every box opened (answered by
// `answer`), and a log of the calls whose order matters. `onPump` runs at
// every pump of the window's events, which is where the operator's clicks
// arrive while a command runs.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/common/DialogModel.h"
#include "app/common/DialogResources.h"
#include "app/common/DialogView.h"

namespace ictag::test {

class RecordingView final : public DialogView {
public:
    RecordingView() {
        for (const ControlResource& r : MainDialogControls()) {
            if (r.id != IDC_STATIC) enabled[r.id] = (r.style & kDisabled) == 0;
        }
        for (const MenuItemResource& item : MainMenu()) {
            if (item.text) menuEnabled[item.command] = item.enabled;
        }
    }

    std::map<int, std::string> texts;
    std::map<int, int> selections;  // combo boxes
    std::map<int, bool> checked, enabled, menuEnabled, menuChecked;
    std::string status;
    std::optional<std::pair<int, int>> progress;  // done, total while it shows
    std::string counter;
    ReaderStatus reader{kNoReaderStatus, "", ""};
    BudgetView budget;
    RunOutcomeView outcome;
    std::vector<RunOutcomeView> outcomes;  // each one shown, in order
    int beeps = 0;
    int stopButton = 0;                       // the button that HoldInput lets through
    std::string recordsFile;                  // what the file chooser gives
    std::vector<std::string> chooserFolders;  // where the file chooser was opened, each time
    std::vector<std::string> previews;        // the look before each records run
    bool startAnswer = true;                  // 書き込み開始, or キャンセル (the default) when false
    std::vector<std::string> openedFolders;
    std::vector<std::pair<std::string, Buttons>> boxes;
    std::function<Answer(const std::string&, Buttons)> answer = [](const std::string&, Buttons b) {
        return b == Buttons::OkCancel ? Answer::Ok : Answer::Cancel;
    };
    std::vector<std::string> questions;
    // The answer to the resume question, given the row it offers: 続きから there.
    std::function<ResumeAnswer(int startRow)> resume = [](int startRow) {
        return ResumeAnswer{ResumeAnswer::Choice::Continue, startRow};
    };
    std::vector<std::string> histories;
    // Each AskChoice: its question and choices; the answer's index (-1: キャンセル).
    std::vector<std::pair<std::string, std::vector<std::string>>> choiceQuestions;
    int choiceAnswer = 0;
    bool questionAnswer = true;  // OK
    std::vector<std::string> cardContents;
    std::vector<bool> loadOffered;  // フォームに読み込む, box by box
    bool loadIntoForm = false;      // the operator presses it
    int abouts = 0;
    bool holding = false, waiting = false;
    int pumps = 0;
    std::function<void()> onPump;
    std::optional<int> ended;  // EndDialog's result
    int postedCloses = 0;
    std::vector<std::string> warnings;
    // "status <text>", "box <text>", "hold", "release", "end <result>", "post close".
    std::vector<std::string> log;

    std::string ControlText(int id) override { return texts[id]; }
    void SetControlText(int id, const std::string& text) override { texts[id] = text; }
    int ComboSelection(int id) override {
        auto it = selections.find(id);
        return it == selections.end() ? -1 : it->second;
    }
    void SetComboState(int id, int index, const std::string& text) override {
        selections[id] = index;
        if (index < 0) texts[id] = text;
    }
    bool Checked(int id) override { return checked[id]; }
    void SetChecked(int id, bool on) override { checked[id] = on; }
    bool ControlEnabled(int id) override { return enabled[id]; }
    void EnableControl(int id, bool on) override { enabled[id] = on; }
    void EnableMenuItem(int command, bool on) override { menuEnabled[command] = on; }
    void CheckMenuItem(int command, bool on) override { menuChecked[command] = on; }
    void SetStatusText(const std::string& text) override {
        status = text;
        log.push_back("status " + text);
    }
    void ShowProgress(const std::string& text, int done, int total) override {
        status = text;
        progress = std::make_pair(done, total);
    }
    void HideProgress() override { progress.reset(); }
    void SetCounterText(const std::string& text) override { counter = text; }
    void SetReaderStatus(const ReaderStatus& r) override { reader = r; }
    void SetBudget(const BudgetView& b) override { budget = b; }
    void SetRunOutcome(const RunOutcomeView& o) override {
        outcome = o;
        if (!o.text.empty()) outcomes.push_back(o);
    }
    void Beep() override { ++beeps; }
    std::string ChooseRecordsFile(const std::string& folder) override {
        chooserFolders.push_back(folder);
        return recordsFile;
    }
    bool AskToStart(const std::string& text) override {
        previews.push_back(text);
        log.push_back("preview " + text);
        return startAnswer;
    }
    bool OpenFolder(const std::string& path) override {
        openedFolders.push_back(path);
        return true;
    }
    Answer ShowMessageBox(const std::string& text, Buttons buttons) override {
        boxes.emplace_back(text, buttons);
        log.push_back("box " + text);
        return answer(text, buttons);
    }
    bool AskQuestion(const std::string& question) override {
        questions.push_back(question);
        log.push_back("question " + question);
        return questionAnswer;
    }
    bool ShowCardContent(const std::string& text, bool canLoad) override {
        cardContents.push_back(text);
        loadOffered.push_back(canLoad);
        return loadIntoForm;
    }
    ResumeAnswer AskResume(const std::string& question, int startRow, int rows) override {
        questions.push_back(question);
        log.push_back("resume " + question + " from " + std::to_string(startRow) + " of " + std::to_string(rows));
        return resume(startRow);
    }
    int AskChoice(const std::string&, const std::string& question, const std::vector<std::string>& choices) override {
        choiceQuestions.emplace_back(question, choices);
        return choiceAnswer;
    }
    void ShowCardHistory(const std::string& text) override { histories.push_back(text); }
    void ShowAbout() override { ++abouts; }
    void HoldInput(int button) override {
        holding = true;
        stopButton = button;
        log.push_back("hold");
    }
    void ReleaseInput() override {
        holding = false;
        log.push_back("release");
    }
    void SetWaitCursor(bool on) override { waiting = on; }
    void PumpEvents(unsigned) override {
        ++pumps;
        if (onPump) onPump();
    }
    void PaintNow() override {}
    void EndDialog(int result) override {
        ended = result;
        log.push_back("end " + std::to_string(result));
    }
    void PostClose() override {
        ++postedCloses;
        log.push_back("post close");
    }
    void Warn(const std::string& text) override { warnings.push_back(text); }

    // The operator checks or unchecks a checkbox (the toolkit flips it, then
    // tells the model).
    void Click(DialogModel& model, int id) {
        if (id == IDC_SEND_MAIL || id == IDC_INIT_RERO) checked[id] = !checked[id];
        model.OnCommand(id);
    }
    // The operator replaces a text of the form.
    void Type(DialogModel& model, int id, const std::string& text) {
        texts[id] = text;
        model.OnFormChanged();
    }
};

}  // namespace ictag::test
