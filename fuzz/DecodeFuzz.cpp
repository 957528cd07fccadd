// Fuzz target: decoding tag images.
//
// The first byte chooses what the rest is. Even: outside bytes, as a file
// would give them to `ictag decode` (raw, hex or dump lines, or anything),
// and the first 256 of them decoded as an image; nothing may be read past
// the image's 256 bytes, and every text output must be made. Odd: a form
// (texts of any bytes with keywords put in, the mail switch, indices,
// the initialisation-card mark, the customer ID); an image that the builder
// makes of it must decode, without a fault when its texts are code page 932,
// into a form that builds the same 256 bytes again.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <iterator>
#include <memory>
#include <string>

#include "FuzzCheck.h"
#include "support/FormFixture.h"
#include "tag/Cp932.h"
#include "tag/TagDecode.h"
#include "tag/TagImage.h"

namespace ictag::fuzz {
namespace {

constexpr const char* kPieces[] = {"[IM]", "[CT]", "[CI]", "[UI]", "[IM][CT]", "\r\n", "\r", " ", "1234", "AB01"};

std::string Text(FuzzedDataProvider& in) {
    std::string text = in.ConsumeRandomLengthString(60);
    const int pieces = in.ConsumeIntegralInRange(0, 4);
    for (int k = 0; k < pieces; ++k)
        text.insert(in.ConsumeIntegralInRange<std::size_t>(0, text.size()),
                    kPieces[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kPieces) - 1)]);
    if (const std::size_t zero = text.find('\0'); zero != std::string::npos) text.resize(zero);
    return text.substr(0, kTextField - 1);
}

void DecodeOutsideBytes(FuzzedDataProvider& in) {
    const std::string input = in.ConsumeRemainingBytesAsString();
    std::uint8_t parsed[kTagImageSize];
    std::string error;
    if (ParseTagImageInput(input, parsed, error)) FUZZ_CHECK(error.empty());
    else
        FUZZ_CHECK(!error.empty());

    // Exactly 256 bytes on the heap, so that a read past them is reported.
    auto image = std::make_unique<std::uint8_t[]>(kTagImageSize);
    CopyBytes(image.get(), input.data(), std::min(input.size(), static_cast<std::size_t>(kTagImageSize)));
    DecodedTag tag;
    const bool sound = DecodeTagImage(image.get(), tag);
    FUZZ_CHECK(sound == tag.faults.empty());
    FUZZ_CHECK(!FormatDecodedTag(tag).empty() && !FormatDecodedTagJson(tag).empty());
    FUZZ_CHECK(!FormatCardContent(image.get(), "\n").empty());
    for (const std::string* text : {&tag.url, &tag.popup, &tag.mailTo, &tag.mailCc, &tag.mailTitle, &tag.mailBody})
        FUZZ_CHECK(text->size() < static_cast<std::size_t>(kTagImageSize));
}

void RoundTrip(FuzzedDataProvider& in) {
    TagForm form;
    ResetTagForm(form);
    std::string texts[6];
    for (std::string& text : texts) text = Text(in);
    test::SetText(form.url, texts[0]);
    test::SetText(form.popup, texts[1]);
    test::SetText(form.mailTo, texts[2]);
    test::SetText(form.mailCc, texts[3]);
    test::SetText(form.mailTitle, texts[4]);
    test::SetText(form.mailBody, texts[5]);
    form.mailEnabled = in.ConsumeBool() ? 1 : 0;
    form.volume = in.ConsumeIntegral<std::uint8_t>();
    form.soundType = in.ConsumeIntegral<std::uint8_t>();
    form.ledPattern = in.ConsumeIntegral<std::uint8_t>();
    form.initRero = in.ConsumeBool() ? in.ConsumeIntegral<std::int32_t>() : 0;
    const CustomerId id{{in.ConsumeIntegral<std::uint8_t>(), in.ConsumeIntegral<std::uint8_t>()}};

    TagForm built = form;
    std::uint8_t image[kTagImageSize];
    if (!test::BuildAnsweringOk(built, id, image)) return;
    // The texts as they went to the image (keywords replaced, line end on).
    bool cp932 = true;
    for (const char* text : {built.url, built.popup, built.mailTo, built.mailCc, built.mailTitle, built.mailBody}) {
        std::string utf8;
        if (!(text == built.url || text == built.popup || form.mailEnabled == 1)) continue;
        cp932 = Cp932ToUtf8(text, utf8) && cp932;
    }

    DecodedTag tag;
    const bool sound = DecodeTagImage(image, tag);
    if (cp932) FUZZ_CHECK(sound);
    TagForm decoded;
    DecodedForm(tag, decoded);
    std::uint8_t again[kTagImageSize];
    FUZZ_CHECK(test::BuildAnsweringOk(decoded, id, again));
    FUZZ_CHECK(std::memcmp(again, image, kTagImageSize) == 0);
}

}  // namespace
}  // namespace ictag::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    if (in.ConsumeIntegral<std::uint8_t>() % 2 == 0) ictag::fuzz::DecodeOutsideBytes(in);
    else
        ictag::fuzz::RoundTrip(in);
    return 0;
}
