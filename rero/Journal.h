// Where a run's readers put the lines of their cards: one journal for the
// run, written by one writer at a time whatever the number of readers. A
// file journal is a CardLog; a journal elsewhere (a database) implements the
// same calls.
#pragma once

#include <mutex>
#include <string>

#include "rero/CardLog.h"

namespace ictag {

class Journal {
public:
    virtual ~Journal() = default;
    // The attempt's line, on the disk (or wherever the journal keeps it)
    // when this returns true; false, with `error` set, when it could not be
    // kept: the run then stops before its next card. Called from any
    // reader's thread.
    virtual bool Record(const CardLogEntry& entry, std::string& error) = 0;
};

// A journal over an open CardLog: the readers' lines go to it one whole line
// at a time, in the order they come.
class LogJournal final : public Journal {
public:
    explicit LogJournal(CardLog& log) : log_(log) {}
    bool Record(const CardLogEntry& entry, std::string& error) override {
        const std::lock_guard<std::mutex> lock(mutex_);
        return log_.Append(entry, error);
    }

private:
    std::mutex mutex_;
    CardLog& log_;
};

}  // namespace ictag
