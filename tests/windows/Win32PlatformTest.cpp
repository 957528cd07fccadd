// The Win32 platform layer under Wine.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "reader/PortList.h"
#include "reader/win32/ComDeviceName.h"

namespace ictag {
namespace {

// COM1 to COM31 always, then the ports above COM31 that Windows lists, in
// number order: the tests' Wine maps COM40 (scripts/wine-env).
TEST(Win32Ports, TheMachineHasCom1ToCom31ThenTheListedPortsAbove) {
    const std::vector<std::string> ports = PlatformSerialPorts();
    ASSERT_GT(ports.size(), 31u);
    for (int n = 1; n <= 31; ++n) EXPECT_EQ(ports[n - 1], "COM" + std::to_string(n));
    int last = 31;
    for (std::size_t i = 31; i < ports.size(); ++i) {
        const int n = std::stoi(ports[i].substr(3));
        EXPECT_GT(n, last) << ports[i];
        last = n;
    }
    EXPECT_NE(std::find(ports.begin() + 31, ports.end(), "COM40"), ports.end());
}

TEST(Win32SerialCom, PortNamesBecomeDeviceNames) {
    EXPECT_EQ(ComDeviceName("COM12"), L"\\\\.\\COM12");
    EXPECT_EQ(ComDeviceName("COM1"), L"\\\\.\\COM1");
    // A name that already has the device prefix must come back as it is, not with a second one.
    EXPECT_EQ(ComDeviceName("\\\\.\\COM3"), L"\\\\.\\COM3");
}

}  // namespace
}  // namespace ictag
