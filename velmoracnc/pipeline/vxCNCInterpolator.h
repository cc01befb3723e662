// The offline interpolator: runs the motion library's interpolator on the PC over a compiled program, without the
// board, to learn what the board will do with it. One handle, configured from the board settings, is driven over the
// program's canonical command words for four products: the programmed start and resume points, the tool-path
// information, the tool path for the 3D view and the simulation samples.
//
// Threads: every operation runs on the compile-runtime thread, one at a time. The one member used across threads is
// the abort request, which the main thread sets while a run is in its update loop; the loop reads it before every
// update call.
//
// Failures: a run answers false. Afterwards AbortedByUser tells an operator abort from a failure, and ErrorCode and
// ErrorInfo hold the library's error where one was read. A run always completes its products: the tool-path store is
// marked complete and the simulation series closed on every exit.
#pragma once

#include <cstdint>
#include <mutex>
#include <span>

#include <QString>

#include "vxCNCInterpolatorTypes.h"
#include "vxCNCSimulatorManager.h"
#include "vxModuleInfo.h"
#include "vxProgramSettingsTypes.h"
#include "vxSysUtils.h"
#include "vxVelmoraCNC.h"

class ICNCManager;
class TCompileInfoManager;
class TControllerSettings;
class TToolPathManager;

// Sampling and colouring of the tool path. The project manager copies the program settings of the same names into it
// before each tool-path generation; these defaults hold until then.
struct TToolPathColoring {
  double ToolPathPreviewResolution = 1.0;  // mm between two points of the path
  bool SetPointsForBlock = false;          // sample per block instead of by distance
  int32_t PointsForBlock = 100;
  int32_t RFThreshold = 50;  // feed colouring band, percent of the programmed feed
  TColor RFThresholdColorEqual = 0xFF0000;
  TColor RFThresholdColorLower = 0x00FF00;
  TColor RFThresholdColorUpper = 0x0000FF;
  TRVColorMode RVColorMode = rvcmSpectral;
  TColor RVGradientColorMax = 0x0000FF;
  TColor RVGradientColorMin = 0xFF0000;
  int32_t RVWavelengthMax = 780;
  int32_t RVWavelengthMin = 380;
  TRZColorMode RZColorMode = rzcmGradient;
  TColor RZGradientColorMax = 0x000000;
  TColor RZGradientColorMin = 0xFFFFFF;
  int32_t RZWavelengthMax = 780;
  int32_t RZWavelengthMin = 380;
};

// Channel by channel (red, green, blue): Trunc(t x (C2 - C1) + C1); the top byte is 0.
TColor BlendColors(TColor C1, TColor C2, double T);

class TCNCInterpolator {
 public:
  // Run parameters of the library.
  static constexpr int32_t FeedOverrideFull = 1000;  // tenths of a percent
  // Path distance between two reported points of the information run (library units: 100 mm).
  static constexpr uint32_t InfoRunStep = 100000;

  // Manager: the CNC manager whose settings and helpers the axis set-up reads; nullptr takes the installed one.
  explicit TCNCInterpolator(ICNCManager* Manager = nullptr);
  ~TCNCInterpolator();
  TCNCInterpolator(const TCNCInterpolator&) = delete;
  TCNCInterpolator& operator=(const TCNCInterpolator&) = delete;

  bool AbortedByUser() const { return FAbortedByUser; }
  bool AbortRequired() const;
  void SetAbortRequired(bool Value);
  int32_t ErrorCode() const { return FErrorCode; }
  const TCNCErrorInfo& ErrorInfo() const { return FErrorInfo; }
  void* Handle() const { return FHandle; }
  // A copy of the information record.
  TCNCToolPathInfo Info() const { return FInfo; }
  // The information record back to its start values, whole or only its list of tools.
  void InfoInit() { FInfo.Init(); }
  void ToolInfosInit() { FInfo.ToolInfosInit(); }
  TToolPathColoring& Coloring() { return FColoring; }
  const TToolPathColoring& Coloring() const { return FColoring; }
  TCNCSimulatorManager& SimulatorManager() { return FSimulatorManager; }
  TCNCStartResumePoints& StartResumePoints() { return FStartResumePoints; }
  // The block dumps of the information run ("/log_block_type_cti") and of the tool-path generation
  // ("/log_block_type_gtp"); read at each run, as the Develop Team Options page may toggle them.
  static bool LogBlockTypeCTI() { return CmdLine().LogBlockTypeCti; }
  static bool LogBlockTypeGTP() { return CmdLine().LogBlockTypeGtp; }

  // A new handle configured from these board settings and post-homing positions (mm, NaN where undefined).
  bool InitAxisSettings(const TControllerSettings& Settings, const TCNCAxesData& HomingPositions);
  // The same from a compile info's board settings and homing positions.
  bool InitAxisSettings(const TCompileInfoManager& CompileInfo);
  bool EvaluateProgrammedStartResumePoints(std::span<const uint32_t> Data);
  // X..C: start joint position in thousandths; FeedOVR in tenths of a percent.
  bool CalculateToolPathInfo(std::span<const uint32_t> Data, double X, double Y, double Z, double A, double B, double C,
                             uint32_t FeedOVR);
  bool GenerateToolPath(std::span<const uint32_t> Data, double X, double Y, double Z, double A, double B, double C,
                        uint32_t FeedOVR, TToolPathMode Mode, TToolPathManager& Model);
  bool GenerateSimulatorData(std::span<const uint32_t> Data, double X, double Y, double Z, double A, double B, double C,
                             uint32_t FeedOVR);
  bool UpdateInfoFields(TCNCToolPathInfoFields Fields);
  bool UpdateLastErrorInfo();
  bool SetProperty(const QString& Name, double Value);
  bool GetProperty(const QString& Name, double& Value);

  // The feed colour of a segment for Mode; F the programmed feed, V the reported velocity, Z the reported TCP height
  // (thousandths), Vmax the maximum feed velocity and H the height range of the feed moves.
  TColor FeedColor(TToolPathMode Mode, double F, double V, double Z, double Vmax, double H) const;

 private:
  struct TRunParameter {
    const char* Name;
    double Value;
  };
  enum class TCommandOrder { StartThenOverride, OverrideThenStart };
  // What the interpolator reports after one step of a run in joint space.
  struct TJointStep {
    int32_t Line = 0, Type = 0, Id = 0, Planned = 0;
    TCNCAxesData Positions, Velocities, Accelerations;
    TCNCCartesianData TCP;
    double TCPVelocity = 0;
  };

  ICNCManager* Manager() const;
  void FreeHandle();
  void SetParameter(const QString& Name, double Value);
  void Check(int32_t LibraryResult);
  void PrepareRun(std::span<const uint32_t> Data, const TCNCAxesData& Start, uint32_t FeedOVR,
                  std::initializer_list<TRunParameter> Parameters, TCommandOrder Order);
  void PrepareRun(std::span<const uint32_t> Data, const TCNCAxesData& Start, uint32_t FeedOVR,
                  const std::vector<TRunParameter>& Parameters, TCommandOrder Order);
  // A run of the program as it stands: its own motion mode, the preview desampling switched off.
  void PrepareProgramRun(std::span<const uint32_t> Data, const TCNCAxesData& Start, uint32_t FeedOVR,
                         double DesamplingMode, double DisableSegmentsSampling, TCommandOrder Order);
  void CheckAbort();
  // One step of Step samples (0: to the next block), its block logged under LogTag when one is given. An interpolator
  // error aborts the run; true while the run goes on.
  bool NextJointStep(uint32_t Step, TJointStep& S, const char* LogTag = nullptr);
  TCNCBlockArgs BlockArgs(int32_t ExpectedCount);
  void Acknowledge(int32_t BlockType);
  void MarkAborted();
  TColor SpectrumOrGradient(double X, bool Gradient, TColor Min, TColor Max, int32_t WavelengthMin,
                            int32_t WavelengthMax) const;

  ICNCManager* FManager;
  bool FAbortedByUser = false;
  bool FAbortRequired = false;
  int32_t FErrorCode = 0;
  TCNCErrorInfo FErrorInfo;
  void* FHandle = nullptr;
  TCNCToolPathInfo FInfo;
  mutable std::mutex FLock;  // guards FAbortRequired only
  TToolPathColoring FColoring;
  TCNCSimulatorManager FSimulatorManager;
  TCNCStartResumePoints FStartResumePoints;
};
