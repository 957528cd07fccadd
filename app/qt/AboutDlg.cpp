#include "app/qt/AboutDlg.h"

#include <QIcon>
#include <QLabel>
#include <QPushButton>

#include "app/common/DialogResources.h"
#include "app/qt/DialogUnits.h"
#include "app/qt/MainIcon.h"
#include "ictag/Version.h"

namespace ictag {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8(kAboutCaption));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    const QFont font = DialogFont();
    setFont(font);
    const BaseUnits base = BaseUnitsOf(font);
    setFixedSize(DuToPixelsX(base, kAboutWidthDu), DuToPixelsY(base, kAboutHeightDu));

    icon_ = new QLabel(this);
    icon_->setGeometry(DuToPixels(base, kAboutIconPlace));
    icon_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    icon_->setPixmap(MainIcon().pixmap(32, 32));

    // Plain text: an ampersand is shown as it is, never as a mnemonic.
    first_ = new QLabel(QString::fromUtf8(kAboutFirstLine), this);
    first_->setTextFormat(Qt::PlainText);
    first_->setGeometry(DuToPixels(base, kAboutFirstLinePlace));

    second_ = new QLabel(QString::fromUtf8(kAboutSecondLine).arg(QString::fromLatin1(kProgramVersion)), this);
    second_->setTextFormat(Qt::PlainText);
    second_->setGeometry(DuToPixels(base, kAboutSecondLinePlace));

    ok_ = new QPushButton(QString::fromUtf8(kAboutOkText), this);
    ok_->setGeometry(DuToPixels(base, kAboutOkPlace));
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);

    // The icon's place is a little smaller than its picture in pixels: it
    // takes the picture's size. A text line that does not fit grows towards
    // the OK button and then into the room after the icon, keeping the
    // margin from both.
    icon_->resize(icon_->size().expandedTo(icon_->pixmap().size()));
    const int margin = DuToPixelsX(base, kTextMarginDu);
    for (QLabel* line : {first_, second_}) {
        line->setGeometry(FitTextPlace(line->geometry(), line->sizeHint().width(), false,
                                       icon_->geometry().right() + 1 + margin, ok_->x() - 1 - margin));
    }
}

}  // namespace ictag
