// The scripted line itself: it reports a transcript that went wrong.
#include "support/FakeLine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace ictag {
namespace {

using test::Bytes;
using test::FakeLine;

// "01" differs from the expected 00 at the second byte. "00 4F 7F" completes the request, and then
// 7F is one byte too many.
TEST(FakeLineSelfCheck, ReportsAWrongByteAndAByteNobodyExpected) {
    test::VirtualClock clock;
    for (const char* second : {"01", "00 4F 7F"}) {
        FakeLine line(clock);
        // The errors are wanted here, so they are collected without failing this test.
        line.failTest = false;
        line.AddDevice("/dev/x");
        line.Open("/dev/x");
        line.Expect("02 00 4F");
        line.WriteByte(0x02);
        for (std::uint8_t b : Bytes(second)) line.WriteByte(b);
        ASSERT_EQ(line.errors.size(), 1u) << second;
        // The second digit of the input tells the two cases apart.
        EXPECT_NE(line.errors[0].find(second[0] == '0' && second[1] == '1' ? "written 01, expected 00"
                                                                           : "after the last expected request"),
                  std::string::npos)
            << line.errors[0];
    }
}

}  // namespace
}  // namespace ictag
