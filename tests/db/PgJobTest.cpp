/*
 * Exercises a PostgreSQL-backed queue of job rows and its journal against a real server. A job is
 * opened from a list or joined by name, then each station's queue claims a row for a card, and the
 * row is either completed or released. The journal records begun and finished writes beside the
 * queue. The tests share one server and, but for the schema test, one database, so each uses a job
 * name of its own. They cover parallel readers, leases that run out, joining with the right or
 * wrong list, and the schema's version.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "PgCluster.h"
#include "db/PgJob.h"
#include "rero/ReroIdentification.h"

namespace ictag {
namespace {

// A card's ID as a value.
struct CardId {
    // The conversion hands out a reference into this object, so it is valid only as long as the
    // CardId lives.
    ReroId id;
    operator const ReroId&() const { return id; }
};

class PgJobTest : public ::testing::Test {
protected:
    // One cluster serves the whole suite, since initdb and a server start for each test would be
    // slow. Rows and jobs left by one test are therefore still there for the next.
    static void SetUpTestSuite() { cluster_ = new test::PgCluster(); }
    static void TearDownTestSuite() {
        delete cluster_;
        cluster_ = nullptr;
    }
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so a machine without a PostgreSQL
        // server reports skipped tests, not failed ones.
        if (!cluster_->Why().empty()) GTEST_SKIP() << cluster_->Why();
    }

    // Opens a new connection at each call and prepares the schema on it, so whichever test runs
    // first creates the tables. It uses EXPECT because ASSERT cannot be used in a function that
    // returns a value; a failed open comes back as null.
    static std::unique_ptr<PgConnection> Connect(bool tcp = false) {
        std::string error;
        auto conn = PgConnection::Open(cluster_->Conninfo(tcp), error);
        EXPECT_NE(conn, nullptr) << error;
        if (conn != nullptr) {
            EXPECT_TRUE(PrepareJobSchema(*conn, error)) << error;
        }
        return conn;
    }
    // The digest is one character repeated 64 times, not computed from the text, so a test can
    // make two lists differ in the digest alone.
    static JobList List(const std::string& name, char sha, int rows) {
        std::string text = "name\r\n";
        for (int row = 1; row <= rows; ++row) text += "member " + std::to_string(row) + "\r\n";
        return {{name, std::string(64, sha)}, text, "member-card", 1, rows};
    }
    static JobInfo Open(const std::string& job, const JobList* list) {
        JobInfo info;
        std::string error;
        EXPECT_TRUE(OpenJob(*Connect(), job, list, info, error)) << error;
        return info;
    }
    static std::unique_ptr<PgRowQueue> Queue(const JobInfo& job, const std::string& station, const std::string& reader,
                                             int leaseSeconds = 300) {
        return std::make_unique<PgRowQueue>(Connect(), job, station, reader, leaseSeconds);
    }
    // Puts n into the last two bytes, high byte first: n = 300 ends in 0x01, 0x2C. Cards differ as
    // long as station fits in one byte and n in two.
    static CardId Card(int station, int n) {
        return CardId{0xE0, 0x04, static_cast<std::uint8_t>(station), 0,
                      0,    0,    static_cast<std::uint8_t>(n >> 8),  static_cast<std::uint8_t>(n)};
    }
    // An entry for a begun write carries the result Cancelled, so queries for 'written' count only
    // the finished ones.
    static CardLogEntry Line(const JobInfo& job, int row, const CardId& card, bool started, const std::string& reader) {
        CardLogEntry entry;
        entry.when = 1767000000;
        entry.runId = "run";
        entry.row = row;
        entry.list = job.made.list;
        entry.started = started;
        entry.reader = reader;
        std::copy(std::begin(card.id), std::end(card.id), std::begin(entry.outcome.reroId));
        entry.outcome.result = started ? WriteOutcome::Result::Cancelled : WriteOutcome::Result::Written;
        return entry;
    }
    // The backdating of every lease of `job`, as if its holders had gone
    // quiet `seconds` ago.
    static void AgeLeases(const JobInfo& job, int seconds) {
        PgRows rows;
        std::string error;
        ASSERT_TRUE(
            Connect()->Exec("UPDATE ictag_row SET leased = leased - make_interval(secs => $2::integer) "
                            "WHERE job = $1 AND leased IS NOT NULL",
                            {std::to_string(job.id), std::to_string(seconds)}, rows, error))
            << error;
    }

    static test::PgCluster* cluster_;
};
test::PgCluster* PgJobTest::cluster_ = nullptr;

// Claims must stay exclusive when four threads, each with its own queue and journal connections,
// compete for 60 rows.
TEST_F(PgJobTest, TwoStationsOfTwoReadersWriteEveryRowOnExactlyOneCard) {
    constexpr int kRows = 60;
    const JobList list = List("members.csv", 'a', kRows);
    const JobInfo made = Open("badges", &list);
    const JobInfo joined = Open("badges", nullptr);  // the second station names no list
    ASSERT_EQ(joined.id, made.id);
    ASSERT_EQ(joined.made.list.sha256, list.list.sha256);

    // Each reader lays new cards until the job tells it is done; one card in
    // five fails and is laid again, so released rows go round too.
    std::vector<std::thread> readers;
    for (int station = 1; station <= 2; ++station)
        for (int reader = 1; reader <= 2; ++reader)
            readers.emplace_back([&, station, reader] {
                const JobInfo& job = station == 1 ? made : joined;
                const std::string name = "/dev/ttyUSB" + std::to_string(reader);
                auto queue = Queue(job, "station-" + std::to_string(station), name);
                PgJobJournal journal(Connect(), job, "station-" + std::to_string(station));
                std::string error;
                for (int n = 0; n < 1000; ++n) {
                    // The station byte becomes 17, 18, 33 or 34, so no two threads ever lay the
                    // same card.
                    const CardId card = Card(station * 16 + reader, n);
                    const RowClaim claim = queue->Claim(card);
                    if (claim.kind == RowClaim::Kind::Done) break;
                    // No row for this card, but the job is not done either: go on with the next
                    // card. The bound on n keeps a stuck job from looping forever.
                    if (claim.kind != RowClaim::Kind::Row) continue;
                    ASSERT_TRUE(journal.Record(Line(job, claim.row, card, true, name), error)) << error;
                    // Cards 4, 9, 14 and so on leave a begun entry without a written one, and
                    // their row goes back for any reader to claim.
                    if (n % 5 == 4) {
                        queue->Release(claim.row, card);
                        continue;
                    }
                    ASSERT_TRUE(journal.Record(Line(job, claim.row, card, false, name), error)) << error;
                    queue->Complete(claim.row, card);
                }
                EXPECT_EQ(queue->LastError(), "");
                EXPECT_TRUE(queue->Finished());
            });
    for (std::thread& t : readers) t.join();

    PgRows rows;
    std::string error;
    // A row never written would be missing from the groups and make the size less than 60; one
    // written twice would show a count of 2.
    ASSERT_TRUE(
        Connect()->Exec("SELECT row_number, count(*), count(DISTINCT card) FROM ictag_journal "
                        "WHERE job = $1 AND result = 'written' GROUP BY row_number ORDER BY row_number",
                        {std::to_string(made.id)}, rows, error))
        << error;
    ASSERT_EQ(rows.rows.size(), static_cast<std::size_t>(kRows));
    for (std::size_t r = 0; r < rows.rows.size(); ++r) {
        EXPECT_EQ(rows.At(r, 0), std::to_string(r + 1));
        EXPECT_EQ(rows.At(r, 1), "1") << "row " << r + 1 << " written more than once";
    }
    ASSERT_TRUE(
        Connect()->Exec("SELECT count(DISTINCT card), count(*) FROM ictag_journal "
                        "WHERE job = $1 AND result = 'written'",
                        {std::to_string(made.id)}, rows, error))
        << error;
    EXPECT_EQ(rows.At(0, 0), rows.At(0, 1)) << "a card holds two rows";

    JobCounts all, first;
    ASSERT_TRUE(CountJob(*Connect(), made, "", all, error)) << error;
    EXPECT_EQ(all.written, kRows);
    EXPECT_EQ(all.pending + all.claimed + all.failed, 0);
    ASSERT_TRUE(CountJob(*Connect(), made, "station-1", first, error)) << error;
    // These bounds hold only if both stations wrote at least one row.
    EXPECT_GT(first.written, 0);
    EXPECT_LT(first.written, kRows);
}

TEST_F(PgJobTest, ALeaseThatRunsOutGoesBackToTheQueueForItsCardFirst) {
    const JobList list = List("event.csv", 'b', 3);
    const JobInfo job = Open("lease", &list);
    // Both queues use a 60-second lease, which AgeLeases can outrun without the test waiting.
    auto dead = Queue(job, "station-1", "COM5", 60);
    auto alive = Queue(job, "station-2", "/dev/ttyUSB0", 60);
    PgJobJournal journal(Connect(), job, "station-1");
    std::string error;

    // Station 1 claims row 1 on card A, begins writing it and goes quiet.
    const CardId a = Card(1, 1), b = Card(2, 1), c = Card(2, 2);
    ASSERT_EQ(dead->Claim(a).row, 1);
    ASSERT_TRUE(journal.Record(Line(job, 1, a, true, "COM5"), error)) << error;
    CardsOfJournal::Card told;
    // A begun entry with no outcome after it makes the card Partial, still tied to row 1.
    ASSERT_TRUE(journal.CardOf(FormatReroId(a), told));
    EXPECT_EQ(told.kind, CardsOfJournal::Card::Kind::Partial);
    EXPECT_EQ(told.row, 1);

    // While the lease holds, row 1 is nobody else's.
    EXPECT_EQ(alive->Claim(b).row, 2);
    alive->Complete(2, b);
    // Ageing adds up: 30 seconds leave row 1 inside its 60-second lease, and the 60 added below
    // bring it to about 90, past the end.
    AgeLeases(job, 30);
    EXPECT_EQ(alive->Next(), 3);

    // Once it ran out, row 1 waits for card A, laid on any station, while
    // other rows are free; then it goes to any card.
    AgeLeases(job, 60);
    EXPECT_EQ(alive->Next(), 3);
    const RowClaim ofA = alive->Claim(a);
    EXPECT_EQ(ofA.kind, RowClaim::Kind::Row);
    EXPECT_EQ(ofA.row, 1);
    // Even after this release row 1 is passed over for card C while row 3 is free; only with rows
    // 2 and 3 written does a new card get it.
    alive->Release(1, a);
    EXPECT_EQ(alive->Claim(c).row, 3);
    alive->Complete(3, c);
    EXPECT_EQ(alive->Claim(Card(2, 3)).row, 1);
    alive->Complete(1, Card(2, 3));

    // The dead station's late outcome finds its row on another card.
    dead->Complete(1, a);
    EXPECT_NE(dead->LastError(), "");
    // A card holding a written row gets no other; nothing is left.
    EXPECT_EQ(alive->Claim(b).kind, RowClaim::Kind::Held);
    EXPECT_EQ(alive->Claim(Card(2, 9)).kind, RowClaim::Kind::Done);
    EXPECT_TRUE(alive->Finished());
    EXPECT_EQ(alive->Written(), 3);
}

TEST_F(PgJobTest, AJobIsMadeOnceAndJoinedOnlyWithItsOwnList) {
    const JobList list = List("members.csv", 'c', 5);
    // Name, text and row count are equal, so the refusal below can rest only on the digest.
    const JobList other = List("members.csv", 'd', 5);  // same name, other bytes
    const JobInfo made = Open("joined", &list);
    const struct {
        const char* job;
        const JobList* list;
        bool opens;
        const char* message;
    } cases[] = {
        {"joined", &list, true, ""},
        {"joined", nullptr, true, ""},
        {"joined", &other, false, "was made from another list"},
        {"never-made", nullptr, false, "there is no job 'never-made'"},
        {"", &list, false, "no name"},
    };
    for (const auto& c : cases) {
        JobInfo info;
        std::string error;
        EXPECT_EQ(OpenJob(*Connect(), c.job, c.list, info, error), c.opens) << c.job;
        // An empty message is found at position 0 of any string, so this check says something only
        // for the refused cases.
        EXPECT_NE(error.find(c.message), std::string::npos) << c.job << ": " << error;
        if (c.opens) {
            EXPECT_EQ(info.id, made.id);
            EXPECT_EQ(info.made.text, list.text);  // a station without the file reads its rows
            EXPECT_EQ(info.made.form, list.form);
        }
    }
    // The job's rows are those of the list that made it, once.
    EXPECT_EQ(Queue(made, "s", "r")->Total(), 5);
    PgRows rows;
    std::string error;
    // The list was given again when joining; had that inserted its rows anew, the count would be
    // 10.
    ASSERT_TRUE(
        Connect()->Exec("SELECT count(*) FROM ictag_row WHERE job = $1", {std::to_string(made.id)}, rows, error));
    EXPECT_EQ(rows.At(0, 0), "5");
}

TEST_F(PgJobTest, TheSchemaIsMadeOnceOverTcpAndANewerOneIsRefused) {
    std::string error;
    auto admin = Connect(true);  // 127.0.0.1
    ASSERT_NE(admin, nullptr);
    // A separate database keeps the raised version below away from the shared one, where Connect
    // would then fail for the other tests.
    ASSERT_TRUE(admin->Exec("CREATE DATABASE newer", error)) << error;
    // Conninfo already names a dbname; libpq takes the last value given for a repeated keyword.
    auto conn = PgConnection::Open(cluster_->Conninfo(true) + " dbname=newer", error);
    ASSERT_NE(conn, nullptr) << error;
    ASSERT_TRUE(PrepareJobSchema(*conn, error)) << error;
    ASSERT_TRUE(PrepareJobSchema(*conn, error)) << error;  // again: nothing to do
    PgRows rows;
    ASSERT_TRUE(conn->Exec("SELECT version FROM ictag_schema_version", {}, rows, error)) << error;
    // The second preparation must not add another version row.
    ASSERT_EQ(rows.rows.size(), 1u);
    EXPECT_EQ(rows.At(0, 0), std::to_string(kJobSchemaVersion));
    ASSERT_TRUE(conn->Exec("UPDATE ictag_schema_version SET version = version + 1", error)) << error;
    EXPECT_FALSE(PrepareJobSchema(*conn, error));
    EXPECT_NE(error.find("newer than this program's"), std::string::npos) << error;

    // Nothing is expected to listen on port 1, and the timeout bounds the wait if the attempt is
    // not refused at once.
    EXPECT_EQ(PgConnection::Open("host=127.0.0.1 port=1 connect_timeout=5", error), nullptr);
    EXPECT_NE(error.find("cannot connect to the database"), std::string::npos) << error;
}

}  // namespace
}  // namespace ictag
