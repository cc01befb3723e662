// The plasma frames in the main window connected to the board emulator with a plasma tool in the spindle: the overlay
// by the window's rule, the "Plasma Plot" page while the emulator cuts, the controls panel (as the floating panel its
// View action will show) with a trim written from its plus button, the settings notice and the disconnected panel;
// saved as pictures to be checked by eye on a real display server (run under Xvfb with the xcb platform). Exits with 1
// when the overlay does not show, the plot records nothing or the trim does not reach the board.
// Usage: app_ui_plasma_screenshot <folder>   (the emulator from VX_BOARDEMU)
#include "ScreenshotMachine.h"
#include "Screenshot.h"
#include "vxCNCManagerInstance.h"
#include "vxConnectionManager.h"
#include "vxControllerSettings.h"
#include "vxDesktopView.h"
#include "vxImageRepositories.h"
#include "vxNGCTools.h"
#include "vxPlasmaControlsFrame.h"
#include "vxPlasmaPlotFrame.h"

#include <QAction>
#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineSeries>

#include <cstdio>

namespace {

void Pump(int Ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < Ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

constexpr int kPlasmaTool = 5;

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  mmtest::ScreenshotMachine machine;
  machine.EmulatorArgs = {"--homed"};
  const int code = machine.Start(argc, argv, [](TCNCManager& m) {
    TControllerSettings& s = *m.ControllerSettings();
    for (const char* name : {"XAxisType", "YAxisType", "ZAxisType"}) s.SetValueByName(name, 1);
    for (const auto& [name, value] : {std::pair{"PTorchEnabled", 1},
                                      {"PTorchHeightControlMode", 2},
                                      {"PTorchVoltageAnalogInputNum", 1},
                                      {"PTorchMaxVoltage", 2000},
                                      {"PTorchHeightControlVoltageBandwidthA", 40},
                                      {"ZMinLimit", -100000},
                                      {"ZMaxLimit", 10000}})
      s.SetValueByName(name, value);
  });
  if (code != 0) return code;
  const mmtest::ScopedCommandLine line({"/user_data_path=" + machine.Env.Dir.path(), "/machine=Mill-3X"});
  TCNCManager& m = *machine.Env.Manager;
  const TScopedCNCManager installed(m);
  const QString& folder = machine.Folder;
  TImageRepositoriesScope repositories;
  const int32_t tool = m.NGCTools()->Add();
  m.NGCTools()->SetToolID(tool, kPlasmaTool);
  m.NGCTools()->SetSlotID(tool, 1);
  m.NGCTools()->SetDiameter(tool, 1.5);
  m.NGCTools()->SetToolType(tool, ngctty_Plasma);
  machine.Emu.Control({{"cmd", "machine"}, {"tool_id", kPlasmaTool}, {"tool_type", 6}});

  TDesktopView view(m, DefaultDesktopComponents());
  view.setWindowState(Qt::WindowNoState);
  view.resize(TDesktopView::BoundedMinimumSize(view.screen()));
  view.move(0, 0);
  view.show();
  Pump(1500);
  QWidget* overlay = view.findChild<QWidget*>(QStringLiteral("PlasmaInfoFrame"));
  if (!overlay || !overlay->isVisible()) {
    std::fprintf(stderr, "the plasma overlay does not show with the plasma tool in the spindle\n");
    return 1;
  }
  // A cut on the emulator: the spindle-on with the plasma tool lights the torch and runs the THC phases.
  QJsonArray commands{QJsonArray{"SET_FEED_RATE", 300}, QJsonArray{"START_SPINDLE_CLOCKWISE"}};
  for (int i = 1; i <= 6; ++i)
    commands.append(QJsonArray{"STRAIGHT_FEED", i % 2 ? 60 : 0, 10.0 * i, i % 3 == 0 ? -2 : 0, 0, 0, 0});
  commands.append(QJsonArray{"STOP_SPINDLE_TURNING"});
  commands.append(QJsonArray{"PROGRAM_END"});
  machine.Emu.Control({{"cmd", "plasma"}, {"model", QJsonObject{{"noise", 25}, {"piercing_delay", 800}}}});
  const QJsonObject run = machine.Emu.Control({{"cmd", "job"}, {"op", "run"}, {"commands", commands}});
  if (!run.value("ok").toBool()) {
    std::fprintf(stderr, "the emulator did not run the cut: %s\n", qPrintable(run.value("error").toString()));
    return 1;
  }
  Pump(2500);
  SaveWidgetPicture(view, folder + "/plasma-mainwindow-overlay.png");
  view.SetCenterAreaMode(camdPlasmaPlot);
  Pump(4000);
  SaveWidgetPicture(*overlay, folder + "/plasma-overlay.png", 2);
  auto* plot = view.findChild<TPlasmaPlotFrame*>(QStringLiteral("PlasmaPlotFrame"));
  if (!plot || !plot->isVisible() || plot->Samples().empty()) {
    std::fprintf(stderr, "the plasma plot page records nothing while the emulator cuts\n");
    return 1;
  }
  std::printf("plot: %zu samples over %u ms\n", plot->Samples().size(), plot->PreviousXTime());
  SaveWidgetPicture(*plot, folder + "/plasma-plot-cutting.png");

  // The controls panel as its View action will show it, and a trim from its plus button.
  auto* controls = view.findChild<TPlasmaControlsFrame*>(QStringLiteral("PlasmaControlsFrame"));
  if (!controls) {
    std::fprintf(stderr, "the window has no plasma controls panel\n");
    return 1;
  }
  controls->adjustSize();
  controls->show();
  controls->raise();
  Pump(500);
  const QJsonObject before = machine.Emu.Control({{"cmd", "records"}, {"kind", "none"}});
  controls->TrimAction(pltr_Voltage, true)->trigger();
  Pump(800);
  bool reached = false;
  const QJsonObject writes =
      machine.Emu.Control({{"cmd", "records"}, {"kind", "write"}, {"since", before.value("last_seq").toInteger()}});
  for (const QJsonValue& r : writes.value("records").toArray())
    if (r.toObject().value("symbol").toString() == QLatin1String("INTFMON.THCVoltageProgrammedOffset"))
      reached = r.toObject().value("values").toArray().at(0).toInteger() == 10;
  if (!reached) {
    std::fprintf(stderr, "the trim did not reach the board\n");
    return 1;
  }
  SaveWidgetPicture(*controls, folder + "/plasma-controls-connected.png", 2);
  SaveWidgetPicture(view, folder + "/plasma-mainwindow.png");

  // Settings that are not complete: the page's notice.
  m.ControllerSettings()->SetValueByName("PTorchVoltageAnalogInputNum", 0);
  plot->UpdateConfiguration();
  Pump(300);
  SaveWidgetPicture(*plot, folder + "/plasma-plot-notice.png");

  // No board: the panel's disconnected look.
  m.ConnectionManager()->Disconnect();
  Pump(800);
  SaveWidgetPicture(*controls, folder + "/plasma-controls-disconnected.png", 2);
  m.DetachActivities(false);
  return 0;
}
