// The main dialog on the offscreen platform, over a fake reader line.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "FakeReaderLine.h"
#include "app/AboutDlg.h"
#include "app/DialogResources.h"
#include "app/DialogUnits.h"
#include "app/SerialDlg.h"
#include "app/StartValues.h"
#include "platform/ControlIds.h"

using namespace ictag;
using ictag::test::FakeReaderLine;
using ictag::test::InstantClock;

namespace {

// The message is compared with this from its first character on, so text that follows it is left
// open.
const char* kNoReaderText =
    "Ostrel RERize Riruveが接続されていません。接続を確認して再試行ボタンを押してください";

// The dialog on a fake reader at COM1, with every message box recorded and
// answered by `answer` (Cancel unless a test says otherwise).
struct Fixture {
    FakeReaderLine line;
    InstantClock clock;
    std::vector<std::pair<std::string, Buttons>> messages;
    // An OkCancel box gets Ok, so a confirmation lets the operation go on. Any other box gets
    // Cancel, so a retry prompt ends instead of coming back again and again.
    std::function<Answer(const std::string&, Buttons)> answer = [](const std::string&, Buttons b) {
        return b == Buttons::OkCancel ? Answer::Ok : Answer::Cancel;
    };
    // Must stay declared after the line and the clock: members are built in this order and
    // destroyed in reverse, so both exist for as long as the dialog that was handed them.
    CSerialDlg dialog{line, {"/dev/fake-reader"}, &clock};

    Fixture() {
        // The handler reads the member `answer` at the time of each call, so a test may replace it
        // after construction. It captures this, so a Fixture must stay where it was built. The
        // message is recorded before it is answered.
        dialog.SetMessageHandler([this](const std::string& text, Buttons buttons) {
            messages.emplace_back(text, buttons);
            return answer(text, buttons);
        });
    }
    // Shows the dialog and waits until the posted discovery has run.
    bool ShowAndConnect() {
        dialog.show();
        // The customer ID edit starts empty, so text in it shows that discovery got an answer;
        // Busy() must have ended as well. qWaitFor keeps the event loop running meanwhile and
        // gives false when its time is up.
        return QTest::qWaitFor([&] { return !dialog.GetControlText(IDC_CUSTOMER_ID).empty() && !dialog.Busy(); });
    }
    template <typename T>
    T* Get(int id) {
        // Null if the control is of another class than T. Most tests dereference the result
        // straight away, so id and T have to match.
        return qobject_cast<T*>(dialog.Control(id));
    }
};

// The control that has the keyboard focus, as its id (0 for none of ours).
int FocusedId(const CSerialDlg& dialog) {
    // Goes up through the parents, so focus on an inner widget of a control counts for the control
    // itself. IDC_STATIC is passed over because several controls share it and it names none of
    // them.
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        for (const ControlResource& r : MainDialogControls()) {
            if (r.id != IDC_STATIC && dialog.Control(r.id) == w) return r.id;
        }
    }
    return 0;
}

}  // namespace

// The tests that need the real card operations behind DiroraCore.
#ifdef ICTAG_CORE_WITH_READER
#define REQUIRE_CORE() (void)0
#else
// QSKIP returns from the function it stands in, so this has to be used directly in the test
// function, before the fixture is built.
#define REQUIRE_CORE() QSKIP("the card operations are not linked in yet")
#endif

// Qt Test runs the private slots as test functions in the order of declaration. A slot ending in
// _data is no test but supplies the rows for the one with the same name before it.
class DialogTest : public QObject {
    Q_OBJECT

private slots:
    void captionFontAndSize();
    void controlsStartAsTheResourceTableSays();
    void startTextsAndComboItems();
    void tabOrderFollowsTheTemplateWithoutCustomerId();
    void dialogUnitsBecomePixels();
    void mailCheckboxSwitchesTheMailEdits();
    void comboIndexOfTypedText();
    void multiLineTextKeepsItsLineEnds();
    void menuBarItems();
    void aboutBoxFromTheMenu();
    void waysOutCloseThePort_data();
    void waysOutCloseThePort();

    // With the card operations.
    void discoveryShowsCustomerIdAndReader();
    void noReaderAndCancelEndsWithStatus1();
    void noReaderThenRetryFindsIt();
    void writeFromTheButtonLandsOnTheCard();
    void progressBarAdvancesDuringTheWrite();
    void closeDuringTheWriteWaitsForItsEnd();
    void hiddenButtonsReachTheMaintenanceReads();
};

void DialogTest::captionFontAndSize() {
    Fixture f;
    QCOMPARE(f.dialog.windowTitle(), QStringLiteral("oStrel ICTag Dirora"));
    QVERIFY(!(f.dialog.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(f.dialog.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(f.dialog.font().pixelSize() == 11);
    const QStringList installed = QFontDatabase::families();
    // The first family of the list that is installed has to lead the dialog's font; later ones do
    // not matter, hence the break. With none installed nothing is compared here.
    for (const QString& family : DialogFontFamilies()) {
        if (installed.contains(family, Qt::CaseInsensitive)) {
            QCOMPARE(f.dialog.font().families().value(0), family);
            break;
        }
    }
    // The form is 386 x 294 units; the menu bar lies above it, the status line below.
    const BaseUnits base = BaseUnitsOf(f.dialog.font());
    // The form is reached as the parent of one of its controls. Its expected size is computed from
    // the font really in use, so the test does not depend on which font the machine has.
    QWidget* form = f.dialog.Control(IDC_URL)->parentWidget();
    QCOMPARE(form->size(), QSize(DuToPixelsX(base, 386), DuToPixelsY(base, 294)));
    f.dialog.show();
    // Checked after show(), when the layout has placed the parts. bottom() is top + height - 1: a
    // menu bar 22 pixels high at 0 has its bottom at 21, and a form starting at 22 passes.
    QVERIFY(f.dialog.MenuBar()->geometry().bottom() < form->geometry().top() + 1);
    QVERIFY(f.dialog.ProgressBar()->parentWidget()->geometry().top() >= form->geometry().bottom());
}

// Walks the resource table and compares each row with the widget made from it: first what all
// kinds share (lookup, hidden, enabled), then the class and geometry of its kind.
void DialogTest::controlsStartAsTheResourceTableSays() {
    Fixture f;
    const BaseUnits base = BaseUnitsOf(f.dialog.font());
    QCOMPARE(static_cast<int>(MainDialogControls().size()), 32);
    int order = 0;
    for (const ControlResource& r : MainDialogControls()) {
        // The order numbers have to run from 1 without gaps, because ControlAt() finds a control
        // by them. That is the way to reach the IDC_STATIC rows, which an id cannot tell apart.
        QCOMPARE(r.order, ++order);
        QWidget* w = f.dialog.ControlAt(r.order);
        QVERIFY2(w, qPrintable(QStringLiteral("#%1").arg(r.order)));
        if (r.id != IDC_STATIC) QCOMPARE(f.dialog.Control(r.id), w);
        const QString what = QStringLiteral("#%1 %2").arg(r.order).arg(r.name ? r.name : "label");
        // isHidden() and not isVisible(): the dialog has not been shown, so isVisible() would be
        // false for every control, whatever its style.
        QVERIFY2(w->isHidden() == ((r.style & kHidden) != 0), qPrintable(what));
        QVERIFY2(w->isEnabled() == ((r.style & kDisabled) == 0), qPrintable(what));
        const QRect px = DuToPixels(base, r.place);
        switch (r.kind) {
        case ControlKind::Edit: {
            auto* edit = qobject_cast<QLineEdit*>(w);
            QVERIFY2(edit, qPrintable(what));
            QCOMPARE(edit->isReadOnly(), (r.style & kReadOnly) != 0);
            QCOMPARE(edit->hasFrame(), (r.style & kNoBorder) == 0);
            QCOMPARE(edit->geometry(), px);
            break;
        }
        case ControlKind::MultiLineEdit: {
            auto* edit = qobject_cast<QPlainTextEdit*>(w);
            QVERIFY2(edit && edit->isReadOnly(), qPrintable(what));
            QCOMPARE(edit->lineWrapMode(), QPlainTextEdit::NoWrap);
            QVERIFY(edit->toPlainText().isEmpty());
            QCOMPARE(edit->geometry(), px);
            break;
        }
        case ControlKind::CheckBox: {
            auto* box = qobject_cast<QCheckBox*>(w);
            QVERIFY2(box && !box->isChecked(), qPrintable(what));
            QCOMPARE(box->text(), QString::fromUtf8(r.text));
            // A check box may become wider than its place to fit its text, so the width is only a
            // lower bound while the top left corner is exact.
            QCOMPARE(box->pos(), px.topLeft());
            QVERIFY(box->width() >= px.width());
            break;
        }
        case ControlKind::ComboBox: {
            auto* combo = qobject_cast<QComboBox*>(w);
            QVERIFY2(combo && combo->isEditable(), qPrintable(what));
            // The height is not compared: in a Windows dialog template the height of a combo box
            // includes its opened list.
            QCOMPARE(combo->pos(), px.topLeft());
            QCOMPARE(combo->width(), px.width());
            break;
        }
        case ControlKind::PushButton: {
            auto* button = qobject_cast<QPushButton*>(w);
            // A default or autoDefault button would be clicked by QDialog on Enter. Here Enter in
            // an edit has to end the dialog, as waysOutCloseThePort checks, and not start some
            // other button's work.
            QVERIFY2(button && !button->isDefault() && !button->autoDefault(), qPrintable(what));
            QCOMPARE(button->text(), QString::fromUtf8(r.text));
            QCOMPARE(button->geometry(), px);
            break;
        }
        case ControlKind::Label: {
            auto* label = qobject_cast<QLabel*>(w);
            QVERIFY2(label, qPrintable(what));
            QCOMPARE(label->text(), QString::fromUtf8(r.text));
            QCOMPARE(label->y(), px.y());
            QCOMPARE(label->height(), px.height());
            // A label whose text is wider than its place grows away from its aligned side.
            if (r.style & kAlignRight) {
                // The right edge stays put and the label grows to the left. With a place at x 100
                // and 50 wide the right edge is 149; a text 60 wide moves x to 90 and leaves 149
                // as it is.
                QCOMPARE(label->geometry().right(), px.right());
            } else {
                QCOMPARE(label->x(), px.x());
            }
            QVERIFY(label->width() >= px.width());
            break;
        }
        case ControlKind::GroupBox:
            QVERIFY2(qobject_cast<QGroupBox*>(w), qPrintable(what));
            QCOMPARE(w->geometry(), px);
            break;
        }
    }
    // Right after start the form record holds the start values, not the sample texts.
    const TagForm& form = f.dialog.Core().Form();
    // The URL is empty here although the URL edit already shows a sample, so the record is not
    // filled from the edits at start. Volume 3, sound 0 and LED 3 are the indexes the combo boxes
    // start with.
    QCOMPARE(form.url[0], '\0');
    QCOMPARE(form.mailEnabled, 0);
    QCOMPARE(int(form.volume), 3);
    QCOMPARE(int(form.soundType), 0);
    QCOMPARE(int(form.ledPattern), 3);
    QCOMPARE(form.initRero, 0);
}

void DialogTest::startTextsAndComboItems() {
    Fixture f;
    // Only the tail is compared, so the address in front of it may change without breaking the
    // test. The mail addresses below are likewise checked for an @ and no more.
    QCOMPARE(f.Get<QLineEdit>(IDC_URL)->text().endsWith(QStringLiteral("/D/?CI=[CI]&UI=[UI]&IDm=[IM][CT]")), true);
    QCOMPARE(f.Get<QLineEdit>(IDC_POPUP)->text(), QStringLiteral("ポップアップサンプル"));
    QCOMPARE(f.Get<QLineEdit>(IDC_MAIL_TITLE)->text(), QStringLiteral("Sample Title"));
    QCOMPARE(f.Get<QLineEdit>(IDC_MAIL_BODY)->text(),
             QStringLiteral("*Sample Content* IDm&Count=[IM][CT] CustomID=[CI] UnitID=[UI]"));
    QVERIFY(f.Get<QLineEdit>(IDC_MAIL_TO)->text().contains(QLatin1Char('@')));
    QVERIFY(f.Get<QLineEdit>(IDC_MAIL_CC)->text().contains(QLatin1Char('@')));
    QVERIFY(f.Get<QLineEdit>(IDC_CUSTOMER_ID)->text().isEmpty());
    QVERIFY(f.Get<QLineEdit>(IDC_UID_TEXT)->text().isEmpty());

    // Indexes count from 0, so 3 selects the fourth item. Qt's currentIndex() and the dialog's own
    // GetComboIndex() have to agree on it.
    struct {
        int id;
        QStringList items;
        int selected;
    } const combos[] = {
        {IDC_VOLUME, {"なし", "小", "中", "大"}, 3},
        {IDC_SOUND_TYPE, {"1", "2", "3", "IDm"}, 0},
        {IDC_LED_PATTERN, {"消灯", "1", "2", "常時"}, 3},
    };
    for (const auto& c : combos) {
        auto* combo = f.Get<QComboBox>(c.id);
        QStringList items;
        for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
        QCOMPARE(items, c.items);
        QCOMPARE(combo->currentIndex(), c.selected);
        QCOMPARE(f.dialog.GetComboIndex(c.id), c.selected);
    }
    QCOMPARE(f.Get<QComboBox>(IDC_VOLUME)->currentText(), QStringLiteral("大"));
    QCOMPARE(f.Get<QComboBox>(IDC_LED_PATTERN)->currentText(), QStringLiteral("常時"));
}

void DialogTest::tabOrderFollowsTheTemplateWithoutCustomerId() {
    Fixture f;
    // The focus chain: every control with an id in template order, the
    // customer ID edit left out.
    std::vector<int> expected;
    for (const ControlResource& r : MainDialogControls()) {
        if (r.id != IDC_STATIC && r.id != IDC_CUSTOMER_ID) expected.push_back(r.id);
    }
    std::vector<int> chain;
    QWidget* start = f.dialog.Control(IDC_URL);
    QWidget* w = start;
    // The focus chain is a ring that also holds widgets outside the table and controls that are
    // hidden or disabled. So the loop ends on meeting the start again, and picks out just the
    // expected ids that accept Tab.
    do {
        for (int id : expected) {
            if (f.dialog.Control(id) == w && (w->focusPolicy() & Qt::TabFocus)) chain.push_back(id);
        }
        w = w->nextInFocusChain();
    } while (w != start);
    QCOMPARE(chain, expected);
    QCOMPARE(f.dialog.Control(IDC_CUSTOMER_ID)->focusPolicy(), Qt::NoFocus);

    // Tab through the shown dialog: hidden and disabled controls are skipped,
    // the mail edits join once they are enabled.
    QVERIFY(f.ShowAndConnect());
    // Key events move the focus only in an active window, so the walk has to wait for the
    // activation.
    QApplication::setActiveWindow(&f.dialog);
    QVERIFY(QTest::qWaitForWindowActive(&f.dialog));
    // Gives steps + 1 ids, the URL edit at the start included. Each Tab goes to the widget that
    // has the focus at that moment, as a real key press would.
    auto walk = [&](int steps) {
        f.dialog.Control(IDC_URL)->setFocus(Qt::TabFocusReason);
        std::vector<int> seen{FocusedId(f.dialog)};
        for (int i = 0; i < steps; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            seen.push_back(FocusedId(f.dialog));
        }
        return seen;
    };
    // Seven stops, so the seventh Tab wraps round to the URL edit. The sound type combo has an id
    // but is missing here: it is in the chain, yet Tab does not stop at it.
    QCOMPARE(walk(7), (std::vector<int>{IDC_URL, IDC_POPUP, IDC_SEND_MAIL, IDC_VOLUME, IDC_LED_PATTERN,
                                        IDC_WRITE, IDOK, IDC_URL}));
    f.Get<QCheckBox>(IDC_SEND_MAIL)->click();
    // The four mail edits now come between the check box and the volume, so seven Tabs end at the
    // volume and do not reach the wrap.
    QCOMPARE(walk(7), (std::vector<int>{IDC_URL, IDC_POPUP, IDC_SEND_MAIL, IDC_MAIL_TO, IDC_MAIL_CC,
                                        IDC_MAIL_TITLE, IDC_MAIL_BODY, IDC_VOLUME}));
}

void DialogTest::dialogUnitsBecomePixels() {
    // A horizontal unit is a quarter of the base width and a vertical one an eighth of the base
    // height, here 6 / 4 = 1.5 and 11 / 8 = 1.375 pixels. So 54 units across give 81, and 294 down
    // give 404.25, rounded to 404.
    const BaseUnits base{6, 11};
    struct {
        DialogRect units;
        QRect pixels;
    } const cases[] = {
        {{54, 31, 266, 16}, {81, 43, 399, 22}},  // 31 * 11 / 8 = 42.6 rounds up
        {{10, 103, 369, 110}, {15, 142, 554, 151}},
        {{1, 1, 2, 4}, {2, 1, 3, 6}},  // 1.5 rounds up, 1.375 down, 5.5 up
        {{0, 0, 386, 294}, {0, 0, 579, 404}},
    };
    for (const auto& c : cases) QCOMPARE(DuToPixels(base, c.units), c.pixels);

    QFont font = DialogFont();
    const BaseUnits measured = BaseUnitsOf(font);
    QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The base width is the average letter width in whole pixels. Rounding to nearest is off by at
    // most half a pixel a letter, 26 over 52 letters. If the letters take 300 pixels, 6 passes
    // (312) and 5 does not (260).
    QVERIFY(std::abs(measured.horizontal * 52 - letters) <= 26);
    QCOMPARE(measured.vertical, metrics.height());
}

void DialogTest::mailCheckboxSwitchesTheMailEdits() {
    Fixture f;
    const int mail[] = {IDC_MAIL_TO, IDC_MAIL_CC, IDC_MAIL_TITLE, IDC_MAIL_BODY};
    std::vector<QString> texts;
    for (int id : mail) texts.push_back(f.Get<QLineEdit>(id)->text());
    auto* box = f.Get<QCheckBox>(IDC_SEND_MAIL);
    // Each click toggles the box, which starts unchecked. The edits and mailEnabled in the form
    // have to follow at once, without a write, and the texts have to survive being disabled.
    for (bool on : {true, false, true}) {
        box->click();
        QCOMPARE(box->isChecked(), on);
        QCOMPARE(f.dialog.GetCheckState(IDC_SEND_MAIL), on ? 1 : 0);
        QCOMPARE(f.dialog.Core().Form().mailEnabled, on ? 1 : 0);
        for (std::size_t i = 0; i < 4; ++i) {
            QCOMPARE(f.dialog.Control(mail[i])->isEnabled(), on);
            QCOMPARE(f.Get<QLineEdit>(mail[i])->text(), texts[i]);
        }
    }
}

void DialogTest::comboIndexOfTypedText() {
    Fixture f;
    auto* combo = f.Get<QComboBox>(IDC_VOLUME);
    // Typed text that equals an item gives the index of that item, anything else -1. The match is
    // exact: the last case differs from item 3 by a trailing space and is not found.
    struct {
        const char* typed;
        int index;
    } const cases[] = {{"特大", -1}, {"", -1}, {"中", 2}, {"なし", 0}, {"大 ", -1}};
    for (const auto& c : cases) {
        // Every case starts from item 3 with its text selected, so the typed text replaces it. An
        // index left over from this selection would show up as 3 in the result.
        combo->setCurrentIndex(3);
        combo->lineEdit()->selectAll();
        // What a keyboard or an input method leaves in the edit field.
        QInputMethodEvent typed;
        typed.setCommitString(QString::fromUtf8(c.typed));
        QApplication::sendEvent(combo->lineEdit(), &typed);
        // Committing an empty string leaves the selection in the field, so for the empty case
        // Backspace has to delete it.
        if (!*c.typed) QTest::keyClick(combo->lineEdit(), Qt::Key_Backspace);
        QCOMPARE(combo->currentText(), QString::fromUtf8(c.typed));
        QCOMPARE(f.dialog.GetComboIndex(IDC_VOLUME), c.index);
        QCOMPARE(combo->count(), 4);  // typing never adds an item
    }
    QTest::keyClick(combo->lineEdit(), Qt::Key_Return);  // nor does Enter
    QCOMPARE(combo->count(), 4);
}

void DialogTest::multiLineTextKeepsItsLineEnds() {
    Fixture f;
    const std::string dump = "00112233  ..\"3\r\n44556677  DUfw\r\n";
    f.dialog.SetControlText(IDC_DUMP_TEXT, dump);
    // QPlainTextEdit itself gives back line ends as a bare \n, so this holds only if the dialog's
    // text functions restore the \r\n.
    QCOMPARE(f.dialog.GetControlText(IDC_DUMP_TEXT), dump);
    // Two line ends make three blocks, the last one empty. If \r and \n each broke the line there
    // would be five.
    QCOMPARE(f.Get<QPlainTextEdit>(IDC_DUMP_TEXT)->document()->blockCount(), 3);
    f.dialog.SetControlText(IDC_CUSTOMER_ID, "0A1B");
    QCOMPARE(f.Get<QLineEdit>(IDC_CUSTOMER_ID)->text(), QStringLiteral("0A1B"));
}

void DialogTest::menuBarItems() {
    Fixture f;
    const QList<QAction*> menus = f.dialog.MenuBar()->actions();
    QCOMPARE(menus.size(), 2);
    QCOMPARE(menus[0]->text(), QStringLiteral("ファイル"));
    QCOMPARE(menus[1]->text(), QStringLiteral("ヘルプ"));
    const QList<QAction*> file = menus[0]->menu()->actions();
    QCOMPARE(file.size(), 2);
    QVERIFY(file[0]->isSeparator());
    // A menu with collapsible separators hides one that stands first, as this one does.
    QVERIFY(!menus[0]->menu()->separatorsCollapsible());
    QCOMPARE(file[1]->text(), QStringLiteral("終了"));
    QCOMPARE(file[1], f.dialog.MenuAction(IDOK));
    const QList<QAction*> help = menus[1]->menu()->actions();
    QCOMPARE(help.size(), 2);
    QCOMPARE(help[0]->text(), QStringLiteral("ヘルプ"));
    QCOMPARE(help[0], f.dialog.MenuAction(ID_HELP));
    QVERIFY(!help[0]->isEnabled());  // greyed, cannot be chosen
    QCOMPARE(help[1]->text(), QStringLiteral("バージョン情報"));
    QCOMPARE(help[1], f.dialog.MenuAction(ID_APP_VERSION));
    QVERIFY(help[1]->isEnabled());
    QVERIFY(f.ShowAndConnect());
    help[0]->trigger();  // a disabled action does nothing
    QVERIFY(f.dialog.isVisible());
}

void DialogTest::aboutBoxFromTheMenu() {
    {
        CAboutDlg about;
        QCOMPARE(about.windowTitle(), QStringLiteral("Ostrel IC Rero Diroraについて"));
        QCOMPARE(about.FirstLine()->text(), QString());
        // With plain text, characters that look like markup are shown as they are.
        QCOMPARE(about.FirstLine()->textFormat(), Qt::PlainText);
        QVERIFY(about.SecondLine()->text().contains(QStringLiteral("1.0.8.729")));
        QCOMPARE(about.OkButton()->text(), QStringLiteral("OK"));
        QVERIFY(about.OkButton()->isDefault());
        QVERIFY(!about.IconLabel()->pixmap().isNull());
        QCOMPARE(about.IconLabel()->pixmap().size(), QSize(32, 32));
    }
    Fixture f;
    QVERIFY(f.ShowAndConnect());
    QString shown;
    // Has to be queued before the trigger below: that call returns only after the modal box has
    // closed, so the click must come from inside the box's own event loop. If another window were
    // modal, `shown` would stay empty.
    QTimer::singleShot(0, [&] {
        if (auto* about = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget())) {
            shown = about->windowTitle();
            about->OkButton()->click();
        }
    });
    f.dialog.MenuAction(ID_APP_VERSION)->trigger();
    QCOMPARE(shown, QStringLiteral("Ostrel IC Rero Diroraについて"));
    QVERIFY(f.dialog.isVisible());
}

void DialogTest::waysOutCloseThePort_data() {
    QTest::addColumn<QString>("way");
    QTest::addColumn<int>("result");
    // The ways that confirm (button, menu, Enter) end as Accepted, Escape and the close box as
    // Rejected. Each row runs the test once with a new fixture.
    QTest::newRow("button 終了") << "button" << int(QDialog::Accepted);
    QTest::newRow("menu ファイル/終了") << "menu" << int(QDialog::Accepted);
    QTest::newRow("Enter in the URL edit") << "enter-url" << int(QDialog::Accepted);
    QTest::newRow("Enter in the popup edit") << "enter-popup" << int(QDialog::Accepted);
    QTest::newRow("Escape") << "escape" << int(QDialog::Rejected);
    QTest::newRow("close box") << "close" << int(QDialog::Rejected);
}

void DialogTest::waysOutCloseThePort() {
    QFETCH(QString, way);
    QFETCH(int, result);
    Fixture f;
    QVERIFY(f.ShowAndConnect());
    // Closes made before this point, for instance during discovery, must not count, so the number
    // is taken just before leaving.
    const int closesBefore = f.line.closeCalls;
    if (way == "button") QTest::mouseClick(f.dialog.Control(IDOK), Qt::LeftButton);
    if (way == "menu") f.dialog.MenuAction(IDOK)->trigger();
    if (way == "enter-url") QTest::keyClick(f.dialog.Control(IDC_URL), Qt::Key_Return);
    // The keypad's Enter is a different key code from Return, and both have to work.
    if (way == "enter-popup") QTest::keyClick(f.dialog.Control(IDC_POPUP), Qt::Key_Enter, Qt::KeypadModifier);
    if (way == "escape") QTest::keyClick(f.dialog.Control(IDC_URL), Qt::Key_Escape);
    if (way == "close") f.dialog.close();
    QTRY_VERIFY(!f.dialog.isVisible());
    QCOMPARE(f.dialog.result(), result);
    QVERIFY(f.line.closeCalls > closesBefore);
    QVERIFY(!f.line.IsOpen());
    // The exit status is 0 for Rejected too; it is not the dialog's result. Status 1 is what
    // noReaderAndCancelEndsWithStatus1 expects.
    QCOMPARE(f.dialog.ExitStatus(), 0);
    QVERIFY(f.messages.empty());
}

// ---- with the card operations ----

void DialogTest::discoveryShowsCustomerIdAndReader() {
    REQUIRE_CORE();
    Fixture f;
    QVERIFY(f.ShowAndConnect());
    // The fake's two customer ID bytes 0x12 and 0x34, written as hex digits.
    QCOMPARE(f.Get<QLineEdit>(IDC_CUSTOMER_ID)->text(), QStringLiteral("1234"));
    QVERIFY(f.line.IsOpen());
    QVERIFY(f.dialog.ReaderText().contains(QStringLiteral("COM1")));
    QVERIFY(f.dialog.ReaderText().contains(QStringLiteral("/dev/fake-reader")));
    QVERIFY(!f.dialog.ProgressBar()->isVisible());
    QVERIFY(f.messages.empty());
}

void DialogTest::noReaderAndCancelEndsWithStatus1() {
    REQUIRE_CORE();
    Fixture f;
    f.line.devices.clear();
    // Plain show() and not ShowAndConnect(), which would wait for a customer ID that cannot come
    // without a device.
    f.dialog.show();
    QTRY_VERIFY(!f.dialog.isVisible());
    QCOMPARE(f.dialog.ExitStatus(), 1);
    QCOMPARE(f.messages.size(), std::size_t(1));
    QVERIFY(f.messages[0].first.rfind(kNoReaderText, 0) == 0);
    QCOMPARE(f.messages[0].second, Buttons::RetryCancel);
}

void DialogTest::noReaderThenRetryFindsIt() {
    REQUIRE_CORE();
    Fixture f;
    f.line.devices.clear();
    f.answer = [&](const std::string&, Buttons) {
        // The device appears while the question is still open, so the attempt after Retry can open
        // it. A single recorded message then proves that the second attempt succeeded.
        f.line.devices.insert("/dev/fake-reader");  // the operator plugs the reader in
        return Answer::Retry;
    };
    QVERIFY(f.ShowAndConnect());
    QCOMPARE(f.messages.size(), std::size_t(1));
    QCOMPARE(f.Get<QLineEdit>(IDC_CUSTOMER_ID)->text(), QStringLiteral("1234"));
    QVERIFY(f.dialog.isVisible());
    QCOMPARE(f.dialog.ExitStatus(), 0);
}

void DialogTest::writeFromTheButtonLandsOnTheCard() {
    REQUIRE_CORE();
    Fixture f;
    QVERIFY(f.ShowAndConnect());
    QTest::mouseClick(f.dialog.Control(IDC_WRITE), Qt::LeftButton);
    // The write runs to its end inside the click, so the results can be checked without waiting.
    QVERIFY(!f.dialog.Busy());
    std::vector<int> expected(64);
    // Blocks 0 to 63, each once and in ascending order: 64 blocks of 4 bytes fill the fake's 256
    // bytes.
    for (int n = 0; n < 64; ++n) expected[static_cast<std::size_t>(n)] = n;
    QCOMPARE(f.line.blockWrites, expected);
    QVERIFY(std::any_of(std::begin(f.line.memory), std::end(f.line.memory), [](std::uint8_t b) { return b != 0; }));
    QVERIFY(f.dialog.StatusText().startsWith(QStringLiteral("書き込みが完了しました")));
    QVERIFY(f.dialog.StatusText().contains(QStringLiteral("0123456789ABCDEF")));
    QVERIFY(QApplication::overrideCursor() == nullptr);
    // Confirmations may come up, but a RetryCancel box would mean that the reader or the card
    // failed to answer.
    for (const auto& m : f.messages) QVERIFY2(m.second == Buttons::OkCancel, m.first.c_str());

    // No card, and Cancel at the card prompt: nothing is written.
    f.line.cardPresent = false;
    // The records of the first write have to go, or the checks below would count them too.
    f.line.blockWrites.clear();
    f.messages.clear();
    QTest::mouseClick(f.dialog.Control(IDC_WRITE), Qt::LeftButton);
    QVERIFY(f.line.blockWrites.empty());
    QCOMPARE(f.messages.size(), std::size_t(1));
    QCOMPARE(f.messages[0].second, Buttons::RetryCancel);
    QVERIFY(!f.dialog.StatusText().startsWith(QStringLiteral("書き込みが完了しました")));
}

void DialogTest::progressBarAdvancesDuringTheWrite() {
    REQUIRE_CORE();
    Fixture f;
    QVERIFY(f.ShowAndConnect());
    struct Seen {
        bool visible;
        int value, maximum;
    };
    std::vector<Seen> seen;
    // Runs inside the write, before the block is answered, so it sees the bar as it stands at each
    // of the 64 blocks.
    f.line.onBlockWrite = [&](int) {
        QProgressBar* bar = f.dialog.ProgressBar();
        seen.push_back({bar->isVisible(), bar->value(), bar->maximum()});
    };
    QTest::mouseClick(f.dialog.Control(IDC_WRITE), Qt::LeftButton);
    QCOMPARE(seen.size(), std::size_t(64));
    for (std::size_t i = 0; i < seen.size(); ++i) {
        QVERIFY(seen[i].visible);
        QCOMPARE(seen[i].maximum, 64);
        if (i > 0) QVERIFY(seen[i].value >= seen[i - 1].value);
    }
    // A step of one per block gives a difference of 63, for example from 0 to 63. Asking for 60
    // leaves a little room at either end.
    QVERIFY(seen.back().value - seen.front().value >= 60);
    QVERIFY(!f.dialog.ProgressBar()->isVisible());
}

void DialogTest::closeDuringTheWriteWaitsForItsEnd() {
    REQUIRE_CORE();
    Fixture f;
    QVERIFY(f.ShowAndConnect());
    f.line.onBlockWrite = [&](int block) {
        // Block 5 is in the middle of the write. Had the close taken effect at once, the card
        // would be left partly written; instead all 64 blocks must arrive, and the dialog closes
        // afterwards.
        if (block == 5) f.dialog.close();  // the window manager's close box
    };
    QTest::mouseClick(f.dialog.Control(IDC_WRITE), Qt::LeftButton);
    QCOMPARE(f.line.blockWrites.size(), std::size_t(64));
    QTRY_VERIFY(!f.dialog.isVisible());
    QVERIFY(!f.line.IsOpen());
}

void DialogTest::hiddenButtonsReachTheMaintenanceReads() {
    REQUIRE_CORE();
    Fixture f;
    QVERIFY(f.ShowAndConnect());
    for (int n = 0; n < 256; ++n) f.line.memory[n] = static_cast<std::uint8_t>(n);
    // click() works on a hidden button, whereas a simulated mouse click needs a visible widget.
    qobject_cast<QPushButton*>(f.dialog.Control(IDC_CHECK_UID))->click();
    QCOMPARE(f.dialog.GetControlText(IDC_UID_TEXT), std::string("0123456789ABCDEF"));
    qobject_cast<QPushButton*>(f.dialog.Control(IDC_READ_TAG))->click();
    const std::string dump = f.dialog.GetControlText(IDC_DUMP_TEXT);
    // 16 lines for 256 bytes, each with 32 hex digits, 2 spaces, 16 characters and \r\n: 32 + 2 +
    // 16 + 2 = 52. Bytes 0 to 15 are not printable, so the first line shows dots.
    QCOMPARE(dump.size(), std::size_t(16 * 52));
    QVERIFY(dump.rfind("000102030405060708090A0B0C0D0E0F  ................\r\n", 0) == 0);
    // Both stay hidden, as everything that starts hidden.
    QVERIFY(f.dialog.Control(IDC_UID_TEXT)->isHidden());
    QVERIFY(f.dialog.Control(IDC_DUMP_TEXT)->isHidden());
    QVERIFY(f.messages.empty());
}

QTEST_MAIN(DialogTest)
#include "DialogTest.moc"
