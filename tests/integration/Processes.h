// Running the programs under test: the simulated reader in the background,
// a program to its end with its output captured, or in the background with
// its output read line by line.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace ictag::test {

// ictag-reader-sim with the given options, started and ready (its device
// path read from its standard output). Stopped with SIGTERM when destroyed.
class SimProcess {
public:
    explicit SimProcess(std::vector<std::string> options = {});
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // The slave side of its pseudo-terminal; empty when it did not start.
    const std::string& Device() const { return device_; }
    // Sends `signal` and waits; the exit status, or -1 when it did not exit
    // normally.
    int Stop(int signal);

private:
    pid_t pid_ = -1;
    std::string device_;
};

struct Run {
    int status = -1;  // exit status; -1 killed or not started
    std::string out;
    std::string err;
};

// Runs `program` with `args` and standard input from /dev/null, for at most
// `timeoutSeconds`. The ICTAG_ variables through which the shell would steer
// the program (its ports, trace and link timing; listed in Processes.cpp)
// are unset, then `env` (name, value) is set.
Run RunProgram(const std::string& program, const std::vector<std::string>& args,
               const std::vector<std::pair<std::string, std::string>>& env = {}, int timeoutSeconds = 60);

// As RunProgram, and `signal` is sent to the program as soon as `ready()`
// is true (asked every 5 ms while it runs): when the simulated reader's
// card or the program's trace shows that it got as far as the test wants.
Run RunProgramStopped(const std::string& program, const std::vector<std::string>& args,
                      const std::vector<std::pair<std::string, std::string>>& env, int signal,
                      const std::function<bool()>& ready, int timeoutSeconds = 60);
// The same, `ready` given the program's process ID (see Sleeping).
Run RunProgramStopped(const std::string& program, const std::vector<std::string>& args,
                      const std::vector<std::pair<std::string, std::string>>& env, int signal,
                      const std::function<bool(pid_t)>& ready, int timeoutSeconds = 60);

// Whether the process (its main thread) sleeps in a wait, as a dialog does
// in its event loop once it has nothing left to do.
bool Sleeping(pid_t pid);

// Asks `done` every 10 ms until it is true (true) or `timeoutMs` have passed
// (false): a test waits for what it means to see, never for a fixed time.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 30000);

// `program` in the background with its standard output read line by line,
// so that a test can send it signals at chosen moments. Standard input and
// error are /dev/null; the environment as RunProgram makes it. Killed when
// destroyed, unless Wait() saw it end.
class BackgroundProgram {
public:
    BackgroundProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::vector<std::pair<std::string, std::string>>& env);
    ~BackgroundProgram();
    BackgroundProgram(const BackgroundProgram&) = delete;
    BackgroundProgram& operator=(const BackgroundProgram&) = delete;

    // The next line of standard output (without its LF); what came of it
    // after 60 s or at the end of the output.
    std::string Line();
    void Signal(int signal);
    // Waits for the end; the exit status, or -1 when it did not exit normally.
    int Wait();
    // What the program has written to standard error so far.
    std::string Errors() const;

private:
    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;  // an unlinked file that standard error goes to
};

// A fresh temporary directory, removed by the caller.
std::string TempDir();

}  // namespace ictag::test
