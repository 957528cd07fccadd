/*
 * Runs the main dialog around core_, which carries out the reader and card commands. The widgets
 * and menus are built from resource tables and then found again by id. A command goes through
 * RunCommand, which marks run_ busy, filters the operator's input and disables the command
 * buttons; FinishCommand undoes all this. While it runs, the core calls back here to read and set
 * controls, show progress and ask the operator. Requests to close go through run_.AskClose, so
 * that one made during a command takes effect after it.
 */
#include "app/SerialDlg.h"

#include <cstdio>
#include <cstdlib>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <span>

#include "app/AboutDlg.h"
#include "app/CardContentDlg.h"
#include "app/DialogResources.h"
#include "app/DialogTexts.h"
#include "app/DialogUnits.h"
#include "app/FoundFile.h"
#include "app/MainIcon.h"
#include "app/MenuStyle.h"
#include "app/PaintingClock.h"
#include "app/PortFactory.h"
#include "app/ReaderLabel.h"
#include "app/Settings.h"
#include "app/SettingsKeys.h"
#include "app/StartValues.h"
#include "app/TextFit.h"
#include "platform/ControlIds.h"
#include "platform/StopSignals.h"
#include "rero/DiroraState.h"
#include "rero/ReroIdentification.h"
#include "tag/TagDecode.h"
#include "tag/TagRules.h"

namespace ictag {
namespace {

// A null text becomes an empty string, so a table row without a text can be passed as it is.
QString Utf8(const char* text) { return QString::fromUtf8(text ? text : ""); }

// Set on a combo box while its text is one the operator typed.
constexpr const char* kTypedProperty = "ictagTyped";

// Makes the widget for one table row, with its place converted from dialog units to pixels. The
// parent owns the result, so the pointers kept elsewhere must not be deleted.
QWidget* MakeControl(const ControlResource& r, QWidget* parent, const BaseUnits& base) {
    QWidget* w = nullptr;
    QRect place = DuToPixels(base, r.place);
    switch (r.kind) {
        case ControlKind::Edit: {
            auto* edit = new QLineEdit(parent);
            edit->setFrame((r.style & kNoBorder) == 0);
            edit->setReadOnly((r.style & kReadOnly) != 0);
            if (r.style & kAlignTop) edit->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            if ((r.style & kReadOnly) && (r.style & kDisabled)) {
                // A value shown, not taken: readable in the normal text colour
                // though the edit stays disabled.
                QPalette palette = edit->palette();
                palette.setColor(QPalette::Disabled, QPalette::Text, palette.color(QPalette::Active, QPalette::Text));
                edit->setPalette(palette);
            }
            w = edit;
            break;
        }
        case ControlKind::MultiLineEdit: {
            auto* edit = new QPlainTextEdit(parent);
            edit->setReadOnly((r.style & kReadOnly) != 0);
            edit->setLineWrapMode(QPlainTextEdit::NoWrap);
            edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            // Tab moves on to the next control instead of putting a tab character into the text.
            edit->setTabChangesFocus(true);
            w = edit;
            break;
        }
        case ControlKind::CheckBox:
            w = new QCheckBox(Utf8(r.text), parent);
            break;
        case ControlKind::ComboBox: {
            auto* combo = new QComboBox(parent);
            combo->setEditable(true);
            combo->setInsertPolicy(QComboBox::NoInsert);  // Enter must not add the typed text as an item
            // Without a completer the typed text stays as typed; otherwise Qt would complete it to
            // a matching item.
            combo->setCompleter(nullptr);
            // Text the operator types leaves the combo without a selection, as
            // on Windows, until an item is picked from the list again.
            QObject::connect(combo->lineEdit(), &QLineEdit::textEdited, combo,
                             [combo] { combo->setProperty(kTypedProperty, true); });
            // Picking the item that is already current sends activated but no currentIndexChanged,
            // while a change made by code sends only the latter. Both are needed to clear the
            // mark.
            QObject::connect(combo, &QComboBox::activated, combo,
                             [combo] { combo->setProperty(kTypedProperty, false); });
            QObject::connect(combo, &QComboBox::currentIndexChanged, combo,
                             [combo] { combo->setProperty(kTypedProperty, false); });
            // The resource's height is that of the dropped-down list.
            place.setHeight(combo->sizeHint().height());
            w = combo;
            break;
        }
        case ControlKind::PushButton: {
            auto* button = new QPushButton(Utf8(r.text), parent);
            button->setAutoDefault(false);  // the dialog has no default push button
            button->setDefault(false);
            w = button;
            break;
        }
        case ControlKind::Label: {
            auto* label = new QLabel(Utf8(r.text), parent);
            label->setTextFormat(Qt::PlainText);
            Qt::Alignment align = (r.style & kAlignRight) ? Qt::AlignRight : Qt::AlignLeft;
            align |= (r.style & kCentreVertically) ? Qt::AlignVCenter : Qt::AlignTop;
            label->setAlignment(align);
            w = label;
            break;
        }
        case ControlKind::GroupBox:
            w = new QGroupBox(parent);
            break;
    }
    if (r.name) w->setObjectName(QString::fromLatin1(r.name));
    // NoFocus keeps a mouse click from giving the focus as well, not only the Tab key.
    if (r.style & kNoTabStop) w->setFocusPolicy(Qt::NoFocus);
    w->setGeometry(place);
    w->setEnabled((r.style & kDisabled) == 0);
    // An explicit hide survives the showing of the parent, which would otherwise show this child
    // too.
    if (r.style & kHidden) w->setHidden(true);
    return w;
}

// The rule of app/TextFit.h, on the widgets; sizeHint() is what a text needs.
void LayOutTexts(QWidget* form, std::span<const ControlResource> table, const std::vector<QWidget*>& widgets,
                 const BaseUnits& base) {
    // The table and the widgets must run in parallel: widgets[i] belongs to table[i]. All places
    // and needed widths are gathered before the rule is applied, since it works on the table as a
    // whole.
    std::vector<PixelRect> places(table.size());
    std::vector<int> needs(table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        const QRect g = widgets[i]->geometry();
        places[i] = {g.x(), g.y(), g.width(), g.height()};
        needs[i] = widgets[i]->sizeHint().width();
    }
    // Pixel columns count from 0, so a form 400 wide ends at column 399; with a right margin of 7
    // pixels the texts may reach column 392.
    const int formRight = form->width() - 1 - DuToPixelsX(base, kRightMarginDu);
    const std::vector<TextPlace> laid = LayOutTexts(table, places, needs, DuToPixelsX(base, kTextMarginDu), formRight);
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (!IsLaidOutText(table[i])) continue;
        const PixelRect& p = laid[i].place;
        widgets[i]->setGeometry(p.x, p.y, p.w, p.h);
        if (laid[i].centred) {
            // The cast is unchecked and relies on the rule marking only labels as centred.
            auto* label = static_cast<QLabel*>(widgets[i]);
            // Only the vertical half of the alignment changes; left or right, as set from the
            // table, stays.
            label->setAlignment((label->alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
        }
    }
}

}  // namespace

// The machine's serial devices are looked up afresh at every scan round, so
// that a reader plugged in before Retry is found.
CSerialDlg::CSerialDlg(QWidget* parent)
    : CSerialDlg(MakeReaderPort(), nullptr, PortSource(MachinePorts), nullptr, parent) {
    // The delegated constructor has finished here, so clock_ and core_ can be used. A trace that
    // cannot be opened costs only a message on stderr, and the dialog still starts.
    if (std::string error; !trace_.Open(std::getenv(kTraceEnvironment), clock_, error))
        std::fprintf(stderr, "ictag-dirora: %s\n", error.c_str());
    core_.SetTrace(trace_.Trace());
}

// The caller keeps ownership of the line, and of the clock if it gives one; both must outlive the
// dialog. The port list is fixed: each time the source is asked, it returns a copy of the same
// list.
CSerialDlg::CSerialDlg(SerialLine& line, std::vector<std::string> ports, Clock* clock, QWidget* parent)
    : CSerialDlg(nullptr, &line, PortSource([ports = std::move(ports)] { return ports; }), clock, parent) {}

// One of ownLine and line must be given, because ownLine_ is dereferenced when line is null. A
// null clock makes the dialog create its own. Members are initialised in the order the class
// declares them, so the owned objects must be declared before line_ and clock_, and those before
// core_.
CSerialDlg::CSerialDlg(std::unique_ptr<SerialLine> ownLine, SerialLine* line, PortSource ports, Clock* clock,
                       QWidget* parent)
    : QDialog(parent),
      ownLine_(std::move(ownLine)),
      line_(line ? *line : *ownLine_),
      ownClock_(clock ? nullptr : std::make_unique<PaintingClock>()),
      clock_(clock ? *clock : *ownClock_),
      core_(*this, line_, clock_, std::move(ports)) {
    std::string error;
    // Must come before BuildWindow, because BuildMenu reads the timing back to tick the fast link
    // item.
    core_.SetLinkTiming(StartLinkTiming(UserSettingsStore(), error));
    if (!error.empty()) std::fprintf(stderr, "ictag-dirora: %s\n", error.c_str());
    // OnInitDialog fills the widgets and menu actions that BuildWindow creates, so the two cannot
    // change places.
    BuildWindow();
    OnInitDialog();
}

CSerialDlg::~CSerialDlg() {
    // The port is closed while the trace is still attached. The trace is then taken from the core,
    // so that it holds no pointer to it while the members are destroyed.
    core_.ClosePort();
    core_.SetTrace(nullptr);
}

void CSerialDlg::OnFastLink(bool on) {
    // The whole timing is read, changed in one field and put back, which leaves its other values
    // alone.
    LinkTiming timing = core_.GetLinkTiming();
    timing.fast = on;
    core_.SetLinkTiming(timing);
    UserSettingsStore().SetYesNo(kFastLinkGroup, kFastLinkName, on);
}

void CSerialDlg::BuildWindow() {
    setWindowTitle(Utf8(kMainCaption));
    // Caption, close box and a modal frame; no minimise or maximise box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    // The font decides how many pixels a dialog unit has, so it must be settled before anything is
    // measured with base.
    const QFont font = DialogFont();
    setFont(font);
    const BaseUnits base = BaseUnitsOf(font);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Holds the window at the size its layout asks for, so the operator cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    menuBar_ = new QMenuBar(this);
    layout->setMenuBar(menuBar_);
    BuildMenu();

    auto* form = new QWidget(this);
    form->setFixedSize(DuToPixelsX(base, kMainWidthDu), DuToPixelsY(base, kMainHeightDu));
    layout->addWidget(form);

    QWidget* previousTabStop = nullptr;
    for (const ControlResource& r : MainDialogControls()) {
        QWidget* w = MakeControl(r, form, base);
        // Static rows go into byOrder_ too, which keeps it parallel to the table for LayOutTexts
        // and ControlAt. They stay out of controls_, because they share one id and would overwrite
        // each other there.
        byOrder_.push_back(w);
        if (r.id == IDC_STATIC) continue;
        controls_[r.id] = w;
        if (r.style & kNoTabStop) continue;
        // Each tab stop is chained to the one before it, so the Tab key follows the order of the
        // table rows.
        if (previousTabStop) QWidget::setTabOrder(previousTabStop, w);
        previousTabStop = w;
    }
    LayOutTexts(form, MainDialogControls(), byOrder_, base);

    budget_ = new QLabel(form);
    budget_->setObjectName(QStringLiteral("budget"));
    budget_->setTextFormat(Qt::PlainText);
    budget_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    budget_->setGeometry(DuToPixels(base, kBudgetPlace));

    auto* status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    status->setFixedWidth(form->width());  // long texts never widen the dialog
    // The outcome of the last command is the operator's news and is never
    // cut: the label takes the room its text needs, and the reader's label
    // at the right shortens its device path to what is left.
    statusText_ = new QLabel(status);
    statusText_->setTextFormat(Qt::PlainText);
    statusText_->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    status->addWidget(statusText_, 1);
    progress_ = new QProgressBar(status);
    // Shows counts and not a percentage: value 12 of maximum 64 reads "12 / 64".
    progress_->setFormat(QStringLiteral("%v / %m"));
    progress_->setFixedWidth(DuToPixelsX(base, kProgressWidthDu));
    progress_->hide();
    status->addPermanentWidget(progress_);
    // How many cards were written since start, and the last of them.
    counterText_ = new QLabel(status);
    counterText_->setTextFormat(Qt::PlainText);
    counterText_->hide();
    counterRule_ = new QFrame(status);
    counterRule_->setFrameShape(QFrame::VLine);
    counterRule_->setFrameShadow(QFrame::Sunken);
    counterRule_->hide();
    status->addPermanentWidget(counterRule_);
    status->addPermanentWidget(counterText_);
    // A rule keeps the outcome's time from reading as part of the reader's text.
    auto* rule = new QFrame(status);
    rule->setFrameShape(QFrame::VLine);
    rule->setFrameShadow(QFrame::Sunken);
    status->addPermanentWidget(rule);
    readerText_ = new ReaderLabel(status);
    readerText_->SetText(Utf8(kNoReaderStatus));
    status->addPermanentWidget(readerText_);
    layout->addWidget(status);

    // The table must hold the ids used from here on, each with the widget kind it is cast to,
    // because the cast results are used unchecked.
    auto* write = qobject_cast<QPushButton*>(Control(IDC_WRITE));
    connect(write, &QPushButton::clicked, this, &CSerialDlg::OnBnClickedWrite);
    write->setToolTip(Utf8(kWriteToolTip));
    connect(qobject_cast<QPushButton*>(Control(IDC_CHECK_UID)), &QPushButton::clicked, this,
            &CSerialDlg::OnBnClickedCheckUid);
    connect(qobject_cast<QPushButton*>(Control(IDOK)), &QPushButton::clicked, this, &CSerialDlg::OnBnClickedExit);
    connect(qobject_cast<QPushButton*>(Control(IDC_READ_TAG)), &QPushButton::clicked, this,
            &CSerialDlg::OnBnClickedReadTag);
    connect(qobject_cast<QCheckBox*>(Control(IDC_SEND_MAIL)), &QCheckBox::clicked, this,
            &CSerialDlg::OnBnClickedSendMail);
    // The budget follows every change of the form.
    for (const FormKey& k : kLastFormTextKeys) {
        connect(qobject_cast<QLineEdit*>(Control(k.id)), &QLineEdit::textChanged, this, &CSerialDlg::UpdateBudget);
    }
    for (const FormKey& k : kLastFormComboKeys) {
        auto* combo = qobject_cast<QComboBox*>(Control(k.id));
        // Both signals are followed: typing changes the text but not the index, and moving between
        // two items with the same text changes only the index.
        connect(combo, &QComboBox::currentIndexChanged, this, &CSerialDlg::UpdateBudget);
        connect(combo, &QComboBox::editTextChanged, this, &CSerialDlg::UpdateBudget);
    }
}

void CSerialDlg::BuildMenu() {
    QMenu* menu = nullptr;
    QString current;
    for (const MenuItemResource& item : MainMenu()) {
        // A new menu starts whenever the name differs from that of the row before, so the rows of
        // one menu must stand together. Rows named A, A, B, A would give three menus, two of them
        // called A.
        if (!menu || current != Utf8(item.menu)) {
            current = Utf8(item.menu);
            menu = menuBar_->addMenu(current);
            menu->setSeparatorsCollapsible(false);  // the file menu begins with its separator
            menu->setStyle(MenuStyle::Shared());
        }
        // A row without a text is a separator; it gets no entry in menuActions_.
        if (!item.text) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(Utf8(item.text));
        action->setData(item.command);
        action->setEnabled(item.enabled);
        action->setCheckable(item.checkable);
        menuActions_[item.command] = action;
        if (item.command == IDOK) connect(action, &QAction::triggered, this, &CSerialDlg::OnBnClickedExit);
        if (item.command == ID_APP_VERSION) connect(action, &QAction::triggered, this, &CSerialDlg::OnAppAbout);
        if (item.command == ID_LOAD_LAST_FORM) connect(action, &QAction::triggered, this, &CSerialDlg::OnLoadLastForm);
        if (item.command == ID_RESET_FORM) connect(action, &QAction::triggered, this, &CSerialDlg::OnResetForm);
        if (item.command == ID_CONNECT_READER) connect(action, &QAction::triggered, this, &CSerialDlg::OnConnectReader);
        if (item.command == ID_VERIFY_AFTER_WRITE)
            connect(action, &QAction::toggled, this, &CSerialDlg::OnVerifyAfterWrite);
        if (item.command == ID_SHOW_CARD_CONTENT)
            connect(action, &QAction::triggered, this, &CSerialDlg::OnShowCardContent);
        if (item.command == ID_FAST_LINK) {
            // Ticked before the signal is connected, so that showing the stored state does not
            // call OnFastLink and save the setting again.
            action->setChecked(core_.GetLinkTiming().fast);
            connect(action, &QAction::toggled, this, &CSerialDlg::OnFastLink);
        }
        // ID_HELP stays greyed and has nothing behind it.
    }
}

void CSerialDlg::OnInitDialog() {
    for (const StartText& s : StartTexts()) SetControlText(s.id, s.text);
    // The window's system menu belongs to the window manager on X11, so the
    // about item of IDS_ABOUTBOX cannot be added to it; the menu bar has it.
    setWindowIcon(MainIcon());
    for (const ComboStart& c : ComboStarts()) {
        auto* combo = qobject_cast<QComboBox*>(Control(c.id));
        for (std::size_t i = 0; i < c.items.size(); ++i) combo->insertItem(static_cast<int>(i), Utf8(c.items[i]));
        // Comes after the items are in, since an index the list does not have yet would select
        // nothing.
        combo->setCurrentIndex(c.selected);
    }
    core_.ResetForm();
    // Off until the user has turned it on once.
    MenuAction(ID_VERIFY_AFTER_WRITE)->setChecked(UserSettingsStore().YesNo(kVerifySettingGroup, kVerifySettingKey));
    // toggled is sent only when the tick changes. If the stored setting is off, the line above
    // sends nothing, so the core is told here in either case.
    core_.SetVerifyAfterWrite(MenuAction(ID_VERIFY_AFTER_WRITE)->isChecked());
    Control(IDC_URL)->setFocus();
    // Greyed until a form has been stored; SaveLastForm enables it after the first successful
    // write.
    MenuAction(ID_LOAD_LAST_FORM)->setEnabled(HasLastForm(UserSettingsStore()));
    UpdateBudget();
    // Discovery is posted when the window is first shown (showEvent).
}

// While a handler is set, MessageBox takes its answer from it and opens no box; an empty handler
// brings the boxes back.
void CSerialDlg::SetMessageHandler(MessageHandler handler) { messageHandler_ = std::move(handler); }

// Gives null for an unknown id. Static controls can be reached only through ControlAt.
QWidget* CSerialDlg::Control(int id) const {
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
}

QWidget* CSerialDlg::ControlAt(int order) const {
    // The order counts from 1: with 30 controls, 1 gives byOrder_[0] and 30 gives byOrder_[29],
    // while 0 and 31 give null.
    if (order < 1 || order > static_cast<int>(byOrder_.size())) return nullptr;
    return byOrder_[static_cast<std::size_t>(order - 1)];
}

QAction* CSerialDlg::MenuAction(int command) const {
    auto it = menuActions_.find(command);
    return it == menuActions_.end() ? nullptr : it->second;
}

QString CSerialDlg::StatusText() const { return statusText_->text(); }
QString CSerialDlg::ReaderText() const { return readerText_->FullText(); }

// ---- Operator ----

Answer CSerialDlg::MessageBox(const std::string& text, Buttons buttons) {
    // Done ahead of the handler too, so that the status bar shows the same state whether a handler
    // or a real box answers.
    ShowStateBeforeMessage(buttons);
    if (messageHandler_) return messageHandler_(text, buttons);
    QMessageBox::StandardButtons standard = QMessageBox::Ok;
    if (buttons == Buttons::OkCancel) standard = QMessageBox::Ok | QMessageBox::Cancel;
    if (buttons == Buttons::RetryCancel) standard = QMessageBox::Retry | QMessageBox::Cancel;
    QMessageBox box(QMessageBox::Critical, Utf8(kMessageCaption), QString::fromStdString(text), standard, this);
    box.setTextFormat(Qt::PlainText);
    // The buttons in the operator's language.
    if (QAbstractButton* retry = box.button(QMessageBox::Retry)) retry->setText(Utf8(kRetryButtonText));
    if (QAbstractButton* cancel = box.button(QMessageBox::Cancel)) cancel->setText(Utf8(kCancelButtonText));
    // The operator answers with the normal pointer, even in the middle of a write.
    const bool waiting = waitDepth_ > 0;
    // Override cursors form a stack. The arrow lies on top of the wait cursor for as long as the
    // box is open, and the restore below uncovers the wait cursor again.
    if (waiting) QApplication::setOverrideCursor(Qt::ArrowCursor);
    const int pressed = box.exec();
    if (waiting) QApplication::restoreOverrideCursor();
    // Closing the box with Escape counts as Cancel where it has that button, and as Ok where Ok is
    // the only one.
    switch (pressed) {
        case QMessageBox::Retry:
            return Answer::Retry;
        case QMessageBox::Cancel:
            return Answer::Cancel;
        default:
            return Answer::Ok;
    }
}

void CSerialDlg::BeginWaitCursor() {
    // Calls may nest: each one pushes a cursor, and the depth tells EndWaitCursor how many are
    // still to be taken off. MessageBox also reads it to know whether the wait cursor is showing.
    ++waitDepth_;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QCoreApplication::processEvents();
}

void CSerialDlg::EndWaitCursor() {
    // A surplus call does nothing; otherwise it could take off an override cursor that was set
    // elsewhere.
    if (waitDepth_ == 0) return;
    --waitDepth_;
    QApplication::restoreOverrideCursor();
    QCoreApplication::processEvents();
}

std::string CSerialDlg::GetControlText(int id) {
    // The widget's type decides how its text is read. An unknown id gives null, all the casts then
    // fail, and the result is an empty string.
    QWidget* w = Control(id);
    QString text;
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        text = edit->text();
    } else if (auto* multi = qobject_cast<QPlainTextEdit*>(w)) {
        text = multi->toPlainText();
        // Qt separates lines with a single line feed, but the caller gets CR LF: the three
        // characters of "a\nb" become the four of "a\r\nb". SetControlText converts the other way.
        text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        text = combo->currentText();
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        text = button->text();
    }
    return text.toStdString();
}

void CSerialDlg::SetControlText(int id, const std::string& text) {
    QWidget* w = Control(id);
    QString value = QString::fromStdString(text);
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        edit->setText(value);
        // setText leaves the cursor at the end, which would scroll a long text to its tail;
        // position 0 shows its beginning.
        edit->setCursorPosition(0);
    } else if (auto* multi = qobject_cast<QPlainTextEdit*>(w)) {
        value.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        multi->setPlainText(value);
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        // Changes the text alone: the current index and the typed mark stay as they were. Use
        // SetComboState to set all three together.
        combo->setEditText(value);
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        button->setText(value);
    }
}

int CSerialDlg::GetComboIndex(int id) {
    auto* combo = qobject_cast<QComboBox*>(Control(id));
    // The combo keeps its old index while the operator types. If item 2 was picked and then typed
    // over, currentIndex() is still 2, and only the mark turns the answer into -1.
    if (!combo || combo->property(kTypedProperty).toBool()) return -1;
    return combo->currentIndex();
}

int CSerialDlg::GetCheckState(int id) {
    // Gives 0 as well for an id that is unknown or belongs to no button.
    auto* box = qobject_cast<QAbstractButton*>(Control(id));
    return box && box->isChecked() ? 1 : 0;
}

void CSerialDlg::EnableControl(int id, bool enable) {
    if (QWidget* w = Control(id)) w->setEnabled(enable);
}

void CSerialDlg::ReportProgress(ProgressKind kind, int done, int total) {
    NoteStopProgress(kind, done, total);
    // std::clamp below needs an upper bound that is not under its lower one. A total of 0 gives
    // the range 0 to 0, which Qt draws as a busy bar without a value.
    total = std::max(total, 0);
    progress_->setRange(0, total);
    // QProgressBar ignores a value outside its range, so it is clamped: with a total of 64, a done
    // of 70 shows as 64.
    progress_->setValue(std::clamp(done, 0, total));
    progress_->show();
    statusText_->setText(Utf8(ProgressText(kind)));
    run_.NoteProgress(kind, done);
    // Paint; what the operator clicks or types meanwhile is dropped (eventFilter).
    QCoreApplication::processEvents();
}

// ---- Commands ----

template <typename F>
auto CSerialDlg::RunCommand(DialogCommand kind, F&& command) {
    // Its destructor runs when command() has returned or thrown, so the buttons, the filter and
    // run_ are put back on either way out, without the commands having to do it.
    struct Finish {
        CSerialDlg* dialog;
        ~Finish() { dialog->FinishCommand(); }
    };
    // Busy must be set before events are handled again, because eventFilter drops input only while
    // run_ is busy.
    run_.Begin(kind);
    // Installed on the application, so it sees the events of all widgets; eventFilter itself picks
    // out those of this window.
    qApp->installEventFilter(this);
    SetCommandButtonsEnabled(false);
    Finish finish{this};
    return command();
}

void CSerialDlg::FinishCommand() {
    // Input that arrived since the last paint is dropped too, not replayed.
    QCoreApplication::processEvents();
    // Must follow the processing of events above, with run_ still busy: once the filter is gone,
    // waiting clicks would reach the buttons.
    qApp->removeEventFilter(this);
    const bool close = run_.End();
    SetCommandButtonsEnabled(true);
    progress_->hide();
    // Posted and not called directly, because the handler that started the command has yet to show
    // its outcome. The dialog closes when control is back in the event loop.
    if (close) QTimer::singleShot(0, this, [this] { reject(); });
}

void CSerialDlg::OnConnectMessage() {
    // Events are handled while a command runs, so a handler can be entered in the middle of one.
    // The check keeps commands from nesting, here and in the handlers below.
    if (run_.Busy()) return;
    statusText_->clear();
    const bool found = RunCommand(DialogCommand::Scan, [this] { return core_.ConnectReader(); });
    if (!found) {
        // The operator gave up: the program ends with status 1.
        exitStatus_ = 1;
        core_.ClosePort();
        // Calls the base class directly, past reject() and its question to run_, because the
        // dialog must end here in any case.
        QDialog::done(QDialog::Rejected);
        return;
    }
    ShowReader();
    // Clears only a left-over scanning text; any other message set during the scan stays readable.
    if (statusText_->text() == Utf8(ProgressText(ProgressKind::Scan))) statusText_->clear();
    // If the variable names a file, the customer ID is written there after a successful discovery.
    // When it is unset or empty, or the file cannot be opened, this step is skipped without a
    // message.
    if (const char* path = std::getenv(kFoundFileEnvironment); path != nullptr && *path != '\0') {
        // Paints at once instead of at the next turn of the event loop, so the window already
        // shows the reader when the file appears.
        repaint();
        if (std::FILE* file = std::fopen(path, "w")) {
            std::fprintf(file, "%s\n", GetControlText(IDC_CUSTOMER_ID).c_str());
            std::fclose(file);
        }
    }
}

// Discovery on request: as at start, but Cancel keeps the dialog (and the
// form) open without a reader; the next command looks for it again.
void CSerialDlg::OnConnectReader() {
    if (run_.Busy()) return;
    statusText_->clear();
    // The result is not needed: ShowReader takes the state from the core, whether a reader was
    // found or not.
    RunCommand(DialogCommand::Scan, [this] { return core_.ConnectReader(); });
    ShowReader();
    if (statusText_->text() == Utf8(ProgressText(ProgressKind::Scan))) statusText_->clear();
}

void CSerialDlg::OnBnClickedWrite() {
    if (run_.Busy()) return;
    const WriteOutcome outcome = RunCommand(DialogCommand::Write, [this] { return core_.OnBnClickedWrite(); });
    ShowWriteOutcome(outcome);
    // Only a completed write replaces the stored form; after a failed, refused or cancelled one,
    // the form of the last good write remains.
    if (outcome.result == WriteOutcome::Result::Written) SaveLastForm();
    CountWrite(outcome);
    ShowReader();  // the reader may have been found elsewhere, or lost
}

void CSerialDlg::OnBnClickedCheckUid() {
    if (run_.Busy()) return;
    RunCommand(DialogCommand::Read, [this] { core_.OnBnClickedCheckUid(); });
    ShowReader();
}

void CSerialDlg::OnBnClickedReadTag() {
    if (run_.Busy()) return;
    RunCommand(DialogCommand::Read, [this] { core_.OnBnClickedReadTag(); });
    // Removes the progress text, which would otherwise stay in the status bar after the read has
    // ended.
    statusText_->clear();
    ShowReader();
}

void CSerialDlg::OnBnClickedSendMail() {
    core_.OnBnClickedSendMail();
    // The check box is not among the controls connected to UpdateBudget, so the budget has to be
    // refreshed by hand.
    UpdateBudget();
}

void CSerialDlg::OnBnClickedExit() {
    // During a command the request is only noted, and FinishCommand closes the dialog afterwards
    // through reject().
    if (!run_.AskClose()) return;
    core_.ClosePort();
    accept();
}

void CSerialDlg::OnAppAbout() {
    CAboutDlg about(this);
    about.exec();
}

void CSerialDlg::OnVerifyAfterWrite(bool verify) {
    // Connected to toggled, so it also runs when OnInitDialog ticks the item; the setting is then
    // saved again with the value just read.
    core_.SetVerifyAfterWrite(verify);
    UserSettingsStore().SetYesNo(kVerifySettingGroup, kVerifySettingKey, verify);
}

void CSerialDlg::OnShowCardContent() {
    if (run_.Busy()) return;
    std::uint8_t memory[kTagImageSize];
    // Capturing the local buffer by reference works because RunCommand returns only after the
    // command has ended.
    const bool read = RunCommand(DialogCommand::Read, [this, &memory] { return core_.ReadCardMemory(memory); });
    statusText_->clear();
    // After a failed read the buffer may hold uninitialised bytes, so it must not be formatted.
    if (!read) return;
    CCardContentDlg box(FormatCardContent(memory, "\n"), this);
    box.exec();
}

void CSerialDlg::SetCommandButtonsEnabled(bool enabled) {
    for (int id : kCommandButtons) {
        QWidget* button = Control(id);
        // A button that had the focus gets it back when it is enabled again.
        if (!enabled && button->hasFocus()) focusBeforeCommand_ = button;
        button->setEnabled(enabled);
    }
    // Runs after the loop, when the button is enabled again; a disabled widget cannot take the
    // focus.
    if (enabled && focusBeforeCommand_) {
        focusBeforeCommand_->setFocus();
        focusBeforeCommand_ = nullptr;
    }
}

void CSerialDlg::ShowStateBeforeMessage(Buttons buttons) {
    // Outside a command the status bar keeps its text. During one, the progress bar gives way to a
    // text from run_ that depends on the buttons offered.
    if (!run_.Busy()) return;
    progress_->hide();
    statusText_->setText(QString::fromStdString(run_.StateBeforeMessage(buttons)));
}

void CSerialDlg::UpdateBudget() {
    if (!budget_) return;
    // Counted from the controls as they stand and from the reader's customer ID, so a change of
    // reader needs a new count just as an edit does.
    const BudgetView view = BudgetViewOf(*this, core_.Form(), core_.Data().reader.customerId);
    budgetFails_ = view.fails;
    budget_->setText(QString::fromStdString(view.text));
    budget_->setToolTip(QString::fromStdString(view.tip));
    QPalette palette = budget_->palette();
    // The normal colour comes from the dialog's palette and not from the label's own, which may
    // still hold the failing colour from the last update.
    palette.setColor(QPalette::WindowText,
                     budgetFails_ ? QColor::fromRgb(kBudgetFailingRgb) : this->palette().color(QPalette::WindowText));
    budget_->setPalette(palette);
}

void CSerialDlg::SaveLastForm() {
    UserSettingsStore store;
    // The qualification is needed: inside the class the plain name finds this member, which takes
    // no arguments.
    ictag::SaveLastForm(*this, store);
    MenuAction(ID_LOAD_LAST_FORM)->setEnabled(true);
}

void CSerialDlg::OnLoadLastForm() {
    if (run_.Busy()) return;
    const UserSettingsStore store;
    if (!HasLastForm(store)) return;
    const LastForm form = LoadLastForm(store);
    // The stored texts, combos and checks follow the order of their key tables, so index i stands
    // for the same control in both. A table and the stored form must change together.
    for (std::size_t i = 0; i < std::size(kLastFormTextKeys); ++i) {
        SetControlText(kLastFormTextKeys[i].id, form.texts[i]);
    }
    for (std::size_t i = 0; i < std::size(kLastFormComboKeys); ++i) {
        SetComboState(kLastFormComboKeys[i].id, form.combos[i].index, QString::fromStdString(form.combos[i].text));
    }
    for (std::size_t i = 0; i < std::size(kLastFormCheckKeys); ++i) {
        qobject_cast<QCheckBox*>(Control(kLastFormCheckKeys[i].id))->setChecked(form.checks[i]);
    }
    // setChecked sends no clicked signal, so the handler is called by hand to bring the core and
    // the budget in line with the restored box.
    OnBnClickedSendMail();
}

void CSerialDlg::OnResetForm() {
    if (run_.Busy()) return;
    for (const StartText& s : StartTexts()) {
        if (IsFormText(s.id)) SetControlText(s.id, s.text);  // the customer ID and the card ID stay
    }
    // A start index of -1 is no item, so SetComboState empties the text and leaves the combo
    // without a selection.
    for (const ComboStart& c : ComboStarts()) SetComboState(c.id, c.selected, QString());
    for (const FormKey& k : kLastFormCheckKeys) qobject_cast<QCheckBox*>(Control(k.id))->setChecked(false);
    OnBnClickedSendMail();
}

// An index of one of its items selects that item; any other leaves `text` typed in,
// with no selection.
void CSerialDlg::SetComboState(int id, int index, const QString& text) {
    auto* combo = qobject_cast<QComboBox*>(Control(id));
    if (index >= 0 && index < combo->count()) {
        combo->setCurrentIndex(index);
        combo->setEditText(combo->itemText(index));
        // If this index was already current, no currentIndexChanged comes to clear the mark, and
        // GetComboIndex would go on giving -1 for a selected item.
        combo->setProperty(kTypedProperty, false);
    } else {
        combo->setEditText(text);
        // setEditText does not count as typing, so textEdited stays silent and the mark is set by
        // hand. The combo may still hold an old index, which the mark hides from GetComboIndex.
        combo->setProperty(kTypedProperty, true);
    }
}

void CSerialDlg::ShowReader() {
    const ReaderStatus text = ReaderStatusOf(core_.Reader().comNumber, core_.Reader().device, core_.ReaderLost());
    // Without a device the head is the whole text. Otherwise the label gets three pieces, so that
    // it can shorten the path and keep the COM name and the closing bracket.
    if (text.device.empty()) {
        readerText_->SetText(QString::fromStdString(text.head));
    } else {
        readerText_->SetReader(QString::fromStdString(text.head), QString::fromStdString(text.device),
                               QString::fromStdString(text.tail));
    }
    UpdateBudget();  // [CI] stands for the reader's customer ID
}

void CSerialDlg::ShowWriteOutcome(const WriteOutcome& outcome) {
    const std::string time = QTime::currentTime().toString(QStringLiteral("HH:mm:ss")).toStdString();
    statusText_->setText(QString::fromStdString(WriteOutcomeText(outcome, time)));
}

void CSerialDlg::CountWrite(const WriteOutcome& outcome) {
    const std::string counter = run_.CountWrite(outcome);
    // An empty text means there is nothing new to show; the label and its rule stay as they are,
    // hidden until the first count.
    if (counter.empty()) return;
    counterText_->setText(QString::fromStdString(counter));
    counterText_->show();
    counterRule_->show();
}

// ---- Ways out ----

void CSerialDlg::reject() {
    // If run_ does not allow the close yet, the dialog and the port stay open; FinishCommand calls
    // this method again after the command.
    if (!run_.AskClose()) return;
    core_.ClosePort();
    QDialog::reject();
}

void CSerialDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A window gets this event each time it is shown, for instance after being hidden; the flag
    // limits the automatic discovery to the first time.
    if (!discoveryPosted_) {
        discoveryPosted_ = true;
        // Queued, so that the discovery with its message boxes starts from the event loop and does
        // not hold up the showing of the window.
        QMetaObject::invokeMethod(this, &CSerialDlg::OnConnectMessage, Qt::QueuedConnection);
    }
}

void CSerialDlg::closeEvent(QCloseEvent* event) {
    if (!run_.AskClose()) {
        event->ignore();
        return;
    }
    // For a visible dialog the base class answers with reject(), and that is where the port is
    // closed.
    QDialog::closeEvent(event);
}

void CSerialDlg::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter on the keypad carries KeypadModifier; masking it out makes both Enter keys act alike.
    const auto mods = event->modifiers() & ~Qt::KeypadModifier;
    if (enter && mods == Qt::ControlModifier) {
        qobject_cast<QPushButton*>(Control(IDC_WRITE))->click();  // does nothing while it is disabled
        event->accept();
        return;
    }
    if (enter && mods == Qt::NoModifier) {
        // A focused push button takes Enter. In an edit Enter does nothing:
        // it must never end the program and lose the typed form.
        if (auto* button = qobject_cast<QPushButton*>(focusWidget()); button && button->isEnabled()) button->click();
        event->accept();
        return;
    }
    // Other keys go to the base class, which turns Escape into reject().
    QDialog::keyPressEvent(event);
}

// While a command runs, the operator's clicks and keys on this window are
// dropped, never queued for afterwards: a second click on 書き込み must not
// write the card again. Escape asks for the close that follows the command,
// as the close box does. Message boxes are windows of their own and take
// their input.
bool CSerialDlg::eventFilter(QObject* watched, QEvent* event) {
    // Only the operator's input can be dropped. Paint, timer and other events pass, which keeps
    // the window drawn while a command runs.
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::InputMethod:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
            break;
        default:
            return QDialog::eventFilter(watched, event);
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    // A message box is its own window(), so it fails this test and its input passes, as does input
    // to objects that are not widgets.
    if (!run_.Busy() || !widget || widget->window() != this) return QDialog::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // The answer is not needed, since a command is running: the request stays with run_ until
        // FinishCommand asks for it.
        run_.AskClose();
    }
    // Taken as the focus widget's own key, so that no shortcut fires either.
    if (event->type() == QEvent::ShortcutOverride) event->accept();
    // Returning true ends the delivery, so the widget never gets the event.
    return true;
}

}  // namespace ictag
