// `ictag write` on several readers at once, in process: each reader a
// simulated reader on a scripted line of its own with its own virtual clock,
// on a thread of its own. Which reader takes which row depends on how the
// threads run, so the tests check what must hold whatever the order: every
// row on exactly one card, each card holding its own row's image (with its
// reader's customer ID), the journal's lines, the per-reader summary.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "OnLine.h"
#include "rero/CardLog.h"
#include "sim/SimReader.h"
#include "support/Expected.h"
#include "support/Files.h"

namespace ictag {
namespace {

using test::ReadFile;
using test::SimOnLine;
using test::With;

// Reader i (0-based) on /dev/ttyUSBi with the customer ID 0A0i+1 and a stack
// of cards whose IDs begin with its number: 0100000000000001, ...
struct Desk {
    Desk(int readers, const std::string& cardDir, int cardsEach, const std::vector<std::string>& more = {}) {
        for (int i = 0; i < readers; ++i) {
            std::string ids;
            for (int c = 1; c <= cardsEach; ++c) ids += (c > 1 ? "," : "") + CardId(i, c);
            devices.push_back("/dev/ttyUSB" + std::to_string(i));
            sims.push_back(std::make_unique<SimOnLine>(
                With({"--cards", ids, "--card-dir", cardDir, "--customer-id", CustomerOf(i)}, more), devices.back()));
        }
    }
    static std::string CardId(int reader, int card) {
        char id[17];
        std::snprintf(id, sizeof id, "%02d%014d", reader + 1, card);
        return id;
    }
    static std::string CustomerOf(int reader) { return "0A0" + std::to_string(reader + 1); }
    std::vector<SimOnLine*> All() {
        std::vector<SimOnLine*> all;
        for (auto& sim : sims) all.push_back(sim.get());
        return all;
    }
    test::Ran Write(const std::vector<std::string>& args, bool fast = true) {
        return test::RunIctagOnReaders(All(), devices, args, fast);
    }
    std::vector<std::unique_ptr<SimOnLine>> sims;
    std::vector<std::string> devices;
};

// The journal's outcome lines (not the lines of a write begun), each as its
// fields by the header's names.
using JournalLine = std::map<std::string, std::string>;
std::vector<JournalLine> JournalLines(const std::string& text, bool withStarted = false) {
    std::vector<JournalLine> lines;
    std::istringstream in(text);
    const auto fields = [](const std::string& line) {
        std::vector<std::string> all;
        std::istringstream cells(line.substr(0, line.size() - 1));  // without its CR
        for (std::string field; std::getline(cells, field, ',');) all.push_back(field);
        if (!line.empty() && line[line.size() - 2] == ',') all.push_back("");  // an empty last field
        return all;
    };
    std::string header;
    std::getline(in, header);
    const std::vector<std::string> names = fields(header.substr(header.find("time")));
    for (std::string line; std::getline(in, line);) {
        const std::vector<std::string> f = fields(line);
        JournalLine named;
        for (std::size_t i = 0; i < names.size() && i < f.size(); ++i) named[names[i]] = f[i];
        if (withStarted || named["result"] != "started") lines.push_back(named);
    }
    return lines;
}

std::string RowForm(int row) {
    char url[64];
    std::snprintf(url, sizeof url, "http://t.example.jp/m/%03d?IDm=[IM]", row);
    return url;
}

class ReadersOnLine : public ::testing::Test {
protected:
    test::TempDirectory dir_;
    std::string Path(const std::string& name) const { return dir_.path + "/" + name; }

    // A list of `rows` rows: url and popup, each its own.
    std::string WriteRows(int rows) {
        const std::string path = Path("rows.csv");
        std::ofstream out(path, std::ios::binary);
        out << "url,popup\r\n";
        for (int row = 1; row <= rows; ++row) out << RowForm(row) << ",会員" << row << "\r\n";
        return path;
    }
    std::string ImageOfRow(int row, const std::string& customerId) {
        const test::Ran image = test::RunIctag({"image", "--customer-id", customerId, "--format", "bin", "--url",
                                                RowForm(row), "--popup", "会員" + std::to_string(row)});
        EXPECT_EQ(image.status, 0) << image.err;
        return image.out;
    }
    // Every row written at most once in the journal, by a card that holds
    // that row's image with its reader's customer ID, and no card written
    // with two rows; `rows` > 0: rows 1 to `rows` each once.
    // The cards' files are in `cardDir` (default: the test's folder).
    void ExpectEachRowOnItsOwnCard(const std::string& journal, int rows, std::string cardDir = {}) {
        if (cardDir.empty()) cardDir = dir_.path;
        std::map<int, std::string> cardOfRow;
        std::set<std::string> cards;
        for (auto f : JournalLines(journal)) {
            if (f["result"] != "written") continue;
            const int row = std::stoi(f["row"]);
            const std::string& card = f["card"];
            EXPECT_TRUE(cardOfRow.emplace(row, card).second) << "row " << row << " written twice";
            EXPECT_TRUE(cards.insert(card).second) << "card " << card << " written twice";
            // Each reader known by its customer ID and its port.
            const int reader = std::stoi(card.substr(0, 2)) - 1;
            EXPECT_EQ(f["customer"], Desk::CustomerOf(reader)) << card;
            EXPECT_EQ(f["reader"], "/dev/ttyUSB" + std::to_string(reader)) << card;
            EXPECT_EQ(ReadFile(cardDir + "/" + card + ".bin"), ImageOfRow(row, Desk::CustomerOf(reader)))
                << "row " << row;
        }
        if (rows <= 0) return;
        EXPECT_EQ(static_cast<int>(cardOfRow.size()), rows);
        if (!cardOfRow.empty()) {
            EXPECT_EQ(cardOfRow.begin()->first, 1);
            EXPECT_EQ(cardOfRow.rbegin()->first, rows);
        }
    }
    // The cards each reader's summary line gives it, by port.
    static std::map<std::string, int> WrittenPerReader(const std::string& out) {
        std::map<std::string, int> written;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            const std::size_t colon = line.find(": ");
            if (line.rfind("/dev/", 0) != 0 || colon == std::string::npos ||
                line.find(" written, ", colon) == std::string::npos || line.find("row ") != std::string::npos)
                continue;
            written[line.substr(0, line.find(' '))] = std::stoi(line.substr(colon + 2));
        }
        return written;
    }
};

// Four readers write 40 rows; reader 3 is unplugged in the middle of its
// second card and plugged in again (its device missing for two looks): it
// says so, looks for itself alone, and goes on, its half-written card given
// a row again when it is back; the others never wait for it. Each reader
// has 10 cards, so that each must write 10 rows, whatever the order.
TEST_F(ReadersOnLine, FourReadersWriteEachRowOnceWhileOneIsUnpluggedAndBack) {
    Desk desk(4, dir_.path, 10);
    for (auto& sim : desk.sims) ASSERT_TRUE(sim->started);
    SimOnLine& third = *desk.sims[2];
    third.line.AddDevice(desk.devices[2], {test::FakeLine::Device::Ok, test::FakeLine::Device::Missing,
                                           test::FakeLine::Device::Missing, test::FakeLine::Device::Ok});
    int blocks = 0;
    third.onBlockWrite = [&](int block) {
        if (block == 30 && ++blocks == 2) third.line.HangUp();
    };
    const std::string rows = WriteRows(40), journal = Path("journal.csv");
    const test::Ran run = desk.Write({"write", "--yes", "--records", rows, "--port", desk.devices[0], "--port",
                                      desk.devices[1], "--port", desk.devices[2], "--port", desk.devices[3], "--log",
                                      journal});

    EXPECT_EQ(run.status, 0) << run.err;
    ExpectEachRowOnItsOwnCard(ReadFile(journal), 40);
    // The half-written card's line, then the same card written whole.
    const std::string partial = Desk::CardId(2, 2);
    int attempts = 0;
    for (auto f : JournalLines(ReadFile(journal), true)) {
        if (f["card"] != partial) continue;
        // Each write's line before its first block, then its outcome.
        const std::vector<std::string> expected = {"started", "failed", "started", "written"};
        EXPECT_EQ(f["result"], expected.at(attempts++));
    }
    EXPECT_EQ(attempts, 4);
    EXPECT_NE(run.out.find("/dev/ttyUSB2 0A03: row "), std::string::npos);
    EXPECT_NE(run.out.find("cards: 40 written, 1 failed attempts, 1 retried, 0 not verified, 0 not reached\n"),
              std::string::npos)
        << run.out;
    const std::map<std::string, int> perReader = WrittenPerReader(run.out);
    ASSERT_EQ(perReader.size(), 4u) << run.out;
    for (const auto& [port, n] : perReader) EXPECT_EQ(n, 10) << port;
    EXPECT_NE(run.out.find("/dev/ttyUSB2 0A03: " + std::to_string(perReader.at("/dev/ttyUSB2")) +
                           " written, 1 failed attempts, 1 retried, 0 not verified\n"),
              std::string::npos)
        << run.out;
    // Told once, as that reader's.
    EXPECT_EQ(run.err.find("ictag write: /dev/ttyUSB2 0A03: リーダーとの接続が切れました。カスタマーID 0A03"),
              run.err.rfind("ictag write: /dev/ttyUSB2 0A03: リーダーとの接続が切れました。カスタマーID 0A03"))
        << run.err;
    EXPECT_NE(run.err.find("リーダーとの接続が切れました"), std::string::npos) << run.err;
}

// --repeat N on several readers writes N cards in all; the form's image
// carries each reader's customer ID.
TEST_F(ReadersOnLine, RepeatWritesThatManyCardsInAllAcrossTheReaders) {
    Desk desk(3, dir_.path, 10);
    const std::string journal = Path("journal.csv");
    const test::Ran run = desk.Write(
        {"write", "--repeat", "7", "--readers", "all", "--log", journal, "--url", "http://t.example.jp/"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("cards: 7 written, 0 failed attempts, 0 retried, 0 not verified, 0 not reached\n"),
              std::string::npos)
        << run.out;
    int written = 0;
    for (auto f : JournalLines(ReadFile(journal))) {
        EXPECT_EQ(f["row"], "");  // no rows: the form
        const int reader = std::stoi(f["card"].substr(0, 2)) - 1;
        const test::Ran image = test::RunIctag(
            {"image", "--customer-id", Desk::CustomerOf(reader), "--format", "bin", "--url", "http://t.example.jp/"});
        EXPECT_EQ(ReadFile(Path(f["card"] + ".bin")), image.out);
        written += f["result"] == "written";
    }
    EXPECT_EQ(written, 7);
}

// A reader that does not come back, or comes back with another customer
// ID, drops out of the run; the others write every row. Its half-written
// card is left so: the exit status says a card holds a partial write.
TEST_F(ReadersOnLine, AReaderLostForGoodDropsOutAndTheOthersWriteEveryRow) {
    struct Case {
        const char* name;
        bool otherId;
        std::string summary;
    } cases[] = {
        {"never back", false, " (reader lost)\n"},
        {"another reader back", true, " (another reader came back: left out)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDirectory cards;
        Desk desk(3, cards.path, 20);
        SimOnLine& first = *desk.sims[0];
        using Device = test::FakeLine::Device;
        first.line.AddDevice(desk.devices[0],
                             c.otherId ? std::vector{Device::Ok} : std::vector{Device::Ok, Device::Missing});
        first.onBlockWrite = [&](int block) {
            if (block != 20) return;
            if (c.otherId) first.reader.Config().customerId[0] = 0xAB;
            first.line.HangUp();
        };
        const std::string rows = WriteRows(12), journal = Path(std::string(c.name) + ".csv");
        const test::Ran run = desk.Write({"write", "--yes", "--records", rows, "--readers", "all", "--log", journal});
        EXPECT_EQ(run.status, 3) << run.err;
        int written = 0;
        for (auto f : JournalLines(ReadFile(journal))) written += f["result"] == "written";
        EXPECT_EQ(written, 12);
        EXPECT_NE(run.out.find("cards: 12 written, 1 failed attempts, 0 retried, 0 not verified, 0 not reached\n"),
                  std::string::npos)
            << run.out;
        EXPECT_NE(
            run.out.find("/dev/ttyUSB0 0A01: 0 written, 1 failed attempts, 0 retried, 0 not verified" + c.summary),
            std::string::npos)
            << run.out << run.err;
        if (c.otherId) {
            EXPECT_NE(run.err.find("カスタマーID が 0A01 から AB01 に変わりました"), std::string::npos) << run.err;
        }
    }
}

// With --stop-on-error the first card that fails, on any reader, ends the
// run on every reader after its card.
TEST_F(ReadersOnLine, StopOnErrorOnOneReaderEndsTheRunOnAll) {
    Desk desk(3, dir_.path, 20);
    desk.sims[1]->reader.AddFault({sim::FaultKind::RefuseAtBlock, 20});
    const std::string rows = WriteRows(30), journal = Path("journal.csv");
    const test::Ran run = desk.Write(
        {"write", "--yes", "--records", rows, "--readers", "all", "--stop-on-error", "--log", journal});
    EXPECT_EQ(run.status, 3);
    EXPECT_NE(run.out.find("/dev/ttyUSB1 0A02: row "), std::string::npos);
    EXPECT_NE(run.out.find(" failed at block 20\n"), std::string::npos) << run.out;
    // After the failed card's line, each other reader finishes the card it
    // writes: one line more each, at most.
    int failed = 0;
    std::map<std::string, int> after;
    for (auto f : JournalLines(ReadFile(journal))) {
        if (failed > 0) ++after[f["customer"]];
        failed += f["result"] == "failed";
    }
    EXPECT_EQ(failed, 1);
    for (const auto& [customer, lines] : after) EXPECT_LE(lines, 1) << customer;
    EXPECT_EQ(after.count("0A02"), 0u);
    EXPECT_NE(run.out.find(" not reached (next row "), std::string::npos) << run.out;
    ExpectEachRowOnItsOwnCard(ReadFile(journal), 0);
}

// Ctrl-C ends every reader's run after its card, said once; a second one
// stops each between two blocks. The rows not reached are named.
TEST_F(ReadersOnLine, CtrlCStopsEveryReaderAfterItsCardAndASecondBetweenBlocks) {
    for (const int presses : {1, 2}) {
        SCOPED_TRACE(presses);
        test::TempDirectory cards;
        Desk desk(3, cards.path, 20);
        desk.sims[1]->onBlockWrite = [&](int block) {
            if (block == 10 || (presses == 2 && block == 12)) std::raise(SIGINT);
        };
        const std::string rows = WriteRows(30), journal = Path("stop" + std::to_string(presses) + ".csv");
        const test::Ran run = desk.Write({"write", "--yes", "--records", rows, "--readers", "all", "--log", journal});
        EXPECT_EQ(run.status, presses == 1 ? 0 : 130) << run.err;
        EXPECT_NE(run.out.find("(stopped; next row "), std::string::npos) << run.out;
        EXPECT_NE(run.err.find(test::kStoppingAfterCardLine), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find(test::kStoppingAfterCardLine), run.err.rfind(test::kStoppingAfterCardLine));
        // Reader 2 stopped in its first card: written whole, or cut after block 12.
        const auto lines = JournalLines(ReadFile(journal));
        int stopped = 0, written = 0;
        for (auto f : lines) {
            stopped += f["result"] == "stopped";
            written += f["result"] == "written";
            if (f["card"] == Desk::CardId(1, 1)) {
                EXPECT_EQ(f["result"], presses == 1 ? "written" : "stopped");
            }
        }
        EXPECT_GE(stopped, presses == 2 ? 1 : 0);
        if (presses == 1) {
            EXPECT_EQ(stopped, 0);
        }
        EXPECT_LT(written, 30);
        ExpectEachRowOnItsOwnCard(ReadFile(journal), 0, cards.path);
    }
}

// A list begun on one reader and cut off by a second Ctrl-C goes on, on two
// readers, where the journal says it stopped: the rows on cards are not
// written again, the card whose write was cut off gets its row again on the
// other reader, and a card that holds a row gets no other on any reader.
TEST_F(ReadersOnLine, ARunOnSeveralReadersGoesOnWhereTheJournalStopped) {
    const std::string rows = WriteRows(6), journal = Path("journal.csv");
    const std::string a = "0A0000000000000A", b = "0B0000000000000B", c = "0C0000000000000C";
    {
        SimOnLine one({"--cards", a + "," + b + "," + c, "--card-dir", dir_.path}, "/dev/ttyUSB0");
        one.onBlockWrite = [&](int block) {
            if (one.reader.Config().cardId[0] == 0x0C && (block == 10 || block == 12)) std::raise(SIGINT);
        };
        const test::Ran first = test::RunIctagOnReaders({&one}, {"/dev/ttyUSB0"},
                                                        {"write", "--yes", "--records", rows, "--log", journal}, true);
        ASSERT_EQ(first.status, 130) << first.err;
    }
    // Card B (row 2) is laid again on the first reader, and taken off when
    // it is refused; card C, cut off at row 3, on the second.
    SimOnLine r0({"--cards", b + ",0100000000000001,0100000000000002", "--card-dir", dir_.path, "--customer-id",
                  Desk::CustomerOf(0), "--take-off-after", "3"},
                 "/dev/ttyUSB0");
    SimOnLine r1({"--cards", c + ",0200000000000001,0200000000000002", "--card-dir", dir_.path, "--customer-id",
                  Desk::CustomerOf(1)},
                 "/dev/ttyUSB1");
    const test::Ran run = test::RunIctagOnReaders(
        {&r0, &r1}, {"/dev/ttyUSB0", "/dev/ttyUSB1"},
        {"write", "--yes", "--records", rows, "--log", journal, "--port", "/dev/ttyUSB0", "--port", "/dev/ttyUSB1"},
        true);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("row 3 was not written whole on card " + c), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("resuming: 2 of 6 rows written; next row 3\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("/dev/ttyUSB1 0A02: row 3 " + c + " written"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("/dev/ttyUSB0 0A01: card " + b + " holds row 2"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("cards: 4 written, 0 failed attempts, 0 retried, 0 not verified, 0 not reached (2 rows "
                           "written before)\n"),
              std::string::npos)
        << run.out;
    // Every row once, over both runs; B still holds row 2.
    std::map<int, std::string> cardOfRow;
    for (auto f : JournalLines(ReadFile(journal))) {
        if (f["result"] != "written") continue;
        EXPECT_TRUE(cardOfRow.emplace(std::stoi(f["row"]), f["card"]).second) << "row " << f["row"] << " twice";
    }
    EXPECT_EQ(cardOfRow.size(), 6u);
    EXPECT_EQ(cardOfRow[2], b);
    EXPECT_EQ(cardOfRow[3], c);
    EXPECT_EQ(ReadFile(Path(c + ".bin")), ImageOfRow(3, Desk::CustomerOf(1)));
}

// What the command line refuses before any reader is touched, and a named
// port without a reader, which the others go on without.
TEST_F(ReadersOnLine, SeveralPortsAreCheckedAndAPortWithoutAReaderIsLeftOut) {
    const std::string rows = WriteRows(4);
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"dump", "--port", "/dev/ttyUSB0", "--port", "/dev/ttyUSB1"},
         "ictag dump: --port is given once: only write works with several readers\n"},
        {{"write", "--yes", "--records", rows, "--port", "/dev/ttyUSB0", "--port", "/dev/ttyUSB0"},
         "ictag write: --port /dev/ttyUSB0 is given twice\n"},
        {{"write", "--yes", "--records", rows, "--readers", "all", "--port", "/dev/ttyUSB0"},
         "ictag write: --readers all and --port do not go together: --readers all takes every reader found\n"},
        {{"write", "--port", "/dev/ttyUSB0", "--port", "/dev/ttyUSB1", "--url", "http://t.example.jp/"},
         "ictag write: several readers write a run: give --records or --repeat\n"},
        {{"write", "--yes", "--records", rows, "--readers", "some"},
         "ictag write: --readers wants 'all' (every reader found), not 'some'\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args.back());
        const test::Ran run = test::RunIctag(c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    }

    // Three ports named, the middle one with no reader behind it.
    Desk desk(3, dir_.path, 10);
    desk.sims[1]->line.AddDevice(desk.devices[1], test::FakeLine::Device::Missing);
    const test::Ran run = desk.Write({"write", "--yes", "--records", rows, "--port", desk.devices[0], "--port",
                                      desk.devices[1], "--port", desk.devices[2]});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("ictag write: going on with 2 of 3 readers\n"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("cards: 4 written"), std::string::npos) << run.out;
    EXPECT_EQ(WrittenPerReader(run.out).count("/dev/ttyUSB1"), 0u);

    // --readers all says nothing of the ports without a reader; with none
    // at all it says so.
    const test::Ran all = desk.Write({"write", "--yes", "--records", rows, "--readers", "all"});
    EXPECT_EQ(all.status, 0) << all.err;
    EXPECT_EQ(all.err.find("ttyUSB1"), std::string::npos) << all.err;
    const test::Ran none = test::RunIctagOnReaders(desk.All(), {"/dev/ttyUSB7", "/dev/ttyUSB8"},
                                                   {"write", "--yes", "--records", rows, "--readers", "all"}, true);
    EXPECT_EQ(none.status, 3);
    const std::string noneSaid = "ictag write: no reader answered on 2 ports\n";  // after the list's preview
    ASSERT_GE(none.err.size(), noneSaid.size());
    EXPECT_EQ(none.err.substr(none.err.size() - noneSaid.size()), noneSaid);
}

}  // namespace
}  // namespace ictag
