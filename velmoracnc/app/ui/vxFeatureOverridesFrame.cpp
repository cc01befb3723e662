/*
 * Stacks the override frames without gaps and decides on each tick which of them are usable and
 * what value they show. The constructor creates frames and separators hidden,
 * SetOverridesVisibility places those the mask selects and sets the height, and Refresh feeds the
 * monitor's values to the frames, shown or not. The override type is the index into the frame
 * array and the bit number in the mask, so both must keep the same order.
 */
#include "vxFeatureOverridesFrame.h"

#include "vxAppUiLog.h"
#include "vxCNCManagerRoles.h"
#include "vxExceptionUtils.h"
#include "vxGradientArea.h"
#include "vxKyronDataMonitor.h"
#include "vxOverrideFrame.h"

namespace {

constexpr int kSeparatorHeight = 1;
constexpr int kSeparatorWidth = 166;
constexpr int kSeparatorLeft = 10;
constexpr int kJogStatusLocked = 1;
constexpr int kJogStatusUnlocked = 2;

}  // namespace

TFeatureOverridesFrame::TFeatureOverridesFrame(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings,
                                               IMachineMotionLink& MachineMotion, QWidget* Parent)
    : QWidget(Parent), FMachineState(MachineState), FMachineSettings(MachineSettings), FMachineMotion(MachineMotion) {
  setObjectName(QStringLiteral("FeatureOverridesFrame"));
  setFixedWidth(TOverrideFrame::kWidth);
  for (int t = 0; t < kOverrideCount; ++t) {
    auto* f = new TOverrideFrame(MachineState, MachineSettings, MachineMotion, this);
    f->SetOverrideType(t);
    f->hide();
    FFrames[size_t(t)] = f;
  }
  for (int i = 0; i < kOverrideCount - 1; ++i) {
    auto* s = new TGradientArea(this);
    s->setObjectName(QStringLiteral("OverrideSeparator%1").arg(i + 1));
    s->SetSeparatorColors();
    s->setGeometry(kSeparatorLeft, (i + 1) * (TOverrideFrame::kHeight + kSeparatorHeight), kSeparatorWidth,
                   kSeparatorHeight);
    s->hide();
    FSeparators[size_t(i)] = s;
  }
  // The height for an empty stack, the same as the layout gives for mask 0. An initial call with 0
  // can therefore return early.
  setFixedHeight(kSeparatorHeight);
}

void TFeatureOverridesFrame::SetOverridesVisibility(int32_t Mask) {
  // Drops bits beyond the eight types, so 0x1FF counts as 0xFF and stray bits cannot cause a new
  // layout.
  Mask &= (1 << kOverrideCount) - 1;
  if (Mask == FOverridesVisibility) return;
  FOverridesVisibility = Mask;
  int y = 0;
  int visible = 0;
  for (int t = 0; t < kOverrideCount; ++t) {
    const bool shown = (Mask >> t & 1) != 0;
    TOverrideFrame* f = FFrames[size_t(t)];
    // With mask 5 and frame height H, type 0 goes to 1 and type 2 to H + 2, one separator stands
    // at H + 1, and the panel becomes 2H + 3 high.
    if (shown) {
      f->move(0, y + kSeparatorHeight);
      y += kSeparatorHeight + TOverrideFrame::kHeight;
      ++visible;
    }
    f->setVisible(shown);
  }
  // Separator i stands under the i-th visible frame, between it and the next one.
  for (int i = 0; i < kOverrideCount - 1; ++i) {
    FSeparators[size_t(i)]->move(kSeparatorLeft, (i + 1) * (TOverrideFrame::kHeight + kSeparatorHeight));
    FSeparators[size_t(i)]->setVisible(i + 1 < visible);
  }
  setFixedHeight(y + kSeparatorHeight);
}

void TFeatureOverridesFrame::UpdateObjects() {
  try {
    Refresh();
  } catch (...) {
    LogCaughtException(lcAppUi, Q_FUNC_INFO);
  }
}

void TFeatureOverridesFrame::Refresh() {
  const TKyronDataMonitor* monitor = FMachineState.KyronDataMonitor();
  // A missing monitor counts as disconnected, so the return below also guarantees that the monitor
  // is not null in the rest of the method.
  const TStateMachine state = monitor ? monitor->StateMachine() : smDisconnected;
  if (state == smDisconnected || state == smSimulator) {
    for (TOverrideFrame* f : FFrames) f->Disable();
    return;
  }
  const TUserControlMode mode = FMachineState.UserControlMode();
  // The jog frame is updated in this mode only; in the others it keeps the state it had.
  if (mode == ucmdMachine) {
    TOverrideFrame* jog = FFrames[cnot_Jog];
    const int8_t jogStatus = monitor->JogStatus();
    // At rest the jog status must be one of the two known values, otherwise the frame is disabled.
    // While jogging, any status other than unlocked is treated as locked.
    if (state == smIdle || state == smLimit || state == smSafetyIdle) {
      if (jogStatus == kJogStatusLocked || jogStatus == kJogStatusUnlocked)
        jog->Enable(monitor->JogOverride(), jogStatus == kJogStatusLocked);
      else
        jog->Disable();
    } else if (state == smJog) {
      jog->Enable(monitor->JogOverride(), jogStatus != kJogStatusUnlocked);
    } else {
      jog->Disable();
    }
  }
  // Safe mode passes true for all seven remaining frames. Spindle, fast and feed also get true
  // when the monitor reports their override as not enabled.
  const bool safe = mode == ucmdSafe;
  FFrames[cnot_Spindle]->Enable(monitor->SpindleOverride(), safe || !monitor->SpindleOverrideIsEnabled());
  FFrames[cnot_Fast]->Enable(monitor->FastOverride(), safe || !monitor->FastOverrideIsEnabled());
  FFrames[cnot_Feed]->Enable(monitor->FeedOverride(), safe || !monitor->FeedOverrideIsEnabled());
  FFrames[cnot_XForward]->Enable(monitor->XFwOverride(), safe);
  FFrames[cnot_XBackward]->Enable(monitor->XBwOverride(), safe);
  FFrames[cnot_PlasmaPower]->Enable(monitor->PlasmaPowerOverride(), safe);
  FFrames[cnot_PlasmaVoltage]->Enable(monitor->PlasmaVoltageOverride(), safe);
}
