// The scan phase machine with the real CNC manager connected to the board emulator (machine time ten times faster;
// the controller's waits, error timer and worker steps on a clock the test moves): whole probe and laser scans, the
// board's errors and the scan faults, the start checks, a failed save, and the analysis jobs on a saved file.
#include "ScanTestSupport.h"

#include "ConnectedMachine.h"
#include "SceneFrameTestHost.h"
#include "vxCNCManagerInstance.h"
#include "vxGLPrimitives.h"
#include "vxGLScene.h"
#include "vxScan3DController.h"
#include "vxTimeUtils.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <tuple>

namespace {

// The surface the emulator scans: a sphere cap of radius 8 mm around (5, 2) whose top is 1 mm below Z 0, on a plane
// 5 mm below it.
TSurface EmulatorCap() {
  return [](double X, double Y) {
    const double d2 = (X - 5) * (X - 5) + (Y - 2) * (Y - 2);
    return d2 >= 64 ? -5.0 : std::max(-5.0, -9.0 + std::sqrt(64 - d2));
  };
}

void SortPoints(std::vector<TScan3DBlockData>& Points) {
  std::sort(Points.begin(), Points.end(), [](const TScan3DBlockData& a, const TScan3DBlockData& b) {
    return std::tie(a.MachineCoordX, a.MachineCoordY, a.MachineCoordZ) <
           std::tie(b.MachineCoordX, b.MachineCoordY, b.MachineCoordZ);
  });
}

class ScanPhases : public mmtest::ConnectedMachine {
 protected:
  QStringList EmulatorArgs() override { return {QStringLiteral("--time-scale=10")}; }
  void BeforeConnect() override {
    Installed = std::make_unique<TScopedCNCManager>(M());
    // A quick probe: the whole scan takes a few seconds of machine time.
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
    C = std::make_unique<TScan3DController>(M(), M(), &Time);
    C->OnPhaseChange = [this](TScanPhase P) {
      Phases.push_back(P);
      PhaseAt[P] = Time.NowMs();
    };
    C->OnCalculateBegin = [this](void*) { Events << QStringLiteral("begin"); };
    C->OnCalculateEnd = [this](void*) { Events << QStringLiteral("end"); };
    C->OnCalculateMessage = [this](void*, const QString& Msg) {
      EXPECT_TRUE(IsMainThread());
      Events << Msg;
    };
    C->SetFileName(Dir.filePath(QStringLiteral("scan.stl")));
    TScan3DManager& s = C->ScanManager();
    s.ScanSizeX = 10000;
    s.ScanSizeY = 5000;
    s.ScanSizeZ = 7000;
    s.ScanResolutionX = s.ScanResolutionY = 1000;
  }
  void TearDown() override {
    C.reset();
    Installed.reset();
    ConnectedMachine::TearDown();
  }

  // Ticks the controller on the main thread (with the manager's own timer and the workers' calls served) until the
  // condition holds. The controller's clock moves 2 ms a tick, 20 ms while a worker's steps run.
  bool TickUntil(const std::function<bool()>& Condition, int RealMs = 30000) {
    QElapsedTimer t;
    t.start();
    while (!Condition()) {
      if (t.elapsed() > RealMs) return false;
      QCoreApplication::processEvents();
      // The main window's refresh takes the monitor blocks from the board thread's cache.
      Monitor().UpdateBlockA();
      Monitor().UpdateBlockB();
      C->UpdateTimerTimer();
      const TScanPhase p = C->ScanPhase();
      Time.AdvanceMs(p == scph_CalculatingInRun || p == scph_FilteringInRun ? 20 : 2);
      QThread::msleep(1);
    }
    return true;
  }
  // A new scan whose start check passes.
  void Ready(int8_t Mode) {
    C->SetActiveScanMode(Mode);
    C->NewScan();
    ASSERT_TRUE(TickUntil([&] { return C->CanStartScan(); }, 5000)) << C->ScanPhaseError();
  }
  // A whole scan from NEW SCAN to the phase machine's rest after scph_Done.
  void Scan(int8_t Mode) {
    Ready(Mode);
    if (HasFatalFailure()) return;
    C->StartScan();
    ASSERT_TRUE(TickUntil([&] { return C->ScanPhase() == scph_None && C->ScanDone(); })) << int(C->ScanPhase());
  }
  QJsonObject EmulatorScan() { return Control({{"cmd", "scan"}}); }
  // The points of every block the emulator sent (a repeated block once), sorted.
  std::vector<TScan3DBlockData> EmulatorPoints() {
    std::vector<TScan3DBlockData> out;
    for (const QJsonValue& r : Records("scan")) {
      const QJsonObject o = r.toObject();
      if (o.value("event").toString() != QLatin1String("block") || o.value("repeat").toBool()) continue;
      for (const QJsonValue& p : o.value("points").toArray()) {
        const QJsonArray a = p.toArray();
        out.push_back(Pt(a.at(0).toInt(), a.at(1).toInt(), a.at(2).toInt()));
      }
    }
    SortPoints(out);
    return out;
  }
  std::vector<TScan3DBlockData> SortedPoints(const TScan3DManager& M) {
    std::vector<TScan3DBlockData> out = ColumnPoints(M.ScanData());
    SortPoints(out);
    return out;
  }
  int Acknowledged() {
    int n = 0;
    for (const QJsonValue& r : Records("scan"))
      n += r.toObject().value("event").toString() == QLatin1String("ack") && r.toObject().value("taken").toBool();
    return n;
  }

  std::unique_ptr<TScopedCNCManager> Installed;
  TManualClock Time{1000};
  std::unique_ptr<TScan3DController> C;
  std::vector<TScanPhase> Phases;
  int64_t PhaseAt[scph_Done + 1] = {};  // the controller's clock when each phase was last entered
  QStringList Events;
  QTemporaryDir Dir;
};

const QStringList kCalculateEvents = {"begin",
                                      "Finalizing acquired data...",
                                      "Saving acquired data to file...",
                                      "Creating mesh data...",
                                      "Saving mesh to file...",
                                      "end"};

TEST_F(ScanPhases, ProbeAndLaserScansRunEveryPhaseAndTakeEveryPointTheBoardProduced) {
  for (int8_t mode : {scmd_ProbeSurface, scmd_LaserSurface}) {
    SCOPED_TRACE(int(mode));
    Phases.clear();
    Events.clear();
    ASSERT_TRUE(Control({{"cmd", "records"}, {"op", "clear"}}).value("ok").toBool());
    // The laser measures 35 mm around its measure centre, 100 mm below its head.
    const int32_t z = IsLaserScanMode(mode) ? 100000 : 0;
    ASSERT_TRUE(Control({{"cmd", "machine"}, {"joint", QJsonArray{0, 0, z}}}).value("ok").toBool());
    ASSERT_TRUE(TickUntil([&] { return Monitor().JointPosition(2) == z; }, 3000));
    Scan(mode);
    if (HasFatalFailure()) return;

    EXPECT_EQ(Phases, (std::vector<TScanPhase>{scph_Ready, scph_Init, scph_AcquiringStart, scph_AcquiringCheck,
                                               scph_AcquiringRun, scph_CalculatingStart, scph_CalculatingInRun,
                                               scph_CalculatingStop, scph_Done, scph_None}));
    EXPECT_EQ(C->ScanPhaseError(), 0);
    EXPECT_EQ(Events, kCalculateEvents);
    // The start symbols in their order, the laser's feeds only in laser modes, the start last.
    QStringList starts;
    for (const QJsonValue& r : Records("write")) {
      const QString symbol = r.toObject().value("symbol").toString();
      if ((symbol.startsWith(QLatin1String("INTFMON.Scan3D")) && symbol != QLatin1String("INTFMON.Scan3DReadBlock")) ||
          symbol == QLatin1String("INTFMON.StartScan3D"))
        starts << symbol.mid(8);
    }
    QStringList expectedStarts = {"Scan3DXOrigin", "Scan3DYOrigin", "Scan3DZOrigin",    "Scan3DXSize",
                                  "Scan3DYSize",   "Scan3DZSize",   "Scan3DXPrecision", "Scan3DYPrecision"};
    if (IsLaserScanMode(mode))
      expectedStarts << "Scan3DLaserVelInScanning"
                     << "Scan3DLaserVelInRepositioning";
    expectedStarts << "Scan3DMode"
                   << "StartScan3D";
    EXPECT_EQ(starts, expectedStarts);
    // Exactly the points the board produced, every block acknowledged once.
    const QJsonObject board = EmulatorScan();
    EXPECT_EQ(board.value("produced").toInt(), 66);
    EXPECT_EQ(C->AcquiredPoints(), 66);
    EXPECT_EQ(C->AcquiredBlocks(), board.value("blocks_sent").toInt());
    EXPECT_EQ(Acknowledged(), board.value("blocks_sent").toInt());
    EXPECT_EQ(SortedPoints(C->FilteringManager()), EmulatorPoints());
    EXPECT_EQ(C->ScanManager().ScanData().Count(), 0);
    // The point cloud and the three mesh files.
    for (const char* name : {"scan.txt", "scan.stl", "scan.mcs.stl", "scan.wcs.stl"})
      EXPECT_TRUE(QFile::exists(Dir.filePath(QLatin1String(name)))) << name;
    TScan3DManager saved;
    ASSERT_TRUE(saved.LoadAcquiredData(Dir.filePath(QStringLiteral("scan.txt"))));
    EXPECT_EQ(saved.ScanData().Count(), 66);
    EXPECT_EQ(saved.ScanMode, mode);
    // The mesh follows the model at every grid point.
    TGLFreeForm& mesh = C->ScanMesh();
    ASSERT_EQ(mesh.MeshObjectCount(), 1);
    EXPECT_TRUE(mesh.Visible());
    const auto h = GridHeights(*mesh.MeshObject(0), 10, 5);
    for (int i = 0; i <= 10; ++i)
      for (int j = 0; j <= 5; ++j) EXPECT_NEAR(h[size_t(i)][size_t(j)], EmulatorCap()(i, j), 0.0011) << i << "," << j;
  }
}

TEST_F(ScanPhases, TheLivePointsAndTheMeshGoIntoThe3DViewOnTheMainThread) {
  TSceneFrameFixture scene;
  M().ProgramSettings()->ScanPointsColorMode = sccm_FullSpectrum;
  TGLMaterial& material = scene.F().ScanMeshMaterialLibrary()->ByName(QStringLiteral("Phong"))->Material;
  C->SetSceneTargets({&scene.F().Scene(), scene.O().ScanMesh, &material, scene.O().ScanPoints});
  int changes = 0;
  scene.F().Scene().SetOnChange([&] {
    EXPECT_TRUE(IsMainThread());
    ++changes;
  });
  Scan(scmd_ProbeSurface);
  if (HasFatalFailure()) return;
  // Every point drawn as it came, coloured by its height.
  const TGLPoints& points = *scene.O().ScanPoints;
  ASSERT_EQ(points.Positions().size(), 66u);
  EXPECT_EQ(points.Colors().size(), 66u);
  EXPECT_EQ(points.Style(), psSquare);
  EXPECT_FLOAT_EQ(points.Positions()[0].z, float(SurfaceZ(EmulatorCap(), 0, 0)) / 1000.0f);
  // The mesh built on the worker is the scene's now; the controller keeps none of its own.
  EXPECT_EQ(scene.O().ScanMesh->MeshObjectCount(), 1);
  EXPECT_TRUE(scene.O().ScanMesh->Visible());
  EXPECT_EQ(scene.O().ScanMesh->TriangleCount(), 2 * 10 * 5);
  EXPECT_EQ(&C->ScanMesh(), scene.O().ScanMesh);
  EXPECT_GT(changes, 0);
}

TEST_F(ScanPhases, BoardErrorsAndScanFaultsEndTheAcquisition) {
  struct Case {
    const char* Fault;
    QJsonObject Arm;
    int32_t Error;
    bool AllPoints;
  };
  const Case cases[] = {
      {"scan_block_zero", {{"name", "scan_block_zero"}}, 0, true},
      {"scan_block_repeat", {{"name", "scan_block_repeat"}}, 0, true},
      {"scan_error", {{"name", "scan_error"}, {"code", 8}, {"point", 20}}, sper_BoardProbeCollision, false},
      {"scan_leave pause", {{"name", "scan_leave"}, {"state", "pause"}, {"point", 20}}, sper_LeftScanState, false},
      {"scan_leave alarm", {{"name", "scan_leave"}, {"state", "alarm"}, {"point", 20}}, sper_LeftScanState, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Fault);
    ASSERT_TRUE(Control({{"cmd", "fault"}, {"op", "clear"}}).value("ok").toBool());
    ASSERT_TRUE(Fault(c.Arm));
    Events.clear();
    Scan(scmd_ProbeSurface);
    if (HasFatalFailure()) return;
    EXPECT_EQ(C->ScanPhaseError(), c.Error);
    EXPECT_EQ(C->ScanPhaseErrorText(), ScanPhaseErrorText(c.Error));
    const int produced = EmulatorScan().value("produced").toInt();
    if (c.AllPoints) {
      EXPECT_EQ(produced, 66);
    }
    // Every point the board published is taken once, and post-processed.
    EXPECT_EQ(C->FilteringManager().ScanData().Count(), C->AcquiredPoints());
    if (c.AllPoints) {
      EXPECT_EQ(C->AcquiredPoints(), 66);
    } else {
      EXPECT_GT(C->AcquiredPoints(), 0);
      EXPECT_LT(C->AcquiredPoints(), 20);
    }
    EXPECT_EQ(Events.size(), kCalculateEvents.size());
    if (c.Arm.value("state") == QLatin1String("alarm")) {
      ASSERT_TRUE(Control({{"cmd", "alarm"}, {"op", "clear"}, {"code", 85}}).value("ok").toBool());
      ASSERT_TRUE(Control({{"cmd", "state"}, {"state", "idle"}}).value("ok").toBool());
    }
  }
}

TEST_F(ScanPhases, BlocksClaimingMorePointsThanFitAndABoardThatNeverScans) {
  // 15: the block's 14 places are read, whatever they hold.
  ASSERT_TRUE(Fault({{"name", "scan_points"}, {"points", 15}}));
  Scan(scmd_ProbeSurface);
  if (HasFatalFailure()) return;
  EXPECT_GT(C->AcquiredBlocks(), 0);
  EXPECT_EQ(C->AcquiredPoints(), 14 * C->AcquiredBlocks());
  // 200 reads as a negative count: no point of any block; without points nothing is post-processed.
  ASSERT_TRUE(Control({{"cmd", "fault"}, {"op", "clear"}}).value("ok").toBool());
  ASSERT_TRUE(Fault({{"name", "scan_points"}, {"points", 200}}));
  Events.clear();
  Phases.clear();
  Scan(scmd_ProbeSurface);
  if (HasFatalFailure()) return;
  EXPECT_GT(C->AcquiredBlocks(), 0);
  EXPECT_EQ(C->AcquiredPoints(), 0);
  EXPECT_TRUE(Events.isEmpty());
  EXPECT_EQ(Phases.back(), scph_None);
  EXPECT_NE(std::find(Phases.begin(), Phases.end(), scph_Done), Phases.end());
  // A board that takes the start but never scans: idle after the waits, no point, no event.
  ASSERT_TRUE(Control({{"cmd", "fault"}, {"op", "clear"}}).value("ok").toBool());
  ASSERT_TRUE(Fault({{"name", "scan_never_start"}}));
  Events.clear();
  Scan(scmd_ProbeSurface);
  if (HasFatalFailure()) return;
  EXPECT_EQ(C->ScanPhaseError(), 0);
  EXPECT_EQ(C->AcquiredBlocks(), 0);
  EXPECT_TRUE(Events.isEmpty());
}

TEST_F(ScanPhases, AFullBoardBufferShowsError5ForTenSecondsAndKeepsThePointsSoFar) {
  // A laser sweeping a point every millisecond of machine time into a buffer of 20 points.
  ASSERT_TRUE(Fault({{"name", "scan_buffer"}, {"points", 20}}));
  C->ScanManager().ScanFeedInScanning = 60000;
  C->ScanManager().ScanFeedInRepositioning = 60000;
  C->ScanManager().ScanSizeX = 200000;
  C->ScanManager().ScanSizeY = 100000;
  ASSERT_TRUE(Control({{"cmd", "machine"}, {"joint", QJsonArray{0, 0, 100000}}}).value("ok").toBool());
  ASSERT_TRUE(TickUntil([&] { return Monitor().JointPosition(2) == 100000; }, 3000));
  Scan(scmd_LaserSurface);
  if (HasFatalFailure()) return;
  EXPECT_EQ(C->ScanPhaseError(), sper_BoardBufferFull);
  EXPECT_EQ(C->ScanPhaseErrorText(), QStringLiteral("CNC acquiring buffer is full (PC is too slow to download data)"));
  EXPECT_GT(C->FilteringManager().ScanData().Count(), 0);
  EXPECT_TRUE(QFile::exists(Dir.filePath(QStringLiteral("scan.txt"))));
  // Shown for 10 s of the controller's clock from the acquisition's end, though every check passes meanwhile.
  const int64_t shownFrom = PhaseAt[scph_CalculatingStart];
  ASSERT_LT(Time.NowMs(), shownFrom + kScanErrorShowMs - 10) << "the post-processing took too long";
  Time.SetMs(shownFrom + kScanErrorShowMs - 10);
  C->UpdateTimerTimer();
  EXPECT_EQ(C->ScanPhaseError(), sper_BoardBufferFull);
  Time.SetMs(shownFrom + kScanErrorShowMs);
  C->UpdateTimerTimer();
  EXPECT_EQ(C->ScanPhaseError(), 0);
}

TEST_F(ScanPhases, StopScanMidScanEndsInDoneWithThePointsSoFar) {
  // Machine time at wall speed: the scan lasts seconds.
  ASSERT_TRUE(Control({{"cmd", "time"}, {"scale", 1}}).value("ok").toBool());
  Ready(scmd_ProbeSurface);
  C->StartScan();
  ASSERT_TRUE(
      TickUntil([&] { return C->ScanPhase() == scph_AcquiringRun && C->ScanManager().ScanData().Count() > 14; }));
  C->StopScan();
  ASSERT_TRUE(TickUntil([&] { return C->ScanPhase() == scph_None && C->ScanDone(); }));
  EXPECT_EQ(C->ScanPhaseError(), 0);
  EXPECT_LT(EmulatorScan().value("produced").toInt(), 66);
  EXPECT_EQ(C->FilteringManager().ScanData().Count(), C->AcquiredPoints());
  EXPECT_NE(std::find(Phases.begin(), Phases.end(), scph_Done), Phases.end());
}

TEST_F(ScanPhases, StartChecksShowTheirErrorAndKeepStartOff) {
  struct Case {
    int32_t Error;
    std::function<void()> Make, Undo;
    int8_t Mode = scmd_ProbeSurface;
  };
  TScan3DManager& s = C->ScanManager();
  const Case cases[] = {
      {sper_NotIdle, [&] { BoardState("jog"); }, [&] { BoardState("idle"); }},
      {sper_AxesNotEnabled, [&] { SetSetting("ZAxisType", 0); }, [&] { SetSetting("ZAxisType", 1); }},
      {sper_NotHomed,
       [&] {
         Control({{"cmd", "machine"}, {"homed", false}});
       },
       [&] {
         Control({{"cmd", "machine"}, {"homed", true}});
       }},
      {sper_AreaXBelowResolution, [&] { s.ScanSizeX = 999; }, [&] { s.ScanSizeX = 10000; }},
      {sper_AreaYBelowResolution, [&] { s.ScanSizeY = 999; }, [&] { s.ScanSizeY = 5000; }},
      {sper_OutOfBoundaries,
       [&] {
         Control({{"cmd", "machine"}, {"joint", QJsonArray{995000, 0, 0}}});
       },
       [&] {
         Control({{"cmd", "machine"}, {"joint", QJsonArray{0, 0, 0}}});
       }},
      {sper_NotMachineMode, [&] { M().SetUserControlMode(ucmdSafe); }, [&] { M().SetUserControlMode(ucmdMachine); }},
      {sper_NoFileName, [&] { C->SetFileName(Dir.filePath(QStringLiteral("missing/scan.stl"))); },
       [&] { C->SetFileName(Dir.filePath(QStringLiteral("scan.stl"))); }},
      {sper_NoProbeTool,
       [&] {
         Control({{"cmd", "machine"}, {"tool_type", 0}});
       },
       [&] {
         Control({{"cmd", "machine"}, {"tool_type", 4}});
       }},
      {sper_LaserNotEnabled,
       [&] {
         Control({{"cmd", "identity"}, {"feature1", 0x64123600}, {"now", true}});
       },
       [&] {
         Control({{"cmd", "identity"}, {"feature1", 0x64123700}, {"now", true}});
       },
       scmd_LaserSurface},
      // Last: the board link may take the refused reads hard.
      {sper_NotConnected,
       [&] {
         Fault({{"name", "block_error"}, {"block", "A"}});
       },
       [&] {
         Control({{"cmd", "fault"}, {"op", "clear"}});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Error);
    Ready(c.Mode);
    if (HasFatalFailure()) return;
    c.Make();
    ASSERT_TRUE(TickUntil([&] { return C->ScanPhaseError() == c.Error; }, 5000)) << C->ScanPhaseError();
    EXPECT_FALSE(C->CanStartScan());
    EXPECT_FALSE(C->ScanPhaseErrorText().isEmpty());
    C->StartScan();
    EXPECT_EQ(C->ScanPhase(), scph_Ready) << "START SCAN is off while a check fails";
    c.Undo();
    ASSERT_TRUE(TickUntil([&] { return C->CanStartScan(); }, 5000)) << C->ScanPhaseError();
    C->StopScan();
    EXPECT_EQ(C->ScanPhase(), scph_None);
  }
}

TEST_F(ScanPhases, AFailedSaveIsShownAndLogged) {
  // A folder where the point-cloud file should go: the file cannot replace it.
  ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("scan.txt")));
  Scan(scmd_ProbeSurface);
  if (HasFatalFailure()) return;
  const QString cloud = QDir(Dir.path()).filePath(QStringLiteral("scan.txt"));
  const QString text = QStringLiteral("Unable to save acquired data to file: ") + cloud;
  EXPECT_TRUE(Events.contains(text)) << Events.join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(Log().contains(text));
  EXPECT_TRUE(QFile::exists(Dir.filePath(QStringLiteral("scan.stl")))) << "the mesh is written all the same";
}

TEST_F(ScanPhases, AnalysisJobsLoadFilterAndSaveASavedFile) {
  Scan(scmd_ProbeSurface);
  if (HasFatalFailure()) return;
  const QString source = Dir.filePath(QStringLiteral("scan.stl"));
  Phases.clear();
  Events.clear();
  C->ScanMesh().ClearMeshObjects();
  TScan3DManager expected;
  ASSERT_TRUE(expected.LoadAcquiredData(Dir.filePath(QStringLiteral("scan.txt"))));
  C->SetFileName(Dir.filePath(QStringLiteral("filtered.stl")));
  ASSERT_TRUE(C->StartFiltering(flac_LoadData | flac_CreateMesh | flac_SaveMesh, source, scfm_CMA_Normal));
  ASSERT_TRUE(TickUntil([&] { return C->ScanPhase() == scph_None && C->ScanDone(); }));
  EXPECT_EQ(Phases, (std::vector<TScanPhase>{scph_FilteringStart, scph_FilteringInRun, scph_FilteringStop, scph_Done,
                                             scph_None}));
  EXPECT_EQ(Events, (QStringList{"begin", "Loading data...", "Creating filtered mesh data...",
                                 "Saving filtered mesh data...", "end"}));
  EXPECT_EQ(ColumnPoints(C->FilteringManager().ScanData()), ColumnPoints(expected.ScanData()));
  EXPECT_EQ(C->ScanMesh().MeshObjectCount(), 1);
  for (const char* name : {"filtered.stl", "filtered.mcs.stl", "filtered.wcs.stl"})
    EXPECT_TRUE(QFile::exists(Dir.filePath(QLatin1String(name)))) << name;
  // Only a save, of the mesh the view shows, to another file.
  Phases.clear();
  C->SetFileName(Dir.filePath(QStringLiteral("again.stl")));
  ASSERT_TRUE(C->StartFiltering(flac_SaveMesh, source, scfm_None));
  ASSERT_TRUE(TickUntil([&] { return C->ScanPhase() == scph_None && C->ScanDone(); }));
  EXPECT_TRUE(QFile::exists(Dir.filePath(QStringLiteral("again.stl"))));
}

}  // namespace
