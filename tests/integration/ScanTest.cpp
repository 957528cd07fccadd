// `ictag scan` against the simulated reader with real ports: what only the
// real port shows (the in-process cases are in tests/cli).
#include <gtest/gtest.h>

#include "Scratch.h"
#include "reader/SerialCom.h"

namespace ictag {
namespace {

using test::kIctag;
using test::RunProgram;
using test::SimProcess;

TEST(Scan, APortHeldByAnotherInstanceIsSkipped) {
    SimProcess sim;
    ASSERT_FALSE(sim.Device().empty());
    CSerialCom holder;
    ASSERT_EQ(holder.Open(sim.Device()), LineResult::Done);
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
