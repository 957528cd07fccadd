// The Win32 platform layer under Wine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reader/PortList.h"
#include "reader/win32/ComDeviceName.h"

namespace ictag {
namespace {

// The list is expected in the order of the numbers: sorted as text it would end with COM9, not
// COM31.
TEST(Win32Ports, TheMachineHasTheNamesCom1ToCom31) {
    const std::vector<std::string> ports = PlatformSerialPorts();
    ASSERT_EQ(ports.size(), 31u);
    EXPECT_EQ(ports.front(), "COM1");
    EXPECT_EQ(ports.back(), "COM31");
}

TEST(Win32SerialCom, PortNamesBecomeDeviceNames) {
    EXPECT_EQ(ComDeviceName("COM12"), L"\\\\.\\COM12");
    EXPECT_EQ(ComDeviceName("COM1"), L"\\\\.\\COM1");
    // A name that already has the device prefix must come back as it is, not with a second one.
    EXPECT_EQ(ComDeviceName("\\\\.\\COM3"), L"\\\\.\\COM3");
}

}  // namespace
}  // namespace ictag
