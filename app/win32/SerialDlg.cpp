#include "app/win32/SerialDlg.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>

#include "app/common/DialogKeys.h"
#include "app/common/DialogResources.h"
#include "app/common/SettingsKeys.h"
#include "app/common/StartValues.h"
#include "app/common/TextFit.h"
#include "app/win32/AboutDlg.h"
#include "app/win32/CardContentDlg.h"
#include "app/win32/ChoiceDlg.h"
#include "app/win32/DialogTemplate.h"
#include "app/win32/MessageBoxes.h"
#include "app/win32/MessagePump.h"
#include "app/win32/ResumeDlg.h"
#include "platform/win32/Utf16.h"

namespace ictag {
namespace {

constexpr int kStatusBarId = 2000;
constexpr int kBudgetId = 2001;
// Posted by the dialog to itself: a combo box's text has settled after a
// change, so the byte budget is counted again.
constexpr UINT WM_UPDATE_BUDGET = WM_CONNECT_READER + 1;

COLORREF ColourOf(unsigned rgb) { return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// A disabled edit draws its text greyed whatever its parent's colours say; the
// customer ID, a value shown and not taken, is drawn in the normal text
// colour instead (it stays disabled).
LRESULT CALLBACK ShownValuePaint(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    if (message != WM_PAINT || IsWindowEnabled(edit)) return DefSubclassProc(edit, message, wParam, lParam);
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(edit, &paint);
    RECT client{};
    GetClientRect(edit, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    // Where the edit puts its text across, centred down its height.
    RECT text{};
    SendMessageW(edit, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&text));
    text.top = client.top;
    text.bottom = client.bottom;
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(edit, WM_GETFONT, 0, 0)));
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkMode(dc, TRANSPARENT);
    const std::wstring value = WindowText(edit);
    const UINT align = (GetWindowLongW(edit, GWL_STYLE) & ES_RIGHT)    ? DT_RIGHT
                       : (GetWindowLongW(edit, GWL_STYLE) & ES_CENTER) ? DT_CENTER
                                                                       : DT_LEFT;
    DrawTextW(dc, value.c_str(), static_cast<int>(value.size()), &text,
              align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    SelectObject(dc, old);
    EndPaint(edit, &paint);
    return 0;
}

// The dialog whose Ctrl+Enter the thread's message filter turns into 書き込み.
thread_local CSerialDlg* acceleratedDialog = nullptr;
constexpr int kPartPaddingDu = 8;  // around a status part's text (12 pixels at 96 dpi)
constexpr int kCheckGapDu = 4;     // between a checkbox's box and its text

int TextWidth(HDC dc, const std::wstring& text) {
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    return size.cx;
}

}  // namespace
CSerialDlg::CSerialDlg(HINSTANCE instance) : instance_(instance), model_(*this, *store_) {
    if (!portableLogFolder_.empty()) model_.SetLogFolder(portableLogFolder_);
}

CSerialDlg::CSerialDlg(HINSTANCE instance, SerialLine& line, std::vector<std::string> ports, Clock* clock)
    : instance_(instance), model_(*this, *store_, line, std::move(ports), clock) {
    if (!portableLogFolder_.empty()) model_.SetLogFolder(portableLogFolder_);
}

CSerialDlg::~CSerialDlg() {
    if (accelerators_) DestroyAcceleratorTable(accelerators_);
    if (markedBrush_) DeleteObject(markedBrush_);
    if (outcomeFont_) DeleteObject(outcomeFont_);
    if (fittedFont_) DeleteObject(fittedFont_);
    if (largeIcon_) DestroyIcon(largeIcon_);
    if (smallIcon_) DestroyIcon(smallIcon_);
}

int CSerialDlg::DoModal() {
    const DialogTemplate main = MainDialogTemplate();
    const INT_PTR result = DialogBoxIndirectParamW(instance_, main.Get(), nullptr, DialogProc,
                                                   reinterpret_cast<LPARAM>(this));
    hwnd_ = nullptr;
    if (result == -1) return 2;  // the window could not be made
    return model_.ExitStatus();
}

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
            model_.OnConnectMessage();
            return TRUE;
        case WM_COMMAND:
            OnCommand(LOWORD(wParam), HIWORD(wParam));
            return TRUE;
        case WM_UPDATE_BUDGET:
            budgetQueued_ = false;
            model_.OnFormChanged();
            return TRUE;
        case WM_CTLCOLORSTATIC:
            return OnColourStatic(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
        case WM_CTLCOLOREDIT:
            return OnColourEdit(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
        case DM_GETDEFID:
            SetWindowLongPtrW(hwnd_, DWLP_MSGRESULT, MAKELONG(kEnterCommand, DC_HASDEFID));
            return TRUE;
        case WM_SYSCOMMAND:
            if ((wParam & 0xFFF0) == IDM_ABOUTBOX) {
                ShowAbout();
                return TRUE;
            }
            return FALSE;
        case WM_SIZE:
            if (status_) LayoutStatusLine();
            return FALSE;
        case WM_DPICHANGED: {
            // Moved to a monitor of another scale (the manifest declares
            // PerMonitorV2): the dialog manager scales the template's
            // controls; the window takes the place Windows suggests, and the
            // texts, the budget's row and the status line are laid out anew.
            const RECT* place = reinterpret_cast<const RECT*>(lParam);
            SetWindowPos(hwnd_, nullptr, place->left, place->top, place->right - place->left,
                         place->bottom - place->top, SWP_NOZORDER | SWP_NOACTIVATE);
            FitTexts();
            RECT row{kBudgetPlace.x, kBudgetPlace.y, kBudgetPlace.w, kBudgetPlace.h};
            MapDialogRect(hwnd_, &row);
            budgetRow_ = {row.left, row.top, row.left + row.right, row.top + row.bottom};
            LayoutStatusLine();
            model_.OnFormChanged();
            return TRUE;
        }
        case WM_SETCURSOR:
            if (waiting_ && !answering_) {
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
            model_.OnDestroy();
            if (acceleratedDialog == this) acceleratedDialog = nullptr;
            if (messageFilter_) UnhookWindowsHookEx(messageFilter_);
            messageFilter_ = nullptr;
            return FALSE;
        default:
            return FALSE;
    }
    (void)lParam;
}

void CSerialDlg::OnInitDialog() {
    FitTexts();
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
        for (std::size_t i = 0; i < c.items.size(); ++i) {
            SendDlgItemMessageW(hwnd_, c.id, CB_INSERTSTRING, static_cast<WPARAM>(i),
                                reinterpret_cast<LPARAM>(Utf8ToUtf16(c.items[i]).c_str()));
        }
    }
    BuildStatusLine();
    BuildBudgetAndToolTips();
    model_.OnInitDialog();
    SetWindowSubclass(GetDlgItem(hwnd_, IDC_CUSTOMER_ID), ShownValuePaint, 1, 0);
    // Ctrl+Enter writes: the dialog manager's loop has no accelerators, so
    // its message filter translates them.
    const ACCEL keys[] = {{FVIRTKEY | FCONTROL, VK_RETURN, kCtrlEnterCommand}};
    accelerators_ = CreateAcceleratorTableW(const_cast<ACCEL*>(keys), 1);
    acceleratedDialog = this;
    messageFilter_ = SetWindowsHookExW(WH_MSGFILTER, MessageFilter, nullptr, GetCurrentThreadId());
}

LRESULT CALLBACK CSerialDlg::MessageFilter(int code, WPARAM wParam, LPARAM lParam) {
    CSerialDlg* self = acceleratedDialog;
    if (code == MSGF_DIALOGBOX && self && self->accelerators_ && !self->model_.Busy()) {
        MSG* msg = reinterpret_cast<MSG*>(lParam);
        const bool ours = msg->hwnd == self->hwnd_ || IsChild(self->hwnd_, msg->hwnd);
        if (ours && TranslateAcceleratorW(self->hwnd_, self->accelerators_, msg)) return TRUE;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// The byte budget under the URL edit, and the tooltips of the budget and of
// 書き込み.
void CSerialDlg::BuildBudgetAndToolTips() {
    RECT place{kBudgetPlace.x, kBudgetPlace.y, kBudgetPlace.w, kBudgetPlace.h};
    MapDialogRect(hwnd_, &place);  // right and bottom: the width and height
    budgetRow_ = {place.left, place.top, place.left + place.right, place.top + place.bottom};
    budget_ = CreateWindowExW(0, L"STATIC", L"",
                              WS_CHILD | WS_VISIBLE | SS_RIGHT | SS_CENTERIMAGE | SS_NOPREFIX | SS_NOTIFY, place.left,
                              place.top, place.right, place.bottom, hwnd_,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(kBudgetId)), instance_, nullptr);
    SendMessageW(budget_, WM_SETFONT, SendMessageW(hwnd_, WM_GETFONT, 0, 0), FALSE);
    warning_ = CreateWindowExW(0, L"STATIC", L"",
                               WS_CHILD | SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX | SS_ENDELLIPSIS | SS_NOTIFY,
                               place.left, place.top, 0, place.bottom, hwnd_, nullptr, instance_, nullptr);
    SendMessageW(warning_, WM_SETFONT, SendMessageW(hwnd_, WM_GETFONT, 0, 0), FALSE);
    RECT outcome{kRunOutcomePlace.x, kRunOutcomePlace.y, kRunOutcomePlace.w, kRunOutcomePlace.h};
    MapDialogRect(hwnd_, &outcome);
    outcome_ = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX | SS_ENDELLIPSIS,
                               outcome.left, outcome.top, outcome.right, outcome.bottom, hwnd_, nullptr, instance_,
                               nullptr);
    LOGFONTW large{};
    GetObjectW(reinterpret_cast<HGDIOBJ>(SendMessageW(hwnd_, WM_GETFONT, 0, 0)), sizeof large, &large);
    large.lfHeight = MulDiv(large.lfHeight, kRunOutcomeFontPercent, 100);
    large.lfWidth = 0;
    large.lfWeight = FW_BOLD;
    outcomeFont_ = CreateFontIndirectW(&large);
    SendMessageW(outcome_, WM_SETFONT, reinterpret_cast<WPARAM>(outcomeFont_), FALSE);
    markedBrush_ = CreateSolidBrush(ColourOf(kBreakingFieldRgb));
    tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr, instance_,
                               nullptr);
    SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, 600);
    SetToolTip(budget_, "");
    SetToolTip(warning_, "");
    SetToolTip(GetDlgItem(hwnd_, IDC_WRITE), kWriteToolTip);
}

void CSerialDlg::SetToolTip(HWND control, const std::string& text) {
    if (!tooltip_ || !control) return;
    std::wstring wide = Utf8ToUtf16(text);
    TTTOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = hwnd_;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.lpszText = wide.data();
    if (tools_.insert(control).second) {
        SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    } else {
        SendMessageW(tooltip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

std::string CSerialDlg::StatusText(int part) const {
    if (!status_) return {};
    HWND bar = status_;
    if (const int first = static_cast<int>(SendMessageW(status_, SB_GETPARTS, 0, 0)); part >= first) {
        bar = status2_;
        part -= first;
    }
    const auto length = LOWORD(SendMessageW(bar, SB_GETTEXTLENGTHW, static_cast<WPARAM>(part), 0));
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    SendMessageW(bar, SB_GETTEXTW, static_cast<WPARAM>(part), reinterpret_cast<LPARAM>(text.data()));
    text.resize(length);
    return Utf16ToUtf8(text);
}

std::string CSerialDlg::ToolTipOf(HWND control) const {
    if (!tooltip_ || !control) return {};
    wchar_t text[512] = {};
    TTTOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.hwnd = hwnd_;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.lpszText = text;
    SendMessageW(tooltip_, TTM_GETTEXTW, 512, reinterpret_cast<LPARAM>(&tool));
    return Utf16ToUtf8(text);
}

void CSerialDlg::QueueBudgetUpdate() {
    if (budgetQueued_) return;
    budgetQueued_ = true;
    PostMessageW(hwnd_, WM_UPDATE_BUDGET, 0, 0);
}

// The budget in red when a rule fails; the customer ID, a value shown and not
// taken, in the normal text colour though its edit is disabled.
INT_PTR CSerialDlg::OnColourStatic(HDC dc, HWND control) {
    if (control == outcome_) {
        unsigned rgb = 0;
        SetTextColor(dc, RunOutcomeRgb(outcomeTone_, rgb) ? ColourOf(rgb) : GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
    }
    const bool budget = control == budget_;
    if (!budget && control != GetDlgItem(hwnd_, IDC_CUSTOMER_ID)) return FALSE;
    SetTextColor(dc, budget && model_.Budget().fails ? ColourOf(kBudgetFailingRgb) : GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
}

// A field that breaks a length rule, on the error colour.
INT_PTR CSerialDlg::OnColourEdit(HDC dc, HWND control) {
    if (!marked_.count(GetDlgCtrlID(control))) return FALSE;
    SetBkColor(dc, ColourOf(kBreakingFieldRgb));
    return reinterpret_cast<INT_PTR>(markedBrush_);
}

// Labels and checkboxes are laid out by the rule of app/TextFit.h: grown to
// their texts within their rows, lined up and centred on their controls. A
// label that grew goes to the bottom of the z-order, under the controls
// beside it (labels are no tab stops, so the tab order stays).
void CSerialDlg::FitTexts() {
    byOrder_.clear();
    for (HWND child = GetWindow(hwnd_, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        byOrder_.push_back(child);
    }
    const std::vector<HWND>& byOrder = byOrder_;
    const auto rows = MainDialogControls();
    if (byOrder.size() < rows.size()) return;
    const int right = DuToPixelsX(hwnd_, kMainWidthDu) - 1 - DuToPixelsX(hwnd_, kRightMarginDu);
    HDC dc = GetDC(hwnd_);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(hwnd_, WM_GETFONT, 0, 0)));
    std::vector<PixelRect> places(rows.size());
    std::vector<int> needs(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ControlResource& r = rows[i];
        RECT place{};
        GetWindowRect(byOrder[i], &place);
        MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT*>(&place), 2);
        places[i] = {place.left, place.top, place.right - place.left, place.bottom - place.top};
        if (!IsLaidOutText(r)) continue;
        needs[i] = TextWidth(dc, Utf8ToUtf16(r.text ? r.text : ""));
        if (r.kind == ControlKind::CheckBox)
            needs[i] += GetSystemMetrics(SM_CXMENUCHECK) + DuToPixelsX(hwnd_, kCheckGapDu);
    }
    SelectObject(dc, old);
    ReleaseDC(hwnd_, dc);
    const std::vector<TextPlace> laid = LayOutTexts(rows, places, needs, DuToPixelsX(hwnd_, kTextMarginDu), right);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ControlResource& r = rows[i];
        if (!IsLaidOutText(r)) continue;
        const PixelRect& p = laid[i].place;
        const bool label = r.kind == ControlKind::Label;
        if (laid[i].centred) {
            SetWindowLongW(byOrder[i], GWL_STYLE, GetWindowLongW(byOrder[i], GWL_STYLE) | SS_CENTERIMAGE);
        }
        const bool grew = p.w > places[i].w;
        SetWindowPos(byOrder[i], label && grew ? HWND_BOTTOM : nullptr, p.x, p.y, p.w, p.h,
                     SWP_NOACTIVATE | (label && grew ? 0 : SWP_NOZORDER));
    }
}

void CSerialDlg::BuildMenu() {
    HMENU bar = CreateMenu();
    HMENU popup = nullptr;
    std::string current;
    std::map<std::string, HMENU> submenus;
    for (const MenuItemResource& item : MainMenu()) {
        if (!popup || current != item.menu) {
            current = item.menu;
            popup = CreatePopupMenu();
            AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), Utf8ToUtf16(item.menu).c_str());
        }
        if (!item.text) {
            AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
            continue;
        }
        HMENU into = popup;
        if (item.submenu) {
            HMENU& sub = submenus[item.submenu];
            if (!sub) {
                sub = CreatePopupMenu();
                AppendMenuW(popup, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), Utf8ToUtf16(item.submenu).c_str());
            }
            into = sub;
        }
        AppendMenuW(into, MF_STRING | (item.enabled ? MF_ENABLED : MF_GRAYED), static_cast<UINT_PTR>(item.command),
                    Utf8ToUtf16(item.text).c_str());
    }
    SetMenu(hwnd_, bar);
}

void CSerialDlg::AddAboutToSystemMenu() {
    HMENU system = GetSystemMenu(hwnd_, FALSE);
    if (!system) return;
    wchar_t text[128] = {};
    if (LoadStringW(instance_, IDS_ABOUTBOX, text, 128) <= 0 || text[0] == L'\0') return;
    AppendMenuW(system, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(system, MF_STRING, IDM_ABOUTBOX, text);
}

// The status line sits below the form: the window grows by the menu bar
// (set after the template made the window) and the status line, so that the
// form keeps the template's size.
void CSerialDlg::BuildStatusLine() {
    // The second row keeps to the window's bottom, as a status bar does; the
    // first sits right above it (PlaceStatusRows).
    status2_ = CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE | SBARS_TOOLTIPS, 0, 0, 0, 0, hwnd_,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(kStatusBarId + 2)), instance_, nullptr);
    status_ = CreateWindowExW(0, STATUSCLASSNAMEW, L"",
                              WS_CHILD | WS_VISIBLE | SBARS_TOOLTIPS | CCS_NOPARENTALIGN | CCS_NORESIZE, 0, 0, 0, 0,
                              hwnd_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kStatusBarId)), instance_, nullptr);
    for (HWND bar : {status_, status2_}) SendMessageW(bar, WM_SETFONT, SendMessageW(hwnd_, WM_GETFONT, 0, 0), FALSE);
    progress_ = CreateWindowExW(0, PROGRESS_CLASSW, nullptr, WS_CHILD | PBS_SMOOTH, 0, 0, 0, 0, status_, nullptr,
                                instance_, nullptr);
    SendMessageW(status2_, WM_SIZE, 0, 0);
    RECT bar{};
    GetWindowRect(status2_, &bar);
    RECT form{0, 0, kMainWidthDu, kMainHeightDu};
    MapDialogRect(hwnd_, &form);
    RECT window{0, 0, form.right, form.bottom + 2 * (bar.bottom - bar.top)};
    AdjustWindowRectEx(&window, static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_STYLE)), TRUE,
                       static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE)));
    // Centred on the screen's work area, as the operator expects a dialog.
    const int width = window.right - window.left;
    const int height = window.bottom - window.top;
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int x = std::max(static_cast<int>(work.left), static_cast<int>(work.left + work.right - width) / 2);
    const int y = std::max(static_cast<int>(work.top), static_cast<int>(work.top + work.bottom - height) / 2);
    SetWindowPos(hwnd_, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    LayoutStatusLine();
}

// The status line's two rows, by the rule both dialogs share
// (LayOutStatusLine): the outcome and the progress bar above, the counter
// and the reader below; the reader's device shortened in the middle when its
// row leaves too little (the part's tooltip has it whole).
void CSerialDlg::LayoutStatusLine() {
    if (!status_) return;
    SendMessageW(status2_, WM_SIZE, 0, 0);
    RECT below{};
    GetWindowRect(status2_, &below);
    MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT*>(&below), 2);
    MoveWindow(status_, below.left, below.top - (below.bottom - below.top), below.right - below.left,
               below.bottom - below.top, TRUE);
    RECT client{};
    GetClientRect(status2_, &client);
    HDC dc = GetDC(status2_);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(status2_, WM_GETFONT, 0, 0)));
    const int kPartPadding = DuToPixelsX(hwnd_, kPartPaddingDu);
    const bool progress = IsWindowVisible(progress_) != FALSE;
    const std::wstring head = Utf8ToUtf16(reader_.head), device = Utf8ToUtf16(reader_.device),
                       tail = Utf8ToUtf16(reader_.tail);
    const std::wstring full = Utf8ToUtf16(reader_.Whole());
    StatusLineNeeds needs;
    needs.width = client.right;
    needs.progress = progress ? DuToPixelsX(hwnd_, kProgressWidthDu) : 0;
    needs.counter = counterText_.empty() ? 0 : TextWidth(dc, counterText_) + kPartPadding;
    needs.reader = TextWidth(dc, full) + kPartPadding;
    needs.readerLeast = TextWidth(dc, head + (device.empty() ? L"" : L"…") + tail) + kPartPadding;
    const StatusLinePlaces places = LayOutStatusLine(needs);
    const int readerRoom = places.reader - kPartPadding;
    const std::wstring shown = Utf8ToUtf16(ShortenedReaderText(
        reader_, [&](const std::string& text) { return TextWidth(dc, Utf8ToUtf16(text)) <= readerRoom; }));
    SelectObject(dc, old);
    ReleaseDC(status2_, dc);

    // Above: the outcome, then the progress bar at the right.
    int edges[2];
    int parts = 0;
    if (progress) edges[parts++] = places.outcome;
    edges[parts++] = -1;
    SendMessageW(status_, SB_SETPARTS, static_cast<WPARAM>(parts), reinterpret_cast<LPARAM>(edges));
    SendMessageW(status_, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(statusText_.c_str()));
    if (progress) {
        RECT part{};
        SendMessageW(status_, SB_GETRECT, 1, reinterpret_cast<LPARAM>(&part));
        InflateRect(&part, -2, -2);
        MoveWindow(progress_, part.left, part.top, part.right - part.left, part.bottom - part.top, TRUE);
    }
    // Below: the counter, then the reader at the right.
    parts = 0;
    if (!counterText_.empty()) edges[parts++] = std::max(0, needs.width - places.reader);
    edges[parts++] = -1;
    SendMessageW(status2_, SB_SETPARTS, static_cast<WPARAM>(parts), reinterpret_cast<LPARAM>(edges));
    if (!counterText_.empty()) SendMessageW(status2_, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(counterText_.c_str()));
    SendMessageW(status2_, SB_SETTEXTW, static_cast<WPARAM>(parts - 1), reinterpret_cast<LPARAM>(shown.c_str()));
    SendMessageW(status2_, SB_SETTIPTEXTW, static_cast<WPARAM>(parts - 1), reinterpret_cast<LPARAM>(full.c_str()));
}

// The form's notifications and every command go to the model.
void CSerialDlg::OnCommand(int id, int notification) {
    if (IsFormCombo(id)) {
        // Text the operator types leaves the combo without a selection until
        // an item is picked from the list again. The edit has its new text
        // only after the notification: the budget is counted once it has.
        if (notification == CBN_EDITCHANGE) model_.SetComboTyped(id, true);
        if (notification == CBN_SELCHANGE) model_.SetComboTyped(id, false);
        if (notification == CBN_EDITCHANGE || notification == CBN_SELCHANGE) QueueBudgetUpdate();
        return;
    }
    if (IsFormText(id)) {
        if (notification == EN_CHANGE) model_.OnFormChanged();
        return;
    }
    if (notification == 1 && id == IDC_WRITE) notification = BN_CLICKED;  // the accelerator Ctrl+Enter
    if (notification != BN_CLICKED) return;                               // also 0 for menu commands
    model_.OnCommand(id);
}

void CSerialDlg::OnPaintIconic() {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(hwnd_, &paint);
    SendMessageW(hwnd_, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    RECT client{};
    GetClientRect(hwnd_, &client);
    const int x = (client.right - GetSystemMetrics(SM_CXICON) + 1) / 2;
    const int y = (client.bottom - GetSystemMetrics(SM_CYICON) + 1) / 2;
    DrawIcon(dc, x, y, largeIcon_);
    EndPaint(hwnd_, &paint);
}

// ---- DialogView: the controls ----

std::string CSerialDlg::ControlText(int id) {
    HWND control = GetDlgItem(hwnd_, id);
    if (!control) return {};
    return Utf16ToUtf8(WindowText(control));
}

void CSerialDlg::SetControlText(int id, const std::string& text) {
    SetDlgItemTextW(hwnd_, id, Utf8ToUtf16(text).c_str());
}

int CSerialDlg::ComboSelection(int id) {
    const LRESULT index = SendDlgItemMessageW(hwnd_, id, CB_GETCURSEL, 0, 0);
    return index == CB_ERR ? -1 : static_cast<int>(index);
}

void CSerialDlg::SetComboState(int id, int index, const std::string& text) {
    SendDlgItemMessageW(hwnd_, id, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    if (index < 0) SetControlText(id, text);
}

bool CSerialDlg::Checked(int id) { return IsDlgButtonChecked(hwnd_, id) == BST_CHECKED; }

void CSerialDlg::SetChecked(int id, bool checked) { CheckDlgButton(hwnd_, id, checked ? BST_CHECKED : BST_UNCHECKED); }

bool CSerialDlg::ControlEnabled(int id) {
    HWND control = GetDlgItem(hwnd_, id);
    return control && IsWindowEnabled(control);
}

void CSerialDlg::EnableControl(int id, bool enable) {
    if (HWND control = GetDlgItem(hwnd_, id)) EnableWindow(control, enable ? TRUE : FALSE);
}

void CSerialDlg::EnableMenuItem(int command, bool enable) {
    ::EnableMenuItem(GetMenu(hwnd_), static_cast<UINT>(command), MF_BYCOMMAND | (enable ? MF_ENABLED : MF_GRAYED));
}

void CSerialDlg::CheckMenuItem(int command, bool checked) {
    ::CheckMenuItem(GetMenu(hwnd_), static_cast<UINT>(command), MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
}

// ---- DialogView: the status line and the budget ----

void CSerialDlg::SetStatusText(const std::string& text) {
    statusText_ = Utf8ToUtf16(text);
    LayoutStatusLine();
}

// The bar of the common controls shows no figures: the text has them.
void CSerialDlg::ShowProgress(const std::string& text, int done, int total) {
    SendMessageW(progress_, PBM_SETRANGE32, 0, total);
    SendMessageW(progress_, PBM_SETPOS, static_cast<WPARAM>(done), 0);
    ShowWindow(progress_, SW_SHOWNA);
    statusText_ = Utf8ToUtf16(text) + L" " + std::to_wstring(done) + L" / " + std::to_wstring(total);
    LayoutStatusLine();
}

void CSerialDlg::HideProgress() {
    ShowWindow(progress_, SW_HIDE);
    LayoutStatusLine();
}

void CSerialDlg::SetCounterText(const std::string& text) {
    counterText_ = Utf8ToUtf16(text);
    LayoutStatusLine();
}

void CSerialDlg::SetReaderStatus(const ReaderStatus& reader) {
    reader_ = reader;
    LayoutStatusLine();
}

// The budget takes the width its text needs at the row's right; the
// warnings get what is left, cut with an ellipsis. The fields that break a
// rule get the error colour behind their text (OnColourEdit).
void CSerialDlg::SetBudget(const BudgetView& budget) {
    if (!budget_) return;
    const std::wstring text = Utf8ToUtf16(budget.text);
    SetWindowTextW(budget_, text.c_str());
    SetToolTip(budget_, budget.tip);
    HDC dc = GetDC(budget_);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(budget_, WM_GETFONT, 0, 0)));
    const int rowWidth = budgetRow_.right - budgetRow_.left;
    const int budgetWidth = std::min(TextWidth(dc, text) + 2, rowWidth);
    const int gap = TextWidth(dc, L" ");
    SelectObject(dc, old);
    ReleaseDC(budget_, dc);
    const int height = budgetRow_.bottom - budgetRow_.top;
    MoveWindow(budget_, budgetRow_.right - budgetWidth, budgetRow_.top, budgetWidth, height, TRUE);
    MoveWindow(warning_, budgetRow_.left, budgetRow_.top, std::max(0, rowWidth - budgetWidth - gap), height, TRUE);
    SetWindowTextW(warning_, Utf8ToUtf16(budget.warning).c_str());
    SetToolTip(warning_, budget.warning);
    ShowWindow(warning_, budget.warning.empty() ? SW_HIDE : SW_SHOWNA);
    InvalidateRect(budget_, nullptr, TRUE);
    const std::set<int> marked(budget.marked.begin(), budget.marked.end());
    if (marked != marked_) {
        marked_ = marked;
        for (const FormKey& k : kLastFormTextKeys) InvalidateRect(GetDlgItem(hwnd_, k.id), nullptr, TRUE);
    }
}

// ---- DialogView: boxes ----

Answer CSerialDlg::ShowMessageBox(const std::string& text, Buttons buttons) {
    // The operator answers with the normal pointer, even in the middle of a write.
    answering_ = true;
    if (waiting_) SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    const Answer answer = ictag::ShowMessageBox(hwnd_, text, buttons);
    answering_ = false;
    if (waiting_) SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    return answer;
}

bool CSerialDlg::AskQuestion(const std::string& question) {
    answering_ = true;
    if (waiting_) SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    const bool ok = ictag::AskQuestion(hwnd_, question, kMainCaption);
    answering_ = false;
    return ok;
}

// The edit of the box wants its lines ended by "\r\n".
bool CSerialDlg::ShowCardContent(const std::string& text, bool canLoad) {
    std::string lines;
    for (char c : text) {
        if (c == '\n') lines += '\r';
        lines += c;
    }
    return CCardContentDlg(instance_, lines, canLoad).DoModal(hwnd_) == CCardContentDlg::kLoadIntoForm;
}

ResumeAnswer CSerialDlg::AskResume(const std::string& question, int startRow, int rows) {
    answering_ = true;
    if (waiting_) SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    const ResumeAnswer answer = CResumeDlg(instance_, question, startRow, rows).DoModal(hwnd_);
    answering_ = false;
    return answer;
}

int CSerialDlg::AskChoice(const std::string& caption, const std::string& question,
                          const std::vector<std::string>& choices) {
    answering_ = true;
    if (waiting_) SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    const int chosen = CChoiceDlg(instance_, caption, question, choices).DoModal(hwnd_);
    answering_ = false;
    return chosen;
}

void CSerialDlg::ShowCardHistory(const std::string& text) {
    std::string lines;
    for (char c : text) {
        if (c == '\n') lines += '\r';
        lines += c;
    }
    CCardContentDlg(instance_, lines, false, kCardHistoryCaption).DoModal(hwnd_);
}

void CSerialDlg::ShowAbout() { CAboutDlg(instance_).DoModal(hwnd_); }

void CSerialDlg::SetRunOutcome(const RunOutcomeView& outcome) {
    if (!outcome_) return;
    outcomeTone_ = outcome.tone;
    const std::wstring text = Utf8ToUtf16(outcome.text);
    // 150 % of the dialog's font, smaller only as far as the whole text needs.
    LOGFONTW large{};
    GetObjectW(outcomeFont_, sizeof large, &large);
    LOGFONTW dialogFont{};
    GetObjectW(reinterpret_cast<HGDIOBJ>(SendMessageW(hwnd_, WM_GETFONT, 0, 0)), sizeof dialogFont, &dialogFont);
    RECT room{};
    GetClientRect(outcome_, &room);
    const int full = std::abs(large.lfHeight), least = std::abs(dialogFont.lfHeight);
    // What the static draws the text in `font` at (DrawText, as it does).
    HDC dc = GetDC(outcome_);
    const auto need = [&](HFONT font) {
        HGDIOBJ old = SelectObject(dc, font);
        RECT drawn{0, 0, 0, 0};
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &drawn, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
        SelectObject(dc, old);
        return static_cast<int>(drawn.right - drawn.left);
    };
    const int width = room.right - 8;  // the static keeps a little room at its ends
    int pixels = LargeLineFontPixels(full, least, need(outcomeFont_), width);
    HFONT shown = outcomeFont_;
    // Glyphs do not scale quite in proportion: a pixel less until it fits.
    for (; pixels != full; --pixels) {
        large.lfHeight = large.lfHeight < 0 ? -pixels : pixels;
        if (fittedFont_) DeleteObject(fittedFont_);
        fittedFont_ = CreateFontIndirectW(&large);
        shown = fittedFont_;
        if (pixels <= least || need(fittedFont_) <= width) break;
    }
    ReleaseDC(outcome_, dc);
    SetWindowTextW(outcome_, text.c_str());
    SendMessageW(outcome_, WM_SETFONT, reinterpret_cast<WPARAM>(shown), TRUE);
    ShowWindow(outcome_, outcome.text.empty() ? SW_HIDE : SW_SHOWNA);
    InvalidateRect(outcome_, nullptr, TRUE);
}

void CSerialDlg::Beep() { MessageBeep(MB_ICONHAND); }

std::string CSerialDlg::ChooseRecordsFile(const std::string& folder) {
    wchar_t path[MAX_PATH * 4] = L"";
    const std::wstring initial = Utf8ToUtf16(folder);
    static const wchar_t kFilter[] = L"CSV (*.csv)\0*.csv\0すべてのファイル (*.*)\0*.*\0";
    OPENFILENAMEW chooser{};
    chooser.lStructSize = sizeof chooser;
    chooser.hwndOwner = hwnd_;
    chooser.lpstrFilter = kFilter;
    chooser.lpstrFile = path;
    chooser.nMaxFile = static_cast<DWORD>(std::size(path));
    chooser.lpstrTitle = L"一覧から書き込み";
    // The folder of the last list; else the user's documents, where a member
    // list is kept, not the program's folder.
    wchar_t documents[MAX_PATH] = L"";
    if (!initial.empty()) {
        chooser.lpstrInitialDir = initial.c_str();
    } else if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, documents))) {
        chooser.lpstrInitialDir = documents;
    }
    chooser.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    answering_ = true;
    const bool chosen = GetOpenFileNameW(&chooser) != 0;
    answering_ = false;
    return chosen ? Utf16ToUtf8(path) : std::string();
}

// Asked before a run starts, never under the wait cursor.
bool CSerialDlg::AskToStart(const std::string& text) {
    answering_ = true;
    const bool start = ictag::AskToStart(hwnd_, text, kRecordsPreviewCaption);
    answering_ = false;
    return start;
}

bool CSerialDlg::OpenFolder(const std::string& path) {
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(hwnd_, L"open", Utf8ToUtf16(path).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return result > 32;
}

// ---- DialogView: while the core works ----

// A command button that has the focus gives it to the dialog, which takes
// the keys meanwhile (Escape asks for the close), and gets it back after.
// A run's 停止 still takes its clicks (PumpNonInput).
void CSerialDlg::HoldInput(int stopButton) {
    stopButton_ = stopButton != 0 ? GetDlgItem(hwnd_, stopButton) : nullptr;
    focusBeforeCommand_ = nullptr;
    HWND focus = GetFocus();
    for (int id : kCommandButtons) {
        if (HWND button = GetDlgItem(hwnd_, id); button && button == focus) focusBeforeCommand_ = button;
    }
    if (focusBeforeCommand_) SetFocus(hwnd_);
}

// Input that arrived since the last pump is dropped too, not replayed.
void CSerialDlg::ReleaseInput() {
    DropInput();
    stopButton_ = nullptr;
    if (focusBeforeCommand_ && IsWindowEnabled(focusBeforeCommand_)) {
        SendMessageW(hwnd_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(focusBeforeCommand_), TRUE);
    }
    focusBeforeCommand_ = nullptr;
}

void CSerialDlg::SetWaitCursor(bool waiting) {
    waiting_ = waiting;
    SetCursor(LoadCursorW(nullptr, waiting ? IDC_WAIT : IDC_ARROW));
}

void CSerialDlg::PumpEvents(unsigned ms) {
    if (ms > 0) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(ms),
                                  QS_PAINT | QS_POSTMESSAGE | QS_SENDMESSAGE | QS_TIMER | QS_INPUT);
    }
    PumpNonInput(stopButton_);
}

void CSerialDlg::PaintNow() {
    RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

// ---- DialogView: ways out ----

void CSerialDlg::EndDialog(int result) { ::EndDialog(hwnd_, result); }

void CSerialDlg::PostClose() { PostMessageW(hwnd_, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); }

// The dialog has no console for such a message: it is left out.
void CSerialDlg::Warn(const std::string&) {}

}  // namespace ictag
