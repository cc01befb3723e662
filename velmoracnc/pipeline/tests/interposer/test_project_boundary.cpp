// What the project manager's compilation hands the library, seen at the library's boundary: the compiler settings and
// the named parameters in their order and with their values, and the ends of the preparation at a refusal.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "Interposer.h"
#include "ProjectManagerTestSupport.h"
#include "vxDialogUtils.h"
#include "vxGNUGetTextUtils.h"
#include "vxCompileMessageMarkup.h"
#include "vxVelmoraCNCCompilerErrors.h"

namespace {

// Fixture program of the tests that set no other editor text. It compiles to its end without a
// board answer, unlike the G38.2 program of the stop-point test.
const QString Program = QStringLiteral("G21 G90\nG0 X0 Y0 Z5\nF600\nG1 X5 Z0\nG1 Y5\nM30\n");

// The compiler's settings of a first step, in the order they are set.
const std::vector<std::string> CompilerKeys = {"cutter_compensation:option",
                                               "arc_radius_tol",
                                               "g43_persistent",
                                               "g92_persistent",
                                               "origin_offset_persistent",
                                               "g52_independent",
                                               "machine_type",
                                               "infinite_loop_threshold",
                                               "A_locking_indexer",
                                               "B_locking_indexer",
                                               "C_locking_indexer",
                                               "enable_tool_change",
                                               "enable_user_tool_change_subprogram",
                                               "enable_user_pallet_shuttle_subprogram",
                                               "enable_start_subprogram",
                                               "enable_restart_subprogram",
                                               "enable_external_data_handling",
                                               "forced_first_cmd_id",
                                               "forced_last_cmd_id",
                                               "enable_user_m_codes_arguments",
                                               "enable_user_g_codes_arguments",
                                               "enable_random_tool_changer",
                                               "restart:default_movement_mode",
                                               "restart:first_movement_speed",
                                               "restart:max_distance",
                                               "restart:force_tool_measurement",
                                               "cutter_compensation:gouging_threshold",
                                               "IO:input_number",
                                               "IO:output_number",
                                               "IO:analog_input_number",
                                               "IO:analog_output_number",
                                               "feature:enable_rtcp",
                                               "canon:block_size",
                                               "modal_macro_motion_type",
                                               "enable_thc_commands",
                                               "CNC.X.PostHomingPosition",
                                               "CNC.Y.PostHomingPosition",
                                               "CNC.Z.PostHomingPosition",
                                               "CNC.A.PostHomingPosition",
                                               "CNC.B.PostHomingPosition",
                                               "CNC.C.PostHomingPosition"};

// The named parameters in the order they are set, with Linearization pairs of scan-laser linearisation values.
std::vector<std::string> NamedParameterNames(int Linearization) {
  // The list is compared index by index with what the compile handed over, so the order of the
  // groups and of the names within a group counts as much as the spelling. A name inserted here
  // moves everything after it by one.
  std::vector<std::string> n = {"sys.version.major", "sys.version.minor",   "sys.version.release",
                                "sys.version.build", "sys.customer_id",     "sys.interface_level",
                                "sys.ui.units_mode", "sys.ui.language_code"};
  for (const char* m : {"max", "min", "nan", "infinity", "neg_infinity", "e", "g", "pi", "ln_2", "ln_10", "ln_pi",
                        "to_mm", "to_in", "to_rad", "to_deg"})
    n.push_back(std::string("math.") + m);
  for (const char* c : {"cnc.type", "cnc.info.serial_number", "cnc.compile.mode", "cnc.compile.line",
                        "cnc.machine_type", "cnc.kinematics_model"})
    n.push_back(c);
  // The five names that a linear axis also has stand in front, because the loop below takes a
  // prefix of this array: five entries for a linear axis, all twelve for a rotary one. A new
  // rotary-only name therefore belongs behind max_lim.
  const char* items[] = {"type",       "max_vel",     "acc",         "min_lim",  "max_lim",  "motion_mode",
                         "convention", "parallel_to", "origin_mode", "origin_x", "origin_y", "origin_z"};
  for (const char* axis : {"x", "y", "z", "a", "b", "c", "u", "v", "w"}) {
    // Each axis is a one-letter text, so finding it in "abc" marks a, b and c as rotary; u, v and
    // w fall to the short form like x, y and z. That makes 3 * 12 + 6 * 5 = 66 names.
    const bool rotary = std::string("abc").find(axis) != std::string::npos;
    for (int i = 0; i < (rotary ? 12 : 5); ++i) n.push_back(std::string("cnc.") + axis + "." + items[i]);
  }
  for (const char* k : {"h_x", "h_y", "h_z", "j_x", "j_y", "j_z"}) n.push_back(std::string("cnc.kinematics.") + k);
  // The names are compared as exact text, so the spelling "linerization" has to stay as the
  // compile hands it over, here and in the indexed names below.
  for (const char* s :
       {"cnc.spindle.max_speed", "cnc.spindle.settling_time", "cnc.scan.laser.offset_x", "cnc.scan.laser.offset_y",
        "cnc.scan.laser.offset_z", "cnc.scan.laser.center_distance", "cnc.scan.laser.upper_range",
        "cnc.scan.laser.lower_range", "cnc.scan.laser.linerization_points"})
    n.push_back(s);
  // Names count from 1 while the getters of the settings count from 0. The two kinds alternate
  // point by point: with Linearization 2 the order is measure[1], analog[1], measure[2],
  // analog[2]. With 0 the group is empty.
  for (int i = 1; i <= Linearization; ++i) {
    n.push_back("cnc.scan.laser.linerization_measure[" + std::to_string(i) + "]");
    n.push_back("cnc.scan.laser.linerization_analog[" + std::to_string(i) + "]");
  }
  for (const char* m : {"mdi", "macro", "program", "program_from_line", "program_for_resume",
                        "program_for_resume_from_line", "program_for_analysis"})
    n.push_back(std::string("compile.mode_") + m);
  for (const char* k : {"trivial",
                        "ira",
                        "table_a",
                        "table_b",
                        "head_a",
                        "head_b",
                        "table_table_ab",
                        "table_table_ba",
                        "table_table_ac",
                        "table_table_bc",
                        "head_head_ab",
                        "head_head_ba",
                        "head_head_ca",
                        "head_head_cb",
                        "head_table_ab",
                        "head_table_ac",
                        "head_table_ba",
                        "head_table_bc",
                        "independent_rot_axes",
                        "rotary_table_a",
                        "rotary_table_b",
                        "tilting_head_a",
                        "tilting_head_b",
                        "rotary_table_ab",
                        "rotary_table_ba",
                        "rotary_table_ac",
                        "rotary_table_bc",
                        "tilting_head_ab",
                        "tilting_head_ba",
                        "tilting_head_ca",
                        "tilting_head_cb"})
    n.push_back(std::string("kinematics.model.") + k);
  for (const char* a : {"disabled", "linear", "rotary_free", "rotary_head", "rotary_table", "gantry_1", "gantry_2"})
    n.push_back(std::string("axis.type.") + a);
  for (const char* t : {"generic", "flat_end_mill", "ball_nose_end_mill", "drill", "probe", "saw", "plasma",
                        "drag_knife", "lathe", "laser", "waterjet"})
    n.push_back(std::string("tool.type.") + t);
  for (const char* p : {"succeed", "not_tripped", "already_tripped", "not_yet_executed"})
    n.push_back(std::string("probe.state.") + p);
  for (const char* w : {"low", "high", "fall", "rise", "immediate", "alarm_low", "alarm_high", "alarm_fall",
                        "alarm_rise", "success", "failure"})
    n.push_back(std::string("wait_input.") + w);
  for (const char* p : {"mode_pick", "mode_place", "mode_place_pick"}) n.push_back(std::string("pick_place.") + p);
  return n;
}

// Runs a project through the harness and reads back what TForge recorded at the library's
// boundary. TForge is reached through static calls and so shared by the tests, which is why it is
// reset before and after each of them. Settings and named parameters are kept as ordered pairs of
// name and value, which the helpers below split into the order (Keys, Names) and single values
// (Setting, Named).
class ProjectBoundaryTest : public ::testing::Test {
 protected:
  ProjectBoundaryTest() {
    TForge::Reset();
    // Switched on after the reset, so that the reset cannot take it back; the helpers below read
    // the recorded lists.
    TForge::Get().Record = true;
    H.Editor = Program;
    // Marks the project as changed before the first compile. The tests repeat this call before
    // every further Compile().
    H.Project->SetModified(true);
  }
  // One test switches the language of the shared translation instance. Going back to English here
  // keeps the message texts that other tests compare independent of the order in which tests run.
  ~ProjectBoundaryTest() override {
    TForge::Reset();
    DefaultInstance().UseLanguage(QStringLiteral("en"));
  }

  // Returns the keys in the order they were set, without removing duplicates, so a setting made
  // twice shows up in the comparison.
  std::vector<std::string> Keys() const {
    std::vector<std::string> keys;
    for (const auto& [key, value] : TForge::Get().CompilerParameters) keys.push_back(key);
    return keys;
  }
  // Returns the recorded text of a setting, a type number and the value joined by a colon, such as
  // "7:94". The first entry with the key wins, so an entry left from an earlier compile would hide
  // a later one. A key that is absent records a failure and gives an empty text; the test itself
  // goes on.
  std::string Setting(const std::string& Key) const {
    for (const auto& [key, value] : TForge::Get().CompilerParameters)
      if (key == Key) return value;
    ADD_FAILURE() << Key << " not set";
    return {};
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& [name, value] : TForge::Get().NamedParameters) names.push_back(name);
    return names;
  }
  // Works like Setting, but for the numeric named parameters. The 0 for an absent name could equal
  // the expected value, as with the expected cnc.type of 0, so the recorded failure is what
  // reports the absence.
  double Named(const std::string& Name) const {
    for (const auto& [name, value] : TForge::Get().NamedParameters)
      if (name == Name) return value;
    ADD_FAILURE() << Name << " not set";
    return 0;
  }
  // Answers whether the analysis compile succeeded. Tests that compile repeatedly have to mark the
  // project as modified first and clear the recorded lists they want to read afresh.
  bool Compile() { return H.Project->CompileProgramForAnalysis(tpmd_ModelTool); }

  // As a member it is built before the constructor body runs and destroyed after the destructor
  // body, so the project still exists during both resets of TForge.
  TProjectHarness H;
};

}  // namespace

// Checks the complete order first and then samples of the values, all from one compile with the
// harness's default settings and no board data.
TEST_F(ProjectBoundaryTest, CompilerSettingsAndNamedParametersInTheirOrder) {
  ASSERT_TRUE(Compile());
  EXPECT_EQ(Keys(), CompilerKeys);
  // The expected length depends on the number of linearisation pairs in the settings, so it is
  // asked for here instead of being fixed.
  const std::vector<std::string> names = Names(),
                                 expected = NamedParameterNames(H.Manager.Settings.ScanLaserLinearizationMsCount());
  EXPECT_EQ(names.size(), expected.size());
  // Stops at the first difference, since one missing name would shift all that follow and flood
  // the output. The size check above does not end the test, so the loop is bounded by the shorter
  // list.
  for (size_t i = 0; i < std::min(names.size(), expected.size()); ++i)
    if (names[i] != expected[i]) {
      ADD_FAILURE() << "named parameter " << i << ": " << names[i] << " instead of " << expected[i];
      break;
    }
  // Typed texts: unsigned (7), Boolean (1), double (11) with at most six decimals.
  EXPECT_EQ(Setting("forced_last_cmd_id"), "7:4294967295");
  EXPECT_EQ(Setting("canon:block_size"), "7:94");
  EXPECT_EQ(Setting("enable_user_g_codes_arguments"), "1:1");
  EXPECT_EQ(Setting("enable_external_data_handling"), "1:0");
  EXPECT_EQ(Setting("arc_radius_tol"), "11:0.005");
  EXPECT_EQ(Setting("feature:enable_rtcp"), "1:0") << "kinematics model 0";
  // Named parameters: the math constants and the ones the compile gives.
  EXPECT_EQ(Named("math.pi"), 3.141592653589793);
  // NaN compares unequal to itself, so equality cannot be used. The sign bit is checked too: the
  // constant has to arrive as a negative NaN.
  EXPECT_TRUE(std::isnan(Named("math.nan")) && std::signbit(Named("math.nan")));
  EXPECT_EQ(Named("cnc.compile.mode"), 7);
  EXPECT_EQ(Named("cnc.type"), 0) << "no board data";
  EXPECT_EQ(Named("sys.interface_level"), 14);
  // The default units mode arrives as 21; the next test selects inches and expects 20, the same
  // numbers as in G21 and G20.
  EXPECT_EQ(Named("sys.ui.units_mode"), 21);
  // Without at least one pair the names with index [1] would not exist and index 0 of the getters
  // would have no value, so the test ends here.
  ASSERT_GT(H.Manager.Settings.ScanLaserLinearizationMsCount(), 0);
  // Name index 1 belongs to settings index 0. The measure is the Ps value divided by 1000, whereas
  // the analog value below is the Ms value unchanged.
  EXPECT_EQ(Named("cnc.scan.laser.linerization_measure[1]"),
            H.Manager.Settings.GetScanLaserLinearizationPs(0) / 1000.0);
  EXPECT_EQ(Named("cnc.scan.laser.linerization_analog[1]"), H.Manager.Settings.GetScanLaserLinearizationMs(0));
}

// Sets the units and three controller settings once, then compiles for several languages and board
// identities. The values that do not depend on the case are checked once after the loop, on the
// record of the last compile.
TEST_F(ProjectBoundaryTest, NamedParameterValuesFromTheCompileSnapshotAndTheBoard) {
  H.Manager.Program.UnitsMode = unmdINCH;
  H.Manager.Settings.SetValueByName(QStringLiteral("XAcceleration"), 12345);
  H.Manager.Settings.SetValueByName(QStringLiteral("XMaxVelocity"), 12000);
  H.Manager.Settings.SetValueByName(QStringLiteral("KinematicsModel"), 30);
  struct TCase {
    const char* Language;
    // Two letters packed into one number, the first times 256 plus the second. For "it_IT" the
    // first two letters count: 105 * 256 + 116 = 26996. A text of a single letter gives 0.
    double LanguageCode;
    TCNCSystemIdentity Identity;
    double Type;  // NaN: any other CPU id
    double Serial;
  };
  const double nan = std::nan("");
  // The first row has the identity's flag off, so type and serial number are 0 although 82 and 77
  // are given. With the flag on, 82 gives type 1, 85 gives type 2 and 99 gives NaN, while the
  // serial number is passed on even for the unknown id.
  const TCase cases[] = {
      {"it_IT", 26996, {false, 82, 77}, 0, 0},
      {"en", 25966, {true, 82, 77}, 1, 77},
      {"x", 0, {true, 85, 5}, 2, 5},
      {"de", 'd' * 256 + 'e', {true, 99, 5}, nan, 5},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Language);
    // Named() returns the first match, so without clearing, the second case would be compared with
    // the values of the first.
    TForge::Get().NamedParameters.clear();
    // The language has to be set before the compile, because its code is taken over while the
    // named parameters are prepared.
    DefaultInstance().UseLanguage(QLatin1String(c.Language));
    H.Manager.Identity = c.Identity;
    H.Project->SetModified(true);
    ASSERT_TRUE(Compile());
    EXPECT_EQ(Named("sys.ui.language_code"), c.LanguageCode);
    // An expected NaN needs its own branch, since EXPECT_EQ fails on two NaN values.
    if (std::isnan(c.Type))
      EXPECT_TRUE(std::isnan(Named("cnc.type")));
    else
      EXPECT_EQ(Named("cnc.type"), c.Type);
    EXPECT_EQ(Named("cnc.info.serial_number"), c.Serial);
  }
  EXPECT_EQ(Named("sys.ui.units_mode"), 20);
  // The acceleration is divided by 1000 on its way, 12345 to 12.345, while the maximum velocity in
  // the next line keeps its number.
  EXPECT_EQ(Named("cnc.x.acc"), 12.345);
  EXPECT_EQ(Named("cnc.x.max_vel"), 12000);
  EXPECT_EQ(Named("cnc.kinematics_model"), 30);
  EXPECT_EQ(Setting("feature:enable_rtcp"), "1:1") << "model 30 on a disconnected board";
}

// The library can stop the preparation by refusing a parameter or by throwing. Both ends have to
// look the same from outside: a failed compile, no parameter set afterwards, no compile started
// and a single initialisation message.
TEST_F(ProjectBoundaryTest, ARefusedOrFailingNamedParameterEndsThePreparation) {
  struct TCase {
    const char* Name;
    bool Throw;
  };
  for (const TCase& c : {TCase{"math.pi", false}, TCase{"cnc.x.acc", true}}) {
    SCOPED_TRACE(c.Name);
    TForge& f = TForge::Get();
    f.NamedParameters.clear();
    f.CompileCalls = 0;
    // Both hooks are written in each round because TForge keeps its state between rounds;
    // otherwise the refusal of the first round would still be armed in the second.
    f.RefuseNamedParameter = c.Throw ? "" : c.Name;
    f.ThrowAtNamedParameter = c.Throw ? c.Name : "";
    // Drops the messages of the previous round, so that the comparison of the codes below sees
    // this round alone.
    H.ForgetEvents();
    H.Project->SetModified(true);
    EXPECT_FALSE(Compile());
    // The parameter is recorded before it is refused or throws, so the failing name itself is the
    // last entry.
    EXPECT_EQ(Names().back(), c.Name) << "nothing after it";
    EXPECT_EQ(f.CompileCalls, 0);
    EXPECT_EQ(H.Codes(), std::vector<int32_t>{cec_CompilerInitialization});
  }
}

// An error inside a called file carries two positions: the line in the main program and the line
// in the file. Both have to reach the message, in its fields and in its text.
TEST_F(ProjectBoundaryTest, ACompileErrorInAFileNamesTheFileAndItsLine) {
  TForge& f = TForge::Get();
  H.Editor = QStringLiteral("G21\nF500\nM98 P100\nM30\n");  // O100.ngc is missing: the compile fails
  H.Project->SetModified(true);
  // The full path is handed in and expected back unchanged in the message's FileName; the message
  // text shows just the base name O100.
  f.ErrorFileName = (H.Manager.MacrosPath + QStringLiteral("O100.ngc")).toStdString();
  f.ErrorCode = 133;
  f.ErrorLine = 3;
  f.ErrorFileLine = 2;
  EXPECT_FALSE(Compile());
  ASSERT_FALSE(H.Messages.empty());
  const TRecordedMessage& m = H.Messages.back();
  EXPECT_EQ(m.Line, 3);
  EXPECT_EQ(m.Code, 133);
  EXPECT_EQ(m.FileLine, 2);
  EXPECT_EQ(m.FileName, QString::fromStdString(*f.ErrorFileName));
  // The code is padded to four digits, 133 to E0133. The comparison ends before the description,
  // so its wording does not matter here.
  EXPECT_TRUE(m.Msg.startsWith(QStringLiteral("[E0133] in line 3 (O100, line 2) - "))) << m.Msg.toStdString();
}

// First brings a probing program to its finished state, then calls the stop-point recompile
// directly through the test access, once with an accepted and once with a refused answer.
TEST_F(ProjectBoundaryTest, TheStopPointRecompileSetsItsOwnValuesAndEndsSilentlyOnARefusedAnswer) {
  H.Editor = QStringLiteral("G21 G90\nF200\nG38.2 Z-10\nG0 Z5\nM30\n");
  H.Project->SetModified(true);
  ASSERT_TRUE(Compile());
  // The probing move makes the compile wait for a result. The answer lets it go on, and that
  // continuation completes through the event loop, so the test has to pump events until the state
  // is crtsFinished.
  TCNCRuntimeData answer;
  answer.Data[0] = 1;
  ASSERT_TRUE(H.Project->AddCompileRuntimeData(answer, crdo_Board));
  ASSERT_TRUE(PumpUntil([&] { return H.Project->CompileRuntimeState() == crtsFinished; }));

  TForge& f = TForge::Get();
  // Without this the settings of the first compile would stay in front, and both Keys() and
  // Setting() would see them.
  f.CompilerParameters.clear();
  // Written straight into the compile arguments, as no real stop has set it. It has to come back
  // below as the forced last command id.
  TProjectManagerTestAccess::CompileInfo(*H.Project).Arguments().LastCmdId = 1234;
  EXPECT_TRUE(TProjectManagerTestAccess::CompileUpToStopPoint(*H.Project));
  EXPECT_EQ(Keys(), CompilerKeys) << "the whole table again";
  // An ordinary compile sends "1:0" here and 4294967295 as the last command id. The recompile has
  // the stored answers to hand over, so external data handling is on and the id is the stop point.
  EXPECT_EQ(Setting("enable_external_data_handling"), "1:1");
  EXPECT_EQ(Setting("forced_last_cmd_id"), "7:1234");
  // An infinite double is written as the text INF, so no distance counts as too far.
  EXPECT_EQ(Setting("restart:max_distance"), "11:INF");

  // The answer is refused before the compile starts: the call returns false, no compile is counted
  // and no message reaches the user.
  f.RefuseRuntimeData = true;
  f.CompileCalls = 0;
  H.ForgetEvents();
  EXPECT_FALSE(TProjectManagerTestAccess::CompileUpToStopPoint(*H.Project));
  EXPECT_TRUE(H.Messages.empty());
  EXPECT_EQ(f.CompileCalls, 0);
}

// The interpolator's error of a failed run becomes one compile message: its code mapped into the message codes, its
// line where the error names one, and the whole record in the text of a general tool-path failure.
TEST_F(ProjectBoundaryTest, AnInterpolatorErrorBecomesOneCompileMessage) {
  struct TCase {
    // The rows list just the leading values; aggregate initialisation fills the rest of the ten
    // with zeros.
    std::array<int32_t, 10> Record;  // the code, then F02 .. F10
    int32_t Code;                    // 0: no interpolator message
    int32_t Line;
  };
  // The rows -10, -12 and -17 show the plain mapping, 639 minus the error: 649, 651 and 656. Error
  // -11 is split further by the low byte of F02, so 0x308 counts as 8 and 0x300 as 0, and a cause
  // without a code of its own falls back to the general tool-path failure. Beyond -23 nothing is
  // mapped.
  const TCase cases[] = {
      {{-1}, cec_InterpolatorFirst, 0},
      {{-10}, 649, 0},
      {{-12}, 651, 0},
      {{-17, 12}, 656, 12},  // a line error names its line in F02
      {{-23, 12}, cec_InterpolatorLast, 0},
      {{-11, 0x308, 7}, cec_MotionControlMode, 7},  // the low byte of F02 names the cause, F03 the line
      {{-11, 19, 7}, cec_SpindleSpeed, 7},
      {{-11, 3, 9, 4, 5, 6, 7, 8, 9, 10}, cec_ToolPathGeneration, 9},
      {{-11, 0x300, 9}, cec_ToolPathGeneration, 9},
      {{-24}, 0, 0},
      {{-9999}, 0, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Record[0]);
    TForge::Get().InterpolatorError = c.Record;
    H.ForgetEvents();
    H.Project->SetModified(true);
    EXPECT_FALSE(Compile());
    const std::vector<int32_t> codes = H.Codes();
    // Other messages may accompany the failed run, so the search accepts just the two code ranges
    // that interpolator errors are mapped into.
    const auto mapped = std::find_if(codes.begin(), codes.end(), [](int32_t code) {
      return (code >= cec_MotionControlMode && code <= cec_ToolPathGeneration) ||
             (code >= cec_InterpolatorFirst && code <= cec_InterpolatorLast);
    });
    if (c.Code == 0) {
      EXPECT_EQ(mapped, codes.end()) << "no interpolator message for an unknown error";
      continue;
    }
    // Has to end the test on failure, because the iterator is dereferenced in the next line.
    ASSERT_NE(mapped, codes.end());
    EXPECT_EQ(*mapped, c.Code);
    // A second message with the same code would mean that the error was reported twice.
    EXPECT_EQ(std::count_if(codes.begin(), codes.end(), [&](int32_t code) { return code == c.Code; }), 1);
    const TRecordedMessage& m = *std::find_if(H.Messages.begin(), H.Messages.end(),
                                              [&](const TRecordedMessage& r) { return r.Code == c.Code; });
    EXPECT_EQ(m.Line, c.Line);
    if (c.Code == cec_ToolPathGeneration) {
      // Rebuilds the expected list of all ten values in decimal, zeros included. The row with
      // 0x300 gives "-11, 768, 9, 0, 0, 0, 0, 0, 0, 0".
      QString values;
      for (int32_t v : c.Record) values += (values.isEmpty() ? QString() : QStringLiteral(", ")) + QString::number(v);
      EXPECT_TRUE(m.Msg.endsWith(QStringLiteral("<FONT color=\"#FF0000\"><B>: %1</B></FONT>").arg(values)))
          << m.Msg.toStdString();
      // The record is appended as mark-up, so the conversion for display has to turn it into real
      // emphasis instead of showing the tags as text.
      EXPECT_TRUE(CompileMessageHtml(m.Msg).endsWith(CompileEmphasis(": " + values))) << "shown as mark-up";
    }
  }
}

namespace {

// Takes the place of the message box host for as long as it lives and collects the error boxes
// instead of showing them. Instances have to be destroyed in the reverse order of their creation,
// since each one puts back the host it found.
class TRecordedBoxes final : public IMessageBoxHost {
 public:
  // The old host is read in the initialiser list, before the body replaces it; the other way round
  // the object would remember itself.
  TRecordedBoxes() : FPrevious(GetMessageBoxHost()) { SetMessageBoxHost(this); }
  ~TRecordedBoxes() override { SetMessageBoxHost(FPrevious); }
  // Answers at once as if the user had cancelled, so no test waits for input.
  int32_t ShowCustomMessage(const TCustomMessageRequest&) override { return CustomMessageCancelled; }
  void ShowErrorMessage(const TErrorMessageRequest& Request) override { Errors.push_back(Request); }

  std::vector<TErrorMessageRequest> Errors;

 private:
  IMessageBoxHost* FPrevious;
};

}  // namespace

// A restart whose tool does not match (the canon layer's code 8 behind a compile error) shows where to go: the last
// target position of the compilation, one line per enabled axis. Headless nobody could read the box.
TEST_F(ProjectBoundaryTest, ARestartWithTheWrongToolShowsTheTargetPositionOfEachEnabledAxis) {
  // The error is prepared once and stays the same for both rounds; the switch and the box host
  // differ per round.
  TForge& f = TForge::Get();
  H.Editor = QStringLiteral("G21 G90\nG0 X1\nM98 P100\nM30\n");  // O100.ngc is missing: the compile fails
  f.ErrorFileName = std::string();
  // The restart box needs both values: the compile error says that the canon layer failed, and the
  // layer code 8 says why. The end of the test keeps the first and changes the second.
  f.ErrorCode = cec_CanonLayer;
  f.ErrorLine = 3;
  f.LayerCode = 8;
  f.LastTargetPosition = {1, 2.5, 3, 45, 0, 0};  // A..C are not axes of this machine
  for (const bool headless : {false, true}) {
    SCOPED_TRACE(headless ? "headless" : "windowed");
    // Optional, so that the switches are set in the headless round alone. They are taken back at
    // the end of the round, after the box host declared below them is gone.
    std::optional<TScopedSwitches> switches;
    if (headless) switches.emplace(QStringList{QStringLiteral("/raapis=")});
    TRecordedBoxes boxes;
    H.Project->SetModified(true);
    EXPECT_FALSE(Compile());
    // The box may appear after Compile() has returned, so events are pumped. The windowed round
    // ends as soon as the box is there and can afford a long limit; the headless round uses its
    // whole limit to show that nothing comes.
    PumpUntil([&] { return !boxes.Errors.empty(); }, headless ? 300 : 5000);
    if (headless) {
      EXPECT_TRUE(boxes.Errors.empty());
      continue;
    }
    ASSERT_EQ(boxes.Errors.size(), 1u);
    const TErrorMessageRequest& box = boxes.Errors[0];
    EXPECT_EQ(box.Title, QStringLiteral("Start From This Line"));
    // Positions have three decimals, 2.5 becoming 2.500, and the lines end with CR LF. The 45
    // given for the fourth axis does not appear, as that axis is not enabled.
    EXPECT_EQ(box.Content, QStringLiteral("The current position when restarting is too far away from the position "
                                          "expected by the program !\r\n\r\n\r\nTo restart from this line please move "
                                          "in JOG to following MCS positions:\r\n\r\n  X: 1.000\r\n  Y: 2.500\r\n"
                                          "  Z: 3.000"))
        << box.Content.toStdString();
  }
  // Another canon-layer cause shows nothing.
  f.LayerCode = 7;
  // The host of the loop has already been replaced by the former one, so the last check installs a
  // new, empty one.
  TRecordedBoxes boxes;
  H.Project->SetModified(true);
  EXPECT_FALSE(Compile());
  PumpUntil([&] { return !boxes.Errors.empty(); }, 300);
  EXPECT_TRUE(boxes.Errors.empty());
}
