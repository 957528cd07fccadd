// The dialog's behaviour, once for both windows: the model behind a window
// of records, over the simulated reader on a scripted line with virtual time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "MapStore.h"
#include "RecordingView.h"
#include "app/common/DialogModel.h"
#include "app/common/SettingsKeys.h"
#include "app/common/StartValues.h"
#include "platform/ControlIds.h"
#include "platform/ProcessId.h"
#include "platform/StopHandler.h"
#include "reader/ReaderDiscovery.h"
#include "rero/DiroraState.h"
#include "rero/TagReading.h"
#include "sim/SimReader.h"
#include "support/BlockWrites.h"
#include "support/BudgetCases.h"
#include "support/FakeLine.h"
#include "support/Hex.h"
#include "support/SimOnFakeLine.h"
#include "support/VirtualClock.h"
#include "tag/CollectForm.h"
#include "tag/TagDecode.h"
#include "tag/TagImage.h"

using namespace ictag;
using test::MapStore;
using test::RecordingView;

namespace {

constexpr const char* kTime = "12:34:56";

std::string FreshFolder() {
    static int made = 0;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("ictag-dialog-log-" + std::to_string(CurrentProcessId()) + "-" +
                                          std::to_string(++made));
    std::filesystem::remove_all(folder);
    return folder.string();
}

// The model with the simulated reader at COM1 (unless `plugged` is false:
// then nothing answers until the test plugs it in), what it keeps per user
// in `shared` or in a store of its own, and the time of day fixed.
struct Dialog {
    explicit Dialog(MapStore* shared = nullptr, bool plugged = true, std::string device = "/dev/ttyUSB0")
        : store(shared ? *shared : own), device(std::move(device)) {
        line.failTest = false;  // no transcript: the simulated reader answers
        if (plugged) PlugIn();
        model.SetTimeOfDay([] { return std::string(kTime); });
        model.SetLogFolder(logFolder);
        model.OnInitDialog();
    }
    ~Dialog() {
        std::error_code ignored;
        std::filesystem::remove_all(logFolder, ignored);
    }

    MapStore own;
    MapStore& store;
    std::string device;
    // The day logs go to a folder of the test's own, made afresh.
    std::string logFolder = FreshFolder();
    test::VirtualClock clock;
    test::FakeLine line{clock};
    sim::SimReader reader;
    RecordingView view;
    DialogModel model{view, store, line, {device}, &clock};

    void PlugIn() { test::PlugIn(line, reader, device); }
    // The discovery that the window posts once it is shown.
    void Start() { model.OnConnectMessage(); }
    void Press(int id) { view.Click(model, id); }
    std::vector<int> BlockWrites() const { return test::BlockWrites(line); }
    // The statuses shown when each box opened.
    std::vector<std::string> StatesAtBoxes() const {
        std::vector<std::string> states;
        std::string status;
        for (const std::string& entry : view.log) {
            if (entry.rfind("status ", 0) == 0) status = entry.substr(7);
            if (entry.rfind("box ", 0) == 0) states.push_back(status);
        }
        return states;
    }
};

// The status line's outcome, its reader and the customer ID, at one moment.
struct Seen {
    std::string status, reader, customerId;
    bool operator==(const Seen&) const = default;
    friend void PrintTo(const Seen& s, std::ostream* os) {
        *os << "{\"" << s.status << "\", \"" << s.reader << "\", \"" << s.customerId << "\"}";
    }
};

void SetEnvironment(const char* name, const char* value) {
#ifdef _WIN32
    _putenv_s(name, value);
#else
    setenv(name, value, 1);
#endif
}

}  // namespace

TEST(DialogModel, DiscoveryAtStartShowsTheReaderOrEndsTheDialogWithStatus1) {
    {
        Dialog d;
        d.Start();
        EXPECT_EQ(d.view.texts[IDC_CUSTOMER_ID], "1234");
        EXPECT_EQ(d.line.OpenDevice(), "/dev/ttyUSB0");
        EXPECT_EQ(d.view.reader.Whole(), "リーダー: COM1 (/dev/ttyUSB0)");
        EXPECT_EQ(d.view.status, "");  // not the scan's progress
        EXPECT_FALSE(d.view.progress);
        EXPECT_FALSE(d.view.ended);
        EXPECT_FALSE(d.view.waiting);
        EXPECT_TRUE(d.view.boxes.empty());
        EXPECT_EQ(d.model.ExitStatus(), 0);
    }
    {
        // No reader, and Cancel: the box opened on "not found", without the
        // progress bar; the dialog ends with status 1 and the port closed.
        Dialog d(nullptr, false);
        bool progressAtBox = true;
        d.view.answer = [&](const std::string&, Buttons) {
            progressAtBox = d.view.progress.has_value();
            return Answer::Cancel;
        };
        d.Start();
        ASSERT_EQ(d.view.boxes.size(), 1u);
        EXPECT_EQ(d.view.boxes[0].first.rfind(kNoReaderMessage, 0), 0u);
        EXPECT_EQ(d.view.boxes[0].second, Buttons::RetryCancel);
        EXPECT_EQ(d.StatesAtBoxes(), std::vector<std::string>{"リーダーが見つかりません"});
        EXPECT_FALSE(progressAtBox);
        EXPECT_EQ(d.view.ended, IDCANCEL);
        EXPECT_EQ(d.model.ExitStatus(), 1);
        EXPECT_FALSE(d.line.IsOpen());
    }
    {
        // The operator plugs the reader in and answers Retry.
        Dialog d(nullptr, false);
        d.view.answer = [&](const std::string&, Buttons) {
            d.PlugIn();
            return Answer::Retry;
        };
        d.Start();
        EXPECT_EQ(d.view.boxes.size(), 1u);
        EXPECT_EQ(d.view.texts[IDC_CUSTOMER_ID], "1234");
        EXPECT_EQ(d.view.status, "");
        EXPECT_FALSE(d.view.ended);
        EXPECT_EQ(d.model.ExitStatus(), 0);
    }
}

// Both windows show the same after a rescan: nothing once the reader is
// found, "not found" when the operator gave the scan up.
TEST(DialogModel, RescanFoundOrCancelledShowsTheSameStatusInBothWindows) {
    Dialog d;
    d.Start();
    d.line.unplugged = true;
    d.Press(ID_CONNECT_READER);
    ASSERT_EQ(d.view.boxes.size(), 1u);
    EXPECT_EQ(d.view.boxes[0].first.rfind(kNoReaderMessage, 0), 0u);
    EXPECT_FALSE(d.view.ended);  // Cancel here is no way out
    EXPECT_EQ(d.view.status, "リーダーが見つかりません");
    EXPECT_EQ(d.view.reader.Whole(), "リーダー未接続");
    EXPECT_FALSE(d.view.progress);

    d.line.unplugged = false;
    d.Press(ID_CONNECT_READER);
    EXPECT_EQ(d.view.boxes.size(), 1u);
    EXPECT_EQ(d.view.status, "");
    EXPECT_EQ(d.view.reader.Whole(), "リーダー: COM1 (/dev/ttyUSB0)");

    // Found after a Retry: the box's state does not stay either.
    d.line.unplugged = true;
    d.view.answer = [&](const std::string&, Buttons) {
        d.line.unplugged = false;
        return Answer::Retry;
    };
    d.Press(ID_CONNECT_READER);
    EXPECT_EQ(d.view.boxes.size(), 2u);
    EXPECT_EQ(d.view.status, "");
    EXPECT_EQ(d.view.reader.Whole(), "リーダー: COM1 (/dev/ttyUSB0)");
}

// What the status line says is true when it is said: a reader gone is said
// at once and its customer ID goes with it; a box of discovery's says so,
// whichever command looked for the reader.
TEST(DialogModel, TheStatusLineTellsTheStateAtEachBoxAndAfterEachCommand) {
    Dialog d;
    auto now = [&] { return Seen{d.view.status, d.view.reader.Whole(), d.view.texts[IDC_CUSTOMER_ID]}; };
    std::vector<Seen> atBoxes;
    d.view.answer = [&](const std::string&, Buttons b) {
        atBoxes.push_back(now());
        return b == Buttons::OkCancel ? Answer::Ok : Answer::Cancel;
    };
    const std::string when = std::string("　") + kTime;
    const Seen found{"", "リーダー: COM1 (/dev/ttyUSB0)", "1234"};
    d.Start();
    EXPECT_EQ(now(), found);

    // Unplugged in the middle of a write: the reader is gone as soon as the
    // write has failed, not at the next command.
    int blocks = 0;
    d.reader.onWrite = [&](const std::uint8_t*) {
        if (++blocks == 10) d.line.HangUp();
        return true;
    };
    d.Press(IDC_WRITE);
    d.reader.onWrite = nullptr;
    ASSERT_EQ(atBoxes.size(), 1u);  // the write's failure
    EXPECT_EQ(atBoxes[0], (Seen{"書き込みに失敗しました", "リーダー未接続", ""}));
    EXPECT_EQ(now(), (Seen{"書き込みに失敗しました（ブロック9）" + when, "リーダー未接続", ""}));

    // The next write looks for the reader first; Cancel at its prompt.
    d.line.unplugged = true;
    d.Press(IDC_WRITE);
    ASSERT_EQ(atBoxes.size(), 2u);
    EXPECT_EQ(atBoxes[1], (Seen{"リーダーが見つかりません", "リーダー未接続", ""}));
    EXPECT_EQ(now(), (Seen{"書き込みは行われませんでした" + when, "リーダー未接続", ""}));

    // A rescan given up; then one that finds the reader again.
    d.Press(ID_CONNECT_READER);
    EXPECT_EQ(now(), (Seen{"リーダーが見つかりません", "リーダー未接続", ""}));
    d.line.unplugged = false;
    d.Press(ID_CONNECT_READER);
    EXPECT_EQ(now(), found);

    // The maintenance reads leave nothing behind that is no longer so.
    d.Press(IDC_CHECK_UID);
    EXPECT_EQ(now(), found);
    d.Press(IDC_READ_TAG);
    EXPECT_EQ(now(), found);
    d.Press(IDC_WRITE);
    EXPECT_EQ(now(), (Seen{"書き込みが完了しました" + when, found.reader, found.customerId}));
}

TEST(DialogModel, WriteLandsTheStartFormOnTheCard) {
    Dialog d;
    d.Start();
    EXPECT_FALSE(d.view.menuEnabled[ID_LOAD_LAST_FORM]);  // nothing written yet
    d.Press(IDC_WRITE);
    EXPECT_FALSE(d.model.Busy());
    std::vector<int> expected(kTagBlockCount);
    for (int n = 0; n < kTagBlockCount; ++n) expected[static_cast<std::size_t>(n)] = n;
    EXPECT_EQ(d.BlockWrites(), expected);
    // The start form with the simulated reader's customer ID, as `ictag image
    // --customer-id 1234 --url 'http://tag.example.jp/D/?CI=[CI]&UI=[UI]&IDm=[IM][CT]'
    // --popup 'ポップアップサンプル' --yes` prints it: [CI] replaced, [UI]
    // kept, the [IM][CT] field of 20 spaces at record byte 0x35, the popup
    // and CR LF, checksum 20, settings 3C; the mail is off and not on the card.
    EXPECT_EQ(test::Hex(d.reader.memory, sizeof d.reader.memory),
              test::Hex(test::Bytes("4F53376312340000011234C000000000"
                                    "355F010259004100687474703A2F2F74"
                                    "61672E6578616D706C652E6A702F442F"
                                    "3F43493D313233342655493D5B55495D"
                                    "2649446D3D2020202020202020202020"
                                    "202020202020202020837C8362837683"
                                    "4183628376835483938376838B0D0A00"
                                    "00000000000000000000000000000000"
                                    "00000000000000000000000000000000"
                                    "00000000000000000000000000000000"
                                    "00000000000000000000000000000000"
                                    "00000000000000000000000000000000"
                                    "00000000000000000000000000000000"
                                    "00000000000000000000000000000000"
                                    "00000000000000000000000000000000"
                                    "00000000000000002000123400003C00")));
    EXPECT_EQ(d.view.status, std::string("書き込みが完了しました　") + kTime);
    EXPECT_EQ(d.view.counter, "1 枚書き込み済み（失敗 0）　最後 0123456789ABCDEF");
    EXPECT_TRUE(d.view.menuEnabled[ID_LOAD_LAST_FORM]);
    EXPECT_FALSE(d.view.waiting);
    EXPECT_FALSE(d.view.holding);
    EXPECT_FALSE(d.view.progress);
    for (const auto& box : d.view.boxes) EXPECT_EQ(box.second, Buttons::OkCancel) << box.first;
}

// What the status line says after each outcome of a write, and before each
// box the write opened; 書き込み is disabled at every box and back after.
TEST(DialogModel, EachWriteOutcomeHasItsStatusAndEachBoxItsState) {
    struct Case {
        const char* name;
        std::function<void(Dialog&)> setUp;
        std::string status;  // before the time of day
        std::vector<std::string> atBoxes;
    };
    const std::string notWritten = "書き込みは行われませんでした";
    const Case cases[] = {
        {"written", [](Dialog&) {}, "書き込みが完了しました　", {}},
        {"written and verified",
         [](Dialog& d) { d.Press(ID_VERIFY_AFTER_WRITE); },
         "書き込みが完了しました（確認済み）　",
         {}},
        {"refused",
         [](Dialog& d) { d.view.Type(d.model, IDC_POPUP, std::string(41, 'p')); },
         notWritten + "　",
         {notWritten}},
        {"no card, Cancel",
         [](Dialog& d) { d.reader.Config().cardPresent = false; },
         notWritten + "　",
         {"ICカードが見つかりません"}},
        {"keyword not confirmed",  // [CT] not right after [IM]
         [](Dialog& d) {
             d.view.Type(d.model, IDC_URL, "http://tag.example.jp/[CT]");
             d.view.answer = [](const std::string&, Buttons) { return Answer::Cancel; };
         },
         notWritten + "　",
         {"キーワードの確認"}},
        {"block 0 refused",
         [](Dialog& d) {
             d.reader.AddFault({sim::FaultKind::RefuseAtBlock, 0});
         },
         "書き込みに失敗しました（ブロック0）　",
         {notWritten}},
        {"block 3 refused",
         [](Dialog& d) {
             d.reader.AddFault({sim::FaultKind::RefuseAtBlock, 3});
         },
         "書き込みに失敗しました（ブロック3）　",
         {"書き込みに失敗しました"}},
        {"block 5 reads back different",
         [](Dialog& d) {
             d.Press(ID_VERIFY_AFTER_WRITE);
             d.reader.AddFault({sim::FaultKind::CorruptBlock, 5});
         },
         "確認で違いが見つかりました（ブロック5）　",
         {"書き込みに失敗しました"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dialog d;
        d.Start();
        c.setUp(d);
        std::vector<bool> writeEnabledAtBox;
        const auto answer = d.view.answer;
        d.view.answer = [&](const std::string& text, Buttons b) {
            writeEnabledAtBox.push_back(d.view.enabled[IDC_WRITE]);
            return answer(text, b);
        };
        const std::size_t before = d.view.log.size();
        d.Press(IDC_WRITE);
        EXPECT_EQ(d.view.status, c.status + kTime);
        std::vector<std::string> states;
        std::string status;
        for (std::size_t i = before; i < d.view.log.size(); ++i) {
            const std::string& entry = d.view.log[i];
            if (entry.rfind("status ", 0) == 0) status = entry.substr(7);
            if (entry.rfind("box ", 0) == 0) states.push_back(status);
        }
        EXPECT_EQ(states, c.atBoxes);
        EXPECT_EQ(std::count(writeEnabledAtBox.begin(), writeEnabledAtBox.end(), true), 0);
        EXPECT_TRUE(d.view.enabled[IDC_WRITE]);
        EXPECT_FALSE(d.view.progress);
    }
}

// The counter counts cards, not presses: a card written again (after the
// question) is one card; a failed attempt is counted as such, and a card
// whose rewrite failed is no card written well any more.
TEST(DialogModel, TheCounterCountsTheCardsWrittenAndNamesTheLast) {
    Dialog d;
    d.Start();
    EXPECT_EQ(d.view.counter, "");  // nothing written yet: hidden
    d.view.Type(d.model, IDC_POPUP, "ようこそ");
    d.Press(IDC_WRITE);
    EXPECT_TRUE(d.view.questions.empty());
    d.view.questionAnswer = false;  // the same card again: asked, and left alone
    d.line.written.clear();
    d.Press(IDC_WRITE);
    EXPECT_EQ(d.view.questions, std::vector<std::string>{kAlreadyWrittenQuestion});
    EXPECT_TRUE(d.BlockWrites().empty());
    EXPECT_EQ(d.view.status, std::string("書き込みは行われませんでした　") + kTime);
    d.view.questionAnswer = true;  // and written again when the operator says so
    d.Press(IDC_WRITE);
    EXPECT_EQ(d.BlockWrites().size(), std::size_t(kTagBlockCount));
    EXPECT_EQ(d.view.counter, "1 枚書き込み済み（失敗 0）　最後 0123456789ABCDEF");
    const std::uint8_t second[8] = {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};
    std::memcpy(d.reader.Config().cardId, second, 8);
    d.Press(IDC_WRITE);
    EXPECT_EQ(d.view.counter, "2 枚書き込み済み（失敗 0）　最後 FEDCBA9876543210");
    d.reader.AddFault({sim::FaultKind::RefuseAtBlock, 3});
    d.Press(IDC_WRITE);
    EXPECT_EQ(d.view.counter, "1 枚書き込み済み（失敗 1）　最後 FEDCBA9876543210");
}

// As each block goes out the window shows the blocks before it, with the
// input held back and the wait cursor, and it is pumped (painted) meanwhile.
TEST(DialogModel, AWriteShowsItsProgressWhileTheWindowIsPumped) {
    Dialog d;
    d.Start();
    struct Seen {
        std::optional<std::pair<int, int>> progress;
        std::string status;
        bool holding, waiting, writeEnabled;
        int pumps;
    };
    std::vector<Seen> seen;
    d.reader.onWrite = [&](const std::uint8_t*) {
        seen.push_back(
            {d.view.progress, d.view.status, d.view.holding, d.view.waiting, d.view.enabled[IDC_WRITE], d.view.pumps});
        return true;
    };
    d.Press(IDC_WRITE);
    ASSERT_EQ(seen.size(), std::size_t(kTagBlockCount));
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].progress, std::make_pair(static_cast<int>(i), kTagBlockCount));
        EXPECT_EQ(seen[i].status, "書き込み中…");
        EXPECT_TRUE(seen[i].holding && seen[i].waiting);
        EXPECT_FALSE(seen[i].writeEnabled);
        if (i > 0) {
            EXPECT_GT(seen[i].pumps, seen[i - 1].pumps);
        }
    }
    EXPECT_FALSE(d.view.progress);
    EXPECT_FALSE(d.view.holding || d.view.waiting);
}

// Whatever reaches the model while a command runs (a second click on
// 書き込み, Ctrl+Enter, a menu command) is dropped, not carried out then or
// afterwards; the buttons get back the states they had.
TEST(DialogModel, CommandsDuringACommandAreDropped) {
    Dialog d;
    d.Start();
    d.view.enabled[IDC_READ_TAG] = false;
    d.view.Type(d.model, IDC_POPUP, "typed");
    d.line.written.clear();
    int writes = 0;
    d.reader.onWrite = [&](const std::uint8_t*) {
        ++writes;
        return true;
    };
    bool sent = false;
    d.view.onPump = [&] {
        if (writes != 5 || sent) return;
        sent = true;
        for (int id : {IDC_WRITE, IDC_CHECK_UID, IDC_READ_TAG, ID_CONNECT_READER, ID_RESET_FORM, ID_LOAD_LAST_FORM,
                       ID_SHOW_CARD_CONTENT})
            d.model.OnCommand(id);
    };
    d.Press(IDC_WRITE);
    EXPECT_TRUE(sent);
    EXPECT_EQ(d.BlockWrites().size(), std::size_t(kTagBlockCount));
    EXPECT_EQ(d.line.Requests().size(), std::size_t(kTagBlockCount + 1));  // the poll and the blocks
    EXPECT_EQ(d.view.texts[IDC_POPUP], "typed");
    EXPECT_TRUE(d.view.cardContents.empty());
    EXPECT_EQ(d.view.status, std::string("書き込みが完了しました　") + kTime);
    EXPECT_TRUE(d.view.enabled[IDC_WRITE]);
    EXPECT_TRUE(d.view.enabled[IDC_CHECK_UID]);
    EXPECT_FALSE(d.view.enabled[IDC_READ_TAG]);
}

// Escape or the close box during a command: the command goes on to its end,
// then the close that was asked for follows, once.
TEST(DialogModel, ACloseAskedDuringACommandFollowsItsEnd) {
    Dialog d;
    d.Start();
    int writes = 0;
    bool openMeanwhile = true;
    d.reader.onWrite = [&](const std::uint8_t*) {
        ++writes;
        openMeanwhile = openMeanwhile && !d.view.ended && d.line.IsOpen();
        return true;
    };
    d.view.onPump = [&] {
        if (writes == 5) d.model.OnClose(IDCANCEL);
    };
    d.Press(IDC_WRITE);
    EXPECT_TRUE(openMeanwhile);
    EXPECT_EQ(d.BlockWrites().size(), std::size_t(kTagBlockCount));
    EXPECT_EQ(d.view.status, std::string("書き込みが完了しました　") + kTime);
    EXPECT_FALSE(d.view.ended);
    ASSERT_EQ(d.view.postedCloses, 1);
    EXPECT_EQ(d.view.log.back(), "status " + d.view.status);
    // The posted close, when the window's loop gets to it.
    d.view.onPump = nullptr;
    d.model.OnClose(IDCANCEL);
    EXPECT_EQ(d.view.ended, IDCANCEL);
    EXPECT_FALSE(d.line.IsOpen());
    EXPECT_EQ(d.model.ExitStatus(), 0);

    // 終了 when no command runs ends the dialog at once.
    Dialog idle;
    idle.Start();
    idle.Press(IDOK);
    EXPECT_EQ(idle.view.ended, IDOK);
    EXPECT_FALSE(idle.line.IsOpen());
    EXPECT_EQ(idle.view.postedCloses, 0);
}

// The dialogs' table, typed into the model's window.
TEST(DialogModel, TheBudgetFollowsTheTypedForm) {
    for (const test::BudgetCase& c : test::BudgetCases()) {
        SCOPED_TRACE(c.name);
        Dialog d;
        d.Start();
        if (c.mail) d.Press(IDC_SEND_MAIL);
        if (c.control) d.view.Type(d.model, c.control, c.typed);
        EXPECT_EQ(d.view.budget.text, c.shown);
        EXPECT_EQ(d.view.budget.fails, !c.failing.empty());
        if (!c.failing.empty()) {
            EXPECT_EQ(d.view.budget.tip, c.failing);
        }
        EXPECT_EQ(d.view.budget.marked, c.marked);
        // Unchecking the mail brings the URL mode's figure back at once.
        if (c.mail) {
            d.Press(IDC_SEND_MAIL);
            EXPECT_EQ(d.view.budget.text, "ポップアップ: 残り 18 バイト");
        }
    }
}

TEST(DialogModel, TheBudgetFailsExactlyWhenTheBuildRefuses) {
    // Random forms typed into the window: the budget fails exactly when
    // collecting and building the image refuse them (confirmations OK).
    Dialog d;
    d.Start();
    std::mt19937 rng(7);
    const char* pieces[] = {"[IM]", "[CT]", "[IM][CT]", "[CI]", "あ", "abcdefghij", "a", "é"};
    auto text = [&](int most) {
        std::string t;
        for (int n = std::uniform_int_distribution<int>(0, most)(rng); n > 0; --n)
            t += pieces[std::uniform_int_distribution<int>(0, 7)(rng)];
        return t;
    };
    int fails = 0, passes = 0;
    for (int i = 0; i < 300; ++i) {
        SCOPED_TRACE(i);
        if (std::bernoulli_distribution(0.5)(rng)) d.Press(IDC_SEND_MAIL);
        d.view.Type(d.model, IDC_URL, text(22));
        d.view.Type(d.model, IDC_POPUP, text(5));
        for (int id : {IDC_MAIL_TO, IDC_MAIL_CC, IDC_MAIL_TITLE, IDC_MAIL_BODY}) d.view.Type(d.model, id, text(7));
        TagForm form = d.model.Core().Form();
        std::uint8_t image[kTagImageSize];
        d.view.boxes.clear();
        const bool built = CollectForm(d.model, form) && BuildTagImage(d.model, form, {{0x12, 0x34}}, image);
        EXPECT_EQ(d.view.budget.fails, !built);
        if (!built) {
            EXPECT_EQ(d.view.budget.tip, d.view.boxes.back().first);
        }
        (built ? passes : fails)++;
    }
    EXPECT_GT(fails, 30);
    EXPECT_GT(passes, 30);
}

// A form the builder would refuse is refused before the card is asked for,
// in the mail mode too, with the rule's message and nothing sent.
TEST(DialogModel, AFormOverTheBudgetIsRefusedBeforeACardIsAskedFor) {
    for (const bool mail : {false, true}) {
        SCOPED_TRACE(mail ? "mail" : "URL");
        Dialog d;
        d.Start();
        if (mail) d.Press(IDC_SEND_MAIL);
        d.view.Type(d.model, mail ? IDC_MAIL_TITLE : IDC_POPUP, std::string(mail ? 80 : 41, 'x'));
        d.reader.Config().cardPresent = false;
        d.line.written.clear();
        d.Press(IDC_WRITE);
        ASSERT_EQ(d.view.boxes.size(), 1u);
        EXPECT_EQ(d.view.boxes[0], std::make_pair(d.view.budget.tip, Buttons::Ok));
        EXPECT_TRUE(d.line.Requests().empty());
        EXPECT_EQ(d.view.status, std::string("書き込みは行われませんでした　") + kTime);
    }
}

// A word that looks like a keyword is told in the budget's row; the write
// goes on and the card holds it as typed.
TEST(DialogModel, KeywordLookalikesAreToldAndWrittenAsTyped) {
    Dialog d;
    d.Start();
    d.view.Type(d.model, IDC_URL, "http://tag.example.jp/?id=[ID]&c=[CI]&d=[CI]");
    EXPECT_EQ(d.view.budget.warning, "[ID]はキーワードではありません　2つ目の[CI]は置き換えられません");
    EXPECT_FALSE(d.view.budget.fails);
    d.Press(IDC_WRITE);
    EXPECT_EQ(d.view.status, std::string("書き込みが完了しました　") + kTime);
    const std::string card(reinterpret_cast<const char*>(d.reader.memory), sizeof d.reader.memory);
    EXPECT_NE(card.find("?id=[ID]&c=1234&d=[CI]"), std::string::npos);
    d.view.Type(d.model, IDC_URL, "http://tag.example.jp/");
    EXPECT_EQ(d.view.budget.warning, "");
    // A column's name in braces is a cell only in a run over a list: told too.
    d.view.Type(d.model, IDC_URL, "http://tag.example.jp/{会員番号}/{{x}}");
    EXPECT_EQ(d.view.budget.warning, "{会員番号}は一覧から書き込むときだけ列の値になります");
}

// The sample form is written only after the operator said so; a typed form
// is not asked about.
TEST(DialogModel, TheSampleFormIsWrittenOnlyAfterTheQuestion) {
    Dialog d;
    d.Start();
    d.view.questionAnswer = false;  // キャンセル, the default
    d.line.written.clear();
    d.Press(IDC_WRITE);
    EXPECT_EQ(d.view.questions, std::vector<std::string>{kSampleFormQuestion});
    EXPECT_TRUE(d.line.Requests().empty());
    EXPECT_EQ(d.view.status, std::string("書き込みは行われませんでした　") + kTime);
    d.view.questionAnswer = true;
    d.Press(IDC_WRITE);
    EXPECT_EQ(d.view.questions.size(), 2u);
    EXPECT_EQ(d.BlockWrites().size(), std::size_t(kTagBlockCount));
    d.view.Type(d.model, IDC_POPUP, "いらっしゃいませ");
    d.Press(IDC_WRITE);
    EXPECT_EQ(std::count(d.view.questions.begin(), d.view.questions.end(), kSampleFormQuestion), 2);
    EXPECT_EQ(d.view.status, std::string("書き込みが完了しました　") + kTime);
}

// 初期値に戻す asks before it discards a typed form, and only then.
TEST(DialogModel, ResettingATypedFormAsksFirst) {
    Dialog d;
    d.Press(ID_RESET_FORM);
    EXPECT_TRUE(d.view.questions.empty());  // nothing typed to lose
    d.view.Type(d.model, IDC_POPUP, "typed");
    d.view.questionAnswer = false;
    d.Press(ID_RESET_FORM);
    EXPECT_EQ(d.view.questions, std::vector<std::string>{kResetFormQuestion});
    EXPECT_EQ(d.view.texts[IDC_POPUP], "typed");
    d.view.questionAnswer = true;
    d.Press(ID_RESET_FORM);
    EXPECT_EQ(d.view.texts[IDC_POPUP], "ポップアップサンプル");
}

// What was typed when the dialog closed comes back at the next start through
// 前回の内容を読み込む, told apart from the last written form; nothing is
// kept that the start values or the last written form already hold.
TEST(DialogModel, TheFormTypedAtCloseIsKeptForTheNextStart) {
    MapStore store;
    {
        Dialog d(&store);
        d.Start();
        d.Press(IDOK);  // the start form: nothing to keep
    }
    {
        Dialog d(&store);
        EXPECT_FALSE(d.view.menuEnabled[ID_LOAD_DRAFT_FORM]);
        d.Start();
        d.view.Type(d.model, IDC_POPUP, "書いたもの");
        d.Press(IDC_WRITE);
        d.model.OnClose(IDCANCEL);  // the written form: kept as that already
    }
    {
        Dialog d(&store);
        EXPECT_TRUE(d.view.menuEnabled[ID_LOAD_LAST_FORM]);
        EXPECT_FALSE(d.view.menuEnabled[ID_LOAD_DRAFT_FORM]);
        d.Start();
        d.view.Type(d.model, IDC_URL, "http://tag.example.jp/typed");
        d.view.Type(d.model, IDC_POPUP, "途中まで");
        d.view.texts[IDC_LED_PATTERN] = "速く";
        d.model.SetComboTyped(IDC_LED_PATTERN, true);
        d.model.OnClose(IDCANCEL);  // Escape
    }
    Dialog d(&store);
    EXPECT_TRUE(d.view.menuEnabled[ID_LOAD_LAST_FORM]);
    EXPECT_TRUE(d.view.menuEnabled[ID_LOAD_DRAFT_FORM]);
    d.Start();
    d.Press(ID_LOAD_DRAFT_FORM);
    EXPECT_EQ(d.view.texts[IDC_URL], "http://tag.example.jp/typed");
    EXPECT_EQ(d.view.texts[IDC_POPUP], "途中まで");
    EXPECT_EQ(d.model.GetComboIndex(IDC_LED_PATTERN), -1);
    EXPECT_EQ(d.view.texts[IDC_LED_PATTERN], "速く");
    d.Press(ID_LOAD_LAST_FORM);
    EXPECT_EQ(d.view.texts[IDC_POPUP], "書いたもの");
    EXPECT_EQ(d.view.texts[IDC_URL], "http://tag.example.jp/D/?CI=[CI]&UI=[UI]&IDm=[IM][CT]");
}

TEST(DialogModel, ATypedComboTextIsNoSelectionUntilAnItemIsPicked) {
    Dialog d;
    EXPECT_EQ(d.model.GetComboIndex(IDC_VOLUME), 3);  // the start selection
    d.view.texts[IDC_VOLUME] = "大きく";
    d.model.SetComboTyped(IDC_VOLUME, true);
    EXPECT_EQ(d.model.GetComboIndex(IDC_VOLUME), -1);
    d.view.selections[IDC_VOLUME] = 1;
    d.model.SetComboTyped(IDC_VOLUME, false);
    EXPECT_EQ(d.model.GetComboIndex(IDC_VOLUME), 1);
}

TEST(DialogModel, TheFormOfTheLastWriteIsRememberedLoadedAndReset) {
    MapStore store;
    const std::pair<int, std::string> typed[] = {
        {IDC_URL, "http://tag.example.jp/shop/?CI=[CI]"},
        {IDC_POPUP, "いらっしゃいませ"},
        {IDC_MAIL_TO, "shop@example.jp"},
        {IDC_MAIL_CC, ""},
        {IDC_MAIL_TITLE, "来店 [IM]"},
        {IDC_MAIL_BODY, "ありがとう\r\nまた来てね"},
    };
    {
        Dialog d(&store);
        d.Start();
        d.Press(IDC_SEND_MAIL);
        for (const auto& [id, text] : typed) d.view.Type(d.model, id, text);
        d.view.selections[IDC_VOLUME] = 1;
        d.model.SetComboTyped(IDC_VOLUME, false);
        d.view.texts[IDC_LED_PATTERN] = "速く";
        d.model.SetComboTyped(IDC_LED_PATTERN, true);
        d.Press(IDC_WRITE);
        ASSERT_EQ(d.BlockWrites().size(), std::size_t(kTagBlockCount));
        // A refused write is not remembered.
        d.view.Type(d.model, IDC_POPUP, std::string(41, 'p'));
        d.Press(IDC_WRITE);
        ASSERT_EQ(d.BlockWrites().size(), std::size_t(kTagBlockCount));
    }
    Dialog d(&store);
    d.Start();
    EXPECT_EQ(d.view.texts[IDC_POPUP], "ポップアップサンプル");  // the start values at start
    EXPECT_TRUE(d.view.menuEnabled[ID_LOAD_LAST_FORM]);
    d.Press(ID_LOAD_LAST_FORM);
    for (const auto& [id, text] : typed) EXPECT_EQ(d.view.texts[id], text) << id;
    EXPECT_TRUE(d.view.checked[IDC_SEND_MAIL]);
    EXPECT_TRUE(d.view.enabled[IDC_MAIL_TO]);
    EXPECT_EQ(d.model.Core().Form().mailEnabled, 1);
    EXPECT_EQ(d.model.GetComboIndex(IDC_VOLUME), 1);
    EXPECT_EQ(d.model.GetComboIndex(IDC_LED_PATTERN), -1);
    EXPECT_EQ(d.view.texts[IDC_LED_PATTERN], "速く");
    EXPECT_EQ(d.view.budget.text, "ポップアップ: 残り " + std::to_string(40 - 18) + " バイト");  // 16 bytes and CR LF

    // And back to the start values; the customer ID stays.
    d.Press(ID_RESET_FORM);
    for (const StartText& s : StartTexts()) {
        if (s.id != IDC_CUSTOMER_ID && s.id != IDC_UID_TEXT) {
            EXPECT_EQ(d.view.texts[s.id], s.text) << s.id;
        }
    }
    EXPECT_EQ(d.view.texts[IDC_CUSTOMER_ID], "1234");
    EXPECT_FALSE(d.view.checked[IDC_SEND_MAIL]);
    EXPECT_FALSE(d.view.enabled[IDC_MAIL_TO]);
    EXPECT_EQ(d.model.Core().Form().mailEnabled, 0);
    EXPECT_EQ(d.model.GetComboIndex(IDC_VOLUME), 3);
    EXPECT_EQ(d.model.GetComboIndex(IDC_LED_PATTERN), 3);
}

// A reader that follows every reply with a second frame 5 ms later: on the
// fast link the card is finished the faithful way and read back, the status
// line says so, and the link's note goes to Warn.
TEST(DialogModel, ACardWhoseRepliesWereNotOnePerRequestIsCheckedOnTheFastLink) {
    SetEnvironment("ICTAG_FAST", "");
    Dialog d;
    d.reader.AddFault({sim::FaultKind::SecondFrame, -1, 0, 5});
    d.Press(ID_FAST_LINK);
    d.Start();
    d.Press(IDC_WRITE);
    EXPECT_EQ(d.view.status, std::string("書き込みが完了しました（確認済み）　") + kTime);
    EXPECT_EQ(d.view.warnings, std::vector<std::string>{kCardCheckedNote});
}

TEST(DialogModel, VerifyAndTheFastLinkAreFileMenuSwitchesKeptPerUser) {
    SetEnvironment("ICTAG_FAST", "");
    MapStore store;
    {
        Dialog d(&store);
        EXPECT_FALSE(d.view.menuChecked[ID_VERIFY_AFTER_WRITE]);  // both off at first
        EXPECT_FALSE(d.view.menuChecked[ID_FAST_LINK]);
        EXPECT_FALSE(d.model.Core().VerifyAfterWrite());
        d.Press(ID_VERIFY_AFTER_WRITE);
        d.Press(ID_FAST_LINK);
        EXPECT_TRUE(d.view.menuChecked[ID_VERIFY_AFTER_WRITE]);
        EXPECT_TRUE(d.model.Core().VerifyAfterWrite());
        EXPECT_TRUE(d.model.Core().GetLinkTiming().fast);
        d.Start();
        EXPECT_EQ(d.view.reader.Whole(), "リーダー: COM1 (/dev/ttyUSB0)　高速・確認");  // named after the reader
        // The write's replies (poll, blocks and the read-back) end after
        // their frames and the guard the reader's replies taught (1 ms: its
        // bytes come at once), not after 200 ms of silence.
        const std::uint64_t start = d.clock.NowMs();
        d.line.written.clear();
        d.Press(IDC_WRITE);
        EXPECT_EQ(d.view.status, std::string("書き込みが完了しました（確認済み）　") + kTime);
        EXPECT_EQ(d.line.Requests().size(), std::size_t(1 + kTagBlockCount + 16));
        EXPECT_EQ(d.clock.NowMs() - start, std::uint64_t(d.line.Requests().size()) * kGuardResolutionMs);
    }
    {
        Dialog again(&store);  // the next start keeps both
        EXPECT_TRUE(again.view.menuChecked[ID_VERIFY_AFTER_WRITE]);
        EXPECT_TRUE(again.view.menuChecked[ID_FAST_LINK]);
        EXPECT_TRUE(again.model.Core().VerifyAfterWrite());
        EXPECT_TRUE(again.model.Core().GetLinkTiming().fast);
        again.Press(ID_VERIFY_AFTER_WRITE);
        again.Press(ID_FAST_LINK);
        EXPECT_FALSE(again.model.Core().GetLinkTiming().fast);
    }
    EXPECT_FALSE(store.YesNo(kVerifySettingGroup, kVerifySettingKey));
    EXPECT_FALSE(store.YesNo(kFastLinkGroup, kFastLinkName));
    // ICTAG_FAST decides for one run, whatever was stored, and stores nothing.
    for (const char* value : {"1", "0"}) {
        SCOPED_TRACE(value);
        store.SetYesNo(kFastLinkGroup, kFastLinkName, value[0] == '0');
        SetEnvironment("ICTAG_FAST", value);
        Dialog d(&store);
        EXPECT_EQ(d.view.menuChecked[ID_FAST_LINK], value[0] == '1');
        EXPECT_EQ(d.model.Core().GetLinkTiming().fast, value[0] == '1');
        EXPECT_EQ(store.YesNo(kFastLinkGroup, kFastLinkName), value[0] == '0');
    }
    SetEnvironment("ICTAG_FAST", "");
}

// A signal that ends the dialog between commands tells that it waited for
// the operator, not the progress of the command before (a dump's last read),
// and after a scan that the reader had been found.
TEST(DialogModel, BetweenCommandsAStopSignalToldTheIdleState) {
    Dialog d;
    d.Start();
    const auto said = [] {
        char text[320];
        const StopState& state = TheStopState();
        FormatStopMessage(text, sizeof text, "ictag-dirora", "SIGTERM", state.kind, state.done, state.total);
        return std::string(text);
    };
    EXPECT_EQ(said(), "ictag-dirora: SIGTERM で停止しました（リーダーが見つかった後）");
    d.Press(IDC_READ_TAG);
    EXPECT_EQ(said(), "ictag-dirora: SIGTERM で停止しました（操作を待つ間）");
}

TEST(DialogModel, TheMaintenanceReadsAndTheCardContent) {
    Dialog d;
    d.Start();
    for (int n = 0; n < kTagImageSize; ++n) d.reader.memory[n] = static_cast<std::uint8_t>(n);
    d.Press(IDC_CHECK_UID);
    EXPECT_EQ(d.view.texts[IDC_UID_TEXT], "0123456789ABCDEF");
    d.Press(IDC_READ_TAG);
    const std::string dump = d.view.texts[IDC_DUMP_TEXT];
    EXPECT_EQ(dump.size(), std::size_t(16 * 52));
    EXPECT_EQ(dump.rfind("000102030405060708090A0B0C0D0E0F  ................\r\n", 0), 0u);
    EXPECT_EQ(d.view.status, "");
    EXPECT_TRUE(d.view.boxes.empty());

    d.Press(IDC_WRITE);
    d.line.written.clear();
    d.Press(ID_SHOW_CARD_CONTENT);
    ASSERT_EQ(d.view.cardContents.size(), 1u);
    const std::string& shown = d.view.cardContents[0];
    EXPECT_EQ(shown.rfind("カードID: 0123456789ABCDEF\nmode: URL\ncustomer-id: 1234\n"
                          "url: http://tag.example.jp/D/?CI=1234&UI=[UI]&IDm=[IM][CT]\npopup: ポップアップサンプル\n",
                          0),
              0u)
        << shown;
    EXPECT_EQ(d.view.loadOffered, std::vector<bool>{true});
    EXPECT_NE(shown.find("\n\n4F53376312340000"), std::string::npos);  // an empty line, then the dump
    EXPECT_EQ(shown.find("fault:"), std::string::npos);
    EXPECT_EQ(d.view.status, "");
    // Nothing but the poll and the 16 reads went to the card.
    for (const auto& r : d.line.Requests()) EXPECT_TRUE(r[4] == 0x01 || r[4] == 0x23);
    EXPECT_EQ(d.line.Requests().size(), 17u);
}

// For the scripts that take pictures: once discovery at start has found the
// reader, the customer ID shown goes to $ICTAG_FOUND_FILE.
// A blank card is said to hold no tag, in Japanese; a written one can be
// taken back into the form, its second [CI] a keyword again as `ictag
// decode` gives it.
TEST(DialogModel, TheCardContentBoxTellsABlankCardAndLoadsAWrittenOneIntoTheForm) {
    Dialog d;
    d.Start();
    d.Press(ID_SHOW_CARD_CONTENT);  // the simulated card is blank
    ASSERT_EQ(d.view.cardContents.size(), 1u);
    EXPECT_EQ(
        d.view.cardContents[0].rfind("カードID: 0123456789ABCDEF\nこのカードにはタグの内容がありません\n\n0000", 0), 0u)
        << d.view.cardContents[0];
    EXPECT_EQ(d.view.cardContents[0].find("fault"), std::string::npos);
    EXPECT_EQ(d.view.loadOffered, std::vector<bool>{false});

    d.Press(IDC_SEND_MAIL);
    d.view.Type(d.model, IDC_URL, "http://tag.example.jp/?a=[CI]&b=[CI]");
    d.view.Type(d.model, IDC_POPUP, "ようこそ");
    d.view.Type(d.model, IDC_MAIL_TITLE, "来店 [IM]");
    d.view.selections[IDC_VOLUME] = 1;
    d.model.SetComboTyped(IDC_VOLUME, false);
    d.Press(IDC_WRITE);
    ASSERT_EQ(d.view.status, std::string("書き込みが完了しました　") + kTime);
    d.Press(ID_RESET_FORM);
    EXPECT_EQ(d.view.texts[IDC_POPUP], "ポップアップサンプル");
    d.view.loadIntoForm = true;
    d.Press(ID_SHOW_CARD_CONTENT);
    EXPECT_EQ(d.view.texts[IDC_URL], "http://tag.example.jp/?a=[CI]&b=[CI]");
    EXPECT_EQ(d.view.texts[IDC_POPUP], "ようこそ");
    EXPECT_EQ(d.view.texts[IDC_MAIL_TITLE], "来店 [IM]");
    EXPECT_TRUE(d.view.checked[IDC_SEND_MAIL]);
    EXPECT_EQ(d.model.Core().Form().mailEnabled, 1);
    EXPECT_EQ(d.model.GetComboIndex(IDC_VOLUME), 1);
    // The form taken back builds the card's bytes again.
    const std::vector<std::uint8_t> written(d.reader.memory, d.reader.memory + kTagImageSize);
    d.Press(IDC_WRITE);
    EXPECT_EQ(std::vector<std::uint8_t>(d.reader.memory, d.reader.memory + kTagImageSize), written);
}

TEST(DialogModel, TheFoundFileGetsTheCustomerIdOnceTheReaderIsShown) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "ictag-dialog-model-found";
    std::filesystem::remove(path);
    SetEnvironment("ICTAG_FOUND_FILE", path.string().c_str());
    Dialog d;
    d.Start();
    SetEnvironment("ICTAG_FOUND_FILE", "");
    std::FILE* file = std::fopen(path.string().c_str(), "r");
    ASSERT_NE(file, nullptr);
    char text[16] = {};
    EXPECT_NE(std::fgets(text, sizeof text, file), nullptr);
    std::fclose(file);
    std::filesystem::remove(path);
    EXPECT_STREQ(text, "1234\n");
}

// ---- Continuous writing ----

namespace {

// The dialog with a stack of numbered cards instead of its one card, each
// card's content kept as it leaves the reader, and continuous writing on.
struct RunDialog : Dialog {
    explicit RunDialog(int cards) {
        reader.onCardLaid = [this](const sim::CardId&) {
            if (laid++ > 0) left.emplace_back(reader.memory, reader.memory + kTagImageSize);
            std::memset(reader.memory, 0, sizeof reader.memory);
        };
        reader.PlayStack(sim::SimReader::NumberedCards(cards));
        Press(ID_CONTINUOUS_WRITE);
        Start();
        view.Type(model, IDC_POPUP, "ようこそ");
    }
    // Presses 停止 once `good` cards have been written well.
    void StopAfter(int good) {
        view.onPump = [this, good] {
            const auto written = std::count_if(view.outcomes.begin(), view.outcomes.end(), [](const RunOutcomeView& o) {
                return o.tone == RunOutcomeView::Tone::Good;
            });
            if (written >= good && model.Running() && !stopPressed) {
                stopPressed = true;
                Press(IDC_WRITE);
            }
        };
    }
    std::vector<std::string> LogLines() const {
        std::vector<std::string> lines;
        for (const auto& entry : std::filesystem::directory_iterator(logFolder)) {
            // The outcome lines, after the header (without its byte order mark).
            std::ifstream in(entry.path(), std::ios::binary);
            for (std::string line; std::getline(in, line);) {
                if (line.rfind(kUtf8Bom, 0) == 0) line.erase(0, 3);
                if (line.find(",started,") == std::string::npos) lines.push_back(line);
            }
        }
        return lines;
    }

    // What each card laid held when it was taken off, the one on the reader last.
    std::vector<std::vector<std::uint8_t>> Cards() const {
        std::vector<std::vector<std::uint8_t>> all = left;
        all.emplace_back(reader.memory, reader.memory + kTagImageSize);
        return all;
    }

    int laid = 0;
    std::vector<std::vector<std::uint8_t>> left;
    bool stopPressed = false;
};

std::string Field(const std::string& line, int index) {
    std::stringstream in(line);
    std::string field;
    for (int i = 0; i <= index; ++i) std::getline(in, field, ',');
    return field;
}

}  // namespace

// 書き込み with continuous writing on writes every card laid: a card whose
// write failed is written again when it is laid again, with its outcome in
// the large line, a beep and no box; the form is read-only and 書き込み is
// 停止 while the run goes on; every attempt has its line in the day log.
TEST(DialogModel, AContinuousRunWritesEveryCardLaidUntilStopped) {
    RunDialog d(3);
    d.reader.AddFault({sim::FaultKind::RefuseAtBlock, 35});
    d.reader.LimitFaultsToCard(sim::SimReader::NumberedCards(2).back());
    d.reader.FaultOnce();  // card 2 fails once and is laid again
    d.StopAfter(3);
    std::vector<std::string> during;
    d.view.onPump = [&d, &during, stop = d.view.onPump] {
        if (during.empty() && d.model.Running()) {
            during = {d.view.texts[IDC_WRITE], d.view.enabled[IDC_URL] ? "url editable" : "url read-only",
                      d.view.enabled[IDC_WRITE] ? "stop enabled" : "stop disabled", std::to_string(d.view.stopButton)};
        }
        stop();
    };
    d.Press(IDC_WRITE);

    EXPECT_EQ(during,
              (std::vector<std::string>{kStopButtonText, "url read-only", "stop enabled", std::to_string(IDC_WRITE)}));
    std::vector<std::string> shown;
    for (const RunOutcomeView& o : d.view.outcomes)
        if (o.tone != RunOutcomeView::Tone::Plain) shown.push_back(o.text);
    EXPECT_EQ(shown,
              (std::vector<std::string>{"書き込み完了 0000000000000001",
                                        "カード …0002 は書きかけです（ブロック 34 まで）— もう一度置いてください",
                                        "書き込み完了 0000000000000002", "書き込み完了 0000000000000003"}));
    EXPECT_EQ(d.view.beeps, 1);
    EXPECT_TRUE(d.view.boxes.empty());
    EXPECT_EQ(d.view.counter, "3 枚書き込み済み（失敗 1）　最後 0000000000000003");
    EXPECT_EQ(d.view.status, "連続書き込みを停止しました（3 枚書き込み、失敗 1 回）");
    EXPECT_EQ(d.view.texts[IDC_WRITE], "書き込み");
    EXPECT_TRUE(d.view.enabled[IDC_URL]);
    EXPECT_FALSE(d.model.Running());
    // Each card holds the form's image, written whole.
    const auto cards = d.Cards();
    ASSERT_EQ(cards.size(), 4u);  // 1, 2 (failed), 2 again, 3
    for (std::size_t card : {0u, 2u, 3u}) {
        DecodedTag tag;
        ASSERT_TRUE(DecodeTagImage(cards[card].data(), tag)) << card;
        EXPECT_EQ(tag.popup, "\x82\xe6\x82\xa4\x82\xb1\x82\xbb");  // ようこそ in code page 932
    }
    const std::vector<std::string> lines = d.LogLines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], std::string(kCardLogHeader) + "\r");
    const char* results[] = {"written", "failed", "written", "written"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Field(lines[i + 1], 8), results[i]) << lines[i + 1];
    EXPECT_EQ(Field(lines[2], 9), "35");
}

// A single write whose card cannot be read back is an attempt like a failed
// one: counted as failed in the counter, and in the day log as not
// verified; the card is no card written well.
TEST(DialogModel, ASingleWriteThatWasNotVerifiedIsCountedAndLogged) {
    Dialog d;
    d.Start();
    d.Press(ID_VERIFY_AFTER_WRITE);
    d.Press(IDC_WRITE);  // written and verified
    // The next write is taken whole; then the reader refuses every read.
    int blocks = 0;
    d.reader.onWrite = [&](const std::uint8_t*) {
        if (++blocks == kTagBlockCount) d.reader.AddFault({sim::FaultKind::RefuseAtBlock, 0});
        return true;
    };
    d.Press(IDC_WRITE);
    EXPECT_EQ(blocks, kTagBlockCount);
    EXPECT_EQ(d.view.counter, "0 枚書き込み済み（失敗 1）　最後 0123456789ABCDEF");
    std::vector<std::string> lines;
    for (const auto& entry : std::filesystem::directory_iterator(d.logFolder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(Field(lines[1], 8), "written") << lines[1];
    EXPECT_EQ(Field(lines[2], 7), "0123456789ABCDEF") << lines[2];
    EXPECT_EQ(Field(lines[2], 8), "not-verified") << lines[2];
}

// The first 停止 (or Escape) lets the card being written end and stops the
// run; a second one stops it between two blocks, which the large line and
// the log tell as a stop, not as a card fault; the dialog stays open.
TEST(DialogModel, StoppingARunAfterTheCardOrBetweenTwoBlocks) {
    for (int presses : {1, 2}) {
        SCOPED_TRACE(presses);
        RunDialog d(3);
        std::vector<std::string> statuses;
        std::string button, large;  // at once after the first press
        d.view.onPump = [&] {
            if (d.view.progress && d.view.progress->first == 10 && d.model.Running() && !d.stopPressed) {
                d.stopPressed = true;
                d.model.OnClose(IDCANCEL);  // Escape, or the close box
                button = d.view.texts[IDC_WRITE];
                large = d.view.outcome.text;
                if (presses == 2) d.model.OnCommand(IDC_WRITE);  // 停止
                statuses.push_back(d.view.status);
            }
        };
        d.Press(IDC_WRITE);
        EXPECT_FALSE(d.view.ended);
        EXPECT_EQ(statuses, std::vector<std::string>{kStoppingAfterCardMessage});
        // The first stop is acknowledged at once, in the button and the large line.
        EXPECT_EQ(button, kStopPendingButtonText);
        EXPECT_EQ(large, kStoppingAfterCardMessage);
        EXPECT_EQ(d.view.texts[IDC_WRITE], "書き込み");  // and given back when the run has ended
        const std::vector<std::string> lines = d.LogLines();
        ASSERT_EQ(lines.size(), 2u);
        if (presses == 1) {
            EXPECT_EQ(d.view.outcome.text, "書き込み完了 0000000000000001");
            EXPECT_EQ(Field(lines[1], 8), "written");
            EXPECT_EQ(d.view.status, "連続書き込みを停止しました（1 枚書き込み、失敗 0 回）");
        } else {
            EXPECT_EQ(d.view.outcome.text, "停止: カード …0001 は書きかけです（ブロック 9 まで）");
            EXPECT_EQ(Field(lines[1], 8), "stopped");
            EXPECT_EQ(d.view.beeps, 1);
        }
        d.model.OnClose(IDCANCEL);  // after the run, Escape ends the dialog
        EXPECT_EQ(d.view.ended, IDCANCEL);
    }
}

// 一覧から書き込み: every row is checked before a card is asked for (a refused
// row named by its number and field, and nothing written), then one row per
// card, the row's texts shown in the form while its card is awaited, and
// the operator's own form back at the end.
TEST(DialogModel, ARecordsRunWritesOneRowPerCard) {
    RunDialog d(3);
    const std::string file = d.logFolder + "-rows.csv";
    const auto write = [&file](const std::string& text) { std::ofstream(file, std::ios::binary) << text; };
    write("url,popup\r\nhttp://t.example.jp/1,one\r\nhttp://t.example.jp/2," + std::string(41, 'x') + "\r\n");
    d.view.recordsFile = file;
    d.line.written.clear();
    d.Press(ID_WRITE_RECORDS);
    ASSERT_EQ(d.view.boxes.size(), 1u);
    EXPECT_NE(d.view.boxes[0].first.find(
                  "\n3 行目（popup）: ポップアップの長さは最大40文字（半角）までです（41 バイト、最大 40）\n"),
              std::string::npos)
        << d.view.boxes[0].first;
    EXPECT_TRUE(d.line.Requests().empty());
    EXPECT_TRUE(d.view.previews.empty());
    // The chooser opens next in the folder of this list.
    EXPECT_EQ(d.view.chooserFolders, std::vector<std::string>{""});

    write(
        "\xEF\xBB\xBFurl,popup\r\nhttp://t.example.jp/1,one\r\nhttp://t.example.jp/2,two\r\n"
        "http://t.example.jp/3,three\r\n");
    std::vector<std::string> rows;
    d.view.onPump = [&] {
        const std::string row = d.view.status + " | " + d.view.texts[IDC_POPUP];
        if (d.model.Running() && d.view.status.rfind("行 ", 0) == 0 && (rows.empty() || rows.back() != row))
            rows.push_back(row);
    };
    d.view.startAnswer = false;  // キャンセル at the look before the run: nothing is written
    d.Press(ID_WRITE_RECORDS);
    EXPECT_TRUE(d.line.Requests().empty());
    ASSERT_EQ(d.view.previews.size(), 1u);
    EXPECT_EQ(d.view.previews[0].substr(0, d.view.previews[0].find('\n')),
              "3 行を書き込みます（UTF-8（BOM 付き））　先頭: http://t.example.jp/1 …");
    d.view.startAnswer = true;
    d.Press(ID_WRITE_RECORDS);
    EXPECT_EQ(d.view.chooserFolders.back(), file.substr(0, file.find_last_of("/\\")));
    // The row stays named while its card is written.
    EXPECT_EQ(rows, (std::vector<std::string>{"行 1 / 3: カードを置いてください | one", "行 1 / 3: 書き込み中… | one",
                                              "行 2 / 3: カードを取り除いて、次のカードを置いてください | two",
                                              "行 2 / 3: 書き込み中… | two",
                                              "行 3 / 3: カードを取り除いて、次のカードを置いてください | three",
                                              "行 3 / 3: 書き込み中… | three"}));
    EXPECT_EQ(d.view.status, "連続書き込みを終えました（3 枚書き込み、失敗 0 回）");
    EXPECT_EQ(d.view.texts[IDC_POPUP], "ようこそ");
    const auto cards = d.Cards();
    ASSERT_EQ(cards.size(), 3u);
    const char* popups[] = {"one", "two", "three"};
    for (std::size_t card = 0; card < cards.size(); ++card) {
        DecodedTag tag;
        ASSERT_TRUE(DecodeTagImage(cards[card].data(), tag));
        EXPECT_EQ(tag.popup, popups[card]);
        EXPECT_EQ(tag.url, "http://t.example.jp/" + std::to_string(card + 1));
    }
    std::filesystem::remove(file);
}

// A list's journal beside the day logs: a run stopped after two rows is
// asked about when the list is opened again and goes on at row 3; a card
// that holds row 1 laid again by mistake is left, said in the large line;
// カードの履歴… tells the card on the reader's lines and that it holds its image.
TEST(DialogModel, AListGoesOnWhereItStoppedAndACardGetsNoSecondRow) {
    RunDialog d(2);
    const std::string file = d.logFolder + "-members.csv";
    std::ofstream(file, std::ios::binary) << "会員番号,url,popup\r\n0001,http://t.example.jp/1,one\r\n"
                                             "0002,http://t.example.jp/2,two\r\n0003,http://t.example.jp/3,three\r\n";
    d.view.recordsFile = file;
    d.StopAfter(2);
    d.Press(ID_WRITE_RECORDS);
    EXPECT_TRUE(d.view.questions.empty());        // a new list: nothing to ask
    EXPECT_TRUE(d.view.choiceQuestions.empty());  // its one column of data is the key
    EXPECT_EQ(d.view.status, "連続書き込みを停止しました（2 枚書き込み、失敗 0 回、次は行 3）");

    // Again, with card 1 laid by mistake before card 3.
    std::vector<sim::CardId> stack = sim::SimReader::NumberedCards(3);
    d.reader.TakeOffAfterIdlePolls(3);
    d.reader.PlayStack({stack[0], stack[2]});
    d.stopPressed = false;
    d.view.onPump = nullptr;
    d.view.outcomes.clear();
    d.Press(ID_WRITE_RECORDS);
    ASSERT_EQ(d.view.questions.size(), 1u);
    EXPECT_EQ(d.view.questions[0], "前回は行 3 で中断しました（2 / 3 行書き込み済み）。続きから書き込みますか？");
    std::vector<std::string> shown;
    for (const RunOutcomeView& o : d.view.outcomes)
        if (o.tone != RunOutcomeView::Tone::Plain) shown.push_back(o.text);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], "書き込み済みのカード（行 1・0001）");
    const auto said = std::find_if(d.view.log.begin(), d.view.log.end(), [](const std::string& l) {
        return l.rfind("status カード 0000000000000001 は行 1（0001）を ", 0) == 0;
    });
    ASSERT_NE(said, d.view.log.end());
    EXPECT_NE(said->find(" から保持しています。次のカードを置いてください"), std::string::npos) << *said;
    EXPECT_EQ(shown[1], "書き込み完了 0000000000000003");
    DecodedTag tag;
    ASSERT_TRUE(DecodeTagImage(d.reader.memory, tag));
    EXPECT_EQ(tag.popup, "three");

    // Card 3 laid again: its lines, and its image unchanged.
    d.reader.PlayStack({});
    d.reader.Config().cardPresent = true;
    std::memcpy(d.reader.Config().cardId, stack[2].data(), sizeof d.reader.Config().cardId);
    d.Press(ID_CARD_HISTORY);
    ASSERT_EQ(d.view.histories.size(), 1u);
    const std::string& history = d.view.histories[0];
    EXPECT_EQ(history.rfind("カード 0000000000000003\n\n", 0), 0u) << history;
    EXPECT_NE(history.find("-members.csv  行 3  0003  started\n"), std::string::npos) << history;
    EXPECT_NE(history.find("  行 3  0003  written  確認 off\n"), std::string::npos) << history;
    EXPECT_NE(history.find("\n最後の書き込み: "), std::string::npos) << history;
    EXPECT_NE(history.find("-members.csv の行 3、"), std::string::npos) << history;
    EXPECT_NE(history.find("カードの内容はその書き込みの内容と同じです。"), std::string::npos) << history;

    // Opened once more: every row is on a card; キャンセル writes nothing.
    d.view.questionAnswer = false;
    d.line.written.clear();
    d.Press(ID_WRITE_RECORDS);
    EXPECT_EQ(d.view.questions.back(), "この一覧の 3 行はすべて書き込み済みです。最初から書き込みますか？");
    EXPECT_TRUE(d.line.Requests().empty());
    std::filesystem::remove(file);
}

// A list with several columns of data asks once which one tells its rows
// apart, the first offered; the answer goes into the journal's lines and is
// kept for the list's file name, so the list opened again (even edited) is
// not asked. キャンセル writes nothing and keeps nothing.
TEST(DialogModel, AListWithSeveralDataColumnsAsksOnceForItsKey) {
    RunDialog d(4);
    const std::string file = d.logFolder + "-key.csv";
    const auto write = [&file](const std::string& rows) {
        std::ofstream(file, std::ios::binary) << "会員番号,url,氏名\r\n" << rows;
    };
    write("0001,http://t.example.jp/1,山田\r\n0002,http://t.example.jp/2,佐藤\r\n");
    d.view.recordsFile = file;
    const auto keysWritten = [&] {
        std::vector<JournalLine> lines;
        std::string error;
        EXPECT_TRUE(ReadJournals(LogFilesIn(d.logFolder), lines, error)) << error;
        std::vector<std::string> keys;
        for (const JournalLine& l : lines)
            if (l.result == "written") keys.push_back(std::to_string(l.row) + " " + l.key);
        return keys;
    };

    d.view.choiceAnswer = -1;  // キャンセル
    d.line.written.clear();
    d.Press(ID_WRITE_RECORDS);
    EXPECT_TRUE(d.line.Requests().empty());
    d.view.choiceAnswer = 1;
    d.Press(ID_WRITE_RECORDS);
    ASSERT_EQ(d.view.choiceQuestions.size(), 2u);  // asked again: nothing was kept
    EXPECT_EQ(d.view.choiceQuestions[1].first, "一覧の行を見分ける列を選んでください");
    EXPECT_EQ(d.view.choiceQuestions[1].second, (std::vector<std::string>{"会員番号", "氏名"}));
    EXPECT_EQ(keysWritten(), (std::vector<std::string>{"1 山田", "2 佐藤"}));

    // Edited (a new SHA-256, so a new journal): the same key, not asked.
    write("0003,http://t.example.jp/3,鈴木\r\n0004,http://t.example.jp/4,田中\r\n");
    d.view.choiceAnswer = 0;
    d.Press(ID_WRITE_RECORDS);
    EXPECT_EQ(d.view.choiceQuestions.size(), 2u);
    EXPECT_EQ(keysWritten(), (std::vector<std::string>{"1 山田", "2 佐藤", "1 鈴木", "2 田中"}));
    std::filesystem::remove(file);
}

// A run whose log cannot be written does not start, and says why in a box
// once and in the status line; ログを開く shows the log's folder.
TEST(DialogModel, TheDayLogMustBeWritableAndItsFolderOpens) {
    RunDialog d(1);
    d.Press(ID_OPEN_LOG);
    EXPECT_EQ(d.view.openedFolders, std::vector<std::string>{d.logFolder});
    EXPECT_TRUE(std::filesystem::is_directory(d.logFolder));

    d.model.SetLogFolder("/dev/null/log");
    d.line.written.clear();
    d.Press(IDC_WRITE);
    d.Press(IDC_WRITE);
    EXPECT_TRUE(d.line.Requests().empty());
    ASSERT_EQ(d.view.boxes.size(), 1u);
    EXPECT_EQ(d.view.boxes[0].first.rfind("ログに書き込めません: /dev/null", 0), 0u) << d.view.boxes[0].first;
    EXPECT_EQ(d.view.status, d.view.boxes[0].first);

    // One card, continuous writing off: not a block without its log line either.
    d.Press(ID_CONTINUOUS_WRITE);
    d.Press(IDC_WRITE);
    EXPECT_TRUE(d.line.Requests().empty());
    EXPECT_EQ(d.view.status, d.view.boxes[0].first);
}

// Unplugged, and the rescan finds another reader on COM2, of another
// customer ID: the form was written for the first one, so the dialog asks
// before it goes on; キャンセル (the default) leaves the card untouched and
// the reader lost.
TEST(DialogModel, AReaderOfAnotherCustomerIdFoundAfterAHangUpIsUsedOnlyWhenTheOperatorSaysSo) {
    for (const bool goOn : {false, true}) {
        SCOPED_TRACE(goOn);
        MapStore store;
        test::VirtualClock clock;
        test::FakeLine line{clock};
        line.failTest = false;
        sim::SimReader first, second;
        first.Config().customerId[0] = 0x0A;
        first.Config().customerId[1] = 0x1B;
        second.Config().customerId[0] = 0x0C;
        second.Config().customerId[1] = 0x0D;
        test::PlugIn(line, {{"/dev/ttyUSB0", &first}, {"/dev/ttyUSB1", &second}});
        line.AddDevice("/dev/ttyUSB0", {test::FakeLine::Device::Ok, test::FakeLine::Device::Missing});
        RecordingView view;
        view.questionAnswer = goOn;
        DialogModel model{view, store, line, {"/dev/ttyUSB0", "/dev/ttyUSB1"}, &clock};
        model.SetTimeOfDay([] { return std::string(kTime); });
        model.OnInitDialog();
        model.OnConnectMessage();
        ASSERT_EQ(view.texts[IDC_CUSTOMER_ID], "0A1B");
        view.texts[IDC_URL] = "http://t.example.jp/?CI=[CI]";  // no sample form: no question of its own
        model.OnFormChanged();

        line.HangUp();  // the first reader is unplugged
        view.Click(model, IDC_WRITE);
        EXPECT_EQ(view.questions, std::vector<std::string>{
                                      "カスタマーID が 0A1B から 0C0D に変わりました。このリーダーで続けますか？"});
        if (goOn) {
            EXPECT_EQ(test::BlockWrites(line).size(), 64u);
            EXPECT_EQ(view.texts[IDC_CUSTOMER_ID], "0C0D");
            EXPECT_EQ(view.reader.Whole(), "リーダー: COM2 (/dev/ttyUSB1)");
        } else {
            EXPECT_TRUE(test::BlockWrites(line).empty());
            EXPECT_EQ(view.texts[IDC_CUSTOMER_ID], "");
            EXPECT_EQ(view.reader.Whole(), "リーダー未接続");
            EXPECT_FALSE(line.IsOpen());
            EXPECT_TRUE(model.Core().ReaderLost());
        }
    }
}

// The reader unplugged during a run is shown gone at once (in the large line
// too); the no-reader prompt asks, and once it is back the run goes on with
// the next card.
TEST(DialogModel, ARunWhoseReaderHangsUpAsksForItAndGoesOnWhenItIsBack) {
    RunDialog d(2);
    d.reader.onCardLaid = [&d, laid = d.reader.onCardLaid](const sim::CardId& id) {
        laid(id);
        if (id.back() != 2) return;
        d.line.HangUp();
        d.line.unplugged = true;
    };
    std::vector<Seen> atPrompt;
    d.view.answer = [&](const std::string&, Buttons buttons) {
        if (buttons != Buttons::RetryCancel) return Answer::Ok;
        atPrompt.push_back({d.view.outcome.text, d.view.reader.Whole(), d.view.texts[IDC_CUSTOMER_ID]});
        d.line.unplugged = false;  // plugged in again
        return Answer::Retry;
    };
    d.StopAfter(2);
    d.Press(IDC_WRITE);

    ASSERT_EQ(atPrompt.size(), 1u);
    EXPECT_EQ(atPrompt[0], (Seen{"リーダーとの接続が切れました（カスタマーID 1234）", kNoReaderStatus, ""}));
    EXPECT_EQ(d.view.outcome.text, "書き込み完了 0000000000000002");
    EXPECT_EQ(d.view.counter, "2 枚書き込み済み（失敗 0）　最後 0000000000000002");
    EXPECT_EQ(d.view.reader.Whole(), "リーダー: COM1 (/dev/ttyUSB0)");
    EXPECT_EQ(d.view.texts[IDC_CUSTOMER_ID], "1234");
    EXPECT_EQ(d.view.beeps, 1);
}

// A keyword confirmation that every row of a records file raises is asked
// once for the whole file, and its answer holds for each row.
TEST(DialogModel, ARecordsFilesKeywordConfirmationIsAskedOnce) {
    RunDialog d(3);
    const std::string file = d.logFolder + "-rows.csv";
    std::ofstream(file, std::ios::binary)
        << "url,popup\r\nhttp://t.example.jp/1?c=[CT],one\r\n"
           "http://t.example.jp/2?c=[CT],two\r\nhttp://t.example.jp/3?c=[CT],three\r\n";
    d.view.recordsFile = file;
    d.Press(ID_WRITE_RECORDS);
    ASSERT_EQ(d.view.boxes.size(), 1u);
    EXPECT_EQ(d.view.boxes[0].second, Buttons::OkCancel);
    EXPECT_NE(d.view.boxes[0].first.find("[CT]"), std::string::npos) << d.view.boxes[0].first;
    EXPECT_EQ(d.view.status, "連続書き込みを終えました（3 枚書き込み、失敗 0 回）");
    std::filesystem::remove(file);
}
