// The texts of the status line below the form, shared by the Qt dialog and
// the Win32 dialog. UTF-8.
#pragma once

#include <string>

#include "platform/Operator.h"
#include "rero/TagWriting.h"

namespace ictag {

inline constexpr const char* kNoReaderStatus = "リーダー未接続";
inline constexpr const char* kReaderConnectedStatus = "リーダー接続済み";

// What a running command is doing.
const char* ProgressText(ProgressKind kind);

// The outcome of a write, ending in `time` (HH:MM:SS).
std::string WriteOutcomeText(const WriteOutcome& outcome, const std::string& time);

// Where the reader was found, as "<head><device><tail>": of these only the
// device may be shortened on a narrow status line. `device` empty: no tail.
struct ReaderStatus {
    std::string head;
    std::string device;
    std::string tail;
};
// `com` 0: the reader is connected, its COM number unknown.
ReaderStatus ReaderStatusOf(int com, const std::string& device);

}  // namespace ictag
