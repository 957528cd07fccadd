// Fuzz target: records files.
//
// Any bytes as a records file. When they parse, every row has a cell that
// is not empty and begins on a later line (and spreadsheet row) than the row
// before; written out again with every field quoted, the rows parse into the
// same columns and cells; and every row then collects and builds into an
// image (or is refused with its row, a reason and, unless its cells do not
// match the header, a column) without reading past anything. When they do
// not parse, the error names what is wrong.
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "platform/ControlIds.h"
#include "rero/Records.h"
#include "support/ScriptedOperator.h"

namespace ictag::fuzz {
namespace {

std::string Quoted(const std::string& value) {
    std::string text = "\"";
    for (char c : value) text += c == '"' ? std::string("\"\"") : std::string(1, c);
    return text + "\"";
}

std::string WrittenOut(const Records& records) {
    std::string text;
    for (std::size_t c = 0; c < records.columns.size(); ++c) text += (c ? "," : "") + Quoted(records.columns[c].name);
    text += "\r\n";
    for (const std::vector<std::string>& row : records.rows) {
        for (std::size_t c = 0; c < row.size(); ++c) text += (c ? "," : "") + Quoted(row[c]);
        text += "\r\n";
    }
    return text;
}

}  // namespace
}  // namespace ictag::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ictag;
    const std::string text(reinterpret_cast<const char*>(data), size);
    Records records;
    std::string error;
    if (!ParseRecords(text, records, error)) {
        FUZZ_CHECK(!error.empty());
        return 0;
    }
    FUZZ_CHECK(!records.columns.empty() && records.Count() > 0);
    FUZZ_CHECK(records.lines.size() == records.rows.size() && records.sheetRows.size() == records.rows.size());
    for (int r = 0; r < records.Count(); ++r) {
        bool filled = false;
        for (const std::string& cell : records.rows[r]) filled = filled || !cell.empty();
        FUZZ_CHECK(filled);
        FUZZ_CHECK(records.lines[r] > (r == 0 ? 1 : records.lines[r - 1]));
        FUZZ_CHECK(records.sheetRows[r] > (r == 0 ? 1 : records.sheetRows[r - 1]));
    }

    Records again;
    FUZZ_CHECK(ParseRecords(fuzz::WrittenOut(records), again, error));
    FUZZ_CHECK(again.columns == records.columns && again.rows == records.rows);

    ScriptedOperator base;  // Cancel at every confirmation
    base.combos = {{IDC_VOLUME, 3}, {IDC_SOUND_TYPE, 0}, {IDC_LED_PATTERN, 3}};
    std::vector<RecordImage> images;
    RecordRefusal refusal;
    const int first = 1 + static_cast<int>(size % static_cast<std::size_t>(records.Count()));
    if (BuildRecordImages(base, CustomerId{{0x12, 0x34}}, records, first, images, refusal)) {
        FUZZ_CHECK(static_cast<int>(images.size()) == records.Count() - first + 1);
    } else {
        FUZZ_CHECK(refusal.row >= first && refusal.row <= records.Count());
        FUZZ_CHECK(refusal.kind != RecordRefusal::Kind::None && !refusal.reason.empty());
        FUZZ_CHECK(refusal.kind == RecordRefusal::Kind::Cancelled || refusal.kind == RecordRefusal::Kind::Shape ||
                   !refusal.fields.empty());
    }
    return 0;
}
