/*
 * Connects the simulator's panel and oscilloscope to the application through a context of
 * callbacks. One function fills that context from the machine, settings and program links; each
 * host builds its widget over a context of its own and passes the main window's calls on to it.
 * The callbacks fetch their value anew at each call, so a changed machine state, setting or
 * program is seen without rebuilding the widgets.
 */
#include "vxSimulatorFrames.h"

#include "vxCNCManagerRoles.h"
#include "vxProjectManagerRoles.h"
#include "vxIGCodeEditor.h"
#include "vxKyronDataMonitor.h"
#include "vxModuleInfo.h"
#include "vxProgramSettings.h"
#include "vxSimulatorControlsFrame.h"
#include "vxSimulatorPlotFrame.h"
#include "vxSimulatorPlotView.h"

// The callbacks hold references to the links, so the links must outlive the context and the widget
// that uses it. While the monitor or the settings are absent, the callbacks fall back to
// smDisconnected, a fixed border colour and unmdMM.
TSimulatorFramesContext SimulatorFramesContextOf(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings,
                                                 IMachineProgramLink& MachineProgram) {
  TSimulatorFramesContext c;
  c.Simulator = MachineProgram.ProjectManager();
  c.Program = MachineProgram.ProjectManager();
  c.MachineState = [&MachineState]() {
    TKyronDataMonitor* monitor = MachineState.KyronDataMonitor();
    return monitor ? monitor->StateMachine() : smDisconnected;
  };
  c.ShowSimulatorPlot = []() { return CmdLine().ShowSimulatorPlot; };
  c.FloatPanelsBorderColor = [&MachineSettings]() {
    const TProgramSettings* s = MachineSettings.ProgramSettings();
    return s ? s->FloatPanelsBorderColor : uint32_t(0xA1684A);
  };
  c.UnitsMode = [&MachineSettings]() {
    const TProgramSettings* s = MachineSettings.ProgramSettings();
    return s ? s->UnitsMode : unmdMM;
  };
  c.ProgramLines = [&MachineProgram]() -> std::optional<QStringList> {
    // No editor gives nullopt, which differs from an empty program: splitting an empty text yields
    // a list with one empty line.
    IGCodeEditor* editor = MachineProgram.ActiveGCodeEditor();
    if (!editor) return std::nullopt;
    QStringList lines = editor->GetText().split(QLatin1Char('\n'));
    for (QString& line : lines)
      if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    return lines;
  };
  c.MachineRunPath = [&MachineSettings]() { return MachineSettings.MachineRunPath(); };
  return c;
}

TSimulatorControlsHost::TSimulatorControlsHost(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings,
                                               IMachineProgramLink& MachineProgram, QWidget* Parent)
    : FFrame(new TSimulatorControlsFrame(SimulatorFramesContextOf(MachineState, MachineSettings, MachineProgram),
                                         Parent)) {
  FFrame->OnSimulatorOscilloscopeRequest = [this]() {
    if (OnSimulatorOscilloscopeRequest) OnSimulatorOscilloscopeRequest();
  };
}

// The widget's parent may have deleted it already; the QPointer is then null and the delete does
// nothing.
TSimulatorControlsHost::~TSimulatorControlsHost() { delete FFrame; }

QWidget* TSimulatorControlsHost::Widget() { return FFrame; }
void TSimulatorControlsHost::UpdateObjects() {
  if (FFrame) FFrame->UpdateObjects();
}
void TSimulatorControlsHost::UpdateProperties() {
  if (FFrame) FFrame->UpdateProperties();
}

TSimulatorPlotHost::TSimulatorPlotHost(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings,
                                       IMachineProgramLink& MachineProgram, QWidget* Parent)
    : FView(new TSimulatorPlotView(SimulatorFramesContextOf(MachineState, MachineSettings, MachineProgram), Parent)) {}

TSimulatorPlotHost::~TSimulatorPlotHost() { delete FView; }

QWidget* TSimulatorPlotHost::Widget() { return FView; }
void TSimulatorPlotHost::UpdateData() {
  if (FView) FView->Frame()->UpdateData();
}
void TSimulatorPlotHost::SetCursorTrackAt(int64_t DataIndex) {
  if (FView) FView->Frame()->SetCursorTrackAt(DataIndex);
}
