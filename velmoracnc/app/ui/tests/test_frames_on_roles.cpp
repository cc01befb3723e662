// Machine frames built on the fakes of the CNC manager's roles alone, without a manager or a board: what the override,
// jog and MDI frames ask of their roles, and what they leave alone.
#include "AppUiTestSupport.h"
#include "CNCManagerRoleFakes.h"
#include "vxGCodeEditor.h"
#include "vxJogControllerFrame.h"
#include "vxMDICommandsFrame.h"
#include "vxOverrideFrame.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>

#include <gtest/gtest.h>

using mmtest::FakeMachineJob;
using mmtest::FakeMachineMotion;
using mmtest::FakeMachineSettings;
using mmtest::FakeMachineState;

namespace {

void DoubleClick(QWidget* Widget) {
  const QPointF at(Widget->width() / 2.0, Widget->height() / 2.0);
  QMouseEvent click(QEvent::MouseButtonDblClick, at, Widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(Widget, &click);
}

void Key(QWidget* Widget, QEvent::Type Type, int Code) {
  QKeyEvent event(Type, Code, Qt::NoModifier);
  QApplication::sendEvent(Widget, &event);
}

// The board's value moves the slider without a word to the board; the operator's reset to the default (a double click
// on the value) sends 100%, or the maximum when that is lower, and a locked override takes no reset.
TEST(FramesOnRoles, OverrideSendsOnlyTheOperatorsChange) {
  struct Case {
    int32_t Max;
    bool Locked;
    std::vector<QString> Sent;
  };
  const QString feed = QString::number(int(cnot_Feed));
  const Case cases[] = {
      {200, false, {"SetOverrideValue:" + feed + ":100"}},
      {80, false, {"SetOverrideValue:" + feed + ":80"}},
      {200, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Max);
    SCOPED_TRACE(c.Locked);
    FakeMachineState state;
    FakeMachineSettings settings;
    FakeMachineMotion motion;
    const QString prefix = QLatin1String(OverrideTypeInfo(cnot_Feed).SettingsPrefix);
    settings.Board.SetValueByName(prefix + "OverrideControlMode", 8);  // the PC's slider
    settings.Board.SetValueByName(prefix + "OverrideMin", 0);
    settings.Board.SetValueByName(prefix + "OverrideMax", c.Max);
    TOverrideFrame frame(state, settings, motion, nullptr);
    frame.SetOverrideType(cnot_Feed);
    frame.Enable(40, c.Locked);
    EXPECT_EQ(frame.EditOverride()->value(), 40);
    frame.Enable(60, c.Locked);
    EXPECT_EQ(frame.EditOverride()->value(), 60);
    EXPECT_TRUE(motion.Calls.empty());
    DoubleClick(frame.EditOverrideValue());
    EXPECT_EQ(motion.Calls, c.Sent);
  }
}

// A held arrow key arms its axis in the monitor's jog image while the board is connected, and its release clears it;
// without a board, or for an axis not fitted, nothing is armed.
TEST(FramesOnRoles, KeyboardJogArmsTheMonitorOnlyWithABoardAndAFittedAxis) {
  struct Case {
    const char* Name;
    TConnectionState Connection;
    int32_t EnabledAxes;
    bool Armed;
  };
  const Case cases[] = {
      {"connected", cncs_Connected, 0x07, true},
      {"disconnected", cncs_Disconnected, 0x07, false},
      {"Y not fitted", cncs_Connected, 0x05, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    FakeMachineState state;
    FakeMachineSettings settings;
    FakeMachineMotion motion;
    state.Connection = c.Connection;
    state.EnabledAxes = c.EnabledAxes;
    settings.Program.EnableJogWithKeyboard = true;
    TJogControllerFrame frame(state, settings, motion, nullptr);
    frame.UpdateProperties();
    Key(frame.JogControls(), QEvent::KeyPress, Qt::Key_Up);  // Y forward
    EXPECT_EQ(state.Monitor.JogMovementFw(1), c.Armed);
    for (int axis = 0; axis < 6; ++axis) {
      if (axis != 1) {
        EXPECT_FALSE(state.Monitor.JogMovementFw(axis) || state.Monitor.JogMovementBw(axis)) << axis;
      }
    }
    Key(frame.JogControls(), QEvent::KeyRelease, Qt::Key_Up);
    EXPECT_FALSE(state.Monitor.JogMovementFw(1));
    EXPECT_TRUE(motion.Calls.empty());
  }
}

// Execute hands the editor's text to the job role as one MDI command, and only while MDI commands are allowed.
TEST(FramesOnRoles, MDIExecuteRunsTheTextOnlyWhenAllowed) {
  for (const bool allowed : {true, false}) {
    SCOPED_TRACE(allowed);
    FakeMachineState state;
    FakeMachineSettings settings;
    FakeMachineJob job;
    job.MDIAllowed = allowed;
    TMDICommandsFrame frame(state, settings, job, nullptr, nullptr);
    frame.Editor()->SetText(QStringLiteral("G0 X10\nM3 S1000"));
    frame.ButtonClick();
    EXPECT_EQ(job.CallsOf("ExecuteMDI"),
              allowed ? std::vector<QString>{"ExecuteMDI:G0 X10\nM3 S1000"} : std::vector<QString>{});
  }
}

}  // namespace
