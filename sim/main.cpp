// ictag-reader-sim: a simulated reader on a pseudo-terminal. Prints the
// device path of the terminal's slave side and answers the reader protocol
// there until SIGTERM or SIGINT.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/HexText.h"
#include "platform/StandardDescriptors.h"
#include "reader/Clock.h"
#include "reader/ReaderFrame.h"
#include "sim/SimReader.h"

namespace ictag::sim {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
// A partial request that stays incomplete this long is dropped.
constexpr int kPartialFrameMs = 500;

const char kUsage[] =
    "usage: ictag-reader-sim [OPTIONS]\n"
    "\n"
    "Simulates the reader/writer on a pseudo-terminal: prints the terminal's\n"
    "device path on standard output and answers the reader protocol there until\n"
    "it gets SIGTERM or SIGINT (Ctrl-C).\n"
    "\n"
    "  --link PATH            also make PATH a symbolic link to the device (removed at exit)\n"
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
    "  --card-dir DIR         with --cards: each card's memory is DIR/<ID>.bin (default .)\n"
    "  --fault-card HEX16     the block faults act only on commands to this card\n"
    "  --late-bytes K MS      follow every reply with K more bytes, MS ms after it\n"
    "  --second-frame MS      follow every reply with a second frame (a refusal),\n"
    "                         MS ms after it\n"
    "  --quiet-before-request MS\n"
    "                         ignore a request that begins less than MS ms after\n"
    "                         the last reply byte (a reader that needs a quiet line\n"
    "                         before it listens again)\n"
    "  --card-id-after-poll HEX16\n"
    "                         after the first poll answered, the card's ID becomes\n"
    "                         HEX16 (another card laid on the reader)\n"
    "  --verbose              log every request and reply on standard error\n";

// Fault options, one row each: issue more faults by adding rows.
struct FaultOption {
    const char* name;
    FaultKind kind;
    bool takesBlock;
    enum class Then { Nothing, Number, CardId, Delay, NumberAndDelay } then = Then::Nothing;  // further values
};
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
};

// Milliseconds or a byte count: 0 to 100000.
bool ParseNumber(const std::string& text, int& number) {
    if (text.empty() || text.size() > 6) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    number = std::stoi(text);
    return number <= 100000;
}

struct Options {
    std::string link;
    std::string cardFile;
    std::string cards;    // --cards, as given
    std::string cardDir;  // --card-dir
    bool verbose = false;
    int baud = 0;  // 0: no pacing
    int quietBeforeRequestMs = 0;
};

// The line's pace: one byte of 8N1 is 10 bits.
long ByteTimeUs(int baud) { return baud > 0 ? 10L * 1000000L / baud : 0; }

std::int64_t NowUs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

void SleepUntilUs(std::int64_t at) {
    timespec t{static_cast<time_t>(at / 1000000), static_cast<long>(at % 1000000) * 1000L};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
    }
}

// "ID1,ID2,..." into card IDs; false for an empty list or a bad ID.
bool ParseCardList(const std::string& text, std::vector<CardId>& cards) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        CardId id{};
        if (!ParseHexDigits(std::string_view(text).substr(start, comma - start), id.data(), id.size())) return false;
        cards.push_back(id);
        if (comma == std::string::npos) return true;
        start = comma + 1;
    }
}

std::string CardPath(const std::string& dir, const CardId& id) {
    return (dir.empty() ? std::string(".") : dir) + "/" + HexDigits(id.data(), id.size()) + ".bin";
}

bool ParseBlock(const std::string& text, int& block) {
    if (text.empty() || text.size() > 3) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    block = std::stoi(text);
    return block < 256;
}

void Hexdump(const char* what, const std::uint8_t* bytes, std::size_t n) {
    std::fprintf(stderr, "%s", what);
    for (std::size_t i = 0; i < n; ++i) std::fprintf(stderr, " %02X", bytes[i]);
    std::fprintf(stderr, "\n");
}

// Refuses at start a card file that could not be loaded or saved, with the
// reason: a directory, a FIFO or another non-file, a file that may not be
// written, one of the wrong size, one in a directory that is missing or
// may not be written. A symbolic link stands for its target, which `path`
// then names, so that saving keeps the link.
bool CheckCardFile(std::string& path) {
    auto refuse = [&path](const std::string& why) {
        std::fprintf(stderr, "ictag-reader-sim: --card %s: %s\n", path.c_str(), why.c_str());
        return false;
    };
    struct stat st{};
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char target[PATH_MAX];
        if (realpath(path.c_str(), target) == nullptr) return refuse("a symbolic link to nothing");
        path = target;
    }
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return refuse("a directory, not a card file");
        if (!S_ISREG(st.st_mode)) return refuse("not a regular file (a FIFO, a device or a socket)");
        if (st.st_size != kCardBytes) {
            return refuse("holds " + std::to_string(st.st_size) + " bytes, a card holds " + std::to_string(kCardBytes));
        }
        // Read-only by its mode is a card not to be changed, for root too.
        if ((st.st_mode & 0222) == 0 || access(path.c_str(), R_OK | W_OK) != 0) {
            return refuse("is read-only: the card could not be saved");
        }
    } else if (errno != ENOENT) {
        return refuse(std::strerror(errno));
    }
    const std::string::size_type slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return refuse("its directory " + dir + " does not exist");
    // Saving writes a temporary file beside it and renames it into place.
    if (access(dir.c_str(), W_OK) != 0) return refuse("its directory " + dir + " may not be written");
    return true;
}

bool LoadCard(const std::string& path, std::uint8_t* memory) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        if (errno == ENOENT) return true;  // a blank card, saved on the first write
        std::fprintf(stderr, "ictag-reader-sim: cannot read %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    std::uint8_t buffer[kCardBytes + 1];
    const std::size_t n = std::fread(buffer, 1, sizeof buffer, f);
    std::fclose(f);
    if (n != static_cast<std::size_t>(kCardBytes)) {
        std::fprintf(stderr, "ictag-reader-sim: %s changed while it was read\n", path.c_str());
        return false;
    }
    std::memcpy(memory, buffer, kCardBytes);
    return true;
}

// Written to a temporary file and renamed, so FILE always holds a whole card.
bool SaveCard(const std::string& path, const std::uint8_t* memory) {
    const std::string temp = path + ".tmp";
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(memory, 1, kCardBytes, f) == static_cast<std::size_t>(kCardBytes);
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed || std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

// Writes the bytes, waiting at most 2 s in all for a line that nobody reads,
// so that a stuck program cannot keep the simulated reader from its signals.
// With a pace, byte k leaves no sooner than k + 1 byte times from now.
bool WriteAll(int fd, const std::uint8_t* bytes, std::size_t n, long byteTimeUs) {
    int waits = 0;
    const std::int64_t start = NowUs();
    std::size_t sent = 0;
    while (sent < n) {
        const std::size_t now = byteTimeUs > 0 ? 1 : n - sent;
        if (byteTimeUs > 0) SleepUntilUs(start + static_cast<std::int64_t>(sent + 1) * byteTimeUs);
        const ssize_t w = ::write(fd, bytes + sent, now);
        if (w < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN && ++waits <= 20) {
                pollfd p{fd, POLLOUT, 0};
                ::poll(&p, 1, 100);
                continue;
            }
            return false;
        }
        sent += static_cast<std::size_t>(w);
    }
    return true;
}

int Run(int argc, char** argv) {
    SimReader reader;
    Options options;

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        bool ok = true;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return kExitOk;
        } else if (arg == "--link") {
            ok = value(options.link) && !options.link.empty();
        } else if (arg == "--card") {
            ok = value(options.cardFile) && !options.cardFile.empty();
        } else if (arg == "--customer-id") {
            ok = value(v) && ParseHexDigits(v, reader.Config().customerId, 2);
        } else if (arg == "--firmware") {
            ok = value(v) && ParseHexDigits(v, reader.Config().firmware, 2);
        } else if (arg == "--date") {
            ok = value(v) && ParseHexDigits(v, reader.Config().date, 3);
        } else if (arg == "--card-id") {
            ok = value(v) && ParseHexDigits(v, reader.Config().cardId, 8);
        } else if (arg == "--cards") {
            ok = value(options.cards) && !options.cards.empty();
        } else if (arg == "--card-dir") {
            ok = value(options.cardDir) && !options.cardDir.empty();
        } else if (arg == "--fault-card") {
            CardId id{};
            ok = value(v) && ParseHexDigits(v, id.data(), id.size());
            if (ok) reader.LimitFaultsToCard(id);
        } else if (arg == "--no-card") {
            reader.Config().cardPresent = false;
        } else if (arg == "--verbose") {
            options.verbose = true;
        } else if (arg == "--quiet-before-request") {
            ok = value(v) && ParseNumber(v, options.quietBeforeRequestMs);
        } else if (arg == "--baud") {
            ok = value(v) && ParseNumber(v, options.baud) && options.baud >= 50;
        } else if (arg == "--reply-delay") {
            int ms = 0;
            ok = value(v) && ParseNumber(v, ms);
            reader.Config().replyDelayMs = static_cast<unsigned>(ms);
        } else {
            const FaultOption* option = nullptr;
            for (const FaultOption& f : kFaultOptions) {
                if (arg == f.name) option = &f;
            }
            if (option == nullptr) {
                std::fprintf(stderr, "ictag-reader-sim: unknown option '%s'\n\n%s", arg.c_str(), kUsage);
                return kExitUsage;
            }
            Fault fault{option->kind, -1};
            if (option->takesBlock) ok = value(v) && ParseBlock(v, fault.block);
            if (ok && option->then == FaultOption::Then::Number) ok = value(v) && ParseNumber(v, fault.value);
            if (ok && option->then == FaultOption::Then::CardId) ok = value(v) && ParseHexDigits(v, fault.cardId, 8);
            if (ok && option->then == FaultOption::Then::NumberAndDelay) ok = value(v) && ParseNumber(v, fault.value);
            if (ok && (option->then == FaultOption::Then::Delay || option->then == FaultOption::Then::NumberAndDelay))
                ok = value(v) && ParseNumber(v, fault.delayMs);
            if (ok) reader.AddFault(fault);
        }
        if (!ok) {
            std::fprintf(stderr, "ictag-reader-sim: bad or missing value for %s\n\n%s", arg.c_str(), kUsage);
            return kExitUsage;
        }
    }

    std::vector<CardId> stack;
    if (!options.cards.empty()) {
        if (!options.cardFile.empty()) {
            std::fprintf(stderr, "ictag-reader-sim: --cards and --card do not go together\n");
            return kExitUsage;
        }
        if (!ParseCardList(options.cards, stack)) {
            std::fprintf(stderr, "ictag-reader-sim: --cards wants IDs of 16 hex digits, separated by commas\n");
            return kExitUsage;
        }
        // Every card's file is checked before the reader answers anything.
        for (const CardId& id : stack) {
            std::uint8_t scratch[kCardBytes];
            if (!LoadCard(CardPath(options.cardDir, id), scratch)) return kExitUsage;
        }
        options.cardFile = CardPath(options.cardDir, stack.front());
        reader.onCardLaid = [&options, &reader](const CardId& id) {
            options.cardFile = CardPath(options.cardDir, id);
            std::memset(reader.memory, 0, sizeof reader.memory);
            LoadCard(options.cardFile, reader.memory);
        };
        reader.PlayStack(stack);
    } else if (!options.cardDir.empty()) {
        std::fprintf(stderr, "ictag-reader-sim: --card-dir goes with --cards\n");
        return kExitUsage;
    }
    if (!options.cardFile.empty()) {
        if (!CheckCardFile(options.cardFile) || (stack.empty() && !LoadCard(options.cardFile, reader.memory)))
            return kExitUsage;
        reader.onWrite = [&options](const std::uint8_t* memory) {
            if (SaveCard(options.cardFile, memory)) return true;
            std::fprintf(stderr, "ictag-reader-sim: cannot save %s: %s\n", options.cardFile.c_str(),
                         std::strerror(errno));
            return false;
        };
    }

    // SIGTERM and SIGINT arrive through a descriptor, beside the terminal.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGHUP);
    if (sigprocmask(SIG_BLOCK, &stopSignals, nullptr) != 0) return kExitFailure;
    const int signals = signalfd(-1, &stopSignals, SFD_CLOEXEC);
    if (signals < 0) return kExitFailure;
    signal(SIGPIPE, SIG_IGN);

    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        std::fprintf(stderr, "ictag-reader-sim: cannot open a pseudo-terminal: %s\n", std::strerror(errno));
        return kExitFailure;
    }
    const char* name = ptsname(master);
    if (name == nullptr) return kExitFailure;
    const std::string slavePath = name;
    // Holding the slave side open ourselves keeps the terminal alive between
    // the program's opens (no hang-up when it closes the port), and lets us
    // start it in raw mode so nothing is echoed back.
    int slave = ::open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) return kExitFailure;
    termios tio{};
    if (tcgetattr(slave, &tio) == 0) {
        cfmakeraw(&tio);
        cfsetispeed(&tio, B19200);
        cfsetospeed(&tio, B19200);
        tcsetattr(slave, TCSANOW, &tio);
    }
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);

    if (!options.link.empty()) {
        struct stat st{};
        if (lstat(options.link.c_str(), &st) == 0) {
            if (!S_ISLNK(st.st_mode)) {
                std::fprintf(stderr, "ictag-reader-sim: %s exists and is not a symbolic link\n", options.link.c_str());
                return kExitUsage;
            }
            // A link to a terminal that is still there belongs to a simulated
            // reader that runs; one to nothing was left by one that was killed.
            char target[4096] = {};
            const ssize_t n = readlink(options.link.c_str(), target, sizeof target - 1);
            struct stat live{};
            if (n > 0 && ::stat(options.link.c_str(), &live) == 0) {
                std::fprintf(stderr, "ictag-reader-sim: %s is held by another simulated reader (it leads to %s)\n",
                             options.link.c_str(), target);
                return kExitUsage;
            }
            unlink(options.link.c_str());
        }
        if (symlink(slavePath.c_str(), options.link.c_str()) != 0) {
            std::fprintf(stderr, "ictag-reader-sim: cannot make %s: %s\n", options.link.c_str(), std::strerror(errno));
            return kExitFailure;
        }
    }
    std::printf("%s\n", slavePath.c_str());
    std::fflush(stdout);

    FrameCollector collector;
    SystemClock clock;
    const long byteTimeUs = ByteTimeUs(options.baud);
    std::int64_t arrivedAt = 0;  // when the last request byte read had arrived, paced
    std::uint64_t lastByteAt = 0;
    std::uint64_t lastReplyAt = 0;     // when the last reply byte was sent
    std::uint64_t requestStartAt = 0;  // when the request being collected began
    bool running = true;
    while (running) {
        pollfd fds[2] = {{signals, POLLIN, 0}, {master, POLLIN, 0}};
        const nfds_t count = master >= 0 ? 2 : 1;
        const int timeout = collector.Partial() ? kPartialFrameMs : -1;
        const int ready = ::poll(fds, count, timeout);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents & POLLIN) {
            signalfd_siginfo info;
            if (::read(signals, &info, sizeof info) > 0) running = false;
            continue;
        }
        if (ready == 0 || (collector.Partial() && clock.NowMs() - lastByteAt >= static_cast<std::uint64_t>(kPartialFrameMs))) {
            if (options.verbose) Hexdump("dropped partial request:", collector.Frame(), collector.Size());
            collector.Reset();
            if (ready == 0) continue;
        }
        if (count < 2 || (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        std::uint8_t bytes[512];
        const ssize_t n = ::read(master, bytes, sizeof bytes);
        if (n <= 0) {
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            // Nobody holds the slave side (cannot happen while we hold it).
            clock.SleepMs(50);
            continue;
        }
        lastByteAt = clock.NowMs();
        const std::int64_t readAt = NowUs();
        for (ssize_t i = 0; i < n && master >= 0; ++i) {
            const bool starting = !collector.Partial();
            // Paced, each byte has arrived one byte time after the one before.
            if (byteTimeUs > 0) arrivedAt = std::max(arrivedAt, readAt) + byteTimeUs;
            const bool complete = collector.Add(bytes[i]);
            if (starting && collector.Size() == 1) requestStartAt = lastByteAt;
            if (!complete) continue;
            if (byteTimeUs > 0) SleepUntilUs(arrivedAt);
            if (options.verbose) Hexdump("request:", collector.Frame(), collector.Size());
            if (requestStartAt < lastReplyAt + static_cast<std::uint64_t>(options.quietBeforeRequestMs)) {
                if (options.verbose) std::fprintf(stderr, "request ignored: the line was not quiet long enough\n");
                continue;
            }
            const SimReply reply = reader.Handle(collector.Frame(), collector.Size());
            switch (reply.kind) {
                case SimReply::Kind::Silent:
                    if (options.verbose) std::fprintf(stderr, "reply: none\n");
                    break;
                case SimReply::Kind::Send:
                    for (const SimReply::Chunk& chunk : reply.chunks) {
                        if (chunk.delayMs > 0) clock.SleepMs(chunk.delayMs);
                        if (options.verbose) Hexdump("reply:", chunk.bytes.data(), chunk.bytes.size());
                        if (!WriteAll(master, chunk.bytes.data(), chunk.bytes.size(), byteTimeUs)) {
                            std::fprintf(stderr, "ictag-reader-sim: nobody reads the line; reply dropped\n");
                            break;
                        }
                        lastReplyAt = clock.NowMs();
                    }
                    break;
                case SimReply::Kind::HangUp:
                    std::fprintf(stderr, "ictag-reader-sim: hanging up (the reader is unplugged)\n");
                    ::close(slave);
                    ::close(master);
                    slave = master = -1;
                    break;
            }
        }
    }

    if (!options.link.empty()) {
        char target[4096];
        const ssize_t n = readlink(options.link.c_str(), target, sizeof target - 1);
        if (n >= 0 && std::string(target, static_cast<std::size_t>(n)) == slavePath) unlink(options.link.c_str());
    }
    if (slave >= 0) ::close(slave);
    if (master >= 0) ::close(master);
    return kExitOk;
}

}  // namespace
}  // namespace ictag::sim

int main(int argc, char** argv) {
    ictag::OpenMissingStandardDescriptors();
    return ictag::sim::Run(argc, argv);
}
