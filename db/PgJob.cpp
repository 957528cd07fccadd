/*
 * Keeps a shared write job in PostgreSQL, where row locks, advisory locks and leases keep stations
 * from taking the same row. PrepareJobSchema must succeed before OpenJob, whose JobInfo the queue
 * and the journal are then built with. A row goes from pending to claimed in Claim, then to
 * written in Complete or back to pending in Release; a claimed row whose lease ran out can be
 * claimed again. The queue and the journal each own a connection and guard it with their own
 * mutex, so a row's state and its journal lines are stored in separate transactions.
 */
#include "db/PgJob.h"

#include <iterator>
#include <utility>

#include "rero/ReroIdentification.h"

namespace ictag {
namespace {

// Every step of the schema, the one at index i bringing version i to i + 1.
const char* const kSchemaSteps[] = {
    R"(CREATE TABLE ictag_job (
         id bigserial PRIMARY KEY,
         name text NOT NULL UNIQUE,
         list_name text NOT NULL,
         list_sha256 text NOT NULL,
         list_text text NOT NULL,
         form text NOT NULL,
         first_row integer NOT NULL,
         last_row integer NOT NULL,
         created timestamptz NOT NULL DEFAULT now());
       CREATE TABLE ictag_row (
         job bigint NOT NULL REFERENCES ictag_job (id) ON DELETE CASCADE,
         row_number integer NOT NULL,
         state text NOT NULL DEFAULT 'pending' CHECK (state IN ('pending', 'claimed', 'written')),
         card text,
         station text,
         reader text,
         leased timestamptz,
         PRIMARY KEY (job, row_number));
       CREATE INDEX ictag_row_card ON ictag_row (job, card);
       CREATE TABLE ictag_journal (
         id bigserial PRIMARY KEY,
         job bigint NOT NULL REFERENCES ictag_job (id) ON DELETE CASCADE,
         station text NOT NULL,
         time text NOT NULL, run text NOT NULL, list text NOT NULL, list_sha256 text NOT NULL,
         row_number integer, key text NOT NULL, customer text NOT NULL, card text NOT NULL,
         result text NOT NULL, block text NOT NULL, verify text NOT NULL, sha256 text NOT NULL,
         reader text NOT NULL,
         kept timestamptz NOT NULL DEFAULT now());
       CREATE INDEX ictag_journal_card ON ictag_journal (job, card, id);)",
};
// Adding a step without raising kJobSchemaVersion, or the reverse, stops the build; the loop in
// PrepareJobSchema relies on the two being equal.
static_assert(std::size(kSchemaSteps) == kJobSchemaVersion);

// The number of the advisory lock held while the schema is made or changed.
constexpr const char* kSchemaLock = "SELECT pg_advisory_xact_lock(7235402781530001)";

// Returns an optional so that it fits the parameter lists of Exec and can stand beside
// std::nullopt in a conditional.
std::optional<std::string> Text(long long n) { return std::to_string(n); }

}  // namespace

// Runs in one transaction, and PostgreSQL can roll back CREATE TABLE as well, so a failing step
// leaves the old schema and its version in place.
bool PrepareJobSchema(PgConnection& conn, std::string& error) {
    PgTransaction tx(conn);
    PgRows rows;
    // The lock comes before anything is read: a second station starting at the same moment waits
    // here until the first commits, then finds the new version and has nothing left to do.
    if (!tx.Begin(error) || !conn.Exec(kSchemaLock, error) ||
        !conn.Exec("CREATE TABLE IF NOT EXISTS ictag_schema_version (version integer NOT NULL)", error) ||
        !conn.Exec("SELECT max(version) FROM ictag_schema_version", {}, rows, error))
        return false;
    // max() over an empty table still gives one row, holding NULL; At turns it into "", which
    // counts as version 0.
    const int version = rows.At(0, 0).empty() ? 0 : std::stoi(rows.At(0, 0));
    if (version > kJobSchemaVersion) {
        error = "the database's jobs are of schema version " + std::to_string(version) +
                ", newer than this program's " + std::to_string(kJobSchemaVersion) + ": use a newer ictag";
        return false;
    }
    // From version 0 to 1 this runs the step at index 0; at version 1 it runs none.
    for (int step = version; step < kJobSchemaVersion; ++step)
        if (!conn.Exec(kSchemaSteps[step], error)) return false;
    // Deleting before inserting leaves a single row with the current version.
    if (version < kJobSchemaVersion &&
        (!conn.Exec("DELETE FROM ictag_schema_version", error) ||
         !conn.Exec("INSERT INTO ictag_schema_version VALUES ($1)", {Text(kJobSchemaVersion)}, rows, error)))
        return false;
    return tx.Commit(error);
}

// Fills `job` along the way, before the commit, so its contents count only when the call returns
// true.
bool OpenJob(PgConnection& conn, const std::string& name, const JobList* list, JobInfo& job, std::string& error) {
    if (name.empty()) {
        error = "the job has no name";
        return false;
    }
    PgTransaction tx(conn);
    PgRows rows;
    // The lock on the name's hash lasts to the end of the transaction. Without it two stations
    // could both find no such job, and the later INSERT would break the UNIQUE name. Names that
    // share a hash merely wait for each other.
    if (!tx.Begin(error) || !conn.Exec("SELECT pg_advisory_xact_lock(hashtext($1))", {name}, rows, error) ||
        !conn.Exec(
            "SELECT id, list_name, list_sha256, form, first_row, last_row, list_text FROM ictag_job WHERE name = $1",
            {name}, rows, error))
        return false;
    if (rows.rows.empty()) {
        if (list == nullptr) {
            error = "there is no job '" + name + "' in the database: the first station names its list (--records)";
            return false;
        }
        // A JobList left at its defaults, first 1 and last 0, is refused here too.
        if (list->last < list->first) {
            error = "the list has no rows to write";
            return false;
        }
        if (!conn.Exec(
                "INSERT INTO ictag_job (name, list_name, list_sha256, form, first_row, last_row, list_text) "
                "VALUES ($1, $2, $3, $4, $5, $6, $7) RETURNING id",
                {name, list->list.name, list->list.sha256, list->form, Text(list->first), Text(list->last), list->text},
                rows, error))
            return false;
        job.id = std::stoll(rows.At(0, 0));
        // Both ends are included: first 2 and last 4 make rows 2, 3 and 4, each pending by the
        // column's default. Job and rows share the transaction, so no other station sees a job
        // without its rows.
        if (!conn.Exec("INSERT INTO ictag_row (job, row_number) SELECT $1, generate_series($2::integer, $3::integer)",
                       {Text(job.id), Text(list->first), Text(list->last)}, rows, error))
            return false;
        job.name = name;
        job.made = *list;
        return tx.Commit(error);
    }
    job.id = std::stoll(rows.At(0, 0));
    job.name = name;
    // A joining station takes the form and the row range from the database; those in its own
    // `list` are not looked at.
    job.made.list = {rows.At(0, 1), rows.At(0, 2)};
    job.made.form = rows.At(0, 3);
    job.made.first = std::stoi(rows.At(0, 4));
    job.made.last = std::stoi(rows.At(0, 5));
    job.made.text = rows.At(0, 6);
    // Only the hash decides: the same content under another file name joins the job.
    if (list != nullptr && list->list.sha256 != job.made.list.sha256) {
        error = "the job '" + name + "' was made from another list (" + job.made.list.name + ", SHA-256 " +
                job.made.list.sha256.substr(0, 12) + "…): " + list->list.name +
                " is not it; join the job without --records, or give the job another name";
        return false;
    }
    return tx.Commit(error);
}

bool CountJob(PgConnection& conn, const JobInfo& job, const std::string& station, JobCounts& counts,
              std::string& error) {
    // A row counts as failed when it is pending and a card failed on it.
    PgRows rows;
    // One statement sees one snapshot, so the counts agree with each other. The failed rows are
    // among the pending ones, not beside them: 5 pending and 2 failed means 2 of those 5. A row
    // written after a failure no longer counts as failed. An empty station counts the rows of all.
    if (!conn.Exec(
            "SELECT count(*) FILTER (WHERE r.state = 'written'), count(*) FILTER (WHERE r.state = 'pending'), "
            "count(*) FILTER (WHERE r.state = 'claimed'), "
            "count(*) FILTER (WHERE r.state = 'pending' AND EXISTS (SELECT 1 FROM ictag_journal j WHERE j.job = r.job "
            "AND j.row_number = r.row_number AND j.result <> 'started' AND j.result <> 'written')) "
            "FROM ictag_row r WHERE r.job = $1 AND ($2 = '' OR r.station = $2)",
            {Text(job.id), station}, rows, error))
        return false;
    counts.written = std::stoi(rows.At(0, 0));
    counts.pending = std::stoi(rows.At(0, 1));
    counts.claimed = std::stoi(rows.At(0, 2));
    counts.failed = std::stoi(rows.At(0, 3));
    return true;
}

PgRowQueue::PgRowQueue(std::unique_ptr<PgConnection> conn, JobInfo job, std::string station, std::string reader,
                       int leaseSeconds)
    : conn_(std::move(conn)),
      job_(std::move(job)),
      station_(std::move(station)),
      reader_(std::move(reader)),
      leaseSeconds_(leaseSeconds) {}

// Looks first for a row this card has already written, then locks a free row and marks it claimed,
// all in one transaction. `claim` gets its result only at the end of a path, so a failed statement
// returns it as it was built, with the message in error_.
RowClaim PgRowQueue::Claim(const ReroId& card, bool again) {
    const std::lock_guard<std::mutex> lock(mutex_);
    RowClaim claim;
    if (closed_) return claim;
    const std::string id = FormatReroId(card);
    // Declared after the lock, so it is destroyed first and its ROLLBACK still runs under the
    // mutex.
    PgTransaction tx(*conn_);
    PgRows rows;
    if (!tx.Begin(error_) ||
        !conn_->Exec("SELECT row_number FROM ictag_row WHERE job = $1 AND state = 'written' AND card = $2 LIMIT 1",
                     {Text(job_.id), id}, rows, error_))
        return claim;
    // With `again` the card goes on to claim a further row, and the one it wrote before stays
    // written.
    if (!rows.rows.empty() && !again) {
        claim.kind = RowClaim::Kind::Held;
        claim.row = std::stoi(rows.At(0, 0));
        // Nothing was changed, so a failed commit loses nothing and the answer stands.
        tx.Commit(error_);
        return claim;
    }
    // A row is free when pending, or claimed by this very card (laid again
    // after its station stopped), or claimed under a lease that ran out. The
    // card's own row comes first, then rows no card failed on, then rows
    // kept for another card.
    if (!conn_->Exec("SELECT row_number FROM ictag_row WHERE job = $1 AND (state = 'pending' OR (state = 'claimed' "
                     "AND (card = $2 OR leased < now() - make_interval(secs => $3::integer)))) "
                     "ORDER BY card IS DISTINCT FROM $2, card IS NOT NULL, row_number "
                     "LIMIT 1 FOR UPDATE SKIP LOCKED",
                     {Text(job_.id), id, Text(leaseSeconds_)}, rows, error_))
        return claim;
    // No row could be taken, which does not mean the job is done: rows may be under a running
    // lease, or locked by another claim at this moment and passed over by SKIP LOCKED. While any
    // row is not written the answer is Wait, since such a row may yet come free.
    if (rows.rows.empty()) {
        if (!conn_->Exec("SELECT count(*) FROM ictag_row WHERE job = $1 AND state <> 'written'", {Text(job_.id)}, rows,
                         error_))
            return claim;
        claim.kind = rows.At(0, 0) != "0" ? RowClaim::Kind::Wait : RowClaim::Kind::Done;
        tx.Commit(error_);
        return claim;
    }
    // PostgreSQL sorts false before true, so with rows 3 (kept for card B), 4 (no card) and 7
    // (kept for card A) free, card A gets 7; without row 7 it would get 4, and 3 last. Two claims
    // at once do not collide: while one has row 4 locked, the other skips it.
    const std::string row = rows.At(0, 0);
    // The row lock is held until the commit, so nobody can take the row between the SELECT and
    // this UPDATE. The lease starts from the server's now(), which spares the stations from having
    // to agree on the time.
    if (!conn_->Exec("UPDATE ictag_row SET state = 'claimed', card = $3, station = $4, reader = $5, leased = now() "
                     "WHERE job = $1 AND row_number = $2",
                     {Text(job_.id), row, id, station_, reader_}, rows, error_) ||
        !tx.Commit(error_))
        return claim;
    // Set only after the commit succeeded; a row reported earlier could still be rolled back and
    // handed to another card.
    claim.kind = RowClaim::Kind::Row;
    claim.row = std::stoi(row);
    return claim;
}

// Matches on the card, not on the lease: if the lease of card A on row 5 ran out but nobody took
// the row, it is still marked written.
void PgRowQueue::Complete(int row, const ReroId& card) {
    const std::lock_guard<std::mutex> lock(mutex_);
    PgRows rows;
    if (!conn_->Exec("UPDATE ictag_row SET state = 'written', leased = NULL "
                     "WHERE job = $1 AND row_number = $2 AND card = $3",
                     {Text(job_.id), Text(row), FormatReroId(card)}, rows, error_))
        return;
    // If card B has claimed the row meanwhile, its card column no longer names this card, so B's
    // claim stays untouched and only the message tells of it.
    if (rows.affected == 0)
        error_ = "row " + std::to_string(row) + " was given to another card after its lease ran out";
}

// Asks for state 'claimed' as well as the card, so a late release cannot turn a written row back
// to pending. A release that matches no row changes nothing and leaves no message.
void PgRowQueue::Release(int row, const ReroId& card) {
    const std::lock_guard<std::mutex> lock(mutex_);
    PgRows rows;
    // The card stays named: it gets the row again when laid again.
    conn_->Exec(
        "UPDATE ictag_row SET state = 'pending', station = NULL, reader = NULL, leased = NULL "
        "WHERE job = $1 AND row_number = $2 AND card = $3 AND state = 'claimed'",
        {Text(job_.id), Text(row), FormatReroId(card)}, rows, error_);
}

// Waits for a call in progress, since it takes the same mutex. Afterwards Claim gives out no rows
// and Finished is true, but Complete and Release still work, so a row already claimed can be
// brought to its end.
void PgRowQueue::Close() {
    const std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
}

// The caller must hold mutex_; locking it again here would be an error, as std::mutex is not
// recursive.
int PgRowQueue::Number(const std::string& sql, int fallback) const {
    PgRows rows;
    // Two parameters are sent each time, and PostgreSQL refuses a statement that uses fewer.
    // Queries with no need of the lease therefore carry `$2::integer >= 0`, which is true for any
    // lease of zero or more seconds. A NULL field, as from min() over no rows, also gives the
    // fallback.
    if (!conn_->Exec(sql, {Text(job_.id), Text(leaseSeconds_)}, rows, error_) || rows.rows.empty() ||
        rows.At(0, 0).empty())
        return fallback;
    return std::stoi(rows.At(0, 0));
}

bool PgRowQueue::Finished() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    // The fallback is 1, not 0, so that a database that cannot answer is not taken for a finished
    // job.
    return closed_ ||
           Number("SELECT count(*) FROM ictag_row WHERE job = $1 AND state <> 'written' AND $2::integer >= 0", 1) == 0;
}

int PgRowQueue::Next() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    // A preview only: it locks and claims nothing, so another reader may take the row first. It
    // knows no card, hence a row kept for the card laid next may be claimed instead. 0 means that
    // no row is free or the query failed.
    return Number(
        "SELECT row_number FROM ictag_row WHERE job = $1 AND (state = 'pending' OR (state = 'claimed' "
        "AND leased < now() - make_interval(secs => $2::integer))) "
        "ORDER BY card IS NOT NULL, row_number LIMIT 1",
        0);
}

int PgRowQueue::FirstNotWritten() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    // min() gives NULL once all rows are written, which becomes 0.
    return Number("SELECT min(row_number) FROM ictag_row WHERE job = $1 AND state <> 'written' AND $2::integer >= 0",
                  0);
}

int PgRowQueue::Written() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return Number("SELECT count(*) FROM ictag_row WHERE job = $1 AND state = 'written' AND $2::integer >= 0", 0);
}

// Both ends count: rows 3 to 10 are 8. job_ is const, so no lock is needed.
int PgRowQueue::Total() const { return job_.made.last - job_.made.first + 1; }

// The message stays after later calls succeed, so it tells of the latest failure, not of the
// latest call.
std::string PgRowQueue::LastError() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return error_;
}

PgJobJournal::PgJobJournal(std::unique_ptr<PgConnection> conn, JobInfo job, std::string station)
    : conn_(std::move(conn)), job_(std::move(job)), station_(std::move(station)) {}

bool PgJobJournal::Record(const CardLogEntry& entry, std::string& error) {
    // The line's fields as the file journal writes them, read back by its
    // own reader: one shape for both.
    const std::vector<JournalLine> lines = ParseJournal(std::string(kCardLogHeader) + "\r\n" + CardLogLine(entry) +
                                                        "\r\n");
    // Anything but one parsed line is refused, so lines[0] below exists and no entry is stored in
    // part.
    if (lines.size() != 1) {
        error = "the journal's line could not be made";
        return false;
    }
    const JournalLine& l = lines[0];
    const std::lock_guard<std::mutex> lock(mutex_);
    PgRows rows;
    // A row number of 0 or less is stored as NULL, and CardOf turns it back into 0. Empty fields
    // go in as empty strings, which the NOT NULL columns accept.
    return conn_->Exec(
        "INSERT INTO ictag_journal (job, station, time, run, list, list_sha256, row_number, key, "
        "customer, card, result, block, verify, sha256, reader) "
        "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15)",
        {Text(job_.id), station_, l.time, l.run, l.listName, l.listSha256, l.row > 0 ? Text(l.row) : std::nullopt,
         l.key, l.customer, l.card, l.result, l.block, l.verify, l.sha256, l.reader},
        rows, error);
}

// Rebuilds the card's record by passing its stored lines through CardsOfJournal. False covers both
// a card without a record and a failed query, whose message is dropped.
bool PgJobJournal::CardOf(const std::string& card, CardsOfJournal::Card& told) {
    const std::lock_guard<std::mutex> lock(mutex_);
    PgRows rows;
    std::string error;
    // The lines come in order of id, so they are noted oldest first. Lines from every station of
    // the job are included.
    if (!conn_->Exec("SELECT time, run, list, list_sha256, coalesce(row_number, 0), key, customer, card, result, "
                     "block, verify, sha256, reader FROM ictag_journal WHERE job = $1 AND upper(card) = upper($2) "
                     "ORDER BY id",
                     {Text(job_.id), card}, rows, error))
        return false;
    CardsOfJournal cards;
    for (std::size_t r = 0; r < rows.rows.size(); ++r) {
        JournalLine line;
        line.time = rows.At(r, 0);
        line.run = rows.At(r, 1);
        line.listName = rows.At(r, 2);
        line.listSha256 = rows.At(r, 3);
        line.row = std::stoi(rows.At(r, 4));
        line.key = rows.At(r, 5);
        line.customer = rows.At(r, 6);
        line.card = rows.At(r, 7);
        line.result = rows.At(r, 8);
        line.block = rows.At(r, 9);
        line.verify = rows.At(r, 10);
        line.sha256 = rows.At(r, 11);
        line.reader = rows.At(r, 12);
        cards.Note(line);
    }
    // The query ignores case, so the stored spelling may differ from the one asked for; the lookup
    // uses that of the oldest line.
    const CardsOfJournal::Card* found = cards.Of(rows.rows.empty() ? card : rows.At(0, 7));
    if (found == nullptr) return false;
    // Copied out, because `cards` ends with this call.
    told = *found;
    return true;
}

}  // namespace ictag
