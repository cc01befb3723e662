// Shows the tools windows on a machine connected to the board emulator and saves a picture of each: the Tools
// Library window (also once for each tool-type panel with a drawing), both tabs of the ATC management window and the
// Define Tool In Spindle dialog, for a person to check by eye on a real display server. It also prints the ATC
// window's frame margin for the screen's height.
// Usage (VX_BOARDEMU names the emulator): toolsui_windows_screenshot <folder>
#include "EmulatorProcess.h"
#include "MachineTestSupport.h"
#include "Screenshot.h"
#include "vxATCManagementFrame.h"
#include "vxATCManagementView.h"
#include "vxConnectionManager.h"
#include "vxControllerSettings.h"
#include "vxDefineToolInSpindleView.h"
#include "vxKyronDataMonitor.h"
#include "vxNGCParameters.h"
#include "vxNGCSystemParameters.h"
#include "vxNGCTools.h"
#include "vxProgramSettings.h"
#include "vxToolsLibraryFrame.h"
#include "vxToolsLibraryView.h"
#include "vxToolsSetupFrame.h"

#include <QApplication>
#include <QJsonObject>
#include <QPushButton>
#include <QScreen>

#include <cstdio>
#include <utility>

namespace {

TKyronDataMonitor* gMonitor = nullptr;

// Serves events for a while with the board's data refreshed, as the program's own refresh does.
void Settle(int Ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < Ms) {
    if (gMonitor) {
      gMonitor->UpdateBlockA(0);
      gMonitor->UpdateBlockB();
      gMonitor->UpdateBlockC();
    }
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  EmulatorProcess emu;
  if (!emu.Start({"--homed"})) {
    std::fprintf(stderr, "the board emulator does not start: %s\n", qPrintable(emu.Error()));
    return 1;
  }
  mmtest::MachineEnv env;
  if (env.Start() != csur_Ok) return 1;
  TCNCManager& m = *env.Manager;
  m.ProgramSettings()->ResourceIP = emu.ResourceIP();
  m.ProgramSettings()->EnableOverwriteCNCBoardSettingsAtConnection = true;
  for (const char* name : {"XAxisType", "YAxisType", "ZAxisType"})
    m.ControllerSettings()->SetValueByName(QString(name), 1);
  m.ControllerSettings()->SetValueByName(QStringLiteral("ToolChangeType"), 1);
  m.ControllerSettings()->SetValueByName(QStringLiteral("EnableSlotID"), 1);
  if (!m.ConnectionManager()->Connect(false, false, true, false)) return 1;
  gMonitor = m.KyronDataMonitor();
  m.NGCParameters()->SetValue(nspATCMSlots, 10);
  TNGCTools& tools = *m.NGCTools();
  tools.Clear();
  struct Tool {
    int id, slot;
    TNGCToolType type;
    double diameter, length;
    const char* description;
  } const list[] = {{1, 1, ngctty_FlatEndMill, 6, 42.5, "Flat end mill 6 mm"},
                    {2, 2, ngctty_BallNoseEndMill, 4, 38, "Ball nose 4 mm"},
                    {5, 3, ngctty_Drill, 8.5, 61.25, "Drill 8.5"},
                    {7, 5, ngctty_Probe, 2, 80, "Touch probe"},
                    {9, 6, ngctty_Saw, 100, 30, "Saw blade"},
                    {11, 7, ngctty_Plasma, 1.2, 95, "Plasma torch"},
                    {0, 0, ngctty_Generic, 0, 0, "disabled"}};
  for (const Tool& t : list) {
    const int32_t i = tools.Add();
    tools.SetToolID(i, t.id);
    tools.SetSlotID(i, t.slot);
    tools.SetToolType(i, t.type);
    tools.SetDiameter(i, t.diameter);
    tools.SetOffsetZ(i, t.length);
    tools.SetDescription(i, QLatin1String(t.description));
  }
  tools.SetToolParam(2, 51, 118);
  emu.Control(QJsonObject{{"cmd", "machine"}, {"tool_id", 5}, {"slot_id", 3}, {"spindle_status", 2}});
  Settle(800);

  bool saved = true;
  {
    TToolsLibraryView view(m, m);
    view.show();
    view.Frame().SelectTool(2);
    Settle(400);
    saved = SaveScreenPicture(folder + "/tools_library.png") && saved;
    // Each panel with a drawing of its tool.
    const std::pair<int32_t, const char*> panels[] = {
        {0, "flat_end_mill"}, {1, "ball_nose_end_mill"}, {2, "drill"}, {3, "probe"}, {5, "plasma"}};
    for (const auto& [index, name] : panels) {
      view.Frame().SelectTool(index);
      Settle(300);
      saved = SaveScreenPicture(folder + "/tools_library_" + name + ".png") && saved;
    }
  }
  {
    TATCManagementView view(m, m, m, m);
    view.show();
    view.Frame().SetupPage().ToggleSlotCheck(5);
    Settle(600);
    std::printf("ATC frame margin %d on a screen %d pixels high\n", view.FrameMargin(),
                view.screen()->geometry().height());
    saved = SaveScreenPicture(folder + "/atc_tools_setup.png") && saved;
    view.Frame().SetActivePage(TATCManagementFrame::pgToolsLibrary);
    view.Frame().LibraryPage().SelectTool(3);
    Settle(400);
    saved = SaveScreenPicture(folder + "/atc_tools_library.png") && saved;
    view.OKButton()->click();
  }
  {
    TDefineToolInSpindleView view(m, m, m);
    view.SetEnableG43Compensation(true);
    view.show();
    Settle(400);
    saved = SaveScreenPicture(folder + "/define_tool_in_spindle.png") && saved;
  }
  env.Stop();
  emu.Stop();
  return saved ? 0 : 1;
}
