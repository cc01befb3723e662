// What a compilation hands the G-code interpreter besides its settings: the global named parameters that programs and
// macros read by name, the machine state as numbered parameters with the parameter and tool files, and the folder of
// the user's macros. Compile-runtime thread.
#include <QFileInfo>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "vxAxisLetters.h"
#include "vxCNCManagerInstance.h"
#include "vxControllerSettings.h"
#include "vxGNUGetTextUtils.h"
#include "vxICNCManager.h"
#include "vxKyronDataMonitor.h"
#include "vxNGCParameters.h"
#include "vxNGCTools.h"
#include "vxProgramSettings.h"
#include "vxProjectManager.h"
#include "vxProjectManagerPrivate.h"
#include "vxProjectManagerUtils.h"
#include "vxVelmoraCNCCompiler.h"
#include "vxVelmoraCNCCompilerErrors.h"

namespace {

// The quiet NaN the interpreter's programs compare against (sign bit set, as the reference value has it).
const double NamedNaN = std::bit_cast<double>(uint64_t{0xFFF8000000000000ull});

// Version of the program interface that the parameters describe.
constexpr double InterfaceLevel = 14;
// sys.ui.units_mode: the G-codes of inch and millimetre programs.
constexpr double UnitsModeInch = 20;
constexpr double UnitsModeMM = 21;

// cnc.type by the board's CPU id; any other id gives NaN.
struct TBoardType {
  int32_t CPUID;
  double Type;
};
constexpr TBoardType BoardTypes[] = {{82, 1}, {85, 2}, {78, 3}, {83, 4}};

// Conversions of a board setting item.
enum TItemConversion : uint8_t { ic_AsIs, ic_Thousandths };

struct TAxisItem {
  const char* Suffix;   // after "cnc.<l>"
  const char* Setting;  // after the upper-case letter
  TItemConversion Conversion;
};
// The first five for every axis, all twelve for A, B and C.
constexpr TAxisItem AxisItems[] = {
    {".type", "AxisType", ic_AsIs},
    {".max_vel", "MaxVelocity", ic_AsIs},
    {".acc", "Acceleration", ic_Thousandths},
    {".min_lim", "MinLimit", ic_Thousandths},
    {".max_lim", "MaxLimit", ic_Thousandths},
    {".motion_mode", "MotionMode", ic_AsIs},
    {".convention", "AxisConvention", ic_AsIs},
    {".parallel_to", "ParallelTo", ic_AsIs},
    {".origin_mode", "AxisOriginMode", ic_AsIs},
    {".origin_x", "AxisOriginX", ic_Thousandths},
    {".origin_y", "AxisOriginY", ic_Thousandths},
    {".origin_z", "AxisOriginZ", ic_Thousandths},
};
constexpr int LinearAxisItems = 5;

struct TSettingItem {
  const char* Name;
  const char* Setting;
  TItemConversion Conversion;
};
constexpr TSettingItem SpindleAndScanItems[] = {
    {"cnc.spindle.max_speed", "SpindleMaxSpeed", ic_AsIs},
    {"cnc.spindle.settling_time", "SpindleStartTime", ic_AsIs},
    {"cnc.scan.laser.offset_x", "ScanLaserOffsetX", ic_Thousandths},
    {"cnc.scan.laser.offset_y", "ScanLaserOffsetY", ic_Thousandths},
    {"cnc.scan.laser.offset_z", "ScanLaserOffsetZ", ic_Thousandths},
    {"cnc.scan.laser.center_distance", "ScanLaserMeasureCenter", ic_Thousandths},
    {"cnc.scan.laser.upper_range", "ScanLaserMeasureAtUpper", ic_Thousandths},
    {"cnc.scan.laser.lower_range", "ScanLaserMeasureAtLower", ic_Thousandths},
    {"cnc.scan.laser.linerization_points", "ScanLaserLinearizationPoints", ic_AsIs},
};

struct TConstant {
  const char* Name;
  double Value;
};
const TConstant MathConstants[] = {
    {"math.max", std::numeric_limits<double>::max()},
    {"math.min", std::numeric_limits<double>::min()},
    {"math.nan", NamedNaN},
    {"math.infinity", std::numeric_limits<double>::infinity()},
    {"math.neg_infinity", -std::numeric_limits<double>::infinity()},
    {"math.e", 2.718281828459045},
    {"math.g", 9.80665},
    {"math.pi", 3.141592653589793},
    {"math.ln_2", 0.6931471805599453},
    {"math.ln_10", 2.302585092994046},
    {"math.ln_pi", 1.1447298858494002},
    {"math.to_mm", 25.4},
    {"math.to_in", 0.03937007874015748},
    {"math.to_rad", 0.017453292519943295},
    {"math.to_deg", 57.29577951308232},
};
// The symbolic names of the numbers of several enumerations, in the order they are set.
const TConstant SymbolicConstants[] = {
    {"compile.mode_mdi", 1},
    {"compile.mode_macro", 2},
    {"compile.mode_program", 3},
    {"compile.mode_program_from_line", 4},
    {"compile.mode_program_for_resume", 5},
    {"compile.mode_program_for_resume_from_line", 6},
    {"compile.mode_program_for_analysis", 7},
    {"kinematics.model.trivial", 0},
    {"kinematics.model.ira", 1},
    {"kinematics.model.table_a", 10},
    {"kinematics.model.table_b", 11},
    {"kinematics.model.head_a", 20},
    {"kinematics.model.head_b", 21},
    {"kinematics.model.table_table_ab", 30},
    {"kinematics.model.table_table_ba", 31},
    {"kinematics.model.table_table_ac", 32},
    {"kinematics.model.table_table_bc", 33},
    {"kinematics.model.head_head_ab", 40},
    {"kinematics.model.head_head_ba", 41},
    {"kinematics.model.head_head_ca", 42},
    {"kinematics.model.head_head_cb", 43},
    {"kinematics.model.head_table_ab", 50},
    {"kinematics.model.head_table_ac", 51},
    {"kinematics.model.head_table_ba", 52},
    {"kinematics.model.head_table_bc", 53},
    {"kinematics.model.independent_rot_axes", 1},
    {"kinematics.model.rotary_table_a", 10},
    {"kinematics.model.rotary_table_b", 11},
    {"kinematics.model.tilting_head_a", 20},
    {"kinematics.model.tilting_head_b", 21},
    {"kinematics.model.rotary_table_ab", 30},
    {"kinematics.model.rotary_table_ba", 31},
    {"kinematics.model.rotary_table_ac", 32},
    {"kinematics.model.rotary_table_bc", 33},
    {"kinematics.model.tilting_head_ab", 40},
    {"kinematics.model.tilting_head_ba", 41},
    {"kinematics.model.tilting_head_ca", 42},
    {"kinematics.model.tilting_head_cb", 43},
    {"axis.type.disabled", 0},
    {"axis.type.linear", 1},
    {"axis.type.rotary_free", 2},
    {"axis.type.rotary_head", 3},
    {"axis.type.rotary_table", 4},
    {"axis.type.gantry_1", 5},
    {"axis.type.gantry_2", 6},
    {"tool.type.generic", 0},
    {"tool.type.flat_end_mill", 1},
    {"tool.type.ball_nose_end_mill", 2},
    {"tool.type.drill", 3},
    {"tool.type.probe", 4},
    {"tool.type.saw", 5},
    {"tool.type.plasma", 6},
    {"tool.type.drag_knife", 7},
    {"tool.type.lathe", 8},
    {"tool.type.laser", 9},
    {"tool.type.waterjet", 10},
    {"probe.state.succeed", 1},
    {"probe.state.not_tripped", -1},
    {"probe.state.already_tripped", -2},
    {"probe.state.not_yet_executed", NamedNaN},
    {"wait_input.low", 0},
    {"wait_input.high", 1},
    {"wait_input.fall", 2},
    {"wait_input.rise", 3},
    {"wait_input.immediate", 4},
    {"wait_input.alarm_low", 10},
    {"wait_input.alarm_high", 11},
    {"wait_input.alarm_fall", 12},
    {"wait_input.alarm_rise", 13},
    {"wait_input.success", 0},
    {"wait_input.failure", 1},
    {"pick_place.mode_pick", 1},
    {"pick_place.mode_place", 2},
    {"pick_place.mode_place_pick", 3},
};

double Convert(int32_t Value, TItemConversion Conversion) {
  return Conversion == ic_Thousandths ? Value / 1000.0 : static_cast<double>(Value);
}

// "en" gives 'e' * 256 + 'n'; a name of fewer than two characters gives 0.
double LanguageCode() {
  const QByteArray name = DefaultInstance().GetCurrentLocaleName().toLower().trimmed().toLatin1();
  if (name.size() < 2) return 0;
  return static_cast<uint8_t>(name[0]) * 256.0 + static_cast<uint8_t>(name[1]);
}

// Spindle direction of the board and the G-code parameter it gives (M3, M4, M5).
constexpr uint8_t SpindleClockwise = 2;
constexpr uint8_t SpindleCounterClockwise = 3;

}  // namespace

// ---------------------------------------------------------------------------------------------------------------------
// Named parameters

int32_t TProjectManager::SetCompilerNamedParameters() {
  int32_t result = 0;
  auto set = [&result](const QString& Name, double Value) {
    CheckCompilerResult(result, CompilerSetGcodeNamedParameter(Name.toLower(), true, Value));
  };
  auto setLatin = [&set](const char* Name, double Value) { set(QLatin1String(Name), Value); };
  try {
    const TCompileInfoManager& info = *FCompileInfo;
    const TControllerSettings& c = info.ControllerSettings();
    auto setting = [&c](const QString& Name) { return c.GetValueByName(Name); };

    // Version, interface, user interface.
    TCNCVersion version;
    CompilerGetVersion(version);
    setLatin("sys.version.major", version.Major);
    setLatin("sys.version.minor", version.Minor);
    setLatin("sys.version.release", version.Release);
    setLatin("sys.version.build", version.Build);
    setLatin("sys.customer_id", 0);
    setLatin("sys.interface_level", InterfaceLevel);
    setLatin("sys.ui.units_mode", info.ProgramSettings().UnitsMode == unmdINCH ? UnitsModeInch : UnitsModeMM);
    setLatin("sys.ui.language_code", LanguageCode());

    for (const TConstant& k : MathConstants) setLatin(k.Name, k.Value);

    // Board identity and the current compile.
    const TCNCSystemIdentity identity = FCNCManager.CNCSystemIdentity();
    double boardType = 0;
    if (identity.HasData) {
      boardType = NamedNaN;
      for (const TBoardType& t : BoardTypes)
        if (t.CPUID == identity.KyronCPUID) boardType = t.Type;
    }
    setLatin("cnc.type", boardType);
    setLatin("cnc.info.serial_number", identity.HasData ? identity.SerialNumber : 0);
    setLatin("cnc.compile.mode", info.Arguments().Mode);
    setLatin("cnc.compile.line", info.Arguments().Line);
    setLatin("cnc.machine_type", setting(QStringLiteral("MachineType")));
    setLatin("cnc.kinematics_model", setting(QStringLiteral("KinematicsModel")));

    // Axes.
    for (int axis = 0; axis < kMachineAxisCount; ++axis) {
      const QString lower = AxisLetterText(axis, true);
      const QString upper = AxisLetterText(axis);
      const bool rotary = axis >= 3 && axis <= 5;
      const int items = rotary ? static_cast<int>(std::size(AxisItems)) : LinearAxisItems;
      for (int i = 0; i < items; ++i) {
        const TAxisItem& item = AxisItems[i];
        set(QStringLiteral("cnc.") + lower + QLatin1String(item.Suffix),
            Convert(setting(upper + QLatin1String(item.Setting)), item.Conversion));
      }
    }

    // Kinematics, spindle and scan laser.
    static const char* const RTCPNames[] = {"cnc.kinematics.h_x", "cnc.kinematics.h_y", "cnc.kinematics.h_z",
                                            "cnc.kinematics.j_x", "cnc.kinematics.j_y", "cnc.kinematics.j_z"};
    for (int i = 0; i < 6; ++i) setLatin(RTCPNames[i], c.GetRTCPParameters(i));
    for (const TSettingItem& item : SpindleAndScanItems)
      setLatin(item.Name, Convert(setting(QLatin1String(item.Setting)), item.Conversion));
    for (int i = 0; i < c.ScanLaserLinearizationMsCount(); ++i) {
      set(QStringLiteral("cnc.scan.laser.linerization_measure[%1]").arg(i + 1),
          c.GetScanLaserLinearizationPs(i) / 1000.0);
      set(QStringLiteral("cnc.scan.laser.linerization_analog[%1]").arg(i + 1), c.GetScanLaserLinearizationMs(i));
    }

    for (const TConstant& k : SymbolicConstants) setLatin(k.Name, k.Value);
  } catch (const EAbort&) {
    // The first refusal ends the list; result holds it.
  } catch (const std::exception&) {
    // Any other failure must not let the compilation go on with a part of the list.
    LogCaughtException(lcProjectManager, Q_FUNC_INFO);
    if (result == 0) result = cec_UnexpectedResult;
  }
  return result;
}

// ---------------------------------------------------------------------------------------------------------------------
// The machine state as numbered parameters, and the compiler's parameter and tool files

bool TProjectManager::PrepareParametersAndTools() {
  try {
    CompileTimingStart(QStringLiteral("CompilerInitTime"), QString());
    TCompileInfoManager& info = *FCompileInfo;
    TNGCParameters& p = info.NGCParameters();
    const TCompileMode mode = info.Arguments().Mode;
    const bool connected = BoardConnected();
    // Board values read here come from the thread's own monitor (its block A is fresh from this cycle).
    TKyronDataMonitor* monitor = ThreadDataMonitor();
    const double nan = std::numeric_limits<double>::quiet_NaN();

    if (info.ProgramSettings().OriginOffsetPersistent && connected && monitor)
      p.SetValue(nspActiveWCS, monitor->OriginID());

    auto tcp = [monitor](int Index) { return monitor ? monitor->TCPPosition(Index) / 1000.0 : 0.0; };
    if (mode == cmmd_ProgramFromLine || mode == cmmd_ProgramForResume || mode == cmmd_ProgramForResumeFromLine) {
      for (int i = 0; i < kNGCParameterAxes; ++i) p.SetValue(nspRestartTCPPositionX + i, tcp(i));
    } else {
      for (int i = 0; i < kNGCParameterAxes; ++i) {
        p.SetValue(nspCurrentPositionX + i, tcp(i) - p.GetValue(p.GetCoordSystemIndex(i + 1)));
        p.SetValue(nspRestartTCPPositionX + i, nan);
      }
    }

    // Active plane: kept when X, Y and Z are enabled, else the plane of the two enabled ones.
    double plane = p.GetValue(nspPlane);
    if (plane != 17 && plane != 18 && plane != 19) plane = 17;
    const bool x = FCNCManager.IsAxisEnabled(0, AllAxesMask);
    const bool y = FCNCManager.IsAxisEnabled(1, AllAxesMask);
    const bool z = FCNCManager.IsAxisEnabled(2, AllAxesMask);
    if (!(x && y && z)) plane = x && y ? 17 : x && z ? 18 : y && z ? 19 : nan;
    p.SetValue(nspPlane, plane);

    if (connected && monitor) {
      const uint8_t direction = monitor->GetSpindleDirection();
      p.SetValue(nspSpindleMode, direction == SpindleClockwise ? 3 : direction == SpindleCounterClockwise ? 4 : 5);
      p.SetValue(nspMistMode, monitor->Mist() ? 7 : 9);
      p.SetValue(nspFloodMode, monitor->Flood() ? 8 : 9);
    } else {
      p.SetValue(nspSpindleMode, 5);
      p.SetValue(nspMistMode, 9);
      p.SetValue(nspFloodMode, 9);
    }

    if (!p.ExportValuesToFile(FGCodeParametersGCCFileName)) {
      DoCompileMessage(cec_ParametersFileSave);
      return false;
    }

    switch (mode) {
      case cmmd_MDI:
      case cmmd_Macro:
      case cmmd_Program:
      case cmmd_ProgramFromLine:
      case cmmd_ProgramForAnalysis:
      // A resume checks the tool in the spindle against the tool its line needs: that is the tool in the spindle now,
      // not the one of the run's first start (a program that changed tools before its stop could never resume).
      case cmmd_ProgramForResume:
      case cmmd_ProgramForResumeFromLine:
        info.FirstToolIDInUse = monitor && monitor->StateMachine() != smDisconnected
                                    ? monitor->ToolIDInUse()
                                    : static_cast<int32_t>(std::lround(p.GetValue(nspCurrentTool)));
        break;
      default: DoCompileMessage(cec_ToolsFileSave); return false;
    }

    const TControllerSettings& c = info.ControllerSettings();
    const bool useSlotID = c.GetValueByName(QStringLiteral("ToolChangeType")) != 0 &&
                           c.GetValueByName(QStringLiteral("EnableSlotID")) != 0;
    if (!info.NGCTools().ExportValuesToFile(FGCodeToolsGCCFileName, info.FirstToolIDInUse, useSlotID)) {
      DoCompileMessage(cec_ToolsFileSave);
      return false;
    }
    CompileTimingDone(QStringLiteral("CompilerInitTime"), QStringLiteral(" · g-code compiler init... Done in %d ms"));
    return true;
  } catch (const std::exception&) {
    LogCaughtException(lcProjectManager, Q_FUNC_INFO);
    return false;
  }
}

void TProjectManager::SetUserMacroDirectory() {
  const TProgramSettings& p = FCompileInfo->ProgramSettings();
  QString folder;
  switch (p.UserMacroPathMode) {
    case umpm_PartProgram:
      if (!FCompileInfo->FileName.isEmpty()) folder = QFileInfo(FCompileInfo->FileName).path();
      break;
    case umpm_UserDefined: folder = p.UserMacroPath; break;
    default: break;
  }
  folder = folder.trimmed();
  if (!folder.isEmpty()) folder = PathWithDelimiter(folder);
  int32_t code = 0;
  CheckCompilerResult(code, CompilerSetUserMacroDirectory(folder));
}
