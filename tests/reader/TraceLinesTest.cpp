// The trace lines that the exchange tests do not reach: a request that is no
// frame, a request byte not written, and a flood dropped while the line
// settles, shown up to kMaxReplyBytes and counted up to the settle's cap.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "reader/LineTrace.h"
#include "reader/ReaderCommands.h"
#include "reader/ReaderLink.h"
#include "support/FakeLine.h"
#include "support/VirtualClock.h"

namespace ictag {
namespace {

using test::FakeLine;

constexpr const char* kPoll = "02 00 78 02 01 00 03 80 0D";

std::string Repeat(const char* hexByte, int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += std::string(i == 0 ? "" : " ") + hexByte;
    return text;
}

std::string ReadBack(std::FILE* file) {
    std::string text;
    std::rewind(file);
    char chunk[4096];
    std::size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, n);
    return text;
}

TEST(TraceLines, InvalidRequestWriteFailureAndALongDrop) {
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    test::VirtualClock clock;
    FakeLine line(clock);
    line.AddDevice("/dev/ttyUSB0");
    line.Open("/dev/ttyUSB0");
    LineTrace trace(out, clock);
    ReaderLink link(line);
    link.SetTrace(&trace);
    std::uint8_t reply[kReplyCapacity];

    std::uint8_t notAFrame[sizeof ReroPollRequest];
    std::memcpy(notAFrame, ReroPollRequest, sizeof notAFrame);
    notAFrame[7] ^= 1;  // its checksum
    EXPECT_EQ(link.ExchangeFrame(notAFrame, reply), -1);

    line.Expect("02 00 78");
    line.FailWriteAt(4);
    EXPECT_EQ(link.ExchangeFrame(ReroPollRequest, reply), -1);

    // A reply of one full exchange, then more than the settle drops before
    // the next request (4096 bytes): the rest runs into that request's reply.
    const int extra = 10;
    line.Expect(kPoll).Reply(Repeat("55", kMaxReplyBytes + 4096 + extra));
    line.Expect(kPoll).Reply("02 00 30 00 03 35 0D");
    EXPECT_EQ(link.ExchangeFrame(ReroPollRequest, reply), -1);
    EXPECT_EQ(link.ExchangeFrame(ReroPollRequest, reply), -1);

    const std::string shown = Repeat("55", kMaxReplyBytes);
    const std::string expected =
        "0 ms > - < - (invalid request)\n"
        "0 ms > 02 00 78 < - (write failed)\n"
        "200 ms > " +
        std::string(kPoll) + " < " + shown + " (256 bytes)\n" + "200 ms ~ " + shown +
        " ... (4096 bytes) (dropped; silence)\n" + "200 ms > " + kPoll + " < " + Repeat("55", extra) +
        " 02 00 30 00 03 35 0D (silence)\n";
    EXPECT_EQ(ReadBack(out), expected);
    std::fclose(out);
}

}  // namespace
}  // namespace ictag
