// Reader discovery and the handshake, as transcripts of the serial line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ControlIds.h"
#include "reader/ReaderDiscovery.h"
#include "support/FakeLine.h"
#include "support/OpenLine.h"
#include "support/ScriptedOperator.h"

namespace ictag {
namespace {

using test::Ack;
using test::FakeLine;
using test::Frame;
using test::Hex;
using test::kEmptyAckHex;

// Each request is spelled out in full, so its framing is fixed here by hand. The fourth byte
// counts the data bytes (two: F0 00), and the byte before the final 0D is the low byte of the sum
// of all bytes before it: 02+00+4F+02+F0+00+03 = 146 hex, hence 46. A changed data byte needs a
// new sum, and a changed length needs both.
constexpr const char* kDeviceInfo = "02 00 4F 02 F0 00 03 46 0D";
constexpr const char* kF2 = "02 00 4F 02 F2 00 03 48 0D";
constexpr const char* k7F = "02 00 7F 01 01 03 86 0D";

// Firmware 01 02, date 20 04 01, then the customer ID.
std::string DeviceInfoReply(const std::string& customerId) { return Ack("F0 01 02 20 04 01 " + customerId); }
// The customer ID that the reader just reported is sent back to it, so a script must use the same
// ID here as in its device-info reply.
std::string CustomerIdRequestWith(const std::string& customerId) { return Frame(0x4F, "F1 00 " + customerId); }

// A reader that answers all four requests of a handshake.
void AnsweringReader(FakeLine& line, const std::string& customerId = "0A 1B") {
    // Expectations carry no port name; they are consumed in the order they were scripted. A test
    // with several ports must therefore script them in the order in which discovery tries them.
    line.Expect(kDeviceInfo).Reply(DeviceInfoReply(customerId));
    line.Expect(CustomerIdRequestWith(customerId)).Reply(kEmptyAckHex);
    // This step accepts any acknowledgement, while the next one insists on an empty one;
    // LaterFailuresCloseThePortButKeepTheCustomerId shows both.
    line.Expect(kF2).Reply(kEmptyAckHex);
    line.Expect(k7F).Reply(kEmptyAckHex);
}

// The line, the reader's state and the operator that a discovery runs on.
struct Rig : test::LinkRig {
    // Kept outside the discovery, so a test can still read the customer ID and the retry flag
    // after a failed scan, when Found() is empty.
    ReaderState state;
    // Without a script this operator does not choose Retry, so a scan without a reader ends with
    // one message and ConnectReader() returns false.
    ScriptedOperator op;
};

// Each test gets a fresh rig by inheritance. Tests that loop over cases build a local Rig for each
// case instead, so that no state, script or message carries over. The discovery is a member here
// and is destroyed before the rig objects it was given.
class Discovery : public ::testing::Test, protected Rig {
protected:
    // COM n is /dev/ttyUSB(n-1); none of them exists until a test adds it.
    static std::vector<std::string> Ports(int n = 31) {
        std::vector<std::string> ports;
        for (int i = 0; i < n; ++i) ports.push_back("/dev/ttyUSB" + std::to_string(i));
        return ports;
    }
    // A second call destroys the earlier discovery, so a reference kept from the first one
    // dangles.
    ReaderDiscovery& Make(std::vector<std::string> ports = Ports()) {
        discovery = std::make_unique<ReaderDiscovery>(link, state, op, clock, std::move(ports));
        return *discovery;
    }
    // Picks the events that start with "open ", failed attempts included; those carry the reason
    // after a colon. Closes and port settings are left out, so tests can compare the sequence of
    // attempts alone.
    std::vector<std::string> Opens() const {
        std::vector<std::string> opens;
        for (const std::string& e : line.events) {
            if (e.rfind("open ", 0) == 0) opens.push_back(e);
        }
        return opens;
    }

    std::unique_ptr<ReaderDiscovery> discovery;
};

TEST_F(Discovery, ReaderOnCom5AfterFourAbsentPorts) {
    line.AddDevice("/dev/ttyUSB4");
    AnsweringReader(line);
    ReaderDiscovery& d = Make();

    ASSERT_TRUE(d.ConnectReader());
    EXPECT_EQ(Opens(), (std::vector<std::string>{"open /dev/ttyUSB0: no device", "open /dev/ttyUSB1: no device",
                                                 "open /dev/ttyUSB2: no device", "open /dev/ttyUSB3: no device",
                                                 "open /dev/ttyUSB4"}));
    // The port settings are the last two events, parameters before time-outs: after them the port
    // was neither closed nor set up again during the handshake.
    EXPECT_EQ(line.events.back(), "timeouts 200 200 0 0 0");
    EXPECT_EQ(line.events[line.events.size() - 2], "params 19200 8 0 0 0");
    EXPECT_TRUE(line.IsOpen());
    EXPECT_EQ(line.OpenDevice(), "/dev/ttyUSB4");
    EXPECT_EQ(d.Found().comNumber, 5);
    EXPECT_EQ(d.Found().device, "/dev/ttyUSB4");
    EXPECT_EQ(Hex(d.Found().customerId.bytes, 2), "0A 1B");
    EXPECT_STREQ(d.Found().deviceLine, "OSTLVer=0102, OSTLDate=200401, OSTLCID=0A1B");
    EXPECT_EQ(op.texts[IDC_CUSTOMER_ID], "0A1B");
    EXPECT_EQ(op.texts[IDC_DUMP_TEXT], "OSTLVer=0102, OSTLDate=200401, OSTLCID=0A1B");
    EXPECT_TRUE(op.messages.empty());

    // 500 ms wait, three exchanges of one time-out each, 100 ms, the last one.
    EXPECT_EQ(clock.sleeps, (std::vector<unsigned>{500, 100}));
    // The first request leaves after the 500 ms wait and each exchange takes 200 ms: 500, 700,
    // 900. The third ends at 1100, the 100 ms pause moves the last request to 1200, and its own
    // 200 ms end the handshake at 1400.
    EXPECT_EQ(line.RequestTimes(), (std::vector<std::uint64_t>{500, 700, 900, 1200}));
    EXPECT_EQ(clock.NowMs(), 1400u);

    std::vector<int> ports;
    for (const auto& p : op.progress) ports.push_back(p.done);
    // Progress counts the ports as they are tried, absent ones too. Once the reader is found on
    // the fifth, it jumps to the total of 31, which marks the scan as finished.
    EXPECT_EQ(ports, (std::vector<int>{1, 2, 3, 4, 5, 31}));
}

TEST_F(Discovery, CustomerIdGoesIntoTheSecondRequest) {
    line.AddDevice("/dev/ttyUSB0");
    line.Expect(kDeviceInfo).Reply(DeviceInfoReply("12 34"));
    // Written as literal bytes rather than with the helper, so the length and the checksum are
    // checked independently: four data bytes, and a sum of 18F hex, which gives 8F.
    line.Expect("02 00 4F 04 F1 00 12 34 03 8F 0D").Reply(kEmptyAckHex);
    line.Expect(kF2).Reply(kEmptyAckHex);
    line.Expect(k7F).Reply(kEmptyAckHex);
    ASSERT_TRUE(Make().ConnectReader());
    EXPECT_EQ(op.texts[IDC_CUSTOMER_ID], "1234");
}

TEST_F(Discovery, FirstReplyOfTheWrongShapeGivesUpThePortAtOnce) {
    // A valid device-info answer has eight data bytes and begins with F0. The first reply has one
    // byte too many, the second the right length but the wrong first byte.
    for (const std::string& reply : {Ack("F0 01 02 20 04 01 0A 1B 00"),  // data length 9
                                     Ack("F1 01 02 20 04 01 0A 1B")}) {  // sub-command F1
        Rig r;
        r.line.AddDevice("/dev/ttyUSB0");
        r.line.Expect(kDeviceInfo).Reply(reply);  // one attempt only
        ReaderDiscovery d(r.link, r.state, r.op, r.clock, Ports(2));
        EXPECT_FALSE(d.ConnectReader()) << reply;
        EXPECT_EQ(r.line.Requests().size(), 1u) << reply;
        // The ID bytes in a rejected reply must not reach the state. Both bytes are ORed, so the
        // result is 0 only if both are still zero.
        EXPECT_EQ(r.state.customerId.bytes[0] | r.state.customerId.bytes[1], 0) << reply;
        // Unlike silence, a wrong answer does not use the retry, so the next port starts with its
        // full two attempts.
        EXPECT_EQ(r.state.handshakeRetry, 0);
        ASSERT_EQ(r.op.messages.size(), 1u);
    }
}

TEST_F(Discovery, SilentPortGetsTwoAttemptsEachWithItsWait) {
    line.AddDevice("/dev/ttyUSB0");
    line.AddDevice("/dev/ttyUSB1");
    // Two silences use up both attempts on the first port; what follows in the script is then met
    // by the second port.
    line.Expect(kDeviceInfo).Silence();
    line.Expect(kDeviceInfo).Silence();
    AnsweringReader(line);
    ASSERT_TRUE(Make().ConnectReader());
    // The second attempt opens the port anew instead of repeating the request on the open one.
    EXPECT_EQ(Opens(), (std::vector<std::string>{"open /dev/ttyUSB0", "open /dev/ttyUSB0", "open /dev/ttyUSB1"}));
    // One 500 ms wait for each of the three opens, then the 100 ms pause before the last request
    // of the successful handshake.
    EXPECT_EQ(clock.sleeps, (std::vector<unsigned>{500, 500, 500, 100}));
    EXPECT_EQ(line.RequestTimes()[1], 1200u);  // 500 + 200 + 500
    EXPECT_EQ(state.handshakeRetry, 0);
}

// The second attempt's answer clears the retry: a later scan (the reader was
// found again after a hang-up, say) gives a port that is silent once its two
// attempts again.
TEST_F(Discovery, APortSilentOnceThenAnsweringIsFoundAndTheNextScanRetriesAgain) {
    line.AddDevice("/dev/ttyUSB0");
    ReaderDiscovery& d = Make(Ports(1));
    for (int scan = 1; scan <= 2; ++scan) {
        // Both records grow across scans, so they are emptied to let each round be compared with
        // the same expected lists.
        line.events.clear();
        clock.sleeps.clear();
        line.Expect(kDeviceInfo).Silence();
        AnsweringReader(line);
        ASSERT_TRUE(d.ConnectReader()) << "scan " << scan;
        EXPECT_EQ(Opens(), (std::vector<std::string>{"open /dev/ttyUSB0", "open /dev/ttyUSB0"})) << "scan " << scan;
        EXPECT_EQ(clock.sleeps, (std::vector<unsigned>{500, 500, 100})) << "scan " << scan;
        EXPECT_TRUE(op.messages.empty()) << "scan " << scan;
        EXPECT_EQ(d.Found().comNumber, 1);
    }
}

TEST_F(Discovery, RetryFlagCarriesIntoTheNextPortWhenThePortCannotBeReopened) {
    // The list gives the outcome of successive opens: the first succeeds, the second finds the
    // device gone.
    line.AddDevice("/dev/ttyUSB0", {FakeLine::Device::Ok, FakeLine::Device::Missing});
    line.AddDevice("/dev/ttyUSB1");  // silent: given up after one attempt
    line.AddDevice("/dev/ttyUSB2");
    // The first silence belongs to ttyUSB0 and sets the retry flag. The reopening fails before the
    // flag is cleared, so the second silence, on ttyUSB1, counts as a second attempt and that port
    // is not opened again. ttyUSB2 then starts afresh.
    line.Expect(kDeviceInfo).Silence();
    line.Expect(kDeviceInfo).Silence();
    AnsweringReader(line);
    ASSERT_TRUE(Make().ConnectReader());
    EXPECT_EQ(Opens(), (std::vector<std::string>{"open /dev/ttyUSB0", "open /dev/ttyUSB0: no device",
                                                 "open /dev/ttyUSB1", "open /dev/ttyUSB2"}));
}

TEST_F(Discovery, LaterFailuresCloseThePortButKeepTheCustomerId) {
    // The lambdas capture nothing and so convert to plain function pointers; each one scripts the
    // line of the rig it is handed.
    struct Case {
        const char* what;
        void (*script)(FakeLine&);
    } cases[] = {
        {"step 9 silent", [](FakeLine& l) { l.Expect(CustomerIdRequestWith("12 34")).Silence(); }},
        {"step 9 refused", [](FakeLine& l) { l.Expect(CustomerIdRequestWith("12 34")).Reply(Frame(0x31, "")); }},
        {"step 10 silent",
         [](FakeLine& l) {
             l.Expect(CustomerIdRequestWith("12 34")).Reply(kEmptyAckHex);
             l.Expect(kF2).Silence();
         }},
        {"step 12 invalid",
         [](FakeLine& l) {
             l.Expect(CustomerIdRequestWith("12 34")).Reply(kEmptyAckHex);
             l.Expect(kF2).Reply(Ack("01"));  // any acknowledgement will do here
             // The checksum is off by one: 02+00+30+00+03 is 35 hex, not 34.
             l.Expect(k7F).Reply("02 00 30 00 03 34 0D");
         }},
        {"step 12 carries data",
         [](FakeLine& l) {
             l.Expect(CustomerIdRequestWith("12 34")).Reply(kEmptyAckHex);
             l.Expect(kF2).Reply(kEmptyAckHex);
             // A well-formed acknowledgement, refused because it carries a data byte where the
             // last step wants none.
             l.Expect(k7F).Reply(Ack("00"));
         }},
    };
    for (const Case& c : cases) {
        Rig r;
        r.line.AddDevice("/dev/ttyUSB0");
        r.line.Expect(kDeviceInfo).Reply(DeviceInfoReply("12 34"));
        c.script(r.line);
        ReaderDiscovery d(r.link, r.state, r.op, r.clock, Ports(1));
        EXPECT_FALSE(d.ConnectReader()) << c.what;
        EXPECT_FALSE(r.line.IsOpen()) << c.what;
        EXPECT_EQ(r.state.customerId.bytes[0], 0x12) << c.what;
        EXPECT_EQ(r.state.customerId.bytes[1], 0x34) << c.what;
        // The request stays in the state as it was built: four bytes of header, four of data and
        // three of trailer make the 11 compared here.
        EXPECT_EQ(Hex(r.state.customerIdRequest, 11), "02 00 4F 04 F1 00 12 34 03 8F 0D") << c.what;
        // The two texts are set at different times: the device line as soon as the first reply is
        // read, the customer ID only after the whole handshake. A late failure thus leaves the
        // first without the second.
        EXPECT_EQ(r.op.texts.count(IDC_CUSTOMER_ID), 0u) << c.what;
        EXPECT_EQ(r.op.texts[IDC_DUMP_TEXT], "OSTLVer=0102, OSTLDate=200401, OSTLCID=1234") << c.what;
        EXPECT_EQ(d.Found().comNumber, 0) << c.what;
        EXPECT_STREQ(d.Found().deviceLine, "") << c.what;
    }
}

TEST_F(Discovery, WhatIsFoundIsThePortKeptNotAnEarlierPortThatFailedLater) {
    line.AddDevice("/dev/ttyUSB0");
    line.AddDevice("/dev/ttyUSB1");
    line.Expect(kDeviceInfo).Reply(DeviceInfoReply("12 34"));
    // The first port has already delivered its ID and device line when it fails, so leftovers of
    // 12 34 would show up in the checks below.
    line.Expect(CustomerIdRequestWith("12 34")).Silence();
    AnsweringReader(line, "0A 1B");
    ReaderDiscovery& d = Make();
    ASSERT_TRUE(d.ConnectReader());
    EXPECT_EQ(d.Found().comNumber, 2);
    EXPECT_EQ(d.Found().device, "/dev/ttyUSB1");
    EXPECT_EQ(Hex(d.Found().customerId.bytes, 2), "0A 1B");
    EXPECT_STREQ(d.Found().deviceLine, "OSTLVer=0102, OSTLDate=200401, OSTLCID=0A1B");
}

TEST_F(Discovery, NoPortsAtAllThenRetryScansAgainFromCom1) {
    // The operator plugs the reader into COM2 and presses Retry.
    op.onMessage = [this](const std::string&, Buttons, Answer& answer) {
        // The device and its script are added while ConnectReader() is still waiting for the
        // answer, so the first round cannot see them.
        line.AddDevice("/dev/ttyUSB1");
        AnsweringReader(line);
        answer = Answer::Retry;
        return true;
    };
    ASSERT_TRUE(Make().ConnectReader());
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0].text, kNoReaderMessage);
    EXPECT_EQ(op.messages[0].buttons, Buttons::RetryCancel);
    const auto opens = Opens();
    ASSERT_EQ(opens.size(), 33u);  // 31 failed opens, then COM1 and COM2 again
    EXPECT_EQ(opens[31], "open /dev/ttyUSB0: no device");
    EXPECT_EQ(opens[32], "open /dev/ttyUSB1");
    EXPECT_EQ(discovery->Found().comNumber, 2);
}

TEST_F(Discovery, TheDeviceListIsReadAfreshForEveryRound) {
    // No serial device at all until the operator plugs the reader in: it
    // shows up as a new device, which becomes COM1 of the next round.
    std::vector<std::string> devices;
    // Counts how often the list is requested: once for the empty first round and once after Retry.
    int asked = 0;
    op.onMessage = [&](const std::string&, Buttons, Answer& answer) {
        devices = {"/dev/ttyUSB0"};
        line.AddDevice("/dev/ttyUSB0");
        AnsweringReader(line);
        answer = Answer::Retry;
        return true;
    };
    // Built directly, since Make() takes a fixed list and this test needs a source that can answer
    // differently each time.
    discovery = std::make_unique<ReaderDiscovery>(link, state, op, clock, PortSource([&] {
                                                      ++asked;
                                                      return devices;
                                                  }));
    ASSERT_TRUE(discovery->ConnectReader());
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(Opens(), std::vector<std::string>{"open /dev/ttyUSB0"});
    EXPECT_EQ(discovery->Found().device, "/dev/ttyUSB0");
}

TEST_F(Discovery, CancelEndsTheScanAndAnEmptyEntryIsNoDevice) {
    op.Script({Answer::Retry, Answer::Cancel});
    EXPECT_FALSE(Make({"", "", "/dev/ttyUSB9"}).ConnectReader());
    EXPECT_EQ(op.messages.size(), 2u);
    // The two empty entries cause no open attempt, so each of the two rounds tries just the third
    // entry.
    EXPECT_EQ(Opens(), (std::vector<std::string>{"open /dev/ttyUSB9: no device", "open /dev/ttyUSB9: no device"}));
}

TEST_F(Discovery, PortsThatCannotBeUsedAreSkippedAndEachIsNamedOnceWithWhy) {
    line.AddDevice("/dev/ttyUSB0", FakeLine::Device::Permission);
    // The first field is the device behind the path. Two paths with the same one are reported
    // once, under the path that came first in the list.
    line.SetOpenDetail("/dev/ttyUSB0", {"/dev/ttyUSB0", "root", "dialout"});
    line.AddDevice("/dev/reader", FakeLine::Device::Permission);  // a link to ttyUSB0: the same device
    line.SetOpenDetail("/dev/reader", {"/dev/ttyUSB0", "root", "dialout"});
    line.AddDevice("/dev/ttyACM0", FakeLine::Device::Permission);
    line.SetOpenDetail("/dev/ttyACM0", {"/dev/ttyACM0", "alice", "plugdev"});
    line.AddDevice("/dev/ttyUSB1", FakeLine::Device::Busy);
    // The fourth field is the process that holds the port. It appears in the message when known;
    // ttyUSB2 has no detail and gets the same line without a PID.
    line.SetOpenDetail("/dev/ttyUSB1", {"/dev/ttyUSB1", "", "", 4242});
    line.AddDevice("/dev/ttyUSB2", FakeLine::Device::Busy);
    line.AddDevice("/dev/ttyS0", FakeLine::Device::Console);
    line.AddDevice("/dev/tty", FakeLine::Device::OwnTerminal);
    // Skipped without a line of its own, so the eight entries below yield six reasons: this one is
    // silent and /dev/reader is merged with ttyUSB0.
    line.AddDevice("/dev/ttyUSB3", FakeLine::Device::Unconfigurable);
    EXPECT_FALSE(Make({"/dev/ttyUSB0", "/dev/reader", "/dev/ttyACM0", "/dev/ttyUSB1", "/dev/ttyUSB2", "/dev/ttyS0",
                       "/dev/tty", "/dev/ttyUSB3"})
                     .ConnectReader());
    // Not one byte was sent to a port that had been ruled out.
    EXPECT_TRUE(line.written.empty());
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0].text,
              std::string(kNoReaderMessage) +
                  "\n（/dev/ttyUSB0 を開く権限がありません。ユーザーを dialout "
                  "グループに追加してください）"
                  "\n（/dev/ttyACM0 を開く権限がありません。所有者は alice、グループは plugdev です）"
                  "\n（/dev/ttyUSB1 は別のプログラムが使用中です（PID 4242））"
                  "\n（/dev/ttyUSB2 は別のプログラムが使用中です）"
                  "\n（/dev/ttyS0 はコンソールなので使用しません）"
                  "\n（/dev/tty はこのプログラムを動かしている端末なので使用しません）");
}

TEST_F(Discovery, EntriesPastCom31AreSaidToBeIgnored) {
    // Entries 32 and 33 lie past the limit. Both are counted as ignored, although the 32nd is
    // empty, and the real device in the 33rd is not opened.
    std::vector<std::string> ports(33);
    ports[32] = "/dev/ttyUSB0";
    line.AddDevice("/dev/ttyUSB0");
    EXPECT_FALSE(Make(ports).ConnectReader());
    EXPECT_TRUE(Opens().empty());
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0].text,
              std::string(kNoReaderMessage) + "\n（COM31 より後に並んだ 2 個のデバイスは無視されます）");
}

// Windows' ports above COM31 come after the 31 entries, named as themselves:
// tried after COM31, in the list's order, each once, and the one found keeps
// its own number. Entries past the 31st that are no such name stay ignored.
TEST_F(Discovery, PortsAboveCom31AreTriedAfterCom31UnderTheirOwnNumber) {
    std::vector<std::string> ports;
    for (int n = 1; n <= 31; ++n) ports.push_back("COM" + std::to_string(n));
    for (const char* high : {"COM32", "COM40", "COM40", "/dev/ttyUSB9", "COM7", "COM41"}) ports.push_back(high);
    line.AddDevice("COM40");
    line.AddDevice("COM41");
    line.AddDevice("COM7");
    // COM7 answers first because it is tried at its regular place among the first 31; its
    // repetition near the end of the list adds no second attempt.
    line.Expect(kDeviceInfo).Reply(Ack("F1 01 02 20 04 01 0A 1B"));  // COM7: no reader
    line.Expect(kDeviceInfo).Reply(Ack("F1 01 02 20 04 01 0A 1B"));  // COM40: not the reader either
    AnsweringReader(line, "12 34");                                  // COM41
    ReaderDiscovery& d = Make(ports);
    ASSERT_TRUE(d.ConnectReader());
    std::vector<std::string> opened;
    for (const std::string& e : Opens()) {
        if (e.find("no device") == std::string::npos) opened.push_back(e);
    }
    EXPECT_EQ(opened, (std::vector<std::string>{"open COM7", "open COM40", "open COM41"}));
    EXPECT_EQ(Opens().size(), 34u);  // COM1..COM31, COM32, COM40 once, COM41
    // The number comes from the name: COM41 is the 37th entry of the list and the 34th port tried.
    EXPECT_EQ(d.Found().comNumber, 41);
    EXPECT_EQ(d.Found().device, "COM41");
    // The total is the 31 regular entries plus three distinct higher ports, COM32, COM40 and
    // COM41.
    EXPECT_EQ(op.progress.back().done, 34);
    EXPECT_EQ(op.progress.back().total, 34);

    // No reader anywhere: the prompt counts only the entries that are no
    // port above COM31 (the device path, and COM7 out of its place).
    Rig r;
    ReaderDiscovery none(r.link, r.state, r.op, r.clock, ports);
    EXPECT_FALSE(none.ConnectReader());
    ASSERT_EQ(r.op.messages.size(), 1u);
    EXPECT_EQ(r.op.messages[0].text,
              std::string(kNoReaderMessage) + "\n（COM31 より後に並んだ 2 個のデバイスは無視されます）");
}

TEST_F(Discovery, ScanningAgainClosesTheConnectedPortFirst) {
    line.AddDevice("/dev/ttyUSB0");
    AnsweringReader(line);
    ReaderDiscovery& d = Make(Ports(1));
    ASSERT_TRUE(d.ConnectReader());
    // Remembers where the second scan's events begin, so that the close can be shown to be the
    // very first of them.
    const std::size_t before = line.events.size();
    line.Expect(kDeviceInfo).Silence();
    line.Expect(kDeviceInfo).Silence();
    EXPECT_FALSE(d.ConnectReader());  // the reader went away; Cancel
    EXPECT_EQ(line.events[before], "close");
    // A failed rescan also clears the result of the earlier success, so callers do not see a
    // reader that is gone.
    EXPECT_EQ(d.Found().comNumber, 0);
    EXPECT_STREQ(d.Found().deviceLine, "");
    EXPECT_EQ(op.texts[IDC_CUSTOMER_ID], "0A1B");  // the old text stays
    EXPECT_FALSE(line.IsOpen());
}

}  // namespace
}  // namespace ictag
