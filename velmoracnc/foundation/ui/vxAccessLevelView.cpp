/*
 * Builds a frameless modal dialog from four password panels, one per edit mode, stacked in one
 * layout with an optional numeric keypad below. The mode and the manager have to be set before the
 * dialog is shown, because showEvent picks the panel from them, sizes and centres the window and
 * refreshes the OK buttons. Each text change runs UpdateButtons again, and OkClicked hands the
 * entered text to the manager and closes the dialog. FPanels is indexed by the mode's enum value,
 * so panels and enum have to stay in step.
 */
#include "vxAccessLevelView.h"

#include "vxAccessLevelManager.h"
#include "vxGNUGetTextUtils.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int ViewWidth = 346;
constexpr int ViewHeight = 222;
constexpr int KeyboardArea = 230;
constexpr int KeyboardGrowth = 236;

// The on-screen numeric keypad (layout "NumPadQ01"): digits, point, backspace and clear, typed into the focused
// edit of the dialog.
class TTouchNumPad : public QWidget {
 public:
  explicit TTouchNumPad(QWidget* Parent) : QWidget(Parent) {
    setObjectName(QStringLiteral("TouchKeyboard"));
    auto* grid = new QGridLayout(this);
    const char* const keys[4][4] = {
        {"7", "8", "9", "\u2190"}, {"4", "5", "6", "C"}, {"1", "2", "3", ""}, {"0", "00", ".", ""}};
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) {
        const QString key = QString::fromUtf8(keys[r][c]);
        if (key.isEmpty()) continue;
        auto* button = new QPushButton(key, this);
        // Type writes to the widget that has the focus, so a key must not take the focus away from
        // the edit.
        button->setFocusPolicy(Qt::NoFocus);
        button->setMinimumHeight(44);
        connect(button, &QPushButton::clicked, this, [key] { Type(key); });
        grid->addWidget(button, r, c);
      }
    }
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, QColor(0x80, 0x80, 0x80));
    gradient.setColorAt(1, QColor(0xC0, 0xC0, 0xC0));
    painter.fillRect(rect(), gradient);
  }

 private:
  static void Type(const QString& Key) {
    // The cast gives null both when nothing has the focus and when the focused widget is no line
    // edit; the key is then dropped.
    auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    if (edit == nullptr) return;
    if (Key == QStringLiteral("C"))
      edit->clear();
    else if (Key == QString::fromUtf8("\u2190"))
      edit->backspace();
    else
      edit->insert(Key);
  }
};

}  // namespace

TAccessLevelView::TAccessLevelView(QWidget* Parent) : QDialog(Parent) {
  setObjectName(QStringLiteral("AccessLevelView"));
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  setModal(true);
  setFixedSize(ViewWidth, ViewHeight);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  FPanels[alem_ChangeAccessLevel] = MakePanel(QStringLiteral("ChangeAccessLevelPanel"),
                                              QStringLiteral("Change Access Level"), {QStringLiteral("Password")});
  FPanels[alem_SetMasterPassword] =
      MakePanel(QStringLiteral("SetMasterPasswordPanel"), QStringLiteral("Set Master Password"),
                {QStringLiteral("New Password"), QStringLiteral("Confirm Password")});
  FPanels[alem_EnterMasterPassword] = MakePanel(QStringLiteral("EnterMasterPasswordPanel"),
                                                QStringLiteral("Enter Master Password"), {QStringLiteral("Password")});
  FPanels[alem_ChangeMasterPassword] = MakePanel(
      QStringLiteral("ChangeMasterPasswordPanel"), QStringLiteral("Change Master Password"),
      {QStringLiteral("Current Password"), QStringLiteral("New Password"), QStringLiteral("Confirm Password")});
  // All four frames share the layout, but a hidden widget takes no room in it, so the shown panel
  // sits at the top.
  for (const TPanel& panel : FPanels) root->addWidget(panel.Frame);
  FTouchKeyboard = new TTouchNumPad(this);
  FTouchKeyboard->setFixedHeight(KeyboardArea);
  FTouchKeyboard->setVisible(false);
  root->addWidget(FTouchKeyboard);
  root->addStretch(1);
  TranslateComponent(this);
}

// Creates one hidden panel with a row per label: three edits take grid rows 1 to 3 and the buttons
// row 4. The edits' object names come from the labels and are what EnteredText searches for, so a
// changed label needs the same change in its callers.
TAccessLevelView::TPanel TAccessLevelView::MakePanel(const QString& Name, const QString& Title,
                                                     const QStringList& Edits) {
  TPanel panel;
  panel.Frame = new QFrame(this);
  panel.Frame->setObjectName(Name);
  panel.Frame->setFrameShape(QFrame::StyledPanel);
  auto* layout = new QGridLayout(panel.Frame);
  auto* caption = new QLabel(Title, panel.Frame);
  caption->setObjectName(QStringLiteral("Title"));
  QFont font = caption->font();
  font.setBold(true);
  font.setPointSizeF(font.pointSizeF() * 1.2);
  caption->setFont(font);
  layout->addWidget(caption, 0, 0, 1, 2);
  int row = 1;
  for (const QString& label : Edits) {
    auto* text = new QLabel(label, panel.Frame);
    auto* edit = new QLineEdit(panel.Frame);
    QString objectName = label;
    // "New Password" becomes "NewPasswordEdit". This runs before the constructor calls
    // TranslateComponent, so the names follow the untranslated labels.
    objectName.remove(u' ');
    edit->setObjectName(objectName + QStringLiteral("Edit"));
    edit->setEchoMode(QLineEdit::Password);
    edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    edit->setPlaceholderText(QStringLiteral("Enter Password"));
    connect(edit, &QLineEdit::textChanged, this, &TAccessLevelView::UpdateButtons);
    text->setBuddy(edit);
    layout->addWidget(text, row, 0);
    layout->addWidget(edit, row, 1);
    ++row;
  }
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  panel.OK = new QPushButton(QStringLiteral("OK"), panel.Frame);
  panel.OK->setObjectName(QStringLiteral("OKButton"));
  panel.OK->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), panel.Frame);
  cancel->setObjectName(QStringLiteral("CancelButton"));
  connect(panel.OK, &QPushButton::clicked, this, &TAccessLevelView::OkClicked);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(panel.OK);
  buttons->addWidget(cancel);
  layout->addLayout(buttons, row, 0, 1, 2);
  panel.Frame->setVisible(false);
  return panel;
}

// Edit must name a line edit of that panel, since the search result is used directly. Checked and
// stored passwords are trimmed alike, so blanks around them do not count.
QString TAccessLevelView::EnteredText(TAccessLevelEditMode Panel, const char* Edit) const {
  return FPanels[Panel].Frame->findChild<QLineEdit*>(QLatin1String(Edit))->text().trimmed();
}

namespace {

// The entered text equals the master password; without one, the master password is the empty text.
bool EqualsMasterPassword(const TAccessLevelManager& Manager, const QString& Text) {
  return Manager.HasMasterPassword() ? Manager.IsMasterPassword(Text) : Text.isEmpty();
}

}  // namespace

// The password comparisons need the manager, so nothing happens until one is set; FInUpdate stops
// a nested call. The two panels that compare with the master password are evaluated just in their
// own mode.
void TAccessLevelView::UpdateButtons() {
  if (FInUpdate || FAccessLevelManager == nullptr) return;
  FInUpdate = true;
  const QString setNew = EnteredText(alem_SetMasterPassword, "NewPasswordEdit");
  const QString setConfirm = EnteredText(alem_SetMasterPassword, "ConfirmPasswordEdit");
  FPanels[alem_ChangeAccessLevel].OK->setEnabled(true);
  FPanels[alem_SetMasterPassword].OK->setEnabled(!setNew.isEmpty() && setNew == setConfirm);
  if (FAccessLevelEditMode == alem_EnterMasterPassword) {
    const QString entered = EnteredText(alem_EnterMasterPassword, "PasswordEdit");
    FPanels[alem_EnterMasterPassword].OK->setEnabled(EqualsMasterPassword(*FAccessLevelManager, entered));
  }
  if (FAccessLevelEditMode == alem_ChangeMasterPassword) {
    const QString current = EnteredText(alem_ChangeMasterPassword, "CurrentPasswordEdit");
    const QString fresh = EnteredText(alem_ChangeMasterPassword, "NewPasswordEdit");
    const QString confirm = EnteredText(alem_ChangeMasterPassword, "ConfirmPasswordEdit");
    // Two empty new passwords count as equal here, unlike in the set panel, so OK can pass an
    // empty text to the manager.
    FPanels[alem_ChangeMasterPassword].OK->setEnabled(fresh == confirm &&
                                                      EqualsMasterPassword(*FAccessLevelManager, current));
  }
  FInUpdate = false;
}

void TAccessLevelView::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  if (FAccessLevelManager == nullptr || FAccessLevelEditMode > alem_ChangeMasterPassword) {
    // The dialog is still being shown at this point, so the reject waits for the event loop.
    QTimer::singleShot(0, this, &QDialog::reject);
    return;
  }
  for (int i = 0; i < 4; ++i) FPanels[i].Frame->setVisible(i == FAccessLevelEditMode);
  const TPanel& panel = FPanels[FAccessLevelEditMode];
  // The client height ends 26 pixels below the panel's OK button.
  int height = panel.Frame->sizeHint().height() + 26;
  FTouchKeyboard->setVisible(FTouchKeyboardVisible);
  // With a size hint of 120 the height is 146, or 382 with the keypad.
  if (FTouchKeyboardVisible) height += KeyboardGrowth;
  setFixedSize(ViewWidth, height);
  if (QWidget* owner = parentWidget()) {
    const QPoint centre = owner->window()->geometry().center();
    // Uses the size fixed just above: an owner centred on (960, 540) and a dialog of 346 by 146
    // give (787, 467).
    move(centre.x() - width() / 2, centre.y() - height / 2);
  }
  // The keypad types into the focused edit, so one has to have the focus from the start.
  if (QLineEdit* first = panel.Frame->findChild<QLineEdit*>()) first->setFocus();
  // The mode may differ from the one at the last text change, so the buttons are evaluated afresh.
  UpdateButtons();
}

// Closes with accept whatever the manager makes of the text; without a manager the click does
// nothing and the dialog stays open.
void TAccessLevelView::OkClicked() {
  if (FAccessLevelManager == nullptr) return;
  switch (FAccessLevelEditMode) {
    case alem_ChangeAccessLevel:
      FAccessLevelManager->ChangeAccessLevel(EnteredText(alem_ChangeAccessLevel, "PasswordEdit"));
      break;
    case alem_SetMasterPassword:
    case alem_ChangeMasterPassword:
      FAccessLevelManager->ChangeMasterPassowrd(EnteredText(FAccessLevelEditMode, "NewPasswordEdit"));
      break;
    // Nothing to hand over: UpdateButtons has already compared the text and enables this OK button
    // on a match.
    case alem_EnterMasterPassword: break;
  }
  accept();
}
