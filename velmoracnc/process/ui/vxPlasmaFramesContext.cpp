/*
 * Builds a set of callables over three machine role references, so that the frames ask for the
 * monitor, settings, access and program afresh at each call and keep no pointers to them. The
 * lambdas hold the roles by reference, so these must outlive the returned context and its copies.
 */
#include "vxPlasmaFramesContext.h"

#include "vxCNCManagerRoles.h"
#include "vxProjectManagerRoles.h"
#include "vxControllerSettings.h"
#include "vxKyronDataMonitor.h"
#include "vxProgramSettings.h"
#include "vxTimeUtils.h"

TPlasmaFramesContext PlasmaFramesContextOf(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings,
                                           IMachineProgramLink& MachineProgram) {
  TPlasmaFramesContext c;
  c.Monitor = [&MachineState]() { return MachineState.KyronDataMonitor(); };
  c.BoardSetting = [&MachineSettings](const QString& Name) -> std::optional<int32_t> {
    const TControllerSettings* board = MachineSettings.ControllerSettings();
    if (!board) return std::nullopt;
    return static_cast<int32_t>(board->GetValueByName(Name));
  };
  c.Access = [&MachineState]() { return MachineState.TargetKyronAccess(); };
  c.Program = [&MachineProgram]() -> ICompileStateLink* { return MachineProgram.ProjectManager(); };
  c.FloatPanelsBorderColor = [&MachineSettings]() {
    const TProgramSettings* s = MachineSettings.ProgramSettings();
    // Without program settings the fallback 0xA1684A is used, which in 0x00BBGGRR order is red
    // 0x4A, green 0x68, blue 0xA1.
    return s ? s->FloatPanelsBorderColor : uint32_t(0xA1684A);
  };
  c.UnitsMode = [&MachineSettings]() {
    const TProgramSettings* s = MachineSettings.ProgramSettings();
    return s ? s->UnitsMode : unmdMM;
  };
  c.TickCount = []() { return GetTickCount(); };
  return c;
}
