// CSerialCom on Windows, under Wine, on a COM port with no device and on the
// simulated reader on the port named by $ICTAG_TEST_COM (with_reader.sh puts
// it there), with real time-outs. tests/reader/ClosedPortTest.cpp runs on
// both systems.
#include "reader/SerialCom.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "reader/ReaderCommands.h"

namespace ictag {
namespace {

using Clock = std::chrono::steady_clock;

long MsSince(Clock::time_point start) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// COM30 is redirected to a path where no device is.
TEST(Win32SerialCom, APortWithoutADeviceIsNoDevice) {
    CSerialCom port;
    for (const char* name : {"COM30", ""}) {
        EXPECT_NE(port.Open(name), LineResult::Done) << name;
        EXPECT_EQ(port.LastOpenError(), OpenError::NoDevice) << name;
        EXPECT_FALSE(port.IsOpen()) << name;
    }
}

class Win32SerialComOnReader : public ::testing::Test {
protected:
    void SetUp() override {
        const char* com = std::getenv("ICTAG_TEST_COM");
        if (com == nullptr) GTEST_SKIP() << "ICTAG_TEST_COM names no port with a reader";
        name = com;
        ASSERT_EQ(port.Open(name), LineResult::Done) << name;
        ASSERT_EQ(port.SetCommParams(19200, 8, 0, 0, 0), LineResult::Done);
        ASSERT_EQ(port.SetTimeouts(200, 200, 0, 0, 0), LineResult::Done);
    }
    std::string name;
    CSerialCom port;
};

TEST_F(Win32SerialComOnReader, AnIdleReadGivesUpAfterTheReadTimeout) {
    std::uint8_t byte = 0x55;
    const Clock::time_point start = Clock::now();
    EXPECT_NE(port.ReadByte(byte), LineResult::Done);
    const long ms = MsSince(start);
    EXPECT_EQ(byte, 0);
    EXPECT_GE(ms, 150);
    EXPECT_LE(ms, 1000);
}

// The reader answers only a whole, correct frame: every byte went out as its
// low 8 bits, and the reply comes back byte for byte.
TEST_F(Win32SerialComOnReader, BytesPassUnchangedBothWays) {
    for (std::uint8_t b : DeviceInfoRequest) ASSERT_EQ(port.WriteByte(0x100 | b), LineResult::Done);
    std::vector<std::uint8_t> reply;
    for (std::uint8_t b = 0; port.ReadByte(b) == LineResult::Done;) reply.push_back(b);
    ASSERT_EQ(reply.size(), 15u);
    EXPECT_EQ(std::vector<std::uint8_t>(reply.begin(), reply.begin() + 5),
              (std::vector<std::uint8_t>{0x02, 0x00, 0x30, 0x08, 0xF0}));
    EXPECT_EQ(reply[10], 0x0A);  // the customer ID that with_reader.sh gives
    EXPECT_EQ(reply[11], 0x1B);
    EXPECT_EQ(reply[14], 0x0D);

    // Open closes what this object holds first, and the port opens again.
    EXPECT_EQ(port.Open(name), LineResult::Done);
    port.Close();
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.Open(name), LineResult::Done);
}

// The fast link's reads set their own time-out and the next plain read has
// the port's back; a whole reply left unread is dropped with the input.
TEST_F(Win32SerialComOnReader, AReadWithinItsOwnTimeoutAndTheInputDropped) {
    std::uint8_t byte = 0x55;
    Clock::time_point start = Clock::now();
    EXPECT_EQ(port.ReadByteWithin(byte, 20), LineResult::TimedOut);
    EXPECT_LT(MsSince(start), 150);
    start = Clock::now();
    EXPECT_EQ(port.ReadByteWithin(byte, 0), LineResult::TimedOut);
    EXPECT_LT(MsSince(start), 150);
    start = Clock::now();
    EXPECT_EQ(port.ReadByte(byte), LineResult::TimedOut);
    EXPECT_GE(MsSince(start), 150);

    for (std::uint8_t b : DeviceInfoRequest) ASSERT_EQ(port.WriteByte(b), LineResult::Done);
    ASSERT_EQ(port.ReadByte(byte), LineResult::Done);  // the reply has begun, and is whole soon after
    EXPECT_EQ(byte, 0x02);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    port.DropInput();
    EXPECT_NE(port.ReadByteWithin(byte, 50), LineResult::Done) << "a byte of the dropped reply: " << int(byte);

    // And a reply read the fast way, byte for byte.
    for (std::uint8_t b : DeviceInfoRequest) ASSERT_EQ(port.WriteByte(b), LineResult::Done);
    std::vector<std::uint8_t> reply;
    ASSERT_EQ(port.ReadByte(byte), LineResult::Done);
    reply.push_back(byte);
    while (port.ReadByteWithin(byte, 20) == LineResult::Done) reply.push_back(byte);
    EXPECT_EQ(reply.size(), 15u);
}

}  // namespace
}  // namespace ictag
