// Control and command identifiers of the main dialog.
#pragma once

namespace ictag {

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;  // Escape, the close box
inline constexpr int IDC_WRITE = 1000;
inline constexpr int IDC_URL = 1001;
inline constexpr int IDC_MAIL_TO = 1002;
inline constexpr int IDC_MAIL_CC = 1003;
inline constexpr int IDC_MAIL_TITLE = 1004;
inline constexpr int IDC_MAIL_BODY = 1005;
inline constexpr int IDC_INIT_RERO = 1006;
inline constexpr int IDC_POPUP = 1007;
inline constexpr int IDC_CHECK_UID = 1009;
inline constexpr int IDC_UID_TEXT = 1010;
inline constexpr int IDC_VOLUME = 1011;
inline constexpr int IDC_CUSTOMER_ID = 1012;
inline constexpr int IDC_DUMP_TEXT = 1013;
inline constexpr int IDC_LED_PATTERN = 1014;
inline constexpr int IDC_READ_TAG = 1015;
inline constexpr int IDC_SEND_MAIL = 1016;
inline constexpr int IDC_SOUND_TYPE = 1017;

inline constexpr int IDM_ABOUTBOX = 16;
inline constexpr int ID_CONNECT_READER = 32772;
inline constexpr int ID_APP_VERSION = 32776;
inline constexpr int ID_LOAD_LAST_FORM = 32790;      // File menu: the form of the last successful write
inline constexpr int ID_RESET_FORM = 32791;          // File menu: the start values
inline constexpr int ID_VERIFY_AFTER_WRITE = 32792;  // File menu: read every written card back (checkable)
inline constexpr int ID_SHOW_CARD_CONTENT = 32793;   // File menu: the card's decoded content
inline constexpr int ID_LOAD_DRAFT_FORM = 32794;     // File menu: the form as it was typed when the program ended
inline constexpr int ID_FAST_LINK = 32800;           // File menu: the fast link, on or off
inline constexpr int ID_CONTINUOUS_WRITE = 32801;    // File menu: 書き込み writes every card laid (checkable)
inline constexpr int ID_WRITE_RECORDS = 32802;       // File menu: one row of a records file per card
inline constexpr int ID_OPEN_LOG = 32803;            // File menu: the folder of the day logs
inline constexpr int ID_CARD_HISTORY = 32804;        // File menu: the journals' lines about the card on the reader
inline constexpr int ID_HELP = 57670;

}  // namespace ictag
