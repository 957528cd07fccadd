// The byte budget under the URL edit against the typed form: one table for
// both dialogs' tests and the test of the plain budget. UTF-8.
#pragma once

#include <string>
#include <vector>

#include "platform/ControlIds.h"

namespace ictag::test {

struct BudgetCase {
    const char* name;
    bool mail;                  // the mail checked
    int control;                // the control typed into; 0: the start form as it is
    std::string typed;          // what replaces its text
    std::string shown;          // the budget's text
    std::string failing;        // the tooltip when a rule fails; empty: none fails
    std::vector<int> marked{};  // the fields marked as breaking a rule
};

// `text` `times` over.
inline std::string Repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

inline const std::vector<BudgetCase>& BudgetCases() {
    static const std::string popupRule = "ポップアップの長さは最大40文字（半角）までです";
    static const std::string emptyRule = "空のURL情報やメールToアドレスは設定できません";
    static const std::vector<BudgetCase> cases{
        // The start form: a 20-byte popup and its CR LF.
        {"start form", false, 0, "", "ポップアップ: 残り 18 バイト", ""},
        {"empty popup", false, IDC_POPUP, "", "ポップアップ: 残り 40 バイト", ""},
        {"popup 38 bytes and CR", false, IDC_POPUP, Repeated("p", 38), "ポップアップ: 残り 1 バイト", ""},
        {"popup 40 bytes", false, IDC_POPUP, Repeated("p", 40), "ポップアップ: 残り 0 バイト", ""},
        {"popup 41 bytes", false, IDC_POPUP, Repeated("p", 41), "ポップアップ: 残り −1 バイト", popupRule, {IDC_POPUP}},
        {"popup of 21 full-width",
         false,
         IDC_POPUP,
         Repeated("あ", 21),
         "ポップアップ: 残り −2 バイト",
         popupRule,
         {IDC_POPUP}},
        // 65 bytes of URL ([CI] 4, [IM][CT] 20) and 160 more: 225 + 22 > 184.
        {"long URL",
         false,
         IDC_URL,
         "http://tag.example.jp/D/?CI=[CI]&UI=[UI]&IDm=[IM][CT]" + Repeated("u", 113),
         "URL＋ポップアップ: 残り −16 バイト",
         "URLとポップアップを合わせた長さは最大184文字（半角）までです",
         {IDC_URL, IDC_POPUP}},
        {"empty URL", false, IDC_URL, "", "URL: 空です", emptyRule, {IDC_URL}},
        {"unwritable character", false, IDC_POPUP, "ok😀", "残り ? バイト",
         "ポップアップに、ICタグに書き込めない文字「😀」が含まれています"},
        // The sample mail uses 209 of the 210 bytes.
        {"mail on", true, 0, "", "URL＋メール＋ポップアップ: 残り 1 バイト", ""},
        {"mail title one byte longer", true, IDC_MAIL_TITLE, "Sample Title!",
         "URL＋メール＋ポップアップ: 残り 0 バイト", ""},
        {"mail title two bytes longer",
         true,
         IDC_MAIL_TITLE,
         "Sample Title!!",
         "URL＋メール＋ポップアップ: 残り −1 バイト",
         "URLおよびメール各パラメータとポップアップを合わせた長さは最大210文字（半角）までです",
         {IDC_URL, IDC_MAIL_TO, IDC_MAIL_CC, IDC_MAIL_TITLE, IDC_MAIL_BODY, IDC_POPUP}},
        {"mail without To", true, IDC_MAIL_TO, "", "メールTo: 空です", emptyRule, {IDC_MAIL_TO}},
    };
    return cases;
}

}  // namespace ictag::test
