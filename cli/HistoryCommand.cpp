// `ictag history`: every line that the journals and day logs hold about one
// card, and with --read whether the card still holds the image last
// written to it.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/CardSession.h"
#include "cli/Command.h"
#include "cli/Usage.h"
#include "rero/DiroraCore.h"
#include "rero/Journal.h"
#include "rero/ReroIdentification.h"
#include "rero/Sha256.h"

namespace ictag::cli {
namespace {

void PrintHistoryHelp() {
    // The arguments fill the %s marks in order: the synopsis in the second usage line, then the
    // two help blocks, which follow each other directly and so must bring their own line ends.
    std::printf(
        "usage: ictag history CARD-ID [--log FILE]...\n"
        "       ictag history --read [--log FILE]... %s [--wait SECONDS]\n"
        "\n"
        "Prints each line of the journals about the card (16 hexadecimal digits), in\n"
        "the order of their times: time, list, row, key, result, verify, and the file.\n"
        "Without --log: every journal and day log of the dialog in the user's data folder.\n"
        "\n"
        "  --log FILE      a journal or log to read (again for more)\n"
        "  --read          the card on the reader: its ID, and whether it still holds\n"
        "                  the image last written to it\n"
        "%s%s"
        "\n"
        "exit status: 0 shown (with --read: the card holds the image last written);\n"
        "1 no line names the card, or with --read the card holds another content;\n"
        "2 usage error, or a log that cannot be read; 3 no reader or no card\n",
        kReaderOptionsSynopsis, kReaderOptionsHelp, kWaitHelp);
}

// The session keeps a reference to its command, so this has to outlive every session; at namespace
// scope it does.
const CardCommand kHistory{"ictag history", kHistoryOptions | kWaitOptions, PrintHistoryHelp};

// A card's ID as the logs write it, from what the operator typed.
bool ParseCardId(const std::string& text, std::string& id) {
    // The length is checked first, so an ID with spaces or separators between its digits is
    // refused. On false, `id` may hold a part of the text and must not be used.
    if (text.size() != 16) return false;
    id.clear();
    for (char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
        // Upper case matters because the card is later matched by plain string comparison:
        // "e004a1..." typed becomes "E004A1...". The casts to unsigned char keep the ctype calls
        // defined for bytes above 127.
        id += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return true;
}

std::string OrDash(const std::string& text) { return text.empty() ? "-" : text; }

}  // namespace

int RunHistory(int argc, char** argv, const ReaderLink& link) {
    CardArgs args;
    if (int status = ParseCardArgs(kHistory, argc, argv, args); status >= 0) return status;
    // Exactly one of --read and a card ID must be given, and the two sides are equal in both wrong
    // cases: neither gives false == false, both give true == true.
    if (args.read == !args.operands.empty())
        return UsageError(kHistory.Name(), args.read ? "--read takes the card on the reader: give no card ID"
                                                     : "name the card (16 hexadecimal digits), or give --read");
    if (args.operands.size() > 1) return UsageError(kHistory.Name(), "one card ID, not " + Echo(args.operands[1]));
    std::string card;
    if (!args.read && !ParseCardId(args.operands[0], card))
        return UsageError(kHistory.Name(), "a card ID is 16 hexadecimal digits, not " + Echo(args.operands[0]));

    std::vector<std::string> files = args.logs;
    if (files.empty()) {
        const std::string folder = UserLogFolder();
        if (folder.empty()) return UsageError(kHistory.Name(), "no data folder of the user's (no home folder)");
        files = LogFilesIn(folder);
    }

    // Declared outside the block below because the comparison at the end needs the bytes after the
    // session is gone. Without --read it stays zero and is not looked at.
    std::uint8_t memory[kTagImageSize] = {};
    if (args.read) {
        // The session lives just for this block, so it ends before the logs are read. Confirm::No
        // answers any OK/Cancel box with Cancel, so nothing is asked here.
        Session session(kHistory, args, CliOperator::Confirm::No, link);
        if (int status = session.Open(args); status >= 0) return status;
        ReroId reroId;
        if (!session.Core().ReadCardMemory(memory, &reroId)) return kExitDevice;
        // From here on the card read and the card typed take the same path, through `card`.
        card = FormatReroId(reroId);
    }

    // One time line across the files.
    std::vector<JournalLine> lines, found;
    // A failure here ends the command before anything goes to standard output, so no partial
    // history is printed.
    if (std::string error; !ReadJournals(files, lines, error)) {
        std::fprintf(stderr, "ictag history: %s\n", error.c_str());
        return kExitUsage;
    }
    // Matching lines are moved out, which leaves `lines` unfit for further use; the order of
    // `found` is that of `lines`.
    for (JournalLine& line : lines)
        if (line.card == card) found.push_back(std::move(line));

    std::printf("card %s\n", card.c_str());
    // Returning here also guards found.back() below, which needs at least one line. With --read
    // the card's content is then not compared, and the status is 1.
    if (found.empty()) {
        std::printf("no line names this card (%zu file%s read)\n", files.size(), files.size() == 1 ? "" : "s");
        return kExitRefused;
    }
    for (const JournalLine& l : found) {
        // The strings built inside the arguments live until the whole printf call ends, so their
        // c_str() pointers stay valid. A row of 0 or less prints as "-", and a block, when there
        // is one, follows the result after a space.
        std::printf("%s  %s  %s  %s  %s  %s  %s\n", l.time.c_str(), OrDash(l.listName).c_str(),
                    l.row > 0 ? ("row " + std::to_string(l.row)).c_str() : "-", OrDash(l.key).c_str(),
                    (l.result + (l.block.empty() ? "" : " " + l.block)).c_str(),
                    l.verify.empty() ? "-" : ("verify " + l.verify).c_str(), l.file.c_str());
    }
    if (!args.read) return kExitOk;

    // The image of its last write that began: what the card should hold.
    const JournalLine& last = found.back();
    // The hash covers all kTagImageSize bytes read, so a single changed byte on the card makes it
    // differ from the logged one.
    const std::string held = Sha256Hex(Sha256Of(memory, kTagImageSize));
    // For row 12 of list "a.csv" this reads "row 12 of a.csv, " and the time; a line without a row
    // reads "a form, " and the time.
    const std::string what = (last.row > 0 ? "row " + std::to_string(last.row) + " of " + OrDash(last.listName)
                                           : std::string("a form")) +
                             ", " + last.time;
    // Status 0 needs both the same hash and the result "written". The same hash with another
    // result falls to the next test, which reports the match but returns 1.
    if (held == last.sha256 && last.result == "written") {
        std::printf("the card holds the image last written to it (%s)\n", what.c_str());
        return kExitOk;
    }
    if (held == last.sha256) {
        std::printf("the card holds the image of its last write (%s), which was not told as written whole\n",
                    what.c_str());
        return kExitRefused;
    }
    std::printf(
        "the card does not hold the image last written to it (%s): its content was changed since, or the "
        "write did not end\n",
        what.c_str());
    return kExitRefused;
}

}  // namespace ictag::cli
