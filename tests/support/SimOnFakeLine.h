// Puts the simulated reader on the far end of a FakeLine: every request frame
// written goes to the SimReader, and its reply comes back on the line (split
// replies keep their pauses; a hang-up hangs up the line).
//
//     test::VirtualClock clock;
//     test::FakeLine line(clock);
//     sim::SimReader reader;            // a card lies on it
//     test::PlugIn(line, reader, "/dev/ttyUSB0");
//
// With the simulator's options (sim::ParseOptions) the line also has the
// program's pace and manners: bytes paced at --baud in both directions, and
// a request that began less than --quiet-before-request after the last reply
// byte ignored, and so is one that began while a reply that hears nothing
// meanwhile was being sent; a hang-up takes the device away, as the
// program's closed terminal does.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sim/SimOptions.h"
#include "sim/SimReader.h"
#include "support/FakeLine.h"

namespace ictag::test {

// `heard`, when set, is called with each request frame before the reader
// answers it (a test stops a run at a block of its choosing there).
using HeardRequest = std::function<void(const std::uint8_t* request, std::size_t n)>;

inline void PlugIn(FakeLine& line, sim::SimReader& reader, const std::string& device, const sim::SimOptions& options,
                   VirtualClock& clock, HeardRequest heard = {}) {
    line.AddDevice(device);
    // One byte's time on the line in microseconds (10 bits a byte); 0: no pace.
    const std::uint64_t byteUs = options.baud > 0 ? 10u * 1000000u / static_cast<unsigned>(options.baud) : 0;
    const auto quietMs = static_cast<std::uint64_t>(options.quietBeforeRequestMs);
    auto lastReplyAt = std::make_shared<std::uint64_t>(0);
    auto deafUntil = std::make_shared<std::uint64_t>(0);  // busy sending a reply that hears nothing meanwhile
    line.SetResponder([&line, &reader, &clock, byteUs, quietMs, lastReplyAt, deafUntil,
                       heard](const std::uint8_t* request, std::size_t n) {
        const std::uint64_t now = clock.NowMs();
        // The written bytes leave at once; paced, the reader has the last one
        // n byte times after the first.
        const std::uint64_t startedAt = line.written.size() >= n ? line.written[line.written.size() - n].atMs : now;
        const std::uint64_t arrivedAt = startedAt + (byteUs * n + 999) / 1000;
        if (quietMs > 0 && *lastReplyAt > 0 && startedAt < *lastReplyAt + quietMs) return std::vector<std::uint8_t>();
        if (startedAt < *deafUntil) return std::vector<std::uint8_t>();
        if (heard) heard(request, n);
        const sim::SimReply reply = reader.Handle(request, n);
        // The program closes its terminal: the device is gone for good.
        if (reply.kind == sim::SimReply::Kind::HangUp) {
            line.HangUp();
            line.unplugged = true;
        }
        std::uint64_t at = arrivedAt > now ? arrivedAt - now : 0;  // from now
        for (const sim::SimReply::Chunk& chunk : reply.chunks) {
            at += chunk.delayMs;
            if (byteUs == 0) {
                line.Send(chunk.bytes, static_cast<unsigned>(at));
            } else {
                std::uint64_t us = at * 1000;
                for (std::uint8_t b : chunk.bytes) {
                    us += byteUs;
                    line.Send({b}, static_cast<unsigned>((us + 999) / 1000));
                }
                at = (us + 999) / 1000;
            }
            *lastReplyAt = now + at;
        }
        if (reply.deafUntilSent) *deafUntil = *lastReplyAt;
        return std::vector<std::uint8_t>();
    });
}

// The reader's reply on the line, each chunk after its pause.
inline void Answer(FakeLine& line, const sim::SimReply& reply) {
    if (reply.kind == sim::SimReply::Kind::HangUp) line.HangUp();
    unsigned delay = 0;
    for (const sim::SimReply::Chunk& chunk : reply.chunks) {
        delay += chunk.delayMs;
        line.Send(chunk.bytes, delay);
    }
}

inline void PlugIn(FakeLine& line, sim::SimReader& reader, const std::string& device = "/dev/ttyUSB0") {
    line.AddDevice(device);
    line.SetResponder([&line, &reader](const std::uint8_t* request, std::size_t n) {
        Answer(line, reader.Handle(request, n));
        return std::vector<std::uint8_t>();
    });
}

// Several simulated readers, each on a device path of its own: a request
// goes to the reader whose path is open.
inline void PlugIn(FakeLine& line, std::vector<std::pair<std::string, sim::SimReader*>> readers) {
    for (const auto& entry : readers) line.AddDevice(entry.first);
    line.SetResponder([&line, readers](const std::uint8_t* request, std::size_t n) {
        for (const auto& [device, reader] : readers) {
            if (device == line.OpenDevice()) Answer(line, reader->Handle(request, n));
        }
        return std::vector<std::uint8_t>();
    });
}

}  // namespace ictag::test
