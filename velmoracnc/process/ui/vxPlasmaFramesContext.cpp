#include "vxPlasmaFramesContext.h"

#include "vxCNCManager.h"
#include "vxControllerSettings.h"
#include "vxKyronDataMonitor.h"
#include "vxProgramSettings.h"
#include "vxTimeUtils.h"

TPlasmaFramesContext PlasmaFramesContextOf(TCNCManager& Manager) {
  TPlasmaFramesContext c;
  c.Monitor = [&Manager]() { return Manager.KyronDataMonitor(); };
  c.BoardSetting = [&Manager](const QString& Name) -> std::optional<int32_t> {
    const TControllerSettings* board = Manager.ControllerSettings();
    if (!board) return std::nullopt;
    return static_cast<int32_t>(board->GetValueByName(Name));
  };
  c.Access = [&Manager]() { return Manager.TargetKyronAccess(); };
  c.Program = [&Manager]() -> ICompileStateLink* { return Manager.ProjectManager(); };
  c.FloatPanelsBorderColor = [&Manager]() {
    const TProgramSettings* s = Manager.ProgramSettings();
    return s ? s->FloatPanelsBorderColor : uint32_t(0xA1684A);
  };
  c.UnitsMode = [&Manager]() {
    const TProgramSettings* s = Manager.ProgramSettings();
    return s ? s->UnitsMode : unmdMM;
  };
  c.TickCount = []() { return GetTickCount(); };
  return c;
}
