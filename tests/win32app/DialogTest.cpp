// The Win32 dialog under Wine: the windows that its in-memory templates
// make, against the resource table; the dialog over the simulated reader on a
// scripted line with virtual time; and the program's resources.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/DialogResources.h"
#include "app/DialogTexts.h"
#include "app/SettingsKeys.h"
#include "app/StartValues.h"
#include "app/Version.h"
#include "platform/win32/Utf16.h"
#include "reader/ReaderDiscovery.h"
#include "sim/SimReader.h"
#include "support/FakeLine.h"
#include "support/SimOnFakeLine.h"
#include "support/VirtualClock.h"
#include "win32/app/DialogTemplate.h"
#include "win32/app/SerialDlg.h"
#include "win32/app/UserSettings.h"

using namespace ictag;

namespace {

// Returning TRUE for WM_INITDIALOG lets the dialog manager give the focus to the first control
// that can take it. All other messages get FALSE and so its default handling, which leaves the
// controls as the template made them.
INT_PTR CALLBACK PlainDialog(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

std::wstring ClassName(HWND w) {
    wchar_t name[64] = {};
    GetClassNameW(w, name, 64);
    return name;
}

// The length call leaves out the terminating null, so one character is added for it. The copy call
// returns what it really copied, and the resize cuts the buffer to that: "1234" needs a buffer of
// 5 and ends with 4 characters. A window without text gives an empty string.
std::string Text(HWND w) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(w)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(w, text.data(), static_cast<int>(text.size()))));
    return Utf16ToUtf8(text);
}

// As the dialog manager places a control: position and size are turned into
// pixels each on its own.
RECT PlaceInPixels(HWND dialog, const DialogRect& du) {
    // The right and bottom fields carry width and height through the mapping, and only then become
    // edges. Mapping the far edge directly can differ by a pixel: with a base unit 6 pixels wide,
    // x = 1 and w = 1 each map to 1.5, rounded to 2, so the edge lies at 4, while 2 units mapped
    // at once give 3.
    RECT r{du.x, du.y, du.w, du.h};
    MapDialogRect(dialog, &r);
    return {r.left, r.top, r.left + r.right, r.top + r.bottom};
}

// The window rectangle comes in screen coordinates. It is mapped as two points into the parent's
// client area, the same coordinates PlaceInPixels gives, so both results can be compared field by
// field.
RECT PlaceOf(HWND control) {
    RECT r{};
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// The main template made into a window by the dialog manager, as is.
struct TemplateWindow {
    TemplateWindow() {
        const DialogTemplate t = MainDialogTemplate();
        hwnd = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), t.Get(), nullptr, PlainDialog, 0);
        // The dialog manager creates the controls in template order, and walking the siblings from
        // the first child meets them in that order. So byOrder[i] belongs to row i of the resource
        // table. If the dialog could not be made, the list stays empty and the tests stop at their
        // check of hwnd.
        for (HWND c = GetWindow(hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) byOrder.push_back(c);
    }
    // This destroys the child controls too, so the handles in byOrder are valid only as long as
    // this object lives.
    ~TemplateWindow() { DestroyWindow(hwnd); }
    HWND hwnd = nullptr;
    std::vector<HWND> byOrder;
};

}  // namespace

TEST(Win32DialogTemplate, EveryRowOfTheTableBecomesItsControl) {
    TemplateWindow w;
    ASSERT_NE(w.hwnd, nullptr);
    const auto rows = MainDialogControls();
    // This has to stop the test on a mismatch, because the loop below uses one index for both
    // lists.
    ASSERT_EQ(w.byOrder.size(), rows.size());
    const auto classOf = [](ControlKind kind) -> std::wstring {
        switch (kind) {
        case ControlKind::Edit:
        case ControlKind::MultiLineEdit: return L"Edit";
        case ControlKind::ComboBox: return L"ComboBox";
        case ControlKind::Label: return L"Static";
        default: return L"Button";
        }
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ControlResource& r = rows[i];
        HWND c = w.byOrder[i];
        SCOPED_TRACE("template position " + std::to_string(r.order));
        // Window class names are case-insensitive in Windows, so the spelling that comes back must
        // not matter.
        EXPECT_EQ(_wcsicmp(ClassName(c).c_str(), classOf(r.kind).c_str()), 0);
        EXPECT_EQ(GetDlgCtrlID(c), r.id);
        // Rows without a text are not compared.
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
        // The style bit is read instead of calling IsWindowVisible, which would also depend on
        // whether the dialog itself is shown. The two flags have opposite senses: the window has a
        // bit for visible, the table one for hidden.
        EXPECT_EQ((style & WS_VISIBLE) == 0, (r.style & kHidden) != 0);
        EXPECT_EQ((style & WS_DISABLED) != 0, (r.style & kDisabled) != 0);
        EXPECT_EQ((style & WS_TABSTOP) != 0, r.id != IDC_STATIC && (r.style & kNoTabStop) == 0);
        // ES_READONLY has a meaning only for edit controls; in other window classes the same bit
        // stands for something else.
        if (r.kind == ControlKind::Edit) {
            EXPECT_EQ((style & ES_READONLY) != 0, (r.style & kReadOnly) != 0);
        }
    }
    RECT client{};
    GetClientRect(w.hwnd, &client);
    // A client rectangle starts at 0,0, so its right and bottom are the size. Caption, frame and
    // menu bar lie outside it and do not count.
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
    const std::vector<int> want{IDC_URL, IDC_POPUP, IDC_SEND_MAIL, IDC_VOLUME, IDC_LED_PATTERN, IDC_WRITE, IDOK,
                                IDC_URL};
    std::vector<int> got{IDC_URL};
    HWND at = GetDlgItem(w.hwnd, IDC_URL);
    // The first entry is the starting point, so eight expected entries take seven steps. The last
    // step must come back to the URL field, which shows that the order wraps around after the exit
    // button.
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
    explicit DialogRun(bool plugged = true) {
        line.failTest = false;  // no transcript: the simulated reader answers
        if (plugged) test::PlugIn(line, reader, "COM1");
        dialog.SetMessageHandler([this](const std::string& text, Buttons buttons) {
            messages.emplace_back(text, buttons);
            // OK goes only to boxes with OK and Cancel. A Retry/Cancel box gets Cancel, so a
            // search that finds no reader ends instead of repeating forever.
            return buttons == Buttons::OkCancel ? Answer::Ok : Answer::Cancel;
        });
    }

    // DoModal blocks until the dialog closes, so the timer must be set before it. A timer callback
    // has no parameter for user data, hence the static pointer to the running object; only one
    // DialogRun can be in Run at a time. The result is the dialog's exit status.
    int Run(std::function<void(HWND)> check) {
        check_ = std::move(check);
        current = this;
        SetTimer(nullptr, 0, 10, OnTimer);
        const int status = dialog.DoModal();
        current = nullptr;
        return status;
    }

    static void CALLBACK OnTimer(HWND, UINT, UINT_PTR timer, DWORD) {
        DialogRun* self = current;
        // Until the window exists and the dialog is idle, the tick does nothing and the next one,
        // about 10 ms later, tries again.
        if (!self || !self->dialog.Window() || self->dialog.Busy()) return;
        // The timer is stopped before the check runs, because a check may make the dialog handle
        // messages, and a further tick would then start the same check again.
        KillTimer(nullptr, timer);
        HWND hwnd = self->dialog.Window();
        if (self->check_) self->check_(hwnd);
        // Posted rather than sent, so the dialog closes only after this callback has returned.
        PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    }

    int BlockWrites() const {
        int n = 0;
        // The length test comes first and keeps the two index accesses within the request. Each
        // match adds 1, so one complete write gives 64 and two give 128.
        for (const auto& r : line.Requests()) n += r.size() > 5 && r[2] == 0x78 && r[4] == 0xA1;
        return n;
    }

    static inline DialogRun* current = nullptr;
    // The order of these members matters: the line is built on the clock, and the dialog on both
    // the line and the clock. Destruction runs the other way, so the dialog goes before what it
    // refers to.
    test::VirtualClock clock;
    test::FakeLine line{clock};
    sim::SimReader reader;
    CSerialDlg dialog{GetModuleHandleW(nullptr), line, {"COM1"}, &clock};
    std::vector<std::pair<std::string, Buttons>> messages;
    std::function<void(HWND)> check_;
};

}  // namespace

TEST(Win32Dialog, StartsWithTheStartValuesAndFindsTheReader) {
    DialogRun run;
    std::string customerId;
    std::vector<std::string> texts;
    std::vector<int> selections;
    std::vector<bool> mailEnabled;
    // The check copies everything it needs into locals, because the windows are gone when Run
    // returns. The comparisons follow afterwards.
    const int status = run.Run([&](HWND hwnd) {
        customerId = Text(GetDlgItem(hwnd, IDC_CUSTOMER_ID));
        for (const StartText& s : StartTexts()) {
            if (s.id != IDC_CUSTOMER_ID) texts.push_back(Text(GetDlgItem(hwnd, s.id)));
        }
        for (const ComboStart& c : ComboStarts()) {
            selections.push_back(static_cast<int>(SendDlgItemMessageW(hwnd, c.id, CB_GETCURSEL, 0, 0)));
        }
        mailEnabled.push_back(IsWindowEnabled(GetDlgItem(hwnd, IDC_MAIL_TO)) != FALSE);
        // BM_CLICK is sent, not posted, so the dialog has handled the click before the next line
        // reads the state. The three samples are before any click, after one and after two:
        // disabled, enabled, disabled again.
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
    // Indices count from 0, in the order of ComboStarts; a combo box without a selection would
    // give -1.
    EXPECT_EQ(selections, (std::vector<int>{3, 0, 3}));
    EXPECT_EQ(mailEnabled, (std::vector<bool>{false, true, false}));
    EXPECT_FALSE(run.line.IsOpen());  // the exit closed the port
}

TEST(Win32Dialog, MenuBarAndSystemMenuComeFromTheResources) {
    DialogRun run;
    std::vector<std::string> items;
    std::vector<bool> greyed;
    std::string aboutItem;
    UINT aboutId = 0;
    bool separatorBefore = false;
    run.Run([&](HWND hwnd) {
        HMENU bar = GetMenu(hwnd);
        for (int m = 0; m < GetMenuItemCount(bar); ++m) {
            HMENU popup = GetSubMenu(bar, m);
            for (int i = 0; i < GetMenuItemCount(popup); ++i) {
                wchar_t text[64] = {};
                GetMenuStringW(popup, static_cast<UINT>(i), text, 64, MF_BYPOSITION);
                const UINT state = GetMenuState(popup, static_cast<UINT>(i), MF_BYPOSITION);
                items.push_back(Utf16ToUtf8(text));
                // A separator counts as not greyed whatever its state bits say. This matches the
                // expected list below, where an item without text gives an empty string and false.
                greyed.push_back((state & MF_SEPARATOR) == 0 && (state & MF_GRAYED) != 0);
            }
        }
        // FALSE asks for the window's own copy of the system menu, the one that holds items added
        // by the program. The About item must be its last entry, with a separator directly before
        // it.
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
    for (const MenuItemResource& item : MainMenu()) {
        wantItems.push_back(item.text ? item.text : "");
        wantGreyed.push_back(item.text && !item.enabled);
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
        indices.push_back(run.dialog.GetComboIndex(IDC_VOLUME));
        // An item's own text typed into the edit field (the list follows
        // typed text to the item it matches).
        SendMessageW(edit, EM_SETSEL, 0, -1);
        SendMessageW(edit, WM_CHAR, L'\u5c0f', 0);  // 小, item 1
        indices.push_back(run.dialog.GetComboIndex(IDC_VOLUME));
        // Windows sends no CBN_SELCHANGE when a program sets the selection, so the next line sends
        // it by hand, as a pick by the user would. Item 1 thus counts as -1 when typed and as 1
        // when picked.
        SendMessageW(combo, CB_SETCURSEL, 1, 0);  // picked from the list
        SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDC_VOLUME, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
        indices.push_back(run.dialog.GetComboIndex(IDC_VOLUME));
    });
    EXPECT_EQ(indices, (std::vector<int>{3, -1, 1}));
}

TEST(Win32Dialog, WriteSendsAllBlocksAndShowsNoMessage) {
    DialogRun run;
    run.Run([&](HWND hwnd) { SendDlgItemMessageW(hwnd, IDC_WRITE, BM_CLICK, 0, 0); });
    EXPECT_EQ(run.BlockWrites(), 64);
    // Confirmations are allowed here, since the handler answers them with OK. A box with any other
    // buttons fails the test.
    for (const auto& m : run.messages) EXPECT_EQ(m.second, Buttons::OkCancel) << m.first;
}

TEST(Win32Dialog, RescanFromTheFileMenuKeepsTheDialogOnCancelAndFindsTheReaderAgain) {
    DialogRun run;
    std::vector<std::string> readers;
    std::vector<bool> open;
    std::size_t promptsAfterCancel = 0;
    run.Run([&](HWND hwnd) {
        readers.push_back(run.dialog.ReaderText());
        // With the reader gone, the rescan raises one Retry/Cancel box, which the handler cancels.
        // The dialog must keep the same window and show the status for no reader.
        run.line.unplugged = true;
        SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(ID_CONNECT_READER, 0), 0);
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
    // Finding the text at position 0 means that the message starts with it; more may follow.
    EXPECT_EQ(run.messages[0].first.rfind(kNoReaderMessage, 0), 0u) << run.messages[0].first;
    EXPECT_EQ(open, std::vector<bool>{true});  // Cancel here is no way out
    EXPECT_EQ(readers, (std::vector<std::string>{"リーダー: COM1", kNoReaderStatus, "リーダー: COM1"}));
    // Still the one box from the failed scan: neither the second scan nor the write added another.
    EXPECT_EQ(run.messages.size(), 1u);
    EXPECT_EQ(run.BlockWrites(), 64);
}

// The fast link's remembered choice, gone before and after a test, so that
// no other test or program run finds it.
struct ForgetFastLink {
    ForgetFastLink() { Forget(); }
    ~ForgetFastLink() { Forget(); }
    // The result is ignored on purpose, because a key that does not exist is the normal case.
    static void Forget() { RegDeleteKeyW(HKEY_CURRENT_USER, UserSettingsPath(kFastLinkGroup).c_str()); }
};

bool FastLinkChecked(HWND hwnd) {
    return (GetMenuState(GetMenu(hwnd), ID_FAST_LINK, MF_BYCOMMAND) & MF_CHECKED) != 0;
}

// 高速通信: off at first; checked, the next write ends each reply at its
// frame and is remembered for the next start; ICTAG_FAST=0 overrides what was
// remembered for one run.
TEST(Win32Dialog, FastLinkFromTheFileMenuIsRememberedAndEndsRepliesAtTheirFrame) {
    // Declared first and so destroyed last, after each dialog of this test has closed and can no
    // longer store anything.
    ForgetFastLink forget;
    std::vector<bool> checked;
    std::vector<std::uint64_t> writeMs;
    {
        DialogRun run;
        run.Run([&](HWND hwnd) {
            for (int fast = 0; fast < 2; ++fast) {
                checked.push_back(FastLinkChecked(hwnd));
                const std::uint64_t start = run.clock.NowMs();
                SendDlgItemMessageW(hwnd, IDC_WRITE, BM_CLICK, 0, 0);
                writeMs.push_back(run.clock.NowMs() - start);
                // The menu command comes after the first write only, so the first pass measures
                // the normal link and the second the fast one. The option is then still on when
                // the dialog closes.
                if (fast == 0) SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(ID_FAST_LINK, 0), 0);
            }
        });
        EXPECT_EQ(run.BlockWrites(), 128);
        EXPECT_TRUE(run.messages.empty());
    }
    ASSERT_EQ(writeMs.size(), 2u);
    EXPECT_EQ(checked, (std::vector<bool>{false, true}));
    // The fast write must take less than a third of the normal time: against 900 ms it would have
    // to stay below 300. The times come from the virtual clock, not from the speed of the machine.
    EXPECT_LT(writeMs[1] * 3, writeMs[0]) << "fast " << writeMs[1] << " ms, faithful " << writeMs[0] << " ms";
    EXPECT_TRUE(SettingsGroup(kFastLinkGroup, false).YesNo(kFastLinkName));

    for (const char* environment : {"", "0"}) {
        // An empty value removes the variable, so the first of these runs shows the remembered
        // choice, checked. With "0" the second shows it unchecked. The variable is set before the
        // dialog object is built.
        _putenv_s("ICTAG_FAST", environment);
        DialogRun run;
        run.Run([&](HWND hwnd) { checked.push_back(FastLinkChecked(hwnd)); });
    }
    // Cleared before the last comparison, so that later tests do not inherit the value.
    _putenv_s("ICTAG_FAST", "");
    EXPECT_EQ(checked, (std::vector<bool>{false, true, true, false}));
}

TEST(Win32Dialog, CancelAtTheNoReaderPromptEndsWithStatus1) {
    DialogRun run(false);
    bool checked = false;
    // At the start, unlike after a rescan from the menu, Cancel closes the dialog. The check
    // therefore never runs, and the status is 1 instead of the 0 of a normal exit.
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
    ASSERT_FALSE(info.empty());
    ASSERT_TRUE(GetFileVersionInfoW(path, 0, static_cast<DWORD>(info.size()), info.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT size = 0;
    // The pointer returned in fixed points into info, so the buffer must stay alive and unchanged
    // while it is used.
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &size));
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
    // Resource data has no terminating null, so the length must come from SizeofResource.
    const std::string text(static_cast<const char*>(LockResource(LoadResource(self, manifest))),
                           SizeofResource(self, manifest));
    EXPECT_NE(text.find("level=\"asInvoker\""), std::string::npos);
    EXPECT_NE(text.find("uiAccess=\"false\""), std::string::npos);

    for (int pixels : {32, 16}) {
        HICON icon = static_cast<HICON>(
            LoadImageW(self, MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON, pixels, pixels, 0));
        ASSERT_NE(icon, nullptr) << pixels;
        ICONINFO parts{};
        // GetIconInfo makes new bitmaps that belong to the caller, so both are deleted below,
        // apart from the icon itself.
        ASSERT_TRUE(GetIconInfo(icon, &parts));
        BITMAP bitmap{};
        // The mask is measured because every icon has one, while the colour bitmap is missing in a
        // monochrome icon. Such a mask is twice as high but not wider, so only the width is
        // compared.
        GetObjectW(parts.hbmMask, sizeof(bitmap), &bitmap);
        EXPECT_EQ(bitmap.bmWidth, pixels);
        if (parts.hbmColor) DeleteObject(parts.hbmColor);
        DeleteObject(parts.hbmMask);
        DestroyIcon(icon);
    }

    wchar_t about[64] = {};
    // The return value is the number of characters, 0 if the string is missing. The text must
    // equal the constant that the system menu item is also compared with.
    ASSERT_GT(LoadStringW(self, IDS_ABOUTBOX, about, 64), 0);
    EXPECT_EQ(Utf16ToUtf8(about), kAboutMenuString);
}
