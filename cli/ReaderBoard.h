// What the readers of a run on several say, put together on one terminal:
// a line per reader (its port, the row it writes, its block), redrawn in
// place when standard error is a terminal, and the lines the readers print
// (results, messages) above it. Every call may come from any reader's
// thread; output never interleaves within a line.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace ictag::cli {

class ReaderBoard {
public:
    // `readers` lines; `onTerminal`: standard error is a terminal (else the
    // board's lines are never shown, and the printed lines are plain lines).
    ReaderBoard(std::size_t readers, bool onTerminal);

    // Reader `reader`'s line now ("" for an empty line).
    void SetLine(std::size_t reader, const std::string& text);
    // A whole line on `stream` (stdout or stderr), above the board.
    void Print(std::FILE* stream, const std::string& line);
    // The board off the terminal, for what comes after the run.
    void Close();

private:
    void EraseLocked();
    void DrawLocked();

    std::mutex mutex_;
    std::vector<std::string> lines_;
    const bool onTerminal_;
    bool drawn_ = false;
    bool closed_ = false;
};

}  // namespace ictag::cli
