/*
 * Turns hex text into bytes and back, and builds whole frames for transcripts. Frame parses its
 * data with Bytes, puts header, trailer and checksum around it and returns the result through Hex,
 * so frames come out in one spelling. Malformed text throws std::invalid_argument instead of
 * giving a wrong frame.
 */
#include "support/Hex.h"

#include <cstdio>
#include <stdexcept>

namespace ictag::test {
namespace {

int Digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::vector<std::uint8_t> Bytes(std::string_view hex) {
    std::vector<std::uint8_t> out;
    // The first digit of a pair waits here, -1 meaning none. Separators are skipped even inside a
    // pair, so "3 0" reads as 0x30.
    int high = -1;
    for (char c : hex) {
        if (c == ' ' || c == '\n' || c == '\t' || c == '|') continue;
        const int d = Digit(c);
        if (d < 0) throw std::invalid_argument("not a hex digit in \"" + std::string(hex) + "\"");
        if (high < 0) {
            high = d;
        } else {
            out.push_back(static_cast<std::uint8_t>(high * 16 + d));
            high = -1;
        }
    }
    if (high >= 0) throw std::invalid_argument("odd number of hex digits in \"" + std::string(hex) + "\"");
    return out;
}

std::string Hex(const std::uint8_t* bytes, std::size_t n) {
    std::string out;
    char two[4];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(two, sizeof two, "%02X", bytes[i]);
        if (i != 0) out += ' ';
        out += two;
    }
    return out;
}

std::string Hex(const std::vector<std::uint8_t>& bytes) { return Hex(bytes.data(), bytes.size()); }

std::string Frame(std::uint8_t command, std::string_view dataHex) {
    const std::vector<std::uint8_t> data = Bytes(dataHex);
    // The length field is one byte: 256 would be stored as 0.
    if (data.size() > 255) throw std::invalid_argument("frame data longer than 255 bytes");
    std::vector<std::uint8_t> frame = {0x02, 0x00, command, static_cast<std::uint8_t>(data.size())};
    frame.insert(frame.end(), data.begin(), data.end());
    frame.push_back(0x03);
    // The checksum is the low byte of the sum from 02 through 03: an empty acknowledgement gives
    // 02+00+30+00+03 = 35.
    unsigned sum = 0;
    for (std::uint8_t b : frame) sum += b;
    frame.push_back(static_cast<std::uint8_t>(sum & 0xFF));
    frame.push_back(0x0D);
    return Hex(frame);
}

std::string Ack(std::string_view dataHex) { return Frame(0x30, dataHex); }

}  // namespace ictag::test
