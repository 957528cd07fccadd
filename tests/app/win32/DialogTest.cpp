// The Win32 dialog under Wine: the windows that its in-memory templates
// make, against the resource table; the dialog over the simulated reader on a
// scripted line with virtual time; and the program's resources.
#include <gtest/gtest.h>
#include <cstdio>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/common/DialogResources.h"
#include "app/common/DialogTexts.h"
#include "app/common/SettingsKeys.h"
#include "app/common/StartValues.h"
#include "app/common/TextFit.h"
#include "app/win32/DialogTemplate.h"
#include "app/win32/SerialDlg.h"
#include "app/win32/UserSettings.h"
#include "ictag/Version.h"
#include "platform/win32/Utf16.h"
#include "reader/ReaderDiscovery.h"
#include "sim/SimReader.h"
#include "support/BlockWrites.h"
#include "support/BudgetCases.h"
#include "support/FakeLine.h"
#include "support/SimOnFakeLine.h"
#include "support/VirtualClock.h"

#include <commctrl.h>

using namespace ictag;

namespace {

// Handles nothing but WM_INITDIALOG, where TRUE lets the dialog manager give the focus to the
// first control that can take it. Everything else gets the default treatment, so a window made
// with this procedure shows what the template alone produces.
INT_PTR CALLBACK PlainDialog(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

std::wstring ClassName(HWND w) {
    wchar_t name[64] = {};
    // The buffer starts zeroed, so a failed call leaves an empty name, which then fails a
    // comparison instead of reading garbage.
    GetClassNameW(w, name, 64);
    return name;
}

// The resource table and the expected texts are UTF-8, so window text is converted before it is
// compared.
std::string Text(HWND w) { return Utf16ToUtf8(WindowText(w)); }

// As the dialog manager places a control: position and size are turned into
// pixels each on its own.
RECT PlaceInPixels(HWND dialog, const DialogRect& du) {
    // The rectangle's right and bottom carry the width and height, not edges, so that each is
    // rounded by itself. At 7 pixels to 4 units, x = 2 and w = 2 give 4 + 4 = 8 (3.5 rounds to 4
    // twice), while mapping the right edge 4 directly would give 7.
    RECT r{du.x, du.y, du.w, du.h};
    MapDialogRect(dialog, &r);
    return {r.left, r.top, r.left + r.right, r.top + r.bottom};
}

RECT PlaceOf(HWND control) {
    RECT r{};
    GetWindowRect(control, &r);
    // A RECT is two points in a row, hence the count 2. Going from the screen (null) to the
    // parent's client area puts the result in the same coordinates as PlaceInPixels, so the two
    // can be compared edge by edge.
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// The main template made into a window by the dialog manager, as is.
struct TemplateWindow {
    // The dialog manager creates the controls in template order, and GW_CHILD followed by
    // GW_HWNDNEXT walks them in that order, so byOrder[i] belongs to row i of the table. If the
    // creation fails, hwnd is null and byOrder stays empty; a test has to assert hwnd before it
    // uses either.
    TemplateWindow() {
        const DialogTemplate t = MainDialogTemplate();
        hwnd = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), t.Get(), nullptr, PlainDialog, 0);
        for (HWND c = GetWindow(hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) byOrder.push_back(c);
    }
    // The dialog is modeless and has no loop of its own that could end it, so it is destroyed
    // here, and its controls go with it.
    ~TemplateWindow() { DestroyWindow(hwnd); }
    HWND hwnd = nullptr;
    std::vector<HWND> byOrder;
};

}  // namespace

TEST(Win32DialogTemplate, EveryRowOfTheTableBecomesItsControl) {
    TemplateWindow w;
    ASSERT_NE(w.hwnd, nullptr);
    const auto rows = MainDialogControls();
    // Asserted, not merely expected: the loop below indexes both lists with the same i.
    ASSERT_EQ(w.byOrder.size(), rows.size());
    const auto classOf = [](ControlKind kind) -> std::wstring {
        switch (kind) {
            case ControlKind::Edit:
            case ControlKind::MultiLineEdit:
                return L"Edit";
            case ControlKind::ComboBox:
                return L"ComboBox";
            case ControlKind::Label:
                return L"Static";
            default:
                // Push buttons, check boxes and group boxes all share the window class Button and
                // differ in their style bits alone.
                return L"Button";
        }
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ControlResource& r = rows[i];
        HWND c = w.byOrder[i];
        SCOPED_TRACE("template position " + std::to_string(r.order));
        // Window class names are not case-sensitive, so the comparison ignores case.
        EXPECT_EQ(_wcsicmp(ClassName(c).c_str(), classOf(r.kind).c_str()), 0);
        EXPECT_EQ(GetDlgCtrlID(c), r.id);
        // A row without text holds a null pointer, which must not reach the comparison with a
        // std::string.
        if (r.text) {
            EXPECT_EQ(Text(c), r.text);
        }
        const RECT want = PlaceInPixels(w.hwnd, r.place);
        const RECT got = PlaceOf(c);
        EXPECT_EQ(got.left, want.left);
        EXPECT_EQ(got.top, want.top);
        EXPECT_EQ(got.right, want.right);
        // A combo box's height is that of its dropped-down list.
        if (r.kind != ControlKind::ComboBox) {
            EXPECT_EQ(got.bottom, want.bottom);
        }
        const LONG style = GetWindowLongW(c, GWL_STYLE);
        // The table marks departures from the usual state (hidden, disabled, no tab stop), while
        // Windows sets a bit for visible and for tab stop, hence the mixed signs here. The
        // control's own bits are read because IsWindowVisible would also depend on the parent.
        EXPECT_EQ((style & WS_VISIBLE) == 0, (r.style & kHidden) != 0);
        EXPECT_EQ((style & WS_DISABLED) != 0, (r.style & kDisabled) != 0);
        // A control is expected to be a tab stop unless its row says otherwise, except that
        // IDC_STATIC rows never are.
        EXPECT_EQ((style & WS_TABSTOP) != 0, r.id != IDC_STATIC && (r.style & kNoTabStop) == 0);
        // The bit of ES_READONLY, 0x0800, has other meanings in other window classes
        // (CBS_DISABLENOSCROLL in a combo box), so it is looked at for edits alone.
        if (r.kind == ControlKind::Edit) {
            EXPECT_EQ((style & ES_READONLY) != 0, (r.style & kReadOnly) != 0);
        }
    }
    RECT client{};
    GetClientRect(w.hwnd, &client);
    // The template's size is that of the client area; caption, frame and menu bar come on top. A
    // client rectangle starts at 0,0, so its right and bottom are already the width and height.
    const RECT size = PlaceInPixels(w.hwnd, {0, 0, kMainWidthDu, kMainHeightDu});
    EXPECT_EQ(client.right, size.right);
    EXPECT_EQ(client.bottom, size.bottom);
    EXPECT_EQ(Text(w.hwnd), kMainCaption);
}

TEST(Win32DialogTemplate, TabOrderFollowsTheTemplateAndSkipsWhatCannotTakeTheFocus) {
    TemplateWindow w;
    ASSERT_NE(w.hwnd, nullptr);
    // Disabled (the mail edits, the customer ID) and hidden controls are
    // skipped; the customer ID is no tab stop at all.
    const std::vector<int> want{IDC_URL,         IDC_POPUP, IDC_SEND_MAIL, IDC_VOLUME,
                                IDC_LED_PATTERN, IDC_WRITE, IDOK,          IDC_URL};
    // Starts on the URL and asks for the next stop seven times. The eighth entry of want is the
    // URL again, so the wrap from the last stop back to the first is checked as well.
    std::vector<int> got{IDC_URL};
    HWND at = GetDlgItem(w.hwnd, IDC_URL);
    for (std::size_t i = 1; i < want.size(); ++i) {
        at = GetNextDlgTabItem(w.hwnd, at, FALSE);
        got.push_back(GetDlgCtrlID(at));
    }
    EXPECT_EQ(got, want);
}

namespace {

// The dialog with the simulated reader at COM1 on a scripted line, every
// message box recorded and answered Cancel (OK for confirmations). `check`
// runs from the dialog's own message loop once discovery has ended, and ends
// the dialog when it returns.
struct DialogRun {
    // `device`: the port list's first entry, the device of COM1.
    explicit DialogRun(bool plugged = true, std::string device = "COM1") : device(std::move(device)) {
        line.failTest = false;  // no transcript: the simulated reader answers
        // Without this-> the name would mean the parameter, which the initialiser list has already
        // moved from.
        if (plugged) test::PlugIn(line, reader, this->device);
        // Recording instead of showing keeps a run from waiting for an operator. Messages are kept
        // in the order they came, and tests index them by it. A test that needs to look at the
        // dialog while a message is up replaces this handler with its own, and messages then stays
        // empty.
        dialog.SetMessageHandler([this](const std::string& text, Buttons buttons) {
            messages.emplace_back(text, buttons);
            return buttons == Buttons::OkCancel ? Answer::Ok : Answer::Cancel;
        });
    }

    int Run(std::function<void(HWND)> check) { return Run(std::vector<std::function<void(HWND)>>{std::move(check)}); }

    // Each step runs from the message loop once what the one before left
    // queued has been handled and no command runs; the last ends the dialog.
    int Run(std::vector<std::function<void(HWND)>> steps) {
        steps_ = std::move(steps);
        stepsRun = 0;
        // A timer procedure gets no pointer of the caller's, so the run is passed through this
        // static. It allows for one run at a time.
        current = this;
        // With no window given, the ticks go to the thread's queue, and whichever message loop is
        // running dispatches them to OnTimer. WM_TIMER is handed out after posted messages and
        // input, which is why a step sees the effects of what the step before left in the queue.
        SetTimer(nullptr, 0, 10, OnTimer);
        const int status = dialog.DoModal();
        // A dialog that ends before its last step, as after Cancel at the no-reader prompt, never
        // reaches KillTimer. A late tick then finds null here and returns, instead of touching a
        // finished run.
        current = nullptr;
        return status;
    }

    static void CALLBACK OnTimer(HWND, UINT, UINT_PTR timer, DWORD) {
        DialogRun* self = current;
        // A tick that comes too early is simply dropped, and the next one, about 10 ms later,
        // tries again. Too early means that the dialog has no window, that a command is running
        // (it pumps messages, so ticks arrive in the middle of it), or that a step is still on the
        // stack.
        if (!self || !self->dialog.Window() || self->dialog.Busy() || self->inStep_) return;
        HWND hwnd = self->dialog.Window();
        // With three steps, the first two ticks run one step each and return. The third runs the
        // last step, stepsRun becomes 3, and control falls through to the lines that end the
        // dialog. An empty list goes there on the first tick.
        if (self->stepsRun < self->steps_.size()) {
            self->inStep_ = true;  // a step may open a box of its own, whose loop runs this timer too
            // An empty function is a valid step: it does nothing but wait for one more tick, and
            // so gives queued input time to be handled before the dialog ends.
            if (self->steps_[self->stepsRun]) self->steps_[self->stepsRun](hwnd);
            self->inStep_ = false;
            // Counted after the step has returned, so stepsRun equal to the number of steps means
            // that they all ran to their end.
            ++self->stepsRun;
            if (self->stepsRun < self->steps_.size()) return;
        }
        KillTimer(nullptr, timer);
        // Posted, not sent, so that this callback has returned before the dialog begins to close.
        PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    }

    // Counted from what went over the line, not from what the dialog says about it, so it shows
    // writes the dialog does not report as well as writes it wrongly claims.
    int BlockWrites() const { return static_cast<int>(test::BlockWrites(line).size()); }

    static inline DialogRun* current = nullptr;
    // The order of these members matters: they are built from top to bottom. The dialog's
    // initialiser uses device, line and clock, and the line's uses clock, so those have to come
    // first; on the way out the dialog is destroyed before them.
    std::string device;
    test::VirtualClock clock;
    test::FakeLine line{clock};
    sim::SimReader reader;
    CSerialDlg dialog{GetModuleHandleW(nullptr), line, {device}, &clock};
    std::vector<std::pair<std::string, Buttons>> messages;
    std::vector<std::function<void(HWND)>> steps_;
    std::size_t stepsRun = 0;
    bool inStep_ = false;
};

// A key as the operator presses it on the control that has the focus: posted,
// so that the dialog manager sees it in the dialog's message loop.
void PressKey(HWND hwnd, int id, WPARAM key) {
    HWND control = GetDlgItem(hwnd, id);
    if (HWND inner = GetWindow(control, GW_CHILD)) control = inner;  // a combo box's edit field
    // With TRUE as last argument, the first is the handle of the control to focus. Unlike a bare
    // SetFocus, this message also lets the dialog manager keep its default button in step.
    SendMessageW(hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
    // The last argument describes the key stroke: 1 is a repeat count of one. In 0xC0000001 for
    // the release, the two top bits add that the key was down before and is now going up.
    PostMessageW(control, WM_KEYDOWN, key, 1);
    PostMessageW(control, WM_KEYUP, key, 0xC0000001);
}

// A click with the left button in the middle of the control, as the mouse
// makes it: it waits in the input queue until the thread reads it.
void Click(HWND hwnd, int id) {
    RECT r{};
    // Screen coordinates, as SetCursorPos wants them: a button from 100 to 180 is clicked at x =
    // 140.
    GetWindowRect(GetDlgItem(hwnd, id), &r);
    SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    INPUT input[2] = {};
    input[0].type = input[1].type = INPUT_MOUSE;
    input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    // The events carry no position and no move flag, so the click lands wherever the cursor is,
    // which was set just above. The button therefore has to be on the screen and uncovered at its
    // middle.
    SendInput(2, input, sizeof(INPUT));
}

}  // namespace

TEST(Win32Dialog, StartsWithTheStartValuesAndFindsTheReader) {
    DialogRun run;
    std::string customerId;
    std::vector<std::string> texts;
    std::vector<int> selections;
    std::vector<bool> mailEnabled;
    // The step only collects values, and the checks follow once the dialog has closed. Tests in
    // this file mostly keep to this: a failing ASSERT inside a step would leave just that step,
    // not the test.
    const int status = run.Run([&](HWND hwnd) {
        customerId = Text(GetDlgItem(hwnd, IDC_CUSTOMER_ID));
        for (const StartText& s : StartTexts()) {
            // Left out and compared on its own below, because by now the field holds what the
            // reader sent and not the start value.
            if (s.id != IDC_CUSTOMER_ID) texts.push_back(Text(GetDlgItem(hwnd, s.id)));
        }
        for (const ComboStart& c : ComboStarts()) {
            selections.push_back(static_cast<int>(SendDlgItemMessageW(hwnd, c.id, CB_GETCURSEL, 0, 0)));
        }
        mailEnabled.push_back(IsWindowEnabled(GetDlgItem(hwnd, IDC_MAIL_TO)) != FALSE);
        // A click toggles the check box. The three samples, taken before, after one click and
        // after two, must read false, true, false; each looks at a different mail edit.
        SendDlgItemMessageW(hwnd, IDC_SEND_MAIL, BM_CLICK, 0, 0);
        mailEnabled.push_back(IsWindowEnabled(GetDlgItem(hwnd, IDC_MAIL_BODY)) != FALSE);
        SendDlgItemMessageW(hwnd, IDC_SEND_MAIL, BM_CLICK, 0, 0);
        mailEnabled.push_back(IsWindowEnabled(GetDlgItem(hwnd, IDC_MAIL_TITLE)) != FALSE);
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(run.messages.empty());
    EXPECT_EQ(customerId, "1234");
    std::vector<std::string> wantTexts;
    for (const StartText& s : StartTexts()) {
        if (s.id != IDC_CUSTOMER_ID) wantTexts.push_back(s.text);
    }
    EXPECT_EQ(texts, wantTexts);
    EXPECT_EQ(selections, (std::vector<int>{3, 0, 3}));
    EXPECT_EQ(mailEnabled, (std::vector<bool>{false, true, false}));
    EXPECT_FALSE(run.line.IsOpen());  // the exit closed the port
}

namespace {

// The form remembered per user, in the test prefix's registry.
// Both remembered forms: the last written one and the one typed at close.
void ForgetLastForm() {
    // Removes the key with everything under it. The result is ignored because a key that does not
    // exist is the state wanted anyway.
    RegDeleteTreeW(HKEY_CURRENT_USER, UserSettingsPath(kLastFormGroup).c_str());
    RegDeleteTreeW(HKEY_CURRENT_USER, UserSettingsPath(kDraftFormGroup).c_str());
}

}  // namespace

TEST(Win32Dialog, MenuBarAndSystemMenuComeFromTheResources) {
    // Has to come before the dialog opens: a form left in the registry would enable the load
    // commands, which are expected greyed below.
    ForgetLastForm();
    DialogRun run;
    std::vector<std::string> items;
    std::vector<bool> greyed;
    std::string aboutItem;
    UINT aboutId = 0;
    bool separatorBefore = false;
    run.Run([&](HWND hwnd) {
        // Each popup's items, a submenu's name followed by its own items.
        std::function<void(HMENU)> walk = [&](HMENU popup) {
            for (int i = 0; i < GetMenuItemCount(popup); ++i) {
                wchar_t text[64] = {};
                GetMenuStringW(popup, static_cast<UINT>(i), text, 64, MF_BYPOSITION);
                const UINT state = GetMenuState(popup, static_cast<UINT>(i), MF_BYPOSITION);
                items.push_back(Utf16ToUtf8(text));
                // Separators are never counted as greyed, whatever their state bits say, to match
                // the expected list, where a row without text gives false.
                greyed.push_back((state & MF_SEPARATOR) == 0 && (state & MF_GRAYED) != 0);
                if (HMENU sub = GetSubMenu(popup, i)) walk(sub);
            }
        };
        HMENU bar = GetMenu(hwnd);
        for (int m = 0; m < GetMenuItemCount(bar); ++m) walk(GetSubMenu(bar, m));
        // FALSE returns the window's own copy of the system menu with its additions; TRUE would
        // reset it and lose the about item.
        HMENU system = GetSystemMenu(hwnd, FALSE);
        const int last = GetMenuItemCount(system) - 1;
        wchar_t text[64] = {};
        GetMenuStringW(system, static_cast<UINT>(last), text, 64, MF_BYPOSITION);
        aboutItem = Utf16ToUtf8(text);
        aboutId = GetMenuItemID(system, last);
        separatorBefore = (GetMenuState(system, static_cast<UINT>(last - 1), MF_BYPOSITION) & MF_SEPARATOR) != 0;
    });
    std::vector<std::string> wantItems;
    std::vector<bool> wantGreyed;
    const char* submenu = nullptr;
    for (const MenuItemResource& item : MainMenu()) {
        // The table is flat and repeats the submenu's name on each of its rows, while the walk
        // above meets the name once. So the name is added when it differs from the row before:
        // rows with A, A and none give the heading A once, then both items, then the plain one.
        if (item.submenu && (!submenu || std::string(submenu) != item.submenu)) {
            wantItems.push_back(item.submenu);
            wantGreyed.push_back(false);
        }
        submenu = item.submenu;
        // A separator has no text in the table, and Windows reports an empty string for it.
        wantItems.push_back(item.text ? item.text : "");
        // Nothing to load yet.
        wantGreyed.push_back(
            item.text && (!item.enabled || item.command == ID_LOAD_LAST_FORM || item.command == ID_LOAD_DRAFT_FORM));
    }
    EXPECT_EQ(items, wantItems);
    EXPECT_EQ(greyed, wantGreyed);
    EXPECT_EQ(aboutItem, kAboutMenuString);
    EXPECT_EQ(aboutId, static_cast<UINT>(IDM_ABOUTBOX));
    EXPECT_TRUE(separatorBefore);
}

TEST(Win32Dialog, TypedComboTextCountsAsNoSelectionUntilAnItemIsPicked) {
    DialogRun run;
    std::vector<int> indices;
    run.Run([&](HWND hwnd) {
        HWND combo = GetDlgItem(hwnd, IDC_VOLUME);
        HWND edit = GetWindow(combo, GW_CHILD);
        indices.push_back(run.dialog.Model().GetComboIndex(IDC_VOLUME));
        // An item's own text typed into the edit field (the list follows
        // typed text to the item it matches).
        SendMessageW(edit, EM_SETSEL, 0, -1);
        SendMessageW(edit, WM_CHAR, L'\u5c0f', 0);  // 小, item 1
        indices.push_back(run.dialog.Model().GetComboIndex(IDC_VOLUME));
        SendMessageW(combo, CB_SETCURSEL, 1, 0);  // picked from the list
        // CB_SETCURSEL does not notify the parent, unlike a choice made by the operator, so the
        // notification is sent by hand; without it the dialog would not learn of the selection.
        SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDC_VOLUME, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
        indices.push_back(run.dialog.Model().GetComboIndex(IDC_VOLUME));
    });
    EXPECT_EQ(indices, (std::vector<int>{3, -1, 1}));
}

TEST(Win32Dialog, WriteSendsAllBlocksAndShowsNoMessage) {
    DialogRun run;
    // The click is sent, so the write has run to its end when the call returns, and the blocks can
    // be counted right after Run.
    run.Run([&](HWND hwnd) { SendDlgItemMessageW(hwnd, IDC_WRITE, BM_CLICK, 0, 0); });
    EXPECT_EQ(run.BlockWrites(), kTagBlockCount);
    // The form still holds the start values, so the question about the sample form may come up.
    // OK/Cancel questions are let through here; a message with other buttons fails the test.
    for (const auto& m : run.messages) EXPECT_EQ(m.second, Buttons::OkCancel) << m.first;
}

TEST(Win32Dialog, EnterInAnyEditLeavesTheDialogOpen) {
    DialogRun run;
    std::vector<std::function<void(HWND)>> steps{
        [](HWND hwnd) { SendDlgItemMessageW(hwnd, IDC_SEND_MAIL, BM_CLICK, 0, 0); }};
    const int ids[] = {IDC_URL,       IDC_POPUP,     IDC_MAIL_TO, IDC_MAIL_CC,    IDC_MAIL_TITLE,
                       IDC_MAIL_BODY, IDC_SEND_MAIL, IDC_VOLUME,  IDC_SOUND_TYPE, IDC_LED_PATTERN};
    // The ID is captured by value because the steps run long after this loop has ended.
    for (int id : ids) steps.push_back([id](HWND hwnd) { PressKey(hwnd, id, VK_RETURN); });
    std::string url;
    steps.push_back([&](HWND hwnd) { url = Text(GetDlgItem(hwnd, IDC_URL)); });
    EXPECT_EQ(run.Run(steps), 0);
    // Twelve steps: one that turns the mail edits on so that they can take the focus, ten key
    // presses, and one that reads the URL. Had an Enter closed the dialog, the steps after it
    // would be missing from the count.
    EXPECT_EQ(run.stepsRun, steps.size());  // no Enter ended the dialog
    EXPECT_EQ(url, StartTexts()[0].text);   // the form is still there
    EXPECT_EQ(run.BlockWrites(), 0);
}

TEST(Win32Dialog, ClicksQueuedDuringAWriteAreDroppedNotReplayed) {
    DialogRun run;
    bool enabledAfter = false;
    run.Run({[&](HWND hwnd) {
                 // This click waits in the input queue while the next line runs a whole write.
                 // Were it replayed afterwards, a second write would follow and the count below
                 // would be twice kTagBlockCount.
                 Click(hwnd, IDC_WRITE);
                 SendDlgItemMessageW(hwnd, IDC_WRITE, BM_CLICK, 0, 0);
             },
             [&](HWND hwnd) { enabledAfter = IsWindowEnabled(GetDlgItem(hwnd, IDC_WRITE)) != FALSE; }});
    EXPECT_EQ(run.BlockWrites(), kTagBlockCount);
    EXPECT_TRUE(enabledAfter);
}

// In a continuous run 停止 still takes its click, which the pump turns into
// its command while the rest of the input is dropped: the card under way is
// written whole and the run ends.
TEST(Win32Dialog, ARunsStopButtonTakesItsClick) {
    DialogRun run;
    // Three cards are on offer, so a stop that had no effect would show as more blocks than one
    // card has.
    run.reader.PlayStack(sim::SimReader::NumberedCards(3));
    int writes = 0;
    HWND window = nullptr;
    std::wstring labelMeanwhile;
    run.reader.onWrite = [&](const std::uint8_t*) {
        // The hook is called from inside the write, at the fifth block of the first card. That is
        // where the stop button's label can be read and the click made while the run is under way.
        if (++writes == 5) {
            wchar_t label[32] = L"";
            GetDlgItemTextW(window, IDC_WRITE, label, 32);
            labelMeanwhile = label;
            Click(window, IDC_WRITE);
        }
        return true;
    };
    std::string status, label;
    run.Run({[&](HWND hwnd) {
                 // Stored before the run starts, because the hook uses it during the click two
                 // lines down.
                 window = hwnd;
                 SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(ID_CONTINUOUS_WRITE, 0), 0);
                 SendDlgItemMessageW(hwnd, IDC_WRITE, BM_CLICK, 0, 0);
             },
             [&](HWND hwnd) {
                 status = run.dialog.StatusText(0);
                 label = Text(GetDlgItem(hwnd, IDC_WRITE));
                 SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(ID_CONTINUOUS_WRITE, 0), 0);  // off again
             }});
    EXPECT_EQ(labelMeanwhile, L"停止");
    EXPECT_EQ(run.BlockWrites(), kTagBlockCount);  // one card, whole
    // rfind with start position 0 can match at the very beginning only, so this asks whether the
    // status starts with the text; what follows it is left open.
    EXPECT_EQ(status.rfind("連続書き込みを停止しました", 0), 0u) << status;
    EXPECT_EQ(label, "書き込み");
}

// The close box and Alt+F4 during a run are Escape: the first stops the run
// after the card (the button says the stop is pending), and the dialog stays.
TEST(Win32Dialog, TheCloseBoxDuringARunStopsItAfterTheCardAndTheDialogStays) {
    for (const char* way : {"close box", "Alt+F4"}) {
        SCOPED_TRACE(way);
        DialogRun run;
        run.reader.PlayStack(sim::SimReader::NumberedCards(3));
        int writes = 0;
        HWND window = nullptr;
        std::wstring labelAfter;
        run.reader.onWrite = [&](const std::uint8_t*) {
            ++writes;
            if (writes == 5) {
                if (std::string(way) == "close box") {
                    // Posted, so it waits until the run itself reads its messages, just as a real
                    // press on the close box would.
                    PostMessageW(window, WM_NCLBUTTONDOWN, HTCLOSE, 0);
                } else {
                    // Bit 29 says that Alt is held down, which is what makes F4 the command to
                    // close the window.
                    PostMessageW(window, WM_SYSKEYDOWN, VK_F4, 1 << 29);
                }
            }
            // Fifteen blocks after the key or click. The run has had time to read the message, and
            // the card is still being written, so the label shows the pending stop and not the
            // finished one.
            if (writes == 20) labelAfter = WindowText(GetDlgItem(window, IDC_WRITE));
            return true;
        };
        std::string status;
        bool open = false;
        run.Run({[&](HWND hwnd) {
                     window = hwnd;
                     SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(ID_CONTINUOUS_WRITE, 0), 0);
                     SendDlgItemMessageW(hwnd, IDC_WRITE, BM_CLICK, 0, 0);
                 },
                 [&](HWND hwnd) {
                     open = IsWindow(hwnd) != FALSE;
                     status = run.dialog.StatusText(0);
                     SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(ID_CONTINUOUS_WRITE, 0), 0);  // off again
                 }});
        EXPECT_EQ(labelAfter, L"停止待ち…");
        EXPECT_EQ(run.BlockWrites(), kTagBlockCount);  // one card, whole
        EXPECT_TRUE(open);
        EXPECT_EQ(status.rfind("連続書き込みを停止しました", 0), 0u) << status;
    }
}

TEST(Win32Dialog, WhileACommandRunsItsButtonsAreDisabledAndTheStatusLineNamesTheOpenBox) {
    DialogRun run;
    std::vector<bool> enabledAtMessage;
    std::vector<std::string> statusAtMessage;
    // Replaces the recording handler of DialogRun. It is called while the command waits for its
    // answer, the one moment at which the disabled button and the status line of an open box can
    // be sampled.
    run.dialog.SetMessageHandler([&](const std::string&, Buttons buttons) {
        HWND hwnd = run.dialog.Window();
        enabledAtMessage.push_back(IsWindowEnabled(GetDlgItem(hwnd, IDC_WRITE)) != FALSE);
        statusAtMessage.push_back(run.dialog.StatusText(0));
        return buttons == Buttons::OkCancel ? Answer::Ok : Answer::Cancel;
    });
    std::vector<bool> enabledAfter;
    const auto after = [&](HWND hwnd) {
        enabledAfter.push_back(IsWindowEnabled(GetDlgItem(hwnd, IDC_WRITE)) != FALSE);
    };
    run.Run({[](HWND hwnd) {
                 SetDlgItemTextW(hwnd, IDC_URL, L"");  // refused: the URL is empty
                 SendDlgItemMessageW(hwnd, IDC_WRITE, BM_CLICK, 0, 0);
             },
             after,
             [&](HWND hwnd) {
                 run.reader.Config().cardPresent = false;  // the card poll finds none: Cancel
                 // The first step emptied the URL. Without a new one the write would be refused
                 // for that reason again and would never get as far as looking for a card.
                 SetDlgItemTextW(hwnd, IDC_URL, L"http://example.jp/");
                 SendDlgItemMessageW(hwnd, IDC_WRITE, BM_CLICK, 0, 0);
             },
             after});
    // Two entries also show that each of the two attempts raised exactly one message.
    EXPECT_EQ(enabledAtMessage, (std::vector<bool>{false, false}));
    // The status line tells what the box is about, not the state before.
    EXPECT_EQ(statusAtMessage, (std::vector<std::string>{"書き込みは行われませんでした", "ICカードが見つかりません"}));
    EXPECT_EQ(enabledAfter, (std::vector<bool>{true, true}));
}

namespace {

// Text typed into a control character by character, replacing what it held.
void Type(HWND hwnd, int id, const std::wstring& text) {
    HWND control = GetDlgItem(hwnd, id);
    // In a combo box the text belongs to the edit field inside it; a plain edit has no child and
    // is used as it is.
    if (HWND inner = GetWindow(control, GW_CHILD)) control = inner;
    SendMessageW(control, EM_SETSEL, 0, -1);
    // Clears the selection on its own, so that an empty text still leaves the field empty.
    SendMessageW(control, WM_CLEAR, 0, 0);
    for (wchar_t c : text) SendMessageW(control, WM_CHAR, c, 1);
}

COLORREF TextColourOf(HWND hwnd, HWND control) {
    HDC dc = CreateCompatibleDC(nullptr);
    // An unlikely colour as a marker: if the dialog does not set one, it comes back unchanged and
    // matches neither of the colours a test expects. The colour is read from the device context,
    // so the brush returned by the message is not needed.
    SetTextColor(dc, RGB(1, 2, 3));
    SendMessageW(hwnd, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control));
    const COLORREF colour = GetTextColor(dc);
    DeleteDC(dc);
    return colour;
}

// The form's texts whose edits the dialog paints on the error colour.
std::set<int> MarkedFields(HWND hwnd) {
    std::set<int> marked;
    HDC dc = CreateCompatibleDC(nullptr);
    for (const FormKey& k : kLastFormTextKeys) {
        // Set again for each field because they share one device context. Otherwise the error
        // colour of one field would still be there for the next, which would then count as marked.
        SetBkColor(dc, RGB(1, 2, 3));
        SendMessageW(hwnd, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc),
                     reinterpret_cast<LPARAM>(GetDlgItem(hwnd, k.id)));
        if (GetBkColor(dc) == RGB(0xFF, 0xE0, 0xE0)) marked.insert(k.id);
    }
    DeleteDC(dc);
    return marked;
}

}  // namespace

TEST(Win32Dialog, ByteBudgetFollowsTheTypedForm) {
    const auto& cases = test::BudgetCases();
    struct Seen {
        std::string text, tip;
        bool fails;
        COLORREF colour;
        std::set<int> marked;
    };
    std::vector<Seen> seen;
    DialogRun run;
    std::vector<std::function<void(HWND)>> steps;
    for (const test::BudgetCase& c : cases) {
        // Capturing c by reference holds here, since it refers to an element of the case table,
        // and that table lives until the test ends.
        steps.push_back([&](HWND hwnd) {
            // One dialog serves all the cases, so each begins by putting the start texts back;
            // otherwise it would inherit what the case before typed.
            for (const StartText& s : StartTexts()) {
                if (s.id != IDC_CUSTOMER_ID && s.id != IDC_UID_TEXT)
                    SetDlgItemTextW(hwnd, s.id, Utf8ToUtf16(s.text).c_str());
            }
            // The box is clicked only when it differs from what the case wants, because a click
            // toggles it: with the mail already on and wanted on, a click would turn it off.
            if (run.dialog.Model().GetCheckState(IDC_SEND_MAIL) != (c.mail ? 1 : 0)) {
                SendDlgItemMessageW(hwnd, IDC_SEND_MAIL, BM_CLICK, 0, 0);
            }
            // A case whose control is 0 types nothing and tests the start form with the mail on or
            // off.
            if (c.control) Type(hwnd, c.control, Utf8ToUtf16(c.typed));
            HWND budget = run.dialog.BudgetLabel();
            // Read in the same step as the typing, without a return to the message loop, so the
            // budget has to be brought up to date by the edits' own notifications.
            seen.push_back({Text(budget), run.dialog.ToolTipOf(budget), run.dialog.BudgetFails(),
                            TextColourOf(hwnd, budget), MarkedFields(hwnd)});
        });
    }
    run.Run(steps);
    ASSERT_EQ(seen.size(), cases.size());
    for (std::size_t i = 0; i < seen.size(); ++i) {
        const test::BudgetCase& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(seen[i].text, c.shown);
        // The case's failing text doubles as its flag: empty means that the form fits. The tooltip
        // is compared only when it does not.
        EXPECT_EQ(seen[i].fails, !c.failing.empty());
        EXPECT_EQ(seen[i].marked, std::set<int>(c.marked.begin(), c.marked.end()));
        if (!c.failing.empty()) {
            EXPECT_EQ(seen[i].tip, c.failing);
            EXPECT_EQ(seen[i].colour, RGB(0xCC, 0, 0));
        } else {
            EXPECT_EQ(seen[i].colour, GetSysColor(COLOR_WINDOWTEXT));
        }
    }
}

TEST(Win32Dialog, CtrlEnterWritesAndTheButtonsTooltipSaysSo) {
    DialogRun run;
    std::string tip;
    run.Run({[&](HWND hwnd) {
                 tip = run.dialog.ToolTipOf(GetDlgItem(hwnd, IDC_WRITE));
                 // The focus goes to an edit on purpose: Enter alone does nothing there, so a
                 // write can only come from the combination.
                 SendMessageW(hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(hwnd, IDC_POPUP)), TRUE);
                 INPUT keys[4] = {};
                 const WORD vk[4] = {VK_CONTROL, VK_RETURN, VK_RETURN, VK_CONTROL};
                 for (int i = 0; i < 4; ++i) {
                     keys[i].type = INPUT_KEYBOARD;
                     keys[i].ki.wVk = vk[i];
                     // The first two entries press Ctrl and then Enter, the last two release Enter
                     // and then Ctrl, so that Ctrl is down for the whole of the Enter stroke.
                     keys[i].ki.dwFlags = i >= 2 ? KEYEVENTF_KEYUP : 0;
                 }
                 // The keys wait in the input queue until the step has returned. The empty step
                 // after this one keeps the dialog open until they have been handled.
                 SendInput(4, keys, sizeof(INPUT));
             },
             nullptr});
    EXPECT_EQ(tip, "書き込み (Ctrl+Enter)");
    EXPECT_EQ(run.BlockWrites(), kTagBlockCount);
}

TEST(Win32Dialog, TheFormOfTheLastWriteIsRememberedAndLoadedAndTheStartValuesRestored) {
    ForgetLastForm();
    DialogRun run;
    const auto menuEnabled = [](HWND hwnd) {
        // MF_BYCOMMAND also searches the submenus. For an item that does not exist the state comes
        // back with all bits set, so it counts as greyed.
        return (GetMenuState(GetMenu(hwnd), ID_LOAD_LAST_FORM, MF_BYCOMMAND) & MF_GRAYED) == 0;
    };
    const auto command = [](HWND hwnd, int id) { SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(id, 0), 0); };
    struct Form {
        std::string url, popup, title, led;
        int volume, ledIndex, mail;
        bool mailEnabled;
    };
    const auto formOf = [&](HWND hwnd) {
        return Form{Text(GetDlgItem(hwnd, IDC_URL)),
                    Text(GetDlgItem(hwnd, IDC_POPUP)),
                    Text(GetDlgItem(hwnd, IDC_MAIL_TITLE)),
                    Text(GetDlgItem(hwnd, IDC_LED_PATTERN)),
                    run.dialog.Model().GetComboIndex(IDC_VOLUME),
                    run.dialog.Model().GetComboIndex(IDC_LED_PATTERN),
                    run.dialog.Model().GetCheckState(IDC_SEND_MAIL),
                    IsWindowEnabled(GetDlgItem(hwnd, IDC_MAIL_TO)) != FALSE};
    };
    std::vector<bool> enabled;
    Form written{}, reset{}, loaded{};
    std::string idBeforeReset, idAfterReset;
    run.Run({[&](HWND hwnd) {
                 enabled.push_back(menuEnabled(hwnd));
                 command(hwnd, ID_LOAD_LAST_FORM);  // nothing saved: nothing happens
                 Type(hwnd, IDC_URL, L"http://example.jp/?c=[CI]");
                 Type(hwnd, IDC_POPUP, L"前回の形");
                 SendDlgItemMessageW(hwnd, IDC_SEND_MAIL, BM_CLICK, 0, 0);
                 Type(hwnd, IDC_MAIL_TITLE, L"題名");
                 SendDlgItemMessageW(hwnd, IDC_VOLUME, CB_SETCURSEL, 1, 0);
                 SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDC_VOLUME, CBN_SELCHANGE),
                              reinterpret_cast<LPARAM>(GetDlgItem(hwnd, IDC_VOLUME)));
                 // Typed text is no selection from the list: the index becomes -1, and the text
                 // itself has to be remembered for the form to come back whole.
                 Type(hwnd, IDC_LED_PATTERN, L"点滅");
                 written = formOf(hwnd);
                 SendDlgItemMessageW(hwnd, IDC_WRITE, BM_CLICK, 0, 0);
             },
             [&](HWND hwnd) {
                 enabled.push_back(menuEnabled(hwnd));
                 idBeforeReset = Text(GetDlgItem(hwnd, IDC_CUSTOMER_ID));
                 // The reset comes between the write and the load, so that what is read after the
                 // load cannot be left over from the typing.
                 command(hwnd, ID_RESET_FORM);
                 reset = formOf(hwnd);
                 idAfterReset = Text(GetDlgItem(hwnd, IDC_CUSTOMER_ID));
                 command(hwnd, ID_LOAD_LAST_FORM);
                 loaded = formOf(hwnd);
             }});
    EXPECT_EQ(run.BlockWrites(), kTagBlockCount);
    EXPECT_EQ(enabled, (std::vector<bool>{false, true}));
    EXPECT_EQ(written.volume, 1);
    EXPECT_EQ(written.ledIndex, -1);
    EXPECT_EQ(written.mail, 1);
    // The same checks run on both forms. Those on the written one show that the typing took
    // effect, so that agreement with the loaded one means something.
    for (const Form* f : {&written, &loaded}) {
        SCOPED_TRACE(f == &written ? "written" : "loaded");
        EXPECT_EQ(f->url, "http://example.jp/?c=[CI]");
        EXPECT_EQ(f->popup, "前回の形");
        EXPECT_EQ(f->title, "題名");
        EXPECT_EQ(f->led, "点滅");
        EXPECT_EQ(f->volume, 1);
        EXPECT_EQ(f->ledIndex, -1);
        EXPECT_EQ(f->mail, 1);
        EXPECT_TRUE(f->mailEnabled);
    }
    EXPECT_EQ(reset.url, StartTexts()[0].text);
    EXPECT_EQ(reset.popup, StartTexts()[1].text);
    EXPECT_EQ(reset.volume, 3);
    EXPECT_EQ(reset.ledIndex, 3);
    EXPECT_EQ(reset.mail, 0);
    EXPECT_FALSE(reset.mailEnabled);
    // The reader's customer ID is no part of the form: the reset keeps it.
    EXPECT_FALSE(idBeforeReset.empty());
    EXPECT_EQ(idAfterReset, idBeforeReset);
    // Where it is kept, as QSettings keeps it on Windows.
    const SettingsGroup kept(kLastFormGroup, false);
    EXPECT_EQ(kept.Text("popup"), "前回の形");
    EXPECT_EQ(kept.Number("volume", 7), 1);
    EXPECT_EQ(kept.Text("ledPatternText"), "点滅");
    EXPECT_EQ(kept.Text("mail"), "true");
    // Leaves no remembered form behind for tests that expect the load commands greyed.
    ForgetLastForm();
}

TEST(Win32Dialog, LabelsKeepTheirMarginsLineUpAndSitCentredOnTheirControls) {
    DialogRun run;
    const auto rows = MainDialogControls();
    std::vector<RECT> places;
    std::vector<bool> visible, centred;
    int margin = 0;
    RECT client{};
    run.Run([&](HWND hwnd) {
        // Dialog units depend on the dialog's font, so the margin can be turned into pixels only
        // while the window exists.
        margin = DuToPixelsX(hwnd, kTextMarginDu);
        GetClientRect(hwnd, &client);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            HWND c = run.dialog.ControlAt(i);
            // Stopping short leaves places smaller than rows, which the assertion after the run
            // reports before anything is indexed.
            if (!c) break;
            places.push_back(PlaceOf(c));
            visible.push_back(IsWindowVisible(c) != FALSE);
            centred.push_back((GetWindowLongW(c, GWL_STYLE) & SS_CENTERIMAGE) != 0);
        }
    });
    ASSERT_EQ(places.size(), rows.size());
    const auto isText = [&](std::size_t i) {
        return rows[i].kind == ControlKind::Label || rows[i].kind == ControlKind::CheckBox;
    };
    const auto indexOf = [&](const char* text) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].text && std::string(rows[i].text) == text) return i;
        }
        // The row count stands for not found; the callers assert that the index is below it before
        // they use it.
        return rows.size();
    };
    const auto indexOfId = [&](int id) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].id == id) return i;
        }
        return rows.size();
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!IsLaidOutText(rows[i]) || !visible[i]) continue;
        SCOPED_TRACE(rows[i].text);
        const RECT& t = places[i];
        EXPECT_GE(t.left, margin);
        EXPECT_LE(t.right, client.right - margin);
        for (std::size_t j = 0; j < rows.size(); ++j) {
            // Left to compare with are the fields and buttons. Group boxes are skipped because
            // they are drawn around other controls and overlap them by design.
            if (isText(j) || !visible[j] || rows[j].kind == ControlKind::GroupBox) continue;
            const RECT& o = places[j];
            // Touching edges do not count as sharing a row: a label from 10 to 20 and a control
            // from 20 to 30 are one above the other.
            if (t.top >= o.bottom || o.top >= t.bottom) continue;  // not on its row
            // A margin from the control beside it, and never under it.
            EXPECT_TRUE(t.right + margin <= o.left || o.right + margin <= t.left) << "row " << rows[j].order;
        }
        // Labels the table puts at the same x line up.
        for (std::size_t j = 0; j < rows.size(); ++j) {
            const bool leftLabel = [&](std::size_t k) {
                return rows[k].kind == ControlKind::Label && visible[k] && !(rows[k].style & kAlignRight);
            }(j);
            // Right-aligned labels are left out, since their left edge moves with the length of
            // their text.
            if (rows[i].kind == ControlKind::Label && !(rows[i].style & kAlignRight) && leftLabel &&
                rows[j].place.x == rows[i].place.x) {
                EXPECT_EQ(places[j].left, t.left) << rows[j].text;
            }
        }
    }
    // Centred down the control each belongs to.
    const std::pair<const char*, int> owners[] = {{"音量", IDC_VOLUME},
                                                  {"LED点灯パターン", IDC_LED_PATTERN},
                                                  {"CUSTOMER ID", IDC_CUSTOMER_ID},
                                                  {"ポップアップ：", IDC_POPUP}};
    for (const auto& [text, id] : owners) {
        SCOPED_TRACE(text);
        const std::size_t label = indexOf(text), control = indexOfId(id);
        ASSERT_LT(label, rows.size());
        ASSERT_LT(control, rows.size());
        // This style centres the text within the label. Without it the two rectangles could agree
        // while the text still sat at the top.
        EXPECT_TRUE(centred[label]);
        // Top plus bottom is twice the middle, so nothing has to be halved and a difference of 1
        // is half a pixel: 10 to 19 gives 29 and 8 to 22 gives 30, which passes.
        EXPECT_NEAR(places[label].top + places[label].bottom, places[control].top + places[control].bottom, 1);
    }
}

// A device path too long for the status line gives way in its middle, after
// a write has given the outcome and the counter their room; the COM number
// stays, and the part's tooltip has the whole text.
TEST(Win32Dialog, ALongDevicePathIsShortenedInTheStatusLineAndWholeInItsTooltip) {
    const std::string device = "/run/user/1000/ictag-reader-sim/a-rather-long-directory-name/reader-pty-0";
    RegDeleteTreeW(HKEY_CURRENT_USER, UserSettingsPath(kVerifySettingGroup).c_str());  // verify off
    DialogRun run(true, device);
    std::string shown, tip, counter;
    int need = 0, room = 0;
    run.Run([&](HWND hwnd) {
        SendDlgItemMessageW(hwnd, IDC_WRITE, BM_CLICK, 0, 0);
        // The second row: the counter, then the reader.
        HWND bar = run.dialog.StatusBar(1);
        const int parts = static_cast<int>(SendMessageW(bar, SB_GETPARTS, 0, 0));
        // StatusText numbers the parts of both bars in one series, the upper bar's first. With one
        // part above and two below, the counter is number 1 and the reader number 2.
        const int before = static_cast<int>(SendMessageW(run.dialog.StatusBar(0), SB_GETPARTS, 0, 0));
        shown = run.dialog.StatusText(before + parts - 1);
        counter = run.dialog.StatusText(before + parts - 2);
        wchar_t text[256] = {};
        // The low word names the part, the high word gives the size of the buffer in characters.
        SendMessageW(bar, SB_GETTIPTEXTW, MAKEWPARAM(parts - 1, 256), reinterpret_cast<LPARAM>(text));
        tip = Utf16ToUtf8(text);
        RECT part{};
        SendMessageW(bar, SB_GETRECT, static_cast<WPARAM>(parts - 1), reinterpret_cast<LPARAM>(&part));
        room = part.right - part.left;
        HDC dc = GetDC(bar);
        // A fresh device context has the system font selected, so the bar's own font is put in for
        // the measurement and the old one put back before the release.
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(bar, WM_GETFONT, 0, 0)));
        SIZE size{};
        const std::wstring wide = Utf8ToUtf16(shown);
        GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
        need = size.cx;
        SelectObject(dc, old);
        ReleaseDC(bar, dc);
    });
    const std::string full = "リーダー: COM1 (" + device + ")";
    EXPECT_EQ(run.BlockWrites(), kTagBlockCount);
    EXPECT_EQ(counter, "1 枚書き込み済み（失敗 0）　最後 0123456789ABCDEF");
    EXPECT_EQ(run.dialog.ReaderText(), full);
    EXPECT_EQ(tip, full);
    EXPECT_NE(shown, full);
    EXPECT_EQ(shown.rfind("リーダー: COM1 (/", 0), 0u) << shown;
    EXPECT_NE(shown.find("…"), std::string::npos) << shown;
    // The end of the path survives along with the closing bracket, so the cut was made in the
    // middle and not at the end.
    EXPECT_EQ(shown.substr(shown.size() - 2), "0)") << shown;
    EXPECT_LE(need, room) << shown;
}

TEST(Win32Dialog, VerifyAfterWriteIsAFileMenuSwitchKeptPerUser) {
    RegDeleteTreeW(HKEY_CURRENT_USER, UserSettingsPath(kVerifySettingGroup).c_str());
    DialogRun run;
    std::vector<bool> checked;
    std::string status, counter;
    const auto isChecked = [](HWND hwnd) {
        return (GetMenuState(GetMenu(hwnd), ID_VERIFY_AFTER_WRITE, MF_BYCOMMAND) & MF_CHECKED) != 0;
    };
    run.Run({[&](HWND hwnd) {
                 checked.push_back(isChecked(hwnd));
                 SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(ID_VERIFY_AFTER_WRITE, 0), 0);
                 // Read right after the command, so the check mark has to follow the switch at
                 // once and not at the next opening of the menu.
                 checked.push_back(isChecked(hwnd));
                 SendDlgItemMessageW(hwnd, IDC_WRITE, BM_CLICK, 0, 0);
             },
             [&](HWND) {
                 status = run.dialog.StatusText(0);
                 counter = run.dialog.StatusText(1);
             }});
    EXPECT_EQ(checked, (std::vector<bool>{false, true}));
    EXPECT_EQ(status.rfind("書き込みが完了しました（確認済み）", 0), 0u) << status;
    EXPECT_EQ(counter, "1 枚書き込み済み（失敗 0）　最後 0123456789ABCDEF");
    EXPECT_TRUE(SettingsGroup(kVerifySettingGroup, false).YesNo(kVerifySettingKey));
    RegDeleteTreeW(HKEY_CURRENT_USER, UserSettingsPath(kVerifySettingGroup).c_str());
}

namespace {

// The card-content box, read and closed from its own message loop.
std::string cardContentSeen;
void CALLBACK ReadAndCloseCardContent(HWND, UINT, UINT_PTR timer, DWORD) {
    // The box is found by its caption. As long as it is not open the tick is dropped, and the
    // timer tries again.
    HWND box = FindWindowW(nullptr, Utf8ToUtf16(kCardContentCaption).c_str());
    if (!box) return;
    // Stopped as soon as the box is found, so that no further tick reads or closes it a second
    // time.
    KillTimer(nullptr, timer);
    cardContentSeen = Text(GetWindow(box, GW_CHILD));
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}

}  // namespace

TEST(Win32Dialog, CardContentBoxShowsTheDecodedCard) {
    DialogRun run;
    cardContentSeen.clear();
    run.Run({[](HWND hwnd) { SendDlgItemMessageW(hwnd, IDC_WRITE, BM_CLICK, 0, 0); },
             [](HWND hwnd) {
                 // Started before the command, because the SendMessage below returns only when the
                 // box has been closed, and it is this timer, running in the box's own loop, that
                 // closes it.
                 SetTimer(nullptr, 0, 10, ReadAndCloseCardContent);
                 SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(ID_SHOW_CARD_CONTENT, 0), 0);
             }});
    // The model's text, its lines ended for the edit, with the card's ID
    // first and the written form's popup decoded.
    EXPECT_EQ(cardContentSeen.rfind("カードID: 0123456789ABCDEF\r\n", 0), 0u) << cardContentSeen;
    EXPECT_NE(cardContentSeen.find(StartTexts()[1].text), std::string::npos) << cardContentSeen;
}

namespace {

// The about box, measured and closed from its own message loop.
struct AboutBoxSeen {
    bool seen = false;
    RECT box{}, owner{}, icon{}, ok{};
    RECT lines[2]{};
    int needs[2]{};
    int lineHeight = 0, margin = 0;
};
AboutBoxSeen aboutSeen;
void CALLBACK MeasureAndCloseAboutBox(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND box = FindWindowW(nullptr, Utf8ToUtf16(kAboutCaption).c_str());
    if (!box) return;
    KillTimer(nullptr, timer);
    AboutBoxSeen& s = aboutSeen;
    s.seen = true;
    // The box and its owner are kept in screen coordinates, and the icon, the lines and the button
    // relative to the box. The test compares each group only within itself.
    GetWindowRect(box, &s.box);
    GetWindowRect(GetWindow(box, GW_OWNER), &s.owner);
    // The template's order: icon, first line, second line, OK.
    HWND icon = GetWindow(box, GW_CHILD);
    s.icon = PlaceOf(icon);
    s.ok = PlaceOf(GetDlgItem(box, IDOK));
    HWND line = icon;
    for (int i = 0; i < 2; ++i) {
        line = GetWindow(line, GW_HWNDNEXT);
        s.lines[i] = PlaceOf(line);
        HDC dc = GetDC(line);
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(line, WM_GETFONT, 0, 0)));
        const std::wstring text = WindowText(line);
        SIZE size{};
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
        // The width of the whole text on a single line in the control's own font, whether or not
        // the control breaks it.
        s.needs[i] = size.cx;
        SelectObject(dc, old);
        ReleaseDC(line, dc);
    }
    s.lineHeight = PlaceInPixels(box, kAboutSecondLinePlace).bottom - PlaceInPixels(box, kAboutSecondLinePlace).top;
    s.margin = DuToPixelsX(box, kTextMarginDu);
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}

}  // namespace

// Each line of the about box is whole in the font at hand (on one line, or
// on two when it does not fit beside the OK button), clear of the icon and of
// the button, and the box lies over the middle of the main dialog.
TEST(Win32Dialog, AboutBoxLinesAreWholeAndTheBoxIsCentredOnTheDialog) {
    DialogRun run;
    // A global, because the timer procedure takes no argument of ours. It is emptied first so that
    // seen cannot be left over from an earlier run.
    aboutSeen = {};
    run.Run([](HWND hwnd) {
        SetTimer(nullptr, 0, 10, MeasureAndCloseAboutBox);
        SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(ID_APP_VERSION, 0), 0);
    });
    const AboutBoxSeen& s = aboutSeen;
    ASSERT_TRUE(s.seen);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i == 0 ? "first line" : "second line");
        const RECT& l = s.lines[i];
        const int width = l.right - l.left;
        EXPECT_TRUE(s.needs[i] <= width || (s.needs[i] <= 2 * width && l.bottom - l.top >= 2 * s.lineHeight))
            << s.needs[i] << " px in " << width << " x " << (l.bottom - l.top);
        EXPECT_GE(l.left, s.icon.right + s.margin);
        EXPECT_LE(l.right + s.margin, s.ok.left);
    }
    EXPECT_NEAR(s.box.left + s.box.right, s.owner.left + s.owner.right, 1);
    EXPECT_NEAR(s.box.top + s.box.bottom, s.owner.top + s.owner.bottom, 1);
}

TEST(Win32Dialog, RescanFromTheFileMenuKeepsTheDialogOnCancelAndFindsTheReaderAgain) {
    DialogRun run;
    std::vector<std::string> readers;
    std::vector<bool> open;
    std::size_t promptsAfterCancel = 0;
    run.Run([&](HWND hwnd) {
        readers.push_back(run.dialog.ReaderText());
        run.line.unplugged = true;
        SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(ID_CONNECT_READER, 0), 0);
        // Noted at once, since the later steps add a message of their own and the total after the
        // run would no longer tell how often the cancelled search asked.
        promptsAfterCancel = run.messages.size();
        open.push_back(IsWindow(hwnd) != FALSE && run.dialog.Window() == hwnd);
        readers.push_back(run.dialog.ReaderText());
        run.line.unplugged = false;
        SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(ID_CONNECT_READER, 0), 0);
        readers.push_back(run.dialog.ReaderText());
        // And the write goes to the reader found again.
        SendDlgItemMessageW(hwnd, IDC_WRITE, BM_CLICK, 0, 0);
    });
    ASSERT_EQ(promptsAfterCancel, 1u);
    EXPECT_EQ(run.messages[0].second, Buttons::RetryCancel);
    EXPECT_EQ(run.messages[0].first.rfind(kNoReaderMessage, 0), 0u) << run.messages[0].first;
    EXPECT_EQ(open, std::vector<bool>{true});  // Cancel here is no way out
    EXPECT_EQ(readers, (std::vector<std::string>{"リーダー: COM1", kNoReaderStatus, "リーダー: COM1"}));
    ASSERT_EQ(run.messages.size(), 2u);  // then only the sample form's question
    EXPECT_EQ(run.messages[1].first, kSampleFormQuestion);
    EXPECT_EQ(run.BlockWrites(), kTagBlockCount);
}

// The fast link's remembered choice, gone before and after a test, so that
// no other test or program run finds it.
struct ForgetFastLink {
    ForgetFastLink() { Forget(); }
    // Runs as well when an ASSERT leaves the test early, so the choice does not stay in the
    // registry after a failure.
    ~ForgetFastLink() { Forget(); }
    static void Forget() { RegDeleteKeyW(HKEY_CURRENT_USER, UserSettingsPath(kFastLinkGroup).c_str()); }
};

bool FastLinkChecked(HWND hwnd) { return (GetMenuState(GetMenu(hwnd), ID_FAST_LINK, MF_BYCOMMAND) & MF_CHECKED) != 0; }

// 高速通信: off at first; checked, the next write ends each reply at its
// frame and is remembered for the next start; ICTAG_FAST=0 overrides what was
// remembered for one run.
TEST(Win32Dialog, FastLinkFromTheFileMenuIsRememberedAndEndsRepliesAtTheirFrame) {
    ForgetFastLink forget;
    std::vector<bool> checked;
    std::vector<std::uint64_t> writeMs;
    {
        // This dialog is gone at the end of the block; the ones made further down start anew and
        // can know the choice only from where it was kept.
        DialogRun run;
        run.Run([&](HWND hwnd) {
            // The first pass writes with the menu item as found and then switches it on; the
            // second does the same write with it on.
            for (int fast = 0; fast < 2; ++fast) {
                checked.push_back(FastLinkChecked(hwnd));
                const std::uint64_t start = run.clock.NowMs();
                SendDlgItemMessageW(hwnd, IDC_WRITE, BM_CLICK, 0, 0);
                // Measured on the virtual clock, so the figures depend on the simulated line's
                // waits and not on the speed of the machine.
                writeMs.push_back(run.clock.NowMs() - start);
                if (fast == 0) SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(ID_FAST_LINK, 0), 0);
            }
        });
        EXPECT_EQ(run.BlockWrites(), 2 * kTagBlockCount);
        // Nothing else: the sample form, and the same card written a second time.
        for (const auto& m : run.messages)
            EXPECT_TRUE(m.first == kSampleFormQuestion || m.first == kAlreadyWrittenQuestion) << m.first;
    }
    ASSERT_EQ(writeMs.size(), 2u);
    EXPECT_EQ(checked, (std::vector<bool>{false, true}));
    // The fast write has to take less than a third of the time: 900 ms against 3000 ms would pass
    // (2700 < 3000), 1000 ms would not.
    EXPECT_LT(writeMs[1] * 3, writeMs[0]) << "fast " << writeMs[1] << " ms, faithful " << writeMs[0] << " ms";
    EXPECT_TRUE(SettingsGroup(kFastLinkGroup, false).YesNo(kFastLinkName));

    for (const char* environment : {"", "0"}) {
        // Set before the dialog is made. An empty value removes the variable, so the first round
        // shows the remembered choice and the second the override.
        _putenv_s("ICTAG_FAST", environment);
        DialogRun run;
        run.Run([&](HWND hwnd) { checked.push_back(FastLinkChecked(hwnd)); });
    }
    _putenv_s("ICTAG_FAST", "");
    EXPECT_EQ(checked, (std::vector<bool>{false, true, true, false}));
}

TEST(Win32Dialog, CancelAtTheNoReaderPromptEndsWithStatus1) {
    DialogRun run(false);
    bool checked = false;
    // The step must never run: the dialog ends while it is still looking for a reader, before a
    // tick finds it idle.
    const int status = run.Run([&](HWND) { checked = true; });
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(checked);
    ASSERT_EQ(run.messages.size(), 1u);
    EXPECT_EQ(run.messages[0].second, Buttons::RetryCancel);
    EXPECT_FALSE(run.line.IsOpen());
}

TEST(Win32DialogResources, VersionManifestIconAndAboutString) {
    // The test program carries the dialog program's resources.
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    DWORD ignored = 0;
    std::vector<unsigned char> info(GetFileVersionInfoSizeW(path, &ignored));
    // A program without version data reports size 0, which leaves the vector empty.
    ASSERT_FALSE(info.empty());
    ASSERT_TRUE(GetFileVersionInfoW(path, 0, static_cast<DWORD>(info.size()), info.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT size = 0;
    // The backslash asks for the root block. The pointer returned points into info, which has to
    // stay alive as long as fixed is used.
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &size));
    // Each 32-bit half holds two numbers, the higher word first: 0x00010002 and 0x00030004 would
    // read 1.2.3.4.
    const std::string version = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                                std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                                std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." +
                                std::to_string(LOWORD(fixed->dwFileVersionLS));
    EXPECT_EQ(version, kProgramVersion);
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);

    HMODULE self = GetModuleHandleW(nullptr);
    HRSRC manifest = FindResourceW(self, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
    ASSERT_NE(manifest, nullptr);
    // Resource data has no terminating zero, so its length is taken from SizeofResource.
    const std::string text(static_cast<const char*>(LockResource(LoadResource(self, manifest))),
                           SizeofResource(self, manifest));
    EXPECT_NE(text.find("level=\"asInvoker\""), std::string::npos);
    EXPECT_NE(text.find("uiAccess=\"false\""), std::string::npos);

    for (int pixels : {32, 16}) {
        HICON icon = static_cast<HICON>(
            LoadImageW(self, MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON, pixels, pixels, 0));
        ASSERT_NE(icon, nullptr) << pixels;
        ICONINFO parts{};
        // GetIconInfo hands out copies of the bitmaps, which the caller has to delete in addition
        // to the icon.
        ASSERT_TRUE(GetIconInfo(icon, &parts));
        BITMAP bitmap{};
        GetObjectW(parts.hbmMask, sizeof(bitmap), &bitmap);
        // The width is compared and not the height, because the mask of a monochrome icon is twice
        // as high as the icon. Such an icon also has no colour bitmap, hence the test for null
        // below.
        EXPECT_EQ(bitmap.bmWidth, pixels);
        if (parts.hbmColor) DeleteObject(parts.hbmColor);
        DeleteObject(parts.hbmMask);
        DestroyIcon(icon);
    }

    wchar_t about[64] = {};
    ASSERT_GT(LoadStringW(self, IDS_ABOUTBOX, about, 64), 0);
    EXPECT_EQ(Utf16ToUtf8(about), kAboutMenuString);
}

// The large line of a run is 150 % of the dialog's font, as on Qt; the
// heights (the fonts' cells, leading included) are printed for the record.
TEST(Win32Dialog, TheLargeLineIsHalfAgainTheDialogsFont) {
    DialogRun run;
    int large = 0, normal = 0;
    const auto height = [](HWND w) {
        HDC dc = GetDC(w);
        // Both windows are measured in the font they report themselves, as the device context
        // starts out with the system font.
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(w, WM_GETFONT, 0, 0)));
        TEXTMETRICW metrics{};
        GetTextMetricsW(dc, &metrics);
        SelectObject(dc, old);
        ReleaseDC(w, dc);
        return static_cast<int>(metrics.tmHeight);
    };
    std::vector<std::function<void(HWND)>> steps{[&](HWND hwnd) {
        large = height(run.dialog.RunOutcomeLabel());
        normal = height(hwnd);
    }};
    run.Run(steps);
    std::printf("large line %d px, dialog font %d px\n", large, normal);
    // Half again, checked in whole numbers with one pixel of play for rounding: a dialog font of
    // 15 pixels gives 45, so a large line of 22 (44) or 23 (46) passes and one of 24 (48) does
    // not.
    EXPECT_GE(large * 2, normal * 3 - 2);
    EXPECT_LE(large * 2, normal * 3 + 2);
}
