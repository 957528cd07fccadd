#include "cli/FormOptions.h"
#include "cli/Usage.h"

#include <iterator>
#include <variant>

#include "platform/ControlIds.h"
#include "platform/DecimalText.h"
#include "tag/FormFields.h"

namespace ictag::cli {
namespace {

// Where an option's value goes: a text, an item of one of the dialog's
// lists, or a switch.
using OptionField = std::variant<std::string FormOptions::*, int FormOptions::*, bool FormOptions::*>;

struct FormOption {
    int control;        // the dialog's control that the value stands for (its name: tag/FormFields.h); 0: none
    const char* other;  // the name of an option that is no field of the form
    OptionField field;
    // The help text; a '\n' starts a continuation line. nullptr: the option
    // is named on one line with the next ones and shares their help.
    const char* help;
};

// The form options in the order of --help; each one's getopt_long() value is
// kFirstFormOption plus its row.
const FormOption kFormOptions[] = {
    {IDC_URL, nullptr, &FormOptions::url,
     "the URL; [CI] becomes the customer ID, [IM] or [IM][CT]\n"
     "a blank field of 16 or 20 spaces for the card ID (and counter)"},
    {IDC_POPUP, nullptr, &FormOptions::popup, "the popup text (at most 40 bytes with its line end)"},
    {IDC_SEND_MAIL, nullptr, &FormOptions::mail, "the mail part on (To, cc, title, body)"},
    {IDC_MAIL_TO, nullptr, &FormOptions::to, nullptr},
    {IDC_MAIL_CC, nullptr, &FormOptions::cc, nullptr},
    {IDC_MAIL_TITLE, nullptr, &FormOptions::title, nullptr},
    {IDC_MAIL_BODY, nullptr, &FormOptions::body, "the mail's texts; [CI] and [IM] work in title and body"},
    {IDC_VOLUME, nullptr, &FormOptions::volume,
     "the volume, an item of the dialog's list:\n0 none, 1 low, 2 middle, 3 high (default 3)"},
    {IDC_SOUND_TYPE, nullptr, &FormOptions::soundType, "the sound type: 0, 1, 2 or 3 (default 0)"},
    {IDC_LED_PATTERN, nullptr, &FormOptions::led, "the LED pattern: 0 off, 1, 2, 3 always on (default 3)"},
    {IDC_INIT_RERO, nullptr, &FormOptions::initCard, "mark the tag as an initialisation card"},
    {0, "yes", &FormOptions::yes,
     "answer OK to keyword confirmations and a records file's\n"
     "preview; without it they are answered Cancel, or asked\n"
     "when standard input is a terminal"},
};
constexpr int kFormOptionCount = static_cast<int>(std::size(kFormOptions));

const char* NameOf(const FormOption& o) { return o.control != 0 ? FormFieldOf(o.control)->name : o.other; }

// The row of a getopt_long() value, or nullptr.
const FormOption* FormOptionOf(int id) {
    const int row = id - kFirstFormOption;
    return row >= 0 && row < kFormOptionCount ? &kFormOptions[row] : nullptr;
}

// The form's member of type T that stands for `control`, or nullptr.
template <typename T>
const T* FieldOf(const FormOptions& form, int control) {
    if (control == 0) return nullptr;
    for (const FormOption& o : kFormOptions) {
        if (o.control != control) continue;
        const auto* member = std::get_if<T FormOptions::*>(&o.field);
        return member != nullptr ? &(form.**member) : nullptr;
    }
    return nullptr;
}

// "--url TEXT", "--volume N", "--mail".
std::string Synopsis(const FormOption& o) {
    std::string text = std::string("--") + NameOf(o);
    if (std::holds_alternative<std::string FormOptions::*>(o.field)) text += " TEXT";
    if (std::holds_alternative<int FormOptions::*>(o.field)) text += " N";
    return text;
}

std::string BuildFormOptionsHelp() {
    constexpr std::size_t kHelpColumn = 22;
    const std::string indent(kHelpColumn, ' ');
    std::string text = "form (texts in UTF-8; each missing text is empty):\n";
    std::string names;
    for (const FormOption& o : kFormOptions) {
        names += (names.empty() ? "" : ", ") + Synopsis(o);
        if (o.help == nullptr) continue;
        std::string line = "  " + names;
        names.clear();
        // The help beside the names when they leave room, else below them.
        if (line.size() < kHelpColumn) line.append(kHelpColumn - line.size(), ' ');
        else
            line += "\n" + indent;
        for (const char* c = o.help; *c != '\0'; ++c) {
            line += *c;
            if (*c == '\n') line += indent;
        }
        text += line + "\n";
    }
    return text +
           "Lengths count code page 932 bytes (a full-width character counts 2); a text with\n"
           "a character code page 932 lacks is refused.\n";
}

}  // namespace

std::vector<option> FormLongOptions() {
    std::vector<option> options;
    for (int row = 0; row < kFormOptionCount; ++row) {
        const bool takesValue = !std::holds_alternative<bool FormOptions::*>(kFormOptions[row].field);
        options.push_back(
            {NameOf(kFormOptions[row]), takesValue ? required_argument : no_argument, nullptr, kFirstFormOption + row});
    }
    return options;
}

namespace {

// An item of the dialog's lists (kLastListItem) as a strict decimal, any
// number of leading zeros.
bool ParseListIndex(const char* text, int& value) {
    unsigned n = 0;
    if (text == nullptr || !ParseDecimal(text, kLastListItem, n)) return false;
    value = static_cast<int>(n);
    return true;
}

}  // namespace

bool TakeFormOption(int id, const char* value, FormOptions& form, std::string& error) {
    error.clear();
    const FormOption* o = FormOptionOf(id);
    if (o == nullptr) return false;
    if (const auto* text = std::get_if<std::string FormOptions::*>(&o->field)) {
        form.** text = value;
    } else if (const auto* number = std::get_if<int FormOptions::*>(&o->field)) {
        if (!ParseListIndex(value, form.**number))
            error = std::string("--") + NameOf(*o) + " wants 0, 1, 2 or 3, an item of the dialog's list, not " +
                    Echo(value);
    } else {
        form.*std::get<bool FormOptions::*>(o->field) = true;
    }
    return true;
}

std::string FormText(const FormOptions& form, int control) {
    const std::string* text = FieldOf<std::string>(form, control);
    return text != nullptr ? *text : std::string();
}

int FormComboIndex(const FormOptions& form, int control) {
    const int* index = FieldOf<int>(form, control);
    return index == nullptr || *index == 255 ? -1 : *index;
}

int FormCheckState(const FormOptions& form, int control) {
    const bool* on = FieldOf<bool>(form, control);
    return on != nullptr && *on ? 1 : 0;
}

const std::string& FormOptionsHelp() {
    static const std::string help = BuildFormOptionsHelp();
    return help;
}

}  // namespace ictag::cli
