// The rules of the scan panel that need no window: the resolutions of the laser surface mode, the line time and the
// estimated points of a scan, the enabling of the scan commands, the live figures' arithmetic, the state message,
// the scan area box and the panel's desktop-file element. The panel (process/ui) calls them on every refresh.
#pragma once

#include "vxCNCTypes.h"
#include "vxIMemento.h"
#include "vxScan3DManager.h"
#include "vxScan3DPhases.h"

#include <QString>

#include <cstdint>

class TGLSceneLines;

// A feed below this (mm/min) counts as this: the board's slowest scan feed.
constexpr int32_t kScanMinFeed = 15;
// The laser samples 250 times a second (every 4 ms).
constexpr int32_t kScanLaserSamplesPerSecond = 250;
// The live points-per-hour figure is taken over this period.
constexpr int64_t kScanPointsRatePeriodMs = 10000;
// Version of the panel's desktop-file element; any other version loads the defaults.
constexpr int32_t kScanPanelMementoVersion = 2;

// The panel's own settings that the scan manager does not keep.
struct TScanPanelSettings {
  int8_t ScanMode = scmd_ProbeSurface;
  int32_t ScanResolutionXMemory = 500;  // thousandths of mm, as entered by the operator
  int32_t ScanResolutionYMemory = 500;
  QString FileName;
};

// The manager's resolutions from the entered ones: in the laser surface mode the resolution along the scan axis is
// the distance covered in one laser sample (4 ms) at the scanning feed.
void ApplyScanResolutions(TScan3DSettings& Settings, int8_t Mode, int32_t ResolutionXMemory, int32_t ResolutionYMemory);

// Seconds of one laser line of Length mm at Feed mm/min with Acceleration mm/s2; a line too short to reach the feed
// and brake again lowers the feed 1 mm/min at a time (down to 15). 0 when the arithmetic fails (a zero
// acceleration with a positive feed, a result that is not finite).
double ScanLineTime(double Length, double Feed, double Acceleration);

// Estimated points of a scan; Acceleration (mm/s2) is used by the laser surface mode only. 0 on any failure.
int64_t EstimateScanPoints(const TScan3DSettings& Settings, int8_t Mode, double Acceleration);

// What the NEW, START and STOP commands depend on.
struct TScanCommandsInput {
  bool AxesReady = false;  // X, Y and Z enabled and homed, and the board's values read
  TStateMachine State = smDisconnected;
  TScanPhase Phase = scph_None;
  bool NoError = true;
  bool CanStartScan = false;
};
struct TScanCommandsEnabled {
  bool NewScan = false;
  bool StartScan = false;
  bool StopScan = false;
};
TScanCommandsEnabled ScanCommandsEnabled(const TScanCommandsInput& Input);

// Points per hour from the acquired points, taken every 10 s.
class TScanPointsRate {
 public:
  void Reset(int64_t NowMs);
  // During the acquisition: when the period has passed, the rate of the last period; returns the current rate.
  int64_t Step(int64_t NowMs, int64_t AcquiredPoints);
  int64_t PointsPerHour() const { return FPointsPerHour; }

 private:
  int64_t FNextMs = 0;
  int64_t FPointsLastTime = 0;
  int64_t FPointsPerHour = 0;
};

// Milliseconds from Start to Now of the board's 32-bit millisecond tick: exact across the wrap.
constexpr int64_t ScanElapsedMs(int64_t NowMs, int64_t StartMs) {
  return static_cast<uint32_t>(static_cast<uint32_t>(NowMs) - static_cast<uint32_t>(StartMs));
}

// The HTML state message of the panel: the prompt of scph_None and scph_Ready in blue, an error in red.
QString ScanStateMessage(TScanPhase Phase, int32_t Error);

// The laser beam's height (thousandths of mm) over the part: the measure centre minus the laser reading, 0 below.
constexpr int32_t ScanBeamHeight(int32_t MeasureCenter, int32_t LaserReading) {
  const int64_t h = int64_t(MeasureCenter) - LaserReading;
  return h < 0 ? 0 : static_cast<int32_t>(h);
}

// Rebuilds Lines as the twelve edges of the scan area (mm, relative to its position) and places it; probe modes hang
// the box below the probe tip, laser modes below the laser's upper measure. Modes outside 0..3 leave it unchanged.
void BuildScanAreaBox(TGLSceneLines& Lines, const TScan3DSettings& Settings, int8_t Mode,
                      int32_t ProbeAnalogMeasureSize, uint32_t Color);

// The name with its extension (the part after the last "." of the file part) replaced by Extension (".stl").
QString ChangeScanFileExt(const QString& FileName, const QString& Extension);
// The name with its extension replaced by ".stl" unless it already is ".stl" in any case.
QString ScanMeshFileName(const QString& FileName);

// The "scan_3d_manager" element of the desktop file.
void SaveScanPanelToMemento(const IMementoPtr& Memento, const TScan3DManager& Manager, const TScanPanelSettings& Panel);
// All or nothing: false (Manager Init again, Panel unchanged) when the element, its version 2 or its settings are
// missing or unreadable.
bool LoadScanPanelFromMemento(const IMementoPtr& Memento, TScan3DManager& Manager, TScanPanelSettings& Panel);
