/*
 * Shows up to three custom values of the board and lets the user change them in place.
 * UpdateProperties lays out the rows from the settings, and UpdateObjects refreshes their numbers
 * and enabled state. A click on a value puts the one shared edit over it; Enter or loss of focus
 * commits the text to the data monitor, while Escape, a timeout or a lost connection drops it.
 * FInEdit holds the row being edited, 0 for none, and decides whether a loss of focus still
 * counts.
 */
#include "vxCustomValuesFrame.h"

#include "vxAppUiLog.h"
#include "vxCNCManagerRoles.h"
#include "vxExceptionUtils.h"
#include "vxFeedSpindleFrame.h"
#include "vxGNUGetTextUtils.h"
#include "vxKyronDataMonitor.h"
#include "vxMachineFrameUtils.h"
#include "vxMessagesManager.h"
#include "vxProgramSettings.h"
#include "vxTimeUtils.h"
#include "vxUnitsUtils.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace {

// Pointers to the settings fields of one row, so that loops can reach the separately named fields
// by row number.
struct TCustomValueSettings {
  bool TProgramSettingsFields::*Visible;
  int32_t TProgramSettingsFields::*Decimals;
};
const TCustomValueSettings kCustomValueSettings[3] = {
    {&TProgramSettingsFields::CustomValue01Visible, &TProgramSettingsFields::CustomValue01Decimals},
    {&TProgramSettingsFields::CustomValue02Visible, &TProgramSettingsFields::CustomValue02Decimals},
    {&TProgramSettingsFields::CustomValue03Visible, &TProgramSettingsFields::CustomValue03Decimals},
};
constexpr int kCustomValueRowPitch = 30;
constexpr int kCustomValueLeft = 160;
constexpr int kCustomValueWidth = 131;

// The number is padded to two digits: 2 with "Units" gives "CustomValue02Units".
QString CustomValueKey(int N, const char* Suffix) {
  return QStringLiteral("CustomValue%1").arg(N, 2, 10, QLatin1Char('0')) + QLatin1String(Suffix);
}

}  // namespace

TCustomValuesFrame::TCustomValuesFrame(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings,
                                       QWidget* Parent)
    : QWidget(Parent), FMachineState(MachineState), FMachineSettings(MachineSettings) {
  setObjectName(QStringLiteral("CustomValuesFrame"));
  const TFloatPanelParts parts = BuildFloatPanel(this, kWidth, kHeight, _("Custom Values"));
  for (int n = 1; n <= 3; ++n) {
    TRow& row = FRows[size_t(n - 1)];
    const QString name = QStringLiteral("CustomValue%1").arg(n, 2, 10, QLatin1Char('0'));
    row.Description = MakeFrameLabel(parts.RootPanel, name + QStringLiteral("Description"), QString(), 13, false);
    row.Value = MakeFrameLabel(parts.RootPanel, name, QStringLiteral("0"), 27, true);
    // eventFilter reads the row number back from this property when the label is clicked.
    row.Value->setProperty("tag", n);
    row.Value->setCursor(Qt::PointingHandCursor);
    row.Value->installEventFilter(this);
    row.Unit = MakeFrameLabel(parts.RootPanel, name + QStringLiteral("Unit"), QString(), 12, false);
  }
  FEdit = new QLineEdit(parts.RootPanel);
  FEdit->setObjectName(QStringLiteral("CustomValueEdit"));
  QFont font(QStringLiteral("Tahoma"));
  font.setPixelSize(16);
  font.setBold(true);
  FEdit->setFont(font);
  FEdit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  FEdit->resize(kCustomValueWidth, 27);
  FEdit->hide();
  FEdit->installEventFilter(this);
  FEditTimer.setSingleShot(true);
  FEditTimer.setInterval(int(kEditTimeoutMs));
  connect(&FEditTimer, &QTimer::timeout, this, [this]() { EditTimerTimer(); });
  UpdateProperties();
}

// N counts from 1 and isn't checked here; callers must pass 1 to 3.
int32_t TCustomValuesFrame::Decimals(int N) const {
  const TProgramSettings* settings = FMachineSettings.ProgramSettings();
  return settings ? settings->*kCustomValueSettings[N - 1].Decimals : 0;
}

void TCustomValuesFrame::UpdateProperties() {
  CallProtected(lcAppUi, Q_FUNC_INFO, [this]() {
    const TProgramSettings* settings = FMachineSettings.ProgramSettings();
    if (!settings) return false;
    SetFloatPanelBorderColor(this, settings->FloatPanelsBorderColor);
    const TMessagesManager* messages = FMachineSettings.MessagesManager();
    const QString language = GNURetranslateManager().CurrentLocaleName();
    // Visible rows stack in their order from the first row's place; the frame keeps its size.
    int k = 0;
    // k counts visible rows only, so no gap is left: with row 2 hidden, row 1 sits at 30 and row 3
    // at 60.
    for (int n = 1; n <= 3; ++n) {
      TRow& row = FRows[size_t(n - 1)];
      const bool visible = settings->*kCustomValueSettings[n - 1].Visible;
      for (QLabel* l : {row.Description, row.Value, row.Unit}) l->setVisible(visible);
      if (!visible) continue;
      ++k;
      const int top = kCustomValueRowPitch * k;
      row.Value->setGeometry(kCustomValueLeft, top, kCustomValueWidth, 27);
      row.Description->setGeometry(8, top + 10, kCustomValueLeft - 12, 13);
      row.Unit->setGeometry(kCustomValueLeft + kCustomValueWidth + 4, top + 11,
                            kWidth - 2 - 4 - kCustomValueLeft - kCustomValueWidth - 4, 12);
      row.Description->setText(messages ? messages->GetValue(language, CustomValueKey(n, "Description")) : QString());
      row.Unit->setText(messages ? messages->GetValue(language, CustomValueKey(n, "Units")) : QString());
    }
    return true;
  });
  UpdateObjects();
}

void TCustomValuesFrame::UpdateObjects() {
  if (isHidden()) return;
  // The deadline is checked on each refresh as well as by the timer; whichever comes first ends
  // the edit.
  if (FInEdit != 0 && Clock().NowMs() >= FEditDeadline) Cancel();
  const TKyronDataMonitor* monitor = FMachineState.KyronDataMonitor();
  const bool connected = FMachineState.ConnectionState() == cncs_Connected && monitor;
  // A lost connection ends an edit without sending it.
  if (!connected && FInEdit != 0) Cancel();
  const bool valid = connected && BoardDataValid(FMachineState);
  // Tells eventFilter that a loss of focus during the refresh comes from the refresh and not from
  // the user, so it must not commit.
  FInUpdate = true;
  CallProtected(lcAppUi, Q_FUNC_INFO, [&]() {
    for (int n = 1; n <= 3; ++n) {
      const TRow& row = FRows[size_t(n - 1)];
      for (QLabel* l : {row.Description, row.Value, row.Unit}) SetEnabledIfChanged(l, valid);
      // Without valid board data the row shows zero, with its usual decimals. The open edit isn't
      // touched, so a refresh doesn't overwrite what is being typed.
      SetTextIfChanged(row.Value, FormatCustomizedValue(valid ? monitor->CustomValueRef(n) : 0, 1, 0, Decimals(n)));
    }
    return true;
  });
  FInUpdate = false;
}

void TCustomValuesFrame::CustomValueClick(int N) {
  if (N < 1 || N > 3) return;
  const QLabel* value = FRows[size_t(N - 1)].Value;
  // UpdateObjects disables the labels while the board data isn't valid, so no edit can begin then.
  if (!value->isEnabled()) return;
  FInEdit = N;
  RestartEditTimer();
  FEdit->move(value->x() + 1, value->y() + 1);
  FEdit->setText(value->text());
  FEdit->show();
  FEdit->raise();
  FEdit->selectAll();
  FEdit->setFocus();
}

void TCustomValuesFrame::RestartEditTimer() {
  // The deadline is kept on the application's clock next to the Qt timer; EditTimerTimer compares
  // the two.
  FEditDeadline = Clock().NowMs() + kEditTimeoutMs;
  FEditTimer.start();
}

void TCustomValuesFrame::EditTimerTimer() {
  if (FInEdit == 0) return;
  const int64_t left = FEditDeadline - Clock().NowMs();
  if (left <= 0) {
    Cancel();
    return;
  }
  // The timer fired before the deadline, so it runs again for the rest: with 400 ms left it is set
  // to 400. The upper limit keeps the wait within one timeout.
  FEditTimer.start(int(std::min<int64_t>(left, kEditTimeoutMs)));
}

// Closes the edit whether or not the text could be read; on a parse error or without a monitor
// nothing is sent.
void TCustomValuesFrame::Commit() {
  const int n = FInEdit;
  // Cleared first: the entry-error box takes the focus from the edit, which must not commit a second time.
  FInEdit = 0;
  FEditTimer.stop();
  if (n >= 1 && n <= 3) {
    CallProtected(lcAppUi, Q_FUNC_INFO, [&]() {
      int64_t value = 0;
      // Signed 32-bit range, the row's decimals, never converted between millimetres and inches.
      if (!ParseScaledUnitsValue(FEdit->text().trimmed(), QLatin1Char('L'), QString(), QString(), Decimals(n),
                                 udtpDummy, value))
        return false;
      // Fetched only after parsing and checked again, as it may be null by now.
      TKyronDataMonitor* monitor = FMachineState.KyronDataMonitor();
      if (!monitor) return false;
      monitor->SetCustomValue(n, static_cast<int32_t>(value));
      return true;
    });
  }
  // Hiding the edit can take its focus away; with FInEdit already 0 that no longer commits.
  FEdit->hide();
  UpdateObjects();
}

void TCustomValuesFrame::Cancel() {
  // Must be cleared before the edit is hidden: the FocusOut that hiding can cause would otherwise
  // commit the value being dropped.
  FInEdit = 0;
  FEditTimer.stop();
  FEdit->hide();
}

bool TCustomValuesFrame::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == FEdit) {
    switch (Event->type()) {
      case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(Event)->key();
        if (key == Qt::Key_Escape) {
          Cancel();
          // Returning true consumes the key, so neither the edit nor its parents act on it.
          return true;
        }
        // Typing keeps the edit alive: each key except Escape starts the full timeout again.
        RestartEditTimer();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
          Commit();
          return true;
        }
        break;
      }
      case QEvent::FocusOut:
        // Leaving the edit counts as accepting the value, unless a refresh caused it or the edit
        // has already ended.
        if (!FInUpdate && FInEdit != 0) Commit();
        break;
      default: break;
    }
    return QWidget::eventFilter(Watched, Event);
  }
  // A label without the property gives 0, which CustomValueClick refuses.
  if (Event->type() == QEvent::MouseButtonPress)
    if (auto* label = qobject_cast<QLabel*>(Watched)) CustomValueClick(label->property("tag").toInt());
  return QWidget::eventFilter(Watched, Event);
}
