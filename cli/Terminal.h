// Whether a standard stream is the operator's terminal (the console on
// Windows): progress goes there, and confirmations are asked there.
#pragma once

#include <string>
#include <string_view>

namespace ictag::cli {

// `fd` is 0, 1 or 2.
bool IsTerminal(int fd);

// Whether standard error's terminal takes escape sequences: every terminal
// on Linux; on Windows a console only while its virtual-terminal mode is on
// (ProcessArguments asks for it, and an older console refuses it).
bool TerminalTakesEscapes();

// What takes the cursor back over the line `shown` that the program drew
// and blanks it, ready for the next: "\r\033[K" where the terminal takes
// escape sequences, else a carriage return, a space for each column of
// `shown` and a carriage return. Nothing when `shown` is empty and there are
// no escapes to spare the work.
std::string ClearLineText(std::string_view shown, bool escapes);

// The columns that a UTF-8 text takes on a terminal: two for each East
// Asian wide or full-width character, one for every other character.
int TerminalColumns(std::string_view text);

}  // namespace ictag::cli
