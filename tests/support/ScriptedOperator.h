// An operator for tests: control state lives in maps, every message
// box is recorded, and the buttons pressed come from a script.
#pragma once

#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "platform/Operator.h"

namespace ictag {

class ScriptedOperator : public Operator {
public:
    struct Message {
        std::string text;
        Buttons buttons;
        Answer answer;
    };
    struct Progress {
        ProgressKind kind;
        int done;
        int total;
    };

    // Answers for the next message boxes, in order. When the script runs out,
    // `fallback` is pressed (Cancel, so that a retry prompt cannot loop forever).
    void Script(std::initializer_list<Answer> answers) { answers_.insert(answers_.end(), answers); }
    Answer fallback = Answer::Cancel;
    // Called before each answer is taken from the script; may change state
    // (for example put a card on the simulated reader) and may return an answer.
    std::function<bool(const std::string& text, Buttons, Answer&)> onMessage;

    // Control state the core reads and writes.
    std::map<int, std::string> texts;
    std::map<int, int> combos;    // missing id: -1
    std::map<int, int> checks;    // missing id: 0
    std::map<int, bool> enabled;  // missing id: true

    // What happened, in order: "message:<text>", "wait:on", "wait:off",
    // "text:<id>=<text>", "enable:<id>=0|1".
    std::vector<std::string> events;
    std::vector<Message> messages;
    std::vector<Progress> progress;
    int waitDepth = 0;

    Answer MessageBox(const std::string& text, Buttons buttons) override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    std::string GetControlText(int id) override;
    void SetControlText(int id, const std::string& text) override;
    int GetComboIndex(int id) override;
    int GetCheckState(int id) override;
    void EnableControl(int id, bool enable) override;
    void ReportProgress(ProgressKind kind, int done, int total) override;

    // Each reader of another customer ID found after a hang-up, "1234>ABCD",
    // and the answer given.
    std::vector<std::string> readerChanges;
    bool continueWithOtherReader = false;
    bool ContinueWithOtherReader(const std::string& before, const std::string& after) override {
        readerChanges.push_back(before + ">" + after);
        return continueWithOtherReader;
    }

private:
    std::deque<Answer> answers_;
};

}  // namespace ictag
