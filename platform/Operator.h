// The few things the core asks of whoever sits in front of it: the Qt dialog,
// the command line, or a test script. The core never talks to a toolkit.
#pragma once

#include <string>

namespace ictag {

// Every message box the core shows has this caption, the program's name,
// and the error icon.
inline constexpr const char* kMessageCaption = "ICTag Dirora";

enum class Buttons { Ok, OkCancel, RetryCancel };
enum class Answer { Ok, Cancel, Retry };

// What a long command is doing; `done` of `total` steps are finished.
enum class ProgressKind { Scan, Write, Dump };

class Operator {
public:
    virtual ~Operator() = default;

    // Modal message box with caption kMessageCaption and the error icon.
    // Texts are UTF-8. Returns the button pressed.
    virtual Answer MessageBox(const std::string& text, Buttons buttons) = 0;

    virtual void BeginWaitCursor() = 0;
    virtual void EndWaitCursor() = 0;

    // Control texts, by control id, in UTF-8.
    virtual std::string GetControlText(int id) = 0;
    virtual void SetControlText(int id, const std::string& text) = 0;

    // Selected index of a combo box, -1 when nothing is selected.
    virtual int GetComboIndex(int id) = 0;
    // State of a checkbox: 0 unchecked, 1 checked.
    virtual int GetCheckState(int id) = 0;
    virtual void EnableControl(int id, bool enable) = 0;

    // Progress of a long command. Must not block or reorder anything: the
    // core calls it between two exchanges with the reader.
    virtual void ReportProgress(ProgressKind /*kind*/, int /*done*/, int /*total*/) {}

    // A note that needs no answer and stops nothing (UTF-8), such as what the
    // link did about a reader that does not cope with it. Unset: nothing.
    virtual void Notice(const std::string& /*text*/) {}

    // After the reader's line was lost, discovery found a reader whose
    // customer ID (`after`, four hexadecimal digits) is not the one the form
    // was written for (`before`). true: go on with this reader. Whoever
    // cannot ask says why it stops and answers false (the default).
    virtual bool ContinueWithOtherReader(const std::string& /*before*/, const std::string& /*after*/) { return false; }
};

}  // namespace ictag
