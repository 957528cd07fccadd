// The program's arguments as UTF-8, and standard output and error as byte
// streams, whatever the platform hands to main(): on Linux argv as it is; on
// Windows the UTF-16 command line converted, stdout and stderr switched to
// binary mode so that `--format bin` and LF line ends pass unchanged, and a
// console's output code page switched to UTF-8 until RestoreConsole().
#pragma once

#include <string>
#include <vector>

namespace ictag::cli {

class ProcessArguments {
public:
    ProcessArguments(int argc, char** argv);
    ProcessArguments(const ProcessArguments&) = delete;
    ProcessArguments& operator=(const ProcessArguments&) = delete;

    int argc = 0;
    char** argv = nullptr;  // valid while this object lives

private:
    std::vector<std::string> texts_;
    std::vector<char*> pointers_;
};

// Gives the console back as the program found it (on Windows its output code
// page and the error stream's mode; nothing on Linux): once the last output
// is written, and from a stop handler before the process ends (it only
// calls the console). Harmless when nothing was changed or it ran before.
void RestoreConsole();

}  // namespace ictag::cli
