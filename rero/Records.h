// Records: one form per card, from a member list (a spreadsheet saved as
// CSV). The header names the columns: a column named by a long option of
// the write command (tag/FormFields.h) fills that field of the form; any
// other column is kept as data, which a form text takes in by naming it in
// braces ("{会員番号}"). A field without a column takes its value from the
// operator's own form (the command line's options, the dialog's controls).
// The command line and the dialog read, check and preview a list through
// this one reader; what it says, in English and in Japanese, is in
// rero/RecordsText.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/CardMemory.h"
#include "platform/CustomerId.h"
#include "platform/Operator.h"
#include "rero/Sha256.h"
#include "tag/FormFields.h"
#include "tag/TagForm.h"

namespace ictag {

// More than any list of forms needs; a bigger file is no records file.
inline constexpr std::size_t kMaxRecordsBytes = 16 * 1024 * 1024;

// How the list's bytes were read.
enum class ListEncoding {
    Utf8,     // no byte order mark
    Utf8Bom,  // "CSV UTF-8" of a spreadsheet
    Cp932,    // "CSV" of a spreadsheet on a Japanese system
    Utf16Le,  // with its byte order mark: a spreadsheet's "Unicode text"
    Utf16Be,
};

struct ListColumn {
    std::string name;                  // the header's cell, spaces around it taken off
    const FormField* field = nullptr;  // the form field it fills; nullptr: a column of data
    bool operator==(const ListColumn&) const = default;
};

struct Records {
    std::vector<ListColumn> columns;
    // The rows to write, lines whose cells are all empty left out: each
    // row's cells in UTF-8, as many as its line had (a row with another
    // number of cells than the header is refused by CheckRecords).
    std::vector<std::vector<std::string>> rows;
    std::vector<int> lines;      // the file's line on which each row begins (as an editor counts)
    std::vector<int> sheetRows;  // each row's number as a spreadsheet shows it: the header is row 1
    std::vector<int> skipped;    // the spreadsheet rows left out because every cell was empty
    ListEncoding encoding = ListEncoding::Utf8;
    char separator = ',';   // ',' or, for a header with tabs and no comma, '\t'
    Sha256Digest sha256{};  // of the file's bytes as they were read

    int Count() const { return static_cast<int>(rows.size()); }
    // The column of this name: the exact name, else a form field's name in
    // either case. -1 when none; -2 when two columns have the name.
    int ColumnNamed(std::string_view name) const;
    // The column that fills `field`, or -1.
    int ColumnOf(const FormField& field) const;
    // The first column of data (one that fills no form field: a member
    // number, a name), which names a row best; -1 when there is none.
    int FirstDataColumn() const;
    // The cell of `row` (1-based) in `column`; "" when the row has none there.
    const std::string& Cell(int row, int column) const;
};

// What is wrong with a list as a whole: the line (0 when no line is to
// blame) and what the command line and the dialog say about it.
struct ListError {
    int line = 0;
    std::string english;   // "line 3: a quoted field that does not end"
    std::string japanese;  // "3 行目: 引用符（\"）で始まるセルが閉じていません"
};

// Reads a list's bytes: UTF-8 (with or without a byte order mark), code
// page 932, or UTF-16 with its byte order mark, each recognised without
// being told; CSV as RFC 4180 has it (fields quoted with '"' when they hold
// a separator, a quote or a line end; quotes doubled), CR LF, LF or CR line
// ends. The first record is the header; lines whose cells are all empty are
// skipped and counted. false, with `error` set, otherwise.
bool ParseRecords(std::string_view bytes, Records& records, ListError& error);
// The same, with the English text of the error.
bool ParseRecords(std::string_view bytes, Records& records, std::string& error);

// Why a row cannot be written. `row` counts the rows to write from 1;
// `sheetRow` is the row as the spreadsheet shows it.
struct RecordRefusal {
    enum class Kind {
        None,
        Shape,      // another number of cells than the header
        Column,     // a text names a column in braces that is not there, or braces that do not close
        Value,      // a number or a switch that is none
        Cp932,      // a text with a character code page 932 lacks
        Rule,       // a length rule
        Cancelled,  // a keyword confirmation answered Cancel
    };
    Kind kind = Kind::None;
    int row = 0;
    int sheetRow = 0;
    std::string fields;   // the columns it is about, by name: "popup", "url, popup"
    std::string reason;   // for the command line: "popup: at most 40 bytes, used 44"
    std::string message;  // for the dialog, in Japanese
    int limit = 0;        // Rule: the rule's limit and the bytes the row's texts use
    int used = 0;
};

// A cell the list holds that a spreadsheet has visibly changed: a number in
// exponent form ("4.69E+11") in a column that a text uses.
struct CellWarning {
    int sheetRow = 0;
    std::string column;
    std::string cell;
};

// A list checked as a whole before the reader is touched, from `firstRow`.
struct RecordsCheck {
    // A form text of the operator's own names a column that is not there (or
    // holds a brace that does not close): nothing may be written.
    bool formRefused = false;
    ListError formError;                 // line 0
    std::vector<RecordRefusal> refused;  // every row that cannot be written, in order
    std::vector<CellWarning> warnings;
    std::vector<int> used;    // the columns that fill a field or that a text names
    std::vector<int> unused;  // the others
    // The first row's texts as the card gets them (columns in place,
    // keywords as typed): field name and UTF-8 text, the texts that go to the card.
    std::vector<std::pair<std::string, std::string>> firstTexts;
    int firstSheetRow = 0;
    bool Ok() const { return !formRefused && refused.empty(); }
};

// Every row from `firstRow` collected as a write collects a form and
// measured against the five length rules (keyword confirmations counting
// as OK; nothing is asked or shown), and the texts of `base` checked for
// the columns they name.
RecordsCheck CheckRecords(Operator& base, const Records& records, int firstRow);

// The form of `row` (1-based): its values over those of `base`, columns
// named in braces replaced, checked as a write collects a form (numbers,
// switches, code page 932). false with `refusal` set when the row cannot be
// a form; nothing is shown.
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

// `text` with the columns it names in braces replaced by the cells of
// `row` (1-based) as typed; "{{" and "}}" are braces. false, with `name`
// set to what is wrong (the name no column has, or "" for a brace that does
// not close or a "}" alone), otherwise. With `row` 0 only the names are checked.
bool FillColumns(std::string_view text, const Records& records, int row, std::string& out, std::string& name);

// The names `text` gives in braces ("{会員番号}"), in order, each once:
// without a list such a text is written as typed, which is worth a warning.
std::vector<std::string> ColumnNamesIn(std::string_view text);

// The whole of the file at `path`, at most `maxBytes`; false with `error`
// set when it cannot be read, is larger, or is no regular file (a folder, a
// FIFO or a device is named and refused without being waited on).
bool ReadTextFile(const std::string& path, std::size_t maxBytes, std::string& text, ListError& error);
// The same, with the English text of the error.
bool ReadTextFile(const std::string& path, std::size_t maxBytes, std::string& text, std::string& error);

// What ReadTextFile says on each platform: the file cannot be read (`code`,
// the system's errno: its own words in English, the operator's in
// Japanese), is larger than `maxBytes`, or is no file but `what` ("a
// folder", "a FIFO (named pipe)", ...; `japanese` the same in Japanese).
ListError CannotReadList(const std::string& path, int code);
ListError ListTooLarge(const std::string& path, std::size_t maxBytes);
ListError ListIsNoFile(const std::string& path, const std::string& what, const std::string& japanese);

}  // namespace ictag
