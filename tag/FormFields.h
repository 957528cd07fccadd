// The form's fields by name: the long option names of the write command,
// which are also the columns of a records file, with the dialog's control
// behind each and the kind of value it takes.
#pragma once

#include <string_view>

#include "platform/ControlIds.h"

namespace ictag {

// The items of the dialog's lists (volume, sound type, LED pattern), which
// an Index field takes: 0 to this.
inline constexpr unsigned kLastListItem = 3;

enum class FieldKind {
    Text,    // UTF-8
    Index,   // an item of one of the dialog's lists, 0 to kLastListItem
    Switch,  // a checkbox
};

struct FormField {
    const char* name;
    int control;
    FieldKind kind;
};

// In the order of the command's help.
inline constexpr FormField kFormFields[] = {
    {"url", IDC_URL, FieldKind::Text},
    {"popup", IDC_POPUP, FieldKind::Text},
    {"mail", IDC_SEND_MAIL, FieldKind::Switch},
    {"to", IDC_MAIL_TO, FieldKind::Text},
    {"cc", IDC_MAIL_CC, FieldKind::Text},
    {"title", IDC_MAIL_TITLE, FieldKind::Text},
    {"body", IDC_MAIL_BODY, FieldKind::Text},
    {"volume", IDC_VOLUME, FieldKind::Index},
    {"sound-type", IDC_SOUND_TYPE, FieldKind::Index},
    {"led", IDC_LED_PATTERN, FieldKind::Index},
    {"init-card", IDC_INIT_RERO, FieldKind::Switch},
};

// The field behind a control, or nullptr.
constexpr const FormField* FormFieldOf(int control) {
    for (const FormField& f : kFormFields)
        if (f.control == control) return &f;
    return nullptr;
}

// The field of this name (ASCII letters in either case), or nullptr.
constexpr const FormField* FormFieldNamed(std::string_view name) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (const FormField& f : kFormFields) {
        const std::string_view candidate = f.name;
        if (candidate.size() != name.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < name.size() && same; ++i) same = lower(name[i]) == candidate[i];
        if (same) return &f;
    }
    return nullptr;
}

}  // namespace ictag
