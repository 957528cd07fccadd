// Reading a tag image back as the form that made it: the texts (with the
// blank fields shown as the keywords that made them), the settings, and a
// line for every fault of an image that is not as the builder lays it out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/CustomerId.h"
#include "tag/TagDump.h"
#include "tag/TagForm.h"
#include "tag/TagImage.h"

namespace ictag {

// Where a blank field lies.
struct DecodedField {
    bool present = false;
    bool counter = false;     // "[IM][CT]" (20 spaces); else "[IM]" (16)
    const char* text = "";    // the text that holds it: "url", "title" or "body"
    int offset = 0;           // its first byte within that text
    int first = 0, last = 0;  // the image bytes of its spaces
};

struct DecodedTag {
    bool mail = false;
    CustomerId customerId{};
    // Code page 932, as `ictag image` takes them (in UTF-8): blank fields as
    // their keywords, the popup without its line end.
    std::string url, popup, mailTo, mailCc, mailTitle, mailBody;
    int volume = 0, soundType = 0, ledPattern = 0;  // the two bits each that the image keeps
    bool initCard = false;
    DecodedField urlField, mailField;
    std::vector<std::string> faults;  // one line each, in English
};

// The 256 bytes begin as every tag image does (a blank or foreign card's
// do not).
bool HoldsTagImage(const std::uint8_t* image);

// Decodes the 256 bytes of `image` as far as they are sound. Reads nothing
// outside them. true when there is no fault.
bool DecodeTagImage(const std::uint8_t* image, DecodedTag& tag);

// The form record that builds the same image again with the same customer ID
// (keyword confirmations answered OK).
void DecodedForm(const DecodedTag& tag, TagForm& form);

// "name: value" lines (UTF-8; control characters as \r, \n, \t or \xNN), each
// ended by `lineEnd`, or one JSON object with the same names and a "\n".
std::string FormatDecodedTag(const DecodedTag& tag, const char* lineEnd = "\n");
std::string FormatDecodedTagJson(const DecodedTag& tag);

// What a card holds, for the operator: the decoded fields, an empty line and
// the 16 dump lines, each line ended by `lineEnd`.
std::string FormatCardContent(const std::uint8_t* image, const char* lineEnd);

}  // namespace ictag
