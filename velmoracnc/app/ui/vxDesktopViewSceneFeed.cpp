// The 3D view's positions and tool, answered by the main window whenever the view updates: by the board's state, the
// machine positions with the tool in the spindle, the machine positions with a default tool, or the positions of a
// running 3D scan with its laser beam. Main thread only (the view asks during its own update).
#include "vxDesktopView.h"

#include "vxLogCNCInfoToFile.h"

#include "vxAppUiLog.h"
#include "vxCNCManager.h"
#include "vxControllerSettings.h"
#include "vxExceptionUtils.h"
#include "vxGLSceneFrame.h"
#include "vxKyronDataMonitor.h"
#include "vxNGCParameters.h"
#include "vxNGCTools.h"

namespace {

// The tool drawn when the spindle's tool is unknown, and the length of a library tool without one (millimetres).
constexpr double kDefaultToolDiameter = 1.5;
constexpr double kDefaultToolLength = 30.0;

// A board value in thousandths of the axis unit as millimetres (degrees): exactly value / 1000, counted as the board
// interface does in a fixed-point type of four decimals (value * 10 units of 0.0001).
double BoardValue(int32_t Value) {
  const int64_t tenThousandths = int64_t(Value) * 10;
  return static_cast<double>(tenThousandths) / 10000.0;
}

// How the view's answer is made in each board state.
enum TSceneFeedSource : uint8_t { sfsr_MachineDefaultTool, sfsr_Scan, sfsr_MachineOrScan };

TSceneFeedSource FeedSourceOf(TStateMachine State) {
  switch (State) {
    case smScan3D: return sfsr_Scan;
    case smSimulator:
    case smAlarm:
    case smIdle:
    case smJog:
    case smRun:
    case smPause:
    case smLimit:
    case smSafetyIdle:
    case smSafety:
    case smRetract: return sfsr_MachineOrScan;
    default:
      return sfsr_MachineDefaultTool;  // not connected, starting, homing, measuring, changing, and states unknown
  }
}

void ApplyDefaultTool(TGLSceneToolInfo& ToolInfo) {
  ToolInfo.Info.ToolType = ngctty_Generic;
  ToolInfo.Info.Diameter = kDefaultToolDiameter;
  ToolInfo.Info.OffsetZ = kDefaultToolLength;
  ToolInfo.Visible = true;
}

void ApplyOrigin(const TKyronDataMonitor& Monitor, TGLSceneAxesPositions& Positions) {
  Positions.OX = BoardValue(Monitor.Offset(0));
  Positions.OY = BoardValue(Monitor.Offset(1));
  Positions.OZ = BoardValue(Monitor.Offset(2));
}

void ApplyJoints(const TKyronDataMonitor& Monitor, TGLSceneAxesPositions& Positions) {
  double* const joints[] = {&Positions.X, &Positions.Y, &Positions.Z, &Positions.A, &Positions.B, &Positions.C};
  for (int i = 0; i < 6; ++i) *joints[i] = BoardValue(Monitor.JointPosition(i));
  ApplyOrigin(Monitor, Positions);
  Positions.ToolVisible = true;
}

void ApplyMachinePositions(const TKyronDataMonitor& Monitor, TGLSceneAxesPositions& Positions) {
  ApplyJoints(Monitor, Positions);
  Positions.TX = BoardValue(Monitor.ToolOffsetX());
  Positions.TY = BoardValue(Monitor.ToolOffsetY());
  Positions.TZ = BoardValue(Monitor.ToolOffsetZ());
}

// The tool in the spindle from the tools library; the default tool when there is none or it is not in the library.
void ApplySpindleTool(const TKyronDataMonitor& Monitor, const TNGCTools* Tools, TGLSceneToolInfo& ToolInfo) {
  const int32_t tool = Monitor.ToolIDInUse();
  const int32_t index = tool != 0 && Tools ? Tools->GetToolIndex(tool) : -1;
  if (index < 0) {
    ApplyDefaultTool(ToolInfo);
    return;
  }
  ToolInfo.Info = Tools->GetToolInfo(index);
  if (ToolInfo.Info.OffsetZ == 0) ToolInfo.Info.OffsetZ = kDefaultToolLength;
  ToolInfo.Visible = true;
}

}  // namespace

void TDesktopView::UpdatePositionsAndToolInfo(QObject*, TGLSceneAxesPositions& Positions, TGLSceneToolInfo& ToolInfo) {
  TKyronDataMonitor* monitor = FManager.KyronDataMonitor();
  if (!monitor) return;
  const TNGCTools* tools = FManager.NGCTools();
  IScanControlsFrame* scan = FFrames.Scan3DMainControlsFrame;
  const auto machineWithSpindleTool = [&]() {
    ApplyMachinePositions(*monitor, Positions);
    ApplySpindleTool(*monitor, tools, ToolInfo);
  };
  const auto scanPositions = [&]() {
    ApplyJoints(*monitor, Positions);
    Positions.TX = Positions.TY = Positions.TZ = 0;
    const uint8_t mode = scan ? scan->ScanMode() : 0;
    if (mode <= 1) {
      machineWithSpindleTool();
    } else if (mode <= 3) {
      // The laser heads: the beam, placed by the scan settings' offsets.
      const TControllerSettings* board = FManager.ControllerSettings();
      const auto offset = [board](const char* Name) {
        return board ? BoardValue(board->GetValueByName(QLatin1String(Name))) : 0.0;
      };
      ToolInfo.Mode = sctm_ScanAnalog;
      ToolInfo.LaserBeamHeight = static_cast<float>(BoardValue(scan->LaserBeamHeight()));
      Positions.TX = offset("ScanLaserOffsetX");
      Positions.TY = offset("ScanLaserOffsetY");
      Positions.TZ = offset("ScanLaserOffsetZ");
    }
    ToolInfo.Visible = true;
  };
  try {
    if (TGLSceneFrame* frame = SceneFrame())
      if (const TNGCParameters* parameters = FManager.NGCParameters()) {
        frame->SetModelOriginX(parameters->GetCoordSystem(1));
        frame->SetModelOriginY(parameters->GetCoordSystem(2));
        frame->SetModelOriginZ(parameters->GetCoordSystem(3));
      }
    switch (FeedSourceOf(monitor->StateMachine())) {
      case sfsr_MachineDefaultTool:
        ApplyMachinePositions(*monitor, Positions);
        ApplyDefaultTool(ToolInfo);
        break;
      case sfsr_Scan: scanPositions(); break;
      case sfsr_MachineOrScan:
        if (scan && scan->ScanPhase() != 0)
          scanPositions();
        else
          machineWithSpindleTool();
        break;
    }
  } catch (...) {
    LogCaughtException(lcAppUi, Q_FUNC_INFO);
    Positions.Init();
    ToolInfo.Init();
    ApplyOrigin(*monitor, Positions);
    Positions.ToolVisible = true;
    ApplyDefaultTool(ToolInfo);
  }
  // The position file gets exactly the joints drawn.
  if (FLogCNCInfoToFile)
    FLogCNCInfoToFile->SetJoints(Positions.X, Positions.Y, Positions.Z, Positions.A, Positions.B, Positions.C);
}
