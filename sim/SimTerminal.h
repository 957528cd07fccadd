// The pseudo-terminal the simulated reader answers on, and the symbolic link
// (--link) that names its device.
#pragma once

#include <string>

namespace ictag::sim {

struct SimTerminal {
    int master = -1;  // the reader's side, non-blocking
    int slave = -1;   // held open by the reader itself
    std::string slavePath;
};

// Opens the terminal: its slave side raw at 19200 baud, so nothing is
// echoed back. Returns kGoOn or the exit status.
int OpenTerminal(SimTerminal& terminal);
// Makes `link` lead to the terminal's device; a link left by a simulated
// reader that was killed is replaced, one that another uses is not.
// Returns kGoOn or the exit status, after a message on standard error.
int MakeLink(const std::string& link, const SimTerminal& terminal);
// For --background: forks. The parent prints the child's process ID on
// standard output and returns the exit status it ends with (after a failed
// print the child is stopped); the child, its standard input and output on
// /dev/null so that nobody waits for them, returns kGoOn and serves.
int GoToBackground();
// Removes `link` if it still leads to this terminal, and closes the terminal.
void CloseTerminal(SimTerminal& terminal, const std::string& link);

}  // namespace ictag::sim
