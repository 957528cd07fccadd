// The simulated reader's command line. The reader's settings and faults go
// straight into the SimReader; what the program around it needs (the card
// files, the link, the line's pace) into SimOptions.
#pragma once

#include <string>

#include "sim/SimReader.h"

namespace ictag::sim {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
// What a set-up step returns when the program goes on.
inline constexpr int kGoOn = -1;

struct SimOptions {
    std::string link;
    std::string cardFile;
    std::string cards;    // --cards, as given
    int stack = 0;        // --stack N: that many numbered cards
    std::string cardDir;  // --card-dir
    bool verbose = false;
    bool background = false;  // --background: serve from a child process
    int baud = 0;             // 0: no pacing
    int quietBeforeRequestMs = 0;
};

// Reads the arguments. Returns kGoOn, or the exit status when the program
// ends here: after --help, or on a usage error (said on standard error).
int ParseOptions(int argc, char** argv, SimReader& reader, SimOptions& options);

}  // namespace ictag::sim
