// The box that shows what a card holds: its decoded fields and the hex lines
// of its 256 bytes, read-only.
#pragma once

#include <QDialog>
#include <string>

#include "app/common/DialogTexts.h"

class QPlainTextEdit;

namespace ictag {

class CCardContentDlg : public QDialog {
    Q_OBJECT

public:
    // `text`: UTF-8, lines ended by "\n".
    CCardContentDlg(const std::string& text, QWidget* parent = nullptr);
    QPlainTextEdit* TextBox() const { return text_; }

private:
    QPlainTextEdit* text_;
};

}  // namespace ictag
