// Where the dialogs keep what they remember per user, and under which names:
// the organisation and application (QSettings on Linux, the registry key
// HKCU\Software\<organisation>\<application> on Windows) and the keys. Plain
// C++, shared by both dialogs.
#pragma once

namespace ictag {

inline constexpr const char* kSettingsOrganisation = "ictag";
inline constexpr const char* kSettingsApplication = "ictag-dirora";

// The fast link (File menu: 高速通信), on or off: the value kFastLinkName in
// the group kFastLinkGroup ("link/fast" to QSettings).
inline constexpr const char* kFastLinkGroup = "link";
inline constexpr const char* kFastLinkName = "fast";

}  // namespace ictag
