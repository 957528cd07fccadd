// The log of a run over many cards: one CSV line (RFC 4180) per card, after
// a header line when the file is new.
#pragma once

#include <cstdio>
#include <ctime>
#include <string>

#include "rero/TagWriting.h"

namespace ictag {

inline constexpr const char* kCardLogHeader = "time,card,result,failed block,verified";

// ISO 8601 local time with its offset from UTC: 2026-04-01T09:30:00+09:00.
std::string IsoLocalTime(std::time_t when);

// A field as RFC 4180 wants it: quoted (quotes doubled) when it holds a
// comma, a quote, CR or LF.
std::string CsvField(const std::string& text);

// The line of one card, without its line end: time, card ID, result
// (written / failed / not verified), the failed block or empty, verified
// yes/no.
std::string CardLogLine(const WriteOutcome& outcome, std::time_t when);

class CardLog {
public:
    CardLog() = default;
    ~CardLog();
    CardLog(const CardLog&) = delete;
    CardLog& operator=(const CardLog&) = delete;

    // Opens `path` for appending and writes the header when the file is new
    // or empty. false with `error` set when it cannot.
    bool Open(const std::string& path, std::string& error);
    bool IsOpen() const { return file_ != nullptr; }
    // Appends the card's line (CR LF) and flushes it, so that a run that is
    // stopped keeps every line. false when the line could not be written.
    bool Append(const WriteOutcome& outcome, std::time_t when);

private:
    std::FILE* file_ = nullptr;
};

}  // namespace ictag
