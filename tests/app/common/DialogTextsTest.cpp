// The parts that both dialogs share, without a toolkit: the byte budget over
// the operator's controls, the status line's texts, the state of a running
// command and the rule that lays the texts out. Built for Linux and Windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "MapStore.h"
#include "app/common/CommandRun.h"
#include "app/common/DialogTexts.h"
#include "app/common/SettingsStore.h"
#include "app/common/StartValues.h"
#include "app/common/TextFit.h"
#include "platform/ControlIds.h"
#include "support/BudgetCases.h"
#include "support/ScriptedOperator.h"
#include "tag/TagForm.h"

using namespace ictag;

// The dialogs' table, on controls that hold the start form with the case's
// change: what the dialog tests see through the windows.
TEST(DialogBudget, FollowsTheTypedForm) {
    for (const test::BudgetCase& c : test::BudgetCases()) {
        SCOPED_TRACE(c.name);
        ScriptedOperator controls;
        for (const StartText& s : StartTexts()) controls.texts[s.id] = s.text;
        for (const ComboStart& s : ComboStarts()) {
            controls.combos[s.id] = s.selected;
            controls.texts[s.id] = s.items[static_cast<std::size_t>(s.selected)];
        }
        controls.checks[IDC_SEND_MAIL] = c.mail ? 1 : 0;
        if (c.control) controls.texts[c.control] = c.typed;
        TagForm form;
        ResetTagForm(form);
        form.mailEnabled = c.mail ? 1 : 0;
        const BudgetView view = BudgetViewOf(controls, form, CustomerId{{0x12, 0x34}});
        EXPECT_EQ(view.text, c.shown);
        EXPECT_EQ(view.fails, !c.failing.empty());
        if (!c.failing.empty()) {
            EXPECT_EQ(view.tip, c.failing);
        }
        EXPECT_TRUE(controls.messages.empty());  // counting asks nothing
    }
}

// The form goes to the store under the names both dialogs keep, and comes
// back as it was: a combo's typed text beside its index -1.
TEST(LastForm, SavedUnderItsNamesAndLoadedBack) {
    test::MapStore store;
    EXPECT_FALSE(HasLastForm(store));
    ScriptedOperator controls;
    controls.texts = {{IDC_URL, "http://example.jp/?c=[CI]"},
                      {IDC_POPUP, "前回の形"},
                      {IDC_MAIL_BODY, "a\r\nb"},
                      {IDC_VOLUME, "小"},
                      {IDC_LED_PATTERN, "点滅"}};
    controls.combos = {{IDC_VOLUME, 1}, {IDC_LED_PATTERN, -1}};
    controls.checks = {{IDC_SEND_MAIL, 1}};
    SaveLastForm(controls, store);
    EXPECT_TRUE(HasLastForm(store));
    EXPECT_EQ(store.values.size(), 6u + 2 * 3 + 2);
    EXPECT_EQ(store.values.at("lastWrittenForm/popup"), "前回の形");
    EXPECT_EQ(store.values.at("lastWrittenForm/volume"), "1");
    EXPECT_EQ(store.values.at("lastWrittenForm/ledPattern"), "-1");
    EXPECT_EQ(store.values.at("lastWrittenForm/ledPatternText"), "点滅");
    EXPECT_EQ(store.values.at("lastWrittenForm/mail"), "true");
    EXPECT_EQ(store.values.at("lastWrittenForm/initCard"), "false");

    const LastForm form = LoadLastForm(store);
    for (std::size_t i = 0; i < std::size(kLastFormTextKeys); ++i) {
        EXPECT_EQ(form.texts[i], controls.texts[kLastFormTextKeys[i].id]) << kLastFormTextKeys[i].key;
    }
    for (std::size_t i = 0; i < std::size(kLastFormComboKeys); ++i) {
        const int id = kLastFormComboKeys[i].id;
        EXPECT_EQ(form.combos[i].index, controls.combos.count(id) ? controls.combos[id] : -1);
        EXPECT_EQ(form.combos[i].text, controls.texts[id]);
    }
    EXPECT_TRUE(form.checks[0]);
    EXPECT_FALSE(form.checks[1]);
    // A value missing from the store: no index, the typed text empty.
    store.values.erase("lastWrittenForm/volume");
    EXPECT_EQ(LoadLastForm(store).combos[0].index, -1);
}

// What the status line says while a box of the running command is open.
TEST(CommandRun, StateBeforeEachBoxOfEachCommand) {
    struct Case {
        DialogCommand command;
        int writeProgress;  // the blocks a write reported done before the box; -1: no report
        Buttons buttons;
        std::string shown;
    };
    const Case cases[] = {
        {DialogCommand::None, -1, Buttons::RetryCancel, ""},
        {DialogCommand::Scan, -1, Buttons::RetryCancel, "リーダーが見つかりません"},
        {DialogCommand::Scan, -1, Buttons::Ok, ""},
        {DialogCommand::Write, -1, Buttons::RetryCancel, "ICカードが見つかりません"},
        {DialogCommand::Read, -1, Buttons::RetryCancel, "ICカードが見つかりません"},
        {DialogCommand::Write, -1, Buttons::OkCancel, "キーワードの確認"},
        {DialogCommand::Write, -1, Buttons::Ok, "書き込みは行われませんでした"},
        {DialogCommand::Write, 0, Buttons::Ok, "書き込みは行われませんでした"},
        {DialogCommand::Write, 1, Buttons::Ok, "書き込みに失敗しました"},
        {DialogCommand::Read, -1, Buttons::Ok, "読み出しに失敗しました"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.command)) + " " + std::to_string(static_cast<int>(c.buttons)) +
                     " " + std::to_string(c.writeProgress));
        CommandRun run;
        // A block sent by the command before does not count for this one.
        run.Begin(DialogCommand::Write);
        run.NoteProgress(ProgressKind::Write, 5);
        run.End();
        if (c.command != DialogCommand::None) run.Begin(c.command);
        if (c.writeProgress >= 0) run.NoteProgress(ProgressKind::Write, c.writeProgress);
        EXPECT_EQ(run.StateBeforeMessage(c.buttons), c.shown);
    }
    // Any command that has to look for the reader first shows the scan's
    // prompt, which says so.
    for (DialogCommand command : {DialogCommand::Write, DialogCommand::Read, DialogCommand::Scan}) {
        CommandRun run;
        run.Begin(command);
        EXPECT_EQ(run.StateBeforeMessage(Buttons::RetryCancel, true), "リーダーが見つかりません");
    }
    // Progress of another kind is no block sent.
    CommandRun run;
    run.Begin(DialogCommand::Write);
    run.NoteProgress(ProgressKind::Scan, 3);
    EXPECT_EQ(run.StateBeforeMessage(Buttons::Ok), "書き込みは行われませんでした");
}

TEST(CommandRun, ACloseAskedWhileBusyFollowsTheEndOnce) {
    CommandRun run;
    EXPECT_FALSE(run.Busy());
    EXPECT_TRUE(run.AskClose());  // idle: at once
    EXPECT_FALSE(run.End());      // and nothing left pending
    run.Begin(DialogCommand::Write);
    EXPECT_TRUE(run.Busy());
    EXPECT_FALSE(run.AskClose());
    EXPECT_FALSE(run.AskClose());
    EXPECT_TRUE(run.End());
    EXPECT_FALSE(run.Busy());
    run.Begin(DialogCommand::Scan);
    EXPECT_FALSE(run.End());  // the close was carried out once
}

TEST(DialogTexts, TheCounterAndEachCardOutcomeOfARun) {
    const ReroId id = {0x01, 0, 0, 0, 0, 0, 0, 0xEF};
    EXPECT_EQ(WriteCounterText(0, 1, nullptr), "0 枚書き込み済み（失敗 1）");
    EXPECT_EQ(WriteCounterText(12, 0, &id), "12 枚書き込み済み（失敗 0）　最後 01000000000000EF");

    using Tone = RunOutcomeView::Tone;
    struct Case {
        WriteOutcome::Result result;
        bool differs, interrupted;
        RunOutcomeView shown;
    };
    const Case cases[] = {
        {WriteOutcome::Result::Written, false, false, {"書き込み完了 01000000000000EF", Tone::Good}},
        {WriteOutcome::Result::Failed, false, false, {"失敗: ブロック 35 — もう一度カードを置いてください", Tone::Bad}},
        {WriteOutcome::Result::Failed,
         true,
         false,
         {"失敗: ブロック 35 が違います — もう一度カードを置いてください", Tone::Bad}},
        {WriteOutcome::Result::Failed,
         false,
         true,
         {"停止: ブロック 35 の前で止めました。カードは途中まで書き込まれています", Tone::Bad}},
        {WriteOutcome::Result::NotVerified,
         false,
         false,
         {"確認できません 01000000000000EF — もう一度カードを置いてください", Tone::Bad}},
        {WriteOutcome::Result::Cancelled, false, false, {}},
    };
    for (const Case& c : cases) {
        WriteOutcome outcome;
        outcome.result = c.result;
        std::memcpy(outcome.reroId, id, sizeof id);
        outcome.failedBlock = 35;
        outcome.differs = c.differs;
        outcome.interrupted = c.interrupted;
        SCOPED_TRACE(c.shown.text);
        EXPECT_EQ(RunCardOutcome(outcome), c.shown);
    }
    StackSummary stopped;
    stopped.end = RunEnd::Stopped;
    stopped.written = 3;
    stopped.failed = 1;
    stopped.nextRow = 4;
    EXPECT_EQ(RunEndText(stopped), "連続書き込みを停止しました（3 枚書き込み、失敗 1 回、次は行 4）");
    stopped.end = RunEnd::StoppedBetweenBlocks;
    EXPECT_EQ(RunEndText(stopped), "連続書き込みを停止しました（3 枚書き込み、失敗 1 回、次は行 4）");
    StackSummary done;
    done.written = 50;
    EXPECT_EQ(RunEndText(done), "連続書き込みを終えました（50 枚書き込み、失敗 0 回）");
}

TEST(DialogTexts, WriteOutcomeOfEachResult) {
    struct Case {
        WriteOutcome::Result result;
        bool verified, differs;
        std::string shown;
    };
    const Case cases[] = {
        {WriteOutcome::Result::Written, false, false, "書き込みが完了しました　12:34:56"},
        {WriteOutcome::Result::Written, true, false, "書き込みが完了しました（確認済み）　12:34:56"},
        {WriteOutcome::Result::Failed, false, false, "書き込みに失敗しました（ブロック17）　12:34:56"},
        {WriteOutcome::Result::Failed, false, true, "確認で違いが見つかりました（ブロック17）　12:34:56"},
        {WriteOutcome::Result::NotVerified, false, false, "確認できませんでした　カードID 0123456789ABCDEF　12:34:56"},
        {WriteOutcome::Result::Refused, false, false, "書き込みは行われませんでした　12:34:56"},
        {WriteOutcome::Result::Cancelled, false, false, "書き込みは行われませんでした　12:34:56"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        WriteOutcome outcome;
        outcome.result = c.result;
        outcome.verified = c.verified;
        outcome.differs = c.differs;
        outcome.failedBlock = 17;
        const std::uint8_t id[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
        std::copy(std::begin(id), std::end(id), outcome.reroId);
        EXPECT_EQ(WriteOutcomeText(outcome, "12:34:56"), c.shown);
    }
}

TEST(DialogTexts, ReaderStatusNamesTheDeviceOnlyWhereItIsNotTheComName) {
    struct Case {
        int com;
        std::string device;
        bool lost;
        std::string head, shownDevice, tail;
    };
    const Case cases[] = {
        {1, "/dev/ttyUSB0", false, "リーダー: COM1 (", "/dev/ttyUSB0", ")"},
        {12, "COM12", false, "リーダー: COM12", "", ""},  // Windows: the device is the COM name
        {2, "", false, "リーダー: COM2", "", ""},
        {0, "/dev/ttyUSB0", false, kReaderConnectedStatus, "", ""},
        {-1, "", false, kReaderConnectedStatus, "", ""},
        {1, "/dev/ttyUSB0", true, kNoReaderStatus, "", ""},
        {0, "", true, kNoReaderStatus, "", ""},
    };
    // The switches that change every write follow the reader, after the device.
    EXPECT_EQ(ReaderStatusOf(1, "/dev/ttyUSB0", false, LinkModeText(true, true)).tail, ")　高速・確認");
    EXPECT_EQ(ReaderStatusOf(1, "", true, LinkModeText(false, true)).head, std::string(kNoReaderStatus) + "　確認");
    EXPECT_EQ(LinkModeText(false, false), "");
    EXPECT_EQ(LinkModeText(true, false), "高速");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.com) + " " + c.device + (c.lost ? " lost" : ""));
        const ReaderStatus status = ReaderStatusOf(c.com, c.device, c.lost);
        EXPECT_EQ(status.head, c.head);
        EXPECT_EQ(status.device, c.shownDevice);
        EXPECT_EQ(status.tail, c.tail);
        EXPECT_EQ(status.Whole(), c.head + c.shownDevice + c.tail);
    }
}

// One row of a form, in pixels: a label at 10 too narrow for its text, the
// edit it belongs to at 60 to 179, and a right-aligned hint beyond the edit;
// a hidden label overlaps the first one and keeps its place.
TEST(TextFit, ALabelGrowsWithinItsRowAndIsCentredOnItsControl) {
    const ControlResource table[] = {
        {1, IDC_STATIC, nullptr, ControlKind::Label, "label", kVisible, {5, 5, 20, 8}},
        {2, IDC_URL, "IDC_URL", ControlKind::Edit, nullptr, kVisible, {30, 4, 60, 12}},
        {3, IDC_STATIC, nullptr, ControlKind::Label, "hint", kAlignRight, {95, 5, 20, 8}},
        {4, IDC_STATIC, nullptr, ControlKind::Label, "hidden", kHidden, {5, 5, 20, 8}},
    };
    const PixelRect places[] = {{10, 10, 40, 16}, {60, 8, 120, 24}, {190, 10, 40, 16}, {10, 10, 40, 16}};
    const int needs[] = {70, 0, 55, 300};
    const int margin = 4;
    const std::vector<TextPlace> laid = LayOutTexts(table, places, needs, margin, 300);
    ASSERT_EQ(laid.size(), 4u);
    // Grown to the right up to the margin before the edit, then to the left
    // down to the form's margin: 52 of the 70 pixels it needs.
    EXPECT_EQ(laid[0].place.x, margin);
    EXPECT_EQ(laid[0].place.Right(), 60 - 1 - margin);
    EXPECT_TRUE(laid[0].centred);
    EXPECT_EQ(laid[0].place.y, 8);
    EXPECT_EQ(laid[0].place.h, 24);
    // The control keeps its place.
    EXPECT_EQ(laid[1].place.x, 60);
    EXPECT_EQ(laid[1].place.w, 120);
    EXPECT_FALSE(laid[1].centred);
    // Right-aligned: it keeps its right edge and grows to the left, but
    // stops a margin from the edit (46 of 55 pixels); centred on the edit,
    // its only neighbour.
    EXPECT_EQ(laid[2].place.Right(), 229);
    EXPECT_EQ(laid[2].place.x, 179 + 1 + margin);
    EXPECT_TRUE(laid[2].centred);
    EXPECT_EQ(laid[2].place.y, 8);
    // Hidden: as it was.
    EXPECT_EQ(laid[3].place.x, 10);
    EXPECT_EQ(laid[3].place.w, 40);
    EXPECT_FALSE(laid[3].centred);
    EXPECT_TRUE(IsLaidOutText(table[0]));
    EXPECT_FALSE(IsLaidOutText(table[1]));
    EXPECT_FALSE(IsLaidOutText(table[3]));
}

// The status line's rule: the outcome and the counter get what their texts
// need, the reader what its row leaves, never less than its least.
TEST(TextFit, TheStatusLineKeepsTheOutcomeAndTheCounterWhole) {
    struct Case {
        const char* name;
        StatusLineNeeds needs;
        StatusLinePlaces places;
    };
    const Case cases[] = {
        {"all fits", {579, 0, 240, 170, 110}, {579, 0, 240, 170}},
        {"a command runs", {579, 110, 0, 170, 110}, {469, 110, 0, 170}},
        {"a long device path", {579, 0, 240, 500, 110}, {579, 0, 240, 339}},
        {"no room left but the least", {300, 0, 240, 500, 110}, {300, 0, 240, 110}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StatusLinePlaces p = LayOutStatusLine(c.needs);
        EXPECT_EQ(p.outcome, c.places.outcome);
        EXPECT_EQ(p.progress, c.places.progress);
        EXPECT_EQ(p.counter, c.places.counter);
        EXPECT_EQ(p.reader, c.places.reader);
    }
}
