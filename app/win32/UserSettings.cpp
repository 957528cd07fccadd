/*
 * Keeps the program's settings in the user's registry and chooses at start between that and an ini
 * file beside the program. Each UserSettingsStore call makes a temporary SettingsGroup, which
 * opens the key, does one access and closes it at the end of the statement, so no handle is kept
 * between calls. Reads open the key read-only and never create it; writes go through the creating
 * branch.
 */
#include "app/win32/UserSettings.h"

#include "app/common/IniSettingsStore.h"
#include "app/common/SettingsKeys.h"
#include "platform/Environment.h"
#include "platform/win32/Utf16.h"

namespace ictag {

std::wstring UserSettingsPath(const char* group) {
    return L"Software\\" + Utf8ToUtf16(kSettingsOrganisation) + L"\\" + Utf8ToUtf16(kSettingsApplication) + L"\\" +
           Utf8ToUtf16(group);
}

SettingsGroup::SettingsGroup(const char* group, bool write) {
    const std::wstring path = UserSettingsPath(group);
    if (write) {
        // Makes the missing keys along the whole path; a key that exists is opened with its values
        // kept.
        RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key_, nullptr);
    } else if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key_) != ERROR_SUCCESS) {
        // A null key_ marks a group that could not be opened: Has then says false, the readers
        // give their fallback and the setters do nothing.
        key_ = nullptr;
    }
}

SettingsGroup::~SettingsGroup() {
    if (key_) RegCloseKey(key_);
}

bool SettingsGroup::Has(const std::string& name) const {
    // Asks for neither type nor data, so a value of another type counts as present though Text or
    // Number would give the fallback for it.
    return key_ &&
           RegQueryValueExW(key_, Utf8ToUtf16(name).c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

std::string SettingsGroup::Text(const std::string& name, const std::string& fallback) const {
    if (!key_) return fallback;
    const std::wstring wide = Utf8ToUtf16(name);
    DWORD type = 0, bytes = 0;
    // The first query has no buffer and only learns the type and the size in bytes.
    if (RegQueryValueExW(key_, wide.c_str(), nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS || type != REG_SZ) {
        return fallback;
    }
    // One character more than stored, because registry text may lack its terminator. "abc" stored
    // with one is 8 bytes: 8 / 2 + 1 = 5 characters, a buffer of 10 bytes.
    std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
    bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    // Fails too when the value has outgrown the buffer since the first query; the fallback is
    // given then, not a cut text.
    if (RegQueryValueExW(key_, wide.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &bytes) !=
        ERROR_SUCCESS) {
        return fallback;
    }
    // Cuts at the first NUL, which drops the stored terminator and the spare character: 5
    // characters become the 3 of "abc".
    value.resize(value.find(L'\0') == std::wstring::npos ? value.size() : value.find(L'\0'));
    return Utf16ToUtf8(value);
}

int SettingsGroup::Number(const std::string& name, int fallback) const {
    if (!key_) return fallback;
    DWORD type = 0, value = 0, bytes = sizeof(value);
    if (RegQueryValueExW(key_, Utf8ToUtf16(name).c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &bytes) !=
            ERROR_SUCCESS ||
        type != REG_DWORD) {
        return fallback;
    }
    // Undoes the cast in SetNumber: -1 is stored as 0xFFFFFFFF and comes back as -1.
    return static_cast<int>(value);
}

// Only the exact text "true" is yes; "True", "1", a REG_DWORD and a missing value are no.
bool SettingsGroup::YesNo(const std::string& name) const { return Text(name) == "true"; }

void SettingsGroup::SetText(const std::string& name, const std::string& value) {
    if (!key_) return;
    const std::wstring wide = Utf8ToUtf16(value);
    // The size is in bytes and includes the terminator: "abc" gives (3 + 1) * 2 = 8.
    RegSetValueExW(key_, Utf8ToUtf16(name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                   static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
}

void SettingsGroup::SetNumber(const std::string& name, int value) {
    if (!key_) return;
    const DWORD dword = static_cast<DWORD>(value);
    RegSetValueExW(key_, Utf8ToUtf16(name).c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dword), sizeof(dword));
}

void SettingsGroup::SetYesNo(const std::string& name, bool value) { SetText(name, value ? "true" : "false"); }

bool UserSettingsStore::Has(const char* group, const std::string& name) const {
    return SettingsGroup(group, false).Has(name);
}
std::string UserSettingsStore::Text(const char* group, const std::string& name) const {
    return SettingsGroup(group, false).Text(name);
}
int UserSettingsStore::Number(const char* group, const std::string& name, int fallback) const {
    return SettingsGroup(group, false).Number(name, fallback);
}
bool UserSettingsStore::YesNo(const char* group, const std::string& name) const {
    return SettingsGroup(group, false).YesNo(name);
}
void UserSettingsStore::SetText(const char* group, const std::string& name, const std::string& value) {
    SettingsGroup(group, true).SetText(name, value);
}
void UserSettingsStore::SetNumber(const char* group, const std::string& name, int value) {
    SettingsGroup(group, true).SetNumber(name, value);
}
void UserSettingsStore::SetYesNo(const char* group, const std::string& name, bool value) {
    SettingsGroup(group, true).SetYesNo(name, value);
}

std::string ProgramFolder() {
    std::wstring path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // The length excludes the terminator and is 0 on failure, which leaves an empty path and so an
    // empty folder.
    path.resize(length);
    const std::size_t slash = path.find_last_of(L"\\/");
    return Utf16ToUtf8(slash == std::wstring::npos ? std::wstring() : path.substr(0, slash));
}

std::unique_ptr<SettingsStore> ChooseSettingsStore(std::string& logFolder) {
    logFolder.clear();
    const std::string folder = ProgramFolder();
    const std::string ini = JoinPath(folder, kPortableIniName);
    // An empty folder means the program's path is unknown, so no ini file is looked for. Otherwise
    // its existence alone decides; the content is not read here.
    if (!folder.empty() && GetFileAttributesW(Utf8ToUtf16(ini).c_str()) != INVALID_FILE_ATTRIBUTES) {
        logFolder = JoinPath(folder, "log");
        return std::make_unique<IniSettingsStore>(ini);
    }
    return std::make_unique<UserSettingsStore>();
}

}  // namespace ictag
