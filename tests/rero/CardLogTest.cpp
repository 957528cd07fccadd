// The journal of the cards written: each line's fields, the header once per
// new file, a file of the older shape left alone, and a file that cannot be
// written, which must keep whole lines only.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "rero/CardLog.h"
#include "rero/Sha256.h"
#include "support/Files.h"
#include "support/MemoryLog.h"

namespace ictag {
namespace {

constexpr std::uint8_t kCard[8] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7};
const std::string kHeaderLine = std::string(kUtf8Bom) + kCardLogHeader + "\r\n";

// POSIX zone strings count hours west of UTC, so "JST-9" is nine hours ahead. The setting belongs
// to the whole process and outlasts the test, and tzset makes the C library take it up.
void InZone(const char* tz) {
#ifdef _WIN32
    _putenv_s("TZ", tz);
    _tzset();
#else
    setenv("TZ", tz, 1);
    tzset();
#endif
}

// A block of -1 stands for no failed block and is logged as an empty field. Time 0 and the run ID
// describe the same instant in the JST-9 zone.
CardLogEntry Entry(WriteOutcome::Result result, int block = -1) {
    CardLogEntry entry;
    entry.when = 0;
    entry.runId = "19700101T090000+0900-4321";
    entry.customerId = {{0x0A, 0x1B}};
    std::memcpy(entry.outcome.reroId, kCard, 8);
    entry.outcome.result = result;
    entry.outcome.failedBlock = block;
    const std::uint8_t image[4] = {'a', 'b', 'c', 0};
    // Only three of the four bytes are hashed, leaving out the zero, so the digest is the known
    // one of "abc".
    entry.outcome.imageSha256 = Sha256Of(image, 3);
    return entry;
}

TEST(CardLogLine, NamesTheRunTheListTheRowTheReaderTheCardTheOutcomeAndTheImage) {
    InZone("JST-9");
    const std::string abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";  // sha256 of "abc"
    const std::string head = "1970-01-01T09:00:00+09:00,19700101T090000+0900-4321,";
    const std::string list = "members.csv," + std::string(64, 'c') + ",";
    struct Case {
        const char* what;
        CardLogEntry entry;
        std::string tail;  // list to verify
    } cases[] = {
        {"written, not read back", Entry(WriteOutcome::Result::Written), ",,,,0A1B,A0A1A2A3A4A5A6A7,written,,off"},
        {"written and verified", Entry(WriteOutcome::Result::Written), ",,,,0A1B,A0A1A2A3A4A5A6A7,written,,ok"},
        {"a block not taken", Entry(WriteOutcome::Result::Failed, 20), ",,,,0A1B,A0A1A2A3A4A5A6A7,failed,20,off"},
        {"a block that reads back different", Entry(WriteOutcome::Result::Failed, 7),
         ",,,,0A1B,A0A1A2A3A4A5A6A7,failed,7,failed"},
        {"a read-back that failed", Entry(WriteOutcome::Result::NotVerified),
         ",,,,0A1B,A0A1A2A3A4A5A6A7,not-verified,,failed"},
        {"stopped before block 35", Entry(WriteOutcome::Result::Failed, 35),
         ",,,,0A1B,A0A1A2A3A4A5A6A7,stopped,35,off"},
        {"row 17 of a list, with its key", Entry(WriteOutcome::Result::Written),
         list + "17,会員017,0A1B,A0A1A2A3A4A5A6A7,written,,off"},
        {"the line before the first block", Entry(WriteOutcome::Result::Failed, 3),
         list + "17,\"0,17\",0A1B,A0A1A2A3A4A5A6A7,started,,"},
    };
    cases[1].entry.outcome.verified = true;
    cases[3].entry.outcome.differs = true;
    cases[5].entry.outcome.interrupted = true;
    for (Case* c : {&cases[6], &cases[7]}) {
        c->entry.row = 17;
        c->entry.list = {"members.csv", std::string(64, 'c')};
        c->entry.key = "会員017";
    }
    cases[7].entry.started = true;
    cases[7].entry.key = "0,17";
    // The reader's port last: one of a run on several readers.
    cases[6].entry.reader = "/dev/ttyUSB2";
    cases[7].entry.reader = "COM5";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CardLogLine(c.entry), head + c.tail + "," + abc + "," + c.entry.reader);
    }
    // A field with a comma or a quote is quoted, as RFC 4180 wants.
    CardLogEntry odd = Entry(WriteOutcome::Result::Written);
    odd.runId = "a,\"b\"";
    EXPECT_NE(CardLogLine(odd).find(",\"a,\"\"b\"\"\",,,"), std::string::npos) << CardLogLine(odd);
    EXPECT_EQ(CsvField("plain"), "plain");
    EXPECT_EQ(CsvField("two\r\nlines"), "\"two\r\nlines\"");
}

// The zone's offset, whatever the C library makes of %z; the run's ID in
// the basic form of the same time.
TEST(CardLogLine, TimeAndRunIdCarryTheZonesOffset) {
    // The zones cover an offset ahead, one behind, zero and one with minutes. EST5 also moves the
    // date back: five hours before the epoch is 19:00 on 31 December 1969. Zero is written as
    // +00:00, not as Z.
    struct Case {
        const char* tz;
        const char* time;
        const char* runId;
    } cases[] = {
        {"JST-9", "1970-01-01T09:00:00+09:00", "19700101T090000+0900-4321"},
        {"EST5", "1969-12-31T19:00:00-05:00", "19691231T190000-0500-4321"},
        {"UTC0", "1970-01-01T00:00:00+00:00", "19700101T000000+0000-4321"},
        {"IST-5:30", "1970-01-01T05:30:00+05:30", "19700101T053000+0530-4321"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tz);
        InZone(c.tz);
        EXPECT_EQ(IsoLocalTime(0), c.time);
        EXPECT_EQ(MakeRunId(0, 4321), c.runId);
    }
}

using MemorySink = test::MemoryLog;

TEST(CardLog, TheHeaderOnceAndOnlyOverALogOfTheSameShape) {
    InZone("JST-9");
    const std::string line = CardLogLine(Entry(WriteOutcome::Result::Written)) + "\r\n";
    struct Case {
        const char* what;
        std::string before;
        bool opens;
        std::string after;  // after one card, when it opens
        std::string error;  // when it does not
    } cases[] = {
        {"new", "", true, kHeaderLine + line, ""},
        {"ours, with a card", kHeaderLine + line, true, kHeaderLine + line + line, ""},
        {"another program's lines", "time,card,result,failed block,verified\r\n", false, "",
         "cards.csv is not a log of this program's (its first line is not '" + std::string(kCardLogHeader) +
             "'): name a new file"},
        // A crash cut the last line: it is ended, and the next line is whole.
        {"cut inside a line", kHeaderLine + line.substr(0, 40), true, kHeaderLine + line.substr(0, 40) + "\r\n" + line,
         ""},
        {"shorter than a header", "time", false, "", "cards.csv is not a log of this program's"},
        {"the header without its byte order mark", std::string(kCardLogHeader) + "\r\n", false, "",
         "cards.csv is not a log of this program's"},
        // On a sink of its own there is no file to go to instead.
        {"the older shape", std::string(kOlderCardLogHeader) + "\r\n", false, "",
         "cards.csv holds lines of an older shape: name a new file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = c.before;
        CardLog log;
        std::string error;
        ASSERT_EQ(log.Open(std::make_unique<MemorySink>(&bytes), "cards.csv", error), c.opens) << error;
        if (!c.opens) {
            EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
            EXPECT_EQ(bytes, c.before);  // untouched
            continue;
        }
        ASSERT_TRUE(log.Append(Entry(WriteOutcome::Result::Written), error)) << error;
        EXPECT_EQ(bytes, c.after);
    }

    // A terminal or a pipe has no size: the header, and nothing read back.
    std::string piped;
    auto sink = std::make_unique<MemorySink>(&piped);
    sink->regular = false;
    piped = "anything";
    CardLog log;
    std::string error;
    ASSERT_TRUE(log.Open(std::move(sink), "/dev/stdout", error)) << error;
    EXPECT_EQ(piped, "anything" + kHeaderLine);
}

TEST(CardLog, ALineThatCannotBeWrittenWholeIsCutBackAndSaysWhy) {
    InZone("JST-9");
    const std::string line = CardLogLine(Entry(WriteOutcome::Result::Written)) + "\r\n";
    // With room for 40 bytes, a piece of the line lands and must be removed. With 1 << 20 the
    // whole line fits and only the sync fails, yet it must go too, since an Append that fails may
    // leave nothing behind.
    struct Case {
        const char* what;
        long long room;  // bytes the disk takes after the header and one line
        bool syncFails, cutFails;
        std::string error;
        bool cutBack;
    } cases[] = {
        {"the disk fills inside the line", 40, false, false, "cannot write to cards.csv: No space left on device",
         true},
        {"the disk is full", 0, false, false, "cannot write to cards.csv: No space left on device", true},
        {"the line is written but does not reach the disk", 1 << 20, true, false,
         "cannot write to cards.csv: Input/output error", true},
        {"and the file cannot be cut", 40, false, true,
         "cannot write to cards.csv: No space left on device; nor cut it back to its last whole line: Operation not "
         "permitted",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes;
        auto owned = std::make_unique<MemorySink>(&bytes);
        // Taken before the move: ownership passes to the log, but the object stays where it is, so
        // its faults can still be set.
        MemorySink& sink = *owned;
        CardLog log;
        std::string error;
        ASSERT_TRUE(log.Open(std::move(owned), "cards.csv", error));
        ASSERT_TRUE(log.Append(Entry(WriteOutcome::Result::Written), error));
        const std::string whole = bytes;
        // The limits are set only now, so that the header and the first line go through
        // unhindered.
        sink.room = c.room;
        sink.syncFails = c.syncFails;
        sink.cutFails = c.cutFails;

        EXPECT_FALSE(log.Append(Entry(WriteOutcome::Result::Written), error));
        EXPECT_EQ(error, c.error);
        // Both appends use the same entry, so what stays when the cut fails is the first 40 bytes
        // of the same line. Open refuses a log that ends like this.
        if (c.cutBack) EXPECT_EQ(bytes, whole);
        else
            EXPECT_EQ(bytes, whole + line.substr(0, 40));
    }
}

TEST(CardLog, AFileOnDiskKeepsItsLinesAcrossRuns) {
    InZone("JST-9");
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("ictag-cardlog-test-" + std::to_string(std::random_device()()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "cards.csv").string();
    const std::string line = CardLogLine(Entry(WriteOutcome::Result::Written)) + "\r\n";
    for (int run = 0; run < 2; ++run) {
        CardLog log;
        std::string error;
        ASSERT_TRUE(log.Open(path, error)) << error;
        ASSERT_TRUE(log.Append(Entry(WriteOutcome::Result::Written), error)) << error;
    }
    EXPECT_EQ(test::ReadFile(path), kHeaderLine + line + line);

    // A file of the older shape is never written to: the lines go to a file
    // beside it, found again by the next run, and that is said.
    const std::string older = (dir / "older.csv").string();
    const std::string olderLines = std::string(kOlderCardLogHeader) + "\r\nsome,line\r\n";
    std::ofstream(older, std::ios::binary) << olderLines;
    for (int run = 0; run < 2; ++run) {
        CardLog log;
        std::string error;
        ASSERT_TRUE(log.Open(older, error)) << error;
        EXPECT_EQ(log.Name(), (dir / "older-2.csv").string());
        EXPECT_EQ(log.Notice(), older + " holds lines of an older shape and is left as it is; new lines go to " +
                                    (dir / "older-2.csv").string());
        ASSERT_TRUE(log.Append(Entry(WriteOutcome::Result::Written), error)) << error;
    }
    EXPECT_EQ(test::ReadFile(older), olderLines);
    EXPECT_EQ(test::ReadFile((dir / "older-2.csv").string()), kHeaderLine + line + line);
    EXPECT_EQ(NextLogName("a.b/cards", 3), "a.b/cards-3");

    // A folder that is missing names the file and the reason.
    CardLog log;
    std::string error;
    EXPECT_FALSE(log.Open((dir / "missing" / "cards.csv").string(), error));
    EXPECT_EQ(error.rfind("cannot open " + (dir / "missing" / "cards.csv").string() + " for appending: ", 0), 0u)
        << error;
#ifndef _WIN32
    // A device that takes nothing: the header already fails.
    EXPECT_FALSE(log.Open("/dev/full", error));
    EXPECT_EQ(error, "cannot write to /dev/full: No space left on device");
#endif
    std::filesystem::remove_all(dir);
}

#ifndef _WIN32
// A journal in a folder that others can write (/tmp) is not opened through
// a link that another user planted there; one's own link is followed.
TEST(CardLog, ALinkOfAnotherUserInASharedFolderIsNotFollowed) {
    if (geteuid() != 0) GTEST_SKIP() << "making a link of another user takes root";
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("ictag-cardlog-link-" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(dir);
    std::filesystem::permissions(dir, std::filesystem::perms(01777));
    const std::string target = (dir / "victim").string(), link = (dir / "cards.csv").string();
    std::ofstream(target) << "keep";
    std::filesystem::create_symlink(target, link);
    ASSERT_EQ(lchown(link.c_str(), 65534, 65534), 0);
    CardLog log;
    std::string error;
    EXPECT_FALSE(log.Open(link, error));
    EXPECT_EQ(error, "cannot open " + link +
                         " for appending: a symbolic link of another user in a folder that others can write, which is "
                         "not followed");
    EXPECT_EQ(test::ReadFile(target), "keep");
    std::filesystem::remove(target);
    ASSERT_EQ(lchown(link.c_str(), geteuid(), getegid()), 0);
    EXPECT_TRUE(log.Open(link, error)) << error;  // one's own: a new journal at its target
    EXPECT_EQ(test::ReadFile(target).substr(0, 3), kUtf8Bom);
    std::filesystem::remove_all(dir);
}
#endif

}  // namespace
}  // namespace ictag
