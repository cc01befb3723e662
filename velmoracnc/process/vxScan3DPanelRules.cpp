/*
 * Computes what the scan panel shows, allows and stores, using free functions and one small rate
 * counter that keeps state between calls. Sizes, offsets and resolutions arrive in thousandths of
 * a millimetre and feeds in mm/min. The laser branch of the point estimate builds on the line
 * time, and the loader runs the entered resolutions through the function that derives the laser
 * sample distance.
 */
#include "vxScan3DPanelRules.h"

#include "vxGLSceneHelpers.h"
#include "vxGNUGetTextUtils.h"
#include "vxGLSceneLines.h"
#include "vxProcessLog.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

const QString kElement = QStringLiteral("scan_3d_manager");
const QString kVersion = QStringLiteral("version");
const QString kSettings = QStringLiteral("settings");
const QString kScanMode = QStringLiteral("scan_mode");
const QString kFileName = QStringLiteral("file_name");

// The integer settings of the element, in the order they are written.
struct TMementoField {
  const char* Name;
  int32_t TScan3DSettings::*Field;  // nullptr: one of the panel's resolution memories
  int32_t TScanPanelSettings::*Memory;
};
// Saving and loading both walk this table, so a new row is written and read back under one name.
// Each row sets exactly one of the two pointers: the loops use Memory whenever Field is null.
constexpr TMementoField kMementoFields[] = {
    {"scan_feed_in_scanning", &TScan3DSettings::ScanFeedInScanning, nullptr},
    {"scan_feed_in_repositioning", &TScan3DSettings::ScanFeedInRepositioning, nullptr},
    {"scan_size_x", &TScan3DSettings::ScanSizeX, nullptr},
    {"scan_size_y", &TScan3DSettings::ScanSizeY, nullptr},
    {"scan_size_z", &TScan3DSettings::ScanSizeZ, nullptr},
    {"scan_resolution_x", nullptr, &TScanPanelSettings::ScanResolutionXMemory},
    {"scan_resolution_y", nullptr, &TScanPanelSettings::ScanResolutionYMemory},
};

// Defaults of a loaded value that is 0 or negative.
constexpr int32_t kDefaultFeed = 1000;
constexpr int32_t kDefaultSize = 7000;
constexpr int32_t kDefaultResolution = 500;

void DefaultWhenNotPositive(int32_t& Value, int32_t Default) {
  if (Value <= 0) Value = Default;
}

QString Blue(const QString& Text) { return QStringLiteral("<FONT color=\"#0000FF\"><B>") + Text + "</B></FONT>"; }
QString Red(const QString& Text) { return QStringLiteral("<FONT color=\"#FF0000\"><B>") + Text + "</B></FONT>"; }

}  // namespace

// Both entered values are copied first, so a call after a change of mode or axis brings back what
// the operator typed. At feed 1000 the sample is 1000 / 15000 x 1000 = 66.7, rounded to 67; the
// lowest feed, 15, gives 1, so the derived resolution is never 0.
void ApplyScanResolutions(TScan3DSettings& Settings, int8_t Mode, int32_t ResolutionXMemory,
                          int32_t ResolutionYMemory) {
  Settings.ScanResolutionX = ResolutionXMemory;
  Settings.ScanResolutionY = ResolutionYMemory;
  if (Mode != scmd_LaserSurface) return;
  // Thousandths of mm covered in one 4 ms sample: feed / 60 mm/s x 4 ms = feed / 15000 mm.
  const int32_t sample =
      static_cast<int32_t>(std::lround(std::max(Settings.ScanFeedInScanning, kScanMinFeed) / 15000.0 * 1000.0));
  if (Settings.ScanAxis == scax_X)
    Settings.ScanResolutionX = sample;
  else if (Settings.ScanAxis == scax_Y)
    Settings.ScanResolutionY = sample;
}

double ScanLineTime(double Length, double Feed, double Acceleration) {
  double v = Feed;
  // Lowers the feed while speeding up and braking would use the whole line. For 1 mm at 100 mm/s2
  // a feed of 1000 drops to 599, because at 600 the ramps take exactly 1 mm and the test includes
  // equality.
  if (v > 0 && Acceleration > 0)
    while (Length <= (v / 60) * (v / 60) / Acceleration && v > kScanMinFeed) v -= 1;
  const double mmPerSecond = v / 60;
  // Without a positive acceleration or feed the divisions below give infinities or NaN, which C++ does not raise.
  if (Acceleration == 0 || mmPerSecond == 0) return 0;
  // The two ramps take v / a seconds each and cover v x v / a mm together; the rest runs at v. For
  // 7 mm at feed 1000 and 100 mm/s2: 0.333 s for 2.78 mm, then 0.253 s for 4.22 mm.
  const double t = 2 * mmPerSecond / Acceleration + (Length - mmPerSecond * mmPerSecond / Acceleration) / mmPerSecond;
  return std::isfinite(t) ? t : 0;
}

int64_t EstimateScanPoints(const TScan3DSettings& S, int8_t Mode, double Acceleration) {
  if (S.ScanResolutionX <= 0 || S.ScanResolutionY <= 0) return 0;
  int64_t points = 0, lines = 0;
  double lineLength = 0;
  if (S.ScanAxis == scax_X) {
    // A remainder adds a point to the line but never a line to the count: 7000 at 500 gives 15,
    // 7000 at 67 gives 104 + 1 + 1 = 106.
    points = S.ScanSizeX / S.ScanResolutionX + 1 + (S.ScanSizeX % S.ScanResolutionX != 0 ? 1 : 0);
    lines = S.ScanSizeY / S.ScanResolutionY + 1;
    lineLength = S.ScanSizeX / 1000.0;
  } else if (S.ScanAxis == scax_Y) {
    lines = S.ScanSizeX / S.ScanResolutionX + 1;
    points = S.ScanSizeY / S.ScanResolutionY + 1 + (S.ScanSizeY % S.ScanResolutionY != 0 ? 1 : 0);
    lineLength = S.ScanSizeY / 1000.0;
  } else {
    return 0;
  }
  if (Mode != scmd_LaserSurface) return points * lines;
  const double t = ScanLineTime(lineLength, S.ScanFeedInScanning, Acceleration);
  // Two points per line are added to the samples: 15 lines of 0.5867 s give 2200 + 30 = 2230.
  const double estimate = std::round(t * double(lines) * kScanLaserSamplesPerSecond) + 2.0 * double(lines);
  return std::isfinite(estimate) ? static_cast<int64_t>(estimate) : 0;
}

TScanCommandsEnabled ScanCommandsEnabled(const TScanCommandsInput& In) {
  TScanCommandsEnabled e;
  if (!In.AxesReady) return e;
  const bool idle = In.State == smIdle;
  e.NewScan = idle && (In.Phase == scph_None || In.Phase == scph_Done);
  e.StartScan = idle && In.Phase == scph_Ready && In.NoError && In.CanStartScan;
  // STOP covers a prepared scan while idle, a pause between acquisition and analysis, and the
  // board's scan state in whatever phase. The pause test compares phases by number, so it depends
  // on the order of TScanPhase.
  e.StopScan = (idle && In.Phase == scph_Ready) ||
               (In.State == smPause && In.Phase >= scph_AcquiringStart && In.Phase <= scph_FilteringStop) ||
               In.State == smScan3D;
  return e;
}

void TScanPointsRate::Reset(int64_t NowMs) {
  FNextMs = NowMs;
  FPointsLastTime = 0;
  FPointsPerHour = 0;
}

int64_t TScanPointsRate::Step(int64_t NowMs, int64_t AcquiredPoints) {
  // AcquiredPoints is a running total, so the rate comes from its growth: from 200 to 250 in one
  // period gives 50 x 360 = 18000. Between deadlines the last rate is returned unchanged.
  if (NowMs > FNextMs) {
    FNextMs = NowMs + kScanPointsRatePeriodMs;
    // 360 periods of 10 s in an hour.
    FPointsPerHour = (AcquiredPoints - FPointsLastTime) * (3600000 / kScanPointsRatePeriodMs);
    FPointsLastTime = AcquiredPoints;
  }
  return FPointsPerHour;
}

QString ScanStateMessage(TScanPhase Phase, int32_t Error) {
  // An error takes precedence over the prompt of the phase.
  if (Error != sper_None) return Red(ScanPhaseErrorText(Error));
  if (Phase == scph_None) return Blue(_("Press the ' NEW SCAN ' button to start a new session"));
  if (Phase == scph_Ready) return Blue(_("Set the parameters and press the ' START SCAN ' button"));
  return QString();
}

void BuildScanAreaBox(TGLSceneLines& Lines, const TScan3DSettings& S, int8_t Mode, int32_t ProbeAnalogMeasureSize,
                      uint32_t Color) {
  if (Mode < scmd_ProbeMapping || Mode > scmd_LaserSurface) return;
  const bool laser = IsLaserScanMode(Mode);
  const float x = S.ScanSizeX / 1000.0f, y = S.ScanSizeY / 1000.0f;
  const float z = -(laser ? ProbeAnalogMeasureSize : S.ScanSizeZ) / 1000.0f;
  // Corners 0 to 3 form the face at height 0, and 4 to 7 repeat them at z, which is negative for a
  // positive size.
  const glm::vec3 c[8] = {{0, 0, 0}, {x, 0, 0}, {x, y, 0}, {0, y, 0}, {0, 0, z}, {x, 0, z}, {x, y, z}, {0, y, z}};
  constexpr int kEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                 {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
  Lines.ClearNodes();
  Lines.SetLineWidth(1);
  Lines.SetMode(TGLLinesMode::Segments);
  Lines.SetLineColor(ColorToGLColor(TColor(Color)));
  Lines.SetNodeColor(Lines.LineColor());
  for (const auto& edge : kEdges) {
    Lines.AddNode(c[edge[0]]);
    Lines.AddNode(c[edge[1]]);
  }
  // Offsets are added for the laser and subtracted for the probe. The sums use 64 bits because
  // 32-bit values near their limits would overflow before the division.
  if (laser)
    Lines.SetPosition(float(int64_t(S.ScanOriginX) + S.ScanLaserOffsetX) / 1000.0f,
                      float(int64_t(S.ScanOriginY) + S.ScanLaserOffsetY) / 1000.0f,
                      float(int64_t(S.ScanOriginZ) + S.ScanLaserOffsetZ + std::abs(int64_t(S.ScanLaserMeasureAtUpper)) -
                            S.ScanLaserMeasureCenter) /
                          1000.0f);
  else
    Lines.SetPosition(float(int64_t(S.ScanOriginX) - S.ScanProbeOffsetX) / 1000.0f,
                      float(int64_t(S.ScanOriginY) - S.ScanProbeOffsetY) / 1000.0f,
                      float(int64_t(S.ScanOriginZ) - S.ScanProbeOffsetZ) / 1000.0f);
}

// Extension must bring its own dot, since the old one is cut with the suffix: "part.old.nc"
// becomes "part.old" + ".stl". An empty name stays empty.
QString ChangeScanFileExt(const QString& FileName, const QString& Extension) {
  if (FileName.isEmpty()) return FileName;
  const QString suffix = QFileInfo(FileName).suffix();
  return (suffix.isEmpty() ? FileName : FileName.left(FileName.size() - suffix.size() - 1)) + Extension;
}

QString ScanMeshFileName(const QString& FileName) {
  if (QFileInfo(FileName).suffix().compare(QLatin1String("stl"), Qt::CaseInsensitive) == 0) return FileName;
  return ChangeScanFileExt(FileName, QStringLiteral(".stl"));
}

// Resolutions are saved from the panel's memories, because the manager's value along the scan axis
// may be the derived laser distance instead of the operator's entry.
void SaveScanPanelToMemento(const IMementoPtr& Memento, const TScan3DManager& Manager,
                            const TScanPanelSettings& Panel) {
  if (!Memento) return;
  const IMementoPtr element = Memento->ForceChild(kElement);
  element->PutInteger(kVersion, kScanPanelMementoVersion);
  const IMementoPtr settings = element->CreateChild(kSettings);
  settings->PutInteger(kScanMode, Panel.ScanMode);
  for (const TMementoField& f : kMementoFields)
    settings->PutInteger(QLatin1String(f.Name), f.Field ? Manager.*f.Field : Panel.*f.Memory);
  settings->PutString(kFileName, Panel.FileName);
}

bool LoadScanPanelFromMemento(const IMementoPtr& Memento, TScan3DManager& Manager, TScanPanelSettings& Panel) {
  Manager.Init();
  try {
    const IMementoPtr element = Memento ? Memento->GetChild(kElement) : nullptr;
    int32_t version = 0;
    const IMementoPtr settings = element ? element->GetChild(kSettings) : nullptr;
    if (!element || !element->GetInteger(kVersion, version) || version != kScanPanelMementoVersion || !settings)
      return false;
    // Reads go into a copy that replaces Panel only at the end, so an exception leaves Panel
    // untouched. The manager is written directly, hence the second Init in the handler.
    TScanPanelSettings panel = Panel;
    int32_t mode = -1;
    settings->GetInteger(kScanMode, mode);
    // The range is checked before narrowing: 258 cast to int8_t would pass as 2.
    panel.ScanMode = mode >= scmd_ProbeMapping && mode <= scmd_LaserSurface ? int8_t(mode) : int8_t(scmd_ProbeSurface);
    for (const TMementoField& f : kMementoFields)
      settings->GetInteger(QLatin1String(f.Name), f.Field ? Manager.*f.Field : panel.*f.Memory);
    settings->GetString(kFileName, panel.FileName);
    ApplyScanResolutions(Manager, panel.ScanMode, panel.ScanResolutionXMemory, panel.ScanResolutionYMemory);
    DefaultWhenNotPositive(Manager.ScanFeedInScanning, kDefaultFeed);
    DefaultWhenNotPositive(Manager.ScanFeedInRepositioning, kDefaultFeed);
    DefaultWhenNotPositive(Manager.ScanSizeX, kDefaultSize);
    DefaultWhenNotPositive(Manager.ScanSizeY, kDefaultSize);
    DefaultWhenNotPositive(Manager.ScanSizeZ, kDefaultSize);
    // Must follow ApplyScanResolutions, which overwrites both resolutions: an entered 0 is copied
    // there and becomes 500 here.
    DefaultWhenNotPositive(Manager.ScanResolutionX, kDefaultResolution);
    DefaultWhenNotPositive(Manager.ScanResolutionY, kDefaultResolution);
    panel.FileName = ChangeScanFileExt(panel.FileName, QStringLiteral(".stl"));
    Panel = panel;
    return true;
  } catch (const std::exception& e) {
    qCWarning(lcProcess) << "scan panel settings not loaded:" << e.what();
    Manager.Init();
    return false;
  }
}
