// The scan panel with the real CNC manager connected to the board emulator (machine time ten times faster, the
// controller on a clock the test moves) and a headless 3D view frame: entries and their limits, the file name choice,
// NEW / START / STOP as the machine allows them, and a probe scan of the emulator's sphere cap from START to its
// files, with the live points, the mesh and the panel's figures and messages on the way.
#include "ConnectedMachine.h"
#include "SceneFrameTestHost.h"
#include "vxAggButtons.h"
#include "vxCNCManagerInstance.h"
#include "vxGLMeshObjects.h"
#include "vxGLPrimitives.h"
#include "vxGLSceneLines.h"
#include "vxHTMLStaticText.h"
#include "vxScan3DMainControlsFrame.h"
#include "vxTimeUtils.h"
#include "vxXMLMemento.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QThread>

namespace {

class ScanPanel : public mmtest::ConnectedMachine {
 protected:
  QStringList EmulatorArgs() override { return {QStringLiteral("--time-scale=10")}; }
  void BeforeConnect() override {
    Installed = std::make_unique<TScopedCNCManager>(M());
    SetSetting("ScanProbeApproachVelocity", 6000);
    SetSetting("ScanProbeDetachVelocity", 6000);
  }
  void SetUp() override {
    ConnectedMachine::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(Control({{"cmd", "machine"}, {"homed", true}, {"tool_type", 4}}).value("ok").toBool());
    ASSERT_TRUE(
        Control({{"cmd", "scan"},
                 {"model",
                  QJsonObject{
                      {"kind", "sphere_cap"}, {"center", QJsonArray{5, 2}}, {"radius", 8}, {"top", -1}, {"base", -5}}}})
            .value("ok")
            .toBool());
    Panel = std::make_unique<TScan3DMainControlsFrame>(M(), M(), &Scene.F(), nullptr, &Time);
    Panel->ChooseFile = [this](QWidget*, TScanFileChoice, const QString&) { return Chosen; };
    // Shown: a hidden panel's tick leaves its controls (see HiddenPanelTicksLeaveItsControlsAndShowingBringsThemUp).
    Panel->show();
    TScan3DManager& s = Panel->ScanManager();
    s.ScanSizeX = 10000;
    s.ScanSizeY = 5000;
    Enter(TScan3DMainControlsFrame::ed_ResolutionX, "1");
    Enter(TScan3DMainControlsFrame::ed_ResolutionY, "1");
  }
  void TearDown() override {
    Panel.reset();
    Installed.reset();
    ConnectedMachine::TearDown();
  }
  void Enter(TScan3DMainControlsFrame::TEdit Which, const QString& Text) {
    Panel->Edit(Which)->setText(Text);
    Panel->EditExit(Which);
  }
  bool TickUntil(const std::function<bool()>& Condition, int RealMs = 30000) {
    QElapsedTimer t;
    t.start();
    while (!Condition()) {
      if (t.elapsed() > RealMs) return false;
      QCoreApplication::processEvents();
      Monitor().UpdateBlockA();
      Monitor().UpdateBlockB();
      Panel->UpdateTimerTimer();
      const TScanPhase p = Panel->ScanPhase();
      Time.AdvanceMs(p == scph_CalculatingInRun || p == scph_FilteringInRun ? 20 : 2);
      QThread::msleep(1);
    }
    return true;
  }
  void Ready() {
    Panel->Refresh();
    ASSERT_TRUE(TickUntil([&] { return Panel->NewScanAction()->isEnabled(); }, 5000));
    Panel->NewScanAction()->trigger();
    Chosen = Dir.filePath(QStringLiteral("scan.dat"));
    Panel->SelectFileNameAction()->trigger();
    ASSERT_TRUE(TickUntil([&] { return Panel->StartScanAction()->isEnabled(); }, 5000))
        << Panel->Controller().ScanPhaseError();
  }
  QString Message() { return Panel->StateMessage()->text(); }

  std::unique_ptr<TScopedCNCManager> Installed;
  TManualClock Time{1000};
  TSceneFrameFixture Scene;
  std::unique_ptr<TScan3DMainControlsFrame> Panel;
  QString Chosen;
  QTemporaryDir Dir;
};

TEST_F(ScanPanel, EntriesKeepTheirLimitsAndTheFileNameBecomesAnStl) {
  using E = TScan3DMainControlsFrame;
  Enter(E::ed_SizeX, "0");
  EXPECT_EQ(Panel->ScanManager().ScanSizeX, 10000);
  EXPECT_EQ(Panel->Edit(E::ed_SizeX)->text(), "10.000");
  Enter(E::ed_SizeX, "0.001");
  EXPECT_EQ(Panel->ScanManager().ScanSizeX, 1);
  Enter(E::ed_SizeX, "x");
  EXPECT_EQ(Panel->ScanManager().ScanSizeX, 1);
  Enter(E::ed_ResolutionY, "0.3");
  EXPECT_EQ(Panel->ScanManager().ScanResolutionY, 300);
  EXPECT_EQ(Panel->PanelSettings().ScanResolutionYMemory, 300);
  // Feeds: 15 up to the board's maximum velocity in scanning.
  const int32_t max = Panel->ScanManager().ScanLaserMaxVelInScanning;
  Enter(E::ed_FeedInScanning, "14");
  Enter(E::ed_FeedInScanning, QString::number(max + 1));
  EXPECT_NE(Panel->ScanManager().ScanFeedInScanning, 14);
  EXPECT_NE(Panel->ScanManager().ScanFeedInScanning, max + 1);
  Enter(E::ed_FeedInScanning, "15");
  EXPECT_EQ(Panel->ScanManager().ScanFeedInScanning, 15);
  // The estimate follows: 1 point of X size 0.001 plus the remainder's, 17 lines of 0.3.
  Enter(E::ed_SizeX, "10");
  Enter(E::ed_ResolutionX, "0.3");
  Enter(E::ed_SizeY, "5");
  Enter(E::ed_ResolutionY, "0.5");
  EXPECT_EQ(Panel->ScanMaxPoints(), 385);
  EXPECT_EQ(Panel->MaxPointsLabel()->text(), "385  ");

  // The file name is chosen in phase Ready only.
  Chosen = QStringLiteral("/tmp/part.dat");
  Panel->SelectFileNameAction()->trigger();
  EXPECT_EQ(Panel->PanelSettings().FileName, "");
  Ready();
  if (HasFatalFailure()) return;
  for (const auto& [chosen, kept] : {std::pair{"/tmp/part.STL", "/tmp/part.STL"}, {"/tmp/part.dat", "/tmp/part.stl"}}) {
    Chosen = QLatin1String(chosen);
    Panel->SelectFileNameAction()->trigger();
    EXPECT_EQ(Panel->PanelSettings().FileName, kept);
  }
  Chosen.clear();  // cancelled: the name stays
  Panel->SelectFileNameAction()->trigger();
  EXPECT_EQ(Panel->PanelSettings().FileName, "/tmp/part.stl");
}

TEST_F(ScanPanel, CommandsFollowPhaseBoardStateAndHoming) {
  TickUntil([] { return false; }, 200);
  EXPECT_TRUE(Panel->Edit(TScan3DMainControlsFrame::ed_FeedInScanning)->alignment() & Qt::AlignRight);
  EXPECT_TRUE(Panel->NewScanAction()->isEnabled());
  EXPECT_FALSE(Panel->StartScanAction()->isEnabled());
  EXPECT_FALSE(Panel->StopScanAction()->isEnabled());
  EXPECT_EQ(Message(), ScanStateMessage(scph_None, sper_None));
  Ready();
  if (HasFatalFailure()) return;
  EXPECT_EQ(Message(), ScanStateMessage(scph_Ready, sper_None));
  EXPECT_TRUE(Panel->StopScanAction()->isEnabled());
  EXPECT_TRUE(Panel->ModeAction(scmd_LaserMapping)->isEnabled());
  EXPECT_FALSE(Panel->NewScanAction()->isEnabled());
  // Not homed: all three off, and the check's error in red.
  ASSERT_TRUE(Control({{"cmd", "machine"}, {"homed", false}}).value("ok").toBool());
  ASSERT_TRUE(TickUntil([&] { return !Panel->StopScanAction()->isEnabled(); }, 5000));
  EXPECT_FALSE(Panel->StartScanAction()->isEnabled());
  EXPECT_FALSE(Panel->NewScanAction()->isEnabled());
  EXPECT_EQ(Message(), ScanStateMessage(scph_Ready, sper_NotHomed));
  EXPECT_TRUE(Message().contains("#FF0000"));
  ASSERT_TRUE(Control({{"cmd", "machine"}, {"homed", true}}).value("ok").toBool());
  ASSERT_TRUE(TickUntil([&] { return Panel->StopScanAction()->isEnabled(); }, 5000));
  // STOP in Ready goes back to None.
  Panel->StopScanAction()->trigger();
  EXPECT_EQ(Panel->ScanPhase(), scph_None);

  // During a scan STOP tells the board to stop the job (a longer scan, so that it is seen running).
  Enter(TScan3DMainControlsFrame::ed_SizeX, "30");
  Enter(TScan3DMainControlsFrame::ed_SizeY, "20");
  Enter(TScan3DMainControlsFrame::ed_ResolutionY, "0.5");
  Ready();
  if (HasFatalFailure()) return;
  Panel->StartScanAction()->trigger();
  ASSERT_TRUE(TickUntil([&] {
    return Panel->ScanPhase() >= scph_AcquiringStart && Panel->ScanPhase() <= scph_AcquiringRun &&
           Panel->StopScanAction()->isEnabled();
  }));
  EXPECT_FALSE(Panel->NewScanAction()->isEnabled());
  Panel->StopScanAction()->trigger();
  bool stopJob = false;
  for (const QJsonValue& r : Records("write"))
    stopJob |= r.toObject().value("symbol").toString() == QLatin1String("INTFMON.StopJob");
  EXPECT_TRUE(stopJob);
  ASSERT_TRUE(TickUntil([&] { return Panel->ScanPhase() == scph_None; }));
}

TEST_F(ScanPanel, ProbeScanShowsLivePointsThenTheMeshAndItsFigures) {
  const TGLSceneFrameObjects& o = Scene.O();
  TickUntil([] { return false; }, 50);
  EXPECT_EQ(Panel->AnalysisFigure(0)->text(), "None");
  EXPECT_EQ(Panel->Figure(6)->text(), "00:00:00");
  Ready();
  if (HasFatalFailure()) return;
  EXPECT_TRUE(o.ScanArea->Visible());
  EXPECT_EQ(o.ScanArea->NodeCount(), 24);
  Panel->StartScanAction()->trigger();
  ASSERT_TRUE(TickUntil([&] { return Panel->ScanPhase() == scph_AcquiringRun; }));
  EXPECT_TRUE(o.ScanPoints->Visible());
  EXPECT_FALSE(o.ScanMesh->Visible());
  EXPECT_TRUE(Panel->Figure(0)->isEnabled());
  EXPECT_EQ(Panel->AnalysisFigure(0)->text(), "None");
  ASSERT_TRUE(TickUntil([&] { return !o.ScanPoints->Positions().empty(); }));
  ASSERT_TRUE(TickUntil([&] { return Panel->ScanPhase() == scph_None && Panel->Controller().ScanDone(); }));
  EXPECT_EQ(Panel->Controller().ScanPhaseError(), 0);
  EXPECT_FALSE(o.ScanPoints->Visible());
  EXPECT_TRUE(o.ScanMesh->Visible());
  EXPECT_GT(o.ScanMesh->TriangleCount(), 0);
  EXPECT_FALSE(o.ScanArea->Visible());
  EXPECT_EQ(Panel->AnalysisFigure(0)->text(), "Surface with Probe");
  EXPECT_EQ(Panel->AnalysisFigure(1)->text(), "Along the X-Axis");
  for (const char* suffix : {".txt", ".stl", ".mcs.stl", ".wcs.stl"})
    EXPECT_TRUE(QFileInfo::exists(Dir.filePath(QStringLiteral("scan") + suffix))) << suffix;
  // The desktop file keeps the panel's settings.
  const IMementoPtr root = CreateXMLMemento(QStringLiteral("desktop"));
  Panel->SaveToMemento(root);
  TScan3DMainControlsFrame other(M(), M(), nullptr, nullptr, &Time);
  other.show();
  other.LoadFromMemento(root);
  EXPECT_EQ(other.PanelSettings().FileName, Dir.filePath(QStringLiteral("scan.stl")));
  EXPECT_EQ(other.ScanManager().ScanSizeX, 10000);
  // Without a 3D view the panel runs its commands and displays, and leaves the scene alone.
  other.UpdateTimerTimer();
  other.NewScanAction()->trigger();
  other.UpdateTimerTimer();
  EXPECT_EQ(other.ScanPhase(), scph_Ready);
  EXPECT_EQ(other.StateMessage()->text(), ScanStateMessage(scph_Ready, sper_None));
  other.StopScanAction()->trigger();
  // NEW SCAN hides the mesh again.
  Panel->NewScanAction()->trigger();
  TickUntil([] { return false; }, 50);
  EXPECT_EQ(Panel->ScanPhase(), scph_Ready);
  EXPECT_FALSE(o.ScanMesh->Visible());
}

TEST_F(ScanPanel, UnitLabelsStandBesideTheirValuesAndFollowThem) {
  using P = TScan3DMainControlsFrame;
  const auto shown = [&](QWidget* W) { return W->isVisibleTo(Panel.get()); };
  Panel->UpdateTimerTimer();
  for (int axis = 0; axis < 4; ++axis) EXPECT_EQ(Panel->PositionUnit(axis)->text(), "mm") << axis;
  for (P::TEdit e : {P::ed_SizeX, P::ed_SizeY, P::ed_SizeZ, P::ed_ResolutionX, P::ed_ResolutionY})
    EXPECT_EQ(Panel->EditUnit(e)->text(), "mm") << e;
  for (P::TEdit e : {P::ed_FeedInScanning, P::ed_FeedInRepositioning, P::ed_FeedInApproaching, P::ed_FeedInDetaching})
    EXPECT_EQ(Panel->EditUnit(e)->text(), "mm/min") << e;
  // Before NEW SCAN the settings and their units are off.
  EXPECT_FALSE(Panel->EditUnit(P::ed_SizeX)->isEnabled());
  EXPECT_FALSE(shown(Panel->PositionUnit(3))) << "no H row with the probe";
  Ready();
  if (HasFatalFailure()) return;
  // The positions of the enabled axes are on, with their units.
  EXPECT_TRUE(Panel->PositionUnit(0)->isEnabled());
  EXPECT_TRUE(Panel->PositionCaption(0)->isEnabled());
  EXPECT_TRUE(Panel->EditUnit(P::ed_SizeX)->isEnabled());
  EXPECT_TRUE(Panel->EditUnit(P::ed_ResolutionY)->isEnabled());
  EXPECT_TRUE(shown(Panel->EditUnit(P::ed_FeedInApproaching)));
  EXPECT_FALSE(Panel->EditUnit(P::ed_FeedInApproaching)->isEnabled()) << "the probe's velocities are never edited";
  EXPECT_FALSE(shown(Panel->EditUnit(P::ed_FeedInScanning)));
  // A laser mode: the H row and the laser feeds with their units, the probe's velocities gone.
  EXPECT_EQ(Panel->ModeButton(scmd_ProbeSurface)->ButtonBorderSize(), 2) << "the chosen mode's button";
  Panel->ModeAction(scmd_LaserSurface)->trigger();
  Panel->UpdateTimerTimer();
  for (int8_t m = 0; m < 4; ++m) {
    EXPECT_EQ(Panel->ModeButton(m)->ButtonBorderSize(), m == scmd_LaserSurface ? 2 : 1) << int(m);
    EXPECT_EQ(Panel->ModeButton(m)->ButtonBorderColor(), m == scmd_LaserSurface ? TColor(0xD96F1E) : TColor(0xA0A0A0));
  }
  EXPECT_TRUE(shown(Panel->PositionUnit(3)));
  EXPECT_TRUE(shown(Panel->EditUnit(P::ed_FeedInScanning)));
  EXPECT_TRUE(Panel->EditUnit(P::ed_FeedInScanning)->isEnabled());
  EXPECT_FALSE(shown(Panel->EditUnit(P::ed_FeedInApproaching)));
  // Along the scan axis the resolution follows the feed: its edit and unit are off.
  const bool alongY = Panel->ScanManager().ScanAxis == scax_Y;
  EXPECT_FALSE(Panel->EditUnit(alongY ? P::ed_ResolutionY : P::ed_ResolutionX)->isEnabled());
  EXPECT_TRUE(Panel->EditUnit(alongY ? P::ed_ResolutionX : P::ed_ResolutionY)->isEnabled());
  // Without valid board data the positions, their captions and units are off.
  ASSERT_TRUE(Fault({{"name", "block_error"}, {"block", "A"}}));
  EXPECT_TRUE(TickUntil([&] { return !Panel->PositionUnit(0)->isEnabled(); }, 5000));
  EXPECT_FALSE(Panel->PositionCaption(0)->isEnabled());
  Control({{"cmd", "fault"}, {"op", "clear"}});
}

TEST_F(ScanPanel, SavesTheJobCouldNotMakeWaitForTheOperatorInAnErrorBox) {
  // A folder where the point-cloud file should go: the file cannot replace it; the mesh is written all the same.
  ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("scan.txt")));
  Ready();
  if (HasFatalFailure()) return;
  Env.Boxes.Errors.clear();
  Panel->StartScanAction()->trigger();
  ASSERT_TRUE(TickUntil([&] { return Panel->ScanPhase() == scph_None && Panel->Controller().ScanDone(); }));
  ASSERT_TRUE(TickUntil([&] { return !Env.Boxes.Errors.empty(); }, 5000)) << "no box after the job";
  ASSERT_EQ(Env.Boxes.Errors.size(), 1u);
  EXPECT_EQ(Env.Boxes.Errors[0].Title, "Scan Files Not Saved");
  EXPECT_EQ(Env.Boxes.Errors[0].Content, "Unable to save acquired data to file: " + Dir.filePath("scan.txt"));
  EXPECT_TRUE(QFileInfo::exists(Dir.filePath(QStringLiteral("scan.stl"))));
  // Shown once: the next ticks and a job without failures bring no box.
  TickUntil([] { return false; }, 100);
  EXPECT_EQ(Env.Boxes.Errors.size(), 1u);
}

// The point file of the fixtures (CRLF lines) with other settings and points: Settings replace the values of their
// keys, Points (lines of "x;y;z") the points unless null.
QByteArray PointFile(const std::vector<std::pair<const char*, const char*>>& Settings = {},
                     const QByteArray& Points = QByteArray()) {
  QFile f(QStringLiteral(PROCESS_SCAN_FIXTURES_DIR "/small_scan.txt"));
  if (!f.open(QIODevice::ReadOnly)) return {};
  QByteArray text = f.readAll();
  for (const auto& [key, value] : Settings) {
    const QByteArray line = QByteArray("\n#") + key + '=';
    const qsizetype at = text.indexOf(line) + line.size();
    text.replace(at, text.indexOf('\r', at) - at, value);
  }
  if (Points.isNull()) return text;
  const QByteArray head = "#scan_acquired_data[\r\n";
  const qsizetype begin = text.indexOf(head) + head.size(), end = text.indexOf("#]");
  return text.replace(begin, end - begin, QByteArray(Points).replace("\n", "\r\n"));
}

TEST_F(ScanPanel, LoadedPointFilesShowTheirFiguresAndMesh) {
  const TGLSceneFrameObjects& o = Scene.O();
  Panel->PageAction(vwpgStaticDataAnalysis)->trigger();
  TickUntil([] { return false; }, 50);
  EXPECT_EQ(Panel->AnalysisFigure(0)->text(), "None");
  const auto load = [&](const QString& Name, const QByteArray& Content) {
    QFile f(Dir.filePath(Name));
    if (!f.open(QIODevice::WriteOnly) || f.write(Content) != Content.size()) return false;
    f.close();
    Chosen = f.fileName();
    Panel->LoadDataAction()->trigger();
    return TickUntil([&] { return Panel->ScanPhase() == scph_None && Panel->Controller().ScanDone(); });
  };
  // A laser surface scan along Y, as another machine wrote it: its settings on the page.
  ASSERT_TRUE(load(QStringLiteral("laser.txt"), PointFile()));
  const std::pair<int, const char*> figures[] = {{0, "Surface with Laser"},
                                                 {1, "Along the Y-Axis"},
                                                 {2, "10.000"},
                                                 {3, "5.000"},
                                                 {4, "-2.500"},
                                                 {5, "0.500"},
                                                 {6, "0.250"},
                                                 {7, "100.001"},
                                                 {8, "-200.002"},
                                                 {9, "-30.003"}};
  for (const auto& [index, text] : figures) {
    EXPECT_TRUE(Panel->AnalysisFigure(index)->text().startsWith(QLatin1String(text)))
        << index << ": " << Panel->AnalysisFigure(index)->text().toStdString();
    EXPECT_TRUE(Panel->AnalysisFigure(index)->isEnabled()) << index;
  }
  EXPECT_EQ(Panel->PanelSettings().FileName, Dir.filePath(QStringLiteral("laser.stl")));
  // A probe surface scan of 2 x 1 mm: its mesh in the 3D view.
  ASSERT_TRUE(
      load(QStringLiteral("probe.txt"), PointFile({{"scan_mode", "1"},
                                                   {"scan_axis", "0"},
                                                   {"scan_size_x", "2000"},
                                                   {"scan_size_y", "1000"},
                                                   {"scan_size_z", "3000"},
                                                   {"scan_resolution_x", "1000"},
                                                   {"scan_resolution_y", "1000"},
                                                   {"scan_data_top", "0"},
                                                   {"scan_origin_x", "0"},
                                                   {"scan_origin_y", "0"},
                                                   {"scan_origin_z", "0"}},
                                                  "0.000;0.000;-1.000\n1.000;0.000;-1.500\n2.000;0.000;-1.000\n"
                                                  "0.000;1.000;-1.200\n1.000;1.000;-1.700\n2.000;1.000;-1.200\n")));
  EXPECT_EQ(Panel->AnalysisFigure(0)->text(), "Surface with Probe");
  EXPECT_TRUE(Panel->AnalysisFigure(2)->text().startsWith("2.000"));
  EXPECT_TRUE(o.ScanMesh->Visible());
  EXPECT_GT(o.ScanMesh->TriangleCount(), 0);
  EXPECT_FALSE(o.ScanPoints->Visible());
}

}  // namespace

// The 1 ms tick of a hidden panel runs the scan's phase step and actions but leaves the controls nobody sees; showing
// the panel brings them up to date at once.
TEST_F(ScanPanel, HiddenPanelTicksLeaveItsControlsAndShowingBringsThemUp) {
  Panel->hide();
  const uint64_t before = Panel->ControlDisplaysDone();
  Panel->Refresh();
  ASSERT_TRUE(TickUntil([&] { return Panel->NewScanAction()->isEnabled(); }, 5000)) << "the actions follow hidden";
  Panel->NewScanAction()->trigger();
  ASSERT_TRUE(TickUntil([&] { return Panel->ScanPhase() == scph_Ready; }, 5000)) << "the phase step runs hidden";
  EXPECT_EQ(Panel->ControlDisplaysDone(), before);
  Panel->show();
  EXPECT_EQ(Panel->ControlDisplaysDone(), before + 1);
  EXPECT_EQ(Message(), ScanStateMessage(Panel->ScanPhase(), Panel->Controller().ScanPhaseError()));
}
