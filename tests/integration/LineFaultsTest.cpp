// One real-time smoke test per kind of line fault and link: `ictag` over a
// real pseudo-terminal against the simulated reader with real 200 ms
// windows, where the in-process fault matrix (tests/cli) has the scripted
// line. Each case ends with the exit status and the message of its in-process
// twin, and the card holds what the reader acknowledged.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <ostream>

#include "Scratch.h"
#include "rero/TagReading.h"

namespace ictag {
namespace {

using test::kIctag;
using test::ReadFile;
using test::RunProgram;
using test::SimProcess;
using test::With;

const std::vector<std::string> kForm = {"--url", "http://t.example.jp/D/?CI=[CI]&IDm=[IM][CT]", "--popup",
                                        "障害テスト"};

struct SmokeCase {
    std::string name;
    std::vector<std::string> sim;
    bool fast;
    bool write;  // else dump, of a card that holds the image
    int status;
    std::string err;
    int cardBlocks;  // write: image blocks 0 to cardBlocks-1 on a blank card
};

void PrintTo(const SmokeCase& c, std::ostream* os) { *os << c.name; }

// The pauses keep 100 ms from the 200 ms of silence that end a reply.
const SmokeCase kCases[] = {
    {"Split300Dump", {"--split-at-block", "8", "300"}, false, false, 0, "", 0},
    {"Split300WriteFast", {"--split-at-block", "10", "300"}, true, true, 0, "", 64},
    {"FloodDump", {"--flood-at-block", "8", "300"}, false, false, 0, "", 0},
    {"FloodWriteFast", {"--flood-at-block", "5", "300"}, true, true, 0, "", 64},
    {"LateBytes25DumpFast",
     {"--late-bytes", "16", "25"},
     true,
     false,
     0,
     std::string("note: ") + kReadsRepeatedNote + "\n",
     0},
    {"PacedDump", {"--baud", "19200", "--reply-delay", "30"}, false, false, 0, "", 0},
    {"PacedDumpFast", {"--baud", "19200", "--reply-delay", "30"}, true, false, 0, "", 0},
    {"HangUpMidWrite", {"--hangup-at-block", "30"}, false, true, 3, test::PartialWriteLine(30), 30},
    {"HangUpMidWriteFast", {"--hangup-at-block", "30"}, true, true, 3, test::PartialWriteLine(30), 30},
};

class LineFaults : public ::testing::TestWithParam<SmokeCase>, protected test::ScratchDir {};

TEST_P(LineFaults, EndAsOnTheScriptedLine) {
    const SmokeCase& c = GetParam();
    const test::Run image = test::ImageOf(kForm);
    ASSERT_EQ(image.status, 0) << image.err;
    if (!c.write) std::ofstream(Card(), std::ios::binary) << image.out;

    SimProcess sim(With({"--card", Card()}, c.sim));
    ASSERT_FALSE(sim.Device().empty());
    const std::vector<std::pair<std::string, std::string>> env = {{"ICTAG_PORTS", sim.Device()},
                                                                  {"ICTAG_FAST", c.fast ? "1" : "0"}};
    const test::Run run = RunProgram(kIctag, c.write ? With({"write"}, kForm) : std::vector<std::string>{"dump"}, env);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.err, c.err);
    if (!c.write) {
        EXPECT_EQ(run.out, test::ImageOf(kForm, "dump").out);
    } else {
        EXPECT_EQ(run.out, c.status == 0 ? test::WrittenLine() : "");
    }

    EXPECT_EQ(sim.Stop(SIGTERM), 0) << "the simulated reader did not end cleanly";
    if (!c.write) {
        EXPECT_EQ(ReadFile(Card()), image.out) << "a dump changed the card";
    } else {
        const std::string card = ReadFile(Card());
        ASSERT_EQ(card.size(), 256u);
        test::ExpectCardHolds(card, image.out, c.cardBlocks);
    }
}

INSTANTIATE_TEST_SUITE_P(Smoke, LineFaults, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SmokeCase>& info) { return info.param.name; });

}  // namespace
}  // namespace ictag
