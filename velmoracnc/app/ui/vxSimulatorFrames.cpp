#include "vxSimulatorFrames.h"

#include "vxCNCManager.h"
#include "vxIGCodeEditor.h"
#include "vxKyronDataMonitor.h"
#include "vxModuleInfo.h"
#include "vxProgramSettings.h"
#include "vxSimulatorControlsFrame.h"
#include "vxSimulatorPlotFrame.h"
#include "vxSimulatorPlotView.h"

TSimulatorFramesContext SimulatorFramesContextOf(TCNCManager& Manager) {
  TSimulatorFramesContext c;
  c.Simulator = Manager.ProjectManager();
  c.Program = Manager.ProjectManager();
  c.MachineState = [&Manager]() {
    TKyronDataMonitor* monitor = Manager.KyronDataMonitor();
    return monitor ? monitor->StateMachine() : smDisconnected;
  };
  c.ShowSimulatorPlot = []() { return CmdLine().ShowSimulatorPlot; };
  c.FloatPanelsBorderColor = [&Manager]() {
    const TProgramSettings* s = Manager.ProgramSettings();
    return s ? s->FloatPanelsBorderColor : uint32_t(0xA1684A);
  };
  c.UnitsMode = [&Manager]() {
    const TProgramSettings* s = Manager.ProgramSettings();
    return s ? s->UnitsMode : unmdMM;
  };
  c.ProgramLines = [&Manager]() -> std::optional<QStringList> {
    IGCodeEditor* editor = Manager.ActiveGCodeEditor();
    if (!editor) return std::nullopt;
    QStringList lines = editor->GetText().split(QLatin1Char('\n'));
    for (QString& line : lines)
      if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    return lines;
  };
  c.MachineRunPath = [&Manager]() { return Manager.MachineRunPath(); };
  return c;
}

TSimulatorControlsHost::TSimulatorControlsHost(TCNCManager& Manager, QWidget* Parent)
    : FFrame(new TSimulatorControlsFrame(SimulatorFramesContextOf(Manager), Parent)) {
  FFrame->OnSimulatorOscilloscopeRequest = [this]() {
    if (OnSimulatorOscilloscopeRequest) OnSimulatorOscilloscopeRequest();
  };
}

TSimulatorControlsHost::~TSimulatorControlsHost() { delete FFrame; }

QWidget* TSimulatorControlsHost::Widget() { return FFrame; }
void TSimulatorControlsHost::UpdateObjects() {
  if (FFrame) FFrame->UpdateObjects();
}
void TSimulatorControlsHost::UpdateProperties() {
  if (FFrame) FFrame->UpdateProperties();
}

TSimulatorPlotHost::TSimulatorPlotHost(TCNCManager& Manager, QWidget* Parent)
    : FView(new TSimulatorPlotView(SimulatorFramesContextOf(Manager), Parent)) {}

TSimulatorPlotHost::~TSimulatorPlotHost() { delete FView; }

QWidget* TSimulatorPlotHost::Widget() { return FView; }
void TSimulatorPlotHost::UpdateData() {
  if (FView) FView->Frame()->UpdateData();
}
void TSimulatorPlotHost::SetCursorTrackAt(int64_t DataIndex) {
  if (FView) FView->Frame()->SetCursorTrackAt(DataIndex);
}
