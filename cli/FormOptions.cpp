#include "cli/FormOptions.h"
#include "cli/Usage.h"

#include "platform/ControlIds.h"

namespace ictag::cli {
namespace {

enum FormOption {
    kUrl = kFirstFormOption,
    kPopup,
    kMail,
    kTo,
    kCc,
    kTitle,
    kBody,
    kVolume,
    kSoundType,
    kLed,
    kInitCard,
    kYes,
};

}  // namespace

std::vector<option> FormLongOptions() {
    return {
        {"url", required_argument, nullptr, kUrl},
        {"popup", required_argument, nullptr, kPopup},
        {"mail", no_argument, nullptr, kMail},
        {"to", required_argument, nullptr, kTo},
        {"cc", required_argument, nullptr, kCc},
        {"title", required_argument, nullptr, kTitle},
        {"body", required_argument, nullptr, kBody},
        {"volume", required_argument, nullptr, kVolume},
        {"sound-type", required_argument, nullptr, kSoundType},
        {"led", required_argument, nullptr, kLed},
        {"init-card", no_argument, nullptr, kInitCard},
        {"yes", no_argument, nullptr, kYes},
    };
}

bool ParseByteValue(const char* text, int& value) {
    if (text == nullptr || *text == '\0') return false;
    int v = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + (*p - '0');
        if (v > 255) return false;
    }
    value = v;
    return true;
}

bool TakeFormOption(int id, const char* value, FormOptions& form, std::string& error) {
    error.clear();
    auto number = [&](const char* name, int& field) {
        if (!ParseByteValue(value, field)) error = std::string("--") + name + " wants a number from 0 to 255, not " + Echo(value);
    };
    switch (id) {
        case kUrl: form.url = value; return true;
        case kPopup: form.popup = value; return true;
        case kMail: form.mail = true; return true;
        case kTo: form.to = value; return true;
        case kCc: form.cc = value; return true;
        case kTitle: form.title = value; return true;
        case kBody: form.body = value; return true;
        case kVolume: number("volume", form.volume); return true;
        case kSoundType: number("sound-type", form.soundType); return true;
        case kLed: number("led", form.led); return true;
        case kInitCard: form.initCard = true; return true;
        case kYes: form.yes = true; return true;
        default: return false;
    }
}

std::string FormText(const FormOptions& form, int control) {
    switch (control) {
        case IDC_URL: return form.url;
        case IDC_POPUP: return form.popup;
        case IDC_MAIL_TO: return form.to;
        case IDC_MAIL_CC: return form.cc;
        case IDC_MAIL_TITLE: return form.title;
        case IDC_MAIL_BODY: return form.body;
        default: return {};
    }
}

int FormComboIndex(const FormOptions& form, int control) {
    auto combo = [](int index) { return index == 255 ? -1 : index; };  // 255: nothing selected
    switch (control) {
        case IDC_VOLUME: return combo(form.volume);
        case IDC_SOUND_TYPE: return combo(form.soundType);
        case IDC_LED_PATTERN: return combo(form.led);
        default: return -1;
    }
}

int FormCheckState(const FormOptions& form, int control) {
    switch (control) {
        case IDC_SEND_MAIL: return form.mail ? 1 : 0;
        case IDC_INIT_RERO: return form.initCard ? 1 : 0;
        default: return 0;
    }
}

const char* FormOptionsHelp() {
    return "form (texts in UTF-8; each missing text is empty):\n"
           "  --url TEXT          the URL; [CI] becomes the customer ID, [IM] or [IM][CT]\n"
           "                      a blank field of 16 or 20 spaces for the card ID (and counter)\n"
           "  --popup TEXT        the popup text (at most 40 bytes with its line end)\n"
           "  --mail              the mail part on (To, cc, title, body)\n"
           "  --to TEXT, --cc TEXT, --title TEXT, --body TEXT\n"
           "                      the mail's texts; [CI] and [IM] work in title and body\n"
           "  --volume N          volume index 0..255 (0 none, 1 low, 2 middle, 3 high; default 3)\n"
           "  --sound-type N      sound type index 0..255 (default 0)\n"
           "  --led N             LED pattern index 0..255 (0 off, 1, 2, 3 always on; default 3)\n"
           "                      255 stands for a combo box with nothing selected\n"
           "  --init-card         mark the tag as an initialisation card\n"
           "  --yes               answer OK to keyword confirmations; without it they are\n"
           "                      answered Cancel, or asked when standard input is a terminal\n"
           "Lengths count code page 932 bytes (a full-width character counts 2); a text with\n"
           "a character code page 932 lacks is refused.\n";
}

}  // namespace ictag::cli
