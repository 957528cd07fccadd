/*
 * Keeps the text in three parts so that only the device is shortened. The setters store the parts
 * and call Changed, the size hints tell the layout the full and the least width, and painting asks
 * TextFor for what fits the present width.
 */
#include "app/qt/ReaderLabel.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>

namespace ictag {
namespace {

// Room kept free at each end, as a label in the status line has.
constexpr int kMargin = 2;

}  // namespace

ReaderLabel::ReaderLabel(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void ReaderLabel::SetText(const QString& text) { SetReader(text, QString(), QString()); }

void ReaderLabel::SetReader(const QString& head, const QString& device, const QString& tail) {
    head_ = head;
    device_ = device;
    tail_ = tail;
    Changed();
}

void ReaderLabel::Changed() {
    setToolTip(device_.isEmpty() ? QString() : FullText());
    // The size hints depend on the text, so the layout has to ask for them again; update() alone
    // would only repaint.
    updateGeometry();
    update();
}

QString ReaderLabel::TextFor(int width) const {
    if (device_.isEmpty()) return head_;
    const QFontMetrics metrics(font());
    if (metrics.horizontalAdvance(FullText()) <= width - 2 * kMargin) return FullText();
    // The device gets what the margins, head and tail leave: at width 100 with 60 pixels of head
    // and tail, 100 - 4 - 60 = 36. A negative remainder counts as 0.
    const int room = width - 2 * kMargin - metrics.horizontalAdvance(head_ + tail_);
    return head_ + metrics.elidedText(device_, Qt::ElideMiddle, std::max(room, 0)) + tail_;
}

QSize ReaderLabel::sizeHint() const {
    const QFontMetrics metrics(font());
    return QSize(metrics.horizontalAdvance(FullText()) + 2 * kMargin, metrics.height());
}

QSize ReaderLabel::minimumSizeHint() const {
    // The head and the tail whole, with an ellipsis for the device between them.
    const QFontMetrics metrics(font());
    // U+2026 is the ellipsis.
    const QString least = device_.isEmpty() ? head_ : head_ + QChar(0x2026) + tail_;
    return QSize(metrics.horizontalAdvance(least) + 2 * kMargin, metrics.height());
}

void ReaderLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    style()->drawItemText(&painter, rect().adjusted(kMargin, 0, -kMargin, 0), Qt::AlignLeft | Qt::AlignVCenter,
                          option.palette, isEnabled(), TextFor(width()), QPalette::WindowText);
}

}  // namespace ictag
