// Fuzz target: the tag image builder fed any form.
//
// The input gives the six texts (any bytes, 0 to 239 of them, keywords put
// in at any place, the rest of each 240-byte field any byte, so a field may
// lack its zero), the mail switch, the keyword fields, the three indices, the
// initialisation-card mark, the customer ID and the answers to keyword
// confirmations. A built image must be whole and self-consistent (length
// bytes, blank field positions, zeros after the content, checksum, trailer);
// a refused form must leave the image untouched; the form's texts must stay
// inside their fields.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string>

#include "FuzzCheck.h"
#include "support/ScriptedOperator.h"
#include "tag/Keywords.h"
#include "tag/TagImage.h"

namespace ictag::fuzz {
namespace {

constexpr const char* kKeywords[] = {"[IM]", "[CT]", "[CI]", "[UI]", "[IM][CT]", "[IM", "CT]"};

void FillText(FuzzedDataProvider& in, char (&field)[kTextField]) {
    std::string text = in.ConsumeBytesAsString(in.ConsumeIntegralInRange(0, kTextField - 1));
    const int keywords = in.ConsumeIntegralInRange(0, 3);
    for (int k = 0; k < keywords; ++k) {
        const char* keyword = kKeywords[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kKeywords) - 1)];
        text.insert(in.ConsumeIntegralInRange<std::size_t>(0, text.size()), keyword);
    }
    if (text.size() > kTextField - 1) text.resize(kTextField - 1);
    std::memset(field, in.ConsumeBool() ? in.ConsumeIntegral<char>() : 0, kTextField);
    CopyBytes(field, text.data(), text.size());
    if (in.ConsumeBool()) field[text.size()] = '\0';
}

// A field's text as the builder sees it: up to its zero, at most 239 bytes.
std::string TextOf(const char (&field)[kTextField]) { return std::string(field, strnlen(field, kTextField - 1)); }

bool Terminated(const char (&field)[kTextField]) { return std::memchr(field, 0, kTextField) != nullptr; }

int Len(const char (&field)[kTextField]) { return static_cast<int>(std::strlen(field)); }

struct Span {
    int from, to;  // image bytes [from, to)
};

// The field at `position` within the record that starts at `record` holds
// spaces of the blank field's width, wholly inside one of `texts`.
void CheckBlankField(const std::uint8_t* image, int record, int position, bool counter,
                     std::initializer_list<Span> texts) {
    const int width = counter ? kIdmCounterFieldWidth : kIdmFieldWidth;
    const int start = record + position;
    bool inside = false;
    for (const Span& t : texts) inside = inside || (start >= t.from && start + width <= t.to);
    FUZZ_CHECK(inside);
    for (int i = 0; i < width; ++i) FUZZ_CHECK(image[start + i] == ' ');
}

}  // namespace
}  // namespace ictag::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ictag;
    using namespace ictag::fuzz;
    FuzzedDataProvider in(data, size);

    TagForm form;
    std::memset(&form, 0, sizeof form);
    for (char(*field)[kTextField] :
         {&form.url, &form.popup, &form.mailTo, &form.mailCc, &form.mailTitle, &form.mailBody})
        FillText(in, *field);
    switch (in.ConsumeIntegralInRange(0, 3)) {
        case 0:
            form.mailEnabled = 0;
            break;
        case 1:
        case 2:
            form.mailEnabled = 1;
            break;
        default:
            form.mailEnabled = in.ConsumeIntegral<std::int32_t>();
            break;
    }
    for (std::int32_t* f : {&form.urlHasIdm, &form.urlHasCounter, &form.mailHasIdm, &form.mailHasCounter,
                            &form.urlFieldOffset, &form.mailFieldOffset})
        *f = in.ConsumeIntegral<std::int32_t>();
    form.volume = in.ConsumeIntegral<std::uint8_t>();
    form.soundType = in.ConsumeIntegral<std::uint8_t>();
    form.ledPattern = in.ConsumeIntegral<std::uint8_t>();
    form.initRero = in.ConsumeBool() ? in.ConsumeIntegral<std::int32_t>() : 0;
    CustomerId id{{in.ConsumeIntegral<std::uint8_t>(), in.ConsumeIntegral<std::uint8_t>()}};

    ScriptedOperator op;
    op.onMessage = [&in](const std::string&, Buttons buttons, Answer& answer) {
        answer = buttons == Buttons::OkCancel && !in.ConsumeBool() ? Answer::Cancel : Answer::Ok;
        return true;
    };

    const TagForm original = form;
    std::uint8_t sentinel[kTagImageSize];
    std::memset(sentinel, 0xA5, sizeof sentinel);
    std::uint8_t image[kTagImageSize];
    std::memcpy(image, sentinel, sizeof image);

    const int result = BuildTagImage(op, form, id, image);

    // The texts stay inside their fields; To and cc are never changed, and the
    // popup only gains its line end.
    for (const char(*field)[kTextField] :
         {&form.url, &form.popup, &form.mailTo, &form.mailCc, &form.mailTitle, &form.mailBody})
        FUZZ_CHECK(Terminated(*field));
    FUZZ_CHECK(TextOf(form.mailTo) == TextOf(original.mailTo));
    FUZZ_CHECK(TextOf(form.mailCc) == TextOf(original.mailCc));
    const std::string popupBefore = TextOf(original.popup);
    const bool cancelled = !op.messages.empty() && op.messages.back().buttons == Buttons::OkCancel &&
                           op.messages.back().answer == Answer::Cancel;
    if (cancelled) {
        FUZZ_CHECK(result == 0);
        FUZZ_CHECK(TextOf(form.popup) == popupBefore);
        FUZZ_CHECK(TextOf(form.url) == TextOf(original.url));
        FUZZ_CHECK(TextOf(form.mailTitle) == TextOf(original.mailTitle));
        FUZZ_CHECK(TextOf(form.mailBody) == TextOf(original.mailBody));
        FUZZ_CHECK(form.urlHasIdm == 0 && form.mailHasIdm == 0 && form.urlFieldOffset == 0 &&
                   form.mailFieldOffset == 0);
        FUZZ_CHECK(SameBytes(image, sentinel, sizeof image));
        return 0;
    }
    const std::size_t n = popupBefore.size();
    const std::string lineEnd = n >= 1 && n <= 37 ? "\r\n" : n == 38 ? "\r" : "";
    FUZZ_CHECK(TextOf(form.popup) == popupBefore + lineEnd);

    const bool mail = form.mailEnabled == 1;
    const int U = Len(form.url), P = Len(form.popup), T = Len(form.mailTo), C = Len(form.mailCc),
              S = Len(form.mailTitle), B = Len(form.mailBody);
    const bool rulesHold = U > 0 && (!mail || T > 0) && P <= 40 && (mail ? U <= 184 : U + P <= 184) &&
                           (!mail || (T + C + S + B + P <= 178 && U + T + C + S + B + P <= 210));
    if (result == 0) {
        FUZZ_CHECK(!rulesHold);
        FUZZ_CHECK(!op.messages.empty() && op.messages.back().buttons == Buttons::Ok);
        FUZZ_CHECK(SameBytes(image, sentinel, sizeof image));
        return 0;
    }
    FUZZ_CHECK(result == 1 && rulesHold);
    for (const auto& m : op.messages) FUZZ_CHECK(m.buttons == Buttons::OkCancel && m.answer == Answer::Ok);

    // Header.
    const std::uint8_t* im = image;
    FUZZ_CHECK(SameBytes(im, "OS7c", 4));
    FUZZ_CHECK(im[4] == id.bytes[0] && im[5] == id.bytes[1] && im[6] == 0 && im[7] == 0);
    FUZZ_CHECK(im[8] == (mail ? 0x81 : 0x01) && im[9] == id.bytes[0] && im[10] == id.bytes[1]);
    FUZZ_CHECK((im[11] & ~0xCC) == 0);
    FUZZ_CHECK(!(im[11] & 0x40) || (im[11] & 0x80));
    FUZZ_CHECK(!(im[11] & 0x04) || (im[11] & 0x08));
    FUZZ_CHECK(im[12] == 0 && im[13] == 0 && im[14] == (mail ? 1 : 0) && im[15] == (mail ? 24 + U : 0));

    // URL record.
    const int L = mail ? U : U + P;
    FUZZ_CHECK(im[17] == L + 8 && im[18] == 1 && im[19] == 2 && im[20] == L + 2 && im[21] == 0 && im[22] == U &&
               im[23] == 0);
    FUZZ_CHECK(SameBytes(im + 24, form.url, static_cast<std::size_t>(U)));
    FUZZ_CHECK((im[16] != 0) == ((im[11] & 0x80) != 0));
    if (im[16] != 0) CheckBlankField(im, 16, im[16], (im[11] & 0x40) != 0, {{24, 24 + U}});
    int end = 24 + U;
    if (!mail) {
        FUZZ_CHECK(SameBytes(im + end, form.popup, static_cast<std::size_t>(P)));
        end += P;
        FUZZ_CHECK((im[11] & 0x0C) == 0);
    } else {
        const int M = 24 + U;
        const int A = T + C + S + B + P + 8;
        FUZZ_CHECK(im[M + 1] == A + 6 && im[M + 2] == 1 && im[M + 3] == 3 && im[M + 4] == A && im[M + 5] == 0 &&
                   im[M + 6] == T && im[M + 7] == 0);
        end = M + 8;
        FUZZ_CHECK(SameBytes(im + end, form.mailTo, static_cast<std::size_t>(T)));
        end += T;
        for (const char* text : {form.mailCc, form.mailTitle, form.mailBody}) {
            const int k = static_cast<int>(std::strlen(text));
            FUZZ_CHECK(im[end] == k && im[end + 1] == 0);
            FUZZ_CHECK(SameBytes(im + end + 2, text, static_cast<std::size_t>(k)));
            end += 2 + k;
        }
        FUZZ_CHECK(SameBytes(im + end, form.popup, static_cast<std::size_t>(P)));
        end += P;
        FUZZ_CHECK(end == M + A + 6);
        FUZZ_CHECK((im[M] != 0) == ((im[11] & 0x08) != 0));
        // The blank field lies in the title or the body, never in To or cc.
        const int title = M + 8 + T + 2 + C + 2, body = title + S + 2;
        if (im[M] != 0) CheckBlankField(im, M, im[M], (im[11] & 0x04) != 0, {{title, title + S}, {body, body + B}});
    }

    // Nothing after the content but zeros up to the checksum; the trailer.
    FUZZ_CHECK(end <= 248);
    for (int i = end; i < 248; ++i) FUZZ_CHECK(im[i] == 0);
    unsigned sum = 0;
    for (int i = 8; i < 248; ++i) sum += im[i];
    FUZZ_CHECK(im[248] == static_cast<std::uint8_t>(sum));
    FUZZ_CHECK(im[249] == 0 && im[250] == id.bytes[0] && im[251] == id.bytes[1] && im[252] == 0 && im[253] == 0);
    FUZZ_CHECK(im[254] == (((form.soundType & 3) << 6) | ((form.volume & 3) << 4) | ((form.ledPattern & 3) << 2)));
    FUZZ_CHECK(im[255] == (form.initRero != 0 ? 0x20 : 0x00));
    return 0;
}
