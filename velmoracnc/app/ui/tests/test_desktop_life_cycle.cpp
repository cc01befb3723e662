// The main window's life cycle: what it posts to itself when shown (by switch, setting, Escape and arguments), the
// handling of those messages, full screen, the close query, the dimmer it switches on, the desktop manager it becomes,
// and jogging stopped when it loses the input.
#include "DesktopTestSupport.h"
#include "vxApplicationDimmer.h"
#include "vxFeedListView.h"
#include "vxGNUGetTextUtils.h"
#include "vxTargetKyron.h"
#include "vxTargetKyronAccess.h"
#include "vxGCodeEditor.h"
#include "vxUnitsUtils.h"

#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QWindow>

#include <algorithm>

using namespace apptest;

namespace {

class DesktopLifeCycle : public DesktopFixture {};

QString WriteProgram(const QString& Folder, const QString& Name) {
  QFile f(Folder + "/" + Name);
  if (f.open(QIODevice::WriteOnly)) f.write("G0 X1\nM30\n");
  return f.fileName();
}

}  // namespace

TEST_F(DesktopLifeCycle, ShowPostsItsMessagesBySwitchSettingEscapeAndArguments) {
  struct Case {
    const char* Name;
    QStringList Args;
    bool AutoConnection;
    bool EscapeHeld;
    std::vector<TDesktopMessage> Expected;
    QString StartupProject;  // file name part
  };
  const Case cases[] = {
      {"nothing", {}, false, false, {}, ""},
      {"auto-connection", {}, true, false, {dmsg_AutoConnect}, ""},
      {"escape held", {}, true, true, {}, ""},
      {"full screen", {"/show_full_screen"}, false, true, {dmsg_FullScreen}, ""},
      {"short switch", {"/sfs"}, false, false, {dmsg_FullScreen}, ""},
      {"program arguments",
       {"first.NGC", "second.ngc"},
       true,
       false,
       {dmsg_OpenStartupProject, dmsg_AutoConnect},
       "first.NGC"},
      {"no program", {"notes.txt", "ngc"}, false, false, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    StartMachine(c.Args);
    SetEscapeKeyHeldProbe([&c]() { return c.EscapeHeld; });
    TDesktopView& view = CreateView(true, [&c](TProgramSettings& S) { S.EnableAutoConnection = c.AutoConnection; });
    EXPECT_EQ(view.PostedMessages(), c.Expected);
    EXPECT_EQ(view.ProjectToOpenAtStartup().section('/', -1), c.StartupProject);
    // The window goes before its messages run: nothing of them reaches a freed window.
    View.reset();
    Settle();
    Env.Stop();
  }
}

TEST_F(DesktopLifeCycle, TheFirstProgramArgumentOpensWhenItExists) {
  const QString program = WriteProgram(Env.Dir.path(), "part.ngc");
  const QString missing = Env.Dir.path() + "/missing.ngc";
  struct Case {
    QStringList Args;
    std::vector<QString> Loads;
  };
  const Case cases[] = {{{program, missing}, {program}}, {{missing, program}, {}}, {{}, {}}};
  for (const Case& c : cases) {
    StartMachine(c.Args);
    CreateView();
    Settle();
    EXPECT_EQ(ProjectManager->Loads, c.Loads);
    View.reset();
    Env.Stop();
  }
}

TEST_F(DesktopLifeCycle, AutoConnectionConnectsThroughTheConnectDialog) {
  StartMachine({}, true);
  ASSERT_TRUE(M().ConnectionManager()->Disconnect());
  SetEscapeKeyHeldProbe([]() { return false; });
  CreateView(true, [](TProgramSettings& S) { S.EnableAutoConnection = true; });
  ASSERT_TRUE(PumpUntil([&]() { return M().ConnectionState() == cncs_Connected; }));
  EXPECT_EQ(ConnectDialogs, 1);
  // The connection button disconnects again.
  View->CNCToolBar().ConnectionCommand();
  EXPECT_NE(M().ConnectionState(), cncs_Connected);
  EXPECT_EQ(ConnectDialogs, 1);
}

TEST_F(DesktopLifeCycle, FullScreenTwiceRestoresTheBounds) {
  StartMachine();
  TDesktopView& view = CreateView();
  view.setGeometry(30, 40, 1400, 800);
  Settle();
  const QRect before = view.geometry();
  view.HandleMessage(dmsg_FullScreen);
  Settle();
  EXPECT_TRUE(view.FullScreenState());
  // The client area covers the screen (the platform may keep a frame's width from its edge).
  const QRect screen = view.screen()->geometry();
  EXPECT_LE((view.geometry().topLeft() - screen.topLeft()).manhattanLength(), 16);
  EXPECT_EQ(view.geometry().size(), screen.size().expandedTo(view.minimumSize()));
  view.HandleMessage(dmsg_FullScreen);
  Settle();
  EXPECT_FALSE(view.FullScreenState());
  EXPECT_EQ(view.geometry(), before);
  // The window, frame included, never becomes smaller than its minimum: 1366 x 768, bounded by a smaller screen so
  // that the whole window stays visible (the offscreen platform's screen is 800 x 600, its frame 2 pixels wide).
  const QSize available = view.screen()->availableGeometry().size();
  const QMargins margins = view.windowHandle()->frameMargins();
  const QSize frame(margins.left() + margins.right(), margins.top() + margins.bottom());
  EXPECT_EQ(view.minimumSize(),
            QSize(TDesktopView::kMinimumWidth, TDesktopView::kMinimumHeight).boundedTo(available) - frame);
  EXPECT_EQ(TDesktopView::BoundedMinimumSize(nullptr), QSize(1366, 768));
  EXPECT_EQ(TDesktopView::BoundedMinimumSize(nullptr, QSize(2, 30)), QSize(1364, 738));
  view.resize(400, 300);
  EXPECT_GE(view.frameGeometry().width(), std::min(TDesktopView::kMinimumWidth, available.width()));
  EXPECT_GE(view.frameGeometry().height(), std::min(TDesktopView::kMinimumHeight, available.height()));
}

TEST_F(DesktopLifeCycle, CloseIsRefusedWhileTheBoardWorks) {
  StartMachine({}, true);
  TDesktopView& view = CreateView();
  struct Case {
    const char* State;
    bool Closes;
  };
  for (const Case& c :
       {Case{"RUN", false}, Case{"JOG", false}, Case{"HOMING", false}, Case{"PAUSE", false}, Case{"IDLE", true}}) {
    SCOPED_TRACE(c.State);
    ASSERT_TRUE(BoardState(c.State));
    ASSERT_TRUE(PumpUntil([&]() {
      Monitor().UpdateBlockA(0);
      return StateMachineName(Monitor().StateMachine()) == c.State;
    }));
    Boxes->Custom.clear();
    view.show();
    EXPECT_EQ(view.close(), c.Closes);
    EXPECT_EQ(Boxes->Titles(), c.Closes ? QStringList() : QStringList({"CNC Board at work"}));
  }
}

TEST_F(DesktopLifeCycle, AnUnsavedProgramIsSavedOrKeptAsTheOperatorAnswers) {
  struct Case {
    const char* Name;
    int Answer;  // 0 Yes, 1 No, 2 Cancel, -1 closed without an answer
    bool SaveSucceeds;
    bool Closes;
    int Saves;
  };
  const Case cases[] = {
      {"yes, saved", 0, true, true, 1}, {"yes, save failed", 0, false, false, 1}, {"no", 1, true, true, 0},
      {"cancel", 2, true, false, 0},    {"closed", -1, true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    StartMachine();
    TDesktopView& view = CreateView();
    Project->IsModified = true;
    Project->File = Env.Dir.path() + "/part.ngc";
    ProjectManager->SaveSucceeds = c.SaveSucceeds;
    Boxes->Answer = c.Answer;
    EXPECT_EQ(view.close(), c.Closes);
    EXPECT_EQ(Boxes->Titles(), QStringList({"The file has changed"}));
    EXPECT_EQ(int(ProjectManager->Saves.size()), c.Saves);
    View.reset();
    Env.Stop();
  }
}

// The window's editor is the program's: an edit in it marks the program modified, which is what the window's own view
// of the project reports; once the window is gone its editor no longer serves the machine.
TEST_F(DesktopLifeCycle, AnEditInTheWindowsEditorMarksTheProgramModified) {
  StartMachine();
  TDesktopView& view = CreateView();
  ASSERT_EQ(M().ActiveGCodeEditor(), view.GCodeEditor());
  const std::unique_ptr<IDesktopProjectLink> link = DefaultDesktopComponents().CreateProjectLink(M());
  EXPECT_FALSE(link->Modified());
  view.GCodeEditor()->insert(QStringLiteral("G0 X1"));
  EXPECT_TRUE(ProjectManager->IsModified);
  EXPECT_TRUE(link->Modified());
  View.reset();
  EXPECT_EQ(M().ActiveGCodeEditor(), nullptr);
}

TEST_F(DesktopLifeCycle, TheWindowIsTheDesktopManagerAndUnitsSourceAndDimsBehindModalDialogs) {
  StartMachine();
  TDesktopView& view = CreateView();
  EXPECT_EQ(DesktopManager(), static_cast<IDesktopManager*>(&view));
  EXPECT_EQ(ApplicationDimmer().DimmerMode(), apdm_Form);
  EXPECT_EQ(view.windowTitle(), " VelmoraCNC - Unnamed");
  // The remote API's replies follow the units of the program settings, also when they change later.
  M().ProgramSettings()->UnitsMode = unmdINCH;
  EXPECT_EQ(GetCurrentUnitsMode(), unmdINCH);
  M().ProgramSettings()->UnitsMode = unmdMM;
  EXPECT_EQ(GetCurrentUnitsMode(), unmdMM);
  M().ProgramSettings()->UnitsMode = unmdINCH;
  View.reset();
  EXPECT_EQ(DesktopManager(), nullptr);
  EXPECT_EQ(GetCurrentUnitsMode(), unmdMM);
  Env.Stop();

  StartMachine({"/ddsm", "/machine=Router"});
  TDesktopView& second = CreateView();
  EXPECT_EQ(ApplicationDimmer().DimmerMode(), apdm_None);
  EXPECT_EQ(second.windowTitle(), " VelmoraCNC - [Router] - Unnamed");
}

TEST_F(DesktopLifeCycle, LosingTheInputStopsEveryJog) {
  StartMachine();
  TDesktopView& view = CreateView();
  ASSERT_NE(Jog, nullptr);
  view.activateWindow();
  ASSERT_TRUE(PumpUntil([&]() { return view.isActiveWindow(); }));
  QWidget other;
  other.show();
  other.activateWindow();
  ASSERT_TRUE(PumpUntil([&]() { return !view.isActiveWindow(); }));
  EXPECT_EQ(Jog->Stops, 1);
  view.StopKeyboardJog();
  EXPECT_EQ(Jog->Stops, 2);
}

TEST_F(DesktopLifeCycle, TheTranslationNamesTheBoardAndReachesTheFeedList) {
  StartMachine();
  TTargetKyronAccess& access = *M().TargetKyronAccess();
  {
    TTargetKyronLock lock(access);
    lock.Target().SetTargetDeviceName(QString());
  }
  TDesktopView& view = CreateView();
  view.EditorLink().FeedListView()->setWindowTitle(QString());
  // The floating simulator controls are registered on their own, not called by the window.
  auto* simulator = view.findChild<QWidget*>(QStringLiteral("SimulatorControlsFrame"));
  ASSERT_NE(simulator, nullptr);
  auto* simulatorTitle = simulator->findChild<QLabel*>(QStringLiteral("TitleLabel"));
  ASSERT_NE(simulatorTitle, nullptr);
  simulatorTitle->clear();
  // A language change retranslates every registered component, the window among them.
  GNURetranslateManager().Retranslate();
  TTargetKyronLock lock(access);
  EXPECT_EQ(lock.Target().TargetDeviceName(), QStringLiteral("CNC Board"));
  EXPECT_EQ(view.EditorLink().FeedListView()->windowTitle(), QStringLiteral(" Feed List"));
  EXPECT_EQ(simulatorTitle->text(), QStringLiteral("Simulator Controls"));
}
