// The plasma overlay, torch signal plot and plasma controls as the main window hosts them, over the CNC manager's
// board interface monitor, board settings, board access, project manager and program settings.
#pragma once

#include "vxDesktopComponents.h"
#include "vxPlasmaFramesContext.h"

#include <QPointer>

class IMachineProgramLink;
class IMachineSettingsLink;
class IMachineStateLink;
class TPlasmaControlsFrame;
class TPlasmaInfoFrame;
class TPlasmaPlotFrame;

// A frame of the process windows behind the window's interface; the widget is a child of the window's panel and is
// deleted with this host.
template <class TFrame>
class TPlasmaFrameHost final : public IDesktopFrame {
 public:
  TPlasmaFrameHost(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings,
                   IMachineProgramLink& MachineProgram, QWidget* Parent);
  ~TPlasmaFrameHost() override { delete FFrame; }
  QWidget* Widget() override { return FFrame; }
  void UpdateObjects() override;
  void UpdateProperties() override;
  void UpdateConfiguration() override;
  TFrame* Frame() const { return FFrame; }

 private:
  QPointer<TFrame> FFrame;
};

using TPlasmaInfoHost = TPlasmaFrameHost<TPlasmaInfoFrame>;
using TPlasmaPlotHost = TPlasmaFrameHost<TPlasmaPlotFrame>;
using TPlasmaControlsHost = TPlasmaFrameHost<TPlasmaControlsFrame>;
