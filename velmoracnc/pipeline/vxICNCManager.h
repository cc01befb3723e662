// What the compile pipeline and the managers the CNC manager creates (alarms and warnings manager, project manager,
// positions) ask of the CNC manager.
//
// The machine manager implements this interface in TCNCManager and hands it to the objects it creates. Holders never
// own or free the manager through it: the manager outlives everything it hands the interface to.
//
// The first 28 operations are the interface proper, in their fixed order. The section after them holds what the
// compile pipeline also reads of the one CNC manager (interpolation options, the media folder, the rotation centres
// and travel limits of the axes, the board identity).
//
// Threads: the operations may be called from the main thread and from the project manager's compile-runtime thread;
// the stateful ones (operator request, stop reason, connection state) take the manager's own locks. The axis helpers
// read the settings objects without a lock.
#pragma once

#include <cstdint>

#include <QString>

#include "vxCNCTypes.h"
#include "vxTargetKyronTypes.h"

class TCNCLogManager;
class TCNCSystemInfo;
class TControllerSettings;
class TKyronDataMonitor;
class TNGCParameters;
class TNGCTools;
class TProgramSettings;
class TTargetKyronAccess;

// What the compile pipeline reads of the board's system information (a part of TCNCSystemInfo, whose type belongs to
// the machine layer): whether the board part was read, the board's CPU id and its serial number.
struct TCNCSystemIdentity {
  bool HasData = false;
  int32_t KyronCPUID = 0;
  int32_t SerialNumber = 0;
};

class ICNCManager {
 public:
  // ---- The interface proper, in slot order ----

  // True when one of the positions of an enabled axis lies outside its travel limits; Axes then holds the letters of
  // the axes concerned in the order X, Y, Z, A, B, C, joined by "/". The values are in the unit of the limits.
  virtual bool CheckOutOfWorkingAreaAxes(double X, double Y, double Z, double A, double B, double C, QString& Axes) = 0;
  // Mask of the enabled axes among the bits of CheckMask (bit 0..8 = X, Y, Z, A, B, C, U, V, W).
  virtual int32_t GetAxesEnabledMask(int32_t CheckMask) = 0;
  // Machine position of the axis (0..8) after homing, in millimetres; NaN when the axis is disabled or its homing
  // mode leaves no defined position.
  virtual double GetAxisPostHomingPosition(int32_t AxisIndex) = 0;
  // Bit AxisIndex of CheckMask is set and the axis type board setting of the axis is not 0.
  virtual bool IsAxisEnabled(int32_t AxisIndex, int32_t CheckMask) = 0;
  // Continues a paused job when it may continue; logs the command.
  virtual bool JobContinue() = 0;
  // Stops the job on the board, clears a pending operator request and logs the command.
  virtual bool JobStop() = 0;
  // Only when running as API server (false otherwise): clears the pending operator request.
  virtual bool OperatorRequestClear() = 0;
  // Only when running as API server: stores a copy of the request unless one is pending (then false).
  virtual bool OperatorRequestSet(const TOperatorRequestInfo& RequestInfo) = 0;
  // Only when running as API server: hands the pending request and the client's answer to the project manager.
  virtual bool OperatorResponseSet(const TOperatorResponseInfo& ResponseInfo) = 0;
  // Records why the last program stopped (under the manager's lock).
  virtual void ProgramStopReasonSet(TCNCProgramStopReason Reason) = 0;
  // True without an active G-code editor or with an empty one.
  virtual bool ActiveGCodeEditorEmpty() = 0;
  virtual TCNCLogManager* CNCLogManager() = 0;
  // A copy of the board's system information record.
  virtual TCNCSystemInfo CNCSystemInfo() = 0;
  // The board connection state (under its lock).
  virtual TConnectionState ConnectionState() = 0;
  virtual TControllerSettings* ControllerSettings() = 0;
  // The project manager's head-up display message.
  virtual QString HUDUserMessage() = 0;
  // The machine's folders; each ends with a path delimiter.
  virtual QString MachineCustomizePath() = 0;
  virtual QString MachineMacrosPath() = 0;
  virtual QString MachineMediaPath() = 0;
  virtual QString MachinePath() = 0;
  virtual QString MachineRunPath() = 0;
  virtual QString MachineVmPath() = 0;
  virtual TNGCParameters* NGCParameters() = 0;
  virtual TNGCTools* NGCTools() = 0;
  // A copy of the pending operator request, taken under its lock.
  virtual TOperatorRequestInfo OperatorRequestInfo() = 0;
  virtual TProgramSettings* ProgramSettings() = 0;
  // The board data monitor; may be nullptr.
  virtual TKyronDataMonitor* KyronDataMonitor() = 0;
  virtual TTargetKyronAccess* TargetKyronAccess() = 0;

  // ---- Also read of the one CNC manager by the compile pipeline ----

  // Interpolation sample time in milliseconds and block buffer size (command-line options).
  virtual uint32_t InterpSampleTime() = 0;
  virtual uint32_t InterpBufferSize() = 0;
  // Rotation centre of rotary axis AxisID (4..6 = A..C) for the given board settings, in the settings' unit: a work
  // coordinate system's value or the axis origin settings; 0 for other axes.
  virtual double GetAxisOriginX(int32_t AxisID, const TControllerSettings& Settings) = 0;
  virtual double GetAxisOriginY(int32_t AxisID, const TControllerSettings& Settings) = 0;
  virtual double GetAxisOriginZ(int32_t AxisID, const TControllerSettings& Settings) = 0;
  // Travel limits of axis 'X'..'Z', 'A'..'C' in the unit of the board settings' limits, widened by one axis quantum.
  virtual double GetFixedMinForAxis(char Axis) = 0;
  virtual double GetFixedMaxForAxis(char Axis) = 0;
  // The board identity of CNCSystemInfo, copied under the same lock.
  virtual TCNCSystemIdentity CNCSystemIdentity() = 0;

 protected:
  // Holders never free the manager through the interface.
  ~ICNCManager() = default;
};
