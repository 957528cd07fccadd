/*
 * Wraps a style of the application's kind in a proxy that changes only the height of textless menu
 * separators.
 */
#include "app/qt/MenuStyle.h"

#include <QApplication>
#include <QPointer>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>
#include <algorithm>

namespace ictag {
namespace {

constexpr int kSeparatorHeight = 9;  // pixels at 96 dpi

}  // namespace

MenuStyle* MenuStyle::Shared() {
    // The QPointer turns null when qApp deletes the style, so a later call creates a new one
    // instead of returning a dangling pointer.
    static QPointer<MenuStyle> shared;
    if (!shared) {
        shared = new MenuStyle;
        // The proxy takes ownership of its base, so it gets a new instance, not the application's
        // own style.
        shared->setBaseStyle(QStyleFactory::create(QApplication::style()->name()));
        shared->setParent(qApp);
    }
    return shared;
}

QSize MenuStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                  const QWidget* widget) const {
    QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (type == CT_MenuItem && item && item->menuItemType == QStyleOptionMenuItem::Separator && item->text.isEmpty())
        result.setHeight(std::max(result.height(), kSeparatorHeight));
    return result;
}

}  // namespace ictag
