/*
 * Describes the main dialog and its menu bar as two constant tables and hands them out for
 * reading. Callers get a span over a whole table, or a pointer to one row found by its id, and
 * none of these copies anything. Both arrays live as long as the program, so the spans, pointers
 * and texts taken from them stay valid. The flags in a control's row are its state at start;
 * nothing here follows later changes. The position of a row matters in both tables, since order
 * numbers and menu grouping depend on it.
 */
#include "app/common/DialogResources.h"

#include <array>

#include "platform/ControlIds.h"

namespace ictag {
namespace {

using K = ControlKind;

// kVisible is 0, so a label is visible as long as kHidden is absent, and no flag has to be added
// here for that. Test for visibility with kHidden, since a test of kVisible's bits can't succeed.
constexpr unsigned kLeftLabel = kCentreVertically;
constexpr unsigned kRightLabel = kAlignRight | kCentreVertically;

// clang-format off
constexpr std::array kControls{
    ControlResource{1, IDC_URL, "IDC_URL", K::Edit, nullptr, kVisible, {64, 31, 256, 16}},
    ControlResource{2, IDC_POPUP, "IDC_POPUP", K::Edit, nullptr, kVisible, {64, 60, 166, 16}},
    ControlResource{3, IDC_SEND_MAIL, "IDC_SEND_MAIL", K::CheckBox,
                    "メール送信（au, Softbank携帯が対象です。ドコモ携帯では、上記URLが送信されます。）",
                    kVisible, {10, 91, 270, 10}},
    ControlResource{4, IDC_STATIC, nullptr, K::GroupBox, nullptr, kVisible, {10, 103, 369, 110}},
    ControlResource{5, IDC_MAIL_TO, "IDC_MAIL_TO", K::Edit, nullptr, kDisabled, {54, 115, 129, 16}},
    ControlResource{6, IDC_MAIL_CC, "IDC_MAIL_CC", K::Edit, nullptr, kDisabled, {214, 115, 138, 16}},
    ControlResource{7, IDC_MAIL_TITLE, "IDC_MAIL_TITLE", K::Edit, nullptr, kDisabled, {54, 140, 311, 16}},
    ControlResource{8, IDC_MAIL_BODY, "IDC_MAIL_BODY", K::Edit, nullptr, kDisabled | kAlignTop,
                    {54, 162, 311, 47}},
    ControlResource{9, IDC_VOLUME, "IDC_VOLUME", K::ComboBox, nullptr, kVisible, {113, 246, 30, 70}},
    ControlResource{10, IDC_LED_PATTERN, "IDC_LED_PATTERN", K::ComboBox, nullptr, kVisible, {219, 246, 38, 70}},
    ControlResource{11, IDC_WRITE, "IDC_WRITE", K::PushButton, "書き込み", kVisible, {325, 31, 37, 16}},
    ControlResource{12, IDOK, "IDOK", K::PushButton, "終了", kVisible, {312, 242, 43, 21}},
    ControlResource{13, IDC_SOUND_TYPE, "IDC_SOUND_TYPE", K::ComboBox, nullptr, kHidden, {49, 258, 36, 70}},
    ControlResource{14, IDC_READ_TAG, "IDC_READ_TAG", K::PushButton, "ICTag内容読み出し", kHidden,
                    {24, 227, 82, 19}},
    ControlResource{15, IDC_CHECK_UID, "IDC_CHECK_UID", K::PushButton, "ICTag UID チェック", kHidden,
                    {109, 225, 70, 21}},
    ControlResource{16, IDC_INIT_RERO, "IDC_INIT_RERO", K::CheckBox, "初期化カードの作成", kHidden,
                    {284, 254, 75, 10}},
    ControlResource{17, IDC_STATIC, nullptr, K::Label, "ＵＲＬ情報：", kLeftLabel, {10, 33, 52, 11}},
    ControlResource{18, IDC_STATIC, nullptr, K::Label, "Ｔｏ：", kRightLabel, {14, 115, 38, 16}},
    ControlResource{19, IDC_STATIC, nullptr, K::Label, "ｃｃ：", kRightLabel, {196, 115, 13, 16}},
    ControlResource{20, IDC_STATIC, nullptr, K::Label, "タイトル：", kRightLabel, {14, 140, 38, 16}},
    ControlResource{21, IDC_STATIC, nullptr, K::Label, "本文：", kRightLabel, {14, 162, 38, 16}},
    ControlResource{22, IDC_UID_TEXT, "IDC_UID_TEXT", K::Edit, nullptr, kHidden | kReadOnly,
                    {181, 226, 93, 20}},
    ControlResource{23, IDC_DUMP_TEXT, "IDC_DUMP_TEXT", K::MultiLineEdit, nullptr, kHidden | kReadOnly,
                    {10, 217, 369, 64}},
    ControlResource{24, IDC_STATIC, nullptr, K::Label,
                    "キーワードリファレンス    [IM]:IDm  [CT]:カウンタ  [CI]:カスタマーID  [UI]:Ostrel端末ID",
                    kVisible, {111, 222, 242, 9}},
    ControlResource{25, IDC_CUSTOMER_ID, "IDC_CUSTOMER_ID", K::Edit, nullptr,
                    kDisabled | kReadOnly | kNoBorder | kNoTabStop, {347, 12, 32, 12}},
    ControlResource{26, IDC_STATIC, nullptr, K::Label, "CUSTOMER ID", kDisabled, {289, 12, 47, 8}},
    ControlResource{27, IDC_STATIC, nullptr, K::Label, "音設定", kHidden, {23, 245, 24, 10}},
    ControlResource{28, IDC_STATIC, nullptr, K::Label, "音量", kVisible, {89, 247, 16, 8}},
    ControlResource{29, IDC_STATIC, nullptr, K::Label, "LED点灯パターン", kVisible, {158, 247, 51, 8}},
    ControlResource{30, IDC_STATIC, nullptr, K::Label, "音種類", kHidden, {17, 262, 23, 8}},
    ControlResource{31, IDC_STATIC, nullptr, K::Label, "ポップアップ：", kLeftLabel, {10, 63, 52, 11}},
    ControlResource{32, IDC_STATIC, nullptr, K::Label, "au, Softbankでのみ表示されます", kVisible,
                    {236, 64, 99, 9}},
};
// clang-format on

constexpr std::array kMenu{
    MenuItemResource{"ファイル(&F)", nullptr, 0, true},
    MenuItemResource{"ファイル(&F)", "前回書き込んだ内容(&W)", ID_LOAD_LAST_FORM, true, false,
                     "前回の内容を読み込む(&L)"},
    MenuItemResource{"ファイル(&F)", "終了時の入力内容(&D)", ID_LOAD_DRAFT_FORM, true, false,
                     "前回の内容を読み込む(&L)"},
    MenuItemResource{"ファイル(&F)", "初期値に戻す(&R)", ID_RESET_FORM, true},
    MenuItemResource{"ファイル(&F)", "書き込み後に確認(&V)", ID_VERIFY_AFTER_WRITE, true, true},
    MenuItemResource{"ファイル(&F)", "カードの内容を表示(&S)…", ID_SHOW_CARD_CONTENT, true},
    MenuItemResource{"ファイル(&F)", "カードの履歴(&Y)…", ID_CARD_HISTORY, true},
    MenuItemResource{"ファイル(&F)", nullptr, 0, true},
    MenuItemResource{"ファイル(&F)", "連続書き込み(&M)", ID_CONTINUOUS_WRITE, true, true},
    MenuItemResource{"ファイル(&F)", "一覧から書き込み(&I)…", ID_WRITE_RECORDS, true},
    MenuItemResource{"ファイル(&F)", "ログを開く(&O)", ID_OPEN_LOG, true},
    MenuItemResource{"ファイル(&F)", nullptr, 0, true},
    MenuItemResource{"ファイル(&F)", "リーダーを再検索(&C)", ID_CONNECT_READER, true},
    MenuItemResource{"ファイル(&F)", "高速通信(&Q)", ID_FAST_LINK, true, true},
    MenuItemResource{"ファイル(&F)", nullptr, 0, true},
    MenuItemResource{"ファイル(&F)", "終了(&X)", IDOK, true},
    MenuItemResource{"ヘルプ(&H)", "ヘルプ(&H)", ID_HELP, false},
    MenuItemResource{"ヘルプ(&H)", "バージョン情報(&A)", ID_APP_VERSION, true},
};

}  // namespace

// The rows stand in the sequence of their order field, 1 to 32, so index i holds order i + 1. A
// row put in between needs the numbers after it moved up as well, or tab order and table order
// part.
std::span<const ControlResource> MainDialogControls() { return kControls; }

const ControlResource* FindControl(int id) {
    // IDC_STATIC is -1 and shared by the frame and all labels, so it names no single row. Without
    // this test the loop would return the first of them, the group box of order 4.
    if (id == IDC_STATIC) return nullptr;
    for (const ControlResource& c : kControls) {
        // The loop variable is a reference, so this is the address of the table's own row and
        // outlives the call. Were it a copy, the pointer would dangle on return.
        if (c.id == id) return &c;
    }
    return nullptr;
}

// Every row repeats its menu's name, separators included, so a builder can tell where a row
// belongs from the row alone. A separator has a null text and command 0, so test the text before
// using it. The two rows of the submenu must stay next to each other. The exit item carries IDOK,
// the id of the 終了 button, so both arrive as the same command.
std::span<const MenuItemResource> MainMenu() { return kMenu; }

}  // namespace ictag
