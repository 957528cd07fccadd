/*
 * Plays the person at the form: control reads come from maps the test fills, and message answers
 * from a callback, a queue or a fallback. Message boxes, wait cursor changes and control changes
 * share one events list, which keeps their relative order. Progress reports go to a list of their
 * own.
 */
#include "support/ScriptedOperator.h"

namespace ictag {

Answer ScriptedOperator::MessageBox(const std::string& text, Buttons buttons) {
    Answer answer = fallback;
    // The callback goes first; when it returns true, the script keeps its next answer for a later
    // box.
    bool decided = onMessage && onMessage(text, buttons, answer);
    if (!decided && !answers_.empty()) {
        answer = answers_.front();
        answers_.pop_front();
    }
    events.push_back("message:" + text);
    messages.push_back({text, buttons, answer});
    return answer;
}

void ScriptedOperator::BeginWaitCursor() {
    ++waitDepth;
    events.push_back("wait:on");
}

void ScriptedOperator::EndWaitCursor() {
    --waitDepth;
    events.push_back("wait:off");
}

std::string ScriptedOperator::GetControlText(int id) {
    auto it = texts.find(id);
    return it == texts.end() ? std::string() : it->second;
}

void ScriptedOperator::SetControlText(int id, const std::string& text) {
    texts[id] = text;
    events.push_back("text:" + std::to_string(id) + "=" + text);
}

int ScriptedOperator::GetComboIndex(int id) {
    auto it = combos.find(id);
    return it == combos.end() ? -1 : it->second;
}

int ScriptedOperator::GetCheckState(int id) {
    auto it = checks.find(id);
    return it == checks.end() ? 0 : it->second;
}

void ScriptedOperator::EnableControl(int id, bool enable) {
    enabled[id] = enable;
    events.push_back("enable:" + std::to_string(id) + "=" + (enable ? "1" : "0"));
}

void ScriptedOperator::ReportProgress(ProgressKind kind, int done, int total) {
    progress.push_back({kind, done, total});
}

}  // namespace ictag
