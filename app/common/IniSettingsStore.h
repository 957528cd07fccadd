// What the dialog remembers, kept in a text file beside the programs in
// place of the registry or QSettings: the portable copy's portable.ini.
// One "[group]" line a group, then one "name=value" line a value; a value's
// backslash, CR and LF are written \\, \r and \n. Lines beginning with ';'
// and anything else unknown are passed over, but for the comment lines at
// its head, which stay. Each change writes the whole file anew (beside it,
// then put in its place), UTF-8 with CR LF line ends. The zip's copy is
// packaging/portable.ini.
#pragma once

#include <map>
#include <string>
#include <utility>

#include "app/common/SettingsStore.h"

namespace ictag {

// The name of the file that makes a copy of the programs portable.
inline constexpr const char* kPortableIniName = "portable.ini";

class IniSettingsStore final : public SettingsStore {
public:
    // Reads `path` (UTF-8); a missing or unreadable file is an empty store.
    explicit IniSettingsStore(std::string path);

    bool Has(const char* group, const std::string& name) const override;
    std::string Text(const char* group, const std::string& name) const override;
    int Number(const char* group, const std::string& name, int fallback) const override;
    bool YesNo(const char* group, const std::string& name) const override;
    void SetText(const char* group, const std::string& name, const std::string& value) override;
    void SetNumber(const char* group, const std::string& name, int value) override;
    void SetYesNo(const char* group, const std::string& name, bool value) override;

    // The file's text for these values.
    std::string FileText() const;
    // The last write failed: the values stay in memory only.
    bool WriteFailed() const { return writeFailed_; }

private:
    void Save();

    std::string path_;
    std::string head_;  // the comment lines before the first group
    std::map<std::pair<std::string, std::string>, std::string> values_;
    bool writeFailed_ = false;
};

}  // namespace ictag
