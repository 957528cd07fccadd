// Records: a CSV file read as a spreadsheet saves it, every row checked
// before the first card (with the row, the field and the rule named), and a
// run that writes each row's form to its card.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ControlIds.h"
#include "rero/CardLog.h"
#include "rero/CardStack.h"
#include "rero/Journal.h"
#include "rero/Records.h"
#include "rero/RecordsText.h"
#include "rero/Sha256.h"
#include "support/FakeLine.h"
#include "support/MemoryLog.h"
#include "support/OpenLine.h"
#include "support/ScriptedOperator.h"
#include "support/SimOnFakeLine.h"
#include "tag/CollectForm.h"
#include "tag/TagImage.h"

namespace ictag {
namespace {

using test::Hex;

// The columns by name and the rows, as one string each: "url|popup", a
// column of data in brackets: "[会員番号]|url".
std::string Columns(const Records& r) {
    std::string names;
    for (const ListColumn& c : r.columns)
        names += (names.empty() ? "" : "|") + (c.field != nullptr ? std::string(c.field->name) : "[" + c.name + "]");
    return names;
}
std::vector<std::string> Rows(const Records& r) {
    std::vector<std::string> rows;
    for (const std::vector<std::string>& row : r.rows) {
        std::string joined;
        for (std::size_t i = 0; i < row.size(); ++i) joined += (i ? "|" : "") + row[i];
        rows.push_back(joined);
    }
    return rows;
}

// UTF-8 as UTF-16 with its byte order mark (ASCII and the BMP are enough here).
std::string Utf16(const std::string& utf8, bool bigEndian) {
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char b = static_cast<unsigned char>(utf8[i]);
        char32_t c = b;
        std::size_t n = 1;
        if (b >= 0xE0) {
            c = (b & 0x0F) << 12 | (utf8[i + 1] & 0x3F) << 6 | (utf8[i + 2] & 0x3F);
            n = 3;
        } else if (b >= 0xC0) {
            c = (b & 0x1F) << 6 | (utf8[i + 1] & 0x3F);
            n = 2;
        }
        const char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
        out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
        i += n;
    }
    return out;
}

// 会員番号,氏名,popup in code page 932.
const std::string kCp932Header = "\x89\xEF\x88\xF5\x94\xD4\x8D\x86,\x8E\x81\x96\xBC,popup";

TEST(ParseRecords, TakesTheCsvASpreadsheetSaves) {
    struct Case {
        const char* what;
        std::string text;
        std::string columns;
        std::vector<std::string> rows;
        std::vector<int> lines, sheetRows, skipped;
        ListEncoding encoding;
        char separator = ',';
    } cases[] = {
        {"a byte order mark and CR LF",
         "\xEF\xBB\xBFurl,popup\r\nhttp://a.jp/,A\r\nhttp://b.jp/,B\r\n",
         "url|popup",
         {"http://a.jp/|A", "http://b.jp/|B"},
         {2, 3},
         {2, 3},
         {},
         ListEncoding::Utf8Bom},
        {"LF, no line end after the last row",
         "url,popup\nhttp://a.jp/,A\nhttp://b.jp/,B",
         "url|popup",
         {"http://a.jp/|A", "http://b.jp/|B"},
         {2, 3},
         {2, 3},
         {},
         ListEncoding::Utf8},
        {"CR alone",
         "url\rhttp://a.jp/\rhttp://b.jp/\r",
         "url",
         {"http://a.jp/", "http://b.jp/"},
         {2, 3},
         {2, 3},
         {},
         ListEncoding::Utf8},
        {"quoted: a comma, a doubled quote, a line end inside (a row of two lines)",
         "url,popup\r\n\"http://a.jp/?a,b\",\"say \"\"hi\"\"\"\r\nhttp://b.jp/,\"two\r\nlines\"\r\nhttp://c.jp/,\r\n",
         "url|popup",
         {"http://a.jp/?a,b|say \"hi\"", "http://b.jp/|two\r\nlines", "http://c.jp/|"},
         {2, 3, 5},
         {2, 3, 4},
         {},
         ListEncoding::Utf8},
        {"field names in either case, spaces around them",
         " URL ,Sound-Type,init-card\nx,1,yes\n",
         "url|sound-type|init-card",
         {"x|1|yes"},
         {2},
         {2},
         {},
         ListEncoding::Utf8},
        {"lines of empty cells are skipped, wherever they are; empty cells past the header are none",
         "会員番号,url\n\n001,http://a.jp/\n,\n002,http://b.jp/,,\n\n",
         "[会員番号]|url",
         {"001|http://a.jp/", "002|http://b.jp/"},
         {3, 5},
         {3, 5},
         {2, 4, 6},
         ListEncoding::Utf8},
        {"columns that are no form field are data, named or not, even twice",
         "備考,url,,備考\nx,http://a.jp/,y,z\n",
         "[備考]|url|[]|[備考]",
         {"x|http://a.jp/|y|z"},
         {2},
         {2},
         {},
         ListEncoding::Utf8},
        {"code page 932 with CR LF and a blank last line",
         kCp932Header + "\r\n0012,\x8E\x52\x93\x63,\x82\xA8\x82\xB5\x82\xe7\x82\xb9\r\n\r\n",
         "[会員番号]|[氏名]|popup",
         {"0012|山田|おしらせ"},
         {2},
         {2},
         {3},
         ListEncoding::Cp932},
        {"UTF-16 with its mark, tab-separated as a spreadsheet's Unicode text",
         Utf16("会員番号\turl\r\n7\thttp://a.jp/\r\n", false),
         "[会員番号]|url",
         {"7|http://a.jp/"},
         {2},
         {2},
         {},
         ListEncoding::Utf16Le,
         '\t'},
        {"UTF-16, big-endian",
         Utf16("url,popup\nhttp://a.jp/,お\n", true),
         "url|popup",
         {"http://a.jp/|お"},
         {2},
         {2},
         {},
         ListEncoding::Utf16Be},
        {"every field",
         "url,popup,mail,to,cc,title,body,volume,sound-type,led,init-card\nx,,,,,,,,,,\n",
         "url|popup|mail|to|cc|title|body|volume|sound-type|led|init-card",
         {"x||||||||||"},
         {2},
         {2},
         {},
         ListEncoding::Utf8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Records records;
        std::string error;
        ASSERT_TRUE(ParseRecords(c.text, records, error)) << error;
        EXPECT_EQ(Columns(records), c.columns);
        EXPECT_EQ(Rows(records), c.rows);
        EXPECT_EQ(records.lines, c.lines);
        EXPECT_EQ(records.sheetRows, c.sheetRows);
        EXPECT_EQ(records.skipped, c.skipped);
        EXPECT_EQ(records.encoding, c.encoding);
        EXPECT_EQ(records.separator, c.separator);
    }
}

TEST(ParseRecords, KeepsTheSha256OfTheBytesAsRead) {
    Records records;
    std::string error;
    ASSERT_TRUE(ParseRecords("url\nhttp://a.jp/\n", records, error));
    // printf 'url\nhttp://a.jp/\n' | sha256sum
    EXPECT_EQ(Sha256Hex(records.sha256), "9d96d94411ebb4a56fbdc8fbec14db94d9f2be0e3467c5b7c5bb2dae64343d9f");
}

TEST(ParseRecords, NamesTheLineAndWhatIsWrongWithIt) {
    const std::string save = "save the file as \"CSV UTF-8\" and read it again";
    struct Case {
        std::string text;
        std::string error;
    } cases[] = {
        {"",
         "the file is empty: its first line names the columns (url, popup, mail, to, cc, title, body, volume, "
         "sound-type, led, init-card)"},
        {"\xEF\xBB\xBF",
         "the file is empty: its first line names the columns (url, popup, mail, to, cc, title, body, "
         "volume, sound-type, led, init-card)"},
        {"url,popup\n", "no rows after the header"},
        {"url,popup\n\n,\r\n", "no rows after the header (2 empty lines skipped)"},
        {"url,popup,URL\nx,y,z\n", "line 1: the column url comes twice"},
        {"url\n\"http://a.jp/\n", "line 2: a quoted field that does not end"},
        {"url\n\"http://a.jp/\"x\n", "line 2: text after a closing quote (a quote inside a field is written \"\")"},
        {"url\nhttp://a.jp/?q=\"x\"\n", "line 2: a quote inside a field that is not quoted"},
        // Neither: 0x80 begins no character of code page 932 either.
        {"url,popup\nhttp://a.jp/,\x82\xA0\nhttp://b.jp/,\x80\n",
         "line 3: neither UTF-8 nor code page 932 (Shift-JIS) text; " + save},
        // UTF-8 with one broken byte is never read as code page 932.
        {"url,popup\nhttp://a.jp/,会員\nhttp://b.jp/,\x82\xA0 氏名\n",
         "line 3: not UTF-8 text (a byte that begins no character); " + save},
        {"\xEF\xBB\xBFurl\n\x82\xA0\n", "line 2: not UTF-8 text (a byte that begins no character); " + save},
        {std::string("u\0r\0l\0\n\0x\0", 10), "UTF-16 text without a byte order mark; " + save},
        {std::string("\xFF\xFEu\0r\0l\0\n\0\x00\xD8", 12), "line 2: not UTF-16 text (half a character); " + save},
        {std::string("url\nhttp://a\0.jp/\n", 17), "line 2: a zero byte (this is no text file)"},
        // A CR alone ends a line as CR LF and LF do, also in the lines counted
        // before the columns are read.
        {"url\rhttp://a.jp/\r\x80\r", "line 3: neither UTF-8 nor code page 932 (Shift-JIS) text; " + save},
        {"url\r\nhttp://a.jp/\rhttp://b.jp/\n\x80\n",
         "line 4: neither UTF-8 nor code page 932 (Shift-JIS) text; " + save},
        {std::string("url\r\rhttp://a\0.jp/\r", 19), "line 3: a zero byte (this is no text file)"},
        {"url\rhttp://a.jp/\rhttp://b.jp/?q=\"x\"\r", "line 3: a quote inside a field that is not quoted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Records records;
        std::string error;
        EXPECT_FALSE(ParseRecords(c.text, records, error));
        EXPECT_EQ(error, c.error);
    }
    // The dialog's words for the same.
    Records records;
    ListError error;
    EXPECT_FALSE(ParseRecords("url\nhttp://b.jp/,\x80\n", records, error));
    EXPECT_EQ(error.line, 2);
    EXPECT_EQ(error.japanese,
              "ファイルの 2 行目: UTF-8 でもシフトJIS（CP932）でもない文字があります。"
              "表計算ソフトで「CSV UTF-8（コンマ区切り）」形式で保存し直してください");
}

TEST(FillColumns, PutsTheRowsCellInPlaceOfItsName) {
    Records records;
    std::string error;
    ASSERT_TRUE(ParseRecords("会員番号,url,popup,dup,dup\n0012,http://a.jp/,Hi,1,2\n", records, error)) << error;
    struct Case {
        std::string text;
        bool ok;
        std::string out;  // or the name at fault
    } cases[] = {
        {"http://m.example/{会員番号}?c=[CI]", true, "http://m.example/0012?c=[CI]"},
        {"{ 会員番号 }-{URL}-{popup}", true, "0012-http://a.jp/-Hi"},  // spaces, a field's name in any case
        {"{{会員番号}} {{{会員番号}}}", true, "{会員番号} {0012}"},
        {"no braces [IM]", true, "no braces [IM]"},
        {"{氏名}", false, "氏名"},
        {"{dup}", false, "dup"},  // two columns
        {"{}", false, ""},
        {"{会員番号", false, ""},
        {"a}b", false, ""},
        {"{a{b}", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string out, name;
        EXPECT_EQ(FillColumns(c.text, records, 1, out, name), c.ok);
        EXPECT_EQ(c.ok ? out : name, c.out);
    }
}

TEST(ReadTextFile, ReadsAFileWholeAndRefusesOneTooLarge) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("ictag-records-test-" + std::to_string(std::random_device()()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "rows.csv").string();
    std::string bytes = "url\r\n";
    for (int i = 0; i < 20000; ++i) bytes += "http://t.example.jp/" + std::to_string(i) + "\r\n";
    std::ofstream(path, std::ios::binary) << bytes;
    std::string text, error;
    ASSERT_TRUE(ReadTextFile(path, bytes.size(), text, error)) << error;
    EXPECT_EQ(text, bytes);
    EXPECT_FALSE(ReadTextFile(path, bytes.size() - 1, text, error));
    EXPECT_EQ(error, path + " is larger than " + std::to_string(bytes.size() - 1) + " bytes");
    EXPECT_FALSE(ReadTextFile((dir / "none.csv").string(), 100, text, error));
    EXPECT_EQ(error.rfind("cannot read " + (dir / "none.csv").string() + ": ", 0), 0u) << error;
    // Only a regular file is read: a folder, or a FIFO that no one writes
    // (which would hold an open for ever), is named and refused at once.
    EXPECT_FALSE(ReadTextFile(dir.string(), 100, text, error));
    EXPECT_EQ(error, dir.string() + " is a folder, not a file");
#ifndef _WIN32
    const std::string fifo = (dir / "fifo.csv").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(ReadTextFile(fifo, 100, text, error));
    EXPECT_EQ(error, fifo + " is a FIFO (named pipe), not a file");
    EXPECT_FALSE(ReadTextFile("/dev/null", 100, text, error));
    EXPECT_EQ(error, "/dev/null is a device or a socket, not a file");
#endif
    // A name with a control character is shown escaped.
    EXPECT_FALSE(ReadTextFile((dir / "\x1B[2J.csv").string(), 100, text, error));
    EXPECT_NE(error.find("\\x1B[2J.csv"), std::string::npos) << error;
    std::filesystem::remove_all(dir);
}

Records Parse(const std::string& text) {
    Records records;
    std::string error;
    EXPECT_TRUE(ParseRecords(text, records, error)) << error;
    return records;
}

// The form a row stands for, built as a write builds the dialog's form:
// `texts` and the rest of the operator's controls.
struct RowForm {
    ScriptedOperator op;
    explicit RowForm(const std::map<int, std::string>& texts, std::map<int, int> checks = {}) {
        op.texts = texts;
        op.checks = std::move(checks);
        op.combos = {{IDC_VOLUME, 3}, {IDC_SOUND_TYPE, 0}, {IDC_LED_PATTERN, 3}};
    }
    std::string Image(const CustomerId& id) {
        TagForm form;
        ResetTagForm(form);
        OnBnClickedSendMail(op, form);
        std::uint8_t image[kTagImageSize] = {};
        EXPECT_TRUE(CollectForm(op, form) && BuildTagImage(op, form, id, image));
        return Hex(image, kTagImageSize);
    }
};

TEST(RecordRows, EachRowIsTheFormOfItsValuesOverTheOperatorsOwn) {
    // The operator's form gives what the file has no column for: the popup,
    // the LED pattern 3 and the mail's To.
    ScriptedOperator base;
    base.texts = {{IDC_POPUP, "共通"}, {IDC_MAIL_TO, "a@example.jp"}};
    base.combos = {{IDC_VOLUME, 3}, {IDC_SOUND_TYPE, 0}, {IDC_LED_PATTERN, 3}};
    const Records records = Parse(
        "url,volume,mail,title\n"
        "http://t.example.jp/1?IDm=[IM],1,,\n"
        "http://t.example.jp/2,,yes,件名[IM]\n"
        "http://t.example.jp/3,2,no,ignored\n");
    const CustomerId id{{0x0A, 0x1B}};
    std::vector<RecordImage> images;
    RecordRefusal refusal;
    ASSERT_TRUE(BuildRecordImages(base, id, records, 1, images, refusal)) << refusal.reason;
    ASSERT_EQ(images.size(), 3u);

    RowForm first({{IDC_URL, "http://t.example.jp/1?IDm=[IM]"}, {IDC_POPUP, "共通"}});
    first.op.combos[IDC_VOLUME] = 1;
    RowForm second({{IDC_URL, "http://t.example.jp/2"},
                    {IDC_POPUP, "共通"},
                    {IDC_MAIL_TO, "a@example.jp"},
                    {IDC_MAIL_TITLE, "件名[IM]"}},
                   {{IDC_SEND_MAIL, 1}});
    RowForm third({{IDC_URL, "http://t.example.jp/3"}, {IDC_POPUP, "共通"}, {IDC_MAIL_TITLE, "ignored"}});
    third.op.combos[IDC_VOLUME] = 2;
    EXPECT_EQ(Hex(images[0].bytes, kTagImageSize), first.Image(id));
    EXPECT_EQ(Hex(images[1].bytes, kTagImageSize), second.Image(id));
    EXPECT_EQ(Hex(images[2].bytes, kTagImageSize), third.Image(id));
    EXPECT_TRUE(base.messages.empty());  // nothing was asked

    // From row 3 on: one image.
    ASSERT_TRUE(BuildRecordImages(base, id, records, 3, images, refusal));
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(Hex(images[0].bytes, kTagImageSize), third.Image(id));
}

// A switch (mail, init-card) is "yes" or "no", "1" or "0", in either case,
// as the manual page says; anything else is refused with its row.
TEST(RecordRows, ASwitchIsYesOrNoInEitherCase) {
    struct Case {
        const char* value;
        int on;  // -1: refused
    } cases[] = {{"yes", 1}, {"YES", 1}, {"Yes", 1}, {"yEs", 1}, {"1", 1},  {"no", 0},   {"NO", 0},
                 {"No", 0},  {"nO", 0},  {"0", 0},   {"y", -1},  {"n", -1}, {"true", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const Records records = Parse(std::string("url,init-card\nhttp://a.jp/,") + c.value + "\n");
        ScriptedOperator base;
        base.combos = {{IDC_VOLUME, 3}, {IDC_SOUND_TYPE, 0}, {IDC_LED_PATTERN, 3}};
        TagForm form;
        RecordRefusal refusal;
        const bool collected = CollectRecord(base, records, 1, form, refusal);
        EXPECT_EQ(collected, c.on >= 0) << refusal.reason;
        if (c.on >= 0) EXPECT_EQ(form.initRero, c.on);
        else
            EXPECT_EQ(refusal.reason, "wants yes or no (or 1 or 0), not '" + std::string(c.value) + "'");
    }
}

TEST(RecordRows, ARefusedRowIsNamedWithItsFieldAndRule) {
    const std::string wide40(40, 'p');
    const std::string url184(184, 'u');
    struct Case {
        const char* what;
        std::string text;
        RecordRefusal::Kind kind;
        int row;
        std::string fields, reason;
        bool beforeTheReader;  // found by CollectRecord alone
    } cases[] = {
        {"a number that is none", "url,led\nhttp://a.jp/,3\nhttp://b.jp/,x\n", RecordRefusal::Kind::Value, 2, "led",
         "wants 0, 1, 2 or 3, an item of the dialog's list, not 'x'", true},
        {"a number too big", "url,volume\nhttp://a.jp/,256\n", RecordRefusal::Kind::Value, 1, "volume",
         "wants 0, 1, 2 or 3, an item of the dialog's list, not '256'", true},
        {"a switch that is none", "url,init-card\nhttp://a.jp/,maybe\n", RecordRefusal::Kind::Value, 1, "init-card",
         "wants yes or no (or 1 or 0), not 'maybe'", true},
        {"a character code page 932 lacks", "url,popup\nhttp://a.jp/,ok\nhttp://b.jp/,x😀\n", RecordRefusal::Kind::Cp932,
         2, "popup", "code page 932 has no character 😀", true},
        {"an empty URL", "url,popup\nhttp://a.jp/,ok\n,ok\n", RecordRefusal::Kind::Rule, 2, "url",
         "URL and mail To not empty: at least 1 byte, used 0", false},
        {"a popup too long", "url,popup\nhttp://a.jp/," + wide40 + "x\n", RecordRefusal::Kind::Rule, 1, "popup",
         "popup: at most 40 bytes, used 41", false},
        {"URL and popup too long", "url,popup\n" + url184 + ",p\n", RecordRefusal::Kind::Rule, 1, "url, popup",
         "URL and popup: at most 184 bytes, used 187", false},
        {"an empty To in mail mode", "url,mail,to\nhttp://a.jp/,yes,\n", RecordRefusal::Kind::Rule, 1, "to",
         "URL and mail To not empty: at least 1 byte, used 0", false},
        {"a confirmation answered Cancel", "url\nhttp://a.jp/?[CT]\n", RecordRefusal::Kind::Cancelled, 1, "url",
         "a keyword confirmation was answered Cancel", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Records records = Parse(c.text);
        ScriptedOperator base;  // answers Cancel to a confirmation
        base.combos = {{IDC_VOLUME, 3}, {IDC_SOUND_TYPE, 0}, {IDC_LED_PATTERN, 3}};
        RecordRefusal refusal;
        bool collected = true;
        for (int row = 1; row <= records.Count() && collected; ++row) {
            TagForm form;
            collected = CollectRecord(base, records, row, form, refusal);
        }
        EXPECT_EQ(!collected, c.beforeTheReader);
        std::vector<RecordImage> images;
        EXPECT_FALSE(BuildRecordImages(base, CustomerId{}, records, 1, images, refusal));
        EXPECT_EQ(refusal.kind, c.kind);
        EXPECT_EQ(refusal.row, c.row);
        EXPECT_EQ(refusal.fields, c.fields);
        EXPECT_EQ(refusal.reason, c.reason);
        // What the dialog would show, never shown here: only a confirmation is asked.
        EXPECT_EQ(base.messages.size(), c.kind == RecordRefusal::Kind::Cancelled ? 1u : 0u);
        if (c.kind == RecordRefusal::Kind::Rule || c.kind == RecordRefusal::Kind::Cp932) {
            EXPECT_FALSE(refusal.message.empty());
        }
    }
}

// Every refused row at once, by the row the spreadsheet shows, with its
// column, its rule and the bytes it uses; the rows before the reader.
TEST(CheckRecords, NamesEveryRefusedRowAtOnce) {
    const std::string popup41(41, 'p');
    const Records records = Parse(
        "会員番号,url,popup\r\n"
        "001,http://a.jp/{会員番号},ok\r\n"
        "002,,empty URL\r\n"
        "003,http://a.jp/," +
        popup41 +
        "\r\n"
        "\r\n"
        "004,http://a.jp/,x,extra\r\n"
        "005,http://a.jp/{氏名},x\r\n"
        "006,http://a.jp/,\x1B[2J😀\r\n" +
        std::string(180, '7') + ",http://a.jp/{会員番号},ok\r\n");  // too long once the number is in place
    ScriptedOperator base;
    base.combos = {{IDC_VOLUME, 3}, {IDC_SOUND_TYPE, 0}, {IDC_LED_PATTERN, 3}};
    const RecordsCheck check = CheckRecords(base, records, 1);
    EXPECT_FALSE(check.formRefused);
    std::vector<std::string> lines;
    for (const RecordRefusal& r : check.refused) lines.push_back(RefusalLine(r, Language::English));
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "row 3 (url): URL and mail To not empty: at least 1 byte, used 0",
                         "row 4 (popup): popup: at most 40 bytes, used 41",
                         "row 6: has 4 cells, the header has 3",
                         "row 7 (url): {氏名}: no column is called 氏名 (the columns are 会員番号, url, popup)",
                         "row 8 (popup): code page 932 has no character 😀",
                         "row 9 (url, popup): URL and popup: at most 184 bytes, used 196",
                     }));
    EXPECT_EQ(check.refused[1].limit, 40);
    EXPECT_EQ(check.refused[1].used, 41);
    EXPECT_EQ(RefusalLine(check.refused[1], Language::Japanese),
              "4 行目（popup）: ポップアップの長さは最大40文字（半角）までです（41 バイト、最大 40）");
    EXPECT_EQ(RefusalLine(check.refused[3], Language::Japanese),
              "7 行目（url）: {氏名}: 「氏名」という列はありません（列: 会員番号、url、popup）");
    EXPECT_TRUE(base.messages.empty());  // nothing was asked or shown

    // Beyond a screenful the rest are counted.
    std::vector<RecordRefusal> many(kRefusalsShown + 3, check.refused[0]);
    const std::string text = RefusalLines(many, Language::English);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), kRefusalsShown + 1);
    EXPECT_EQ(text.substr(text.rfind('\n', text.size() - 2) + 1), "and 3 more rows\n");
    const std::string japanese = RefusalLines(many, Language::Japanese);
    EXPECT_EQ(japanese.substr(japanese.rfind('\n', japanese.size() - 2) + 1), "ほか 3 行\n");
}

// The look before a run: rows, encoding, skipped lines, columns used and
// not, the first row's texts with its columns in place, a cell a
// spreadsheet turned into exponent form. A text of the operator's own that
// names a column that is not there refuses the list.
TEST(CheckRecords, PreviewsTheRunAndRefusesAnUnknownNameInTheForm) {
    const Records records = Parse(kCp932Header + "\r\n0012,\x8E\x52\x93\x63,A\r\n4.69E+11,B,B\r\n\r\n");
    ScriptedOperator base;
    base.combos = {{IDC_VOLUME, 3}, {IDC_SOUND_TYPE, 0}, {IDC_LED_PATTERN, 3}};
    base.texts = {{IDC_URL, "http://m.example/{会員番号}?c=[CI]"}, {IDC_MAIL_TITLE, "{nowhere}"}};  // the mail is off
    const RecordsCheck check = CheckRecords(base, records, 1);
    ASSERT_TRUE(check.Ok());
    EXPECT_EQ(PreviewText(records, check, 1, Language::English),
              "2 rows to write (code page 932 (Shift-JIS); 1 empty line skipped: row 4)\n"
              "columns used: 会員番号, popup; not used: 氏名\n"
              "first row (row 2), as it is written:\n"
              "  url     http://m.example/0012?c=[CI]\n"
              "  popup   A\n"
              "warning: row 3 (会員番号): 4.69E+11 looks like a number a spreadsheet turned into exponent form (the "
              "digits are not in the file)\n");
    const std::string japanese = PreviewText(records, check, 2, Language::Japanese);
    EXPECT_EQ(japanese.substr(0, japanese.find('\n')),
              "1 行を書き込みます（シフトJIS（CP932）、空行 1 を除く）　先頭: 4.69E+11 …");

    base.texts[IDC_URL] = "{氏名 }{会員 番号}";
    const RecordsCheck refused = CheckRecords(base, records, 1);
    EXPECT_TRUE(refused.formRefused);
    EXPECT_TRUE(refused.refused.empty());
    EXPECT_EQ(refused.formError.english,
              "--url: {会員 番号}: no column is called 会員 番号 (the columns are 会員番号, 氏名, popup)");
}

// A code page 932 list with CR LF and a blank last line, its member number
// in the URL: each row's image is the image of the form with the number in
// place, leading zeros kept.
TEST(RecordRows, AColumnNamedInBracesIsTheCellAsTyped) {
    const Records records = Parse(kCp932Header + "\r\n0012,\x8E\x52\x93\x63,A\r\n0470,\x93\x63\x92\x86,B\r\n\r\n");
    ScriptedOperator base;
    base.texts = {{IDC_URL, "http://m.example/{会員番号}?c=[CI]"}};
    base.combos = {{IDC_VOLUME, 3}, {IDC_SOUND_TYPE, 0}, {IDC_LED_PATTERN, 3}};
    const CustomerId id{{0x12, 0x34}};
    std::vector<RecordImage> images;
    RecordRefusal refusal;
    ASSERT_TRUE(BuildRecordImages(base, id, records, 1, images, refusal)) << refusal.reason;
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(Hex(images[0].bytes, kTagImageSize),
              RowForm({{IDC_URL, "http://m.example/0012?c=[CI]"}, {IDC_POPUP, "A"}}).Image(id));
    EXPECT_EQ(Hex(images[1].bytes, kTagImageSize),
              RowForm({{IDC_URL, "http://m.example/0470?c=[CI]"}, {IDC_POPUP, "B"}}).Image(id));
}

// A stack of 50 numbered cards and a file of 50 rows, each its own URL and
// popup: every card holds the image of its row, the log names each row.
TEST(RecordRun, FiftyRowsOnFiftyCards) {
    test::LinkRig rig;
    sim::SimReader reader;
    test::PlugIn(rig.line, reader, "/dev/ttyUSB0");
    rig.line.Open("/dev/ttyUSB0");
    rig.link.SetTiming({true, 20});
    std::map<int, std::string> stored;  // by the card's number
    reader.onCardLaid = [&reader](const sim::CardId&) { std::memset(reader.memory, 0, sizeof reader.memory); };
    reader.onWrite = [&](const std::uint8_t* memory) {
        stored[reader.Config().cardId[kReroIdSize - 1]] = Hex(memory, kTagImageSize);
        return true;
    };
    reader.PlayStack(sim::SimReader::NumberedCards(50));
    reader.AddFault({sim::FaultKind::RefuseAtBlock, 12});
    reader.LimitFaultsToCard(sim::SimReader::NumberedCards(7).back());
    reader.FaultOnce();
    std::string text = "url,popup\r\n";
    for (int row = 1; row <= 50; ++row)
        text += "http://t.example.jp/?n=" + std::to_string(row) + "&IDm=[IM],\"No. " + std::to_string(row) + "\"\r\n";
    const Records records = Parse(text);
    ScriptedOperator op;
    op.combos = {{IDC_VOLUME, 3}, {IDC_SOUND_TYPE, 0}, {IDC_LED_PATTERN, 3}};
    DiroraState state;
    ResetTagForm(state.form);
    state.reader.customerId = {{0x12, 0x34}};
    std::string log;
    CardLog cardLog;
    std::string error;
    ASSERT_TRUE(cardLog.Open(std::make_unique<test::MemoryLog>(&log), "cards.csv", error));
    StackOptions options;
    options.records = &records;
    options.log = &cardLog;
    StackListener quiet;

    const StackSummary summary = WriteStack(op, rig.link, state, rig.clock, options, quiet);

    EXPECT_EQ(summary.written, 50);
    EXPECT_EQ(summary.failed, 1);
    EXPECT_EQ(summary.retried, 1);
    EXPECT_EQ(summary.notReached, 0);
    EXPECT_EQ(summary.nextRow, 0);
    for (int row = 1; row <= 50; ++row) {
        SCOPED_TRACE(row);
        RowForm form({{IDC_URL, "http://t.example.jp/?n=" + std::to_string(row) + "&IDm=[IM]"},
                      {IDC_POPUP, "No. " + std::to_string(row)}});
        EXPECT_EQ(stored[row], form.Image(state.reader.customerId));
    }
    // Each attempt's outcome after the line that began it.
    std::vector<std::string> rows = {"header"};
    std::string begun;
    for (const JournalLine& line : ParseJournal(log)) {
        const std::string what = line.card.substr(14) + " row " + std::to_string(line.row);
        if (line.result == "started") {
            EXPECT_TRUE(begun.empty()) << what;
            begun = what;
            continue;
        }
        EXPECT_EQ(begun, what);
        begun.clear();
        rows.push_back(what + " " + line.result);
    }
    ASSERT_EQ(rows.size(), 52u);
    EXPECT_EQ(rows[7], "07 row 7 failed");
    EXPECT_EQ(rows[8], "07 row 7 written");
    EXPECT_EQ(rows[51], "32 row 50 written");
}

TEST(RecordRun, AStoppedRunSaysWhichRowIsNextAndARefusedRowTouchesNoCard) {
    const Records records = Parse("url\nhttp://a.jp/1\nhttp://a.jp/2\nhttp://a.jp/3\nhttp://a.jp/4\n");
    struct Rig : test::LinkRig {
        Rig() {
            test::PlugIn(line, reader, "/dev/ttyUSB0");
            line.Open("/dev/ttyUSB0");
            reader.PlayStack(sim::SimReader::NumberedCards(4));
            op.combos = {{IDC_VOLUME, 3}, {IDC_SOUND_TYPE, 0}, {IDC_LED_PATTERN, 3}};
            ResetTagForm(state.form);
        }
        sim::SimReader reader;
        ScriptedOperator op;
        DiroraState state;
    };
    // From row 2, stopped after the first card: row 3 is next.
    struct StopAfterFirst : StackListener {
        int done = 0;
        StopRequest Stop() override { return done > 0 ? StopRequest::AfterCard : StopRequest::None; }
        void CardDone(const RunSlot& slot, const WriteOutcome&, bool) override {
            ++done;
            row = slot.row;
        }
        int row = 0;
    } stopper;
    Rig stopped;
    StackOptions options;
    options.records = &records;
    options.firstRow = 2;
    const StackSummary summary = WriteStack(stopped.op, stopped.link, stopped.state, stopped.clock, options, stopper);
    EXPECT_EQ(stopper.row, 2);
    EXPECT_EQ(summary.end, RunEnd::Stopped);
    EXPECT_EQ(summary.written, 1);
    EXPECT_EQ(summary.notReached, 2);
    EXPECT_EQ(summary.nextRow, 3);

    Rig refused;
    const Records bad = Parse("url,popup\nhttp://a.jp/1,a\n\n,b\n");
    options.records = &bad;
    options.firstRow = 1;
    StackListener quiet;
    const StackSummary none = WriteStack(refused.op, refused.link, refused.state, refused.clock, options, quiet);
    EXPECT_EQ(none.end, RunEnd::Refused);
    EXPECT_EQ(none.refusal.row, 2);
    EXPECT_EQ(none.refusal.sheetRow, 4);
    EXPECT_TRUE(refused.line.Requests().empty());
    EXPECT_TRUE(refused.op.messages.empty());
}

}  // namespace
}  // namespace ictag
