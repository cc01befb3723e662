/*
 * Works out, for each digital input and output number of a motion board, the text naming the
 * function that uses it. The caller passes the controller settings and the board's CPU id; a
 * builder turns them into two ordered tables of assignable functions, then is asked about one
 * number at a time. For an input, the board's fixed handwheel and homing wiring is tried before
 * the table; for an output, the table is tried before the AUX list. The first match wins and a
 * number without a match gives an empty text. Input texts have the form name=contact type, which
 * the two small splitting functions take apart again.
 */
#include "vxControllerMonitorFeatures.h"

#include "vxControllerSettings.h"
#include "vxAxisLetters.h"
#include "vxGNUGetTextUtils.h"

#include <QLoggingCategory>

#include <algorithm>
#include <array>
#include <exception>
#include <optional>
#include <vector>

namespace {

Q_LOGGING_CATEGORY(lcMonitorFeatures, "velmoracnc.settingsui.monitor")

constexpr const char* kNormallyOpen = "N/O";
constexpr const char* kNormallyClosed = "N/C";
// The JogControllerType value that brings the fixed handwheel inputs into play; with other values
// those numbers stay free for assigned functions.
constexpr int32_t kJogControllerHandwheel = 1;

// The jog controller's inputs by board type, in candidate order; 0: the board type has no such input.
struct THandwheelInput {
  const char* Code;
  int Axis;  // axis index of a selector (0..5), -1 for the others
  int InputR, InputU;
};
// Within each board column the nonzero numbers are distinct, so at most one row can match. HSX,
// for example, is input 23 in the R column and 33 in the U column, while HSB and HSC exist only in
// the U column.
constexpr THandwheelInput kHandwheelInputs[] = {
    {"HSX", 0, 23, 33},  {"HSY", 1, 24, 34},  {"HSZ", 2, 25, 35},  {"HSA", 3, 26, 36},
    {"HSB", 4, 0, 40},   {"HSC", 5, 0, 43},   {"HMO", -1, 27, 37}, {"HMT", -1, 28, 38},
    {"HMH", -1, 29, 39}, {"HPA", -1, 30, 41}, {"HPB", -1, 31, 42},
};

// The home switches by board type: X..A on 13..16 (R), X..C on 3..8 (U).
constexpr std::array<int, 6> kHomeInputsR = {13, 14, 15, 16, 0, 0};
// Indexed by axis 0..5 like the R array and kHomeCodes; all three must keep the same order. A 0
// means that the axis has no fixed home input.
constexpr std::array<int, 6> kHomeInputsU = {3, 4, 5, 6, 7, 8};
constexpr const char* kHomeCodes[] = {"HMX", "HMY", "HMZ", "HMA", "HMB", "HMC"};
// Home modes that use no home switch.
constexpr int32_t kHomeModesWithoutSwitch[] = {0, 1, 4, 5};

// One settings-assigned function: its key and its label (a "%s" text filled with Arg, or a plain text).
struct TAssigned {
  // Only the stem of the settings name: the lookups append InputNum, InputLogic or OutNum, so
  // EStop1 becomes EStop1InputNum.
  QString Key;
  // Kept untranslated; Label passes it to the translation when an entry is made.
  const char* Text;
  QString Arg;
};

// Keeps a reference to the settings, so they must outlive the builder. The tables are filled once,
// but the assigned numbers are read from the settings at each lookup.
class TFeaturesBuilder {
 public:
  TFeaturesBuilder(const TControllerSettings& Settings, int32_t CPUID) : FSettings(Settings), FCPUID(CPUID) {
    // Needs FSettings already set, because the torch settings decide which rows go into the input
    // table.
    BuildInputTable();
    BuildOutputTable();
  }

  // Fixed wiring hides an assigned function on the same number. On a U board with the X axis
  // present and home mode 2, input 3 reads as HMX even if EStop1InputNum is also 3.
  QString InputEntry(int N) const {
    if (auto e = HandwheelEntry(N)) return *e;
    if (auto e = HomingEntry(N)) return *e;
    for (const TAssigned& a : FInputs) {
      if (!Claims(a.Key + QLatin1String("InputNum"), N)) continue;
      const QString logic = a.Key + QLatin1String("InputLogic");
      QString type;
      // Without a logic item the type stays empty and the entry ends in a bare equals sign, which
      // FeatureEntryValue turns into an empty value.
      if (FSettings.GetIndex(logic) >= 0) type = Value(logic) == 0 ? kNormallyOpen : kNormallyClosed;
      return Label(a) + QLatin1Char('=') + type;
    }
    return QString();
  }

  QString OutputEntry(int N) const {
    for (const TAssigned& a : FOutputs)
      if (Claims(a.Key + QLatin1String("OutNum"), N)) return Label(a);
    // AUX parameters count from 0 but their labels from 1: if parameter 0 holds 12, output 12 is
    // shown as AUX1.
    for (int i = 0; i < FSettings.AUXParametersCount(); ++i)
      if (FSettings.GetAUXParameters(i) == N) return QStringLiteral("AUX%1").arg(i + 1);
    return QString();
  }

 private:
  // A missing item reads 0 and so claims nothing.
  int32_t Value(const QString& Name) const {
    // The 0 also serves as a default elsewhere: a missing AxisType makes the axis absent, and a
    // missing home logic item reads as N/O.
    return FSettings.GetIndex(Name) >= 0 ? FSettings.GetValueByName(Name) : 0;
  }
  // Numbers asked for start at 1, so an item that is present but set to 0 matches nothing either.
  bool Claims(const QString& Item, int N) const { return FSettings.GetIndex(Item) >= 0 && Value(Item) == N; }
  bool AxisPresent(int Axis) const { return Value(QString(AxisLetterChar(Axis)) + "AxisType") != 0; }
  static QString Label(const TAssigned& A) {
    if (A.Arg.isEmpty()) return _(A.Text);
    // The text is translated before the argument goes in, so the lookup sees the %s form and one
    // translation serves all axis letters.
    return _(A.Text).replace(QLatin1String("%s"), A.Arg);
  }

  // An empty result tells InputEntry to go on to the homing inputs; it is not an error.
  std::optional<QString> HandwheelEntry(int N) const {
    if (Value(QStringLiteral("JogControllerType")) != kJogControllerHandwheel) return std::nullopt;
    for (const THandwheelInput& h : kHandwheelInputs) {
      // The input of an absent axis's selector is left free, so an assigned function can still
      // claim that number.
      if (h.Axis >= 0 && !AxisPresent(h.Axis)) continue;
      // Any other CPU id yields 0, which the next test rejects.
      const int input = FCPUID == kKyronCPUIdR ? h.InputR : FCPUID == kKyronCPUIdU ? h.InputU : 0;
      if (input != 0 && input == N)
        return _("Handwheel: %s").replace(QLatin1String("%s"), QLatin1String(h.Code)) + QLatin1Char('=') +
               kNormallyOpen;
    }
    return std::nullopt;
  }

  // Names input N as a home switch only if the board wires it to an axis, that axis is present and
  // its home mode uses a switch. Otherwise the number falls through to the assigned functions.
  std::optional<QString> HomingEntry(int N) const {
    const std::array<int, 6>* inputs = FCPUID == kKyronCPUIdR   ? &kHomeInputsR
                                       : FCPUID == kKyronCPUIdU ? &kHomeInputsU
                                                                : nullptr;
    if (!inputs) return std::nullopt;
    for (int axis = 0; axis < 6; ++axis) {
      if ((*inputs)[size_t(axis)] == 0 || (*inputs)[size_t(axis)] != N || !AxisPresent(axis)) continue;
      const QString L(AxisLetterChar(axis));
      const int32_t mode = Value(L + "HomeMode");
      if (std::find(std::begin(kHomeModesWithoutSwitch), std::end(kHomeModesWithoutSwitch), mode) !=
          std::end(kHomeModesWithoutSwitch))
        continue;
      // The axis letter sits inside these names but leads the mode's name: for X they are
      // HomeXIsLim and HomeXInputLogic, against XHomeMode.
      const QString limit = Value("Home" + L + "IsLim") != 0 ? _("with Limit ON") : _("with Limit OFF");
      const QString type = Value("Home" + L + "InputLogic") == 0 ? kNormallyOpen : kNormallyClosed;
      return _("Homing: %s").replace(QLatin1String("%s"), QLatin1String(kHomeCodes[axis])) + QLatin1Char(' ') + limit +
             QLatin1Char('=') + type;
    }
    return std::nullopt;
  }

  // The order of the rows is their priority. If XHomingIndexInputNum and EStop1InputNum both hold
  // 5, input 5 shows the homing index label, because that row comes first.
  void BuildInputTable() {
    for (const char* L : {"X", "Y", "Z", "A", "B", "C", "U", "V", "W"})
      FInputs.push_back({QLatin1String(L) + "HomingIndex", "Homing: Index Input %s", QLatin1String(L)});
    const std::pair<const char*, const char*> spindle[] = {
        {"SpindleCW", "Spindle CW"}, {"SpindleCCW", "Spindle CCW"}, {"SpindleStop", "Spindle Stop"},
        {"AtSpeed", "At Speed"},     {"ZeroSpeed", "Zero Speed"},   {"SpindleNotReady", "Spindle Not Ready"},
        {"SpindleS1", "Spindle S1"}, {"SpindleS2", "Spindle S2"},   {"SpindleS4", "Spindle S4"},
        {"SpindleS5", "Spindle S5"}, {"JogMode", "Jog Mode"}};
    for (const auto& [key, text] : spindle) FInputs.push_back({key, text, {}});
    for (const char* L : {"X", "Y", "Z", "A", "B", "C", "U", "V", "W"}) {
      FInputs.push_back({"Jog" + QLatin1String(L) + "Bw", "Joystick %s Backward", QLatin1String(L)});
      FInputs.push_back({"Jog" + QLatin1String(L) + "Fw", "Joystick %s Forward", QLatin1String(L)});
    }
    const std::pair<const char*, const char*> general[] = {
        {"EStop1", "E Stop 1"}, {"EStop2", "E Stop 2"}, {"Limit", "Limit"}, {"Pause", "Pause"}};
    for (const auto& [key, text] : general) FInputs.push_back({key, text, {}});
    // The key has a leading zero and the label does not: Macro03 is shown as Macro 3. The literal
    // 0 fits single digits only.
    for (int k = 1; k <= 8; ++k) FInputs.push_back({QStringLiteral("Macro0%1").arg(k), "Macro %s", QString::number(k)});
    const std::pair<const char*, const char*> functions[] = {{"AxesHoming", "Start Axes Homing"},
                                                             {"ResumeJob", "Continue"},
                                                             {"MainPower", "Main Power"},
                                                             {"ProbeReady", "Probe Ready"},
                                                             {"DoorSecurity", "Door Security"},
                                                             {"Start", "Start"},
                                                             {"Stop", "Stop"},
                                                             {"OptionalStop", "Optional Stop"},
                                                             {"AlarmReset", "Alarm Reset"},
                                                             {"DriverEnable", "Axes Drivers Enable"}};
    for (const auto& [key, text] : functions) FInputs.push_back({key, text, {}});
    for (const char* L : {"X", "Y", "Z", "A", "B", "C"})
      FInputs.push_back({QLatin1String(L) + "DriverEnable", "%s Axis Driver Enable", QLatin1String(L)});
    FInputs.push_back({"SDriverEnable", "Spindle Driver Enable", {}});
    // The torch inputs count only with the plasma torch on (up and down with height control by inputs).
    const bool torch = Value(QStringLiteral("PTorchEnabled")) == 1;
    if (torch && Value(QStringLiteral("PTorchHeightControlMode")) == 1) {
      FInputs.push_back({"PTorchUp", "Plasma Torch Up", {}});
      FInputs.push_back({"PTorchDown", "Plasma Torch Down", {}});
    }
    if (torch) {
      FInputs.push_back({"PTorchArcOk", "Plasma Torch Arc Ok", {}});
      FInputs.push_back({"PTorchAntiColl", "Plasma Torch Anti-Collision", {}});
    }
    FInputs.push_back({"Mist", "Mist", {}});
    FInputs.push_back({"Flood", "Flood", {}});
    for (int k = 1; k <= 8; ++k) {
      // Pads to two digits for both key and label, so 3 gives CustomAlr03 and Custom Alarm 03.
      const QString nn = QStringLiteral("%1").arg(k, 2, 10, QLatin1Char('0'));
      FInputs.push_back({"CustomAlr" + nn, "Custom Alarm %s", nn});
    }
    for (int k = 1; k <= 8; ++k) {
      const QString nn = QStringLiteral("%1").arg(k, 2, 10, QLatin1Char('0'));
      FInputs.push_back({"CustomWrn" + nn, "Custom Warning %s", nn});
    }
  }

  // Row order decides here too: if M3OutNum and PTorchOutNum hold the same number, the spindle
  // label is shown. Output labels carry no contact type.
  void BuildOutputTable() {
    for (const char* L : {"X", "Y", "Z", "A", "B", "C", "U", "V", "W"})
      FOutputs.push_back({QLatin1String(L) + "HomingPushing", "Homing: Pushing Output %s", QLatin1String(L)});
    // The gantry names are not translated.
    FOutputs.push_back({"Gantry1Digital", "Homing: Digital Output %s", QStringLiteral("Gantry 1")});
    FOutputs.push_back({"Gantry2Digital", "Homing: Digital Output %s", QStringLiteral("Gantry 2")});
    const std::pair<const char*, const char*> outputs[] = {{"SpindleCoolingPump", "Spindle Cooling Pump"},
                                                           {"M3", "M3 (Spindle ON CW)"},
                                                           {"M4", "M4 (Spindle ON CCW)"},
                                                           {"ReadyToStart", "Work Ready to be Started"},
                                                           {"PCIsConnected", "PCI Is Connected"},
                                                           {"AlarmState", "Board in ALARM State"},
                                                           {"NotAlarmState", "Board Not in ALARM State"},
                                                           {"IdleState", "Board in IDLE State"},
                                                           {"HomingState", "Board in HOMING State"},
                                                           {"RunState", "Board in RUN State"},
                                                           {"ResetAlarm", "Reset Alarms Done"},
                                                           {"ToolChange", "Tool Change in Progress"},
                                                           {"DoorSecurityState", "Door Security State"},
                                                           {"EndWork", "End Work State"},
                                                           {"AxesHomingDone", "Axes Homing Done"},
                                                           {"PauseState", "Board in PAUSE State"},
                                                           {"WaitMainPowerState", "Board in WAIT MAIN POWER State"},
                                                           {"EmergencyInputActive", "EStop 1 Input State"},
                                                           {"ProbeTriggered", "Probe Triggered"},
                                                           {"PTorchControlState", "M17 (Torch Height Control ON)"},
                                                           {"PTorch", "M3 (Torch ON)"},
                                                           {"M7", "M7 (Mist ON)"},
                                                           {"M8", "M8 (Flood ON)"}};
    for (const auto& [key, text] : outputs) FOutputs.push_back({key, text, {}});
  }

  const TControllerSettings& FSettings;
  int32_t FCPUID;
  std::vector<TAssigned> FInputs;
  std::vector<TAssigned> FOutputs;
};

}  // namespace

// Cuts at the first equals sign, so a label or its translation must not contain one. A text
// without the sign comes back whole, as output entries do.
QString FeatureEntryName(const QString& Entry) { return Entry.section(QLatin1Char('='), 0, 0); }

// E Stop 1=N/C gives N/C; an output label or an empty entry gives an empty text.
QString FeatureEntryValue(const QString& Entry) {
  const int at = Entry.indexOf(QLatin1Char('='));
  return at < 0 ? QString() : Entry.mid(at + 1);
}

TControllerMonitorFeatures BuildControllerMonitorFeatures(const TControllerSettings& Settings, int32_t KyronCPUID) {
  TControllerMonitorFeatures out;
  // The tables are filled outside the guard used for single entries, so an exception thrown here
  // goes to the caller.
  const TFeaturesBuilder builder(Settings, KyronCPUID);
  // Analog inputs get no function names; the empty texts only keep the list at its full length.
  for (int n = 0; n < kMonitorAnalogCount; ++n) out.AnalogInputs.append(QString());
  // An entry that cannot be worked out stays empty; the others go on.
  auto entry = [](auto&& Make, int N) {
    try {
      return Make(N);
    } catch (const std::exception& e) {
      qCWarning(lcMonitorFeatures, "no feature label for number %d: %s", N, e.what());
      // Returning an empty text instead of skipping the number keeps every later entry at its
      // proper index.
      return QString();
    }
  };
  // Numbers start at 1 and list positions at 0, so the entry for input 16 is at index 15; the
  // outputs follow the same rule.
  for (int n = 1; n <= kMonitorDigitalCount; ++n)
    out.DigitalInputs.append(entry([&](int N) { return builder.InputEntry(N); }, n));
  for (int n = 1; n <= kMonitorDigitalCount; ++n)
    out.DigitalOutputs.append(entry([&](int N) { return builder.OutputEntry(N); }, n));
  return out;
}
