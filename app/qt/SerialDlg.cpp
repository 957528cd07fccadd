/*
 * Builds the main window from the resource tables and is the view through which model_ reads and
 * changes it. Signals of the widgets enter the model as OnCommand, OnFormChanged or SetComboTyped;
 * the view methods find their widgets by control ID in controls_ and by command in menuActions_.
 * The scan for the reader is started from the event loop after the first showEvent. During a
 * command HoldInput, PumpEvents and ReleaseInput work with eventFilter: the window goes on
 * painting while the operator's input to it is dropped.
 */
#include "app/qt/SerialDlg.h"

#include "app/common/DialogKeys.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <span>

#include "app/common/DialogResources.h"
#include "app/common/SettingsKeys.h"
#include "app/common/StartValues.h"
#include "app/common/TextFit.h"
#include "app/qt/AboutDlg.h"
#include "app/qt/CardContentDlg.h"
#include "app/qt/DialogUnits.h"
#include "app/qt/MainIcon.h"
#include "app/qt/MenuStyle.h"
#include "app/qt/ReaderLabel.h"
#include "platform/ControlIds.h"

namespace ictag {
namespace {

// A null text counts as an empty one, so a table row may leave its text out.
QString Utf8(const char* text) { return QString::fromUtf8(text ? text : ""); }

// Makes the widget for one row of the resource table; parent owns it. The kind picks the class and
// what only that class knows, and the style bits common to all kinds follow after the switch. A
// new ControlKind needs a case here, because the lines after the switch use w without a test.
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
            // Tab moves on to the next control instead of entering a tab character, so the tab
            // order set in BuildWindow does not end in this field.
            edit->setTabChangesFocus(true);
            w = edit;
            break;
        }
        case ControlKind::CheckBox:
            w = new QCheckBox(Utf8(r.text), parent);
            break;
        case ControlKind::ComboBox: {
            auto* combo = new QComboBox(parent);
            // ConnectControls uses the combo's lineEdit(), which exists only while the combo is
            // editable.
            combo->setEditable(true);
            combo->setInsertPolicy(QComboBox::NoInsert);  // Enter must not add the typed text as an item
            // Without a completer a typed text stays as it was typed, with nothing filled in from
            // the items.
            combo->setCompleter(nullptr);
            // The resource's height is that of the dropped-down list.
            place.setHeight(combo->sizeHint().height());
            w = combo;
            break;
        }
        case ControlKind::PushButton: {
            auto* button = new QPushButton(Utf8(r.text), parent);
            // Qt makes push buttons in a dialog auto-default, and Enter would then click one of
            // them; here keyPressEvent decides what Enter does.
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
    // NoFocus goes further than the tab order: a click does not give the control the focus either.
    if (r.style & kNoTabStop) w->setFocusPolicy(Qt::NoFocus);
    // Set after the switch, because a combo has replaced the height of its place there.
    w->setGeometry(place);
    w->setEnabled((r.style & kDisabled) == 0);
    if (r.style & kHidden) w->setHidden(true);
    return w;
}

// The rule of app/TextFit.h, on the widgets; sizeHint() is what a text needs.
void LayOutTexts(QWidget* form, std::span<const ControlResource> table, const std::vector<QWidget*>& widgets,
                 const BaseUnits& base) {
    // places, needs, widgets and laid run parallel to table: index i is the same control in each.
    // This holds because BuildWindow puts a widget into byOrder_ for every row, those without an
    // ID of their own included.
    std::vector<PixelRect> places(table.size());
    std::vector<int> needs(table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        const QRect g = widgets[i]->geometry();
        places[i] = {g.x(), g.y(), g.width(), g.height()};
        needs[i] = widgets[i]->sizeHint().width();
    }
    // The x of the last pixel a text may use. A form 400 pixels wide has the pixels 0 to 399; with
    // a margin of 10 the bound is 389.
    const int formRight = form->width() - 1 - DuToPixelsX(base, kRightMarginDu);
    const std::vector<TextPlace> laid = LayOutTexts(table, places, needs, DuToPixelsX(base, kTextMarginDu), formRight);
    for (std::size_t i = 0; i < table.size(); ++i) {
        // The rule is given all the controls, but only the texts take the place it returns; the
        // rest stay where the resource put them.
        if (!IsLaidOutText(table[i])) continue;
        const PixelRect& p = laid[i].place;
        widgets[i]->setGeometry(p.x, p.y, p.w, p.h);
        if (laid[i].centred) {
            auto* label = static_cast<QLabel*>(widgets[i]);
            // Only the vertical part is replaced, so a right-aligned label stays right-aligned.
            label->setAlignment((label->alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
        }
    }
}

}  // namespace
// The machine's serial devices are looked up afresh at every scan round, so
// that a reader plugged in before Retry is found.
CSerialDlg::CSerialDlg(QWidget* parent) : QDialog(parent), model_(*this, store_) { Init(); }

// The serial line, the ports and the clock come from the caller here; the window is built by the
// same Init. model_ receives *this while no widget exists yet, so its constructor must not use the
// view.
CSerialDlg::CSerialDlg(SerialLine& line, std::vector<std::string> ports, Clock* clock, QWidget* parent)
    : QDialog(parent), model_(*this, store_, line, std::move(ports), clock) {
    Init();
}

// The focus starts in the URL edit; discovery is posted when the window is
// first shown (showEvent).
void CSerialDlg::Init() {
    // The order matters: the view methods the model may call from OnInitDialog need the widgets
    // that BuildWindow makes.
    BuildWindow();
    model_.OnInitDialog();
    Control(IDC_URL)->setFocus();
}

// HoldInput puts the filter on the application object, which outlives the dialog, so a dialog
// destroyed while input is held takes it off here. Removing a filter that is not installed does
// nothing.
CSerialDlg::~CSerialDlg() { qApp->removeEventFilter(this); }

// Builds from top to bottom: menu bar, the form with the table's controls, the labels for budget,
// warning and outcome on the same form, then the two status rows. The signals of the controls are
// connected last, so that filling the widgets here does not reach the model as a change of the
// form.
void CSerialDlg::BuildWindow() {
    setWindowTitle(Utf8(kMainCaption));
    // Caption, close box and a modal frame; no minimise or maximise box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    // The window's system menu belongs to the window manager on X11, so the
    // about item of IDS_ABOUTBOX cannot be added to it; the menu bar has it.
    setWindowIcon(MainIcon());
    const QFont font = DialogFont();
    setFont(font);
    const BaseUnits base = BaseUnitsOf(font);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Ties the dialog to the size its layout asks for, so it cannot be resized by hand and follows
    // when the content of the layout changes its size.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    menuBar_ = new QMenuBar(this);
    layout->setMenuBar(menuBar_);
    BuildMenu();

    auto* form = new QWidget(this);
    form->setFixedSize(DuToPixelsX(base, kMainWidthDu), DuToPixelsY(base, kMainHeightDu));
    layout->addWidget(form);

    // The tab order follows the table: each control that takes the focus by Tab is chained behind
    // the last such one. Rows A, B without a tab stop, and C give A, then C.
    QWidget* previousTabStop = nullptr;
    for (const ControlResource& r : MainDialogControls()) {
        QWidget* w = MakeControl(r, form, base);
        // byOrder_ takes every row, so that its index is the table's, which LayOutTexts and
        // ControlAt rely on. controls_ leaves out IDC_STATIC, an ID that names no single control
        // and cannot serve as a key.
        byOrder_.push_back(w);
        if (r.id == IDC_STATIC) continue;
        controls_[r.id] = w;
        if (r.style & kNoTabStop) continue;
        if (previousTabStop) QWidget::setTabOrder(previousTabStop, w);
        previousTabStop = w;
    }
    LayOutTexts(form, MainDialogControls(), byOrder_, base);
    // The items go in while no signal is connected, so an index that changes through the filling
    // does not count as a choice of the operator.
    for (const ComboStart& c : ComboStarts()) {
        auto* combo = qobject_cast<QComboBox*>(Control(c.id));
        for (std::size_t i = 0; i < c.items.size(); ++i) combo->insertItem(static_cast<int>(i), Utf8(c.items[i]));
    }

    // The whole row is kept beside the label, because SetBudget divides it anew between budget and
    // warning at each call.
    budgetRow_ = DuToPixels(base, kBudgetPlace);
    budget_ = new QLabel(form);
    budget_->setObjectName(QStringLiteral("budget"));
    budget_->setTextFormat(Qt::PlainText);
    budget_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    budget_->setGeometry(budgetRow_);
    warning_ = new QLabel(form);
    warning_->setObjectName(QStringLiteral("keywordWarning"));
    warning_->setTextFormat(Qt::PlainText);
    warning_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    warning_->hide();
    outcome_ = new QLabel(form);
    outcome_->setObjectName(QStringLiteral("runOutcome"));
    outcome_->setTextFormat(Qt::PlainText);
    outcome_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The dialog's font is set in pixels (its point size is then -1).
    QFont large = outcome_->font();
    if (large.pixelSize() > 0) {
        // The added 50 rounds to the nearest pixel. With a font of 11 pixels and 150 percent,
        // (1650 + 50) / 100 gives 17, where plain division would give 16.
        large.setPixelSize((large.pixelSize() * kRunOutcomeFontPercent + 50) / 100);
    } else {
        large.setPointSizeF(large.pointSizeF() * kRunOutcomeFontPercent / 100.0);
    }
    large.setBold(true);
    outcome_->setFont(large);
    outcome_->setGeometry(DuToPixels(base, kRunOutcomePlace));
    outcome_->hide();

    // The status line's two rows (LayOutStatusLine): the state or outcome of
    // the last command and a command's progress; the counter of cards
    // written and the reader.
    auto* status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    status->setFixedWidth(form->width());  // long texts never widen the dialog
    statusText_ = new QLabel(status);
    statusText_->setTextFormat(Qt::PlainText);
    // The stretch gives the text all of the row that the progress bar leaves, and the whole row
    // while the bar is hidden.
    status->addWidget(statusText_, 1);
    progress_ = new QProgressBar(status);
    progress_->setFormat(QStringLiteral("%v / %m"));
    progress_->setFixedWidth(DuToPixelsX(base, kProgressWidthDu));
    progress_->hide();
    status->addPermanentWidget(progress_);
    layout->addWidget(status);
    status2_ = new QStatusBar(this);
    status2_->setSizeGripEnabled(false);
    status2_->setFixedWidth(form->width());
    // How many cards were written since start, and the last of them.
    counterText_ = new QLabel(status2_);
    counterText_->setTextFormat(Qt::PlainText);
    counterText_->hide();
    status2_->addWidget(counterText_);
    // A rule keeps the counter's card ID from reading as part of the reader's text.
    counterRule_ = new QFrame(status2_);
    counterRule_->setFrameShape(QFrame::VLine);
    counterRule_->setFrameShadow(QFrame::Sunken);
    counterRule_->hide();
    status2_->addPermanentWidget(counterRule_);
    readerText_ = new ReaderLabel(status2_);
    readerText_->SetText(Utf8(kNoReaderStatus));
    status2_->addPermanentWidget(readerText_);
    layout->addWidget(status2_);
    // Gives the reader its fixed width before the window is shown; the counter is still hidden and
    // takes none.
    LayoutStatusLine();

    Control(IDC_WRITE)->setToolTip(Utf8(kWriteToolTip));
    ConnectControls();
}

// Goes through the flat table once. A menu is opened whenever a row's menu name differs from that
// of the row before, so the rows of one menu must stand together. Each action is also stored under
// its command, for EnableMenuItem and CheckMenuItem to find.
void CSerialDlg::BuildMenu() {
    QMenu* menu = nullptr;
    QString current;
    for (const MenuItemResource& item : MainMenu()) {
        if (!menu || current != Utf8(item.menu)) {
            current = Utf8(item.menu);
            menu = menuBar_->addMenu(current);
            menu->setSeparatorsCollapsible(false);  // the file menu begins with its separator
            menu->setStyle(MenuStyle::Shared());
        }
        // The row's menu has been opened above already, so a separator may be the first row of a
        // menu.
        if (!item.text) {
            menu->addSeparator();
            continue;
        }
        QMenu* into = menu;
        if (item.submenu) {
            // A submenu is made at the first row that names it and stands at that row's place in
            // the menu; later rows with the same name are added to it.
            if (!submenus_.count(item.submenu)) {
                QMenu* sub = menu->addMenu(Utf8(item.submenu));
                sub->setStyle(MenuStyle::Shared());
                submenus_[item.submenu] = sub;
            }
            into = submenus_[item.submenu];
        }
        QAction* action = into->addAction(Utf8(item.text));
        action->setData(item.command);
        action->setEnabled(item.enabled);
        action->setCheckable(item.checkable);
        menuActions_[item.command] = action;
        // The command is copied into the lambda, which keeps no reference to the row. Qt does not
        // send triggered for setChecked, so CheckMenuItem does not run the command it marks.
        connect(action, &QAction::triggered, this, [this, command = item.command] { model_.OnCommand(command); });
    }
}

// Every push button and checkbox goes to the model as a command (one that is
// only a value of the form, as 初期化カードの作成, is none); every change of
// the form's texts and selections counts the budget again.
void CSerialDlg::ConnectControls() {
    for (const ControlResource& r : MainDialogControls()) {
        if (r.kind != ControlKind::PushButton && r.kind != ControlKind::CheckBox) continue;
        // clicked comes from a click and not from setChecked, so a box the model sets through
        // SetChecked does not come back to it as a command.
        connect(qobject_cast<QAbstractButton*>(Control(r.id)), &QAbstractButton::clicked, this,
                [this, id = r.id] { model_.OnCommand(id); });
    }
    for (const FormKey& k : kLastFormTextKeys) {
        QWidget* w = Control(k.id);
        if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            // textChanged follows setText as well as typing, so a field filled by the model also
            // has the budget counted again.
            connect(edit, &QLineEdit::textChanged, this, [this] { model_.OnFormChanged(); });
        } else if (auto* multi = qobject_cast<QPlainTextEdit*>(w)) {
            connect(multi, &QPlainTextEdit::textChanged, this, [this] { model_.OnFormChanged(); });
        }
    }
    for (const FormKey& k : kLastFormComboKeys) {
        auto* combo = qobject_cast<QComboBox*>(Control(k.id));
        // Text the operator types leaves the combo without a selection, as
        // on Windows, until an item is picked from the list again.
        connect(combo->lineEdit(), &QLineEdit::textEdited, this, [this, id = k.id] { model_.SetComboTyped(id, true); });
        // activated is sent even when the operator picks the item that is current already.
        // currentIndexChanged says nothing in that case, and without this line the combo would go
        // on counting as typed.
        connect(combo, &QComboBox::activated, this, [this, id = k.id] { model_.SetComboTyped(id, false); });
        connect(combo, &QComboBox::currentIndexChanged, this, [this, id = k.id] {
            // The mark is cleared before the form is evaluated, so that OnFormChanged finds the
            // combo as a selection and not as typed text.
            model_.SetComboTyped(id, false);
            model_.OnFormChanged();
        });
        // This covers the typed text itself; the connection to textEdited sets the mark but does
        // not have the budget counted.
        connect(combo, &QComboBox::editTextChanged, this, [this] { model_.OnFormChanged(); });
    }
}

// Returns null for an ID that is not in the table, and for IDC_STATIC, which BuildWindow does not
// store.
QWidget* CSerialDlg::Control(int id) const {
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
}

// order counts the rows of the table from 1: 1 is byOrder_[0]. 0, a negative order and one beyond
// the last row give null.
QWidget* CSerialDlg::ControlAt(int order) const {
    if (order < 1 || order > static_cast<int>(byOrder_.size())) return nullptr;
    return byOrder_[static_cast<std::size_t>(order - 1)];
}

QAction* CSerialDlg::MenuAction(int command) const {
    auto it = menuActions_.find(command);
    return it == menuActions_.end() ? nullptr : it->second;
}

QString CSerialDlg::StatusText() const { return statusText_->text(); }
// The whole text, even while the label shows the device shortened.
QString CSerialDlg::ReaderText() const { return readerText_->FullText(); }

// ---- DialogView: the controls ----

std::string CSerialDlg::ControlText(int id) {
    // The first class that matches supplies the text. qobject_cast takes a null pointer, so an
    // unknown ID falls through every branch and gives an empty string, as does a widget of another
    // class, such as a label.
    QWidget* w = Control(id);
    QString text;
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        text = edit->text();
    } else if (auto* multi = qobject_cast<QPlainTextEdit*>(w)) {
        text = multi->toPlainText();
        // The model gets lines ended as on Windows: "a\nb" in the widget is read as "a\r\nb".
        // SetControlText turns the ends back, so a text that is read and set again stays the same.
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
        // setText leaves the cursor at the end; at 0 a text longer than the field shows its
        // beginning.
        edit->setCursorPosition(0);
    } else if (auto* multi = qobject_cast<QPlainTextEdit*>(w)) {
        value.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        multi->setPlainText(value);
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        // Changes the text in the edit line and leaves the current index alone; SetComboState is
        // the way to select an item.
        combo->setEditText(value);
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        button->setText(value);
    }
}

int CSerialDlg::ComboSelection(int id) {
    auto* combo = qobject_cast<QComboBox*>(Control(id));
    // -1 means that nothing is selected or that the ID is no combo. Typing alone does not move the
    // index, which is why ConnectControls reports typed text to the model separately.
    return combo ? combo->currentIndex() : -1;
}

void CSerialDlg::SetComboState(int id, int index, const std::string& text) {
    auto* combo = qobject_cast<QComboBox*>(Control(id));
    // An index of 0 or more selects that item and leaves text unused; a negative one writes text
    // into the edit line and does not touch the index. The ID must be that of a combo, as the
    // pointer is not tested.
    if (index >= 0) {
        // When this changes the index, currentIndexChanged runs at once, still inside this call:
        // the model is told that the combo is no longer typed and OnFormChanged follows.
        combo->setCurrentIndex(index);
        // Puts the item's own text into the edit line also when the index was current already and
        // something else had been typed over it.
        combo->setEditText(combo->itemText(index));
    } else {
        combo->setEditText(QString::fromStdString(text));
    }
}

bool CSerialDlg::Checked(int id) {
    auto* box = qobject_cast<QAbstractButton*>(Control(id));
    // An ID that is no button or checkbox counts as not checked.
    return box && box->isChecked();
}

void CSerialDlg::SetChecked(int id, bool checked) {
    if (auto* box = qobject_cast<QAbstractButton*>(Control(id))) box->setChecked(checked);
}

bool CSerialDlg::ControlEnabled(int id) {
    QWidget* w = Control(id);
    // An unknown ID counts as disabled. isEnabled() is also false while a parent of the control is
    // disabled.
    return w && w->isEnabled();
}

void CSerialDlg::EnableControl(int id, bool enable) {
    if (QWidget* w = Control(id)) w->setEnabled(enable);
}

void CSerialDlg::EnableMenuItem(int command, bool enable) {
    if (QAction* action = MenuAction(command)) action->setEnabled(enable);
}

void CSerialDlg::CheckMenuItem(int command, bool checked) {
    if (QAction* action = MenuAction(command)) action->setChecked(checked);
}

// ---- DialogView: the status line and the budget ----

void CSerialDlg::SetStatusText(const std::string& text) { statusText_->setText(QString::fromStdString(text)); }

// The widths of the parts by the rule both dialogs share: the counter's
// whole, the reader's what its row leaves it (ReaderLabel shortens its
// device); the outcome takes its row but the progress bar.
void CSerialDlg::LayoutStatusLine() {
    // There is nothing to divide before BuildWindow has made the second row.
    if (!status2_) return;
    const QFontMetrics metrics(counterText_->font());
    // Qt can report a negative spacing where no single value holds; it counts as 0, since
    // otherwise the subtraction below would add room.
    const int spacing = std::max(status2_->layout()->spacing(), 0);
    const QMargins margins = status2_->layout()->contentsMargins();
    // The row's width less what its layout keeps between and around the
    // parts (the rule between the counter and the reader among them).
    const int counterWidth = metrics.horizontalAdvance(counterText_->text()) + 2;
    StatusLineNeeds needs;
    // A row of 400 pixels with margins of 2 on each side, a spacing of 6 and a rule 3 wide leaves
    // 400 - 4 - 36 - 3 = 357 for the counter and the reader. The rule's width is taken off even
    // while the rule is hidden.
    needs.width = status2_->width() - margins.left() - margins.right() - 6 * spacing - counterRule_->sizeHint().width();
    // isVisible() would be false for every child until the dialog is on the screen; isVisibleTo
    // tells whether the counter will show once the dialog does.
    needs.counter = counterText_->isVisibleTo(this) ? counterWidth : 0;
    needs.reader = readerText_->sizeHint().width();
    needs.readerLeast = readerText_->minimumSizeHint().width();
    const StatusLinePlaces places = LayOutStatusLine(needs);
    if (needs.counter > 0) counterText_->setFixedWidth(places.counter);
    // The fixed width is what makes ReaderLabel shorten its device: it fits its text to the width
    // it has when it paints.
    readerText_->setFixedWidth(places.reader);
}

// The bar shows its figures itself ("%v / %m").
void CSerialDlg::ShowProgress(const std::string& text, int done, int total) {
    // The range is set before the value, because QProgressBar ignores a value outside its range:
    // going from 3 of 10 to 12 of 20, the 12 would be lost if it came first. A total of 0 makes Qt
    // show a busy bar without figures.
    progress_->setRange(0, total);
    progress_->setValue(done);
    progress_->show();
    statusText_->setText(QString::fromStdString(text));
}

// The text set by ShowProgress stays until the next text replaces it.
void CSerialDlg::HideProgress() { progress_->hide(); }

void CSerialDlg::SetCounterText(const std::string& text) {
    counterText_->setText(QString::fromStdString(text));
    // An empty text hides the counter and its rule together. The layout is computed last, since it
    // asks whether the counter shows and how wide its text is.
    counterText_->setVisible(!text.empty());
    counterRule_->setVisible(!text.empty());
    LayoutStatusLine();
}

void CSerialDlg::SetReaderStatus(const ReaderStatus& reader) {
    // Without a device there is nothing that could be shortened, so the whole text goes in as one
    // piece.
    if (reader.device.empty()) {
        readerText_->SetText(QString::fromStdString(reader.Whole()));
    } else {
        readerText_->SetReader(QString::fromStdString(reader.head), QString::fromStdString(reader.device),
                               QString::fromStdString(reader.tail));
    }
    // The new text has another size hint, from which the reader's width must be worked out again.
    LayoutStatusLine();
}

// The budget takes the width its text needs at the row's right; the
// warnings get what is left, cut with an ellipsis. The fields that break a
// rule get the error colour behind their text.
void CSerialDlg::SetBudget(const BudgetView& budget) {
    budget_->setText(QString::fromStdString(budget.text));
    budget_->setToolTip(QString::fromStdString(budget.tip));
    QPalette palette = budget_->palette();
    // The colour is set at each call, so a budget that no longer fails gets the dialog's normal
    // text colour back.
    palette.setColor(QPalette::WindowText,
                     budget.fails ? QColor::fromRgb(kBudgetFailingRgb) : this->palette().color(QPalette::WindowText));
    budget_->setPalette(palette);
    // A budget text wider than the row is held to the row; the warning's width then comes out as
    // 0.
    const int budgetWidth = std::min(budget_->sizeHint().width(), budgetRow_.width());
    // right() is the last pixel of the row, so 1 is added to reach its end. A row of 300 pixels
    // from x = 10 has its right at 309; a budget of 80 pixels starts at 310 - 80 = 230.
    budget_->setGeometry(budgetRow_.right() + 1 - budgetWidth, budgetRow_.y(), budgetWidth, budgetRow_.height());
    const QString warning = QString::fromStdString(budget.warning);
    // One average character stays free between the two texts. In a row of 300 with a budget of 80
    // and a character of 6 pixels the warning gets 214; the lower bound of 0 keeps the width from
    // going negative.
    const int warningWidth = std::max(0, budgetRow_.width() - budgetWidth - budget_->fontMetrics().averageCharWidth());
    warning_->setGeometry(budgetRow_.x(), budgetRow_.y(), warningWidth, budgetRow_.height());
    warning_->setText(warning_->fontMetrics().elidedText(warning, Qt::ElideRight, warningWidth));
    // The tooltip takes the uncut text, as the label may hold only its beginning.
    warning_->setToolTip(warning);
    warning_->setVisible(!warning.isEmpty());
    // All the text fields are gone through at each call, since a field marked by an earlier budget
    // must lose its mark once it is no longer in the list.
    for (const FormKey& k : kLastFormTextKeys) {
        QWidget* field = Control(k.id);
        const bool marked = std::find(budget.marked.begin(), budget.marked.end(), k.id) != budget.marked.end();
        if (!marked) {
            field->setPalette(QPalette());  // the dialog's, as before
            continue;
        }
        QPalette fieldPalette = field->palette();
        // Both groups are set, so the mark stays visible when another window becomes active. The
        // Disabled group keeps its colour.
        fieldPalette.setColor(QPalette::Active, QPalette::Base, QColor::fromRgb(kBreakingFieldRgb));
        fieldPalette.setColor(QPalette::Inactive, QPalette::Base, QColor::fromRgb(kBreakingFieldRgb));
        field->setPalette(fieldPalette);
    }
}

// ---- DialogView: boxes ----

Answer CSerialDlg::ShowMessageBox(const std::string& text, Buttons buttons) {
    // OK alone is the fallback for a value of buttons that neither test below matches.
    QMessageBox::StandardButtons standard = QMessageBox::Ok;
    if (buttons == Buttons::OkCancel) standard = QMessageBox::Ok | QMessageBox::Cancel;
    if (buttons == Buttons::RetryCancel) standard = QMessageBox::Retry | QMessageBox::Cancel;
    QMessageBox box(QMessageBox::Critical, Utf8(kMessageCaption), QString::fromStdString(text), standard, this);
    box.setTextFormat(Qt::PlainText);
    // The buttons in the operator's language.
    if (QAbstractButton* retry = box.button(QMessageBox::Retry)) retry->setText(Utf8(kRetryButtonText));
    if (QAbstractButton* cancel = box.button(QMessageBox::Cancel)) cancel->setText(Utf8(kCancelButtonText));
    // The operator answers with the normal pointer, even in the middle of a write.
    if (waiting_) QApplication::setOverrideCursor(Qt::ArrowCursor);
    const int pressed = box.exec();
    // Qt keeps override cursors on a stack, so this takes off only the arrow and the wait cursor
    // shows again. Both tests of waiting_ must give the same result: the stack loses its balance
    // if SetWaitCursor is called while the box is open.
    if (waiting_) QApplication::restoreOverrideCursor();
    // Escape counts as Cancel where the box has that button. A box with OK alone ends in the
    // default case, whichever way it is closed.
    switch (pressed) {
        case QMessageBox::Retry:
            return Answer::Retry;
        case QMessageBox::Cancel:
            return Answer::Cancel;
        default:
            return Answer::Ok;
    }
}

bool CSerialDlg::AskQuestion(const std::string& question) {
    QMessageBox box(QMessageBox::Question, Utf8(kMainCaption), QString::fromStdString(question),
                    QMessageBox::Ok | QMessageBox::Cancel, this);
    box.setTextFormat(Qt::PlainText);
    box.button(QMessageBox::Cancel)->setText(Utf8(kCancelButtonText));
    // Cancel is the default and the escape button, so a stray Enter, Escape or the close box all
    // count as a no.
    box.setDefaultButton(QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}

bool CSerialDlg::ShowCardContent(const std::string& text, bool canLoad) {
    CCardContentDlg box(text, canLoad, this);
    // The button that ends the box with this result exists only with canLoad, so without it the
    // answer is false.
    return box.exec() == CCardContentDlg::kLoadIntoForm;
}

ResumeAnswer CSerialDlg::AskResume(const std::string& question, int startRow, int rows) {
    QDialog box(this);
    box.setWindowTitle(Utf8(kResumeCaption));
    auto* text = new QLabel(QString::fromStdString(question), &box);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    // Half the length of the question on one line, plus 40 pixels: a question of 600 pixels gets a
    // minimum of 340 and wraps to about two lines instead of making a very wide box.
    text->setMinimumWidth(QFontMetrics(text->font()).horizontalAdvance(QString::fromStdString(question)) / 2 + 40);
    auto* row = new QSpinBox(&box);
    // Rows count from 1. The range must come before the value: a new spin box ends at 99, so a
    // start row of 150 set first would become 99. A start row outside 1 to rows is brought to the
    // nearer end.
    row->setRange(1, rows);
    row->setValue(startRow);
    auto* rowLine = new QHBoxLayout;
    auto* rowLabel = new QLabel(Utf8(kResumeStartRowText), &box);
    rowLabel->setBuddy(row);
    rowLine->addWidget(rowLabel);
    rowLine->addWidget(row);
    rowLine->addStretch();
    auto* buttons = new QDialogButtonBox(&box);
    QPushButton* resume = buttons->addButton(Utf8(kResumeContinueText), QDialogButtonBox::AcceptRole);
    // A button with ActionRole sends neither accepted nor rejected, so it needs a connection of
    // its own to end the box.
    QPushButton* fromStart = buttons->addButton(Utf8(kResumeFromStartText), QDialogButtonBox::ActionRole);
    buttons->addButton(Utf8(kCancelButtonText), QDialogButtonBox::RejectRole);
    resume->setDefault(true);
    // QDialog uses 0 for Rejected and 1 for Accepted, so 2 stands apart from both.
    constexpr int kFromStart = 2;
    connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);
    connect(fromStart, &QPushButton::clicked, &box, [&box] { box.done(kFromStart); });
    auto* layout = new QVBoxLayout(&box);
    layout->addWidget(text);
    layout->addLayout(rowLine);
    layout->addWidget(buttons);
    const int result = box.exec();
    if (result == QDialog::Accepted) return {ResumeAnswer::Choice::Continue, row->value()};
    // Starting over means row 1, whatever the spin box shows.
    if (result == kFromStart) return {ResumeAnswer::Choice::FromStart, 1};
    // Cancel, Escape and the close box give the default value of the answer.
    return {};
}

// Returns the index of the chosen entry in choices, or -1 when the operator cancels. An empty list
// gives -1 even with OK, because a combo without items has no current index.
int CSerialDlg::AskChoice(const std::string& caption, const std::string& question,
                          const std::vector<std::string>& choices) {
    QDialog box(this);
    box.setWindowTitle(QString::fromStdString(caption));
    auto* text = new QLabel(QString::fromStdString(question), &box);
    text->setTextFormat(Qt::PlainText);
    auto* combo = new QComboBox(&box);
    for (const std::string& choice : choices) combo->addItem(QString::fromStdString(choice));
    text->setBuddy(combo);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &box);
    buttons->button(QDialogButtonBox::Cancel)->setText(Utf8(kCancelButtonText));
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);
    auto* layout = new QVBoxLayout(&box);
    layout->addWidget(text);
    layout->addWidget(combo);
    layout->addWidget(buttons);
    return box.exec() == QDialog::Accepted ? combo->currentIndex() : -1;
}

void CSerialDlg::ShowCardHistory(const std::string& text) {
    // Without canLoad the box has just its close button, so there is no result to pass on.
    CCardContentDlg box(text, false, this, kCardHistoryCaption);
    box.exec();
}

void CSerialDlg::ShowAbout() {
    CAboutDlg about(this);
    about.exec();
}

void CSerialDlg::SetRunOutcome(const RunOutcomeView& outcome) {
    const QString text = QString::fromStdString(outcome.text);
    // 150 % of the dialog's font, smaller only as far as the whole text needs.
    QFont large = outcome_->font();
    const int least = font().pixelSize(), full = (least * kRunOutcomeFontPercent + 50) / 100;
    // The label may still have the reduced font of the last outcome, so the full size is set again
    // before the new text is measured. Otherwise one long outcome would make the later ones small
    // too.
    large.setPixelSize(full);
    // The text's width is taken at the full size, and 2 pixels of the label's width are held back
    // from it.
    const int pixels = LargeLineFontPixels(full, least, QFontMetrics(large).horizontalAdvance(text),
                                           outcome_->width() - 2);
    large.setPixelSize(pixels);
    outcome_->setFont(large);
    outcome_->setText(text);
    QPalette palette = outcome_->palette();
    unsigned rgb = 0;
    // RunOutcomeRgb tells whether the tone has a colour and fills rgb; as the condition it runs
    // before rgb is read. A tone without one gets the dialog's text colour, which also replaces
    // the colour of an earlier outcome.
    palette.setColor(QPalette::WindowText, RunOutcomeRgb(outcome.tone, rgb)
                                               ? QColor::fromRgb(rgb)
                                               : this->palette().color(QPalette::WindowText));
    outcome_->setPalette(palette);
    outcome_->setVisible(!outcome.text.empty());
}

void CSerialDlg::Beep() {
    // Counts the calls, whether or not the platform makes a sound.
    ++beeps_;
    QApplication::beep();
}

// Qt's own chooser, whose words are set here in the dialog's language
// (the system's chooser would speak the system's).
std::string CSerialDlg::ChooseRecordsFile(const std::string& folder) {
    QFileDialog chooser(this, Utf8(kRecordsCaption), QString::fromStdString(folder),
                        QStringLiteral("CSV (*.csv *.txt);;すべてのファイル (*)"));
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    chooser.setFileMode(QFileDialog::ExistingFile);
    chooser.setAcceptMode(QFileDialog::AcceptOpen);
    chooser.setLabelText(QFileDialog::LookIn, QStringLiteral("場所:"));
    chooser.setLabelText(QFileDialog::FileName, QStringLiteral("ファイル名:"));
    chooser.setLabelText(QFileDialog::FileType, QStringLiteral("ファイルの種類:"));
    chooser.setLabelText(QFileDialog::Accept, QStringLiteral("開く"));
    chooser.setLabelText(QFileDialog::Reject, Utf8(kCancelButtonText));
    // An empty path tells the caller that no file was chosen.
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return {};
    return chooser.selectedFiles().first().toStdString();
}

bool CSerialDlg::AskToStart(const std::string& text) {
    QMessageBox box(QMessageBox::Question, Utf8(kRecordsPreviewCaption), QString::fromStdString(text),
                    QMessageBox::NoButton, this);
    box.setTextFormat(Qt::PlainText);
    QPushButton* start = box.addButton(Utf8(kStartWritingButtonText), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(Utf8(kCancelButtonText), QMessageBox::RejectRole);
    // Enter and Escape both cancel, so the writing starts only when the operator goes to the start
    // button.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    // The start button is not one of QMessageBox's standard buttons, so the pressed button itself
    // is compared and not the result of exec().
    return box.clickedButton() == start;
}

bool CSerialDlg::OpenFolder(const std::string& path) {
    // fromLocalFile takes characters such as # and % as part of the path, where parsing it as a
    // URL would give them a meaning. The result tells whether the request was passed on, not
    // whether a window opened.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

// ---- DialogView: while the core works ----

void CSerialDlg::HoldInput(int stopButton) {
    // Call this before the command's buttons are disabled: a widget that is disabled loses the
    // focus, and the button to return to could no longer be found below. ReleaseInput is the
    // counterpart.
    holding_ = true;
    // 0 means that no button stays usable during the command.
    stopButton_ = stopButton != 0 ? Control(stopButton) : nullptr;
    // Clicks and keys go to the child widgets and not to the dialog, so the filter is set on the
    // application, where it sees them all.
    qApp->installEventFilter(this);
    // A command button that has the focus gets it back afterwards.
    focusBeforeCommand_ = nullptr;
    for (int id : kCommandButtons) {
        // Each ID in kCommandButtons must belong to a control of the table, as the pointer is used
        // without a test.
        if (Control(id)->hasFocus()) focusBeforeCommand_ = Control(id);
    }
}

void CSerialDlg::ReleaseInput() {
    // What arrived since the last pump is dropped too, not replayed.
    QCoreApplication::processEvents();
    // Cleared after the pump above and not before: while holding_ is true, eventFilter drops what
    // is still queued. The other way round, a click made during the last wait would reach its
    // button and start a second command.
    holding_ = false;
    stopButton_ = nullptr;
    qApp->removeEventFilter(this);
    // A disabled widget cannot take the focus, so the button must be enabled again before this
    // call; if it is not, the focus stays where it is.
    if (focusBeforeCommand_ && focusBeforeCommand_->isEnabled()) focusBeforeCommand_->setFocus();
    focusBeforeCommand_ = nullptr;
}

// Calls must come in pairs: true pushes a cursor on Qt's stack and false pops one. waiting_ lets
// ShowMessageBox know that it has to lay an arrow over the wait cursor.
void CSerialDlg::SetWaitCursor(bool waiting) {
    waiting_ = waiting;
    if (waiting) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        QApplication::restoreOverrideCursor();
    }
}

// What the operator clicks or types meanwhile reaches eventFilter, which
// drops it; a wait leaves input queued for the next pump to drop.
void CSerialDlg::PumpEvents(unsigned ms) {
    // 0 handles what is pending and returns without waiting. This pass takes in the operator's
    // input, so it is here that eventFilter gets to drop what a wait has left in the queue.
    if (ms == 0) {
        QCoreApplication::processEvents();
        return;
    }
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    // Qt's default timer may be off by some 5 percent to save wake-ups; a precise one keeps to the
    // millisecond as far as the system can.
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(static_cast<int>(ms));
    // A loop of its own, left when the timer fires. Painting and other timers go on meanwhile, so
    // code called from them can run in the middle of a command.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

// repaint() draws before it returns, where update() would wait for the event loop, which a running
// command may not reach for some time.
void CSerialDlg::PaintNow() { repaint(); }

// ---- DialogView: ways out ----

void CSerialDlg::EndDialog(int result) { QDialog::done(result == IDOK ? QDialog::Accepted : QDialog::Rejected); }

void CSerialDlg::PostClose() {
    // Runs from the event loop once the present call has returned, so the model is not closed from
    // within one of its own methods. With this as the context, the call is dropped if the dialog
    // is destroyed first.
    QTimer::singleShot(0, this, [this] { model_.OnClose(IDCANCEL); });
}

void CSerialDlg::Warn(const std::string& text) { std::fprintf(stderr, "ictag-dirora: %s\n", text.c_str()); }

// ---- Events ----

void CSerialDlg::reject() { model_.OnClose(IDCANCEL); }

void CSerialDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A window that is hidden and shown again gets another showEvent; the flag keeps the scan from
    // being posted twice.
    if (!discoveryPosted_) {
        discoveryPosted_ = true;
        // Queued, so that the scan starts from the event loop and not inside the handling of this
        // event.
        QMetaObject::invokeMethod(
            this, [this] { model_.OnConnectMessage(); }, Qt::QueuedConnection);
    }
}

// The close box: the model ends the dialog, now or after the command.
void CSerialDlg::closeEvent(QCloseEvent* event) {
    // Refusing the event keeps Qt from closing the window by itself; it goes when the model calls
    // EndDialog.
    event->ignore();
    model_.OnClose(IDCANCEL);
}

void CSerialDlg::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The Enter key of the keypad carries KeypadModifier. Without masking it out, that key would
    // count as Enter with a further modifier.
    const auto mods = event->modifiers() & ~Qt::KeypadModifier;
    // Null when nothing has the focus or something other than a push button has it.
    auto* button = qobject_cast<QPushButton*>(focusWidget());
    // The arguments are: is it Enter, is Ctrl held, is another modifier held, and is the focus on
    // an enabled button. Ctrl+Shift+Enter sets the second and the third.
    switch (EnterKeyAction(enter, (mods & Qt::ControlModifier) != 0, (mods & ~Qt::ControlModifier) != 0,
                           button && button->isEnabled())) {
        case EnterAction::Write:
            qobject_cast<QPushButton*>(Control(kCtrlEnterCommand))->click();  // does nothing while it is disabled
            break;
        case EnterAction::ClickFocused:
            // Relies on EnterKeyAction giving ClickFocused only when its last argument is true;
            // otherwise button may be null.
            button->click();
            break;
        case EnterAction::Nothing:
            break;
        case EnterAction::PassOn:
            // QDialog turns Escape into reject(), which this class sends to the model like the
            // close box. The return leaves the event's accepted state as QDialog set it.
            QDialog::keyPressEvent(event);
            return;
    }
    // Enter is taken even when it does nothing, so that it goes no further.
    event->accept();
}

// While input is held, the operator's clicks and keys on this window are
// dropped, never queued for afterwards: a second click on 書き込み must not
// write the card again. Escape asks for the close that follows the command,
// as the close box does. Message boxes are windows of their own and take
// their input.
bool CSerialDlg::eventFilter(QObject* watched, QEvent* event) {
    // The filter sees the events of the whole application. Those that are not input, such as
    // painting and timers, leave by the default case at once, so the window stays alive during a
    // command.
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
    // Input passes when none is held, or when it is for another window. An object that is no
    // widget passes too: Qt brings the same click to the native window's object first and then to
    // the widget, where it is dropped.
    if (!holding_ || !widget || widget->window() != this) return QDialog::eventFilter(watched, event);
    // A run's 停止 takes its clicks, and Space while it has the focus.
    const bool mouse = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease;
    // The type is tested before the cast, since only a key event may be read as a QKeyEvent.
    const bool space = (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
                       static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space;
    // Press and release must both get through, because a button sends clicked at the release.
    if (stopButton_ && watched == stopButton_ && (mouse || space)) return QDialog::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        model_.OnClose(IDCANCEL);
    }
    // Taken as the focus widget's own key, so that no shortcut fires either.
    if (event->type() == QEvent::ShortcutOverride) event->accept();
    // True ends the event here, before the widget sees it.
    return true;
}

}  // namespace ictag
