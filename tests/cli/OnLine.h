// `ictag` run in process, over a scripted line with the simulated reader on
// its far end and a virtual clock: what the command prints and returns, and
// how long it took in virtual time, with no pseudo-terminal and no luck.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "cli/Command.h"
#include "cli/Signals.h"
#include "reader/ReaderCommands.h"
#include "sim/SimCards.h"
#include "sim/SimOptions.h"
#include "support/FakeLine.h"
#include "support/SimOnFakeLine.h"
#include "support/VirtualClock.h"

namespace ictag::test {

// Where the reader lies, as ICTAG_PORTS names it.
inline const std::string kReaderDevice = "/dev/ttyUSB0";

struct Ran {
    int status = -1;
    std::string out;
    std::string err;
};

// The simulated reader of `ictag-reader-sim OPTIONS...` (its cards in files
// as the program keeps them), plugged into a scripted line as `device`.
class SimOnLine {
public:
    explicit SimOnLine(std::vector<std::string> options = {}, const std::string& device = kReaderDevice) : line(clock) {
        std::vector<std::string> words = {"ictag-reader-sim"};
        words.insert(words.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        started = sim::ParseOptions(static_cast<int>(words.size()), argv.data(), reader, options_) == sim::kGoOn &&
                  sim::SetUpCards(options_, reader) == sim::kGoOn;
        PlugIn(line, reader, device, options_, clock, [this](const std::uint8_t* request, std::size_t n) {
            if (onBlockWrite && n == kBlockWriteFrameSize && request[kFrameDataAt] == kCardWriteBlock)
                onBlockWrite(request[kBlockAt]);
            if (onPoll && n == sizeof ReroPollRequest && std::equal(request, request + n, ReroPollRequest)) onPoll();
        });
    }

    SimOnLine(const SimOnLine&) = delete;
    SimOnLine& operator=(const SimOnLine&) = delete;

    // Called with the block of each block write, and at each poll, as the
    // reader hears them.
    std::function<void(int block)> onBlockWrite;
    std::function<void()> onPoll;

    VirtualClock clock;
    FakeLine line;
    sim::SimReader reader;
    bool started = false;

private:
    sim::SimOptions options_;
};

using Environment = std::vector<std::pair<std::string, std::string>>;

// `ictag ARGS...` over `link`, with ICTAG_PORTS=`ports`. The environment
// that steers the program is set as a shell would for the link `fast`,
// then `env` (name, value) is set; the stop requests of an earlier run are
// forgotten.
inline Ran RunIctagOver(const cli::ReaderLink& link, const std::string& ports, std::vector<std::string> args, bool fast,
                        const Environment& env) {
    setenv("ICTAG_PORTS", ports.c_str(), 1);
    setenv("ICTAG_FAST", fast ? "1" : "0", 1);
    unsetenv("ICTAG_FAST_GUARD_MS");
    unsetenv("ICTAG_TRACE");
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    cli::ForgetStopRequests();
    args.insert(args.begin(), "ictag");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    Ran ran;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    ran.status = cli::RunCommandLine(static_cast<int>(args.size()), argv.data(), link);
    std::fflush(stdout);
    std::fflush(stderr);
    ran.out = ::testing::internal::GetCapturedStdout();
    ran.err = ::testing::internal::GetCapturedStderr();
    unsetenv("ICTAG_TRACE");  // which `ictag --trace FILE` sets
    return ran;
}

// `ictag ARGS...` over `sim`'s line, the reader on kReaderDevice.
inline Ran RunIctag(SimOnLine& sim, std::vector<std::string> args, bool fast = false, const Environment& env = {}) {
    return RunIctagOver(cli::ReaderLink{sim.line, sim.clock}, kReaderDevice, std::move(args), fast, env);
}

// `ictag ARGS...` with reader i on `sims[i]`'s line and clock (each with
// its own device), ICTAG_PORTS naming their devices in that order.
inline Ran RunIctagOnReaders(const std::vector<SimOnLine*>& sims, const std::vector<std::string>& devices,
                             std::vector<std::string> args, bool fast = false, const Environment& env = {}) {
    std::string ports;
    for (const std::string& device : devices) ports += (ports.empty() ? "" : ":") + device;
    cli::ReaderLink link{sims.at(0)->line, sims.at(0)->clock};
    link.readerLine = [&sims](std::size_t i) {
        return i < sims.size() ? cli::ReaderLine{&sims[i]->line, &sims[i]->clock} : cli::ReaderLine{};
    };
    return RunIctagOver(link, ports, std::move(args), fast, env);
}

// `ictag ARGS...` with no reader needed (image, decode).
inline Ran RunIctag(std::vector<std::string> args) {
    SimOnLine none;
    return RunIctag(none, std::move(args));
}

// A fresh temporary directory, removed with its owner.
struct TempDirectory {
    TempDirectory() {
        char pattern[] = "/tmp/ictag-cli-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made == nullptr) std::abort();  // never "": the tests would write into "/"
        path = made;
    }
    ~TempDirectory() { std::filesystem::remove_all(path); }
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;
    std::string path;
};

}  // namespace ictag::test
