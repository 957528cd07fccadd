// SHA-256 against the standard's test vectors, the padding's edges, and the
// same message given in pieces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rero/Sha256.h"

namespace ictag {
namespace {

// Compares SHA-256 digests, as lower-case hexadecimal text, with known values. One test hashes
// whole messages through this helper, with lengths on both sides of the points where the padding
// needs another block. The other feeds a single image to Update in pieces of several sizes and
// expects the digest that the one-shot call gives, so the bytes held back between calls are
// covered too.
std::string HexOf(const std::string& message) {
    return Sha256Hex(Sha256Of(reinterpret_cast<const std::uint8_t*>(message.data()), message.size()));
}

TEST(Sha256, TheStandardsVectorsAndThePaddingsEdges) {
    struct Case {
        // The padding adds at least nine bytes, one marker and an eight-byte length: 55 + 9 fills
        // one block of 64, while 56 + 9 runs into a second.
        std::string message;
        const char* digest;
    } cases[] = {
        // FIPS 180-4's examples.
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopq"
         "rstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        // 55 bytes leave room for the length in the last block, 56 do not;
        // 63 and 64 end a block's worth of message.
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {std::string(63, 'a'), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
    };
    for (const Case& c : cases) {
        // The trace shows the length, as one of the messages has a million characters.
        SCOPED_TRACE(c.message.size());
        EXPECT_EQ(HexOf(c.message), c.digest);
    }
}

TEST(Sha256, AnImageGivenInPiecesHasTheDigestOfTheWhole) {
    std::vector<std::uint8_t> image(256);
    for (int i = 0; i < 256; ++i) image[i] = static_cast<std::uint8_t>(i);
    const char* expected = "40aff2e9d2d8922e47afd4648e6967497158785fbd1da870e7110266bf944880";  // sha256sum
    EXPECT_EQ(Sha256Hex(Sha256Of(image.data(), image.size())), expected);
    // 63 and 65 keep shifting the pieces against the 64-byte blocks, and 64 matches them exactly.
    // The last piece is what remains: with 200 it is 56 bytes, with 3 a single byte.
    for (std::size_t piece : {1u, 3u, 63u, 64u, 65u, 200u}) {
        SCOPED_TRACE(piece);
        // A new object for each size, so nothing carries over from a digest already finished.
        Sha256 sha;
        for (std::size_t at = 0; at < image.size(); at += piece)
            sha.Update(image.data() + at, piece < image.size() - at ? piece : image.size() - at);
        EXPECT_EQ(Sha256Hex(sha.Final()), expected);
    }
}

}  // namespace
}  // namespace ictag
