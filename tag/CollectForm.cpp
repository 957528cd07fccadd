#include "tag/CollectForm.h"

#include <cstring>
#include <string>

#include "platform/ControlIds.h"
#include "tag/Cp932.h"

namespace ictag {
namespace {

// The text of one control as it goes into a 240-byte field. Returns false
// when the text holds a character code page 932 lacks; `offending` names it.
bool FieldText(Operator& op, int id, std::string& bytes, std::string& offending) {
    if (!Utf8ToCp932(op.GetControlText(id), bytes, offending)) return false;
    // A text stops at its first zero byte in the record.
    bytes.resize(std::strlen(bytes.c_str()));
    bytes.resize(Cp932PrefixLength(bytes, kTextField - 1));
    return true;
}

void Store(char (&field)[kTextField], const std::string& bytes) {
    std::memcpy(field, bytes.data(), bytes.size());
    field[bytes.size()] = '\0';
}

std::uint8_t ComboIndex(Operator& op, int id) {
    // -1 (no selection) becomes 0xFF.
    return static_cast<std::uint8_t>(static_cast<unsigned>(op.GetComboIndex(id)) & 0xFFu);
}

}  // namespace

int CollectForm(Operator& op, TagForm& form) {
    struct Entry {
        int id;
        char (*field)[kTextField];
        const char* label;  // as the dialog labels the field
        bool mail;
        std::string bytes;
    };
    Entry entries[] = {
        {IDC_URL, &form.url, "ＵＲＬ情報", false, {}},           {IDC_POPUP, &form.popup, "ポップアップ", false, {}},
        {IDC_MAIL_TO, &form.mailTo, "Ｔｏ", true, {}},           {IDC_MAIL_CC, &form.mailCc, "ｃｃ", true, {}},
        {IDC_MAIL_TITLE, &form.mailTitle, "タイトル", true, {}}, {IDC_MAIL_BODY, &form.mailBody, "本文", true, {}},
    };
    for (Entry& e : entries) {
        std::string offending;
        if (FieldText(op, e.id, e.bytes, offending)) continue;
        if (e.mail && form.mailEnabled != 1) {
            e.bytes.clear();
            continue;
        }
        op.MessageBox(std::string(e.label) + "に、ICタグに書き込めない文字「" + offending + "」が含まれています",
                      Buttons::Ok);
        return 0;
    }
    for (const Entry& e : entries) Store(*e.field, e.bytes);
    form.volume = ComboIndex(op, IDC_VOLUME);
    form.soundType = ComboIndex(op, IDC_SOUND_TYPE);
    form.ledPattern = ComboIndex(op, IDC_LED_PATTERN);
    form.initRero = op.GetCheckState(IDC_INIT_RERO);
    return 1;
}

void OnBnClickedSendMail(Operator& op, TagForm& form) {
    bool on = op.GetCheckState(IDC_SEND_MAIL) == 1;
    form.mailEnabled = on ? 1 : 0;
    for (int id : {IDC_MAIL_TO, IDC_MAIL_CC, IDC_MAIL_TITLE, IDC_MAIL_BODY}) op.EnableControl(id, on);
}

}  // namespace ictag
