// The available-features set: a table of board state x user control mode x board settings x monitor flags against the
// board emulator, the board's own feature bits by CPU id, the disconnected machine, and the set reaching the board in
// the process image.
#include <gtest/gtest.h>

#include <QJsonArray>

#include <algorithm>
#include <utility>
#include <vector>

#include "ConnectedMachine.h"

using namespace mmtest;

namespace {

using TBlock = TKyronDataMonitor::TBlock;

// One patch of a monitor word. Value is already shifted into place and must stay inside Mask,
// because the merge in the table test ORs it in without masking it again.
struct MonitorWord {
  TBlock Block;
  int Word;
  uint32_t Mask;
  uint32_t Value;
};

// Block A word 9: jog status in bits 12..13, spindle, fast and feed override enabled in bits 14..16, the job
// execution state in bits 7..8. Block B word 40: the board's feature word. Block C word 21: alarm and warning flags.
constexpr MonitorWord Jog(uint32_t Status) { return {TKyronDataMonitor::mbA, 9, 0x3000, Status << 12}; }
// The mask covers all three bits, so a false switches that override off instead of leaving the
// board's own bit: (true, true, false) gives 0xC000 under 0x1C000.
constexpr MonitorWord OverridesEnabled(bool Spindle, bool Fast, bool Feed) {
  return {TKyronDataMonitor::mbA, 9, 0x1C000, (Spindle ? 0x4000u : 0) | (Fast ? 0x8000u : 0) | (Feed ? 0x10000u : 0)};
}
// Shares block A word 9 with Jog and OverridesEnabled, so a row that combines them depends on the
// merge in the table test. A value of 1 becomes 0x80; only 0 to 3 fit the mask.
constexpr MonitorWord JobExecutionState(uint32_t Value) { return {TKyronDataMonitor::mbA, 9, 0x180, Value << 7}; }
// Replaces the whole word, so any feature bit not passed is forced off, whatever the emulator
// reports by itself.
constexpr MonitorWord BoardFeatures(uint32_t Bits) { return {TKyronDataMonitor::mbB, 40, 0xFFFFFFFF, Bits}; }
// Bits holds the four flags as a number from 0 to 15: 0b1001 becomes 0x90000000, which the table
// expects to show as current alarms and a warning history. The mask leaves the rest of the word,
// with the rolling code of the alarms, to the board.
constexpr MonitorWord AlarmFlags(uint32_t Bits) { return {TKyronDataMonitor::mbC, 21, 0xF0000000, Bits << 28}; }

// One row of the table: the conditions to set up and the features to look for. Present and Absent
// are partial lists; a feature named in neither is not checked, so a new feature passes unnoticed
// until a row names it.
struct FeatureCase {
  const char* Name;
  const char* State;
  TUserControlMode Mode;
  bool Homed;  // the board allows a start
  // Controller settings by name, laid over the connected machine's settings for this row only.
  std::vector<std::pair<const char*, int32_t>> Settings;
  // Several entries may address the same word. Where their masks overlap, the later entry wins.
  std::vector<MonitorWord> Words;
  std::vector<TCNCAvailableFeature> Present;
  std::vector<TCNCAvailableFeature> Absent;
};

// All rows run on one connected machine, in this order. A row states only what differs: with no
// Words the monitor data are the emulator's own, with no Settings the controller settings stay as
// they were after the connection. State, mode and start permission are set again for each row.
const FeatureCase kFeatureCases[] = {
    {"idle, machine mode, homed",
     "idle",
     ucmdMachine,
     true,
     {},
     {Jog(1), OverridesEnabled(true, true, true)},
     {cncf_ProgramStart,
      cncf_ProgramStartFromLine,
      cncf_ExecuteMDI,
      cncf_ExecuteMacro,
      cncf_GoToPosition,
      cncf_CFSM_Torch,
      cncf_CFSM_Aux,
      cncf_CFSM_Coolers,
      cncf_ExecuteHoming,
      cncf_ExecuteHomingX,
      cncf_ExecuteJog,
      cncf_ExecuteJogZ,
      cncf_OverrideJogEnabled,
      cncf_OverrideJogLocked,
      cncf_DefineToolInSpindle,
      cncf_SetProgramPosition,
      cncf_SetProgramPositionY,
      cncf_ProgramAnalysis,
      cncf_ProgramModification,
      cncf_ConnectionClose,
      cncf_AxesEnabled,
      cncf_AxesEnabledX,
      cncf_CNCParameters,
      cncf_ScanSurfaceWithProbe},
     {cncf_ProgramStartFromPoint, cncf_ProgramResume, cncf_ProgramStop, cncf_ProgramPause, cncf_ProgramContinue,
      cncf_ConnectionOpen, cncf_ShowUIDialog, cncf_AxesEnabledA, cncf_ExecuteJogA, cncf_ExecuteHomingC,
      cncf_OverrideFastLocked, cncf_OverrideFeedLocked, cncf_ProgramAnalysisAbort, cncf_SimulatorStart}},
    {"idle, safe mode",
     "idle",
     ucmdSafe,
     true,
     {},
     {Jog(1), OverridesEnabled(true, true, true)},
     {cncf_OverrideFastLocked, cncf_OverrideFeedLocked, cncf_OverrideSpindleLocked, cncf_OverrideFeedCustom1Locked,
      cncf_OverrideFeedCustom2Locked, cncf_OverridePlasmaPowerLocked, cncf_OverridePlasmaVoltageLocked,
      cncf_OverrideJogEnabled, cncf_OverrideJogLocked, cncf_AvailableHoming},
     {cncf_ProgramStart, cncf_ExecuteMDI, cncf_ExecuteHoming, cncf_ExecuteHomingX, cncf_ExecuteJog, cncf_ExecuteJogX,
      cncf_CFSM_Aux}},
    {"idle, operation disabled",
     "idle",
     ucmdDisabled,
     true,
     {},
     {Jog(1), OverridesEnabled(true, true, true)},
     {cncf_ExecuteHoming, cncf_ExecuteJog, cncf_ExecuteJogX, cncf_OverrideFastEnabled, cncf_ProgramAnalysis},
     {cncf_ProgramStart, cncf_ExecuteMDI, cncf_CFSM_Aux, cncf_CFSM_Torch, cncf_CFSM_Spindles, cncf_OverrideJogEnabled,
      cncf_OverrideJogLocked, cncf_OverrideFastLocked}},
    {"idle, not homed",
     "idle",
     ucmdMachine,
     false,
     {},
     {},
     {cncf_ProgramAnalysis, cncf_ExecuteHoming},
     {cncf_ProgramStart, cncf_ExecuteMDI, cncf_ExecuteMacro, cncf_GoToPosition, cncf_DefineToolInSpindle}},
    {"retract",
     "retract",
     ucmdMachine,
     true,
     {},
     {},
     {cncf_ProgramStop, cncf_ProgramPause},
     {cncf_ProgramStart, cncf_ProgramModification, cncf_ProgramAnalysis, cncf_ExecuteJog, cncf_SetProgramPosition}},
    {"pause without a continuable program",
     "pause",
     ucmdMachine,
     true,
     {},
     {},
     {cncf_ProgramStop, cncf_CFSM_Aux},
     {cncf_ProgramContinue, cncf_ProgramPause, cncf_CFSM_Torch}},
    {"switchable jog mode",
     "idle",
     ucmdMachine,
     true,
     {{"KinematicsModel", 20}, {"JogModeInputNum", 0}},
     {},
     {cncf_CFSM_JogMode},
     {}},
    {"table-table kinematics",
     "idle",
     ucmdMachine,
     true,
     {{"KinematicsModel", 30}, {"JogModeInputNum", 0}},
     {},
     {},
     {cncf_CFSM_JogMode}},
    {"jog mode from an input",
     "idle",
     ucmdMachine,
     true,
     {{"KinematicsModel", 20}, {"JogModeInputNum", 3}},
     {},
     {},
     {cncf_CFSM_JogMode}},
    {"override control modes",
     "idle",
     ucmdMachine,
     true,
     {{"FastOverrideControlMode", 5},
      {"FeedOverrideControlMode", 12},
      {"XFwOverrideControlMode", 1},
      {"XBwOverrideControlMode", 13},
      {"SpindleOverrideControlMode", 0}},
     {OverridesEnabled(true, true, false)},
     {cncf_OverrideFeedEnabled, cncf_OverrideFeedCustom1Enabled, cncf_OverrideFeedLocked},
     {cncf_OverrideFastEnabled, cncf_OverrideFeedCustom2Enabled, cncf_OverrideSpindleEnabled,
      cncf_OverrideFeedCustom1Locked, cncf_OverrideFastLocked, cncf_OverrideSpindleLocked}},
    {"jog override free in idle",
     "idle",
     ucmdMachine,
     true,
     {},
     {Jog(2)},
     {cncf_OverrideJogEnabled, cncf_ExecuteJog},
     {cncf_OverrideJogLocked}},
    {"jog override free while jogging",
     "jog",
     ucmdMachine,
     true,
     {},
     {Jog(2)},
     {cncf_OverrideJogEnabled},
     {cncf_OverrideJogLocked}},
    {"jog override locked while jogging",
     "jog",
     ucmdMachine,
     true,
     {},
     {Jog(1)},
     {cncf_OverrideJogEnabled, cncf_OverrideJogLocked, cncf_ProgramStop},
     {}},
    {"no jog possible",
     "idle",
     ucmdMachine,
     true,
     {},
     {Jog(0)},
     {},
     {cncf_ExecuteJog, cncf_ExecuteJogX, cncf_OverrideJogEnabled}},
    {"alarms and warning history",
     "idle",
     ucmdMachine,
     true,
     {},
     {AlarmFlags(0b1001)},
     {cncf_ResetAlarms, cncf_ResetWarningsHistory},
     {cncf_ResetWarnings, cncf_ResetAlarmsHistory}},
    {"laser scanning board",
     "idle",
     ucmdMachine,
     true,
     {},
     {BoardFeatures(0x100)},
     {cncf_ScanSurfaceWithLaser, cncf_ScanPlanarityWithLaser, cncf_ScanPlanarityWithProbe},
     {}},
    {"board without laser",
     "idle",
     ucmdMachine,
     true,
     {},
     {BoardFeatures(0)},
     {cncf_ScanSurfaceWithProbe},
     {cncf_ScanSurfaceWithLaser, cncf_ScanPlanarityWithLaser}},
    {"laser board while jogging",
     "jog",
     ucmdMachine,
     true,
     {},
     {BoardFeatures(0x100)},
     {},
     {cncf_ScanSurfaceWithLaser, cncf_ScanSurfaceWithProbe}},
    {"job still executing", "idle", ucmdMachine, true, {}, {JobExecutionState(1)}, {}, {cncf_CNCParameters}},
    {"tool change by hand", "idle", ucmdMachine, true, {{"ToolChangeType", 0}}, {}, {}, {cncf_DefineToolInSpindle}},
    {"rotary axis A and a gantry axis B",
     "idle",
     ucmdMachine,
     true,
     {{"AAxisType", 2}, {"BAxisType", 5}, {"AHomeMode", 1}},
     {Jog(1)},
     {cncf_AxesEnabledA, cncf_ExecuteJogA, cncf_ExecuteHomingA, cncf_SetProgramPositionA},
     {cncf_AxesEnabledB, cncf_ExecuteJogB, cncf_ExecuteHomingB}},
};

// Takes the connected machine without further preparation; each test puts the board into the state
// it needs before it asks for the features.
class Features : public ConnectedMachine {};

// Runs each row in the same order of steps: script the board, change the settings and the mode,
// synchronise, compute the set, compare, restore the settings.
TEST_F(Features, TableOfBoardStateUserModeSettingsAndMonitorFlags) {
  for (const FeatureCase& c : kFeatureCases) {
    SCOPED_TRACE(c.Name);
    // Drops the words scripted by the row before; otherwise its jog, override or alarm bits would
    // still hold in a row that does not mention them.
    ASSERT_TRUE(ClearMonitorBits());
    // The emulator keeps one scripted value per word: parts of the same word go together.
    std::vector<MonitorWord> words;
    for (const MonitorWord& w : c.Words) {
      // Matched by block and word only. The masks normally differ, and that is the case that has
      // to be joined.
      auto same = std::find_if(words.begin(), words.end(),
                               [&](const MonitorWord& o) { return o.Block == w.Block && o.Word == w.Word; });
      if (same == words.end()) {
        words.push_back(w);
      } else {
        // Joins the new part to the word. Jog(1) with all overrides enabled: mask 0x3000 | 0x1C000
        // = 0x1F000, value 0x1000 | 0x1C000 = 0x1D000. The bits under the new mask are cleared
        // first, so a part that sets zeros takes effect too.
        same->Mask |= w.Mask;
        same->Value = (same->Value & ~w.Mask) | w.Value;
      }
    }
    for (const MonitorWord& w : words) ASSERT_TRUE(MonitorBits(w.Block, w.Word, w.Mask, w.Value));
    ASSERT_TRUE(StartAllowed(c.Homed));
    ASSERT_TRUE(BoardState(c.State));
    // Copied before the row's settings go in and assigned back at the end of the row. The feature
    // checks in between are EXPECTs, so a mismatch does not skip the restoring.
    const auto defaults = M().ControllerSettings()->Clone();
    for (const auto& [name, value] : c.Settings) SetSetting(name, value);
    M().SetUserControlMode(c.Mode);
    // The program must not be empty: without text the start and the analysis are withheld whatever
    // the board says, as FileAndEditorActivity shows.
    Editor.Text = "G0 X10\nM30\n";
    // Comes after the last change at the board, so that the set is computed from this row's
    // monitor data and not from those of the row before.
    Sync();

    const TCNCAvailableFeatures f = M().GetAndUpdateAvailableFeatures();
    for (TCNCAvailableFeature p : c.Present) EXPECT_TRUE(f.Contains(p)) << "missing member " << int(p);
    for (TCNCAvailableFeature a : c.Absent) EXPECT_FALSE(f.Contains(a)) << "unexpected member " << int(a);
    // The call above also has to store its result: the plain getter must return the same set
    // without computing a new one.
    EXPECT_EQ(M().AvailableFeatures(), f);
    M().ControllerSettings()->Assign(*defaults);
  }
}

// The board stays idle and startable throughout, so the differences come only from the editor's
// text and the compiling flag.
TEST_F(Features, FileAndEditorActivity) {
  ASSERT_TRUE(StartAllowed(true));
  ASSERT_TRUE(BoardState("idle"));
  Sync();
  // An empty program takes away what needs a program, start and analysis, but not editing or MDI.
  Editor.Text.clear();
  TCNCAvailableFeatures f = M().GetAndUpdateAvailableFeatures();
  EXPECT_FALSE(f.Contains(cncf_ProgramStart));
  EXPECT_FALSE(f.Contains(cncf_ProgramAnalysis));
  EXPECT_TRUE(f.Contains(cncf_ProgramModification));
  EXPECT_TRUE(f.Contains(cncf_ExecuteMDI));

  Editor.Text = "M30";
  // Sets the flag directly, so no compile has to be caught while it runs. The program text is back
  // by now, so the missing start below is due to the flag alone.
  TCNCManagerTestAccess::SetInCompiling(M(), true);
  f = M().GetAndUpdateAvailableFeatures();
  EXPECT_TRUE(f.Contains(cncf_ProgramAnalysisAbort));
  for (TCNCAvailableFeature a :
       {cncf_ProgramStart, cncf_ProgramAnalysis, cncf_ProgramModification, cncf_ExecuteHoming, cncf_ExecuteJog,
        cncf_SetProgramPosition, cncf_ConnectionClose, cncf_SetKinematics, cncf_DefineToolInSpindle})
    EXPECT_FALSE(f.Contains(a)) << int(a);
  // With the flag off the start returns, which shows that nothing else was holding it back.
  TCNCManagerTestAccess::SetInCompiling(M(), false);
  EXPECT_TRUE(M().GetAndUpdateAvailableFeatures().Contains(cncf_ProgramStart));
}

TEST_F(Features, BoardFeatureBitsByCPUId) {
  ASSERT_TRUE(BoardState("idle"));
  // These bits stay the same for all cases below. What differs between the expected sets therefore
  // comes from the identity: id 84 has no laser feature although its bit 0x100 is set.
  ASSERT_TRUE(MonitorBits(TKyronDataMonitor::mbB, 40, 0xFFFFFFFF, 0x700 | 0x1000 | 0x20000));
  Sync();
  // Unlike in the table above, Present is complete here: a board feature it does not name must be
  // missing.
  struct Case {
    bool HasData;
    int32_t CPUId;
    std::vector<TCNCAvailableFeature> Present;
  };
  const std::vector<TCNCAvailableFeature> rtcpAndData{cncf_BoardFeatureRTCP, cncf_BoardFeatureOPCUA,
                                                      cncf_BoardFeatureDataExchange};
  // Takes its list by value and appends the three features shared by the known ids. The order does
  // not matter, since the list is only searched.
  auto with = [&](std::vector<TCNCAvailableFeature> extra) {
    extra.insert(extra.end(), rtcpAndData.begin(), rtcpAndData.end());
    return extra;
  };
  const Case cases[] = {
      {true, 82, with({cncf_BoardFeatureLaserAcquiring, cncf_BoardFeatureInternalTHC})},
      {true, 78,
       with({cncf_BoardFeatureLaserAcquiring, cncf_BoardFeatureInternalTHC, cncf_BoardFeatureInternalTHC5Axis})},
      {true, 83,
       with({cncf_BoardFeatureLaserAcquiring, cncf_BoardFeatureInternalTHC, cncf_BoardFeatureInternalTHC5Axis})},
      {true, 84, rtcpAndData},
      // Before the board is known nothing is withheld.
      {false,
       84,
       {cncf_BoardFeatureDataExchange, cncf_BoardFeatureInternalTHC, cncf_BoardFeatureInternalTHC5Axis,
        cncf_BoardFeatureJerkControl, cncf_BoardFeatureLaserAcquiring, cncf_BoardFeatureOPCUA, cncf_BoardFeatureRTCP}},
  };
  // The features compared in both directions for each case. Jerk control is expected only while
  // the board is unknown, so the four cases with data check that it is missing.
  const TCNCAvailableFeature all[] = {
      cncf_BoardFeatureDataExchange, cncf_BoardFeatureInternalTHC,    cncf_BoardFeatureInternalTHC5Axis,
      cncf_BoardFeatureJerkControl,  cncf_BoardFeatureLaserAcquiring, cncf_BoardFeatureOPCUA,
      cncf_BoardFeatureRTCP};
  for (const Case& c : cases) {
    // Two cases carry id 84; they differ in HasData, which the trace does not show.
    SCOPED_TRACE(c.CPUId);
    TCNCSystemInfo info;
    info.HasData = c.HasData;
    info.ApplicationInfo.KyronCPUID = c.CPUId;
    // Puts the identity in directly, without reading the emulator's. FeaturesOfBoard82 covers the
    // way through the board.
    TCNCManagerTestAccess::SetSystemInfo(M(), info);
    const TCNCAvailableFeatures f = M().GetAndUpdateAvailableFeatures();
    for (TCNCAvailableFeature b : all) {
      const bool expected = std::find(c.Present.begin(), c.Present.end(), b) != c.Present.end();
      EXPECT_EQ(f.Contains(b), expected) << int(b);
    }
  }
}

TEST_F(Features, TheSetReachesTheBoardInTheProcessImage) {
  ASSERT_TRUE(StartAllowed(true));
  ASSERT_TRUE(BoardState("idle"));
  Editor.Text = "M30";
  Sync();
  // Word 9 of the image: bit 0 MDI, 1 macro, 7 analysis, 8 program start.
  constexpr int64_t kStartBits = (1 << 0) | (1 << 1) | (1 << 7) | (1 << 8);
  // Reads the word back from the board, not from the manager's copy. The symbol's elements count
  // from 1, so word 9 of the image has index 10. An answer without values gives 0, which cannot
  // satisfy the two polls for set bits below.
  auto boardWord = [this]() {
    const QJsonObject r = Control({{"cmd", "get"}, {"symbol", "INTFMON.MonitorI"}, {"index", 10}, {"count", 1}});
    return r.value("values").toArray().at(0).toInteger();
  };
  M().GetAndUpdateAvailableFeatures();
  // The image reaches the board some time after the call, so the word is polled while events are
  // processed.
  EXPECT_TRUE(PumpUntil([&]() { return (boardWord() & kStartBits) == kStartBits; }));
  M().SetUserControlMode(ucmdSafe);
  M().GetAndUpdateAvailableFeatures();
  // Safe mode takes away MDI, macro and start and leaves the analysis, so of the four bits only
  // bit 7 (128) remains.
  EXPECT_TRUE(PumpUntil([&]() { return (boardWord() & kStartBits) == (1 << 7); }));

  // An unchanged set is not written again: a word overwritten behind the manager's back stays as it is.
  M().SetUpdateTimerEnabled(false);
  // Empties the word in the image past the manager, whose last set still holds the analysis. The
  // two calls that follow compute that same set again and must not write it.
  Monitor().SetControlSoftwareAvailableFeatures(TCNCAvailableFeatures());
  M().GetAndUpdateAvailableFeatures();
  M().GetAndUpdateAvailableFeatures();
  // Another word of the image changes after them: once the board holds it, it holds whatever they wrote too.
  Monitor().SetCompilerErrorLineNumber(4711);
  ASSERT_TRUE(PumpUntil([&]() {
    return Control({{"cmd", "get"}, {"symbol", "INTFMON.MonitorI"}, {"index", 7}, {"count", 1}})
               .value("values")
               .toArray()
               .at(0)
               .toInteger() == 4711;
  }));
  // Had either call written the set again, bit 7 would be back and this would be 128.
  EXPECT_EQ(boardWord() & kStartBits, 0);
}

// A board of CPU id 82, identified by the system information read at connection: laser and internal torch-height
// control, never the five-axis one.
class FeaturesOfBoard82 : public ConnectedMachine {
 protected:
  // The id is a start argument of the emulator, so this board needs a fixture of its own.
  QStringList EmulatorArgs() override { return {"--cpu-id=82"}; }
};

TEST_F(FeaturesOfBoard82, BoardFeaturesFollowTheIdentityReadAtConnection) {
  ASSERT_TRUE(BoardState("idle"));
  // Only the bits 0x700 are set, without the 0x1000 and 0x20000 of BoardFeatureBitsByCPUId. That
  // is why RTCP and OPC UA are missing at the end, although id 82 has them in that test.
  ASSERT_TRUE(MonitorBits(TKyronDataMonitor::mbB, 40, 0xFFFFFFFF, 0x700));
  Sync();
  // Before the identity is read nothing is withheld.
  EXPECT_TRUE(M().GetAndUpdateAvailableFeatures().Contains(cncf_BoardFeatureInternalTHC5Axis));
  // From here on the id counts: the five-axis feature, present just before with the same monitor
  // bits, has to go.
  ASSERT_TRUE(M().UpdateCNCSystemInfo());
  EXPECT_EQ(M().CNCSystemInfo().ApplicationInfo.KyronCPUID, 82);
  const TCNCAvailableFeatures f = M().GetAndUpdateAvailableFeatures();
  EXPECT_TRUE(f.Contains(cncf_BoardFeatureLaserAcquiring));
  EXPECT_TRUE(f.Contains(cncf_BoardFeatureInternalTHC));
  EXPECT_FALSE(f.Contains(cncf_BoardFeatureInternalTHC5Axis));
  EXPECT_FALSE(f.Contains(cncf_BoardFeatureRTCP));
  EXPECT_FALSE(f.Contains(cncf_BoardFeatureOPCUA));
}

// The disconnected machine, without a board.
TEST(FeaturesDisconnected, BoardFeaturesParametersAndTheAPIServerMode) {
  {
    // Each block has a machine of its own, which is destroyed before the next one starts.
    MachineEnv env;
    ASSERT_EQ(env.Start(), csur_Ok);
    TextEditor editor;
    editor.Text = "M30";
    env.Manager->SetActiveGCodeEditor(&editor);
    const TCNCAvailableFeatures f = env.Manager->GetAndUpdateAvailableFeatures();
    // Without a board the board features are not withheld, and parameters, kinematics, tool
    // library and analysis stay usable offline.
    for (TCNCAvailableFeature p :
         {cncf_BoardFeatureDataExchange, cncf_BoardFeatureInternalTHC5Axis, cncf_BoardFeatureRTCP, cncf_CNCParameters,
          cncf_SetKinematics, cncf_ToolsLibWrite, cncf_ProgramAnalysis, cncf_AxesEnabledX})
      EXPECT_TRUE(f.Contains(p)) << int(p);
    // Opening a connection is missing here even though the machine is disconnected; it appears in
    // the next block, which starts with /raapis=.
    for (TCNCAvailableFeature a :
         {cncf_ProgramStart, cncf_ConnectionOpen, cncf_ConnectionClose, cncf_ShowUIDialog, cncf_ExecuteMDI,
          cncf_OverrideJogEnabled, cncf_OverrideFastEnabled, cncf_ExecuteHoming})
      EXPECT_FALSE(f.Contains(a)) << int(a);
  }
  {
    // Declared before the machine because the service below keeps a reference to it, so it must
    // outlive the manager.
    bool busy = false;
    MachineEnv env;
    // Services are set before Start, which brings up the manager that uses them.
    env.Services.ServiceUIIsBusy = [&busy]() { return busy; };
    ASSERT_EQ(env.Start({"/raapis="}), csur_Ok);
    TCNCAvailableFeatures f = env.Manager->GetAndUpdateAvailableFeatures();
    EXPECT_TRUE(f.Contains(cncf_ConnectionOpen));
    EXPECT_TRUE(f.Contains(cncf_ShowUIDialog));
    // The same machine goes on running: the busy state is asked for again each time the set is
    // computed, so the dialog feature disappears without a restart.
    busy = true;
    f = env.Manager->GetAndUpdateAvailableFeatures();
    EXPECT_FALSE(f.Contains(cncf_ShowUIDialog));
  }
  {
    MachineEnv env;
    // Same start argument as in the block above, so the missing dialog feature comes from this
    // answer alone.
    env.Services.ServiceUIAvailable = []() { return false; };  // no desktop
    ASSERT_EQ(env.Start({"/raapis="}), csur_Ok);
    EXPECT_FALSE(env.Manager->GetAndUpdateAvailableFeatures().Contains(cncf_ShowUIDialog));
  }
}

}  // namespace
