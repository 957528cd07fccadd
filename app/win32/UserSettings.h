// The program's settings per user on Windows: the registry key
// HKCU\Software\<organisation>\<application>\<group>, with the names of
// app/SettingsKeys.h. Texts are REG_SZ, numbers REG_DWORD, and a yes or no
// the REG_SZ "true" or "false", as QSettings keeps them there.
#pragma once

#include <memory>
#include <string>

#include "app/common/SettingsStore.h"
#include "app/win32/Win32.h"

namespace ictag {

// The path of a group below HKEY_CURRENT_USER.
std::wstring UserSettingsPath(const char* group);

class SettingsGroup {
public:
    // Opens the group, for writing when `write` (made when it is missing).
    SettingsGroup(const char* group, bool write);
    ~SettingsGroup();
    SettingsGroup(const SettingsGroup&) = delete;
    SettingsGroup& operator=(const SettingsGroup&) = delete;

    bool Has(const std::string& name) const;
    // UTF-8; `fallback` when the value is missing or of another type.
    std::string Text(const std::string& name, const std::string& fallback = "") const;
    int Number(const std::string& name, int fallback) const;
    bool YesNo(const std::string& name) const;
    void SetText(const std::string& name, const std::string& value);
    void SetNumber(const std::string& name, int value);
    void SetYesNo(const std::string& name, bool value);

private:
    HKEY key_ = nullptr;
};

// SettingsStore over the registry: each call opens its group (made when a
// value is written to it).
class UserSettingsStore final : public SettingsStore {
public:
    bool Has(const char* group, const std::string& name) const override;
    std::string Text(const char* group, const std::string& name) const override;
    int Number(const char* group, const std::string& name, int fallback) const override;
    bool YesNo(const char* group, const std::string& name) const override;
    void SetText(const char* group, const std::string& name, const std::string& value) override;
    void SetNumber(const char* group, const std::string& name, int value) override;
    void SetYesNo(const char* group, const std::string& name, bool value) override;
};

// The folder of the running program, UTF-8, without a separator at its end.
std::string ProgramFolder();

// Where the dialog keeps what it remembers: in portable.ini (app/common/
// IniSettingsStore.h) when that file lies beside the program, as in the
// zip's copy, with `logFolder` set to the folder "log" beside it; else in
// the registry (UserSettingsStore), `logFolder` left empty (the day logs
// then go to %LOCALAPPDATA%\ictag-dirora\log).
std::unique_ptr<SettingsStore> ChooseSettingsStore(std::string& logFolder);

}  // namespace ictag
