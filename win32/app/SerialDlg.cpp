/*
 * Runs the main dialog and serves the core as its operator. Window messages pass through
 * DialogProc to Handle, which turns clicks into calls on core_; the core calls back for control
 * texts, choices, message boxes and progress. A command runs on the window's own thread, so the
 * wait cursor and progress callbacks pump messages other than input to keep it painted. Meanwhile
 * busy_ turns away a second connect, read, write or check, and holds a close back until
 * FinishCommand. The status line is laid out from statusText_, reader_ and the visibility of the
 * progress bar.
 */
#include "win32/app/SerialDlg.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/DialogResources.h"
#include "app/PortFactory.h"
#include "app/SettingsKeys.h"
#include "app/StartValues.h"
#include "app/TextFit.h"
#include "win32/app/AboutDlg.h"
#include "win32/app/DialogTemplate.h"
#include "win32/app/MessageBoxes.h"
#include "win32/app/UserSettings.h"
#include "platform/win32/Utf16.h"

namespace ictag {
namespace {

constexpr int kStatusBarId = 2000;
constexpr int kProgressWidthDu = 64;
constexpr int kPartPadding = 12;  // pixels around a status part's text

bool IsCombo(int id) { return id == IDC_VOLUME || id == IDC_SOUND_TYPE || id == IDC_LED_PATTERN; }

std::wstring Now() {
    SYSTEMTIME t;
    GetLocalTime(&t);
    wchar_t text[16];
    std::swprintf(text, 16, L"%02u:%02u:%02u", t.wHour, t.wMinute, t.wSecond);
    return text;
}

int TextWidth(HDC dc, const std::wstring& text) {
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    return size.cx;
}

// "<head><device><tail>" in at most `width` pixels: the device gives way in
// its middle; the head and tail are never cut.
std::wstring Shortened(HDC dc, const std::wstring& head, const std::wstring& device, const std::wstring& tail,
                       int width) {
    std::wstring text = head + device + tail;
    // The loop ends when the text fits or one character of the device is left. The left half gets
    // the odd character: COM12 with keep at 3 has left at 2 and becomes CO…2.
    for (std::size_t keep = device.size(); keep > 0 && TextWidth(dc, text) > width; --keep) {
        const std::size_t left = (keep + 1) / 2;
        text = head + device.substr(0, left) + L"…" + device.substr(device.size() - (keep - left)) + tail;
    }
    return text;
}

}  // namespace

// The machine's serial devices are looked up afresh at every scan round, so
// that a reader plugged in before Retry is found.
CSerialDlg::CSerialDlg(HINSTANCE instance)
    : CSerialDlg(instance, MakeReaderPort(), nullptr, PortSource(MachinePorts), nullptr) {
    // The trace of the line, as the Linux dialog writes it ($ICTAG_TRACE).
    const std::wstring name = Utf8ToUtf16(kTraceEnvironment);
    if (const wchar_t* path = _wgetenv(name.c_str()); path != nullptr && *path != L'\0') {
        traceFile_ = OpenTraceFile(Utf16ToUtf8(path).c_str());
        // A trace file that cannot be opened leaves the dialog running without a trace.
        if (traceFile_ != nullptr) {
            trace_ = std::make_unique<LineTrace>(traceFile_, clock_);
            core_.SetTrace(trace_.get());
        }
    }
}

// The line stays the caller's and must outlive the dialog; every scan round gets the same fixed
// list of ports.
CSerialDlg::CSerialDlg(HINSTANCE instance, SerialLine& line, std::vector<std::string> ports, Clock* clock)
    : CSerialDlg(instance, nullptr, &line, PortSource([ports = std::move(ports)] { return ports; }), clock) {}

// The two constructors above end here, the first with a null line, the second with a null ownLine.
// Members are initialised in the order of their declaration, not of this list: ownLine_ has to
// come before line_, and both line_ and clock_ before core_. Without a clock from the caller the
// core waits on pumpingClock_, which keeps the window painted.
CSerialDlg::CSerialDlg(HINSTANCE instance, std::unique_ptr<SerialLine> ownLine, SerialLine* line,
                       PortSource ports, Clock* clock)
    : instance_(instance),
      ownLine_(std::move(ownLine)),
      line_(line ? *line : *ownLine_),
      clock_(clock ? *clock : pumpingClock_),
      core_(*this, line_, clock_, std::move(ports)) {
    // The fast link as the operator chose it last time, unless ICTAG_FAST (1
    // or 0) says otherwise for this run; ICTAG_FAST_GUARD_MS sets its guard.
    // The dialog has no console for a bad value's warning: it is left out.
    LinkTiming timing;
    timing.fast = SettingsGroup(kFastLinkGroup, false).YesNo(kFastLinkName);
    std::string error;
    LinkTimingFromEnvironment(timing, error);
    core_.SetLinkTiming(timing);
}

// The order matters: the port closes while the trace can still record it, the core lets go of the
// trace before that is destroyed, and the file the trace writes to is closed last.
CSerialDlg::~CSerialDlg() {
    core_.ClosePort();
    core_.SetTrace(nullptr);
    trace_.reset();
    if (traceFile_ != nullptr) std::fclose(traceFile_);
    if (largeIcon_) DestroyIcon(largeIcon_);
    if (smallIcon_) DestroyIcon(smallIcon_);
}

// Returns the program's exit status: 2 without a window, otherwise exitStatus_, which
// OnConnectMessage sets to 1 when the operator gives up the first discovery. The code given to
// EndDialog is not used, so Exit and Cancel end with the same status.
int CSerialDlg::DoModal() {
    const DialogTemplate main = MainDialogTemplate();
    const INT_PTR result =
        DialogBoxIndirectParamW(instance_, main.Get(), nullptr, DialogProc, reinterpret_cast<LPARAM>(this));
    hwnd_ = nullptr;
    if (result == -1) return 2;  // the window could not be made
    return exitStatus_;
}

// WM_INITDIALOG brings the object in lParam; kept in DWLP_USER, it is found again for each later
// message. Messages sent before that one, such as WM_SETFONT, find a null pointer and get the
// default handling.
INT_PTR CALLBACK CSerialDlg::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CSerialDlg* self = nullptr;
    if (message == WM_INITDIALOG) {
        self = reinterpret_cast<CSerialDlg*>(lParam);
        SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
        self->hwnd_ = hwnd;
    } else {
        self = reinterpret_cast<CSerialDlg*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    }
    return self ? self->Handle(message, wParam, lParam) : FALSE;
}

INT_PTR CSerialDlg::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog();
        return TRUE;  // the focus goes to the first tab stop, IDC_URL
    case WM_CONNECT_READER:
        OnConnectMessage();
        return TRUE;
    case WM_COMMAND:
        OnCommand(LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    case WM_SYSCOMMAND:
        // Windows uses the low four bits of a system command itself, so they are masked off;
        // IDM_ABOUTBOX must have them clear to match.
        if ((wParam & 0xFFF0) == IDM_ABOUTBOX) {
            OnAppAbout();
            return TRUE;
        }
        return FALSE;
    case WM_SIZE:
        // WM_SIZE can arrive before BuildStatusLine has made the bar. The bar fits itself to its
        // parent on any WM_SIZE, but the edges of its parts have to be worked out again.
        if (status_) {
            SendMessageW(status_, WM_SIZE, 0, 0);
            LayoutStatusLine();
        }
        return FALSE;
    case WM_SETCURSOR:
        // Windows asks for the pointer at each mouse move and would put the arrow back during a
        // wait. The TRUE that stops its own handling has to go through DWLP_MSGRESULT, since a
        // dialog procedure's return value only says that the message was handled.
        if (waitDepth_ > 0 && !answering_) {
            SetCursor(LoadCursorW(nullptr, IDC_WAIT));
            SetWindowLongPtrW(hwnd_, DWLP_MSGRESULT, TRUE);
            return TRUE;
        }
        return FALSE;
    case WM_PAINT:
        if (IsIconic(hwnd_)) {
            OnPaintIconic();
            return TRUE;
        }
        return FALSE;
    case WM_DESTROY:
        // Exit and Cancel have closed the port by now and the destructor does so again, so
        // ClosePort must bear repeated calls.
        core_.ClosePort();
        return FALSE;
    default: return FALSE;
    }
    (void)lParam;
}

void CSerialDlg::OnInitDialog() {
    // This has to run while the controls are still in the template's order. BuildStatusLine comes
    // last; until it has made the bar, LayoutStatusLine returns at once.
    FitTexts();
    for (const StartText& s : StartTexts()) SetControlText(s.id, s.text);
    BuildMenu();
    AddAboutToSystemMenu();
    largeIcon_ = static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
    smallIcon_ = static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(largeIcon_));
    SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_));
    // Discovery runs from the dialog's message loop, once the window is up.
    PostMessageW(hwnd_, WM_CONNECT_READER, 0, 0);
    for (const ComboStart& c : ComboStarts()) {
        // Items 0 to 3 are read, so each ComboStart must hold four texts.
        for (int i = 0; i < 4; ++i) {
            SendDlgItemMessageW(hwnd_, c.id, CB_INSERTSTRING, static_cast<WPARAM>(i),
                                reinterpret_cast<LPARAM>(Utf8ToUtf16(c.items[static_cast<std::size_t>(i)]).c_str()));
        }
        SendDlgItemMessageW(hwnd_, c.id, CB_SETCURSEL, static_cast<WPARAM>(c.selected), 0);
        // Setting the selection from code sends no CBN_SELCHANGE, so the flag is cleared by hand.
        typed_[c.id] = false;
    }
    core_.ResetForm();
    BuildStatusLine();
}

// Labels and checkboxes whose text does not fit grow (app/TextFit.h); a
// label that grew goes to the bottom of the z-order, under the controls
// beside it (labels are no tab stops, so the tab order stays).
void CSerialDlg::FitTexts() {
    // GetWindow follows the z-order, which still is the order of the template, so byOrder[i] is
    // the control of rows[i]. The list is completed before the loop below sends labels to the
    // bottom and changes that order.
    std::vector<HWND> byOrder;  // the template's controls, in its order
    for (HWND child = GetWindow(hwnd_, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        byOrder.push_back(child);
    }
    const auto rows = MainDialogControls();
    // With fewer controls than rows the pairing would not hold, so all stay where they are.
    if (byOrder.size() < rows.size()) return;
    RECT form{0, 0, kMainWidthDu, 0};
    MapDialogRect(hwnd_, &form);
    RECT margin{0, 0, kRightMarginDu, 0};
    MapDialogRect(hwnd_, &margin);
    // MapDialogRect has turned dialog units into pixels of the dialog's font: a form of 600 and a
    // margin of 10 give 589.
    const int right = form.right - 1 - margin.right;
    HDC dc = GetDC(hwnd_);
    // A fresh DC holds the system font; the texts must be measured in the font the dialog draws
    // them with.
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(hwnd_, WM_GETFONT, 0, 0)));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ControlResource& r = rows[i];
        if (r.kind != ControlKind::Label && r.kind != ControlKind::CheckBox) continue;
        int need = TextWidth(dc, Utf8ToUtf16(r.text ? r.text : ""));
        if (r.kind == ControlKind::CheckBox) need += GetSystemMetrics(SM_CXMENUCHECK) + 6;  // the box and its gap
        RECT place{};
        GetWindowRect(byOrder[i], &place);
        // From screen to client coordinates, in which SetWindowPos places a child; the rectangle
        // is passed as its two corner points.
        MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT*>(&place), 2);
        const PixelRect was{place.left, place.top, place.right - place.left, place.bottom - place.top};
        if (need <= was.w) continue;
        const PixelRect p = FitTextPlace(r, was, need, right);
        const bool label = r.kind == ControlKind::Label;
        // A null window to insert after means the top of the z-order, so a checkbox needs
        // SWP_NOZORDER to keep its place.
        SetWindowPos(byOrder[i], label ? HWND_BOTTOM : nullptr, p.x, p.y, p.w, p.h,
                     SWP_NOACTIVATE | (label ? 0 : SWP_NOZORDER));
    }
    SelectObject(dc, old);
    ReleaseDC(hwnd_, dc);
}

void CSerialDlg::BuildMenu() {
    HMENU bar = CreateMenu();
    HMENU popup = nullptr;
    std::string current;
    for (const MenuItemResource& item : MainMenu()) {
        // The items come as one flat list and a popup begins wherever the menu's name changes, so
        // the items of a menu must stand together: File, File, Help makes two popups, File, Help,
        // File three.
        if (!popup || current != item.menu) {
            current = item.menu;
            popup = CreatePopupMenu();
            AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), Utf8ToUtf16(item.menu).c_str());
        }
        if (!item.text) {
            AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
            continue;
        }
        AppendMenuW(popup, MF_STRING | (item.enabled ? MF_ENABLED : MF_GRAYED), static_cast<UINT_PTR>(item.command),
                    Utf8ToUtf16(item.text).c_str());
    }
    // From here the window owns the bar and destroys it together with its popups.
    SetMenu(hwnd_, bar);
    CheckMenuItem(bar, ID_FAST_LINK, MF_BYCOMMAND | (core_.GetLinkTiming().fast ? MF_CHECKED : MF_UNCHECKED));
}

void CSerialDlg::AddAboutToSystemMenu() {
    HMENU system = GetSystemMenu(hwnd_, FALSE);
    if (!system) return;
    wchar_t text[128] = {};
    // Without the text in the resources the system menu stays as Windows made it.
    if (LoadStringW(instance_, IDS_ABOUTBOX, text, 128) <= 0 || text[0] == L'\0') return;
    AppendMenuW(system, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(system, MF_STRING, IDM_ABOUTBOX, text);
}

// The status line sits below the form: the window grows by the menu bar
// (set after the template made the window) and the status line, so that the
// form keeps the template's size.
void CSerialDlg::BuildStatusLine() {
    status_ = CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE | SBARS_TOOLTIPS, 0, 0, 0, 0, hwnd_,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(kStatusBarId)), instance_, nullptr);
    SendMessageW(status_, WM_SETFONT, SendMessageW(hwnd_, WM_GETFONT, 0, 0), FALSE);
    // Made without WS_VISIBLE: the bar stays hidden until ReportProgress shows it. Its parent is
    // the status bar, so its place is given in that bar's coordinates.
    progress_ = CreateWindowExW(0, PROGRESS_CLASSW, nullptr, WS_CHILD | PBS_SMOOTH, 0, 0, 0, 0, status_, nullptr,
                                instance_, nullptr);
    // The bar was made with no size; this message gives it its width and the height its font
    // needs, which is measured next.
    SendMessageW(status_, WM_SIZE, 0, 0);
    RECT bar{};
    GetWindowRect(status_, &bar);
    RECT form{0, 0, kMainWidthDu, kMainHeightDu};
    MapDialogRect(hwnd_, &form);
    // A form of 600 by 400 pixels and a bar of 22 make a client area of 600 by 422;
    // AdjustWindowRectEx adds the frame and, for its TRUE, a menu bar of one row.
    RECT window{0, 0, form.right, form.bottom + (bar.bottom - bar.top)};
    AdjustWindowRectEx(&window, static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_STYLE)), TRUE,
                       static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE)));
    // Centred on the screen's work area, as the operator expects a dialog.
    const int width = window.right - window.left;
    const int height = window.bottom - window.top;
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // A window wider than the work area keeps its left edge on the screen: 1200 on 1000 pixels
    // would start at -100, and starts at 0. The same holds for the top edge.
    const int x = std::max(static_cast<int>(work.left), static_cast<int>(work.left + work.right - width) / 2);
    const int y = std::max(static_cast<int>(work.top), static_cast<int>(work.top + work.bottom - height) / 2);
    SetWindowPos(hwnd_, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    LayoutStatusLine();
}

// The outcome of the last command gets the room its text needs; the reader's
// text at the right takes what is left, its device shortened in the middle
// when that is too little (the tooltip has it whole).
void CSerialDlg::LayoutStatusLine() {
    if (!status_) return;
    RECT client{};
    GetClientRect(status_, &client);
    const int width = client.right;
    HDC dc = GetDC(status_);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(status_, WM_GETFONT, 0, 0)));
    // This is false also while the dialog itself is hidden, since the parents count too.
    const bool progress = IsWindowVisible(progress_) != FALSE;
    RECT unit{0, 0, kProgressWidthDu, 0};
    MapDialogRect(hwnd_, &unit);
    const int progressWidth = progress ? unit.right : 0;
    const std::wstring head = Utf8ToUtf16(reader_.head), device = Utf8ToUtf16(reader_.device), tail = Utf8ToUtf16(reader_.tail);
    const std::wstring full = head + device + tail;
    const int textWidth = statusText_.empty() ? 0 : TextWidth(dc, statusText_) + kPartPadding;
    int readerWidth = TextWidth(dc, full) + kPartPadding;
    // With a width of 500, a status text of 300, a reader text of 260 and no progress, the reader
    // gets 200. It never gets less than its head, the mark and its tail need, say 80: beside a
    // status text of 460 it has 80, not 40, and the status text loses the rest.
    readerWidth = std::min(readerWidth, std::max(width - textWidth - progressWidth,
                                                 TextWidth(dc, head + L"…" + tail) + kPartPadding));
    const std::wstring shown = Shortened(dc, head, device, tail, readerWidth - kPartPadding);
    SelectObject(dc, old);
    ReleaseDC(status_, dc);

    int edges[3];
    int parts = 0;
    // Each edge is the right end of a part. A width of 500 with 200 for the reader and 64 for
    // progress gives 236, 300 and -1, which stands for the bar's own end; without progress it is
    // 300 and -1. The lower limit of 0 keeps a narrow window from giving a negative edge.
    edges[parts++] = std::max(0, width - readerWidth - progressWidth);
    if (progress) edges[parts++] = std::max(0, width - readerWidth);
    edges[parts++] = -1;
    SendMessageW(status_, SB_SETPARTS, static_cast<WPARAM>(parts), reinterpret_cast<LPARAM>(edges));
    SendMessageW(status_, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(statusText_.c_str()));
    // The reader's text is in the last part, which is 1 or, with progress, 2.
    SendMessageW(status_, SB_SETTEXTW, static_cast<WPARAM>(parts - 1), reinterpret_cast<LPARAM>(shown.c_str()));
    SendMessageW(status_, SB_SETTIPTEXTW, static_cast<WPARAM>(parts - 1), reinterpret_cast<LPARAM>(full.c_str()));
    if (progress) {
        RECT part{};
        // Part 1 is the progress part here; its place is known only once SB_SETPARTS has set the
        // edges.
        SendMessageW(status_, SB_GETRECT, 1, reinterpret_cast<LPARAM>(&part));
        InflateRect(&part, -2, -2);
        MoveWindow(progress_, part.left, part.top, part.right - part.left, part.bottom - part.top, TRUE);
    }
}

void CSerialDlg::OnCommand(int id, int notification) {
    if (IsCombo(id)) {
        // Text the operator types leaves the combo without a selection until
        // an item is picked from the list again.
        if (notification == CBN_EDITCHANGE) typed_[id] = true;
        if (notification == CBN_SELCHANGE) typed_[id] = false;
        return;
    }
    if (notification != BN_CLICKED) return;  // also 0 for menu commands
    switch (id) {
    case IDOK: OnBnClickedExit(); break;
    case IDCANCEL: OnCancel(); break;
    case IDC_WRITE: OnBnClickedWrite(); break;
    case IDC_SEND_MAIL: core_.OnBnClickedSendMail(); break;
    case IDC_READ_TAG: OnBnClickedReadTag(); break;
    case IDC_CHECK_UID: OnBnClickedCheckUid(); break;
    case ID_APP_VERSION: OnAppAbout(); break;
    case ID_CONNECT_READER: OnConnectReader(); break;
    case ID_FAST_LINK: OnFastLink(); break;
    default: break;  // ID_HELP stays greyed and has nothing behind it
    }
}

void CSerialDlg::OnFastLink() {
    // Only the fast flag is turned, so a guard time set from the environment stays in force.
    LinkTiming timing = core_.GetLinkTiming();
    timing.fast = !timing.fast;
    core_.SetLinkTiming(timing);
    CheckMenuItem(GetMenu(hwnd_), ID_FAST_LINK, MF_BYCOMMAND | (timing.fast ? MF_CHECKED : MF_UNCHECKED));
    SettingsGroup(kFastLinkGroup, true).SetYesNo(kFastLinkName, timing.fast);
}

void CSerialDlg::OnPaintIconic() {
    // BeginPaint also marks the window as painted; without it WM_PAINT would keep coming.
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(hwnd_, &paint);
    SendMessageW(hwnd_, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    RECT client{};
    GetClientRect(hwnd_, &client);
    // A client width of 100 and an icon of 32 put the icon at 34.
    const int x = (client.right - GetSystemMetrics(SM_CXICON) + 1) / 2;
    const int y = (client.bottom - GetSystemMetrics(SM_CYICON) + 1) / 2;
    DrawIcon(dc, x, y, largeIcon_);
    EndPaint(hwnd_, &paint);
}

// ---- Operator ----

Answer CSerialDlg::MessageBox(const std::string& text, Buttons buttons) {
    // A handler, where one is set, answers in place of the box, and no window is shown.
    if (messageHandler_) return messageHandler_(text, buttons);
    // The operator answers with the normal pointer, even in the middle of a write.
    answering_ = true;
    if (waitDepth_ > 0) SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    const Answer answer = ShowMessageBox(hwnd_, text, buttons);
    // While answering_ was set, WM_SETCURSOR left the pointer alone; waitDepth_ has kept its
    // count, so a wait goes on where it was.
    answering_ = false;
    if (waitDepth_ > 0) SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    return answer;
}

void CSerialDlg::BeginWaitCursor() {
    ++waitDepth_;
    SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    PumpNonInput();
}

// Waits can nest: after two begins the first end leaves a depth of 1 and the wait pointer, the
// second brings the arrow back. An end without a begin does nothing.
void CSerialDlg::EndWaitCursor() {
    if (waitDepth_ == 0) return;
    if (--waitDepth_ == 0) SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    PumpNonInput();
}

std::string CSerialDlg::GetControlText(int id) {
    HWND control = GetDlgItem(hwnd_, id);
    if (!control) return {};
    // One more than the length, for the terminator that GetWindowTextW writes; the resize below
    // cuts it off. For "abc" the buffer has 4 characters and n is 3.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    const int n = GetWindowTextW(control, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(std::max(n, 0)));
    return Utf16ToUtf8(text);
}

void CSerialDlg::SetControlText(int id, const std::string& text) {
    SetDlgItemTextW(hwnd_, id, Utf8ToUtf16(text).c_str());
}

int CSerialDlg::GetComboIndex(int id) {
    // Typed text counts as no choice, whatever item the list still reports.
    if (typed_[id]) return -1;
    const LRESULT index = SendDlgItemMessageW(hwnd_, id, CB_GETCURSEL, 0, 0);
    return index == CB_ERR ? -1 : static_cast<int>(index);
}

// A box in the indeterminate state counts as not checked.
int CSerialDlg::GetCheckState(int id) { return IsDlgButtonChecked(hwnd_, id) == BST_CHECKED ? 1 : 0; }

void CSerialDlg::EnableControl(int id, bool enable) {
    if (HWND control = GetDlgItem(hwnd_, id)) EnableWindow(control, enable ? TRUE : FALSE);
}

void CSerialDlg::ReportProgress(ProgressKind kind, int done, int total) {
    // The total is limited first, since std::clamp needs a lower bound that is not above the upper
    // one. 7 of 5 shows as 5 / 5, and a total of -1 as 0 / 0.
    total = std::max(total, 0);
    done = std::clamp(done, 0, total);
    // The range goes before the position, which the bar limits to the range it has at that moment.
    SendMessageW(progress_, PBM_SETRANGE32, 0, total);
    SendMessageW(progress_, PBM_SETPOS, static_cast<WPARAM>(done), 0);
    // Shown before the layout, which makes the middle part only for a visible bar; SW_SHOWNA
    // leaves the focus where it is.
    ShowWindow(progress_, SW_SHOWNA);
    statusText_ = Utf8ToUtf16(ProgressText(kind)) + L" " + std::to_wstring(done) + L" / " + std::to_wstring(total);
    LayoutStatusLine();
    // Paint, but leave the operator's input queued until the command has ended.
    PumpNonInput();
}

// ---- Commands ----

template <typename F>
auto CSerialDlg::RunCommand(F&& command) {
    // The destructor ends the command after its result has been made, also when an exception
    // leaves it, and serves commands with and without a result alike. Calls must not nest, as the
    // inner one would clear busy_ for the outer; the callers test busy_ first.
    struct Finish {
        CSerialDlg* dialog;
        ~Finish() { dialog->FinishCommand(); }
    };
    busy_ = true;
    Finish finish{this};
    return command();
}

void CSerialDlg::FinishCommand() {
    busy_ = false;
    // Hidden before the layout, so that the progress part goes too. The last progress text stays
    // in statusText_ until the caller replaces it.
    ShowWindow(progress_, SW_HIDE);
    LayoutStatusLine();
    if (closePending_) {
        closePending_ = false;
        // A close asked for during the command comes back as Cancel, even if it was Exit. It is
        // posted, not called, so that the handler which ran the command can still use the window.
        PostMessageW(hwnd_, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    }
}

void CSerialDlg::SetStatusText(const std::string& text) {
    statusText_ = Utf8ToUtf16(text);
    LayoutStatusLine();
}

void CSerialDlg::OnConnectMessage() {
    if (busy_) return;
    // Paints the form now, before the discovery takes the thread.
    UpdateWindow(hwnd_);
    SetStatusText("");
    const bool found = RunCommand([this] { return core_.ConnectReader(); });
    if (!found) {
        // The operator gave up: the program ends with status 1.
        exitStatus_ = 1;
        core_.ClosePort();
        EndDialog(hwnd_, IDCANCEL);
        return;
    }
    ShowCurrentReader();
    SetStatusText("");
}

// Discovery on request: as at start, but Cancel keeps the dialog (and the
// form) open without a reader; the next command looks for it again.
void CSerialDlg::OnConnectReader() {
    if (busy_) return;
    SetStatusText("");
    RunCommand([this] { return core_.ConnectReader(); });
    ShowCurrentReader();
    SetStatusText("");
}

void CSerialDlg::OnBnClickedWrite() {
    if (busy_) return;
    const WriteOutcome outcome = RunCommand([this] { return core_.OnBnClickedWrite(); });
    // Shown once FinishCommand has taken the progress bar away, so the outcome replaces the last
    // progress text and gets its room.
    ShowWriteOutcome(outcome);
    ShowCurrentReader();
}

void CSerialDlg::OnBnClickedCheckUid() {
    if (busy_) return;
    RunCommand([this] { core_.OnBnClickedCheckUid(); });
    ShowCurrentReader();
}

void CSerialDlg::OnBnClickedReadTag() {
    if (busy_) return;
    RunCommand([this] { core_.OnBnClickedReadTag(); });
    // A read has no outcome text, so what its progress left in the status line is cleared.
    SetStatusText("");
    ShowCurrentReader();
}

void CSerialDlg::OnBnClickedExit() {
    if (busy_) {
        // The core is still at work further up the call stack, so the window has to stay until
        // FinishCommand acts on this flag.
        closePending_ = true;
        return;
    }
    core_.ClosePort();
    EndDialog(hwnd_, IDOK);
}

void CSerialDlg::OnCancel() {
    if (busy_) {
        closePending_ = true;
        return;
    }
    core_.ClosePort();
    EndDialog(hwnd_, IDCANCEL);
}

void CSerialDlg::OnAppAbout() { CAboutDlg(instance_).DoModal(hwnd_); }

void CSerialDlg::ShowReader(const ReaderStatus& reader) {
    reader_ = reader;
    LayoutStatusLine();
}

void CSerialDlg::ShowCurrentReader() {
    // Asked of the core anew after a command, which may have found a reader or lost it.
    ShowReader(ReaderStatusOf(core_.ReaderComNumber(), core_.ReaderDevice(), core_.ReaderLost()));
}

void CSerialDlg::ShowWriteOutcome(const WriteOutcome& outcome) {
    // The time shown is that of the end of the write, not of its start.
    statusText_ = Utf8ToUtf16(WriteOutcomeText(outcome, Utf16ToUtf8(Now())));
    LayoutStatusLine();
}

}  // namespace ictag
