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
    SetConsoleOutputCP(CP_UTF8);
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (GetConsoleMode(err, &mode)) SetConsoleMode(err, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

}  // namespace ictag::cli
