// The fault matrix: `ictag write` and `ictag dump` against the simulated
// reader on a scripted line in virtual time, each with one fault of the
// reader or of the line. For each: the command ends with the exit status
// and the message the operator is owed, after exactly the time its
// time-outs and the fault's pauses take, having sent exactly so many
// requests, and the card holds exactly the blocks the reader acknowledged.
// Every case runs with the faithful link and with the fast one, and ends the
// same way in both unless its fast outcome says otherwise; the fast link's
// repeats show in its count of requests.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>

#include "OnLine.h"
#include "support/Expected.h"
#include "support/Files.h"

namespace ictag {
namespace {

using test::kNoCardLine;
using test::kNoReaderLine;
using test::kRetryLimitLine;
using test::ReadFile;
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

struct Took {
    std::uint64_t ms;
    std::size_t requests;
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
    // What the run takes with each link: the virtual time from the start to
    // the end of the command (discovery 1.4 s, then one read time-out of
    // 200 ms per exchange on the faithful link, plus the fault's pauses),
    // and the request frames sent (the fast link's repeats among them).
    Took took;
    Took fastTook;
    std::optional<FastOutcome> fast = std::nullopt;
    bool fastLink = false;  // set for the fast run of each case
};

// Shown as its name in test listings.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

const FaultCase kCases[] = {
    // The reader.
    {"SilentReaderWrite", {"--never-answer"}, Command::Write, 3, Out::Nothing, kNoReaderLine, -1, {1400, 2}, {2200, 4}},
    {"SilentReaderDump", {"--never-answer"}, Command::Dump, 3, Out::Nothing, kNoReaderLine, 0, {1400, 2}, {2200, 4}},
    {"RefusedAtBlock0",
     {"--refuse-at-block", "0"},
     Command::Write,
     3,
     Out::Nothing,
     test::PartialWriteLine(0),
     -1,
     {1800, 6},
     {1120, 7}},
    {"RefusedAtBlock10",
     {"--refuse-at-block", "10"},
     Command::Write,
     3,
     Out::Nothing,
     test::PartialWriteLine(10),
     10,
     {3800, 16},
     {1320, 17}},
    {"RefusedAtBlock63",
     {"--refuse-at-block", "63"},
     Command::Write,
     3,
     Out::Nothing,
     test::PartialWriteLine(63),
     63,
     {14400, 69},
     {2380, 70}},
    {"RefusedAtBlock63Dump",
     {"--refuse-at-block", "63"},
     Command::Dump,
     3,
     Out::Nothing,
     kRetryLimitLine,
     0,
     {5600, 23},
     {2660, 26}},
    {"SilentAtBlock40",
     {"--silent-at-block", "40"},
     Command::Write,
     3,
     Out::Nothing,
     test::PartialWriteLine(40),
     40,
     {9800, 46},
     {2100, 47}},
    {"HangUpMidWrite",
     {"--hangup-at-block", "30"},
     Command::Write,
     3,
     Out::Nothing,
     test::PartialWriteLine(30),
     30,
     {7600, 36},
     {1300, 36}},
    {"HangUpMidDump",
     {"--hangup-at-block", "20"},
     Command::Dump,
     3,
     Out::Nothing,
     kRetryLimitLine,
     0,
     {2600, 11},
     {800, 11}},
    {"NoCardWrite", {"--no-card"}, Command::Write, 3, Out::Nothing, kNoCardLine, -1, {1600, 5}, {1100, 6}},
    {"NoCardDump", {"--no-card"}, Command::Dump, 3, Out::Nothing, kNoCardLine, 0, {1600, 5}, {1100, 6}},
    // Another card laid on the reader between the poll and the first block:
    // the blocks carry the first card's ID, and the reader refuses them.
    {"CardChangedAfterPoll",
     {"--card-id-after-poll", "FEDCBA9876543210"},
     Command::Write,
     3,
     Out::Nothing,
     test::PartialWriteLine(0),
     -1,
     {1800, 6},
     {1120, 7}},
    // The line. A pause of 100 ms inside a reply keeps it one reply. The
    // pauses here and the late answer below keep 100 ms from the 200 ms of
    // silence that end a reply (and from the 400 ms after which a failed
    // exchange's settling is over), so that a process the machine holds up
    // for a while still sees the fault it is meant to.
    {"Split100MidWrite",
     {"--split-at-block", "10", "100"},
     Command::Write,
     0,
     Out::Written,
     "",
     64,
     {14500, 69},
     {2080, 69}},
    {"Split100MidDump", {"--split-at-block", "8", "100"}, Command::Dump, 0, Out::Dump, "", 0, {4900, 21}, {1120, 21}},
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
     {3800, 16},
     {2660, 70},
     FastOutcome{0, Out::Written, "", 64}},
    {"Split300MidDump", {"--split-at-block", "8", "300"}, Command::Dump, 0, Out::Dump, "", 0, {5300, 22}, {1700, 22}},
    // Bytes after a reply's CR are not looked at.
    {"TrailingBytesWrite",
     {"--trailing-bytes", "16"},
     Command::Write,
     0,
     Out::Written,
     "",
     64,
     {14400, 69},
     {1980, 69}},
    {"TrailingBytesDump", {"--trailing-bytes", "16"}, Command::Dump, 0, Out::Dump, "", 0, {4800, 21}, {1020, 21}},
    // 300 bytes without a pause: the first 256 are one failed reply, the rest
    // are dropped before the next request.
    {"FloodMidWrite",
     {"--flood-at-block", "5", "300"},
     Command::Write,
     3,
     Out::Nothing,
     test::PartialWriteLine(5),
     5,
     {2600, 11},
     {2360, 70},
     FastOutcome{0, Out::Written, "", 64}},
    {"FloodMidDump", {"--flood-at-block", "8", "300"}, Command::Dump, 0, Out::Dump, "", 0, {5000, 22}, {1400, 22}},
    // A line paced like a UART at 19200 baud and a reader that works 30 ms
    // before each answer: the 200 ms of silence still end each reply whole.
    {"PacedWrite",
     {"--baud", "19200", "--reply-delay", "30"},
     Command::Write,
     0,
     Out::Written,
     "",
     64,
     {17549, 69},
     {5129, 69}},
    {"PacedDump",
     {"--baud", "19200", "--reply-delay", "30"},
     Command::Dump,
     0,
     Out::Dump,
     "",
     0,
     {5853, 21},
     {2073, 21}},
    {"PacedRefusedAtBlock10",
     {"--baud", "19200", "--reply-delay", "30", "--refuse-at-block", "10"},
     Command::Write,
     3,
     Out::Nothing,
     test::PartialWriteLine(10),
     10,
     {4511, 16},
     {2077, 17}},
    // A block that the reader always answers 300 ms late: every attempt at
    // its read fails, and no late answer is taken for a later read.
    {"SlowBlockDump",
     {"--reply-delay-at-block", "20", "300"},
     Command::Dump,
     3,
     Out::Nothing,
     kRetryLimitLine,
     0,
     {3800, 13},
     {3500, 16}},
    // What only the fast link meets: bytes that come after it has ended a
    // reply. Late bytes inside the guard stay in their reply; later ones
    // spoil the next reply, which is then repeated the faithful way.
    {"LateBytes5Write", {"--late-bytes", "16", "5"}, Command::Write, 0, Out::Written, "", 64, {14745, 69}, {2325, 69}},
    {"LateBytes25Write",
     {"--late-bytes", "16", "25"},
     Command::Write,
     0,
     Out::Written,
     "",
     64,
     {16125, 69},
     {17280, 103}},
    {"LateBytes25Dump", {"--late-bytes", "16", "25"}, Command::Dump, 0, Out::Dump, "", 0, {5325, 21}, {5520, 31}},
    {"LateBytes150Write",
     {"--late-bytes", "16", "150"},
     Command::Write,
     0,
     Out::Written,
     "",
     64,
     {24750, 69},
     {25760, 103}},
    {"LateBytes150Dump", {"--late-bytes", "16", "150"}, Command::Dump, 0, Out::Dump, "", 0, {7950, 21}, {8000, 31}},
    {"SecondFrame30Write",
     {"--second-frame", "30"},
     Command::Write,
     0,
     Out::Written,
     "",
     64,
     {16470, 69},
     {17620, 103}},
    {"SecondFrame30Dump", {"--second-frame", "30"}, Command::Dump, 0, Out::Dump, "", 0, {5430, 21}, {5620, 31}},
    // A reader that needs 50 ms of quiet before it listens again ignores a
    // request that follows its reply by the guard time alone.
    {"QuietBeforeRequest50Write",
     {"--quiet-before-request", "50"},
     Command::Write,
     0,
     Out::Written,
     "",
     64,
     {14400, 69},
     {21700, 103}},
    {"QuietBeforeRequest50Dump",
     {"--quiet-before-request", "50"},
     Command::Dump,
     0,
     Out::Dump,
     "",
     0,
     {4800, 21},
     {6820, 31}},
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
        c.took = c.fastTook;
        cases.push_back(c);
    }
    return cases;
}

class FaultMatrix : public ::testing::TestWithParam<FaultCase> {
protected:
    test::TempDirectory dir_;
    std::string Card() const { return dir_.path + "/card.bin"; }
};

// `ictag image` of the form; 1234 is the simulated reader's customer ID.
std::string ImageOf(const char* format) {
    const test::Ran image = test::RunIctag(With({"image", "--customer-id", "1234", "--format", format}, kForm));
    EXPECT_EQ(image.status, 0) << image.err;
    return image.out;
}

TEST_P(FaultMatrix, EndsInTimeWithTheMessageAndTheCardHoldsWhatWasAcknowledged) {
    const FaultCase& c = GetParam();
    const std::string image = ImageOf("bin");
    ASSERT_EQ(image.size(), 256u);
    if (c.command == Command::Dump) std::ofstream(Card(), std::ios::binary) << image;

    test::SimOnLine sim(With({"--card", Card()}, c.sim));
    ASSERT_TRUE(sim.started);
    const test::Ran run = test::RunIctag(
        sim, c.command == Command::Write ? With({"write"}, kForm) : std::vector<std::string>{"dump"}, c.fastLink);

    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(sim.clock.NowMs(), c.took.ms);
    EXPECT_EQ(sim.line.Requests().size(), c.took.requests);
    switch (c.out) {
        case Out::Nothing:
            EXPECT_EQ(run.out, "");
            break;
        case Out::Written:
            EXPECT_EQ(run.out, test::WrittenLine());
            break;
        case Out::Dump:
            EXPECT_EQ(run.out, ImageOf("dump"));
            break;
    }

    if (c.command == Command::Dump) {
        EXPECT_EQ(ReadFile(Card()), image) << "a dump changed the card";
    } else if (c.cardBlocks < 0) {
        EXPECT_FALSE(std::filesystem::exists(Card())) << "a block was taken";
    } else {
        const std::string card = ReadFile(Card());
        ASSERT_EQ(card.size(), 256u);
        const std::size_t taken = static_cast<std::size_t>(kTagBlockSize * c.cardBlocks);
        EXPECT_EQ(card.substr(0, taken), image.substr(0, taken));
        EXPECT_EQ(card.substr(taken), std::string(kTagImageSize - taken, '\0'));
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultMatrix, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FaultCase>& info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(FastLink, FaultMatrix, ::testing::ValuesIn(FastCases()),
                         [](const ::testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

}  // namespace
}  // namespace ictag
