// `ictag write`, `dump` and `uid` in process against the simulated reader
// on a scripted line: what the operator sees, what the card holds, and the
// time the commands take, in virtual time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "OnLine.h"
#include "support/Expected.h"
#include "support/Files.h"

namespace ictag {
namespace {

// "12 AB 03": bytes in upper-case hexadecimal, each but the last followed by a space.
bool IsHexBytes(const std::string& text) {
    if (text.empty() || text.size() % 3 != 2) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
        if (i % 3 == 2 ? c != ' ' : !hex) return false;
    }
    return true;
}

// A trace line "500 ms > 02 00 4F ... < 02 00 ... (silence)": its time and its
// request; false for a line of another shape.
bool ParseTraceLine(const std::string& text, long& ms, std::string& request) {
    const std::string tail = " (silence)";
    const std::size_t sent = text.find(" ms > "), reply = text.find(" < ");
    if (sent == std::string::npos || sent == 0 || reply == std::string::npos || reply < sent ||
        text.size() < reply + 3 + tail.size() || text.compare(text.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    for (std::size_t i = 0; i < sent; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    request = text.substr(sent + 6, reply - (sent + 6));
    if (!IsHexBytes(request) || !IsHexBytes(text.substr(reply + 3, text.size() - tail.size() - (reply + 3))))
        return false;
    ms = std::stol(text.substr(0, sent));
    return true;
}

using test::ReadFile;
using test::RunIctag;
using test::SimOnLine;
using test::With;

const std::vector<std::string> kForm = {"--url",    "http://t.example.jp/D/?CI=[CI]&UI=[UI]&IDm=[IM][CT]",
                                        "--popup",  "ポップアップサンプル",
                                        "--volume", "1",
                                        "--led",    "2"};

class CardCommands : public ::testing::Test {
protected:
    std::string Card() const { return dir_.path + "/card.bin"; }
    test::TempDirectory dir_;
};

// `ictag image` of `form` in `format` for the reader of `customerId`.
std::string ImageOf(const std::vector<std::string>& form, const char* format = "bin", const char* customerId = "1234") {
    const test::Ran image = RunIctag(With({"image", "--customer-id", customerId, "--format", format}, form));
    EXPECT_EQ(image.status, 0) << image.err;
    return image.out;
}

// The card holds the image's blocks 0 to blocks-1 and zeros after them.
void ExpectCardHolds(const std::string& card, const std::string& image, int blocks) {
    const std::size_t taken = static_cast<std::size_t>(kTagBlockSize * blocks);
    EXPECT_EQ(card.substr(0, taken), image.substr(0, taken));
    EXPECT_EQ(card.substr(taken), std::string(kTagImageSize - taken, '\0'));
}

TEST_F(CardCommands, WriteThenDumpShowsTheImageOfTheSameForm) {
    SimOnLine sim({"--customer-id", "0A1B", "--card", Card()});
    ASSERT_TRUE(sim.started);

    const test::Ran write = RunIctag(sim, With({"write"}, kForm));
    EXPECT_EQ(write.status, 0) << write.err;
    EXPECT_EQ(write.out, test::WrittenLine());
    EXPECT_EQ(write.err, "");
    EXPECT_EQ(ReadFile(Card()), ImageOf(kForm, "bin", "0A1B"));

    const test::Ran dump = RunIctag(sim, {"dump"});
    EXPECT_EQ(dump.status, 0) << dump.err;
    EXPECT_EQ(dump.out, ImageOf(kForm, "dump", "0A1B"));

    const test::Ran uid = RunIctag(sim, {"uid"});
    EXPECT_EQ(uid.status, 0);
    EXPECT_EQ(uid.out, "0123456789ABCDEF\n");
}

TEST_F(CardCommands, AFailedBlockEndsInExit3WithTheMessageAndAPartialCard) {
    struct Case {
        const char* fault;
        int block;
    };
    for (Case c : {Case{"--refuse-at-block", 10}, Case{"--hangup-at-block", 20}}) {
        SCOPED_TRACE(c.fault);
        std::filesystem::remove(Card());
        SimOnLine sim({"--card", Card(), c.fault, std::to_string(c.block)});
        ASSERT_TRUE(sim.started);
        const test::Ran write = RunIctag(sim, With({"write"}, kForm));
        EXPECT_EQ(write.status, 3);
        EXPECT_EQ(write.out, "");
        EXPECT_EQ(write.err, test::PartialWriteLine(c.block));

        const std::string card = ReadFile(Card());
        ASSERT_EQ(card.size(), 256u);
        ExpectCardHolds(card, ImageOf(kForm), c.block);
    }
}

TEST_F(CardCommands, AnotherProgramThatTakesBytesOfTheRepliesIsNamed) {
    const std::string holder = "/dev/ttyUSB0 は別のプロセスも開いています（PID 4711 python3、PID 4720 minicom）";
    // The message of a block not taken, and the holders on a line of their own.
    const std::string partial = test::PartialWriteLine(10);
    const std::string partialNamed = partial.substr(0, partial.size() - 1) + "\n" + holder + "\n";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::size_t stealAfter;  // requests before the other program starts reading (4 handshake, 1 poll)
        int stealEvery;          // 0: replies whole
        std::vector<std::string> simFault;
        std::string err;
    } cases[] = {
        {"scan", {"scan"}, 0, 3, {}, std::string(test::kNoReaderLine) + "（" + holder + "）\n"},
        {"write", With({"write"}, kForm), 5 + 10, 3, {}, partialNamed},
        {"dump", {"dump"}, 5, 3, {}, "Retry Limit Exceed\n" + holder + "\n"},
        // Replies that do not come at all are not what another reader does.
        {"write, the card silent",
         With({"write"}, kForm),
         0,
         0,
         {"--silent-at-block", "10"},
         test::PartialWriteLine(10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimOnLine sim(With({"--card", Card()}, c.simFault));
        ASSERT_TRUE(sim.started);
        sim.line.otherHolders = {{4711, "python3"}, {4720, "minicom"}};
        sim.line.stealEvery = c.stealEvery;
        sim.line.stealAfterRequests = c.stealAfter;
        const test::Ran run = RunIctag(sim, c.args);
        EXPECT_EQ(run.status, 3);
        EXPECT_EQ(run.err, c.err);
    }
    // Bytes missing, but nobody else holds the port: the messages as they were.
    SimOnLine sim({"--card", Card()});
    sim.line.stealEvery = 3;
    sim.line.stealAfterRequests = 5;
    EXPECT_EQ(RunIctag(sim, {"dump"}).err, "Retry Limit Exceed\n");
}

TEST_F(CardCommands, RefusedFormAndUnwritableTextNeverReachTheCard) {
    SimOnLine sim({"--card", Card()});
    ASSERT_TRUE(sim.started);

    const test::Ran empty = RunIctag(sim, {"write", "--url", ""});
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.err, "空のURL情報やメールToアドレスは設定できません\n");

    const test::Ran declined = RunIctag(sim, {"write", "--url", "http://t.example.jp/?[CT]"});
    EXPECT_EQ(declined.status, 1);

    const test::Ran emoji = RunIctag(sim, {"write", "--url", "http://t.example.jp/😀"});
    EXPECT_EQ(emoji.status, 2);
    EXPECT_EQ(emoji.err, "ＵＲＬ情報に、ICタグに書き込めない文字「😀」が含まれています\n");

    EXPECT_FALSE(std::filesystem::exists(Card()));  // never saved: no block was written
}

TEST_F(CardCommands, NoCardEndsInExit3AfterWaiting) {
    const struct {
        std::vector<std::string> args;
        std::uint64_t ms;  // the scan's 1.4 s, then the polls
    } cases[] = {{{"write", "--url", "x"}, 1600}, {{"dump"}, 1600}, {{"uid", "--wait", "2"}, 3600}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        SimOnLine sim({"--no-card"});
        ASSERT_TRUE(sim.started);
        const test::Ran run = RunIctag(sim, c.args);
        EXPECT_EQ(run.status, 3);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, test::kNoCardLine);  // printed once however often it polled
        // The wait counts from the first poll that found no card.
        EXPECT_EQ(sim.clock.NowMs(), c.ms);
    }
}

TEST_F(CardCommands, NoReaderEndsInExit3) {
    SimOnLine sim;
    const test::Ran run = RunIctag(sim, {"dump"}, false, {{"ICTAG_PORTS", "/dev/ictag-none"}});
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err, test::NoReaderMissing("/dev/ictag-none"));  // the path named, with its reason
    EXPECT_TRUE(sim.line.written.empty());
}

TEST_F(CardCommands, TraceHasOneTimedLinePerExchange) {
    SimOnLine sim;
    const std::string trace = dir_.path + "/trace.txt";
    const test::Ran run = RunIctag(sim, {"uid", "--trace", trace});
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream lines(ReadFile(trace));
    std::vector<std::string> requests;
    std::vector<long> times;
    for (std::string text; std::getline(lines, text);) {
        long ms = 0;
        std::string request;
        ASSERT_TRUE(ParseTraceLine(text, ms, request)) << text;
        times.push_back(ms);
        requests.push_back(request.substr(0, 8));
    }
    // Stamped in virtual time: each exchange ends with 200 ms of silence,
    // and the handshake's own pauses lie before the first and the fourth.
    EXPECT_EQ(times, (std::vector<long>{500, 700, 900, 1200, 1400}));
    // The handshake's four requests, then the card poll.
    EXPECT_EQ(requests, (std::vector<std::string>{"02 00 4F", "02 00 4F", "02 00 4F", "02 00 7F", "02 00 78"}));
    EXPECT_EQ(RunIctag(sim, {"uid", "--trace", dir_.path + "/no/such/dir"}).status, 2);
    // The same trace, asked for before the command or by the environment.
    const std::string before = dir_.path + "/before.txt", environment = dir_.path + "/environment.txt";
    ASSERT_EQ(RunIctag(sim, {"--trace", before, "uid"}).status, 0);
    ASSERT_EQ(RunIctag(sim, {"uid"}, false, {{"ICTAG_TRACE", environment}}).status, 0);
    for (const std::string& file : {before, environment}) {
        const std::string text = ReadFile(file);
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5) << file;
    }
}

// The fast link, by option or environment: every exchange of the trace says
// which rule ended it; a bad value is a usage error before the reader is touched.
TEST_F(CardCommands, FastLinkByOptionOrEnvironment) {
    SimOnLine sim;
    const std::string trace = dir_.path + "/trace.txt";
    struct Case {
        std::vector<std::string> args;
        test::Environment env;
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
    for (const Case& c : cases) {
        std::filesystem::remove(trace);
        const test::Ran run = RunIctag(sim, With({"uid", "--trace", trace}, c.args), false, c.env);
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
        EXPECT_EQ(exchanges, 5) << c.end;  // the handshake and the poll, none repeated
    }
}

}  // namespace
}  // namespace ictag
