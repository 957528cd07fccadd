// Where the dialogs keep what they remember per user, and under which names:
// the organisation and application (QSettings on Linux, the registry key
// HKCU\Software\<organisation>\<application> on Windows) and the keys of the
// form of the last successful write. Plain C++, shared by both dialogs.
#pragma once

#include "platform/ControlIds.h"

namespace ictag {

inline constexpr const char* kSettingsOrganisation = "ictag";
inline constexpr const char* kSettingsApplication = "ictag-dirora";

// The form of the last successful write, under kLastFormGroup: each text as
// typed, each combo's index (-1: typed text, kept under the key + "Text"),
// each checkbox's state.
inline constexpr const char* kLastFormGroup = "lastWrittenForm";
struct FormKey {
    int id;
    const char* key;
};
inline constexpr FormKey kLastFormTextKeys[] = {
    {IDC_URL, "url"},        {IDC_POPUP, "popup"},          {IDC_MAIL_TO, "mailTo"},
    {IDC_MAIL_CC, "mailCc"}, {IDC_MAIL_TITLE, "mailTitle"}, {IDC_MAIL_BODY, "mailBody"}};
inline constexpr FormKey kLastFormComboKeys[] = {
    {IDC_VOLUME, "volume"}, {IDC_SOUND_TYPE, "soundType"}, {IDC_LED_PATTERN, "ledPattern"}};
inline constexpr FormKey kLastFormCheckKeys[] = {{IDC_SEND_MAIL, "mail"}, {IDC_INIT_RERO, "initCard"}};
// The form's six texts, as the operator types them (the byte budget counts
// them), and its three combo boxes.
constexpr bool IsFormText(int id) {
    for (const FormKey& k : kLastFormTextKeys) {
        if (k.id == id) return true;
    }
    return false;
}
constexpr bool IsFormCombo(int id) {
    for (const FormKey& k : kLastFormComboKeys) {
        if (k.id == id) return true;
    }
    return false;
}
// Suffix of a combo's key for its typed text.
inline constexpr const char* kComboTextSuffix = "Text";
// The key whose presence says that a form was saved.
inline constexpr const char* kLastFormMarkKey = "url";
// The form as it was typed when the program ended, under the same keys in
// kDraftFormGroup; kDraftKeptName says whether it is one to offer (it
// differed from the start values and from the last written form).
inline constexpr const char* kDraftFormGroup = "draftForm";
inline constexpr const char* kDraftKeptName = "kept";

// The File menu's "書き込み後に確認", kept once the user has chosen it (QSettings'
// key "write/verifyAfterWrite").
inline constexpr const char* kVerifySettingGroup = "write";
inline constexpr const char* kVerifySettingKey = "verifyAfterWrite";

// The fast link (File menu: 高速通信), on or off: the value kFastLinkName in
// the group kFastLinkGroup ("link/fast" to QSettings).
inline constexpr const char* kFastLinkGroup = "link";
inline constexpr const char* kFastLinkName = "fast";

// The File menu's "連続書き込み", on or off ("write/continuous" to QSettings).
inline constexpr const char* kContinuousGroup = "write";
inline constexpr const char* kContinuousName = "continuous";

// The folder of the last member list opened with 一覧から書き込み…, where the
// file chooser opens next ("records/lastFolder" to QSettings).
inline constexpr const char* kRecordsGroup = "records";
inline constexpr const char* kLastListFolderName = "lastFolder";
// The column that tells a list's rows apart, by the column's name, as the
// operator chose it: one value per list under kRecordsGroup, named
// kKeyColumnPrefix and the first 16 hexadecimal digits of the SHA-256 of
// the list's file name ("records/keyColumn-1a2b3c4d5e6f7a8b"), so that the
// choice outlives edits of the list and any character of its name.
inline constexpr const char* kKeyColumnPrefix = "keyColumn-";

}  // namespace ictag
