// The opener of the discovery window (the main window's Change Board IP action, the program settings' Change IP
// button) against the board emulator: refused while the board runs a job, a jog or a homing, with the connection
// kept; an open connection closed only after the operator agreed.
#include "ConnectedMachine.h"
#include "vxConfiguratorView.h"

#include <QApplication>
#include <QTimer>

namespace {

class ChangeBoardIP : public mmtest::ConnectedMachine {
 protected:
  // The emulator holds the board in a state until the monitor shows it.
  void HoldState(const char* Name, TStateMachine State) {
    ASSERT_TRUE(BoardState(Name));
    ASSERT_TRUE(PumpUntil([&]() {
      Monitor().UpdateBlockA(2);
      return Monitor().StateMachine() == State;
    }));
  }
};

TEST_F(ChangeBoardIP, RefusedWhileTheBoardWorksAndOpenedOnlyAfterTheOperatorAgreed) {
  const struct {
    const char* Name;
    TStateMachine State;
  } working[] = {{"run", smRun}, {"pause", smPause}, {"jog", smJog}, {"homing", smHoming}};
  for (const auto& w : working) {
    SCOPED_TRACE(w.Name);
    HoldState(w.Name, w.State);
    Env.Boxes.Custom.clear();
    EXPECT_FALSE(OpenChangeBoardIP(M(), M(), M()));
    ASSERT_EQ(Env.Boxes.Custom.size(), 1u);
    EXPECT_EQ(Env.Boxes.Custom[0].Instruction, "The CNC Board is working");
    EXPECT_EQ(M().ConnectionState(), cncs_Connected);
  }

  HoldState("idle", smIdle);
  Env.Boxes.Custom.clear();
  Env.Boxes.Answer = 1;  // Abort
  EXPECT_FALSE(OpenChangeBoardIP(M(), M(), M()));
  ASSERT_EQ(Env.Boxes.Custom.size(), 1u);
  EXPECT_EQ(Env.Boxes.Custom[0].Title, "Connection already active");
  EXPECT_EQ(M().ConnectionState(), cncs_Connected);

  Env.Boxes.Answer = 0;  // Continue: the connection is closed, then the window shows
  bool shown = false;
  QTimer::singleShot(0, [&]() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* view = qobject_cast<TConfiguratorView*>(w); view && view->isVisible()) {
        shown = view->windowTitle() == " Change Board IP";
        view->reject();
      }
  });
  EXPECT_TRUE(OpenChangeBoardIP(M(), M(), M()));
  EXPECT_TRUE(shown);
  EXPECT_NE(M().ConnectionState(), cncs_Connected);
}

}  // namespace
