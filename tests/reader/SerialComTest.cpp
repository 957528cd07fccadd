// The serial port: what it does closed, what it refuses to open, and the line
// it sets up on a pseudo-terminal of its own. The tests against the simulated
// reader are in tests/integration.
#include "reader/SerialCom.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace ictag {
namespace {

TEST(SerialCom, OpenRefusesWhatIsNotThereOrIsNotATerminal) {
    CSerialCom port;
    EXPECT_EQ(port.Open("/dev/ictag-no-such-port"), 0);
    EXPECT_EQ(port.LastOpenError(), OpenError::NoDevice);
    EXPECT_EQ(port.Open("/dev/null"), 0);  // never send frames to a non-terminal
    EXPECT_FALSE(port.IsOpen());
}

TEST(SerialCom, SetsUpARaw19200Baud8N1LineAndSendsTheLowByte) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    CSerialCom port;
    ASSERT_EQ(port.Open(ptsname(master)), 1);
    // A parity-checking argument of 2 leaves checking off: bit 0 alone counts.
    EXPECT_NE(port.SetCommParams(19200, 8, 2, 0, 0), 0);
    EXPECT_NE(port.SetTimeouts(200, 200, 0, 0, 0), 0);

    termios t{};
    ASSERT_EQ(tcgetattr(master, &t), 0);  // a pseudo-terminal's two sides share one setting
    EXPECT_EQ(cfgetospeed(&t), B19200);
    EXPECT_EQ(cfgetispeed(&t), B19200);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_NE(t.c_cflag & CLOCAL, 0u);
    EXPECT_NE(t.c_cflag & CREAD, 0u);
    // Nothing translated, nothing swallowed: no CR/LF mapping, no XON/XOFF,
    // no parity marking, no line editing or signals, no output processing.
    EXPECT_EQ(t.c_iflag & (INPCK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | PARMRK | BRKINT), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);

    EXPECT_NE(port.WriteByte(0x141), 0);
    pollfd p{master, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 2000), 1);
    unsigned char got[4] = {};
    EXPECT_EQ(read(master, got, sizeof got), 1);
    EXPECT_EQ(got[0], 0x41);

    port.Close();
    close(master);
}

}  // namespace
}  // namespace ictag
