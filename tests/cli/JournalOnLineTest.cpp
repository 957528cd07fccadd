// The journal of `ictag write --records --log` against the simulated reader
// on a scripted line: a run that died goes on where it stopped, the card cut
// off during its write gets its row again, a card that holds a row gets no
// other, and `ictag history` tells a card's lines.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "OnLine.h"
#include "rero/Journal.h"
#include "support/Files.h"

namespace ictag {
namespace {

using test::ReadFile;
using test::RunIctag;
using test::SimOnLine;
using test::With;

constexpr int kRows = 5;

std::string Card(int n) {
    char id[17];
    std::snprintf(id, sizeof id, "%016X", n);
    return id;
}

// Row n's form as the image command takes it.
std::vector<std::string> RowForm(int row) {
    return {"--url", "http://m.example.jp/" + std::to_string(row), "--popup", "会員" + std::to_string(row)};
}

std::string ImageOfRow(int row) {
    const test::Ran image = RunIctag(With({"image", "--customer-id", "1234", "--format", "bin"}, RowForm(row)));
    EXPECT_EQ(image.status, 0) << image.err;
    return image.out;
}

class JournalOnLine : public ::testing::Test {
protected:
    JournalOnLine() {
        std::ofstream out(list_, std::ios::binary);
        out << "会員番号,url,popup\r\n";
        for (int row = 1; row <= kRows; ++row)
            out << "000" << row << ",http://m.example.jp/" << row << ",会員" << row << "\r\n";
    }
    std::string Path(const std::string& name) const { return dir_.path + "/" + name; }
    std::string CardFile(int n) const { return Path(Card(n) + ".bin"); }
    // The simulated reader with `cards` laid one after another; a card
    // that is not written is taken off after three polls.
    std::vector<std::string> Reader(const std::vector<int>& cards) const {
        std::string ids;
        for (int n : cards) ids += (ids.empty() ? "" : ",") + Card(n);
        return {"--cards", ids, "--card-dir", dir_.path, "--take-off-after", "3"};
    }
    // `ictag write --records` over the list with the journal, ended once
    // the last card of `sim` has gone (a stop while it waits).
    test::Ran Write(SimOnLine& sim, std::vector<std::string> more = {}) {
        int polls = 0;
        sim.onPoll = [&] {
            // The stack is spent once no card has answered six polls in a
            // row (between two cards there are two).
            polls = sim.reader.Config().cardPresent ? 0 : polls + 1;
            if (polls == 6) std::raise(SIGINT);
        };
        return RunIctag(sim, With({"write", "--fast", "--yes", "--records", list_, "--log", journal_}, more));
    }

    test::TempDirectory dir_;
    const std::string list_ = Path("members.csv");
    const std::string journal_ = Path("journal.csv");
};

// The closing note's run: written rows 1 and 2, then killed during row 3
// (its started line is the journal's last); the same command again with the
// half-written card laid first and card 1 laid again by mistake.
TEST_F(JournalOnLine, ARunThatDiedGoesOnWhereItStoppedAndGivesNoCardASecondRow) {
    {
        SimOnLine sim(Reader({1, 2, 3}));
        ASSERT_TRUE(sim.started);
        const test::Ran first = Write(sim);
        EXPECT_EQ(first.status, 0) << first.err;
    }
    // A kill -9 during row 3: the journal ends with its started line.
    std::string journal = ReadFile(journal_);
    journal.erase(journal.rfind(Card(3) + ",written,"));
    journal.erase(journal.rfind("\r\n") + 2);
    ASSERT_NE(journal.find(Card(3) + ",started,"), std::string::npos);
    std::ofstream(journal_, std::ios::binary | std::ios::trunc) << journal;
    std::string partial = ReadFile(CardFile(3));
    std::fill(partial.begin() + 100, partial.end(), '\0');
    std::ofstream(CardFile(3), std::ios::binary | std::ios::trunc) << partial;

    SimOnLine sim(Reader({3, 1, 4, 5}));
    ASSERT_TRUE(sim.started);
    const test::Ran again = Write(sim);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(
        again.out,
        "row 3 was not written whole on card " + Card(3) +
            "; laid again, that card gets row 3 again\n"
            "resuming: 2 of 5 rows written; next row 3\n"
            "row 3 " +
            Card(3) +
            " written\n"
            "row 4 " +
            Card(4) +
            " written\n"
            "row 5 " +
            Card(5) +
            " written\n"
            "cards: 3 written, 0 failed attempts, 0 retried, 0 not verified, 0 not reached (2 rows written before)\n");
    const std::vector<JournalLine> lines = ParseJournal(ReadFile(journal_));
    ASSERT_FALSE(lines.empty());
    const std::string since = TimeOfDayOf(lines.front().time);
    EXPECT_NE(again.err.find("card " + Card(1) + " holds row 1 (0001) since " + since + "; lay the next card\n"),
              std::string::npos)
        << again.err;
    for (int card = 1; card <= 5; ++card) EXPECT_EQ(ReadFile(CardFile(card)), ImageOfRow(card)) << card;

    // Every row on one card: started, then written, the key in each line.
    CardsOfJournal cards;
    cards.NoteAll(lines);
    EXPECT_EQ(cards.RowsHeld(lines.front().listSha256), (std::set<int>{1, 2, 3, 4, 5}));
    for (const JournalLine& line : lines) {
        EXPECT_EQ(line.listName, "members.csv");
        EXPECT_EQ(line.key, "000" + std::to_string(line.row));
        EXPECT_EQ(line.card, Card(line.row));
    }

    // Done: a third run writes nothing and says so, the card on the reader untouched.
    SimOnLine sixth(Reader({6}));
    const test::Ran done = Write(sixth);
    EXPECT_EQ(done.status, 0);
    EXPECT_EQ(done.out, "all 5 rows of members.csv are written by " + journal_ +
                            "; nothing was written (--again writes them again)\n");
    EXPECT_FALSE(std::filesystem::exists(CardFile(6)));
}

// Which card gets which row, by what the journal holds.
TEST_F(JournalOnLine, ACardHoldingARowIsWrittenOnlyWithItsOwnRowOrWhenToldTo) {
    {
        SimOnLine sim(Reader({1, 2}));
        ASSERT_TRUE(sim.started);
        ASSERT_EQ(Write(sim).status, 0);
    }
    const std::string other = Path("other.csv");
    std::ofstream(other, std::ios::binary) << "url,popup\nhttp://o.example.jp/1,other\n";
    struct Case {
        const char* what;
        std::vector<int> cards;
        std::vector<std::string> args;
        std::string out;  // the lines of the cards
        std::string err;  // found in standard error
    } cases[] = {
        {"--again: each card laid for its own row",
         {1, 2, 3},
         {"--again"},
         "row 1 " + Card(1) + " written\nrow 2 " + Card(2) + " written\nrow 3 " + Card(3) + " written\n",
         ""},
        {"--records-start 2: card 1 holds row 1, card 2 gets its own row",
         {1, 2},
         {"--records-start", "2"},
         "row 2 " + Card(2) + " written\n",
         "card " + Card(1) + " holds row 1 (0001) since "},
        {"another list: card 1 is left",
         {1, 9},
         {"--records", other},
         "row 1 " + Card(9) + " written\n",
         "card " + Card(1) + " holds row 1 (0001) of members.csv since "},
        {"another list with --overwrite (again, since card 9 holds its one row)",
         {1},
         {"--records", other, "--overwrite", "--again"},
         "row 1 " + Card(1) + " written\n",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimOnLine sim(Reader(c.cards));
        ASSERT_TRUE(sim.started);
        const test::Ran run = Write(sim, c.args);
        EXPECT_EQ(run.out.substr(0, c.out.size()), c.out) << run.out;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    }
    EXPECT_EQ(ReadFile(CardFile(9)), ReadFile(CardFile(1)));  // both hold row 1 of the other list
}

TEST_F(JournalOnLine, ARunStopsBeforeTheNextCardWhenItsJournalIsDeletedOrReplaced) {
    for (bool replaced : {false, true}) {
        SCOPED_TRACE(replaced);
        std::filesystem::remove(journal_);
        SimOnLine sim(Reader({1, 2}));
        ASSERT_TRUE(sim.started);
        sim.onBlockWrite = [&](int block) {
            if (block != 63 || sim.reader.Config().cardId[7] != 1) return;
            std::filesystem::remove(journal_);
            if (replaced) std::ofstream(journal_) << "someone else's\n";
        };
        const test::Ran run = RunIctag(sim, {"write", "--fast", "--yes", "--records", list_, "--log", journal_});
        EXPECT_EQ(run.status, 3);
        EXPECT_EQ(run.out.substr(0, run.out.find('\n') + 1), "row 1 " + Card(1) + " written\n");
        EXPECT_NE(
            run.err.find("ictag write: " + journal_ + " was deleted or replaced during the run; the run stops here\n"),
            std::string::npos)
            << run.err;
        EXPECT_FALSE(std::filesystem::exists(CardFile(2)));  // never touched
    }
}

TEST_F(JournalOnLine, HistoryTellsEveryLineAboutACardAndWhetherItStillHoldsItsImage) {
    // Card 1 written with row 1, then again with --again; card 3 failed once.
    {
        SimOnLine sim(With(Reader({1, 2, 3}), {"--refuse-at-block", "20", "--fault-card", Card(3), "--fault-once"}));
        ASSERT_TRUE(sim.started);
        Write(sim);
    }
    {
        SimOnLine sim(Reader({1}));
        Write(sim, {"--again"});
    }
    const test::Ran written = RunIctag({"history", Card(1), "--log", journal_});
    EXPECT_EQ(written.status, 0) << written.err;
    // card, then two writes of row 1 (each started, then written)
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < written.out.size();) {
        const std::size_t end = written.out.find('\n', at);
        lines.push_back(written.out.substr(at, end - at));
        at = end + 1;
    }
    ASSERT_EQ(lines.size(), 5u) << written.out;
    EXPECT_EQ(lines[0], "card " + Card(1));
    EXPECT_NE(lines[1].find("  members.csv  row 1  0001  started  -  " + journal_), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("  members.csv  row 1  0001  written  verify off  " + journal_), std::string::npos);
    EXPECT_NE(lines[4].find("  written  verify off  "), std::string::npos);

    const test::Ran retried = RunIctag({"history", Card(3), "--log", journal_});
    EXPECT_NE(retried.out.find("  row 3  0003  failed 20  verify off  "), std::string::npos) << retried.out;

    const test::Ran unknown = RunIctag({"history", "00000000000000aa", "--log", journal_});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.out, "card 00000000000000AA\nno line names this card (1 file read)\n");

    // Without --log: the dialog's logs in the user's data folder.
    const std::string data = Path("data");
    std::filesystem::create_directories(data + "/ictag-dirora/log");
    std::filesystem::copy_file(journal_, data + "/ictag-dirora/log/2026-12-22.csv");
    const char* was = std::getenv("XDG_DATA_HOME");
    const std::string before = was != nullptr ? was : "";
    SimOnLine none;
    const test::Ran mine = RunIctag(none, {"history", Card(3)}, false, {{"XDG_DATA_HOME", data}});
    if (was != nullptr) setenv("XDG_DATA_HOME", before.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(mine.status, 0);
    EXPECT_NE(mine.out.find("/ictag-dirora/log/2026-12-22.csv"), std::string::npos) << mine.out;

    // --read: the card on the reader, as it is, then changed.
    for (bool changed : {false, true}) {
        SCOPED_TRACE(changed);
        if (changed) {
            std::string memory = ReadFile(CardFile(2));
            memory[40] ^= 0x20;
            std::ofstream(CardFile(2), std::ios::binary | std::ios::trunc) << memory;
        }
        SimOnLine sim({"--card", CardFile(2), "--card-id", Card(2)});
        const test::Ran read = RunIctag(sim, {"history", "--read", "--log", journal_});
        EXPECT_EQ(read.status, changed ? 1 : 0) << read.err;
        EXPECT_NE(read.out.find(changed ? "the card does not hold the image last written to it (row 2 of members.csv, "
                                        : "the card holds the image last written to it (row 2 of members.csv, "),
                  std::string::npos)
            << read.out;
    }
}

TEST_F(JournalOnLine, ARowKeyIsTheColumnNamedOrTheFirstOfData) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string key;  // of row 1 in the journal, or the refusal
    } cases[] = {
        {{}, 0, "0001"},
        {{"--key", "popup"}, 0, "会員1"},
        {{"--key", "氏名"}, 2, "ictag write: --key '氏名': the list has no such column\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        std::filesystem::remove(journal_);
        std::filesystem::remove(CardFile(1));
        SimOnLine sim(Reader({1}));
        const test::Ran run = Write(sim, c.args);
        EXPECT_EQ(run.status, c.status);
        if (c.status != 0) {
            EXPECT_EQ(run.err.substr(0, c.key.size()), c.key);
            EXPECT_FALSE(std::filesystem::exists(CardFile(1)));
            continue;
        }
        EXPECT_EQ(ParseJournal(ReadFile(journal_)).at(0).key, c.key);
    }
}

}  // namespace
}  // namespace ictag
