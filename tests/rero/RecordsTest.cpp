// Records: a CSV file read as a spreadsheet saves it, every row checked
// before the first card (with the row, the field and the rule named), and a
// run that writes each row's form to its card.
#include <gtest/gtest.h>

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
#include "rero/Records.h"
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

// The columns by name and the rows, as one string each: "url|popup".
std::string Columns(const Records& r) {
    // The names come from the FormField entries and not from the header's text, so a header such
    // as " URL " is expected back as "url". The order is that of `columns`.
    std::string names;
    for (const FormField* f : r.columns) names += (names.empty() ? "" : "|") + std::string(f->name);
    return names;
}
// An empty field leaves nothing between two bars: a row of eleven empty fields comes back as ten
// bars, and a row of one empty field as an empty string. A value that held a bar itself would look
// like two fields, so the cases keep bars out of their text.
std::vector<std::string> Rows(const Records& r) {
    std::vector<std::string> rows;
    for (const std::vector<std::string>& row : r.rows) {
        std::string joined;
        for (std::size_t i = 0; i < row.size(); ++i) joined += (i ? "|" : "") + row[i];
        rows.push_back(joined);
    }
    return rows;
}

TEST(ParseRecords, TakesTheCsvASpreadsheetSaves) {
    struct Case {
        const char* what;
        std::string text;
        std::string columns;
        std::vector<std::string> rows;
        std::vector<int> lines;
    } cases[] = {
        {"a byte order mark and CR LF",
         "\xEF\xBB\xBFurl,popup\r\nhttp://a.jp/,A\r\nhttp://b.jp/,B\r\n",
         "url|popup",
         {"http://a.jp/|A", "http://b.jp/|B"},
         {2, 3}},
        {"LF, no line end after the last row",
         "url,popup\nhttp://a.jp/,A\nhttp://b.jp/,B",
         "url|popup",
         {"http://a.jp/|A", "http://b.jp/|B"},
         {2, 3}},
        {"CR alone", "url\rhttp://a.jp/\rhttp://b.jp/\r", "url", {"http://a.jp/", "http://b.jp/"}, {2, 3}},
        {"quoted: a comma, a doubled quote, a line end inside",
         "url,popup\r\n\"http://a.jp/?a,b\",\"say \"\"hi\"\"\"\r\nhttp://b.jp/,\"two\r\nlines\"\r\nhttp://c.jp/,\r\n",
         "url|popup",
         {"http://a.jp/?a,b|say \"hi\"", "http://b.jp/|two\r\nlines", "http://c.jp/|"},
         {2, 3, 5}},
        {"names in either case, spaces around them",
         " URL ,Sound-Type,init-card\nx,1,yes\n",
         "url|sound-type|init-card",
         {"x|1|yes"},
         {2}},
        {"an empty line is a row of one empty field",
         "url\nhttp://a.jp/\n\nhttp://b.jp/\n",
         "url",
         {"http://a.jp/", "", "http://b.jp/"},
         {2, 3, 4}},
        {"every field",
         "url,popup,mail,to,cc,title,body,volume,sound-type,led,init-card\n,,,,,,,,,,\n",
         "url|popup|mail|to|cc|title|body|volume|sound-type|led|init-card",
         {"||||||||||"},
         {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Records records;
        std::string error;
        // A case that does not parse ends the whole test here, as its columns, rows and lines
        // would mean nothing.
        ASSERT_TRUE(ParseRecords(c.text, records, error)) << error;
        EXPECT_EQ(Columns(records), c.columns);
        EXPECT_EQ(Rows(records), c.rows);
        EXPECT_EQ(records.lines, c.lines);
    }
}

TEST(ParseRecords, NamesTheLineAndWhatIsWrongWithIt) {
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
        {"url,popupp\nx,y\n",
         "line 1: no column is called 'popupp' (the columns are url, popup, mail, to, cc, "
         "title, body, volume, sound-type, led, init-card)"},
        {"url,yes\nx,y\n",
         "line 1: no column is called 'yes' (the columns are url, popup, mail, to, cc, title, "
         "body, volume, sound-type, led, init-card)"},
        {"url,,popup\nx,,y\n", "line 1: column 2 has no name"},
        {"url,popup,URL\nx,y,z\n", "line 1: the column url comes twice"},
        {"url,popup\nx\n", "line 2: row 1 has 1 field, the header has 2"},
        {"url,popup\nx,y\n\"a\nb\",c,d\n", "line 3: row 2 has 3 fields, the header has 2"},
        {"url\n\"http://a.jp/\n", "line 2: a quoted field that does not end"},
        {"url\n\"http://a.jp/\"x\n", "line 2: text after a closing quote (a quote inside a field is written \"\")"},
        {"url\nhttp://a.jp/?q=\"x\"\n", "line 2: a quote inside a field that is not quoted"},
        // Shift-JIS, as a spreadsheet saves "CSV" on a Japanese system.
        {"url,popup\nhttp://a.jp/,\x82\xA0\n", "line 2: not UTF-8 text (save the file as CSV UTF-8)"},
        {"url\nhttp://a.jp/\n\xED\xA0\x80\n", "line 3: not UTF-8 text (save the file as CSV UTF-8)"},  // a surrogate
        {std::string("url\nhttp://a\0.jp/\n", 17), "line 2: a zero byte (this is no text file)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Records records;
        std::string error;
        EXPECT_FALSE(ParseRecords(c.text, records, error));
        // The whole message is compared, so rewording one, or adding a column to the list it
        // recites, means changing these cases too.
        EXPECT_EQ(error, c.error);
    }
}

TEST(ReadTextFile, ReadsAFileWholeAndRefusesOneTooLarge) {
    // The random number in the name keeps test processes that run at the same time out of each
    // other's folder.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("ictag-records-test-" + std::to_string(std::random_device()()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "rows.csv").string();
    std::string bytes = "url\r\n";
    // The loop brings the file to 528,895 bytes: 5 for the header, then 22 for each row besides
    // the digits of its number.
    for (int i = 0; i < 20000; ++i) bytes += "http://t.example.jp/" + std::to_string(i) + "\r\n";
    // Binary mode keeps CR LF as written on a platform whose text mode would translate line ends.
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before it is read back.
    std::ofstream(path, std::ios::binary) << bytes;
    std::string text, error;
    // The limit is inclusive: a file of exactly that many bytes is read, and a limit one byte
    // lower refuses it.
    ASSERT_TRUE(ReadTextFile(path, bytes.size(), text, error)) << error;
    EXPECT_EQ(text, bytes);
    EXPECT_FALSE(ReadTextFile(path, bytes.size() - 1, text, error));
    EXPECT_EQ(error, path + " is larger than " + std::to_string(bytes.size() - 1) + " bytes");
    EXPECT_FALSE(ReadTextFile((dir / "none.csv").string(), 100, text, error));
    // Only the start of the message is compared, through rfind at position 0, because the reason
    // after the colon is left open here.
    EXPECT_EQ(error.rfind("cannot read " + (dir / "none.csv").string() + ": ", 0), 0u) << error;
    std::filesystem::remove_all(dir);
}

// EXPECT is used because ASSERT needs a function that returns void. After a failed parse the
// caller therefore goes on with whatever `records` holds, and later failures in the same test may
// only follow from this one.
Records Parse(const std::string& text) {
    Records records;
    std::string error;
    EXPECT_TRUE(ParseRecords(text, records, error)) << error;
    return records;
}

// The form a row stands for, built as a write builds the dialog's form:
// `texts` and the rest of the operator's controls.
struct RowForm {
    // Open to the tests, which change single controls after construction, such as the volume of
    // one row.
    ScriptedOperator op;
    explicit RowForm(const std::map<int, std::string>& texts, std::map<int, int> checks = {}) {
        op.texts = texts;
        op.checks = std::move(checks);
        // The same three choices as the operators in the tests below, so a row without its own
        // volume, sound or LED column is expected to give these.
        op.combos = {{IDC_VOLUME, 3}, {IDC_SOUND_TYPE, 0}, {IDC_LED_PATTERN, 3}};
    }
    // Goes through the dialog's own functions, not through the records code, which makes it an
    // independent answer to compare with. The mail switch's handler is called by hand, since no
    // click happens here, and before the form is collected. The form and the image are new on each
    // call, so nothing carries over from the last one. Hex text is returned so that a mismatch
    // prints readably.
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
    // Row 1 sets the volume to 1 and leaves the mail switch empty, which keeps the operator's own
    // setting, off. Row 2 leaves the volume empty and gets the operator's 3, and turns mail on.
    // Row 3 sets the volume to 2 and turns mail off although it has a title.
    const Records records = Parse(
        "url,volume,mail,title\n"
        "http://t.example.jp/1?IDm=[IM],1,,\n"
        "http://t.example.jp/2,,yes,件名[IM]\n"
        "http://t.example.jp/3,2,no,ignored\n");
    // The same id goes into both ways of building an image, so a difference between them can only
    // come from the form.
    const CustomerId id{{0x0A, 0x1B}};
    std::vector<RecordImage> images;
    RecordRefusal refusal;
    ASSERT_TRUE(BuildRecordImages(base, id, records, 1, images, refusal)) << refusal.reason;
    ASSERT_EQ(images.size(), 3u);

    // No mail To is given here although the operator's form has one: with mail off it must leave
    // no trace in the image. The third form leaves it out likewise.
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
    // The images count from the first row asked for, not from the file's first row: started at row
    // 3, images[0] is row 3.
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(Hex(images[0].bytes, kTagImageSize), third.Image(id));
}

TEST(RecordRows, ARefusedRowIsNamedWithItsFieldAndRule) {
    // With the "x" added in its case this makes 41 bytes, one past the popup's limit of 40.
    const std::string wide40(40, 'p');
    // As long as the limit for URL and popup together, so that even a popup of one character goes
    // over it, and the refusal names both columns.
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
        // Rows count from 1 and the last is included. The loop ends at the first refused row, so
        // `collected` then tells whether collecting the values alone finds the fault or whether it
        // takes building the image.
        for (int row = 1; row <= records.Count() && collected; ++row) {
            TagForm form;
            collected = CollectRecord(base, records, row, form, refusal);
        }
        EXPECT_EQ(!collected, c.beforeTheReader);
        std::vector<RecordImage> images;
        // One refused row fails the whole call, also when the rows before it are good, as in the
        // cases refused at row 2.
        EXPECT_FALSE(BuildRecordImages(base, CustomerId{}, records, 1, images, refusal));
        EXPECT_EQ(refusal.kind, c.kind);
        EXPECT_EQ(refusal.row, c.row);
        EXPECT_EQ(refusal.fields, c.fields);
        EXPECT_EQ(refusal.reason, c.reason);
        // What the dialog would show, never shown here: only a confirmation is asked.
        EXPECT_EQ(base.messages.size(), c.kind == RecordRefusal::Kind::Cancelled ? 1u : 0u);
        // These two kinds must also carry a message text besides the reason; for the other kinds
        // it is not checked.
        if (c.kind == RecordRefusal::Kind::Rule || c.kind == RecordRefusal::Kind::Cp932) {
            EXPECT_FALSE(refusal.message.empty());
        }
    }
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
    // The simulated reader has a single memory for the whole stack. Clearing it as each card is
    // laid keeps the bytes of the card before from passing for a write to this one.
    reader.onCardLaid = [&reader](const sim::CardId&) { std::memset(reader.memory, 0, sizeof reader.memory); };
    reader.onWrite = [&](const std::uint8_t* memory) {
        // The last byte of the card's id is its number in the stack, 1 to 50. A second write to
        // the same card replaces the first, so what is compared at the end is the card's final
        // image.
        stored[reader.Config().cardId[kReroIdSize - 1]] = Hex(memory, kTagImageSize);
        return true;
    };
    reader.PlayStack(sim::SimReader::NumberedCards(50));
    // The three calls together make one failure: a refusal at block 12, only on card 7 (the last
    // of seven numbered cards), and only once. The next try on that card goes through.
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
    // The card log takes ownership of the MemoryLog, which writes into `log` through a pointer.
    // `log` is declared first and so outlives both.
    ASSERT_TRUE(cardLog.Open(std::make_unique<test::MemoryLog>(&log), "cards.csv", error));
    StackOptions options;
    // The options hold plain pointers, so the records and the log must live until the run has
    // returned.
    options.records = &records;
    options.log = &cardLog;
    StackListener quiet;

    const StackSummary summary = WriteStack(op, rig.link, state, rig.clock, options, quiet);

    // The counts are of tries, not cards: card 7 adds one failed and one written, which makes 51
    // tries on 50 cards. A next row of 0 means that no row is left to write.
    EXPECT_EQ(summary.written, 50);
    EXPECT_EQ(summary.failed, 1);
    EXPECT_EQ(summary.retried, 1);
    EXPECT_EQ(summary.notReached, 0);
    EXPECT_EQ(summary.nextRow, 0);
    for (int row = 1; row <= 50; ++row) {
        SCOPED_TRACE(row);
        RowForm form({{IDC_URL, "http://t.example.jp/?n=" + std::to_string(row) + "&IDm=[IM]"},
                      {IDC_POPUP, "No. " + std::to_string(row)}});
        // Card n must hold row n, which also shows that the retry on card 7 used row 7 again and
        // did not move on to row 8. A card never written gives an empty string here and fails the
        // comparison.
        EXPECT_EQ(stored[row], form.Image(state.reader.customerId));
    }
    std::istringstream lines(log);
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream in(line);
        // Splitting at bare commas does for this log, as long as no field before the ones read
        // below holds a quoted comma.
        for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
        if (rows.empty()) rows.push_back("header");
        else
            rows.push_back(fields.at(3).substr(14) + " row " + fields.at(4) + " " + fields.at(5));
    }
    // A header and 51 tries. Up to the failure, entry n is card n; the retry then shifts the rest
    // by one, so card 50 is entry 51. The card's number is the id's last two hex digits, hence
    // "32" for 50.
    ASSERT_EQ(rows.size(), 52u);
    EXPECT_EQ(rows[7], "07 row 7 failed");
    EXPECT_EQ(rows[8], "07 row 7 written");
    EXPECT_EQ(rows[51], "32 row 50 written");
}

TEST(RecordRun, AStoppedRunSaysWhichRowIsNextAndARefusedRowTouchesNoCard) {
    const Records records = Parse("url\nhttp://a.jp/1\nhttp://a.jp/2\nhttp://a.jp/3\nhttp://a.jp/4\n");
    // Each of the two runs gets its own line, reader and form, so the empty request list checked
    // at the end can only speak of the refused run.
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
        // Asks for a stop only once a card is done, so exactly one card is written whenever the
        // run happens to ask.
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
    // Of four rows, row 1 lies before the start and is not counted, row 2 is written, and rows 3
    // and 4 are the two not reached.
    EXPECT_EQ(summary.written, 1);
    EXPECT_EQ(summary.notReached, 2);
    EXPECT_EQ(summary.nextRow, 3);

    Rig refused;
    // The empty last line is row 2 with an empty URL, and the operator's form has no URL to fill
    // in. Row 1 is good, so a run that checked rows only as it came to them would have written a
    // card first.
    const Records bad = Parse("url\nhttp://a.jp/1\n\n");
    // The options are reused from the stopped run, so both the records and the first row have to
    // be set again.
    options.records = &bad;
    options.firstRow = 1;
    StackListener quiet;
    const StackSummary none = WriteStack(refused.op, refused.link, refused.state, refused.clock, options, quiet);
    EXPECT_EQ(none.end, RunEnd::Refused);
    EXPECT_EQ(none.refusal.row, 2);
    // No request at all went out on the line: the refusal comes before the reader is spoken to,
    // not merely before a write.
    EXPECT_TRUE(refused.line.Requests().empty());
    EXPECT_TRUE(refused.op.messages.empty());
}

}  // namespace
}  // namespace ictag
