// The simulator's panel and oscilloscope window as the main window hosts them, over the CNC manager's project manager
// (its simulator and compiled-program roles), the board interface monitor's machine state, the command line and the
// program settings.
#pragma once

#include "vxDesktopComponents.h"
#include "vxSimulatorControlsFrame.h"
#include "vxSimulatorFramesContext.h"
#include "vxSimulatorPlotView.h"

#include <QPointer>

class IMachineProgramLink;
class IMachineSettingsLink;
class IMachineStateLink;

// What the simulator's windows use of the window's CNC manager.
TSimulatorFramesContext SimulatorFramesContextOf(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings,
                                                 IMachineProgramLink& MachineProgram);

// The floating panel; the panel widget is a child of the window's scene panel and is deleted with this host.
class TSimulatorControlsHost final : public ISimulatorControlsFrame {
 public:
  TSimulatorControlsHost(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings,
                         IMachineProgramLink& MachineProgram, QWidget* Parent);
  ~TSimulatorControlsHost() override;
  QWidget* Widget() override;
  void UpdateObjects() override;
  void UpdateProperties() override;
  TSimulatorControlsFrame* Frame() const { return FFrame; }

 private:
  QPointer<TSimulatorControlsFrame> FFrame;
};

// The oscilloscope's tool window, owned by the main window's frame holder.
class TSimulatorPlotHost final : public ISimulatorPlotView {
 public:
  TSimulatorPlotHost(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings,
                     IMachineProgramLink& MachineProgram, QWidget* Parent);
  ~TSimulatorPlotHost() override;
  QWidget* Widget() override;
  void UpdateData() override;
  void SetCursorTrackAt(int64_t DataIndex) override;
  TSimulatorPlotView* View() const { return FView; }

 private:
  QPointer<TSimulatorPlotView> FView;
};
