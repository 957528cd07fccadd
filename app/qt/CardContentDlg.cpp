#include "app/qt/CardContentDlg.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ictag {

CCardContentDlg::CCardContentDlg(const std::string& text, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8(kCardContentCaption));
    text_ = new QPlainTextEdit(this);
    text_->setReadOnly(true);
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The hex lines line up only in a fixed-pitch font.
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPointSizeF(font().pointSizeF());
    text_->setFont(fixed);
    text_->setPlainText(QString::fromStdString(text));
    const QFontMetrics metrics(fixed);
    // Room for a dump line (52 characters) and the decoded lines below it.
    text_->setMinimumSize(metrics.horizontalAdvance(QLatin1Char('0')) * 84, metrics.lineSpacing() * 34);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* close = buttons->addButton(QString::fromUtf8(kCloseButtonText), QDialogButtonBox::AcceptRole);
    close->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addWidget(buttons);
}

}  // namespace ictag
