// `ictag decode`: reads a tag image (raw, or the hex and dump lines that
// `ictag image` and `ictag dump` print) and prints the form it holds.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "cli/Usage.h"
#include "platform/Environment.h"
#include "tag/TagDecode.h"

namespace ictag::cli {
namespace {

// Starts above the range of a character, so the value cannot collide with a short option letter
// such as 'h'.
enum DecodeOption { kJsonOption = 0x100 };

// More than any image text needs; a bigger input is no tag image.
constexpr std::size_t kMaxInput = 64 * 1024;

void PrintHelp() {
    std::printf(
        "usage: ictag decode [--json] [FILE]\n"
        "\n"
        "Reads a tag image from FILE (standard input when FILE is missing or '-'): its\n"
        "256 raw bytes, or the 16 lines that 'ictag image' (hex) and 'ictag dump' print.\n"
        "Prints its fields, one 'name: value' line each, texts in UTF-8: mode, customer-id,\n"
        "url, popup (without its line end), to, cc, title, body, volume, sound-type, led,\n"
        "init-card, url-field and mail-field (where the blank fields lie). A blank field\n"
        "is shown as the keyword that made it ([IM] or [IM][CT]), so that 'ictag image'\n"
        "with these texts and the same customer ID builds the same 256 bytes again.\n"
        "A damaged image is decoded as far as it is sound, with a 'fault:' line per fault.\n"
        "\n"
        "  --json      one JSON object with the same names, and \"faults\"\n"
        "  -h, --help  this text\n"
        "\n"
        "exit status: 0 decoded; 2 usage error, or an input that is no tag image;\n"
        "4 decoded with faults\n");
}

// Fills `input` from the file, or from standard input for a null path or "-". Returns false with
// `error` set when the open or a read fails. Too much input is no failure here: the text comes
// back longer than kMaxInput, for the parser to judge.
bool ReadInput(const char* path, std::string& input, std::string& error) {
    const bool standardInput = path == nullptr || std::strcmp(path, "-") == 0;
    std::FILE* f = standardInput ? stdin : OpenUtf8File(path, "rb");
    if (!f) {
        error = std::string("cannot read ") + path + ": " + std::strerror(errno);
        return false;
    }
    // The size is tested before each append, so `input` can pass the limit by at most one buffer.
    // With full reads, 16 of them give 65536 bytes, a 17th is still added, and the 18th is read
    // but dropped, which ends the loop at 69632 bytes.
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && input.size() <= kMaxInput) input.append(buffer, n);
    // Asked before fclose(), after which the stream may no longer be used. fread() returns 0 both
    // at the end of the file and on an error, so only this tells them apart.
    const bool failed = std::ferror(f) != 0;
    if (!standardInput) std::fclose(f);
    if (failed) error = std::string("cannot read ") + (standardInput ? "standard input" : path);
    return !failed;
}

}  // namespace

int RunDecode(int argc, char** argv, const ReaderLink& /*link*/) {
    bool json = false;
    // Returning false hands any other option value back to ParseCommandOptions() as not taken.
    const auto take = [&json](int c, const char*, std::string&) {
        if (c != kJsonOption) return false;
        json = true;
        return true;
    };
    const std::vector<option> options = {{"json", no_argument, nullptr, kJsonOption}};
    // A status of 0 or more ends the command here; a negative one means that parsing went through
    // and the work goes on.
    if (int status = ParseCommandOptions("decode", argc, argv, options, PrintHelp, take, true); status >= 0)
        return status;
    // After parsing, optind is the index of the first operand, so the difference counts the
    // operands. For `decode a.hex b.hex` it is 3 - 1 = 2, and the message names b.hex.
    if (argc - optind > 1) return UsageError("decode", std::string("unexpected argument '") + argv[optind + 1] + "'");

    std::string input, error;
    std::uint8_t image[kTagImageSize];
    // The `||` keeps the parser from running on an input that could not be read. Both calls report
    // through the same `error`, and either failure leaves before anything is printed on standard
    // output.
    if (!ReadInput(optind < argc ? argv[optind] : nullptr, input, error) || !ParseTagImageInput(input, image, error)) {
        std::fprintf(stderr, "ictag decode: %s\n", error.c_str());
        return kExitUsage;
    }
    DecodedTag tag;
    // A false result does not stop the output: the fields and faults are printed all the same, and
    // only the exit status differs.
    const bool sound = DecodeTagImage(image, tag);
    // A failed write is found and reported when main() flushes the output.
    std::fputs((json ? FormatDecodedTagJson(tag) : FormatDecodedTag(tag)).c_str(), stdout);
    return sound ? kExitOk : kExitDecodeFaults;
}

}  // namespace ictag::cli
