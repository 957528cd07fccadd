// What a program finds around it, the same way on every platform: the
// values of its environment and the files it is named, both in UTF-8 (on
// Windows through the wide API, so that any name the user gives works).
#pragma once

#include <cstdio>
#include <string>

namespace ictag {

// The value of the environment variable `name`; empty when it is unset.
std::string EnvironmentValue(const char* name);

// std::fopen of a UTF-8 path; nullptr (with errno) when it cannot be opened.
// On Windows through _wfopen, so that a name the ANSI code page cannot hold
// (カード記録.csv on a Western system, or the other way round) opens: every
// file that the Windows build opens by name goes through here.
std::FILE* OpenUtf8File(const char* path, const char* mode);

// Where a program keeps the files it makes for its user: $XDG_DATA_HOME, or
// ~/.local/share; on Windows %LOCALAPPDATA%. Empty when none can be told.
std::string UserDataFolder();

// `name` in `folder`, with the platform's separator between.
std::string JoinPath(const std::string& folder, const std::string& name);

// `from` put in the place of `to` in one step (the old `to` gone), onto the
// disk before it returns; false (with errno) when it cannot be.
bool MoveFileInPlace(const std::string& from, const std::string& to);

// The folder `path` and those above it, made where they are missing; false
// with `error` (the folder and the reason) when one cannot be.
bool MakeFolders(const std::string& path, std::string& error);

}  // namespace ictag
