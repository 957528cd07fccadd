/*
 * Draws one line of text made of a head, a device and a tail, and shortens the device when the
 * widget is too narrow. Both setters store the three parts and end in Changed, which refreshes the
 * tooltip, the size hints and the picture. Painting then asks TextFor for what fits the present
 * width.
 */
#include "app/qt/ReaderLabel.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>

#include "app/common/DialogKeys.h"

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
    // Without a device nothing is ever shortened, so the empty string takes away the tooltip of an
    // earlier text.
    setToolTip(device_.isEmpty() ? QString() : FullText());
    updateGeometry();
    update();
}

QString ReaderLabel::TextFor(int width) const {
    if (device_.isEmpty()) return head_;
    const QFontMetrics metrics(font());
    const ReaderStatus reader{head_.toStdString(), device_.toStdString(), tail_.toStdString()};
    // The test gets each candidate text and measures it in pixels without the margins: at a width
    // of 100 a text may take 96.
    return QString::fromStdString(ShortenedReaderText(reader, [&](const std::string& text) {
        return metrics.horizontalAdvance(QString::fromStdString(text)) <= width - 2 * kMargin;
    }));
}

QSize ReaderLabel::sizeHint() const {
    const QFontMetrics metrics(font());
    return QSize(metrics.horizontalAdvance(FullText()) + 2 * kMargin, metrics.height());
}

QSize ReaderLabel::minimumSizeHint() const {
    // The head and the tail whole, with an ellipsis for the device between them.
    const QFontMetrics metrics(font());
    // A text without a device has no part that can give way, so all of it is the minimum.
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
