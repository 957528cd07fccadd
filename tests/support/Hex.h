// Hex text for tests: "02 00 30 00 03 35 0D" <-> bytes, and whole frames
// built from their command and data so that transcripts need no hand-made
// checksums.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ictag::test {

// Pairs of hex digits; spaces, line breaks and '|' between them are ignored.
std::vector<std::uint8_t> Bytes(std::string_view hex);
// "02 00 30"; upper case, one space between bytes.
std::string Hex(const std::uint8_t* bytes, std::size_t n);
std::string Hex(const std::vector<std::uint8_t>& bytes);

// The whole frame 02 00 command L data 03 sum 0D, as hex text.
std::string Frame(std::uint8_t command, std::string_view dataHex);
// An acknowledgement (command 0x30) with these data bytes.
std::string Ack(std::string_view dataHex = "");

// The two frames of nearly every transcript, as golden text: the card poll,
// and the empty acknowledgement.
inline constexpr const char* kPollHex = "02 00 78 02 01 00 03 80 0D";
inline constexpr const char* kEmptyAckHex = "02 00 30 00 03 35 0D";
// The poll's reply when the card with this 8-byte ID is on the reader.
inline std::string PollReplyHex(const std::uint8_t* id) { return Ack("00 01 " + Hex(id, 8)); }

}  // namespace ictag::test
