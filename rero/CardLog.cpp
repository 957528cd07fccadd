#include "rero/CardLog.h"

#include "rero/ReroIdentification.h"

namespace ictag {
namespace {

constexpr const char* kLineEnd = "\r\n";

const char* ResultWord(const WriteOutcome& outcome) {
    switch (outcome.result) {
        case WriteOutcome::Result::Written: return "written";
        case WriteOutcome::Result::NotVerified: return "not verified";
        default: return "failed";
    }
}

}  // namespace

std::string IsoLocalTime(std::time_t when) {
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &when);
#else
    localtime_r(&when, &local);
#endif
    char text[40];
    if (std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local) == 0) return {};
    // %z gives +0900; ISO 8601's extended form wants +09:00.
    std::string iso = text;
    const std::size_t sign = iso.size() >= 5 ? iso.size() - 5 : 0;
    const bool offset = iso.size() >= 5 && (iso[sign] == '+' || iso[sign] == '-') &&
                        iso.find_first_not_of("0123456789", sign + 1) == std::string::npos;
    if (offset) iso.insert(iso.size() - 2, ":");
    return iso;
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
    return CsvField(IsoLocalTime(when)) + "," + FormatReroId(outcome.reroId) + "," + ResultWord(outcome) + "," +
           block + "," + (outcome.verified ? "yes" : "no");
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
