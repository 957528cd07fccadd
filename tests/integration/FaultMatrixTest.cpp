// The fault matrix: `ictag write` and `ictag dump` over the real serial port
// against the simulated reader, each with one fault of the reader or of the
// line. For each: the program ends (no crash, no hang past its time-outs),
// with the exit status and the message the operator is owed, and the card
// holds exactly the blocks the reader acknowledged. Each case is a test of
// its own, so that ctest runs them side by side (a full write lasts 14.4 s).
// Every case runs with the faithful link and with the fast one, and ends the
// same way in both unless its fast outcome says otherwise.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <ostream>

#include "Scratch.h"

namespace ictag {
namespace {

using test::kIctag;
using test::kNoCardLine;
using test::kNoReaderLine;
using test::kRetryLimitLine;
using test::ReadFile;
using test::RunProgram;
using test::SimProcess;
using test::With;

// The form every case writes (customer ID 1234, the simulated reader's).
const std::vector<std::string> kForm = {"--url", "http://t.example.jp/D/?CI=[CI]&IDm=[IM][CT]", "--popup",
                                        "障害テスト"};

enum class Command { Write, Dump };
enum class Out { Nothing, Written, Dump };

// Where the fast link ends a case otherwise: its repeat of a failed
// exchange carries a write past a fault of the line that happens once.
struct FastOutcome {
    int status;
    Out out;
    std::string err;
    int cardBlocks;
};

struct FaultCase {
    std::string name;
    std::vector<std::string> sim;  // the simulated reader's fault options
    Command command;
    int status;
    Out out;
    std::string err;
    // Write: image blocks 0 to cardBlocks-1 on an otherwise blank card; -1:
    // no block was ever taken (the card file is never saved). Dump: the card
    // starts with the whole image and must keep it.
    int cardBlocks;
    // About what the protocol's time-outs and the fault's pauses take, in
    // seconds; the run may last 10 s more on a loaded machine, no longer.
    double floorSeconds;
    // The fast link's time when its repeats make it the longer one.
    double fastFloorSeconds = 0;
    std::optional<FastOutcome> fast = std::nullopt;
    bool fastLink = false;  // set for the fast run of each case
};

// Shown as its name in test listings.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

// Discovery 1.4 s, then one read time-out of 200 ms per exchange.
constexpr double Floor(int exchanges) { return 1.4 + 0.2 * exchanges; }

const FaultCase kCases[] = {
    // The reader.
    {"SilentReaderWrite", {"--never-answer"}, Command::Write, 3, Out::Nothing, kNoReaderLine, -1, 2.0},
    {"SilentReaderDump", {"--never-answer"}, Command::Dump, 3, Out::Nothing, kNoReaderLine, 0, 2.0},
    {"RefusedAtBlock0",
     {"--refuse-at-block", "0"},
     Command::Write,
     3,
     Out::Nothing,
     test::PartialWriteLine(0),
     -1,
     Floor(2)},
    {"RefusedAtBlock10",
     {"--refuse-at-block", "10"},
     Command::Write,
     3,
     Out::Nothing,
     test::PartialWriteLine(10),
     10,
     Floor(12)},
    {"RefusedAtBlock63",
     {"--refuse-at-block", "63"},
     Command::Write,
     3,
     Out::Nothing,
     test::PartialWriteLine(63),
     63,
     Floor(65)},
    {"RefusedAtBlock63Dump",
     {"--refuse-at-block", "63"},
     Command::Dump,
     3,
     Out::Nothing,
     kRetryLimitLine,
     0,
     Floor(18)},
    {"SilentAtBlock40",
     {"--silent-at-block", "40"},
     Command::Write,
     3,
     Out::Nothing,
     test::PartialWriteLine(40),
     40,
     Floor(42)},
    {"HangUpMidWrite",
     {"--hangup-at-block", "30"},
     Command::Write,
     3,
     Out::Nothing,
     test::PartialWriteLine(30),
     30,
     Floor(32)},
    {"HangUpMidDump", {"--hangup-at-block", "20"}, Command::Dump, 3, Out::Nothing, kRetryLimitLine, 0, Floor(7)},
    {"NoCardWrite", {"--no-card"}, Command::Write, 3, Out::Nothing, kNoCardLine, -1, Floor(1)},
    {"NoCardDump", {"--no-card"}, Command::Dump, 3, Out::Nothing, kNoCardLine, 0, Floor(1)},
    // Another card laid on the reader between the poll and the first block:
    // the blocks carry the first card's ID, and the reader refuses them.
    {"CardChangedAfterPoll",
     {"--card-id-after-poll", "FEDCBA9876543210"},
     Command::Write,
     3,
     Out::Nothing,
     test::PartialWriteLine(0),
     -1,
     Floor(2)},
    // The line. A pause of 100 ms inside a reply keeps it one reply. The
    // pauses here and the late answer below keep 100 ms from the 200 ms of
    // silence that end a reply (and from the 400 ms after which a failed
    // exchange's settling is over), so that a process the machine holds up
    // for a while still sees the fault it is meant to.
    {"Split100MidWrite", {"--split-at-block", "10", "100"}, Command::Write, 0, Out::Written, "", 64, Floor(65) + 0.1},
    {"Split100MidDump", {"--split-at-block", "8", "100"}, Command::Dump, 0, Out::Dump, "", 0, Floor(17) + 0.1},
    // A pause of 300 ms ends the reply after its first half, which alone is
    // no frame: the block counts as failed, though the reader took it. In a
    // dump the late half is dropped while the line settles; the second
    // attempt succeeds.
    {"Split300MidWrite",
     {"--split-at-block", "10", "300"},
     Command::Write,
     3,
     Out::Nothing,
     test::PartialWriteLine(10),
     11,
     Floor(12),
     0,
     FastOutcome{0, Out::Written, "", 64}},
    {"Split300MidDump", {"--split-at-block", "8", "300"}, Command::Dump, 0, Out::Dump, "", 0, Floor(19) + 0.3},
    // Bytes after a reply's CR are not looked at.
    {"TrailingBytesWrite", {"--trailing-bytes", "16"}, Command::Write, 0, Out::Written, "", 64, Floor(65)},
    {"TrailingBytesDump", {"--trailing-bytes", "16"}, Command::Dump, 0, Out::Dump, "", 0, Floor(17)},
    // 300 bytes without a pause: the first 256 are one failed reply, the rest
    // are dropped before the next request.
    {"FloodMidWrite",
     {"--flood-at-block", "5", "300"},
     Command::Write,
     3,
     Out::Nothing,
     test::PartialWriteLine(5),
     5,
     Floor(7),
     0,
     FastOutcome{0, Out::Written, "", 64}},
    {"FloodMidDump", {"--flood-at-block", "8", "300"}, Command::Dump, 0, Out::Dump, "", 0, Floor(19)},
    // A line paced like a UART at 19200 baud and a reader that works 30 ms
    // before each answer: the 200 ms of silence still end each reply whole.
    {"PacedWrite", {"--baud", "19200", "--reply-delay", "30"}, Command::Write, 0, Out::Written, "", 64, 17.6},
    {"PacedDump", {"--baud", "19200", "--reply-delay", "30"}, Command::Dump, 0, Out::Dump, "", 0, 5.9},
    {"PacedRefusedAtBlock10",
     {"--baud", "19200", "--reply-delay", "30", "--refuse-at-block", "10"},
     Command::Write,
     3,
     Out::Nothing,
     test::PartialWriteLine(10),
     10,
     4.7},
    // A block that the reader always answers 300 ms late: every attempt at
    // its read fails, and no late answer is taken for a later read.
    {"SlowBlockDump",
     {"--reply-delay-at-block", "20", "300"},
     Command::Dump,
     3,
     Out::Nothing,
     kRetryLimitLine,
     0,
     Floor(9) + 3 * 0.5,
     Floor(9) + 3 * 1.4},
    // What only the fast link meets: bytes that come after it has ended a
    // reply. Late bytes inside the guard stay in their reply; later ones
    // spoil the next reply, which is then repeated the faithful way.
    {"LateBytes5Write", {"--late-bytes", "16", "5"}, Command::Write, 0, Out::Written, "", 64, Floor(65)},
    {"LateBytes25Write",
     {"--late-bytes", "16", "25"},
     Command::Write,
     0,
     Out::Written,
     "",
     64,
     Floor(65) + 65 * 0.025,
     Floor(65) * 1.5},
    {"LateBytes25Dump", {"--late-bytes", "16", "25"}, Command::Dump, 0, Out::Dump, "", 0, Floor(17) + 17 * 0.025},
    {"LateBytes150Write",
     {"--late-bytes", "16", "150"},
     Command::Write,
     0,
     Out::Written,
     "",
     64,
     Floor(65) + 65 * 0.15,
     Floor(65) * 2},
    {"LateBytes150Dump",
     {"--late-bytes", "16", "150"},
     Command::Dump,
     0,
     Out::Dump,
     "",
     0,
     Floor(17) + 17 * 0.15,
     Floor(17) * 2},
    {"SecondFrame30Write",
     {"--second-frame", "30"},
     Command::Write,
     0,
     Out::Written,
     "",
     64,
     Floor(65) + 65 * 0.03,
     Floor(65) * 1.5},
    {"SecondFrame30Dump", {"--second-frame", "30"}, Command::Dump, 0, Out::Dump, "", 0, Floor(17) + 17 * 0.03},
    // A reader that needs 50 ms of quiet before it listens again ignores a
    // request that follows its reply by the guard time alone.
    {"QuietBeforeRequest50Write",
     {"--quiet-before-request", "50"},
     Command::Write,
     0,
     Out::Written,
     "",
     64,
     Floor(65),
     Floor(65) * 1.6},
    {"QuietBeforeRequest50Dump",
     {"--quiet-before-request", "50"},
     Command::Dump,
     0,
     Out::Dump,
     "",
     0,
     Floor(17),
     Floor(17) * 1.6},
};

// Every case once more, with the fast link and its own outcome.
std::vector<FaultCase> FastCases() {
    std::vector<FaultCase> cases;
    for (FaultCase c : kCases) {
        c.name += "Fast";
        c.fastLink = true;
        if (c.fast) {
            c.status = c.fast->status;
            c.out = c.fast->out;
            c.err = c.fast->err;
            c.cardBlocks = c.fast->cardBlocks;
        }
        c.floorSeconds = std::max(c.floorSeconds, c.fastFloorSeconds);
        cases.push_back(c);
    }
    return cases;
}

class FaultMatrix : public ::testing::TestWithParam<FaultCase>, protected test::ScratchDir {};

TEST_P(FaultMatrix, EndsInTimeWithTheMessageAndTheCardHoldsWhatWasAcknowledged) {
    const FaultCase& c = GetParam();
    test::Run image = test::ImageOf(kForm);
    ASSERT_EQ(image.status, 0) << image.err;
    ASSERT_EQ(image.out.size(), 256u);
    if (c.command == Command::Dump) {
        std::ofstream(Card(), std::ios::binary) << image.out;
    }

    SimProcess sim(With({"--card", Card()}, c.sim));
    ASSERT_FALSE(sim.Device().empty());
    const std::vector<std::pair<std::string, std::string>> env = {{"ICTAG_PORTS", sim.Device()},
                                                                  {"ICTAG_FAST", c.fastLink ? "1" : "0"}};
    const auto start = std::chrono::steady_clock::now();
    test::Run run = c.command == Command::Write ? RunProgram(kIctag, With({"write"}, kForm), env, 60)
                                                : RunProgram(kIctag, {"dump"}, env, 60);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.err, c.err);
    EXPECT_LE(seconds, c.floorSeconds + 10.0) << "longer than its time-outs allow";
    switch (c.out) {
        case Out::Nothing:
            EXPECT_EQ(run.out, "");
            break;
        case Out::Written:
            EXPECT_EQ(run.out, test::WrittenLine());
            break;
        case Out::Dump: {
            test::Run dump = test::ImageOf(kForm, "dump");
            EXPECT_EQ(run.out, dump.out);
            break;
        }
    }

    EXPECT_EQ(sim.Stop(SIGTERM), 0) << "the simulated reader did not end cleanly";
    if (c.command == Command::Dump) {
        EXPECT_EQ(ReadFile(Card()), image.out) << "a dump changed the card";
    } else if (c.cardBlocks < 0) {
        EXPECT_FALSE(std::filesystem::exists(Card())) << "a block was taken";
    } else {
        const std::string card = ReadFile(Card());
        ASSERT_EQ(card.size(), 256u);
        test::ExpectCardHolds(card, image.out, c.cardBlocks);
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultMatrix, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FaultCase>& info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(FastLink, FaultMatrix, ::testing::ValuesIn(FastCases()),
                         [](const ::testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

}  // namespace
}  // namespace ictag
