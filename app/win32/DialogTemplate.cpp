/*
 * Lays out a DLGTEMPLATEEX as a run of 16-bit words and fills it for the main dialog and the about
 * box. The constructor writes the header with a control count of 0; each AddControl then appends
 * one item and raises that count. Word order is the whole format, so a Put added, dropped or moved
 * shifts what Windows reads after it. Get() points into the vector, which may move as it grows, so
 * take it after the last control.
 */
#include "app/win32/DialogTemplate.h"

#include "ictag/Version.h"
#include "platform/win32/Utf16.h"

namespace ictag {

DialogTemplate::DialogTemplate(DWORD style, DWORD exStyle, int widthDu, int heightDu, const char* caption,
                               const char* fontFace, int fontPoints) {
    Put(1);       // dlgVer
    Put(0xFFFF);  // signature: DLGTEMPLATEEX
    PutDword(0);  // helpID
    PutDword(exStyle);
    // Windows looks for the font fields after the caption only when this bit is set.
    PutDword(style | DS_SETFONT);
    Put(0);  // cDlgItems, counted by AddControl
    Put(0);  // x
    Put(0);  // y
    Put(static_cast<WORD>(widthDu));
    Put(static_cast<WORD>(heightDu));
    Put(0);  // no menu
    Put(0);  // the dialog class
    PutText(Utf8ToUtf16(caption));
    Put(static_cast<WORD>(fontPoints));
    Put(FW_NORMAL);
    // italic 0; the character set that the Japanese texts are in
    Put(static_cast<WORD>(SHIFTJIS_CHARSET << 8));
    PutText(Utf8ToUtf16(fontFace));
}

// Low word first, as a DWORD lies in memory: 0x00010002 goes in as 0x0002, 0x0001.
void DialogTemplate::PutDword(DWORD d) {
    Put(LOWORD(d));
    Put(HIWORD(d));
}

void DialogTemplate::PutText(const std::wstring& text) {
    for (wchar_t c : text) Put(static_cast<WORD>(c));
    Put(0);
}

// Each item must start on a DWORD boundary, counted from the template's start: 17 words are padded
// to 18, 18 stay.
void DialogTemplate::AlignDword() {
    if (words_.size() % 2 != 0) Put(0);
}

void DialogTemplate::AddButtonRow(int widthDu, int heightDu, std::initializer_list<Button> buttons) {
    // A button takes 57 units, 50 of width and 7 of gap. In a box of 200 x 70 with two buttons,
    // they start at 86 and 143 and the last ends at 193, 7 short of the edge; the top is 70 - 21 =
    // 49, which leaves 7 below as well.
    int left = widthDu - 57 * static_cast<int>(buttons.size());
    bool first = true;
    for (const Button& button : buttons) {
        AddControl(kButton, WS_CHILD | WS_VISIBLE | WS_TABSTOP | (first ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON), 0,
                   DialogRect{left, heightDu - 21, 50, 14}, button.id, button.text);
        left += 57;
        first = false;
    }
}

void DialogTemplate::AddControl(ClassOrdinal windowClass, DWORD style, DWORD exStyle, const DialogRect& place, int id,
                                const char* text, WORD iconResource) {
    AlignDword();
    PutDword(0);  // helpID
    PutDword(exStyle);
    PutDword(style);
    Put(static_cast<WORD>(place.x));
    Put(static_cast<WORD>(place.y));
    Put(static_cast<WORD>(place.w));
    Put(static_cast<WORD>(place.h));
    PutDword(static_cast<DWORD>(id));
    // 0xFFFF says that an ordinal follows instead of a string, here for the class and below for an
    // icon's resource ID.
    Put(0xFFFF);
    Put(windowClass);
    if (iconResource != 0) {
        Put(0xFFFF);
        Put(iconResource);
    } else {
        PutText(Utf8ToUtf16(text ? text : ""));
    }
    Put(0);  // no creation data
    // Word 8 is cDlgItems: two words and three DWORDs come before it. Windows creates only as many
    // items as it states.
    words_[8] = static_cast<WORD>(++count_);
}

DialogTemplate::ClassOrdinal ClassOf(const ControlResource& r) {
    switch (r.kind) {
        case ControlKind::Edit:
        case ControlKind::MultiLineEdit:
            return DialogTemplate::kEdit;
        case ControlKind::ComboBox:
            return DialogTemplate::kComboBox;
        case ControlKind::Label:
            return DialogTemplate::kStatic;
        case ControlKind::CheckBox:
        case ControlKind::PushButton:
        case ControlKind::GroupBox:
            break;
    }
    return DialogTemplate::kButton;
}

// Several flags of the table take away: a row with style 0 and an id of its own is visible,
// enabled and a tab stop, and an edit has a border. IDC_STATIC rows are never tab stops.
DWORD StyleOf(const ControlResource& r) {
    DWORD style = WS_CHILD;
    if ((r.style & kHidden) == 0) style |= WS_VISIBLE;
    if (r.style & kDisabled) style |= WS_DISABLED;
    if (r.id != IDC_STATIC && (r.style & kNoTabStop) == 0) style |= WS_TABSTOP;
    const bool border = (r.style & kNoBorder) == 0;
    switch (r.kind) {
        case ControlKind::Edit:
            style |= ES_LEFT | ES_AUTOHSCROLL;
            if (border) style |= WS_BORDER;
            if (r.style & kReadOnly) style |= ES_READONLY;
            break;
        case ControlKind::MultiLineEdit:
            // Lines do not wrap: they scroll horizontally.
            style |= ES_LEFT | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | WS_VSCROLL;
            if (border) style |= WS_BORDER;
            if (r.style & kReadOnly) style |= ES_READONLY;
            break;
        case ControlKind::CheckBox:
            style |= BS_AUTOCHECKBOX;
            break;
        case ControlKind::ComboBox:
            style |= CBS_DROPDOWN | WS_VSCROLL;
            break;
        case ControlKind::PushButton:
            style |= BS_PUSHBUTTON;
            break;
        case ControlKind::Label:
            style |= (r.style & kAlignRight) ? SS_RIGHT : SS_LEFT;
            if (r.style & kCentreVertically) style |= SS_CENTERIMAGE;
            break;
        case ControlKind::GroupBox:
            style |= BS_GROUPBOX;
            break;
    }
    return style;
}

DialogTemplate MainDialogTemplate() {
    DialogTemplate t(kMainDialogStyle, kMainDialogExStyle, kMainWidthDu, kMainHeightDu, kMainCaption, kMainFontFace,
                     kMainFontPoints);
    // When the dialog starts, CSerialDlg::FitTexts pairs the n-th child window with the n-th row,
    // so nothing may be added before or between the rows.
    for (const ControlResource& r : MainDialogControls()) {
        t.AddControl(ClassOf(r), StyleOf(r), 0, r.place, r.id, r.text);
    }
    return t;
}

DialogTemplate AboutBoxTemplate() {
    DialogTemplate t(DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, kAboutWidthDu, kAboutHeightDu,
                     kAboutCaption, kAboutFontFace, kAboutFontPoints);
    t.AddControl(DialogTemplate::kStatic, WS_CHILD | WS_VISIBLE | SS_ICON, 0, kAboutIconPlace, IDC_STATIC, nullptr,
                 IDR_MAINFRAME);
    t.AddControl(DialogTemplate::kStatic, WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, kAboutFirstLinePlace,
                 IDC_STATIC, kAboutFirstLine);
    std::string second = kAboutSecondLine;
    // Only the first %1 is replaced; a text without one is shown as it is.
    if (const auto at = second.find("%1"); at != std::string::npos) second.replace(at, 2, kProgramVersion);
    t.AddControl(DialogTemplate::kStatic, WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, kAboutSecondLinePlace,
                 IDC_STATIC, second.c_str());
    t.AddControl(DialogTemplate::kButton, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 0,
                 kAboutOkPlace, IDOK, kAboutOkText);
    return t;
}

}  // namespace ictag
