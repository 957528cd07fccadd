// The real serial port against the simulated reader on a pseudo-terminal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Processes.h"
#include "reader/ReaderCommands.h"
#include "reader/ReaderLink.h"
#include "reader/SerialCom.h"

namespace ictag {
namespace {

using test::SimProcess;
using Ms = std::chrono::milliseconds;

long long ElapsedMs(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now() - since).count();
}

// Opened and configured as discovery does it.
void OpenLikeDiscovery(CSerialCom& port, const std::string& device) {
    ASSERT_EQ(port.Open(device), 1) << device;
    ASSERT_NE(port.SetCommParams(19200, 8, 0, 0, 0), 0);
    ASSERT_NE(port.SetTimeouts(200, 200, 0, 0, 0), 0);
}

// The ID of the card on the simulated reader, from a card poll.
void PollCardId(ReaderLink& link, std::uint8_t (&id)[8]) {
    std::uint8_t reply[kReplyCapacity];
    ASSERT_EQ(link.ExchangeFrame(ReroPollRequest, reply), 10);
    std::memcpy(id, reply + 6, 8);
}

TEST(ReaderSim, EveryByteValuePassesUntranslatedBothWays) {
    const std::string dir = test::TempDir();
    const std::string card = dir + "/card.bin";
    {
        SimProcess sim({"--card", card});
        ASSERT_FALSE(sim.Device().empty());
        CSerialCom port;
        OpenLikeDiscovery(port, sim.Device());
        ReaderLink link(port);

        std::uint8_t id[8];
        ASSERT_NO_FATAL_FAILURE(PollCardId(link, id));
        std::uint8_t reply[kReplyCapacity];
        // Block n carries the bytes 4n..4n+3: every value from 00 to FF,
        // CR, LF, NUL, XON and XOFF among them, goes to the reader once ...
        for (int block = 0; block < 64; ++block) {
            const std::uint8_t data[4] = {static_cast<std::uint8_t>(4 * block), static_cast<std::uint8_t>(4 * block + 1),
                                          static_cast<std::uint8_t>(4 * block + 2),
                                          static_cast<std::uint8_t>(4 * block + 3)};
            ASSERT_EQ(link.WriteBlock(data, block, id), 1) << "block " << block;
        }
        // ... and comes back.
        for (int first = 0; first < 64; first += 4) {
            ASSERT_EQ(link.ReadBlocks(reply, first, 4, id), 1) << "blocks from " << first;
            for (int i = 0; i < 16; ++i) ASSERT_EQ(reply[5 + i], 4 * first + i) << "byte " << 4 * first + i;
        }
    }
    std::ifstream in(card, std::ios::binary);
    const std::vector<char> saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(saved.size(), 256u);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(static_cast<std::uint8_t>(saved[i]), i);
    std::filesystem::remove_all(dir);
}

TEST(ReaderSim, ASecondOpenOfAPortInUseIsRefusedUntilItIsClosed) {
    SimProcess sim;
    ASSERT_FALSE(sim.Device().empty());
    CSerialCom first, second;
    ASSERT_EQ(first.Open(sim.Device()), 1);
    EXPECT_EQ(second.Open(sim.Device()), 0);
    EXPECT_EQ(second.LastOpenError(), OpenError::Busy);
    EXPECT_FALSE(second.IsOpen());
    first.Close();
    first.Close();
    EXPECT_EQ(second.Open(sim.Device()), 1);
}

TEST(ReaderSim, AReadWithNothingComingGivesUpAfterAbout200ms) {
    SimProcess sim;
    ASSERT_FALSE(sim.Device().empty());
    CSerialCom port;
    OpenLikeDiscovery(port, sim.Device());
    std::uint8_t byte = 0x77;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(port.ReadByte(byte), 0);
    const long long ms = ElapsedMs(start);
    EXPECT_EQ(byte, 0);
    EXPECT_GE(ms, 150);
    EXPECT_LE(ms, 600);
}

TEST(ReaderSim, AHangUpIsAFailedReadAndWriteNotAStreamOfBytes) {
    SimProcess sim({"--hangup-at-block", "2"});
    ASSERT_FALSE(sim.Device().empty());
    CSerialCom port;
    OpenLikeDiscovery(port, sim.Device());
    ReaderLink link(port);
    std::uint8_t id[8];
    ASSERT_NO_FATAL_FAILURE(PollCardId(link, id));
    const std::uint8_t data[4] = {1, 2, 3, 4};
    EXPECT_EQ(link.WriteBlock(data, 0, id), 1);
    EXPECT_EQ(link.WriteBlock(data, 1, id), 1);
    EXPECT_EQ(link.WriteBlock(data, 2, id), 0);  // unplugged while it was sent

    const auto start = std::chrono::steady_clock::now();
    std::uint8_t byte = 0x77;
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(port.ReadByte(byte), 0);
        EXPECT_EQ(byte, 0);
    }
    EXPECT_LT(ElapsedMs(start), 2000);  // 20 time-outs would be 4 s: reads end at once
    EXPECT_EQ(link.WriteBlock(data, 3, id), 0);
    port.Close();
}

TEST(ReaderSim, StopsCleanlyOnSigtermOrSigintAndRemovesItsLink) {
    const std::string dir = test::TempDir();
    for (int signal : {SIGTERM, SIGINT}) {
        const std::string link = dir + "/reader";
        SimProcess sim({"--link", link});
        ASSERT_FALSE(sim.Device().empty());
        EXPECT_EQ(std::filesystem::read_symlink(link).string(), sim.Device());
        CSerialCom port;
        OpenLikeDiscovery(port, link);  // the link works as the device's name
        EXPECT_EQ(sim.Stop(signal), 0);
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace ictag
