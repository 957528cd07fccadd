// `ictag scan` against the simulated reader, with real ports and real time.
#include <gtest/gtest.h>

#include "Scratch.h"
#include "reader/SerialCom.h"

namespace ictag {
namespace {

using test::kIctag;
using test::RunProgram;
using test::SimProcess;

TEST(Scan, FindsTheSimulatedReaderOnCom5WithCom1To4Absent) {
    SimProcess sim({"--customer-id", "0A1B", "--firmware", "0102", "--date", "200401"});
    ASSERT_FALSE(sim.Device().empty());
    const test::Run run = RunProgram(kIctag, {"scan"}, {{"ICTAG_PORTS", "::::" + sim.Device()}});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "port COM5 " + sim.Device() +
                           "\n"
                           "customer-id 0A1B\n"
                           "device OSTLVer=0102, OSTLDate=200401, OSTLCID=0A1B\n");
    EXPECT_EQ(run.err, "");
}

TEST(Scan, PortOptionIsCom1AndWinsOverTheEnvironment) {
    SimProcess sim;
    ASSERT_FALSE(sim.Device().empty());
    const test::Run run = RunProgram(kIctag, {"scan", "--port", sim.Device()}, {{"ICTAG_PORTS", "/dev/ictag-none"}});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')), "port COM1 " + sim.Device());
}

TEST(Scan, NoReaderPrintsTheMessageAndExits3) {
    SimProcess mute({"--never-answer"});  // a port that opens and stays silent
    ASSERT_FALSE(mute.Device().empty());
    // A named path that does not exist is said with its reason.
    for (const auto& [ports, said] :
         {std::pair{std::string("/dev/ictag-none::"), test::NoReaderMissing("/dev/ictag-none")},
          std::pair{mute.Device(), test::kNoReaderLine}}) {
        const test::Run run = RunProgram(kIctag, {"scan"}, {{"ICTAG_PORTS", ports}});
        EXPECT_EQ(run.status, 3) << ports;
        EXPECT_EQ(run.out, "") << ports;
        EXPECT_EQ(run.err, said) << ports;
    }
}

TEST(Scan, APortHeldByAnotherInstanceIsSkipped) {
    SimProcess sim;
    ASSERT_FALSE(sim.Device().empty());
    CSerialCom holder;
    ASSERT_EQ(holder.Open(sim.Device()), 1);
    const test::Run run = RunProgram(kIctag, {"scan", "--port", sim.Device()});
    EXPECT_EQ(run.status, 3);
    holder.Close();
    EXPECT_EQ(RunProgram(kIctag, {"scan", "--port", sim.Device()}).status, 0);
}

TEST(Scan, UsageErrors) {
    EXPECT_EQ(RunProgram(kIctag, {"scan", "--port"}).status, 2);
    EXPECT_EQ(RunProgram(kIctag, {"scan", "--bogus"}).status, 2);
}

}  // namespace
}  // namespace ictag
