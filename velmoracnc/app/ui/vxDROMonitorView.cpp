/*
 * Runs a separate always-on-top window with a table of position, target and velocity per fitted
 * axis and a feed line below it. The constructor creates all labels and lines once; afterwards
 * Layout only moves, shows or hides them. UpdateObjects is the refresh: it reads the set of fitted
 * axes, calls Layout if that set changed, and then writes values or, without usable board data,
 * calls ShowDisabled. Showing and hiding the window starts and stops the timer that drives the
 * refresh, so restoring a visible window from the memento also sets it going.
 */
#include "vxDROMonitorView.h"

#include "vxAppUiLog.h"
#include "vxAxisLetters.h"
#include "vxCNCManagerRoles.h"
#include "vxExceptionUtils.h"
#include "vxGNUGetTextUtils.h"
#include "vxGradientArea.h"
#include "vxKyronDataMonitor.h"
#include "vxMachineFrameUtils.h"
#include "vxUnitsLabels.h"
#include "vxUnitsUtils.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>

#include <algorithm>

namespace {

// Six set bits, one for each axis index 0 to 5.
constexpr int kMonitorAllAxesMask = 0x3F;
constexpr int kMonitorLetterLeft = 10, kMonitorLetterWidth = 30;
// The columns are 140 wide with gaps of 6 between them: position covers 44 to 183, target 190 to
// 329 and velocity 336 to 475, inside a client width of 488.
constexpr int kMonitorPositionLeft = 44, kMonitorValueWidth = 140;
constexpr int kMonitorTargetLeft = 190;
constexpr int kMonitorVelocityLeft = 336, kMonitorVelocityWidth = 140;
constexpr int kMonitorRowHeight = 34;
constexpr int kMonitorHeaderTop = 8, kMonitorHeaderHeight = 18;
constexpr int kMonitorNoAxisTop = 20;

// These two names form the path under which the place is stored. Loading and saving share them,
// and changing one makes places already stored unreachable.
const char* const kMonitorMementoName = "dro_monitor";
const char* const kMonitorWindowInfoName = "window_info";

// Align carries only the horizontal part; vertical centring is added here. The parent owns the
// label, so nothing in this class deletes it.
QLabel* MakeMonitorLabel(QWidget* Parent, const QString& Name, int PixelSize, bool Bold, Qt::Alignment Align) {
  auto* l = new QLabel(Parent);
  l->setObjectName(Name);
  QFont f(QStringLiteral("Tahoma"));
  f.setPixelSize(PixelSize);
  f.setBold(Bold);
  l->setFont(f);
  l->setAlignment(Align | Qt::AlignVCenter);
  return l;
}

TGradientArea* MakeMonitorShape(QWidget* Parent, const QString& Name, TGradientDirection Direction) {
  auto* s = new TGradientArea(Parent);
  s->setObjectName(Name);
  s->SetSeparatorColors();
  s->SetDirection(Direction);
  return s;
}

}  // namespace

// The window has no parent widget, so it floats on its own and Qt does not delete it along with
// another window.
TDROMonitorView::TDROMonitorView(IMachineStateLink& MachineState)
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint), FMachineState(MachineState) {
  setObjectName(QStringLiteral("DROMonitorView"));
  resize(kClientWidth, kClientHeight);
  FPositionLabel = MakeMonitorLabel(this, QStringLiteral("PositionLabel"), 13, true, Qt::AlignRight);
  FPositionLabel->setGeometry(kMonitorPositionLeft, kMonitorHeaderTop, kMonitorValueWidth, kMonitorHeaderHeight);
  FTargetLabel = MakeMonitorLabel(this, QStringLiteral("TargetLabel"), 13, true, Qt::AlignRight);
  FTargetLabel->setGeometry(kMonitorTargetLeft, kMonitorHeaderTop, kMonitorValueWidth, kMonitorHeaderHeight);
  FVelocityLabel = MakeMonitorLabel(this, QStringLiteral("VelocityLabel"), 13, true, Qt::AlignRight);
  FVelocityLabel->setGeometry(kMonitorVelocityLeft, kMonitorHeaderTop, kMonitorVelocityWidth, kMonitorHeaderHeight);
  // Only the horizontal places are final here. The zero tops are replaced by Layout once an axis
  // is shown.
  for (int a = 0; a < kPositionAxisCount; ++a) {
    const QString l = AxisLetterText(a);
    TRow& r = FRows[size_t(a)];
    r.Letter = MakeMonitorLabel(this, l + QStringLiteral("PositionLabel"), 27, true, Qt::AlignLeft);
    r.Letter->setText(l);
    r.Letter->setGeometry(kMonitorLetterLeft, 0, kMonitorLetterWidth, kMonitorRowHeight);
    r.Position = MakeMonitorLabel(this, l + QStringLiteral("Position"), 27, false, Qt::AlignRight);
    r.Position->setGeometry(kMonitorPositionLeft, 0, kMonitorValueWidth, kMonitorRowHeight);
    r.Target = MakeMonitorLabel(this, l + QStringLiteral("Target"), 27, false, Qt::AlignRight);
    r.Target->setGeometry(kMonitorTargetLeft, 0, kMonitorValueWidth, kMonitorRowHeight);
    r.Velocity = MakeMonitorLabel(this, l + QStringLiteral("Velocity"), 27, false, Qt::AlignRight);
    r.Velocity->setGeometry(kMonitorVelocityLeft, 0, kMonitorVelocityWidth, kMonitorRowHeight);
  }
  FFeedLabel = MakeMonitorLabel(this, QStringLiteral("FeedLabel"), 13, true, Qt::AlignLeft);
  FFeedLabel->setGeometry(kMonitorLetterLeft, 0, 80, kMonitorHeaderHeight);
  FFeed = MakeMonitorLabel(this, QStringLiteral("Feed"), 13, true, Qt::AlignRight);
  FFeed->setGeometry(kMonitorVelocityLeft, 0, kMonitorVelocityWidth, kMonitorHeaderHeight);
  FNoAxisEnabledLabel = MakeMonitorLabel(this, QStringLiteral("NoAxisEnabledLabel"), 13, true, Qt::AlignCenter);
  FNoAxisEnabledLabel->hide();
  FShapeTop = MakeMonitorShape(this, QStringLiteral("ShapeTop"), gdHorizontal);
  // The object names run from ShapeAxes02 to ShapeAxes06: each line is named after the shown row
  // it stands above, so index 0 belongs to the second row.
  for (int k = 0; k < 5; ++k)
    FShapeAxes[size_t(k)] =
        MakeMonitorShape(this, QStringLiteral("ShapeAxes%1").arg(k + 2, 2, 10, QLatin1Char('0')), gdHorizontal);
  FShapeBottom = MakeMonitorShape(this, QStringLiteral("ShapeBottom"), gdHorizontal);
  FShapePT = MakeMonitorShape(this, QStringLiteral("ShapePT"), gdVertical);
  FShapeTV = MakeMonitorShape(this, QStringLiteral("ShapeTV"), gdVertical);
  for (TGradientArea* s : {FShapeTop, FShapeBottom}) s->setGeometry(0, 0, kClientWidth, 1);
  for (TGradientArea* s : FShapeAxes) s->setGeometry(0, 0, kClientWidth, 1);
  // Centres the line in the gap between two columns: (44 + 140 + 190) / 2 = 187. The next one
  // comes out at (190 + 140 + 336) / 2 = 333. Their height is set in Layout.
  FShapePT->setGeometry((kMonitorPositionLeft + kMonitorValueWidth + kMonitorTargetLeft) / 2, 0, 1, 0);
  FShapeTV->setGeometry((kMonitorTargetLeft + kMonitorValueWidth + kMonitorVelocityLeft) / 2, 0, 1, 0);
  FUpdateTimer.setInterval(kTimerIntervalMs);
  // Passing this as the context ends the connection when the window is destroyed, so the lambda
  // can't run on a dead object.
  connect(&FUpdateTimer, &QTimer::timeout, this, [this]() {
    if (isVisible()) UpdateObjects();
  });
  // The texts must be set before the first UpdateObjects, because its Layout call may size the
  // window by the text of FNoAxisEnabledLabel.
  ReTranslate();
  UpdateObjects();
}

void TDROMonitorView::ReTranslate() {
  FPositionLabel->setText(_("Position"));
  FTargetLabel->setText(_("Target"));
  FVelocityLabel->setText(_(" Velocity "));
  FFeedLabel->setText(_("Feed"));
  FNoAxisEnabledLabel->setText(_("No Axis Enabled"));
  setWindowTitle(QStringLiteral(" ") + _("DRO Monitor"));
}

// Hiding through Escape also reaches hideEvent and so stops the timer. Other keys go on to
// QWidget.
void TDROMonitorView::keyPressEvent(QKeyEvent* Event) {
  if (Event->key() == Qt::Key_Escape)
    hide();
  else
    QWidget::keyPressEvent(Event);
}

void TDROMonitorView::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  FUpdateTimer.start();
}

void TDROMonitorView::hideEvent(QHideEvent* Event) {
  QWidget::hideEvent(Event);
  FUpdateTimer.stop();
}

// Places the rows from top to bottom, each step using the geometry of the one before, so the order
// of the moves matters. QRect::bottom() is the last pixel inside the rectangle, hence the + 1
// before each gap.
void TDROMonitorView::Layout(const std::array<bool, 6>& Shown) {
  ++FLayouts;
  // The header covers 8 to 25, so this line lands at 25 + 1 + 6 = 32 and the first row at 33.
  FShapeTop->move(0, FPositionLabel->geometry().bottom() + 1 + 6);
  int y = FShapeTop->y() + 1;
  int n = 0;
  for (int a = 0; a < kPositionAxisCount; ++a) {
    if (!Shown[size_t(a)]) continue;
    ++n;
    // n counts shown rows, so the lines are used without gaps: with only X and Z fitted, Z is the
    // second row and takes FShapeAxes[0].
    if (n >= 2) FShapeAxes[size_t(n - 2)]->move(0, y - 1);
    const TRow& r = FRows[size_t(a)];
    for (QLabel* l : {r.Letter, r.Position, r.Target, r.Velocity}) l->move(l->x(), y);
    // A row of 34 and a gap of 2 give a pitch of 36: rows start at 33, 69, 105 and so on, with the
    // separators one pixel above them at 68 and 104.
    y = r.Letter->geometry().bottom() + 1 + 2;
  }
  FShapeBottom->move(0, y - 1);
  const bool any = n > 0;
  // The header, the frame lines and the feed show only together with at least one axis; the
  // message label is their opposite.
  for (QWidget* w : std::initializer_list<QWidget*>{FPositionLabel, FTargetLabel, FVelocityLabel, FShapeTop, FShapePT,
                                                    FShapeTV, FShapeBottom, FFeedLabel, FFeed})
    w->setVisible(any);
  FNoAxisEnabledLabel->setVisible(!any);
  if (!any) {
    // The label must take the size of its text first, as both the centring and the window height
    // below are computed from it.
    FNoAxisEnabledLabel->adjustSize();
    FNoAxisEnabledLabel->move((kClientWidth - FNoAxisEnabledLabel->width()) / 2, kMonitorNoAxisTop);
    FShapePT->resize(1, 0);
    FShapeTV->resize(1, 0);
    setFixedHeight(FNoAxisEnabledLabel->geometry().bottom() + 1 + 20);
    return;
  }
  // The vertical lines run from just under the top line to the bottom line. With two axes the
  // bottom line is at 104, so they start at 33 and are 71 high.
  const int top = FShapeTop->geometry().bottom() + 1;
  FShapePT->setGeometry(FShapePT->x(), top, 1, FShapeBottom->y() - top);
  FShapeTV->setGeometry(FShapeTV->x(), top, 1, FShapeBottom->y() - top);
  FFeedLabel->move(FFeedLabel->x(), FShapeBottom->geometry().bottom() + 1 + 6);
  FFeed->move(FFeed->x(), FFeedLabel->y());
  // The height follows from the last element: with two axes the feed line starts at 111 and ends
  // at 128, which makes the window 139 high.
  setFixedHeight(FFeedLabel->geometry().bottom() + 1 + 10);
}

// Called by the constructor and on each timer tick. The set-if-changed helpers carry most of the
// updates, which matters at an interval of 1 ms.
void TDROMonitorView::UpdateObjects() {
  try {
    const TKyronDataMonitor* monitor = FMachineState.KyronDataMonitor();
    const TStateMachine state = monitor ? monitor->StateMachine() : smDisconnected;
    std::array<bool, 6> shown{};
    // Gantry slaves have a row here: every fitted axis is shown.
    for (int a = 0; a < kPositionAxisCount; ++a) shown[size_t(a)] = FMachineState.IsAxisEnabled(a, kMonitorAllAxesMask);
    // The flag is needed for a machine without fitted axes: its set equals the all-false start
    // value of FAxisEnabled, so the comparison alone would never trigger the first Layout.
    if (FIsFirstTime || shown != FAxisEnabled) {
      FIsFirstTime = false;
      FAxisEnabled = shown;
      Layout(shown);
    }
    if (std::none_of(shown.begin(), shown.end(), [](bool b) { return b; })) return;
    for (int a = 0; a < kPositionAxisCount; ++a) {
      const TRow& r = FRows[size_t(a)];
      SetVisibleIfChanged(r.Position, shown[size_t(a)]);
      for (QLabel* l : {r.Target, r.Velocity, r.Letter}) SetVisibleIfChanged(l, shown[size_t(a)]);
    }
    SetEnabledIfChanged(FPositionLabel, true);
    SetEnabledIfChanged(FVelocityLabel, true);
    // Targets are greyed in the simulator state, both this heading and the values in the rows.
    SetEnabledIfChanged(FTargetLabel, state != smSimulator);
    for (int k = 0; k < 5; ++k)
      SetVisibleIfChanged(FShapeAxes[size_t(k)], std::count(shown.begin(), shown.end(), true) >= k + 2);
    SetEnabledIfChanged(FFeedLabel, true);
    SetEnabledIfChanged(FFeed, true);
    // Board values count only while connected with a valid status block.
    if (state == smDisconnected || !BoardDataValid(FMachineState)) {
      ShowDisabled();
      return;
    }
    // monitor can't be null here, because a null one was turned into smDisconnected and returned
    // above.
    const int8_t homed = monitor->HomingDone();
    for (int a = 0; a < kPositionAxisCount; ++a) {
      const TRow& r = FRows[size_t(a)];
      const QColor colour = state == smSimulator ? QColor(Qt::blue)
                            : (homed >> a & 1)   ? QColor(Qt::black)
                                                 : QColor(Qt::red);
      // The colour is set before the test for hidden axes, so a row that appears later already has
      // the right one.
      for (QLabel* l : {r.Position, r.Target, r.Velocity}) SetLabelColor(l, colour);
      SetEnabledIfChanged(r.Target, state != smSimulator);
      if (!shown[size_t(a)]) continue;
      for (QLabel* l : {r.Position, r.Velocity, r.Letter}) SetEnabledIfChanged(l, true);
      // The last argument 0 selects program coordinates, the same kind number that the main
      // window's position column uses. The axis number passed is one higher than the array index.
      ShowAxisPosition(a + 1, r.Position, 0);
      ShowAxisTargetPosition(a + 1, r.Target);
      ShowAxisVelocity(a + 1, r.Velocity);
    }
    ShowFeedValue(monitor->FeedReference(), FFeed);
  } catch (...) {
    LogCaughtException(lcAppUi, Q_FUNC_INFO);
    ShowDisabled();
  }
}

// Greys all six rows and the headings and replaces the values with texts for zero in the current
// units, so no old board value stays readable. Rows hidden at the moment are written as well.
void TDROMonitorView::ShowDisabled() {
  const TUnitsMode mode = GetCurrentUnitsMode();
  for (int a = 0; a < kPositionAxisCount; ++a) {
    const TRow& r = FRows[size_t(a)];
    for (QLabel* l : {r.Position, r.Target, r.Velocity, r.Letter}) SetEnabledIfChanged(l, false);
    SetTextIfChanged(r.Position, AxisPositionText(mode, a + 1, 0));
    SetTextIfChanged(r.Target, AxisPositionText(mode, a + 1, 0));
    SetTextIfChanged(r.Velocity, AxisVelocityText(mode, 0));
  }
  for (QLabel* l : {FPositionLabel, FTargetLabel, FVelocityLabel, FFeedLabel, FFeed}) SetEnabledIfChanged(l, false);
  SetTextIfChanged(FFeed, FeedValueText(mode, 0).Value);
}

// Restores the place and visibility. Without a memento, or without either child, the window stays
// as it is. The size is not restored, because the height comes from Layout.
void TDROMonitorView::LoadFromMemento(const IMementoPtr& Memento) {
  const IMementoPtr own = Memento ? Memento->GetChild(QLatin1String(kMonitorMementoName)) : nullptr;
  const IMementoPtr info = own ? own->GetChild(QLatin1String(kMonitorWindowInfoName)) : nullptr;
  if (!info) return;
  // The current place is the starting value, for an entry that isn't in the memento.
  int32_t left = x(), top = y();
  info->GetInteger(QStringLiteral("left"), left);
  info->GetInteger(QStringLiteral("top"), top);
  QScreen* screen = QGuiApplication::primaryScreen();
  // Keeps the stored place within the available area of the primary screen, for instance after a
  // change of resolution. The size with the window frame is used, as move() also places the frame.
  const QRect placed = screen ? HoldWindowOnScreen(QRect(QPoint(left, top), frameGeometry().size()),
                                                   screen->availableGeometry(), frameGeometry().size())
                              : QRect(QPoint(left, top), size());
  move(placed.topLeft());
  // Starts as false, so without a stored entry the window is hidden.
  bool visible = false;
  info->GetBoolean(QStringLiteral("visible"), visible);
  setVisible(visible);
}

// Counterpart of LoadFromMemento: it must write the same child names and the same three keys.
void TDROMonitorView::SaveToMemento(const IMementoPtr& Memento) {
  if (!Memento) return;
  const IMementoPtr info =
      Memento->CreateChild(QLatin1String(kMonitorMementoName))->CreateChild(QLatin1String(kMonitorWindowInfoName));
  // The restored place of the window, not that of a maximised or minimised one.
  const QPoint place = isMaximized() || isMinimized() ? normalGeometry().topLeft() : pos();
  info->PutInteger(QStringLiteral("left"), place.x());
  info->PutInteger(QStringLiteral("top"), place.y());
  info->PutBoolean(QStringLiteral("visible"), isVisible());
}
