// `ictag write --verify` and `--repeat` against the simulated reader, with
// real ports and real time: what the operator sees, the log, and what the
// cards hold.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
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
        EXPECT_EQ(run.Errors(), std::string(test::kFastHint) +
                                    "ictag write: stopping after this card (Ctrl-C again stops at once)\n"
                                    "ictag write: stopped by the operator at block " +
                                    block + "; the card holds a partial write\n");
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
        EXPECT_EQ(run.Errors(), std::string("ictag write: stopped by ") +
                                    (signal == SIGINT ? "the operator" : "SIGTERM") + " while waiting for card 1\n");
    }
}

}  // namespace
}  // namespace ictag
