// What the board link asks of the machine manager that owns it: its view of the
// connection state, the one board access facade, the axis configuration, the settings
// and parameters the monitor falls back on while the board is away, and the simulation
// playback that shadows an idle board.
//
// The machine manager implements this interface and installs itself with
// SetKyronMachineHost at start-up (and removes itself before it is destroyed). Without a
// host the board link behaves as with a disconnected machine: no facade, no axis
// enabled, no simulation.
#pragma once

#include <cstdint>

#include <QString>

#include "vxKyronDataMonitorTypes.h"
#include "vxTargetKyronTypes.h"

class TTargetKyronAccess;

class IKyronMachineHost {
 public:
  virtual ~IKyronMachineHost() = default;

  // The board connection state as the manager recorded it from the board object's
  // connection-state event (read under the manager's own lock).
  virtual TConnectionState ConnectionState() { return cncs_Disconnected; }
  // The one board access facade; it lives as long as the manager.
  virtual TTargetKyronAccess* TargetKyronAccess() { return nullptr; }
  // Bit AxisIndex (0..5 = X..C) of CheckMask is set and the axis type setting is not 0.
  virtual bool IsAxisEnabled(int32_t /*AxisIndex*/, int32_t /*CheckMask*/) { return false; }

  // Board settings: an item's value by name (0 for an unknown name) and the number of
  // auxiliary outputs.
  virtual int32_t ControllerSettingsValueByName(const QString& /*Name*/) { return 0; }
  virtual int32_t AUXParametersCount() { return 0; }

  // Program settings: the machine position shown for axis 0..5 while disconnected
  // (millimetres or degrees).
  virtual double MAPDAxis(int32_t /*AxisIndex*/) { return 0.0; }

  // Numbered G-code parameters: the parameter that holds axis AxisNumber (1..6) of the
  // active work coordinate system (raises for an axis or a system out of range), and a
  // parameter's value.
  virtual int32_t GetCoordSystemIndex(int32_t /*AxisNumber*/) { return 0; }
  virtual double GetNGCParameterValue(int32_t /*Number*/) { return 0.0; }

  // Simulation playback of the current project.
  virtual TCNCSimulatorState SimulatorState() { return csst_Idle; }
  virtual TCNCSimulatorAxesInfo SimulatorAxesInfo() { return {}; }
  // Stops the playback; always called on the main thread.
  virtual void SimulatorProgramStop() {}
};

// The installed host, or nullptr.
IKyronMachineHost* KyronMachineHost();
// Installs the host (nullptr removes it). The host must outlive its installation.
void SetKyronMachineHost(IKyronMachineHost* Host);
// The installed host, or one that answers as a disconnected machine without a facade.
IKyronMachineHost& KyronMachineHostOrNone();

// Installs a host for the length of a scope and restores the previous one.
class TScopedKyronMachineHost {
 public:
  explicit TScopedKyronMachineHost(IKyronMachineHost& Host) : FPrevious(KyronMachineHost()) {
    SetKyronMachineHost(&Host);
  }
  ~TScopedKyronMachineHost() { SetKyronMachineHost(FPrevious); }
  TScopedKyronMachineHost(const TScopedKyronMachineHost&) = delete;
  TScopedKyronMachineHost& operator=(const TScopedKyronMachineHost&) = delete;

 private:
  IKyronMachineHost* FPrevious;
};
