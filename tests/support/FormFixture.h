// Helpers for building form records and their images in tests and fuzz
// targets. Header only, for the targets that link the tag library.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "support/ScriptedOperator.h"
#include "tag/TagForm.h"
#include "tag/TagImage.h"

namespace ictag::test {

inline void SetText(char (&field)[kTextField], const std::string& bytes) {
    std::memset(field, 0, kTextField);
    std::memcpy(field, bytes.data(), bytes.size() < kTextField ? bytes.size() : kTextField - 1);
}

// The image of `form`, every keyword confirmation answered OK; false when
// the builder refused the form.
inline bool BuildAnsweringOk(TagForm form, const CustomerId& id, std::uint8_t (&image)[kTagImageSize]) {
    ScriptedOperator op;
    op.fallback = Answer::Ok;
    return BuildTagImage(op, form, id, image) == 1;
}

inline TagForm MakeForm(const std::string& url, const std::string& popup = "") {
    TagForm form;
    ResetTagForm(form);
    SetText(form.url, url);
    SetText(form.popup, popup);
    return form;
}

inline TagForm MakeMailForm(const std::string& url, const std::string& to, const std::string& cc,
                            const std::string& title, const std::string& body, const std::string& popup = "") {
    TagForm form = MakeForm(url, popup);
    form.mailEnabled = 1;
    SetText(form.mailTo, to);
    SetText(form.mailCc, cc);
    SetText(form.mailTitle, title);
    SetText(form.mailBody, body);
    return form;
}

inline const char* kCounterMessage =
    "キーワード[CT]は必ず[IM]の直後に配置する必要があります。このまま書込を続行すると[CT]はそのまま表示されます";
inline const char* kTitleAndBodyMessage =
    "キーワード[IM]および[CT]はメールタイトルもしくは本文のどちらか一方にのみ設定が可能です。"
    "このまま書込を続行すると本文の分が無効になります";

}  // namespace ictag::test
