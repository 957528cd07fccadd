/*
 * Decides what an Enter key does and how a long device path is shortened, by plain functions that
 * keep no state and touch no widget; the caller passes in the key's facts and the test of width.
 */
#include "app/common/DialogKeys.h"

#include <vector>

namespace ictag {

// Shift or Alt is tested before Ctrl, so Ctrl+Shift+Enter is passed on and writes nothing.
EnterAction EnterKeyAction(bool enter, bool control, bool otherModifiers, bool onEnabledButton) {
    if (!enter || otherModifiers) return EnterAction::PassOn;
    if (control) return EnterAction::Write;
    return onEnabledButton ? EnterAction::ClickFocused : EnterAction::Nothing;
}

namespace {

// `text` cut into its characters (a byte that begins none stands alone).
std::vector<std::string> Characters(const std::string& text) {
    std::vector<std::string> characters;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = 1;
        while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
        characters.push_back(text.substr(i, n));
        i += n;
    }
    return characters;
}

}  // namespace

std::string ShortenedReaderText(const ReaderStatus& reader, const std::function<bool(const std::string&)>& fits) {
    std::string text = reader.Whole();
    if (reader.device.empty() || fits(text)) return text;
    const std::vector<std::string> device = Characters(reader.device);
    // Each pass keeps one character fewer, the odd one on the left: of "abcde", "ab…de", then
    // "ab…e", then "a…e". At zero only "…" is left, returned even if too wide.
    for (std::size_t keep = device.size(); keep-- > 0;) {
        const std::size_t left = (keep + 1) / 2, right = keep - left;
        std::string shown = reader.head;
        for (std::size_t i = 0; i < left; ++i) shown += device[i];
        shown += "…";
        for (std::size_t i = device.size() - right; i < device.size(); ++i) shown += device[i];
        text = shown + reader.tail;
        if (fits(text)) break;
    }
    return text;
}

}  // namespace ictag
