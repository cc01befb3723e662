/*
 * Converts axis positions between machine and program coordinates and moves the origin when a
 * program position is set. The position getters read the board monitor and answer 0 when there is
 * none. A setter first requires valid board data, turns the wanted value into an origin shift,
 * then changes a clone of the parameters, writes the board and commits the clone, in that order.
 * Failures travel as aborts raised by the helpers; the public setters catch and log them,
 * invalidate the compiled program and answer false.
 */
#include "vxNGCPositions.h"

#include "vxAxisLetters.h"
#include "vxCNCManagerPrivate.h"
#include "vxCNCManagerServices.h"
#include "vxExceptionUtils.h"
#include "vxICNCManager.h"
#include "vxKyronDataMonitor.h"
#include "vxMachineUnits.h"
#include "vxNGCParameters.h"
#include "vxNGCValueLimits.h"
#include "vxTargetKyronAccess.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

namespace {

constexpr int32_t kPositionAxes = 6;  // X..C
// One bit for each of the six position axes; keep it in step with kPositionAxes.
constexpr int32_t kAllAxesMask = 0x3F;

bool ValidPositionAxis(int32_t AxisID) { return AxisID >= 1 && AxisID <= kPositionAxes; }

// Ends the request unless AxisID is one of the position axes.
void RequirePositionAxis(int32_t AxisID) {
  if (!ValidPositionAxis(AxisID))
    RaiseAbortWithReason(lcCNCManager,
                         QStringLiteral("position: axis %1 is not one of 1 .. %2").arg(AxisID).arg(kPositionAxes));
}

// The board's active origin offset of an axis, in thousandths.
std::string OriginOffsetSymbol(int32_t AxisID) {
  // AxisLetterName counts from 0 while AxisID counts from 1.
  return std::string("SYS_DATR.ActiveOriginOffset") + AxisLetterName(AxisID - 1);
}

// Where the joint conversions take the origin from in each board state.
enum TJointSource : uint8_t { jsParameters, jsMonitor, jsNone };

TJointSource JointSourceOf(TStateMachine State) {
  switch (State) {
    case smDisconnected:
    case smInit:
    case smInitFieldBus:
    case smWaitMainPower: return jsParameters;
    case smSimulator:
    case smRetract: return jsMonitor;
    // The range test relies on the numeric order of the states: a state inserted between smAlarm
    // and smSafety reads the monitor, one outside gives no origin.
    default: return State >= smAlarm && State <= smSafety ? jsMonitor : jsNone;
  }
}

// The board's origin offset of an axis (1 = X), with the tool offset on X, Y and Z, in thousandths.
int64_t BoardOriginOffset(TKyronDataMonitor& Monitor, int32_t AxisID) {
  // Summed in 64 bits, so that adding a tool offset to a large origin offset cannot overflow.
  int64_t k = Monitor.Offset(AxisID - 1);
  if (AxisID == 1) k += Monitor.ToolOffsetX();
  if (AxisID == 2) k += Monitor.ToolOffsetY();
  if (AxisID == 3) k += Monitor.ToolOffsetZ();
  return k;
}

// Thousandths as a program value, exactly as a fixed-point number of four decimals would give it.
double FromThousandths(int64_t Value) { return static_cast<double>(Value * 10) / 10000.0; }

// A wanted program position in thousandths. Checked before the conversion, which clamps: a clamped value would move
// the origin somewhere the operator never asked for.
int32_t WantedThousandths(int32_t AxisID, double Value) {
  // The test is negated so that NaN, which compares false, is refused too; the conversion would
  // quietly turn it into 0. A value of 2147483.647 is already refused, as its product reaches
  // INT32_MAX.
  if (!(std::fabs(Value) * 1000.0 < static_cast<double>(INT32_MAX)))
    RaiseAbortWithReason(
        lcCNCManager, QStringLiteral("position: program position %1 of axis %2 out of range").arg(Value).arg(AxisID));
  return ThousandthsFromValue(Value);
}

}  // namespace

// The manager and the project manager are borrowed and must outlive this object. Without a project
// manager the setters still move the origin, but a request to save answers false.
TNGCPositions::TNGCPositions(ICNCManager& CNCManager, IProjectManagerLink* ProjectManager, TSetPositionsDialog Dialog)
    : FCNCManager(CNCManager), FProjectManager(ProjectManager), FDialog(std::move(Dialog)) {}

// ---------------------------------------------------------------------------------------------------------------------
// Getters.

double TNGCPositions::GetJointMachinePosition(int32_t AxisID, double ProgramPosition) {
  return MoveByJointOrigin(AxisID, ProgramPosition, 1.0, Q_FUNC_INFO);
}

double TNGCPositions::GetJointProgramPosition(int32_t AxisID, double MachinePosition) {
  return MoveByJointOrigin(AxisID, MachinePosition, -1.0, Q_FUNC_INFO);
}

// With a board offset of 2500 thousandths, position 10.0 becomes 12.5 for Direction +1 and 7.5 for
// -1, so the two public conversions undo each other.
double TNGCPositions::MoveByJointOrigin(int32_t AxisID, double Position, double Direction, const char* Where) {
  try {
    TKyronDataMonitor* m = FCNCManager.KyronDataMonitor();
    TNGCParameters* p = FCNCManager.NGCParameters();
    if (m == nullptr || p == nullptr) return 0.0;
    // Direction is +1 or -1: adding a negated offset is exactly subtracting it, so both ways round alike.
    switch (JointSourceOf(m->StateMachine())) {
      case jsParameters: return Position + Direction * p->GetG92Offset(AxisID) + Direction * p->GetCoordSystem(AxisID);
      case jsMonitor: {
        const int64_t k = BoardOriginOffset(*m, AxisID);
        // Both terms are brought to ten-thousandths and divided once, the same scale
        // FromThousandths uses.
        return (Position * 10000.0 + Direction * 10.0 * static_cast<double>(k)) / 10000.0;
      }
      case jsNone: break;
    }
  } catch (...) {
    LogCaughtException(lcCNCManager, Where);
  }
  return 0.0;
}

double TNGCPositions::GetTCPMachinePosition(int AxisID) const {
  const TKyronDataMonitor* m = FCNCManager.KyronDataMonitor();
  return m != nullptr ? FromThousandths(m->TCPPosition(AxisID - 1)) : 0.0;
}

double TNGCPositions::GetTCPProgramPosition(int AxisID) const {
  const TKyronDataMonitor* m = FCNCManager.KyronDataMonitor();
  if (m == nullptr) return 0.0;
  // Widened before the subtraction, since the difference of two 32-bit counts may not fit in 32
  // bits. The tool offsets are not subtracted here, unlike in the joint conversions. TCP 150000
  // with offset 100000 gives 50.0.
  return FromThousandths(int64_t{m->TCPPosition(AxisID - 1)} - m->Offset(AxisID - 1));
}

double TNGCPositions::GetTCPTargetPosition(int AxisID) const {
  const TKyronDataMonitor* m = FCNCManager.KyronDataMonitor();
  if (m == nullptr) return 0.0;
  // The target is measured against the origin active now, so it shifts together with the current
  // position when the origin moves.
  return FromThousandths(int64_t{m->TargetTCP(AxisID - 1)} - m->Offset(AxisID - 1));
}

// Index goes to the monitor unchanged, whereas the position getters subtract 1 from their AxisID.
double TNGCPositions::GetAxisVelocity(int Index) const {
  const TKyronDataMonitor* m = FCNCManager.KyronDataMonitor();
  return m != nullptr ? static_cast<double>(m->Velocity(Index)) : 0.0;
}

TStateMachine TNGCPositions::GetStateMachine() const {
  const TKyronDataMonitor* m = FCNCManager.KyronDataMonitor();
  return m != nullptr ? m->StateMachine() : smDisconnected;
}

// ---------------------------------------------------------------------------------------------------------------------
// Setters.

void TNGCPositions::RequireBoardData() {
  // Every setter passes here before it touches an origin. PrepareParameters and ZeroOrigin use the
  // monitor without a null check of their own and depend on this call.
  TKyronDataMonitor* m = FCNCManager.KyronDataMonitor();
  if (m == nullptr || !IsValidValueState(m->UpdateBlockA(0)))
    RaiseAbortWithReason(lcCNCManager, QStringLiteral("position: no valid board data to start from"));
}

int32_t TNGCPositions::ProgramPositionThousandths(int32_t AxisID) const {
  const TKyronDataMonitor* m = FCNCManager.KyronDataMonitor();
  if (m == nullptr) RaiseAbortWithReason(lcCNCManager, QStringLiteral("position: no board monitor"));
  const int64_t p = int64_t{m->TCPPosition(AxisID - 1)} - m->Offset(AxisID - 1);
  // The difference is formed in 64 bits and checked here, so that the cast below keeps its value.
  if (p < INT32_MIN || p > INT32_MAX)
    RaiseAbortWithReason(lcCNCManager,
                         QStringLiteral("position: program position %1 of axis %2 out of range").arg(p).arg(AxisID));
  return static_cast<int32_t>(p);
}

// Works on all six axes even when only one is being set, because the commit replaces the whole
// parameter set. The active system is stored first, so that the coordinate indexes looked up
// afterwards belong to it.
void TNGCPositions::PrepareParameters(TNGCParameters& Copy) const {
  // The board's active system is the one whose parameters change.
  Copy.SetValue(nspActiveWCS, FCNCManager.KyronDataMonitor()->OriginID());
  // The board's offset holds the work offset and the G92 offset together; with G92 cleared, the work coordinate
  // parameter takes both, so that the table still matches the board.
  for (int32_t axis = 1; axis <= kPositionAxes; ++axis) {
    const int32_t g92 = Copy.GetG92OffsetIndex(axis);
    const double g = Copy.GetValue(g92);
    // A work coordinate of 100.0 with a G92 offset of 5.0 becomes 105.0 and 0.0: the sum is
    // unchanged. Folding a second time adds nothing, because the G92 value is then 0.
    if (g != 0.0) {
      const int32_t p = Copy.GetCoordSystemIndex(axis);
      Copy.SetValue(p, Copy.GetValue(p) + g);
    }
    Copy.SetValue(g92, 0.0);
  }
}

int64_t TNGCPositions::ShiftToProgramPosition(int32_t AxisID, double Value) const {
  // Current minus wanted, because raising the origin lowers the program position. At program
  // position 50.000 a wanted 20.000 gives 30000; with the TCP at 150.000 the origin goes from
  // 100.000 to 130.000, and 150 - 130 = 20.
  return int64_t{ProgramPositionThousandths(AxisID)} - WantedThousandths(AxisID, Value);
}

// Computes and checks without changing anything, which lets ShiftOrigin use it before its write
// and ProgramPositionFits use it as a trial. Prepared must have been through PrepareParameters, or
// the G92 part would be lost from the result.
double TNGCPositions::ShiftedCoordinate(const TNGCParameters& Prepared, int32_t AxisID, int64_t Delta,
                                        int64_t Offset) const {
  const int64_t next = Offset + Delta;
  if (next < INT32_MIN || next > INT32_MAX)
    RaiseAbortWithReason(lcCNCManager,
                         QStringLiteral("position: origin offset %1 of axis %2 out of range").arg(next).arg(AxisID));
  const int32_t p = Prepared.GetCoordSystemIndex(AxisID);
  // A coordinate of 105.0 moved by 30000 thousandths gives (1050000 + 300000) / 10000 = 135.0.
  const double coordinate = (Prepared.GetValue(p) * 10000.0 + 10.0 * static_cast<double>(Delta)) / 10000.0;
  // Every compile hands the work offset to the board: one beyond the compiler's lengths would fail them all.
  if (!FitsNGCStreamLength(coordinate))
    RaiseAbortWithReason(lcCNCManager, QStringLiteral("position: work offset %1 of axis %2 beyond +-%3")
                                           .arg(coordinate)
                                           .arg(AxisID)
                                           .arg(NGCMaxStreamLength, 0, 'f', 4));
  return coordinate;
}

// The order of steps keeps both sides equal: whatever raises before the write leaves board and
// parameters alone, and the parameters follow only after the write has succeeded.
void TNGCPositions::ShiftOrigin(int32_t AxisID, int64_t Delta) {
  TNGCParameters* params = FCNCManager.NGCParameters();
  TTargetKyronAccess* access = FCNCManager.TargetKyronAccess();
  if (params == nullptr || access == nullptr)
    RaiseAbortWithReason(lcCNCManager, QStringLiteral("position: no parameters or board access"));
  std::unique_ptr<TNGCParameters> copy = params->Clone();
  PrepareParameters(*copy);

  const std::string symbol = OriginOffsetSymbol(AxisID);
  int32_t offset = 0;
  // The offset to be moved is read from the board itself, not taken from the monitor's copy,
  // because the write below replaces the whole value.
  if (!access->ReadValue(offset, symbol, kBoardCommandRetries))
    RaiseAbortWithReason(
        lcCNCManager, QStringLiteral("position: reading %1 from the board failed").arg(QString::fromStdString(symbol)));
  // Must stay ahead of the write: it raises for an offset or coordinate out of range while the
  // board is still unchanged.
  copy->SetValue(copy->GetCoordSystemIndex(AxisID), ShiftedCoordinate(*copy, AxisID, Delta, offset));
  const int64_t next = int64_t{offset} + Delta;
  // The cast keeps the value, since ShiftedCoordinate has already refused a sum outside 32 bits.
  if (!access->WriteValue(static_cast<int32_t>(next), symbol, kBoardCommandRetries))
    RaiseAbortWithReason(
        lcCNCManager,
        QStringLiteral("position: writing %1 = %2 to the board failed").arg(QString::fromStdString(symbol)).arg(next));
  // Commits the new coordinate together with the active system and the folded G92 offsets of all
  // axes.
  params->Assign(*copy);
}

// Needs no read of the old offset: with the origin equal to the TCP position, TCP minus origin is
// 0 whatever was there before.
void TNGCPositions::ZeroOrigin(int32_t AxisID) {
  TNGCParameters* params = FCNCManager.NGCParameters();
  TTargetKyronAccess* access = FCNCManager.TargetKyronAccess();
  if (params == nullptr || access == nullptr)
    RaiseAbortWithReason(lcCNCManager, QStringLiteral("position: no parameters or board access"));
  std::unique_ptr<TNGCParameters> copy = params->Clone();
  PrepareParameters(*copy);
  const int32_t p = copy->GetCoordSystemIndex(AxisID);
  const int32_t t = FCNCManager.KyronDataMonitor()->TCPPosition(AxisID - 1);
  // Replaces the coordinate instead of shifting it, so the G92 value just folded into this axis
  // drops out; the other axes keep theirs. TCP 150000 gives 150.0.
  copy->SetValue(p, FromThousandths(t));
  if (!access->WriteValue(t, OriginOffsetSymbol(AxisID), kBoardCommandRetries))
    RaiseAbortWithReason(lcCNCManager, QStringLiteral("position: writing %1 = %2 to the board failed")
                                           .arg(QString::fromStdString(OriginOffsetSymbol(AxisID)))
                                           .arg(t));
  params->Assign(*copy);
}

// Swallows errors, so that it can run after a failure as well as after a success without changing
// the setter's answer.
void TNGCPositions::InvalidateCompilation() {
  try {
    if (FProjectManager != nullptr) FProjectManager->InvalidateCompilation();
  } catch (...) {
    LogCaughtException(lcCNCManager, Q_FUNC_INFO);
  }
}

// The program is invalidated before the save, because the origin has already moved by then. A
// false answer can therefore mean that only the save failed.
bool TNGCPositions::Finish(bool SaveToFile) {
  InvalidateCompilation();
  if (!SaveToFile) return true;
  TNGCParameters* params = FCNCManager.NGCParameters();
  return params != nullptr && FProjectManager != nullptr &&
         params->SaveToFile(FProjectManager->GCodeParametersFileName());
}

bool TNGCPositions::ProgramPositionSet(int32_t AxisID, double Value, bool SaveToFile) {
  try {
    RequirePositionAxis(AxisID);
    RequireBoardData();
    // The shift is worked out before ShiftOrigin is entered, so a value out of range ends the
    // request with no board access.
    ShiftOrigin(AxisID, ShiftToProgramPosition(AxisID, Value));
    return Finish(SaveToFile);
  } catch (...) {
    LogCaughtException(lcCNCManager, Q_FUNC_INFO);
  }
  InvalidateCompilation();
  return false;
}

// A trial run of ProgramPositionSet on a clone that is thrown away. It takes the offset from the
// monitor and writes nothing, hence no invalidation on failure.
bool TNGCPositions::ProgramPositionFits(int32_t AxisID, double Value) {
  try {
    RequirePositionAxis(AxisID);
    RequireBoardData();
    TNGCParameters* params = FCNCManager.NGCParameters();
    if (params == nullptr) RaiseAbortWithReason(lcCNCManager, QStringLiteral("position: no parameters"));
    std::unique_ptr<TNGCParameters> copy = params->Clone();
    PrepareParameters(*copy);
    // The returned coordinate is dropped; the call is made for the checks that raise.
    ShiftedCoordinate(*copy, AxisID, ShiftToProgramPosition(AxisID, Value),
                      FCNCManager.KyronDataMonitor()->Offset(AxisID - 1));
    return true;
  } catch (...) {
    LogCaughtException(lcCNCManager, Q_FUNC_INFO);
  }
  return false;
}

bool TNGCPositions::ProgramPositionZero(int32_t AxisID, bool SaveToFile) {
  try {
    RequirePositionAxis(AxisID);
    RequireBoardData();
    ZeroOrigin(AxisID);
    return Finish(SaveToFile);
  } catch (...) {
    LogCaughtException(lcCNCManager, Q_FUNC_INFO);
  }
  InvalidateCompilation();
  return false;
}

// Each axis is committed on its own with saving off, and the library is saved once at the end.
bool TNGCPositions::ProgramPositionZeroAll(bool SaveToFile) {
  try {
    for (int32_t index = 0; index < kPositionAxes; ++index) {
      // An axis that cannot be zeroed has logged its reason; the request ends with it.
      if (FCNCManager.IsAxisEnabled(index, kAllAxesMask) && !ProgramPositionZero(index + 1, false)) RaiseAbort();
    }
    return Finish(SaveToFile);
  } catch (...) {
    LogCaughtException(lcCNCManager, Q_FUNC_INFO);
  }
  // Needed here although the request failed: axes zeroed before the failure keep their new origin,
  // so the compiled program no longer matches.
  InvalidateCompilation();
  return false;
}

bool TNGCPositions::SetAllPositions(int32_t Left, int32_t Top, bool SaveToFile) {
  try {
    bool enabled[kPositionAxes];
    // Taken once before the dialog, so that the same axes are shown, checked and moved even if the
    // enabled set changes while it is open.
    for (int32_t i = 0; i < kPositionAxes; ++i) enabled[i] = FCNCManager.IsAxisEnabled(i, kAllAxesMask);
    const int32_t mask = FCNCManager.GetAxesEnabledMask(kAllAxesMask);
    if (mask == 0) RaiseAbortWithReason(lcCNCManager, QStringLiteral("positions: no axis enabled"));
    RequireBoardData();
    if (!FDialog) RaiseAbortWithReason(lcCNCManager, QStringLiteral("positions: no dialog to ask for them"));
    TSetPositionsDialogData data;
    data.Mode = spmd_AxisAll;
    data.AxesEnabledMask = mask;
    for (int32_t i = 0; i < kPositionAxes; ++i) {
      // The dialog opens with the current program positions, so an axis the operator leaves alone
      // gets a shift of about zero.
      if (enabled[i]) data.Axes[static_cast<size_t>(i)] = FromThousandths(ProgramPositionThousandths(i + 1));
    }
    data.Left = Left;
    data.Top = Top;
    if (!FDialog(data)) return true;  // cancelled: nothing changes
    // All values are checked before the first axis moves its origin.
    for (int32_t i = 0; i < kPositionAxes; ++i)
      if (enabled[i] && !ProgramPositionFits(i + 1, data.Axes[static_cast<size_t>(i)])) RaiseAbort();
    for (int32_t i = 0; i < kPositionAxes; ++i) {
      if (!enabled[i]) continue;
      // The shift is worked out anew from the position the monitor holds now, not from the one
      // shown. A failure here leaves the axes before it moved.
      ShiftOrigin(i + 1, ShiftToProgramPosition(i + 1, data.Axes[static_cast<size_t>(i)]));
    }
    return Finish(SaveToFile);
  } catch (...) {
    LogCaughtException(lcCNCManager, Q_FUNC_INFO);
  }
  InvalidateCompilation();
  return false;
}

// Needs no trial run beforehand as SetAllPositions does: with a single axis, the checks inside
// ShiftOrigin come before anything changes.
bool TNGCPositions::SetPosition(int32_t AxisID, int32_t Left, int32_t Top, bool SaveToFile) {
  try {
    RequirePositionAxis(AxisID);
    RequireBoardData();
    const int32_t current = ProgramPositionThousandths(AxisID);
    if (!FDialog) RaiseAbortWithReason(lcCNCManager, QStringLiteral("positions: no dialog to ask for them"));
    TSetPositionsDialogData data;
    data.Mode = spmd_AxisSingle;
    // Bit 0 stands for axis 1, so axis 3 gives 1 << 2 = 4.
    data.AxesEnabledMask = 1 << (AxisID - 1);
    data.Axes[static_cast<size_t>(AxisID - 1)] = FromThousandths(current);
    data.Left = Left;
    data.Top = Top;
    if (!FDialog(data)) return true;  // cancelled: nothing changes
    // The shift counts from the position read before the dialog opened, the one it displayed:
    // shown 50.000 and entered 20.000 gives 30000.
    ShiftOrigin(AxisID, int64_t{current} - WantedThousandths(AxisID, data.Axes[static_cast<size_t>(AxisID - 1)]));
    return Finish(SaveToFile);
  } catch (...) {
    LogCaughtException(lcCNCManager, Q_FUNC_INFO);
  }
  InvalidateCompilation();
  return false;
}
