/*
 * Fills the manager's part of the snapshot, deriving the flags from values already copied into it;
 * the settings, board and monitor stay pointers to the manager's objects, not copies.
 */
#include "vxDesktopSnapshot.h"

#include "vxAxisLetters.h"
#include "vxCNCManager.h"
#include "vxControllerSettings.h"
#include "vxHTMLStaticText.h"
#include "vxKyronDataMonitor.h"
#include "vxMachineFrameUtils.h"
#include "vxTimeUtils.h"

TDesktopSnapshot TakeManagerSnapshot(TCNCManager& Manager) {
  TDesktopSnapshot s;
  s.Settings = Manager.ProgramSettings();
  s.Board = Manager.ControllerSettings();
  s.Monitor = Manager.KyronDataMonitor();
  s.Connection = Manager.ConnectionState();
  s.Connected = s.Connection == cncs_Connected;
  s.BlockAValid = s.Connected && s.Monitor && IsValidValueState(s.Monitor->ValueStateBlockA());
  s.State = s.Monitor ? s.Monitor->StateMachine() : smDisconnected;
  s.UserMode = Manager.UserControlMode();
  s.MachineMode = s.UserMode == ucmdMachine;
  s.BlinkFirstHalf = BlinkFirstHalf(GetTickCount64());
  // Without board settings every axis stays disabled and the mask stays 0.
  if (s.Board)
    for (int a = 0; a < 6; ++a) {
      const int32_t type = s.Board->GetValueByName(AxisTypeSettingName(a));
      s.AxisEnabled[size_t(a)] = AxisShownInPositions(a, type);
      // Bit a stands for axis a: with only axes 0 and 2 shown, the mask is 1 + 4 = 5.
      if (s.AxisEnabled[size_t(a)]) s.AxesMask |= 1 << a;
    }
  s.Features = Manager.AvailableFeatures();
  s.Compiling = Manager.InCompiling();
  return s;
}
