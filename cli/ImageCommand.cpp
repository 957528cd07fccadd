// `ictag image`: builds the tag image of a form given as options, as the
// dialog's write would, without a reader, and prints it.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/CliOperator.h"
#include "cli/Command.h"
#include "cli/FormOptions.h"
#include "cli/Usage.h"
#include "platform/HexText.h"
#include "tag/CollectForm.h"
#include "tag/TagDump.h"
#include "tag/TagForm.h"
#include "tag/TagImage.h"
#include "tag/TagRules.h"

namespace ictag::cli {
namespace {

enum ImageOption { kCustomerIdOption = 0x100, kFormatOption, kBudgetOption };
enum class Format { Hex, Bin, Dump };

void PrintHelp() {
    std::printf(
        "usage: ictag image [OPTIONS]\n"
        "\n"
        "Builds the 256-byte tag image of a form exactly as a write would, without a\n"
        "reader, and prints it on standard output. Options take their value as the\n"
        "next argument or after '=' (--url T or --url=T).\n"
        "\n"
        "%s"
        "\n"
        "image:\n"
        "  --customer-id HHHH  the reader's customer ID, four hexadecimal digits (default 0000)\n"
        "  --format hex        16 lines of 32 upper-case hexadecimal digits (default)\n"
        "  --format bin        the 256 bytes as they are\n"
        "  --format dump       16 lines: hexadecimal digits, two spaces, the bytes as characters\n"
        "  --budget            instead of the image, one line per length rule: its limit,\n"
        "                      the bytes the form uses, ok or fails\n"
        "  -h, --help          this text\n"
        "\n"
        "Every message a write would show (keyword confirmations, length rules) goes to\n"
        "standard error, one line each.\n"
        "exit status: 0 image built; 1 form refused (a length rule, or a confirmation\n"
        "answered Cancel); 2 usage error, or a text that code page 932 cannot hold\n",
        FormOptionsHelp().c_str());
}

// One line per rule, as the builder counts, with the texts it counts as the
// dialog's budget names them: "popup (ポップアップ): at most 40 bytes, used
// 12, ok"; then a line for each word that looks like a keyword but stays as
// typed.
std::string BudgetLines(const TagBudget& budget) {
    std::string text;
    for (const RuleFigure& r : budget.rules) {
        std::string line = FormatRuleFigure(r);
        line.insert(std::strlen(r.name), std::string(" (") + r.field + ")");
        text += line + (!r.checked ? "" : r.fails ? ", fails" : ", ok") + "\n";
    }
    for (const std::string& w : budget.warnings) text += "warning: " + w + "\n";
    return text;
}

// A failed write is found and reported when main() flushes the output.
void WriteOut(const std::string& out) { std::fwrite(out.data(), 1, out.size(), stdout); }

}  // namespace

int RunImage(int argc, char** argv, const ReaderLink& /*link*/) {
    FormOptions form;
    CustomerId id{};
    Format format = Format::Hex;
    bool budget = false;

    std::vector<option> options = FormLongOptions();
    options.push_back({"customer-id", required_argument, nullptr, kCustomerIdOption});
    options.push_back({"format", required_argument, nullptr, kFormatOption});
    options.push_back({"budget", no_argument, nullptr, kBudgetOption});
    const auto take = [&](int c, const char* value, std::string& error) {
        if (TakeFormOption(c, value, form, error)) return true;
        switch (c) {
            case kCustomerIdOption:
                if (!ParseHexDigits(value, id.bytes, 2))
                    error = "--customer-id wants four hexadecimal digits, not " + Echo(value);
                return true;
            case kFormatOption:
                if (std::strcmp(value, "hex") == 0) format = Format::Hex;
                else if (std::strcmp(value, "bin") == 0)
                    format = Format::Bin;
                else if (std::strcmp(value, "dump") == 0)
                    format = Format::Dump;
                else
                    error = "--format wants hex, bin or dump, not " + Echo(value);
                return true;
            case kBudgetOption:
                budget = true;
                return true;
            default:
                return false;
        }
    };
    if (int status = ParseCommandOptions("image", argc, argv, options, PrintHelp, take); status >= 0) return status;

    // The same road as the dialog's write: the form's controls, mail switch,
    // collection, image.
    CliOperator op(CliOperator::ConfirmFor(form.yes), form);
    TagForm record;
    if (!CollectFormOptions(op, record)) return kExitUsage;  // a character code page 932 lacks
    // The figures come first; the build then gives the messages and the
    // exit status, as without --budget.
    if (budget) WriteOut(BudgetLines(TagBudgetOf(record, id)));
    std::uint8_t image[kTagImageSize];
    if (!BuildTagImage(op, record, id, image)) return kExitRefused;
    if (budget) return kExitOk;

    std::string out;
    switch (format) {
        case Format::Hex:
            out = FormatTagHex(image, "\n");
            break;
        case Format::Bin:
            out.assign(reinterpret_cast<const char*>(image), sizeof image);
            break;
        case Format::Dump:
            out = FormatTagDump(image, "\n");
            break;
    }
    WriteOut(out);
    return kExitOk;
}

}  // namespace ictag::cli
