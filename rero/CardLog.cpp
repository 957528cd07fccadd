#include "rero/CardLog.h"

#include <cstdio>
#include <cstring>

#include "rero/ReroIdentification.h"

namespace ictag {
namespace {

constexpr const char* kLineEnd = "\r\n";

const char* ResultWord(const WriteOutcome& outcome) {
    switch (outcome.result) {
        case WriteOutcome::Result::Written:
            return "written";
        case WriteOutcome::Result::NotVerified:
            return "not-verified";
        default:
            // Any other result lands here; interrupted tells a stop from a failure.
            return outcome.interrupted ? "stopped" : "failed";
    }
}

const char* VerifyWord(const WriteOutcome& outcome) {
    if (outcome.verified) return "ok";
    // A known difference gives failed whatever the result says.
    return outcome.result == WriteOutcome::Result::NotVerified || outcome.differs ? "failed" : "off";
}

// Seconds since 1970-01-01 of a broken-down time read as if it were UTC.
long long SecondsOfCivil(const std::tm& t) {
    // Days from civil (proleptic Gregorian), March-based years.
    long long y = t.tm_year + 1900LL;
    const int m = t.tm_mon + 1;
    // January and February belong to the year before, so a leap day falls at the year's end.
    y -= m <= 2;
    // Division truncates towards zero, hence the 399 for negative years: -1 gives era -1, not 0.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153LL * (m + (m > 2 ? -3 : 9)) + 2) / 5 + t.tm_mday - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01, era is 4 and doe is 135080: 584388 + 135080 - 719468 = 0.
    const long long days = era * 146097 + doe - 719468;
    return days * 86400 + t.tm_hour * 3600LL + t.tm_min * 60LL + t.tm_sec;
}

}  // namespace

std::string IsoLocalTime(std::time_t when) {
    std::tm local{};
    std::tm utc{};
#ifdef _WIN32
    if (localtime_s(&local, &when) != 0 || gmtime_s(&utc, &when) != 0) return {};
#else
    if (!localtime_r(&when, &local) || !gmtime_r(&when, &utc)) return {};
#endif
    char text[40];
    if (std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local) == 0) return {};
    // The offset from the two calendars, since %z means a zone name on some
    // C libraries: ISO 8601's extended form, +09:00.
    const long long offset = SecondsOfCivil(local) - SecondsOfCivil(utc);
    // The sign is taken off before dividing: -12600 seconds gives 210 minutes, then -03:30.
    const long long minutes = (offset < 0 ? -offset : offset) / 60;
    char zone[40];
    std::snprintf(zone, sizeof zone, "%c%02lld:%02lld", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return std::string(text) + zone;
}

std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string MakeRunId(std::time_t start, long processId) {
    // 2026-12-22T14:05:11+09:00 in ISO 8601's basic form: 20261222T140511+0900.
    const std::string t = IsoLocalTime(start);
    std::string basic = t;
    // Only the full 25-character form is cut up, with t[19] as the offset's sign; an empty time
    // stays empty.
    if (t.size() == 25) {
        basic = t.substr(0, 4) + t.substr(5, 2) + t.substr(8, 2) + "T" + t.substr(11, 2) + t.substr(14, 2) +
                t.substr(17, 2) + t[19] + t.substr(20, 2) + t.substr(23, 2);
    }
    return basic + "-" + std::to_string(processId);
}

CardLogEntry AttemptLogEntry(std::time_t when, const std::string& runId, const CustomerId& customerId, int row,
                             const WriteOutcome& outcome) {
    CardLogEntry entry;
    entry.when = when;
    entry.runId = runId;
    entry.customerId = customerId;
    entry.row = row;
    entry.outcome = outcome;
    return entry;
}

std::string CardLogLine(const CardLogEntry& entry) {
    const WriteOutcome& o = entry.outcome;
    const bool blockNamed = o.result == WriteOutcome::Result::Failed && o.failedBlock >= 0;
    return CsvField(IsoLocalTime(entry.when)) + "," + CsvField(entry.runId) + "," +
           FormatCustomerId(entry.customerId).digits + "," + FormatReroId(o.reroId) + "," +
           (entry.row > 0 ? std::to_string(entry.row) : std::string()) + "," + ResultWord(o) + "," +
           (blockNamed ? std::to_string(o.failedBlock) : std::string()) + "," + VerifyWord(o) + "," +
           Sha256Hex(o.imageSha256);
}

bool CardLog::Open(const std::string& path, std::string& error) {
    std::unique_ptr<LogSink> sink = OpenLogFile(path, error);
    return sink != nullptr && Open(std::move(sink), path, error);
}

bool CardLog::Open(std::unique_ptr<LogSink> sink, const std::string& name, std::string& error) {
    const std::string header = std::string(kCardLogHeader) + kLineEnd;
    const long long size = sink->Size();
    if (size > 0) {
        // A log of ours begins with the header and ends with a line end.
        char head[128] = {};
        char tail[2] = {};
        // This reads 55 bytes, line end included; a longer kCardLogHeader must still fit head.
        const long long headRead = sink->ReadAt(0, head, header.size());
        const long long tailRead = sink->ReadAt(size - 2, tail, 2);
        if (headRead < 0 || tailRead < 0) {
            error = "cannot read " + name + ": " + sink->Reason();
            return false;
        }
        if (headRead != static_cast<long long>(header.size()) || header.compare(0, header.size(), head) != 0) {
            error = name + " is not a log of this program's (its first line is not '" + kCardLogHeader +
                    "'): name a new file";
            return false;
        }
        // An entry appended to a torn line would run together with it.
        if (tailRead != 2 || std::memcmp(tail, kLineEnd, 2) != 0) {
            error = name + " ends inside a line: name a new file";
            return false;
        }
    }
    // The sink is taken over only after the checks, so a refused one leaves a log that is already
    // open in place.
    sink_ = std::move(sink);
    name_ = name;
    // A sink without a size gets the header at each opening, as there is no telling whether it had
    // one.
    if (size <= 0 && !AppendLine(header, error)) {
        sink_.reset();
        return false;
    }
    return true;
}

bool CardLog::Append(const CardLogEntry& entry, std::string& error) {
    if (!sink_) {
        error = "the log is not open";
        return false;
    }
    return AppendLine(CardLogLine(entry) + kLineEnd, error);
}

bool CardLog::AppendLine(const std::string& line, std::string& error) {
    // Taken before the write, so that a failure can be undone; -1 means there is nothing to cut
    // back.
    const long long before = sink_->Size();
    long long written = sink_->Append(line.data(), line.size());
    // A write cut short by a full disk: the rest once more, which either
    // goes (the line is whole) or says why not.
    if (written >= 0 && written < static_cast<long long>(line.size())) {
        // If 60 of 100 bytes went, this sends the 40 from offset 60.
        const long long rest = sink_->Append(line.data() + written, line.size() - static_cast<std::size_t>(written));
        written = rest < 0 ? -1 : written + rest;
    }
    // A whole line that cannot be synced counts as failed too.
    if (written == static_cast<long long>(line.size()) && sink_->Sync()) return true;
    // The reason is fetched before CutTo, whose own failure would replace it.
    error = "cannot write to " + name_ + ": " + sink_->Reason();
    if (before >= 0 && !sink_->CutTo(before)) error += "; nor cut it back to its last whole line: " + sink_->Reason();
    return false;
}

}  // namespace ictag
