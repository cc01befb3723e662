// Axis helpers of the CNC manager: enabled, homing and jog masks from the axes' board settings, travel limits widened
// by one measuring step, rotation centres, the position after homing and the working-area check.
#include "vxAxisLetters.h"
#include "vxCNCManager.h"

#include "vxAlarmsWarningsTexts.h"
#include "vxControllerSettings.h"
#include "vxKyronDataMonitor.h"
#include "vxNGCParameters.h"

#include <cmath>
#include <limits>

namespace {

// X..C: the axes that home, jog and have travel limits on the board.
constexpr int32_t kMotionAxesCount = kPositionAxisCount;
// Bounds the index lookups and the enabled mask; homing, jog and travel limits stop at
// kMotionAxesCount instead.
constexpr int32_t kAxisLetterCount = kMachineAxisCount;

// Axis types 5 and 6 make A..W follow another axis (gantry): they are no axes of their own.
bool IsGantryAxisType(int32_t Type) { return Type == 5 || Type == 6; }

// Index has to stay within 0..31, the width of the mask. Callers pass loop counters or an index
// that was range-checked first.
bool HasBit(int32_t Mask, int32_t Index) { return (Mask >> Index) & 1; }

// Thousandths of the board settings per millimetre of the G-code parameters.
constexpr double kSettingsUnitsPerMm = 1000.0;

}  // namespace

// Returns a 1-based ID, so Z gives 3. The comparison is case-sensitive, and a name that matches no
// letter gives 1, the same result as the first axis.
int32_t TCNCManager::GetAxisIDFromName(const QString& AxisName) {
  for (int32_t i = 0; i < kMotionAxesCount; ++i)
    if (AxisName == AxisLetterText(i)) return i + 1;
  return 1;
}

QString TCNCManager::GetAxisNameFromID(int32_t AxisID) { return ::GetAxisNameFromID(AxisID); }

// Takes a 0-based index, unlike GetAxisNameFromID. An index out of range comes back as its decimal
// text, so -1 gives "-1".
QString TCNCManager::GetAxisNameFromIndex(int32_t AxisIndex) {
  if (AxisIndex >= 0 && AxisIndex < kAxisLetterCount) return AxisLetterText(AxisIndex);
  return QString::number(AxisIndex);
}

// Bit i stands for axis index i, and only axes present in CheckMask are looked up. With CheckMask
// 0x3F and the types X=1, Y=1, Z=1, A=5, B=2, C=0 the result is 0x17: A drops out as a gantry
// follower, C because its type is 0.
int32_t TCNCManager::GetAxesEnabledMask(int32_t CheckMask) {
  int32_t mask = 0;
  for (int32_t i = 0; i < kAxisLetterCount; ++i) {
    if (!HasBit(CheckMask, i)) continue;
    const int32_t type = ControllerSettingsValueByName(AxisTypeSettingName(i));
    // X, Y and Z count as enabled with any non-zero type; the gantry types exclude an axis only
    // from index 3 on.
    const bool enabled = i < 3 ? type != 0 : type != 0 && !IsGantryAxisType(type);
    if (enabled) mask |= 1 << i;
  }
  return mask;
}

// Differs from GetAxesEnabledMask for gantry followers: any non-zero type passes here, so an A
// axis of type 5 is enabled by this test yet missing from the mask.
bool TCNCManager::IsAxisEnabled(int32_t AxisIndex, int32_t CheckMask) {
  if (AxisIndex < 0 || AxisIndex >= kAxisLetterCount || !HasBit(CheckMask, AxisIndex)) return false;
  return ControllerSettingsValueByName(AxisTypeSettingName(AxisIndex)) != 0;
}

// Depends on settings alone, whatever the machine is doing; GetAxesHomingEnabledMask adds the
// conditions of the moment.
int32_t TCNCManager::GetAxesHomingAvailableMask(int32_t CheckMask) {
  const int32_t enabled = GetAxesEnabledMask(CheckMask);
  int32_t mask = 0;
  for (int32_t i = 0; i < kMotionAxesCount; ++i) {
    if (HasBit(enabled, i) && ControllerSettingsValueByName(GetAxisNameFromIndex(i) + QStringLiteral("HomeMode")) != 0)
      mask |= 1 << i;
  }
  return mask;
}

int32_t TCNCManager::GetAxesHomingEnabledMask(int32_t CheckMask) {
  if (FileBusy() || FUserControlMode == ucmdSafe) return 0;
  const TStateMachine s = BoardState();
  // Homing may also start from smLimit, not just from idle.
  return s == smIdle || s == smLimit ? GetAxesHomingAvailableMask(CheckMask) : 0;
}

int32_t TCNCManager::GetAxesJogEnabledMask(int32_t CheckMask) {
  if (FileBusy() || FUserControlMode == ucmdSafe) return 0;
  const TStateMachine s = BoardState();
  if (s != smIdle && s != smJog && s != smLimit && s != smSafetyIdle && s != smSafety) return 0;
  // Without a monitor the status counts as 0, which fails the next test and gives an empty mask.
  const int8_t jog = FKyronDataMonitor ? FKyronDataMonitor->JogStatus() : 0;
  if (jog != 1 && jog != 2) return 0;
  // The enabled mask can hold letters beyond C, so it is cut down to the axes that jog; with six
  // of them the second operand is 0x3F.
  return GetAxesEnabledMask(CheckMask) & ((1 << kMotionAxesCount) - 1);
}

// Size of one pulse in the units of the Measure setting, by integer division: Measure 5000 and
// Pulse 400 give 12. A zero or negative setting gives 0, which also avoids dividing by zero and
// leaves the limits without slack.
int32_t TCNCManager::GetAxisQuantum(int32_t AxisID) {
  const QString l = GetAxisNameFromID(AxisID);
  const int32_t pulse = ControllerSettingsValueByName(l + QStringLiteral("Pulse"));
  const int32_t measure = ControllerSettingsValueByName(l + QStringLiteral("Measure"));
  if (pulse <= 0 || measure <= 0) return 0;
  return measure / pulse;
}

// Result is in the units of the limit settings, not in millimetres. A letter outside the motion
// axes gives 0.0 for both sides.
double TCNCManager::FixedLimitForAxis(char Axis, bool Max) {
  int32_t id = 0;
  for (int32_t i = 0; i < kMotionAxesCount; ++i)
    if (Axis == kMachineAxisLetters[i]) id = i + 1;
  if (id == 0) return 0.0;
  const QString l = QString(QLatin1Char(Axis));
  // A gantry follower has no limits of its own, so it gets the widest int32_t range. Returning
  // here also keeps the slack from being added to it.
  if (id >= 4 && IsGantryAxisType(ControllerSettingsValueByName(l + QStringLiteral("AxisType"))))
    return Max ? std::numeric_limits<int32_t>::max() : std::numeric_limits<int32_t>::min();
  double v = ControllerSettingsValueByName(l + (Max ? QStringLiteral("MaxLimit") : QStringLiteral("MinLimit")));
  // While connected the board's active software limit of the axis, when it has one, replaces the setting.
  if (ConnectionState() == cncs_Connected && FKyronDataMonitor &&
      IsValidValueState(FKyronDataMonitor->UpdateBlockB()) && HasBit(FKyronDataMonitor->SwLimitState(), id - 1)) {
    const TKyronDataMonitor& m = *FKyronDataMonitor;
    // Both arrays follow the X..C order of the IDs, because id - 1 indexes them as well as the
    // SwLimitState bits.
    const int32_t maxima[] = {m.MaxSwLimitX(), m.MaxSwLimitY(), m.MaxSwLimitZ(),
                              m.MaxSwLimitA(), m.MaxSwLimitB(), m.MaxSwLimitC()};
    const int32_t minima[] = {m.MinSwLimitX(), m.MinSwLimitY(), m.MinSwLimitZ(),
                              m.MinSwLimitA(), m.MinSwLimitB(), m.MinSwLimitC()};
    v = Max ? maxima[id - 1] : minima[id - 1];
  }
  // One measuring step of slack on each side.
  const int32_t q = GetAxisQuantum(id);
  // Widens the range outwards: with a step of 12, a maximum of 300000 becomes 300012 and a minimum
  // of 0 becomes -12.
  return Max ? v + q : v - q;
}

double TCNCManager::GetFixedMaxForAxis(char Axis) { return FixedLimitForAxis(Axis, true); }

double TCNCManager::GetFixedMinForAxis(char Axis) { return FixedLimitForAxis(Axis, false); }

// Coordinates must be in the same units as the limit settings, since they are compared
// unconverted. Axes is cleared first and receives the offending letters, for example X/Z; a
// position exactly on a widened limit is still inside.
bool TCNCManager::CheckOutOfWorkingAreaAxes(double X, double Y, double Z, double A, double B, double C, QString& Axes) {
  Axes.clear();
  const double values[] = {X, Y, Z, A, B, C};
  const int32_t enabled = GetAxesEnabledMask(0x3F);
  for (int32_t i = 0; i < kMotionAxesCount; ++i) {
    if (!HasBit(enabled, i)) continue;
    const char letter = kMachineAxisLetters[i];
    if (values[i] < GetFixedMinForAxis(letter) || values[i] > GetFixedMaxForAxis(letter)) {
      if (!Axes.isEmpty()) Axes += QLatin1Char('/');
      Axes += QLatin1Char(letter);
    }
  }
  return !Axes.isEmpty();
}

// Gives millimetres, or NaN when the axis is disabled, its index is outside X..C or its home mode
// has no known end position. Callers have to test with isnan, as NaN compares unequal even to
// itself.
double TCNCManager::GetAxisPostHomingPosition(int32_t AxisIndex) {
  if (!IsAxisEnabled(AxisIndex, 0x3F)) return std::nan("");
  const QString l = GetAxisNameFromIndex(AxisIndex);
  switch (ControllerSettingsValueByName(l + QStringLiteral("HomeMode"))) {
    // Mode 1 takes the position from HomeOffset, the modes below from HomePosition. Dividing by a
    // double keeps the fraction: 2500 gives 2.5.
    case 1: return ControllerSettingsValueByName(l + QStringLiteral("HomeOffset")) / kSettingsUnitsPerMm;
    case 2:
    case 3:
    case 5:
    case 6:
    case 7:
    case 8: return ControllerSettingsValueByName(l + QStringLiteral("HomePosition")) / kSettingsUnitsPerMm;
    default: return std::nan("");
  }
}

namespace {

// Rotation centre coordinate (Offset 1..3 = X..Z) of rotary axis A..C: a work coordinate system's value (mode 1..9)
// or the axis origin setting.
double AxisOrigin(int32_t AxisID, const TControllerSettings& Settings, const TNGCParameters* Parameters, int32_t Offset,
                  const char* OriginSetting) {
  if (AxisID < 4 || AxisID > 6) return 0.0;
  const QString l = TCNCManager::GetAxisNameFromID(AxisID);
  const int32_t mode = Settings.GetValueByName(l + QStringLiteral("AxisOriginMode"));
  if (mode >= 1 && mode <= 9) {
    // G-code parameters are in millimetres and are scaled to match the setting returned below:
    // 12.5 becomes 12500. Without parameters the centre falls back to 0.
    return Parameters ? Parameters->GetValue(NGCWorkCoordinateParameter(mode, Offset)) * kSettingsUnitsPerMm : 0.0;
  }
  // The setting name is the axis letter plus the suffix, such as AAxisOriginX for the X coordinate
  // of A's centre.
  return Settings.GetValueByName(l + QLatin1String(OriginSetting));
}

}  // namespace

// Settings come from the caller, so a set other than the active one can be evaluated, while work
// coordinates are still read from the manager's own G-code parameters.
double TCNCManager::GetAxisOriginX(int32_t AxisID, const TControllerSettings& Settings) {
  return AxisOrigin(AxisID, Settings, FNGCParameters.get(), 1, "AxisOriginX");
}

double TCNCManager::GetAxisOriginY(int32_t AxisID, const TControllerSettings& Settings) {
  return AxisOrigin(AxisID, Settings, FNGCParameters.get(), 2, "AxisOriginY");
}

double TCNCManager::GetAxisOriginZ(int32_t AxisID, const TControllerSettings& Settings) {
  return AxisOrigin(AxisID, Settings, FNGCParameters.get(), 3, "AxisOriginZ");
}
