// The fault matrix: `ictag write` and `ictag dump` against the simulated
// reader on a scripted line in virtual time, each with one fault of the
// reader or of the line. For each: the command ends with the exit status
// and the message the operator is owed, after exactly the time its
// time-outs and the fault's pauses take, having sent exactly so many
// requests, and the card holds exactly the blocks the reader acknowledged.
// Every case runs with the faithful link and with the fast one, and ends the
// same way in both unless its fast outcome says otherwise; the fast link's
// repeats, and the faithful finish and read-back of a card whose replies
// were not one per request, show in its count of requests. Then every case
// once more on both links, with and without --verify: no card is reported
// written that differs from its image.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>

#include "OnLine.h"
#include "rero/TagReading.h"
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
enum class Out { Nothing, Written, WrittenVerified, Dump };

// What the fast link says of a reader whose replies were not one per request.
const std::string kCheckedLine = std::string("note: ") + kCardCheckedNote + "\n";
const std::string kReadsRepeatedLine = std::string("note: ") + kReadsRepeatedNote + "\n";
std::string DiffersLine(int block) {
    return "書き込み後の確認で違いが見つかりました（ブロック" + std::to_string(block) +
           "）。ICカードには書き込んだ内容と異なる内容が残っています。ICカードの位置を確認して、もう一度書き込んで"
           "ください。\n";
}
// A card whose block 11 was lost: the card holds blocks 0 to 10 and from 12
// on, but whose repeat mark is only the first block that differs.
constexpr int kLostBlock11 = -2;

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
     {1025, 7}},
    {"RefusedAtBlock10",
     {"--refuse-at-block", "10"},
     Command::Write,
     3,
     Out::Nothing,
     test::PartialWriteLine(10),
     10,
     {3800, 16},
     {1035, 17}},
    {"RefusedAtBlock63",
     {"--refuse-at-block", "63"},
     Command::Write,
     3,
     Out::Nothing,
     test::PartialWriteLine(63),
     63,
     {14400, 69},
     {1088, 70}},
    {"RefusedAtBlock63Dump",
     {"--refuse-at-block", "63"},
     Command::Dump,
     3,
     Out::Nothing,
     kRetryLimitLine,
     0,
     {5600, 23},
     {2242, 26}},
    {"SilentAtBlock40",
     {"--silent-at-block", "40"},
     Command::Write,
     3,
     Out::Nothing,
     test::PartialWriteLine(40),
     40,
     {9800, 46},
     {1264, 47}},
    {"HangUpMidWrite",
     {"--hangup-at-block", "30"},
     Command::Write,
     3,
     Out::Nothing,
     test::PartialWriteLine(30),
     30,
     {7600, 36},
     {654, 36}},
    {"HangUpMidDump",
     {"--hangup-at-block", "20"},
     Command::Dump,
     3,
     Out::Nothing,
     kRetryLimitLine,
     0,
     {2600, 11},
     {629, 11}},
    {"NoCardWrite", {"--no-card"}, Command::Write, 3, Out::Nothing, kNoCardLine, -1, {1600, 5}, {1024, 6}},
    {"NoCardDump", {"--no-card"}, Command::Dump, 3, Out::Nothing, kNoCardLine, 0, {1600, 5}, {1024, 6}},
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
     {1025, 7}},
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
     {1184, 69}},
    {"Split100MidDump", {"--split-at-block", "8", "100"}, Command::Dump, 0, Out::Dump, "", 0, {4900, 21}, {1136, 21}},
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
     {1387, 70},
     FastOutcome{0, Out::Written, "", 64}},
    {"Split300MidDump", {"--split-at-block", "8", "300"}, Command::Dump, 0, Out::Dump, "", 0, {5300, 22}, {1339, 22}},
    // Bytes after a reply's CR are not looked at. The fast link counts them
    // as no part of a reply one per request: the card is finished the
    // faithful way and read back, a dump's reads are made again so.
    {"TrailingBytesWrite",
     {"--trailing-bytes", "16"},
     Command::Write,
     0,
     Out::Written,
     "",
     64,
     {14400, 69},
     {16520, 85},
     FastOutcome{0, Out::WrittenVerified, kCheckedLine, 64}},
    {"TrailingBytesDump",
     {"--trailing-bytes", "16"},
     Command::Dump,
     0,
     Out::Dump,
     "",
     0,
     {4800, 21},
     {7220, 52},
     FastOutcome{0, Out::Dump, kReadsRepeatedLine, 0}},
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
     {1087, 70},
     FastOutcome{0, Out::Written, "", 64}},
    {"FloodMidDump", {"--flood-at-block", "8", "300"}, Command::Dump, 0, Out::Dump, "", 0, {5000, 22}, {1039, 22}},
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
     {3837, 69}},
    {"PacedDump",
     {"--baud", "19200", "--reply-delay", "30"},
     Command::Dump,
     0,
     Out::Dump,
     "",
     0,
     {5853, 21},
     {1693, 21}},
    {"PacedRefusedAtBlock10",
     {"--baud", "19200", "--reply-delay", "30", "--refuse-at-block", "10"},
     Command::Write,
     3,
     Out::Nothing,
     test::PartialWriteLine(10),
     10,
     {4511, 16},
     {1792, 17}},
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
     {3329, 16}},
    // What only the fast link meets: bytes that come after it has ended a
    // reply, or inside the guard after a whole one. Either tells a reader
    // whose replies are not one per request, and the card is checked as
    // above; a reply they spoil is repeated the faithful way first.
    {"LateBytes5Write",
     {"--late-bytes", "16", "5"},
     Command::Write,
     0,
     Out::Written,
     "",
     64,
     {14745, 69},
     {16945, 85},
     FastOutcome{0, Out::WrittenVerified, kCheckedLine, 64}},
    {"LateBytes25Write",
     {"--late-bytes", "16", "25"},
     Command::Write,
     0,
     Out::Written,
     "",
     64,
     {16125, 69},
     {19224, 86},
     FastOutcome{0, Out::WrittenVerified, kCheckedLine, 64}},
    {"LateBytes25Dump",
     {"--late-bytes", "16", "25"},
     Command::Dump,
     0,
     Out::Dump,
     "",
     0,
     {5325, 21},
     {10314, 53},
     FastOutcome{0, Out::Dump, kReadsRepeatedLine, 0}},
    {"LateBytes150Write",
     {"--late-bytes", "16", "150"},
     Command::Write,
     0,
     Out::Written,
     "",
     64,
     {24750, 69},
     {30373, 88},
     FastOutcome{0, Out::WrittenVerified, kCheckedLine, 64}},
    {"LateBytes150Dump",
     {"--late-bytes", "16", "150"},
     Command::Dump,
     0,
     Out::Dump,
     "",
     0,
     {7950, 21},
     {12888, 46},
     FastOutcome{0, Out::Dump, kReadsRepeatedLine, 0}},
    {"SecondFrame30Write",
     {"--second-frame", "30"},
     Command::Write,
     0,
     Out::Written,
     "",
     64,
     {16470, 69},
     {19644, 86},
     FastOutcome{0, Out::WrittenVerified, kCheckedLine, 64}},
    {"SecondFrame30Dump",
     {"--second-frame", "30"},
     Command::Dump,
     0,
     Out::Dump,
     "",
     0,
     {5430, 21},
     {10569, 53},
     FastOutcome{0, Out::Dump, kReadsRepeatedLine, 0}},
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
    // A reader that sends a block's acknowledgement a second time, D ms
    // later, and hears no request while it does (on the paced line of a
    // real reader). The faithful link's 200 ms of silence take the repeat
    // into its reply. The fast link sees the repeat come too early to be the
    // answer to the next block (5, 30 ms), or late and then, inside the
    // guard widened for it, after the next reply (150 ms): the card is
    // finished the faithful way and read back, which tells a block lost.
    {"RepeatAck5Write",
     {"--baud", "19200", "--reply-delay", "30", "--repeat-ack-from-block", "10", "5"},
     Command::Write,
     0,
     Out::Written,
     "",
     64,
     {18035, 69},
     {19118, 86},
     FastOutcome{0, Out::WrittenVerified, kCheckedLine, 64}},
    {"RepeatAck30Write",
     {"--baud", "19200", "--reply-delay", "30", "--repeat-ack-from-block", "10", "30"},
     Command::Write,
     0,
     Out::Written,
     "",
     64,
     {19385, 69},
     {20468, 86},
     FastOutcome{0, Out::WrittenVerified, kCheckedLine, 64}},
    {"RepeatAck150Write",
     {"--baud", "19200", "--reply-delay", "30", "--repeat-ack-from-block", "10", "150"},
     Command::Write,
     0,
     Out::Written,
     "",
     64,
     {25865, 69},
     {26304, 85},
     FastOutcome{3, Out::Nothing, kCheckedLine + DiffersLine(11), kLostBlock11}},
    {"RepeatReadAck5Dump",
     {"--baud", "19200", "--reply-delay", "30", "--repeat-read-ack-from-block", "16", "5"},
     Command::Dump,
     0,
     Out::Dump,
     "",
     0,
     {6069, 21},
     {7555, 39},
     FastOutcome{0, Out::Dump, kReadsRepeatedLine, 0}},
    {"RepeatReadAck30Dump",
     {"--baud", "19200", "--reply-delay", "30", "--repeat-read-ack-from-block", "16", "30"},
     Command::Dump,
     0,
     Out::Dump,
     "",
     0,
     {6369, 21},
     {8155, 39},
     FastOutcome{0, Out::Dump, kReadsRepeatedLine, 0}},
    // A reader whose bytes come 3 ms apart from block 20 on: the fast link
    // learns the wider gaps and its guard with them.
    {"ByteGap3Write",
     {"--byte-gap-from-block", "20", "3"},
     Command::Write,
     0,
     Out::Written,
     "",
     64,
     {15192, 69},
     {1566, 69}},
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

// `ictag image` of the form; 1234 is the simulated reader's customer ID.
std::string ImageOf(const char* format) {
    const test::Ran image = test::RunIctag(With({"image", "--customer-id", "1234", "--format", format}, kForm));
    EXPECT_EQ(image.status, 0) << image.err;
    return image.out;
}

// A case's command on the simulated reader with its faults, the card in a
// file of its own: blank for a write, the image for a dump.
template <typename Param>
class OnFaultyReader : public ::testing::TestWithParam<Param> {
protected:
    std::string Card() const { return dir_.path + "/card.bin"; }
    // Runs `ictag write FORM` (with `verify`) or `ictag dump`; the image
    // stays in `image`, the reader in `sim`.
    test::Ran Run(const FaultCase& c, bool fast, bool verify = false) {
        image = ImageOf("bin");
        EXPECT_EQ(image.size(), 256u);
        if (c.command == Command::Dump) std::ofstream(Card(), std::ios::binary) << image;
        sim = std::make_unique<test::SimOnLine>(With({"--card", Card()}, c.sim));
        EXPECT_TRUE(sim->started);
        std::vector<std::string> args = {c.command == Command::Write ? "write" : "dump"};
        if (verify) args.push_back("--verify");
        return test::RunIctag(*sim, c.command == Command::Write ? With(args, kForm) : args, fast);
    }
    std::string image;
    std::unique_ptr<test::SimOnLine> sim;

private:
    test::TempDirectory dir_;
};

using FaultMatrix = OnFaultyReader<FaultCase>;

TEST_P(FaultMatrix, EndsInTimeWithTheMessageAndTheCardHoldsWhatWasAcknowledged) {
    const FaultCase& c = GetParam();
    const test::Ran run = Run(c, c.fastLink);
    test::SimOnLine& sim = *this->sim;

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
        case Out::WrittenVerified:
            EXPECT_EQ(run.out, test::WrittenLine(true));
            break;
        case Out::Dump:
            EXPECT_EQ(run.out, ImageOf("dump"));
            break;
    }

    if (c.command == Command::Dump) {
        EXPECT_EQ(ReadFile(Card()), image) << "a dump changed the card";
    } else if (c.cardBlocks == kLostBlock11) {
        const std::string card = ReadFile(Card());
        ASSERT_EQ(card.size(), 256u);
        EXPECT_EQ(card.substr(0, 44), image.substr(0, 44));
        EXPECT_EQ(card.substr(44, 4), std::string(4, '\0')) << "block 11 was not lost";
        EXPECT_EQ(card.substr(48), image.substr(48));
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

// Every case on both links, with and without --verify: whatever the run
// ends with, no card is reported written that differs from its image, and
// no dump printed differs from the card. One line of the table per case.
struct Trial {
    FaultCase fault;
    bool fastLink;
    bool verify;
};

void PrintTo(const Trial& t, std::ostream* os) { *os << t.fault.name; }

std::vector<Trial> Trials() {
    std::vector<Trial> trials;
    for (const FaultCase& c : kCases) {
        for (bool fast : {false, true}) {
            for (bool verify : {false, true}) {
                if (c.command == Command::Dump && verify) continue;  // a dump has no --verify
                trials.push_back({c, fast, verify});
            }
        }
    }
    return trials;
}

using NoCardWrittenWrong = OnFaultyReader<Trial>;

TEST_P(NoCardWrittenWrong, AWrittenCardHoldsItsImageAndADumpTheCard) {
    const Trial& t = GetParam();
    const bool dump = t.fault.command == Command::Dump;
    const test::Ran run = Run(t.fault, t.fastLink, t.verify);

    const std::string card = std::filesystem::exists(Card()) ? ReadFile(Card()) : std::string();
    const bool written = run.out.rfind("written 64 blocks", 0) == 0;
    std::string said = dump      ? (run.status == 0 ? "dump printed" : "no dump")
                       : written ? run.out.substr(0, run.out.size() - 1)
                                 : "not written";
    const bool right = dump ? card == image && (run.status != 0 || run.out == ImageOf("dump"))
                            : !written || card == image;
    // The table row: fault, link, verify, exit status, what was said, the
    // link's note, and whether the card (or the dump) is what was reported.
    const bool noted = run.err.find("note: ") != std::string::npos;
    std::printf("| %s | %s | %s | %d | %s | %s | %s |\n", t.fault.name.c_str(), t.fastLink ? "fast" : "faithful",
                dump       ? "-"
                : t.verify ? "yes"
                           : "no",
                run.status, said.c_str(), noted ? "note" : "", right ? "right" : "WRONG");
    EXPECT_TRUE(right) << run.out << run.err;
    EXPECT_EQ(written, run.status == 0 && !dump);
}

INSTANTIATE_TEST_SUITE_P(EveryFault, NoCardWrittenWrong, ::testing::ValuesIn(Trials()),
                         [](const ::testing::TestParamInfo<Trial>& info) {
                             return info.param.fault.name + (info.param.fastLink ? "Fast" : "Faithful") +
                                    (info.param.verify ? "Verify" : "");
                         });

INSTANTIATE_TEST_SUITE_P(Faults, FaultMatrix, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FaultCase>& info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(FastLink, FaultMatrix, ::testing::ValuesIn(FastCases()),
                         [](const ::testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

}  // namespace
}  // namespace ictag
