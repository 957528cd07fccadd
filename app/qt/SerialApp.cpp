/*
 * Sets up what the whole process shares (version, icon, font, Qt's translation), runs the main
 * dialog and turns its end into the exit status. AnswerCommandLine is static and needs no
 * application object, so it can answer before one is created.
 */
#include "app/qt/SerialApp.h"

#include <QLibraryInfo>
#include <QLocale>
#include <cstdio>
#include <cstring>

#include "app/common/DialogResources.h"
#include "app/qt/DialogUnits.h"
#include "app/qt/MainIcon.h"
#include "app/qt/SerialDlg.h"
#include "ictag/Version.h"

namespace ictag {

// QApplication keeps a reference to argc and the pointer argv, so both must stay valid as long as
// this object lives.
CSerialApp::CSerialApp(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationVersion(QString::fromLatin1(kProgramVersion));
    setDesktopFileName(QStringLiteral("ictag-dirora"));
    setWindowIcon(MainIcon());
    // Message boxes and menus use the dialog's Japanese font too.
    setFont(DialogFont());
    // Qt's own words (the file chooser's, an edit's menu) in the dialog's
    // language, where the system has Qt's Japanese translation.
    if (translator_.load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(&translator_);
}

int CSerialApp::InitInstance() {
    CSerialDlg dialog;
    // Returns when the dialog has ended. The result of exec() is not used, as the dialog keeps the
    // exit status itself.
    dialog.exec();
    return dialog.ExitStatus();
}

bool CSerialApp::AnswerCommandLine(int argc, char** argv) {
    // Starts at 1, after the program's name. The first option that matches is answered and ends
    // the search: "--help --version" prints the usage alone. Other arguments are passed over.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("ictag-dirora %s\n%s", kProgramVersion, kVersionNotice);
            return true;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf(
                "usage: ictag-dirora\n"
                "\n"
                "Opens the dialog in which an IC tag is filled in and written through the\n"
                "reader on a serial port. At start the reader is looked for on COM1 to COM31.\n"
                "\n"
                "environment:\n"
                "  ICTAG_PORTS  the devices of COM1, COM2, ..., separated by colons (an empty\n"
                "               entry is a COM number without a device); unset: the serial\n"
                "               devices of this machine\n"
                "  ICTAG_TRACE  write every request and reply to this file, one line each\n"
                "  ICTAG_FAST   1 or 0: the fast link (File menu: 高速通信) on or off for this\n"
                "               run, whatever was remembered\n"
                "  ICTAG_FAST_GUARD_MS\n"
                "               the fast link's guard, 0 to 200 ms (default 20)\n"
                "\n"
                "exit status: 0 when the dialog was closed, 1 when the reader scan was given up\n");
            return true;
        }
    }
    // Neither option was given, so the program goes on to its window.
    return false;
}

}  // namespace ictag
