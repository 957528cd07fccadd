#include "rero/CardLog.h"

#include <cstdio>

#include "rero/ReroIdentification.h"

namespace ictag {
namespace {

constexpr const char* kLineEnd = "\r\n";

const char* ResultWord(const WriteOutcome& outcome) {
    switch (outcome.result) {
        case WriteOutcome::Result::Written:
            return "written";
        case WriteOutcome::Result::NotVerified:
            return "not verified";
        default:
            return "failed";
    }
}

// Seconds since 1970-01-01 of a broken-down time read as if it were UTC.
long long SecondsOfCivil(const std::tm& t) {
    // Days from civil (proleptic Gregorian), March-based years.
    long long y = t.tm_year + 1900LL;
    const int m = t.tm_mon + 1;
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153LL * (m + (m > 2 ? -3 : 9)) + 2) / 5 + t.tm_mday - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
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

std::string CardLogLine(const WriteOutcome& outcome, std::time_t when) {
    const std::string block = outcome.failedBlock >= 0 ? std::to_string(outcome.failedBlock) : std::string();
    return CsvField(IsoLocalTime(when)) + "," + FormatReroId(outcome.reroId) + "," + ResultWord(outcome) + "," + block +
           "," + (outcome.verified ? "yes" : "no");
}

CardLog::~CardLog() {
    if (file_) std::fclose(file_);
}

bool CardLog::Open(const std::string& path, std::string& error) {
    file_ = std::fopen(path.c_str(), "ab");
    if (!file_) {
        error = "cannot open " + path + " for appending";
        return false;
    }
    if (std::fseek(file_, 0, SEEK_END) == 0 && std::ftell(file_) == 0) {
        if (std::fprintf(file_, "%s%s", kCardLogHeader, kLineEnd) < 0 || std::fflush(file_) != 0) {
            error = "cannot write to " + path;
            return false;
        }
    }
    return true;
}

bool CardLog::Append(const WriteOutcome& outcome, std::time_t when) {
    if (!file_) return false;
    return std::fprintf(file_, "%s%s", CardLogLine(outcome, when).c_str(), kLineEnd) >= 0 && std::fflush(file_) == 0;
}

}  // namespace ictag
