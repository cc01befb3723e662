// Both libraries through the real interpreter library: exported, taken by the compiler's Init, a program compiled,
// and the interpreter's rewritten ".new" files imported back.
#include "MachineDataTestUtils.h"
#include "mk_compiler.h"
#include "vxNGCParameters.h"
#include "vxNGCTools.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

using namespace machinedata_test;

namespace {

constexpr int32_t kCompileDone = 0;
constexpr uint16_t kAllAxes = 0x3F;

class InterpreterRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(QDir().mkpath(FFolder.Path(QStringLiteral("system")))); }

  QString Path(const char* name) const { return FFolder.Path(QLatin1String(name)); }

  // Exports both, initialises the compiler on them and compiles the program (by default comments only).
  void ExportAndCompile(TNGCParameters& parameters, const TNGCTools& tools, int32_t loadedTool,
                        const char* program = "%\n( nothing but a comment )\n%\n") {
    ASSERT_TRUE(parameters.ExportValuesToFile(Path("board.par")));
    ASSERT_TRUE(tools.ExportValuesToFile(Path("board.tol"), loadedTool, true));
    ASSERT_TRUE(WriteBytes(Path("main.ngc"), program));
    const QByteArray par = Path("board.par").toLocal8Bit(), tol = Path("board.tol").toLocal8Bit(),
                     sys = Path("system").toLocal8Bit(), msg = Path("messages.txt").toLocal8Bit(),
                     ngc = Path("main.ngc").toLocal8Bit();
    ASSERT_EQ(
        VelmoraCncCompilerInit(par.constData(), tol.constData(), sys.constData(), nullptr, msg.constData(), kAllAxes),
        0)
        << ReadAll(Path("messages.txt")).toStdString();
    const int32_t result = VelmoraCncCompilerCompileFromFile(ngc.constData(), 0, 0);
    int32_t code = 0, line = 0;
    VelmoraCncCompilerGetErrorInfo(&code, &line);
    ASSERT_EQ(result, kCompileDone) << "error " << code << " at line " << line << ": "
                                    << ReadAll(Path("messages.txt")).toStdString();
    ASSERT_TRUE(QFile::exists(Path("board.par.new")));
    ASSERT_TRUE(QFile::exists(Path("board.tol.new")));
  }

  // Number -> value text of an exported parameter file.
  static QMap<int, QByteArray> Lines(const QByteArray& data) {
    QMap<int, QByteArray> lines;
    for (const QByteArray& line : data.split('\n')) {
      const QList<QByteArray> parts = line.trimmed().split(' ');
      if (parts.size() == 2) lines.insert(parts[0].toInt(), parts[1]);
    }
    return lines;
  }

  void ExpectParametersComeBack(double unitsCode) {
    TNGCParameters parameters;
    parameters.SetValue(nspUnits, unitsCode);
    parameters.SetValue(nspActiveWCS, 2);
    parameters.SetValue(5241, 12.7);
    parameters.SetValue(5242, -3.175);
    parameters.SetValue(5244, 45.5);
    parameters.SetValue(5212, 1.5);  // a G92 offset: 5210 goes out as 1
    parameters.SetValue(5130, 1270);
    parameters.SetValue(5138, 2540);
    parameters.SetValue(4100, 0.123456);
    parameters.SetValue(7000, -42);
    TNGCTools tools;
    ExportAndCompile(parameters, tools, 0);
    const QMap<int, QByteArray> exported = Lines(ReadAll(Path("board.par")));

    ASSERT_TRUE(parameters.ImportValuesFromFile(Path("board.par.new"))) << ReadAll(Path("board.par.new")).toStdString();
    ASSERT_TRUE(parameters.ExportValuesToFile(Path("again.par")));
    const QMap<int, QByteArray> again = Lines(ReadAll(Path("again.par")));
    for (int id : {5106, 5220, 5241, 5242, 5244, 5130, 5138, 4100, 7000, 5101, 5140})
      EXPECT_TRUE(exported.contains(id) && again.contains(id)) << id;
    EXPECT_EQ(exported.value(5210), QByteArray("1.000000")) << "a G92 offset is set";
    // What the interpreter brings back (4000 .. 5999, 7000 .. 7999) comes back as it went out, to six decimals,
    // except the state that a program run rewrites: sequence number, active coordinate system code (follows
    // #5220), M-code groups, rotary modulus and the G92 offsets cleared by the program end.
    const QSet<int> rewritten{5100, 5112, 5150, 5152, 5801, 5210, 5211, 5212, 5213, 5214, 5215, 5216};
    int compared = 0;
    for (auto it = exported.begin(); it != exported.end(); ++it) {
      if (!again.contains(it.key()) || rewritten.contains(it.key())) continue;
      EXPECT_EQ(again.value(it.key()), it.value()) << "parameter " << it.key();
      ++compared;
    }
    EXPECT_GT(compared, 150);
    EXPECT_NEAR(parameters.GetValue(5241), 12.7, 1e-5);
    EXPECT_EQ(parameters.GetValue(nspActiveWCS), 2);
  }

  TMachineFolder FFolder;
};

}  // namespace

TEST_F(InterpreterRoundTrip, ParametersInMillimetres) { ExpectParametersComeBack(21); }

TEST_F(InterpreterRoundTrip, ParametersInInches) { ExpectParametersComeBack(20); }

// The active feed and traverse rates go out in the program's units and come back through the interpreter's
// rewritten file unchanged, job after job, whatever the units and whether the job switches them.
TEST_F(InterpreterRoundTrip, FeedAndTraverseRatesSurviveJobs) {
  const struct {
    double UnitsCode;  // #5106 when the job starts
    const char* Program;
    double UnitsAfter;
  } cases[] = {
      {21, "%\n( millimetres )\n%\n", 21},
      {20, "%\n( inches )\n%\n", 20},
      {20, "%\nG21\n%\n", 21},
      {21, "%\nG20\n%\n", 20},
  };
  for (const auto& c : cases) {
    const std::string what = std::to_string(int(c.UnitsCode)) + ": " + c.Program;
    TNGCParameters parameters;
    parameters.SetValue(nspUnits, c.UnitsCode);
    parameters.SetValue(5130, 1234.5);
    parameters.SetValue(5138, 3000);
    const TNGCTools tools;
    for (int job = 1; job <= 3; ++job) {
      ExportAndCompile(parameters, tools, 0, c.Program);
      ASSERT_TRUE(parameters.ImportValuesFromFile(Path("board.par.new"))) << what;
      EXPECT_EQ(parameters.GetValue(nspUnits), c.UnitsAfter) << what;
      EXPECT_NEAR(parameters.GetValue(5130), 1234.5, 1e-3) << what << ", job " << job;
      EXPECT_NEAR(parameters.GetValue(5138), 3000, 1e-3) << what << ", job " << job;
      parameters.SetValue(nspUnits, c.UnitsCode);  // the next job starts as the first did
    }
  }
}

// The G104 acceleration limits are kept in mm/s^2 here and in program units by the interpreter: they come back
// unchanged job after job, whatever the units and whether the job switches them, and a G104 of an inch program
// comes back in mm/s^2.
TEST_F(InterpreterRoundTrip, AccelerationLimitsSurviveJobs) {
  const struct {
    double UnitsCode;  // #5106 when the job starts
    const char* Program;
    double Acceleration, Deceleration;  // #5128, #5129 after each job, mm/s^2
  } cases[] = {
      {21, "%\n( millimetres )\n%\n", 1500, 2250},
      {20, "%\n( inches )\n%\n", 1500, 2250},
      {20, "%\nG21\n%\n", 1500, 2250},
      {21, "%\nG20\n%\n", 1500, 2250},
      {21, "%\nG20\nG104 A10 D20\n%\n", 254, 508},
      {20, "%\nG104 A10 D20\nG21\n%\n", 254, 508},
  };
  for (const auto& c : cases) {
    const std::string what = std::to_string(int(c.UnitsCode)) + ": " + c.Program;
    TNGCParameters parameters;
    parameters.SetValue(nspUnits, c.UnitsCode);
    parameters.SetValue(5127, 80);
    parameters.SetValue(nspMaxAcceleration, 1500);
    parameters.SetValue(nspMaxDeceleration, 2250);
    const TNGCTools tools;
    for (int job = 1; job <= 3; ++job) {
      ExportAndCompile(parameters, tools, 0, c.Program);
      ASSERT_TRUE(parameters.ImportValuesFromFile(Path("board.par.new"))) << what;
      EXPECT_NEAR(parameters.GetValue(nspMaxAcceleration), c.Acceleration, 1e-3) << what << ", job " << job;
      EXPECT_NEAR(parameters.GetValue(nspMaxDeceleration), c.Deceleration, 1e-3) << what << ", job " << job;
      EXPECT_EQ(parameters.GetValue(5127), 80) << what;
      parameters.SetValue(nspUnits, c.UnitsCode);  // the next job starts as the first did
    }
  }
}

TEST_F(InterpreterRoundTrip, ToolsKeyedBySlot) {
  TNGCTools tools;
  struct TTool {
    int32_t ID, Slot;
    TNGCToolType Type;
    double Diameter, X, Y, Z, P1, P2, P3;
  };
  const TTool list[] = {
      {12, 3, ngctty_FlatEndMill, 6, 0, 0, 50.5, 0, 0, 0},
      {7, 1, ngctty_Drill, 3.2, 0.125, -0.25, 88.123456, 118, 0, 1},
      {40, 9998, ngctty_Probe, 2, 1, 2, 3, 4, 5, 6},
      {5, 0, ngctty_Generic, 1, 1, 1, 1, 1, 1, 1},  // outside the tool changer: not exported, left alone
  };
  for (const TTool& t : list) {
    const int i = tools.Add();
    tools.SetToolID(i, t.ID);
    tools.SetSlotID(i, t.Slot);
    tools.SetToolType(i, t.Type);
    tools.SetDiameter(i, t.Diameter);
    tools.SetOffsetX(i, t.X);
    tools.SetOffsetY(i, t.Y);
    tools.SetOffsetZ(i, t.Z);
    tools.SetToolParam(i, 1, t.P1);
    tools.SetToolParam(i, 2, t.P2);
    tools.SetToolParam(i, 3, t.P3);
    tools.SetToolParam(i, 52, 9);
    tools.SetDescription(i, QStringLiteral("tool %1").arg(t.ID));
  }
  TNGCParameters parameters;
  ExportAndCompile(parameters, tools, 0);
  TNGCTools back;
  back.Assign(tools);
  back.ClearModifiedFields();
  ASSERT_TRUE(back.ImportValuesFromFile(Path("board.tol.new"), false)) << ReadAll(Path("board.tol.new")).toStdString();
  EXPECT_TRUE(back.IsEqualTo(tools));
  for (int i = 0; i < back.Count(); ++i) EXPECT_TRUE(back.GetModifiedFields(i).IsEmpty()) << i;
}

// A tool value that the library leaves unset (NaN) goes out as "nan", passes the interpreter and comes back unset,
// job after job, while the tool's other values come back as they went out. (The loaded tool's row is one with a
// value that no command of the interpreter carries: an unset diameter, Z offset or parameter of the tool in the
// spindle stops the compile with a value overflow.)
TEST_F(InterpreterRoundTrip, UnsetToolValuesComeBackUnset) {
  constexpr int kColumns = 7;  // diameter, X, Y and Z offsets, parameters 1 to 3
  const std::function<double(const TNGCTools&, int)> get[kColumns] = {
      [](const TNGCTools& t, int i) { return t.GetDiameter(i); },
      [](const TNGCTools& t, int i) { return t.GetOffsetX(i); },
      [](const TNGCTools& t, int i) { return t.GetOffsetY(i); },
      [](const TNGCTools& t, int i) { return t.GetOffsetZ(i); },
      [](const TNGCTools& t, int i) { return t.GetToolParam(i, 1); },
      [](const TNGCTools& t, int i) { return t.GetToolParam(i, 2); },
      [](const TNGCTools& t, int i) { return t.GetToolParam(i, 3); },
  };
  const std::function<void(TNGCTools&, int, double)> set[kColumns] = {
      [](TNGCTools& t, int i, double v) { t.SetDiameter(i, v); },
      [](TNGCTools& t, int i, double v) { t.SetOffsetX(i, v); },
      [](TNGCTools& t, int i, double v) { t.SetOffsetY(i, v); },
      [](TNGCTools& t, int i, double v) { t.SetOffsetZ(i, v); },
      [](TNGCTools& t, int i, double v) { t.SetToolParam(i, 1, v); },
      [](TNGCTools& t, int i, double v) { t.SetToolParam(i, 2, v); },
      [](TNGCTools& t, int i, double v) { t.SetToolParam(i, 3, v); },
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* Name;
    int32_t ToolID;
    std::vector<std::pair<int, double>> Unset;  // column, the NaN it holds
  } cases[] = {
      {"diameter", 11, {{0, nan}}},
      {"X offset, in the spindle", 12, {{1, nan}}},
      {"Y offset", 13, {{2, nan}}},
      {"Z offset", 14, {{3, nan}}},
      {"parameter 1", 15, {{4, nan}}},
      {"parameter 2", 16, {{5, nan}}},
      {"parameter 3", 17, {{6, nan}}},
      {"negative NaN (\"-nan\")", 18, {{3, -nan}}},
      {"nothing set", 19, {{0, nan}, {1, nan}, {2, nan}, {3, nan}, {4, nan}, {5, nan}, {6, nan}}},
  };
  const auto setValue = [](int column) { return 1.5 * (column + 1); };
  TNGCTools tools;
  for (const auto& c : cases) {
    const int i = AddTool(tools, c.ToolID, c.ToolID - 10, 0, 0, ngctty_FlatEndMill);
    for (int k = 0; k < kColumns; ++k) set[k](tools, i, setValue(k));
    for (const auto& [column, value] : c.Unset) set[column](tools, i, value);
  }
  TNGCParameters parameters;
  for (int job = 1; job <= 2; ++job) {
    SCOPED_TRACE(job);
    ExportAndCompile(parameters, tools, 12);
    EXPECT_TRUE(ReadAll(Path("board.tol")).contains("\t\tnan\t\t"));
    EXPECT_TRUE(ReadAll(Path("board.tol.new")).contains("\t\tnan\t\t"));
    ASSERT_TRUE(tools.ImportValuesFromFile(Path("board.tol.new"), false))
        << ReadAll(Path("board.tol.new")).toStdString();
    ASSERT_EQ(tools.Count(), static_cast<int>(std::size(cases)));
    for (const auto& c : cases) {
      const int i = tools.GetToolIndex(c.ToolID);
      ASSERT_GE(i, 0) << c.Name;
      EXPECT_EQ(tools.GetSlotID(i), c.ToolID - 10) << c.Name;
      EXPECT_EQ(tools.GetToolType(i), ngctty_FlatEndMill) << c.Name;
      for (int k = 0; k < kColumns; ++k) {
        const auto unset = std::find_if(c.Unset.begin(), c.Unset.end(), [k](const auto& u) { return u.first == k; });
        if (unset == c.Unset.end()) {
          EXPECT_EQ(get[k](tools, i), setValue(k)) << c.Name << ", column " << k;
        } else {
          EXPECT_TRUE(std::isnan(get[k](tools, i))) << c.Name << ", column " << k;
          EXPECT_EQ(std::signbit(get[k](tools, i)), std::signbit(unset->second)) << c.Name << ", column " << k;
        }
      }
    }
  }
}
