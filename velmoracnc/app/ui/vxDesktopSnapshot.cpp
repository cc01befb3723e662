#include "vxDesktopSnapshot.h"

#include "vxCNCManager.h"
#include "vxKyronDataMonitor.h"

TDesktopSnapshot TakeManagerSnapshot(TCNCManager& Manager) {
  TDesktopSnapshot s;
  s.Settings = Manager.ProgramSettings();
  s.Board = Manager.ControllerSettings();
  s.Monitor = Manager.KyronDataMonitor();
  s.Connection = Manager.ConnectionState();
  s.Connected = s.Connection == cncs_Connected;
  s.State = s.Monitor ? s.Monitor->StateMachine() : smDisconnected;
  s.UserMode = Manager.UserControlMode();
  s.Features = Manager.AvailableFeatures();
  s.Compiling = Manager.InCompiling();
  return s;
}
