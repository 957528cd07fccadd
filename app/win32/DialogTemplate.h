// Dialog templates built in memory (DLGTEMPLATEEX, for
// DialogBoxIndirectParamW) from the resource table in app/DialogResources.h:
// the Win32 dialog has no template of its own to keep in step.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "app/common/DialogResources.h"
#include "app/win32/Win32.h"

namespace ictag {

class DialogTemplate {
public:
    // Predefined window classes, by the ordinals that templates use.
    enum ClassOrdinal : WORD { kButton = 0x0080, kEdit = 0x0081, kStatic = 0x0082, kComboBox = 0x0085 };

    // A dialog of `widthDu` x `heightDu` dialog units with that caption and
    // font (UTF-8 texts); DS_SETFONT is added to `style`.
    DialogTemplate(DWORD style, DWORD exStyle, int widthDu, int heightDu, const char* caption, const char* fontFace,
                   int fontPoints);

    // `text` nullptr: no text. `iconResource` non-zero: the title is that
    // resource (a static with SS_ICON).
    void AddControl(ClassOrdinal windowClass, DWORD style, DWORD exStyle, const DialogRect& place, int id,
                    const char* text, WORD iconResource = 0);

    // Push buttons of 50 x 14 units in a row at the bottom right of a
    // dialog of `widthDu` x `heightDu` units, in the order given; the first
    // is the default.
    struct Button {
        int id;
        const char* text;
    };
    void AddButtonRow(int widthDu, int heightDu, std::initializer_list<Button> buttons);

    const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }
    int ControlCount() const { return count_; }

private:
    void Put(WORD w) { words_.push_back(w); }
    void PutDword(DWORD d);
    void PutText(const std::wstring& text);
    void AlignDword();

    std::vector<WORD> words_;
    int count_ = 0;
};

// Window class and styles of one row of the main dialog's table.
DialogTemplate::ClassOrdinal ClassOf(const ControlResource& r);
DWORD StyleOf(const ControlResource& r);

// Template IDD_MAIN_DIALOG, every row of MainDialogControls() in its order.
// Its menu is set when the dialog starts (MainMenu()).
DialogTemplate MainDialogTemplate();
// Template IDD_ABOUTBOX; its second line names kProgramVersion.
DialogTemplate AboutBoxTemplate();

// `du` horizontal dialog units of `dialog` in pixels, from its font (what
// app/DialogUnits.h works out for the Qt dialog).
inline int DuToPixelsX(HWND dialog, int du) {
    RECT r{0, 0, du, 0};
    MapDialogRect(dialog, &r);
    return r.right;
}

// The dialog's style, as the table gives it.
inline constexpr DWORD kMainDialogStyle = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
inline constexpr DWORD kMainDialogExStyle = WS_EX_APPWINDOW;

}  // namespace ictag
