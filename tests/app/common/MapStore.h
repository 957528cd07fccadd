// What the dialogs keep per user, in memory, for the tests: numbers and
// yes-or-no values kept as texts, as both stores underneath keep them.
#pragma once

#include <map>
#include <string>

#include "app/common/SettingsStore.h"

namespace ictag::test {

struct MapStore final : SettingsStore {
    std::map<std::string, std::string> values;
    static std::string Key(const char* group, const std::string& name) { return std::string(group) + "/" + name; }
    bool Has(const char* g, const std::string& n) const override { return values.count(Key(g, n)) != 0; }
    std::string Text(const char* g, const std::string& n) const override {
        return Has(g, n) ? values.at(Key(g, n)) : "";
    }
    int Number(const char* g, const std::string& n, int fallback) const override {
        return Has(g, n) ? std::stoi(values.at(Key(g, n))) : fallback;
    }
    bool YesNo(const char* g, const std::string& n) const override { return Text(g, n) == "true"; }
    void SetText(const char* g, const std::string& n, const std::string& v) override { values[Key(g, n)] = v; }
    void SetNumber(const char* g, const std::string& n, int v) override { values[Key(g, n)] = std::to_string(v); }
    void SetYesNo(const char* g, const std::string& n, bool v) override { values[Key(g, n)] = v ? "true" : "false"; }
};

}  // namespace ictag::test
