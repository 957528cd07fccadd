/*
 * Runs child programs by fork and execv, feeds on their output through pipes and turns the way
 * they end into one number. The parent closes its copy of each pipe's write end after the fork,
 * since a read sees the end of the stream only when no writer is left. The pipes are
 * close-on-exec, so a child keeps just the ends that dup2 puts on its standard streams. In both
 * classes pid_ above 0 means a child not yet reaped; reaping sets it to -1, so that a destructor
 * cannot hit a process that got the same ID later.
 */
#include "Processes.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace ictag::test {
namespace {

// Monotonic, so setting the system's clock neither stretches nor cuts a deadline. 2 s and
// 345678901 ns give 2345.
std::int64_t NowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// The pointers lead into the caller's strings, which must live, unchanged, until execv. One
// argument gives three entries: program, argument and the null that execv needs as the end.
std::vector<char*> Argv(const std::string& program, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// A program that catches SIGTERM and exits with 143 gives 143; one that the signal itself ends
// gives -1.
int StatusOf(int wstatus) { return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1; }

// In the child: only what the test sets reaches the program.
void SetEnvironment(const std::vector<std::pair<std::string, std::string>>& env) {
    // Just these four are cleared, before `env` is applied, so a test may set them again; other
    // variables are inherited.
    for (const char* name : {"ICTAG_PORTS", "ICTAG_TRACE", "ICTAG_FAST", "ICTAG_FAST_GUARD_MS"}) unsetenv(name);
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
}

// Reads `fd` up to the next LF (not kept) for at most `timeoutMs`; false
// when no LF came before the end of the stream or of the time.
bool ReadLine(int fd, int timeoutMs, std::string& line) {
    const std::int64_t deadline = NowMs() + timeoutMs;
    line.clear();
    // The time left is worked out anew each round: the limit holds for the whole line, not for
    // each byte.
    for (std::int64_t left; (left = deadline - NowMs()) > 0;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left, 200))) <= 0) continue;
        char c = 0;
        // One byte at a time: a larger read would swallow the start of the next line, which the
        // next call could not get back.
        if (read(fd, &c, 1) != 1) return false;
        if (c == '\n') return true;
        line += c;
    }
    return false;
}

}  // namespace

SimProcess::SimProcess(std::vector<std::string> options) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    const std::string program = ICTAG_SIM_PATH;
    std::vector<char*> argv = Argv(program, options);
    pid_ = fork();
    if (pid_ == 0) {
        dup2(out[1], STDOUT_FILENO);
        // execv returns only when it failed. _exit then leaves without flushing the stdio buffers
        // copied from the parent, whose text would otherwise appear twice.
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    // With this copy open, a simulator that dies early would cost the full 20 s instead of ending
    // the read at once.
    close(out[1]);
    // The first line is the device path; allow a slow, loaded machine.
    std::string line;
    if (pid_ > 0 && ReadLine(out[0], 20000, line)) device_ = line;
    close(out[0]);
}

SimProcess::~SimProcess() {
    if (pid_ > 0) Stop(SIGTERM);
}

// Both ways out reset pid_, so a second call sends nothing and returns -1, and the destructor has
// nothing left to do.
int SimProcess::Stop(int signal) {
    if (pid_ <= 0) return -1;
    kill(pid_, signal);
    int wstatus = 0;
    // A clean exit takes milliseconds; give up (and kill) after 10 s.
    for (int i = 0; i < 1000; ++i) {
        const pid_t r = waitpid(pid_, &wstatus, WNOHANG);
        if (r == pid_) {
            pid_ = -1;
            return StatusOf(wstatus);
        }
        usleep(10000);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, &wstatus, 0);
    pid_ = -1;
    return -1;
}

Run RunProgram(const std::string& program, const std::vector<std::string>& args,
               const std::vector<std::pair<std::string, std::string>>& env, int timeoutSeconds) {
    // Signal 0 counts as already sent, so the empty `ready` is never called; its spelled-out type
    // picks the overload that takes a process ID.
    return RunProgramStopped(program, args, env, 0, std::function<bool(pid_t)>(), timeoutSeconds);
}

Run RunProgramStopped(const std::string& program, const std::vector<std::string>& args,
                      const std::vector<std::pair<std::string, std::string>>& env, int signal,
                      const std::function<bool()>& ready, int timeoutSeconds) {
    return RunProgramStopped(program, args, env, signal, std::function<bool(pid_t)>([&](pid_t) { return ready(); }),
                             timeoutSeconds);
}

bool Sleeping(pid_t pid) {
    // /proc/PID/stat: "PID (COMM) STATE ...", COMM perhaps with spaces or ")".
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The last ") " ends COMM, as only numbers follow the state: in "7 (a) b) S 1" it is the one
    // before the S.
    const std::size_t end = stat.rfind(") ");
    return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] == 'S';
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    const std::int64_t deadline = NowMs() + timeoutMs;
    for (;;) {
        // Asked before the clock is read, so `done` gets one chance even with a time-out of 0, and
        // one more after the last sleep.
        if (done()) return true;
        if (NowMs() >= deadline) return false;
        usleep(10000);
    }
}

Run RunProgramStopped(const std::string& program, const std::vector<std::string>& args,
                      const std::vector<std::pair<std::string, std::string>>& env, int signal,
                      const std::function<bool(pid_t)>& ready, int timeoutSeconds) {
    Run run;
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0) return run;
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return run;
    }
    std::vector<char*> argv = Argv(program, args);
    const pid_t pid = fork();
    if (pid == 0) {
        SetEnvironment(env);
        const int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    const std::int64_t deadline = NowMs() + timeoutSeconds * 1000LL;
    bool signalled = signal == 0;
    bool outOpen = true, errOpen = true;
    bool killed = false;
    // Both streams are drained in one loop: reading them in turn could leave the program blocked
    // on a full pipe that nobody empties.
    while (outOpen || errOpen) {
        // poll skips a negative descriptor and sets its revents to 0, so a stream that has ended
        // no longer wakes the loop.
        pollfd p[2] = {{outOpen ? out[0] : -1, POLLIN, 0}, {errOpen ? err[0] : -1, POLLIN, 0}};
        if (!signalled && ready(pid)) {
            kill(pid, signal);
            signalled = true;
        }
        std::int64_t left = deadline - NowMs();
        if (left <= 0) {
            kill(pid, SIGKILL);
            killed = true;
            break;
        }
        // Short waits only until the signal is sent, to ask `ready` again; afterwards poll may
        // sleep up to the deadline.
        if (!signalled) left = std::min<std::int64_t>(left, 5);
        if (poll(p, 2, static_cast<int>(left)) <= 0) continue;
        char buffer[4096];
        for (int i = 0; i < 2; ++i) {
            // Any event leads to a read, a hang-up too: what is still in the pipe comes first, and
            // only then the 0 that closes the stream.
            if (p[i].revents == 0) continue;
            const ssize_t n = read(i == 0 ? out[0] : err[0], buffer, sizeof buffer);
            if (n > 0) {
                (i == 0 ? run.out : run.err).append(buffer, static_cast<std::size_t>(n));
            } else {
                (i == 0 ? outOpen : errOpen) = false;
            }
        }
    }
    close(out[0]);
    close(err[0]);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    run.status = killed ? -1 : StatusOf(wstatus);
    return run;
}

BackgroundProgram::BackgroundProgram(const std::string& program, const std::vector<std::string>& args,
                                     const std::vector<std::pair<std::string, std::string>>& env) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    char errors[] = "/tmp/ictag-stderr-XXXXXX";
    err_ = mkostemp(errors, O_CLOEXEC);
    // The file lives on through its descriptors, and no name stays behind in /tmp. Being a file,
    // it takes errors that nobody reads without blocking the program.
    if (err_ >= 0) unlink(errors);
    std::vector<char*> argv = Argv(program, args);
    pid_ = fork();
    if (pid_ == 0) {
        SetEnvironment(env);
        dup2(out[1], STDOUT_FILENO);
        // Open for writing as well, as it stands in for standard error when the file could not be
        // made.
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(err_ >= 0 ? err_ : null, STDERR_FILENO);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(out[1]);
    out_ = out[0];
}

BackgroundProgram::~BackgroundProgram() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
    if (err_ >= 0) close(err_);
}

std::string BackgroundProgram::Errors() const {
    std::string text;
    char buffer[4096];
    ssize_t n;
    // pread leaves the file offset alone. The program shares that offset, and moving it would
    // change where its next message lands.
    for (off_t at = 0; err_ >= 0 && (n = pread(err_, buffer, sizeof buffer, at)) > 0; at += n) text.append(buffer, n);
    return text;
}

std::string BackgroundProgram::Line() {
    std::string line;
    // The result is dropped, so an empty string may be an empty line, the end of the output or a
    // time-out.
    ReadLine(out_, 60000, line);
    return line;
}

void BackgroundProgram::Signal(int signal) { kill(pid_, signal); }

int BackgroundProgram::Wait() {
    int wstatus = 0;
    waitpid(pid_, &wstatus, 0);
    pid_ = -1;
    return StatusOf(wstatus);
}

std::string TempDir() {
    // In memory where the machine has it: a simulated reader saves its card
    // after every block, and a busy disk can hold a rename for longer than
    // the reader's 200 ms, which would fail a write for a reason no reader has.
    char shm[] = "/dev/shm/ictag-test-XXXXXX";
    char disk[] = "/tmp/ictag-test-XXXXXX";
    // mkdtemp fills in the local array and returns a pointer to it; the std::string made on return
    // copies the name before the array goes.
    const char* dir = access("/dev/shm", W_OK) == 0 ? mkdtemp(shm) : nullptr;
    if (!dir) dir = mkdtemp(disk);
    if (!dir) {
        // Never hand out "": the tests would then write into "/".
        std::perror("mkdtemp");
        std::abort();
    }
    return dir;
}

}  // namespace ictag::test
