// The serial port of this platform (Linux or Windows) while it is closed.
#include <gtest/gtest.h>

#include <cstdint>

#include "reader/SerialCom.h"

namespace ictag {
namespace {

TEST(SerialCom, ClosedPortDoesNothingAndFailsEveryOperation) {
    CSerialCom port;
    EXPECT_FALSE(port.IsOpen());
    port.Close();
    port.Close();
    std::uint8_t byte = 0x5A;
    EXPECT_EQ(port.ReadByte(byte), LineResult::Failed);  // no time-out: there is no port to wait on
    EXPECT_EQ(byte, 0);
    EXPECT_EQ(port.WriteByte(0x41), LineResult::Failed);
    EXPECT_EQ(port.SetCommParams(19200, 8, 0, 0, 0), LineResult::Failed);
    EXPECT_EQ(port.SetTimeouts(200, 200, 0, 0, 0), LineResult::Failed);
}

}  // namespace
}  // namespace ictag
