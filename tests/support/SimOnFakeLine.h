// Puts the simulated reader on the far end of a FakeLine: every request frame
// written goes to the SimReader, and its reply comes back on the line (split
// replies keep their pauses; a hang-up hangs up the line).
//
//     test::VirtualClock clock;
//     test::FakeLine line(clock);
//     sim::SimReader reader;            // a card lies on it
//     test::PlugIn(line, reader, "/dev/ttyUSB0");
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "sim/SimReader.h"
#include "support/FakeLine.h"

namespace ictag::test {

inline void PlugIn(FakeLine& line, sim::SimReader& reader, const std::string& device = "/dev/ttyUSB0") {
    line.AddDevice(device);
    line.SetResponder([&line, &reader](const std::uint8_t* request, std::size_t n) {
        const sim::SimReply reply = reader.Handle(request, n);
        if (reply.kind == sim::SimReply::Kind::HangUp) line.HangUp();
        unsigned delay = 0;
        for (const sim::SimReply::Chunk& chunk : reply.chunks) {
            delay += chunk.delayMs;
            line.Send(chunk.bytes, delay);
        }
        return std::vector<std::uint8_t>();
    });
}

// Several simulated readers, each on a device path of its own: a request
// goes to the reader whose path is open.
inline void PlugIn(FakeLine& line, std::vector<std::pair<std::string, sim::SimReader*>> readers) {
    for (const auto& entry : readers) line.AddDevice(entry.first);
    line.SetResponder([&line, readers](const std::uint8_t* request, std::size_t n) {
        for (const auto& [device, reader] : readers) {
            if (device != line.OpenDevice()) continue;
            const sim::SimReply reply = reader->Handle(request, n);
            if (reply.kind == sim::SimReply::Kind::HangUp) line.HangUp();
            unsigned delay = 0;
            for (const sim::SimReply::Chunk& chunk : reply.chunks) {
                delay += chunk.delayMs;
                line.Send(chunk.bytes, delay);
            }
        }
        return std::vector<std::uint8_t>();
    });
}

}  // namespace ictag::test
