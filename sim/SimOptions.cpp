/*
 * Turns the command line into settings, some kept in SimOptions and some passed straight to the
 * SimReader, such as its Config values and its faults. ParseOptions walks the arguments once,
 * matching plain options in an if chain and leaving the others to the kFaultOptions table, whose
 * rows say which values follow the name. The first bad value ends the walk with a usage error, and
 * settings made before it stay in place. Help and version end it too, before later arguments are
 * looked at. The result is kGoOn when the simulator is to run, otherwise an exit status.
 */
#include "sim/SimOptions.h"

#include <cstdio>
#include <string>

#include "ictag/Version.h"
#include "platform/DecimalText.h"
#include "platform/HexText.h"

namespace ictag::sim {
namespace {

// Printed by --help as it stands. The parser takes nothing from this text, so an option, range or
// default changed elsewhere has to be changed here by hand as well.
const char kUsage[] =
    "usage: ictag-reader-sim [OPTIONS]\n"
    "\n"
    "Simulates the reader/writer on a pseudo-terminal: prints the terminal's\n"
    "device path on standard output and answers the reader protocol there until\n"
    "it gets SIGTERM or SIGINT (Ctrl-C).\n"
    "\n"
    "  --link PATH            also make PATH a symbolic link to the device (removed at exit)\n"
    "  --background           with --link: once the device and the link are ready, go on\n"
    "                         in the background, print that process's ID and exit;\n"
    "                         'kill PID' ends it\n"
    "  --customer-id HHHH     the reader's customer ID (default 1234)\n"
    "  --firmware HHHH        firmware version (default 0100)\n"
    "  --date HHHHHH          firmware date (default 240401)\n"
    "  --card-id HEX16        the card's ID, 16 hex digits (default 0123456789ABCDEF)\n"
    "  --no-card              no card lies on the reader\n"
    "  --card FILE            the card's 256-byte memory: loaded at start (blank when\n"
    "                         FILE does not exist), saved after every block write\n"
    "                         (a symbolic link: saved to its target)\n"
    "  --baud N               bytes leave and arrive no faster than N baud, 8N1 (10 bits\n"
    "                         a byte), in both directions; default: at once\n"
    "  --reply-delay MS       the reader's working time before it answers (default 0)\n"
    "  --reply-delay-at-block N MS\n"
    "                         the working time of every block command touching block N\n"
    "  --refuse-at-block N    refuse every block command that touches block N\n"
    "  --silent-at-block N    never answer a block command that touches block N\n"
    "  --hangup-at-block N    at the first block command touching block N, hang up\n"
    "                         (the reader is unplugged)\n"
    "  --never-answer         answer nothing at all\n"
    "  --split-at-block N MS  send the reply to the first block command touching\n"
    "                         block N in two halves, MS milliseconds apart\n"
    "  --flood-at-block N K   answer the first block command touching block N with\n"
    "                         K bytes that are no frame, without pause, and do not\n"
    "                         carry it out\n"
    "  --trailing-bytes K     follow every reply with K more bytes\n"
    "  --corrupt-block N      acknowledge the write of block N but store its first\n"
    "                         byte inverted\n"
    "  --cards ID1,ID2,...    a stack of cards (16 hex digits each), laid on the reader\n"
    "                         one after another: a card stays until the first poll after\n"
    "                         its block 63 was written (or a block write to it failed by\n"
    "                         a fault); that poll and the next find no card; then the\n"
    "                         next card lies there; after the last, no card\n"
    "  --stack N              a stack of N cards (1 to 10000), as --cards lays them, with\n"
    "                         the IDs 0000000000000001, 0000000000000002, ... in hex\n"
    "  --card-dir DIR         with --cards or --stack: each card's memory is\n"
    "                         DIR/<ID>.bin (default .)\n"
    "  --fault-card HEX16     the block faults act only on commands to this card (given\n"
    "                         more than once: to these cards)\n"
    "  --fault-once           the block faults (refuse, silent, corrupt) act on a card of\n"
    "                         the stack only the first time it lies on the reader: a card\n"
    "                         they acted on is laid again after the two empty polls\n"
    "  --take-off-after N     a card of the stack that answered N polls in a row with no\n"
    "                         block command between them is taken off at the next poll\n"
    "  --late-bytes K MS      follow every reply with K more bytes, MS ms after it\n"
    "  --second-frame MS      follow every reply with a second frame (a refusal),\n"
    "                         MS ms after it\n"
    "  --repeat-ack-from-block N MS\n"
    "                         send the acknowledgement of every block write from block\n"
    "                         N on a second time, MS ms after it, and do not hear a\n"
    "                         request that comes before that repeat has gone\n"
    "  --repeat-read-ack-from-block N MS\n"
    "                         the same for every block read that touches block N or a\n"
    "                         later one\n"
    "  --byte-gap-from-block N MS\n"
    "                         from the first block command touching block N or a later\n"
    "                         one, send the bytes of every reply MS ms apart\n"
    "  --quiet-before-request MS\n"
    "                         ignore a request that begins less than MS ms after\n"
    "                         the last reply byte (a reader that needs a quiet line\n"
    "                         before it listens again)\n"
    "  --card-id-after-poll HEX16\n"
    "                         after the first poll answered, the card's ID becomes\n"
    "                         HEX16 (another card laid on the reader)\n"
    "  --verbose              log every request and reply on standard error\n"
    "  --version              print the version and exit\n";

// A usage error: what was wrong, and where the options are described.
int UsageError(const char* what, const std::string& arg) {
    // Errors go to standard error, while --help and --version print on standard output. Returning
    // the status lets ParseOptions report the error and leave in one statement.
    std::fprintf(stderr, "ictag-reader-sim: %s '%s'\nTry 'ictag-reader-sim --help'\n", what, arg.c_str());
    return kExitUsage;
}

// Fault options, one row each: issue more faults by adding rows.
struct FaultOption {
    // Compared with the whole argument, dashes included, so the form --name=value does not match.
    const char* name;
    FaultKind kind;
    // When true, the first value is a block number; when false, the fault's block keeps the -1 it
    // starts with.
    bool takesBlock;
    // What comes after the block number, or right after the name when there is none. Number fills
    // the fault's value, Delay its delayMs, CardId its cardId, and NumberAndDelay takes two values
    // for value and delayMs in that order. Rows that leave it out get Nothing.
    enum class Then { Nothing, Number, CardId, Delay, NumberAndDelay } then = Then::Nothing;  // further values
};
// A row is enough when its value pattern exists already; a new Then also needs a branch in
// ParseOptions. The milliseconds of --split-at-block, --reply-delay-at-block and
// --byte-gap-from-block are read as Number and so land in value, whereas those of the repeat
// options land in delayMs. Changing a row's pattern therefore moves the figure to another field of
// the Fault.
constexpr FaultOption kFaultOptions[] = {
    {"--refuse-at-block", FaultKind::RefuseAtBlock, true},
    {"--silent-at-block", FaultKind::SilentAtBlock, true},
    {"--hangup-at-block", FaultKind::HangUpAtBlock, true},
    {"--never-answer", FaultKind::NeverAnswer, false},
    {"--split-at-block", FaultKind::SplitAtBlock, true, FaultOption::Then::Number},
    {"--flood-at-block", FaultKind::FloodAtBlock, true, FaultOption::Then::Number},
    {"--trailing-bytes", FaultKind::TrailingBytes, false, FaultOption::Then::Number},
    {"--late-bytes", FaultKind::LateBytes, false, FaultOption::Then::NumberAndDelay},
    {"--second-frame", FaultKind::SecondFrame, false, FaultOption::Then::Delay},
    {"--card-id-after-poll", FaultKind::ChangeIdAfterPoll, false, FaultOption::Then::CardId},
    {"--reply-delay-at-block", FaultKind::DelayAtBlock, true, FaultOption::Then::Number},
    {"--corrupt-block", FaultKind::CorruptBlock, true},
    {"--repeat-ack-from-block", FaultKind::RepeatWriteAck, true, FaultOption::Then::Delay},
    {"--repeat-read-ack-from-block", FaultKind::RepeatReadAck, true, FaultOption::Then::Delay},
    {"--byte-gap-from-block", FaultKind::ByteGapFrom, true, FaultOption::Then::Number},
};

// Milliseconds or a byte count: 0 to 100000.
bool ParseNumber(const std::string& text, int& number) {
    // Parsed into a local first, so a bad text leaves the caller's number as it was. ParseOptions
    // relies on this where it starts from 0.
    unsigned n = 0;
    if (!ParseDecimal(text, 100000, n, 6)) return false;
    number = static_cast<int>(n);
    return true;
}

// A block number: 0 to 255.
bool ParseBlock(const std::string& text, int& block) {
    // As in ParseNumber, the result is stored on success alone: 255 is accepted, 256 is refused
    // and leaves the block untouched.
    unsigned n = 0;
    if (!ParseDecimal(text, 255, n, 3)) return false;
    block = static_cast<int>(n);
    return true;
}

}  // namespace

// Settings take effect as they are read, so a plain value given twice keeps the last one, while a
// fault option calls AddFault each time it appears.
int ParseOptions(int argc, char** argv, SimReader& reader, SimOptions& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument and moves i past it, so that the loop does not read a value as
        // an option. Options with two values call it twice. With no argument left it returns false
        // and i stays. The text is taken whatever it looks like: after --link, the word --verbose
        // would be the link's path.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        // Stays true for options without a value. The other branches chain their tests with &&, so
        // parsing is skipped when the value is missing, and one check after the chain reports
        // either failure.
        bool ok = true;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return kExitOk;
        } else if (arg == "--version") {
            std::printf("ictag-reader-sim %s\n%s", kProgramVersion, kVersionNotice);
            return kExitOk;
        } else if (arg == "--link") {
            // An empty path is refused because empty stands for "not given" later, as in the
            // --background check at the end.
            ok = value(options.link) && !options.link.empty();
        } else if (arg == "--card") {
            ok = value(options.cardFile) && !options.cardFile.empty();
        } else if (arg == "--customer-id") {
            // The last argument counts bytes, not digits: 2 for the four digits of HHHH, 3 for the
            // six of the date.
            ok = value(v) && ParseHexDigits(v, reader.Config().customerId, 2);
        } else if (arg == "--firmware") {
            ok = value(v) && ParseHexDigits(v, reader.Config().firmware, 2);
        } else if (arg == "--date") {
            ok = value(v) && ParseHexDigits(v, reader.Config().date, 3);
        } else if (arg == "--card-id") {
            ok = value(v) && ParseHexDigits(v, reader.Config().cardId, kReroIdSize);
        } else if (arg == "--cards") {
            // Kept as text here. SetUpCards splits it at the commas, checks the IDs and refuses it
            // together with --stack or --card.
            ok = value(options.cards) && !options.cards.empty();
        } else if (arg == "--card-dir") {
            ok = value(options.cardDir) && !options.cardDir.empty();
        } else if (arg == "--fault-card") {
            CardId id{};
            ok = value(v) && ParseHexDigits(v, id.data(), id.size());
            if (ok) reader.LimitFaultsToCard(id);
        } else if (arg == "--stack") {
            // ParseNumber alone would let 0 through, which SetUpCards takes to mean that no stack
            // was asked for.
            ok = value(v) && ParseNumber(v, options.stack) && options.stack >= 1 && options.stack <= 10000;
        } else if (arg == "--fault-once") {
            reader.FaultOnce();
        } else if (arg == "--take-off-after") {
            int polls = 0;
            ok = value(v) && ParseNumber(v, polls) && polls >= 1;
            reader.TakeOffAfterIdlePolls(polls);
        } else if (arg == "--no-card") {
            reader.Config().cardPresent = false;
        } else if (arg == "--verbose") {
            options.verbose = true;
        } else if (arg == "--background") {
            options.background = true;
        } else if (arg == "--quiet-before-request") {
            ok = value(v) && ParseNumber(v, options.quietBeforeRequestMs);
        } else if (arg == "--baud") {
            // An explicit 0 is refused like any rate below 50. Serve takes 0 as no pacing, so
            // running unpaced means leaving the option out. At the lowest rate, 50, a byte takes
            // 200000 us.
            ok = value(v) && ParseNumber(v, options.baud) && options.baud >= 50;
        } else if (arg == "--reply-delay") {
            int ms = 0;
            ok = value(v) && ParseNumber(v, ms);
            // After a bad value this stores the initial 0, but the check below the chain then
            // returns the usage error.
            reader.Config().replyDelayMs = static_cast<unsigned>(ms);
        } else {
            const FaultOption* option = nullptr;
            // The names in the table differ, so at most one row matches. The pointer stays null
            // for an argument that is neither a plain option nor a fault.
            for (const FaultOption& f : kFaultOptions) {
                if (arg == f.name) option = &f;
            }
            if (option == nullptr) return UsageError("unknown option", arg);
            Fault fault{option->kind, -1};
            // The values are read in the order they are typed, the block first. Each later step
            // asks for ok, so nothing more is consumed after a failure. For "--split-at-block 5
            // 30" the block becomes 5 and value 30; for "--repeat-ack-from-block 5 30" the 30 goes
            // to delayMs instead.
            if (option->takesBlock) ok = value(v) && ParseBlock(v, fault.block);
            if (ok && option->then == FaultOption::Then::Number) ok = value(v) && ParseNumber(v, fault.value);
            if (ok && option->then == FaultOption::Then::CardId)
                ok = value(v) && ParseHexDigits(v, fault.cardId, kReroIdSize);
            // NumberAndDelay passes through this step and the next one: "--late-bytes 3 50" puts 3
            // into value here and 50 into delayMs there.
            if (ok && option->then == FaultOption::Then::NumberAndDelay) ok = value(v) && ParseNumber(v, fault.value);
            if (ok && (option->then == FaultOption::Then::Delay || option->then == FaultOption::Then::NumberAndDelay))
                ok = value(v) && ParseNumber(v, fault.delayMs);
            // The reader gets the fault once all its values have parsed, so a half-filled one is
            // not added.
            if (ok) reader.AddFault(fault);
        }
        // The message names the option, since arg still holds it even after i has moved on to a
        // value.
        if (!ok) return UsageError("bad or missing value for", arg);
    }
    // In the background the device path is printed nowhere: the link names it.
    if (options.background && options.link.empty()) {
        // Tested after all arguments are read, so --background may stand before --link.
        std::fprintf(stderr, "ictag-reader-sim: --background goes with --link\n");
        return kExitUsage;
    }
    // Clashes among --card, --cards, --stack and --card-dir are not looked for here; SetUpCards
    // reports them.
    return kGoOn;
}

}  // namespace ictag::sim
