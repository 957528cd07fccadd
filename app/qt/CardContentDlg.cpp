#include "app/qt/CardContentDlg.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ictag {

CCardContentDlg::CCardContentDlg(const std::string& text, bool canLoad, QWidget* parent, const char* caption)
    : QDialog(parent) {
    setWindowTitle(QString::fromUtf8(caption));
    text_ = new QPlainTextEdit(this);
    text_->setReadOnly(true);
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The hex lines line up only in a fixed-pitch font, and the texts need
    // one with Japanese: a Japanese fixed-pitch font where there is one,
    // else the system's.
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setFamilies({QStringLiteral("VL Gothic"), QStringLiteral("Noto Sans Mono CJK JP"),
                       QStringLiteral("IPAGothic"), fixed.family()});
    fixed.setPointSizeF(font().pointSizeF());
    text_->setFont(fixed);
    text_->setPlainText(QString::fromStdString(text));
    const QFontMetrics metrics(fixed);
    // Room for a dump line (52 characters) and the decoded lines below it.
    text_->setMinimumSize(metrics.horizontalAdvance(QLatin1Char('0')) * 84, metrics.lineSpacing() * 34);

    auto* buttons = new QDialogButtonBox(this);
    if (canLoad) {
        load_ = buttons->addButton(QString::fromUtf8(kLoadIntoFormButtonText), QDialogButtonBox::ActionRole);
        connect(load_, &QPushButton::clicked, this, [this] { done(kLoadIntoForm); });
    }
    QPushButton* close = buttons->addButton(QString::fromUtf8(kCloseButtonText), QDialogButtonBox::AcceptRole);
    close->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addWidget(buttons);
}

}  // namespace ictag
