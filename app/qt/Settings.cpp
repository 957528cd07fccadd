/*
 * Reads and writes one per-user value at a time. Each store method joins group and name into a
 * key, opens a temporary QSettings and makes a single call on it. The temporary dies at the end of
 * the statement, and its destructor writes out a pending change, so nothing is held between calls.
 */
#include "app/qt/Settings.h"

namespace ictag {

std::unique_ptr<QSettings> UserSettings() {
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QString::fromLatin1(kSettingsOrganisation),
                                       QString::fromLatin1(kSettingsApplication));
}

namespace {

// Group "a" and name "b" give "a/b"; the group is read as Latin-1, the name as UTF-8.
QString KeyOf(const char* group, const std::string& name) {
    return QString::fromLatin1(group) + QLatin1Char('/') + QString::fromStdString(name);
}

}  // namespace

bool UserSettingsStore::Has(const char* group, const std::string& name) const {
    return UserSettings()->contains(KeyOf(group, name));
}
// A missing key reads as an empty string, just like a stored empty one; Has tells them apart.
std::string UserSettingsStore::Text(const char* group, const std::string& name) const {
    return UserSettings()->value(KeyOf(group, name)).toString().toStdString();
}
// The fallback covers a missing key only: stored text such as "abc" fails to convert and gives 0.
int UserSettingsStore::Number(const char* group, const std::string& name, int fallback) const {
    return UserSettings()->value(KeyOf(group, name), fallback).toInt();
}
bool UserSettingsStore::YesNo(const char* group, const std::string& name) const {
    return UserSettings()->value(KeyOf(group, name), false).toBool();
}
void UserSettingsStore::SetText(const char* group, const std::string& name, const std::string& value) {
    UserSettings()->setValue(KeyOf(group, name), QString::fromStdString(value));
}
void UserSettingsStore::SetNumber(const char* group, const std::string& name, int value) {
    UserSettings()->setValue(KeyOf(group, name), value);
}
void UserSettingsStore::SetYesNo(const char* group, const std::string& name, bool value) {
    UserSettings()->setValue(KeyOf(group, name), value);
}

}  // namespace ictag
