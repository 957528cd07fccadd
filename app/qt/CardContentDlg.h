// The box that shows what a card holds: its ID, its decoded fields and the
// hex lines of its 256 bytes, read-only, in a fixed-pitch font that holds
// Japanese; 閉じる, and (for a card with a tag image) フォームに読み込む.
#pragma once

#include <QDialog>
#include <string>

#include "app/common/DialogTexts.h"

class QPlainTextEdit;
class QPushButton;

namespace ictag {

class CCardContentDlg : public QDialog {
    Q_OBJECT

public:
    // exec()'s result when フォームに読み込む was pressed.
    static constexpr int kLoadIntoForm = 2;
    // `text`: UTF-8, lines ended by "\n".
    // `caption`: the box's title (the card history shows in the same box).
    CCardContentDlg(const std::string& text, bool canLoad, QWidget* parent = nullptr,
                    const char* caption = kCardContentCaption);
    QPlainTextEdit* TextBox() const { return text_; }
    QPushButton* LoadButton() const { return load_; }  // nullptr without `canLoad`

private:
    QPlainTextEdit* text_;
    QPushButton* load_ = nullptr;
};

}  // namespace ictag
