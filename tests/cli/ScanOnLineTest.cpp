// `ictag scan` in process against the simulated reader on a scripted line.
#include <gtest/gtest.h>

#include "OnLine.h"
#include "support/Expected.h"

namespace ictag {
namespace {

using test::kReaderDevice;
using test::RunIctag;
using test::SimOnLine;

TEST(Scan, FindsTheSimulatedReaderOnCom5WithCom1To4Absent) {
    SimOnLine sim({"--customer-id", "0A1B", "--firmware", "0102", "--date", "200401"});
    ASSERT_TRUE(sim.started);
    const test::Ran run = RunIctag(sim, {"scan"}, false, {{"ICTAG_PORTS", "::::" + kReaderDevice}});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "port COM5 " + kReaderDevice +
                           "\n"
                           "customer-id 0A1B\n"
                           "device OSTLVer=0102, OSTLDate=200401, OSTLCID=0A1B\n");
    EXPECT_EQ(run.err, "");
}

TEST(Scan, PortOptionIsCom1AndWinsOverTheEnvironment) {
    SimOnLine sim;
    const test::Ran run = RunIctag(sim, {"scan", "--port", kReaderDevice}, false, {{"ICTAG_PORTS", "/dev/ictag-none"}});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')), "port COM1 " + kReaderDevice);
}

TEST(Scan, NoReaderPrintsTheMessageAndExits3) {
    // A named path that does not exist is said with its reason.
    for (const auto& [ports, said] :
         {std::pair{std::string("/dev/ictag-none::"), test::NoReaderMissing("/dev/ictag-none")},
          std::pair{kReaderDevice, test::kNoReaderLine}}) {
        SCOPED_TRACE(ports);
        SimOnLine mute({"--never-answer"});  // a port that opens and stays silent
        const test::Ran run = RunIctag(mute, {"scan"}, false, {{"ICTAG_PORTS", ports}});
        EXPECT_EQ(run.status, 3);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, said);
    }
}

}  // namespace
}  // namespace ictag
