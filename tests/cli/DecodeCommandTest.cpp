// `ictag decode` on files: raw, hex and damaged images, a missing file and
// empty standard input.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "integration/Scratch.h"

namespace ictag {
namespace {

using test::kIctag;
using test::RunProgram;

// Writes a good image in two formats and a damaged copy to scratch files, then compares what
// decode makes of them: equal text for the good ones, status 4 for a readable image with faults,
// status 2 where there is no image to read.
const std::vector<std::string> kForm = {"--url", "http://t.example.jp/?IDm=[IM][CT]", "--popup", "まとめて"};

class DecodeCommand : public ::testing::Test, protected test::ScratchDir {
protected:
    std::string Image() {
        test::Run image = test::ImageOf(kForm);
        // ASSERT_EQ needs a function that returns void, so a failed run is only recorded here.
        EXPECT_EQ(image.status, 0);
        return image.out;
    }
};

TEST_F(DecodeCommand, TakesEveryFormatAndTellsFaultsByItsExitStatus) {
    const std::string raw = dir_ + "/image.bin", hex = dir_ + "/image.hex", bad = dir_ + "/bad.bin";
    test::Run hexImage = test::ImageOf(kForm, "hex");
    std::string damaged = Image();
    // Changes only the stored checksum; even 0xFF would differ, as it wraps to 0.
    damaged[248] = static_cast<char>(damaged[248] + 1);
    for (const auto& [path, bytes] : {std::pair{raw, Image()}, std::pair{hex, hexImage.out}, std::pair{bad, damaged}}) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    test::Run fromRaw = RunProgram(kIctag, {"decode", raw});
    test::Run fromHex = RunProgram(kIctag, {"decode", hex});
    EXPECT_EQ(fromRaw.status, 0) << fromRaw.err;
    EXPECT_EQ(fromHex.out, fromRaw.out);
    // The 25 bytes before the field put it at 24 + 25 = 49, and its 20 bytes end at 68.
    EXPECT_NE(fromRaw.out.find("\nurl-field: [IM][CT] at byte 25 of the URL (image bytes 49 to 68)\n"),
              std::string::npos);

    test::Run faults = RunProgram(kIctag, {"decode", "--json", bad});
    EXPECT_EQ(faults.status, 4);
    // The text stops before the byte's value, which depends on the form.
    EXPECT_NE(faults.out.find("\"faults\": [\"bad checksum: byte 248 holds"), std::string::npos) << faults.out;

    test::Run none = RunProgram(kIctag, {"decode", dir_ + "/missing"});
    EXPECT_EQ(none.status, 2);
    test::Run empty = RunProgram(kIctag, {"decode"});  // standard input is empty
    EXPECT_EQ(empty.status, 2);
    EXPECT_EQ(empty.err.rfind("ictag decode: not a tag image", 0), 0u);
}

}  // namespace
}  // namespace ictag
