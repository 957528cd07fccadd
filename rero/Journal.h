// Reading the journals and day logs back: each line as its fields, and
// what the lines tell of the cards, which is how a run knows the rows
// written before it, the card whose write was cut off, and a card that
// holds a row already; and how a card's history is told.
#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "rero/CardLog.h"

namespace ictag {

// The list read from `path`, whose bytes are `text`: its file's name and
// their SHA-256.
ListId ListIdOf(const std::string& path, std::string_view text);
// The same when the SHA-256 of its bytes is known.
ListId ListIdOf(const std::string& path, const Sha256Digest& sha256);

// The folder of the dialog's day logs and of its journals, one per list:
// ictag-dirora/log in the user's data folder. Empty when none can be told.
std::string UserLogFolder();
// The journal of `list` in that folder: "journal-members-1a2b3c4d5e6f.csv".
std::string ListJournalName(const ListId& list);
// The logs in `folder` (its .csv files), in the order of their names.
std::vector<std::string> LogFilesIn(const std::string& folder);

// One line of a journal or of a log of the older shape, its fields as
// written (a field the shape lacks is empty).
struct JournalLine {
    std::string time, run, listName, listSha256, key, customer, card, result, block, verify, sha256, reader;
    int row = 0;       // 0: none (a form, or no number)
    std::string file;  // the file it was read from (ReadJournal)
};

// The lines of a log's text, in order, after its header; the header names
// the columns, so both shapes are read. A line that is not whole (a write
// cut short) or has no card is left out. Empty for a text that is no log.
std::vector<JournalLine> ParseJournal(std::string_view text);
// The same of the file at `path`; false with `error` when it cannot be read.
bool ReadJournal(const std::string& path, std::vector<JournalLine>& lines, std::string& error);
// The lines of every file of `paths` in one order of their times (lines of
// one time keep the order of the files and of their lines). A file that
// cannot be read is left out, and false with `error` names the first.
bool ReadJournals(const std::vector<std::string>& paths, std::vector<JournalLine>& lines, std::string& error);

// What the lines tell of each card, line after line: what its last line
// leaves on it.
class CardsOfJournal {
public:
    struct Card {
        enum class Kind {
            Holds,    // its last write was whole: it holds `row` of the list named (or a form)
            Partial,  // its last write was begun and did not end well (or its end was never told)
        };
        Kind kind = Kind::Holds;
        int row = 0;
        std::string key, time, listName, listSha256, imageSha256;
    };

    // A line, in the journal's order.
    void Note(const JournalLine& line);
    // Every line of `lines`.
    void NoteAll(const std::vector<JournalLine>& lines);
    // The card of that ID (16 hexadecimal digits); nullptr: no line names it.
    const Card* Of(const std::string& card) const;
    // The rows of the list of that SHA-256 that a card holds.
    std::set<int> RowsHeld(const std::string& listSha256) const;
    // The cards whose write of a row of that list was cut off or failed,
    // by row: each gets its row again.
    std::map<int, std::string> PartialRows(const std::string& listSha256) const;

private:
    std::map<std::string, Card> cards_;
};

// "10:42" of "2026-12-22T10:42:11+09:00"; the text itself when it is no such time.
std::string TimeOfDayOf(const std::string& isoTime);

// Where a run's readers put the lines of their cards, and learn what the
// lines tell of a card laid: one journal for the run, written by one writer
// at a time whatever the number of readers. A file journal is a CardLog; a
// journal elsewhere (a database) implements the same calls.
class Journal {
public:
    virtual ~Journal() = default;
    // The line (a card's write begun, or its outcome) kept, on the disk or
    // wherever the journal keeps it, when this returns true; false, with
    // `error` set, when it could not be kept (or the journal was deleted or
    // replaced meanwhile): the run then stops before its next card. Called
    // from any reader's thread.
    virtual bool Record(const CardLogEntry& entry, std::string& error) = 0;
    // What the lines before the run and the run's own tell of the card
    // `card` (16 hexadecimal digits): false when none names it.
    virtual bool CardOf(const std::string& card, CardsOfJournal::Card& told) = 0;
};

// A journal over a CardLog: the readers' lines go to it one whole line at a
// time, in the order they come, and are noted in `cards`.
class LogJournal final : public Journal {
public:
    // `log` nullptr: the lines are noted only; `cards` nullptr: a book of
    // its own, else the caller's (what the journal told before the run).
    LogJournal(CardLog* log, CardsOfJournal* cards) : log_(log), cards_(cards != nullptr ? *cards : own_) {}
    bool Record(const CardLogEntry& entry, std::string& error) override;
    bool CardOf(const std::string& card, CardsOfJournal::Card& told) override;

private:
    std::mutex mutex_;
    CardLog* log_;
    CardsOfJournal own_;
    CardsOfJournal& cards_;
};

}  // namespace ictag
