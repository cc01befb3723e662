// Shows the splash, then the main window connected to the board emulator with a spindle running, coolant on, a
// warning and a tool in the spindle, the example machine's model in the 3D view with the sample program's tool path,
// and saves pictures of the splash, the window, its status bar and the whole screen:
// the look of the windowed program checked by eye on a real display server (run under Xvfb with the xcb platform).
// Usage: app_ui_screenshot <folder>   (the emulator from VX_BOARDEMU)
#include "EmulatorProcess.h"
#include "MachineTestSupport.h"
#include "ScreenshotMachine.h"
#include "Screenshot.h"
#include "vxApplicationStartUp.h"
#include "vxCompileMessageMarkup.h"
#include "vxCNCManagerInstance.h"
#include "vxConnectionManager.h"
#include "vxControllerSettings.h"
#include "vxDesktopView.h"
#include "vxMRUManager.h"
#include "vxProgramSettings.h"

#include <QMenu>
#include "vxFeedListView.h"
#include "vxGCodeEditor.h"
#include "vxImageRepositories.h"
#include "vxNGCTools.h"
#include "vxProgramSettings.h"
#include "vxProjectManagerRoles.h"
#include "vxSplashView.h"
#include "vxHTMLStaticText.h"
#include "vxStatusBarFrame.h"
#include "vxTimeUtils.h"
#include "vxVelmoraCNCCompilerErrors.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QTableWidget>
#include <QTimer>

#include <cstdio>

namespace {

void Pump(int Ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < Ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

bool Monitor(EmulatorProcess& Emu, int Word, uint32_t Mask, uint32_t Value) {
  // Block A words are 1..49 of the control channel's monitor.
  return Emu
      .Control(QJsonObject{{"cmd", "monitor"},
                           {"index", 1 + Word},
                           {"mask", static_cast<qint64>(Mask)},
                           {"value", static_cast<qint64>(Value)}})
      .value("ok")
      .toBool();
}

// An update manager that has found a newer version.
class TUpdateFound : public IUpdateManagerLink {
 public:
  bool HasUpdate() override { return true; }
  void StartTimedCheck(int32_t) override {}
  bool Enabled() override { return true; }
  void CheckForUpdate(bool) override {}
};

// Waits for the first half of the blink cycle, so that blinking texts and pictures are on the picture.
void WaitForBlinkFirstHalf(TDesktopView& View) {
  while (!BlinkFirstHalf(GetTickCount64()) || GetTickCount64() % kBlinkCycleMs > 200) Pump(5);
  View.UpdateView();
  View.StatusBarFrame()->UpdateTimerTimer();
  QApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  mmtest::ScreenshotMachine machine;
  const int code = machine.Start(argc, argv, [](TCNCManager& m) {
    for (const char* name : {"XAxisType", "YAxisType", "ZAxisType"}) m.ControllerSettings()->SetValueByName(name, 1);
  });
  if (code != 0) return code;
  TCNCManager& m = *machine.Env.Manager;
  // The program's CNC manager, as the program installs it (tool colours of the paths and of the feed list).
  const TScopedCNCManager installed(m);
  EmulatorProcess& emu = machine.Emu;
  const QString& folder = machine.Folder;
  // The example machine's model, where the window loads it from.
  const QDir examples(QStringLiteral(VX_EXAMPLES_DIR "/machine/vm"));
  for (const QString& name : examples.entryList(QDir::Files))
    QFile::copy(examples.filePath(name), m.MachineVmPath() + name);

  TImageRepositoriesScope repositories;
  TSplashView splash;
  splash.AssignImage(CustomizedRepository()->ImagesCollection().Image(cuim_Splash));
  splash.show();
  Pump(600);
  QScreen* screen = QGuiApplication::primaryScreen();
  SavePicture(screen->grabWindow(0, splash.x(), splash.y(), splash.width(), splash.height()), folder + "/splash.png");
  splash.hide();

  TDesktopComponents components = DefaultDesktopComponents();
  components.CreateUpdateManager = []() { return std::make_unique<TUpdateFound>(); };
  TDesktopView view(m, components);
  // As it opens on this screen: its minimum size, bounded by a smaller screen (Xvfb at 1280x800, for example).
  view.setWindowState(Qt::WindowNoState);
  view.resize(TDesktopView::BoundedMinimumSize(view.screen()));
  view.move(0, 0);
  view.show();
  view.GCodeEditor()->SetText(
      QStringLiteral("(sample part)\nG21 G90 G54\nT3 M6\nS12000 M3\nM8\nG0 X0 Y0 Z5\n"
                     "G1 Z-1 F300\nG1 X40 F1200\nG1 Y20\nG1 X0\nG1 Y0\nG0 Z5\nM30\n"));
  // A running spindle, flood, the probe touched, tool 3 in the spindle, G54 with offsets, and a warning.
  emu.Control(R"({"cmd":"machine","tool_id":3,"origin_id":1,"offset":[12500,-4000,-25750,0,0,0]})");
  Monitor(emu, 43, 1u << 28 | 1u << 30, 1u << 28 | 1u << 30);
  // The probe input on, and the spindle waiting for its settle time.
  Monitor(emu, 45, 1u << 16 | 1u << 8, 1u << 16 | 1u << 8);
  emu.Control(R"({"cmd":"warning","op":"raise","code":1201,"info1":0,"info2":0})");
  // Positions, X and Z homed, soft limits off for jog (the banner), and the jog panel open.
  emu.Control(R"({"cmd":"machine","joint":[125500,-40000,-25750,0,0,0],"tcp":[125500,-40000,-25750],"homed_mask":5})");
  Monitor(emu, 45, 0xFFu << 24, 63u << 24);
  QWidget* jog = view.findChild<QWidget*>(QStringLiteral("JogControllerFrame"));
  if (jog) jog->show();
  // The sample program analysed: its tool path in the 3D view (the tool change done by hand).
  QFile macro(m.MachineMacrosPath() + QStringLiteral("tool_change.ngc"));
  if (!macro.exists() && macro.open(QIODevice::WriteOnly)) macro.write("M99\n");
  macro.close();
  // The sample's tool: a 6 mm flat end mill.
  const int32_t tool = m.NGCTools()->Add();
  m.NGCTools()->SetToolID(tool, 1);
  m.NGCTools()->SetSlotID(tool, 1);
  m.NGCTools()->SetDiameter(tool, 6);
  m.NGCTools()->SetToolType(tool, ngctty_FlatEndMill);
  m.ProjectManager()->CoreCompileRuntimeResume();
  while (m.ProjectManager()->CompileRuntimeState() == crtsInit) Pump(10);
  m.ProjectManager()->Load(QStringLiteral(VX_EXAMPLES_DIR "/sample.ngc"));
  if (!m.ProjectManager()->CompileProgramForAnalysis(tpmd_ModelTool))
    std::fprintf(stderr, "analysis: %s\n", qPrintable(view.GetCompileMessage()));
  Pump(2500);
  view.EditorLink().SetCompileMessage(7, 0, QStringLiteral("[Line 7] Unknown word 'Q' in <G1 Q5>"));
  WaitForBlinkFirstHalf(view);
  SaveWidgetPicture(view, folder + "/mainwindow.png");
  SaveScreenPicture(folder + "/screen.png", QStringLiteral("the whole window on the screen"));
  SaveWidgetPicture(*view.StatusBarFrame(), folder + "/statusbar.png", 2);
  // The compiler's own emphasis in red, the text it quotes as written: an exception and a tool-path failure.
  view.CompileEvents().CompileMessage(0, 0,
                                      GetCompilerErrorText(0, cec_CompilingExceptionWithText) +
                                          CompileEmphasis(QStringLiteral("NO <B>TOOL</B> 9 & NO MACRO")));
  SaveWidgetPicture(*view.StatusBarFrame(), folder + "/statusbar-compile-exception.png", 2);
  view.CompileEvents().CompileMessage(12, cec_ToolPathGeneration,
                                      GetCompilerErrorText(12, cec_ToolPathGeneration) +
                                          CompileEmphasis(QStringLiteral(": -11, 3, 12, 4, 5, 6, 7, 8, 9, 10")));
  SaveWidgetPicture(*view.StatusBarFrame(), folder + "/statusbar-compile-toolpath.png", 2);
  view.EditorLink().SetCompileMessage(7, 0, QStringLiteral("[Line 7] Unknown word 'Q' in <G1 Q5>"));
  for (const char* name :
       {"DROFrame", "FeatureOverridesFrame", "JogControllerFrame", "DisabledSoftLimitsFrame", "GLSceneFrame"})
    if (QWidget* frame = view.findChild<QWidget*>(QLatin1String(name)))
      SaveWidgetPicture(*frame, folder + "/" + QLatin1String(name) + ".png", 2);
  // The DRO monitor window on its own.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->objectName() != QLatin1String("DROMonitorView")) continue;
    w->move(view.width() / 2, 100);
    w->show();
    Pump(500);
    SavePicture(screen->grabWindow(0, w->frameGeometry().x(), w->frameGeometry().y(), w->frameGeometry().width(),
                                   w->frameGeometry().height()),
                folder + "/dromonitor.png");
    SaveWidgetPicture(view, folder + "/mainwindow-dromonitor.png");
  }
  // The feed list of the analysed program, beside the window.
  if (TFeedListView* feeds = view.EditorLink().FeedListView()) {
    feeds->move(view.width() - TFeedListView::kClientWidth - 40, 120);
    view.Action(QStringLiteral("CNCTShowFeedListAction"))->trigger();
    feeds->Grid()->setCurrentCell(1, 0);
    Pump(500);
    const QRect r = feeds->frameGeometry();
    SavePicture(screen->grabWindow(0, r.x(), r.y(), r.width(), r.height()), folder + "/feedlist.png");
    view.Action(QStringLiteral("CNCTShowFeedListAction"))->trigger();
  }
  // Each page of the centre area.
  const std::pair<TCenterAreaMode, const char*> pages[] = {{camdGCodeEditor, "gcode-editor"},
                                                           {camdScanManagement, "scan-management"},
                                                           {camdPlasmaPlot, "plasma-plot"},
                                                           {camdMeasurementCycles, "measurement-cycles"},
                                                           {camdMachiningReport, "machining-report"},
                                                           {camdWorkOrderManagement, "work-orders"},
                                                           {camdMainView, "main-view"}};
  for (const auto& [mode, name] : pages) {
    view.SetCenterAreaMode(mode);
    Pump(600);
    SaveWidgetPicture(view, folder + "/centre-" + QLatin1String(name) + ".png");
  }
  // The toolbars with two macros, an external program and the tool changer's and macros manager's buttons; the File
  // menu with its recent files, the Edit menu and the editor's popup, each dropped down on the screen.
  TProgramSettings& ps = *m.ProgramSettings();
  ps.Macro1Visible = ps.Macro2Visible = true;
  ps.Macro1FileName = QStringLiteral("macro_01.ngc");
  ps.Macro2FileName = QStringLiteral("macro_02.ngc");
  ps.ExternalProgram1Visible = true;
  ps.ExternalProgram1Hint = QStringLiteral("Calculator");
  ps.ATCManagementVisible = ps.MacrosManagementVisible = true;
  ps.OpenFileVisible = true;
  m.MRUManager()->Push(QStringLiteral("/home/operator/parts/bracket.ngc"));
  m.MRUManager()->Push(QStringLiteral(VX_EXAMPLES_DIR "/sample.ngc"));
  view.ApplySettings();
  view.UpdateActions();
  Pump(600);
  if (QWidget* bar = view.findChild<QWidget*>(QStringLiteral("CNCToolBar")))
    SaveWidgetPicture(*bar, folder + "/cnc-toolbar.png", 1);
  if (QWidget* bar = view.findChild<QWidget*>(QStringLiteral("GCodeEditorTools")))
    SaveWidgetPicture(*bar, folder + "/gcode-toolbar.png", 2);
  const auto dropDown = [&](QMenu* Menu, const QPoint& At, QMenu* Sub, const char* File) {
    if (!Menu) return;
    Menu->popup(At);
    Pump(400);
    QRect r = Menu->geometry();
    if (Sub) {
      Menu->setActiveAction(Sub->menuAction());
      Sub->popup(Menu->geometry().topRight() + QPoint(0, Menu->actionGeometry(Sub->menuAction()).y()));
      Pump(400);
      r = r.united(Sub->geometry());
    }
    SavePicture(screen->grabWindow(0, r.x(), r.y(), r.width(), r.height()), folder + "/" + File);
    if (Sub) Sub->hide();
    Menu->hide();
    Pump(200);
  };
  dropDown(view.Menu(QStringLiteral("FileItem")), view.mapToGlobal(QPoint(4, 24)),
           view.Menu(QStringLiteral("RecentFilesItem")), "menu-file.png");
  dropDown(view.Menu(QStringLiteral("EditItem")), view.mapToGlobal(QPoint(60, 24)), nullptr, "menu-edit.png");
  view.SetCenterAreaMode(camdMainView);
  dropDown(view.Menu(QStringLiteral("GCodePopupMenu")), view.GCodeEditor()->mapToGlobal(QPoint(40, 60)), nullptr,
           "menu-gcode-popup.png");
  SaveWidgetPicture(view, folder + "/mainwindow-actions.png");
  // The View menu and the view-mode popup; the machine toolbar and the window with the jog panel and the MDI panel.
  dropDown(view.Menu(QStringLiteral("ViewItem")), view.mapToGlobal(QPoint(110, 24)),
           view.Menu(QStringLiteral("ViewModePopupMenu")), "menu-view.png");
  // The Machine menu with its zero submenu.
  view.UpdateActions();
  dropDown(view.Menu(QStringLiteral("MachineItem")), view.mapToGlobal(QPoint(150, 24)),
           view.Menu(QStringLiteral("ZeroAxesItem")), "menu-machine.png");
  view.SetFloatPanelVisible(flpJog, true, false);
  view.SetFloatPanelVisible(flpMDICommands, true, false);
  Pump(600);
  if (QWidget* bar = view.findChild<QWidget*>(QStringLiteral("MACToolBar")))
    SaveWidgetPicture(*bar, folder + "/machine-toolbar.png", 2);
  SaveWidgetPicture(view, folder + "/mainwindow-float-panels.png");
  m.DetachActivities(false);
  return 0;
}
