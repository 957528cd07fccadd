#include "tag/TagImage.h"

#include <cstring>

#include "tag/TagRules.h"

namespace ictag {
namespace {

using namespace layout;

// Writes the records and their texts one after another from `at`.
class ImageWriter {
public:
    ImageWriter(std::uint8_t (&bytes)[kTagImageSize], int at) : bytes_(bytes), at_(at) {}
    // A record's header: its blank field's position, its length, its type,
    // its inner length and the length of its first text.
    void RecordHeader(int field, int length, std::uint8_t type, int inner, int first) {
        std::uint8_t* record = bytes_ + at_;
        record[kRecordFieldAt] = static_cast<std::uint8_t>(field);
        record[kRecordLengthAt] = static_cast<std::uint8_t>(length);
        record[kRecordMarkAt] = kRecordMark;
        record[kRecordTypeAt] = type;
        record[kRecordInnerLengthAt] = static_cast<std::uint8_t>(inner);
        record[kRecordFirstLengthAt] = static_cast<std::uint8_t>(first);
        at_ += kRecordHeader;
    }
    // A text's length and the zero after it.
    void LengthPair(int length) {
        bytes_[at_] = static_cast<std::uint8_t>(length);
        at_ += kLengthPair;
    }
    void Text(const char* text, int length) {
        std::memcpy(bytes_ + at_, text, static_cast<std::size_t>(length));
        at_ += length;
    }
    int at() const { return at_; }

private:
    std::uint8_t (&bytes_)[kTagImageSize];
    int at_;
};

std::uint8_t FieldPosition(bool has, int offset) {
    return has && offset != 0 ? static_cast<std::uint8_t>(offset + kRecordHeader) : 0;
}

}  // namespace

std::uint8_t TagChecksum(const std::uint8_t* image) {
    unsigned sum = 0;
    for (int i = kChecksumFrom; i < kChecksum; ++i) sum += image[i];
    return static_cast<std::uint8_t>(sum);
}

int BuildTagImage(Operator& op, TagForm& form, const CustomerId& id, std::uint8_t (&image)[kTagImageSize]) {
    if (!PrepareImageTexts(op, form, id)) return 0;
    const TagLengths n = MeasureImageTexts(form);
    const TagBudget budget = EvaluateTagRules(n);
    if (const RuleFigure* broken = budget.FirstFailing()) {
        op.MessageBox(broken->message, Buttons::Ok);
        return 0;
    }
    const bool mail = n.mail;
    const int U = n.url, P = n.popup, T = n.to, C = n.cc, S = n.title, B = n.body;

    // A field at offset 0 is not recorded: position 0 means "no field".
    const std::uint8_t urlPosition = FieldPosition(form.urlHasIdm == 1, form.urlFieldOffset);
    const std::uint8_t mailPosition = mail ? FieldPosition(form.mailHasIdm == 1, form.mailFieldOffset) : 0;
    const std::uint8_t flags = KeywordFlags(urlPosition != 0, form.urlHasCounter == 1, mailPosition != 0,
                                            form.mailHasCounter == 1);

    // Every byte not written here is zero.
    std::uint8_t bytes[kTagImageSize] = {};
    std::memcpy(bytes, kMagic, sizeof kMagic);
    bytes[kCustomerIdAt] = id.bytes[0];
    bytes[kCustomerIdAt + 1] = id.bytes[1];
    bytes[kImageTypeAt] = mail ? kMailImage : kUrlImage;
    bytes[kCustomerIdCopyAt] = id.bytes[0];
    bytes[kCustomerIdCopyAt + 1] = id.bytes[1];
    bytes[kFlagsAt] = flags;
    bytes[kMailModeAt] = mail ? 0x01 : 0x00;

    // URL record: the URL, and in URL mode the popup after it.
    const int L = mail ? U : U + P;
    ImageWriter w(bytes, kUrlRecord);
    w.RecordHeader(urlPosition, L + kRecordLengthExtra, kUrlRecordType, L + kUrlInnerLengthExtra, U);
    w.Text(form.url, U);
    if (!mail) {
        w.Text(form.popup, P);
    } else {
        // Mail record, right after the URL: To, cc, title, body, each after
        // its length pair, then the popup.
        bytes[kMailRecordAt] = static_cast<std::uint8_t>(w.at());
        const int A = T + C + S + B + P + kMailLengthBytes;
        w.RecordHeader(mailPosition, A + kMailRecordLengthExtra, kMailRecordType, A, T);
        w.Text(form.mailTo, T);
        const struct {
            const char* text;
            int length;
        } after[] = {{form.mailCc, C}, {form.mailTitle, S}, {form.mailBody, B}};
        for (const auto& t : after) {
            w.LengthPair(t.length);
            w.Text(t.text, t.length);
        }
        w.Text(form.popup, P);
    }
    // The rules keep the content clear of the trailer.

    bytes[kChecksum] = TagChecksum(bytes);
    bytes[kChecksum + 1] = 0x00;
    bytes[kTrailerCustomerIdAt] = id.bytes[0];
    bytes[kTrailerCustomerIdAt + 1] = id.bytes[1];
    bytes[kTrailerCustomerIdAt + 2] = 0x00;
    bytes[kTrailerCustomerIdAt + 3] = 0x00;
    bytes[kSettingsAt] = static_cast<std::uint8_t>(((form.soundType & 3) << kSoundTypeShift) |
                                                   ((form.volume & 3) << kVolumeShift) |
                                                   ((form.ledPattern & 3) << kLedShift));
    bytes[kInitCardAt] = form.initRero != 0 ? kInitCard : 0x00;

    std::memcpy(image, bytes, sizeof bytes);
    return 1;
}

}  // namespace ictag
