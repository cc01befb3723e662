// The board's end of a job and its runtime-data requests, served by the project manager's compile-runtime thread,
// against the board emulator: what a finished and an aborted job leave (parameters and tools, the resume data, the
// stop reason), the answers of probes, input waits and input groups that continue the compilation, and the failures:
// a request of another command, an acknowledgement the board never takes, an answer that cannot be read at once.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QScopeGuard>

#include <cmath>
#include <limits>
#include <utility>

#include "ProjectBoardSupport.h"
#include "vxNGCParameters.h"
#include "vxNGCTools.h"
#include "vxVelmoraCNCCompilerErrors.h"

namespace {

class JobEndTest : public ProjectBoardFixture {
 protected:
  QStringList EmulatorArgs() override { return {"--homed", "--time-scale=10"}; }

  void SetUp() override {
    ProjectBoardFixture::SetUp();
    // Tool 1 in slot 1, for the program's tool table change.
    const int32_t tool = H->Tools.Add();
    H->Tools.SetToolID(tool, 1);
    H->Tools.SetSlotID(tool, 1);
    H->Tools.SetDiameter(tool, 3);
  }

  TCompileInfoManager& Info() { return TProjectManagerTestAccess::CompileInfo(P()); }
  // The runtime data answered so far.
  std::vector<TCNCRuntimeData> Answers() {
    std::vector<TCNCRuntimeData> answers;
    TCompileRuntimeDataManager& data = Info().RuntimeDataManager();
    for (int32_t i = 0; i < data.GetCount(); ++i) answers.push_back(data.GetItem(i).Data);
    return answers;
  }
  // The saved parameters library of the machine, as the next start of the program reads it.
  double SavedParameter(int32_t Number) {
    TNGCParameters saved;
    EXPECT_TRUE(saved.LoadFromFile(H->Machine() + QStringLiteral("velmoracnc1.cpf")));
    return saved.GetValue(Number);
  }
};

}  // namespace

TEST_F(JobEndTest, AFinishedJobUpdatesParametersAndToolsAndDropsTheResumeData) {
  H->Parameters.SetValue(nspStopTCPPositionX, 12);  // the stop position of an earlier aborted run
  ASSERT_TRUE(RunProgram("G21 G90\nG0 X1 Y1\n#4001=12.5\nG10 L1 P1 D6\nG0 X2\nM30\n"));
  EXPECT_TRUE(QFileInfo::exists(H->Run("board.xci")));
  ASSERT_TRUE(WaitForJobEnd());
  EXPECT_EQ(H->Manager.StopReasons(), std::vector<TCNCProgramStopReason>{cnsr_Finished});
  EXPECT_EQ(JobExecution(), 0) << "acknowledged";
  // The machine's tables and their files hold what the program left; no stop position; no resume.
  EXPECT_EQ(H->Parameters.GetValue(4001), 12.5);
  for (int32_t n = nspStopTCPPositionX; n < nspStopTCPPositionX + kNGCParameterAxes; ++n) {
    EXPECT_TRUE(std::isnan(H->Parameters.GetValue(n))) << n;
    EXPECT_TRUE(std::isnan(SavedParameter(n))) << n;
  }
  EXPECT_EQ(SavedParameter(4001), 12.5);
  EXPECT_EQ(H->Tools.GetDiameter(H->Tools.GetToolIndex(1)), 6);
  TNGCTools savedTools;
  ASSERT_TRUE(savedTools.LoadFromFile(H->Machine() + QStringLiteral("velmoracnc1.ctf")));
  EXPECT_EQ(savedTools.GetDiameter(savedTools.GetToolIndex(1)), 6);
  EXPECT_FALSE(QFileInfo::exists(H->Run("board.xci")));
  EXPECT_FALSE(P().CanResume());
}

// The job end takes over what the program changed, and only that: a tool and a parameter the operator changed while
// the job ran are kept.
TEST_F(JobEndTest, ChangesMadeWhileTheJobRunsAreKeptByItsEnd) {
  ASSERT_TRUE(RunProgram("G21 G90\nG0 X1 Y1\n#4001=12.5\nG10 L1 P1 D6\nG0 X2\nM30\n"));
  const int32_t added = H->Tools.Add();
  H->Tools.SetToolID(added, 5);
  H->Tools.SetDiameter(added, 3);
  H->Parameters.SetValue(4002, 7);
  ASSERT_TRUE(WaitForJobEnd());
  EXPECT_EQ(H->Parameters.GetValue(4001), 12.5) << "the program's change";
  EXPECT_EQ(H->Tools.GetDiameter(H->Tools.GetToolIndex(1)), 6) << "the program's change";
  EXPECT_EQ(H->Parameters.GetValue(4002), 7) << "the operator's change";
  ASSERT_GE(H->Tools.GetToolIndex(5), 0) << "the operator's tool";
  EXPECT_EQ(H->Tools.GetDiameter(H->Tools.GetToolIndex(5)), 3);
  TNGCTools savedTools;
  ASSERT_TRUE(savedTools.LoadFromFile(H->Machine() + QStringLiteral("velmoracnc1.ctf")));
  EXPECT_GE(savedTools.GetToolIndex(5), 0);
  EXPECT_EQ(SavedParameter(4002), 7);
}

// A tool whose values the library leaves unset (NaN) goes to the interpreter and comes back with them: the job end
// still hands the parameters and the tools to the machine, and the unset values stay unset.
TEST_F(JobEndTest, UnsetToolValuesDoNotStopTheHandOver) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const int32_t unset = H->Tools.Add();
  H->Tools.SetToolID(unset, 2);
  H->Tools.SetSlotID(unset, 2);
  H->Tools.SetDiameter(unset, nan);
  H->Tools.SetOffsetX(unset, nan);
  H->Tools.SetOffsetY(unset, nan);
  H->Tools.SetOffsetZ(unset, nan);
  for (int n = 1; n <= 3; ++n) H->Tools.SetToolParam(unset, n, nan);
  ASSERT_TRUE(RunProgram("G21 G90\nG0 X1\n#4001=12.5\nG10 L1 P1 D6\nM30\n"));
  ASSERT_TRUE(WaitForJobEnd());
  EXPECT_EQ(H->Manager.StopReasons(), std::vector<TCNCProgramStopReason>{cnsr_Finished});
  const std::vector<int32_t> codes = H->Codes();
  for (int32_t code : {cec_ParametersFileRead, cec_ToolsFileRead})
    EXPECT_EQ(std::find(codes.begin(), codes.end(), code), codes.end()) << code;
  EXPECT_EQ(H->Parameters.GetValue(4001), 12.5);
  TNGCTools saved;
  ASSERT_TRUE(saved.LoadFromFile(H->Machine() + QStringLiteral("velmoracnc1.ctf")));
  for (const TNGCTools* tools : std::initializer_list<const TNGCTools*>{&H->Tools, &saved}) {
    EXPECT_EQ(tools->GetDiameter(tools->GetToolIndex(1)), 6);
    const int32_t i = tools->GetToolIndex(2);
    ASSERT_GE(i, 0);
    EXPECT_EQ(tools->GetSlotID(i), 2);
    for (double v : {tools->GetDiameter(i), tools->GetOffsetX(i), tools->GetOffsetY(i), tools->GetOffsetZ(i),
                     tools->GetToolParam(i, 1), tools->GetToolParam(i, 2), tools->GetToolParam(i, 3)})
      EXPECT_TRUE(std::isnan(v)) << v;
  }
}

TEST_F(JobEndTest, AnAbortedRunKeepsItsStopPointForAResume) {
  TScopedSwitches switches({QStringLiteral("/log_compile_timing")});
  H->Manager.EditorEmpty = false;
  // Line 4 dwells long enough to be stopped there; line 3 changed a parameter before.
  ASSERT_TRUE(RunProgram("G21 G90\nG0 X1 Y2\n#4001=7\nG4 P60\nG0 X2\nM30\n"));
  ASSERT_TRUE(PumpUntil([this] { return FMonitor->StateMachine() == smRun && FMonitor->GCodeLine() == 4; }));
  const int32_t stopCmdId = FMonitor->GCodeCanonCmdId();
  H->Manager.SkipLog();
  ASSERT_TRUE(H->Manager.JobStop());
  ASSERT_TRUE(WaitForJobEnd());
  EXPECT_EQ(H->Manager.StopReasons(), std::vector<TCNCProgramStopReason>{cnsr_Aborted});
  EXPECT_EQ(JobExecution(), 0) << "acknowledged";

  // The stop position (the board's thousandths) becomes nspStopTCPPositionX onwards; the program's parameters up to
  // the stop point reach the machine.
  EXPECT_EQ(H->Parameters.GetValue(nspStopTCPPositionX), 1.0);
  EXPECT_EQ(H->Parameters.GetValue(nspStopTCPPositionX + 1), 2.0);
  EXPECT_EQ(H->Parameters.GetValue(4001), 7.0);
  EXPECT_EQ(SavedParameter(nspStopTCPPositionX + 1), 2.0);
  // The resume data are saved with the stop line and command.
  TCompileInfoManager saved;
  ASSERT_TRUE(saved.LoadFromFile(H->Run("board.xci")));
  EXPECT_TRUE(saved.HasData);
  EXPECT_TRUE(saved.HasResumeData);
  EXPECT_EQ(saved.Arguments().LastLine, 4u);
  EXPECT_EQ(saved.Arguments().LastCmdId, static_cast<uint32_t>(stopCmdId));
  EXPECT_EQ(saved.NGCParameters().GetValue(nspStopTCPPositionX + 1), 2.0);
  // The board's file CRC (block B) still names the compiled program.
  ASSERT_TRUE(Refresh());
  EXPECT_TRUE(P().CanResume());
  // The compile timing log names the six positions.
  const QStringList log = H->Manager.TakeLogLines();
  ASSERT_TRUE(log.contains(QStringLiteral("Acquired last stop positions:"))) << log.join('\n').toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral(" \u00B7 Y:        2.000 ")));
}

// The stop line and command of an aborted run come from a fresh board status only. The thread's status shows the end,
// and the refresh before the stop line is read fails while the link counts as up (reads of the status block refused):
// nothing is acknowledged, and a later cycle with a fresh status serves the end, so that the resume keeps the line
// where the run stopped. The cycles run on the test's thread.
TEST_F(JobEndTest, TheStopLineComesFromAFreshStatusOnly) {
  H->Manager.EditorEmpty = false;
  ASSERT_TRUE(RunProgram("G21 G90\nG0 X1 Y2\n#4001=7\nG4 P60\nG0 X2\nM30\n"));
  ASSERT_TRUE(PumpUntil([this] { return FMonitor->StateMachine() == smRun && FMonitor->GCodeLine() == 4; }));
  const int32_t stopCmdId = FMonitor->GCodeCanonCmdId();
  P().CoreCompileRuntimeStop();
  ASSERT_TRUE(H->Manager.JobStop());
  ASSERT_TRUE(PumpUntil([this] { return Refresh() && FMonitor->JobExecutionState() == 2; }));
  ASSERT_TRUE(TProjectManagerTestAccess::TakeThreadStatus(P()));
  ASSERT_TRUE(Fault({{"name", "block_error"}, {"block", "A"}}));
  ASSERT_TRUE(PumpUntil([this] { return !IsValidValueState(FMonitor->UpdateBlockA()); }));
  FHost.State = cncs_Connected;  // the refused reads alone, not a link in error
  EXPECT_FALSE(TProjectManagerTestAccess::EvaluateJobEnd(P()));
  ASSERT_TRUE(Ok({{"cmd", "fault"}, {"op", "clear"}}));
  ASSERT_TRUE(PumpUntil([this] { return Refresh(); }));
  EXPECT_EQ(FMonitor->JobExecutionState(), 2) << "not acknowledged";
  EXPECT_TRUE(H->Manager.StopReasons().empty());

  ASSERT_TRUE(PumpUntil([this] {
    TProjectManagerTestAccess::Cycle(P());
    return !H->Manager.StopReasons().empty();
  }));
  EXPECT_EQ(H->Manager.StopReasons(), std::vector<TCNCProgramStopReason>{cnsr_Aborted});
  TCompileInfoManager saved;
  ASSERT_TRUE(saved.LoadFromFile(H->Run("board.xci")));
  EXPECT_EQ(saved.Arguments().LastLine, 4u);
  EXPECT_EQ(saved.Arguments().LastCmdId, static_cast<uint32_t>(stopCmdId));
  EXPECT_EQ(H->Parameters.GetValue(4001), 7.0) << "the recompile up to the stop point";
}

// A resume is possible only once the end of the stopped run is taken over: before, the backup compile info still holds
// the start of the run, and a resume compiled from it would not go on where the machine stopped. The run takes over
// the analysis of the loaded program, as the operator's start does. The board shows the end while the thread is held
// off; the resume is refused with its reason until the cycles, run on the test's thread, have served that end.
TEST_F(JobEndTest, AResumeWaitsUntilTheEndOfTheStoppedRunIsTakenOver) {
  H->Manager.EditorEmpty = false;
  P().Load(H->WriteProgram(QStringLiteral("job.ngc"), "G21 G90\nG0 X1 Y2\nG4 P60\nG0 X2\nM30\n"));
  ASSERT_TRUE(P().CompileProgramForAnalysis(tpmd_ModelTool));
  ASSERT_TRUE(PumpUntil([this] { return P().CanStart(); }));
  ASSERT_TRUE(P().CompileProgram(tpmd_ModelTool));
  ASSERT_TRUE(StartJob());
  ASSERT_TRUE(PumpUntil([this] { return FMonitor->StateMachine() == smRun && FMonitor->GCodeLine() == 3; }));
  P().CoreCompileRuntimeStop();
  ASSERT_TRUE(H->Manager.JobStop());
  ASSERT_TRUE(PumpUntil(
      [this] { return Refresh() && FMonitor->StateMachine() == smIdle && FMonitor->JobExecutionState() == 2; }));
  EXPECT_FALSE(P().CanResume());
  EXPECT_EQ(P().ResumeRefusal().toStdString(), "the end of the last job is not taken over yet");

  ASSERT_TRUE(PumpUntil([this] {
    TProjectManagerTestAccess::Cycle(P());
    return !H->Manager.StopReasons().empty();
  }));
  ASSERT_TRUE(PumpUntil([this] { return Refresh() && FMonitor->JobExecutionState() == 0; }));
  EXPECT_TRUE(P().CanResume()) << P().ResumeRefusal().toStdString();
}

TEST_F(JobEndTest, AnAbortedMDIJobGivesNoStopReasonAndNoResume) {
  ASSERT_TRUE(P().CompileMDI(tpmd_ModelTool, QStringLiteral("G4 P60")));
  ASSERT_TRUE(StartJob());
  ASSERT_TRUE(PumpUntil([this] { return FMonitor->StateMachine() == smRun; }));
  ASSERT_TRUE(H->Manager.JobStop());
  ASSERT_TRUE(PumpUntil([this] { return JobExecution() == 0; }));
  // The evaluation goes on after the acknowledgement: a wait for its end (its result is not the point here).
  PumpUntil([this] { return !P().Compiling() && P().CompileRuntimeState() != crtsFinished; }, 2000);
  EXPECT_TRUE(H->Manager.StopReasons().empty());
  EXPECT_FALSE(QFileInfo::exists(H->Run("board.xci")));
}

// The thread serves a job end on the compile info, between steps: a request then, with no entry waiting, gets 408 and
// leaves the info to the job end. It arrives through the main thread's events the job end hands over (here the begin
// of its recompile up to the stop point). Let through, it would wait for a step the thread, blocked in that hand-over,
// never runs.
TEST_F(JobEndTest, ARequestWhileAJobEndIsServedIsRefused) {
  ASSERT_TRUE(P().CompileMDI(tpmd_ModelTool, QStringLiteral("G4 P60")));
  bool armed = true, busy = true;
  TCompileRuntimeState seen = crtsInit;
  const auto recordBegin = P().OnCompileBegin;
  P().OnCompileBegin = [&](TProjectManager* Sender, TCompileMode Mode) {
    recordBegin(Sender, Mode);
    if (!std::exchange(armed, false)) return;
    seen = P().CompileRuntimeState();
    busy = P().CompileProgramForAnalysis(tpmd_ModelTool);
  };
  // The handler uses the locals above; a recompile still under way when the test ends may begin while TearDown stops
  // the thread, and finds the harness's own recorder again.
  const auto restore = qScopeGuard([this, recordBegin] { P().OnCompileBegin = recordBegin; });
  H->ForgetEvents();
  ASSERT_TRUE(StartJob());
  ASSERT_TRUE(PumpUntil([this] { return FMonitor->StateMachine() == smRun; }));
  ASSERT_TRUE(H->Manager.JobStop());
  ASSERT_TRUE(PumpUntil([this] { return !H->Ends.empty() && H->Ends.back() == cmmd_MDI; }));
  EXPECT_FALSE(armed);
  EXPECT_EQ(seen, crtsFinished) << "no step runs: the job end refuses";
  EXPECT_FALSE(busy);
  EXPECT_EQ(H->Codes(), std::vector<int32_t>{cec_CompilerInUse});
  // The refused entry's begin and end inside those of the job end's recompile, which goes on.
  EXPECT_EQ(H->Begins, (std::vector<TCompileMode>{cmmd_MDI, cmmd_ProgramForAnalysis}));
  EXPECT_EQ(H->Ends, (std::vector<TCompileMode>{cmmd_ProgramForAnalysis, cmmd_MDI}));
  EXPECT_EQ(TProjectManagerTestAccess::CompileInfo(P()).Arguments().Mode, cmmd_MDI);
}

// Once the board has taken the acknowledgement it shows the end no more: a failed step after it still reports why the
// program stopped, and an aborted run keeps its stop line.
TEST_F(JobEndTest, AFailureAfterTheAcknowledgementStillReportsTheEnd) {
  struct TCase {
    const char* Name;
    QByteArray Program;
    bool Abort;
    TCNCProgramStopReason Reason;
    int32_t Code;
    const char* Fault;  // what the board gets wrong (nullptr: nothing)
    bool Resume;        // resume data kept
  };
  // The fault of the last row stays armed: it must stay last.
  const TCase cases[] = {
      {"finished, parameters unreadable", "G21 G90\nG0 X1\nM30\n", false, cnsr_Finished, cec_ParametersFileRead,
       nullptr, false},
      {"aborted, no recompile", "G21 G90\nG0 X1\nG4 P60\nM30\n", true, cnsr_Aborted, 0, nullptr, true},
      {"aborted, stop position unreadable", "G21 G90\nG0 X1\nG4 P60\nM30\n", true, cnsr_Aborted, cec_BoardStatesRead,
       "last_stop_unreadable", false},
  };
  H->Manager.EditorEmpty = false;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    RecreateProject();
    H->ForgetEvents();
    const QString written = H->Run("board.par.new");
    P().Load(H->WriteProgram(QStringLiteral("job.ngc"), c.Program));
    ASSERT_TRUE(P().CompileProgram(tpmd_ModelTool));
    QFile::remove(written);
    if (c.Abort)
      QDir().mkpath(written);  // the recompile cannot write the parameters back
    else
      WriteBytes(written, "4001 not a number\n");
    if (c.Fault) {
      ASSERT_TRUE(Fault({{"name", c.Fault}}));
    }
    const size_t before = H->Manager.StopReasons().size();
    ASSERT_TRUE(StartJob());
    if (c.Abort) {
      // The board keeps the last job's line until the new one runs.
      ASSERT_TRUE(PumpUntil([this] { return FMonitor->StateMachine() == smRun && FMonitor->GCodeLine() == 3; }));
      ASSERT_TRUE(H->Manager.JobStop());
    }
    ASSERT_TRUE(PumpUntil([&] { return H->Manager.StopReasons().size() > before; }));
    EXPECT_EQ(H->Manager.StopReasons().back(), c.Reason);
    EXPECT_EQ(JobExecution(), 0) << "acknowledged";
    if (c.Code != 0) {
      const std::vector<int32_t> codes = H->Codes();
      EXPECT_NE(std::find(codes.begin(), codes.end(), c.Code), codes.end());
    }
    TCompileInfoManager saved;
    EXPECT_EQ(saved.LoadFromFile(H->Run("board.xci")), c.Resume);
    if (c.Resume) {
      EXPECT_EQ(saved.Arguments().LastLine, 3u);
    }
    QDir(written).removeRecursively();
  }
}

TEST_F(JobEndTest, AnAcknowledgementTheBoardNeverTakesGives602) {
  ASSERT_TRUE(Fault({{"name", "job_end_no_ack"}}));
  ASSERT_TRUE(RunProgram("G21 G90\nG0 X1\nM30\n"));
  ASSERT_TRUE(PumpUntil([this] { return !H->Codes().empty(); }, 15000));
  EXPECT_EQ(H->Codes().front(), cec_BoardStatesRead);
  EXPECT_TRUE(H->Manager.StopReasons().empty());
  EXPECT_FALSE(QFileInfo::exists(H->Run("board.xci"))) << "no resume without a known end";
}

// ---------------------------------------------------------------------------------------------------------------------
// Runtime data of the board

TEST_F(JobEndTest, BoardAnswersContinueTheCompilationWithTheirValues) {
  ASSERT_TRUE(Ok({{"cmd", "probe"}, {"model", QJsonObject{{"surface_z", -2}}}}));
  ASSERT_TRUE(Ok({{"cmd", "input"}, {"digital", 1}, {"value", 1}}));
  ASSERT_TRUE(Ok({{"cmd", "input"}, {"digital", 19}, {"value", 1}}));
  // Probe down to the surface, wait for input 1 (high), wait for input 2 in vain, read the second group of 16 inputs;
  // the answers land in the program's parameters, which the job end hands to the machine.
  ASSERT_TRUE(
      RunProgram("G21 G90\nG0 X0 Y0 Z5\nF600\nG38.2 Z-10\n#4010=#5063\nM66 P1 L3 Q5000\n#4011=#5722\n"
                 "M66 P2 L3 Q100\n#4012=#5722\nM166 P2\n#4013=#5742\nG0 Z5\nM30\n"));
  ASSERT_TRUE(WaitForJobEnd());
  ASSERT_EQ(H->Manager.StopReasons(), std::vector<TCNCProgramStopReason>{cnsr_Finished});
  const std::vector<TCNCRuntimeData> answers = Answers();
  ASSERT_EQ(answers.size(), 4u);
  // Probe: tripped, its position as the board gives it (mm), the tool centre at rest past it in thousandths / 1000.
  EXPECT_EQ(answers[0].D(1), 1.0);
  EXPECT_NEAR(answers[0].D(4), -2.0, 0.05);
  EXPECT_EQ(answers[0].D(2), 0.0);
  EXPECT_NEAR(answers[0].D(13), answers[0].D(4), 0.5);
  EXPECT_LE(answers[0].D(13), answers[0].D(4));
  for (int d : {8, 9, 10, 17, 18, 19, 20}) EXPECT_EQ(answers[0].D(d), 0.0) << "D" << d;
  // Wait input: met (state 2) gives D02 = 0, timed out (state 3) D02 = 1.
  EXPECT_EQ(answers[1].D(1), 1.0);
  EXPECT_EQ(answers[1].D(2), 0.0);
  EXPECT_EQ(answers[2].D(1), 0.0);
  EXPECT_EQ(answers[2].D(2), 1.0);
  // Input group 2: inputs 17 .. 32 as D01 .. D16.
  for (int d = 1; d <= 16; ++d) EXPECT_EQ(answers[3].D(d), d == 3 ? 1.0 : 0.0) << "D" << d;
  EXPECT_EQ(H->Parameters.GetValue(4011), 0.0);
  EXPECT_EQ(H->Parameters.GetValue(4012), 1.0);
  EXPECT_EQ(H->Parameters.GetValue(4013), 1.0);
}

TEST_F(JobEndTest, ARequestOfAnotherCommandStopsTheJobWith671) {
  ASSERT_TRUE(Fault({{"name", "runtime_wrong_id"}}));
  ASSERT_TRUE(RunProgram("G21 G90\nG0 X0 Y0\nM166 P1\nG0 X1\nM30\n"));
  ASSERT_TRUE(WaitForJobEnd());
  EXPECT_EQ(H->Manager.StopReasons(), std::vector<TCNCProgramStopReason>{cnsr_Aborted});
  const uint32_t expected = Info().RuntimeDataManager().DataId();
  const QString ids = QStringLiteral("( CNC: %1, PC: %2 )").arg(expected + 1).arg(expected);
  ASSERT_TRUE(H->HasText(ids)) << H->Messages.back().Msg.toStdString();
  EXPECT_TRUE(H->HasText(QStringLiteral("dynamics: inconsistent data")));
  EXPECT_EQ(P().CompileRuntimeState(), crtsError);
  EXPECT_GE(H->Manager.JobStops.load(), 1);
}

TEST_F(JobEndTest, AnAnswerThatCannotBeReadIsReadAgainInTheNextCycle) {
  // Every try of one read of the group's values is refused.
  ASSERT_TRUE(Fault({{"name", "runtime_read_fail"}, {"symbol", "INTFMON.RuntimeDataValues"}, {"count", 9}}));
  ASSERT_TRUE(Ok({{"cmd", "input"}, {"digital", 2}, {"value", 1}}));
  ASSERT_TRUE(RunProgram("G21 G90\nM166 P1\n#4014=#5741\nM30\n"));
  ASSERT_TRUE(WaitForJobEnd());
  EXPECT_EQ(H->Manager.StopReasons(), std::vector<TCNCProgramStopReason>{cnsr_Finished});
  EXPECT_TRUE(H->Codes().empty()) << H->Codes().front();
  EXPECT_EQ(H->Parameters.GetValue(4014), 1.0);
}

// The permission to start outlives refresh cycles while the link is up and the board keeps its program; a homing
// (the board then invalidates what it ran) withdraws it although the link stays up.
TEST_F(JobEndTest, ABoardRunInvalidationWithdrawsThePermissionToStart) {
  P().Load(H->WriteProgram(QStringLiteral("job.ngc"), "G21 G90\nG0 X1 Y1\nM30\n"));
  ASSERT_TRUE(P().CompileProgram(tpmd_ModelTool));
  ASSERT_TRUE(P().CanStart());
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Refresh());
  PumpUntil([] { return false; }, 200);  // cycles of the compile-runtime thread
  ASSERT_TRUE(P().CanStart()) << "nothing invalidated the program";

  ASSERT_TRUE(FAccess->WriteValue(1, "INTFMON.StartHoming", 3));
  EXPECT_TRUE(PumpUntil([this] { return Refresh() && !P().CanStart(); }));
  EXPECT_EQ(FAccess->ConnectionState(), cncs_Connected);
}
