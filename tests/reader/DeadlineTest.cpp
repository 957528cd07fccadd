// The one count-down of every bounded wait, on the virtual clock.
#include <gtest/gtest.h>

#include "reader/Clock.h"
#include "support/VirtualClock.h"

using namespace ictag;

TEST(Deadline, CountsDownToZeroAndStaysPassedAndANeverOneHasNoLimit) {
    test::VirtualClock clock;
    clock.Advance(1000);
    const Deadline deadline(clock, 200);
    EXPECT_EQ(deadline.LeftMs(), 200u);
    EXPECT_EQ(deadline.PollMs(), 200);
    clock.Advance(199);
    EXPECT_FALSE(deadline.Passed());
    EXPECT_EQ(deadline.PollMs(), 1);
    clock.Advance(1);
    EXPECT_TRUE(deadline.Passed());
    clock.Advance(5000);  // long past: never negative
    EXPECT_EQ(deadline.LeftMs(), 0u);
    EXPECT_EQ(deadline.PollMs(), 0);

    EXPECT_TRUE(Deadline(clock, 0).Passed());  // a wait of nothing is over at once
    // More than poll() can take is its largest wait, not a negative one.
    EXPECT_EQ(Deadline(clock, 0x1'0000'0000u).PollMs(), 0x7FFFFFFF);

    const Deadline never = Deadline::Never(clock);
    clock.Advance(1u << 31);
    EXPECT_FALSE(never.Passed());
    EXPECT_EQ(never.PollMs(), -1);
}
