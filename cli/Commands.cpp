#include "cli/Command.h"

namespace ictag::cli {
namespace {

// In the order of their names, as `ictag --help` lists them.
constexpr Command kCommands[] = {
    {"decode", "print the form that a tag image holds", RunDecode},
    {"dump", "print the 256 bytes of the card on the reader", RunDump},
    {"history", "print every line the journals hold about a card", RunHistory},
    {"image", "build the tag image of a form (no reader needed)", RunImage},
    {"scan", "find the reader on the serial ports and show its customer ID", RunScan},
    {"uid", "print the ID of the card on the reader", RunUid},
    {"write", "write a form to the card on the reader", RunWrite},
};

}  // namespace

std::span<const Command> Commands() { return kCommands; }

}  // namespace ictag::cli
