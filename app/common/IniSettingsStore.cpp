/*
 * Keeps settings as name=value lines under [group] headings, held in memory by group and name. The
 * constructor reads the file once; lookups then answer from memory, and each set changes memory
 * and rewrites the whole file through Save. Numbers and yes/no values are stored as text, so their
 * setters go through SetText. Escaped and Unescaped are a pair that keeps a value with line breaks
 * on one line.
 */
#include "app/common/IniSettingsStore.h"

#include <cstdio>
#include <cstdlib>

#include "platform/DecimalText.h"
#include "platform/Environment.h"

namespace ictag {
namespace {

// The backslash has to be doubled as well, or a value such as C:\new would come back with a line
// break in place of \n.
std::string Escaped(const std::string& value) {
    std::string out;
    for (char c : value) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

std::string Unescaped(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash that ends the text has nothing to escape and is kept as it is.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        // Any letter other than n and r stands for itself, which also turns a doubled backslash
        // into one.
        out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    }
    return out;
}

}  // namespace

IniSettingsStore::IniSettingsStore(std::string path) : path_(std::move(path)) {
    std::FILE* file = OpenUtf8File(path_.c_str(), "rb");
    // A file that cannot be opened gives an empty store, and the first set tries to write one.
    if (file == nullptr) return;
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
    std::fclose(file);
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);  // as Notepad may save it
    std::string group;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        // The last line may lack its line end; at then passes the size and the loop stops.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Comment lines are kept only from above the first group, to be put back by FileText;
        // those further down are not carried into the next save.
        if (!line.empty() && line[0] == ';' && group.empty() && values_.empty()) head_ += line + "\r\n";
        if (line.empty() || line[0] == ';') continue;
        if (line.front() == '[' && line.back() == ']') {
            group = line.substr(1, line.size() - 2);
            continue;
        }
        const std::size_t equals = line.find('=');
        // The first equals sign splits the line, so a=b=c gives the name a and the value b=c. A
        // line without a name or before any group is skipped.
        if (equals == std::string::npos || equals == 0 || group.empty()) continue;
        // When a name occurs twice in a group, the later line wins.
        values_[{group, line.substr(0, equals)}] = Unescaped(line.substr(equals + 1));
    }
}

bool IniSettingsStore::Has(const char* group, const std::string& name) const {
    return values_.count({group, name}) != 0;
}

std::string IniSettingsStore::Text(const char* group, const std::string& name) const {
    const auto found = values_.find({group, name});
    return found == values_.end() ? std::string() : found->second;
}

int IniSettingsStore::Number(const char* group, const std::string& name, int fallback) const {
    const std::string text = Text(group, name);
    const bool negative = !text.empty() && text[0] == '-';
    unsigned value = 0;
    // The sign is taken off first because the digits are parsed as unsigned: "-12" is read as 12
    // and then negated. The limit is the largest 32-bit int, so the casts below cannot overflow.
    if (!ParseDecimal(std::string_view(text).substr(negative ? 1 : 0), 2147483647u, value)) return fallback;
    return negative ? -static_cast<int>(value) : static_cast<int>(value);
}

// Only the exact text "true" counts; a missing name or "True" reads as no.
bool IniSettingsStore::YesNo(const char* group, const std::string& name) const { return Text(group, name) == "true"; }

void IniSettingsStore::SetText(const char* group, const std::string& name, const std::string& value) {
    values_[{group, name}] = value;
    Save();
}

void IniSettingsStore::SetNumber(const char* group, const std::string& name, int value) {
    SetText(group, name, std::to_string(value));
}

void IniSettingsStore::SetYesNo(const char* group, const std::string& name, bool value) {
    SetText(group, name, value ? "true" : "false");
}

std::string IniSettingsStore::FileText() const {
    std::string text = head_;
    std::string group;
    for (const auto& [key, value] : values_) {
        // One heading per group relies on values_ giving all names of a group in a row.
        if (key.first != group) {
            group = key.first;
            text += "\r\n[" + group + "]\r\n";
        }
        text += key.second + "=" + Escaped(value) + "\r\n";
    }
    return text;
}

void IniSettingsStore::Save() {
    const std::string text = FileText();
    // The text goes to a second file first, so a write that fails halfway leaves the settings file
    // untouched.
    const std::string temporary = path_ + ".new";
    std::FILE* file = OpenUtf8File(temporary.c_str(), "wb");
    bool written = file != nullptr && std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // Buffered data may fail to reach the disk only on closing, so that result counts too. fclose
    // stands first so that the file is closed even after a short write.
    if (file != nullptr) written = std::fclose(file) == 0 && written;
    // Tells of the latest save only; after a failure the new value still holds in memory, and the
    // next set tries the whole file again.
    writeFailed_ = !written || !MoveFileInPlace(temporary, path_);
    if (writeFailed_) std::remove(temporary.c_str());
}

}  // namespace ictag
