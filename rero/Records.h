// Records: one form per card, from a file of rows (a spreadsheet saved as
// CSV). The header names the form's fields by the write command's long
// option names (tag/FormFields.h); a field without a column takes its value
// from the operator's own form (the command line's options, the dialog's
// controls).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/CardMemory.h"
#include "platform/CustomerId.h"
#include "platform/Operator.h"
#include "tag/FormFields.h"
#include "tag/TagForm.h"

namespace ictag {

// More than any list of forms needs; a bigger file is no records file.
inline constexpr std::size_t kMaxRecordsBytes = 16 * 1024 * 1024;

struct Records {
    std::vector<const FormField*> columns;
    std::vector<std::vector<std::string>> rows;  // each with a value per column, UTF-8
    std::vector<int> lines;                      // the file's line on which each row begins
    int Count() const { return static_cast<int>(rows.size()); }
};

// Reads a records file's text: CSV as RFC 4180 has it (fields quoted with
// '"' when they hold a comma, a quote or a line end; quotes doubled), in
// UTF-8, a byte order mark and CR LF, LF or CR line ends accepted. The first
// record is the header; every row has its fields. false, with `error`
// naming the line and what is wrong with it ("line 3: ..."), otherwise.
bool ParseRecords(std::string_view text, Records& records, std::string& error);

// Why a row cannot be written. Rows count from 1, the first after the header.
struct RecordRefusal {
    enum class Kind {
        None,
        Value,      // a number or a switch that is none
        Cp932,      // a text with a character code page 932 lacks
        Rule,       // a length rule
        Cancelled,  // a keyword confirmation answered Cancel
    };
    Kind kind = Kind::None;
    int row = 0;
    std::string fields;   // the columns it is about, by name: "popup", "url, popup"
    std::string reason;   // for the command line: "popup: at most 40 bytes, used 44"
    std::string message;  // what the dialog's write would show (a rule's message, a confirmation's text)
};

// The form of `row` (1-based): its values over those of `base`, checked
// as a write collects a form (numbers, switches, code page 932). false with
// `refusal` set when the row cannot be a form; nothing is shown.
bool CollectRecord(Operator& base, const Records& records, int row, TagForm& form, RecordRefusal& refusal);

struct RecordImage {
    std::uint8_t bytes[kTagImageSize];
};

// The images of rows `firstRow` to the last, each built as a write builds
// its form (keyword confirmations asked through `base`, which answers them
// as its write would; the five length rules). false at the first row that
// is refused, with `refusal` set; its rule's message is not shown.
bool BuildRecordImages(Operator& base, const CustomerId& id, const Records& records, int firstRow,
                       std::vector<RecordImage>& images, RecordRefusal& refusal);

// The whole of the file at `path`, at most `maxBytes`; false with `error`
// set when it cannot be read or is larger.
bool ReadTextFile(const std::string& path, std::size_t maxBytes, std::string& text, std::string& error);

}  // namespace ictag
