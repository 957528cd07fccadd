/*
 * Opens missing standard descriptors first, then starts the application unless AnswerCommandLine
 * returns true.
 */
#include "app/qt/SerialApp.h"
#include "platform/StandardDescriptors.h"

int main(int argc, char** argv) {
    ictag::OpenMissingStandardDescriptors();
    if (ictag::CSerialApp::AnswerCommandLine(argc, argv)) return 0;
    ictag::CSerialApp app(argc, argv);
    return app.InitInstance();
}
