// The machining info, MDI, feature work and machining report frames in the main window on a real display server (xcb
// under Xvfb), made by the window's default components, against the board emulator: an analysis of a program fills the
// report page and the tools grid and leaves the grid inert while it runs; a program crossing a travel limit shows a
// red extent that brings the editor to its line; the grid hides the machine and drags the transparency; an MDI text
// typed in its panel runs on the board and the panel follows its lines. Each frame is pictured once.
#include "DesktopTestSupport.h"
#include "vxCNCManagerInstance.h"
#include "vxCustomValuesFrame.h"
#include "vxDesktopSceneView.h"
#include "vxDynamicOffsetsFrame.h"
#include "vxFeatureWorkFrame.h"
#include "vxFeedSpindleFrame.h"
#include "vxGCodeEditor.h"
#include "vxGLSceneFrameView.h"
#include "vxMDICommandsFrame.h"
#include "vxMachiningInfoFrame.h"
#include "vxMachiningReportFrame.h"
#include "vxNGCTools.h"
#include "vxProjectManager.h"
#include "vxProjectManagerLink.h"
#include "vxToolPathManager.h"

#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

using namespace apptest;

namespace {

struct TFramesDuringCompile {
  bool Compiling = false;
  int Rows = -1;
  bool GridEnabled = true;
  bool MachineVisibleAfterClick = false;
};

class RealWindowFramesII : public DesktopFixture {
 protected:
  void Start(bool Connected) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs the xcb platform";
    RealProjectManager = true;
    StartMachine({}, Connected);
    if (IsSkipped() || HasFatalFailure()) return;
    if (Connected) {
      ASSERT_TRUE(Ok(QJsonObject{{"cmd", "machine"}, {"homed_mask", 63}}));
    }
    const QDir examples(QStringLiteral(VX_EXAMPLES_DIR "/machine/vm"));
    for (const QString& name : examples.entryList(QDir::Files))
      ASSERT_TRUE(QFile::copy(examples.filePath(name), M().MachineVmPath() + name)) << name.toStdString();
    CreateView(
        false,
        [](TProgramSettings& s) {
          s.CustomValue01Visible = s.CustomValue02Visible = true;
          s.CustomValue02Decimals = 2;
          s.EnableDynamicOffsetX = s.EnableDynamicOffsetY = s.EnableDynamicOffsetZ = true;
          s.ActualSpeedVisible = s.SpindleLoadVisible = true;
        },
        [this](TDesktopComponents& c) {
          const TDesktopComponents real = DefaultDesktopComponents();
          c.CreateProjectLink = real.CreateProjectLink;
          c.CreateSceneView = Recording(real.CreateSceneView, Scene);
          c.CreateMachiningInfoFrame = Recording(real.CreateMachiningInfoFrame, Info);
          c.CreateMDICommandsFrame = Recording(real.CreateMDICommandsFrame, MDI);
          c.CreateFeatureWorkFrame = Recording(real.CreateFeatureWorkFrame, Work);
          c.CreateMachiningReportFrame = Recording(real.CreateMachiningReportFrame, Report);
          c.CreateFeedSpindleFrame = Recording(real.CreateFeedSpindleFrame, FeedSpindle);
          c.CreateCustomValuesFrame = Recording(real.CreateCustomValuesFrame, Custom);
          c.CreateDynamicOffsetsFrame = Recording(real.CreateDynamicOffsetsFrame, Offsets);
        });
    ASSERT_TRUE(Scene && Info && MDI && Work && Report && FeedSpindle && Custom && Offsets);
    View->ApplySettings();
    View->setWindowState(Qt::WindowNoState);
    View->resize(QSize(1600, 1000).expandedTo(TDesktopView::BoundedMinimumSize(View->screen())));
    View->move(0, 0);
    View->show();
    View->activateWindow();
    View->SetFeaturesMode(femdWork);
    View->UpdateTimer().start();
    ASSERT_TRUE(QTest::qWaitForWindowActive(View.get()));
    ASSERT_TRUE(PumpUntil([&]() { return Scene->View()->HasRenderingContext(); }));
    // The floating panels where the window's view actions put them.
    QWidget* scene = Info->parentWidget();
    Info->move(6, 6);
    Info->show();
    Offsets->move(scene->width() - Offsets->width() - 6, scene->height() - 6 - 2 * MDI->height() - Offsets->height());
    MDI->move(scene->width() - MDI->width() - 6, scene->height() - 6 - Custom->height() - MDI->height());
    Custom->move(scene->width() - Custom->width() - 6, scene->height() - 6 - Custom->height());
    for (QWidget* w : std::initializer_list<QWidget*>{Offsets, MDI, Custom}) w->show();
    // The tool of the sample program, and a tool change that does nothing.
    TNGCTools& tools = *M().NGCTools();
    const int32_t tool = tools.Add();
    tools.SetToolID(tool, 1);
    tools.SetSlotID(tool, 1);
    tools.SetDiameter(tool, 6);
    tools.SetToolType(tool, ngctty_FlatEndMill);
    if (!QFileInfo::exists(M().MachineMacrosPath() + QStringLiteral("tool_change.ngc"))) {
      ASSERT_TRUE(WriteBytes(M().MachineMacrosPath() + QStringLiteral("tool_change.ngc"), "M99\n"));
    }
    IProjectManagerLink& link = *M().ProjectManager();
    link.CoreCompileRuntimeResume();
    ASSERT_TRUE(PumpUntil([&]() { return link.CompileRuntimeState() != crtsInit; }));
  }
  void TearDown() override {
    if (View) Project().ToolPathManager().Clear();
    DesktopFixture::TearDown();
  }
  TProjectManager& Project() { return static_cast<TProjectManagerLink*>(M().ProjectManager())->ProjectManager(); }
  TGLSceneFrame& F() { return *Scene->SceneFrame(); }
  void Picture(QWidget* Widget, const char* Name) {
    if (const QByteArray dir = qgetenv("VX_SCREENSHOT_DIR"); !dir.isEmpty()) {
      QTest::qWait(150);
      Widget->grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QLatin1String(Name));
    }
  }
  QPoint CellCentre(int Row, int Column) { return Work->CellRect(Row, Column).center(); }
  void Mouse(QEvent::Type Type, const QPoint& At, Qt::MouseButtons Buttons) {
    QWidget* viewport = Work->ToolsGrid()->viewport();
    QMouseEvent e(Type, QPointF(At), viewport->mapToGlobal(QPointF(At)),
                  Type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Buttons, Qt::NoModifier);
    QApplication::sendEvent(viewport, &e);
  }

  TDesktopSceneView* Scene = nullptr;
  TMachiningInfoFrame* Info = nullptr;
  TMDICommandsFrame* MDI = nullptr;
  TFeatureWorkFrame* Work = nullptr;
  TMachiningReportFrame* Report = nullptr;
  TFeedSpindleFrame* FeedSpindle = nullptr;
  TCustomValuesFrame* Custom = nullptr;
  TDynamicOffsetsFrame* Offsets = nullptr;
};

TEST_F(RealWindowFramesII, AnAnalysisFillsTheReportAndTheToolsGrid) {
  Start(false);
  if (IsSkipped() || HasFatalFailure()) return;
  const TScopedCNCManager installed(M());
  M().ProjectManager()->Load(QStringLiteral(VX_EXAMPLES_DIR "/sample.ngc"));
  ASSERT_TRUE(PumpUntil([&]() { return !View->GCodeEditor()->GetIsEmpty(); }));
  // While the analysis runs the grid has its four layer rows only, is disabled and ignores a click.
  TFramesDuringCompile during;
  const TCNCCompileModeEvent begin = M().OnCompileBegin;
  M().OnCompileBegin = [&, begin](void* Sender, int32_t Mode) {
    begin(Sender, Mode);
    during.Compiling = Work->InCompiling();
    during.Rows = Work->ToolsGrid()->rowCount();
    during.GridEnabled = Work->ToolsGrid()->isEnabled();
    Mouse(QEvent::MouseButtonPress, CellCentre(fwlMachine, 0), Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, CellCentre(fwlMachine, 0), Qt::NoButton);
    during.MachineVisibleAfterClick = F().MachineVisible();
  };
  ASSERT_TRUE(F().MachineAvailable());
  ASSERT_TRUE(F().MachineVisible());
  // As the window's Compile action does.
  ASSERT_TRUE(M().ExecuteProgramAnalysis()) << View->GetCompileMessage().toStdString();
  M().OnCompileBegin = begin;
  EXPECT_TRUE(during.Compiling);
  EXPECT_EQ(during.Rows, kFeatureWorkLayerRows);
  EXPECT_FALSE(during.GridEnabled);
  EXPECT_TRUE(during.MachineVisibleAfterClick);
  ASSERT_TRUE(Project().HasInfo());

  // The report page: the report of the same record.
  const TCNCToolPathInfo info = Project().ToolPathInfo();
  EXPECT_EQ(Report->ReportMemo()->toPlainText(), MachiningReportText(info, false).replace("\r\n", "\n"));
  EXPECT_GT(info.ToolInfosCount, 0);
  // The grid: the layers and one row per tool section of the drawn path.
  TToolPathManager& paths = *F().ToolPathManager();
  ASSERT_GT(paths.ToolPathInfoCount(), 0);
  EXPECT_EQ(Work->ToolsGrid()->rowCount(), kFeatureWorkLayerRows + paths.ToolPathInfoCount());
  EXPECT_TRUE(Work->ToolsGrid()->isEnabled());
  EXPECT_EQ(info.ToolInfosCount, paths.ToolPathInfoCount());
  EXPECT_TRUE(Work->WorkPlannedTime()->isEnabled());
  EXPECT_EQ(Work->WorkPlannedTime()->text(), FormatElapsedMs(info.WorkPlannedTime, false));
  EXPECT_NE(Work->WorkPlannedTime()->text(), "00:00:00");

  // Unchecking "Machine" hides the machine in the 3D view; checking shows it again.
  Mouse(QEvent::MouseButtonPress, CellCentre(fwlMachine, 0), Qt::LeftButton);
  Mouse(QEvent::MouseButtonRelease, CellCentre(fwlMachine, 0), Qt::NoButton);
  EXPECT_FALSE(F().MachineVisible());
  // A tool row's check mark hides its path.
  Mouse(QEvent::MouseButtonPress, CellCentre(kFeatureWorkLayerRows, 0), Qt::LeftButton);
  Mouse(QEvent::MouseButtonRelease, CellCentre(kFeatureWorkLayerRows, 0), Qt::NoButton);
  EXPECT_FALSE(paths.GetToolPathInfo(0)->Visible());
  // A drag of the grid's transparency past either end of its bar gives 0 or 100.
  const QRect bar = Work->CellRect(fwlGrid, 1);
  Mouse(QEvent::MouseButtonPress, bar.center(), Qt::LeftButton);
  const int middle = F().GridTransparency();
  EXPECT_GT(middle, 20);
  EXPECT_LT(middle, 80);
  Mouse(QEvent::MouseMove, QPoint(bar.left() - 40, bar.center().y()), Qt::LeftButton);
  EXPECT_EQ(F().GridTransparency(), 0);
  Mouse(QEvent::MouseMove, QPoint(bar.right() + 60, bar.center().y()), Qt::LeftButton);
  EXPECT_EQ(F().GridTransparency(), 100);
  Mouse(QEvent::MouseButtonRelease, QPoint(bar.right() + 60, bar.center().y()), Qt::NoButton);
  // A move without the button no longer drags; the arrow keys step the selected row.
  Mouse(QEvent::MouseMove, bar.center(), Qt::NoButton);
  EXPECT_EQ(F().GridTransparency(), 100);
  Work->ToolsGrid()->setFocus();
  Work->ToolsGrid()->setCurrentCell(fwlGrid, 1);
  QTest::keyClick(Work->ToolsGrid(), Qt::Key_Left);
  EXPECT_EQ(F().GridTransparency(), 99);
  Mouse(QEvent::MouseButtonPress, CellCentre(fwlMachine, 0), Qt::LeftButton);
  Mouse(QEvent::MouseButtonRelease, CellCentre(fwlMachine, 0), Qt::NoButton);
  EXPECT_TRUE(F().MachineVisible());
  Mouse(QEvent::MouseButtonPress, CellCentre(kFeatureWorkLayerRows, 0), Qt::LeftButton);
  Mouse(QEvent::MouseButtonRelease, CellCentre(kFeatureWorkLayerRows, 0), Qt::NoButton);
  // A click on a tool's colour brings the editor to its first line.
  View->GCodeEditor()->SetCaretY(1);
  Mouse(QEvent::MouseButtonPress, CellCentre(kFeatureWorkLayerRows, 2), Qt::LeftButton);
  Mouse(QEvent::MouseButtonRelease, CellCentre(kFeatureWorkLayerRows, 2), Qt::NoButton);
  EXPECT_EQ(View->GCodeEditor()->GetCaretY(), paths.GetToolPathInfo(0)->Line());

  Picture(Work, "frame-feature-work.png");
  Picture(Info, "frame-machining-info.png");
  Picture(FeedSpindle, "frame-feed-spindle.png");
  Picture(Custom, "frame-custom-values.png");
  Picture(Offsets, "frame-dynamic-offsets.png");
  View->SetCenterAreaMode(camdMachiningReport);
  View->UpdateView();
  Picture(Report, "frame-machining-report.png");
  View->SetCenterAreaMode(camdMainView);
  View->UpdateView();
  Picture(View.get(), "window-frames-ii.png");
}

TEST_F(RealWindowFramesII, AnExtentPastATravelLimitIsRedAndLeadsToItsLine) {
  Start(false);
  if (IsSkipped() || HasFatalFailure()) return;
  const TScopedCNCManager installed(M());
  // Y may not go below 0 mm; the program goes to -5 in feed on its third line.
  SetBoardSetting("YMinLimit", 0);
  const QString file = M().UserDataPath() + QStringLiteral("below_y.ngc");
  ASSERT_TRUE(WriteBytes(file, "G0 X10 Y10 Z5\nG1 Z-1 F500\nG1 Y-5\nG1 X30\nG1 Y10\nG0 Z5\nM30\n"));
  M().ProjectManager()->Load(file);
  ASSERT_TRUE(PumpUntil([&]() { return !View->GCodeEditor()->GetIsEmpty(); }));
  // The analysis reports the axis out of bounds, and keeps the information.
  M().ExecuteProgramAnalysis();
  ASSERT_TRUE(Project().HasInfo()) << View->GetCompileMessage().toStdString();
  const TCNCToolPathInfo info = Project().ToolPathInfo();
  ASSERT_EQ(info.LineMinTrespassedFeed.Y, 3);
  View->UpdateView();
  QLabel* minY = Info->TCPValue(1, 0, 1);
  EXPECT_EQ(minY->palette().color(QPalette::WindowText), QColor(Qt::red));
  EXPECT_EQ(minY->property("tag").toInt(), 3);
  // X stays within its limits: never red.
  EXPECT_NE(Info->TCPValue(1, 0, 0)->palette().color(QPalette::WindowText), QColor(Qt::red));
  EXPECT_EQ(Info->TCPValue(1, 0, 0)->property("tag").toInt(), 0);
  View->GCodeEditor()->SetCaretY(7);
  QTest::mouseClick(minY, Qt::LeftButton);
  EXPECT_EQ(View->GCodeEditor()->GetCaretY(), 3);
  // With the editor disabled the click does nothing.
  View->GCodeEditor()->SetCaretY(7);
  View->GCodeEditor()->SetEnabled(false);
  QTest::mouseClick(minY, Qt::LeftButton);
  EXPECT_EQ(View->GCodeEditor()->GetCaretY(), 7);
  View->GCodeEditor()->SetEnabled(true);
  // Joints in feed: Y below its fixed minimum is red there too; the mode buttons switch the panels at once.
  Info->ModeAction(inmdJointsFeed)->trigger();
  EXPECT_FALSE(Info->JointsInfoPanel()->isHidden());
  EXPECT_TRUE(Info->TCPInfoPanel()->isHidden());
  EXPECT_EQ(Info->JointsExtentsLabel()->text(), "Joints Extents in Feed");
  EXPECT_EQ(Info->JointsValue(0, 1)->palette().color(QPalette::WindowText), QColor(Qt::red));
  EXPECT_NE(Info->JointsValue(0, 0)->palette().color(QPalette::WindowText), QColor(Qt::red));
  Info->ModeAction(inmdTCP)->trigger();
  EXPECT_TRUE(Info->ModeAction(inmdTCP)->isChecked());
  EXPECT_FALSE(Info->ModeAction(inmdJointsFeed)->isChecked());
  EXPECT_FALSE(Info->TCPInfoPanel()->isHidden());
}

TEST_F(RealWindowFramesII, AnMDITextTypedInItsPanelRunsAndItsLinesAreFollowed) {
  Start(true);
  if (IsSkipped() || HasFatalFailure()) return;
  const TScopedCNCManager installed(M());
  ASSERT_TRUE(PumpUntil([&]() { return Monitor().StateMachine() == smIdle && MDI->ExecuteButton()->isEnabled(); }))
      << "the MDI panel never became usable";
  MDI->Editor()->setFocus();
  QTest::keyClicks(MDI->Editor(), "G1 X5 F300");
  for (const char* line : {"G1 X10", "G1 X15", "G1 X20"}) {
    QTest::keyClick(MDI->Editor(), Qt::Key_Return);
    QTest::keyClicks(MDI->Editor(), line);
  }
  EXPECT_EQ(MDI->Editor()->GetText().count('\n'), 3);
  Picture(MDI, "frame-mdi-commands.png");
  QTest::mouseClick(MDI->ExecuteButton(), Qt::LeftButton);
  ASSERT_TRUE(PumpUntil([&]() { return Monitor().StateMachine() == smRun; }, 10000)) << "the MDI text never ran";
  EXPECT_TRUE(PumpUntil([&]() { return !MDI->Editor()->GetEnabled() && !MDI->ExecuteButton()->isEnabled(); }, 3000))
      << "the panel stayed editable while the text ran";
  // The editor follows the board's line.
  int followed = 0;
  ASSERT_TRUE(PumpUntil(
      [&]() {
        const int32_t line = Monitor().GCodeLine();
        if (line >= 2 && MDI->Editor()->GetActGCodeLine() == line) followed = line;
        return followed >= 2 || Monitor().StateMachine() == smIdle;
      },
      20000));
  EXPECT_GE(followed, 2) << "no line followed";
  Picture(MDI, "frame-mdi-commands-run.png");
  ASSERT_TRUE(PumpUntil([&]() { return Monitor().StateMachine() == smIdle; }, 30000));
  EXPECT_EQ(Monitor().TCPPosition(0), 20000);
  // The text stays; after the MDI compilation the window shows a line of it in the panel.
  EXPECT_TRUE(MDI->Editor()->GetText().startsWith("G1 X5 F300"));
  MDI->hide();
  View->EditorLink().ShowGCodeLine(3);
  EXPECT_FALSE(MDI->isHidden());
  EXPECT_EQ(MDI->Editor()->GetCaretY(), 3);
}

// Every compilation but one that takes an analysis over starts from cleared results: an MDI text shows its own path and
// information (the machining info's total path is the MDI's) until the next analysis brings the program's back, and a
// start from a line that cannot compile leaves no path of the program.
TEST_F(RealWindowFramesII, AnMDIShowsItsOwnPathUntilTheNextAnalysis) {
  Start(true);
  if (IsSkipped() || HasFatalFailure()) return;
  const TScopedCNCManager installed(M());
  M().ProjectManager()->Load(QStringLiteral(VX_EXAMPLES_DIR "/sample.ngc"));
  ASSERT_TRUE(PumpUntil([&]() { return !View->GCodeEditor()->GetIsEmpty() && M().CanExecuteMDI(); }));
  const auto nodes = [&]() { return F().ToolPath() ? F().ToolPath()->Lines()->TotalNodeCount() : 0; };
  ASSERT_TRUE(M().ExecuteProgramAnalysis()) << View->GetCompileMessage().toStdString();
  const int program = nodes();
  const double programPath = Project().ToolPathInfo().PathDistanceTotal;
  ASSERT_GT(program, 100);

  ASSERT_TRUE(M().ExecuteMDI(QStringLiteral("G0 X10\nG1 X20 F300")));
  EXPECT_LT(nodes(), 20);
  EXPECT_TRUE(Project().HasInfo());
  EXPECT_DOUBLE_EQ(Project().ToolPathInfo().PathDistanceTotal, 20);
  ASSERT_TRUE(PumpUntil([&]() { return Monitor().StateMachine() == smIdle && M().CanExecuteMDI(); }, 30000));
  EXPECT_LT(nodes(), 20);

  ASSERT_TRUE(M().ExecuteProgramAnalysis()) << View->GetCompileMessage().toStdString();
  EXPECT_GT(nodes(), 100);
  EXPECT_GT(Project().ToolPathInfo().PathDistanceTotal, programPath / 2);
  // A line past the program's end cannot be restarted from.
  EXPECT_FALSE(M().ExecuteProgramFromLine(9999));
  EXPECT_TRUE(View->GetCompileMessage().contains("cannot restart from this line"))
      << View->GetCompileMessage().toStdString();
  EXPECT_EQ(nodes(), 0);
  EXPECT_FALSE(Project().HasInfo());
}

}  // namespace
