// The project manager headless, on the real motion library: program files, compile entries on the compile-runtime
// thread, the work files, the continuation with runtime data, and the waits.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>
#include <utility>

#include "ProjectManagerTestSupport.h"
#include "vxCNCSimulatorManager.h"
#include "vxIGLScene.h"
#include "vxIGLSceneFrame.h"
#include "vxToolPathManager.h"
#include "vxTransferManager.h"
#include "vxSysUtils.h"
#include "vxUiHooks.h"
#include "vxVelmoraCNCCompilerErrors.h"

namespace {

const QByteArray SmallProgram =
    "G21 G90 G17\n"
    "G0 X0 Y0 Z5\n"
    "F1000\n"
    "G1 X10 Y0 Z0\n"
    "G1 X10 Y10\n"
    "G0 Z5\n"
    "M30\n";

// A 3D scene frame whose tool-path hand-over waits for the main thread, as the main window's does, and runs
// DuringHandOver there first.
class THandOverFrame : public IGLSceneFrame, public IGLScene {
 public:
  std::function<void()> DuringHandOver;

  void BeginUpdate() override {}
  void EndUpdate() override {}
  void ClearModel() override {}
  void LoadModel(const QString&) override {}
  bool ModelAvailable() override { return false; }
  TToolPathManager* ToolPathManager() override { return &FManager; }
  void SetUserMessage(const QString&) override {}
  IVMGeometry* VMGeometry() override { return nullptr; }
  void AdjustNearPlaneBias() override {}
  void ZoomToFit(TGLZoomMode) override {}
  void SetToolPath(std::unique_ptr<TGLLines> Lines) override {
    SynchronizeOnMainThread([&] {
      if (Lines && DuringHandOver) DuringHandOver();
      FHeld = std::move(Lines);
    });
  }

 private:
  std::unique_ptr<TGLLines> FHeld;
  TToolPathManager FManager{std::shared_ptr<IGLScene>(this, [](IGLScene*) {})};
};

class ProjectManagerTest : public ::testing::Test {
 protected:
  TProjectHarness H;
  TProjectManager& P() { return *H.Project; }
};

TEST_F(ProjectManagerTest, AnalysisCompilesTheLoadedFileIntoWorkFilesAndTransferBlocks) {
  const QString file = H.WriteProgram(QStringLiteral("part.ngc"), SmallProgram);
  P().Load(file);
  EXPECT_EQ(H.Editor, QString::fromLatin1(SmallProgram));
  EXPECT_EQ(P().FileName(), file);
  EXPECT_EQ(P().FileNameFormal(), QStringLiteral("part.ngc"));
  ASSERT_FALSE(H.Messages.empty());
  EXPECT_TRUE(H.Messages.back().Msg.isEmpty()) << "Load ends with an empty message";
  H.ForgetEvents();

  ASSERT_TRUE(P().CompileProgramForAnalysis(tpmd_ModelTool)) << H.Messages.back().Msg.toStdString();
  EXPECT_EQ(P().CompileRuntimeState(), crtsFinished);
  EXPECT_EQ(H.Begins, std::vector<TCompileMode>{cmmd_ProgramForAnalysis});
  EXPECT_EQ(H.Ends, std::vector<TCompileMode>{cmmd_ProgramForAnalysis});
  EXPECT_TRUE(H.HasText(QStringLiteral("g-code analyzed with success")));
  EXPECT_TRUE(P().Compiled());
  // Without a board link the permission to start is withdrawn in the thread's next cycle.
  EXPECT_TRUE(PumpUntil([this] { return !P().CanStart(); }));
  EXPECT_TRUE(P().HasInfo());
  EXPECT_EQ(P().CompileMode(), cmmd_ProgramForAnalysis);
  EXPECT_EQ(P().EndLineNumber(), 7u);

  // The unmodified program goes to the compiler as a byte copy; the analysis leaves no compile info file.
  EXPECT_EQ(ReadFileBytes(H.Run("board.ngc")), SmallProgram);
  EXPECT_TRUE(QFileInfo::exists(H.Run("board.par")));
  EXPECT_TRUE(ReadFileBytes(H.Run("board.tol")).size() > 0);
  EXPECT_FALSE(QFileInfo::exists(H.Run("board.xci")));

  // Blocks of 94 words, the last padded; the CRC the board will report is the compile info's.
  TTransferManager& t = P().TransferManager();
  const Kyrel_LONG_DynArray words = t.DataFull();
  ASSERT_FALSE(words.empty());
  EXPECT_EQ(t.TotalBlocks(), static_cast<int32_t>((words.size() + 93) / 94));
  for (int32_t b = 1; b <= t.TotalBlocks(); ++b) EXPECT_EQ(t.DataBlock(b).size(), 94u);
  EXPECT_EQ(P().CompiledCRC(), TProjectManagerTestAccess::CompileInfo(P()).Hashes().CRC);
  EXPECT_NE(P().CompiledCRC(), 0u);

  EXPECT_GT(P().ToolPathInfo().WorkPlannedTime, 0u);
  EXPECT_GT(P().ToolPathManager().ToolPathVertexCount(), 0);
  EXPECT_TRUE(P().SimulatorManager().HasData());
}

TEST_F(ProjectManagerTest, ModifiedProgramIsCompiledFromTheEditorText) {
  P().Load(H.WriteProgram(QStringLiteral("part.ngc"), SmallProgram));
  ASSERT_TRUE(P().CompileProgramForAnalysis(tpmd_ModelTool));
  // The editor is asked for its text on its own (main) thread, not on the compile-runtime thread.
  std::vector<QThread*> askedOn;
  P().OnGCodeGetSources = [this, &askedOn](TProjectManager*, QString& Code) {
    askedOn.push_back(QThread::currentThread());
    Code = H.Editor;
  };
  H.Editor = QString::fromLatin1(SmallProgram).replace(QStringLiteral("X10 Y10"), QStringLiteral("X20 Y10"));
  P().SetModified(false);  // does nothing
  EXPECT_TRUE(P().Compiled());
  P().SetModified(true);
  EXPECT_TRUE(P().Modified());
  EXPECT_FALSE(P().Compiled());
  ASSERT_TRUE(P().CompileProgramForAnalysis(tpmd_ModelTool));
  EXPECT_EQ(ReadFileBytes(H.Run("board.ngc")), H.Editor.toLatin1());
  EXPECT_NEAR(P().ToolPathInfo().MaxTCPPositionFeed.X, 20, 1e-6);
  ASSERT_EQ(askedOn.size(), 1u);
  EXPECT_EQ(askedOn[0], QCoreApplication::instance()->thread());
}

// A frame taken back is forgotten (another frame is not taken back): the frame can go, and later compilations collect
// their tool path without it.
TEST_F(ProjectManagerTest, ADetachedFrameIsForgottenAndCompilationsGoOn) {
  auto frame = std::make_unique<THandOverFrame>();
  int handedOver = 0;
  frame->DuringHandOver = [&] { ++handedOver; };
  P().SetGLSceneFrame(frame.get());
  P().Load(H.WriteProgram(QStringLiteral("part.ngc"), SmallProgram));
  ASSERT_TRUE(P().CompileProgramForAnalysis(tpmd_ModelTool));
  EXPECT_GT(handedOver, 0);
  THandOverFrame other;
  P().DetachGLSceneFrame(&other);
  EXPECT_EQ(P().GLSceneFrame(), frame.get());
  P().DetachGLSceneFrame(frame.get());
  EXPECT_EQ(P().GLSceneFrame(), nullptr);
  EXPECT_NE(&P().ToolPathManager(), frame->ToolPathManager());
  frame.reset();
  H.Editor = QString::fromLatin1(SmallProgram);
  P().SetModified(true);
  ASSERT_TRUE(P().CompileProgramForAnalysis(tpmd_ModelTool));
  EXPECT_TRUE(P().Compiled());
}

// Every first step of a compilation counts on the board's process image (the board tells compilations apart by it),
// a failing one too; the 16-bit counter wraps.
TEST_F(ProjectManagerTest, EachFirstStepCountsTheCompilation) {
  TKyronDataMonitor& monitor = *H.Manager.Monitor;
  monitor.SetCompilationID(-1);
  P().Load(H.WriteProgram(QStringLiteral("part.ngc"), SmallProgram));
  ASSERT_TRUE(P().CompileProgramForAnalysis(tpmd_ModelTool));
  EXPECT_EQ(monitor.CompilationID(), 0);
  P().SetModified(true);
  ASSERT_TRUE(P().CompileProgramForAnalysis(tpmd_ModelTool));
  EXPECT_EQ(monitor.CompilationID(), 1);
  H.Editor = QStringLiteral("G21\nG1 X1 Q\nM30\n");  // a compile error
  P().SetModified(true);
  EXPECT_FALSE(P().CompileProgramForAnalysis(tpmd_ModelTool));
  EXPECT_EQ(monitor.CompilationID(), 2);
}

TEST_F(ProjectManagerTest, EveryByteLoadsAndSavesUnchanged) {
  QByteArray all(256, '\0');
  for (int i = 0; i < 256; ++i) all[i] = static_cast<char>(i);
  P().Load(H.WriteProgram(QStringLiteral("bytes.ngc"), all));
  const QString copy = H.Machine() + QStringLiteral("copy");
  ASSERT_TRUE(P().SaveToFile(copy));
  EXPECT_EQ(P().FileName(), copy + QStringLiteral(".ngc"));
  EXPECT_EQ(ReadFileBytes(copy + QStringLiteral(".ngc")), all);
  EXPECT_FALSE(P().Modified());
}

TEST_F(ProjectManagerTest, SaveToFileNamesAndFailures) {
  const QString original = H.WriteProgram(QStringLiteral("keep.ngc"), SmallProgram);
  P().Load(original);
  struct TCase {
    QString Name;
    bool Saved;
    QString Expected;  // the program's name afterwards
  };
  const QString m = H.Machine();
  const TCase cases[] = {
      {m + QStringLiteral("plain"), true, m + QStringLiteral("plain.ngc")},
      {m + QStringLiteral("notes.txt"), true, m + QStringLiteral("notes.txt")},
      {m + QStringLiteral("missing/folder.ngc"), false, m + QStringLiteral("notes.txt")},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name.toStdString());
    EXPECT_EQ(P().SaveToFile(c.Name), c.Saved);
    EXPECT_EQ(P().FileName(), c.Expected);
  }
  // A save into a folder that is not writable: the old file keeps its bytes.
  H.Editor = QStringLiteral("changed");
  QDir().mkpath(m + QStringLiteral("dir.ngc"));
  EXPECT_FALSE(P().SaveToFile(m + QStringLiteral("dir.ngc")));
  EXPECT_EQ(P().FileName(), m + QStringLiteral("notes.txt"));
  EXPECT_EQ(ReadFileBytes(original), SmallProgram);
  // Save writes the editor's text under the current name.
  P().SetModified(true);
  EXPECT_TRUE(P().Save());
  EXPECT_EQ(ReadFileBytes(m + QStringLiteral("notes.txt")), QByteArray("changed"));
  EXPECT_FALSE(P().Modified());
}

TEST_F(ProjectManagerTest, LoadOfAMissingFileLeavesAnUnnamedEmptyProgram) {
  H.Editor = QStringLiteral("old text");
  P().SetModified(true);
  P().Load(H.Machine() + QStringLiteral("nothing.ngc"));
  EXPECT_TRUE(H.Editor.isEmpty());
  EXPECT_TRUE(P().FileName().isEmpty());
  EXPECT_FALSE(P().Modified());
  ASSERT_FALSE(H.Messages.empty());
  EXPECT_TRUE(H.Messages.back().Msg.isEmpty());
  EXPECT_EQ(P().FileNameFormal(), QStringLiteral("Unnamed"));
  EXPECT_FALSE(P().Save()) << "a program without a name is not saved";
  EXPECT_TRUE(P().FileName().isEmpty());
}

// A program name that is a FIFO nobody writes (or a device) would hold the load for ever: it is refused at once.
TEST_F(ProjectManagerTest, LoadOfAFileThatIsNoRegularFileRefusesItAtOnce) {
  const QString name = H.Machine() + QStringLiteral("pipe.ngc");
  TUnwrittenFifo fifo(name);
  ASSERT_TRUE(fifo.Made);
  TLogCapture log;
  P().Load(name);
  EXPECT_FALSE(fifo.ReleasedByWatchdog);
  EXPECT_TRUE(P().FileName().isEmpty());
  EXPECT_TRUE(log.HasLineWith({name, "not loaded: not a regular file but a FIFO"})) << log.Dump();
}

TEST_F(ProjectManagerTest, CompileErrorsCarryTheirLineAndKeepTheToolPathBeforeThem) {
  // A word without its number in line 4 of the program.
  H.Editor = QStringLiteral("G21 G90\nF500\nG1 X10\nG1 Y10 X\nG1 X0\nM30\n");
  P().SetModified(true);
  EXPECT_FALSE(P().CompileProgramForAnalysis(tpmd_ModelTool));
  EXPECT_EQ(P().CompileRuntimeState(), crtsError);
  EXPECT_FALSE(P().Compiled());
  ASSERT_FALSE(H.Codes().empty());
  const TRecordedMessage& error = H.Messages.back();
  EXPECT_EQ(error.Line, 4);
  EXPECT_EQ(error.Msg, GetCompilerErrorText(4, error.Code));
  EXPECT_TRUE(error.Msg.contains(QStringLiteral("in line 4 - "))) << error.Msg.toStdString();
  EXPECT_GT(P().ToolPathManager().ToolPathVertexCount(), 0) << "the path of the lines before the error";
}

TEST_F(ProjectManagerTest, AnErrorInASubprogramFileNamesTheFileAndTheLineInIt) {
  // The main program calls O100.ngc in line 3; its line 2 has a word without its number.
  QFile sub(H.Manager.MacrosPath + QStringLiteral("O100.ngc"));
  ASSERT_TRUE(sub.open(QIODevice::WriteOnly));
  sub.write("G0 X1\nG1 X2 F\nM99\n");
  sub.close();
  H.Editor = QStringLiteral("G21 G90\nF500\nM98 P100\nG1 X5\nM30\n");
  P().SetModified(true);
  EXPECT_FALSE(P().CompileProgramForAnalysis(tpmd_ModelTool));
  ASSERT_FALSE(H.Codes().empty());
  const TRecordedMessage& error = H.Messages.back();
  EXPECT_EQ(error.Line, 3) << "the calling line of the main program";
  EXPECT_EQ(error.FileLine, 2);
  EXPECT_EQ(error.FileName.toStdString(), sub.fileName().toStdString());
  EXPECT_TRUE(error.Msg.startsWith(QStringLiteral("[E0133] in line 3 (O100, line 2) - "))) << error.Msg.toStdString();
}

TEST_F(ProjectManagerTest, ProbesStopForRuntimeDataAndEachAnswerContinuesTheCompilation) {
  H.Editor = QStringLiteral("G21 G90\nF200\nG0 X5 Y5 Z5\nG38.2 Z-10\nG0 Z5\nG1 X20\nG38.2 Z-10\nG0 Z5\nM30\n");
  P().SetModified(true);
  ASSERT_TRUE(P().CompileProgramForAnalysis(tpmd_ModelTool)) << H.Messages.back().Msg.toStdString();
  EXPECT_EQ(P().CompileRuntimeState(), crtsWaitingForData);
  TCompileRuntimeDataManager& data = P().CompileRuntimeDataManager();
  EXPECT_EQ(data.State(), crstWaitingData);
  EXPECT_EQ(data.DataCanonCode(), 24u) << "CANON_CMD_STRAIGHT_PROBE";
  EXPECT_EQ(data.DataGCodeLine(), 4u);
  TTransferManager& t = P().TransferManager();
  EXPECT_EQ(t.Mode(), trmDynamic);
  EXPECT_EQ(t.PauseBlock(), static_cast<int32_t>(data.DataCanonSegmentNum()) + 1);
  size_t words = t.DataFull().size();

  TCNCRuntimeData answer;
  answer.Data[0] = 1;   // probe succeeded
  answer.Data[3] = -2;  // probed Z
  // Each answer continues the compilation up to the next probe, the last one to the end; the tool path is made again
  // each time (its run ends at the waiting probe).
  struct TStep {
    TCompileRuntimeState State;
    uint32_t WaitingLine;
    TTransferMode Mode;
  };
  for (const TStep& step : {TStep{crtsWaitingForData, 7, trmDynamic}, TStep{crtsFinished, 7, trmDynamicEnd}}) {
    SCOPED_TRACE(static_cast<int>(step.State));
    ASSERT_TRUE(P().AddCompileRuntimeData(answer, crdo_Board));
    EXPECT_FALSE(P().AddCompileRuntimeData(answer, crdo_Board)) << "no second answer while none is asked for";
    ASSERT_TRUE(PumpUntil([&] {
      const TCompileRuntimeState s = P().CompileRuntimeState();
      return s != crtsWaitingForDataRunning && (s != crtsWaitingForData || data.State() == crstWaitingData);
    }));
    EXPECT_EQ(P().CompileRuntimeState(), step.State) << H.Messages.back().Msg.toStdString();
    EXPECT_EQ(data.DataGCodeLine(), step.WaitingLine);
    EXPECT_EQ(t.Mode(), step.Mode);
    EXPECT_GT(t.DataFull().size(), words);
    words = t.DataFull().size();
    EXPECT_NEAR(P().ToolPathInfo().MaxTCPPositionFeed.X, 20, 0.01);
  }
  EXPECT_EQ(data.Count(), 2);
  EXPECT_EQ(data.State(), crdstIdle);

  // The recompile up to a stop point takes the answers again.
  TProjectManagerTestAccess::CompileInfo(P()).Arguments().LastCmdId = data.GetItem(0).Id + 64;
  EXPECT_TRUE(TProjectManagerTestAccess::CompileUpToStopPoint(P()));
}

TEST_F(ProjectManagerTest, UserMessagesOfTheLastCompilationComeFromItsCopies) {
  H.Editor = QStringLiteral("G21 G90\nM109 P\"Check coolant\" Q4\nG0 X7 Y3\nM109 P\"Depth\" Q3 D4.5\nM30\n");
  P().SetModified(true);
  ASSERT_TRUE(P().CompileProgramForAnalysis(tpmd_ModelTool)) << H.Messages.back().Msg.toStdString();
  // Read on this thread while the compile-runtime thread may compile again: the copies of the step's end.
  EXPECT_EQ(P().GetCompiledUserMessage(1), QStringLiteral("Check coolant"));
  EXPECT_EQ(P().GetCompiledUserMessage(2), QStringLiteral("Depth"));
  EXPECT_TRUE(P().GetCompiledUserMessage(3).isEmpty());
  EXPECT_TRUE(P().GetCompiledUserMessage(0).isEmpty());
  EXPECT_TRUE(P().GetCompiledUserMediaPath(1).isEmpty());
  const TCompiledProgramTexts texts = P().CompiledProgramTexts();
  ASSERT_TRUE(texts.HasLastTargetPosition);
  // The initial value of the operator's input field: parameter 5721, set by the request's D word.
  EXPECT_EQ(texts.Value, 4.5);
  EXPECT_EQ(texts.Values.size(), 20u);
}

TEST_F(ProjectManagerTest, EntryPathsReportTheirMessages) {
  struct TCase {
    const char* Name;
    std::function<bool(TProjectManager&)> Entry;
    int32_t Code;      // the message's code (0: text only)
    QString TextPart;  // a part of its text
    TCompileMode Mode;
  };
  H.Manager.OutOfAreaAxes.clear();
  const TCase cases[] = {
      {"MDI on no board", [](TProjectManager& p) { return p.CompileMDI(tpmd_ModelTool, QStringLiteral("G0 X1")); },
       cec_WrongCNCState, QString(), cmmd_MDI},
      {"program on no board", [](TProjectManager& p) { return p.CompileProgram(tpmd_ModelTool); }, cec_WrongCNCState,
       QString(), cmmd_Program},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    H.ForgetEvents();
    EXPECT_FALSE(c.Entry(P()));
    EXPECT_EQ(H.Begins, std::vector<TCompileMode>{c.Mode});
    EXPECT_EQ(H.Ends, std::vector<TCompileMode>{c.Mode});
    EXPECT_EQ(H.Codes(), std::vector<int32_t>{c.Code});
  }

  // A position out of the working area: 400's text with the axes, code 0, nothing compiled.
  H.ForgetEvents();
  H.Manager.OutOfAreaAxes = QStringLiteral("X/Z");
  H.Editor = QString::fromLatin1(SmallProgram);
  P().SetModified(true);
  const TCompileRuntimeState before = P().CompileRuntimeState();
  EXPECT_FALSE(P().CompileProgramForAnalysis(tpmd_ModelTool));
  ASSERT_FALSE(H.Messages.empty());
  EXPECT_EQ(H.Messages.back().Code, 0);
  EXPECT_EQ(H.Messages.back().Msg,
            GetCompilerErrorText(0, cec_OutOfWorkingArea).replace(QStringLiteral("%s"), QStringLiteral("X/Z")));
  EXPECT_EQ(P().CompileRuntimeState(), before);
}

// Requests during the wait: the wait serves the main thread's events, through which they arrive.
TEST_F(ProjectManagerTest, TheWaitRefusesASecondEntryAndEndsOnAbortOrClear) {
  H.Editor = QString::fromLatin1(ZigZagProgram(60000));
  P().SetModified(true);

  // A second entry while the first step runs: 408, no events of its own; the waiting compilation goes on.
  bool second = true;
  QueueOnMainThread([&] {
    PumpUntil([&] { return P().CompileRuntimeState() == crtsFirstStepRunning; });
    second = P().CompileProgramForAnalysis(tpmd_ModelTool);
  });
  EXPECT_TRUE(P().CompileProgramForAnalysis(tpmd_ModelTool));
  EXPECT_FALSE(second);
  EXPECT_EQ(H.Codes(), std::vector<int32_t>{cec_CompilerInUse});
  EXPECT_EQ(H.Begins.size(), 1u);
  EXPECT_EQ(H.Ends.size(), 1u);

  // An abort, by request or by the Esc key: 501 and crtsError.
  struct TAbort {
    const char* Name;
    std::function<void()> Arm;
  };
  std::atomic<bool> escape{false};
  TUiHooks hooks;
  hooks.EscapeKeyDown = [&escape]() { return escape.load(); };
  SetUiHooks(hooks);
  const TAbort aborts[] = {
      {"AbortCompile", [&] { QueueOnMainThread([&] { P().AbortCompile(); }); }},
      {"Esc", [&] { escape = true; }},
  };
  for (const TAbort& a : aborts) {
    SCOPED_TRACE(a.Name);
    P().SetModified(true);
    H.ForgetEvents();
    a.Arm();
    EXPECT_FALSE(P().CompileProgramForAnalysis(tpmd_ModelTool));
    EXPECT_EQ(P().CompileRuntimeState(), crtsError);
    EXPECT_EQ(H.Codes(), std::vector<int32_t>{cec_TerminatedByUser});
    escape = false;
  }
  SetUiHooks(TUiHooks());

  // A clear while the entry waits ends the wait with false.
  P().SetModified(true);
  QueueOnMainThread([&] {
    PumpUntil([&] { return P().CompileRuntimeState() == crtsFirstStepRunning; });
    P().ClearData();
  });
  EXPECT_FALSE(P().CompileProgramForAnalysis(tpmd_ModelTool));
  EXPECT_EQ(P().CompileRuntimeState(), crtsReady);
  EXPECT_FALSE(P().Compiled());
}

// A request while the thread runs a step that no entry waits for (a step requested without a wait, a continuation on
// an answer) arrives through the main thread's events the step hands over (here its tool path): 408, no new request,
// and the step goes on to its end.
TEST_F(ProjectManagerTest, ARequestWhileTheThreadRunsAStepOfItsOwnIsRefused) {
  THandOverFrame frame;
  P().SetGLSceneFrame(&frame);
  H.Editor = QStringLiteral("G21 G90\nF200\nG0 X5 Y5 Z5\nG38.2 Z-10\nG0 Z5\nG1 X20\nM30\n");
  P().SetModified(true);
  bool armed = false, busy = true;
  TCompileRuntimeState seen = crtsInit;
  // The project manager holds the frame and its tool-path manager: it goes first, however the test ends, so that a
  // step still under way hands over to neither once they are gone.
  const auto end = qScopeGuard([this] { H.Project.reset(); });
  frame.DuringHandOver = [&] {
    if (!std::exchange(armed, false)) return;
    seen = P().CompileRuntimeState();
    busy = P().CompileProgramForAnalysis(tpmd_ModelTool);
  };
  TCNCRuntimeData answer;
  answer.Data[0] = 1;   // probe succeeded
  answer.Data[3] = -2;  // probed Z
  struct TCase {
    const char* Name;
    std::function<bool()> Start;
    TCompileRuntimeState Running, End;
  };
  const TCase cases[] = {
      {"first step", [&] { return TProjectManagerTestAccess::Request(P(), cmmd_ProgramForAnalysis); },
       crtsFirstStepRunning, crtsWaitingForData},
      {"continuation", [&] { return P().AddCompileRuntimeData(answer, crdo_Board); }, crtsWaitingForDataRunning,
       crtsFinished},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    H.ForgetEvents();
    armed = true;
    busy = true;
    seen = crtsInit;
    ASSERT_TRUE(c.Start());
    ASSERT_TRUE(PumpUntil([&] {
      const TCompileRuntimeState s = P().CompileRuntimeState();
      return s == c.End || s == crtsError;
    }));
    EXPECT_EQ(P().CompileRuntimeState(), c.End) << H.Messages.back().Msg.toStdString();
    EXPECT_EQ(seen, c.Running);
    EXPECT_FALSE(busy);
    const std::vector<int32_t> codes = H.Codes();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), cec_CompilerInUse), 1);
    // The refused entry reports its own begin and end; the step had none.
    EXPECT_EQ(H.Begins, std::vector<TCompileMode>{cmmd_ProgramForAnalysis});
    EXPECT_EQ(H.Ends, std::vector<TCompileMode>{cmmd_ProgramForAnalysis});
  }
}

TEST_F(ProjectManagerTest, NoThreadNoWait) {
  H.Create(false);
  H.Editor = QString::fromLatin1(SmallProgram);
  P().SetModified(true);
  EXPECT_FALSE(P().CompileProgramForAnalysis(tpmd_ModelTool));
  EXPECT_EQ(H.Codes(), std::vector<int32_t>{cec_DuringCompilation});
  P().ClearData();  // at once: no thread would take the request
  EXPECT_EQ(P().CompileRuntimeState(), crtsReady);
}

}  // namespace
