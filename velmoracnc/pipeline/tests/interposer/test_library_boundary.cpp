// What the pipeline hands to and takes from the library at its boundary, with forged answers where the real library
// cannot be brought to give them.
#include <gtest/gtest.h>

#include <algorithm>

#include "Interposer.h"
#include "PipelineTestSupport.h"
#include "vxCNCInterpolator.h"
#include "vxNGCTools.h"
#include "vxProjectManagerUtils.h"
#include "vxToolPathManager.h"
#include "vxVelmoraCNCCompilerErrors.h"
#include "vxVelmoraCNCUtils.h"

namespace {

// Checks the pipeline's wrappers around the motion library from both sides: the parameters they
// send, and how they treat answers that are wrong, cut short or failing. The fixture sets up a
// three-axis machine and disarms the shared TForge before and after each test. Interpolator tests
// mostly compile a small program, call InitAxisSettings and run a calculation with real answers,
// and only then arm a forge and repeat the step under test. The order matters, because a forge
// armed too early would spoil the setup, and recording switched on too early would add the setup's
// parameters to the list.
class BoundaryTest : public ::testing::Test {
 protected:
  BoundaryTest() {
    PipelineTestApp();
    TForge::Reset();
    SetThreeAxisMachine(Manager.Settings);
  }
  // This body runs before the members are destroyed, so whatever they still call on the library
  // gets its real answers.
  ~BoundaryTest() override { TForge::Reset(); }

  // One rapid move to Z5 and two feed moves, enough to give both fast and feed path lengths.
  std::vector<uint32_t> Program() {
    return CompileProgramText(QStringLiteral("G21 G90\nG0 X0 Y0 Z5\nF600\nG1 X5 Z0\nG1 Y5\nM30\n"));
  }
  std::vector<std::string> ParameterNames() const {
    std::vector<std::string> names;
    for (const auto& [name, value] : TForge::Get().InterpolatorParameters) names.push_back(name);
    return names;
  }
  // Returns the first match in call order, so clear the records before a second run or the old
  // value is found again. A missing name fails the test itself, so the 0 returned then cannot pass
  // as an expected 0.
  double ParameterValue(const std::string& Name) const {
    for (const auto& [name, value] : TForge::Get().InterpolatorParameters)
      if (name == Name) return value;
    ADD_FAILURE() << Name << " not set";
    return 0;
  }

  // Manager must stay first: the two members below are built from it and are destroyed before it.
  TFakeCNCManager Manager;
  TScopedCNCManager Installed{Manager};
  TCNCInterpolator Interp{&Manager};
};

}  // namespace

TEST_F(BoundaryTest, CompilerErrorFileNameThatFillsTheBufferIsReadNoFurther) {
  TForge& f = TForge::Get();
  f.ErrorFileNameFill = 'a';
  f.ErrorCode = 16;
  f.ErrorLine = 4;
  f.ErrorFileLine = 2;
  TCompilerErrorInfoEvo e;
  EXPECT_EQ(e.Update(), 1);
  // The forge leaves no terminator in the buffer, so the reader has to stop at its length, 256, by
  // itself. Searching for a zero would run past the end.
  EXPECT_EQ(e.FileName, QString(256, QLatin1Char('a')));
  EXPECT_EQ(e.Code, 16);
  EXPECT_EQ(e.FileLine, 2);
  // The code is padded to four digits, so 16 appears as E0016.
  EXPECT_EQ(GetCompilerErrorText(e.Line, e.Code, e.FileLine, e.FileName),
            QStringLiteral("[E0016] in line 4 (") + QString(256, QLatin1Char('a')) +
                QStringLiteral(", line 2) - code not g0 or g1"));
  // A zero buffer length leaves the name alone.
  QString name = QStringLiteral("kept");
  int32_t code = 0, line = 0, fileLine = 0;
  // The fill character is still armed here, but a length of 0 keeps the forge from writing any
  // name.
  CompilerGetErrorInfoEvo(code, line, fileLine, 0, name);
  EXPECT_EQ(name, QStringLiteral("kept"));
}

TEST_F(BoundaryTest, UserErrorAndCanonLayerTextsComeFromTheLibrary) {
  TForge& f = TForge::Get();
  f.UserMessage = "Tool 4 missing \xE9";  // the program's own bytes, Windows-1252
  // Byte E9 alone is not valid UTF-8. The expected é appears only if the text is decoded as
  // Windows-1252.
  EXPECT_EQ(GetCompilerErrorText(8, 345), QStringLiteral("[E0345] in line 8 - Tool 4 missing \u00E9"));
  f.UserMessage = std::string(300, 'x');  // longer than the library keeps: cut at the buffer
  EXPECT_EQ(GetCompilerErrorText(8, 345), QStringLiteral("[E0345] in line 8 - ") + QString(256, QLatin1Char('x')));
  f.UserMessage = "";
  // The forge answers an empty message with 1, and the text then falls back to the generic one.
  EXPECT_EQ(GetCompilerErrorText(8, 345), QStringLiteral("[E0345] in line 8 - generic user error with m109 q-1"));
  struct Case {
    int32_t Layer;
    const char* Message;
  };
  // Known layer codes give their own text, the others a fallback with the number in decimal: 0x109
  // appears as 265. Code 0 goes through the same fallback and is not taken for a missing answer.
  for (const Case& c :
       {Case{8, "the current position when restarting is too far away from the position expected by the program"},
        Case{1, "number too big or too small"}, Case{0, "canon layer error code: 0"},
        Case{12, "canon layer error code: 12"},
        Case{0x107, "the tool with the specified tool ID has not been found in the tool table"},
        Case{0x109, "canon layer error code: 265"}}) {
    f.LayerCode = c.Layer;
    EXPECT_EQ(GetCompilerErrorText(5, 1000), QStringLiteral("[E1000] in line 5 - ") + QLatin1String(c.Message))
        << c.Layer;
  }
}

TEST_F(BoundaryTest, CompilerSettingsTravelAsTheirTexts) {
  TForge& f = TForge::Get();
  f.Record = true;
  int32_t code = 0;
  // The keys need not exist: the texts are recorded before the library answers.
  try {
    // The value has to travel unsigned: -1 cast to 32 bits is 4294967295, and a signed conversion
    // would send "-1". Each call has its own catch, so that an abort on one refused key does not
    // keep the next from being recorded.
    SetCompilerIntParameter(code, QStringLiteral("k_int"), static_cast<uint32_t>(-1));
  } catch (const EAbort&) {}
  try {
    SetCompilerFloatParameter(code, QStringLiteral("k_f1"), 2.5);
  } catch (const EAbort&) {}
  try {
    SetCompilerFloatParameter(code, QStringLiteral("k_f2"), 3.0);
  } catch (const EAbort&) {}
  try {
    SetCompilerBoolParameter(code, QStringLiteral("k_b"), true);
  } catch (const EAbort&) {}
  // The number before the colon is the value type passed to the library: 7 for the integer, 11 for
  // floats, 1 for the boolean. The float 3.0 travels as "3", without a decimal point.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"k_int", "7:4294967295"}, {"k_f1", "11:2.5"}, {"k_f2", "11:3"}, {"k_b", "1:1"}};
  EXPECT_EQ(f.CompilerParameters, expected);
  EXPECT_EQ(code, 1);  // unknown keys are refused
}

TEST_F(BoundaryTest, AxisSettingsGoToTheLibraryInTheirOrder) {
  // Bit 0 stands for X and bit 3 for A. The mask decides which axes send their pulse, measure and
  // limit settings below.
  Manager.EnabledMask = 0b1001;  // X and A
  Manager.Settings.SetValueByName(QStringLiteral("AAxisType"), 3);
  Manager.Settings.SetValueByName(QStringLiteral("FastOverrideMax"), 120);
  Manager.Settings.SetValueByName(QStringLiteral("FeedOverrideMax"), 150);
  Manager.Settings.SetValueByName(QStringLiteral("KinematicsModel"), 10);
  Manager.Settings.SetRTCPParameters(0, 1.5);
  Manager.Settings.SetValueByName(QStringLiteral("CotangencyThreshold"), 2500);
  // Recording starts only here, so the list begins with the first parameter InitAxisSettings
  // sends.
  TForge::Get().Record = true;
  Interp.InitAxisSettings(Manager.Settings, {1, 2, 3, 4, 5, 6});
  const std::vector<std::string> names = ParameterNames();
  // The minimum keeps the end iterator inside the list when fewer than 20 names were sent, so that
  // the comparison fails cleanly.
  const std::vector<std::string> head(names.begin(), names.begin() + std::min<size_t>(names.size(), 20));
  const std::vector<std::string> expectedHead = {
      "MaxToolsNum", "Kinematics:Model", "XAxisType",    "YAxisType",     "ZAxisType",     "AAxisType", "BAxisType",
      "CAxisType",   "XPulse",           "XMeasure",     "XMaxVelocity",  "XAcceleration", "XMinLimit", "XMaxLimit",
      "APulse",      "AMeasure",         "AMaxVelocity", "AAcceleration", "AMinLimit",     "AMaxLimit"};
  EXPECT_EQ(head, expectedHead);
  auto has = [&names](const char* n) { return std::find(names.begin(), names.end(), n) != names.end(); };
  // A disabled axis still sends its axis type, as the head shows, but none of these settings.
  for (const char* absent : {"YPulse", "ZMeasure", "BRotaryMode", "CAxisOriginX", "YMinLimit"})
    EXPECT_FALSE(has(absent)) << absent;
  // Entries 20 to 25 follow straight on the head: the rotary settings come after the limits of A,
  // the last enabled axis.
  const std::vector<std::string> rotary(names.begin() + 20, names.begin() + 26);
  EXPECT_EQ(rotary, (std::vector<std::string>{"ARotaryMode", "AParallelTo", "AAxisConvention", "AAxisOriginX",
                                              "AAxisOriginY", "AAxisOriginZ"}));
  EXPECT_EQ(ParameterValue("ARotaryMode"), 1);
  // The larger of the two overrides counts: 120 for fast and 150 for feed give 150.
  EXPECT_EQ(ParameterValue("MaxOverride"), 150);
  // Units change on the way: the setting 2500 arrives as 2.5, and the RTCP parameter 1.5 below as
  // 1500.
  EXPECT_EQ(ParameterValue("CotangencyThreshold"), 2.5);
  EXPECT_EQ(ParameterValue("Kinematics:H:X"), 1500);
  EXPECT_EQ(ParameterValue("Kinematics:J:Y"), 0);
  EXPECT_EQ(ParameterValue("MaxToolsNum"), 9999);
  // The sixth homing value belongs to C and is the last parameter sent, so a setting added after
  // it breaks the check on names.back().
  EXPECT_EQ(ParameterValue("CPostHomingPosition"), 6);
  EXPECT_EQ(names.back(), "CPostHomingPosition");

  // Without this, ParameterValue would find the entries of the first call, where ARotaryMode is 1
  // for axis type 3. Type 5 has to give 0.
  TForge::Get().InterpolatorParameters.clear();
  Manager.Settings.SetValueByName(QStringLiteral("AAxisType"), 5);
  Manager.Settings.SetValueByName(QStringLiteral("KinematicsModel"), 0);
  Interp.InitAxisSettings(Manager.Settings, NoHoming());
  EXPECT_EQ(ParameterValue("ARotaryMode"), 0);
  EXPECT_EQ(ParameterValue("EnableRotaryFeedHandling"), 0);
}

TEST_F(BoundaryTest, RunParametersInTheirOrder) {
  const std::vector<uint32_t> words = Program();
  ASSERT_TRUE(Interp.InitAxisSettings(Manager.Settings, NoHoming()));
  TForge::Get().Record = true;
  ASSERT_TRUE(Interp.CalculateToolPathInfo(words, 0, 0, 0, 0, 0, 0, 1000));
  // The whole list is compared, so order, number and values all count. EnablePreviewModeDesampling
  // is sent twice, first 1000 and then 0, and both entries must be there.
  EXPECT_EQ(TForge::Get().InterpolatorParameters,
            (std::vector<std::pair<std::string, double>>{{"ForceMotionMode", -1},
                                                         {"EnablePreviewModeDesampling", 1000},
                                                         {"EnablePreviewModeDesampling", 0},
                                                         {"DesamplingMode", 0},
                                                         {"DisableSegmentsSampling", 1}}));
  TForge::Get().InterpolatorParameters.clear();
  Interp.Coloring().SetPointsForBlock = true;
  // The resolution 0.5 reaches the library as 500, in the last entry of the list below.
  Interp.Coloring().ToolPathPreviewResolution = 0.5;
  TToolPathManager model;
  ASSERT_TRUE(Interp.GenerateToolPath(words, 0, 0, 0, 0, 0, 0, 1000, tpmd_ModelTool, model));
  EXPECT_EQ(TForge::Get().InterpolatorParameters,
            (std::vector<std::pair<std::string, double>>{{"ForceMotionMode", 0},
                                                         {"DisableSegmentsSampling", 1},
                                                         {"DesamplingMode", 2},
                                                         {"EnablePreviewModeDesampling", 500}}));
}

TEST_F(BoundaryTest, ToolDistancesFailAsAWhole) {
  const std::vector<uint32_t> words = Program();
  ASSERT_TRUE(Interp.InitAxisSettings(Manager.Settings, NoHoming()));
  ASSERT_TRUE(Interp.CalculateToolPathInfo(words, 0, 0, 0, 0, 0, 0, 1000));
  // A good reading comes first, so that the zeros expected later prove the old distances were
  // cleared and not merely never filled.
  ASSERT_TRUE(Interp.UpdateInfoFields({tpif_ToolPathDistances}));
  ASSERT_GT(Interp.Info().ToolInfosCount, 0);
  ASSERT_GT(Interp.Info().PathDistanceTotal, 0);
  // A failure after the moving tools were counted leaves no distance and no tool entry behind.
  TForge::Get().ThrowAtToolPathLength = TNGCTools::MaxTools;
  // The forged exception must end inside UpdateInfoFields and come back as false. If it escaped,
  // the test would fail here.
  EXPECT_FALSE(Interp.UpdateInfoFields({tpif_ToolPathDistances}));
  EXPECT_EQ(Interp.Info().ToolInfosCount, 0);
  EXPECT_TRUE(Interp.Info().ToolInfos.empty());
  EXPECT_EQ(Interp.Info().PathDistanceFast, 0);
  EXPECT_EQ(Interp.Info().PathDistanceFeed, 0);
  EXPECT_EQ(Interp.Info().PathDistanceTotal, 0);
}

TEST_F(BoundaryTest, WrongBlockArgumentCountFailsTheRun) {
  const std::vector<uint32_t> words = Program();
  ASSERT_TRUE(Interp.InitAxisSettings(Manager.Settings, NoHoming()));
  ASSERT_TRUE(Interp.CalculateToolPathInfo(words, 0, 0, 0, 0, 0, 0, 1000));
  ASSERT_TRUE(Interp.UpdateInfoFields(TCNCToolPathInfoFields::FromByte(126)));
  // From here on every block reports one argument too many, while the library's return code still
  // tells of no error. Only a check of the count itself can notice it.
  TForge::Get().BlockCountDelta = 1;
  {
    TScopedSwitches store({QStringLiteral("/force_toolpath_store")});
    TToolPathManager model;
    EXPECT_FALSE(Interp.GenerateToolPath(words, 0, 0, 0, 0, 0, 0, 1000, tpmd_RealTool, model));
    // The run failed because of the data, so it must not look like one the user stopped.
    EXPECT_FALSE(Interp.AbortedByUser());
    EXPECT_FALSE(model.ToolPathStore().ID().isEmpty());  // the store is marked complete on the failure too
  }
  // A run cut off in its motion leaves the handle to the next compile, which configures a new one.
  TForge::Get().BlockCountDelta = 0;
  // The axis settings must be sent again before the next run, since the failed one above gave up
  // its handle.
  ASSERT_TRUE(Interp.InitAxisSettings(Manager.Settings, NoHoming()));
  ASSERT_TRUE(Interp.GenerateSimulatorData(words, 0, 0, 0, 0, 0, 0, 1000));
  // Samples from a good run must exist first, or the count of 0 at the end would prove nothing.
  ASSERT_GT(Interp.SimulatorManager().PlotDataCount(), 0);
  TForge::Get().BlockCountDelta = 1;
  EXPECT_FALSE(Interp.GenerateSimulatorData(words, 0, 0, 0, 0, 0, 0, 1000));
  EXPECT_EQ(Interp.SimulatorManager().PlotDataCount(), 0);
}

TEST_F(BoundaryTest, RTCPModeWithAnUnknownLowByteDropsTheSamples) {
  const std::vector<uint32_t> words = Program();
  ASSERT_TRUE(Interp.InitAxisSettings(Manager.Settings, NoHoming()));
  // The low bytes here are 0, 1 and 3. The set bit above them must not matter.
  for (int32_t first : {0x100, 0x101, 0x103}) {  // known low bytes, whatever the higher ones
    TForge::Get().TenArgsFirstValue = first;
    EXPECT_TRUE(Interp.GenerateSimulatorData(words, 0, 0, 0, 0, 0, 0, 1000)) << first;
  }
  TForge::Get().TenArgsFirstValue = 0x105;
  // Low byte 5 is not a known mode. The loop's last run succeeded, so the empty sample list below
  // shows that the failed run keeps nothing.
  EXPECT_FALSE(Interp.GenerateSimulatorData(words, 0, 0, 0, 0, 0, 0, 1000));
  EXPECT_EQ(Interp.SimulatorManager().PlotDataCount(), 0);
}

TEST_F(BoundaryTest, TrespassSummaries) {
  using Lines = std::array<int32_t, 6>;
  const Lines none{};
  struct BoundsCase {
    const char* Name;
    Lines FeedMax, FeedMin, FastMax, FastMin;
    bool FastOK, FeedOK;
    int32_t FastLine, FeedLine;
    const char *FastAxes, *FeedAxes;
    TAxisOutOfBounds Summary;
    int32_t SummaryLine;
  };
  const BoundsCase bounds[] = {
      {"nothing", none, none, none, none, true, true, 0, 0, "", "", aoob_None, 0},
      {"fast min Y and max X at 5",
       none,
       none,
       {5, 0, 0, 0, 0, 0},
       {0, 5, 0, 0, 0, 0},
       false,
       true,
       5,
       0,
       "Y/X",
       "",
       aoob_Fast,
       5},
      {"fast X 9 and Z 4", none, none, {9, 0, 4, 0, 0, 0}, none, false, true, 4, 0, "Z", "", aoob_Fast, 4},
      {"equal lines go to feed",
       {0, 0, 12, 0, 0, 0},
       none,
       {12, 0, 0, 0, 0, 0},
       none,
       false,
       false,
       12,
       12,
       "X",
       "Z",
       aoob_Feed,
       12},
      {"fast first", {0, 12, 0, 0, 0, 0}, none, none, {0, 0, 0, 7, 0, 0}, false, false, 7, 12, "A", "Y", aoob_Fast, 7},
      {"feed only", none, {0, 0, 0, 0, 3, 0}, none, none, true, false, 0, 3, "", "B", aoob_Feed, 3},
      // Within a group lines compare unsigned, between the groups signed: -3 comes before 5.
      {"summary compares signed",
       {0, 0, 5, 0, 0, 0},
       none,
       {-3, 0, 0, 0, 0, 0},
       none,
       false,
       false,
       -3,
       5,
       "X",
       "Z",
       aoob_Fast,
       -3},
  };
  const std::vector<uint32_t> words = Program();
  ASSERT_TRUE(Interp.InitAxisSettings(Manager.Settings, NoHoming()));
  // One calculation serves all the cases, because only the library's answer about the limits
  // changes between them.
  ASSERT_TRUE(Interp.CalculateToolPathInfo(words, 0, 0, 0, 0, 0, 0, 1000));
  for (const BoundsCase& c : bounds) {
    SCOPED_TRACE(c.Name);
    // The order has to be the one the forge copies out: feed before fast, and maximum before
    // minimum.
    TForge::Get().BoundsLines = std::array<Lines, 4>{c.FeedMax, c.FeedMin, c.FastMax, c.FastMin};
    ASSERT_TRUE(Interp.UpdateInfoFields({tpif_Trespassed}));
    const TCNCToolPathInfo info = Interp.Info();
    EXPECT_EQ(info.FastExtentsOK, c.FastOK);
    EXPECT_EQ(info.FeedExtentsOK, c.FeedOK);
    EXPECT_EQ(info.FastOutOfBoundsAtLine, c.FastLine);
    EXPECT_EQ(info.FeedOutOfBoundsAtLine, c.FeedLine);
    EXPECT_EQ(info.FastOutOfBoundsAtAxis, QLatin1String(c.FastAxes));
    EXPECT_EQ(info.FeedOutOfBoundsAtAxis, QLatin1String(c.FeedAxes));
    EXPECT_EQ(info.AxisOutOfBounds, c.Summary);
    EXPECT_EQ(info.AxisOutOfBoundsAtLine, c.SummaryLine);
  }

  // Dynamics: equal lines go to the acceleration; a group without a line keeps its line and axes.
  TForge::Get().DynamicsLines = std::array<Lines, 2>{Lines{0, 8, 0, 0, 0, 0}, Lines{0, 0, 8, 0, 0, 0}};
  ASSERT_TRUE(Interp.UpdateInfoFields({tpif_TrespassedDyanmics}));
  TCNCToolPathInfo info = Interp.Info();
  EXPECT_EQ(info.AxisOutOfDynamics, aood_Acceleration);
  EXPECT_EQ(info.AxisOutOfDynamicsAtLine, 8);
  EXPECT_EQ(info.ReachedSpeedOutOfDynamicsAtAxis, QStringLiteral("Y"));
  TForge::Get().DynamicsLines = std::array<Lines, 2>{Lines{0, 0, 0, 0, 0, 0}, Lines{0, 0, 3, 0, 0, 0}};
  ASSERT_TRUE(Interp.UpdateInfoFields({tpif_TrespassedDyanmics}));
  info = Interp.Info();
  EXPECT_TRUE(info.ReachedSpeedOK);
  EXPECT_EQ(info.ReachedSpeedOutOfDynamicsAtLine, 8);  // left as it was
  EXPECT_EQ(info.ReachedSpeedOutOfDynamicsAtAxis, QStringLiteral("Y"));
  EXPECT_EQ(info.AxisOutOfDynamics, aood_Acceleration);
  EXPECT_EQ(info.AxisOutOfDynamicsAtLine, 3);
  // The reached values are taken over even when no speed line is reported; 7 is what the forge
  // writes for every axis.
  EXPECT_EQ(info.ReachedSpeed.X, 7);
  // The dynamics summary compares signed as well.
  TForge::Get().DynamicsLines = std::array<Lines, 2>{Lines{-2, 0, 0, 0, 0, 0}, Lines{0, 4, 0, 0, 0, 0}};
  ASSERT_TRUE(Interp.UpdateInfoFields({tpif_TrespassedDyanmics}));
  info = Interp.Info();
  EXPECT_EQ(info.AxisOutOfDynamics, aood_Speed);
  EXPECT_EQ(info.AxisOutOfDynamicsAtLine, -2);
}
