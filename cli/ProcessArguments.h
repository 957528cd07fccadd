// The program's arguments as UTF-8, and standard output and error as byte
// streams, whatever the platform hands to main(): on Linux argv as it is; on
// Windows the UTF-16 command line converted, and stdout and stderr switched
// to binary mode so that `--format bin` and LF line ends pass unchanged.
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

}  // namespace ictag::cli
