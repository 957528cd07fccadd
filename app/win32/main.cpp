// ictag-dirora.exe: the Win32 dialog in which an IC tag is filled in and
// written through the reader on a serial port.
#include "app/win32/SerialDlg.h"

#include <commctrl.h>

#include <cstdio>
#include <cstring>

#include "ictag/Version.h"

namespace ictag {

// The application: it runs the main dialog modally, and the process ends
// when the dialog ends.
class CSerialApp {
public:
    explicit CSerialApp(HINSTANCE instance) : instance_(instance) {}

    // The process's exit status: 1 when the reader scan was given up.
    int InitInstance() {
        INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_BAR_CLASSES | ICC_PROGRESS_CLASS};
        InitCommonControlsEx(&controls);
        CSerialDlg dialog(instance_);
        return dialog.DoModal();
    }

    // --version, when the output goes somewhere (redirected, or under Wine).
    static bool AnswerCommandLine(int argc, char** argv) {
        for (int i = 1; i < argc; ++i) {
            if (std::strcmp(argv[i], "--version") == 0) {
                std::printf("ictag-dirora %s\n%s", kProgramVersion, kVersionNotice);
                return true;
            }
        }
        return false;
    }

private:
    HINSTANCE instance_;
};

}  // namespace ictag

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    if (ictag::CSerialApp::AnswerCommandLine(__argc, __argv)) return 0;
    ictag::CSerialApp app(instance);
    return app.InitInstance();
}
