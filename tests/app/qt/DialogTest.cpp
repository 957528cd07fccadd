// The main dialog on the offscreen platform, over the simulated reader on a
// scripted line with virtual time.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <QtTest>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>

#include <qpa/qwindowsysteminterface.h>

#include <random>

#include "app/common/DialogResources.h"
#include "app/common/PumpingClock.h"
#include "app/common/StartValues.h"
#include "app/qt/AboutDlg.h"
#include "app/qt/CardContentDlg.h"
#include "app/qt/DialogUnits.h"
#include "app/qt/ReaderLabel.h"
#include "app/qt/SerialDlg.h"
#include "app/qt/Settings.h"
#include "ictag/Version.h"
#include "integration/Processes.h"
#include "platform/ControlIds.h"
#include "reader/ReaderDiscovery.h"
#include "reader/SerialCom.h"
#include "sim/SimReader.h"
#include "support/BlockWrites.h"
#include "support/BudgetCases.h"
#include "support/FakeLine.h"
#include "support/Hex.h"
#include "support/SimOnFakeLine.h"
#include "support/VirtualClock.h"
#include "tag/CollectForm.h"
#include "tag/TagImage.h"

using namespace ictag;

namespace {

// The dialog with the simulated reader at COM1 (unless `plugged` is false:
// then nothing answers on COM1 until the test plugs the reader in), every
// message box recorded and answered by `answer` (Cancel unless a test says
// otherwise).
struct Fixture {
    explicit Fixture(std::string device = "/dev/ttyUSB0", bool plugged = true) : device(std::move(device)) {
        line.failTest = false;  // no transcript: the simulated reader answers
        if (plugged) PlugIn();
        dialog.SetMessageHandler([this](const std::string& text, Buttons buttons) {
            messages.emplace_back(text, buttons);
            return answer(text, buttons);
        });
    }

    std::string device;
    test::VirtualClock clock;
    test::FakeLine line{clock};
    sim::SimReader reader;
    std::vector<std::pair<std::string, Buttons>> messages;
    std::function<Answer(const std::string&, Buttons)> answer = [](const std::string&, Buttons b) {
        return b == Buttons::OkCancel ? Answer::Ok : Answer::Cancel;
    };
    CSerialDlg dialog{line, {device}, &clock};

    void PlugIn() { test::PlugIn(line, reader, device); }
    // Shows the dialog and waits until the posted discovery has run.
    bool ShowAndConnect() {
        dialog.show();
        return QTest::qWaitFor([&] { return !dialog.ControlText(IDC_CUSTOMER_ID).empty() && !dialog.Busy(); });
    }
    template <typename T>
    T* Get(int id) {
        return qobject_cast<T*>(dialog.Control(id));
    }
    // Block numbers of the block writes sent, in order.
    std::vector<int> BlockWrites() const { return test::BlockWrites(line); }
    long Closes() const { return std::count(line.events.begin(), line.events.end(), "close"); }
};

// Input as the window system delivers it: queued, to be handled when the
// event loop next runs.
void QueueClick(QWidget* w) {
    QWindow* window = w->window()->windowHandle();
    const QPointF at = w->mapTo(w->window(), QPointF(w->rect().center()));
    const QPointF global = w->mapToGlobal(QPointF(w->rect().center()));
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window, at, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window, at, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease);
}

void QueueKey(QWidget* w, int key, Qt::KeyboardModifiers modifiers) {
    QWindow* window = w->window()->windowHandle();
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(window, QEvent::KeyPress, key,
                                                                                         modifiers);
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(window, QEvent::KeyRelease,
                                                                                         key, modifiers);
}

// Replaces an edit's text as the operator does: select all, type.
void Type(QWidget* w, const QString& text) {
    auto* edit = qobject_cast<QLineEdit*>(w);
    edit->selectAll();
    if (text.isEmpty()) {
        QTest::keyClick(edit, Qt::Key_Delete);
        return;
    }
    QInputMethodEvent typed;
    typed.setCommitString(text);
    QApplication::sendEvent(edit, &typed);
}

bool Intersects(const QWidget* a, const QWidget* b) { return a->geometry().intersects(b->geometry()); }

// The control that has the keyboard focus, as its id (0 for none of ours).
int FocusedId(const CSerialDlg& dialog) {
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        for (const ControlResource& r : MainDialogControls()) {
            if (r.id != IDC_STATIC && dialog.Control(r.id) == w) return r.id;
        }
    }
    return 0;
}

// Counts the events of one type that reach a widget, and notes what the
// test's `when` says at each.
class EventSpy : public QObject {
public:
    EventSpy(
        QObject* target, QEvent::Type type, std::function<int()> when = [] { return 0; })
        : type_(type), when_(std::move(when)) {
        target->installEventFilter(this);
    }
    std::vector<int> seen;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == type_) seen.push_back(when_());
        return false;
    }

private:
    QEvent::Type type_;
    std::function<int()> when_;
};

}  // namespace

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
    void messageBoxHasTheCaptionIconAndButtons();
    void multiLineTextKeepsItsLineEnds();
    void menuBarItems();
    void aboutBoxFromTheMenu();
    void waysOutCloseThePort_data();
    void waysOutCloseThePort();
    void pumpingClockRunsEventsButNoInputWhileItWaits();

    // With the card operations.
    void discoveryShowsCustomerIdAndReader();
    void noReaderAndCancelEndsWithStatus1();
    void aReaderStoppedAndStartedAgainIsFoundByTheNextWrite();
    void writeFromTheButtonLandsOnTheCard();
    void progressBarAdvancesDuringTheWrite();
    void closeDuringTheWriteWaitsForItsEnd();
    void statusLineShowsTheOutcomeWhole();
    void hiddenButtonsReachTheMaintenanceReads();

    // The operator's day.
    void layoutKeepsMarginsLinesUpAndCentres();
    void readOnlyValuesSeparatorAndAboutBoxAreWhole();
    void budgetFollowsTheTypedForm_data();
    void budgetFollowsTheTypedForm();
    void enterInAnEditKeepsTheForm();
    void ctrlEnterWrites();
    void fileMenuSwitchesMapToTheModel();
    void keywordWarningsShowBesideTheBudget();
    void questionBoxDefaultsToCancel();
    void inputDuringAWriteIsDropped();
    void aRunsStopButtonTakesItsClickWhileOtherInputIsDropped();
    void lastWrittenFormComesBackFromTheMenu();
    void cardContentShowsTheDecodedFieldsAndTheHexLines();
};

void DialogTest::captionFontAndSize() {
    Fixture f;
    QCOMPARE(f.dialog.windowTitle(), QStringLiteral("oStrel ICTag Dirora"));
    QVERIFY(!(f.dialog.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(f.dialog.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(f.dialog.font().pixelSize() == 11);
    const QStringList installed = QFontDatabase::families();
    for (const QString& family : DialogFontFamilies()) {
        if (installed.contains(family, Qt::CaseInsensitive)) {
            QCOMPARE(f.dialog.font().families().value(0), family);
            break;
        }
    }
    // The form is 386 x 294 units; the menu bar lies above it, the status line below.
    const BaseUnits base = BaseUnitsOf(f.dialog.font());
    QWidget* form = f.dialog.Control(IDC_URL)->parentWidget();
    QCOMPARE(form->size(), QSize(DuToPixelsX(base, 386), DuToPixelsY(base, 294)));
    f.dialog.show();
    QVERIFY(f.dialog.MenuBar()->geometry().bottom() < form->geometry().top() + 1);
    QVERIFY(f.dialog.ProgressBar()->parentWidget()->geometry().top() >= form->geometry().bottom());
    // The large line of a run is 150 % of the dialog's font, as on Win32.
    const auto* outcome = f.dialog.findChild<QLabel*>(QStringLiteral("runOutcome"));
    QVERIFY(outcome);
    QCOMPARE(outcome->font().pixelSize(), (11 * kRunOutcomeFontPercent + 50) / 100);
    QVERIFY(QFontMetrics(outcome->font()).height() * 2 >= QFontMetrics(f.dialog.font()).height() * 3 - 2);
}

// The main dialog's template, row by row, written out here rather than read
// from the resource table that builds the dialog: order (the tab order), id
// (-1 for labels and frames), kind, caption, start state, place in dialog
// units.
namespace {
struct TemplateRow {
    int order;
    int id;
    ControlKind kind;
    const char* text;
    unsigned style;
    DialogRect place;
};
using K = ControlKind;
// clang-format off
const TemplateRow kTemplateRows[] = {
        {1, 1001, K::Edit, nullptr, kVisible, {64, 31, 256, 16}},
        {2, 1007, K::Edit, nullptr, kVisible, {64, 60, 166, 16}},
        {3, 1016, K::CheckBox, "メール送信（au, Softbank携帯が対象です。ドコモ携帯では、上記URLが送信されます。）", kVisible, {10, 91, 270, 10}},
        {4, -1, K::GroupBox, nullptr, kVisible, {10, 103, 369, 110}},
        {5, 1002, K::Edit, nullptr, kDisabled, {54, 115, 129, 16}},
        {6, 1003, K::Edit, nullptr, kDisabled, {214, 115, 138, 16}},
        {7, 1004, K::Edit, nullptr, kDisabled, {54, 140, 311, 16}},
        {8, 1005, K::Edit, nullptr, kDisabled | kAlignTop, {54, 162, 311, 47}},
        {9, 1011, K::ComboBox, nullptr, kVisible, {113, 246, 30, 70}},
        {10, 1014, K::ComboBox, nullptr, kVisible, {219, 246, 38, 70}},
        {11, 1000, K::PushButton, "書き込み", kVisible, {325, 31, 37, 16}},
        {12, 1, K::PushButton, "終了", kVisible, {312, 242, 43, 21}},
        {13, 1017, K::ComboBox, nullptr, kHidden, {49, 258, 36, 70}},
        {14, 1015, K::PushButton, "ICTag内容読み出し", kHidden, {24, 227, 82, 19}},
        {15, 1009, K::PushButton, "ICTag UID チェック", kHidden, {109, 225, 70, 21}},
        {16, 1006, K::CheckBox, "初期化カードの作成", kHidden, {284, 254, 75, 10}},
        {17, -1, K::Label, "ＵＲＬ情報：", kCentreVertically, {10, 33, 52, 11}},
        {18, -1, K::Label, "Ｔｏ：", kAlignRight | kCentreVertically, {14, 115, 38, 16}},
        {19, -1, K::Label, "ｃｃ：", kAlignRight | kCentreVertically, {196, 115, 13, 16}},
        {20, -1, K::Label, "タイトル：", kAlignRight | kCentreVertically, {14, 140, 38, 16}},
        {21, -1, K::Label, "本文：", kAlignRight | kCentreVertically, {14, 162, 38, 16}},
        {22, 1010, K::Edit, nullptr, kHidden | kReadOnly, {181, 226, 93, 20}},
        {23, 1013, K::MultiLineEdit, nullptr, kHidden | kReadOnly, {10, 217, 369, 64}},
        {24, -1, K::Label, "キーワードリファレンス    [IM]:IDm  [CT]:カウンタ  [CI]:カスタマーID  [UI]:Ostrel端末ID", kVisible, {111, 222, 242, 9}},
        {25, 1012, K::Edit, nullptr, kDisabled | kReadOnly | kNoBorder | kNoTabStop, {347, 12, 32, 12}},
        {26, -1, K::Label, "CUSTOMER ID", kDisabled, {289, 12, 47, 8}},
        {27, -1, K::Label, "音設定", kHidden, {23, 245, 24, 10}},
        {28, -1, K::Label, "音量", kVisible, {89, 247, 16, 8}},
        {29, -1, K::Label, "LED点灯パターン", kVisible, {158, 247, 51, 8}},
        {30, -1, K::Label, "音種類", kHidden, {17, 262, 23, 8}},
        {31, -1, K::Label, "ポップアップ：", kCentreVertically, {10, 63, 52, 11}},
        {32, -1, K::Label, "au, Softbankでのみ表示されます", kVisible, {236, 64, 99, 9}},
};
// clang-format on
}  // namespace

void DialogTest::controlsStartAsTheResourceTableSays() {
    Fixture f;
    const BaseUnits base = BaseUnitsOf(f.dialog.font());
    // Texts keep clear of the form's right margin, which the mail frame sets.
    const int formRight = DuToPixelsX(base, 386) - 1 - DuToPixelsX(base, 7);
    QCOMPARE(MainDialogControls().size(), std::size(kTemplateRows));
    for (const TemplateRow& r : kTemplateRows) {
        const QString what = QStringLiteral("#%1 (id %2)").arg(r.order).arg(r.id);
        const ControlResource& table = MainDialogControls()[static_cast<std::size_t>(r.order - 1)];
        QVERIFY2(table.order == r.order && table.id == r.id && table.kind == r.kind && table.style == r.style,
                 qPrintable(what));
        QVERIFY2(QString::fromUtf8(table.text) == QString::fromUtf8(r.text), qPrintable(what));
        QVERIFY2(table.place.x == r.place.x && table.place.y == r.place.y && table.place.w == r.place.w &&
                     table.place.h == r.place.h,
                 qPrintable(what));
        QWidget* w = f.dialog.ControlAt(r.order);
        QVERIFY2(w, qPrintable(what));
        if (r.id != -1) QCOMPARE(f.dialog.Control(r.id), w);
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
                QCOMPARE(box->pos(), px.topLeft());
                QVERIFY(box->width() >= px.width());
                break;
            }
            case ControlKind::ComboBox: {
                auto* combo = qobject_cast<QComboBox*>(w);
                QVERIFY2(combo && combo->isEditable(), qPrintable(what));
                QCOMPARE(combo->pos(), px.topLeft());
                QCOMPARE(combo->width(), px.width());
                break;
            }
            case ControlKind::PushButton: {
                auto* button = qobject_cast<QPushButton*>(w);
                QVERIFY2(button && !button->isDefault() && !button->autoDefault(), qPrintable(what));
                QCOMPARE(button->text(), QString::fromUtf8(r.text));
                QCOMPARE(button->geometry(), px);
                break;
            }
            case ControlKind::Label: {
                auto* label = qobject_cast<QLabel*>(w);
                QVERIFY2(label, qPrintable(what));
                QCOMPARE(label->text(), QString::fromUtf8(r.text));
                // A label takes the height of the control it belongs to, and a
                // text wider than its place grows (a right-aligned one to the
                // left); it never moves right, and is never cut by the form's edge.
                QVERIFY2(label->height() >= px.height(), qPrintable(what));
                if (r.style & kAlignRight) {
                    QCOMPARE(label->geometry().right(), px.right());
                } else {
                    QVERIFY2(label->x() <= px.x(), qPrintable(what));
                }
                QVERIFY(label->width() >= px.width());
                if (!label->isHidden()) QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(what));
                QVERIFY2(label->geometry().right() <= formRight, qPrintable(what));
                break;
            }
            case ControlKind::GroupBox:
                QVERIFY2(qobject_cast<QGroupBox*>(w), qPrintable(what));
                QCOMPARE(w->geometry(), px);
                break;
        }
    }
    // No visible label lies under another visible control (the group frame
    // aside): its whole text can be read.
    for (const TemplateRow& r : kTemplateRows) {
        if (r.kind != ControlKind::Label || (r.style & kHidden)) continue;
        QWidget* label = f.dialog.ControlAt(r.order);
        for (const TemplateRow& o : kTemplateRows) {
            if (o.kind == ControlKind::Label || o.kind == ControlKind::GroupBox || (o.style & kHidden)) continue;
            QWidget* other = f.dialog.ControlAt(o.order);
            if (other->isHidden()) continue;
            QVERIFY2(!label->geometry().intersects(other->geometry()),
                     qPrintable(QString::fromUtf8(r.text) + QStringLiteral(" under #") + QString::number(o.order)));
        }
    }
    // Right after start the form record holds the start values, not the sample texts.
    const TagForm& form = f.dialog.Core().Form();
    QCOMPARE(form.url[0], '\0');
    QCOMPARE(form.mailEnabled, 0);
    QCOMPARE(int(form.volume), 3);
    QCOMPARE(int(form.soundType), 0);
    QCOMPARE(int(form.ledPattern), 3);
    QCOMPARE(form.initRero, 0);
}

void DialogTest::startTextsAndComboItems() {
    Fixture f;
    QCOMPARE(f.Get<QLineEdit>(IDC_URL)->text().endsWith(QStringLiteral("/D/?CI=[CI]&UI=[UI]&IDm=[IM][CT]")), true);
    QCOMPARE(f.Get<QLineEdit>(IDC_POPUP)->text(), QStringLiteral("ポップアップサンプル"));
    QCOMPARE(f.Get<QLineEdit>(IDC_MAIL_TITLE)->text(), QStringLiteral("Sample Title"));
    QCOMPARE(f.Get<QLineEdit>(IDC_MAIL_BODY)->text(),
             QStringLiteral("*Sample Content* IDm&Count=[IM][CT] CustomID=[CI] UnitID=[UI]"));
    QVERIFY(f.Get<QLineEdit>(IDC_MAIL_TO)->text().contains(QLatin1Char('@')));
    QVERIFY(f.Get<QLineEdit>(IDC_MAIL_CC)->text().contains(QLatin1Char('@')));
    QVERIFY(f.Get<QLineEdit>(IDC_CUSTOMER_ID)->text().isEmpty());
    QVERIFY(f.Get<QLineEdit>(IDC_UID_TEXT)->text().isEmpty());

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
        QCOMPARE(f.dialog.Model().GetComboIndex(c.id), c.selected);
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
    // On a display without a window manager the test gives the focus itself.
    f.dialog.activateWindow();
    QApplication::setActiveWindow(&f.dialog);
    QVERIFY(QTest::qWaitForWindowActive(&f.dialog));
    auto walk = [&](int steps) {
        f.dialog.Control(IDC_URL)->setFocus(Qt::TabFocusReason);
        std::vector<int> seen{FocusedId(f.dialog)};
        for (int i = 0; i < steps; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            seen.push_back(FocusedId(f.dialog));
        }
        return seen;
    };
    QCOMPARE(walk(7), (std::vector<int>{IDC_URL, IDC_POPUP, IDC_SEND_MAIL, IDC_VOLUME, IDC_LED_PATTERN, IDC_WRITE, IDOK,
                                        IDC_URL}));
    f.Get<QCheckBox>(IDC_SEND_MAIL)->click();
    QCOMPARE(walk(7), (std::vector<int>{IDC_URL, IDC_POPUP, IDC_SEND_MAIL, IDC_MAIL_TO, IDC_MAIL_CC, IDC_MAIL_TITLE,
                                        IDC_MAIL_BODY, IDC_VOLUME}));
}

void DialogTest::dialogUnitsBecomePixels() {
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
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    QVERIFY(std::abs(measured.horizontal * 52 - letters) <= 26);
    QCOMPARE(measured.vertical, metrics.height());
}

void DialogTest::mailCheckboxSwitchesTheMailEdits() {
    Fixture f;
    const int mail[] = {IDC_MAIL_TO, IDC_MAIL_CC, IDC_MAIL_TITLE, IDC_MAIL_BODY};
    std::vector<QString> texts;
    for (int id : mail) texts.push_back(f.Get<QLineEdit>(id)->text());
    auto* box = f.Get<QCheckBox>(IDC_SEND_MAIL);
    for (bool on : {true, false, true}) {
        box->click();
        QCOMPARE(box->isChecked(), on);
        QCOMPARE(f.dialog.Model().GetCheckState(IDC_SEND_MAIL), on ? 1 : 0);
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
    struct {
        const char* typed;
        int index;
    } const cases[] = {{"特大", -1}, {"", -1}, {"中", -1}, {"なし", -1}, {"大 ", -1}, {"大", -1}};
    for (const auto& c : cases) {
        combo->setCurrentIndex(3);
        combo->lineEdit()->selectAll();
        // What a keyboard or an input method leaves in the edit field.
        QInputMethodEvent typed;
        typed.setCommitString(QString::fromUtf8(c.typed));
        QApplication::sendEvent(combo->lineEdit(), &typed);
        if (!*c.typed) QTest::keyClick(combo->lineEdit(), Qt::Key_Backspace);
        QCOMPARE(combo->currentText(), QString::fromUtf8(c.typed));
        QCOMPARE(f.dialog.Model().GetComboIndex(IDC_VOLUME), c.index);
        QCOMPARE(combo->count(), 4);  // typing never adds an item
    }
    QTest::keyClick(combo->lineEdit(), Qt::Key_Return);  // nor does Enter
    QCOMPARE(combo->count(), 4);
    QCOMPARE(f.dialog.Model().GetComboIndex(IDC_VOLUME), -1);
    // Picking an item from the list selects again, even the one that was there.
    combo->activated(3);
    QCOMPARE(f.dialog.Model().GetComboIndex(IDC_VOLUME), 3);
    combo->lineEdit()->textEdited(QStringLiteral("x"));
    combo->setCurrentIndex(1);
    QCOMPARE(f.dialog.Model().GetComboIndex(IDC_VOLUME), 1);
}

void DialogTest::messageBoxHasTheCaptionIconAndButtons() {
    Fixture f;
    f.dialog.SetMessageHandler(nullptr);  // the real box
    struct {
        Buttons buttons;
        QStringList labels;
        int press;  // index into labels
        Answer answer;
    } const cases[] = {
        {Buttons::RetryCancel, {QStringLiteral("再試行(&R)"), QStringLiteral("キャンセル")}, 0, Answer::Retry},
        {Buttons::RetryCancel, {QStringLiteral("再試行(&R)"), QStringLiteral("キャンセル")}, 1, Answer::Cancel},
        {Buttons::OkCancel, {QStringLiteral("OK"), QStringLiteral("キャンセル")}, 1, Answer::Cancel},
        {Buttons::Ok, {QStringLiteral("OK")}, 0, Answer::Ok},
    };
    for (const auto& c : cases) {
        QString caption, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QStringList labels;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            caption = box->windowTitle();
            text = box->text();
            icon = box->icon();
            QAbstractButton* press = nullptr;
            for (QAbstractButton* b : box->buttons()) {
                labels << b->text();
                if (b->text() == c.labels[c.press]) press = b;
            }
            QVERIFY(press);
            press->click();
        });
        QCOMPARE(f.dialog.Model().MessageBox("ICカードを正しく読み取れません。", c.buttons), c.answer);
        QCOMPARE(caption, QStringLiteral("ICTag Dirora"));
        QCOMPARE(text, QStringLiteral("ICカードを正しく読み取れません。"));
        QCOMPARE(icon, QMessageBox::Critical);
        labels.sort();
        QStringList expected = c.labels;
        expected.sort();
        QCOMPARE(labels, expected);
    }
}

void DialogTest::multiLineTextKeepsItsLineEnds() {
    Fixture f;
    const std::string dump = "00112233  ..\"3\r\n44556677  DUfw\r\n";
    f.dialog.SetControlText(IDC_DUMP_TEXT, dump);
    QCOMPARE(f.dialog.ControlText(IDC_DUMP_TEXT), dump);
    QCOMPARE(f.Get<QPlainTextEdit>(IDC_DUMP_TEXT)->document()->blockCount(), 3);
    f.dialog.SetControlText(IDC_CUSTOMER_ID, "0A1B");
    QCOMPARE(f.Get<QLineEdit>(IDC_CUSTOMER_ID)->text(), QStringLiteral("0A1B"));
}

void DialogTest::menuBarItems() {
    Fixture f;
    const QList<QAction*> menus = f.dialog.MenuBar()->actions();
    QCOMPARE(menus.size(), 2);
    // Each menu and item with its mnemonic, which Qt underlines (Alt+F, ...).
    QCOMPARE(menus[0]->text(), QStringLiteral("ファイル(&F)"));
    QCOMPARE(menus[1]->text(), QStringLiteral("ヘルプ(&H)"));
    const QList<QAction*> file = menus[0]->menu()->actions();
    QCOMPARE(file.size(), 15);
    QVERIFY(file[0]->isSeparator());
    QVERIFY(!menus[0]->menu()->separatorsCollapsible());
    // The two remembered forms, told apart in a submenu.
    QCOMPARE(file[1]->text(), QStringLiteral("前回の内容を読み込む(&L)"));
    QVERIFY(file[1]->menu());
    const QList<QAction*> forms = file[1]->menu()->actions();
    QCOMPARE(forms.size(), 2);
    QCOMPARE(forms[0]->text(), QStringLiteral("前回書き込んだ内容(&W)"));
    QCOMPARE(forms[0], f.dialog.MenuAction(ID_LOAD_LAST_FORM));
    QCOMPARE(forms[1]->text(), QStringLiteral("終了時の入力内容(&D)"));
    QCOMPARE(forms[1], f.dialog.MenuAction(ID_LOAD_DRAFT_FORM));
    QCOMPARE(file[2]->text(), QStringLiteral("初期値に戻す(&R)"));
    QCOMPARE(file[2], f.dialog.MenuAction(ID_RESET_FORM));
    QCOMPARE(file[3]->text(), QStringLiteral("書き込み後に確認(&V)"));
    QCOMPARE(file[3], f.dialog.MenuAction(ID_VERIFY_AFTER_WRITE));
    QVERIFY(file[3]->isCheckable());
    QCOMPARE(file[4]->text(), QStringLiteral("カードの内容を表示(&S)…"));
    QCOMPARE(file[4], f.dialog.MenuAction(ID_SHOW_CARD_CONTENT));
    QCOMPARE(file[5]->text(), QStringLiteral("カードの履歴(&Y)…"));
    QCOMPARE(file[5], f.dialog.MenuAction(ID_CARD_HISTORY));
    QVERIFY(file[6]->isSeparator());
    QCOMPARE(file[7]->text(), QStringLiteral("連続書き込み(&M)"));
    QCOMPARE(file[7], f.dialog.MenuAction(ID_CONTINUOUS_WRITE));
    QVERIFY(file[7]->isCheckable());
    QCOMPARE(file[8], f.dialog.MenuAction(ID_WRITE_RECORDS));
    QCOMPARE(file[9], f.dialog.MenuAction(ID_OPEN_LOG));
    QVERIFY(file[10]->isSeparator());
    QCOMPARE(file[11]->text(), QStringLiteral("リーダーを再検索(&C)"));
    QCOMPARE(file[11], f.dialog.MenuAction(ID_CONNECT_READER));
    QCOMPARE(file[12]->text(), QStringLiteral("高速通信(&Q)"));
    QCOMPARE(file[12], f.dialog.MenuAction(ID_FAST_LINK));
    QVERIFY(file[12]->isCheckable());
    QVERIFY(file[13]->isSeparator());
    QCOMPARE(file[14]->text(), QStringLiteral("終了(&X)"));
    QCOMPARE(file[14], f.dialog.MenuAction(IDOK));
    const QList<QAction*> help = menus[1]->menu()->actions();
    QCOMPARE(help.size(), 2);
    QCOMPARE(help[0]->text(), QStringLiteral("ヘルプ(&H)"));
    QCOMPARE(help[0], f.dialog.MenuAction(ID_HELP));
    QVERIFY(!help[0]->isEnabled());  // greyed, cannot be chosen
    QCOMPARE(help[1]->text(), QStringLiteral("バージョン情報(&A)"));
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
        QCOMPARE(about.FirstLine()->textFormat(), Qt::PlainText);
        QVERIFY(about.SecondLine()->text().contains(QString::fromLatin1(kProgramVersion)));
        QCOMPARE(about.OkButton()->text(), QStringLiteral("OK"));
        QVERIFY(about.OkButton()->isDefault());
        QVERIFY(!about.IconLabel()->pixmap().isNull());
        QCOMPARE(about.IconLabel()->pixmap().size(), QSize(32, 32));
    }
    Fixture f;
    QVERIFY(f.ShowAndConnect());
    QString shown;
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
    QTest::newRow("button 終了") << "button" << int(QDialog::Accepted);
    QTest::newRow("menu ファイル/終了") << "menu" << int(QDialog::Accepted);
    QTest::newRow("Escape") << "escape" << int(QDialog::Rejected);
    QTest::newRow("close box") << "close" << int(QDialog::Rejected);
}

void DialogTest::waysOutCloseThePort() {
    QFETCH(QString, way);
    QFETCH(int, result);
    Fixture f;
    QVERIFY(f.ShowAndConnect());
    QVERIFY(f.line.IsOpen());
    const long closesBefore = f.Closes();
    if (way == "button") QTest::mouseClick(f.dialog.Control(IDOK), Qt::LeftButton);
    if (way == "menu") f.dialog.MenuAction(IDOK)->trigger();
    if (way == "escape") QTest::keyClick(f.dialog.Control(IDC_URL), Qt::Key_Escape);
    if (way == "close") f.dialog.close();
    QTRY_VERIFY(!f.dialog.isVisible());
    QCOMPARE(f.dialog.result(), result);
    QCOMPARE(f.Closes(), closesBefore + 1);
    QVERIFY(!f.line.IsOpen());
    QCOMPARE(f.dialog.ExitStatus(), 0);
    QVERIFY(f.messages.empty());
}

// ---- with the card operations ----

// The dialog's clock during a wait (the handshake's 500 ms), pumped by the Qt
// shell: timers fire and posted events are handled, so the window keeps
// painting; the operator's input waits until the wait is over; the wait
// lasts at least as asked.
void DialogTest::pumpingClockRunsEventsButNoInputWhileItWaits() {
    QPushButton button(QStringLiteral("button"));
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] { ++clicks; });

    Fixture f;
    PumpingClock clock(f.dialog);  // pumped by the dialog
    std::vector<std::string> during;
    QTimer::singleShot(10, &button, [&] { during.push_back("timer"); });
    QMetaObject::invokeMethod(
        &button, [&] { during.push_back("posted"); }, Qt::QueuedConnection);
    QueueClick(&button);
    const auto wallStart = std::chrono::steady_clock::now();
    const std::uint64_t start = clock.NowMs();
    clock.SleepMs(120);
    const std::uint64_t slept = clock.NowMs() - start;
    const auto wall = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                            wallStart);

    QCOMPARE(during, (std::vector<std::string>{"posted", "timer"}));
    QCOMPARE(clicks, 0);
    QVERIFY2(slept >= 120, qPrintable(QString::number(slept)));
    QVERIFY2(wall.count() >= 120, qPrintable(QString::number(wall.count())));
    // Its time is the system's monotonic clock.
    const std::uint64_t system = SystemClock().NowMs();
    const std::uint64_t pumping = clock.NowMs();
    QVERIFY(pumping >= system && pumping - system < 50);
    QTRY_COMPARE(clicks, 1);  // the click, once the event loop is the dialog's again
}

void DialogTest::discoveryShowsCustomerIdAndReader() {
    Fixture f;
    QVERIFY(f.ShowAndConnect());
    QCOMPARE(f.Get<QLineEdit>(IDC_CUSTOMER_ID)->text(), QStringLiteral("1234"));
    QCOMPARE(f.line.OpenDevice(), std::string("/dev/ttyUSB0"));
    QCOMPARE(f.dialog.ReaderText(), QStringLiteral("リーダー: COM1 (/dev/ttyUSB0)"));
    QVERIFY(!f.dialog.ProgressBar()->isVisible());
    QVERIFY(f.messages.empty());
}

void DialogTest::noReaderAndCancelEndsWithStatus1() {
    Fixture f("/dev/ttyUSB0", false);
    f.dialog.show();
    QTRY_VERIFY(!f.dialog.isVisible());
    QCOMPARE(f.dialog.ExitStatus(), 1);
    QCOMPARE(f.messages.size(), std::size_t(1));
    QVERIFY(f.messages[0].first.rfind(kNoReaderMessage, 0) == 0);
    QCOMPARE(f.messages[0].second, Buttons::RetryCancel);
    QVERIFY(!f.line.IsOpen());
}

void DialogTest::writeFromTheButtonLandsOnTheCard() {
    Fixture f;
    QVERIFY(f.ShowAndConnect());
    QTest::mouseClick(f.dialog.Control(IDC_WRITE), Qt::LeftButton);
    QVERIFY(!f.dialog.Busy());
    std::vector<int> expected(kTagBlockCount);
    for (int n = 0; n < kTagBlockCount; ++n) expected[static_cast<std::size_t>(n)] = n;
    QCOMPARE(f.BlockWrites(), expected);
    // What lands on the card is the model's test; here the button reaches it
    // and the status line and the counter show what it says.
    QVERIFY(f.dialog.StatusText().startsWith(QStringLiteral("書き込みが完了しました")));
    QCOMPARE(f.dialog.CounterLabel()->text(), QStringLiteral("1 枚書き込み済み（失敗 0）　最後 0123456789ABCDEF"));
    QVERIFY(f.dialog.CounterLabel()->isVisible());
    QVERIFY(QApplication::overrideCursor() == nullptr);
    for (const auto& m : f.messages) QVERIFY2(m.second == Buttons::OkCancel, m.first.c_str());

    // No card, and Cancel at the card prompt (after OK to the sample form's
    // question): nothing is written.
    f.reader.Config().cardPresent = false;
    f.line.written.clear();
    f.messages.clear();
    QTest::mouseClick(f.dialog.Control(IDC_WRITE), Qt::LeftButton);
    QVERIFY(f.BlockWrites().empty());
    QCOMPARE(f.messages.size(), std::size_t(2));
    QCOMPARE(f.messages[0].first, std::string(kSampleFormQuestion));
    QCOMPARE(f.messages[1].second, Buttons::RetryCancel);
    QVERIFY(!f.dialog.StatusText().startsWith(QStringLiteral("書き込みが完了しました")));
    QCOMPARE(f.dialog.CounterLabel()->text(), QStringLiteral("1 枚書き込み済み（失敗 0）　最後 0123456789ABCDEF"));
}

void DialogTest::progressBarAdvancesDuringTheWrite() {
    // The clock is virtual, so the write takes no real time: what the bar
    // shows is read by the simulated reader as each block arrives.
    Fixture f;
    QVERIFY(f.ShowAndConnect());
    QProgressBar* bar = f.dialog.ProgressBar();
    QWidget* url = f.dialog.Control(IDC_URL);
    struct Seen {
        bool visible;
        int value, maximum;
        QString status;
    };
    std::vector<Seen> seen;
    f.reader.onWrite = [&](const std::uint8_t*) {
        seen.push_back({bar->isVisible(), bar->value(), bar->maximum(), f.dialog.StatusText()});
        // Part of the window needs painting again, as after another window
        // has lain over it.
        if (seen.size() == 10) url->update();
        // The platform may deliver the paint a few real milliseconds later
        // (a display under load throttles updates): the next blocks leave it
        // that time, while the write still runs.
        if (seen.size() > 10 && seen.size() <= 30) QThread::msleep(2);
        return true;
    };
    EventSpy paints(url, QEvent::Paint, [&] { return static_cast<int>(seen.size()); });
    QTest::mouseClick(f.dialog.Control(IDC_WRITE), Qt::LeftButton);
    QCOMPARE(seen.size(), std::size_t(kTagBlockCount));
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // Block i goes out after the bar has shown the i blocks before it.
        QVERIFY(seen[i].visible);
        QCOMPARE(seen[i].maximum, kTagBlockCount);
        QCOMPARE(seen[i].value, static_cast<int>(i));
        QCOMPARE(seen[i].status, QStringLiteral("書き込み中…"));
    }
    // The window was painted again while the write still ran.
    QVERIFY(std::any_of(paints.seen.begin(), paints.seen.end(), [](int n) { return n >= 10 && n < kTagBlockCount; }));
    QVERIFY(!bar->isVisible());
}

void DialogTest::closeDuringTheWriteWaitsForItsEnd() {
    // The window manager's close box: a close event posted to the window,
    // as it arrives from the platform, while the write is at block 5.
    Fixture f;
    QVERIFY(f.ShowAndConnect());
    int writes = 0;
    bool stayedOpen = true;
    f.reader.onWrite = [&](const std::uint8_t*) {
        if (writes > 5) stayedOpen = stayedOpen && f.dialog.isVisible() && f.line.IsOpen();
        if (++writes == 5) QCoreApplication::postEvent(f.dialog.windowHandle(), new QCloseEvent);
        return true;
    };
    EventSpy closes(&f.dialog, QEvent::Close, [&] { return writes; });
    QTest::mouseClick(f.dialog.Control(IDC_WRITE), Qt::LeftButton);
    // It reached the dialog during the write, which went on to its end.
    QVERIFY(!closes.seen.empty());
    QCOMPARE(closes.seen.front(), 5);
    QVERIFY(stayedOpen);
    QCOMPARE(f.BlockWrites().size(), std::size_t(kTagBlockCount));
    QVERIFY(f.dialog.StatusText().startsWith(QStringLiteral("書き込みが完了しました")));
    // Then the dialog ends and the port is closed.
    QTRY_VERIFY(!f.dialog.isVisible());
    QCOMPARE(f.dialog.result(), int(QDialog::Rejected));
    QVERIFY(!f.line.IsOpen());
    QCOMPARE(f.dialog.ExitStatus(), 0);
}

void DialogTest::statusLineShowsTheOutcomeWhole() {
    // Device paths as the reader can be found on: a real port, the simulated
    // reader's link in a temporary directory, and one that is long.
    const char* devices[] = {
        "/dev/ttyUSB0",
        "/tmp/tmp.B78uUBKzLi/reader",
        "/run/user/1000/ictag-reader-sim/a-rather-long-directory-name/reader-pty-0",
    };
    for (const char* device : devices) {
        const QString where = QString::fromLatin1(device);
        Fixture f(device);
        QVERIFY(f.ShowAndConnect());
        // A short path is shown whole until the counter of written cards
        // takes its room.
        if (where == QStringLiteral("/dev/ttyUSB0"))
            QTRY_COMPARE(f.dialog.ReaderTextLabel()->ShownText(), QStringLiteral("リーダー: COM1 (/dev/ttyUSB0)"));
        // With verify on, the longest outcome of a written card.
        if (!f.dialog.MenuAction(ID_VERIFY_AFTER_WRITE)->isChecked())
            f.dialog.MenuAction(ID_VERIFY_AFTER_WRITE)->trigger();
        QTest::mouseClick(f.dialog.Control(IDC_WRITE), Qt::LeftButton);
        QLabel* status = f.dialog.StatusLabel();
        QLabel* counter = f.dialog.CounterLabel();
        ReaderLabel* reader = f.dialog.ReaderTextLabel();
        auto* bar = qobject_cast<QStatusBar*>(status->parentWidget());
        auto* second = qobject_cast<QStatusBar*>(counter->parentWidget());
        QVERIFY(bar && second && bar != second);
        QVERIFY(status->text().startsWith(QStringLiteral("書き込みが完了しました（確認済み）　")));
        QCOMPARE(counter->text(), QStringLiteral("1 枚書き込み済み（失敗 0）　最後 0123456789ABCDEF"));
        // Two rows: the outcome above, the counter and the reader below it;
        // the outcome with its time and the counter with its card ID whole,
        // inside the dialog's width.
        QTRY_VERIFY2(status->width() >= status->sizeHint().width(), qPrintable(where));
        QVERIFY2(counter->width() >= QFontMetrics(counter->font()).horizontalAdvance(counter->text()),
                 qPrintable(where));
        QVERIFY(bar->geometry().bottom() < second->geometry().top());
        QVERIFY2(counter->geometry().right() < reader->geometry().left(), qPrintable(where));
        QVERIFY2(reader->geometry().right() < second->width(), qPrintable(where));
        QCOMPARE(bar->width(), f.dialog.Control(IDC_URL)->parentWidget()->width());
        QCOMPARE(second->width(), bar->width());
        QCOMPARE(f.dialog.width(), bar->width());
        // The reader keeps its COM number and the switch named after it
        // (verify is on); its path shortens in the middle, and the tooltip
        // has it whole.
        const QString full = QStringLiteral("リーダー: COM1 (%1)　確認").arg(where);
        QCOMPARE(reader->FullText(), full);
        QCOMPARE(reader->toolTip(), full);
        const QString shown = reader->ShownText();
        QVERIFY2(shown.startsWith(QStringLiteral("リーダー: COM1 (")) && shown.endsWith(QStringLiteral(")　確認")),
                 qPrintable(shown));
        QVERIFY2(QFontMetrics(reader->font()).horizontalAdvance(shown) <= reader->width(), qPrintable(shown));
        if (shown != full) {
            QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
            QVERIFY2(shown.contains(QStringLiteral("(/")) && shown.endsWith(where.right(1) + QStringLiteral(")　確認")),
                     qPrintable(shown));
        }
        if (where.size() > 60) QVERIFY2(shown != full, qPrintable(shown));
    }

    UserSettings()->clear();  // verify off again

    // Squeezed to the least, the label still shows the COM number.
    ReaderLabel label;
    label.SetReader(QStringLiteral("リーダー: COM12 ("), QStringLiteral("/dev/ttyUSB3"), QStringLiteral(")"));
    label.resize(label.minimumSizeHint());
    QCOMPARE(label.ShownText(), QStringLiteral("リーダー: COM12 (…)"));
    label.SetText(QStringLiteral("リーダー未接続"));
    QCOMPARE(label.ShownText(), QStringLiteral("リーダー未接続"));
    QVERIFY(label.toolTip().isEmpty());
}

void DialogTest::hiddenButtonsReachTheMaintenanceReads() {
    Fixture f;
    QVERIFY(f.ShowAndConnect());
    for (int n = 0; n < kTagImageSize; ++n) f.reader.memory[n] = static_cast<std::uint8_t>(n);
    qobject_cast<QPushButton*>(f.dialog.Control(IDC_CHECK_UID))->click();
    QCOMPARE(f.dialog.ControlText(IDC_UID_TEXT), std::string("0123456789ABCDEF"));
    qobject_cast<QPushButton*>(f.dialog.Control(IDC_READ_TAG))->click();
    const std::string dump = f.dialog.ControlText(IDC_DUMP_TEXT);
    QCOMPARE(dump.size(), std::size_t(16 * 52));
    QVERIFY(dump.rfind("000102030405060708090A0B0C0D0E0F  ................\r\n", 0) == 0);
    // Both stay hidden, as everything that starts hidden.
    QVERIFY(f.dialog.Control(IDC_UID_TEXT)->isHidden());
    QVERIFY(f.dialog.Control(IDC_DUMP_TEXT)->isHidden());
    QVERIFY(f.messages.empty());
}

// ---- the operator's day ----

void DialogTest::layoutKeepsMarginsLinesUpAndCentres() {
    Fixture f;
    f.dialog.show();
    const BaseUnits base = BaseUnitsOf(f.dialog.font());
    const int margin = DuToPixelsX(base, kTextMarginDu);
    QWidget* form = f.dialog.Control(IDC_URL)->parentWidget();
    auto visible = [](const ControlResource& r) { return !(r.style & kHidden); };
    auto isText = [](const ControlResource& r) {
        return r.kind == ControlKind::Label || r.kind == ControlKind::CheckBox;
    };
    // Texts keep 2 units from the form's edges and from the controls beside them.
    for (const ControlResource& r : MainDialogControls()) {
        if (!IsLaidOutText(r)) continue;
        const QRect t = f.dialog.ControlAt(r.order)->geometry();
        const QString what = QString::fromUtf8(r.text);
        QVERIFY2(t.left() >= margin && t.right() <= form->width() - 1 - margin, qPrintable(what));
        for (const ControlResource& o : MainDialogControls()) {
            if (isText(o) || o.kind == ControlKind::GroupBox || !visible(o)) continue;
            const QRect c = f.dialog.ControlAt(o.order)->geometry();
            if (c.bottom() < t.top() || c.top() > t.bottom()) continue;  // another row
            const int gap = c.center().x() > t.center().x() ? c.left() - t.right() - 1 : t.left() - c.right() - 1;
            QVERIFY2(gap >= margin, qPrintable(QStringLiteral("%1 and #%2: %3 px").arg(what).arg(o.order).arg(gap)));
        }
    }
    // A text that the table puts in a frame stays inside its border, as it
    // stays inside the form's edges.
    for (const ControlResource& box : MainDialogControls()) {
        if (box.kind != ControlKind::GroupBox) continue;
        const QRect frame = f.dialog.ControlAt(box.order)->geometry();
        for (const ControlResource& r : MainDialogControls()) {
            const DialogRect& p = r.place;
            if (!IsLaidOutText(r) || p.x < box.place.x || p.y < box.place.y || p.x + p.w > box.place.x + box.place.w ||
                p.y + p.h > box.place.y + box.place.h)
                continue;
            const QRect t = f.dialog.ControlAt(r.order)->geometry();
            QVERIFY2(t.left() >= frame.left() + margin && t.right() <= frame.right() - margin,
                     qPrintable(QString::fromUtf8(r.text)));
        }
    }
    // Labels that the table puts at the same x line up: left-aligned ones on
    // their left edge, right-aligned ones on their right.
    for (const ControlResource& a : MainDialogControls()) {
        for (const ControlResource& b : MainDialogControls()) {
            if (a.kind != ControlKind::Label || b.kind != ControlKind::Label || !visible(a) || !visible(b)) continue;
            if (a.place.x != b.place.x || (a.style & kAlignRight) != (b.style & kAlignRight)) continue;
            const QRect ga = f.dialog.ControlAt(a.order)->geometry(), gb = f.dialog.ControlAt(b.order)->geometry();
            if (a.style & kAlignRight) QCOMPARE(ga.right(), gb.right());
            else
                QVERIFY2(ga.left() == gb.left(), qPrintable(QString::fromUtf8(a.text) + QString::fromUtf8(b.text)));
        }
    }
    // Labels sit vertically centred on their control (the body's on its first line).
    const struct {
        const char* label;
        int control;
    } owners[] = {
        {"ＵＲＬ情報：", IDC_URL},
        {"ポップアップ：", IDC_POPUP},
        {"au, Softbankでのみ表示されます", IDC_POPUP},
        {"Ｔｏ：", IDC_MAIL_TO},
        {"ｃｃ：", IDC_MAIL_CC},
        {"タイトル：", IDC_MAIL_TITLE},
        {"音量", IDC_VOLUME},
        {"LED点灯パターン", IDC_LED_PATTERN},
        {"CUSTOMER ID", IDC_CUSTOMER_ID},
    };
    for (const auto& o : owners) {
        QLabel* label = nullptr;
        for (const ControlResource& r : MainDialogControls()) {
            if (r.kind == ControlKind::Label && QString::fromUtf8(r.text) == QString::fromUtf8(o.label))
                label = qobject_cast<QLabel*>(f.dialog.ControlAt(r.order));
        }
        QVERIFY(label);
        const QRect l = label->geometry(), c = f.dialog.Control(o.control)->geometry();
        QVERIFY2(std::abs((l.top() + l.bottom()) - (c.top() + c.bottom())) <= 1,
                 qPrintable(QStringLiteral("%1: %2..%3 against %4..%5")
                                .arg(QString::fromUtf8(o.label))
                                .arg(l.top())
                                .arg(l.bottom())
                                .arg(c.top())
                                .arg(c.bottom())));
        QVERIFY(label->alignment() & Qt::AlignVCenter);
    }
    // The budget lies under the URL edit, clear of every other control.
    QLabel* budget = f.dialog.BudgetLabel();
    QVERIFY(budget->geometry().top() > f.dialog.Control(IDC_URL)->geometry().bottom());
    for (const ControlResource& r : MainDialogControls()) {
        if (visible(r) && r.kind != ControlKind::GroupBox)
            QVERIFY2(!Intersects(budget, f.dialog.ControlAt(r.order)), qPrintable(QString::number(r.order)));
    }
}

void DialogTest::readOnlyValuesSeparatorAndAboutBoxAreWhole() {
    Fixture f;
    QVERIFY(f.ShowAndConnect());
    // The customer ID stays disabled but is drawn in the normal text colour.
    auto* id = f.Get<QLineEdit>(IDC_CUSTOMER_ID);
    QVERIFY(!id->isEnabled());
    QCOMPARE(id->palette().color(QPalette::Disabled, QPalette::Text),
             f.Get<QLineEdit>(IDC_URL)->palette().color(QPalette::Active, QPalette::Text));
    // The File menu's leading separator is as tall as the one between its
    // items, and tall enough to be seen.
    QMenu* file = f.dialog.MenuBar()->actions()[0]->menu();
    file->popup(f.dialog.mapToGlobal(QPoint(0, 0)));
    QTRY_VERIFY(file->isVisible());
    const QList<QAction*> items = file->actions();
    QCOMPARE(file->actionGeometry(items[0]).height(), file->actionGeometry(items[6]).height());
    QVERIFY(file->actionGeometry(items[0]).height() >= 9);
    file->hide();

    // Every text of the about box is whole, its icon too, and nothing overlaps.
    CAboutDlg about;
    about.show();
    const BaseUnits base = BaseUnitsOf(about.font());
    const int margin = DuToPixelsX(base, kTextMarginDu);
    QVERIFY(about.IconLabel()->width() >= about.IconLabel()->pixmap().width());
    QVERIFY(about.IconLabel()->height() >= about.IconLabel()->pixmap().height());
    QWidget* parts[] = {about.IconLabel(), about.FirstLine(), about.SecondLine(), about.OkButton()};
    for (QLabel* line : {about.FirstLine(), about.SecondLine()}) {
        QVERIFY2(line->width() >= line->sizeHint().width(), qPrintable(line->text()));
        QVERIFY(line->geometry().right() + margin < about.OkButton()->x());
        QVERIFY(line->x() > about.IconLabel()->geometry().right() + margin);
    }
    for (QWidget* a : parts) {
        QVERIFY(about.rect().contains(a->geometry()));
        for (QWidget* b : parts) QVERIFY(a == b || !Intersects(a, b));
    }
}

void DialogTest::budgetFollowsTheTypedForm_data() {
    QTest::addColumn<bool>("mail");
    QTest::addColumn<int>("control");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("tooltip");  // when the budget fails
    for (const test::BudgetCase& c : test::BudgetCases()) {
        QTest::newRow(c.name) << c.mail << c.control << QString::fromStdString(c.typed)
                              << QString::fromStdString(c.shown) << QString::fromStdString(c.failing);
    }
}

void DialogTest::budgetFollowsTheTypedForm() {
    QFETCH(bool, mail);
    QFETCH(int, control);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, tooltip);
    Fixture f;
    QVERIFY(f.ShowAndConnect());
    const QColor normal = f.dialog.BudgetLabel()->palette().color(QPalette::WindowText);
    if (mail) QTest::mouseClick(f.dialog.Control(IDC_SEND_MAIL), Qt::LeftButton);
    if (control) Type(f.dialog.Control(control), typed);
    QLabel* budget = f.dialog.BudgetLabel();
    QCOMPARE(budget->text(), shown);
    QCOMPARE(f.dialog.BudgetFails(), !tooltip.isEmpty());
    if (!tooltip.isEmpty()) {
        QCOMPARE(budget->toolTip(), tooltip);
        QVERIFY(budget->palette().color(QPalette::WindowText) != normal);
        QCOMPARE(budget->palette().color(QPalette::WindowText).red() > 128, true);
    } else {
        QCOMPARE(budget->palette().color(QPalette::WindowText), normal);
    }
    // The field typed into has the error colour exactly when it breaks a rule.
    if (control) {
        const auto& cases = test::BudgetCases();
        const auto c = std::find_if(cases.begin(), cases.end(), [](const test::BudgetCase& b) {
            return QTest::currentDataTag() == QString(b.name);
        });
        QVERIFY(c != cases.end());
        const bool breaks = std::find(c->marked.begin(), c->marked.end(), control) != c->marked.end();
        QCOMPARE(f.dialog.Control(control)->palette().color(QPalette::Base) == QColor::fromRgb(kBreakingFieldRgb),
                 breaks);
    }
    // The label keeps to its row, right of the keyword warnings.
    QVERIFY(budget->geometry().right() <= f.dialog.Control(IDC_URL)->geometry().right());
    QVERIFY(budget->width() >= budget->sizeHint().width());
    // Unchecking the mail brings the URL mode's figure back at once.
    if (mail) {
        QTest::mouseClick(f.dialog.Control(IDC_SEND_MAIL), Qt::LeftButton);
        QCOMPARE(budget->text(), QStringLiteral("ポップアップ: 残り 18 バイト"));
    }
}

void DialogTest::enterInAnEditKeepsTheForm() {
    Fixture f;
    QVERIFY(f.ShowAndConnect());
    QTest::mouseClick(f.dialog.Control(IDC_SEND_MAIL), Qt::LeftButton);
    QWidget* edits[] = {f.dialog.Control(IDC_URL),
                        f.dialog.Control(IDC_POPUP),
                        f.dialog.Control(IDC_MAIL_TO),
                        f.dialog.Control(IDC_MAIL_CC),
                        f.dialog.Control(IDC_MAIL_TITLE),
                        f.dialog.Control(IDC_MAIL_BODY),
                        f.Get<QComboBox>(IDC_VOLUME)->lineEdit(),
                        f.Get<QComboBox>(IDC_LED_PATTERN)->lineEdit()};
    for (QWidget* edit : edits) {
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClick(edit, Qt::Key_Enter, Qt::KeypadModifier);
        QTest::qWait(10);
        QVERIFY2(f.dialog.isVisible(), qPrintable(edit->objectName()));
    }
    QVERIFY(f.line.IsOpen());
    QVERIFY(f.BlockWrites().empty());
    QVERIFY(f.Get<QLineEdit>(IDC_URL)->text().endsWith(QStringLiteral("[IM][CT]")));
    // Enter on a focused button presses it.
    f.dialog.Control(IDOK)->setFocus();
    QTest::keyClick(f.dialog.Control(IDOK), Qt::Key_Return);
    QTRY_VERIFY(!f.dialog.isVisible());
}

void DialogTest::ctrlEnterWrites() {
    Fixture f;
    QVERIFY(f.ShowAndConnect());
    QVERIFY(f.dialog.Control(IDC_WRITE)->toolTip().contains(QStringLiteral("Ctrl+Enter")));
    QTest::keyClick(f.dialog.Control(IDC_POPUP), Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(f.BlockWrites().size(), std::size_t(kTagBlockCount));
    QVERIFY(f.dialog.StatusText().startsWith(QStringLiteral("書き込みが完了しました")));
    QVERIFY(f.dialog.isVisible());
}

void DialogTest::inputDuringAWriteIsDropped() {
    // At block 5 the operator clicks 書き込み again and presses Ctrl+Enter;
    // the window system queues both while the write runs.
    Fixture f;
    QVERIFY(f.ShowAndConnect());
    QWidget* write = f.dialog.Control(IDC_WRITE);
    int writes = 0;
    bool disabledMeanwhile = true;
    f.reader.onWrite = [&](const std::uint8_t*) {
        disabledMeanwhile = disabledMeanwhile && !write->isEnabled();
        if (++writes == 5) {
            QueueClick(write);
            QueueKey(f.dialog.Control(IDC_URL), Qt::Key_Return, Qt::ControlModifier);
            QueueKey(f.dialog.Control(IDC_URL), Qt::Key_A, Qt::NoModifier);
        }
        return true;
    };
    QTest::mouseClick(write, Qt::LeftButton);
    QTest::qWait(50);
    QCoreApplication::processEvents();
    QCOMPARE(f.BlockWrites().size(), std::size_t(kTagBlockCount));
    QVERIFY(disabledMeanwhile);
    QVERIFY(write->isEnabled());
    QVERIFY(f.Get<QLineEdit>(IDC_URL)->text().endsWith(QStringLiteral("[IM][CT]")));  // no "a" typed
    QVERIFY(f.dialog.StatusText().startsWith(QStringLiteral("書き込みが完了しました")));
}

// In a continuous run 停止 still takes its click (the rest of the input is
// dropped as during any command): the card under way is written whole, the
// run ends, and the large line tells the card in green.
void DialogTest::aRunsStopButtonTakesItsClickWhileOtherInputIsDropped() {
    UserSettings()->clear();
    Fixture f;
    f.reader.PlayStack(sim::SimReader::NumberedCards(3));
    QVERIFY(f.ShowAndConnect());
    f.dialog.MenuAction(ID_CONTINUOUS_WRITE)->trigger();
    QVERIFY(f.dialog.MenuAction(ID_CONTINUOUS_WRITE)->isChecked());
    auto* write = qobject_cast<QPushButton*>(f.dialog.Control(IDC_WRITE));
    QString labelMeanwhile;
    int writes = 0;
    f.reader.onWrite = [&](const std::uint8_t*) {
        if (++writes == 5) {
            labelMeanwhile = write->text();
            QueueClick(write);
            QueueKey(f.dialog.Control(IDC_URL), Qt::Key_A, Qt::NoModifier);
        }
        return true;
    };
    QTest::mouseClick(write, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return !f.dialog.Busy(); }));
    QCOMPARE(labelMeanwhile, QStringLiteral("停止"));
    QCOMPARE(f.BlockWrites().size(), std::size_t(kTagBlockCount));  // one card, whole
    QCOMPARE(write->text(), QStringLiteral("書き込み"));
    QVERIFY(f.Get<QLineEdit>(IDC_URL)->text().endsWith(QStringLiteral("[IM][CT]")));  // no "a" typed
    QVERIFY(f.dialog.OutcomeLabel()->isVisible());
    QCOMPARE(f.dialog.OutcomeLabel()->text(), QStringLiteral("書き込み完了 0000000000000001"));
    QCOMPARE(f.dialog.OutcomeLabel()->palette().color(QPalette::WindowText), QColor::fromRgb(kOutcomeGoodRgb));
    QVERIFY(f.dialog.StatusText().startsWith(QStringLiteral("連続書き込みを停止しました")));
    UserSettings()->clear();
}

void DialogTest::lastWrittenFormComesBackFromTheMenu() {
    UserSettings()->clear();
    struct Typed {
        int id;
        QString text;
    } const typed[] = {
        {IDC_URL, QStringLiteral("http://tag.example.jp/shop/?CI=[CI]")},
        {IDC_POPUP, QStringLiteral("いらっしゃいませ")},
        {IDC_MAIL_TO, QStringLiteral("shop@example.jp")},
        {IDC_MAIL_CC, QString()},
        {IDC_MAIL_TITLE, QStringLiteral("来店 [IM]")},
        {IDC_MAIL_BODY, QStringLiteral("ありがとう")},
    };
    {
        Fixture f;
        QVERIFY(f.ShowAndConnect());
        QVERIFY(!f.dialog.MenuAction(ID_LOAD_LAST_FORM)->isEnabled());  // nothing written yet
        QTest::mouseClick(f.dialog.Control(IDC_SEND_MAIL), Qt::LeftButton);
        for (const Typed& t : typed) Type(f.dialog.Control(t.id), t.text);
        f.Get<QComboBox>(IDC_VOLUME)->setCurrentIndex(1);
        Type(f.Get<QComboBox>(IDC_LED_PATTERN)->lineEdit(), QStringLiteral("速く"));
        QTest::mouseClick(f.dialog.Control(IDC_WRITE), Qt::LeftButton);
        QCOMPARE(f.BlockWrites().size(), std::size_t(kTagBlockCount));
        // A refused write is not remembered.
        Type(f.dialog.Control(IDC_POPUP), QString(41, 'p'));
        QTest::mouseClick(f.dialog.Control(IDC_WRITE), Qt::LeftButton);
        QCOMPARE(f.BlockWrites().size(), std::size_t(kTagBlockCount));
    }
    Fixture f;
    QVERIFY(f.ShowAndConnect());
    // The start values at start, the remembered form from the menu.
    QCOMPARE(f.Get<QLineEdit>(IDC_POPUP)->text(), QStringLiteral("ポップアップサンプル"));
    QAction* load = f.dialog.MenuAction(ID_LOAD_LAST_FORM);
    QVERIFY(load->isEnabled());
    load->trigger();
    for (const Typed& t : typed) QCOMPARE(f.Get<QLineEdit>(t.id)->text(), t.text);
    QVERIFY(f.Get<QCheckBox>(IDC_SEND_MAIL)->isChecked());
    QVERIFY(f.dialog.Control(IDC_MAIL_TO)->isEnabled());
    QCOMPARE(f.dialog.Core().Form().mailEnabled, 1);
    QCOMPARE(f.dialog.Model().GetComboIndex(IDC_VOLUME), 1);
    QCOMPARE(f.dialog.Model().GetComboIndex(IDC_LED_PATTERN), -1);
    QCOMPARE(f.Get<QComboBox>(IDC_LED_PATTERN)->currentText(), QStringLiteral("速く"));
    QCOMPARE(f.dialog.BudgetLabel()->text(),
             QStringLiteral("ポップアップ: 残り %1 バイト").arg(40 - 18));  // 16 bytes of popup and CR LF
    // And back to the start values.
    f.dialog.MenuAction(ID_RESET_FORM)->trigger();
    for (const StartText& s : StartTexts()) {
        if (s.id != IDC_CUSTOMER_ID && s.id != IDC_UID_TEXT) QCOMPARE(f.dialog.ControlText(s.id), std::string(s.text));
    }
    QCOMPARE(f.dialog.ControlText(IDC_CUSTOMER_ID), std::string("1234"));
    QVERIFY(!f.Get<QCheckBox>(IDC_SEND_MAIL)->isChecked());
    QVERIFY(!f.dialog.Control(IDC_MAIL_TO)->isEnabled());
    QCOMPARE(f.dialog.Core().Form().mailEnabled, 0);
    QCOMPARE(f.dialog.Model().GetComboIndex(IDC_VOLUME), 3);
    QCOMPARE(f.dialog.Model().GetComboIndex(IDC_LED_PATTERN), 3);
    UserSettings()->clear();
}

void DialogTest::aReaderStoppedAndStartedAgainIsFoundByTheNextWrite() {
    // The real port against the simulated reader, in real time.
    const std::string dir = test::TempDir();
    const std::string link = dir + "/reader";
    auto sim = std::make_unique<test::SimProcess>(std::vector<std::string>{"--link", link});
    QVERIFY(!sim->Device().empty());
    CSerialCom port;
    std::vector<std::pair<std::string, Buttons>> messages;
    CSerialDlg dialog(port, {link});
    dialog.SetMessageHandler([&](const std::string& text, Buttons buttons) {
        messages.emplace_back(text, buttons);
        return buttons == Buttons::OkCancel ? Answer::Ok : Answer::Cancel;
    });
    dialog.show();
    QVERIFY(QTest::qWaitFor([&] { return !dialog.ControlText(IDC_CUSTOMER_ID).empty() && !dialog.Busy(); }, 10000));
    const std::string first = sim->Device();

    // Unplugged and plugged in again: a new terminal behind the same link.
    sim.reset();
    sim = std::make_unique<test::SimProcess>(std::vector<std::string>{"--link", link, "--card-id", "00000000000000AA"});
    QVERIFY(!sim->Device().empty());
    QVERIFY(sim->Device() != first);

    QTest::mouseClick(dialog.Control(IDC_WRITE), Qt::LeftButton);
    QVERIFY(!dialog.Busy());
    for (const auto& m : messages) QVERIFY2(m.second == Buttons::OkCancel, m.first.c_str());
    QVERIFY2(dialog.StatusText().startsWith(QStringLiteral("書き込みが完了しました")), qPrintable(dialog.StatusText()));
    QVERIFY(dialog.CounterLabel()->text().endsWith(QStringLiteral("00000000000000AA")));  // the new reader's card
    QCOMPARE(dialog.ReaderText(), QStringLiteral("リーダー: COM1 (%1)").arg(QString::fromStdString(link)));
    dialog.close();
    sim.reset();
    std::filesystem::remove_all(dir);
}

void DialogTest::cardContentShowsTheDecodedFieldsAndTheHexLines() {
    Fixture f;
    QVERIFY(f.ShowAndConnect());
    QTest::mouseClick(f.dialog.Control(IDC_WRITE), Qt::LeftButton);
    f.line.written.clear();
    QString shown;
    bool readOnly = false;
    // The box opens once the card has been read (the read itself keeps the
    // window painting): look for it until it is there.
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<CCardContentDlg*>(QApplication::activeModalWidget())) {
            shown = box->TextBox()->toPlainText();
            readOnly = box->TextBox()->isReadOnly();
            box->accept();
        }
    });
    look.start(10);
    f.dialog.MenuAction(ID_SHOW_CARD_CONTENT)->trigger();
    look.stop();
    QVERIFY(readOnly);
    // The model's text (its card ID, fields and dump are the model's test).
    QVERIFY2(shown.startsWith(QStringLiteral("カードID: 0123456789ABCDEF\nmode: URL\n")), qPrintable(shown));
    QVERIFY(shown.contains(QStringLiteral("\n\n4F53376312340000")));  // an empty line, then the dump
    // Nothing but the poll and the 16 reads went to the card.
    for (const auto& r : f.line.Requests()) QVERIFY(r[4] == 0x01 || r[4] == 0x23);
    QCOMPARE(f.line.Requests().size(), std::size_t(17));

    // フォームに読み込む takes the card's form back into the dialog.
    Type(f.dialog.Control(IDC_POPUP), QStringLiteral("typed"));
    QObject::disconnect(&look, nullptr, nullptr, nullptr);
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<CCardContentDlg*>(QApplication::activeModalWidget())) box->LoadButton()->click();
    });
    look.start(10);
    f.dialog.MenuAction(ID_SHOW_CARD_CONTENT)->trigger();
    look.stop();
    QCOMPARE(f.Get<QLineEdit>(IDC_POPUP)->text(), QStringLiteral("ポップアップサンプル"));
}

// The File menu's switches are checkable items whose state is the model's,
// kept under their QSettings keys; the next start shows them as kept.
void DialogTest::fileMenuSwitchesMapToTheModel() {
    UserSettings()->clear();
    {
        Fixture f;
        QAction* verify = f.dialog.MenuAction(ID_VERIFY_AFTER_WRITE);
        QAction* fast = f.dialog.MenuAction(ID_FAST_LINK);
        QVERIFY(verify->isCheckable() && fast->isCheckable());
        QVERIFY(!verify->isChecked() && !fast->isChecked());
        verify->trigger();
        fast->trigger();
        QVERIFY(verify->isChecked() && fast->isChecked());
        QVERIFY(f.dialog.Core().VerifyAfterWrite());
        QVERIFY(f.dialog.Core().GetLinkTiming().fast);
        QCOMPARE(UserSettings()->value(QStringLiteral("write/verifyAfterWrite")).toBool(), true);
        QCOMPARE(UserSettings()->value(QStringLiteral("link/fast")).toBool(), true);
    }
    Fixture again;
    QVERIFY(again.dialog.MenuAction(ID_VERIFY_AFTER_WRITE)->isChecked());
    QVERIFY(again.dialog.MenuAction(ID_FAST_LINK)->isChecked());
    again.dialog.MenuAction(ID_FAST_LINK)->trigger();
    QVERIFY(!again.dialog.MenuAction(ID_FAST_LINK)->isChecked());
    QVERIFY(!again.dialog.Core().GetLinkTiming().fast);
    QCOMPARE(UserSettings()->value(QStringLiteral("link/fast")).toBool(), false);
    UserSettings()->clear();
}

// The keyword warnings in the budget's row, cut to what is left of it with
// the whole text in the tooltip.
void DialogTest::keywordWarningsShowBesideTheBudget() {
    Fixture f;
    QVERIFY(f.ShowAndConnect());
    QLabel* warning = f.dialog.WarningLabel();
    QVERIFY(warning->isHidden());
    Type(f.dialog.Control(IDC_URL), QStringLiteral("http://tag.example.jp/?a=[ID]&b=[im]&c=[Ci]&d=[CI]&e=[CI]"));
    QVERIFY(warning->isVisible());
    QVERIFY(warning->toolTip().startsWith(QStringLiteral("[ID]はキーワードではありません　[im]")));
    QVERIFY(warning->geometry().right() < f.dialog.BudgetLabel()->geometry().left());
    QVERIFY(QFontMetrics(warning->font()).horizontalAdvance(warning->text()) <= warning->width());
    Type(f.dialog.Control(IDC_URL), QStringLiteral("http://tag.example.jp/"));
    QVERIFY(warning->isHidden());
}

// A question: the program's caption, the question icon, OK and キャンセル,
// and キャンセル the default, so that Enter does not write the sample form.
void DialogTest::questionBoxDefaultsToCancel() {
    Fixture f;
    for (const bool pressOk : {false, true}) {
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString caption, defaultText;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            icon = box->icon();
            caption = box->windowTitle();
            defaultText = box->defaultButton()->text();
            if (pressOk) {
                box->button(QMessageBox::Ok)->click();
            } else {
                QTest::keyClick(box, Qt::Key_Return);
            }
        });
        QCOMPARE(f.dialog.AskQuestion(kSampleFormQuestion), pressOk);
        QCOMPARE(icon, QMessageBox::Question);
        QCOMPARE(caption, QStringLiteral("oStrel ICTag Dirora"));
        QCOMPARE(defaultText, QStringLiteral("キャンセル"));
    }
}

QTEST_MAIN(DialogTest)
#include "DialogTest.moc"
