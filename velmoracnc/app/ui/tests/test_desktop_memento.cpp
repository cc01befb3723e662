// The main window's parts of the desktop file: the window's place held on the screen with the options winning, the
// defaults of a file without "desktop" or with a foreign root, and a file written at the end that a new window reads
// back (place, coordinates mode, jog step, feed list, tool-in-spindle choice) beside the parts the headless program
// shares.
#include "DesktopTestSupport.h"
#include "vxDesktopWindowInfo.h"
#include "vxFeedListView.h"
#include "vxJogControllerFrame.h"
#include "vxModuleInfo.h"
#include "vxServiceDesktopFile.h"
#include "vxXMLMemento.h"

#include <QFile>
#include <QScreen>

using namespace apptest;

namespace {

const QSize kScreen(1920, 1080);
const QSize kMinimum(TDesktopView::kMinimumWidth, TDesktopView::kMinimumHeight);

IMementoPtr WindowInfo(const char* Attributes) {
  IMementoPtr e = CreateXMLMemento(QStringLiteral("window_info"));
  EXPECT_TRUE(dynamic_cast<TXMLMemento*>(e.get())->LoadFromBytes(QByteArray("<window_info ") + Attributes + "/>"));
  return e;
}

TEST(DesktopWindowInfo, TheStoredPlaceIsHeldOnTheScreenAndTheOptionsWin) {
  struct Case {
    const char* Name;
    const char* Attributes;
    QStringList Options;
    QRect Expected;
    int32_t State;
  };
  const QRect current(10, 20, 1400, 900);
  const Case cases[] = {
      {"as stored", R"(left="100" top="50" width="1500" height="800" state="0")", {}, {100, 50, 1500, 800}, 0},
      {"missing values keep the current ones", R"(width="1500")", {}, {10, 20, 1500, 900}, 0},
      // 341 pixels (a quarter of the minimum width) stay on the screen.
      {"far left by option", R"(left="0" width="1400")", {"/left=-5000"}, {-1059, 20, 1400, 900}, 0},
      {"far right", R"(left="1800")", {}, {1920 - 341, 20, 1400, 900}, 0},
      {"far down", R"(top="5000")", {}, {10, 1080 - 192, 1400, 900}, 0},
      {"wider and taller than the screen",
       R"(left="300" top="40" width="2500" height="1200")",
       {},
       {0, 0, 1920, 1080},
       0},
      {"every option",
       R"(left="1" top="2" width="1400" height="800" state="0")",
       {"/left=30", "/top=40", "/width=1500", "/height=850", "/state=2"},
       {30, 40, 1500, 850},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const mmtest::ScopedCommandLine line(c.Options);
    const TDesktopWindowInfo info =
        ReadDesktopWindowInfo(WindowInfo(c.Attributes), {current, 0, std::nullopt}, CmdLine(), kScreen, kMinimum);
    EXPECT_EQ(info.Rect, c.Expected);
    EXPECT_EQ(info.State, c.State);
  }
}

TEST(DesktopWindowInfo, TheEditorWidthIsAtLeastOne) {
  const mmtest::ScopedCommandLine line({});
  const auto width = [](const char* Attributes) {
    return ReadDesktopWindowInfo(WindowInfo(Attributes), {}, CmdLine(), kScreen, kMinimum).EditorWidth;
  };
  EXPECT_EQ(width(R"(editor_width="-3")"), 1);
  EXPECT_EQ(width(R"(editor_width="0")"), 1);
  EXPECT_EQ(width(R"(editor_width="420")"), 420);
  EXPECT_EQ(width(""), std::nullopt);
}

class DesktopMemento : public DesktopFixture {
 protected:
  QString DesktopFile() { return M().MachinePath() + QLatin1String(kDesktopFileName); }
  void WriteDesktopFile(const QByteArray& Text) {
    QFile f(DesktopFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(Text);
  }
  // The window with the program's own jog panel, whose step the desktop file keeps.
  TDesktopView& CreateWindow() {
    return CreateView(false, {}, [this](TDesktopComponents& c) {
      c.CreateJogControllerFrame = Recording(DefaultDesktopComponents().CreateJogControllerFrame, RealJog);
    });
  }
  TJogControllerFrame* RealJog = nullptr;
  // A place inside the test's screen (the offscreen platform's screen is small), as large as the window's minimum.
  QRect Placed;
};

TEST_F(DesktopMemento, AFileWithoutDesktopOrWithAForeignRootGivesTheDefaults) {
  struct Case {
    const char* Name;
    QByteArray Text;
    bool Message;
  };
  const Case cases[] = {
      {"no desktop", R"(<?xml version="1.0"?><velmora_cnc version="1.0.1"/>)", false},
      {"foreign root", R"(<?xml version="1.0"?><other><desktop><window_info state="0"/></desktop></other>)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    StartMachine();
    WriteDesktopFile(c.Text);
    // No backup copy from the case before to fall back on.
    QFile::remove(M().MachineBackupPath() + QLatin1String(kDesktopFileName));
    TDesktopView& view = CreateWindow();
    EXPECT_TRUE(view.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(CreationBoxes.contains(QStringLiteral("CNC Board Settings")), c.Message)
        << CreationBoxes.join(", ").toStdString();
    EXPECT_EQ(view.CoordinatesMode(), comdMachine);
    EXPECT_FALSE(view.MachineActions().DefineToolInSpindleEnableG43Compensation());
    View.reset();
    // What the window writes then: the defaults of the 3D view's states without a 3D view.
    const IMementoPtr root = LoadServiceDesktopFile(DesktopFile());
    ASSERT_TRUE(root);
    const IMementoPtr states = root->GetChild("desktop")->GetChild("view_states");
    ASSERT_TRUE(states);
    int32_t grid = 0, model = 0, machine = 0, tool = 0;
    bool showGrid = false, mcs = false, wcs = false, toolBar = false;
    EXPECT_TRUE(states->GetInteger("grid_transparency", grid) && states->GetInteger("model_transparency", model) &&
                states->GetInteger("machine_transparency", machine) && states->GetInteger("tool_transparency", tool));
    EXPECT_EQ(std::vector<int32_t>({grid, model, machine, tool}), std::vector<int32_t>({10, 100, 99, 100}));
    EXPECT_TRUE(states->GetBoolean("show_grid", showGrid) && showGrid);
    EXPECT_TRUE(states->GetBoolean("show_mcs_origin_guide", mcs) && mcs);
    EXPECT_TRUE(states->GetBoolean("show_active_wcs_origin_guide", wcs) && wcs);
    EXPECT_TRUE(states->GetBoolean("show_machine_toolbar", toolBar) && toolBar);
    Env.Stop();
  }
}

TEST_F(DesktopMemento, TheWrittenFileRestoresTheWindowInANewRun) {
  StartMachine();
  {
    TDesktopView& view = CreateWindow();
    ASSERT_TRUE(RealJog);
    Placed = QRect(QPoint(6, 7), view.minimumSize());
    view.setWindowState(Qt::WindowNoState);
    view.setGeometry(Placed);
    view.SetCoordinatesMode(comdProgram);
    view.MachineActions().SetDefineToolInSpindleEnableG43Compensation(true);
    RealJog->SetJogSpaceMode(true);
    RealJog->SetJogSpace(2500);
    view.EditorLink().FeedListView()->setGeometry(300, 200, 360, 480);
    View.reset();
  }
  const IMementoPtr root = LoadServiceDesktopFile(DesktopFile());
  ASSERT_TRUE(root);
  // The window's parts after the shared ones, in their order; the shared parts are still there.
  QStringList names;
  for (const IMementoPtr& child : root->GetChildren(QString())) names << child->GetName();
  const QStringList order = {"program_settings",       "mru",        "desktop", "feed_list", "controller",
                             "define_tool_in_spindle", "dro_monitor"};
  int last = -1;
  for (const QString& name : order) {
    const int at = int(names.indexOf(name));
    EXPECT_GT(at, last) << name.toStdString() << " in " << names.join(", ").toStdString();
    last = std::max(last, at);
  }
  int32_t left = 0, state = -1, mode = -1, space = 0;
  bool spaceMode = false, g43 = false;
  EXPECT_TRUE(root->GetChild("desktop")->GetChild("window_info")->GetInteger("left", left) && left == Placed.left());
  EXPECT_TRUE(root->GetChild("desktop")->GetChild("window_info")->GetInteger("state", state) && state == 0);
  EXPECT_TRUE(root->GetChild("controller")->GetChild("coordinates")->GetInteger("mode", mode) && mode == comdProgram);
  EXPECT_TRUE(root->GetChild("controller")->GetChild("jogs")->GetBoolean("space_mode", spaceMode) && spaceMode);
  EXPECT_TRUE(root->GetChild("controller")->GetChild("jogs")->GetInteger("space", space) && space == 2500);
  EXPECT_TRUE(root->GetChild("define_tool_in_spindle")->GetBoolean("enable_g43_compensation", g43) && g43);
  // Plain XML.
  QFile f(DesktopFile());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  QByteArray text = f.readAll();
  if (text.startsWith("\xEF\xBB\xBF")) text.remove(0, 3);
  EXPECT_TRUE(text.startsWith("<?xml")) << text.left(40).toStdString();

  // A new window reads it back.
  TDesktopView& view = CreateWindow();
  EXPECT_FALSE(view.windowState() & (Qt::WindowMaximized | Qt::WindowMinimized));
  EXPECT_EQ(view.geometry(), Placed);
  EXPECT_EQ(view.CoordinatesMode(), comdProgram);
  EXPECT_TRUE(view.MachineActions().DefineToolInSpindleEnableG43Compensation());
  ASSERT_TRUE(RealJog);
  EXPECT_TRUE(RealJog->JogSpaceMode());
  EXPECT_EQ(RealJog->JogSpace(), 2500);
  EXPECT_EQ(view.EditorLink().FeedListView()->geometry(), QRect(300, 200, 360, 480));
}

TEST_F(DesktopMemento, BadValuesAreHeldOrIgnored) {
  StartMachine({"/left=-5000"});
  WriteDesktopFile(R"(<?xml version="1.0"?><velmora_cnc version="1.0.1"><desktop>)"
                   R"(<window_info left="10" top="10" width="700" height="500" state="0" editor_width="-3"/>)"
                   R"(<view_states show_xyz_joints_limits="true"/></desktop>)"
                   R"(<controller><coordinates mode="7"/></controller>)"
                   R"(<define_tool_in_spindle/></velmora_cnc>)");
  TDesktopView& view = CreateWindow();
  const QSize screen = view.screen()->geometry().size();
  EXPECT_EQ(view.geometry().left(),
            HoldDesktopWindowOnScreen({-5000, 10, 700, 500}, screen, view.minimumSize()).left());
  EXPECT_LT(view.geometry().left(), 0);
  // An unknown coordinates mode keeps the default; a missing G43 choice stays off.
  EXPECT_EQ(view.CoordinatesMode(), comdMachine);
  EXPECT_FALSE(view.MachineActions().DefineToolInSpindleEnableG43Compensation());
  View.reset();
  // Without /dt the joints limits stay off and are written so.
  const IMementoPtr root = LoadServiceDesktopFile(DesktopFile());
  ASSERT_TRUE(root);
  bool joints = true;
  EXPECT_TRUE(root->GetChild("desktop")->GetChild("view_states")->GetBoolean("show_xyz_joints_limits", joints));
  EXPECT_FALSE(joints);
}

}  // namespace
