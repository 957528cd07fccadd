// Where the reader was found, at the right of the status line:
// "リーダー: COM1 (/dev/ttyUSB0)". The status line gives the outcome of the
// last command the room it needs; the reader takes what is left, and when
// that is too little the device path gives way in its middle
// ("リーダー: COM1 (/tmp/t…/reader)"). The COM number is never cut, and the
// tooltip has the whole text.
#pragma once

#include <QString>
#include <QWidget>

namespace ictag {

class ReaderLabel : public QWidget {
public:
    explicit ReaderLabel(QWidget* parent = nullptr);

    // A text without a device ("リーダー未接続").
    void SetText(const QString& text);
    // "<head><device><tail>", of which only the device may be shortened.
    void SetReader(const QString& head, const QString& device, const QString& tail);

    // Everything, as in the tooltip.
    QString FullText() const { return head_ + device_ + tail_; }
    // What the label shows at its present width.
    QString ShownText() const { return TextFor(width()); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString TextFor(int width) const;
    void Changed();

    QString head_;
    QString device_;
    QString tail_;
};

}  // namespace ictag
