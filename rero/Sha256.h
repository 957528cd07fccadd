// SHA-256 (FIPS 180-4), by which the log names the image written to a card:
// `sha256sum` of the same 256 bytes gives the same digits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace ictag {

inline constexpr int kSha256Size = 32;
using Sha256Digest = std::array<std::uint8_t, kSha256Size>;

// The digest of a message given in pieces; nothing allocates.
class Sha256 {
public:
    Sha256();
    void Update(const std::uint8_t* data, std::size_t size);
    // The digest of everything given; the object is spent afterwards.
    Sha256Digest Final();

private:
    void Block(const std::uint8_t* block);

    std::uint32_t state_[8];
    std::uint8_t pending_[64];
    std::size_t pendingSize_ = 0;
    std::uint64_t totalBytes_ = 0;
};

Sha256Digest Sha256Of(const std::uint8_t* data, std::size_t size);

// 64 lower-case hexadecimal digits, as sha256sum prints them.
std::string Sha256Hex(const Sha256Digest& digest);

}  // namespace ictag
