// The main window during a compilation, as the CNC manager's compile events tell it: disabled, its timer stopped for
// whole programs, the busy window titled by the mode (none with /hcv or while a remote-API command starts a job), the
// compiler's phases in it, the last error line kept, the focus given back at the end; and the connection's state
// changes shown at once.
#include "DesktopTestSupport.h"
#include "vxAPICommandRunning.h"
#include "vxGCodeEditor.h"
#include "vxProjectManagerTypes.h"

#include <QApplication>
#include <QLineEdit>

using namespace apptest;

namespace {

class DesktopCompile : public DesktopFixture {
 protected:
  void Create(const QStringList& Args = {}) {
    StartMachine(Args);
    CreateView(true, {}, [this](TDesktopComponents& c) {
      c.CreateBusyView = [this](QWidget*) -> std::unique_ptr<IBusyView> {
        auto b = std::make_unique<FakeBusyView>();
        Busy = b.get();
        return b;
      };
      c.CreateMachiningReportFrame = [this](QWidget* Parent) {
        return Report = new FakeReportFrame(Parent, "ReportFrame");
      };
    });
    View->UpdateTimer().start();
    // A control of the window that has the focus before the compilation.
    Focused = new QLineEdit(View->Area("ScenePanel"));
    Focused->show();
    View->activateWindow();
    QApplication::setActiveWindow(View.get());
    Focused->setFocus();
    Settle();
  }
  void Begin(int32_t Mode) { M().OnCompileBegin(nullptr, Mode); }
  void End(int32_t Mode) { M().OnCompileEnd(nullptr, Mode); }
  void Message(int32_t Line, int32_t Code, const QString& Text) {
    M().OnCompileMessage(nullptr, Line, Code, 0, QString(), Text);
  }

  FakeBusyView* Busy = nullptr;
  FakeReportFrame* Report = nullptr;
  QLineEdit* Focused = nullptr;
};

TEST_F(DesktopCompile, AnAnalysisLocksTheWindowAndShowsItsPhases) {
  Create();
  ASSERT_TRUE(Busy);
  bool enabledWhileBusy = true, timerWhileBusy = true;
  Busy->OnShow = [&]() {
    enabledWhileBusy = View->isEnabled();
    timerWhileBusy = View->UpdateTimer().isActive();
  };
  Begin(cmmd_ProgramForAnalysis);
  EXPECT_FALSE(enabledWhileBusy);
  EXPECT_FALSE(timerWhileBusy);
  EXPECT_TRUE(Busy->Visible);
  EXPECT_EQ(Busy->Title, QStringLiteral("Analyzing G-Code"));
  // A message without a line and a code is a phase; one with a line is an error, which leaves the phase.
  Message(0, 0, QStringLiteral("Parsing"));
  EXPECT_EQ(Busy->Phase, QStringLiteral("Parsing"));
  Message(12, 3, QStringLiteral("Unknown word"));
  EXPECT_EQ(Busy->Phase, QStringLiteral("Parsing"));
  EXPECT_EQ(View->GetCompileErrorLine(), 12);
  EXPECT_EQ(View->GetCompileMessage(), QStringLiteral("Unknown word"));
  End(cmmd_ProgramForAnalysis);
  EXPECT_TRUE(View->isEnabled());
  EXPECT_TRUE(View->UpdateTimer().isActive());
  EXPECT_FALSE(Busy->Visible);
  EXPECT_TRUE(Focused->hasFocus());
  EXPECT_EQ(Report->Fills, std::vector<bool>{true});
  // Cleared: the message goes, the report is emptied.
  M().OnCompileClear(nullptr);
  EXPECT_EQ(View->GetCompileMessage(), QString());
  EXPECT_EQ(Report->Fills, (std::vector<bool>{true, false}));
}

TEST_F(DesktopCompile, TitlesAndTimersByMode) {
  struct Case {
    int32_t Mode;
    const char* Title;
    bool TimerRuns;
  };
  const Case cases[] = {{cmmd_Program, "Compiling G-Code", false},
                        {cmmd_MDI, "Compiling G-Code", false},
                        {cmmd_ProgramFromLine, "Compiling G-Code", true},
                        {cmmd_ProgramForResumeFromLine, "Compiling G-Code", true},
                        {cmmd_None, "", true}};
  Create();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Mode);
    Busy->Title.clear();
    Busy->Shows = 0;
    Begin(c.Mode);
    EXPECT_FALSE(View->isEnabled());
    EXPECT_EQ(View->UpdateTimer().isActive(), c.TimerRuns);
    EXPECT_EQ(Busy->Title, QLatin1String(c.Title));
    EXPECT_EQ(Busy->Shows, *c.Title ? 1 : 0);
    End(c.Mode);
    EXPECT_TRUE(View->UpdateTimer().isActive());
    if (c.Mode != cmmd_None) {
      EXPECT_TRUE(View->isEnabled());
    }
    View->setEnabled(true);
  }
}

TEST_F(DesktopCompile, NoBusyWindowWithTheSwitchOrARemoteCommand) {
  {
    Create({"/hcv"});
    Begin(cmmd_ProgramForAnalysis);
    EXPECT_FALSE(View->isEnabled());
    EXPECT_EQ(Busy->Shows, 0);
    End(cmmd_ProgramForAnalysis);
    View.reset();
    Env.Stop();
  }
  Create();
  {
    const TAPICommandRunningScope remote;
    Begin(cmmd_Program);
  }
  EXPECT_EQ(Busy->Shows, 0);
  End(cmmd_Program);
}

TEST_F(DesktopCompile, TheEditorGetsTheFocusWhenTheWindowHadIt) {
  Create();
  Focused->clearFocus();
  View->setFocus();
  Begin(cmmd_Program);
  End(cmmd_Program);
  EXPECT_TRUE(View->GCodeEditor()->hasFocus());
}

TEST_F(DesktopCompile, AConnectionChangeIsShownAtOnce) {
  StartMachine({}, true);
  CreateView();
  M().ConnectionManager()->Disconnect();
  Settle();
  EXPECT_TRUE(Field(sbfConnection).contains(QStringLiteral("disconnected"))) << Field(sbfConnection).toStdString();
  EXPECT_EQ(View->Action("CNCTConnectionAction")->toolTip(), QStringLiteral("Open Connection"));
}

}  // namespace
