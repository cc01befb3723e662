/*
 * Builds a fixed-size column with a letter label and a position label for each of six axes, plus
 * five separator lines, and refreshes them from the board's state. UpdateObjects first decides
 * which axes are shown, packs their rows upwards and then fills in positions and colours. Without
 * usable board data, or after an exception, it hands over to ShowDisabled, which greys the same
 * rows. Both write positions in the coordinates mode stored at the start of UpdateObjects.
 */
#include "vxDROFrame.h"

#include "vxAppUiLog.h"
#include "vxAxisLetters.h"
#include "vxCNCManagerRoles.h"
#include "vxExceptionUtils.h"
#include "vxGradientArea.h"
#include "vxKyronDataMonitor.h"
#include "vxMachineFrameUtils.h"
#include "vxUnitsLabels.h"

#include <QLabel>

namespace {

constexpr int kLetterWidth = 30;
constexpr int kPositionLeft = 36;
constexpr int kPositionWidth = 142;
constexpr int kRowHeight = 33;
// Rows are 33 high on a pitch of 35, so the lines fall into the gaps between them, at 34, 69, 104,
// 139 and 174.
constexpr int kSeparatorTop = 34;
// Kind of position of the caption operation: program or machine coordinates.
int PositionKind(TCoordinatesMode Mode) { return Mode == comdMachine ? 1 : 0; }

}  // namespace

TDROFrame::TDROFrame(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings, QWidget* Parent)
    : QWidget(Parent), FMachineState(MachineState), FMachineSettings(MachineSettings) {
  setObjectName(QStringLiteral("DROFrame"));
  setFixedSize(kWidth, kHeight);
  QFont valueFont(QStringLiteral("Tahoma"));
  valueFont.setPixelSize(27);
  QFont letterFont = valueFont;
  letterFont.setBold(true);
  // All rows start at the top; UpdateObjects moves the shown ones to their places.
  for (int a = 0; a < kPositionAxisCount; ++a) {
    auto* letter = new QLabel(AxisLetterText(a), this);
    letter->setObjectName(AxisLetterText(a) + QStringLiteral("PositionLabel"));
    letter->setFont(letterFont);
    letter->setGeometry(4, 0, kLetterWidth, kRowHeight);
    auto* position = new QLabel(QStringLiteral("0.000"), this);
    position->setObjectName(AxisLetterText(a) + QStringLiteral("Position"));
    position->setFont(valueFont);
    position->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    position->setGeometry(kPositionLeft, 0, kPositionWidth, kRowHeight);
    SetLabelColor(position, Qt::red);
    FLetter[size_t(a)] = letter;
    FPosition[size_t(a)] = position;
  }
  for (int k = 0; k < 5; ++k) {
    auto* s = new TGradientArea(this);
    s->setObjectName(QStringLiteral("PositionShape%1").arg(k + 1, 2, 10, QLatin1Char('0')));
    s->SetSeparatorColors();
    s->setGeometry(0, kSeparatorTop + k * kRowPitch, kWidth, 1);
    FSeparator[size_t(k)] = s;
  }
}

void TDROFrame::UpdateObjects(TCoordinatesMode Mode) {
  // Declared outside the try block because the handler needs it too: axes not yet marked when an
  // exception comes stay false and are skipped by ShowDisabled.
  std::array<bool, 6> shown{};
  try {
    FCoordinatesMode = Mode;
    for (int a = 0; a < kPositionAxisCount; ++a)
      shown[size_t(a)] = AxisShownInPositions(a, BoardAxisType(FMachineSettings, a));
    int rows = 0;
    for (int a = 0; a < kPositionAxisCount; ++a) {
      QLabel* position = FPosition[size_t(a)];
      QLabel* letter = FLetter[size_t(a)];
      SetVisibleIfChanged(position, shown[size_t(a)]);
      SetVisibleIfChanged(letter, shown[size_t(a)]);
      if (!shown[size_t(a)]) continue;
      // Counts shown rows, not axes: with X, Z and A shown, Z goes to 35 and A to 70.
      const int top = rows * kRowPitch;
      if (position->y() != top) {
        position->move(position->x(), top);
        letter->move(letter->x(), top);
      }
      ++rows;
    }
    // Line k needs a row below it, so three rows show only the lines at 34 and 69.
    for (int k = 0; k < 5; ++k) SetVisibleIfChanged(FSeparator[size_t(k)], rows >= k + 2);

    const TKyronDataMonitor* monitor = FMachineState.KyronDataMonitor();
    // A missing monitor counts as disconnected, which makes the function return before monitor is
    // dereferenced below.
    const TStateMachine state = monitor ? monitor->StateMachine() : smDisconnected;
    // Board values count only while connected with a valid status block.
    if (state == smDisconnected || !BoardDataValid(FMachineState)) {
      ShowDisabled(shown);
      return;
    }
    // Bit a belongs to axis index a: a value of 5 marks X and Z as homed and leaves Y red.
    const int8_t homed = monitor->HomingDone();
    for (int a = 0; a < kPositionAxisCount; ++a) {
      QLabel* position = FPosition[size_t(a)];
      if (shown[size_t(a)]) {
        SetEnabledIfChanged(position, true);
        SetEnabledIfChanged(FLetter[size_t(a)], true);
        ShowAxisPosition(a + 1, position, PositionKind(FCoordinatesMode));
      }
      // Blue while simulating; otherwise black for a homed axis and red for one not homed.
      SetLabelColor(position, state == smSimulator ? QColor(Qt::blue)
                              : (homed >> a & 1)   ? QColor(Qt::black)
                                                   : QColor(Qt::red));
    }
  } catch (...) {
    LogCaughtException(lcAppUi, Q_FUNC_INFO);
    ShowDisabled(shown);
  }
}

// Greys the shown rows but leaves their colour as it was last set.
void TDROFrame::ShowDisabled(const std::array<bool, 6>& Shown) {
  for (int a = 0; a < kPositionAxisCount; ++a) {
    if (!Shown[size_t(a)]) continue;
    SetEnabledIfChanged(FPosition[size_t(a)], false);
    SetEnabledIfChanged(FLetter[size_t(a)], false);
    // Wrapped per axis, since this also runs from the exception handler of UpdateObjects.
    CallProtected(lcAppUi, Q_FUNC_INFO, [&]() {
      ShowAxisPosition(a + 1, FPosition[size_t(a)], PositionKind(FCoordinatesMode));
      return true;
    });
  }
}
