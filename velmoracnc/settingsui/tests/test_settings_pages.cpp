// The rules of the board settings pages as pure functions of the settings, and the pages against the board emulator:
// every bound control edits an item of the table, and the Overrides page follows the board's live inputs only while
// it is shown.
#include "SettingsWindowTestSupport.h"
#include "vxControllerSettingsPages.h"
#include "vxConnectionManager.h"
#include "vxTargetKyronAccess.h"

#include "vxGCodeEditor.h"
#include "vxSwitchToggle.h"

#include <QAbstractButton>
#include <QRegularExpression>
#include <QPushButton>
#include <QLabel>
#include <QTabWidget>

#include <map>

namespace {

using TValues = std::map<QString, int32_t>;

// The map is captured by copy, so the function stays usable after a temporary map is gone. An item
// that is not listed reads as 0, so an empty map stands for settings that are all zero.
TSettingsValueOf ValuesOf(const TValues& Values) {
  return [Values](const QString& Item) {
    const auto it = Values.find(Item);
    return it == Values.end() ? 0 : it->second;
  };
}

// Returns the first row of that name in tab, group and row order, or null. The pointer is used
// after the call, so it relies on SettingsPageTabs handing out tables that last.
const TSettingsControlRow* FindRow(TSettingsPage Page, const QString& Item) {
  for (const TSettingsTab& tab : SettingsPageTabs(Page))
    for (const TSettingsGroup& group : tab.Groups)
      for (const TSettingsControlRow& row : group.Rows)
        if (Item == QLatin1String(row.Item)) return &row;
  return nullptr;
}

// Captions carry padding spaces, as in " External THC ", so they are trimmed before the
// comparison; callers pass the bare words.
const TSettingsTab* FindTab(TSettingsPage Page, const char* Caption) {
  for (const TSettingsTab& tab : SettingsPageTabs(Page))
    if (QString::fromLatin1(tab.Caption).trimmed() == QLatin1String(Caption)) return &tab;
  return nullptr;
}

// -1: left as it is.
int Enabled(TSettingsPage Page, const char* Item, const TValues& Values) {
  // The result is 1 for on, 0 for off, -1 when the row's rule gives no answer and -2 when the page
  // has no such row.
  const TSettingsControlRow* row = FindRow(Page, Item);
  EXPECT_NE(row, nullptr) << Item;
  // No test expects -2, so a misspelt item fails its comparison as well, instead of dereferencing
  // null.
  if (!row) return -2;
  const std::optional<bool> on = SettingsRowEnabled(*row, ValuesOf(Values));
  return on ? int(*on) : -1;
}

QString DisplayOf(TSettingsPage Page, const char* Item, const TValues& Values) {
  const TSettingsControlRow* row = FindRow(Page, Item);
  EXPECT_TRUE(row && row->DisplayText) << Item;
  // A row without a display function returns a text no test expects, so the run goes on after the
  // failure.
  return row && row->DisplayText ? row->DisplayText(ValuesOf(Values)) : QStringLiteral("?");
}

}  // namespace

TEST(SettingsPageRules, OverrideModesEnableMinMaxAndThresholds) {
  // The modes sit around the points where the rule changes: from 12 to 13 the thresholds come on
  // as well, and from 20 to 21 everything goes off. Mode 8 has limits without thresholds although
  // the lower mode 5 has both, so the rule is not a plain "from here on".
  struct {
    int32_t Mode;
    bool MinMax, Thresholds;
  } const cases[] = {{0, false, false}, {1, true, false}, {5, true, true},  {8, true, false},
                     {12, true, false}, {13, true, true}, {20, true, true}, {21, false, false}};
  for (const QString kind : {"Jog", "Spindle", "Fast", "Feed", "XFw", "XBw", "PlasmaPower", "PlasmaVoltage"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(QStringLiteral("%1 %2").arg(kind).arg(c.Mode).toStdString());
      // Only the mode of this kind is set; the modes of the other seven read as 0.
      const TValues values = {{kind + "OverrideControlMode", c.Mode}};
      EXPECT_EQ(Enabled(sp_Overrides, qPrintable(kind + "OverrideMin"), values), int(c.MinMax));
      EXPECT_EQ(Enabled(sp_Overrides, qPrintable(kind + "OverrideMax"), values), int(c.MinMax));
      EXPECT_EQ(Enabled(sp_Overrides, qPrintable(kind + "AnalogLowerThreshold"), values), int(c.Thresholds));
      EXPECT_EQ(Enabled(sp_Overrides, qPrintable(kind + "AnalogUpperThreshold"), values), int(c.Thresholds));
      // Each kind follows its own mode only.
      const QString other = kind == "Feed" ? "Fast" : "Feed";
      // With Spindle at mode 13, for example, Feed still has mode 0, so its threshold must stay
      // off.
      EXPECT_EQ(Enabled(sp_Overrides, qPrintable(other + "AnalogUpperThreshold"), values), 0);
    }
  }
}

TEST(SettingsPageRules, JogControllerTypesAndJoystickRows) {
  // Each row gives a controller type and the expected results of Enabled. For type 7 the first
  // three rules give no answer (-1), so those controls keep their state, while the joystick rows
  // are plainly off. Those rows are on for types 0 and 1 only, and only for an axis that exists.
  struct {
    int32_t Type;
    int Zero, ZeroTime, PPR, JoystickWithAxis;
  } const cases[] = {{0, 0, 0, 0, 1}, {1, 1, 0, 1, 1}, {2, 1, 1, 0, 0}, {3, 0, 0, 0, 0}, {7, -1, -1, -1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Type);
    // Only X has an axis type; Y reads as 0 and serves below as the missing axis.
    const TValues values = {{"JogControllerType", c.Type}, {"XAxisType", 1}};
    EXPECT_EQ(Enabled(sp_JogController, "EnableJogControllerZero", values), c.Zero);
    EXPECT_EQ(Enabled(sp_JogController, "JogControllerZeroTime", values), c.ZeroTime);
    EXPECT_EQ(Enabled(sp_JogController, "JogControllerPPR", values), c.PPR);
    // The handwheel velocity follows the same rule as the pulses per revolution, so both are
    // compared with one column.
    EXPECT_EQ(Enabled(sp_JogController, "HandWheelVelocity", values), c.PPR);
    EXPECT_EQ(Enabled(sp_JogController, "JogXBwInputNum", values), c.JoystickWithAxis);
    EXPECT_EQ(Enabled(sp_JogController, "JogXFwInputNum", values), c.JoystickWithAxis);
    // An axis that is not there keeps its rows off.
    EXPECT_EQ(Enabled(sp_JogController, "JogYFwInputNum", values), 0);
  }
  // The samples with a head are 20, 21, 40, 43, 50 and 53; models next to these groups, such as 33
  // and 44, must give 0.
  for (const auto& [model, head] : std::vector<std::pair<int32_t, int>>{
           {0, 0}, {11, 0}, {20, 1}, {21, 1}, {33, 0}, {40, 1}, {43, 1}, {44, 0}, {50, 1}, {53, 1}, {100, 0}}) {
    SCOPED_TRACE(model);
    EXPECT_EQ(Enabled(sp_JogController, "JogModeInputNum", {{"KinematicsModel", model}}), head);
    // The logic switch also needs an input.
    EXPECT_EQ(Enabled(sp_JogController, "JogModeInputLogic", {{"KinematicsModel", model}, {"JogModeInputNum", 3}}),
              head);
  }
}

TEST(SettingsPageRules, InputRowLogicFollowsTheChosenInput) {
  // Zero means no input chosen; any of the other numbers tried, 200 included, turns the dependent
  // control on.
  for (const auto& [input, on] : std::vector<std::pair<int32_t, int>>{{0, 0}, {1, 1}, {128, 1}, {200, 1}}) {
    SCOPED_TRACE(input);
    EXPECT_EQ(Enabled(sp_Inputs, "EStop1InputLogic", {{"EStop1InputNum", input}}), on);
    EXPECT_EQ(Enabled(sp_Inputs, "ProbeReadyInputLogic", {{"ProbeReadyInputNum", input}}), on);
    EXPECT_EQ(Enabled(sp_Inputs, "DoorSecurityVelocity", {{"DoorSecurityInputNum", input}}), on);
  }
  EXPECT_EQ(Enabled(sp_Outputs, "ReadyToStartBlinkingPeriod", {{"ReadyToStartOutNum", 4}}), 1);
  // The blinking period belongs to the ready-to-start output, so choosing the end-of-work output
  // must not enable it.
  EXPECT_EQ(Enabled(sp_Outputs, "ReadyToStartBlinkingPeriod", {{"EndWorkOutNum", 4}}), 0);
  EXPECT_EQ(Enabled(sp_Outputs, "EndWorkTime", {{"EndWorkOutNum", 4}}), 1);
}

TEST(SettingsPageRules, LubricationModes) {
  // These names lack their prefix; the loop puts AxisLube or SpindleLube in front, giving for
  // example AxisLubePumpCycleInterval.
  const char* const activeItems[] = {"PumpCycleInterval",        "PumpActivationTime",     "ManualStartInputNum",
                                     "ReservoirWarningInputNum", "ReservoirAlarmInputNum", "MainPumpOutNum"};
  const char* const pulseItems[] = {"PumpFeedbackPulses", "PumpFeedbackPulsesTimeout", "PumpFeedbackPulseInputNum"};
  for (const char* lube : {"AxisLube", "SpindleLube"}) {
    // Mode 0 turns everything off, mode 1 enables the active items and mode 2 adds the three for
    // pulse feedback.
    for (int mode = 0; mode <= 2; ++mode) {
      SCOPED_TRACE(QStringLiteral("%1 %2").arg(lube).arg(mode).toStdString());
      const TValues values = {{QLatin1String(lube) + "Mode", mode}};
      for (const char* item : activeItems)
        EXPECT_EQ(Enabled(sp_Lubrications, qPrintable(QLatin1String(lube) + item), values), int(mode > 0)) << item;
      for (const char* item : pulseItems)
        EXPECT_EQ(Enabled(sp_Lubrications, qPrintable(QLatin1String(lube) + item), values), int(mode == 2)) << item;
    }
  }
}

TEST(SettingsPageRules, SpindleTabsGearStagesAndRatios) {
  const TSettingsTab* normal = FindTab(sp_Spindle, "Normal");
  const TSettingsTab* ranges = FindTab(sp_Spindle, "Automatic Range Change");
  // VisibleWhen can be empty, and calling an empty function would throw, so it is checked before
  // the use below.
  ASSERT_TRUE(normal && ranges && normal->VisibleWhen && ranges->VisibleWhen);
  for (const auto& [mode, withRanges] : std::vector<std::pair<int32_t, bool>>{{0, false}, {1, true}, {2, false}}) {
    // The two tabs exclude each other: mode 1 shows the range tab, modes 0 and 2 the normal one.
    EXPECT_EQ(normal->VisibleWhen(ValuesOf({{"SpindleMode", mode}})), !withRanges);
    EXPECT_EQ(ranges->VisibleWhen(ValuesOf({{"SpindleMode", mode}})), withRanges);
  }
  // Three stages: rows 4 and 5 off, every ratio panel on, panels 4 and 5 keep their texts.
  const TValues three = {{"SpindleGearStages", 3},
                         {"SpindleMaxSpeed", 24000},
                         {"SpindleGearStage1UpperSpeed", 6000},
                         {"SpindleGearStage3UpperSpeed", 24000},
                         {"SpindleGearStage5UpperSpeed", 12000}};
  // With three stages the fields of stages 1 to 3 are on. The ratio displays do not follow the
  // stage number: all five are on as soon as there are stages, and off with none.
  for (int k = 1; k <= 5; ++k) {
    SCOPED_TRACE(k);
    const QString stage = QStringLiteral("SpindleGearStage%1").arg(k);
    for (const char* suffix : {"UpperSpeed", "InputNum", "OutNum"})
      EXPECT_EQ(Enabled(sp_Spindle, qPrintable(stage + suffix), three), int(k <= 3)) << suffix;
    EXPECT_EQ(Enabled(sp_Spindle, qPrintable(stage + "Ratio"), three), 1);
    EXPECT_EQ(Enabled(sp_Spindle, qPrintable(stage + "Ratio"), {{"SpindleGearStages", 0}}), 0);
  }
  // The ratio is the stage's upper speed over the maximum speed: 6000 / 24000 = 0.25. Stage 2 has
  // no upper speed in the map, so it reads 0 and gives 0.00.
  EXPECT_EQ(DisplayOf(sp_Spindle, "SpindleGearStage1Ratio", three), "0.25  ");
  EXPECT_EQ(DisplayOf(sp_Spindle, "SpindleGearStage2Ratio", three), "0.00  ");
  EXPECT_EQ(DisplayOf(sp_Spindle, "SpindleGearStage3Ratio", three), "1.00  ");
  // Null rather than empty, as a QString compares equal to "" in both cases. Null tells the page
  // to keep the old text; the ratio from 12000 / 24000 would have been 0.50.
  EXPECT_TRUE(DisplayOf(sp_Spindle, "SpindleGearStage5Ratio", three).isNull());
  TValues noMax = three;
  // A maximum speed of zero must give 0.00 and not a division by zero.
  noMax["SpindleMaxSpeed"] = 0;
  EXPECT_EQ(DisplayOf(sp_Spindle, "SpindleGearStage1Ratio", noMax), "0.00  ");
  EXPECT_EQ(DisplayOf(sp_Spindle, "SpindleAnalogModeSelectedLabel", {{"SpindleAnalogMode", 1}}),
            "Mode B with Spindle at 50% of Maximum Speed:");
  // Mode 5 is outside the known ones and leaves the label empty, as mode 2 does for the picture
  // name below.
  EXPECT_EQ(DisplayOf(sp_Spindle, "SpindleAnalogModeSelectedLabel", {{"SpindleAnalogMode", 5}}), "");
  EXPECT_EQ(SpindleAnalogModeImageName(0), "spindle-analog-mode-a");
  EXPECT_EQ(SpindleAnalogModeImageName(1), "spindle-analog-mode-b");
  EXPECT_EQ(SpindleAnalogModeImageName(2), "");
  EXPECT_EQ(Enabled(sp_Spindle, "SpindleTachometerFactor", {{"SpindleEnableTachometer", 1}}), 1);
  EXPECT_EQ(Enabled(sp_Spindle, "SpindleTachometerFactor", {}), 0);
  EXPECT_EQ(Enabled(sp_Spindle, "SpindleCoolingPumpTime", {{"SpindleCoolingPumpOutNum", 2}}), 1);
}

TEST(SettingsPageRules, PlasmaTorchCases) {
  // E (management on), M (THC mode), G (internal regulation mode), anti-collision input.
  struct {
    // Inputs of the case. The anti-collision input is 5 in the first row too, to show that torch
    // management being off wins over a chosen input.
    int32_t E, M, G, AntiColl;
    // Expected results of Enabled. The maximum velocity is on only for M = 1 and the regulation
    // mode only for M = 2. Within M = 2, the minimum velocity needs G = 1, the regulation time G =
    // 2, and bandwidth B is on for both.
    int Mode, AntiCollMode, VelocityMax, RegulationMode, VelocityMin, BandB, RegulationTime;
    // Expected tab visibility: M = 1 shows the external tab, M = 2 the internal one, and M = 0
    // with management on shows neither.
    bool External, Internal;
  } const cases[] = {
      {0, 2, 2, 5, 0, 0, 0, 0, 0, 0, 0, false, true},  // off: the internal tab shows, every control off
      {1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, false, false}, {1, 1, 0, 5, 1, 1, 1, 0, 0, 0, 0, true, false},
      {1, 2, 0, 0, 1, 0, 0, 1, 0, 0, 0, false, true},  {1, 2, 1, 0, 1, 0, 0, 1, 1, 1, 0, false, true},
      {1, 2, 2, 0, 1, 0, 0, 1, 0, 1, 1, false, true},
  };
  const TSettingsTab* external = FindTab(sp_PlasmaTorch, "External THC");
  const TSettingsTab* internal = FindTab(sp_PlasmaTorch, "Internal THC");
  ASSERT_TRUE(external && internal);
  for (const auto& c : cases) {
    SCOPED_TRACE(QStringLiteral("E %1 M %2 G %3").arg(c.E).arg(c.M).arg(c.G).toStdString());
    const TValues v = {{"PTorchEnabled", c.E},
                       {"PTorchHeightControlMode", c.M},
                       {"PTorchHeightControlRegulationMode", c.G},
                       {"PTorchAntiCollInputNum", c.AntiColl}};
    EXPECT_EQ(Enabled(sp_PlasmaTorch, "PTorchHeightControlMode", v), c.Mode);
    EXPECT_EQ(Enabled(sp_PlasmaTorch, "PTorchArcOkInputNum", v), c.Mode);
    EXPECT_EQ(Enabled(sp_PlasmaTorch, "PTorchAntiCollInputMode", v), c.AntiCollMode);
    EXPECT_EQ(Enabled(sp_PlasmaTorch, "PTorchProbeInputCanBeAntiCollInput", v), c.AntiCollMode);
    // Stays off in every case, even where an anti-collision input is chosen and its sibling above
    // is on.
    EXPECT_EQ(Enabled(sp_PlasmaTorch, "PTorchAntiCollInputCanBeProbeInput", v), 0);
    EXPECT_EQ(Enabled(sp_PlasmaTorch, "PTorchHeightControlVelocityMax", v), c.VelocityMax);
    // The torch-up input belongs to the external height control, so it shares the column of the
    // maximum velocity.
    EXPECT_EQ(Enabled(sp_PlasmaTorch, "PTorchUpInputNum", v), c.VelocityMax);
    EXPECT_EQ(Enabled(sp_PlasmaTorch, "PTorchHeightControlRegulationMode", v), c.RegulationMode);
    EXPECT_EQ(Enabled(sp_PlasmaTorch, "PTorchControlStateOutNum_ALIAS", v), c.RegulationMode);
    EXPECT_EQ(Enabled(sp_PlasmaTorch, "PTorchHeightControlVelocityMin", v), c.VelocityMin);
    EXPECT_EQ(Enabled(sp_PlasmaTorch, "PTorchHeightControlVoltageBandwidthB", v), c.BandB);
    EXPECT_EQ(Enabled(sp_PlasmaTorch, "PTorchHeightControlRegulationTime", v), c.RegulationTime);
    EXPECT_EQ(external->VisibleWhen(ValuesOf(v)), c.External);
    EXPECT_EQ(internal->VisibleWhen(ValuesOf(v)), c.Internal);
  }
}

TEST(SettingsPageRules, ToolChangeCustomAlarmsAndModbus) {
  EXPECT_EQ(Enabled(sp_ToolChange, "EnableSlotID", {{"ToolChangeType", 0}}), 0);
  EXPECT_EQ(Enabled(sp_ToolChange, "EnableSlotID", {{"ToolChangeType", 2}}), 1);
  // The position in this list is the stored value, so the type 2 used above is PLC.
  EXPECT_EQ(FindRow(sp_ToolChange, "ToolChangeType")->Choices, QStringList({"None", "Macro", "PLC"}));
  // Without the developer switch.
  EXPECT_EQ(Enabled(sp_ToolChange, "EnableRandomToolChanger", {}), 0);
  // One alarm and one warning stand for their groups; the mode and logic of each need that entry's
  // own input number.
  for (const char* prefix : {"CustomAlr01", "CustomWrn08"}) {
    const QString p = prefix;
    EXPECT_EQ(Enabled(sp_CustomAlarms, qPrintable(p + "InputMode"), {}), 0);
    EXPECT_EQ(Enabled(sp_CustomAlarms, qPrintable(p + "InputMode"), {{p + "InputNum", 9}}), 1);
    EXPECT_EQ(Enabled(sp_CustomAlarms, qPrintable(p + "InputLogic"), {{p + "InputNum", 9}}), 1);
  }
  // The caption of the same choice differs between alarm 2 and alarm 3, so both texts are pinned.
  EXPECT_EQ(FindRow(sp_CustomAlarms, "CustomAlr02InputMode")->Choices[1], "RUN state");
  EXPECT_EQ(FindRow(sp_CustomAlarms, "CustomAlr03InputMode")->Choices[1], "RUN");
  for (const char* item : {"MBTCPSlavePort", "MBTCPSlaveUnitID", "MBTCPSlaveUpdateTime", "MBTCPSlaveWritesEnabled"}) {
    EXPECT_EQ(Enabled(sp_ModbusTCPSlave, item, {}), 0) << item;
    EXPECT_EQ(Enabled(sp_ModbusTCPSlave, item, {{"MBTCPSlaveEnabled", 1}}), 1) << item;
  }
}

TEST(SettingsPageRules, LaserLinearizationUsesTheSignedSlopeOfItsSegment) {
  // Analog values and measures (thousandths of a millimetre).
  const std::vector<int16_t> up = {0, 1000, 2000};
  const std::vector<int32_t> upP = {0, 10000, 30000};
  // The same three points in reverse order; the order of entry must not change the measure.
  const std::vector<int16_t> down = {2000, 1000, 0};
  const std::vector<int32_t> downP = {30000, 10000, 0};
  for (int16_t reading : {int16_t(1500), int16_t(2500), int16_t(-100), int16_t(1000)})
    EXPECT_EQ(LinearizedMeasureText(reading, 3, up, upP), LinearizedMeasureText(reading, 3, down, downP));
  // Worked from the points 0, 1000, 2000 with 0, 10000, 30000: reading 1500 lies in the second
  // segment with slope 20, so 10000 + 500 * 20 = 30000 - 500 * 20 = 20000, shown as 20.00. Reading
  // 2500 continues that slope to 40000, and -100 uses the first slope of 10 and gives -1000. The
  // falling laser has slope -10: 20000 - 500 * 10 = 15000. Two equal analog values give no slope,
  // hence the dashes.
  struct {
    int16_t Reading;
    int32_t Points;
    std::vector<int16_t> M;
    std::vector<int32_t> P;
    const char* Text;
  } const cases[] = {
      {1500, 3, up, upP, "20.00  "},
      {2500, 3, up, upP, "40.00  "},                             // beyond the last point: the last segment
      {-100, 3, up, upP, "-1.00  "},                             // below the first: the first segment
      {1500, 3, {0, 1000, 2000}, {5000, 5000, 5000}, "5.00  "},  // flat
      {500, 2, {0, 1000}, {20000, 10000}, "15.00  "},            // a falling laser
      {500, 2, {1000, 1000}, {0, 10000}, "- - - -  "},           // equal analog values
      {500, 1, up, upP, "- - - -  "},                            // fewer than two points
      {500, 0, up, upP, "- - - -  "},
      {2500, 20, up, upP, "40.00  "},  // more points than the arrays hold: only what they hold is read
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Reading);
    EXPECT_EQ(LinearizedMeasureText(c.Reading, c.Points, c.M, c.P), c.Text);
  }
  // Rows beyond the point count are off and empty.
  for (int n : {2, 3, 20}) {
    // Pads the number to two digits, giving _02, _03 and _20 as in the control names.
    const QString nn = QStringLiteral("_%1").arg(n, 2, 10, QLatin1Char('0'));
    const TSettingsControlRow* row = FindRow(sp_Scan3D, "ScanLaserLinearizationPs_ARRAY" + nn);
    ASSERT_TRUE(row);
    // The control name counts from 1, the tag from 0: row _03 edits element 2.
    EXPECT_EQ(row->Tag, n - 1);
    EXPECT_TRUE(row->EmptyWhenDisabled);
    EXPECT_EQ(
        Enabled(sp_Scan3D, qPrintable("ScanLaserLinearizationMs_ARRAY" + nn), {{"ScanLaserLinearizationPoints", 2}}),
        int(n <= 2));
  }
}

// The result is one list of 32 texts, the 16 MPG values first and then the 16 analog ones. Analog
// values are divided by ten and shown with two decimals: 537 becomes 53.70.
TEST(SettingsPageRules, OverrideInputTexts) {
  std::vector<double> analog(16, 0.0);
  std::vector<int16_t> mpg(16, 0);
  // The first and last entries of both arrays are set, so a shift by one between the two halves
  // would show.
  analog[0] = 537;
  analog[15] = -12.3;
  mpg[0] = -32768;
  mpg[15] = 25;
  const QStringList shown = OverrideInputTexts(true, analog, mpg);
  ASSERT_EQ(shown.size(), 32);
  EXPECT_EQ(shown[0], "-32768  ");
  EXPECT_EQ(shown[15], "25  ");
  EXPECT_EQ(shown[16], "53.70  ");
  EXPECT_EQ(shown[31], "-1.23  ");
  // One value short: a partial reading blanks all 32 texts, the complete MPG half included.
  std::vector<double> short15(15, 1.0);
  for (const QStringList& blank : {OverrideInputTexts(false, analog, mpg), OverrideInputTexts(true, short15, mpg),
                                   OverrideInputTexts(true, analog, {})})
    EXPECT_EQ(blank, QStringList(32, "***  "));
}

// Every bound control of the built pages is an item of the table; each set through its widget survives a Save and a
// reload of settings.xml.
TEST_F(SettingsWindow, EveryBoundControlOfThePagesRoundTripsThroughSettingsFile) {
  Open();
  TControllerSettings& settings = View->Settings();
  // Keyed by item, not by control, so two controls of one item share an entry and the later one
  // sets the value expected after the reload.
  std::map<QString, int32_t> expected;
  // Every page built from rows; the Axes page, which rewrites settings to fit the machine, has a round trip of its own.
  for (const TSettingsPage page :
       {sp_General, sp_Gantries, sp_Spindle, sp_Overrides, sp_JogController, sp_Inputs, sp_Outputs, sp_Coolant,
        sp_Lubrications, sp_ToolChange, sp_Scan3D, sp_PlasmaTorch, sp_CustomAlarms, sp_ModbusTCPSlave}) {
    Frame().SelectPage(page);
    for (const TSettingsTab& tab : SettingsPageTabs(page))
      for (const TSettingsGroup& group : tab.Groups)
        for (const TSettingsControlRow& row : group.Rows) {
          const QString name = QLatin1String(row.Item);
          // The empty branch lets buttons and plain rows go on; what lands in the else is a bound
          // element of an array, which this test skips.
          if (row.Kind == sck_Button || !SettingsItemOfControl(QLatin1String(row.Item)).contains("_ARRAY")) {
          } else {
            continue;  // linearization elements: below
          }
          if (row.Kind == sck_Button) continue;
          // Displays and notes hold no setting, so it is enough that their label was built.
          if (row.Kind == sck_Display || row.Kind == sck_Note) {
            EXPECT_NE(Control<QLabel>(name), nullptr) << name.toStdString();
            continue;
          }
          // A control name can carry a suffix the settings do not know, as SpindleMaxSpeed_ALIAS
          // does for SpindleMaxSpeed; this gives the item's own name.
          const QString item = SettingsItemOfControl(name);
          ASSERT_GE(settings.GetIndex(item), 0) << name.toStdString();
          if (auto* combo = Control<QComboBox>(name)) {
            // At least two choices are needed, so that the last one picked below differs from
            // index 0.
            ASSERT_GT(combo->count(), 1) << name.toStdString();
            const int index = combo->count() - 1;
            // The page's rules may have this control off at the present settings, so it is enabled
            // by hand before the choice.
            combo->setEnabled(true);
            Choose(name, index);
            expected[item] = index;
          } else if (auto* button = Control<QAbstractButton>(name)) {
            // The button is set to the opposite of the stored value, so the setting has to change.
            button->setChecked(settings.GetValueByName(item) == 0);
            // In Qt, setChecked does not emit clicked, so the signal is sent by hand, as a user's
            // click would do.
            emit button->clicked(button->isChecked());
            expected[item] = button->isChecked() ? 1 : 0;
          } else {
            ASSERT_NE(Control<QLineEdit>(name), nullptr) << name.toStdString();
            // Edits are only looked up here and skip the comparison below; the next loop types
            // into three of them.
            continue;
          }
          EXPECT_EQ(settings.GetValueByName(item), expected[item]) << name.toStdString();
        }
  }
  // Edits: a value within bounds typed into a few of each kind.
  for (const auto& [name, text, item, value] : std::vector<std::tuple<const char*, const char*, const char*, int32_t>>{
           {"SpindleMaxSpeed_ALIAS", "18000", "SpindleMaxSpeed", 18000},
           {"MistAlarmTime", "12", "MistAlarmTime", 12},
           {"AxisLubePumpFeedbackPulses", "7", "AxisLubePumpFeedbackPulses", 7}}) {
    // The first letter of the control's name picks its page: S for spindle, M for coolant,
    // otherwise lubrication.
    Frame().SelectPage(name[0] == 'S' ? sp_Spindle : name[0] == 'M' ? sp_Coolant : sp_Lubrications);
    Type(name, text);
    EXPECT_EQ(settings.GetValueByName(QString(item)), value) << name;
    expected[item] = value;
  }
  // Save has to succeed without the board, and the comparison then rests on the settings file
  // alone.
  M().ConnectionManager()->Disconnect();
  ASSERT_TRUE(View->Save());
  // A new object, so what is compared was read from the file and not left over in memory.
  TControllerSettings reloaded;
  ASSERT_TRUE(reloaded.LoadFromFile(SettingsFile()));
  for (const auto& [item, value] : expected) EXPECT_EQ(reloaded.GetValueByName(item), value) << item.toStdString();
}

// The reverse of the round trip: every item of the settings table has its control on the pages, but for the few that
// no page places.
TEST_F(SettingsWindow, EveryItemOfTheSettingsHasItsControl) {
  Open();
  const TControllerSettings& settings = View->Settings();
  // Kept by the board and the files, edited on no page: the lower speeds of the gear stages, the wrapping of the
  // rotary axes, the rotary settings of U, V and W (only A, B and C are rotary axes of a kinematics) and the spare
  // words.
  static const QRegularExpression unplaced(QRegularExpression::anchoredPattern(
      "SpindleGearStage[1-5]LowerSpeed|[ABCUVW]WrappedRotary|"
      "[UVW](MotionMode|AxisConvention|ParallelTo|AxisOriginMode|AxisOrigin[XYZ])|ExtraData[0-9]{2}"));
  // Collected over the whole table, so one run names every item without a control and not just the
  // first.
  QStringList missing;
  for (int i = 0; i < settings.Count(); ++i) {
    const QString item = settings.GetInfo(i)->Name;
    if (unplaced.match(item).hasMatch()) continue;
    bool found = false;
    // A control is named after its item, either as it stands or with one of these two suffixes.
    for (const char* suffix : {"", "_IDX", "_ALIAS"}) found = found || Frame().FindComponent(item + suffix);
    if (!found) missing << item;
  }
  EXPECT_TRUE(missing.isEmpty()) << missing.join(", ").toStdString();
}

TEST_F(SettingsWindow, OverridesLiveInputsFollowTheOpenTabAndReadStarsOutsideTheLiveStates) {
  // Sets the emulator's first MPG input before the window opens; the value must not appear until
  // the board reaches a live state.
  Control({{"cmd", "input"}, {"mpg", 1}, {"value", 42}});
  Open();
  Frame().SelectPage(sp_Overrides);
  auto* tabs = Control<QTabWidget>("OverridesPage");
  auto* inputs = Frame().findChild<QWidget*>("OverrideInputsPanel");
  ASSERT_TRUE(tabs && inputs);
  // General at index 0 and one tab for each of the eight override kinds.
  ASSERT_EQ(tabs->count(), 9);
  EXPECT_EQ(inputs->parentWidget()->objectName(), "OverridesJogSheet");
  for (int tab = 1; tab < tabs->count(); ++tab) {
    tabs->setCurrentIndex(tab);
    // A single panel serves all the kinds: opening a tab moves it there. It must also be shown
    // again, since Qt hides a widget when its parent changes.
    EXPECT_EQ(inputs->parentWidget(), tabs->widget(tab)) << tab;
    EXPECT_FALSE(inputs->isHidden()) << tab;
  }
  // The General tab leaves the panel where it was.
  tabs->setCurrentIndex(0);
  // The loop ended on the last tab, plasma voltage, so the panel must still be there.
  EXPECT_EQ(inputs->parentWidget()->objectName(), "OverridesPlasmaVoltageSheet");
  tabs->setCurrentIndex(3);
  EXPECT_EQ(inputs->parentWidget()->objectName(), "OverridesFastSheet");

  // Connected but waiting for the main power: no reading, nothing registered.
  TTargetKyronAccess& access = *M().TargetKyronAccess();
  ASSERT_TRUE(BoardState("wait_main_power"));
  // The state arrives by polling, so block A is read again on each pass until the monitor reports
  // the new state; only then is the page updated and checked.
  EXPECT_TRUE(PumpUntil([&]() {
    Monitor().UpdateBlockA(0);
    return Monitor().StateMachine() == smWaitMainPower;
  }));
  Frame().UpdateObjects();
  EXPECT_EQ(Control<QLabel>("MPGInput1")->text(), "***  ");
  EXPECT_FALSE(Control<QLabel>("MPGInput1")->isEnabled());
  EXPECT_EQ(access.GetSymbolInfo("I_O.MPGInputsValue[1, 16]"), nullptr);
  // Running: the reading.
  ASSERT_TRUE(BoardState("idle"));
  // The frame is updated inside the loop too, because its update is what registers the reads and
  // fills the labels once the monitor reports a live state.
  EXPECT_TRUE(PumpUntil([&]() {
    Monitor().UpdateBlockA(0);
    Frame().UpdateObjects();
    return Control<QLabel>("MPGInput1")->text() == "42  ";
  }));
  EXPECT_NE(access.GetSymbolInfo("I_O.MPGInputsValue[1, 16]"), nullptr);
}

// Captions, hints and the input rows' contact labels as the user sees them, with their enabled states.
TEST_F(SettingsWindow, CaptionsHintsAndContactLabelsOfThePages) {
  Open();
  TControllerSettings& settings = View->Settings();
  // Object names and the exact texts, inner spacing included; a control renamed on the page fails
  // the lookup here.
  const std::pair<const char*, const char*> labels[] = {
      {"JogModeInputNumTip1Label",
       "When Input is INACTIVE = Jog movements will use what is defined in the Jog Default Mode"},
      {"JogModeInputNumTip2Label", "When Input is ACTIVE   = The Jog movements will be along the tool"},
      {"M3OutNumInfoLabel", "M5 (Spindle OFF CW & CCW)"},
      {"M4OutNumInfoLabel", "M5 (Spindle OFF CW & CCW)"},
      {"AUXParametersLabel", "Controlled by M62 Pn (ON) & M63 Pn (OFF)"},
      {"ResetAlarmOutNumInfoLabel", "[ Pulse of 2 s ]"},
      {"M8OutNumInfoLabel", "M9 (Mist & Flood OFF)"},
      {"HomeIsLimLabel", "Is Limit"},
      {"HomeZInputLogicLabelNC", "N/C"},
      {"EStop1InputLogicLabelNO", "N/O"},
      {"EStop1InputLogicLabelNC", "N/C"},
      {"PlasmaTorchGeneralFeatureLabel", "Feature"},
      {"PlasmaTorchExternalTHCComplementaryMCodeLabel", "Complementary M-Code"},
      {"PlasmaTorchInternalAnalogOutputNumberLabel", "Analog Output Number"},
  };
  for (const auto& [name, text] : labels) {
    auto* label = Control<QLabel>(name);
    ASSERT_NE(label, nullptr) << name;
    EXPECT_EQ(label->text(), text) << name;
  }
  EXPECT_EQ(Control<QLabel>("ScanLaserInfoLabel")->text(),
            "<FONT color=\"#0000FF\">N1 Measure is for the Laser Closest Measure to Object.</FONT><BR>"
            "Nn Measure is for the Laser Furthest Measure from Object.");
  const std::pair<const char*, const char*> sheets[] = {{"OverridesFeedXPSheet", " Feed Custom 1 "},
                                                        {"AxisLubeTabSheet", " Axes "},
                                                        {"SpindleLubeTabSheet", " Spindle "},
                                                        {"PlasmaTorchExternalTHCSheet", " External THC "},
                                                        {"ToolChangeMacroSheet", "   Macro   "}};
  for (const auto& [name, caption] : sheets) {
    auto* sheet = Control<QWidget>(name);
    ASSERT_NE(sheet, nullptr) << name;
    // QTabWidget keeps its pages in an internal stacked widget, so the tab widget is the parent's
    // parent of the sheet.
    auto* tabs = qobject_cast<QTabWidget*>(sheet->parentWidget()->parentWidget());
    ASSERT_NE(tabs, nullptr) << name;
    EXPECT_EQ(tabs->tabText(tabs->indexOf(sheet)), caption) << name;
  }
  EXPECT_NE(Control<QTabWidget>("PageControl6"), nullptr);
  // The macro's editor lies on the tab of the macro.
  EXPECT_TRUE(Control<QWidget>("ToolChangeMacroSheet")->isAncestorOf(Frame().CustomMacroEditor()));

  // The tips follow the jog mode selector, which only a rotary head has.
  for (const int32_t model : {0, 40}) {
    // The setting is written directly, past the controls, so selecting the page is what applies
    // the rules again, also in the second pass when the page is already shown.
    settings.SetValueByName(QStringLiteral("KinematicsModel"), model);
    Frame().SelectPage(sp_JogController);
    for (const char* tip : {"JogModeInputNumTip1Label", "JogModeInputNumTip2Label", "JogModeInputNumLabel"})
      EXPECT_EQ(Control<QLabel>(tip)->isEnabled(), model == 40) << tip << " " << model;
  }
  // The plasma tabs' column captions follow the torch management and the height control mode.
  settings.SetValueByName(QStringLiteral("PTorchHeightControlMode"), 1);
  for (const int32_t enabled : {0, 1}) {
    settings.SetValueByName(QStringLiteral("PTorchEnabled"), enabled);
    Frame().SelectPage(sp_PlasmaTorch);
    for (const char* caption : {"PlasmaTorchGeneralTypeLabel", "PlasmaTorchExternalTHCFeatureLabel"})
      EXPECT_EQ(Control<QLabel>(caption)->isEnabled(), enabled == 1) << caption;
    EXPECT_FALSE(Control<QLabel>("PlasmaTorchInternalTHCMCodeLabel")->isEnabled());
  }
  // An input row without an input: its switch off on the button face, both contact labels off; choosing an input
  // turns them on at once.
  Frame().SelectPage(sp_Inputs);
  // Starts without an input, so the switch to 7 in the loop is a change made through the combo box
  // with the page open.
  Choose("EStop1InputNum", 0);
  auto* logic = Control<TSwitchToggle>("EStop1InputLogic");
  ASSERT_NE(logic, nullptr);
  const QPalette& palette = logic->palette();
  for (const int input : {0, 7}) {
    Choose("EStop1InputNum", input);
    EXPECT_EQ(logic->isEnabled(), input != 0);
    // The switch paints its own background, so its color is checked apart from the enabled state:
    // the base color when on, the button color when off.
    EXPECT_EQ(logic->BackgroundColor(), palette.color(QPalette::Active, input ? QPalette::Base : QPalette::Button));
    for (const char* label : {"EStop1InputLogicLabelNO", "EStop1InputLogicLabelNC"})
      EXPECT_EQ(Control<QLabel>(label)->isEnabled(), input != 0) << label;
  }
}

// The pages are built after the window's buttons; Tab still goes from the page tree through the page shown and only
// then to Import, Export, Save and Cancel.
TEST_F(SettingsWindow, TabGoesFromThePageTreeThroughThePageToTheButtons) {
  Open();
  // The loop below filters on isVisible, which is false for every child until the window is shown.
  View->show();
  Frame().SelectPage(sp_Overrides);
  QWidget* tree = Control<QWidget>("PanelsView");
  QStringList order;
  // The focus chain is a ring, so the walk ends when it is back at the tree. Widgets that Tab
  // cannot reach, and those that hand their focus to a proxy, are left out, which leaves the stops
  // a user would see.
  for (QWidget* w = tree->nextInFocusChain(); w != tree; w = w->nextInFocusChain())
    if (w->isVisible() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy()) order << w->objectName();
  // The tab bar and the four buttons make five; with fewer, front() and mid() below would have
  // nothing sound to compare.
  ASSERT_GE(order.size(), 5) << order.join(", ").toStdString();
  // The object name Qt gives to the tab bar inside a QTabWidget; it comes first because the
  // Overrides page is a tab widget.
  EXPECT_EQ(order.front(), "qt_tabwidget_tabbar") << order.join(", ").toStdString();
  EXPECT_EQ(order.mid(order.size() - 4), QStringList({"ImportButton", "ExportButton", "OkButton", "CancelButton"}))
      << order.join(", ").toStdString();
}

TEST_F(SettingsWindow, OverridesPageFollowsTheBoardsLiveInputsOnlyWhileShown) {
  // The raw value 537 is what the page must show as 53.70.
  Control({{"cmd", "input"}, {"analog", 1}, {"value", 537}});
  Control({{"cmd", "input"}, {"mpg", 16}, {"value", -5}});
  Open();
  TTargetKyronAccess& access = *M().TargetKyronAccess();
  // True if either block of inputs is registered, so a false result proves that both are gone.
  auto registered = [&]() {
    return access.GetSymbolInfo("I_O.AnalogInputsValue[1, 16]") != nullptr ||
           access.GetSymbolInfo("I_O.MPGInputsValue[1, 16]") != nullptr;
  };
  Frame().SelectPage(sp_General);
  // The update runs on another page as well and must not register anything there.
  Frame().UpdateObjects();
  EXPECT_FALSE(registered());
  Frame().SelectPage(sp_Overrides);
  EXPECT_TRUE(PumpUntil([&]() {
    Monitor().UpdateBlockA(0);
    Frame().UpdateObjects();
    return Control<QLabel>("AnalogInput1")->text() == "53.70  " && Control<QLabel>("MPGInput16")->text() == "-5  ";
  }));
  EXPECT_TRUE(registered());
  EXPECT_TRUE(Control<QLabel>("AnalogInput1")->isEnabled());
  // Leaving the page ends the reads.
  Frame().SelectPage(sp_Spindle);
  // Leaving the page takes effect with this update: the reads are removed and the labels blanked
  // although their page is hidden.
  Frame().UpdateObjects();
  EXPECT_FALSE(registered());
  EXPECT_EQ(Control<QLabel>("AnalogInput1")->text(), "***  ");
  EXPECT_FALSE(Control<QLabel>("AnalogInput1")->isEnabled());
  // Back on the page, then the window closes: its frame removes them.
  Frame().SelectPage(sp_Overrides);
  Frame().UpdateObjects();
  EXPECT_TRUE(registered());
  // Destroys the window while the page is shown and the reads are registered. The access object
  // belongs to the machine and not to the window, so it can still be asked afterwards.
  View.reset();
  EXPECT_FALSE(registered());
  // Disconnected: blank and off.
  Open();
  // Cut off before the page is selected, so no reading has been shown in this window and the stars
  // come from the missing connection.
  M().ConnectionManager()->Disconnect();
  Frame().SelectPage(sp_Overrides);
  Frame().UpdateObjects();
  EXPECT_EQ(Control<QLabel>("MPGInput1")->text(), "***  ");
  EXPECT_FALSE(Control<QLabel>("MPGInput1")->isEnabled());
}

TEST_F(SettingsWindow, Scan3DShowsTheLaserMeasureAndCapturesTheReading) {
  Open();
  TControllerSettings& settings = View->Settings();
  settings.SetValueByName(QStringLiteral("ScanLaserLinearizationPoints"), 3);
  const int16_t analog[] = {2000, 0, 1000};  // entered out of order
  const int32_t measures[] = {30000, 0, 10000};
  for (int i = 0; i < 3; ++i) {
    // Elements count from 0 while the rows on the page count from 01, so element 0 is row _01. The
    // measures are in thousandths, 30000 being 30.00.
    settings.SetScanLaserLinearizationMs(i, analog[i]);
    settings.SetScanLaserLinearizationPs(i, measures[i]);
  }
  Control({{"cmd", "monitor"}, {"index", 64}, {"value", 1500}, {"mask", 0xFFFF}});  // block B word 14
  Frame().SelectPage(sp_Scan3D);
  // Sorted by analog value, the points are 0, 1000 and 2000, so 1500 lies halfway between the
  // measures 10000 and 30000 and reads 20.00. Block B carries the reading and block A the state,
  // so both are polled.
  EXPECT_TRUE(PumpUntil([&]() {
    Monitor().UpdateBlockA(0);
    Monitor().UpdateBlockB(0);
    Frame().UpdateObjects();
    return Control<QLabel>("ScanLaserLinearizedMeasure")->text() == "20.00  ";
  }));
  EXPECT_EQ(Control<QLabel>("ScanLaserAnalogInput")->text(), "1500  ");
  EXPECT_EQ(Control<QLabel>("ScanLaserTCPZAxis")->text(), "0.000  ");
  // Three points are in use, so row 03 is the last one that can capture; row 04 is off and its
  // edit stays empty.
  EXPECT_TRUE(Control<QPushButton>("ScanLaserLinearizationMsButton_03")->isEnabled());
  EXPECT_FALSE(Control<QPushButton>("ScanLaserLinearizationMsButton_04")->isEnabled());
  EXPECT_FALSE(Control<QLineEdit>("ScanLaserLinearizationMs_ARRAY_04")->isEnabled());
  EXPECT_TRUE(Control<QLineEdit>("ScanLaserLinearizationMs_ARRAY_04")->text().isEmpty());
  // Capture into row 2 (element 1): the reading, shown in its edit.
  Control<QPushButton>("ScanLaserLinearizationMsButton_02")->click();
  // Element 1 held 0 before the click, so 1500 can only come from the capture.
  EXPECT_EQ(settings.GetScanLaserLinearizationMs(1), 1500);
  EXPECT_EQ(Control<QLineEdit>("ScanLaserLinearizationMs_ARRAY_02")->text(), "1500");
  // Captured again into row 3: two equal analog values around the reading.
  Control<QPushButton>("ScanLaserLinearizationMsButton_03")->click();
  Frame().UpdateObjects();
  EXPECT_EQ(Control<QLabel>("ScanLaserLinearizedMeasure")->text(), "- - - -  ");
  // Disconnected: blank, capture off.
  ASSERT_TRUE(M().ConnectionManager()->Disconnect());
  Frame().UpdateObjects();
  for (const char* panel : {"ScanLaserAnalogInput", "ScanLaserLinearizedMeasure", "ScanLaserTCPZAxis"}) {
    EXPECT_EQ(Control<QLabel>(panel)->text(), "***  ") << panel;
    EXPECT_FALSE(Control<QLabel>(panel)->isEnabled()) << panel;
  }
  // Row 01 is within the three points, so it is the lost connection that turns its capture button
  // off.
  EXPECT_FALSE(Control<QPushButton>("ScanLaserLinearizationMsButton_01")->isEnabled());
}
