/*
 * Runs a poll loop over a signal descriptor and the master side of a pseudo-terminal, feeding the
 * bytes read one by one to a FrameCollector and handing complete frames to SimReader::Handle. The
 * reply comes back as chunks with delays, written at the pace of the baud rate, or as silence or a
 * hang-up. OpenStopSignals has to run first, since Serve polls the descriptor it returns. Pacing
 * is reckoned in microseconds on the monotonic clock, while the partial-frame and quiet times use
 * SystemClock's milliseconds.
 */
#include "sim/SimLoop.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "reader/Clock.h"

namespace ictag::sim {
namespace {

// A partial request that stays incomplete this long is dropped.
constexpr int kPartialFrameMs = 500;

// The line's pace: one byte of 8N1 is 10 bits.
long ByteTimeUs(int baud) { return baud > 0 ? 10L * 1000000L / baud : 0; }

std::int64_t NowUs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

// Sleeping to an absolute time lets a sleep cut short by a signal start again with the same
// target, without drift. A time already past returns at once. 1500000 us becomes 1 s and 500000000
// ns.
void SleepUntilUs(std::int64_t at) {
    timespec t{static_cast<time_t>(at / 1000000), static_cast<long>(at % 1000000) * 1000L};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
    }
}

void Hexdump(const char* what, const std::uint8_t* bytes, std::size_t n) {
    std::fprintf(stderr, "%s", what);
    for (std::size_t i = 0; i < n; ++i) std::fprintf(stderr, " %02X", bytes[i]);
    std::fprintf(stderr, "\n");
}

// Writes the bytes, waiting at most 2 s in all for a line that nobody reads,
// so that a stuck program cannot keep the simulated reader from its signals.
// With a pace, byte k leaves no sooner than k + 1 byte times from now.
bool WriteAll(int fd, const std::uint8_t* bytes, std::size_t n, long byteTimeUs) {
    // Counts the waits of the whole call, not of one byte: 20 polls of 100 ms make up the 2 s, and
    // the next EAGAIN gives up.
    int waits = 0;
    const std::int64_t start = NowUs();
    std::size_t sent = 0;
    while (sent < n) {
        // Paced, one byte goes out per write. At 9600 baud ByteTimeUs gives 10000000 / 9600 = 1041
        // us, so the third byte leaves no sooner than 3 * 1041 = 3123 us after the start.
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

}  // namespace

int OpenStopSignals() {
    // SIGTERM and SIGINT arrive through a descriptor, beside the terminal.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGHUP);
    // Blocking comes first: a signal that is not blocked would take its default action and end the
    // process instead of waiting to be read from the signalfd.
    if (sigprocmask(SIG_BLOCK, &stopSignals, nullptr) != 0) return -1;
    const int signals = signalfd(-1, &stopSignals, SFD_CLOEXEC);
    if (signals < 0) return -1;
    signal(SIGPIPE, SIG_IGN);
    return signals;
}

void Serve(SimTerminal& terminal, int signals, SimReader& reader, const SimOptions& options) {
    FrameCollector collector;
    SystemClock clock;
    const long byteTimeUs = ByteTimeUs(options.baud);
    std::int64_t arrivedAt = 0;  // when the last request byte read had arrived, paced
    std::uint64_t lastByteAt = 0;
    std::uint64_t lastReplyAt = 0;     // when the last reply byte was sent
    std::uint64_t requestStartAt = 0;  // when the request being collected began
    bool running = true;
    while (running) {
        pollfd fds[2] = {{signals, POLLIN, 0}, {terminal.master, POLLIN, 0}};
        // After a hang-up the master is -1 and poll watches the signal descriptor alone.
        const nfds_t count = terminal.master >= 0 ? 2 : 1;
        // The timeout applies while a request is incomplete; otherwise poll waits without limit.
        const int timeout = collector.Partial() ? kPartialFrameMs : -1;
        const int ready = ::poll(fds, count, timeout);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // A stop signal goes before terminal input: the rest of the round is skipped and the loop
        // condition ends Serve.
        if (fds[0].revents & POLLIN) {
            signalfd_siginfo info;
            if (::read(signals, &info, sizeof info) > 0) running = false;
            continue;
        }
        // A timeout means that no input came, so the round ends after the reset. When the time has
        // run out but poll reports bytes, the old fragment is dropped and the new bytes are read
        // below as the start of a fresh request.
        if (ready == 0 ||
            (collector.Partial() && clock.NowMs() - lastByteAt >= static_cast<std::uint64_t>(kPartialFrameMs))) {
            if (options.verbose) Hexdump("dropped partial request:", collector.Frame(), collector.Size());
            collector.Reset();
            if (ready == 0) continue;
        }
        if (count < 2 || (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        std::uint8_t bytes[512];
        const ssize_t n = ::read(terminal.master, bytes, sizeof bytes);
        if (n <= 0) {
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            // Nobody holds the slave side (cannot happen while we hold it).
            clock.SleepMs(50);
            continue;
        }
        lastByteAt = clock.NowMs();
        // Bytes from one read share this time, and arrivedAt moves on by one byte time for each of
        // them. At 1041 us a byte, 8 bytes read together after a pause count as arrived 8328 us
        // later, and a request ending there is not answered sooner.
        const std::int64_t readAt = NowUs();
        for (ssize_t i = 0; i < n && terminal.master >= 0; ++i) {
            const bool starting = !collector.Partial();
            // Paced, each byte has arrived one byte time after the one before.
            if (byteTimeUs > 0) arrivedAt = std::max(arrivedAt, readAt) + byteTimeUs;
            const bool complete = collector.Add(bytes[i]);
            // Set when the collector goes from empty to one byte held, so that the quiet check
            // below judges a request by its beginning, not its end.
            if (starting && collector.Size() == 1) requestStartAt = lastByteAt;
            if (!complete) continue;
            if (byteTimeUs > 0) SleepUntilUs(arrivedAt);
            if (options.verbose) Hexdump("request:", collector.Frame(), collector.Size());
            // With 20 ms of quiet asked for and the last reply sent at 1000, a request begun at
            // 1019 is ignored and one begun at 1020 is answered.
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
                        if (!WriteAll(terminal.master, chunk.bytes.data(), chunk.bytes.size(), byteTimeUs)) {
                            std::fprintf(stderr, "ictag-reader-sim: nobody reads the line; reply dropped\n");
                            // Leaves the loop over the chunks, so the rest of this reply is
                            // dropped too, while Serve goes on with later requests.
                            break;
                        }
                        lastReplyAt = clock.NowMs();
                    }
                    // Busy sending, the reader heard nothing that came meanwhile.
                    if (reply.deafUntilSent && terminal.master >= 0) {
                        std::uint8_t unheard[512];
                        ssize_t dropped = 0;
                        while ((dropped = ::read(terminal.master, unheard, sizeof unheard)) > 0) {
                            if (options.verbose)
                                Hexdump("not heard while sending:", unheard, static_cast<std::size_t>(dropped));
                        }
                        collector.Reset();
                    }
                    break;
                case SimReply::Kind::HangUp:
                    std::fprintf(stderr, "ictag-reader-sim: hanging up (the reader is unplugged)\n");
                    ::close(terminal.slave);
                    ::close(terminal.master);
                    // The -1 ends the loop over the bytes just read and keeps later rounds from
                    // polling closed descriptors.
                    terminal.slave = terminal.master = -1;
                    break;
            }
        }
    }
}

}  // namespace ictag::sim
