// Job, MDI, macro and homing commands against the board emulator: what each writes at the board, in which order, and
// when it is refused without writing anything.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <functional>
#include <string>
#include <vector>

#include "ConnectedMachine.h"
#include "vxCNCLogManager.h"

using namespace mmtest;

namespace {

// Each test starts from an idle machine that may start, with a short program in the editor and
// three points in the project. A test takes LastSeq(), gives a command through M(), and then
// compares what the board recorded after that number with the calls noted in Project and the start
// count in Orders. JobWrites() keeps the order of the two job symbols, and Log() gives the command
// lines written to the machine's log.
class JobCommands : public IdleConnectedMachine {
 protected:
  void WhenIdle() override {
    ASSERT_TRUE(StartAllowed(true));
    Sync();
    Editor.Text = "G0 X1\nM30";
    Project->Points = {{5, 100}, {12, 200}, {20, -1}};
  }
  // The job symbols the board accepted since Since, in order.
  std::vector<std::string> JobWrites(int64_t Since) {
    std::vector<std::string> out;
    for (const QJsonValue& r : Records("write", Since)) {
      // mid(8) drops the prefix "INTFMON.", so a 1 written to INTFMON.StartJob becomes
      // "StartJob=1". Only the first value of a write is kept.
      const QString s = r.toObject().value("symbol").toString();
      if (s == "INTFMON.JobExecutionState" || s == "INTFMON.StartJob")
        out.push_back(QStringLiteral("%1=%2")
                          .arg(s.mid(8))
                          .arg(r.toObject().value("values").toArray().at(0).toInteger())
                          .toStdString());
    }
    return out;
  }
  QString Log() {
    // The log is read back from disk, so it is flushed first; a line still waiting would look like
    // one never logged.
    M().CNCLogManager()->Flush();
    return QString::fromUtf8(ReadAll(M().MachinePath() + "velmoracnc1.log"));
  }
};

// Starts by line and by point must end in the same compile call, and every variant in the same two
// writes. The job state has to be reset before StartJob, so the order is compared as well as the
// content.
TEST_F(JobCommands, ProgramStartsCompileThenResetTheJobStateAndStart) {
  struct Case {
    const char* Name;
    std::function<bool(TCNCManager&)> Start;
    const char* Compile;
  };
  const Case cases[] = {
      {"program", [](TCNCManager& m) { return m.ExecuteProgram(); }, "CompileProgram"},
      {"from line", [](TCNCManager& m) { return m.ExecuteProgramFromLine(12); }, "CompileProgramFromLine:12"},
      {"resume", [](TCNCManager& m) { return m.ExecuteProgramResume(); }, "CompileProgramForResume"},
      {"resume from line", [](TCNCManager& m) { return m.ExecuteProgramResumeFromLine(7); },
       "CompileProgramForResumeFromLine:7"},
      {"from point 2", [](TCNCManager& m) { return m.ExecuteProgramFromPoint(2); }, "CompileProgramFromLine:12"},
      {"resume from point 1", [](TCNCManager& m) { return m.ExecuteProgramResumeFromPoint(1); },
       "CompileProgramForResumeFromLine:5"},
  };
  // Orders->Starts is not reset between cases, so the expected count grows by one with each, while
  // Project->Calls is cleared every round.
  int starts = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Project->Calls.clear();
    const int64_t since = LastSeq();
    EXPECT_TRUE(c.Start(M()));
    // Comparing the whole list also proves that nothing else was asked of the project, such as a
    // second compile.
    EXPECT_EQ(Project->Calls, (std::vector<QString>{c.Compile}));
    EXPECT_EQ(JobWrites(since), (std::vector<std::string>{"JobExecutionState=0", "StartJob=1"}));
    EXPECT_EQ(Orders->Starts, ++starts);
  }
}

TEST_F(JobCommands, RefusedStartsWriteNothing) {
  struct Case {
    const char* Name;
    // Breaks one condition for the case. It returns void because the ASSERT macros can only be
    // used in functions that do.
    std::function<void()> Prepare;
    std::function<bool(TCNCManager&)> Start;
  };
  // With three points, 0 and 4 lie just outside the list, and 3 exists but has no block.
  // 0xFFFFFFFF is the largest 32-bit number, where adding one would wrap round to 0.
  const Case cases[] = {
      {"empty editor", [this]() { Editor.Text.clear(); }, [](TCNCManager& m) { return m.ExecuteProgram(); }},
      {"no editor", [this]() { M().SetActiveGCodeEditor(nullptr); }, [](TCNCManager& m) { return m.ExecuteProgram(); }},
      {"board running", [this]() { ASSERT_TRUE(BoardState("run")); },
       [](TCNCManager& m) { return m.ExecuteProgram(); }},
      {"not homed", [this]() { ASSERT_TRUE(StartAllowed(false)); }, [](TCNCManager& m) { return m.ExecuteProgram(); }},
      {"compile fails", [this]() { Project->CompileResult = false; },
       [](TCNCManager& m) { return m.ExecuteProgramFromLine(3); }},
      {"cannot start", [this]() { Project->CanStartResult = false; },
       [](TCNCManager& m) { return m.ExecuteProgramResume(); }},
      {"point 0", []() {}, [](TCNCManager& m) { return m.ExecuteProgramFromPoint(0); }},
      {"point beyond the list", []() {}, [](TCNCManager& m) { return m.ExecuteProgramResumeFromPoint(4); }},
      {"point without block", []() {}, [](TCNCManager& m) { return m.ExecuteProgramFromPoint(3); }},
      {"huge point", []() {}, [](TCNCManager& m) { return m.ExecuteProgramFromPoint(0xFFFFFFFFu); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Prepare();
    // The manager must have seen the state Prepare left on the board before the start is tried.
    // LastSeq() comes after it, so the window holds only what the start causes.
    Sync();
    const int64_t since = LastSeq();
    EXPECT_FALSE(c.Start(M()));
    EXPECT_TRUE(JobWrites(since).empty());
    EXPECT_EQ(Orders->Starts, 0);
    // Back to a machine that may start.
    Editor.Text = "G0 X1\nM30";
    // The "no editor" case took the editor away, so restoring the text alone would not be enough.
    M().SetActiveGCodeEditor(&Editor);
    // No Sync is needed here: the one in the next round, after that case's Prepare, brings over
    // both changes.
    ASSERT_TRUE(BoardState("idle"));
    ASSERT_TRUE(StartAllowed(true));
    Project->CompileResult = true;
    Project->CanStartResult = true;
  }
  // The empty editor closed the program.
  EXPECT_FALSE(Project->CallsOf("Clear").empty());
}

TEST_F(JobCommands, MDIAndMacrosStartWithoutTheJobStateOrTheWorkOrders) {
  int64_t since = LastSeq();
  EXPECT_TRUE(M().ExecuteMDI("G0 X5"));
  EXPECT_TRUE(M().ExecuteMacro("probe.ngc"));
  // The macro is given by its bare name and reaches the project with the macros folder in front.
  EXPECT_EQ(Project->Calls,
            (std::vector<QString>{"CompileMDI:G0 X5", "CompileMacro:" + M().MachineMacrosPath() + "probe.ngc"}));
  EXPECT_EQ(JobWrites(since), (std::vector<std::string>{"StartJob=1", "StartJob=1"}));
  EXPECT_EQ(Orders->Starts, 0);

  // Only in idle with the start allowed.
  ASSERT_TRUE(BoardState("limit"));
  // Homing is accepted in this state, but MDI and macros are not.
  Sync();
  since = LastSeq();
  EXPECT_FALSE(M().ExecuteMDI("G0 X5"));
  EXPECT_FALSE(M().ExecuteMacro("probe.ngc"));
  EXPECT_TRUE(JobWrites(since).empty());
}

// The name becomes part of a file path and of the quoted text in a G65 line. A separator or ".."
// could leave the folder, and a quote or line break could end the quoted text early.
TEST_F(JobCommands, MacroNamesArePlainNamesInsideTheMacrosFolder) {
  const int64_t since = LastSeq();
  for (const char* name : {"../x", "a/b", "a\"b", "x\r\ny", "x\ny", "a\\b", "..", "", "/etc/passwd", "x\ty"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(M().ExecuteMacro(QString::fromLatin1(name)));
    EXPECT_TRUE(M().GetMacroG65CallCode(QString::fromLatin1(name)).isEmpty());
  }
  // The names were refused before the project was asked to compile anything.
  EXPECT_TRUE(Project->Calls.empty());
  EXPECT_TRUE(JobWrites(since).empty());
}

TEST_F(JobCommands, G65CallCodePrefersTheEncipheredMacro) {
  const QString macros = M().MachineMacrosPath();
  // The files stay empty because the lookup is expected to go by name alone. "both" exists with
  // each extension, so it shows which one wins.
  for (const char* file : {"both.ngx", "both.ngc", "plain.ngc", "secret.ngx"}) {
    QFile f(macros + file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  EXPECT_EQ(M().GetMacroG65CallCode("both"), "G65 P\"both.ngx\"");
  EXPECT_EQ(M().GetMacroG65CallCode("plain"), "G65 P\"plain.ngc\"");
  EXPECT_EQ(M().GetMacroG65CallCode("secret"), "G65 P\"secret.ngx\"");
  // Without a file the answer is empty, not a call to a macro that does not exist.
  EXPECT_EQ(M().GetMacroG65CallCode("missing"), "");
}

TEST_F(JobCommands, StartMacroRequirements) {
  Env.Boxes.Custom.clear();  // the connection's own questions
  Env.Boxes.Errors.clear();
  // Without homing: refused, with a box unless silent.
  ASSERT_TRUE(StartAllowed(false));
  Sync();
  // The second argument is the silent flag: the result is the same refusal, only the box is left
  // out.
  EXPECT_FALSE(M().EvaluateStartMacroRequirements("probe", true));
  EXPECT_TRUE(Env.Boxes.Errors.empty());
  EXPECT_FALSE(M().EvaluateStartMacroRequirements("probe", false));
  ASSERT_EQ(Env.Boxes.Errors.size(), 1u);
  EXPECT_EQ(Env.Boxes.Errors[0].Title, "Homing Procedure not Performed");
  EXPECT_EQ(Env.Boxes.Errors[0].Content, "Start macro not possible !\\n\\nHoming procedure must be performed yet.");

  // Homed and asked for a confirmation: Abort refuses, any other answer goes on.
  ASSERT_TRUE(StartAllowed(true));
  Sync();
  M().ProgramSettings()->AskBeforeExecuteMacro = true;
  // Answer is the index of the button pressed, so 1 is Abort and 0 is Continue.
  Env.Boxes.Answer = 1;
  EXPECT_FALSE(M().EvaluateStartMacroRequirements("  Probe Z  ", false));
  ASSERT_EQ(Env.Boxes.Custom.size(), 1u);
  EXPECT_EQ(Env.Boxes.Custom[0].Title, "User Confirmation Request");
  // The two spaces on each side of the name come out as one inside the quotes. An empty name
  // leaves out the whole name part.
  EXPECT_EQ(Env.Boxes.Custom[0].Content, "Do you want to continue to execute the macro ?\r\n\r\n' Probe Z '");
  EXPECT_EQ(Env.Boxes.Custom[0].Buttons, (QStringList{"Continue", "Abort"}));
  Env.Boxes.Answer = 0;
  EXPECT_TRUE(M().EvaluateStartMacroRequirements("", false));
  EXPECT_EQ(Env.Boxes.Custom.back().Content, "Do you want to continue to execute the macro ?");
  // -1 is the index of neither button, and only Abort refuses.
  Env.Boxes.Answer = -1;
  EXPECT_TRUE(M().EvaluateStartMacroRequirements("x", false));
  // Silent, or not asked for: no question.
  const size_t asked = Env.Boxes.Custom.size();
  EXPECT_TRUE(M().EvaluateStartMacroRequirements("x", true));
  M().ProgramSettings()->AskBeforeExecuteMacro = false;
  EXPECT_TRUE(M().EvaluateStartMacroRequirements("x", false));
  EXPECT_EQ(Env.Boxes.Custom.size(), asked);
}

TEST_F(JobCommands, HomingOnlyInIdleOrLimitAndAlwaysLogged) {
  struct Case {
    const char* State;
    uint8_t Mask;
    bool Written;
  };
  // The mask reaches the board unchanged and is logged in decimal: 0x05 is written as 5 and logged
  // as "axes.mask": 5 [True]. Each case has its own mask because Log() returns the whole log,
  // where a repeated mask could match an earlier line.
  const Case cases[] = {{"idle", 0x05, true}, {"limit", 0x02, true}, {"alarm", 0x01, false}, {"run", 0x07, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.State);
    ASSERT_TRUE(BoardState(c.State));
    Sync();
    const int64_t since = LastSeq();
    EXPECT_EQ(M().ExecuteHoming(c.Mask), c.Written);
    EXPECT_EQ(Writes("INTFMON.StartHoming", since), c.Written ? std::vector<int64_t>{c.Mask} : std::vector<int64_t>{});
    EXPECT_TRUE(Log().contains(QStringLiteral("Command \"cnc.homing\", \"axes.mask\": %1 [%2]")
                                   .arg(c.Mask)
                                   .arg(c.Written ? "True" : "False")));
  }
}

TEST_F(JobCommands, PauseAndStopInAnyStateContinueAndResumeOnlyWhenTheProgramAllows) {
  ASSERT_TRUE(BoardState("alarm"));
  Sync();
  int64_t since = LastSeq();
  EXPECT_TRUE(M().JobPause());
  EXPECT_TRUE(M().JobStop());
  EXPECT_EQ(Writes("INTFMON.PauseJob", since), (std::vector<int64_t>{1}));
  EXPECT_EQ(Writes("INTFMON.StopJob", since), (std::vector<int64_t>{1}));

  // No paused job, no stopped job: nothing written, both logged as failed.
  since = LastSeq();
  EXPECT_FALSE(M().JobContinue());
  EXPECT_FALSE(M().JobResume());
  EXPECT_TRUE(Writes("INTFMON.ResumeJob", since).empty());
  // JobResume would have to compile first, so an empty list shows it was refused before that.
  EXPECT_TRUE(Project->Calls.empty());
  const QString log = Log();
  for (const char* line : {"Command \"cnc.pause\" [True]", "Command \"cnc.stop\" [True]",
                           "Command \"cnc.continue\" [False]", "Command \"cnc.resume\" [False]"})
    EXPECT_TRUE(log.contains(QLatin1String(line))) << line;

  // JobStart is the program start, logged.
  ASSERT_TRUE(BoardState("idle"));
  Sync();
  since = LastSeq();
  EXPECT_TRUE(M().JobStart());
  EXPECT_EQ(JobWrites(since), (std::vector<std::string>{"JobExecutionState=0", "StartJob=1"}));
  // The log is read again, since the copy above was taken before this start.
  EXPECT_TRUE(Log().contains("Command \"cnc.start\" [True]"));
}

}  // namespace
