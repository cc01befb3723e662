/*
 * Drives one handle of the interpolator library: it is configured from the controller settings,
 * loaded with a compiled program and stepped block by block. The stepping runs yield a planned
 * time, coloured lines for a tool-path manager or samples for the simulator; the search for resume
 * points reads the commands without a run. InitAxisSettings has to come first, as the runs fail
 * without a handle, and GenerateToolPath takes its colour ranges from FInfo, so those fields must
 * be filled before it. Library failures are raised as abort exceptions inside and turned into a
 * false result by the public methods. A stop request is a locked flag, polled before each step.
 */
#include "vxCNCInterpolator.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

#include <QLoggingCategory>

#include "vxAxisLetters.h"
#include "vxCNCLogManager.h"
#include "vxCNCManagerInstance.h"
#include "vxControllerSettings.h"
#include "vxExceptionUtils.h"
#include "vxNGCTools.h"
#include "vxInterpolatorBlockTypes.h"
#include "vxProjectManagerTypes.h"
#include "vxSpectraLibrary.h"
#include "vxToolPathManager.h"
#include "vxVelmoraCNCInterpolator.h"

namespace {

Q_LOGGING_CATEGORY(lcInterpolator, "velmoracnc.pipeline.interpolator")

// Board settings in thousandths become the library's plain values.
constexpr double CotangencyScale = 1000.0;
// Fixed library parameters of the program.
constexpr double SpindleMaxSpeed = 500000;
constexpr double CircularArcChordErrorThreshold = 1000;
// RTCP parameters are millimetres; the library takes thousandths.
constexpr double RTCPScale = 1000.0;
// All six axes of the axis-enabled check.
constexpr int32_t kInterpolatorAllAxesMask = 63;

// Update modes ("DesamplingMode") of the library.
enum TDesamplingMode : int32_t { dsm_Distance = 0, dsm_Samples = 1, dsm_BlockPercent = 2 };

enum TKinematicsModel : int32_t {
  km_Trivial = 0,
  km_IndependentRotary = 1,
};

// These models have one set of offsets: InitAxisSettings sends RTCP parameters 0 to 2 as H and
// writes J as zero. The two-rotary models below also fill J, from parameters 3 to 5.
bool IsOneRotaryModel(int32_t m) { return m == 10 || m == 11 || m == 20 || m == 21; }
bool IsTwoRotaryModel(int32_t m) { return (m >= 30 && m <= 33) || (m >= 40 && m <= 43) || (m >= 50 && m <= 53); }

// Low byte of the RTCP mode argument, taken as a signed number.
enum TRTCPOffsetMode : int8_t {
  // Modes 0 and 1 leave the simulator's current tool offsets alone, 2 and 4 take new ones from the
  // block's arguments 2 to 4, and 3 zeroes them.
  rtcp_Keep0 = 0,
  rtcp_Keep1 = 1,
  rtcp_Offsets2 = 2,
  rtcp_Clear = 3,
  rtcp_Offsets4 = 4,
};

bool IsToolChangeBlock(int32_t t) { return t == VELMORA_CNC_CHANGE_TOOL || t == VELMORA_CNC_SET_CURRENT_TOOL; }
bool IsFeedMoveBlock(int32_t t) {
  return t == VELMORA_CNC_ARC_FEED || t == VELMORA_CNC_STRAIGHT_FEED || t == VELMORA_CNC_BEZIER_BLEND;
}

// The result is signed because BlendColors subtracts two channels, and the difference may be
// negative.
int32_t ChannelOf(TColor c, int shift) { return static_cast<int32_t>((static_cast<uint32_t>(c) >> shift) & 0xFF); }

}  // namespace

// Mixes each channel on its own, from C1 at T = 0 to C2 at T = 1, cutting fractions off: 10 to 21
// at T = 0.5 is 15.5 and becomes 15. The callers here keep T between 0 and 1. Bits above the third
// byte are dropped.
TColor BlendColors(TColor C1, TColor C2, double T) {
  uint32_t result = 0;
  for (int shift : {0, 8, 16}) {
    const int32_t a = ChannelOf(C1, shift);
    const int32_t b = ChannelOf(C2, shift);
    const auto channel = static_cast<int32_t>(std::trunc(T * (b - a) + a));
    // The mask keeps each channel in its own byte, so that no value can spill into the
    // neighbouring colour.
    result |= (static_cast<uint32_t>(channel) & 0xFF) << shift;
  }
  return static_cast<TColor>(result);
}

TCNCInterpolator::TCNCInterpolator(ICNCManager* Manager) : FManager(Manager) {
  FInfo.Init();
  // The parameter hides the method of the same name, so this-> is needed to reach the lookup with
  // its fallback to the global manager.
  if (ICNCManager* m = this->Manager()) FSimulatorManager.SetInterpSampleTime(m->InterpSampleTime());
}

TCNCInterpolator::~TCNCInterpolator() {
  // FreeHandle is not used here because its checks raise, and an exception leaving a destructor
  // ends the program. The compiler is unlinked before the handle it was linked to is freed.
  if (FHandle) {
    LinkCompilerAndInterpolator(nullptr);
    InterpolatorFreeHandle(FHandle);
    FHandle = nullptr;
  }
}

// Looked up on each call, so an interpolator built with a null manager uses whichever global one
// is installed at that moment. The result can still be null.
ICNCManager* TCNCInterpolator::Manager() const { return FManager ? FManager : CNCManager(); }

bool TCNCInterpolator::AbortRequired() const {
  // The lock lets another thread request a stop while a run polls the flag through CheckAbort.
  std::lock_guard lock(FLock);
  return FAbortRequired;
}

void TCNCInterpolator::SetAbortRequired(bool Value) {
  std::lock_guard lock(FLock);
  FAbortRequired = Value;
}

// Zero is success for the calls checked here. The stepping calls return a running or finished
// state instead and are compared separately.
void TCNCInterpolator::Check(int32_t LibraryResult) {
  if (LibraryResult != 0)
    RaiseAbortWithReason(lcInterpolator,
                         QStringLiteral("interpolator: library call failed with code %1").arg(LibraryResult));
}

void TCNCInterpolator::SetParameter(const QString& Name, double Value) {
  // SetProperty also returns false when there is no handle, so both cases end up in this abort.
  if (!SetProperty(Name, Value))
    RaiseAbortWithReason(lcInterpolator,
                         QStringLiteral("interpolator: parameter %1 = %2 not taken").arg(Name).arg(Value));
}

bool TCNCInterpolator::SetProperty(const QString& Name, double Value) {
  if (!FHandle) return false;
  return InterpolatorSetParam(FHandle, Name, Value) == 0;
}

bool TCNCInterpolator::GetProperty(const QString& Name, double& Value) {
  if (!FHandle) return false;
  return InterpolatorGetParam(FHandle, Name, Value) == 0;
}

void TCNCInterpolator::FreeHandle() {
  Check(LinkCompilerAndInterpolator(nullptr));
  Check(InterpolatorFreeHandle(FHandle));
  FHandle = nullptr;
}

// Builds a new handle on every call, so no parameter of an earlier machine setup carries over.
// FInfo is cleared first because its figures belong to the old setup.
bool TCNCInterpolator::InitAxisSettings(const TControllerSettings& Settings, const TCNCAxesData& HomingPositions) {
  FInfo.Init();
  try {
    ICNCManager* manager = Manager();
    if (!manager) RaiseAbortWithReason(lcInterpolator, QStringLiteral("interpolator: no machine manager"));
    // The old handle is unlinked and released before a new one is requested. A failure in either
    // call is raised and ends the setup with false.
    if (FHandle) FreeHandle();
    FHandle = InterpolatorGetHandle();
    if (!FHandle) RaiseAbortWithReason(lcInterpolator, QStringLiteral("interpolator: the library gave no handle"));
    Check(LinkCompilerAndInterpolator(FHandle));

    auto setting = [&Settings](const QString& Name) -> double { return Settings.GetValueByName(Name); };
    // For items that have the same name in the controller settings and in the library. Items that
    // need scaling or another source go through SetParameter directly.
    auto setSame = [this, &setting](const QString& Name) { SetParameter(Name, setting(Name)); };

    SetParameter(QStringLiteral("MaxToolsNum"), TNGCTools::MaxTools);
    SetParameter(QStringLiteral("Kinematics:Model"), setting(QStringLiteral("KinematicsModel")));
    for (int i = 0; i < kPositionAxisCount; ++i) setSame(AxisLetterText(i) + QStringLiteral("AxisType"));
    for (int i = 0; i < 6; ++i) {
      // A disabled axis still gets its AxisType above and its PostHomingPosition below, but no
      // limits, velocity or acceleration.
      if (!manager->IsAxisEnabled(i, kInterpolatorAllAxesMask)) continue;
      const QString l = AxisLetterText(i);
      for (const char* item : {"Pulse", "Measure", "MaxVelocity", "Acceleration"}) setSame(l + QLatin1String(item));
      const char letter = kMachineAxisLetters[i];
      SetParameter(l + QStringLiteral("MinLimit"), manager->GetFixedMinForAxis(letter));
      SetParameter(l + QStringLiteral("MaxLimit"), manager->GetFixedMaxForAxis(letter));
      // The first three axes are complete here; the settings that follow are sent for axes 3 to 5
      // alone.
      if (i < 3) continue;
      const int32_t type = Settings.GetValueByName(l + QStringLiteral("AxisType"));
      SetParameter(l + QStringLiteral("RotaryMode"), (type == 3 || type == 4) ? 1 : 0);
      setSame(l + QStringLiteral("ParallelTo"));
      setSame(l + QStringLiteral("AxisConvention"));
      // The origin getters count axes from 1, so loop index 3 is asked for as axis 4.
      const int32_t axisId = i + 1;
      SetParameter(l + QStringLiteral("AxisOriginX"), manager->GetAxisOriginX(axisId, Settings));
      SetParameter(l + QStringLiteral("AxisOriginY"), manager->GetAxisOriginY(axisId, Settings));
      SetParameter(l + QStringLiteral("AxisOriginZ"), manager->GetAxisOriginZ(axisId, Settings));
    }
    SetParameter(QStringLiteral("SpindleMaxSpeed"), SpindleMaxSpeed);
    // One limit has to cover both overrides, so the larger wins: a fast maximum of 100 and a feed
    // maximum of 200 give 200.
    SetParameter(QStringLiteral("MaxOverride"),
                 std::max(setting(QStringLiteral("FastOverrideMax")), setting(QStringLiteral("FeedOverrideMax"))));
    SetParameter(QStringLiteral("CircularArcChordErrorThreshold"), CircularArcChordErrorThreshold);
    // The setting is stored in thousandths, so 50 reaches the library as 0.05.
    SetParameter(QStringLiteral("CotangencyThreshold"),
                 setting(QStringLiteral("CotangencyThreshold")) / CotangencyScale);
    for (const char* item : {"CorneringMinimumSpeed", "CorneringAccelerationOverride", "BlendingAccelerationOverride",
                             "AllowImmediateDirectionChange"})
      setSame(QLatin1String(item));

    const int32_t model = Settings.GetValueByName(QStringLiteral("KinematicsModel"));
    if (model == km_Trivial) {
      SetParameter(QStringLiteral("EnableRotaryFeedHandling"), 0);
    } else if (model == km_IndependentRotary) {
      setSame(QStringLiteral("EnableRotaryFeedHandling"));
    } else if (IsOneRotaryModel(model) || IsTwoRotaryModel(model)) {
      const bool two = IsTwoRotaryModel(model);
      // Parameters 0 to 2 become H and are scaled from millimetres, so 12.5 is sent as 12500.
      for (int k = 0; k < 3; ++k)
        SetParameter(QStringLiteral("Kinematics:H:") + AxisLetterText(k), Settings.GetRTCPParameters(k) * RTCPScale);
      for (int k = 0; k < 3; ++k)
        SetParameter(QStringLiteral("Kinematics:J:") + AxisLetterText(k),
                     two ? Settings.GetRTCPParameters(3 + k) * RTCPScale : 0.0);
      SetParameter(QStringLiteral("InternalOverrideForTraverseMotionWithKinematics"),
                   setting(QStringLiteral("ExtraOverrideWithKinematics")));
      // With a rotary kinematics model this is forced off; just the independent rotary model
      // follows the user's setting.
      SetParameter(QStringLiteral("EnableRotaryFeedHandling"), 0);
    } else {
      // Raised before InterpolatorAllParametersSet, so a handle with an unknown model is not
      // declared complete.
      RaiseAbortWithReason(lcInterpolator, QStringLiteral("interpolator: kinematics model %1 unknown").arg(model));
    }
    for (int i = 0; i < 6; ++i)
      SetParameter(AxisLetterText(i) + QStringLiteral("PostHomingPosition"), HomingPositions[i]);

    // Has to stay last: it tells the library that the parameters sent above are complete, and
    // hands over sample time and buffer size.
    Check(InterpolatorAllParametersSet(FHandle, static_cast<int32_t>(manager->InterpSampleTime()),
                                       static_cast<int32_t>(manager->InterpBufferSize())));
    return true;
  } catch (const EAbort&) {
    return false;
  } catch (const std::exception& e) {
    qCWarning(lcInterpolator) << "InitAxisSettings:" << e.what();
    return false;
  }
}

bool TCNCInterpolator::InitAxisSettings(const TCompileInfoManager& CompileInfo) {
  return InitAxisSettings(CompileInfo.ControllerSettings(),
                          {CompileInfo.HomingPositionX, CompileInfo.HomingPositionY, CompileInfo.HomingPositionZ,
                           CompileInfo.HomingPositionA, CompileInfo.HomingPositionB, CompileInfo.HomingPositionC});
}

// ---------------------------------------------------------------------------------------------------------------------
// Runs

void TCNCInterpolator::PrepareRun(std::span<const uint32_t> Data, const TCNCAxesData& Start, uint32_t FeedOVR,
                                  std::initializer_list<TRunParameter> Parameters, TCommandOrder Order) {
  PrepareRun(Data, Start, FeedOVR, std::vector<TRunParameter>(Parameters), Order);
}

void TCNCInterpolator::PrepareRun(std::span<const uint32_t> Data, const TCNCAxesData& Start, uint32_t FeedOVR,
                                  const std::vector<TRunParameter>& Parameters, TCommandOrder Order) {
  // Sent in list order, and a name may occur twice, as in PrepareProgramRun. Replacing the list by
  // a map would lose the first of the two values.
  for (const TRunParameter& p : Parameters) SetParameter(QLatin1String(p.Name), p.Value);
  // Start position and program go in before either command order below, since both contain the
  // start command.
  Check(InterpolatorSetInitialPosition(FHandle, Start));
  Check(InterpolatorLoadCanonArray(FHandle, Data));
  const int32_t feed[1] = {static_cast<int32_t>(FeedOVR)};
  // CalculateToolPathInfo starts first and then sends the override; GenerateToolPath and
  // GenerateSimulatorData send the override before the start.
  if (Order == TCommandOrder::StartThenOverride) {
    Check(InterpolatorSendCmd(FHandle, ic_Start));
    Check(InterpolatorSendCmd(FHandle, ic_FeedOverride, feed));
  } else {
    Check(InterpolatorSendCmd(FHandle, ic_FeedOverride, feed));
    Check(InterpolatorSendCmd(FHandle, ic_Start));
  }
}

void TCNCInterpolator::PrepareProgramRun(std::span<const uint32_t> Data, const TCNCAxesData& Start, uint32_t FeedOVR,
                                         double DesamplingMode, double DisableSegmentsSampling, TCommandOrder Order) {
  // EnablePreviewModeDesampling is sent as 1000 and then as 0, so 0 is the value that stands when
  // the run starts.
  PrepareRun(Data, Start, FeedOVR,
             {{"ForceMotionMode", -1},
              {"EnablePreviewModeDesampling", 1000},
              {"EnablePreviewModeDesampling", 0},
              {"DesamplingMode", DesamplingMode},
              {"DisableSegmentsSampling", DisableSegmentsSampling}},
             Order);
}

void TCNCInterpolator::CheckAbort() {
  if (AbortRequired()) RaiseAbortByUser();
}

// Advances the run by one block and fills S. A false result means that the program has finished,
// but S then still holds the last block, so the callers process it before leaving their loops.
bool TCNCInterpolator::NextJointStep(uint32_t Step, TJointStep& S, const char* LogTag) {
  CheckAbort();
  const int32_t result = InterpolatorUpdate(FHandle, Step, S.Line, S.Type, S.Id, S.Planned, S.Positions, S.Velocities,
                                            S.Accelerations, S.TCP, S.TCPVelocity);
  // Logged ahead of the result check, so the block of a failing step shows up in the log too.
  if (LogTag) LogInterpolatorBlock(QLatin1String(LogTag), S.Line, S.Type, S.Id);
  if (result != InterpolatorRunning && result != InterpolatorFinished)
    RaiseAbortWithReason(lcInterpolator,
                         QStringLiteral("interpolator: step at line %1 failed with %2").arg(S.Line).arg(result));
  return result == InterpolatorRunning;
}

TCNCBlockArgs TCNCInterpolator::BlockArgs(int32_t ExpectedCount) {
  TCNCBlockArgs args;
  args.Init();
  Check(InterpolatorGetBlockArgs(FHandle, args));
  // The callers index the arguments directly, so a block with another count must stop the run
  // here. They read the arguments before acknowledging the block.
  if (args.Count != ExpectedCount)
    RaiseAbortWithReason(
        lcInterpolator,
        QStringLiteral("interpolator: block with %1 arguments, %2 expected").arg(args.Count).arg(ExpectedCount));
  return args;
}

// Motion blocks get no acknowledgement. Everything else does, including types that the callers'
// branches do not handle.
void TCNCInterpolator::Acknowledge(int32_t BlockType) {
  if (!IsMotionBlock(BlockType)) Check(InterpolatorSendCmd(FHandle, ic_Acknowledge));
}

// A stop and a failure both return false from the runs; this flag tells them apart. Error details
// are emptied because a stop is no error, and FInfo because its figures would be incomplete.
void TCNCInterpolator::MarkAborted() {
  FAbortedByUser = true;
  FErrorCode = 0;
  FErrorInfo.Init();
  FInfo.Init();
}

bool TCNCInterpolator::CalculateToolPathInfo(std::span<const uint32_t> Data, double X, double Y, double Z, double A,
                                             double B, double C, uint32_t FeedOVR) {
  FInfo.Init();
  // Resets a request left from an earlier run. A stop requested before this point does not affect
  // the new run.
  SetAbortRequired(false);
  FAbortedByUser = false;
  try {
    if (Data.empty() || !FHandle)
      RaiseAbortWithReason(lcInterpolator, QStringLiteral("interpolator: no program data or no library handle"));
    PrepareProgramRun(Data, {X, Y, Z, A, B, C}, FeedOVR, dsm_Distance, 1, TCommandOrder::StartThenOverride);
    const char* logTag = LogBlockTypeCTI() ? "CTI" : nullptr;
    TJointStep step;
    for (bool running = true; running;) {
      running = NextJointStep(InfoRunStep, step, logTag);
      Acknowledge(step.Type);
    }
    // After the loop the step holds the last block, so its planned time is the one kept for the
    // whole program.
    FInfo.WorkPlannedTime = static_cast<uint32_t>(step.Planned);
    return true;
  } catch (const EAbortByUser&) {
    MarkAborted();
  } catch (const EAbort&) {
    // The error details are fetched from the library while the handle still carries the failed
    // run.
    UpdateLastErrorInfo();
    FInfo.Init();
  } catch (const std::exception& e) {
    qCWarning(lcInterpolator) << "CalculateToolPathInfo:" << e.what();
    UpdateLastErrorInfo();
    FInfo.Init();
  }
  return false;
}

// Maps a fraction to a colour, either between two gradient colours or along the spectrum. Values
// outside 0 to 1 take the nearer end in both cases.
TColor TCNCInterpolator::SpectrumOrGradient(double X, bool Gradient, TColor Min, TColor Max, int32_t WavelengthMin,
                                            int32_t WavelengthMax) const {
  if (Gradient) {
    if (X < 0) return Min;
    if (X > 1) return Max;
    return BlendColors(Min, Max, X);
  }
  X = std::clamp(X, 0.0, 1.0);
  // Wavelengths 380 and 780 with X = 0.5 give 580, which is yellow. The conversion to double keeps
  // the subtraction out of integer arithmetic, and a maximum below the minimum simply runs the
  // spectrum backwards.
  return static_cast<TColor>(
      WavelengthToColor(WavelengthMin + X * (static_cast<double>(WavelengthMax) - WavelengthMin)));
}

TColor TCNCInterpolator::FeedColor(TToolPathMode Mode, double F, double V, double Z, double Vmax, double H) const {
  const TToolPathColoring& c = FColoring;
  switch (Mode) {
    case tpmd_RealFeed: {
      // The threshold is a percentage of the programmed feed: F = 1000 with 10 percent gives a
      // band of 100 on either side. V = 950 is then halfway between the lower and the equal
      // colour, and 900 or less is fully lower.
      const double d = F * c.RFThreshold / 100.0;
      if (F > V) {
        // This test also catches a band of zero, so the division in the blend below is not reached
        // with d = 0. The upper side works the same way.
        if (V <= F - d) return c.RFThresholdColorLower;
        return BlendColors(c.RFThresholdColorLower, c.RFThresholdColorEqual, 1 - (F - V) / d);
      }
      if (V > F) {
        if (V >= F + d) return c.RFThresholdColorUpper;
        return BlendColors(c.RFThresholdColorEqual, c.RFThresholdColorUpper, (V - F) / d);
      }
      return c.RFThresholdColorEqual;
    }
    case tpmd_RealVelocity:
      return SpectrumOrGradient(V / Vmax, c.RVColorMode == rvcmGradient, c.RVGradientColorMin, c.RVGradientColorMax,
                                c.RVWavelengthMin, c.RVWavelengthMax);
    // The highest feed move gets 1 and the lowest 0. With a top of 10, H = 20 and a converted
    // height of -5, the fraction is 1 - 15 / 20 = 0.25.
    case tpmd_RealFeedZLevel: {
      // All feed moves at one height: no range to colour by, so they take the minimum colour.
      const double x =
          (H > 0 && std::isfinite(H)) ? 1 - (FInfo.MaxTCPPositionFeed.Z - Z / LibraryUnitsPerUnit) / H : 0.0;
      return SpectrumOrGradient(x, c.RZColorMode == rzcmGradient, c.RZGradientColorMin, c.RZGradientColorMax,
                                c.RZWavelengthMin, c.RZWavelengthMax);
    }
    // Both modes colour by tool: clNone leaves the choice to the tool-path manager, which takes
    // the colour of the current tool.
    case tpmd_ModelTool:
    case tpmd_RealTool: break;
  }
  return clNone;
}

bool TCNCInterpolator::GenerateToolPath(std::span<const uint32_t> Data, double X, double Y, double Z, double A,
                                        double B, double C, uint32_t FeedOVR, TToolPathMode Mode,
                                        TToolPathManager& Model) {
  SetAbortRequired(false);
  FAbortedByUser = false;
  bool storeCompleted = false;
  // The store hides its bytes from readers until its end mark is set, so each way out of the run
  // has to set it. The flag prevents a second mark when reading the distances fails after the
  // store was completed.
  auto completeStore = [&] {
    if (!storeCompleted) Model.ToolPathStore().AddEndData();
    storeCompleted = true;
  };
  try {
    if (Data.empty() || !FHandle)
      RaiseAbortWithReason(lcInterpolator, QStringLiteral("interpolator: no program data or no library handle"));
    if (Mode > tpmd_RealFeedZLevel)
      RaiseAbortWithReason(lcInterpolator, QStringLiteral("interpolator: tool path mode %1 unknown").arg(Mode));
    // Begins a new store generation, which hides the previous bytes until completeStore runs.
    Model.UpdateInternals();
    Model.SetStartingValues(X / LibraryUnitsPerUnit, Y / LibraryUnitsPerUnit, Z / LibraryUnitsPerUnit);
    // FInfo is read and not reset here, as it holds the ranges for the colours. A missing maximum
    // becomes 1 so that V / Vmax never divides by zero.
    const double vmax = FInfo.MaxTCPVelocityFeed > 0 ? FInfo.MaxTCPVelocityFeed : 1.0;
    const double h = FInfo.MaxTCPPositionFeed.Z - FInfo.MinTCPPositionFeed.Z;

    const TToolPathColoring& c = FColoring;
    // Converted to whole thousandths with negative values raised to 0: 0.25 becomes 250.
    const int32_t resolution =
        std::max<int32_t>(0, static_cast<int32_t>(std::trunc(c.ToolPathPreviewResolution * 1000)));
    const double desampling = c.SetPointsForBlock ? dsm_BlockPercent : dsm_Distance;
    uint32_t step = static_cast<uint32_t>(resolution);
    // Turns a number of points into a percentage step by integer division: 10 points give 10, 30
    // give 3. Counts outside 10 to 100 give 0.
    if (c.SetPointsForBlock)
      step = (c.PointsForBlock >= 10 && c.PointsForBlock <= 100) ? static_cast<uint32_t>(100 / c.PointsForBlock) : 0;
    if (Mode == tpmd_ModelTool)
      PrepareRun(Data, {X, Y, Z, A, B, C}, FeedOVR,
                 {{"ForceMotionMode", 0},
                  {"DisableSegmentsSampling", 1},
                  {"DesamplingMode", desampling},
                  {"EnablePreviewModeDesampling", static_cast<double>(resolution)}},
                 TCommandOrder::OverrideThenStart);
    else
      PrepareProgramRun(Data, {X, Y, Z, A, B, C}, FeedOVR, desampling, 0, TCommandOrder::OverrideThenStart);

    const bool log = LogBlockTypeGTP();
    if (log)
      if (TCNCLogManager* cncLog = CNCManagerLog()) cncLog->Add(QStringLiteral("GenerateToolPath:"), etInfo);
    int32_t lastLine = 0, tool = 0, result = InterpolatorRunning, line = 0, type = 0, id = 0, planned = 0;
    double feed = 0, v = 0;
    bool lastWasFeed = false;
    TCNCCartesianData p;
    // The result is tested at the top, so the block delivered together with the finished state is
    // still drawn and acknowledged.
    while (result == InterpolatorRunning) {
      CheckAbort();
      result = InterpolatorUpdateCartesian(FHandle, step, line, type, id, planned, p, v);
      if (log) LogInterpolatorBlock(QStringLiteral("GTP"), line, type, id);
      if (result != InterpolatorRunning && result != InterpolatorFinished)
        RaiseAbortWithReason(
            lcInterpolator,
            QStringLiteral("interpolator: tool path step at line %1 failed with %2").arg(line).arg(result));
      // Tells the model about a line when it changes, before the block's own entries are added, so
      // that they fall under the right line.
      if (line != lastLine) {
        lastLine = line;
        Model.SetLine(line);
      }
      switch (type) {
        case VELMORA_CNC_ARC_FEED:
        case VELMORA_CNC_STRAIGHT_FEED:
        case VELMORA_CNC_BEZIER_BLEND:
          lastWasFeed = true;
          Model.AddLineFeed(p, FeedColor(Mode, feed, v, p.Z, vmax, h));
          break;
        case VELMORA_CNC_STRAIGHT_TRAVERSE:
          lastWasFeed = false;
          Model.AddLineFast(p, clNone);
          break;
        case VELMORA_CNC_PROGRAM_END:
          // The end point is drawn in the style of the last move. A program that has drawn nothing
          // is skipped, or it would gain a line from the start point.
          if (Model.ToolPathVertexCount() != 0) {
            if (lastWasFeed)
              Model.AddLineFeed(p, FeedColor(Mode, feed, v, p.Z, vmax, h));
            else
              Model.AddLineFast(p, clNone);
          }
          break;
        case VELMORA_CNC_CHANGE_TOOL:
        case VELMORA_CNC_SET_CURRENT_TOOL: {
          const TCNCBlockArgs args = BlockArgs(2);
          Model.AddTool(args.Args[1]);
          tool = args.Args[1];
          break;
        }
        case VELMORA_CNC_SET_FEED_RATE: {
          const TCNCBlockArgs args = BlockArgs(1);
          // The scaled feed is for comparison with the velocity in FeedColor, whereas the
          // feed-rate list below receives the library's raw number.
          feed = args.Args[0] / LibraryUnitsPerUnit;
          Model.AddFeedRateInfo(tool, line, args.Args[0], static_cast<uint32_t>(id));
          break;
        }
        case VELMORA_CNC_USE_TOOL_LENGTH_OFFSET:
          if (lastLine != 0 && FInfo.UseToolLengthOffsetLine == 0) {
            const TCNCBlockArgs args = BlockArgs(3);
            if (args.Args[0] != 0 || args.Args[1] != 0 || args.Args[2] != 0) FInfo.UseToolLengthOffsetLine = lastLine;
          }
          break;
        case VELMORA_CNC_SET_RTCP_MODE: {
          const TCNCBlockArgs args = BlockArgs(10);
          if (args.Args[2] != 0 || args.Args[3] != 0 || args.Args[4] != 0) FInfo.UseToolLengthOffsetLine = lastLine;
          break;
        }
        // The argument itself is not used; the call still checks that the block carries exactly
        // one.
        case VELMORA_CNC_USER_TOOL_CHANGE_PROCEDURE_INFO: BlockArgs(1); break;
        default: break;
      }
      Acknowledge(type);
    }
    completeStore();
    // The distances are read from the library after the last step, when the whole path has been
    // run.
    if (!FInfo.UpdateInfoFields(FHandle, {tpif_ToolPathDistances}))
      RaiseAbortWithReason(lcInterpolator, QStringLiteral("interpolator: tool path distances not read"));
    return true;
  } catch (const EAbortByUser&) {
    completeStore();
    MarkAborted();
  } catch (const EAbort&) {
    completeStore();
  } catch (const std::exception& e) {
    qCWarning(lcInterpolator) << "GenerateToolPath:" << e.what();
    completeStore();
  }
  return false;
}

bool TCNCInterpolator::GenerateSimulatorData(std::span<const uint32_t> Data, double X, double Y, double Z, double A,
                                             double B, double C, uint32_t FeedOVR) {
  SetAbortRequired(false);
  FAbortedByUser = false;
  bool seriesOpen = false;
  try {
    if (Data.empty() || !FHandle)
      RaiseAbortWithReason(lcInterpolator, QStringLiteral("interpolator: no program data or no library handle"));
    PrepareProgramRun(Data, {X, Y, Z, A, B, C}, FeedOVR, dsm_Samples, 0, TCommandOrder::OverrideThenStart);
    // Begin and end calls must pair up. The flag records that the series is open, so a failure
    // before this point does not close a series that was not begun.
    FSimulatorManager.AddBegin();
    seriesOpen = true;
    FSimulatorManager.Clear();

    TCNCAxesData offsets;
    double feed = 0;
    int32_t toolId = 0, toolX = 0, toolY = 0, toolZ = 0, originId = 0;
    TJointStep step;
    // These names are references into step, so each call of NextJointStep refreshes them. Their
    // order has to match the order of the fields in TJointStep.
    const auto& [line, type, id, planned, jp, jv, ja, tcp, v] = step;
    for (bool running = true; running;) {
      running = NextJointStep(0, step);
      if (IsFeedMoveBlock(type) || type == VELMORA_CNC_STRAIGHT_TRAVERSE) {
        // Rapids have no programmed feed, and -1 marks them as such in the sample.
        const double programmed = type == VELMORA_CNC_STRAIGHT_TRAVERSE ? -1.0 : feed;
        // Tool, offsets, origin and feed come from earlier non-motion blocks and apply to every
        // sample until another block changes them.
        if (!FSimulatorManager.Add(line, toolId, toolX, toolY, toolZ, originId, jp, offsets, jv, ja, tcp, v,
                                   programmed))
          RaiseAbortWithReason(lcInterpolator,
                               QStringLiteral("interpolator: simulation sample of line %1 not stored").arg(line));
      } else if (IsToolChangeBlock(type)) {
        toolId = BlockArgs(2).Args[1];
      } else if (type == VELMORA_CNC_SET_ORIGIN_OFFSETS) {
        const TCNCBlockArgs args = BlockArgs(7);
        originId = args.Args[0];
        // Argument 0 is the origin's id, so the six axis offsets start at argument 1.
        for (int i = 0; i < 6; ++i) offsets[i] = args.Args[1 + i];
      } else if (type == VELMORA_CNC_SET_FEED_RATE) {
        feed = BlockArgs(1).Args[0] / LibraryUnitsPerUnit;
      } else if (type == VELMORA_CNC_USE_TOOL_LENGTH_OFFSET) {
        const TCNCBlockArgs args = BlockArgs(3);
        toolX = args.Args[0];
        toolY = args.Args[1];
        toolZ = args.Args[2];
      } else if (type == VELMORA_CNC_SET_RTCP_MODE) {
        const TCNCBlockArgs args = BlockArgs(10);
        // The low byte is read as signed: 0xFF becomes -1, matches no mode and ends in the default
        // branch, whose message shows 255.
        switch (static_cast<int8_t>(args.Args[0] & 0xFF)) {
          case rtcp_Keep0:
          case rtcp_Keep1: break;
          case rtcp_Offsets2:
          case rtcp_Offsets4:
            toolX = args.Args[2];
            toolY = args.Args[3];
            toolZ = args.Args[4];
            break;
          case rtcp_Clear: toolX = toolY = toolZ = 0; break;
          default:
            RaiseAbortWithReason(lcInterpolator,
                                 QStringLiteral("interpolator: RTCP mode %1 unknown").arg(args.Args[0] & 0xFF));
        }
      } else if (type == VELMORA_CNC_USER_TOOL_CHANGE_PROCEDURE_INFO) {
        BlockArgs(1);
      }
      Acknowledge(type);
    }
    FSimulatorManager.AddEnd();
    return true;
  } catch (const EAbortByUser&) {
    // A user stop is raised inside NextJointStep, after the series was opened, so this end has its
    // begin. The samples collected so far are kept.
    FSimulatorManager.AddEnd();
    MarkAborted();
    return false;
  } catch (const EAbort&) {
  } catch (const std::exception& e) {
    qCWarning(lcInterpolator) << "GenerateSimulatorData:" << e.what();
  }
  if (seriesOpen) FSimulatorManager.AddEnd();
  UpdateLastErrorInfo();
  // After a failure the samples are emptied, again between begin and end, so that no partial
  // simulation remains.
  FSimulatorManager.AddBegin();
  FSimulatorManager.Clear();
  FSimulatorManager.AddEnd();
  return false;
}

// Walks through the loaded commands without starting a run or polling for a stop. True with an
// empty list means that the program marks no points.
bool TCNCInterpolator::EvaluateProgrammedStartResumePoints(std::span<const uint32_t> Data) {
  try {
    if (Data.empty() || !FHandle)
      RaiseAbortWithReason(lcInterpolator, QStringLiteral("interpolator: no program data or no library handle"));
    Check(InterpolatorLoadCanonArray(FHandle, Data));
    FStartResumePoints.Clear();
    int32_t line = 0, code = 0, id = 0, count = 0;
    std::vector<double> args;
    for (;;) {
      const int32_t result = InterpolatorCanonGetNextCmd(FHandle, line, code, id, count, args);
      if (result == InterpolatorFinished) return true;
      if (result != InterpolatorRunning)
        RaiseAbortWithReason(lcInterpolator,
                             QStringLiteral("interpolator: command at line %1 failed with %2").arg(line).arg(result));
      // A call of board function 0 marks a point.
      if (code == VELMORA_CNC_CALL_PLC_FUNCTION && std::trunc(args[1]) == 0) FStartResumePoints.AddPoint(line, id);
    }
  } catch (const EAbort&) {
  } catch (const std::exception& e) {
    qCWarning(lcInterpolator) << "EvaluateProgrammedStartResumePoints:" << e.what();
  }
  // Reached on failure only, where points already collected would describe just part of the
  // program.
  FStartResumePoints.Clear();
  return false;
}

bool TCNCInterpolator::UpdateInfoFields(TCNCToolPathInfoFields Fields) {
  return FInfo.UpdateInfoFields(FHandle, Fields);
}

// True means that the library reported an error. False covers both no error and no handle, with
// code and details reset in either case.
bool TCNCInterpolator::UpdateLastErrorInfo() {
  FErrorCode = 0;
  FErrorInfo.Init();
  if (!FHandle) return false;
  FErrorCode = InterpolatorGetErrorInfo(FHandle, FErrorInfo);
  return FErrorCode != 0;
}
