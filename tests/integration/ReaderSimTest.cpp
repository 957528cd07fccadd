// The real serial port against the simulated reader on a pseudo-terminal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "Scratch.h"
#include "ictag/Version.h"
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
    // An ASSERT leaves only this function, not the test that called it.
    ASSERT_EQ(port.Open(device), LineResult::Done) << device;
    ASSERT_EQ(port.SetCommParams(19200, 8, 0, 0, 0), LineResult::Done);
    ASSERT_EQ(port.SetTimeouts(200, 200, 0, 0, 0), LineResult::Done);
}

// The ID of the card on the simulated reader, from a card poll.
void PollCardId(ReaderLink& link, std::uint8_t (&id)[8]) {
    std::uint8_t reply[kReplyCapacity];
    ASSERT_EQ(link.ExchangeFrame(ReroPollRequest, reply), 10);
    // The ID is the eight bytes from offset 6; the block reads and writes of the tests are
    // addressed with it.
    std::memcpy(id, reply + 6, 8);
}

// Each test gets its own fixture and so its own directory. It is removed after the test's body,
// when the simulators declared there have already been stopped.
class ReaderSim : public ::testing::Test, protected test::ScratchDir {};

TEST_F(ReaderSim, EveryByteValuePassesUntranslatedBothWays) {
    const std::string card = Card();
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
            // Block 63 carries 252 to 255, so the casts cut nothing off.
            const std::uint8_t data[4] = {
                static_cast<std::uint8_t>(4 * block), static_cast<std::uint8_t>(4 * block + 1),
                static_cast<std::uint8_t>(4 * block + 2), static_cast<std::uint8_t>(4 * block + 3)};
            ASSERT_EQ(link.WriteBlock(data, block, id), 1) << "block " << block;
        }
        // ... and comes back.
        for (int first = 0; first < 64; first += 4) {
            ASSERT_EQ(link.ReadBlocks(reply, first, 4, id), 1) << "blocks from " << first;
            // The data starts at offset 5 of the reply. For first = 8 and i = 3 the value is 35,
            // the last byte of block 8.
            for (int i = 0; i < 16; ++i) ASSERT_EQ(reply[5 + i], 4 * first + i) << "byte " << 4 * first + i;
        }
    }
    // The end of the scope above has closed the port and stopped the simulator, so this is the
    // file as the simulator left it.
    const std::string saved = test::ReadFile(card);
    ASSERT_EQ(saved.size(), 256u);
    // Without the cast a signed char would turn 0x80 into -128 and the comparison would fail from
    // byte 128 on.
    for (int i = 0; i < 256; ++i) ASSERT_EQ(static_cast<std::uint8_t>(saved[i]), i);
}

TEST_F(ReaderSim, ASecondOpenOfAPortInUseIsRefusedUntilItIsClosed) {
    SimProcess sim;
    ASSERT_FALSE(sim.Device().empty());
    CSerialCom first, second;
    ASSERT_EQ(first.Open(sim.Device()), LineResult::Done);
    EXPECT_NE(second.Open(sim.Device()), LineResult::Done);
    // The reason matters as well as the refusal: the port is there but taken, which is not the
    // same as a device that cannot be opened.
    EXPECT_EQ(second.LastOpenError(), OpenError::Busy);
    EXPECT_FALSE(second.IsOpen());
    first.Close();
    // A second Close on a closed port must do no harm: the other object can still open the device.
    first.Close();
    EXPECT_EQ(second.Open(sim.Device()), LineResult::Done);
}

TEST_F(ReaderSim, AReadWithNothingComingGivesUpAfterAbout200ms) {
    SimProcess sim;
    ASSERT_FALSE(sim.Device().empty());
    CSerialCom port;
    OpenLikeDiscovery(port, sim.Device());
    // A value other than 0, so that the check below shows that a failed read clears the byte
    // rather than leaving it alone.
    std::uint8_t byte = 0x77;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_NE(port.ReadByte(byte), LineResult::Done);
    const long long ms = ElapsedMs(start);
    EXPECT_EQ(byte, 0);
    // OpenLikeDiscovery set 200 ms. The bounds allow 50 ms less and 400 ms more, so a read that
    // returns at once fails as surely as one that hangs.
    EXPECT_GE(ms, 150);
    EXPECT_LE(ms, 600);
}

TEST_F(ReaderSim, AHangUpIsAFailedReadAndWriteNotAStreamOfBytes) {
    // The line goes at block 2, so blocks 0 and 1 are still acknowledged with 1 and block 2 is the
    // first to give 0.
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
        EXPECT_NE(port.ReadByte(byte), LineResult::Done);
        EXPECT_EQ(byte, 0);
    }
    EXPECT_LT(ElapsedMs(start), 2000);  // 20 time-outs would be 4 s: reads end at once
    // Writing to the dead line has to fail too, as an ordinary result, and the port can still be
    // closed after it.
    EXPECT_EQ(link.WriteBlock(data, 3, id), 0);
    port.Close();
}

TEST_F(ReaderSim, StopsCleanlyOnSigtermOrSigintAndRemovesItsLink) {
    // Every round starts its own simulator under the same link name, so the second also shows that
    // the name can be used again.
    for (int signal : {SIGTERM, SIGINT}) {
        const std::string link = dir_ + "/reader";
        SimProcess sim({"--link", link});
        ASSERT_FALSE(sim.Device().empty());
        EXPECT_EQ(std::filesystem::read_symlink(link).string(), sim.Device());
        CSerialCom port;
        OpenLikeDiscovery(port, link);  // the link works as the device's name
        // 0 means that the simulator caught the signal and exited by itself; Stop gives -1 for a
        // process that the signal killed. The port is still open on this side meanwhile.
        EXPECT_EQ(sim.Stop(signal), 0);
        // symlink_status looks at the link itself. A plain exists() follows it, and with the
        // terminal gone it would report a link left behind as missing.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
    }
}

TEST_F(ReaderSim, RefusesAtStartACardFileItCouldNotLoadOrSave) {
    namespace fs = std::filesystem;
    const std::string card = Card();
    // `make` puts the obstacle in place just before the run, `path` is what the simulator is
    // given, and `said` is a part of the message that it must print.
    struct Case {
        const char* what;
        std::function<void()> make;
        std::string path;
        std::string said;
    } cases[] = {
        {"read-only",
         [&] {
             // The size is right, so only the missing write permission can be the reason for the
             // refusal.
             std::ofstream(card) << std::string(256, 'A');
             fs::permissions(card, fs::perms::owner_read);
         },
         card, "is read-only"},
        {"wrong size", [&] { std::ofstream(card) << std::string(1000, 'A'); }, card,
         "holds 1000 bytes, a card holds 256"},
        {"missing directory", [] {}, dir_ + "/no/card.bin", "its directory " + dir_ + "/no does not exist"},
        {"FIFO", [&] { mkfifo(card.c_str(), 0600); }, card, "not a regular file"},
        {"directory", [&] { fs::create_directory(card); }, card, "a directory"},
        {"link to nothing", [&] { fs::create_symlink(dir_ + "/gone", card); }, card, "a symbolic link to nothing"},
    };
    for (const Case& c : cases) {
        // Clears what the case before left, be it a file, a FIFO or a directory. Of a symbolic
        // link it removes the link, and it accepts that nothing is there.
        fs::remove_all(card);
        c.make();
        // A simulator that accepted the card would keep running; after 10 s it is killed and its
        // status of -1 fails the check.
        const test::Run run = test::RunProgram(ICTAG_SIM_PATH, {"--card", c.path}, {}, 10);
        EXPECT_EQ(run.status, 2) << c.what;
        EXPECT_EQ(run.out, "") << c.what;  // refused before a terminal is offered
        EXPECT_NE(run.err.find(c.said), std::string::npos) << c.what << ": " << run.err;
        std::error_code ignored;
        // Gives the owner the rights back that the read-only case took, and adds to the others.
        // The error is dropped because some cases have nothing to change: with the missing
        // directory there is no card file at all.
        fs::permissions(card, fs::perms::owner_all, fs::perm_options::add | fs::perm_options::nofollow, ignored);
    }
}

TEST_F(ReaderSim, AnswersVersionAndNamesTheWrongItemOfAUsageError) {
    const std::string tryHelp = "Try 'ictag-reader-sim --help'\n";
    // Both streams are compared in full, so an extra line fails the test. In the case with '-x' a
    // valid option and its value come first, and the message has to name the later item.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out, err;
    } cases[] = {
        {{"--version"}, 0, std::string("ictag-reader-sim ") + kProgramVersion + "\n" + kVersionNotice, ""},
        {{"--frobnicate"}, 2, "", "ictag-reader-sim: unknown option '--frobnicate'\n" + tryHelp},
        {{"--customer-id", "0A1B", "-x"}, 2, "", "ictag-reader-sim: unknown option '-x'\n" + tryHelp},
        {{"--baud", "12"}, 2, "", "ictag-reader-sim: bad or missing value for '--baud'\n" + tryHelp},
        {{"--split-at-block", "10"},
         2,
         "",
         "ictag-reader-sim: bad or missing value for '--split-at-block'\n" + tryHelp},
    };
    for (const Case& c : cases) {
        const test::Run run = test::RunProgram(ICTAG_SIM_PATH, c.args, {}, 10);
        EXPECT_EQ(run.status, c.status) << c.args[0];
        EXPECT_EQ(run.out, c.out) << c.args[0];
        EXPECT_EQ(run.err, c.err) << c.args[0];
    }
}

TEST_F(ReaderSim, RefusesAStackItCannotLay) {
    struct Case {
        std::vector<std::string> args;
        std::string said;
    } cases[] = {
        {{"--stack", "0"}, "bad or missing value for '--stack'"},
        {{"--stack", "10001"}, "bad or missing value for '--stack'"},
        {{"--stack", "3", "--cards", "1111111111111111"}, "--cards and --stack do not go together"},
        {{"--stack", "3", "--card", Card()}, "--stack and --card do not go together"},
        {{"--take-off-after", "0"}, "bad or missing value for '--take-off-after'"},
        {{"--card-dir", dir_}, "--card-dir goes with --cards or --stack"},
    };
    for (const Case& c : cases) {
        // Names the case in each failure by its message, since several cases begin with the same
        // option and args[0] would not tell them apart.
        SCOPED_TRACE(c.said);
        const test::Run run = test::RunProgram(ICTAG_SIM_PATH, c.args, {}, 10);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        // rfind from position 0 can match only at the start, so this asks whether the text begins
        // with the message; what follows it is left open.
        EXPECT_EQ(run.err.rfind("ictag-reader-sim: " + c.said, 0), 0u) << run.err;
    }
}

TEST_F(ReaderSim, ACardFileBehindALinkIsSavedInPlace) {
    namespace fs = std::filesystem;
    const std::string target = dir_ + "/memory.bin", link = dir_ + "/card.bin";
    // A blank card of the full 256 bytes. The string is built with its length, so the NULs are all
    // written.
    std::ofstream(target) << std::string(256, '\0');
    fs::create_symlink(target, link);
    {
        SimProcess sim({"--card", link});
        ASSERT_FALSE(sim.Device().empty());
        CSerialCom port;
        OpenLikeDiscovery(port, sim.Device());
        ReaderLink reader(port);
        std::uint8_t id[8];
        ASSERT_NO_FATAL_FAILURE(PollCardId(reader, id));
        const std::uint8_t data[4] = {0xDE, 0xAD, 0xBE, 0xEF};
        ASSERT_EQ(reader.WriteBlock(data, 0, id), 1);
    }
    // A save that renamed a new file over the given path would put a regular file in the link's
    // place and leave the target with its zeros. This check and the one on the target's bytes
    // catch both.
    EXPECT_TRUE(fs::is_symlink(link));
    const std::string bytes = test::ReadFile(target);
    EXPECT_EQ(bytes.substr(0, 4), "\xDE\xAD\xBE\xEF");
}

TEST_F(ReaderSim, ASecondSimulatorRefusesALinkALiveOneHolds) {
    const std::string link = dir_ + "/reader";
    // Stays alive to the end of the test, so the link is in use while the second simulator runs
    // and is refused.
    SimProcess first({"--link", link});
    ASSERT_FALSE(first.Device().empty());
    const test::Run second = test::RunProgram(ICTAG_SIM_PATH, {"--link", link}, {}, 10);
    EXPECT_EQ(second.status, 2);
    EXPECT_NE(second.err.find("held by another simulated reader"), std::string::npos) << second.err;
    EXPECT_EQ(std::filesystem::read_symlink(link).string(), first.Device());  // left as it was
}

TEST_F(ReaderSim, PacedAt19200BaudWithAWorkingTime) {
    // A read of 4 blocks: 19 bytes out, 24 back, 43 bytes of 10 bits at
    // 19200 baud is 22 ms; the reader works 30 ms.
    SimProcess sim({"--baud", "19200", "--reply-delay", "30"});
    ASSERT_FALSE(sim.Device().empty());
    CSerialCom port;
    OpenLikeDiscovery(port, sim.Device());
    // Replaces the 200 ms from OpenLikeDiscovery, so that the delayed first byte does not run into
    // the time-out.
    ASSERT_EQ(port.SetTimeouts(200, 1000, 0, 0, 0), LineResult::Done);  // wait for the first byte as long as it takes
    ReaderLink link(port);
    std::uint8_t id[8];
    ASSERT_NO_FATAL_FAILURE(PollCardId(link, id));
    std::uint8_t request[kBlockReadFrameSize];
    // The frame is built and sent by hand instead of through ReadBlocks, which would return only
    // after the exchange and hide when the first byte of the reply came.
    BuildBlockReadFrame(0, 4, id, request);
    const auto start = std::chrono::steady_clock::now();
    for (std::uint8_t b : request) ASSERT_EQ(port.WriteByte(b), LineResult::Done);
    std::uint8_t byte = 0;
    ASSERT_EQ(port.ReadByte(byte), LineResult::Done);
    const long long first = ElapsedMs(start);
    // The first of the 24 bytes has been read above, so 23 are left, and the last of them marks
    // the end of the reply.
    for (int i = 1; i < 24; ++i) ASSERT_EQ(port.ReadByte(byte), LineResult::Done);
    const long long last = ElapsedMs(start);
    // 19 bytes of 10 bits take 9.9 ms, counted as 10, and the 24 of the reply 12.5 ms, counted as
    // 12. With 40 ms of slack the first byte is due from 40 to under 80 ms and the last from 52 to
    // under 92 ms.
    EXPECT_GE(first, 10 + 30);  // the request's wire time and the working time...
    EXPECT_LT(first, 10 + 30 + 40);
    EXPECT_GE(last, 10 + 30 + 12);  // ...then the reply's own
    EXPECT_LT(last, 10 + 30 + 12 + 40);
}

}  // namespace
}  // namespace ictag
