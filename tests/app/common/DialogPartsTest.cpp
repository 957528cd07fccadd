// The parts of the dialog's model, each on its own behind a window of
// records: the rules of the keys and the reader's part, the form's memory,
// the records flow and the run presenter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "MapStore.h"
#include "RecordingView.h"
#include "ViewControls.h"
#include "app/common/DialogKeys.h"
#include "app/common/FormMemory.h"
#include "app/common/IniSettingsStore.h"
#include "app/common/RecordsFlow.h"
#include "app/common/RunPresenter.h"
#include "app/common/SettingsKeys.h"
#include "app/common/StartValues.h"
#include "platform/ControlIds.h"
#include "platform/Environment.h"
#include "platform/ProcessId.h"

using namespace ictag;
using test::MapStore;
using test::RecordingView;
using test::ViewControls;

namespace {

std::string Folder(const char* what) {
    static int made = 0;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("ictag-parts-" + std::string(what) + "-" +
                                          std::to_string(CurrentProcessId()) + "-" + std::to_string(++made));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder.string();
}

struct FolderGuard {
    std::string path;
    ~FolderGuard() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

WriteOutcome Outcome(WriteOutcome::Result result, std::uint8_t last, int failedBlock = -1) {
    WriteOutcome outcome;
    outcome.result = result;
    outcome.reroId[7] = last;
    outcome.failedBlock = failedBlock;
    return outcome;
}

}  // namespace

TEST(DialogKeys, EnterWritesWithCtrlClicksAFocusedButtonAndElseDoesNothing) {
    struct Case {
        bool enter, control, other, onButton;
        EnterAction action;
    } const cases[] = {
        {true, true, false, false, EnterAction::Write},
        {true, true, false, true, EnterAction::Write},  // Ctrl+Enter writes wherever the focus is
        {true, false, false, true, EnterAction::ClickFocused},
        {true, false, false, false, EnterAction::Nothing},  // in an edit: never 終了
        {true, true, true, false, EnterAction::PassOn},     // Ctrl+Shift+Enter
        {true, false, true, true, EnterAction::PassOn},     // Shift+Enter
        {false, true, false, false, EnterAction::PassOn},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EnterKeyAction(c.enter, c.control, c.other, c.onButton), c.action)
            << c.enter << c.control << c.other << c.onButton;
    }
    EXPECT_EQ(kCtrlEnterCommand, IDC_WRITE);
    for (const ControlResource& r : MainDialogControls()) EXPECT_NE(r.id, kEnterCommand);
}

TEST(DialogKeys, TheReaderPartShortensOnlyItsDeviceInTheMiddle) {
    const ReaderStatus reader{"COM3: ", "/dev/serial/by-id/usb-ＲＥＲ", "（高速）"};
    // A width counted in characters.
    auto within = [](std::size_t width) {
        return [width](const std::string& text) {
            std::size_t n = 0;
            for (unsigned char c : text) n += (c & 0xC0) != 0x80;
            return n <= width;
        };
    };
    const std::size_t whole = 6 + 25 + 4;
    EXPECT_EQ(ShortenedReaderText(reader, within(whole)), reader.Whole());
    // The ellipsis takes a character's room too.
    EXPECT_EQ(ShortenedReaderText(reader, within(whole - 1)), "COM3: /dev/serial/…-id/usb-ＲＥＲ（高速）");
    EXPECT_EQ(ShortenedReaderText(reader, within(17)), "COM3: /de…ＲＥＲ（高速）");
    // Never less than the head and the tail, whatever the room.
    EXPECT_EQ(ShortenedReaderText(reader, within(3)), "COM3: …（高速）");
    EXPECT_EQ(ShortenedReaderText({"リーダー未接続", "", ""}, within(3)), "リーダー未接続");
}

TEST(FormMemory, StartValuesTypedCombosAndTheDraftKeptOnlyWhenItIsNew) {
    RecordingView view;
    MapStore store;
    ViewControls controls(view);
    int shown = 0;
    FormMemory form(view, store, controls, [&] { ++shown; });
    controls.form = &form;
    form.ShowStartValues();
    EXPECT_TRUE(FormOf(controls) == FormMemory::StartForm());
    EXPECT_TRUE(form.TextsAreSamples());

    // An index that is no item leaves the text typed, with no selection.
    form.SetComboState(IDC_VOLUME, 7, "7");
    EXPECT_TRUE(form.ComboTyped(IDC_VOLUME));
    EXPECT_EQ(view.selections[IDC_VOLUME], -1);
    EXPECT_EQ(view.texts[IDC_VOLUME], "7");
    form.SetComboState(IDC_VOLUME, 1, "");
    EXPECT_FALSE(form.ComboTyped(IDC_VOLUME));

    // The start form is no draft; a typed one is, until it is the last written.
    form.Show(FormMemory::StartForm());
    form.SaveDraft();
    EXPECT_FALSE(form.HasDraft());
    view.texts[IDC_POPUP] = "会員 0001";
    EXPECT_FALSE(form.TextsAreSamples());
    form.SaveDraft();
    EXPECT_TRUE(form.HasDraft());
    form.RememberWritten();
    EXPECT_TRUE(view.menuEnabled[ID_LOAD_LAST_FORM]);
    form.SaveDraft();
    EXPECT_FALSE(form.HasDraft());
    EXPECT_FALSE(form.Load(kDraftFormGroup));

    // Reset asks first, and keeps the form when the answer is no.
    std::vector<std::string> asked;
    form.Reset([&](const std::string& q) {
        asked.push_back(q);
        return false;
    });
    EXPECT_EQ(view.texts[IDC_POPUP], "会員 0001");
    form.Reset([&](const std::string& q) {
        asked.push_back(q);
        return true;
    });
    EXPECT_EQ(asked, (std::vector<std::string>{kResetFormQuestion, kResetFormQuestion}));
    EXPECT_TRUE(FormOf(controls) == FormMemory::StartForm());
    EXPECT_TRUE(form.Load(kLastFormGroup));
    EXPECT_EQ(view.texts[IDC_POPUP], "会員 0001");
    EXPECT_EQ(shown, 3);  // Show, Reset, Load: the mail edits follow each whole form
}

TEST(FormMemory, ARunHoldsTheFormReadOnlyAndGivesEachControlItsStateBack) {
    RecordingView view;
    MapStore store;
    ViewControls controls(view);
    FormMemory form(view, store, controls, nullptr);
    view.enabled[IDC_MAIL_TO] = false;  // the mail edits are off
    form.SetEnabled(false);
    EXPECT_FALSE(view.enabled[IDC_URL]);
    EXPECT_FALSE(view.enabled[IDC_VOLUME]);
    EXPECT_FALSE(view.enabled[IDC_SEND_MAIL]);
    form.SetEnabled(true);
    EXPECT_TRUE(view.enabled[IDC_URL]);
    EXPECT_TRUE(view.enabled[IDC_SEND_MAIL]);
    EXPECT_FALSE(view.enabled[IDC_MAIL_TO]);
}

// Everything the flow says about a list is in Japanese; every refused row is
// in one box, by the spreadsheet's row; a list that can be written is
// shown in one box before the run, whose キャンセル writes nothing.
TEST(RecordsFlow, AFileThatCannotGiveEveryRowACardIsSaidInABoxBeforeAnyCard) {
    const FolderGuard folder{Folder("records")};
    auto file = [&](const std::string& name, const std::string& text) {
        const std::string path = folder.path + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    };
    struct Case {
        std::string path;
        std::string box;  // the start of the box's text; empty: loaded
    } const cases[] = {
        {folder.path + "/missing.csv", "一覧を読めません: " + folder.path + "/missing.csv（ファイルがありません）"},
        {folder.path + "/good.csv/under",
         "一覧を読めません: " + folder.path + "/good.csv/under（ファイルがありません）"},
        {folder.path, folder.path + " はフォルダです。一覧のファイルを選んでください"},
        {file("quote.csv", "url\n\"http://a.jp/1\n"),
         "一覧を読めません: " + folder.path +
             "/quote.csv\nファイルの 2 行目: 引用符（\"）で始まるセルが閉じていません"},
        {file("empty.csv", "url\n\n"),
         "一覧を読めません: " + folder.path + "/empty.csv\n見出しの後に書き込む行がありません（空行 1 を除く）"},
        {file("neither.csv", "url,popup\nhttp://a.jp/1,\x82\xA0\x80\n"),
         "一覧を読めません: " + folder.path +
             "/neither.csv\nファイルの 2 行目: UTF-8 でもシフトJIS（CP932）でもない文字があります。"},
        {file("loud.csv", "url,volume\nhttp://a.jp/1,1\n\nhttp://a.jp/2,loud\nhttp://a.jp/3,\x1B[2J\n"),
         folder.path + "/loud.csv\n2 行は書き込めません（行番号は表計算ソフトの行、見出しが 1 行目）\n"
                       "4 行目（volume）: 0、1、2、3 のどれか（一覧の項目の番号）を入れてください（「loud」）\n"
                       "5 行目（volume）: 0、1、2、3 のどれか（一覧の項目の番号）を入れてください（「\\x1B[2J」）\n"
                       "何も書き込んでいません。"},
        {file("named.csv", "会員番号,url\n1,http://a.jp/{番号}\n"),
         folder.path + "/named.csv\n1 行は書き込めません（行番号は表計算ソフトの行、見出しが 1 行目）\n"
                       "2 行目（url）: {番号}: 「番号」という列はありません（列: 会員番号、url）\n"},
        {file("good.csv", "url,popup\nhttp://a.jp/1,会員 1\nhttp://a.jp/2,会員 2\n"), ""},
        // 会員番号 and 氏名 in code page 932, the popup naming the number.
        {file("cp932.csv",
              "\x89\xEF\x88\xF5\x94\xD4\x8D\x86,\x8E\x81\x96\xBC,url,popup\r\n"
              "001,\x8E\x52\x93\x63,http://a.jp/1,{\x89\xEF\x88\xF5\x94\xD4\x8D\x86}\r\n"
              "002,\x93\x63\x92\x86,http://a.jp/2,{\x89\xEF\x88\xF5\x94\xD4\x8D\x86}\r\n\r\n"),
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        RecordingView view;
        ViewControls controls(view);
        MapStore store;
        FormMemory form(view, store, controls, nullptr);
        form.ShowStartValues();
        std::vector<std::string> boxes;
        RecordsFlow flow(view, [&](const std::string& text, Buttons) {
            boxes.push_back(text);
            return Answer::Ok;
        });
        Records records;
        const bool loaded = flow.Load(c.path, controls, records);
        EXPECT_EQ(loaded, c.box.empty());
        if (c.box.empty()) {
            EXPECT_TRUE(boxes.empty());
            ASSERT_EQ(view.previews.size(), 1u);
            EXPECT_EQ(records.Count(), 2);
            flow.ShowRow(records, 2);
            EXPECT_EQ(view.texts[IDC_POPUP], records.Cell(2, 0) == "002" ? "002" : "会員 2");
            flow.ShowRow(records, 3);  // no such row: nothing changes
            EXPECT_EQ(view.texts[IDC_URL], "http://a.jp/2");
        } else {
            EXPECT_TRUE(view.previews.empty());
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].substr(0, c.box.size()), c.box);
        }
    }
}

// The look before the run: what the rows, the encoding and the skipped
// lines are, the first row by its first column of data, the columns used
// and not, the first row's texts as written; キャンセル loads nothing.
TEST(RecordsFlow, TheLookBeforeTheRunSaysWhatWillBeWritten) {
    const FolderGuard folder{Folder("preview")};
    const std::string path = folder.path + "/members.csv";
    std::ofstream(path, std::ios::binary) << "会員番号,氏名,popup\n会員001,山田,ようこそ\n会員002,鈴木,どうぞ\n\n";
    RecordingView view;
    ViewControls controls(view);
    MapStore store;
    FormMemory form(view, store, controls, nullptr);
    form.ShowStartValues();
    view.texts[IDC_URL] = "http://m.example/{会員番号}?c=[CI]";
    view.startAnswer = false;
    RecordsFlow flow(view, [](const std::string&, Buttons) { return Answer::Ok; });
    Records records;
    EXPECT_FALSE(flow.Load(path, controls, records));
    ASSERT_EQ(view.previews.size(), 1u);
    EXPECT_EQ(view.previews[0],
              "2 行を書き込みます（UTF-8、空行 1 を除く）　先頭: 会員001 …\n"
              "使用する列: 会員番号、popup　使用しない列: 氏名\n"
              "先頭の行（2 行目）の書き込む内容:\n"
              "　URL: http://m.example/会員001?c=[CI]\n"
              "　ポップアップ: ようこそ\n"
              "\n" +
                  path);
}

TEST(RecordsFlow, DuringARunEachQuestionIsAskedOnce) {
    RecordingView view;
    RecordsFlow flow(view, nullptr);
    int asked = 0;
    auto ask = [&] {
        ++asked;
        return asked == 1 ? Answer::Ok : Answer::Cancel;
    };
    flow.KeepAnswers(true);
    EXPECT_TRUE(flow.KeepsAnswers());
    EXPECT_EQ(flow.Answered("[IM] を含みます", ask), Answer::Ok);
    EXPECT_EQ(flow.Answered("[IM] を含みます", ask), Answer::Ok);
    EXPECT_EQ(asked, 1);
    flow.KeepAnswers(false);  // a new run asks again
    flow.KeepAnswers(true);
    EXPECT_EQ(flow.Answered("[IM] を含みます", ask), Answer::Cancel);
    EXPECT_EQ(asked, 2);
}

namespace {

struct Host final : RunHost {
    std::vector<std::string> calls;
    std::vector<std::string> boxes;
    void RefreshReader(bool onlyIfChanged) override { calls.push_back(onlyIfChanged ? "reader?" : "reader"); }
    Answer ShowBox(const std::string& text, Buttons) override {
        boxes.push_back(text);
        return Answer::Ok;
    }
    void FormWritten() override { calls.push_back("form written"); }
    void ShowRecordRow(const Records&, int row) override { calls.push_back("row " + std::to_string(row)); }
    std::vector<std::string> questions;
    bool answer = false;
    bool AskOperator(const std::string& question) override {
        questions.push_back(question);
        return answer;
    }
};

}  // namespace

TEST(RunPresenter, EachCardsOutcomeInTheLargeLineTheStatusLineAndTheCounter) {
    RecordingView view;
    Host host;
    RunPresenter run(view, host);
    run.SetTimeOfDay([] { return std::string("12:34:56"); });
    int stopsSeen = 0;
    view.onPump = [&] {
        if (++stopsSeen == 3) run.AskStop();  // 停止 pressed while the card is written
    };
    const StackSummary summary = run.Run(nullptr, [&](StackListener& l) {
        EXPECT_TRUE(run.Running());
        l.WaitingForCard({1, 0, 0}, false);
        EXPECT_EQ(view.outcome.text, kLayCardText);
        const WriteOutcome good = Outcome(WriteOutcome::Result::Written, 1);
        run.Book().Note(good.reroId, true);
        l.CardStarted({1, 0, 0}, good.reroId, false);
        EXPECT_EQ(view.outcome.text, "書き込み中 0000000000000001");
        l.CardDone({1, 0, 0}, good, false);
        const WriteOutcome bad = Outcome(WriteOutcome::Result::Failed, 2, 35);
        run.Book().Note(bad.reroId, false);
        l.CardDone({2, 0, 0}, bad, false);
        for (int i = 0; i < 3; ++i) l.Stop();
        EXPECT_EQ(l.Stop(), StopRequest::AfterCard);
        StackSummary ended;
        ended.end = RunEnd::Stopped;
        ended.written = 1;
        ended.failed = 1;
        return ended;
    });
    EXPECT_FALSE(run.Running());
    EXPECT_EQ(view.outcomes.back().tone, RunOutcomeView::Tone::Bad);
    EXPECT_EQ(view.beeps, 1);
    const ReroId first = {0, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(view.counter, WriteCounterText(1, 1, &first));
    EXPECT_EQ(host.calls, (std::vector<std::string>{"reader?", "form written"}));
    EXPECT_EQ(view.status, kStoppingAfterCardMessage);
    run.ShowEnd(summary);
    EXPECT_EQ(view.status, "連続書き込みを停止しました（1 枚書き込み、失敗 1 回）");
}

TEST(RunPresenter, WhatEachEndOfARunLeavesOnScreen) {
    struct Case {
        RunEnd end;
        std::string status;
        RunOutcomeView outcome;
    } const cases[] = {
        {RunEnd::Done, "連続書き込みを終えました（2 枚書き込み、失敗 0 回）", {"前", RunOutcomeView::Tone::Good}},
        {RunEnd::StoppedBetweenBlocks,
         "連続書き込みを停止しました（2 枚書き込み、失敗 0 回）",
         {"前", RunOutcomeView::Tone::Good}},
        {RunEnd::ReaderLost,
         "連続書き込みを終えました（2 枚書き込み、失敗 0 回）",
         {kNoReaderStatus, RunOutcomeView::Tone::Bad}},
        {RunEnd::ReaderChanged,
         "連続書き込みを終えました（2 枚書き込み、失敗 0 回）",
         {kNoReaderStatus, RunOutcomeView::Tone::Bad}},
        {RunEnd::Refused, WriteOutcomeText(WriteOutcome{}, "12:34:56"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        RecordingView view;
        Host host;
        RunPresenter run(view, host);
        run.SetTimeOfDay([] { return std::string("12:34:56"); });
        view.outcome = {"前", RunOutcomeView::Tone::Good};
        StackSummary summary;
        summary.end = c.end;
        summary.written = c.end == RunEnd::Refused ? 0 : 2;
        run.ShowEnd(summary);
        EXPECT_EQ(view.status, c.status);
        EXPECT_EQ(view.outcome, c.outcome);
        EXPECT_TRUE(host.boxes.empty());
    }
}

// The portable copy's portable.ini: what Notepad may have made of it (a byte
// order mark, comments, stray lines) is read, a text of several lines comes
// back whole, and each change leaves a file that reads back the same, its
// comment head kept.
TEST(IniSettingsStore, KeepsEveryValueThroughTheFileAndItsHeadComments) {
    const FolderGuard folder{Folder("ini")};
    const std::string path = folder.path + "/portable.ini";
    std::ofstream(path, std::ios::binary) << "\xEF\xBB\xBF; the portable copy\r\n; keep this\r\n"
                                          << "stray=before any group\r\n[write]\r\nverifyAfterWrite=true\r\n"
                                          << "no equals sign\r\n=empty name\r\n[link]\nguardMs=35\n";
    IniSettingsStore store(path);
    EXPECT_TRUE(store.YesNo("write", "verifyAfterWrite"));
    EXPECT_EQ(store.Number("link", "guardMs", 0), 35);
    EXPECT_FALSE(store.Has("", "stray"));
    EXPECT_EQ(store.Number("link", "missing", -7), -7);

    const std::string popup = "一行目\r\n二行目 C:\\log\\ =x\n[not a group]";
    store.SetText("lastWrittenForm", "popup", popup);
    store.SetNumber("link", "guardMs", -20);
    store.SetYesNo("write", "continuous", false);
    EXPECT_FALSE(store.WriteFailed());
    IniSettingsStore again(path);
    EXPECT_EQ(again.Text("lastWrittenForm", "popup"), popup);
    EXPECT_EQ(again.Number("link", "guardMs", 0), -20);
    EXPECT_TRUE(again.Has("write", "continuous"));
    EXPECT_FALSE(again.YesNo("write", "continuous"));
    EXPECT_TRUE(again.YesNo("write", "verifyAfterWrite"));
    EXPECT_EQ(again.FileText(), store.FileText());
    EXPECT_EQ(store.FileText().rfind("; the portable copy\r\n; keep this\r\n\r\n[", 0), 0u) << store.FileText();
    EXPECT_FALSE(std::filesystem::exists(path + ".new"));

    // A folder that cannot take the file: the values stay, the failure is known.
    IniSettingsStore nowhere(folder.path + "/missing/portable.ini");
    nowhere.SetText("write", "x", "y");
    EXPECT_TRUE(nowhere.WriteFailed());
    EXPECT_EQ(nowhere.Text("write", "x"), "y");
}

// Another program holds the day log (as a spreadsheet holds an open CSV;
// the stand-in holds what Windows would): the log goes on in the next file
// of the day that opens, said once, in words; nothing is lost.
TEST(RunPresenter, ADayLogHeldByAnotherProgramGoesOnInTheNextFileOfTheDaySaidOnce) {
    const FolderGuard folder{Folder("held")};
    RecordingView view;
    Host host;
    RunPresenter run(view, host);
    run.SetLogFolder(folder.path);
    std::vector<std::string> heldNames;  // the files held, by name
    run.SetLogOpener([&](CardLog& log, const std::string& path, std::string& error, bool& held) {
        const std::string name = std::filesystem::path(path).filename().string();
        held = std::find(heldNames.begin(), heldNames.end(), name) != heldNames.end();
        if (held) {
            error = LogHeldText(path);
            return false;
        }
        return log.Open(path, error);
    });
    const auto lines = [&](const std::string& name) {
        std::ifstream in(folder.path + "/" + name);
        int n = 0;
        for (std::string line; std::getline(in, line);) ++n;
        return n - 1;  // the header aside
    };
    std::time_t now = std::time(nullptr);
    char day[16];
    std::strftime(day, sizeof day, "%Y-%m-%d", std::localtime(&now));
    const std::string first = std::string(day) + ".csv", second = std::string(day) + " (2).csv",
                      third = std::string(day) + " (3).csv";

    heldNames = {first};
    run.LogAttempt("run-1", CustomerId{}, Outcome(WriteOutcome::Result::Written, 1));
    run.LogAttempt("run-1", CustomerId{}, Outcome(WriteOutcome::Result::Written, 2));
    EXPECT_EQ(lines(second), 2);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0], "ログ " + JoinPath(folder.path, first) +
                                 " を別のプログラム（Excel など）が開いています。このあとは " + second +
                                 " に書き込みます");
    // The second file held too: the third; the first let go: back to it.
    heldNames = {first, second};
    run.LogAttempt("run-1", CustomerId{}, Outcome(WriteOutcome::Result::Written, 3));
    EXPECT_EQ(lines(third), 1);
    heldNames = {};
    run.LogAttempt("run-1", CustomerId{}, Outcome(WriteOutcome::Result::Written, 4));
    EXPECT_EQ(lines(first), 1);
    EXPECT_EQ(host.boxes.size(), 1u);

    // Every file of the day held: nothing to go on in, said as the problem.
    for (int n = 1; n <= RunPresenter::kDayLogFiles; ++n)
        heldNames.push_back(std::string(day) + (n > 1 ? " (" + std::to_string(n) + ")" : "") + ".csv");
    CardLog log;
    EXPECT_FALSE(run.OpenDayLog(log));
    ASSERT_EQ(host.boxes.size(), 2u);
    EXPECT_EQ(host.boxes[1], "ログに書き込めません: ログ " + JoinPath(folder.path, first) +
                                 " を別のプログラム（Excel など）が開いています");
}

TEST(RunPresenter, TheDayLogTakesALinePerAttemptAndAProblemIsBoxedOnce) {
    const FolderGuard folder{Folder("log")};
    RecordingView view;
    Host host;
    RunPresenter run(view, host);
    run.SetLogFolder(folder.path + "/log");
    run.LogAttempt("run-1", CustomerId{0x12, 0x34}, Outcome(WriteOutcome::Result::Written, 1));
    run.LogAttempt("run-1", CustomerId{0x12, 0x34}, Outcome(WriteOutcome::Result::Failed, 2, 35));
    std::vector<std::string> lines;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path + "/log")) {
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);) lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[1].find(",run-1,,,,,1234,0000000000000001,written,"), std::string::npos);
    EXPECT_NE(lines[2].find(",failed,35,"), std::string::npos);
    EXPECT_TRUE(host.boxes.empty());

    // A folder that cannot be made: said in a box once, in the status line each time.
    std::ofstream(folder.path + "/file") << "x";
    run.SetLogFolder(folder.path + "/file/log");
    CardLog log;
    EXPECT_FALSE(run.OpenDayLog(log));
    run.LogAttempt("run-1", CustomerId{}, Outcome(WriteOutcome::Result::Written, 3));
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].rfind("ログに書き込めません: ", 0), 0u);
    EXPECT_EQ(view.status, host.boxes[0]);
    // Once the log takes a line again, the next problem is boxed again.
    run.SetLogFolder(folder.path + "/log");
    run.LogAttempt("run-1", CustomerId{}, Outcome(WriteOutcome::Result::Written, 3));
    run.SetLogFolder(folder.path + "/file/log");
    run.LogAttempt("run-1", CustomerId{}, Outcome(WriteOutcome::Result::Written, 4));
    EXPECT_EQ(host.boxes.size(), 2u);
}

// A card that failed is named wherever the run speaks of it next: while the
// run waits for it again, and when the reader goes away right after it.
TEST(RunPresenter, AHalfWrittenCardIsNamedUntilItIsWrittenAgain) {
    RecordingView view;
    Host host;
    RunPresenter run(view, host);
    const WriteOutcome failed = Outcome(WriteOutcome::Result::Failed, 3, 24);
    run.Run(nullptr, [&](StackListener& l) {
        l.CardStarted({1, 0, 0}, failed.reroId, false);
        l.CardDone({1, 0, 0}, failed, false);
        EXPECT_EQ(view.outcome.text, "カード …0003 は書きかけです（ブロック 23 まで）— もう一度置いてください");
        l.WaitingForCard({1, 0, 0}, true);
        EXPECT_EQ(view.status, LayFailedCardAgainText(failed.reroId));
        EXPECT_EQ(view.outcome.text, "カード …0003 は書きかけです（ブロック 23 まで）— もう一度置いてください");
        l.ReaderGone("1234");
        EXPECT_EQ(
            view.outcome.text,
            "リーダーとの接続が切れました（カスタマーID 1234） — カード …0003 は書きかけです（ブロック 23 まで）");
        const WriteOutcome good = Outcome(WriteOutcome::Result::Written, 3);
        l.CardDone({1, 0, 0}, good, true);
        l.WaitingForCard({2, 0, 0}, true);
        EXPECT_EQ(view.status, kTakeCardOffText);
        StackSummary ended;
        ended.end = RunEnd::Stopped;
        return ended;
    });
}

// After a hang-up the operator may go on with another reader, whose images
// are refused: the cards written before are told, not denied.
TEST(RunPresenter, ARefusalAfterCardsWereWrittenCountsThem) {
    for (int written : {0, 2}) {
        RecordingView view;
        Host host;
        RunPresenter run(view, host);
        run.SetTimeOfDay([] { return std::string("12:34:56"); });
        StackSummary summary;
        summary.end = RunEnd::RefusedForOtherReader;
        summary.written = written;
        run.ShowEnd(summary);
        EXPECT_EQ(view.status, written == 0 ? WriteOutcomeText(WriteOutcome{}, "12:34:56")
                                            : "連続書き込みを終えました（2 枚書き込み、失敗 0 回）");
    }
}

// A card written before is written again only after the question, which
// names it and when it was written; without the operator's OK it is left.
TEST(RunPresenter, ACardWrittenBeforeIsWrittenAgainOnlyAfterTheQuestion) {
    RecordingView view;
    Host host;
    RunPresenter run(view, host);
    run.SetTimeOfDay([] { return std::string("09:15:00"); });
    const WriteOutcome first = Outcome(WriteOutcome::Result::Written, 7);
    run.CountCard(first);
    for (bool answer : {false, true}) {
        host.answer = answer;
        run.Run(nullptr, [&](StackListener& l) {
            EXPECT_EQ(l.WriteAgain(first.reroId), answer);
            if (!answer) l.AlreadyWritten(first.reroId);
            return StackSummary{};
        });
    }
    EXPECT_EQ(host.questions,
              std::vector<std::string>(2, "カード …0007 は 09:15:00 に書き込み済みです。もう一度書き込みますか？"));
    EXPECT_EQ(view.outcomes.back().text,
              "カード …0007 は 09:15:00 に書き込み済みです（書き込みませんでした）— 次のカードを置いてください");
}
