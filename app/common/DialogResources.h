// The windows of the program as data: the main dialog's controls and labels,
// its menu bar, the about box and the icon. Places are in dialog units; each
// dialog turns them into pixels from its font. Plain C++: the Qt dialog and
// the Win32 dialog are both built from this table.
#pragma once

#include <span>

#include "platform/ControlIds.h"

namespace ictag {

// Identifier of labels and frames, which no code addresses.
inline constexpr int IDC_STATIC = -1;

inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDS_ABOUTBOX = 101;
inline constexpr int IDD_MAIN_DIALOG = 102;
inline constexpr int IDR_MAINFRAME = 128;
inline constexpr int IDR_MAINMENU = 131;

enum class ControlKind {
    Edit,           // single-line edit
    MultiLineEdit,  // multi-line edit, lines do not wrap, vertical scroll bar
    CheckBox,       // automatic checkbox
    ComboBox,       // drop-down combo box with an edit field
    PushButton,
    Label,
    GroupBox,
};

// Start states and styles, or-ed together.
enum ControlStyle : unsigned {
    kVisible = 0,
    kHidden = 1u << 0,
    kDisabled = 1u << 1,
    kReadOnly = 1u << 2,
    kNoBorder = 1u << 3,    // edits have a border unless this is set
    kNoTabStop = 1u << 4,   // controls with an id are tab stops unless this is set
    kAlignRight = 1u << 5,  // labels: right-aligned (default left)
    kCentreVertically = 1u << 6,
    kAlignTop = 1u << 7,  // a tall single-line edit shows its text at the top
};

struct DialogRect {
    int x, y, w, h;  // dialog units
};

struct ControlResource {
    int order;         // place in the template, 1-based; also the tab order
    int id;            // IDC_STATIC for labels and frames
    const char* name;  // "IDC_URL", or nullptr for labels and frames
    ControlKind kind;
    const char* text;  // UTF-8; nullptr: none (edits get their start texts from the dialog)
    unsigned style;
    DialogRect place;
};

// Main dialog, template IDD_MAIN_DIALOG.
inline constexpr const char* kMainCaption = "oStrel ICTag Dirora";
inline constexpr int kMainWidthDu = 386;
inline constexpr int kMainHeightDu = 294;
// The font of the template. Linux has no such font and takes a Japanese
// Gothic of the same size (DialogUnits.h).
inline constexpr const char* kMainFontFace = "MS UI Gothic";
inline constexpr int kMainFontPoints = 8;

// The row under the URL edit: the byte budget ("ポップアップ: 残り N バイト")
// at its right, taking the width its text needs, and the keyword warnings
// in what is left at its left (cut with an ellipsis; the tooltip has them
// all).
inline constexpr DialogRect kBudgetPlace{64, 48, 256, 10};
// The outcome of each card of a continuous run, large, between the popup
// and the mail checkbox, across the form.
inline constexpr DialogRect kRunOutcomePlace{14, 77, 365, 13};
// Its font: this many times the dialog's, bold.
inline constexpr int kRunOutcomeFontPercent = 150;

// The buttons that start a command of the core, disabled while one runs.
inline constexpr int kCommandButtons[] = {IDC_WRITE, IDC_READ_TAG, IDC_CHECK_UID};
// The width of the status line's progress bar.
inline constexpr int kProgressWidthDu = 64;

// Every control and label of the main dialog, in template order.
std::span<const ControlResource> MainDialogControls();
// The control with that id, or nullptr.
const ControlResource* FindControl(int id);

// Menu IDR_MAINMENU, item by item; text nullptr is a separator. Every menu
// and item has its mnemonic ("(&F)"), which both toolkits underline. Items
// of one `submenu` sit together in a popup of that name within `menu`.
struct MenuItemResource {
    const char* menu;
    const char* text;
    int command;  // 0 for a separator
    bool enabled;
    bool checkable = false;
    const char* submenu = nullptr;
};
std::span<const MenuItemResource> MainMenu();

// About box, template IDD_ABOUTBOX.
inline constexpr const char* kAboutCaption = "Ostrel IC Rero Diroraについて";
inline constexpr int kAboutWidthDu = 235;
inline constexpr int kAboutHeightDu = 63;
inline constexpr const char* kAboutFontFace = "MS Sans Serif";
inline constexpr int kAboutFontPoints = 8;
inline constexpr DialogRect kAboutIconPlace{11, 19, 20, 20};
inline constexpr const char* kAboutFirstLine = "";
inline constexpr DialogRect kAboutFirstLinePlace{40, 20, 119, 8};
// The second line; "%1" stands for kProgramVersion.
inline constexpr const char* kAboutSecondLine = "oStrel ICTag Dirora バージョン %1";
inline constexpr DialogRect kAboutSecondLinePlace{40, 33, 119, 8};
inline constexpr const char* kAboutOkText = "OK";
inline constexpr DialogRect kAboutOkPlace{178, 23, 50, 14};

// String IDS_ABOUTBOX, the about item of the window's system menu. Kept with
// the other resources; X11 window managers own that menu, so nothing adds it.
inline constexpr const char* kAboutMenuString = "&About Ostrel...";

// Icon IDR_MAINFRAME, in 32 x 32 and 16 x 16 pixels of 16 colours, drawn by
// scripts/make-icon into app/icons/.

}  // namespace ictag
