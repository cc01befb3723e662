// The simulator's panel and oscilloscope in the main window connected to the board emulator, with the sample program
// analysed: the panel idle, playing and with its message, and the oscilloscope opened from the panel's button with its
// data cursor following the playback, its value panel and its legend; saved as pictures to be checked by eye on a
// real display server (run under Xvfb with the xcb platform). Exits with 1 when the oscilloscope does not open or its
// cursor does not follow the playback.
// Usage: app_ui_simulator_screenshot <folder>   (the emulator from VX_BOARDEMU)
#include "ScreenshotMachine.h"
#include "Screenshot.h"
#include "vxCNCManagerInstance.h"
#include "vxControllerSettings.h"
#include "vxDesktopView.h"
#include "vxImageRepositories.h"
#include "vxNGCTools.h"
#include "vxProjectManagerRoles.h"
#include "vxSimulatorControlsFrame.h"
#include "vxSimulatorPlotFrame.h"
#include "vxSimulatorPlotView.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QScreen>
#include <QToolButton>
#include <QValueAxis>

#include <cstdio>

namespace {

void Pump(int Ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < Ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

TSimulatorPlotView* PlotView() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* view = dynamic_cast<TSimulatorPlotView*>(w)) return view;
  return nullptr;
}

void SaveWindowPicture(QWidget& W, const QString& Path) {
  const QRect r = W.frameGeometry();
  SavePicture(QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()), Path);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  mmtest::ScreenshotMachine machine;
  const int code = machine.Start(argc, argv, [](TCNCManager& m) {
    for (const char* name : {"XAxisType", "YAxisType", "ZAxisType"}) m.ControllerSettings()->SetValueByName(name, 1);
  });
  if (code != 0) return code;
  // The oscilloscope is offered with the switch "/show_simulator_plot".
  const mmtest::ScopedCommandLine line({"/user_data_path=" + machine.Env.Dir.path(), "/machine=Mill-3X", "/ssp"});
  TCNCManager& m = *machine.Env.Manager;
  const TScopedCNCManager installed(m);
  const QString& folder = machine.Folder;
  TImageRepositoriesScope repositories;

  TDesktopView view(m, DefaultDesktopComponents());
  view.setWindowState(Qt::WindowNoState);
  view.resize(TDesktopView::BoundedMinimumSize(view.screen()));
  view.move(0, 0);
  view.show();
  QFile macro(m.MachineMacrosPath() + QStringLiteral("tool_change.ngc"));
  if (!macro.exists() && macro.open(QIODevice::WriteOnly)) macro.write("M99\n");
  macro.close();
  const int32_t tool = m.NGCTools()->Add();
  m.NGCTools()->SetToolID(tool, 1);
  m.NGCTools()->SetSlotID(tool, 1);
  m.NGCTools()->SetDiameter(tool, 6);
  m.NGCTools()->SetToolType(tool, ngctty_FlatEndMill);
  m.ProjectManager()->CoreCompileRuntimeResume();
  while (m.ProjectManager()->CompileRuntimeState() == crtsInit) Pump(10);
  m.ProjectManager()->Load(QStringLiteral(VX_EXAMPLES_DIR "/sample.ngc"));
  if (!m.ProjectManager()->CompileProgramForAnalysis(tpmd_ModelTool)) {
    std::fprintf(stderr, "the sample program was not analysed\n");
    return 1;
  }
  // The panel as its View action will show it.
  auto* panel =
      dynamic_cast<TSimulatorControlsFrame*>(view.findChild<QWidget*>(QStringLiteral("SimulatorControlsFrame")));
  if (!panel) {
    std::fprintf(stderr, "the window has no simulator panel\n");
    return 1;
  }
  panel->show();
  panel->raise();
  Pump(800);
  SaveWidgetPicture(*panel, folder + "/simulator-panel-idle.png", 2);

  panel->CommandButton(sicm_Start)->click();
  Pump(1500);
  SaveWidgetPicture(*panel, folder + "/simulator-panel-playing.png", 2);
  SaveWidgetPicture(view, folder + "/simulator-mainwindow.png");

  panel->CommandButton(sicm_Oscilloscope)->click();
  Pump(500);
  TSimulatorPlotView* plot = PlotView();
  if (!plot || !plot->isVisible()) {
    std::fprintf(stderr, "the oscilloscope did not open from the panel\n");
    return 1;
  }
  TSimulatorPlotFrame* frame = plot->Frame();
  qobject_cast<QCheckBox*>(frame->Control(QStringLiteral("DataCursorVisible")))->click();
  qobject_cast<QCheckBox*>(frame->Control(QStringLiteral("ChannelsLegendVisible")))->click();
  qobject_cast<QCheckBox*>(frame->Control(QStringLiteral("ChangeLineVisible")))->click();
  qobject_cast<QCheckBox*>(frame->Control(QStringLiteral("TargetFeedVisible")))->click();
  // A view of two seconds that the cursor carries along.
  frame->XAxis()->setRange(0, 2000);
  frame->SetDataScalingMode(dsm_ScaleY);
  const double before = frame->XAxis()->min();
  Pump(1500);
  const double after = frame->XAxis()->min();
  std::printf("oscilloscope: %lld samples, view from %.0f ms to %.0f ms while playing\n",
              static_cast<long long>(frame->Data().Count()), before, after);
  if (!(after > before)) {
    std::fprintf(stderr, "the oscilloscope's cursor did not follow the playback\n");
    return 1;
  }
  // Paused, so that the screen shows the state read.
  panel->CommandButton(sicm_Pause)->click();
  Pump(500);
  SaveWindowPicture(*plot, folder + "/simulator-oscilloscope.png");
  SaveWidgetPicture(*panel, folder + "/simulator-panel-paused.png", 2);
  SaveScreenPicture(folder + "/simulator-screen.png", QStringLiteral("the window with the panel and the oscilloscope"));

  // The simulator switched off: the panel's message in place of its time line and speed.
  panel->CommandButton(sicm_Stop)->click();
  m.ProjectManager()->SetSimulatorDisabledByOption(true);
  panel->UpdateObjects();
  Pump(500);
  SaveWidgetPicture(*panel, folder + "/simulator-panel-disabled.png", 2);
  m.DetachActivities(false);
  return 0;
}
