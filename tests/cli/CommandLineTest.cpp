// The command line as the operator types it: the top-level dispatch, the
// wording of usage errors and how a bad value is echoed, operands, and the
// options of `write` that only a run shows (with the simulated reader).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "integration/Scratch.h"

namespace ictag {
namespace {

using test::kIctag;
using test::RunProgram;
using test::With;

// Runs the ictag program once per row of a table and compares its exit status, standard output and
// standard error byte for byte. The input files are written first, because the expected messages
// quote their paths and contents; the table follows, then the loop that runs it. Two expected
// texts, the usage and the decoded image, are taken from the program itself, so their rows prove
// that two ways of asking agree, not that the wording is right. The loop points ICTAG_PORTS at a
// device expected to be absent, so a row that gets as far as the reader ends with status 3.
const std::vector<std::string> kForm = {"--url", "http://t.example.jp/?IDm=[IM][CT]", "--popup", "ABC"};

// The scratch folder is a base class, so a TEST_F body, which derives from this fixture, reaches
// dir_ directly.
class CommandLine : public ::testing::Test, protected test::ScratchDir {};

TEST_F(CommandLine, StatusAndExactOutputOfEachCase) {
    const std::string usage = RunProgram(kIctag, {"help"}).out;
    // rfind with position 0 can match only at the very start. This first line is the only part of
    // the usage text compared with a literal.
    ASSERT_EQ(usage.rfind("usage: ictag [--trace FILE] COMMAND [OPTIONS]\n", 0), 0u) << usage;
    // The test itself never creates trace, so its existence at the end is the program's doing.
    // With ".none" added it serves as a port path that does not exist.
    const std::string image = dir_ + "/image.bin", trace = dir_ + "/trace.txt";
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the decode below opens it.
    std::ofstream(image, std::ios::binary) << test::ImageOf(kForm).out;
    const std::string decoded = RunProgram(kIctag, {"decode", image}).out;
    // Reading the image from standard input must later give this same text; if it were empty, that
    // row would compare nothing with nothing.
    ASSERT_NE(decoded, "");
    std::string wide, cut;  // 100 characters of 3 bytes; the echo keeps 20 of them
    // In UTF-8 this makes 300 bytes, the count the message reports, while the echo stops after 20
    // whole characters, or 60 bytes.
    for (int i = 0; i < 100; ++i) wide += "あ";
    for (int i = 0; i < 20; ++i) cut += "あ";
    const std::string rows = dir_ + "/rows.csv", emoji = dir_ + "/emoji.csv";
    // With a single data row, --records-start 2 is the first value past the end.
    std::ofstream(rows) << "url,popup\nhttp://t.example.jp/1,A\n";
    // The emoji stands in the second data row, which the message calls row 3 because the header
    // counts as row 1.
    std::ofstream(emoji) << "url,popup\nhttp://t.example.jp/1,A\nhttp://t.example.jp/2,B😀\n";
    const std::string members = dir_ + "/members.csv", escape = dir_ + "/escape.csv";
    // The leading zeros show that a cell stays text: {No} must come out as 0012, not 12. The empty
    // last line is row 3, reported as skipped.
    std::ofstream(members) << "No,url\n0012,http://t.example.jp/1\n\n";
    // The compiler ends the hex escape at '[', which is no hex digit, so the cell holds a real ESC
    // byte followed by [2J. The expected message spells that byte out as a backslash, x1B.
    std::ofstream(escape) << "url,volume\nhttp://t.example.jp/1,\x1B[2J\n";

    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out, err;
        // The default lets a row stop after err.
        std::string input = "";  // standard input from this file; "": /dev/null
    } cases[] = {
        {{}, 2, "", "ictag: no command given\nTry 'ictag --help'\n"},
        {{"help"}, 0, usage, ""},
        {{"-h"}, 0, usage, ""},
        {{"x"}, 2, "", "ictag: unknown command 'x'\nTry 'ictag --help'\n"},
        {{"--trace"}, 2, "", "ictag: --trace wants a file name\nTry 'ictag --help'\n"},
        {{"--trace="}, 2, "", "ictag: --trace wants a file name\nTry 'ictag --help'\n"},
        {{"--trace=" + trace, "uid"}, 3, "", test::NoReaderMissing("/dev/ictag-none")},
        {{"image", "--url"}, 2, "", "ictag image: option '--url' wants a value\nTry 'ictag image --help'\n"},
        {{"image", "-x"}, 2, "", "ictag image: unknown option '-x'\nTry 'ictag image --help'\n"},
        {{"write", "--fa"}, 2, "", "ictag write: unknown or ambiguous option '--fa'\nTry 'ictag write --help'\n"},
        // A COM number alone is no port: the one it most likely means.
        {{"uid", "--port", "12"},
         2,
         "",
         "ictag uid: --port wants a port, not the number '12': COM12?\nTry 'ictag uid --help'\n"},
        // A word that looks like a keyword is told before the reader is looked for.
        {{"write", "--url", "http://x/?a=[ID]", "--port", trace + ".none"},
         3,
         "",
         "ictag write: warning: [ID]はキーワードではありません\n" + test::NoReaderMissing(trace + ".none")},
        {{"write", "--url", "http://x/{No}", "--port", trace + ".none"},
         3,
         "",
         "ictag write: warning: {No} names a column of a list; without --records it is written as typed\n" +
             test::NoReaderMissing(trace + ".none")},
        {{"image", "--format", wide},
         2,
         "",
         "ictag image: --format wants hex, bin or dump, not '" + cut + "…' (300 bytes)\nTry 'ictag image --help'\n"},
        {{"image", "--format", "\x1B[2J"},
         2,
         "",
         "ictag image: --format wants hex, bin or dump, not '\\x1B[2J'\nTry 'ictag image --help'\n"},
        {{"decode", "-"}, 0, decoded, "", image},
        {{"decode", "a", "b"}, 2, "", "ictag decode: unexpected argument 'b'\nTry 'ictag decode --help'\n"},
        {With({"write", "--log", "/dev/full"}, kForm), 2, "",
         "ictag write: cannot write to /dev/full: No space left on device\nTry 'ictag write --help'\n"},
        // Runs over many cards: the hint first; records checked before the reader.
        {With({"write", "--repeat", "2"}, kForm), 3, "",
         std::string(test::kFastHint) + test::NoReaderMissing("/dev/ictag-none")},
        {{"write", "--records", rows, "--repeat", "2"},
         2,
         "",
         "ictag write: --records and --repeat do not go together: the rows are the cards\nTry 'ictag write "
         "--help'\n"},
        {{"write", "--records-start", "2"},
         2,
         "",
         "ictag write: --records-start goes with --records\nTry 'ictag write --help'\n"},
        {{"write", "--records", rows, "--records-start", "0"},
         2,
         "",
         "ictag write: --records-start wants a row number (1: the first after the header), not '0'\nTry 'ictag "
         "write --help'\n"},
        {{"write", "--records", rows, "--records-start", "2"},
         2,
         "",
         "ictag write: --records-start 2: " + rows + " has 1 row\n"},
        {{"write", "--records", dir_ + "/none.csv"},
         2,
         "",
         "ictag write: cannot read " + dir_ + "/none.csv: No such file or directory\n"},
        {{"write", "--records", image},
         2,
         "",
         "ictag write: " + image + ": line 1: a zero byte (this is no text file)\n"},
        {{"write", "--records", emoji},
         2,
         "",
         "ictag write: " + emoji +
             ": 1 row cannot be written (rows as a spreadsheet numbers them, the header is row 1); nothing was "
             "written\n  row 3 (popup): code page 932 has no character 😀\n"},
        // A control character of a cell is shown escaped, never sent to the terminal.
        {{"write", "--records", escape},
         2,
         "",
         "ictag write: " + escape +
             ": 1 row cannot be written (rows as a spreadsheet numbers them, the header is row 1); nothing was "
             "written\n  row 2 (volume): wants 0, 1, 2 or 3, an item of the dialog's list, not '\\x1B[2J'\n"},
        {{"write", "--records", members, "--popup", "会員 {Nr}"},
         2,
         "",
         "ictag write: --popup: {Nr}: no column is called Nr (the columns are No, url); nothing was written\n"},
        {{"write", "--records", dir_}, 2, "", "ictag write: " + dir_ + " is a folder, not a file\n"},
        // The look before the run; without a terminal and without --yes, nothing is written.
        {{"write", "--records", members, "--popup", "{No}"},
         1,
         "",
         members + ": 1 row to write (UTF-8; 1 empty line skipped: row 3)\ncolumns used: No, url\n"
                   "first row (row 2), as it is written:\n  url     http://t.example.jp/1\n  popup   0012\n"
                   "ictag write: nothing was written: standard input is no terminal to ask on (--yes writes the list "
                   "without asking)\n"},
    };
    for (const Case& c : cases) {
        // The first row has no arguments, so args[0] may be read only after the empty check. Rows
        // that share their first two words, such as those starting with write --records, share
        // this label too.
        const std::string what = c.args.empty() ? "(none)" : c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
        SCOPED_TRACE(what);
        std::vector<std::pair<std::string, std::string>> env = {{"ICTAG_PORTS", "/dev/ictag-none"}};
        test::Run run;
        if (c.input.empty()) {
            run = RunProgram(kIctag, c.args, env);
        } else {
            env.emplace_back("TEST_INPUT", c.input);
            // Bash takes the word after the script as $0, here the program, and the rest as "$@".
            // The row for decode - thus runs ictag decode - with the image as its input. The
            // quotes keep arguments and path whole, and exec puts ictag in the shell's place, so
            // the status is its own.
            run = RunProgram("/bin/bash", With({"-c", "exec \"$0\" \"$@\" < \"$TEST_INPUT\"", kIctag}, c.args), env);
        }
        // EXPECT rather than ASSERT lets a failing row show all three differences and the
        // remaining rows still run.
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
    }
    // The row that passes this file expects status 3 for want of a reader, so the trace must exist
    // even after a failed run. Only its existence is checked, not its contents.
    EXPECT_TRUE(std::filesystem::exists(trace));  // --trace=FILE, joined, was taken
}

}  // namespace
}  // namespace ictag
