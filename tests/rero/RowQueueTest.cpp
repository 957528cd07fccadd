// The queue of rows that the readers of a run share: which row a laid card
// gets, what comes back after a card that failed, when the run is done, and
// that many readers at once never get one row twice.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "rero/RowQueue.h"

namespace ictag {
namespace {

// Card n's ID: 00 00 00 00 00 00 00 n.
const ReroId& Card(std::uint8_t n) {
    static ReroId ids[256] = {};
    ids[n][7] = n;
    return ids[n];
}

// A script of calls on one queue and what each answers, in order:
// 'c' claim (expects kind and row), 'w' complete, 'f' release (fail).
struct Step {
    char call;
    std::uint8_t card;
    RowClaim::Kind kind = RowClaim::Kind::Row;
    int row = 0;
};

TEST(RowQueue, ClaimsGiveTheLowestFreeRowAndACardItsOwnRowBack) {
    using K = RowClaim::Kind;
    struct Case {
        const char* name;
        int first, last;
        std::vector<Step> steps;
        int next, firstNotWritten;
        bool finished;
    } cases[] = {
        {"rows in order", 3, 5, {{'c', 1, K::Row, 3}, {'w', 1, K::Row, 3}, {'c', 2, K::Row, 4}}, 5, 4, false},
        {"a failed row comes back first",
         1,
         3,
         {{'c', 1, K::Row, 1}, {'c', 2, K::Row, 2}, {'f', 1, K::Row, 1}, {'c', 3, K::Row, 1}},
         3,
         1,
         false},
        {"the half-written card gets its own row again, not the lowest",
         1,
         4,
         {{'c', 1, K::Row, 1}, {'c', 2, K::Row, 2}, {'f', 1, K::Row, 1}, {'f', 2, K::Row, 2}, {'c', 2, K::Row, 2}},
         1,
         1,
         false},
        {"every row claimed elsewhere: wait; written: done",
         1,
         2,
         {{'c', 1, K::Row, 1},
          {'c', 2, K::Row, 2},
          {'c', 3, K::Wait},
          {'w', 1, K::Row, 1},
          {'w', 2, K::Row, 2},
          {'c', 3, K::Done}},
         0,
         0,
         true},
        {"a card written well holds its row",
         1,
         3,
         {{'c', 1, K::Row, 1}, {'w', 1, K::Row, 1}, {'c', 1, K::Held, 1}, {'c', 2, K::Row, 2}},
         3,
         2,
         false},
        {"until stopped: no end",
         1,
         0,
         {{'c', 1, K::Row, 1}, {'w', 1, K::Row, 1}, {'c', 2, K::Row, 2}, {'f', 2, K::Row, 2}},
         2,
         0,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalRowQueue queue(c.first, c.last);
        for (const Step& step : c.steps) {
            if (step.call == 'c') {
                const RowClaim claim = queue.Claim(Card(step.card));
                EXPECT_EQ(claim.kind, step.kind) << "card " << int(step.card);
                EXPECT_EQ(claim.row, step.row) << "card " << int(step.card);
            } else if (step.call == 'w') {
                queue.Complete(step.row, Card(step.card));
            } else {
                queue.Release(step.row, Card(step.card));
            }
        }
        EXPECT_EQ(queue.Next(), c.next);
        EXPECT_EQ(queue.FirstNotWritten(), c.firstNotWritten);
        EXPECT_EQ(queue.Finished(), c.finished);
    }

    // Closed: no more claims, though rows are left; a row not claimed is
    // no row that can be completed or released.
    LocalRowQueue queue(1, 3);
    queue.Complete(2, Card(9));
    queue.Release(2, Card(9));
    EXPECT_EQ(queue.Written(), 0);
    EXPECT_EQ(queue.Claim(Card(1)).row, 1);
    queue.Close();
    EXPECT_TRUE(queue.Finished());
    EXPECT_EQ(queue.Claim(Card(2)).kind, RowClaim::Kind::Done);
    EXPECT_EQ(queue.FirstNotWritten(), 1);
}

// What a journal tells before the run: rows on cards already are skipped
// (and count as written), and a row whose write was cut off is kept for its
// card while other rows are free, then goes to any card.
TEST(RowQueue, RowsWrittenBeforeAreSkippedAndACutOffRowIsKeptForItsCard) {
    LocalRowQueue queue(1, 6);
    queue.WrittenBefore(1);
    queue.WrittenBefore(2);
    queue.WrittenBefore(4);
    queue.WrittenBefore(9);  // no row of this run
    queue.CutOff(3, "0000000000000007");
    queue.CutOff(5, "0000000000000008");
    EXPECT_EQ(queue.Written(), 3);
    EXPECT_EQ(queue.Next(), 6);  // 3 and 5 are kept
    EXPECT_EQ(queue.FirstNotWritten(), 3);
    EXPECT_EQ(queue.Claim(Card(1)).row, 6);
    EXPECT_EQ(queue.Claim(Card(7)).row, 3);  // its own row
    EXPECT_EQ(queue.Claim(Card(2)).row, 5);  // only a kept row is left: any card takes it
    EXPECT_EQ(queue.Claim(Card(8)).kind, RowClaim::Kind::Wait);
    queue.Complete(6, Card(1));
    queue.Complete(3, Card(7));
    queue.Complete(5, Card(2));
    EXPECT_TRUE(queue.Finished());
    EXPECT_EQ(queue.Written(), 6);
}

// Eight readers, each failing every third card once: each of 2000 rows is
// written exactly once, and the queue is done when they are.
TEST(RowQueue, ManyReadersAtOnceWriteEachRowExactlyOnce) {
    constexpr int kRows = 2000;
    LocalRowQueue queue(1, kRows);
    std::vector<std::atomic<int>> written(kRows + 1);
    std::vector<std::thread> readers;
    for (int r = 0; r < 8; ++r) {
        readers.emplace_back([&, r] {
            for (int n = 0;; ++n) {
                ReroId card = {};
                card[0] = static_cast<std::uint8_t>(r);
                std::memcpy(card + 1, &n, sizeof n);
                const RowClaim claim = queue.Claim(card);
                if (claim.kind == RowClaim::Kind::Done) return;
                if (claim.kind != RowClaim::Kind::Row) {
                    std::this_thread::yield();
                    continue;
                }
                if (n % 3 == 0) {
                    queue.Release(claim.row, card);
                    continue;
                }
                ++written[claim.row];
                queue.Complete(claim.row, card);
            }
        });
    }
    for (std::thread& reader : readers) reader.join();
    for (int row = 1; row <= kRows; ++row) ASSERT_EQ(written[row].load(), 1) << "row " << row;
    EXPECT_EQ(queue.Written(), kRows);
    EXPECT_TRUE(queue.Finished());
}

}  // namespace
}  // namespace ictag
