// The about box: icon, two lines of text and OK.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace ictag {

class CAboutDlg : public QDialog {
    Q_OBJECT

public:
    explicit CAboutDlg(QWidget* parent = nullptr);

    QLabel* IconLabel() const { return icon_; }
    QLabel* FirstLine() const { return first_; }
    QLabel* SecondLine() const { return second_; }
    QPushButton* OkButton() const { return ok_; }

private:
    QLabel* icon_;
    QLabel* first_;
    QLabel* second_;
    QPushButton* ok_;
};

}  // namespace ictag
