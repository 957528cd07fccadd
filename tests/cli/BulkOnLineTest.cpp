// `ictag write --verify`, `--repeat` and `--records` in process against the
// simulated reader on a scripted line: what the operator sees, the log, what
// the cards hold, and the stop requests, each heard at a block or a poll of
// the test's choosing.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "OnLine.h"
#include "rero/CardLog.h"
#include "rero/Journal.h"
#include "rero/Sha256.h"
#include "rero/TagReading.h"
#include "support/Expected.h"
#include "support/Files.h"

namespace ictag {
namespace {

using test::ReadFile;
using test::RunIctag;
using test::SimOnLine;
using test::With;

const std::vector<std::string> kForm = {"--url", "http://t.example.jp/?IDm=[IM][CT]", "--popup", "まとめて"};

std::string ImageOf(const std::vector<std::string>& form) {
    const test::Ran image = RunIctag(With({"image", "--customer-id", "1234", "--format", "bin"}, form));
    EXPECT_EQ(image.status, 0) << image.err;
    return image.out;
}

std::string Sha256OfText(const std::string& bytes) {
    return Sha256Hex(Sha256Of(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// The journal's outcome lines: card, row, result and the image's SHA-256.
// Each must follow the line that began its card's write.
std::vector<std::string> LogRows(const std::string& log) {
    std::vector<std::string> rows;
    std::string begun;
    for (const JournalLine& line : ParseJournal(log)) {
        const std::string card = line.card + " " + (line.row > 0 ? std::to_string(line.row) : "");
        if (line.result == "started") {
            EXPECT_TRUE(begun.empty()) << card;
            begun = card + " " + line.sha256;
            continue;
        }
        EXPECT_EQ(begun, card + " " + line.sha256);
        begun.clear();
        rows.push_back(card + " " + line.result + " " + line.sha256);
    }
    return rows;
}

class BulkOnLine : public ::testing::Test {
protected:
    test::TempDirectory dir_;
    std::string Path(const std::string& name) const { return dir_.path + "/" + name; }
};

TEST_F(BulkOnLine, VerifyCatchesACardThatStoresAnotherByteThanItAcknowledged) {
    struct Case {
        std::vector<std::string> fault;
        int status;
        std::string out, err;
    } cases[] = {
        {{}, 0, test::WrittenLine(true), ""},
        {{"--corrupt-block", "7"},
         3,
         "",
         "書き込み後の確認で違いが見つかりました（ブロック7）。ICカードには書き込んだ内容と異なる内容が残っています。"
         "ICカードの位置を確認して、もう一度書き込んでください。\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        const std::string card = Path("card.bin");
        std::filesystem::remove(card);
        SimOnLine sim(With({"--card", card}, c.fault));
        ASSERT_TRUE(sim.started);
        const test::Ran write = RunIctag(sim, With({"write", "--verify"}, kForm));
        EXPECT_EQ(write.status, c.status);
        EXPECT_EQ(write.out, c.out);
        EXPECT_EQ(write.err, c.err);
        std::string expected = ImageOf(kForm);
        if (!c.fault.empty()) expected[28] = static_cast<char>(~expected[28]);
        EXPECT_EQ(ReadFile(card), expected);

        // The card read back as its form: the flipped byte lies in the URL.
        const test::Ran dump = RunIctag(sim, {"dump", "--decode"});
        EXPECT_EQ(dump.status, c.fault.empty() ? 0 : 4);
        EXPECT_EQ(dump.out.rfind("mode: URL\ncustomer-id: 1234\nurl: ", 0), 0u) << dump.out;
        EXPECT_EQ(dump.out.find("url: http://t.example.jp/?IDm=[IM][CT]\npopup: まとめて\n") != std::string::npos,
                  c.fault.empty());
        EXPECT_EQ(dump.out.find("\nfault: bad checksum") != std::string::npos, !c.fault.empty());
        EXPECT_NE(dump.out.find("\n\n4F53376312340000"), std::string::npos);  // an empty line, then the dump
    }
}

TEST_F(BulkOnLine, RepeatWritesAStackOfCardsRetriesTheOneThatFailedAndLogsEachAttempt) {
    SimOnLine sim({"--cards", "1111111111111111,2222222222222222,3333333333333333", "--card-dir", dir_.path,
                   "--refuse-at-block", "20", "--fault-card", "2222222222222222", "--fault-once"});
    ASSERT_TRUE(sim.started);
    const std::string log = Path("cards.csv");
    const test::Ran write = RunIctag(sim, With({"write", "--fast", "--repeat", "3", "--log", log}, kForm));

    EXPECT_EQ(write.status, 0);
    EXPECT_EQ(write.out,
              "card 1 1111111111111111 written\n"
              "card 2 2222222222222222 failed at block 20\n"
              "card 2 2222222222222222 written (again)\n"
              "card 3 3333333333333333 written\n"
              "cards: 3 written, 1 failed attempts, 1 retried, 0 not verified, 0 not reached\n");
    EXPECT_EQ(write.err, test::PartialWriteLine(20));

    // A header, then one line per card: the time (local, with its offset)
    // and the run's ID first, the image's SHA-256 last.
    const std::string image = ImageOf(kForm);
    const std::string sha = Sha256OfText(image);
    std::istringstream lines(ReadFile(log));
    std::vector<std::string> rows;
    std::string runId;
    for (std::string line; std::getline(lines, line);) {
        ASSERT_FALSE(line.empty());
        ASSERT_EQ(line.back(), '\r');  // RFC 4180 ends lines with CR LF
        line.pop_back();
        if (rows.empty()) {
            rows.push_back(line);
            continue;
        }
        const std::size_t run = line.find(',') + 1, customer = line.find(',', run);
        if (runId.empty()) runId = line.substr(run, customer - run);
        EXPECT_EQ(line.substr(run, customer - run), runId);  // one run
        rows.push_back(line.substr(customer));
    }
    // A card's line before its first block, and its outcome after the last.
    const std::string form = ",,,,,1234,";
    // ... and the image's SHA-256, then the reader's port.
    const std::string end = sha + "," + test::kReaderDevice;
    EXPECT_EQ(rows, (std::vector<std::string>{
                        std::string(kUtf8Bom) + kCardLogHeader, form + "1111111111111111,started,,," + end,
                        form + "1111111111111111,written,,off," + end, form + "2222222222222222,started,,," + end,
                        form + "2222222222222222,failed,20,off," + end, form + "2222222222222222,started,,," + end,
                        form + "2222222222222222,written,,off," + end, form + "3333333333333333,started,,," + end,
                        form + "3333333333333333,written,,off," + end}));

    for (const char* card : {"1111111111111111", "2222222222222222", "3333333333333333"})
        EXPECT_EQ(ReadFile(Path(card) + ".bin"), image) << card;
}

// A reader whose every reply is followed by a second frame 5 ms later, with
// the guard learnt below that: the first two cards are finished the
// faithful way and read back, the rest of the run is on the faithful link,
// and each is said once.
TEST_F(BulkOnLine, AReaderWhoseRepliesAreNotOnePerRequestIsCheckedThenKeptOnTheFaithfulLink) {
    SimOnLine sim(
        {"--stack", "3", "--card-dir", dir_.path, "--baud", "19200", "--reply-delay", "30", "--second-frame", "5"});
    ASSERT_TRUE(sim.started);
    const std::string log = Path("cards.csv");
    const test::Ran write = RunIctag(sim, With({"write", "--fast", "--repeat", "3", "--log", log}, kForm));

    EXPECT_EQ(write.status, 0);
    EXPECT_EQ(write.out,
              "card 1 0000000000000001 written, verified\n"
              "card 2 0000000000000002 written, verified\n"
              "card 3 0000000000000003 written\n"
              "cards: 3 written, 0 failed attempts, 0 retried, 0 not verified, 0 not reached\n");
    EXPECT_EQ(write.err, std::string("note: ") + kCardCheckedNote + "\nnote: " + kKeptFaithfulNote + "\n");
    // The log's verify column: the checked cards were read back.
    std::vector<std::string> verify;
    for (const JournalLine& line : ParseJournal(ReadFile(log)))
        if (line.result != "started") verify.push_back(line.card + " " + line.verify);
    EXPECT_EQ(verify, (std::vector<std::string>{"0000000000000001 ok", "0000000000000002 ok", "0000000000000003 off"}));
    const std::string image = ImageOf(kForm);
    for (const char* card : {"0000000000000001", "0000000000000002", "0000000000000003"})
        EXPECT_EQ(ReadFile(Path(card) + ".bin"), image) << card;
}

TEST_F(BulkOnLine, RecordsWriteEachRowToItsCardAfterEveryRowWasChecked) {
    SimOnLine sim({"--stack", "3", "--card-dir", dir_.path, "--refuse-at-block", "30", "--fault-card",
                   "0000000000000002", "--fault-once"});
    ASSERT_TRUE(sim.started);
    const std::vector<std::vector<std::string>> forms = {
        {"--url", "http://t.example.jp/1?IDm=[IM]", "--popup", "一番", "--led", "1"},
        {"--url", "http://t.example.jp/2?a=1,b=2", "--popup", "say \"hi\"", "--led", "2"},
        {"--url", "http://t.example.jp/3", "--led", "3"},
    };
    const std::string rows = Path("rows.csv"), bad = Path("bad.csv"), log = Path("cards.csv");
    std::ofstream(rows, std::ios::binary) << "\xEF\xBB\xBFurl,popup,led\r\n"
                                             "http://t.example.jp/1?IDm=[IM],一番,1\r\n"
                                             "\"http://t.example.jp/2?a=1,b=2\",\"say \"\"hi\"\"\",2\r\n"
                                             "http://t.example.jp/3,,\r\n";
    std::ofstream(bad) << "url,popup\nhttp://t.example.jp/1,ok\nhttp://t.example.jp/2," << std::string(41, 'p') << "\n";

    // A row refused by a length rule: named, and no card is touched.
    const test::Ran refused = RunIctag(sim, {"write", "--fast", "--records", bad});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "ictag write: " + bad +
                               ": 1 row cannot be written (rows as a spreadsheet numbers them, the header is row 1); "
                               "nothing was written\n  row 3 (popup): popup: at most 40 bytes, used 41\n");
    EXPECT_FALSE(std::filesystem::exists(Path("0000000000000001.bin")));

    const test::Ran write = RunIctag(
        sim, {"write", "--fast", "--verify", "--records", rows, "--log", log, "--led", "3", "--yes"});
    EXPECT_EQ(write.status, 0);
    EXPECT_EQ(write.out,
              "row 1 0000000000000001 written, verified\n"
              "row 2 0000000000000002 failed at block 30\n"
              "row 2 0000000000000002 written, verified (again)\n"
              "row 3 0000000000000003 written, verified\n"
              "cards: 3 written, 1 failed attempts, 1 retried, 0 not verified, 0 not reached\n");
    EXPECT_EQ(write.err, rows +
                             ": 3 rows to write (UTF-8 with a byte order mark)\n"
                             "columns used: url, popup, led\n"
                             "first row (row 2), as it is written:\n"
                             "  url     http://t.example.jp/1?IDm=[IM]\n"
                             "  popup   一番\n" +
                             test::PartialWriteLine(30));
    std::vector<std::string> shas;
    for (std::size_t i = 0; i < forms.size(); ++i) {
        SCOPED_TRACE(i);
        const std::string image = ImageOf(forms[i]);
        EXPECT_EQ(ReadFile(Path("000000000000000" + std::to_string(i + 1) + ".bin")), image);
        shas.push_back(Sha256OfText(image));
    }
    EXPECT_EQ(
        LogRows(ReadFile(log)),
        (std::vector<std::string>{"0000000000000001 1 written " + shas[0], "0000000000000002 2 failed " + shas[1],
                                  "0000000000000002 2 written " + shas[1], "0000000000000003 3 written " + shas[2]}));
}

TEST_F(BulkOnLine, StopOnErrorEndsTheRunAtTheFirstCardNotWritten) {
    SimOnLine sim({"--cards", "1111111111111111,2222222222222222,3333333333333333", "--card-dir", dir_.path,
                   "--refuse-at-block", "20", "--fault-card", "2222222222222222"});
    ASSERT_TRUE(sim.started);
    const test::Ran run = RunIctag(sim, With({"write", "--fast", "--repeat", "3", "--stop-on-error"}, kForm));
    EXPECT_EQ(run.status, 3);
    // The second card fails: the run ends there, two of the three are not reached.
    EXPECT_EQ(run.out,
              "card 1 1111111111111111 written\n"
              "card 2 2222222222222222 failed at block 20\n"
              "cards: 1 written, 1 failed attempts, 0 retried, 0 not verified, 2 not reached\n");
    EXPECT_EQ(run.err, test::PartialWriteLine(20));
    EXPECT_FALSE(std::filesystem::exists(Path("3333333333333333.bin")));
}

// A disk that fills while a line is written (here: a file size limit, past
// which writes are cut short and then fail): the card whose first line
// cannot be written is not touched, the run stops there, and the log keeps
// its whole lines only.
TEST_F(BulkOnLine, ALogThatCannotBeWrittenStopsTheRunAndKeepsItsWholeLines) {
    SimOnLine sim({"--stack", "3", "--card-dir", dir_.path});
    ASSERT_TRUE(sim.started);
    const std::string log = Path("cards.csv");
    // The header and filler up to 650 bytes: the first card's two lines
    // (about 155 bytes each) fit under 1024, the second card's first does not.
    std::string before = std::string(kUtf8Bom) + kCardLogHeader + "\r\n";
    while (before.size() < 650) before += std::string(std::min<std::size_t>(98, 648 - before.size()), 'x') + "\r\n";
    std::ofstream(log, std::ios::binary) << before;

    // The limit only while the log is written: the card files and the
    // captured output stay far below it.
    rlimit was{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &was), 0);
    const auto xfsz = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = was;
    limit.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const test::Ran write = RunIctag(sim, With({"write", "--fast", "--repeat", "3", "--log", log}, kForm));
    setrlimit(RLIMIT_FSIZE, &was);
    std::signal(SIGXFSZ, xfsz);

    EXPECT_EQ(write.status, 3);
    EXPECT_EQ(write.out,
              "card 1 0000000000000001 written\n"
              "cards: 1 written, 0 failed attempts, 0 retried, 0 not verified, 2 not reached\n");
    EXPECT_EQ(write.err, "ictag write: cannot write to " + log + ": File too large; the run stops here\n");
    const std::string after = ReadFile(log);
    ASSERT_GT(after.size(), before.size());
    EXPECT_EQ(after.substr(0, before.size()), before);
    // Card 1's lines, whole, and nothing of card 2's.
    const std::string added = after.substr(before.size());
    EXPECT_EQ(LogRows(std::string(kCardLogHeader) + "\r\n" + added).size(), 1u);
    EXPECT_NE(added.find(",1234,0000000000000001,written,,off,"), std::string::npos) << added;
    EXPECT_EQ(added.find("0000000000000002"), std::string::npos) << added;
    EXPECT_EQ(added.substr(added.size() - 2), "\r\n");
    EXPECT_FALSE(std::filesystem::exists(Path("0000000000000002.bin")));  // the second card was never touched
}

// The stop requests of a run over many cards, each sent when the reader
// hears a given block write or poll.
TEST_F(BulkOnLine, CtrlCEndsTheRunAfterTheCardAndASecondOneStopsAtOnce) {
    SimOnLine sim({"--cards", "1111111111111111,2222222222222222", "--card-dir", dir_.path});
    ASSERT_TRUE(sim.started);
    const std::string log = Path("cards.csv");
    const std::vector<std::string> args = With({"write", "--repeat", "0", "--log", log}, kForm);
    const std::string image = ImageOf(kForm);

    // Card 2: Ctrl-C as the reader hears its block 10, again at block 12.
    // The first is heard at once; the second stops the run before the next
    // block, which is no card fault: block 12 is acknowledged, 13 never sent.
    const auto onCard2 = [&sim] { return sim.reader.Config().cardId[0] == 0x22; };
    sim.onBlockWrite = [&](int block) {
        if (onCard2() && (block == 10 || block == 12)) std::raise(SIGINT);
    };
    {
        const test::Ran run = RunIctag(sim, args);
        EXPECT_EQ(run.out,
                  "card 1 1111111111111111 written\n"
                  "card 2 2222222222222222 stopped at block 13\n"
                  "cards: 1 written, 1 failed attempts, 0 retried, 0 not verified (stopped)\n");
        EXPECT_EQ(run.status, 130);
        EXPECT_EQ(run.err,
                  test::kFastHint + test::kStoppingAfterCardLine + test::StoppedAtBlockLine("the operator", 13));
        EXPECT_NE(ReadFile(log).find(",2222222222222222,stopped,13,off,"), std::string::npos);
    }
    const std::string partial = ReadFile(Path("2222222222222222.bin"));
    ASSERT_EQ(partial.size(), 256u);
    EXPECT_EQ(partial.substr(0, 52), image.substr(0, 52));  // blocks 0 to 12, acknowledged
    EXPECT_EQ(partial.substr(52), std::string(256 - 52, '\0'));

    // The second card, still on the reader, is written whole after one
    // Ctrl-C at its block 10.
    sim.onBlockWrite = [&](int block) {
        if (block == 10) std::raise(SIGINT);
    };
    {
        const test::Ran run = RunIctag(sim, args);
        EXPECT_EQ(run.out,
                  "card 1 2222222222222222 written\n"
                  "cards: 1 written, 0 failed attempts, 0 retried, 0 not verified (stopped)\n");
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(ReadFile(Path("2222222222222222.bin")), image);
    }

    // A stop while the run waits for a card (the stack is done: no card
    // comes), at the third poll, says so; SIGTERM ends it with its own status.
    sim.onBlockWrite = nullptr;
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        int polls = 0;
        sim.onPoll = [&] {
            if (++polls == 3) std::raise(signal);
        };
        const test::Ran run = RunIctag(sim, With({"write", "--repeat", "2", "--fast"}, kForm));
        EXPECT_EQ(run.out, "cards: 0 written, 0 failed attempts, 0 retried, 0 not verified, 2 not reached (stopped)\n");
        EXPECT_EQ(run.status, signal == SIGINT ? 0 : 143);
        EXPECT_EQ(run.err, test::StoppedWaitingLine("カード 1"));
    }
}

}  // namespace
}  // namespace ictag
