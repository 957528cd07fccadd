/*
 * Reads a tag image back into its settings and texts, with the keywords in place again, and prints
 * the result. DecodeTagImage walks the URL record and, in a mail image, the mail record right
 * behind it, finding each text from the lengths before it. What does not agree goes into the tag's
 * faults while decoding mostly carries on, so an image with faults still shows what could be read.
 * Texts stay in code page 932 in the DecodedTag: DecodedForm copies them as they are, and the two
 * formatting functions turn them into UTF-8.
 */
#include "tag/TagDecode.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tag/Cp932.h"
#include "tag/Keywords.h"
#include "tag/TagDump.h"

namespace ictag {
namespace {

using namespace layout;

// `format` takes ints and C strings only.
template <typename... Args>
std::string Printf(const char* format, Args... args) {
    // A longer result is cut at 159 bytes. Texts from the tag are therefore appended to a fault as
    // strings and not passed through here.
    char text[160];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

// Reads the image from the front, never past the content's last possible
// byte (the one before the checksum); a read that would is a fault.
class Reader {
public:
    Reader(const std::uint8_t* image, std::vector<std::string>& faults) : image_(image), faults_(faults) {}

    // `length` bytes from `at` may reach up to the byte before the checksum, so `at + length` may
    // equal kChecksum. A failure is recorded under the name `what`; the caller decides whether to
    // go on.
    bool Fits(int at, int length, const char* what) {
        if (at >= 0 && length >= 0 && at + length <= kChecksum) return true;
        faults_.push_back(std::string("length byte past the end: ") + what +
                          Printf(" (%d bytes from byte %d, the content ends at byte %d)", length, at, kChecksum - 1));
        return false;
    }
    // `length` bytes from `at`, cut at the end of the content.
    std::string Text(int at, int length) {
        // Can be called even after Fits has failed: a negative length gives an empty text, and one
        // that is too long gives the bytes that are there.
        const int n = std::max(0, std::min(length, kChecksum - at));
        return at < kChecksum ? std::string(reinterpret_cast<const char*>(image_ + at), static_cast<std::size_t>(n))
                              : std::string();
    }

private:
    const std::uint8_t* image_;
    std::vector<std::string>& faults_;
};

// Puts the keyword back in place of the blank field's spaces; false when
// the spaces are not there.
bool RestoreField(std::string& text, DecodedField& field, int textAt) {
    // The caller sets `counter` and `offset` first; `offset` counts from the start of the text,
    // `textAt` is where the text starts in the image. With textAt 60, offset 5 and no counter, the
    // field covers image bytes 65 to 80. Those bounds describe the image, so they stay right
    // although the text itself becomes 12 bytes shorter.
    const int width = IdmFieldWidth(field.counter);
    if (field.offset < 0 || field.offset + width > static_cast<int>(text.size()) ||
        text.compare(static_cast<std::size_t>(field.offset), static_cast<std::size_t>(width),
                     std::string(width, ' ')) != 0)
        return false;
    text.replace(static_cast<std::size_t>(field.offset), static_cast<std::size_t>(width),
                 IdmFieldKeyword(field.counter));
    field.first = textAt + field.offset;
    field.last = field.first + width - 1;
    return true;
}

// Where a text still holds "[CI]", the builder replaced the first one by the
// customer ID: the first ID before it turns back into the keyword, so that
// the text builds the same bytes again.
void RestoreCustomerId(std::string& text, const CustomerId& id) {
    const int keyword = FindKeyword(text.c_str(), kCustomerIdKeyword);
    if (keyword < 0) return;
    // Hex digits may be the second byte of a double-byte character: only an
    // ID that begins a character of its own was a keyword.
    const int digits = FindKeyword(text.c_str(), FormatCustomerId(id).digits);
    // The builder replaces the first "[CI]", so digits behind the remaining keyword were typed as
    // digits. Without a remaining "[CI]" the function has already returned, and digits in the text
    // stay digits.
    if (digits >= 0 && digits < keyword)
        text.replace(static_cast<std::size_t>(digits), kKeywordLength, kCustomerIdKeyword);
}

// A URL whose "[IM]" stood first has its spaces but no recorded field; a
// later "[IM]" in it was plain text then, and stays so only behind the
// keyword that made the spaces.
void RestoreUnrecordedLeadingField(std::string& url) {
    // A URL shorter than the 16 spaces compares unequal here, so the search below starts inside
    // the string or at its zero.
    if (url.compare(0, kIdmFieldWidth, std::string(kIdmFieldWidth, ' ')) != 0) return;
    if (FindKeyword(url.c_str() + kIdmFieldWidth, kIdmKeyword) < 0) return;
    url.replace(0, kIdmFieldWidth, kIdmKeyword);
}

// The popup without the line end the builder gave it; false when the line
// end it must have is missing.
bool StripPopupLineEnd(std::string& popup) {
    const int p = static_cast<int>(popup.size());
    const bool crlf = p >= 2 && popup.compare(static_cast<std::size_t>(p - 2), 2, "\r\n") == 0;
    if (p == 0 || p > kPopupCrLfUpTo + 2) return true;  // nothing was appended to 0 or 40 bytes
    if (p == kPopupCrLfUpTo + 2) {                      // 37 bytes and CR LF, 38 and CR, or 39 as typed
        if (crlf) popup.resize(static_cast<std::size_t>(p - 2));
        else if (popup.back() == '\r')
            popup.pop_back();
        return true;
    }
    // From here the popup is shorter than the case above and must end in CR LF: "Hi" and CR LF, 4
    // bytes, becomes "Hi". CR LF alone is turned down, because an empty popup is given no line
    // end. On false the popup is left as it was read.
    if (!crlf || p < 3) return false;
    popup.resize(static_cast<std::size_t>(p - 2));
    return true;
}

// The fixed bytes of a record's header: its mark, its type, and the zeros
// after its two lengths.
bool RecordHeaderIs(const std::uint8_t* record, std::uint8_t type) {
    return record[kRecordMarkAt] == kRecordMark && record[kRecordTypeAt] == type &&
           record[kRecordInnerLengthAt + 1] == 0 && record[kRecordFirstLengthAt + 1] == 0;
}

// Declared early because DecodeTagImage quotes texts in its faults; the body is in the second
// unnamed namespace below.
std::string LineValue(const std::string& cp932);

// The text in UTF-8, a byte that begins no character as "\xNN".
std::string Utf8(const std::string& cp932) {
    std::string utf8;
    Cp932ToUtf8(cp932, utf8);
    return utf8;
}

}  // namespace

// Looks at the leading mark and nothing else, so true does not mean that DecodeTagImage will find
// no faults.
bool HoldsTagImage(const std::uint8_t* image) { return std::memcmp(image, kMagic, sizeof kMagic) == 0; }

// Returns true when no fault was found. A missing URL or mail record header ends the decoding
// early; the tag then keeps what was read up to there, with keywords not yet restored and the
// popup not filled in. The image must reach past the checksum to the trailer and settings bytes,
// which are read without a length check.
bool DecodeTagImage(const std::uint8_t* image, DecodedTag& tag) {
    tag = DecodedTag{};
    std::vector<std::string>& faults = tag.faults;
    Reader reader(image, faults);

    constexpr int kMagicSize = static_cast<int>(sizeof kMagic);
    if (std::memcmp(image, kMagic, sizeof kMagic) != 0)
        faults.push_back(Printf("no tag image: bytes 0 to %d are not \"%.*s\"", kMagicSize - 1, kMagicSize, kMagic));
    // The first copy is the one reported; the other copies are compared with it.
    tag.customerId = {{image[kCustomerIdAt], image[kCustomerIdAt + 1]}};
    for (int copy : {kCustomerIdCopyAt, kTrailerCustomerIdAt}) {
        if (image[copy] != image[kCustomerIdAt] || image[copy + 1] != image[kCustomerIdAt + 1])
            faults.push_back(Printf("customer ID copies differ: bytes %d-%d against bytes %d-%d", copy, copy + 1,
                                    kCustomerIdAt, kCustomerIdAt + 1));
    }
    const std::uint8_t type = image[kImageTypeAt];
    // An unknown type leaves this false, so the rest is read as a URL image, as the fault says.
    tag.mail = type == kMailImage;
    if (type != kUrlImage && type != kMailImage)
        faults.push_back(Printf("unknown image type 0x%02X at byte %d (taken as URL mode)", type, kImageTypeAt));
    if (image[kMailModeAt] != (tag.mail ? 1 : 0))
        faults.push_back(Printf("byte %d does not match the image type", kMailModeAt));

    const std::uint8_t sum = TagChecksum(image);
    if (image[kChecksum] != sum)
        faults.push_back(Printf("bad checksum: byte %d holds 0x%02X, bytes %d to %d sum to 0x%02X", kChecksum,
                                image[kChecksum], kChecksumFrom, kChecksum - 1, sum));

    // Each setting takes two bits, so its value is 0 to 3, the same range as the dialog's lists.
    // The lowest two bits belong to none of them and must be zero.
    const std::uint8_t settings = image[kSettingsAt];
    tag.soundType = (settings >> kSoundTypeShift) & 3;
    tag.volume = (settings >> kVolumeShift) & 3;
    tag.ledPattern = (settings >> kLedShift) & 3;
    // A value other than 0 and kInitCard still counts as set here, and is reported as a stray bit
    // below.
    tag.initCard = image[kInitCardAt] != 0;
    if ((settings & 3) != 0 || (image[kInitCardAt] != 0 && image[kInitCardAt] != kInitCard) ||
        image[kChecksum + 1] != 0 || image[kTrailerCustomerIdAt + 2] != 0 || image[kTrailerCustomerIdAt + 3] != 0)
        faults.push_back(Printf("stray bits in bytes %d to %d", kChecksum + 1, kInitCardAt));

    // The URL record.
    const std::uint8_t* r = image + kUrlRecord;
    if (!RecordHeaderIs(r, kUrlRecordType)) {
        faults.push_back(Printf("no URL record at byte %d", kUrlRecord));
        return false;
    }
    // U is the length of the URL alone, L that of the URL and the popup behind it: U = 20 and L =
    // 35 leave 15 bytes of popup. In a mail image the popup follows the mail texts instead, so
    // there L must equal U.
    const int U = r[kRecordFirstLengthAt];
    const int L = r[kRecordLengthAt] - kRecordLengthExtra;
    const int urlAt = kUrlRecord + kRecordHeader;
    if (L < U || r[kRecordInnerLengthAt] != L + kUrlInnerLengthExtra || (tag.mail && L != U))
        faults.push_back(Printf("URL record lengths disagree (bytes %d, %d and %d)", kUrlRecord + kRecordLengthAt,
                                kUrlRecord + kRecordInnerLengthAt, kUrlRecord + kRecordFirstLengthAt));
    // Stays true while the lengths read so far fit the content. Steps that rely on a position
    // derived from those lengths are skipped once it is false.
    bool sound = reader.Fits(urlAt, U, "URL");
    tag.url = reader.Text(urlAt, U);
    int end = urlAt + U;  // the first byte after the content
    std::string popup;

    if (!tag.mail) {
        const int P = std::max(0, L - U);
        // Fits comes before `sound` in the condition, so the popup is checked and reported even
        // when the URL already failed.
        sound = reader.Fits(end, P, "popup") && sound;
        popup = reader.Text(end, P);
        end += P;
    } else if (sound) {
        // The record is taken from where the URL ends. The byte that also holds its position is
        // compared, but a difference does not move the reading.
        const int M = end;
        if (image[kMailRecordAt] != M)
            faults.push_back(
                Printf("byte %d holds %d, the mail record starts at %d", kMailRecordAt, image[kMailRecordAt], M));
        if (!reader.Fits(M, kRecordHeader, "mail record")) return false;
        const std::uint8_t* m = image + M;
        if (!RecordHeaderIs(m, kMailRecordType)) {
            faults.push_back(Printf("no mail record at byte %d", M));
            return false;
        }
        // Covers the length bytes, the four texts and the popup; what the texts leave over is the
        // popup's length.
        const int A = m[kRecordInnerLengthAt];
        if (m[kRecordLengthAt] != A + kMailRecordLengthExtra)
            faults.push_back(Printf("mail record lengths disagree (bytes %d and %d)", M + kRecordLengthAt,
                                    M + kRecordInnerLengthAt));
        int at = M + kRecordHeader;
        int texts = 0;
        std::string* fields[] = {&tag.mailTo, &tag.mailCc, &tag.mailTitle, &tag.mailBody};
        const char* names[] = {"mail To", "mail cc", "mail title", "mail body"};
        int starts[4] = {};
        // The To text has its length in the record header. Each later text is preceded by a pair
        // of its own, the length and a zero byte. The loop stops at the first length that does not
        // fit, since the place of the next text depends on it.
        for (int i = 0; i < 4 && sound; ++i) {
            int n = m[kRecordFirstLengthAt];
            if (i > 0) {
                if (!reader.Fits(at, kLengthPair, names[i])) {
                    sound = false;
                    break;
                }
                n = image[at];
                if (image[at + 1] != 0) faults.push_back(Printf("byte %d after a length is not zero", at + 1));
                at += kLengthPair;
            }
            // Kept for the blank field below, which has to be matched to the title or the body by
            // its image position.
            starts[i] = at;
            sound = reader.Fits(at, n, names[i]);
            *fields[i] = reader.Text(at, n);
            at += n;
            texts += n;
        }
        // With 30 bytes left after the length bytes and 25 bytes of texts, the popup has 5. Zero
        // means no popup; a negative result means that the record's length and its texts
        // contradict each other.
        const int P = A - kMailLengthBytes - texts;
        if (sound && P < 0) faults.push_back(Printf("mail record length %d is shorter than its texts", A));
        if (sound && P > 0) {
            sound = reader.Fits(at, P, "popup");
            popup = reader.Text(at, P);
            at += std::max(0, P);
        }
        end = at;

        // The mail's blank field, counted from the To text.
        if (m[kRecordFieldAt] != 0 && sound) {
            tag.mailField.present = true;
            tag.mailField.counter = (image[kFlagsAt] & kMailFieldCounter) != 0;
            // The record counts the position from its own first byte, header included, so a real
            // field is never at 0 and 0 can mean none. Taking the header off gives the distance
            // from the start of the To text.
            const int to = starts[0] + (m[kRecordFieldAt] - kRecordHeader);
            // Uses the title's size as read, before a keyword shortens it. A position outside the
            // title is tried in the body; one that lies before the body gives a negative offset,
            // which RestoreField turns down.
            const bool inTitle = to >= starts[2] && to < starts[2] + static_cast<int>(tag.mailTitle.size());
            tag.mailField.text = inTitle ? "title" : "body";
            tag.mailField.offset = to - (inTitle ? starts[2] : starts[3]);
            if (!RestoreField(inTitle ? tag.mailTitle : tag.mailBody, tag.mailField, inTitle ? starts[2] : starts[3])) {
                faults.push_back(Printf("mail blank field at byte %d holds no spaces of its width", to));
                // Cleared, so that the output shows no field where no spaces were found.
                tag.mailField = DecodedField{};
            }
        }
    }

    // After a length that does not fit, the popup may be cut short, and a missing line end would
    // say nothing more.
    if (sound && !StripPopupLineEnd(popup)) faults.push_back("the popup lacks its line end");
    tag.popup = popup;

    // The URL's blank field.
    const int urlPosition = r[kRecordFieldAt];
    if (urlPosition != 0) {
        tag.urlField.present = true;
        tag.urlField.counter = (image[kFlagsAt] & kUrlFieldCounter) != 0;
        tag.urlField.text = "url";
        tag.urlField.offset = urlPosition - kRecordHeader;
        if (!RestoreField(tag.url, tag.urlField, urlAt)) {
            faults.push_back(
                Printf("URL blank field at byte %d holds no spaces of its width", urlAt + urlPosition - kRecordHeader));
            tag.urlField = DecodedField{};
        }
    } else {
        // Position 0 means that no field was recorded.
        RestoreUnrecordedLeadingField(tag.url);
    }
    // Takes the recorded position from the image and not from tag.mailField, which is cleared when
    // its spaces are missing. Otherwise one bad field would be reported a second time as wrong
    // flags. The bounds keep the index within the content before the record is looked up.
    const bool mailField = tag.mail && end <= kChecksum && image[kMailRecordAt] < kChecksum &&
                           image[image[kMailRecordAt] + kRecordFieldAt] != 0;
    const std::uint8_t flags = KeywordFlags(urlPosition != 0, (image[kFlagsAt] & kUrlFieldCounter) != 0, mailField,
                                            (image[kFlagsAt] & kMailFieldCounter) != 0);
    if (image[kFlagsAt] != flags)
        faults.push_back(Printf("keyword flags at byte %d do not match the blank fields", kFlagsAt));

    // Done for the texts that ApplyCustomerId changes. Popup, To and cc are left out, since a
    // "[CI]" there was never replaced.
    RestoreCustomerId(tag.url, tag.customerId);
    if (tag.mail) {
        RestoreCustomerId(tag.mailTitle, tag.customerId);
        RestoreCustomerId(tag.mailBody, tag.customerId);
    }

    if (sound) {
        // Reports the first such byte and stops, so a long run of them gives a single fault.
        for (int i = end; i < kChecksum; ++i) {
            if (image[i] != 0) {
                faults.push_back(Printf("stray bytes between the content and the checksum, from byte %d", i));
                break;
            }
        }
    }
    // A text can convert without error and still hold a zero byte, which is a character of its
    // own. It has its own test because the form's texts end at their first zero.
    for (const std::string* text : {&tag.url, &tag.popup, &tag.mailTo, &tag.mailCc, &tag.mailTitle, &tag.mailBody}) {
        std::string utf8;
        if (!Cp932ToUtf8(*text, utf8)) faults.push_back("text not valid code page 932: " + LineValue(*text));
        else if (text->find('\0') != std::string::npos)
            faults.push_back("a text holds a zero byte: " + LineValue(*text));
    }
    return faults.empty();
}

// The texts have their keywords back, so the form is as it was before PrepareIdmFields, which has
// to run again before an image is built. The customer ID is not part of the form and stays in
// `tag.customerId`.
void DecodedForm(const DecodedTag& tag, TagForm& form) {
    ResetTagForm(form);
    auto copy = [](char(&field)[kTextField], const std::string& text) {
        // Longer texts are cut to leave room for the zero.
        const std::size_t n = std::min(text.size(), static_cast<std::size_t>(kTextField - 1));
        std::memcpy(field, text.data(), n);
        field[n] = '\0';
    };
    copy(form.url, tag.url);
    copy(form.popup, tag.popup);
    copy(form.mailTo, tag.mailTo);
    copy(form.mailCc, tag.mailCc);
    copy(form.mailTitle, tag.mailTitle);
    copy(form.mailBody, tag.mailBody);
    // Exactly 1, because PrepareIdmFields and KeywordWarnings compare with 1.
    form.mailEnabled = tag.mail ? 1 : 0;
    form.volume = static_cast<std::uint8_t>(tag.volume);
    form.soundType = static_cast<std::uint8_t>(tag.soundType);
    form.ledPattern = static_cast<std::uint8_t>(tag.ledPattern);
    form.initRero = tag.initCard ? 1 : 0;
}

namespace {

// The text in UTF-8 with control characters escaped, for one line.
std::string LineValue(const std::string& cp932) {
    std::string out;
    // Escapes after the conversion, when bytes from 0x80 up belong to UTF-8 characters and pass
    // through unchanged.
    for (char c : Utf8(cp932)) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '\r') out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (b < 0x20 || b == 0x7F)
            out += Printf("\\x%02X", b);
        else
            out += c;
    }
    return out;
}

// Takes UTF-8, so callers convert first: in code page 932 the second half of 83 5C would be taken
// for a backslash. A byte that begins no character arrives from Utf8 as the text "\xNN", and its
// backslash is doubled here like one that was typed.
std::string JsonString(const std::string& utf8) {
    std::string out = "\"";
    for (char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '"') out += "\\\"";
        else if (c == '\\')
            out += "\\\\";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (b < 0x20 || b == 0x7F)
            out += Printf("\\u%04X", b);
        else
            out += c;
    }
    return out + "\"";
}

// Gives for example "[IM] at byte 5 of the URL (image bytes 65 to 80)". `textName` is not read
// when there is no field.
std::string FieldLine(const DecodedField& f, const char* textName) {
    if (!f.present) return "none";
    return std::string(IdmFieldKeyword(f.counter)) + " at byte " + std::to_string(f.offset) + " of the " + textName +
           " (image bytes " + std::to_string(f.first) + " to " + std::to_string(f.last) + ")";
}

// The keyword and the text's name are fixed strings without quotes or backslashes, so they go in
// without JsonString.
std::string FieldJson(const DecodedField& f) {
    if (!f.present) return "null";
    return std::string("{\"keyword\": \"") + IdmFieldKeyword(f.counter) + "\", \"text\": \"" + f.text +
           "\", \"offset\": " + std::to_string(f.offset) + ", \"first\": " + std::to_string(f.first) +
           ", \"last\": " + std::to_string(f.last) + "}";
}

}  // namespace

// One "name: value" line each, in a fixed order, with empty texts printed too. The names of the
// form's values are those of tag/FormFields.h. Faults come last, one line each, and there are none
// when the image decoded without fault.
std::string FormatDecodedTag(const DecodedTag& tag, const char* lineEnd) {
    std::string out;
    auto line = [&out, lineEnd](const char* name, const std::string& value) {
        out += std::string(name) + ": " + value + lineEnd;
    };
    line("mode", tag.mail ? "mail" : "URL");
    line("customer-id", FormatCustomerId(tag.customerId).digits);
    line("url", LineValue(tag.url));
    line("popup", LineValue(tag.popup));
    line("to", LineValue(tag.mailTo));
    line("cc", LineValue(tag.mailCc));
    line("title", LineValue(tag.mailTitle));
    line("body", LineValue(tag.mailBody));
    line("volume", std::to_string(tag.volume));
    line("sound-type", std::to_string(tag.soundType));
    line("led", std::to_string(tag.ledPattern));
    line("init-card", tag.initCard ? "yes" : "no");
    line("url-field", FieldLine(tag.urlField, "URL"));
    line("mail-field", FieldLine(tag.mailField, tag.mailField.text));
    for (const std::string& fault : tag.faults) line("fault", fault);
    return out;
}

std::string FormatDecodedTagJson(const DecodedTag& tag) {
    std::string out = "{";
    auto member = [&out](const char* name, const std::string& json) {
        // The opening brace is one character, so a longer string already holds a member and needs
        // a comma.
        if (out.size() > 1) out += ", ";
        out += std::string("\"") + name + "\": " + json;
    };
    member("mode", tag.mail ? "\"mail\"" : "\"url\"");
    // A string and not a number, which keeps leading zeros and hexadecimal digits.
    member("customer-id", JsonString(FormatCustomerId(tag.customerId).digits));
    // Utf8 and not LineValue, whose escapes JsonString would escape a second time.
    member("url", JsonString(Utf8(tag.url)));
    member("popup", JsonString(Utf8(tag.popup)));
    member("to", JsonString(Utf8(tag.mailTo)));
    member("cc", JsonString(Utf8(tag.mailCc)));
    member("title", JsonString(Utf8(tag.mailTitle)));
    member("body", JsonString(Utf8(tag.mailBody)));
    member("volume", std::to_string(tag.volume));
    member("sound-type", std::to_string(tag.soundType));
    member("led", std::to_string(tag.ledPattern));
    member("init-card", tag.initCard ? "true" : "false");
    member("url-field", FieldJson(tag.urlField));
    member("mail-field", FieldJson(tag.mailField));
    std::string faults = "[";
    // Always an array, empty when there are no faults, so a reader need not test for the member.
    for (const std::string& fault : tag.faults) faults += (faults.size() > 1 ? ", " : "") + JsonString(fault);
    member("faults", faults + "]");
    return out + "}\n";
}

std::string FormatCardContent(const std::uint8_t* image, const char* lineEnd) {
    DecodedTag tag;
    // The result is not needed: faults are printed with the values. The dump is made from the
    // image itself, so it follows after an empty line even when decoding stopped early.
    DecodeTagImage(image, tag);
    return FormatDecodedTag(tag, lineEnd) + lineEnd + FormatTagDump(image, lineEnd);
}

}  // namespace ictag
