// A job that several stations write together: its rows, each claimed by one
// reader of one station at a time (a lease: station, reader, time), and its
// journal, one line per card's write begun and per outcome, in the file
// journal's columns. The schema is made and brought up to date by the
// program itself (ictag_schema_version).
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "db/PgConnection.h"
#include "rero/Journal.h"
#include "rero/RowQueue.h"

namespace ictag {

// The version of the schema this program makes and uses.
inline constexpr int kJobSchemaVersion = 1;

// Makes the schema, or brings an older one up to date; refuses a database
// whose schema is newer than this program's.
bool PrepareJobSchema(PgConnection& conn, std::string& error);

// What a job is made from: the list's name and SHA-256, its text (from
// which a station that joins without the file reads the rows), the form
// given, and the rows to write.
struct JobList {
    ListId list;
    std::string text;
    std::string form;
    int first = 1;
    int last = 0;
};

// The job as the database holds it.
struct JobInfo {
    long long id = 0;
    std::string name;
    JobList made;  // what it was made from
};

// Opens the job `name`: with `list`, makes it from the list when there is
// no such job yet, or joins it when it was made from the same list (by its
// SHA-256); without one, joins it. False with `error` when there is no such
// job to join, or it was made from another list.
bool OpenJob(PgConnection& conn, const std::string& name, const JobList* list, JobInfo& job, std::string& error);

// The rows of a job by what became of them, for one station or all.
struct JobCounts {
    int written = 0, pending = 0, claimed = 0, failed = 0;
};
bool CountJob(PgConnection& conn, const JobInfo& job, const std::string& station, JobCounts& counts,
              std::string& error);

// The queue of one reader of one station, on a connection of its own. A
// lease older than `leaseSeconds` whose row has no outcome is taken as
// given back: its row goes to the next claim, the card it was on first.
// A call the database cannot answer claims nothing (Done) and keeps the
// message (LastError).
class PgRowQueue final : public RowQueue {
public:
    PgRowQueue(std::unique_ptr<PgConnection> conn, JobInfo job, std::string station, std::string reader,
               int leaseSeconds);

    RowClaim Claim(const ReroId& card, bool again = false) override;
    void Complete(int row, const ReroId& card) override;
    void Release(int row, const ReroId& card) override;
    void Close() override;
    bool Finished() const override;
    int Next() const override;
    int FirstNotWritten() const override;
    int Written() const override;
    int Total() const override;

    std::string LastError() const;

private:
    // The first field of the first row of `sql` (with the job's ID as $1 and
    // the lease as $2) as a number; `fallback` when none or on failure.
    int Number(const std::string& sql, int fallback) const;

    mutable std::mutex mutex_;
    std::unique_ptr<PgConnection> conn_;
    const JobInfo job_;
    const std::string station_, reader_;
    const int leaseSeconds_;
    bool closed_ = false;
    mutable std::string error_;
};

// The job's journal: each line in its table, with the station that wrote it.
class PgJobJournal final : public Journal {
public:
    PgJobJournal(std::unique_ptr<PgConnection> conn, JobInfo job, std::string station);
    bool Record(const CardLogEntry& entry, std::string& error) override;
    bool CardOf(const std::string& card, CardsOfJournal::Card& told) override;

private:
    std::mutex mutex_;
    std::unique_ptr<PgConnection> conn_;
    const JobInfo job_;
    const std::string station_;
};

}  // namespace ictag
