// The 256-byte tag image that a card stores (the card's memory, in
// platform/CardMemory.h), and its builder.
#pragma once

#include <cstdint>

#include "platform/CardMemory.h"
#include "platform/CustomerId.h"
#include "platform/Operator.h"
#include "tag/TagForm.h"

namespace ictag {

// The layout: where each part of the image lies and the values it holds.
namespace layout {
inline constexpr char kMagic[4] = {'O', 'S', '7', 'c'};
inline constexpr int kCustomerIdAt = 4;  // and its copies at kCustomerIdCopyAt, kTrailerCustomerIdAt
inline constexpr int kImageTypeAt = 8;
inline constexpr int kCustomerIdCopyAt = 9;
inline constexpr int kFlagsAt = 11;
inline constexpr int kMailModeAt = 14;
inline constexpr int kMailRecordAt = 15;  // mail mode: the mail record's first byte
inline constexpr int kUrlRecord = 16;     // the URL record's first byte
inline constexpr int kRecordHeader = 8;   // bytes of a record before its first text
// A record's header, counted from the record's first byte. The inner length
// and the first text's length are each followed by a zero.
inline constexpr int kRecordFieldAt = 0;  // the blank field's position, 0 for none
inline constexpr int kRecordLengthAt = 1;
inline constexpr int kRecordMarkAt = 2;
inline constexpr int kRecordTypeAt = 3;
inline constexpr int kRecordInnerLengthAt = 4;
inline constexpr int kRecordFirstLengthAt = 6;
inline constexpr int kLengthPair = 2;  // a text's length byte and the zero after it
static_assert(kRecordFirstLengthAt + kLengthPair == kRecordHeader);
inline constexpr int kChecksum = 248;  // sum of bytes kChecksumFrom..kChecksum-1
inline constexpr int kChecksumFrom = 8;
inline constexpr int kTrailerCustomerIdAt = 250;
inline constexpr int kSettingsAt = 254;
inline constexpr int kInitCardAt = 255;
inline constexpr std::uint8_t kUrlImage = 0x01, kMailImage = 0x81;
inline constexpr std::uint8_t kRecordMark = 0x01;  // the byte after a record's length
inline constexpr std::uint8_t kUrlRecordType = 0x02, kMailRecordType = 0x03;
inline constexpr std::uint8_t kUrlField = 0x80, kUrlFieldCounter = 0x40;
inline constexpr std::uint8_t kMailField = 0x08, kMailFieldCounter = 0x04;
inline constexpr std::uint8_t kInitCard = 0x20;
// The settings byte: sound type in bits 7-6, volume 5-4, LED pattern 3-2.
inline constexpr int kSoundTypeShift = 6, kVolumeShift = 4, kLedShift = 2;
// A record's length byte counts from its first byte; the second length from
// the record's byte 6 (URL: its byte 22).
inline constexpr int kRecordLengthExtra = 8;              // URL record: L + 8
inline constexpr int kUrlInnerLengthExtra = 2;            // URL record: L + 2
inline constexpr int kMailRecordLengthExtra = 6;          // mail record: A + 6
inline constexpr int kMailLengthBytes = 4 * kLengthPair;  // A: the mail texts plus their four length pairs
// The popup's line end: CR LF after 1 to this many bytes, a lone CR after
// one byte more, nothing after more or none.
inline constexpr int kPopupCrLfUpTo = 37;
}  // namespace layout

// The keyword flags byte: a bit for each blank field recorded, and with it
// the bit of its counter.
constexpr std::uint8_t KeywordFlags(bool urlField, bool urlCounter, bool mailField, bool mailCounter) {
    using namespace layout;
    return static_cast<std::uint8_t>((urlField ? kUrlField | (urlCounter ? kUrlFieldCounter : 0) : 0) |
                                     (mailField ? kMailField | (mailCounter ? kMailFieldCounter : 0) : 0));
}

// Turns the form into the tag image: keyword processing (which may ask the
// operator to confirm), the popup's line end, the five length rules, then
// the layout. Returns 1 with `image` fully written; 0 when the operator chose
// Cancel or a rule failed and its message was shown (OK only). On 0 `image`
// is untouched. The form keeps the changes made on the way (keyword fields,
// replaced keywords, the popup's line end).
int BuildTagImage(Operator& op, TagForm& form, const CustomerId& id, std::uint8_t (&image)[kTagImageSize]);

// The checksum byte that goes with the image's bytes kChecksumFrom to
// kChecksum - 1: their sum, cut to 8 bits.
std::uint8_t TagChecksum(const std::uint8_t* image /* kTagImageSize */);

}  // namespace ictag
