// `ictag write --verify` and `--repeat` against the simulated reader, with
// real ports and real time: what the operator sees, the log, and what the
// cards hold.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "Scratch.h"
#include "rero/CardLog.h"
#include "rero/Sha256.h"

namespace ictag {
namespace {

using test::kIctag;
using test::ReadFile;
using test::RunProgram;
using test::SimProcess;
using test::With;

const std::vector<std::string> kForm = {"--url", "http://t.example.jp/?IDm=[IM][CT]", "--popup", "まとめて"};

class BulkCommands : public ::testing::Test, protected test::ScratchDir {
protected:
    std::string Image() {
        test::Run image = test::ImageOf(kForm);
        EXPECT_EQ(image.status, 0);
        return image.out;
    }
};

TEST_F(BulkCommands, VerifyCatchesACardThatStoresAnotherByteThanItAcknowledged) {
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
        const std::string card = Card();
        std::filesystem::remove(card);
        SimProcess sim(With({"--card", card}, c.fault));
        ASSERT_FALSE(sim.Device().empty());
        test::Run write = RunProgram(kIctag, With({"write", "--verify"}, kForm), {{"ICTAG_PORTS", sim.Device()}});
        EXPECT_EQ(write.status, c.status);
        EXPECT_EQ(write.out, c.out);
        EXPECT_EQ(write.err, c.err);
        std::string expected = Image();
        if (!c.fault.empty()) expected[28] = static_cast<char>(~expected[28]);
        EXPECT_EQ(ReadFile(card), expected);

        // The card read back as its form: the flipped byte lies in the URL.
        test::Run dump = RunProgram(kIctag, {"dump", "--decode"}, {{"ICTAG_PORTS", sim.Device()}});
        EXPECT_EQ(dump.status, c.fault.empty() ? 0 : 4);
        EXPECT_EQ(dump.out.rfind("mode: URL\ncustomer-id: 1234\nurl: ", 0), 0u) << dump.out;
        EXPECT_EQ(dump.out.find("url: http://t.example.jp/?IDm=[IM][CT]\npopup: まとめて\n") != std::string::npos,
                  c.fault.empty());
        EXPECT_EQ(dump.out.find("\nfault: bad checksum") != std::string::npos, !c.fault.empty());
        EXPECT_NE(dump.out.find("\n\n4F53376312340000"), std::string::npos);  // an empty line, then the dump
    }
}

TEST_F(BulkCommands, RepeatWritesAStackOfCardsRetriesTheOneThatFailedAndLogsEachAttempt) {
    const std::string ids = "1111111111111111,2222222222222222,3333333333333333";
    SimProcess sim({"--cards", ids, "--card-dir", dir_, "--refuse-at-block", "20", "--fault-card", "2222222222222222",
                    "--fault-once"});
    ASSERT_FALSE(sim.Device().empty());
    const std::string log = dir_ + "/cards.csv";
    test::Run write = RunProgram(kIctag, With({"write", "--fast", "--repeat", "3", "--log", log}, kForm),
                                 {{"ICTAG_PORTS", sim.Device()}}, 60);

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
    const std::string image = Image();
    const std::string sha = Sha256Hex(Sha256Of(reinterpret_cast<const std::uint8_t*>(image.data()), image.size()));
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
    EXPECT_EQ(rows, (std::vector<std::string>{kCardLogHeader, ",1234,1111111111111111,,written,,off," + sha,
                                              ",1234,2222222222222222,,failed,20,off," + sha,
                                              ",1234,2222222222222222,,written,,off," + sha,
                                              ",1234,3333333333333333,,written,,off," + sha}));

    for (const char* card : {"1111111111111111", "2222222222222222", "3333333333333333"})
        EXPECT_EQ(ReadFile(dir_ + "/" + card + ".bin"), image) << card;
}

// The log's lines after its header: card, row, result and the image's SHA-256.
std::vector<std::string> LogRows(const std::string& log) {
    std::vector<std::string> rows;
    std::istringstream lines(log);
    std::string header;
    std::getline(lines, header);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream in(line.substr(0, line.size() - 1));  // without its CR
        for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
        rows.push_back(fields.at(3) + " " + fields.at(4) + " " + fields.at(5) + " " + fields.at(8));
    }
    return rows;
}

std::string Sha256OfText(const std::string& bytes) {
    return Sha256Hex(Sha256Of(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

TEST_F(BulkCommands, RecordsWriteEachRowToItsCardAfterEveryRowWasChecked) {
    SimProcess sim({"--stack", "3", "--card-dir", dir_, "--refuse-at-block", "30", "--fault-card", "0000000000000002",
                    "--fault-once"});
    ASSERT_FALSE(sim.Device().empty());
    const std::vector<std::vector<std::string>> forms = {
        {"--url", "http://t.example.jp/1?IDm=[IM]", "--popup", "一番", "--led", "1"},
        {"--url", "http://t.example.jp/2?a=1,b=2", "--popup", "say \"hi\"", "--led", "2"},
        {"--url", "http://t.example.jp/3", "--led", "3"},
    };
    const std::string rows = dir_ + "/rows.csv", bad = dir_ + "/bad.csv", log = dir_ + "/cards.csv";
    std::ofstream(rows, std::ios::binary) << "\xEF\xBB\xBFurl,popup,led\r\n"
                                             "http://t.example.jp/1?IDm=[IM],一番,1\r\n"
                                             "\"http://t.example.jp/2?a=1,b=2\",\"say \"\"hi\"\"\",2\r\n"
                                             "http://t.example.jp/3,,\r\n";
    std::ofstream(bad) << "url,popup\nhttp://t.example.jp/1,ok\nhttp://t.example.jp/2," << std::string(41, 'p') << "\n";

    // A row refused by a length rule: named, and no card is touched.
    test::Run refused = RunProgram(kIctag, {"write", "--fast", "--records", bad}, {{"ICTAG_PORTS", sim.Device()}});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err,
              "ictag write: " + bad + " row 2 (popup): popup: at most 40 bytes, used 41; nothing was written\n");
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/0000000000000001.bin"));

    test::Run write = RunProgram(kIctag, {"write", "--fast", "--verify", "--records", rows, "--log", log, "--led", "3"},
                                 {{"ICTAG_PORTS", sim.Device()}}, 60);
    EXPECT_EQ(write.status, 0);
    EXPECT_EQ(write.out,
              "row 1 0000000000000001 written, verified\n"
              "row 2 0000000000000002 failed at block 30\n"
              "row 2 0000000000000002 written, verified (again)\n"
              "row 3 0000000000000003 written, verified\n"
              "cards: 3 written, 1 failed attempts, 1 retried, 0 not verified, 0 not reached\n");
    EXPECT_EQ(write.err, test::PartialWriteLine(30));
    std::vector<std::string> shas;
    for (std::size_t i = 0; i < forms.size(); ++i) {
        SCOPED_TRACE(i);
        const std::string image = test::ImageOf(forms[i]).out;
        EXPECT_EQ(ReadFile(dir_ + "/000000000000000" + std::to_string(i + 1) + ".bin"), image);
        shas.push_back(Sha256OfText(image));
    }
    EXPECT_EQ(
        LogRows(ReadFile(log)),
        (std::vector<std::string>{"0000000000000001 1 written " + shas[0], "0000000000000002 2 failed " + shas[1],
                                  "0000000000000002 2 written " + shas[1], "0000000000000003 3 written " + shas[2]}));
}

// A disk that fills while a line is written (here: the file size limit of
// the shell, past which writes are cut short and then fail): the run stops
// before the next card, and the log keeps its whole lines only.
TEST_F(BulkCommands, ALogThatCannotBeWrittenStopsTheRunAndKeepsItsWholeLines) {
    SimProcess sim({"--stack", "3", "--card-dir", dir_});
    ASSERT_FALSE(sim.Device().empty());
    const std::string log = dir_ + "/cards.csv";
    // The header and filler up to 824 bytes: the first card's line (about
    // 160 bytes) fits under 1024, the second's does not.
    std::string before = std::string(kCardLogHeader) + "\r\n";
    while (before.size() < 824) before += std::string(std::min<std::size_t>(98, 822 - before.size()), 'x') + "\r\n";
    std::ofstream(log, std::ios::binary) << before;
    test::Run write = RunProgram("/bin/bash",
                                 With({"-c", "trap '' XFSZ; ulimit -f 1; exec \"$0\" \"$@\"", kIctag, "write", "--fast",
                                       "--repeat", "3", "--log", log},
                                      kForm),
                                 {{"ICTAG_PORTS", sim.Device()}}, 60);
    EXPECT_EQ(write.status, 3);
    EXPECT_EQ(write.out,
              "card 1 0000000000000001 written\n"
              "card 2 0000000000000002 written\n"
              "cards: 2 written, 0 failed attempts, 0 retried, 0 not verified, 1 not reached\n");
    EXPECT_EQ(write.err, "ictag write: cannot write to " + log + ": File too large; the run stops here\n");
    const std::string after = ReadFile(log);
    ASSERT_GT(after.size(), before.size());
    EXPECT_EQ(after.substr(0, before.size()), before);
    // Card 1's line, whole, and nothing of card 2's.
    const std::string added = after.substr(before.size());
    EXPECT_EQ(LogRows(std::string(kCardLogHeader) + "\r\n" + added).size(), 1u);
    EXPECT_NE(added.find(",1234,0000000000000001,,written,,off,"), std::string::npos) << added;
    EXPECT_EQ(added.substr(added.size() - 2), "\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/0000000000000003.bin"));  // the third card was never touched
}

TEST_F(BulkCommands, CtrlCEndsTheRunAfterTheCardAndASecondOneStopsAtOnce) {
    SimProcess sim({"--cards", "1111111111111111,2222222222222222", "--card-dir", dir_});
    ASSERT_FALSE(sim.Device().empty());
    const std::string log = dir_ + "/cards.csv";
    const std::vector<std::string> args = With({"write", "--repeat", "0", "--log", log}, kForm);
    {
        test::BackgroundProgram run(kIctag, args, {{"ICTAG_PORTS", sim.Device()}});
        EXPECT_EQ(run.Line(), "card 1 1111111111111111 written");
        // Well into the second card's 64 blocks (two empty polls come first).
        std::this_thread::sleep_for(std::chrono::milliseconds(2000));
        run.Signal(SIGINT);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        run.Signal(SIGINT);
        const std::string stopped = run.Line();
        EXPECT_EQ(stopped.rfind("card 2 2222222222222222 stopped at block ", 0), 0u) << stopped;
        EXPECT_EQ(run.Line(), "cards: 1 written, 1 failed attempts, 0 retried, 0 not verified (stopped)");
        EXPECT_EQ(run.Wait(), 130);
        // The first Ctrl-C is heard at once; the second stops between two
        // blocks, which is no card fault.
        const std::string block = stopped.substr(stopped.rfind(' ') + 1);
        EXPECT_EQ(run.Errors(),
                  std::string(test::kFastHint) +
                      "ictag write: このカードの後で停止します（もう一度 Ctrl-C を押すとすぐに停止します）\n"
                      "ictag write: ブロック " +
                      block + " で操作者が停止しました。カードには途中までの書き込みが残っています\n");
        EXPECT_NE(ReadFile(log).find(",2222222222222222,,stopped," + block + ",off,"), std::string::npos);
    }
    const std::string partial = ReadFile(dir_ + "/2222222222222222.bin");
    ASSERT_EQ(partial.size(), 256u);
    EXPECT_NE(partial, Image());  // a partial write

    // The second card, still on the reader, is written whole after one Ctrl-C.
    {
        test::BackgroundProgram run(kIctag, args, {{"ICTAG_PORTS", sim.Device()}});
        std::this_thread::sleep_for(std::chrono::milliseconds(5000));  // past discovery, into the blocks
        run.Signal(SIGINT);
        EXPECT_EQ(run.Line(), "card 1 2222222222222222 written");
        EXPECT_EQ(run.Line(), "cards: 1 written, 0 failed attempts, 0 retried, 0 not verified (stopped)");
        EXPECT_EQ(run.Wait(), 0);
        EXPECT_EQ(ReadFile(dir_ + "/2222222222222222.bin"), Image());
    }

    // A stop while the run waits for a card says so; SIGTERM ends it with
    // its own status.
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        test::BackgroundProgram run(kIctag, With({"write", "--repeat", "2", "--fast"}, kForm),
                                    {{"ICTAG_PORTS", sim.Device()}});
        std::this_thread::sleep_for(std::chrono::milliseconds(2000));  // the stack is done: no card comes
        run.Signal(signal);
        EXPECT_EQ(run.Line(),
                  "cards: 0 written, 0 failed attempts, 0 retried, 0 not verified, 2 not reached (stopped)");
        EXPECT_EQ(run.Wait(), signal == SIGINT ? 0 : 143);
        EXPECT_EQ(run.Errors(), "ictag write: カード 1 を待つ間に停止しました\n");
    }
}

}  // namespace
}  // namespace ictag
