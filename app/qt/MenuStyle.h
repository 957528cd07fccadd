// The style of the dialog's menus: the application's style, with a separator
// as tall as the platform the dialog was laid out for has it, so that one
// at the top of a menu shows as a line and not as 2 pixels lost in the
// menu's frame.
#pragma once

#include <QProxyStyle>

namespace ictag {

class MenuStyle : public QProxyStyle {
public:
    // One for the application, which owns it.
    static MenuStyle* Shared();
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;
};

}  // namespace ictag
