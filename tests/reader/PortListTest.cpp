#include "reader/PortList.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace ictag {
namespace {

namespace fs = std::filesystem;
using Paths = std::vector<std::string>;

TEST(PortList, ColonListWithEmptyEntriesForAbsentPorts) {
    // Four colons make five entries, so the path keeps its position, index 4.
    EXPECT_EQ(ParsePortList("::::/dev/pts/7"), (Paths{"", "", "", "", "/dev/pts/7"}));
    EXPECT_EQ(ParsePortList("/dev/ttyUSB0"), (Paths{"/dev/ttyUSB0"}));
    EXPECT_EQ(ParsePortList("/dev/a:/dev/b:"), (Paths{"/dev/a", "/dev/b", ""}));
    EXPECT_EQ(ParsePortList(""), (Paths{""}));
}

// A fake sysfs: class/tty/<name>/ with a device link and, for ttyS, a type.
class MachinePorts : public ::testing::Test {
protected:
    MachinePorts() {
        char pattern[] = "/tmp/ictag-sysfs-XXXXXX";
        // mkdtemp replaces the XXXXXX in place, which is why pattern is a writable array.
        root = mkdtemp(pattern);
        fs::create_directories(root / "class/tty");
    }
    ~MachinePorts() override { fs::remove_all(root); }
    void Tty(const std::string& name, bool device, int type = -1) {
        const fs::path dir = root / "class/tty" / name;
        fs::create_directories(dir);
        if (device) fs::create_directories(dir / "device");
        // The default of -1 writes no type file, while 0 is written as a real value.
        if (type >= 0) std::ofstream(dir / "type") << type << "\n";
    }
    void Console(const std::string& active) {
        fs::create_directories(root / "class/tty/console");
        std::ofstream(root / "class/tty/console/active") << active << "\n";
    }
    fs::path root;
};

TEST_F(MachinePorts, UsbThenAcmThenRealUartsInNumericOrderWithoutTheConsole) {
    Tty("ttyUSB10", true);
    Tty("ttyUSB2", true);
    Tty("ttyACM0", true);
    Tty("ttyS0", true, 4);  // the console
    Tty("ttyS1", true, 4);
    Tty("ttyS2", true, 0);  // reserved, no UART behind it
    Tty("ttyS3", false);    // no device at all
    Tty("ttyS10", true, 4);
    Tty("tty1", true);     // a virtual terminal
    Tty("ttyUSBx", true);  // not a number
    Console("tty0 ttyS0");
    // 2 comes before 10 here, which sorting the names as text would reverse.
    EXPECT_EQ(ScanMachinePorts(root.string(), "/dev"),
              (Paths{"/dev/ttyUSB2", "/dev/ttyUSB10", "/dev/ttyACM0", "/dev/ttyS1", "/dev/ttyS10"}));
}

TEST_F(MachinePorts, NoSysfsMeansNoPorts) {
    EXPECT_TRUE(ScanMachinePorts((root / "missing").string(), "/dev").empty());
}

TEST(PortList, EnvironmentWinsOverTheMachine) {
    setenv("ICTAG_PORTS", ":/dev/pts/3", 1);
    EXPECT_EQ(PortsFromEnvironmentOrMachine(), (Paths{"", "/dev/pts/3"}));
    // A failed EXPECT_EQ does not end the test, so the variable is still removed and later tests
    // in this process do not inherit it.
    unsetenv("ICTAG_PORTS");
}

// What Windows lists (HKLM\HARDWARE\DEVICEMAP\SERIALCOMM) past COM31: each
// port once, by number, not by the registry's order or as text ("COM100"
// after "COM40"); the first 31 and names that are no COM port stay out.
TEST(PortList, PortsThatWindowsListsPastCom31InNumberOrder) {
    EXPECT_EQ(ComPortsPast31({"COM100", "COM3", "COM40", "COM32", "COM31", "COM40", "COM256", "COM257", "COM040", "COM",
                              "COM4x", "LPT40", "\\Device\\Serial0", ""}),
              (Paths{"COM32", "COM40", "COM100", "COM256"}));
    EXPECT_EQ(ComPortsPast31({}), Paths{});
}

}  // namespace
}  // namespace ictag
