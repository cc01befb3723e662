/*
 * Turns button clicks, keys, the machine's continue request and a polling timer into one of two
 * dialog results: accept for Continue, reject for Stop. Each input field has a line edit and a
 * number at the same index in two vectors; the number changes when the field's text parses, so
 * Values() holds the last valid entries. Continuing by click, key or machine request validates the
 * fields first, while stopping skips that. The constructor takes over the job's continue handler
 * and the destructor puts the former one back.
 */
#include "vxUserRequestWindow.h"

#include "vxCNCManagerRoles.h"
#include "vxDialogUtils.h"
#include "vxGNUGetTextUtils.h"
#include "vxKyronDataMonitor.h"
#include "vxSysUtils.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QToolButton>

namespace {

constexpr int kRequestWatchdogMs = 100;
constexpr int kBringToFrontMs = 1000;
constexpr QSize kRequestButtonSize(160, 76);

// The two 64 x 64 button pictures: a red stop sign and a green arrow.
QIcon ButtonPicture(bool Stop) {
  QPixmap picture(64, 64);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  if (Stop) {
    p.setBrush(QColor(0xc9, 0x2a, 0x2a));
    QPolygonF octagon;
    for (int i = 0; i < 8; ++i) {
      // Starting at 22.5 degrees and stepping by 45 gives the octagon flat sides at top and
      // bottom.
      const double a = M_PI / 8 + i * M_PI / 4;
      octagon << QPointF(32 + 28 * std::cos(a), 32 + 28 * std::sin(a));
    }
    p.drawPolygon(octagon);
    p.setBrush(Qt::white);
    p.drawRect(18, 28, 28, 8);
  } else {
    p.setBrush(QColor(0x2b, 0x8a, 0x3e));
    p.drawEllipse(4, 4, 56, 56);
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygonF({QPointF(24, 16), QPointF(48, 32), QPointF(24, 48)}));
  }
  return QIcon(picture);
}

QToolButton* AnswerButton(const char* Name, const QString& Caption, bool Stop, QWidget* Parent) {
  auto* b = new QToolButton(Parent);
  b->setObjectName(QLatin1String(Name));
  b->setText(Caption);
  b->setIcon(ButtonPicture(Stop));
  b->setIconSize(QSize(48, 48));
  b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  // Fixed at creation, so the derived windows can compute positions from width() and height()
  // before anything is shown.
  b->setFixedSize(kRequestButtonSize);
  QFont font(QStringLiteral("Tahoma"));
  font.setPixelSize(15);
  font.setBold(true);
  b->setFont(font);
  b->setStyleSheet(
      QStringLiteral("QToolButton { border: 1px solid rgb(133,146,181); background: white; } "
                     "QToolButton:hover { border: 1px solid rgb(0,0,255); background: rgb(182,189,210); } "
                     "QToolButton:pressed { border: 1px solid rgb(0,0,255); background: rgb(133,146,181); }"));
  return b;
}

}  // namespace

TUserRequestWindow::TUserRequestWindow(IMachineStateLink& MachineState, IMachineJobLink& MachineJob, QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::FramelessWindowHint), FMachineState(MachineState), FMachineJob(MachineJob) {
  // Set to the present, so the first later tick of the watchdog already brings the window to the
  // front.
  FBringToFrontTime = GetTickCount64();
  // Saved for the destructor. With two windows the second saves the first one's handler, so they
  // must be destroyed in reverse order of creation, and the job link must outlive them.
  FOnJobContinueIsRequest = FMachineJob.JobContinueIsRequestEvent();
  FMachineJob.JobContinueIsRequestEvent() =
      TCNCJobContinueIsRequestEvent(this, &TUserRequestWindow::CNCJobContinueIsRequest);
  FStopButton = AnswerButton("StopButton", _("Stop"), true, this);
  FContinueButton = AnswerButton("ContinueButton", _("Continue"), false, this);
  connect(FStopButton, &QToolButton::clicked, this, &QDialog::reject);
  connect(FContinueButton, &QToolButton::clicked, this, &TUserRequestWindow::ContinueClick);
  FUpdateTimer.setInterval(kRequestWatchdogMs);
  connect(&FUpdateTimer, &QTimer::timeout, this, &TUserRequestWindow::UpdateTimerTimer);
}

TUserRequestWindow::~TUserRequestWindow() { FMachineJob.JobContinueIsRequestEvent() = FOnJobContinueIsRequest; }

// Fields are positioned by the derived window's layout, so none is taken once the window is
// visible.
void TUserRequestWindow::AddEditField(double Value) {
  if (isVisible()) return;
  const size_t i = FEditFields.size();
  auto* edit = new QLineEdit(QStringLiteral("0"), this);
  edit->setObjectName(QStringLiteral("EditField%1").arg(i));
  edit->setAlignment(Qt::AlignCenter);
  edit->setFixedSize(330, 27);
  QFont font(QStringLiteral("Tahoma"));
  font.setPixelSize(16);
  font.setBold(true);
  edit->setFont(font);
  edit->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid rgb(133,146,181); background: white; }"));
  // The index into both vectors, by which eventFilter finds the value that belongs to a field.
  edit->setProperty("Tag", int(i));
  edit->installEventFilter(this);
  FEditFields.push_back(edit);
  FEditValues.push_back(Value);
}

bool TUserRequestWindow::ParseValue(const QString& Text, double& Value) {
  const QString t = Text.trimmed();
  // A comma is refused before conversion, so "1,5" is invalid whatever TryStrToFloat would make of
  // it.
  if (t.isEmpty() || t.contains(QLatin1Char(','))) return false;
  return TryStrToFloat(t, Value);
}

// The C locale keeps the "." on any system, matching what ParseValue accepts. Fifteen digits also
// drop binary rounding noise: 0.1 + 0.2 shows as 0.3.
QString TUserRequestWindow::ValueText(double Value) { return QLocale::c().toString(Value, 'g', 15); }

// Stores the number if the text parses, then rewrites the text from the stored value either way.
// With 2.5 stored, "abc" shows the box, returns to "2.5" and gets the focus back, while a valid
// "3.0" becomes "3".
bool TUserRequestWindow::ReadField(size_t Index, bool ShowError) {
  QLineEdit* edit = FEditFields[Index];
  const QString t = edit->text().trimmed();
  double value = 0;
  const bool ok = ParseValue(t, value);
  if (ok) FEditValues[Index] = value;
  if (!ok && ShowError)
    ShowErrorMessage(_("Invalid data format"), _("Press OK button to continue"),
                     _("The entered value ' %s ' is not in a valid data format !").replace(QLatin1String("%s"), t),
                     QString());
  edit->setText(ValueText(FEditValues[Index]));
  edit->selectAll();
  if (!ok) edit->setFocus();
  return ok;
}

// Stops at the first invalid field; those before it keep their new values and those after it are
// not read.
bool TUserRequestWindow::ValidateFields() {
  for (size_t i = 0; i < FEditFields.size(); ++i)
    if (!ReadField(i, true)) return false;
  return true;
}

void TUserRequestWindow::ContinueClick() {
  // HasFields goes by window type (3 or 100), not by the number of fields.
  if (HasFields() && !ValidateFields()) return;
  accept();
}

void TUserRequestWindow::CNCJobContinueIsRequest(void*, bool& Handled) {
  // Reported as handled even if the window stays open, be it for an invalid field or a type that
  // offers no Continue.
  Handled = true;
  if (FWindowType == 1 || FInValidate) return;
  // Blocks a second request during validation, and keeps the focus changes made by ReadField from
  // checking a field again in eventFilter.
  FInValidate = true;
  const bool valid = !HasFields() || ValidateFields();
  FInValidate = false;
  if (valid) accept();
}

void TUserRequestWindow::UpdateTimerTimer() {
  const TKyronDataMonitor* monitor = FMachineState.KyronDataMonitor();
  // A missing monitor counts as not running, so the pointer is used only after this test.
  bool running = FMachineState.ConnectionState() == cncs_Connected && monitor != nullptr;
  if (running) {
    const TSymbolValueState state = monitor->ValueStateBlockA();
    const TStateMachine machine = monitor->StateMachine();
    running =
        (state == svstOk || state == svstOkSame) && (machine == smRun || machine == smPause || machine == smRetract);
  }
  if (!running) {
    reject();
    return;
  }
  const int64_t now = GetTickCount64();
  // Raised at most about once a second: after a raise at 5000 the next comes on the first tick
  // past 6000.
  if (now > FBringToFrontTime) {
    // A platform without windows (offscreen) has no front to bring the window to.
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
      raise();
      activateWindow();
    }
    FBringToFrontTime = now + kBringToFrontMs;
  }
}

void TUserRequestWindow::keyPressEvent(QKeyEvent* Event) {
  const int key = Event->key();
  if (key == Qt::Key_Escape) {
    // Type 0 offers no Stop, so Escape is swallowed there; passing it on would let QDialog reject
    // the window.
    if (FWindowType != 0) reject();
    return;
  }
  if (key == Qt::Key_Space) {
    // A blank typed into a field stays a blank: Space continues only when no field has the focus.
    if (qobject_cast<QLineEdit*>(focusWidget())) return QDialog::keyPressEvent(Event);
    // Type 1 has only Stop, so Space does nothing in it.
    if (FWindowType != 1) ContinueClick();
    return;
  }
  // Enter in a field acts as Continue, including the check of all fields.
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && qobject_cast<QLineEdit*>(focusWidget())) {
    ContinueClick();
    return;
  }
  // Enter elsewhere must not close the window as the dialog's default would.
  if (key == Qt::Key_Return || key == Qt::Key_Enter) return;
  QDialog::keyPressEvent(Event);
}

bool TUserRequestWindow::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::FocusOut) {
    auto* edit = qobject_cast<QLineEdit*>(Watched);
    const auto reason = static_cast<QFocusEvent*>(Event)->reason();
    // Leaving a field checks it, unless the window itself is going (Stop) or a box of ours takes the focus.
    if (edit && isVisible() && reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) {
      const int index = edit->property("Tag").toInt();
      // The range test guards the vector access, as the index comes from a widget property.
      if (index >= 0 && size_t(index) < FEditFields.size() && !FInValidate) ReadField(size_t(index), true);
    }
  }
  return QDialog::eventFilter(Watched, Event);
}

void TUserRequestWindow::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  // The watchdog runs only between show and hide, so it cannot reject a window that is still being
  // prepared or already closed.
  FUpdateTimer.start();
}

void TUserRequestWindow::hideEvent(QHideEvent* Event) {
  FUpdateTimer.stop();
  QDialog::hideEvent(Event);
}
