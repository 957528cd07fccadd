// `ictag write`, `dump` and `uid` against the simulated reader, with real
// ports and real time: what the operator sees, and what the card holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>

#include "Scratch.h"

namespace ictag {
namespace {

using test::kIctag;
using test::ReadFile;
using test::RunProgram;
using test::SimProcess;
using test::With;

// Both the card write and `ictag image` get these options, so the bytes expected on the card come
// from the same form and not from a table kept here. The URL mixes plain text with all four
// bracketed marks these tests use, and the popup is not ASCII.
const std::vector<std::string> kForm = {"--url",    "http://t.example.jp/D/?CI=[CI]&UI=[UI]&IDm=[IM][CT]",
                                        "--popup",  "ポップアップサンプル",
                                        "--volume", "1",
                                        "--led",    "2"};

// gtest builds a new fixture for each TEST_F. The scratch base supplies `Card()` and `dir_`, where
// the tests keep the simulator's card file and the traces.
class CardCommands : public ::testing::Test, protected test::ScratchDir {};

// The write is checked twice: the simulator's card file against the binary image, then the text of
// `dump` against the image in dump form. The simulator must still be running for `dump` and `uid`,
// which read the same card again.
TEST_F(CardCommands, WriteThenDumpShowsTheImageOfTheSameForm) {
    SimProcess sim({"--customer-id", "0A1B", "--card", Card()});
    ASSERT_FALSE(sim.Device().empty());
    const std::vector<std::pair<std::string, std::string>> env = {{"ICTAG_PORTS", sim.Device()}};

    test::Run write = RunProgram(kIctag, With({"write"}, kForm), env);
    EXPECT_EQ(write.status, 0) << write.err;
    EXPECT_EQ(write.out, test::WrittenLine());
    EXPECT_EQ(write.err, "");

    // `write` was given no customer ID, so the 0A1B in its image can only come from the reader.
    // The expected image has to be told the same ID, or the bytes would differ.
    test::Run image = test::ImageOf(kForm, "bin", "0A1B");
    ASSERT_EQ(image.status, 0) << image.err;
    EXPECT_EQ(ReadFile(Card()), image.out);

    test::Run dump = RunProgram(kIctag, {"dump"}, env);
    test::Run expected = test::ImageOf(kForm, "dump", "0A1B");
    EXPECT_EQ(dump.status, 0) << dump.err;
    EXPECT_EQ(dump.out, expected.out);

    test::Run uid = RunProgram(kIctag, {"uid"}, env);
    EXPECT_EQ(uid.status, 0);
    EXPECT_EQ(uid.out, "0123456789ABCDEF\n");
}

TEST_F(CardCommands, AFailedBlockEndsInExit3WithTheMessageAndAPartialCard) {
    struct Case {
        const char* fault;
        int block;
    };
    // A block the reader refuses and a line that hangs up must look alike to the operator: same
    // status, same message, only the block number differs. Blocks are 4 bytes, so the writes break
    // off at byte 40 (block 10) and byte 80 (block 20).
    for (Case c : {Case{"--refuse-at-block", 10}, Case{"--hangup-at-block", 20}}) {
        SCOPED_TRACE(c.fault);
        // Must come before the simulator starts: what the first case left on its card could
        // otherwise pass for blocks written by the second.
        std::filesystem::remove(Card());
        SimProcess sim({"--card", Card(), c.fault, std::to_string(c.block)});
        ASSERT_FALSE(sim.Device().empty());
        test::Run write = RunProgram(kIctag, With({"write"}, kForm), {{"ICTAG_PORTS", sim.Device()}});
        EXPECT_EQ(write.status, 3);
        EXPECT_EQ(write.out, "");
        EXPECT_EQ(write.err, test::PartialWriteLine(c.block));

        test::Run image = test::ImageOf(kForm);
        std::string card = ReadFile(Card());
        // Even a write cut short leaves a file of full size, 64 blocks of 4 bytes, so the size
        // alone does not tell a partial card from a whole one.
        ASSERT_EQ(card.size(), 256u);
        test::ExpectCardHolds(card, image.out, c.block);
    }
}

// One simulator and one card path serve all three attempts, and nothing deletes the file in
// between, so the single check at the end covers each of them. A refused form gives status 1, text
// that cannot be written gives 2.
TEST_F(CardCommands, RefusedFormAndUnwritableTextNeverReachTheCard) {
    SimProcess sim({"--card", Card()});
    ASSERT_FALSE(sim.Device().empty());
    const std::vector<std::pair<std::string, std::string>> env = {{"ICTAG_PORTS", sim.Device()}};

    test::Run empty = RunProgram(kIctag, {"write", "--url", ""}, env);
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.err, "空のURL情報やメールToアドレスは設定できません\n");

    test::Run declined = RunProgram(kIctag, {"write", "--url", "http://t.example.jp/?[CT]"}, env);
    EXPECT_EQ(declined.status, 1);

    test::Run emoji = RunProgram(kIctag, {"write", "--url", "http://t.example.jp/😀"}, env);
    EXPECT_EQ(emoji.status, 2);
    EXPECT_EQ(emoji.err, "ＵＲＬ情報に、ICタグに書き込めない文字「😀」が含まれています\n");

    EXPECT_FALSE(std::filesystem::exists(Card()));  // never saved: no block was written
}

TEST_F(CardCommands, NoCardEndsInExit3AfterWaiting) {
    SimProcess sim({"--no-card"});
    ASSERT_FALSE(sim.Device().empty());
    // Only `uid` names its wait, so it is the only command whose duration is checked; the other
    // two run with the wait they have by default.
    const std::vector<std::vector<std::string>> commands = {{"write", "--url", "x"}, {"dump"}, {"uid", "--wait", "2"}};
    for (const auto& args : commands) {
        const auto start = std::chrono::steady_clock::now();
        test::Run run = RunProgram(kIctag, args, {{"ICTAG_PORTS", sim.Device()}});
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(run.status, 3) << args[0];
        EXPECT_EQ(run.out, "") << args[0];
        EXPECT_EQ(run.err, test::kNoCardLine) << args[0];  // printed once however often it polled
        // The wait counts from the first poll that found no card, after the
        // scan's 1.4 s.
        if (args[0] == "uid") {
            // At least 3.4 s in all. There is no upper bound, so a slow machine cannot fail the
            // test.
            EXPECT_GE(seconds, 1.4 + 2.0) << args[0];
        }
    }
}

TEST_F(CardCommands, NoReaderEndsInExit3) {
    test::Run run = RunProgram(kIctag, {"dump"}, {{"ICTAG_PORTS", "/dev/ictag-none"}});
    EXPECT_EQ(run.status, 3);
    // Looks for a fragment only, so the rest of the message may change without breaking this test.
    EXPECT_NE(run.err.find("接続されていません"), std::string::npos);
}

TEST_F(CardCommands, TraceHasOneTimedLinePerExchange) {
    SimProcess sim;
    ASSERT_FALSE(sim.Device().empty());
    const std::string trace = dir_ + "/trace.txt";
    const test::Run run = RunProgram(kIctag, {"uid", "--port", sim.Device(), "--trace", trace});
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream lines(ReadFile(trace));
    // Groups: the time in ms, the request bytes, the reply bytes. Both byte groups need at least
    // one byte, so an exchange without a reply does not match, nor does one that ended in any way
    // but silence.
    const std::regex line("([0-9]+) ms > ((?:[0-9A-F]{2} ?)+) < ((?:[0-9A-F]{2} ?)+) \\(silence\\)");
    std::vector<std::string> requests;
    // Starting from -1, the first line must be stamped 199 ms or later, and each one after it at
    // least 200 ms past the line before.
    long last = -1;
    for (std::string text; std::getline(lines, text);) {
        std::smatch m;
        // Has to be an ASSERT: the lines below read the groups, which hold nothing usable without
        // a match.
        ASSERT_TRUE(std::regex_match(text, m, line)) << text;
        EXPECT_GE(std::stol(m[1].str()), last + 200) << text;  // each exchange ends with 200 ms of silence
        last = std::stol(m[1].str());
        // Eight characters are the first three bytes, as in "02 00 4F"; whatever follows them in a
        // request is not compared.
        requests.push_back(m[2].str().substr(0, 8));
    }
    // The handshake's four requests, then the card poll.
    EXPECT_EQ(requests, (std::vector<std::string>{"02 00 4F", "02 00 4F", "02 00 4F", "02 00 7F", "02 00 78"}));
    // A trace file that cannot be created counts as a usage error, 2, and not as the 3 of a
    // missing reader or card.
    EXPECT_EQ(RunProgram(kIctag, {"uid", "--port", sim.Device(), "--trace", dir_ + "/no/such/dir"}).status, 2);
    // The same trace, asked for before the command or by the environment.
    const std::string before = dir_ + "/before.txt", environment = dir_ + "/environment.txt";
    ASSERT_EQ(RunProgram(kIctag, {"--trace", before, "uid", "--port", sim.Device()}).status, 0);
    ASSERT_EQ(RunProgram(kIctag, {"uid", "--port", sim.Device()}, {{"ICTAG_TRACE", environment}}).status, 0);
    for (const std::string& file : {before, environment}) {
        const std::string text = ReadFile(file);
        // One line per exchange, so five again: the four of the handshake and the poll.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5) << file;
    }
}

// The fast link, by option or environment: every exchange of the trace says
// which rule ended it; a bad value is a usage error before the reader is touched.
TEST_F(CardCommands, FastLinkByOptionOrEnvironment) {
    // No case writes to the card, so one simulator can serve them all.
    SimProcess sim;
    ASSERT_FALSE(sim.Device().empty());
    const std::string trace = dir_ + "/trace.txt";
    struct Case {
        std::vector<std::string> args;
        std::vector<std::pair<std::string, std::string>> env;
        int status;
        const char* end;  // how every exchange of the trace ended; or the usage message
    } cases[] = {
        {{}, {}, 0, "(silence)"},
        {{"--fast"}, {}, 0, "(fast end)"},
        {{"--fast", "--fast-guard", "0"}, {}, 0, "(fast end)"},
        {{}, {{"ICTAG_FAST", "1"}, {"ICTAG_FAST_GUARD_MS", "5"}}, 0, "(fast end)"},
        {{"--fast", "--fast-guard", "201"}, {}, 2, "--fast-guard wants milliseconds from 0 to 200"},
        {{}, {{"ICTAG_FAST", "yes"}}, 2, "ICTAG_FAST wants 1 (fast link) or 0"},
        {{"--fast"}, {{"ICTAG_FAST_GUARD_MS", "-1"}}, 2, "ICTAG_FAST_GUARD_MS wants milliseconds from 0 to 200"},
    };
    // The guard is tried at its lower limit, 0, which is accepted, and one step outside each end,
    // 201 and -1, which are not. The limits hold for the option and for the environment variable
    // alike.
    for (const Case& c : cases) {
        // Without this, lines left by the case before could be counted among this one's five.
        std::filesystem::remove(trace);
        const test::Run run = RunProgram(kIctag, With({"uid", "--port", sim.Device(), "--trace", trace}, c.args),
                                         c.env);
        ASSERT_EQ(run.status, c.status) << c.end << ": " << run.err;
        if (c.status != 0) {
            EXPECT_NE(run.err.find(c.end), std::string::npos) << run.err;
            continue;
        }
        EXPECT_EQ(run.out, "0123456789ABCDEF\n");
        std::istringstream lines(ReadFile(trace));
        int exchanges = 0;
        for (std::string text; std::getline(lines, text); ++exchanges) {
            EXPECT_TRUE(text.ends_with(c.end)) << text;
        }
        // Also catches an empty trace, which would pass the loop above without a single check. A
        // request sent again would show up as a sixth line.
        EXPECT_EQ(exchanges, 5) << c.end;  // the handshake and the poll, none repeated
    }
}

}  // namespace
}  // namespace ictag
