// Rules that both windows follow the same way and that are no widget's:
// what Enter does in the main dialog, and how the reader's part of the
// status line shortens its device when the line is narrow. Plain C++.
#pragma once

#include <functional>
#include <string>

#include "app/common/DialogTexts.h"
#include "platform/ControlIds.h"

namespace ictag {

// What an Enter key does in the main dialog.
enum class EnterAction {
    PassOn,        // not Enter, or Enter with Shift or Alt: the window handles the key as usual
    Write,         // Ctrl+Enter: 書き込み, as a click (nothing while it is disabled)
    ClickFocused,  // the push button that has the focus takes Enter as its click
    Nothing,       // anywhere else Enter does nothing: it never ends the program and loses the typed form
};
// `enter`: the key is Enter (either of them); `control`: Ctrl is held, and
// `otherModifiers`: another modifier (keypad aside); `onEnabledButton`: the
// focus is on an enabled push button.
EnterAction EnterKeyAction(bool enter, bool control, bool otherModifiers, bool onEnabledButton);
// The command that Ctrl+Enter gives.
inline constexpr int kCtrlEnterCommand = IDC_WRITE;
// The command Enter sends where no push button takes it (the dialog's
// default button): no control has this id, so it does nothing.
inline constexpr int kEnterCommand = 1999;

// "<head><device><tail>" as the reader's part shows it when `fits` says the
// whole is too wide: the device gives way in its middle, a character at a
// time, the cut shown by "…"; the head and the tail are never cut (the least
// is "<head>…<tail>"). UTF-8; a device may be cut between any two
// characters, never inside one.
std::string ShortenedReaderText(const ReaderStatus& reader, const std::function<bool(const std::string&)>& fits);

}  // namespace ictag
