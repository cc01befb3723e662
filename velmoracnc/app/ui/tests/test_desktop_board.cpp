// What the main window does to the board on its own: the CPU-state check that disconnects a board whose application
// does not run (with the board lock released before the operator is asked), the board's zero requests, the board
// settings it adopts, and the program file changed by another program.
#include "DesktopTestSupport.h"
#include "vxGCodeEditor.h"
#include "vxTargetKyronAccess.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <thread>

using namespace apptest;

namespace {

class DesktopBoard : public DesktopFixture {
 protected:
  void Connect(const QStringList& Args = {}) {
    StartMachine(Args, true);
    if (IsSkipped() || HasFatalFailure()) return;
    CreateView();
  }
  // Sets the run mode the board reports and waits until the board thread has polled it.
  void BoardMode(int Mode) {
    ASSERT_TRUE(Ok({{"cmd", "mode"}, {"value", Mode}}));
    ASSERT_TRUE(PumpUntil([&]() { return M().TargetKyronAccess()->GetKyronMode() == Mode; }));
  }
  void WaitForState(const char* Name) {
    ASSERT_TRUE(BoardState(Name));
    ASSERT_TRUE(PumpUntil([&]() {
      Monitor().UpdateBlockA(0);
      return StateMachineName(Monitor().StateMachine()) == Name;
    }));
  }
};

// The window over the real project manager and the build's own project link.
class DesktopProject : public DesktopBoard {
 protected:
  void SetUp() override {
    RealProjectManager = true;
    StartMachine({}, true);
    if (IsSkipped() || HasFatalFailure()) return;
    CreateView(true, {},
               [](TDesktopComponents& c) { c.CreateProjectLink = DefaultDesktopComponents().CreateProjectLink; });
  }
  QString EditorText() { return View->GCodeEditor()->GetText(); }
};

}  // namespace

TEST_F(DesktopBoard, ABoardOutOfItsApplicationIsDisconnectedAndTheBoxComesAfterTheLock) {
  Connect();
  BoardMode(4);
  // While the box is open the board lock is free: another thread gets through a board call at once.
  std::atomic<bool> lockFree{false};
  bool freeWhileOpen = false, emulatorAnswered = false;
  std::thread other;
  Boxes->WhileOpen = [&](const TCustomMessageRequest&) {
    other = std::thread([&]() {
      M().TargetKyronAccess()->ConnectionState();  // takes the board lock
      lockFree = true;
    });
    QElapsedTimer t;
    t.start();
    while (!lockFree && t.elapsed() < 3000) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    freeWhileOpen = lockFree;
    emulatorAnswered = Control({{"cmd", "status"}}).value("ok").toBool();
    EXPECT_FALSE(View->UpdateTimer().isActive());
  };
  View->UpdateView();
  if (other.joinable()) other.join();
  ASSERT_EQ(Boxes->Custom.size(), 1u);
  EXPECT_EQ(Boxes->Custom[0].Title, "Invalid CNC Board CPU State");
  EXPECT_TRUE(Boxes->Custom[0].Content.contains("(STOP)")) << Boxes->Custom[0].Content.toStdString();
  EXPECT_TRUE(freeWhileOpen);
  EXPECT_TRUE(emulatorAnswered);
  EXPECT_NE(M().ConnectionState(), cncs_Connected);
  EXPECT_TRUE(View->UpdateTimer().isActive());  // running again once the box is closed
  View->UpdateTimer().stop();
  // Disconnected: no further check.
  View->UpdateView();
  EXPECT_EQ(Boxes->Custom.size(), 1u);
}

TEST_F(DesktopBoard, NoCheckWithTheSwitchOrBeforeTheModeIsKnown) {
  struct Case {
    QStringList Args;
    int Mode;
  };
  for (const Case& c : {Case{{"/nccs"}, 4}, Case{{"/not_check_cpu_state"}, 0}, Case{{}, 255}, Case{{}, 3}}) {
    SCOPED_TRACE(c.Mode);
    Connect(c.Args);
    BoardMode(c.Mode);
    View->UpdateView();
    EXPECT_TRUE(Boxes->Custom.empty());
    EXPECT_EQ(M().ConnectionState(), cncs_Connected);
    View.reset();
    Env.Stop();
    Emu.Stop();
  }
}

TEST_F(DesktopBoard, AZeroRequestIsActedOnOnceAndOnlyAfterItsReset) {
  Connect();
  WaitForState("IDLE");
  ASSERT_TRUE(Ok({{"cmd", "machine"}, {"origin_id", 1}}));
  // The reset write of the request fails once: nothing is zeroed, the request stays for the next tick.
  ASSERT_TRUE(Ok({{"cmd", "fault"}, {"name", "fail_writes"}, {"symbol", "INTFMON.ReqZeroPrgY"}, {"count", 1}}));
  ASSERT_TRUE(Ok({{"cmd", "zero_request"}, {"axis", "Y"}}));
  Sync();
  EXPECT_EQ(CountWrites("SYS_DATR.ActiveOriginOffsetY"), 0);
  // Next tick: the reset reaches the board, then the axis is zeroed, once.
  Sync();
  EXPECT_EQ(CountWrites("INTFMON.ReqZeroPrgY"), 1);
  EXPECT_EQ(CountWrites("SYS_DATR.ActiveOriginOffsetY"), 1);
  for (int i = 0; i < 3; ++i) Sync();
  EXPECT_EQ(CountWrites("INTFMON.ReqZeroPrgY"), 1);
  EXPECT_EQ(CountWrites("SYS_DATR.ActiveOriginOffsetY"), 1);
  // A request for an axis that is not enabled is not read.
  ASSERT_TRUE(Ok({{"cmd", "zero_request"}, {"axis", "A"}}));
  Sync();
  EXPECT_EQ(CountWrites("INTFMON.ReqZeroPrgA"), 0);
  EXPECT_EQ(CountWrites("SYS_DATR.ActiveOriginOffsetA"), 0);
}

TEST_F(DesktopBoard, BoardSettingsAreAdoptedOnlyWhenTheBoardTookThem) {
  Connect();
  const QString file = M().MachinePath() + "settings.xml";
  QFile::remove(file);
  TControllerSettings changed;
  changed.Assign(*M().ControllerSettings());
  // The same settings: nothing to do.
  EXPECT_TRUE(View->ControllerSettingsChanged(&changed));
  EXPECT_FALSE(QFileInfo::exists(file));
  changed.SetValueByName("XMaxLimit", M().ControllerSettings()->GetValueByName("XMaxLimit") + 1000);
  // The board does not allow parameter updates now: the settings in use stay, nothing is saved.
  ASSERT_TRUE(Ok({{"cmd", "machine"}, {"parameters_update_allowed", false}}));
  ASSERT_TRUE(PumpUntil([&]() {
    Monitor().UpdateBlockA(0);
    return !Monitor().ParametersUpdateAllowed();
  }));
  EXPECT_FALSE(View->ControllerSettingsChanged(&changed));
  EXPECT_NE(M().ControllerSettings()->CRC32(), changed.CRC32());
  EXPECT_FALSE(QFileInfo::exists(file));
  EXPECT_EQ(Project->ClearDataCalls, 0);
  // Allowed, but the board refuses a part of the transfer: the same.
  ASSERT_TRUE(Ok({{"cmd", "machine"}, {"parameters_update_allowed", true}}));
  ASSERT_TRUE(PumpUntil([&]() {
    Monitor().UpdateBlockA(0);
    return Monitor().ParametersUpdateAllowed();
  }));
  ASSERT_TRUE(Ok({{"cmd", "fault"}, {"name", "fail_writes"}, {"symbol", "SYS_EDIT.AdvancedParameters"}, {"count", 1}}));
  EXPECT_FALSE(View->ControllerSettingsChanged(&changed));
  EXPECT_NE(M().ControllerSettings()->CRC32(), changed.CRC32());
  EXPECT_FALSE(QFileInfo::exists(file));
  EXPECT_EQ(Project->ClearDataCalls, 0);
  // Allowed and taken: written to the board, adopted, saved, and the compiled program forgotten.
  ASSERT_TRUE(PumpUntil([&]() { return M().ConnectionState() == cncs_Connected; }));
  EXPECT_TRUE(View->ControllerSettingsChanged(&changed));
  EXPECT_EQ(M().ControllerSettings()->CRC32(), changed.CRC32());
  EXPECT_TRUE(QFileInfo::exists(file));
  EXPECT_EQ(Project->ClearDataCalls, 1);
  // Disconnected: adopted and saved without the board.
  ASSERT_TRUE(M().ConnectionManager()->Disconnect());
  QFile::remove(file);
  changed.SetValueByName("XMaxLimit", changed.GetValueByName("XMaxLimit") + 1000);
  EXPECT_TRUE(View->ControllerSettingsChanged(&changed));
  EXPECT_EQ(M().ControllerSettings()->CRC32(), changed.CRC32());
  EXPECT_TRUE(QFileInfo::exists(file));
}

TEST_F(DesktopBoard, AProgramChangedOutsideIsAskedForOrReloadedAsTheSettingSays) {
  Connect();
  struct Case {
    bool Check;
    TCheckChangedFileAction Action;
    bool Busy;
    std::vector<TDesktopMessage> Posted;
    bool KeptForLater;
  };
  const Case cases[] = {
      {true, ccfaAskIfReady, false, {dmsg_ProjectChangedExternallyAsk}, false},
      {true, ccfaAskIfReady, true, {}, false},
      {true, ccfaAskWhenReady, false, {dmsg_ProjectChangedExternallyAsk}, false},
      {true, ccfaAskWhenReady, true, {}, true},
      {true, ccfaLoadIfReady, false, {dmsg_ProjectChangedExternallyReload}, false},
      {true, ccfaLoadIfReady, true, {}, false},
      {true, ccfaLoadWhenReady, false, {dmsg_ProjectChangedExternallyReload}, false},
      {true, ccfaLoadWhenReady, true, {}, true},
      {false, ccfaLoadWhenReady, false, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Action) + (c.Busy ? " busy" : " ready") + (c.Check ? "" : " unchecked"));
    WaitForState(c.Busy ? "RUN" : "IDLE");
    M().ProgramSettings()->EnableCheckChangedFile = c.Check;
    M().ProgramSettings()->CheckChangedFileAction = c.Action;
    Project->ChangedExternally = true;
    const size_t before = View->PostedMessages().size();
    View->UpdateView();
    const std::vector<TDesktopMessage> posted(View->PostedMessages().begin() + long(before),
                                              View->PostedMessages().end());
    EXPECT_EQ(posted, c.Posted);
    EXPECT_EQ(Project->ChangedExternally, c.KeptForLater);
    // A change kept while busy is asked for once the machine is idle.
    if (c.KeptForLater) {
      WaitForState("IDLE");
      View->UpdateView();
      EXPECT_EQ(View->PostedMessages().size(), before + 1);
      EXPECT_FALSE(Project->ChangedExternally);
    }
    Settle();  // the posted messages run (their boxes answer "No")
    Boxes->Answer = 1;
  }
}

TEST_F(DesktopBoard, OnlyYesReloadsAChangedProgramAndTheQuestionNeverStacks) {
  Connect();
  const QString program = Env.Dir.path() + "/part.ngc";
  QFile f(program);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("G0 X1\n");
  f.close();
  Project->File = program;
  struct Case {
    int Answer;
    size_t Loads;
  };
  for (const Case& c : {Case{1, 0}, Case{-1, 0}, Case{0, 1}}) {
    SCOPED_TRACE(c.Answer);
    ProjectManager->Loads.clear();
    Boxes->Custom.clear();
    Boxes->Answer = c.Answer;
    // A second request while the question is open asks nothing more.
    Boxes->WhileOpen = [&](const TCustomMessageRequest&) { View->HandleMessage(dmsg_ProjectChangedExternallyAsk); };
    View->HandleMessage(dmsg_ProjectChangedExternallyAsk);
    EXPECT_EQ(Boxes->Titles(), QStringList({"GCode File Changed Externally"}));
    EXPECT_EQ(ProjectManager->Loads.size(), c.Loads);
  }
  // The reload message loads without asking.
  Boxes->Custom.clear();
  ProjectManager->Loads.clear();
  View->HandleMessage(dmsg_ProjectChangedExternallyReload);
  EXPECT_TRUE(Boxes->Custom.empty());
  EXPECT_EQ(ProjectManager->Loads, std::vector<QString>({program}));
}

// A program replaced on disk while it is loaded (an upload over FTP does this) is reloaded into the editor, so that
// the editor shows the program a start runs.
TEST_F(DesktopProject, AProgramReplacedOnDiskIsReloadedIntoTheEditor) {
  WaitForState("IDLE");
  M().ProgramSettings()->EnableCheckChangedFile = true;
  M().ProgramSettings()->CheckChangedFileAction = ccfaLoadIfReady;
  const QString file = Env.Dir.path() + QStringLiteral("/part.ngc");
  auto write = [&file](const QByteArray& Text) {
    // As an upload does: a new file renamed over the old one.
    QFile f(file + QStringLiteral(".part"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Text);
    f.close();
    QFile::remove(file);
    ASSERT_TRUE(QFile::rename(file + QStringLiteral(".part"), file));
  };
  write("G0 X1\n");
  M().ProjectManager()->Load(file);
  ASSERT_TRUE(PumpUntil([&]() { return EditorText().contains(QStringLiteral("X1")); })) << EditorText().toStdString();
  // The watcher takes the file up in its next cycle.
  QElapsedTimer watched;
  watched.start();
  PumpUntil([&]() { return watched.elapsed() > 1000; });
  write("G0 X2\nG0 X3\n");
  ASSERT_TRUE(PumpUntil([&]() {
    View->UpdateView();
    return EditorText().contains(QStringLiteral("X3"));
  })) << "the changed program was not reloaded: "
      << EditorText().toStdString();
  EXPECT_FALSE(M().ProjectManager()->FileChangedExternally()) << "the window took the change";
}
