/*
 * Keeps the dialog's start contents in constant tables and hands them out as spans, which stay
 * valid for the whole run because the tables have static storage.
 */
#include "app/common/StartValues.h"

#include "platform/ControlIds.h"

namespace ictag {
namespace {

constexpr std::array kStartTexts{
    StartText{IDC_URL, "http://tag.example.jp/D/?CI=[CI]&UI=[UI]&IDm=[IM][CT]"},
    StartText{IDC_POPUP, "ポップアップサンプル"},
    StartText{IDC_MAIL_TO, "sample@example.jp"},
    StartText{IDC_MAIL_CC, "sample-cc@example.jp"},
    StartText{IDC_MAIL_TITLE, "Sample Title"},
    StartText{IDC_MAIL_BODY, "*Sample Content* IDm&Count=[IM][CT] CustomID=[CI] UnitID=[UI]"},
    StartText{IDC_CUSTOMER_ID, ""},
    StartText{IDC_UID_TEXT, ""},
};

// The last number is a position counted from 0: 3 selects 大 for the volume, 0 selects "1" for the
// sound type.
constexpr std::array kComboStarts{
    ComboStart{IDC_VOLUME, {"なし", "小", "中", "大"}, 3},
    ComboStart{IDC_SOUND_TYPE, {"1", "2", "3", "IDm"}, 0},
    ComboStart{IDC_LED_PATTERN, {"消灯", "1", "2", "常時"}, 3},
};

}  // namespace

std::span<const StartText> StartTexts() { return kStartTexts; }
std::span<const ComboStart> ComboStarts() { return kComboStarts; }

}  // namespace ictag
