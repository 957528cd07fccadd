// Opening a file that a user names for the program to write (a log, a
// trace) without being led astray by a symbolic link that someone else
// planted in a folder that everyone may write, such as /tmp: such a link is
// not followed, as the kernel's protected_symlinks rule has it.
#pragma once

#include <string>

namespace ictag {

// open(2) of `path` with `flags` (O_CREAT among them, say) and `mode`,
// except that a symbolic link is followed only when it is this user's, or
// its folder's owner's, or its folder is not writable by others. The
// descriptor, or -1 with errno and `error` the reason. On Windows,
// whose files the program opens through OpenUtf8File, it is not built.
int OpenRefusingForeignLink(const std::string& path, int flags, int mode, std::string& error);

}  // namespace ictag
