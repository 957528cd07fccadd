// The application object: one per process, created by main(). It runs the
// main dialog modally; the process ends when the dialog ends.
#pragma once

#include <QApplication>
#include <QTranslator>

namespace ictag {

class CSerialApp : public QApplication {
    Q_OBJECT

public:
    CSerialApp(int& argc, char** argv);

    // Runs the main dialog; returns the process's exit status (1 when the
    // operator gave up the reader scan, else 0).
    int InitInstance();

    // The answer to --version or --help, written to standard output, when
    // the command line asks for one; checked before any window exists.
    // Returns true when the program should end at once.
    static bool AnswerCommandLine(int argc, char** argv);

private:
    QTranslator translator_;
};

}  // namespace ictag
