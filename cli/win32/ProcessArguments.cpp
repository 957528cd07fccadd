#include "cli/ProcessArguments.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "platform/win32/Utf16.h"

// The C runtime's own split of the UTF-16 command line, the one that wmain()
// would get (msvcrt.dll exports it; CommandLineToArgvW would pull in
// shell32.dll).
extern "C" {
struct IctagStartupInfo {
    int newMode;
};
__declspec(dllimport) int __cdecl __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** env, int expandWildcards,
                                                 IctagStartupInfo* startupInfo);
}

namespace ictag::cli {
namespace {

// What the first ProcessArguments found on the console, for RestoreConsole.
// 0: it changed nothing (or it was given back).
volatile LONG foundOutputCodePage = 0;
volatile DWORD foundErrorMode = 0;
volatile LONG errorModeChanged = 0;

}  // namespace

ProcessArguments::ProcessArguments(int count, char** values) : argc(count), argv(values) {
    int wideCount = 0;
    wchar_t** wideValues = nullptr;
    wchar_t** wideEnvironment = nullptr;
    IctagStartupInfo startup{0};
    if (__wgetmainargs(&wideCount, &wideValues, &wideEnvironment, 0, &startup) == 0 && wideValues != nullptr) {
        for (int i = 0; i < wideCount; ++i) texts_.push_back(Utf16ToUtf8(wideValues[i]));
        for (std::string& text : texts_) pointers_.push_back(text.data());
        pointers_.push_back(nullptr);
        argc = wideCount;
        argv = pointers_.data();
    }
    // Every message is UTF-8; a console shows it as such, and the progress
    // line's escape sequences as what they do.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    // Whole lines and messages per write: unbuffered, the C runtime's
    // formatted output writes a byte at a time, and a console decodes each
    // write on its own, so a character of three bytes would show as three
    // replacement characters. Every message is flushed where it ends (and
    // everything at exit); a buffer as large as any output keeps a
    // character from being cut at its end.
    static bool buffered = false;
    if (!buffered) {
        buffered = true;
        std::setvbuf(stdout, nullptr, _IOFBF, 64 * 1024);
        std::setvbuf(stderr, nullptr, _IOFBF, 16 * 1024);
    }
    // (`ictag --trace FILE COMMAND` makes a second one: the first's finds
    // are kept.)
    const UINT codePage = GetConsoleOutputCP();
    if (codePage != 0 && codePage != CP_UTF8 && SetConsoleOutputCP(CP_UTF8) && foundOutputCodePage == 0)
        foundOutputCodePage = static_cast<LONG>(codePage);
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (GetConsoleMode(err, &mode) && (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) == 0 &&
        SetConsoleMode(err, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) && errorModeChanged == 0) {
        foundErrorMode = mode;
        errorModeChanged = 1;
    }
}

void RestoreConsole() {
    if (const LONG codePage = InterlockedExchange(&foundOutputCodePage, 0))
        SetConsoleOutputCP(static_cast<UINT>(codePage));
    if (InterlockedExchange(&errorModeChanged, 0) != 0) SetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), foundErrorMode);
}

}  // namespace ictag::cli
