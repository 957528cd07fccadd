// The serial port without a device: what it does closed, and what it refuses
// to open. The tests with a real pseudo-terminal are in tests/integration.
#include "reader/SerialCom.h"

#include <gtest/gtest.h>

namespace ictag {
namespace {

TEST(SerialCom, ClosedPortDoesNothingAndFailsEveryOperation) {
    CSerialCom port;
    EXPECT_FALSE(port.IsOpen());
    port.Close();
    port.Close();
    std::uint8_t byte = 0x5A;
    EXPECT_EQ(port.ReadByte(byte), 0);
    EXPECT_EQ(byte, 0);
    EXPECT_EQ(port.WriteByte(0x41), 0);
    EXPECT_EQ(port.SetCommParams(19200, 8, 0, 0, 0), 0);
    EXPECT_EQ(port.SetTimeouts(200, 200, 0, 0, 0), 0);
}

TEST(SerialCom, OpenRefusesWhatIsNotThereOrIsNotATerminal) {
    CSerialCom port;
    EXPECT_EQ(port.Open("/dev/ictag-no-such-port"), 0);
    EXPECT_EQ(port.LastOpenError(), OpenError::NoDevice);
    EXPECT_EQ(port.Open("/dev/null"), 0);  // never send frames to a non-terminal
    EXPECT_FALSE(port.IsOpen());
}

}  // namespace
}  // namespace ictag
