#include "app/SerialDlg.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstdlib>
#include <cstring>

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

#include "app/AboutDlg.h"
#include "app/DialogResources.h"
#include "app/DialogUnits.h"
#include "app/PaintingClock.h"
#include "app/PortFactory.h"
#include "platform/StopSignals.h"
#include "app/ReaderLabel.h"
#include "app/Settings.h"
#include "app/StartValues.h"
#include "platform/ControlIds.h"
#include "rero/ReroIdentification.h"

namespace ictag {
namespace {

QString Utf8(const char* text) { return QString::fromUtf8(text ? text : ""); }

// Japanese texts in the Gothic fonts of Linux are wider, against the average
// Latin letter that sets the dialog unit, than the layout allows for. A label
// or checkbox whose text does not fit grows: a right-aligned one to the left;
// a label (left-aligned) first to the left, into the margin, so that the
// control beside it does not cover its end, and only then to the right; a
// checkbox to the right. What grows lies below the other controls, and
// nothing runs past the form's right margin (`right`, the last pixel it may
// cover): it moves left instead of being cut there.
void FitText(QWidget* w, const ControlResource& r, QRect& place, int right) {
    const int need = w->sizeHint().width();
    if (need <= place.width()) return;
    if (r.style & kAlignRight) {
        place.setLeft(std::max(0, place.right() + 1 - need));
    } else {
        if (r.kind == ControlKind::Label) place.setLeft(std::max(0, place.right() + 1 - need));
        place.setWidth(std::max(place.width(), need));
        if (place.right() > right) place.moveRight(right);
        if (place.left() < 0) place.setLeft(0);
    }
    w->lower();
}

// Set on a combo box while its text is one the operator typed.
constexpr const char* kTypedProperty = "ictagTyped";

// The form's margin at the right, as the mail group frame leaves it.
constexpr int kRightMarginDu = 7;

QWidget* MakeControl(const ControlResource& r, QWidget* parent, const BaseUnits& base) {
    QWidget* w = nullptr;
    QRect place = DuToPixels(base, r.place);
    switch (r.kind) {
    case ControlKind::Edit: {
        auto* edit = new QLineEdit(parent);
        edit->setFrame((r.style & kNoBorder) == 0);
        edit->setReadOnly((r.style & kReadOnly) != 0);
        if (r.style & kAlignTop) edit->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        w = edit;
        break;
    }
    case ControlKind::MultiLineEdit: {
        auto* edit = new QPlainTextEdit(parent);
        edit->setReadOnly((r.style & kReadOnly) != 0);
        edit->setLineWrapMode(QPlainTextEdit::NoWrap);
        edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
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
        combo->setCompleter(nullptr);
        // Text the operator types leaves the combo without a selection, as
        // on Windows, until an item is picked from the list again.
        QObject::connect(combo->lineEdit(), &QLineEdit::textEdited, combo,
                         [combo] { combo->setProperty(kTypedProperty, true); });
        QObject::connect(combo, &QComboBox::activated, combo, [combo] { combo->setProperty(kTypedProperty, false); });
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
    if (r.kind == ControlKind::Label || r.kind == ControlKind::CheckBox) {
        FitText(w, r, place, parent->width() - 1 - DuToPixelsX(base, kRightMarginDu));
    }
    if (r.name) w->setObjectName(QString::fromLatin1(r.name));
    if (r.style & kNoTabStop) w->setFocusPolicy(Qt::NoFocus);
    w->setGeometry(place);
    w->setEnabled((r.style & kDisabled) == 0);
    if (r.style & kHidden) w->setHidden(true);
    return w;
}


// Whether the operator chose the fast link (File menu: 高速通信).
constexpr const char* kFastLinkKey = "link/fast";

// The fast link as the operator chose it last time, unless ICTAG_FAST (1 or
// 0) says otherwise for this run; ICTAG_FAST_GUARD_MS sets its guard.
LinkTiming StartLinkTiming() {
    LinkTiming timing;
    std::string error;
    if (!LinkTimingFromEnvironment(timing, error)) std::fprintf(stderr, "ictag-dirora: %s\n", error.c_str());
    const char* fast = std::getenv(kFastEnvironment);
    if (fast == nullptr || *fast == '\0') {
        timing.fast = UserSettings()->value(QString::fromLatin1(kFastLinkKey), false).toBool();
    }
    return timing;
}

}  // namespace

// The machine's serial devices are looked up afresh at every scan round, so
// that a reader plugged in before Retry is found.
CSerialDlg::CSerialDlg(QWidget* parent)
    : CSerialDlg(MakeReaderPort(), nullptr, PortSource(MachinePorts), nullptr, parent) {
    if (const char* path = std::getenv(kTraceEnvironment); path != nullptr && *path != '\0') {
        traceFile_ = std::fopen(path, "we");
        if (traceFile_ == nullptr) {
            std::fprintf(stderr, "ictag-dirora: cannot write the trace to %s: %s\n", path, std::strerror(errno));
        } else {
            trace_ = std::make_unique<LineTrace>(traceFile_, clock_);
            core_.SetTrace(trace_.get());
        }
    }
}

CSerialDlg::CSerialDlg(SerialLine& line, std::vector<std::string> ports, Clock* clock, QWidget* parent)
    : CSerialDlg(nullptr, &line, PortSource([ports = std::move(ports)] { return ports; }), clock, parent) {}

CSerialDlg::CSerialDlg(std::unique_ptr<SerialLine> ownLine, SerialLine* line, PortSource ports,
                       Clock* clock, QWidget* parent)
    : QDialog(parent),
      ownLine_(std::move(ownLine)),
      line_(line ? *line : *ownLine_),
      ownClock_(clock ? nullptr : std::make_unique<PaintingClock>()),
      clock_(clock ? *clock : *ownClock_),
      core_(*this, line_, clock_, std::move(ports)) {
    core_.SetLinkTiming(StartLinkTiming());
    BuildWindow();
    OnInitDialog();
}

CSerialDlg::~CSerialDlg() {
    core_.ClosePort();
    core_.SetTrace(nullptr);
    trace_.reset();
    if (traceFile_ != nullptr) std::fclose(traceFile_);
}

void CSerialDlg::OnFastLink(bool on) {
    LinkTiming timing = core_.GetLinkTiming();
    timing.fast = on;
    core_.SetLinkTiming(timing);
    UserSettings()->setValue(QString::fromLatin1(kFastLinkKey), on);
}

void CSerialDlg::BuildWindow() {
    setWindowTitle(Utf8(kMainCaption));
    // Caption, close box and a modal frame; no minimise or maximise box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    const QFont font = DialogFont();
    setFont(font);
    const BaseUnits base = BaseUnitsOf(font);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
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
        byOrder_.push_back(w);
        if (r.id == IDC_STATIC) continue;
        controls_[r.id] = w;
        if (r.style & kNoTabStop) continue;
        if (previousTabStop) QWidget::setTabOrder(previousTabStop, w);
        previousTabStop = w;
    }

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
    progress_->setFormat(QStringLiteral("%v / %m"));
    progress_->setFixedWidth(DuToPixelsX(base, 64));
    progress_->hide();
    status->addPermanentWidget(progress_);
    // A rule keeps the outcome's time from reading as part of the reader's text.
    auto* rule = new QFrame(status);
    rule->setFrameShape(QFrame::VLine);
    rule->setFrameShadow(QFrame::Sunken);
    status->addPermanentWidget(rule);
    readerText_ = new ReaderLabel(status);
    readerText_->SetText(QStringLiteral("リーダー未接続"));
    status->addPermanentWidget(readerText_);
    layout->addWidget(status);

    connect(qobject_cast<QPushButton*>(Control(IDC_WRITE)), &QPushButton::clicked, this,
            &CSerialDlg::OnBnClickedWrite);
    connect(qobject_cast<QPushButton*>(Control(IDC_CHECK_UID)), &QPushButton::clicked, this,
            &CSerialDlg::OnBnClickedCheckUid);
    connect(qobject_cast<QPushButton*>(Control(IDOK)), &QPushButton::clicked, this, &CSerialDlg::OnBnClickedExit);
    connect(qobject_cast<QPushButton*>(Control(IDC_READ_TAG)), &QPushButton::clicked, this,
            &CSerialDlg::OnBnClickedReadTag);
    connect(qobject_cast<QCheckBox*>(Control(IDC_SEND_MAIL)), &QCheckBox::clicked, this,
            &CSerialDlg::OnBnClickedSendMail);
}

void CSerialDlg::BuildMenu() {
    QMenu* menu = nullptr;
    QString current;
    for (const MenuItemResource& item : MainMenu()) {
        if (!menu || current != Utf8(item.menu)) {
            current = Utf8(item.menu);
            menu = menuBar_->addMenu(current);
            menu->setSeparatorsCollapsible(false);  // the file menu begins with its separator
        }
        if (!item.text) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(Utf8(item.text));
        action->setData(item.command);
        action->setEnabled(item.enabled);
        menuActions_[item.command] = action;
        if (item.command == IDOK) connect(action, &QAction::triggered, this, &CSerialDlg::OnBnClickedExit);
        if (item.command == ID_APP_VERSION) connect(action, &QAction::triggered, this, &CSerialDlg::OnAppAbout);
        if (item.command == ID_CONNECT_READER)
            connect(action, &QAction::triggered, this, &CSerialDlg::OnConnectReader);
        if (item.command == ID_FAST_LINK) {
            action->setCheckable(true);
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
        for (int i = 0; i < 4; ++i) combo->insertItem(i, Utf8(c.items[static_cast<std::size_t>(i)]));
        combo->setCurrentIndex(c.selected);
    }
    core_.ResetForm();
    Control(IDC_URL)->setFocus();
    // Discovery is posted when the window is first shown (showEvent).
}

void CSerialDlg::SetMessageHandler(MessageHandler handler) { messageHandler_ = std::move(handler); }

QWidget* CSerialDlg::Control(int id) const {
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
}

QWidget* CSerialDlg::ControlAt(int order) const {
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
    if (messageHandler_) return messageHandler_(text, buttons);
    QMessageBox::StandardButtons standard = QMessageBox::Ok;
    if (buttons == Buttons::OkCancel) standard = QMessageBox::Ok | QMessageBox::Cancel;
    if (buttons == Buttons::RetryCancel) standard = QMessageBox::Retry | QMessageBox::Cancel;
    QMessageBox box(QMessageBox::Critical, Utf8(kMessageCaption), QString::fromStdString(text), standard, this);
    box.setTextFormat(Qt::PlainText);
    // The buttons in the operator's language: the no-reader prompt asks for
    // the 再試行 button by name.
    if (QAbstractButton* retry = box.button(QMessageBox::Retry)) retry->setText(QStringLiteral("再試行(&R)"));
    if (QAbstractButton* cancel = box.button(QMessageBox::Cancel)) cancel->setText(QStringLiteral("キャンセル"));
    // The operator answers with the normal pointer, even in the middle of a write.
    const bool waiting = waitDepth_ > 0;
    if (waiting) QApplication::setOverrideCursor(Qt::ArrowCursor);
    const int pressed = box.exec();
    if (waiting) QApplication::restoreOverrideCursor();
    switch (pressed) {
    case QMessageBox::Retry: return Answer::Retry;
    case QMessageBox::Cancel: return Answer::Cancel;
    default: return Answer::Ok;
    }
}

void CSerialDlg::BeginWaitCursor() {
    ++waitDepth_;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void CSerialDlg::EndWaitCursor() {
    if (waitDepth_ == 0) return;
    --waitDepth_;
    QApplication::restoreOverrideCursor();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

std::string CSerialDlg::GetControlText(int id) {
    QWidget* w = Control(id);
    QString text;
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        text = edit->text();
    } else if (auto* multi = qobject_cast<QPlainTextEdit*>(w)) {
        text = multi->toPlainText();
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
        edit->setCursorPosition(0);
    } else if (auto* multi = qobject_cast<QPlainTextEdit*>(w)) {
        value.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        multi->setPlainText(value);
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        combo->setEditText(value);
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        button->setText(value);
    }
}

int CSerialDlg::GetComboIndex(int id) {
    auto* combo = qobject_cast<QComboBox*>(Control(id));
    if (!combo || combo->property(kTypedProperty).toBool()) return -1;
    return combo->currentIndex();
}

int CSerialDlg::GetCheckState(int id) {
    auto* box = qobject_cast<QAbstractButton*>(Control(id));
    return box && box->isChecked() ? 1 : 0;
}

void CSerialDlg::EnableControl(int id, bool enable) {
    if (QWidget* w = Control(id)) w->setEnabled(enable);
}

void CSerialDlg::ReportProgress(ProgressKind kind, int done, int total) {
    NoteStopProgress(kind, done, total);
    total = std::max(total, 0);
    progress_->setRange(0, total);
    progress_->setValue(std::clamp(done, 0, total));
    progress_->show();
    switch (kind) {
    case ProgressKind::Scan: statusText_->setText(QStringLiteral("リーダーを探しています…")); break;
    case ProgressKind::Write: statusText_->setText(QStringLiteral("書き込み中…")); break;
    case ProgressKind::Dump: statusText_->setText(QStringLiteral("読み出し中…")); break;
    }
    // Paint, but leave the operator's input queued until the command has ended.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// ---- Commands ----

template <typename F>
auto CSerialDlg::RunCommand(F&& command) {
    struct Finish {
        CSerialDlg* dialog;
        ~Finish() { dialog->FinishCommand(); }
    };
    busy_ = true;
    Finish finish{this};
    return command();
}

void CSerialDlg::FinishCommand() {
    busy_ = false;
    progress_->hide();
    if (closePending_) {
        closePending_ = false;
        QTimer::singleShot(0, this, [this] { reject(); });
    }
}

void CSerialDlg::OnConnectMessage() {
    if (busy_) return;
    statusText_->clear();
    const bool found = RunCommand([this] { return core_.ConnectReader(); });
    if (!found) {
        // The operator gave up: the program ends with status 1.
        exitStatus_ = 1;
        core_.ClosePort();
        QDialog::done(QDialog::Rejected);
        return;
    }
    ShowReader();
    if (statusText_->text() == QStringLiteral("リーダーを探しています…")) statusText_->clear();
}

// Discovery on request: as at start, but Cancel keeps the dialog (and the
// form) open without a reader; the next command looks for it again.
void CSerialDlg::OnConnectReader() {
    if (busy_) return;
    statusText_->clear();
    RunCommand([this] { return core_.ConnectReader(); });
    ShowReader();
    if (statusText_->text() == QStringLiteral("リーダーを探しています…")) statusText_->clear();
}

void CSerialDlg::OnBnClickedWrite() {
    if (busy_) return;
    const WriteOutcome outcome = RunCommand([this] { return core_.OnBnClickedWrite(); });
    ShowWriteOutcome(outcome);
    ShowReader();  // the reader may have been found elsewhere, or lost
}

void CSerialDlg::OnBnClickedCheckUid() {
    if (busy_) return;
    RunCommand([this] { core_.OnBnClickedCheckUid(); });
    ShowReader();
}

void CSerialDlg::OnBnClickedReadTag() {
    if (busy_) return;
    RunCommand([this] { core_.OnBnClickedReadTag(); });
    statusText_->clear();
    ShowReader();
}

void CSerialDlg::OnBnClickedSendMail() { core_.OnBnClickedSendMail(); }

void CSerialDlg::OnBnClickedExit() {
    if (busy_) {
        closePending_ = true;
        return;
    }
    core_.ClosePort();
    accept();
}

void CSerialDlg::OnAppAbout() {
    CAboutDlg about(this);
    about.exec();
}

void CSerialDlg::ShowReader() {
    const int com = core_.ReaderComNumber();
    const QString device = QString::fromStdString(core_.ReaderDevice());
    if (core_.ReaderLost()) {
        readerText_->SetText(QStringLiteral("リーダー未接続"));
    } else if (com <= 0) {
        readerText_->SetText(QStringLiteral("リーダー接続済み"));
    } else if (device.isEmpty()) {
        readerText_->SetText(QStringLiteral("リーダー: COM%1").arg(com));
    } else {
        readerText_->SetReader(QStringLiteral("リーダー: COM%1 (").arg(com), device, QStringLiteral(")"));
    }
}

void CSerialDlg::ShowWriteOutcome(const WriteOutcome& outcome) {
    const QString time = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    switch (outcome.result) {
    case WriteOutcome::Result::Written:
        statusText_->setText(QStringLiteral("書き込みが完了しました　カードID %1　%2").arg(QString::fromStdString(FormatReroId(outcome.reroId)), time));
        break;
    case WriteOutcome::Result::Failed:
        statusText_->setText(QStringLiteral("書き込みに失敗しました（ブロック%1）　%2").arg(outcome.failedBlock).arg(time));
        break;
    case WriteOutcome::Result::Refused:
    case WriteOutcome::Result::Cancelled:
        statusText_->setText(QStringLiteral("書き込みは行われませんでした　%1").arg(time));
        break;
    }
}

// ---- Ways out ----

void CSerialDlg::reject() {
    if (busy_) {
        closePending_ = true;
        return;
    }
    core_.ClosePort();
    QDialog::reject();
}

void CSerialDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!discoveryPosted_) {
        discoveryPosted_ = true;
        QMetaObject::invokeMethod(this, &CSerialDlg::OnConnectMessage, Qt::QueuedConnection);
    }
}

void CSerialDlg::closeEvent(QCloseEvent* event) {
    if (busy_) {
        closePending_ = true;
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void CSerialDlg::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const auto mods = event->modifiers() & ~Qt::KeypadModifier;
    if (enter && mods == Qt::NoModifier) {
        // A focused push button takes Enter; anywhere else Enter is IDOK.
        if (auto* button = qobject_cast<QPushButton*>(focusWidget()); button && button->isEnabled()) {
            button->click();
        } else {
            OnBnClickedExit();
        }
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace ictag
