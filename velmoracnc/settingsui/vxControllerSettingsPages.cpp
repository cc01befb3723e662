/*
 * Builds the tables that describe the board settings pages: tabs, groups and rows of controls,
 * with the rules that say when they are enabled. Row, When, AddInputRow and OutputRow make the
 * rows, builder functions assemble them into tabs, and SettingsPageTabs builds the tables once and
 * hands out references. Rules run long after the builders have returned, so they capture by value
 * and read current settings through the lookup passed to them. SettingsRowEnabled evaluates a
 * row's rule; an empty optional means no answer. The functions at the end translate control names
 * and combo indexes and format readings as text.
 */
#include "vxControllerSettingsPages.h"

#include "vxAxesPageRules.h"

#include "vxModuleInfo.h"
#include "vxSysUtils.h"

#include <algorithm>
#include <deque>
#include <map>
#include <set>
#include <tuple>

namespace {

// Names and captions built at run time must outlive the tables.
const char* Stored(const QString& Text) {
  // A std::set does not move its elements when others are inserted, and nothing is erased here, so
  // the returned pointers stay valid while the program runs. Asking for the same text twice
  // returns the pointer of the first copy.
  static std::set<QByteArray> store;
  return store.insert(Text.toUtf8()).first->constData();
}

using TRows = std::vector<TSettingsControlRow>;

// The item name is copied into the store, so a temporary string may be passed. Caption and Unit
// are handed on as bare pointers: pass a literal, or text that went through Stored first.
TSettingsControlRow Row(const QString& Item, TSettingsControlKind Kind, const char* Caption, const char* Unit = "",
                        const QStringList& Choices = {}) {
  return {Stored(Item), Kind, Caption, Unit, Choices};
}

// Replaces whatever rule the row had; two calls do not add up. To combine conditions, put them
// into one rule, as AddInputRow does with Both.
TSettingsControlRow When(TSettingsControlRow R, TSettingsRule Rule) {
  R.Enable = ser_Rule;
  R.EnableWhen = std::move(Rule);
  return R;
}

// Joins an optional rule with a plain condition while keeping the third state. No rule leaves Also
// to decide, a rule without an answer stays without an answer whatever Also is, and otherwise both
// must be true: a rule giving true with Also false yields false.
std::optional<bool> Both(const TSettingsRule& Rule, const TSettingsValueOf& Value, bool Also) {
  if (!Rule) return Also;
  const std::optional<bool> first = Rule(Value);
  if (!first) return std::nullopt;
  return *first && Also;
}

// An input row: the input number ("None", 1 to 128) and, beside it, the switch of its logic, enabled only with an
// input chosen.
void AddInputRow(TRows& Rows, const QString& Prefix, const char* Caption, TSettingsRule Rule = {}) {
  // The prefix gives both setting names: "ProbeReady" leads to ProbeReadyInputNum and
  // ProbeReadyInputLogic. Other rules refer to these names directly, so a changed prefix or suffix
  // has to be changed there too.
  const QString num = Prefix + QLatin1String("InputNum");
  TSettingsControlRow combo = Row(num, sck_IOCombo, Caption);
  if (Rule) combo = When(combo, Rule);
  Rows.push_back(combo);
  // The logic switch obeys the caller's rule and also needs an input number other than 0. Rule and
  // num are captured by value because both are gone when the rule runs. The switch has to be
  // pushed straight after its combo, as SameLine places it beside the row before it.
  TSettingsControlRow logic =
      When(Row(Prefix + QLatin1String("InputLogic"), sck_Switch, ""),
           [Rule, num](const TSettingsValueOf& Value) { return Both(Rule, Value, Value(num) != 0); });
  logic.SameLine = true;
  logic.ContactLabels = true;
  Rows.push_back(logic);
}

// An output row with the M-code that switches the output off beside it.
TSettingsControlRow OutputRow(const QString& Item, const char* Caption, const char* Complementary) {
  TSettingsControlRow row = Row(Item, sck_IOCombo, Caption);
  row.Info = Complementary;
  return row;
}

// The item name is captured by value, so the rule can outlive the string it was made from. The
// answer is definite, true or false.
TSettingsRule ItemIsNotZero(const QString& Item) {
  return [Item](const TSettingsValueOf& Value) { return std::optional<bool>(Value(Item) != 0); };
}

const char* const kAxisLetters[] = {"X", "Y", "Z", "A", "B", "C", "U", "V", "W"};
const char* const kRotaryAxisLetters[] = {"A", "B", "C"};
constexpr int kGearStages = 5;

// The gear stage and feature rows are prepared first and then placed into the tabs. The speed and
// start time appear on two tabs, once under their plain names and once with the _ALIAS suffix;
// SettingsItemOfControl removes the suffix, so both controls lead to the same setting.
std::vector<TSettingsTab> SpindleTabs() {
  TRows stages;
  const QString gears = QStringLiteral("SpindleGearStages");
  for (int k = 1; k <= kGearStages; ++k) {
    const QString stage = QStringLiteral("SpindleGearStage%1").arg(k);
    // Stage k exists when the configured count reaches it: with 3 gear stages, the rows of stages
    // 1 to 3 are enabled and those of 4 and 5 are not. k is captured by value, since the loop
    // variable changes before the rule runs.
    auto present = [gears, k](const TSettingsValueOf& Value) { return std::optional<bool>(Value(gears) >= k); };
    TSettingsControlRow upper = When(Row(stage + QLatin1String("UpperSpeed"), sck_Edit,
                                         Stored(QStringLiteral("Stage %1 upper speed").arg(k)), "rpm"),
                                     present);
    upper.SameLine = false;
    stages.push_back(upper);
    // Unlike the other rows of a stage, the ratio follows the overall count being above 0, not its
    // own stage. Stages beyond the count are blanked by the display text instead.
    TSettingsControlRow ratio =
        When(Row(stage + QLatin1String("Ratio"), sck_Display, "Ratio"),
             [gears](const TSettingsValueOf& Value) { return std::optional<bool>(Value(gears) > 0); });
    // Worked out at display time from two settings. With 2 stages configured, stage 3 gives an
    // empty text; an upper speed of 1500 against a maximum of 6000 shows 0.25.
    ratio.DisplayText = [gears, k, stage](const TSettingsValueOf& Value) {
      if (Value(gears) < k) return QString();
      return GearStageRatioText(Value(stage + QLatin1String("UpperSpeed")), Value(QStringLiteral("SpindleMaxSpeed")));
    };
    ratio.SameLine = true;
    stages.push_back(ratio);
    AddInputRow(stages, stage, "Input", present);
    stages.push_back(When(Row(stage + QLatin1String("OutNum"), sck_IOCombo, "Output"), present));
  }
  TSettingsControlRow modeText = Row(QStringLiteral("SpindleAnalogModeSelectedLabel"), sck_Display, "");
  // The caption follows the analog mode chosen in the combo above it; a value other than 0 or 1
  // gives an empty text.
  modeText.DisplayText = [](const TSettingsValueOf& Value) {
    switch (Value(QStringLiteral("SpindleAnalogMode"))) {
      case 0: return QStringLiteral("Mode A with Spindle at 50% of Maximum Speed:");
      case 1: return QStringLiteral("Mode B with Spindle at 50% of Maximum Speed:");
      default: return QStringLiteral("");
    }
  };
  TRows feature;
  for (const auto& [prefix, caption] :
       std::vector<std::pair<const char*, const char*>>{{"SpindleCW", "Spindle CW Input"},
                                                        {"SpindleCCW", "Spindle CCW Input"},
                                                        {"SpindleStop", "Spindle Stop Input"},
                                                        {"AtSpeed", "At Speed Input"},
                                                        {"ZeroSpeed", "Zero Speed Input"},
                                                        {"SpindleNotReady", "Spindle Not Ready Input"},
                                                        {"SpindleS1", "Spindle S1 Input"},
                                                        {"SpindleS2", "Spindle S2 Input"},
                                                        {"SpindleS4", "Spindle S4 Input"},
                                                        {"SpindleS5", "Spindle S5 Input"}})
    AddInputRow(feature, QLatin1String(prefix), caption);
  // Shared by the rules of the two tabs below, which exclude each other: value 1 selects the
  // automatic range change tab, and anything else, unexpected values included, selects the normal
  // one.
  const QString mode = QStringLiteral("SpindleMode");
  return {
      {"General",
       {{"",
         {Row("SpindleMode", sck_Combo, "Spindle mode", "", {"Normal", "With Automatic Range Changes"}),
          Row("SpindleAnalogMode", sck_Combo, "Analog mode", "", {"Mode A: CW+ and CCW+", "Mode B: CW+ and CCW-"}),
          modeText}}}},
      {"Normal",
       {{"",
         {Row("SpindleMaxSpeed", sck_Edit, "Maximum speed", "rpm"),
          Row("SpindleStartTime", sck_Edit, "Start time at speed change", "s")}}},
       [mode](const TSettingsValueOf& Value) { return std::optional<bool>(Value(mode) != 1); }},
      {"Automatic Range Change",
       {{"",
         {Row("SpindleMaxSpeed_ALIAS", sck_Edit, "Maximum speed", "rpm"),
          Row("SpindleStartTime_ALIAS", sck_Edit, "Start time at speed change", "s"),
          Row("SpindleGearStages", sck_Edit, "Gear stages"),
          Row("SpindleGearStageInputTimeout", sck_Edit, "Gear stage input timeout", "s"),
          Row("SpindleGearStageChangingSpeed", sck_Edit, "Gear stage changing speed", "rpm")},
         2},
        {" Gear Stages ", stages, 2}},
       [mode](const TSettingsValueOf& Value) { return std::optional<bool>(Value(mode) == 1); }},
      {"Feature", {{" PS: For Spindle S3 Feature Look At Tachometer in Feedback Tab ", feature, 2}}},
      {"Feedback",
       {{"",
         {Row("SpindleEnableTachometer", sck_CheckBox, "Enable tachometer"),
          When(Row("SpindleTachometerFactor", sck_Edit, "Tachometer factor"), ItemIsNotZero("SpindleEnableTachometer")),
          Row("SpindleActRpmAnalogInputNum", sck_Edit, "Actual rpm analog input"),
          Row("SpindleActCurrentAnalogInputNum", sck_Edit, "Actual current analog input"),
          Row("SpindleActTorqueAnalogInputNum", sck_Edit, "Actual torque analog input")}}}},
      {"Cooling System",
       {{"",
         {Row("SpindleCoolingPumpOutNum", sck_IOCombo, "Cooling pump output"),
          When(Row("SpindleCoolingPumpTime", sck_Edit, "Pump time after spindle stop", "s"),
               ItemIsNotZero("SpindleCoolingPumpOutNum"))}}}},
  };
}

QStringList OverrideControlModes() {
  // The position in this list is the mode number that OverrideModeEnables reads, so entries may
  // not be reordered or inserted in between. It runs 0 None, 1 to 4 MPG 1 to 4, 5 to 7 Analog 1 to
  // 3, 8 Only at PC.
  QStringList modes = {"None", "MPG 1", "MPG 2", "MPG 3", "MPG 4", "Analog 1", "Analog 2", "Analog 3", "Only at PC"};
  // These continue the numbering behind "Only at PC": MPG 5 to 8 take 9 to 12 and Analog 4 to 11
  // take 13 to 20. A longer list also needs the upper limit in OverrideModeEnables raised.
  for (int i = 5; i <= 8; ++i) modes << QStringLiteral("MPG %1").arg(i);
  for (int i = 4; i <= 11; ++i) modes << QStringLiteral("Analog %1").arg(i);
  return modes;
}

std::vector<TSettingsTab> OverridesTabs() {
  std::vector<TSettingsTab> tabs = {
      {" General ",
       {{"", {Row("OverrideMode", sck_Combo, "Override mode", "", {"Speed", "Speed & Acceleration"})}}},
       {},
       "OverridesGeneralSheet"}};
  // The first text is the prefix of the setting names, so "Jog" leads to JogOverrideControlMode,
  // JogOverrideMin and so on. The second is the caption of the tab and the third its sheet name.
  const std::vector<std::tuple<const char*, const char*, const char*>> kinds = {
      {"Jog", " Jog ", "OverridesJogSheet"},
      {"Spindle", " Spindle ", "OverridesSpindleSheet"},
      {"Fast", " Fast ", "OverridesFastSheet"},
      {"Feed", " Feed ", "OverridesFeedSheet"},
      {"XFw", " Feed Custom 1 ", "OverridesFeedXPSheet"},
      {"XBw", " Feed Custom 2 ", "OverridesFeedXMSheet"},
      {"PlasmaPower", " Plasma Power ", "OverridesPlasmaPowerSheet"},
      {"PlasmaVoltage", " Plasma Voltage ", "OverridesPlasmaVoltageSheet"}};
  for (const auto& [kind, caption, sheet] : kinds) {
    const QString p = QLatin1String(kind);
    const QString mode = p + QLatin1String("OverrideControlMode");
    // This rule and the next read the mode of their own tab, so changing the jog mode does not
    // affect the spindle limits. The name is captured by value because it belongs to a single pass
    // of the loop.
    auto minMax = [mode](const TSettingsValueOf& Value) {
      return std::optional<bool>(OverrideModeEnables(Value(mode)).MinMax);
    };
    auto thresholds = [mode](const TSettingsValueOf& Value) {
      return std::optional<bool>(OverrideModeEnables(Value(mode)).Thresholds);
    };
    const TRows rows = {
        Row(mode, sck_Combo, "Control mode", "", OverrideControlModes()),
        When(Row(p + QLatin1String("OverrideMin"), sck_Edit, "Minimum", "%"), minMax),
        When(Row(p + QLatin1String("OverrideMax"), sck_Edit, "Maximum", "%"), minMax),
        When(Row(p + QLatin1String("AnalogLowerThreshold"), sck_Edit, "Analog lower threshold", "%"), thresholds),
        When(Row(p + QLatin1String("AnalogUpperThreshold"), sck_Edit, "Analog upper threshold", "%"), thresholds)};
    TSettingsTab tab{caption, {{"", rows}}, {}, sheet};
    // The live inputs, so that the user sees which input moves when a knob is turned: built on the jog tab, moved to
    // whichever override tab is open.
    if (p == QLatin1String("Jog")) {
      // MPG rows come before analog rows, each numbered from 1. OverrideInputTexts returns its
      // texts in the same order, so the two must be changed together. The rule gives no answer,
      // which leaves the enabled state of these displays undecided here.
      TRows inputs;
      for (const char* kindName : {"MPGInput", "AnalogInput"}) {
        for (int n = 1; n <= kOverrideInputsCount; ++n) {
          const QString name = QLatin1String(kindName) + QString::number(n);
          TSettingsControlRow panel =
              When(Row(name, sck_Display, Stored(QStringLiteral("[ %1 ]").arg(n, 2, 10, QLatin1Char('0')))),
                   [](const TSettingsValueOf&) { return std::optional<bool>(); });
          inputs.push_back(panel);
        }
      }
      tab.Groups.push_back({" MPG Inputs / Analog Inputs ", inputs, 4, {}, {}, "OverrideInputsPanel"});
    }
    tabs.push_back(tab);
  }
  return tabs;
}

std::vector<TSettingsTab> JogControllerTabs() {
  const QString type = QStringLiteral("JogControllerType");
  // Makes a rule from one member of TJogControllerEnables, so that the rows below share one lookup
  // by controller type and differ in the flag they pick. For a type that JogControllerEnables does
  // not know, the rule gives no answer instead of false.
  auto enables = [type](bool TJogControllerEnables::*Field) {
    return [type, Field](const TSettingsValueOf& Value) -> std::optional<bool> {
      const std::optional<TJogControllerEnables> e = JogControllerEnables(Value(type));
      if (!e) return std::nullopt;
      return (*e).*Field;
    };
  };
  TRows general = {Row("JogControllerType", sck_Combo, "Jog controller type", "",
                       {"None", "Handwheel A/B", "Single Joystick", "Multiple Joystick"}),
                   When(Row("EnableJogControllerZero", sck_CheckBox, "Enable jog controller zero"),
                        enables(&TJogControllerEnables::ZeroEnable)),
                   When(Row("JogControllerZeroTime", sck_Edit, "Jog controller zero time", "s"),
                        enables(&TJogControllerEnables::ZeroTime)),
                   When(Row("JogControllerPPR", sck_Edit, "Handwheel pulses per revolution"),
                        enables(&TJogControllerEnables::PPRAndVelocity)),
                   When(Row("HandWheelVelocity", sck_Edit, "Handwheel velocity", "%"),
                        enables(&TJogControllerEnables::PPRAndVelocity)),
                   Row("JogModeDefault", sck_Combo, "Jog default mode", "", {"Normal", "Interpolated"}),
                   Row("JogInterpolatedVelocity", sck_Edit, "Maximum interpolated jog velocity", "mm/min")};
  // Shared by the selector input and its two notes, so they switch together with the kinematics
  // model. The setting holds the model number itself, not a position in the list of models.
  const TSettingsRule rotaryHead = [](const TSettingsValueOf& Value) {
    return std::optional<bool>(KinematicsHasRotaryHead(Value(QStringLiteral("KinematicsModel"))));
  };
  AddInputRow(general, QStringLiteral("JogMode"), "Jog Mode Selector", rotaryHead);
  general.push_back(When(Row("JogModeInputNumTip1Label", sck_Note,
                             "When Input is INACTIVE = Jog movements will use what is defined in the Jog Default Mode"),
                         rotaryHead));
  general.push_back(When(
      Row("JogModeInputNumTip2Label", sck_Note, "When Input is ACTIVE   = The Jog movements will be along the tool"),
      rotaryHead));
  std::vector<TSettingsTab> tabs = {{"General", {{"", general}}}};
  // The two tabs differ in the last part of the setting names and in the title: X leads to
  // JogXBwInputNum on the first and JogXFwInputNum on the second.
  for (const char* direction : {"Bw", "Fw"}) {
    TRows rows;
    for (const char* axis : kAxisLetters) {
      const QString axisType = QLatin1String(axis) + QLatin1String("AxisType");
      // An axis input needs a configured axis and a controller type of 0 or 1. With XAxisType at 1
      // and type 1 the X row is enabled; with type 2, or with XAxisType at 0, it is not.
      // AddInputRow adds the demand for a chosen input to the logic switch.
      AddInputRow(rows, QStringLiteral("Jog%1%2").arg(QLatin1String(axis), QLatin1String(direction)),
                  Stored(QStringLiteral("%1 Axis Input").arg(QLatin1String(axis))),
                  [axisType, type](const TSettingsValueOf& Value) {
                    const int32_t t = Value(type);
                    return std::optional<bool>(Value(axisType) != 0 && (t == 0 || t == 1));
                  });
    }
    tabs.push_back({direction[0] == 'B' ? "Joystick - Backward" : "Joystick - Forward", {{"", rows, 2}}});
  }
  return tabs;
}

using TCaptions = std::vector<std::pair<const char*, const char*>>;

// The first text of a pair is a prefix, to which AddInputRow appends InputNum and InputLogic, so
// one pair gives two rows.
TRows InputRows(const TCaptions& Rows) {
  TRows rows;
  for (const auto& [prefix, caption] : Rows) AddInputRow(rows, QLatin1String(prefix), caption);
  return rows;
}

// Here the first text is the complete setting name and nothing is appended, unlike in InputRows;
// one pair gives one row.
TRows OutputRows(const TCaptions& Rows) {
  TRows rows;
  for (const auto& [item, caption] : Rows) rows.push_back(Row(QLatin1String(item), sck_IOCombo, caption));
  return rows;
}

std::vector<TSettingsTab> InputsTabs() {
  // The probe has a logic switch but no input number to choose, so it is built by hand and its
  // contact labels are set separately. AddInputRow then appends the ordinary pair for the ready
  // input.
  TRows probe = {Row("ProbeLogic", sck_Switch, "Probe input logic")};
  probe.front().ContactLabels = true;
  AddInputRow(probe, QStringLiteral("ProbeReady"), "Probe Ready Input");
  // The home switch of every axis: its logic and whether it is also the axis's limit, under their column captions.
  TRows homeSwitches;
  // Two rows per axis, pushed as a pair: the logic switch carries the axis caption and starts the
  // line, and the check box joins it without a caption of its own. The order of the pushes decides
  // which switch a check box stands beside.
  for (const char* axis : kAxisLetters) {
    TSettingsControlRow logic = Row(QStringLiteral("Home%1InputLogic").arg(QLatin1String(axis)), sck_Switch,
                                    Stored(QStringLiteral("%1 Axis").arg(QLatin1String(axis))));
    logic.ContactLabels = true;
    homeSwitches.push_back(logic);
    TSettingsControlRow isLimit = Row(QStringLiteral("Home%1IsLim").arg(QLatin1String(axis)), sck_CheckBox, "");
    isLimit.SameLine = true;
    homeSwitches.push_back(isLimit);
  }
  TSettingsGroup homing{" Home Switches ", homeSwitches};
  // The check boxes have no caption, so these column headers are what tells the user their
  // meaning.
  homing.Headers = {{"HomeInputLogicLabel", "Home Switch Logic", 3}, {"HomeIsLimLabel", "Is Limit", 5}};
  TCaptions macros;
  // The list holds bare pointers, so texts made in the loop must go through Stored. For i = 3 the
  // prefix is "Macro03" and the caption "Macro 3 Input - [ macro_03.ngc ]": the padded number is
  // used in the setting name and the file name, the plain one for reading.
  for (int i = 1; i <= 8; ++i)
    macros.push_back(
        {Stored(QStringLiteral("Macro%1").arg(i, 2, 10, QLatin1Char('0'))),
         Stored(QStringLiteral("Macro %1 Input - [ macro_%2.ngc ]").arg(i).arg(i, 2, 10, QLatin1Char('0')))});
  // The velocities below depend on DoorSecurityInputNum, the name that AddInputRow makes from this
  // prefix. Without a door input they have nothing to act on and are disabled.
  TRows door = InputRows({{"DoorSecurity", "Door Security Input"}});
  for (const auto& [item, caption] : TCaptions{{"DoorSecurityVelocity", "Door Security Velocity"},
                                               {"DoorSecurityRotVelocity", "Door Security Rotary Velocity"}})
    door.push_back(When(Row(QLatin1String(item), sck_Edit, caption, "%"), ItemIsNotZero("DoorSecurityInputNum")));
  return {
      {"Feature",
       {{"",
         InputRows({{"MainPower", "Main Power Input"},
                    {"EStop1", "E Stop 1 Input"},
                    {"EStop2", "E Stop 2 Input"},
                    {"Limit", "Limit Input"},
                    {"Pause", "Pause Input"},
                    {"Start", "Start Input"},
                    {"Stop", "Stop Input"},
                    {"ResumeJob", "Continue Input"},
                    {"OptionalStop", "Optional Pause Input - [ for M01 ]"},
                    {"ResumeStop", "Resume Input"},
                    {"AlarmReset", "Alarm Reset Input"}}),
         2}}},
      {"Probe", {{"", probe}}},
      {"Homing", {{"", InputRows({{"AxesHoming", "Start Axes Homing Input"}})}, homing}},
      {"Drivers",
       {{"",
         InputRows({{"SDriverEnable", "Spindle Driver Enable Input"},
                    {"DriverEnable", "Axes Drivers Enable Input"},
                    {"XDriverEnable", "X Axis Driver Enable Input"},
                    {"YDriverEnable", "Y Axis Driver Enable Input"},
                    {"ZDriverEnable", "Z Axis Driver Enable Input"},
                    {"ADriverEnable", "A Axis Driver Enable Input"},
                    {"BDriverEnable", "B Axis Driver Enable Input"},
                    {"CDriverEnable", "C Axis Driver Enable Input"}}),
         2}}},
      {"Macro", {{"", InputRows(macros), 2}}},
      {"Door Security", {{"", door}}},
  };
}

std::vector<TSettingsTab> OutputsTabs() {
  // The two pulsed outputs say how long their pulse lasts.
  TRows feature = OutputRows({{"PCIsConnectedOutNum", "PC Is Connected"},
                              {"AxesHomingDoneOutNum", "Axes Homing Done"},
                              {"ToolChangeOutNum", "Tool Change in Progress"},
                              {"DoorSecurityStateOutNum", "Door Security State"},
                              {"EmergencyInputActiveOutNum", "EStop 1 Input State"}});
  feature.push_back(OutputRow(QStringLiteral("ResetAlarmOutNum"), "Reset Alarms Done", "[ Pulse of 2 s ]"));
  feature.push_back(OutputRow(QStringLiteral("ProbeTriggeredOutNum"), "Probe Triggered", "[ Pulse of 1 s ]"));
  // Appended one by one so that these outputs follow the two pulsed ones; the order of the vector
  // is the order of the rows.
  for (const TSettingsControlRow& row : OutputRows({{"ReadyToStartOutNum", "Work Ready to be Started"},
                                                    {"ReadyToResumeStopOutNum", "Work Ready to be Resumed"},
                                                    {"EndWorkOutNum", "End Work"}}))
    feature.push_back(row);
  // The timing rows refer to outputs added above and are disabled while the output concerned is
  // set to none, that is 0.
  feature.push_back(When(Row("ReadyToStartBlinkingPeriod", sck_Edit, "Work Ready to be Started [ Blink Period ]"),
                         ItemIsNotZero("ReadyToStartOutNum")));
  feature.push_back(When(Row("EndWorkTime", sck_Edit, "End Work Time"), ItemIsNotZero("EndWorkOutNum")));
  return {
      // M5 switches both spindle outputs off; M62 and M63 the AUX outputs of the grid below.
      {"M-Code",
       {{"",
         {OutputRow(QStringLiteral("M3OutNum"), "M3 (Spindle ON CW)", "M5 (Spindle OFF CW && CCW)"),
          OutputRow(QStringLiteral("M4OutNum"), "M4 (Spindle ON CCW)", "M5 (Spindle OFF CW && CCW)")}}}},
      {"Feature", {{"", feature, 2}}},
      {"Board State",
       {{"", OutputRows({{"WaitMainPowerStateOutNum", "Board in WAIT MAIN POWER State"},
                         {"IdleStateOutNum", "Board in IDLE State"},
                         {"HomingStateOutNum", "Board in HOMING State"},
                         {"RunStateOutNum", "Board in RUN State"},
                         {"PauseStateOutNum", "Board in PAUSE State"},
                         {"AlarmStateOutNum", "Board in ALARM State"},
                         {"NotAlarmStateOutNum", "Board Not in ALARM State"}})}}},
  };
}

// One tab without a caption, holding three groups. The validation times have no rule of their own,
// so they stay enabled even when the matching validation input is set to none.
std::vector<TSettingsTab> CoolantTabs() {
  TRows times;
  for (const auto& [item, caption] : TCaptions{{"MistInhibitionTime", "Mist Validation Inhibition Time"},
                                               {"MistMessageTime", "Mist Validation Message Time"},
                                               {"MistAlarmTime", "Mist Validation Alarm Time"},
                                               {"FloodInhibitionTime", "Flood Validation Inhibition Time"},
                                               {"FloodMessageTime", "Flood Validation Message Time"},
                                               {"FloodAlarmTime", "Flood Validation Alarm Time"}})
    times.push_back(Row(QLatin1String(item), sck_Edit, caption, "s"));
  return {
      {"",
       // M9 switches both coolant outputs off.
       {{" M-Code Outputs ",
         {OutputRow(QStringLiteral("M7OutNum"), "M7 (Mist ON)", "M9 (Mist && Flood OFF)"),
          OutputRow(QStringLiteral("M8OutNum"), "M8 (Flood ON)", "M9 (Mist && Flood OFF)")}},
        {" Validation Inputs ", InputRows({{"Mist", "Mist Validation Input"}, {"Flood", "Flood Validation Input"}})},
        {" Validation Times ", times, 2}}}};
}

std::vector<TSettingsTab> LubricationsTabs() {
  std::vector<TSettingsTab> tabs;
  // Both lubrication systems use the same suffixes, so a single body builds the two tabs:
  // "AxisLube" leads to AxisLubeMode and "SpindleLube" to SpindleLubeMode. Only captions, mode
  // texts and sheet names differ.
  for (const char* lube : {"AxisLube", "SpindleLube"}) {
    const QString l = QLatin1String(lube);
    const bool axis = l == QLatin1String("AxisLube");
    const QString mode = l + QLatin1String("Mode");
    // Mode 1 runs the pump for a time, mode 2 until feedback pulses arrive. In mode 1 the cycle
    // interval and activation time are enabled and the pulse settings are not; in mode 2 all of
    // them are; in mode 0 none.
    auto active = [mode](const TSettingsValueOf& Value) { return std::optional<bool>(Value(mode) > 0); };
    auto pulses = [mode](const TSettingsValueOf& Value) { return std::optional<bool>(Value(mode) == 2); };
    TRows rows = {
        Row(mode, sck_Combo, "Lubrication Mode", "",
            axis ? QStringList{"None", "Control Over Axes Movement Time, Pump ON for a Time",
                               "Control Over Axes Movement Time, Pump ON for Feedback Pulses"}
                 : QStringList{"None", "Control Over Spindle Activity Time, Pump ON for a Time",
                               "Control Over Spindle Activity, Pump ON for Feedback Pulses"}),
        When(Row(l + QLatin1String("PumpCycleInterval"), sck_Edit, "Pump Cycle Interval", "min"), active),
        When(Row(l + QLatin1String("PumpActivationTime"), sck_Edit, "Pump Activation Time", "s"), active),
        When(Row(l + QLatin1String("PumpFeedbackPulses"), sck_Edit, "Pump Feedback Pulses"), pulses),
        When(Row(l + QLatin1String("PumpFeedbackPulsesTimeout"), sck_Edit, "Pump Feedback Pulses Timeout", "s"),
             pulses)};
    AddInputRow(rows, l + QLatin1String("ManualStart"), axis ? "Manual Start Input - [ >= 2s ]" : "Manual Start Input",
                active);
    // The pulse input belongs to mode 2 alone, while the reservoir inputs below serve both working
    // modes.
    AddInputRow(rows, l + QLatin1String("PumpFeedbackPulse"), "Pump Feedback Pulse Input", pulses);
    AddInputRow(rows, l + QLatin1String("ReservoirWarning"), "Reservoir Warning Input", active);
    AddInputRow(rows, l + QLatin1String("ReservoirAlarm"), "Reservoir Alarm Input", active);
    rows.push_back(When(Row(l + QLatin1String("MainPumpOutNum"), sck_IOCombo, "Pump Output"), active));
    tabs.push_back(
        {axis ? " Axes " : " Spindle ", {{"", rows}}, {}, axis ? "AxisLubeTabSheet" : "SpindleLubeTabSheet"});
  }
  return tabs;
}

// Constructed during static initialisation, unlike the tables, which are built on the first
// request. The tables must therefore not be requested from the static initialisation of another
// source file, where this list might still be empty.
const QStringList kDisabledEnabledAccessory = {"Disabled Accessory", "Enabled Accessory"};

// The Axes page: the machine, one tab per axis, the rotary axes of a five-axis kinematics and the trajectory
// settings. Its own refresh (vxAxesPageRules) fills the axis type combos, the rotary-axis controls and the extra axis
// settings that depend on the kinematics; the rows here give their places, names and captions.
std::vector<TSettingsTab> AxesTabs() {
  // Gives no answer on purpose, so that general rule evaluation does not override a state which
  // the page's own refresh has set.
  const TSettingsRule leftAsItIs = [](const TSettingsValueOf&) { return std::optional<bool>(); };
  // Marks a row as managed by the page's refresh. The reference capture is fine because this
  // helper is used only while AxesTabs runs; When takes its own copy of the rule.
  auto byPage = [&leftAsItIs](TSettingsControlRow R) {
    R = When(std::move(R), leftAsItIs);
    R.PageRefreshed = true;
    return R;
  };
  // The command line option is read when the rule runs, not when the table is built.
  TRows machine = {When(Row("MachineType", sck_Combo, "Machine Type", "", {"Mill", "Lathe"}),
                        [](const TSettingsValueOf&) { return std::optional<bool>(CmdLine().Dt); })};
  for (const char* letter : kAxisLetters) {
    const QString l = QLatin1String(letter);
    // The control is called XAxisType_IDX and so on, while the setting is XAxisType;
    // SettingsItemOfControl drops the suffix. Rules elsewhere use the plain setting name. The
    // choices are left empty here because the page's refresh fills them.
    TSettingsControlRow type =
        byPage(Row(l + QLatin1String("AxisType_IDX"), sck_Combo, Stored(QStringLiteral("Axis %1").arg(l)), ""));
    type.LabelName = Stored(l + QLatin1String("AxisTypeLabel"));
    machine.push_back(type);
  }
  std::vector<TSettingsTab> tabs = {{"   Machine   ", {{" Axes Types ", machine}}, {}, "MachineTabSheet"}};
  // Counts through kAxisLetters, so the limit must match its nine entries.
  for (int axis = 0; axis < 9; ++axis) {
    const QString l = QLatin1String(kAxisLetters[axis]);
    // Positions 3 to 5 of kAxisLetters are A, B and C. These get degree units in place of
    // millimetres in the rows below; the setting names are formed the same way for both sorts of
    // axis.
    const bool rotary = axis >= 3 && axis <= 5;
    const char* length = rotary ? "°" : "mm";
    const char* speed = rotary ? "°/min" : "mm/min";
    const char* ramp = rotary ? "°/s2" : "mm/s2";
    // Captures l by reference, which is sound because it is called only within this pass of the
    // loop. The homing rules below outlive the pass and therefore copy the name they need.
    auto item = [&l](const char* Suffix) { return l + QLatin1String(Suffix); };
    const QString home = item("HomeMode");
    // Turns one member of THomeModeEnables into a rule on this axis's homing mode. If
    // HomeModeEnables has no result for the mode, the rule gives no answer either.
    auto homing = [home](bool THomeModeEnables::*Member) {
      return [home, Member](const TSettingsValueOf& Value) -> std::optional<bool> {
        const std::optional<THomeModeEnables> e = HomeModeEnables(Value(home));
        if (!e) return std::nullopt;
        return (*e).*Member;
      };
    };
    const TRows motor = {Row(item("Pulse"), sck_Edit, "Pulse"),
                         Row(item("Measure"), sck_Edit, "Measure", length),
                         Row(item("MaxVelocity"), sck_Edit, "Max Velocity", speed),
                         Row(item("Acceleration"), sck_Edit, "Acceleration", ramp),
                         Row(item("JogAcceleration"), sck_Edit, "Jog Acceleration", ramp),
                         Row(item("JogDeceleration"), sck_Edit, "Jog Deceleration", ramp),
                         Row(item("MinLimit"), sck_Edit, "Min Limit", length),
                         Row(item("MaxLimit"), sck_Edit, "Max Limit", length),
                         Row(item("DirHoldTime"), sck_Edit, "DIR Hold Time", "ns"),
                         Row(item("NegateDirSignal"), sck_CheckBox, "Negate DIR Signal"),
                         Row(item("NegateStepSignal"), sck_CheckBox, "Negate STEP Signal")};
    // The mode combo has no rule, since the other rows depend on it. Rows that share a member
    // switch together: sequence, direction and index input form one set, the two pushing rows
    // another, and the final position, velocity and ramps a third.
    const TRows homingRows = {
        Row(item("HomeMode"), sck_Combo, "Homing: Mode", "",
            {"Disabled", "No Movement", "Rising Edge", "Falling Edge", "Absolute", "Absolute with Final Position",
             "Pushing", "Pushing Switch Rising Edge", "Pushing Switch Falling Edge"}),
        When(Row(item("HomeSequence"), sck_Combo, "Homing: Sequence", "",
                 {"Sequence 1", "Sequence 2", "Sequence 3", "Sequence 4", "Sequence 5", "Sequence 6"}),
             homing(&THomeModeEnables::SequenceDirectionIndex)),
        When(Row(item("HomeDirection"), sck_Combo, "Homing: Direction", "", {"Forward", "Backward"}),
             homing(&THomeModeEnables::SequenceDirectionIndex)),
        When(Row(item("HomingIndexInputNum"), sck_IOCombo, "Homing: Index Input"),
             homing(&THomeModeEnables::SequenceDirectionIndex)),
        When(Row(item("HomingPushingOutNum"), sck_IOCombo, "Homing: Pushing Output"),
             homing(&THomeModeEnables::Pushing)),
        When(Row(item("HomingPushingPosition"), sck_Edit, "Homing: Pushing Position", length),
             homing(&THomeModeEnables::Pushing)),
        When(Row(item("HomeOffset"), sck_Edit, "Homing: Offset", length), homing(&THomeModeEnables::Offset)),
        When(Row(item("HomePosition"), sck_Edit, "Homing: Final Position", length),
             homing(&THomeModeEnables::PositionVelocityRamps)),
        When(Row(item("HomeVelocity"), sck_Edit, "Homing: Velocity", speed),
             homing(&THomeModeEnables::PositionVelocityRamps)),
        When(Row(item("HomingAcceleration"), sck_Edit, "Homing: Acceleration", ramp),
             homing(&THomeModeEnables::PositionVelocityRamps)),
        When(Row(item("HomingDeceleration"), sck_Edit, "Homing: Deceleration", ramp),
             homing(&THomeModeEnables::PositionVelocityRamps))};
    // Derived from the motor settings by the page's refresh.
    const TRows derived = {Row(item("MinMovement"), sck_Display, "Min Movement", length),
                           Row(item("MaxAccelerationTime"), sck_Display, "Max Acceleration", "s"),
                           Row(item("MaxStepFrequency"), sck_Display, "Max Frequency", "Hz"),
                           Row(item("AccelerationG"), sck_Display, "Acceleration G", "g"),
                           Row(item("HomingDecelerationSpace"), sck_Display, "Homing: Deceleration Space", length)};
    // The tab follows the axis type setting: 0 means that the axis is not configured. The rule
    // uses the plain name, without the _IDX suffix of the combo on the machine tab.
    const QString type = item("AxisType");
    tabs.push_back({Stored(QStringLiteral("    ") + l),
                    {{" Motor ", motor, 2}, {" Homing ", homingRows, 2}, {" Derived Values ", derived, 2}},
                    [type](const TSettingsValueOf& Value) { return std::optional<bool>(Value(type) != 0); },
                    Stored(QStringLiteral("Axis%1TabSheet").arg(l))});
  }
  // The rotary axes: one line each under the column captions.
  TRows rotary;
  for (const char* letter : kRotaryAxisLetters) {
    const QString l = QLatin1String(letter);
    // The motion mode opens the line of its axis and carries the axis caption; the controls added
    // after it join the same line.
    TSettingsControlRow mode = byPage(Row(l + QLatin1String("MotionMode"), sck_Combo,
                                          Stored(QStringLiteral("%1 Axis").arg(l)), "", {"Continuous", "Indexing"}));
    mode.LabelName = Stored(l + QLatin1String("RotaryAxisLabel"));
    rotary.push_back(mode);
    // Elements of an initialiser list are constant, so the loop takes copies and sets SameLine on
    // those. The order here must agree with the column headers set below the loop, from Convention
    // to Origin Z.
    for (TSettingsControlRow next :
         {byPage(Row(l + QLatin1String("AxisConvention"), sck_Combo, "", "", {"Normal", "Inverse"})),
          byPage(Row(l + QLatin1String("ParallelTo"), sck_Combo, "", "", {"X", "Y", "Z"})),
          byPage(Row(l + QLatin1String("AxisOriginMode"), sck_Combo, "", "", {"Custom"})),
          byPage(Row(l + QLatin1String("AxisOriginX"), sck_Edit, "", "mm")),
          byPage(Row(l + QLatin1String("AxisOriginY"), sck_Edit, "", "mm")),
          byPage(Row(l + QLatin1String("AxisOriginZ"), sck_Edit, "", "mm"))}) {
      next.SameLine = true;
      rotary.push_back(next);
    }
  }
  TSettingsGroup rotaryGroup{" Rotary Axes ", rotary};
  rotaryGroup.Headers = {{"MotionModeLabel", "Motion Mode", 1}, {"ConventionLabel", "Convention", 2},
                         {"ParallelToLabel", "Parallel To", 3}, {"AxisOriginModeLabel", "Origin Mode", 4},
                         {"AxisOriginXLabel", "Origin X", 5},   {"AxisOriginYLabel", "Origin Y", 7},
                         {"AxisOriginZLabel", "Origin Z", 9}};
  // The tab rule gives no answer, so whether this tab is offered is not decided by the table.
  tabs.push_back({"   Kinematics   ", {rotaryGroup}, leftAsItIs, "KinematicsTabSheet"});
  // Two of the rows are marked for the page's refresh; the rest have no rule and stay enabled
  // whatever the kinematics.
  const TRows extra = {byPage(Row("EnableRotaryFeedHandling", sck_CheckBox, "Enable Rotary Feed Handling")),
                       Row("CotangencyThreshold", sck_Edit, "Cotangency Threshold", "°"),
                       byPage(Row("ExtraOverrideWithKinematics", sck_Edit, "Traverse Override with Kinematics", "%")),
                       Row("CorneringMinimumSpeed", sck_Edit, "Cornering Minimum Speed", "mm/min"),
                       Row("CorneringAccelerationOverride", sck_Edit, "Cornering Acceleration Override", "%"),
                       Row("BlendingAccelerationOverride", sck_Edit, "Blending Acceleration Override", "%"),
                       Row("AllowImmediateDirectionChange", sck_CheckBox, "Allow Immediate Direction Change")};
  tabs.push_back({"   Extra   ", {{" Trajectory ", extra}}, {}, "ExtraTabSheet"});
  return tabs;
}

// Written as plain aggregates, so the fields are positional: after the choices come the rule kind,
// the item it reads, the value to compare with, a second item and the label name. Both jog speeds
// are enabled when NotHomedAllowedCommands is 1, "Jog at Reduced Speed", and share a single label,
// which is why the second has no caption. The withdraw distance and velocity need a withdraw mode
// other than 0.
std::vector<TSettingsTab> GeneralTabs() {
  return {
      {"",
       {{" General Settings for Homing ",
         {{"ParametersUpdateAllowedStates",
           sck_Combo,
           "Parameters update allowed",
           "",
           {"Only when axes are stopped", "Only when axes are disabled"}},
          {"ActionIfDisconnectedInRun",
           sck_Combo,
           "Action if disconnected in run",
           "",
           {"Go To PAUSE State", "Go To ALARM State"}},
          {"HomeVelocityDivider", sck_Edit, "Home velocity divider", "", {}},
          {"NotHomedAllowedCommands",
           sck_Combo,
           "Commands allowed when not homed",
           "",
           {"All", "Jog at Reduced Speed", "None"}},
          {"JogNonHomedLinearSpeed",
           sck_Edit,
           "Jog speed when not homed",
           "mm/min",
           {},
           ser_ItemEquals,
           "NotHomedAllowedCommands",
           1,
           nullptr,
           "JogNonHomedSpeedLabel"},
          {"JogNonHomedRotarySpeed",
           sck_Edit,
           "",
           "°/min",
           {},
           ser_ItemEquals,
           "NotHomedAllowedCommands",
           1,
           nullptr,
           "JogNonHomedSpeedLabel"}}},
        {" Withdraw/Retract Tool at Stop Settings ",
         {{"WithdrawModeAtStop", sck_Combo, "Withdraw mode", "", {"Disabled", "Normal", "Along Tool Direction"}},
          {"WithdrawDistanceAtStop", sck_Edit, "Withdraw distance", "mm", {}, ser_ItemNotZero, "WithdrawModeAtStop"},
          {"WithdrawVelocityAtStop", sck_Edit, "Withdraw velocity", "%", {}, ser_ItemNotZero, "WithdrawModeAtStop"}}},
        {" HB714 Accessory Settings ",
         {{"EnableHB714", sck_Combo, "HB714 accessory", "", kDisabledEnabledAccessory}}}}}};
}

TSettingsTab GantryTab(int Gantry) {
  const QString g = QStringLiteral("Gantry%1").arg(Gantry);
  // The row texts must outlive the table: the names are kept in a static store.
  static std::map<QString, QByteArray> names;
  // Map nodes do not move, so a stored name keeps its address. Assigning a name again would
  // replace the bytes that earlier pointers refer to, so build each gantry number once;
  // SettingsPageTabs does so by keeping its tables static.
  auto name = [&](const char* Suffix) {
    QByteArray& stored = names[g + QLatin1String(Suffix)];
    stored = (g + QLatin1String(Suffix)).toLatin1();
    return stored.constData();
  };
  // This name and the next are fetched once and reused below, both as the item of their own row
  // and as the item that other rows depend on.
  const char* mode = name("Mode");
  const char* homing = name("HomingMode");
  // Most rows need just a gantry mode other than 0. The homing misalignment and switch
  // compensation also need a homing mode: with mode 1 and homing mode 0 they stay disabled while
  // the digital output is enabled. The 0 before homing fills the comparison value, which this kind
  // of rule ignores.
  return {
      Gantry == 1 ? " Gantry 1 - [ G1 ] " : " Gantry 2 - [ G2 ] ",
      {{"",
        {{mode, sck_Combo, "Gantry mode", "", {"Disabled", "Use only master motor control", "Use slave motor control"}},
         {name("MasterAxis"),
          sck_Combo,
          "Master axis",
          "",
          {"None", "X", "Y", "Z", "A", "B", "C", "U", "V", "W"},
          ser_ItemNotZero,
          mode},
         {homing,
          sck_Combo,
          "Homing mode",
          "",
          {"Disabled", "Master held during alignment", "Always synchronized during alignment"},
          ser_ItemNotZero,
          mode},
         {name("DigitalOutNum"), sck_IOCombo, "Digital output", "", {}, ser_ItemNotZero, mode},
         {name("MaxHomingDisalignament"),
          sck_Edit,
          "Max homing misalignment",
          "mm",
          {},
          ser_BothItemsNotZero,
          mode,
          0,
          homing},
         {name("HomingSwitchCompensation"),
          sck_Edit,
          "Homing switch compensation",
          "mm",
          {},
          ser_BothItemsNotZero,
          mode,
          0,
          homing},
         {name("MaxDisalignament"), sck_Edit, "Max misalignment", "mm", {}, ser_ItemNotZero, mode}}}}};
}

std::vector<TSettingsTab> Scan3DTabs() {
  // The position in this list is the axis number, shared by the laser tab and the probe tab.
  const QStringList axes = {"X", "Y"};
  TRows laser = {Row("ScanLaserAxis", sck_Combo, "Scan Axis", "", axes)};
  for (const auto& [item, caption, unit] : std::vector<std::tuple<const char*, const char*, const char*>>{
           {"ScanLaserOffsetX", "Laser Offset X", "mm"},
           {"ScanLaserOffsetY", "Laser Offset Y", "mm"},
           {"ScanLaserOffsetZ", "Laser Offset Z", "mm"},
           {"ScanLaserAccDecOverride", "Acceleration Overdrive", "%"},
           {"ScanLaserMaxVelInScanning", "Max Velocity in Scanning", "mm/min"},
           {"ScanLaserMaxVelInRepositioning", "Max Velocity in Repositioning", "mm/min"},
           {"ScanLaserAnalogFilterTime", "Analog Filter Time", "ms"},
           {"ScanLaserMeasureCenter", "Measurement Center Distance", "mm"},
           {"ScanLaserMeasureAtUpper", "Last Valid Measure Closest to Object", "mm"},
           {"ScanLaserMeasureAtLower", "Last Valid Measure Furthest from Object", "mm"}})
    laser.push_back(Row(QLatin1String(item), sck_Edit, caption, unit));
  const QString points = QStringLiteral("ScanLaserLinearizationPoints");
  TRows table;
  // One line per linearisation point, made of an analog value, a capture button and a measure.
  // Names end in a two-digit number counted from 1, so the first line ends in _01.
  for (int n = 1; n <= kLaserLinearizationRows; ++n) {
    const QString nn = QStringLiteral("_%1").arg(n, 2, 10, QLatin1Char('0'));
    auto present = [points, n](const TSettingsValueOf& Value) { return std::optional<bool>(Value(points) >= n); };
    TSettingsControlRow analog =
        When(Row(QLatin1String("ScanLaserLinearizationMs_ARRAY") + nn, sck_Edit, Stored(QStringLiteral("%1").arg(n))),
             present);
    analog.LabelName = Stored(QLatin1String("ScanLaserLinearizationPsLabel_ARRAY") + nn);
    // The button has a rule without an answer: unlike the two edits beside it, its state does not
    // follow from the number of points.
    TSettingsControlRow capture = When(Row(QLatin1String("ScanLaserLinearizationMsButton") + nn, sck_Button, "<--"),
                                       [](const TSettingsValueOf&) { return std::optional<bool>(); });
    TSettingsControlRow measure =
        When(Row(QLatin1String("ScanLaserLinearizationPs_ARRAY") + nn, sck_Edit, ""), present);
    // The names count from 1 but the tag counts from 0, so the three controls ending in _01 carry
    // tag 0, the index of the array element.
    analog.Tag = capture.Tag = measure.Tag = n - 1;
    // Lines beyond the configured count are shown blank, so that leftover values there do not look
    // like points in use.
    analog.EmptyWhenDisabled = measure.EmptyWhenDisabled = true;
    capture.SameLine = measure.SameLine = true;
    // The order matters: the analog value starts the line and the other two join it.
    table.insert(table.end(), {analog, capture, measure});
  }
  TRows live;
  for (const auto& [item, caption, unit] : std::vector<std::tuple<const char*, const char*, const char*>>{
           {"ScanLaserAnalogInput", "Analog Input", "bits"},
           {"ScanLaserLinearizedMeasure", "Linearized Measure", "mm"},
           {"ScanLaserTCPZAxis", "Laser TCP Z-Axis", "mm"}})
    live.push_back(When(Row(QLatin1String(item), sck_Display, caption, unit),
                        [](const TSettingsValueOf&) { return std::optional<bool>(); }));
  // Put in front of the live displays after these were made in the loop. It has no rule, so the
  // number of points can be edited at any time; the lines of the table depend on it.
  live.insert(live.begin(), Row(points, sck_Edit, "Analog Input Linearization Points"));
  return {{"Probe",
           {{"",
             {Row("ScanProbeAxis", sck_Combo, "Scan Axis", "", axes),
              Row("ScanProbeApproachVelocity", sck_Edit, "Approach Velocity", "mm/min"),
              Row("ScanProbeDetachVelocity", sck_Edit, "Detach Velocity", "mm/min"),
              Row("ScanProbeAccDecOverride", sck_Edit, "Acceleration Overdrive", "%")}}}},
          {"Laser - Analogic", {{"", laser}}},
          {"Laser - Analogic : Linearization", {{"", live, 2}, {" Analog / Measure ", table, 2}}}};
}

// The type and the slot id above the tab of the macro, which holds the random changer over the macro's editor (the
// frame adds the editor).
std::vector<TSettingsTab> ToolChangeTabs() {
  return {{"",
           {{"",
             {Row("ToolChangeType", sck_Combo, "Tool change type", "", {"None", "Macro", "PLC"}),
              When(Row("EnableSlotID", sck_CheckBox, "Enable Slot ID"), ItemIsNotZero("ToolChangeType"))}}}},
          {"   Macro   ",
           {{"",
             // Only for the development team.
             {When(Row("EnableRandomToolChanger", sck_CheckBox, "Enable Random Tool Changer"),
                   [](const TSettingsValueOf&) { return std::optional<bool>(CmdLine().Dt); })}}},
           {},
           "ToolChangeMacroSheet"}};
}

std::vector<TSettingsTab> CustomAlarmsTabs() {
  std::vector<TSettingsTab> tabs;
  // The short texts become part of the setting names: alarm 1 uses CustomAlr01InputNum, warning 8
  // CustomWrn08InputNum. The first letter then selects the captions.
  for (const char* kind : {"Alr", "Wrn"}) {
    TRows rows;
    const bool alarms = kind[0] == 'A';
    for (int i = 1; i <= 8; ++i) {
      const QString prefix = QStringLiteral("Custom%1%2").arg(QLatin1String(kind)).arg(i, 2, 10, QLatin1Char('0'));
      // Three rows result for a number: input, logic and mode. The mode follows the input number
      // alone, so it is disabled while the input is set to none.
      AddInputRow(
          rows, prefix,
          Stored(
              QString::fromLatin1(alarms ? "Custom Alarm %1" : "Custom Warning %1").arg(i, 2, 10, QLatin1Char('0'))));
      // The second alarm's list says "RUN state": its own text.
      rows.push_back(When(Row(prefix + QLatin1String("InputMode"), sck_Combo, "Mode", "",
                              {"Always", alarms && i == 2 ? "RUN state" : "RUN", "CHANGE TOOL"}),
                          ItemIsNotZero(prefix + QLatin1String("InputNum"))));
    }
    tabs.push_back({alarms ? "Alarms" : "Warnings", {{"", rows, 2}}});
  }
  return tabs;
}

std::vector<TSettingsTab> ModbusTabs() {
  // One rule copied to the four dependent rows; the check box itself has none, or the slave could
  // not be switched on again.
  const TSettingsRule enabled = ItemIsNotZero(QStringLiteral("MBTCPSlaveEnabled"));
  return {{"",
           {{"",
             {Row("MBTCPSlaveEnabled", sck_CheckBox, "Enable Modbus TCP Slave"),
              When(Row("MBTCPSlavePort", sck_Edit, "TCP/IP Port"), enabled),
              When(Row("MBTCPSlaveUnitID", sck_Edit, "Unit ID"), enabled),
              When(Row("MBTCPSlaveUpdateTime", sck_Edit, "Update Time", "s"), enabled),
              When(Row("MBTCPSlaveWritesEnabled", sck_CheckBox, "Enable Write Operations"), enabled)}}}}};
}

// The plasma torch's rules: E torch management on, M the height control mode, G the internal regulation mode.
struct TPlasmaState {
  bool E;
  int32_t M, G;
};

// Reads the three settings afresh for each evaluation, so a rule sees an edit made a moment
// before. Nothing is kept between calls.
TPlasmaState PlasmaState(const TSettingsValueOf& Value) {
  return {Value(QStringLiteral("PTorchEnabled")) != 0, Value(QStringLiteral("PTorchHeightControlMode")),
          Value(QStringLiteral("PTorchHeightControlRegulationMode"))};
}

// Wraps a condition on the torch state into a settings rule. The value lookup is passed along too,
// for conditions that need a further setting such as an input number. The answer is definite, true
// or false.
TSettingsRule PlasmaRule(std::function<bool(const TPlasmaState&, const TSettingsValueOf&)> Rule) {
  return [Rule](const TSettingsValueOf& Value) { return std::optional<bool>(Rule(PlasmaState(Value), Value)); };
}

// The column captions of a tab's inputs (feature, input number, contact type) and outputs (M-code, output,
// complementary M-code), named after the tab.
std::vector<TSettingsColumnHeader> InputHeaders(const char* Tab) {
  return {{Stored(QStringLiteral("PlasmaTorch%1FeatureLabel").arg(QLatin1String(Tab))), "Feature", 0},
          {Stored(QStringLiteral("PlasmaTorch%1InputNumberLabel").arg(QLatin1String(Tab))), "Input Number", 1},
          {Stored(QStringLiteral("PlasmaTorch%1TypeLabel").arg(QLatin1String(Tab))), "Type", 3}};
}

std::vector<TSettingsColumnHeader> OutputHeaders(const char* Tab) {
  return {{Stored(QStringLiteral("PlasmaTorch%1MCodeLabel").arg(QLatin1String(Tab))), "M-Code", 0},
          {Stored(QStringLiteral("PlasmaTorch%1OutputLabel").arg(QLatin1String(Tab))), "Output", 1},
          {Stored(QStringLiteral("PlasmaTorch%1ComplementaryMCodeLabel").arg(QLatin1String(Tab))),
           "Complementary M-Code", 2}};
}

std::vector<TSettingsTab> PlasmaTorchTabs() {
  const QStringList inputModes = {"Put CNC in ALARM State and Display an ALARM Message",
                                  "Execute STOP Command and Display a WARNING Message"};
  const QStringList disabledEnabled = {"Disabled", "Enabled"};
  // The basic rules: e holds when torch management is on, x when the height control mode is also 1
  // (external), i when it is also 2 (internal). With management on and mode 1, e and x are true
  // and i is false; with management off, all three are false whatever the mode.
  const TSettingsRule e = PlasmaRule([](const TPlasmaState& S, const TSettingsValueOf&) { return S.E; });
  const TSettingsRule x = PlasmaRule([](const TPlasmaState& S, const TSettingsValueOf&) { return S.E && S.M == 1; });
  const TSettingsRule i = PlasmaRule([](const TPlasmaState& S, const TSettingsValueOf&) { return S.E && S.M == 2; });
  // Narrows the internal rule by the regulation mode, for settings that only some of the
  // regulation methods use.
  auto iWith = [](std::function<bool(int32_t)> G) {
    return PlasmaRule([G](const TPlasmaState& S, const TSettingsValueOf&) { return S.E && S.M == 2 && G(S.G); });
  };
  const char* const torchOff = "M5 (Torch OFF)";
  const char* const heightControlOff = "M18 (Torch Height Control OFF)";
  const TRows general = {
      Row("PTorchEnabled", sck_CheckBox, "Enable Torch Management"),
      When(Row("PTorchHeightControlMode", sck_Combo, "THC Mode", "", {"Disabled", "External THC", "Internal THC"}), e)};
  TRows generalInputs;
  AddInputRow(generalInputs, QStringLiteral("PTorchArcOk"), "Torch Arc Ok Input", e);
  AddInputRow(generalInputs, QStringLiteral("PTorchAntiColl"), "Torch Anti-Collision Input", e);
  const TRows generalOutputs = {When(OutputRow(QStringLiteral("PTorchOutNum"), "M3 (Torch ON)", torchOff), e)};
  // An input mode means something only with an input chosen, so the number is checked on top of
  // torch management. The name is the one AddInputRow made from the PTorchArcOk prefix.
  TRows generalModes = {When(Row("PTorchArcOkInputMode", sck_Combo, "Torch Arc Ok Input Mode", "", inputModes),
                             PlasmaRule([](const TPlasmaState& S, const TSettingsValueOf& V) {
                               return S.E && V(QStringLiteral("PTorchArcOkInputNum")) != 0;
                             }))};
  // Used for two rows: the mode of the anti-collision input, and the option to let the probe input
  // act as an extra one.
  const TSettingsRule antiColl = PlasmaRule([](const TPlasmaState& S, const TSettingsValueOf& V) {
    return S.E && V(QStringLiteral("PTorchAntiCollInputNum")) != 0;
  });
  generalModes.push_back(
      When(Row("PTorchAntiCollInputMode", sck_Combo, "Torch Anti-Collision Input Mode", "", inputModes), antiColl));
  generalModes.push_back(When(Row("PTorchProbeInputMode", sck_Combo, "Torch Probe Input Mode", "", inputModes), e));
  generalModes.push_back(
      When(Row("PTorchProbeInputCanBeAntiCollInput", sck_Combo,
               "During Cutting the Torch Probe Input Can Act as Extra Torch Anti-Collision Input", "", disabledEnabled),
           antiColl));
  // The rule answers false outright, so this row stays disabled whatever the settings are. That
  // differs from an empty answer, which would leave the state undecided.
  generalModes.push_back(
      When(Row("PTorchAntiCollInputCanBeProbeInput", sck_Combo,
               "During G100 P6 Probing the Torch Anti-Collision Input Can Act as Extra Torch Probe Input", "",
               disabledEnabled),
           [](const TSettingsValueOf&) { return std::optional<bool>(false); }));
  // These setting names come back on the internal tab with the _ALIAS suffix. The external and
  // internal modes thus share one stored value for velocity, acceleration and automatic disabling,
  // and a change made in one mode carries over to the other.
  const TRows external = {
      When(Row("PTorchHeightControlVelocityMax", sck_Edit, "THC Regulation Velocity", "mm/min"), x),
      When(Row("PTorchHeightControlAccelerationOverride", sck_Edit, "THC Acceleration Override", "%"), x),
      When(Row("PTorchHeightControlAutoDisableVelocity", sck_Edit, "THC Automatic Disabling Velocity", "%"), x)};
  TRows externalInputs;
  AddInputRow(externalInputs, QStringLiteral("PTorchUp"), "Torch Up Input", x);
  AddInputRow(externalInputs, QStringLiteral("PTorchDown"), "Torch Down Input", x);
  const TRows externalOutputs = {When(
      OutputRow(QStringLiteral("PTorchControlStateOutNum"), "M17 (Torch Height Control ON)", heightControlOff), x)};
  // The captions number the regulation modes from 1 but the stored value counts from 0. Value 1,
  // shown as "2:", enables the minimum velocity; values 1 and 2 enable band B; value 2, shown as
  // "3:", enables the regulation time. With value 0 the three are disabled, while band A stays
  // enabled.
  const TRows internal = {
      When(Row("PTorchHeightControlRegulationMode", sck_Combo, "THC Regulation Mode", "",
               {"1: Max Vel. out of Band A", "2: Max Vel. out of Band B, Dyn. vel. till Band A",
                "3: Max Vel. out of Band B, Dyn. vel. till Target with OFF Timer"}),
           i),
      When(Row("PTorchHeightControlVelocityMax_ALIAS", sck_Edit, "THC Max Regulation Velocity", "mm/min"), i),
      When(Row("PTorchHeightControlVelocityMin", sck_Edit, "THC Min Regulation Velocity", "mm/min"),
           iWith([](int32_t G) { return G == 1; })),
      When(Row("PTorchHeightControlAccelerationOverride_ALIAS", sck_Edit, "THC Acceleration Override", "%"), i),
      When(Row("PTorchHeightControlAutoDisableVelocity_ALIAS", sck_Edit, "THC Automatic Disabling Velocity", "%"), i),
      When(Row("PTorchHeightControlVoltageBandwidthA", sck_Edit, "THC Voltage Band A", "V"), i),
      When(Row("PTorchHeightControlVoltageBandwidthB", sck_Edit, "THC Voltage Band B", "V"),
           iWith([](int32_t G) { return G == 1 || G == 2; })),
      When(Row("PTorchHeightControlRegulationTime", sck_Edit, "THC Max Regulation Time in Band A", "s"),
           iWith([](int32_t G) { return G == 2; })),
      When(Row("PTorchMaxPower", sck_Edit, "Torch Max Power", "A"), i),
      When(Row("PTorchMaxVoltage", sck_Edit, "Torch Max Voltage", "V"), i),
      When(Row("PTorchVoltageAutoAcquiringSpace", sck_Edit, "Voltage Auto Acquiring Space", "mm"), i)};
  // The analog input and output side by side, each under its caption.
  const TRows internalAnalog = {When(Row("PTorchVoltageAnalogInputNum", sck_Edit, "Torch Voltage Input"), i),
                                When(Row("PTorchPowerAnalogOutputNum", sck_Edit, "Torch Power Output"), i)};
  // The same output setting as on the external tab, under an alias, because two controls cannot
  // carry one name.
  const TRows internalOutputs = {When(
      OutputRow(QStringLiteral("PTorchControlStateOutNum_ALIAS"), "M17 (Torch Height Control ON)", heightControlOff),
      i)};
  // The tab rules look at the height control mode alone, whereas the row and group rules inside
  // also require torch management to be on. At mode 0 neither the external nor the internal tab
  // rule holds.
  const QString mode = QStringLiteral("PTorchHeightControlMode");
  return {{" General ",
           {{"", general},
            {"", generalInputs, 1, InputHeaders("General"), e},
            {"", generalOutputs, 1, OutputHeaders("General"), e},
            {"", generalModes}},
           {},
           "PlasmaTorchGeneralSheet"},
          {" External THC ",
           {{"", external},
            {"", externalInputs, 1, InputHeaders("ExternalTHC"), x},
            {"", externalOutputs, 1, OutputHeaders("ExternalTHC"), x}},
           [mode](const TSettingsValueOf& V) { return std::optional<bool>(V(mode) == 1); },
           "PlasmaTorchExternalTHCSheet"},
          {" Internal THC ",
           {{"", internal, 2},
            {"",
             internalAnalog,
             2,
             {{"PlasmaTorchInternalAnalogInputNumberLabel", "Analog Input Number", 1},
              {"PlasmaTorchInternalAnalogOutputNumberLabel", "Analog Output Number", 7}},
             i},
            {"", internalOutputs, 1, OutputHeaders("InternalTHC"), i}},
           [mode](const TSettingsValueOf& V) { return std::optional<bool>(V(mode) == 2); },
           "PlasmaTorchInternalTHCSheet"}};
}

}  // namespace

const std::vector<TSettingsPageInfo>& SettingsPages() {
  // Pages are listed by identifier, caption and panel name, and for some also the name of the page
  // control inside. PLC and Advanced appear here but have no entry in SettingsPageTabs, which
  // returns an empty list for them.
  static const std::vector<TSettingsPageInfo> pages = {
      {sp_General, "General", "GeneralPanel"},
      {sp_Axes, "Axes", "AxesPanel"},
      {sp_Gantries, "Gantries", "GantriesPanel"},
      {sp_Spindle, "Spindle", "SpindlePanel", "SpindlePageControl"},
      {sp_Overrides, "Overrides", "OverridesPanel", "OverridesPage"},
      {sp_JogController, "Jog Controller", "JogControllerPanel"},
      {sp_Inputs, "Inputs", "InputsPanel", "InputsPageControl"},
      {sp_Outputs, "Outputs", "OutputsPanel", "OutputsPageControl"},
      {sp_Coolant, "Coolant", "CoolantPanel"},
      {sp_Lubrications, "Lubrications", "LubricationsPanel", "PageControl6"},
      {sp_ToolChange, "Tool Change", "ToolChangePanel"},
      {sp_Scan3D, "Scan 3D", "Scan3DPanel"},
      {sp_PlasmaTorch, "Plasma Torch", "PlasmaTorchPanel"},
      {sp_CustomAlarms, "Custom Alarms", "CustomAlarmsPanel"},
      {sp_ModbusTCPSlave, "Modbus TCP Slave", "ModbusTCPSlavePanel"},
      {sp_PLC, "PLC", "PLCPanel"},
      {sp_Advanced, "Advanced", "AdvancedPanel"},
  };
  return pages;
}

const std::vector<TSettingsTab>& SettingsPageTabs(TSettingsPage Page) {
  // All pages are built together on the first call, whichever page is asked for. The map is
  // constant afterwards, so references to its tabs and rows stay valid, and what still varies is
  // decided by the rules when they run.
  static const std::map<TSettingsPage, std::vector<TSettingsTab>> tables = {
      {sp_General, GeneralTabs()},
      {sp_Axes, AxesTabs()},
      {sp_Gantries, {GantryTab(1), GantryTab(2)}},
      {sp_Spindle, SpindleTabs()},
      {sp_Overrides, OverridesTabs()},
      {sp_JogController, JogControllerTabs()},
      {sp_Inputs, InputsTabs()},
      {sp_Outputs, OutputsTabs()},
      {sp_Coolant, CoolantTabs()},
      {sp_Lubrications, LubricationsTabs()},
      {sp_ToolChange, ToolChangeTabs()},
      {sp_Scan3D, Scan3DTabs()},
      {sp_PlasmaTorch, PlasmaTorchTabs()},
      {sp_CustomAlarms, CustomAlarmsTabs()},
      {sp_ModbusTCPSlave, ModbusTabs()},
  };
  // Static, because the function returns a reference and an empty list made on the spot would be
  // gone by then.
  static const std::vector<TSettingsTab> none;
  const auto it = tables.find(Page);
  return it == tables.end() ? none : it->second;
}

QString SettingsItemOfControl(const QString& ControlName) {
  // Everything from the suffix on is cut: "SpindleMaxSpeed_ALIAS" becomes "SpindleMaxSpeed". A
  // name that consists of the suffix alone, found at position 0, is left as it is rather than
  // turned into an empty one.
  const int alias = ControlName.indexOf(QLatin1String("_ALIAS"));
  if (alias > 0) return ControlName.left(alias);
  // Four characters are dropped, so "XAxisType_IDX" becomes "XAxisType". The suffix counts just at
  // the end of the name.
  if (ControlName.endsWith(QLatin1String("_IDX"))) return ControlName.chopped(4);
  return ControlName;
}

const std::vector<TKinematicsModelEntry>& KinematicsModelEntries() {
  // The position of an entry is the index that the two functions below convert, while the settings
  // store the model number. Adding or moving entries therefore changes indexes but not stored
  // settings. The trivial model must stay first, as unknown models are mapped to index 0.
  static const std::vector<TKinematicsModelEntry> entries = {
      {km_Trivial, "TRV", "Trivial"},
      {km_IndependentRotAxes, "IRA", "Independent Rotational Axes"},
      {km_TableA, "T A", "Table A"},
      {km_TableB, "T B", "Table B"},
      {km_HeadA, "H A", "Head A"},
      {km_HeadB, "H B", "Head B"},
      {km_TableTableAB, "TT AB", "Table-Table AB"},
      {km_TableTableBA, "TT BA", "Table-Table BA"},
      {km_TableTableAC, "TT AC", "Table-Table AC"},
      {km_TableTableBC, "TT BC", "Table-Table BC"},
      {km_HeadHeadAB, "HH AB", "Head-Head AB"},
      {km_HeadHeadBA, "HH BA", "Head-Head BA"},
      {km_HeadHeadCA, "HH CA", "Head-Head CA"},
      {km_HeadHeadCB, "HH CB", "Head-Head CB"},
      {km_HeadTableAB, "HT AB", "Head-Table AB"},
      {km_HeadTableAC, "HT AC", "Head-Table AC"},
      {km_HeadTableBA, "HT BA", "Head-Table BA"},
      {km_HeadTableBC, "HT BC", "Head-Table BC"},
  };
  return entries;
}

int32_t KinematicsModelFromIndex(int Index) {
  const std::vector<TKinematicsModelEntry>& entries = KinematicsModelEntries();
  // Index 2 gives km_TableA. An index outside the list, such as the -1 of a combo with nothing
  // selected, gives the trivial model.
  return Index >= 0 && Index < int(entries.size()) ? entries[size_t(Index)].Model : km_Trivial;
}

// Searches by model number, so the enumerators need not match the positions. A number that is not
// listed is shown as index 0, and converting that index back gives km_Trivial, not the number it
// came from.
int KinematicsModelToIndex(int32_t Model) {
  const std::vector<TKinematicsModelEntry>& entries = KinematicsModelEntries();
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].Model == Model) return int(i);
  return 0;
}

// Evaluates the simple rules from the fields of the row and passes function rules through,
// including their empty answer. The other kinds give true or false. A row marked ser_Rule without
// a function counts as enabled.
std::optional<bool> SettingsRowEnabled(const TSettingsControlRow& Row, const TSettingsValueOf& Value) {
  auto value = [&Value](const char* Item) { return Value(QString::fromLatin1(Item)); };
  switch (Row.Enable) {
    case ser_Always: return true;
    case ser_ItemEquals: return value(Row.EnableItem) == Row.EnableValue;
    case ser_ItemNotZero: return value(Row.EnableItem) != 0;
    // EnableItem2 is read only when the first item is not 0.
    case ser_BothItemsNotZero: return value(Row.EnableItem) != 0 && value(Row.EnableItem2) != 0;
    case ser_Rule: return Row.EnableWhen ? Row.EnableWhen(Value) : std::optional<bool>(true);
  }
  return true;
}

TOverrideModeEnables OverrideModeEnables(int32_t Mode) {
  // Mode 0 is None, and 20 is the last entry of OverrideControlModes. Outside 1 to 20 neither the
  // limits nor the thresholds apply.
  if (Mode <= 0 || Mode > 20) return {false, false};
  // The analog entries lie in two separate stretches, 5 to 7 and 13 to 20. Mode 6, Analog 2,
  // enables limits and thresholds; mode 9, MPG 5, and mode 8, Only at PC, enable the limits alone.
  const bool analog = (Mode >= 5 && Mode <= 7) || Mode >= 13;
  return {true, analog};
}

std::optional<TJogControllerEnables> JogControllerEnables(int32_t Type) {
  // The cases follow the order of the controller type combo: none, handwheel, single joystick,
  // multiple joystick. Types 0 and 3 switch all three flags off, whereas an unknown type returns
  // no result, so rules built on it leave their rows undecided.
  switch (Type) {
    case 0: return TJogControllerEnables{false, false, false};
    case 1: return TJogControllerEnables{true, false, true};
    case 2: return TJogControllerEnables{true, true, false};
    case 3: return TJogControllerEnables{false, false, false};
    default: return std::nullopt;
  }
}

bool KinematicsHasRotaryHead(int32_t Model) {
  // The two ranges rely on the order of the enumerators: the head-head models must lie together
  // between AB and CB and the head-table models between AB and BC. A model added inside a range
  // counts as having a rotary head. Table models, the trivial one and independent rotary axes do
  // not.
  return Model == km_HeadA || Model == km_HeadB || (Model >= km_HeadHeadAB && Model <= km_HeadHeadCB) ||
         (Model >= km_HeadTableAB && Model <= km_HeadTableBC);
}

// Accepts the same two values as the caption in SpindleTabs; for other modes the null string means
// that there is no image.
QString SpindleAnalogModeImageName(int32_t Mode) {
  switch (Mode) {
    case 0: return QStringLiteral("spindle-analog-mode-a");
    case 1: return QStringLiteral("spindle-analog-mode-b");
    default: return QString();
  }
}

QString GearStageRatioText(int32_t UpperSpeed, int32_t MaxSpeed) {
  // The conversion to double comes before the division, as 1500 / 6000 in integers would be 0
  // instead of 0.25. A maximum speed of 0 gives 0.00 rather than a division by zero.
  const double ratio = MaxSpeed != 0 ? double(UpperSpeed) / double(MaxSpeed) : 0.0;
  return QString::asprintf("%.2f  ", ratio);
}

QStringList OverrideInputTexts(bool Show, const std::vector<double>& Analog, const std::vector<int16_t>& MPG) {
  QStringList texts;
  // Both lists must have exactly the expected length. One short or missing list turns all the
  // texts into asterisks, so readings are not shown for part of the inputs only and the loops
  // below stay in bounds.
  const bool shown =
      Show && Analog.size() == size_t(kOverrideInputsCount) && MPG.size() == size_t(kOverrideInputsCount);
  // MPG texts first, then analog, matching the rows of the overrides page. The result holds twice
  // kOverrideInputsCount texts whether or not there are readings. Analog values are divided by 10,
  // so 123 shows as 12.30.
  for (int n = 0; n < kOverrideInputsCount; ++n)
    texts << (shown ? QString::number(MPG[size_t(n)]) + QLatin1String("  ") : QStringLiteral("***  "));
  for (int n = 0; n < kOverrideInputsCount; ++n)
    texts << (shown ? QString::asprintf("%.2f  ", Analog[size_t(n)] / 10.0) : QStringLiteral("***  "));
  return texts;
}

// Converts an analog reading into a measure by straight lines between the configured points. M
// holds the analog values and P the measures in thousandths of the displayed unit. For M = 0,
// 1000, 2000 and P = 0, 5000, 9000, a reading of 1500 falls in the second segment with slope 4 and
// gives (500 * 4 + 5000) / 1000 = 7.00.
QString LinearizedMeasureText(int16_t Reading, int32_t Points, const std::vector<int16_t>& M,
                              const std::vector<int32_t>& P) {
  static const QString kNoMeasure = QStringLiteral("- - - -  ");
  // Only elements that both arrays hold are read.
  const size_t n = std::min({size_t(std::max(Points, 0)), size_t(kLaserLinearizationRows), M.size(), P.size()});
  // A line needs two points. A negative count was raised to 0 before the conversion to size_t, so
  // it ends here instead of becoming a huge number.
  if (n < 2) return kNoMeasure;
  std::vector<std::pair<int32_t, int32_t>> pairs;
  for (size_t i = 0; i < n; ++i) pairs.push_back({M[i], P[i]});
  // The search below needs ascending analog values, but the user may enter the points in any
  // order. Sorting pairs keeps each measure with its analog value, and equal analog values keep
  // the order of the table.
  std::stable_sort(pairs.begin(), pairs.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
  // Finds the segment by its lower point and stops at the last one, so k + 1 stays a valid index.
  // Readings outside the table continue the first or last line: with the points above, 2500 gives
  // (1500 * 4 + 5000) / 1000 = 11.00. A reading equal to a point uses the segment below it, except
  // at the first point, and both segments agree there.
  size_t k = 0;
  while (k + 2 < n && Reading > pairs[k + 1].first) ++k;
  const double dM = double(pairs[k + 1].first) - double(pairs[k].first);
  // Two points with the same analog value have no slope, so the dashes are shown instead of
  // dividing by zero.
  if (dM == 0.0) return kNoMeasure;
  // The signed slope: a laser whose measure falls as its analog value rises, or a flat segment, reads right.
  const double slope = (double(pairs[k + 1].second) - double(pairs[k].second)) / dM;
  const double measure = ((double(Reading) - double(pairs[k].first)) * slope + double(pairs[k].second)) / 1000.0;
  return QString::asprintf("%.2f  ", measure);
}
