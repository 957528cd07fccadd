/*
 * Answers informational options first, and otherwise returns the dialog's exit status.
 */
#include "app/SerialApp.h"

int main(int argc, char** argv) {
    if (ictag::CSerialApp::AnswerCommandLine(argc, argv)) return 0;
    ictag::CSerialApp app(argc, argv);
    return app.InitInstance();
}
