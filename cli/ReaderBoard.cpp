#include "cli/ReaderBoard.h"

#include "cli/Output.h"

namespace ictag::cli {
namespace {

// A status line kept to one row of an 80-column terminal, so that the
// cursor's way back up to it is the number of lines.
std::string Fitted(const std::string& text) {
    constexpr std::size_t kColumns = 79;
    if (text.size() <= kColumns) return text;
    std::size_t cut = kColumns;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // whole characters
    return text.substr(0, cut);
}

}  // namespace

ReaderBoard::ReaderBoard(std::size_t readers, bool onTerminal) : lines_(readers), onTerminal_(onTerminal) {}

void ReaderBoard::EraseLocked() {
    if (!drawn_) return;
    std::fprintf(stderr, "\033[%zuA\r\033[J", lines_.size());
    drawn_ = false;
}

void ReaderBoard::DrawLocked() {
    if (!onTerminal_ || closed_ || lines_.empty()) return;
    for (const std::string& line : lines_) std::fprintf(stderr, "\r\033[K%s\n", Fitted(line).c_str());
    drawn_ = true;
    std::fflush(stderr);
}

void ReaderBoard::SetLine(std::size_t reader, const std::string& text) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (reader >= lines_.size() || lines_[reader] == text) return;
    lines_[reader] = text;
    if (!onTerminal_ || closed_) return;
    if (!drawn_) {
        DrawLocked();
        return;
    }
    // Up to the reader's line, rewrite it, back down below the board.
    const std::size_t up = lines_.size() - reader;
    std::fprintf(stderr, "\033[%zuA\r\033[K%s\033[%zuB\r", up, Fitted(text).c_str(), up);
    std::fflush(stderr);
}

void ReaderBoard::Print(std::FILE* stream, const std::string& line) {
    const std::lock_guard<std::mutex> lock(mutex_);
    // A card's line that standard output can no longer take is left out,
    // as a run on one reader leaves it.
    if (stream == stdout && StandardOutputLost()) return;
    const bool redraw = drawn_;
    EraseLocked();
    std::fflush(stderr);
    std::fprintf(stream, "%s\n", line.c_str());
    std::fflush(stream);
    if (redraw) DrawLocked();
}

void ReaderBoard::Close() {
    const std::lock_guard<std::mutex> lock(mutex_);
    EraseLocked();
    std::fflush(stderr);
    closed_ = true;
}

}  // namespace ictag::cli
