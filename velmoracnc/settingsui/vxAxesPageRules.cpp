/*
 * Works out what the Axes page shows and which settings it changes, from a lookup over the stored
 * settings and without touching a control. AxesPageRefresh goes in a fixed order: machine type,
 * row of the models table, forced axis types, clamping of each type to its combo's set, then tabs
 * and rotary controls. Its reads go through TOverlay, so a later step sees what an earlier one
 * wrote although nothing is stored yet. The functions for captions, home modes and derived texts
 * stand apart from the refresh and keep no state between calls.
 */
#include "vxAxesPageRules.h"

#include "vxEditUtils.h"

#include <cmath>
#include <limits>
#include <map>

// The position is the axis id minus one, and the letters are also the first part of the setting
// names, so neither the order nor the letters can change alone.
const char* const kAxesPageAxisLetters[kAxesCount] = {"X", "Y", "Z", "A", "B", "C", "U", "V", "W"};
const char* const kAxesPageRotaryLetters[kRotaryAxesCount] = {"A", "B", "C"};

const char* const kIndependentRotaryAxesNote =
    "<B>IMPORTANT NOTE</B><BR>The Kinematics for Independent Rotary Axes is to be considered DEPRECATED.<BR>This "
    "Kinematics is not suitable when there are more than two rotational axes for table.<BR>When possible, the optimal "
    "choice is to use one of the other Kinematics available in the list.";

namespace {

// An axis type written before the combo is filled (-1: none) and the set the combo offers.
struct TForcedTypes {
  // -1 keeps the stored type. 0 is a real forced value, axt_Disabled, which is why the refresh
  // tests for >= 0.
  int32_t Value;
  TAxisTypeSet Allowed;
};

// The rotary axes whose motion mode and parallel axis a model fixes.
enum TRotaryWrites : unsigned { rw_None = 0, rw_A = 1, rw_B = 2, rw_C = 4 };

// One row of the models table of a mill.
struct TModelRule {
  // XYZ and UVW each stand for three axes with the same rule; AxesPageRefresh spreads the row over
  // all nine in perAxis.
  TForcedTypes XYZ, A, B, C, UVW;
  // Bits of TRotaryWrites. Bit i belongs to kAxesPageRotaryLetters[i], as the refresh tests it
  // with 1u << i.
  unsigned RotaryWrites;
  const char* Picture;
};

constexpr TForcedTypes Set(TAxisTypeSet Allowed) { return {-1, Allowed}; }
constexpr TForcedTypes Forced(int32_t Value, TAxisTypeSet Allowed) { return {Value, Allowed}; }

// The key is the value of the KinematicsModel setting. Example: model 32 forces A and C to the
// table type (4) and X, Y, Z to linear, while B keeps its stored type if that is disabled, free
// rotary or a gantry slave.
const std::map<int32_t, TModelRule>& ModelRules() {
  const TForcedTypes lin = Forced(axt_Linear, kAxisTypesLin), table = Forced(axt_RotaryTable, kAxisTypesTable),
                     head = Forced(axt_RotaryHead, kAxisTypesHead), free = Set(kAxisTypesFree),
                     slaves = Set(kAxisTypesSlaves);
  static const std::map<int32_t, TModelRule> rules = {
      {0,
       {Set(kAxisTypesXYZ), Set(kAxisTypesOff), Set(kAxisTypesOff), Set(kAxisTypesOff),
        Forced(axt_Disabled, kAxisTypesOff), rw_None, "kinematics-none"}},
      {1,
       {Set(kAxisTypesXYZ), Set(kAxisTypesRotary), Set(kAxisTypesRotary), Set(kAxisTypesRotary), slaves, rw_None,
        "kinematics-none"}},
      {10, {lin, table, free, free, slaves, rw_A, "kinematics-t-a"}},
      {11, {lin, free, table, free, slaves, rw_B, "kinematics-t-b"}},
      {20, {lin, head, free, free, slaves, rw_A, "kinematics-h-a"}},
      {21, {lin, free, head, free, slaves, rw_B, "kinematics-h-b"}},
      {30, {lin, table, table, free, slaves, rw_A | rw_B, "kinematics-tt-ab"}},
      {31, {lin, table, table, free, slaves, rw_A | rw_B, "kinematics-tt-ba"}},
      {32, {lin, table, free, table, slaves, rw_A | rw_C, "kinematics-tt-ac"}},
      {33, {lin, free, table, table, slaves, rw_B | rw_C, "kinematics-tt-bc"}},
      {40, {lin, head, head, free, slaves, rw_A | rw_B, "kinematics-hh-ab"}},
      {41, {lin, head, head, free, slaves, rw_A | rw_B, "kinematics-hh-ba"}},
      {42, {lin, head, free, head, slaves, rw_A | rw_C, "kinematics-hh-ca"}},
      {43, {lin, free, head, head, slaves, rw_B | rw_C, "kinematics-hh-cb"}},
      {50, {lin, head, table, free, slaves, rw_A | rw_B, "kinematics-ht-ab"}},
      {51, {lin, head, free, table, slaves, rw_A | rw_C, "kinematics-ht-ac"}},
      {52, {lin, table, head, free, slaves, rw_A | rw_B, "kinematics-ht-ba"}},
      {53, {lin, free, head, table, slaves, rw_B | rw_C, "kinematics-ht-bc"}},
  };
  return rules;
}

// A model outside the list: back to the trivial one with every rotary and extra axis disabled.
const TModelRule kUnknownModelRule = {Forced(axt_Linear, kAxisTypesXYZ),
                                      Forced(axt_Disabled, kAxisTypesSlaves),
                                      Forced(axt_Disabled, kAxisTypesSlaves),
                                      Forced(axt_Disabled, kAxisTypesSlaves),
                                      Forced(axt_Disabled, kAxisTypesOff),
                                      rw_None,
                                      "kinematics-none"};

// Takes the zero-based axis index, not the axis id: 3 gives "AAxisType".
QString AxisTypeItem(int Axis) { return QLatin1String(kAxesPageAxisLetters[Axis]) + QLatin1String("AxisType"); }

// The stored settings seen through the writes of this refresh.
class TOverlay {
 public:
  // Both arguments are kept by reference, so the lookup and the result must outlive the overlay.
  explicit TOverlay(const TSettingsValueOf& Stored, TAxesPageRefresh& Result) : FStored(Stored), FResult(Result) {}
  // Searches from the newest write back, because one refresh may write an item twice. Example: X
  // stored as 4 under model 10 is first written 0, then 1, and must read as 1.
  int32_t operator()(const QString& Item) const {
    for (auto it = FResult.Writes.rbegin(); it != FResult.Writes.rend(); ++it)
      if (it->first == Item) return it->second;
    return FStored(Item);
  }
  // Appends without looking for an earlier write of the item; applied in order, the last one wins.
  void Write(const QString& Item, int32_t Value) { FResult.Writes.emplace_back(Item, Value); }

 private:
  const TSettingsValueOf& FStored;
  TAxesPageRefresh& FResult;
};

// Head axes and gantry slaves do not count as axes with rotary feed.
bool IsRotaryTypeWithFeed(int32_t Type) { return Type == axt_FreeRotary || Type == axt_RotaryTable; }

// Expects the type and model as they stand after the refresh's writes. Example: A as a table axis
// under model 10 shows motion mode and parallel axis locked, leaves the convention editable and
// hides the origin.
TRotaryAxisState RotaryAxisState(int32_t Type, int32_t Model, int32_t OriginMode) {
  TRotaryAxisState s;
  const TRotaryComboState off{false, false};
  const TRotaryComboState shown{true, true};
  // A disabled or slave axis has nothing to set: its combos lose their selection and its edits are
  // emptied, while OriginVisible stays without an answer.
  if (Type == axt_Disabled || Type == axt_GantrySlave1 || Type == axt_GantrySlave2) {
    s.MotionMode = s.Convention = s.ParallelTo = s.OriginMode = off;
    s.OriginEdits = oet_Empty;
    return s;
  }
  s.LabelEnabled = true;
  // The origin: shown and editable, or disabled; then shown or hidden.
  auto origin = [&s, OriginMode](bool Enabled, bool Visible) {
    if (Enabled && Visible) {
      s.OriginMode = {true, true};
      s.OriginEdits = oet_Values;
      // The values show in every origin mode, but can be typed only in mode 0.
      s.OriginEditsEnabled = OriginMode == 0;
    } else {
      // No answer for ShowItem, so the combo is locked without losing its selection.
      s.OriginMode = {false, std::nullopt};
      s.OriginEditsEnabled = false;
    }
    s.OriginVisible = Visible;
  };
  auto asTrivial = [&s, off, shown]() {
    s.MotionMode = shown;
    s.Convention = s.ParallelTo = off;
  };
  if (Model == 0 || (Model == 1 && Type == axt_FreeRotary)) {
    asTrivial();
    origin(false, true);
  } else if (Model == 1) {
    s.MotionMode = s.Convention = s.ParallelTo = shown;
    origin(true, true);
  } else {
    if (Type == axt_FreeRotary) {
      asTrivial();
    } else {
      // The refresh has already written these two items for the axes the model fixes, so they are
      // shown but cannot be changed.
      s.MotionMode = s.ParallelTo = {false, true};
      s.Convention = shown;
    }
    origin(false, false);
  }
  return s;
}

}  // namespace

// The position in the list is the axis type value, so the order must follow TAxisType.
const QStringList& AxisTypeTexts() {
  static const QStringList texts = {"Disabled",
                                    "Linear Axis",
                                    "Free Rotary Axis",
                                    "Rotary Axis for Head",
                                    "Rotary Axis for Table",
                                    "Slave Axis of Gantry 1 - [ G1 ]",
                                    "Slave Axis of Gantry 2 - [ G2 ]"};
  return texts;
}

// The order matters to AxesPageRefresh, which takes the first entry as the fallback:
// kAxisTypesFree gives 0, 2, 5, 6, so the fallback is Disabled. An empty set gives an empty list,
// which has no first entry to take.
std::vector<int32_t> AxisTypesOf(TAxisTypeSet Allowed) {
  std::vector<int32_t> types;
  for (int32_t t = 0; t < axt_Count; ++t)
    if (Allowed & AxisTypeBit(TAxisType(t))) types.push_back(t);
  return types;
}

TAxisTypeComboEnables AxisTypeComboEnables(TAxisTypeSet Allowed) {
  // Tested before the count, since Off is also a set of one type and would otherwise get an
  // enabled label.
  if (Allowed == kAxisTypesOff) return {false, false};
  const std::vector<int32_t> types = AxisTypesOf(Allowed);
  if (types.size() == 1) return {true, false};
  return {true, true};
}

// The result is the position in the array, so reordering it would select another entry of the
// descriptions. Models 0 and 1 give -1.
int RTCPModeInfoIndex(int32_t Model) {
  static const int32_t models[] = {10, 11, 20, 21, 30, 31, 32, 33, 40, 41, 42, 43, 50, 51, 52, 53};
  for (int i = 0; i < int(std::size(models)); ++i)
    if (models[i] == Model) return i;
  return -1;
}

// A machine type other than mill and lathe takes neither branch: nothing is written and the
// optional answers stay empty, but the tab visibility is still computed.
TAxesPageRefresh AxesPageRefresh(const TSettingsValueOf& Stored, bool DeveloperOptions) {
  TAxesPageRefresh r;
  TOverlay value(Stored, r);
  r.MachineTypeEnabled = DeveloperOptions;
  const QString modelItem = QStringLiteral("KinematicsModel");
  const int32_t machineType = value(QStringLiteral("MachineType"));
  if (machineType == mct_Mill) {
    // Clears rotary and slave types from X, Y and Z before the model's row applies. A row that
    // forces Linear then overrides this; rows 0 and 1 leave the axis Disabled.
    for (int axis = 0; axis < 3; ++axis) {
      const int32_t type = value(AxisTypeItem(axis));
      if (type != axt_Disabled && type != axt_Linear) value.Write(AxisTypeItem(axis), axt_Disabled);
    }
    const auto it = ModelRules().find(value(modelItem));
    const bool known = it != ModelRules().end();
    const TModelRule& rule = known ? it->second : kUnknownModelRule;
    const TForcedTypes perAxis[kAxesCount] = {rule.XYZ, rule.XYZ, rule.XYZ, rule.A,  rule.B,
                                              rule.C,   rule.UVW, rule.UVW, rule.UVW};
    // Recorded even when the stored type is already the same, so Writes is not a list of changes.
    for (int axis = 0; axis < kAxesCount; ++axis)
      if (perAxis[axis].Value >= 0) value.Write(AxisTypeItem(axis), perAxis[axis].Value);
    if (!known) {
      // From here on the model reads as 0, so the info text, the combo and the kinematics state
      // below agree with the reset.
      value.Write(modelItem, 0);
      for (const char* letter : kAxesPageRotaryLetters) {
        value.Write(QLatin1String(letter) + QLatin1String("MotionMode"), 0);
        value.Write(QLatin1String(letter) + QLatin1String("AxisConvention"), 0);
      }
    }
    // Motion mode and parallel axis fixed by the model (or reset with an unknown one): A parallel to X, B to Y, C to Z.
    for (int i = 0; i < kRotaryAxesCount; ++i) {
      // For model 32 the bits are A and C (1 | 4), which writes motion mode 0 for both and
      // parallel axis 0 for A and 2 for C; B's settings are not touched.
      if (!known || (rule.RotaryWrites & (1u << i))) {
        const QString letter = QLatin1String(kAxesPageRotaryLetters[i]);
        // With an unknown model the loop above has already reset the motion mode.
        if (known) value.Write(letter + QLatin1String("MotionMode"), 0);
        value.Write(letter + QLatin1String("ParallelTo"), i);
      }
    }
    std::array<TAxisTypeSet, kAxesCount> allowed{};
    for (int axis = 0; axis < kAxesCount; ++axis) allowed[size_t(axis)] = perAxis[axis].Allowed;
    r.AllowedTypes = allowed;
    r.Picture = QLatin1String(rule.Picture);
    r.ModelComboEnabled = true;
  } else if (machineType == mct_Lathe) {
    // A lathe has no kinematics model to choose: X and Z become linear and the other seven axes
    // are disabled, whatever was stored.
    value.Write(modelItem, 0);
    const int32_t types[kAxesCount] = {axt_Linear, axt_Disabled, axt_Linear, 0, 0, 0, 0, 0, 0};
    for (int axis = 0; axis < kAxesCount; ++axis) value.Write(AxisTypeItem(axis), types[axis]);
    r.AllowedTypes =
        std::array<TAxisTypeSet, kAxesCount>{kAxisTypesLin, kAxisTypesOff, kAxisTypesLin, kAxisTypesOff, kAxisTypesOff,
                                             kAxisTypesOff, kAxisTypesOff, kAxisTypesOff, kAxisTypesOff};
    r.ModelComboEnabled = false;
  }
  // A value outside its combo's set becomes the set's first entry.
  if (r.AllowedTypes) {
    for (int axis = 0; axis < kAxesCount; ++axis) {
      const TAxisTypeSet set = (*r.AllowedTypes)[size_t(axis)];
      const int32_t type = value(AxisTypeItem(axis));
      // The range is checked before the type is used as a bit number, so a stray stored value
      // counts as outside the set. Example: B stored as 3 (head) under model 10 is not allowed
      // there and becomes 0.
      const bool inSet = type >= 0 && type < axt_Count && (set & AxisTypeBit(TAxisType(type)));
      if (!inSet) value.Write(AxisTypeItem(axis), AxisTypesOf(set).front());
    }
    r.ModelShown = value(modelItem);
  }
  const int32_t model = value(modelItem);
  r.ModelInfoText = model == 1 ? QLatin1String(kIndependentRotaryAxesNote) : QString();
  // Read after the clamping, so an axis disabled by this refresh loses its tab in the same
  // refresh.
  for (int axis = 0; axis < kAxesCount; ++axis) r.AxisTabVisible[size_t(axis)] = value(AxisTypeItem(axis)) != 0;

  const QString feedItem = QStringLiteral("EnableRotaryFeedHandling");
  if (machineType == mct_Lathe) {
    TAxesKinematicsState k;
    // The RTCP fields and Rotary keep their defaults, which tell the page to leave those controls
    // alone.
    k.KinematicsTabVisible = false;
    value.Write(feedItem, 0);
    r.Kinematics = k;
  } else if (machineType == mct_Mill) {
    TAxesKinematicsState k;
    std::array<TRotaryAxisState, kRotaryAxesCount> rotary;
    bool withFeed = false;
    for (int i = 0; i < kRotaryAxesCount; ++i) {
      const QString letter = QLatin1String(kAxesPageRotaryLetters[i]);
      const int32_t type = value(letter + QLatin1String("AxisType"));
      withFeed = withFeed || IsRotaryTypeWithFeed(type);
      rotary[size_t(i)] = RotaryAxisState(type, model, value(letter + QLatin1String("AxisOriginMode")));
    }
    k.Rotary = rotary;
    k.RTCPRefreshed = true;
    if (model == 0 || model == 1) {
      k.RTCPEnabledAndVisible = false;
      k.ExtraOverrideEnabled = false;
      // For the independent rotary axes model, one free or table axis among A, B and C is enough
      // to offer the feed handling, and the Kinematics tab with it.
      k.RotaryFeedHandlingEnabled = model == 1 && withFeed;
      k.KinematicsTabVisible = model == 1 && withFeed;
    } else {
      k.RTCPModeInfoIndex = RTCPModeInfoIndex(model);
      k.RTCPEnabledAndVisible = true;
      k.ExtraOverrideEnabled = true;
      k.RotaryFeedHandlingEnabled = false;
      k.KinematicsTabVisible = true;
    }
    // A setting whose control is disabled must not stay switched on, so it is written as 0.
    if (!k.RotaryFeedHandlingEnabled) value.Write(feedItem, 0);
    r.Kinematics = k;
  }
  return r;
}

// Example: id 4 with type 5, Gantry1Mode 2 and Gantry1MasterAxis 1 gives "    A [ G1.X ]". An id
// outside 1 to 9 gives the bare number.
QString AxisTabCaption(int AxisId, const TSettingsValueOf& Value) {
  if (AxisId < 1 || AxisId > kAxesCount) return QString::number(AxisId);
  const QString letter = QLatin1String(kAxesPageAxisLetters[AxisId - 1]);
  const QString plain = QStringLiteral("    ") + letter;
  const int32_t type = Value(letter + QLatin1String("AxisType"));
  for (int gantry = 1; gantry <= 2; ++gantry) {
    if (type != (gantry == 1 ? axt_GantrySlave1 : axt_GantrySlave2)) continue;
    const QString g = QStringLiteral("Gantry%1").arg(gantry);
    if (Value(g + QLatin1String("Mode")) != 2) return plain;
    const int32_t master = Value(g + QLatin1String("MasterAxis"));
    // The master is a stored value used as an index below, so one outside 1 to 9 falls back to the
    // plain caption.
    if (master < 1 || master > kAxesCount) return plain;
    return QStringLiteral("    %1 [ G%2.%3 ]")
        .arg(letter)
        .arg(gantry)
        .arg(QLatin1String(kAxesPageAxisLetters[master - 1]));
  }
  return plain;
}

// The four values follow the order of the fields in THomeModeEnables. Mode 1 enables the offset
// alone, modes 2 to 5 everything but pushing, modes 6 to 8 everything.
std::optional<THomeModeEnables> HomeModeEnables(int32_t Mode) {
  switch (Mode) {
    case 0: return THomeModeEnables{false, false, false, false};
    case 1: return THomeModeEnables{false, false, true, false};
    case 2:
    case 3:
    case 4:
    case 5: return THomeModeEnables{true, false, true, true};
    case 6:
    case 7:
    case 8: return THomeModeEnables{true, true, true, true};
    default: return std::nullopt;
  }
}

// Results are truncated to scaled integers. Example: pulse 1000, measure 5000, velocity 3000 and
// acceleration 50000 give a time of 100 (hundredths, so 1 s), a frequency of 1000000 (hundredths,
// so 10 kHz) and a least movement of 0.005.
TAxisDerivedTexts AxisDerivedTexts(int32_t Pulse, int32_t Measure, int32_t MaxVelocity, int32_t Acceleration,
                                   int32_t HomeVelocity, int32_t HomingDeceleration) {
  static const QString kTail = QStringLiteral("  ");
  TAxisDerivedTexts t;
  // Both failing returns come before MinMovement is assigned; keep that order, as a failed result
  // must leave it null.
  auto fail = [&t]() {
    t.Failed = true;
    t.MaxAccelerationTime = t.HomingDecelerationSpace = t.MaxStepFrequency = t.AccelerationG = QStringLiteral("Error");
    return t;
  };
  // Division by zero gives an infinity in floating point: every divisor is checked, so a zero fails the computation.
  if (Acceleration == 0 || HomingDeceleration == 0 || Measure == 0 || Pulse == 0) return fail();
  constexpr double kTruncLimit = 9.2e18;  // a truncation to 64 bits beyond this overflows
  const double v = MaxVelocity, a = Acceleration, p = Pulse, m = Measure;
  const double time = std::trunc(v * 1000.0 / (a * 60.0) * 100.0);
  // The limit is in hundredths of a second, so times above 32767 s fail.
  if (time > 3276700.0) return fail();
  const double hv = HomeVelocity / 60.0;
  // Speed squared over twice the deceleration, in thousandths of a unit. Example: home velocity
  // 600 is 10 per second, and with deceleration 50000 the space is 1000, one unit.
  const double space = std::trunc(hv * hv / (double(HomingDeceleration) * 20.0) * 1e7);
  const double frequency = std::trunc(v * 100000.0 * p / (m * 60.0));
  // Converting a double outside the 64-bit range to an integer is undefined, so the check must
  // precede the casts below. Large pulse and velocity values can push the frequency that far.
  for (double x : {time, space, frequency})
    if (!std::isfinite(x) || std::fabs(x) > kTruncLimit) return fail();
  t.MinMovement = FloatToStrDec(m / p / 1000.0, 3, true) + kTail;
  t.MaxAccelerationTime = ScaledIntToStr(int64_t(time), 2, true) + kTail;
  t.AccelerationTimeRed = time > 30000.0;
  t.HomingDecelerationSpace = ScaledIntToStr(int64_t(space), 3, true) + kTail;
  t.MaxStepFrequency = ScaledIntToStr(int64_t(frequency), 2, true) + kTail;
  t.StepFrequencyRed = frequency > 100000000.0;
  t.AccelerationG = FloatToStrDec(a / 9810000.0, 3, true) + kTail;
  return t;
}
