// The machine commands of the main window: the machine toolbar's layout by the present axes, the position, homing and
// reset commands with their rules, the soft-limit switch, and the go-to-position and set-positions dialogs against the
// board emulator.
#include "DesktopTestSupport.h"
#include "vxAlarmsWarningsManager.h"
#include "vxDefineToolInSpindleView.h"
#include "vxGoToPositionView.h"
#include "vxNGCPositions.h"
#include "vxSetPositionsView.h"
#include "vxUnitsUtils.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

using namespace apptest;

namespace {

class DesktopMachineActions : public DesktopFixture {
 protected:
  QAction* A(const QString& Name) { return View->Action(Name); }
  void Connect() {
    StartMachine({}, true, {"--homed"});
    if (IsSkipped() || HasFatalFailure()) return;
    CreateView();
    View->CNCToolBar().SetUserControlMode(ucmdMachine);
    Sync();
    View->UpdateActions();
  }
  // Runs the go-to dialog through the window; Drive ticks, types and presses on the shown dialog.
  int GoTo(const std::function<void(TGoToPositionView&)>& Drive) {
    int result = -1;
    View->OnExecDialog = [&](QDialog& D) {
      auto& g = dynamic_cast<TGoToPositionView&>(D);
      g.show();
      QApplication::processEvents();
      if (g.isVisible()) Drive(g);
      QApplication::processEvents();
      result = g.result();
      return result;
    };
    View->MachineToolBar().GoToPositionCommand();
    View->OnExecDialog = nullptr;
    return result;
  }
  static void Type(TGoToPositionView& G, int Axis, const char* Text) {
    if (!G.AxisCheck(Axis)->isChecked()) G.AxisCheck(Axis)->click();
    G.AxisEdit(Axis)->setText(QLatin1String(Text));
    G.EditExit(Axis);
  }
  // The positions and the mask the emulator received for the last go-to, in write order.
  std::vector<std::pair<QString, QJsonArray>> GoToWrites() {
    std::vector<std::pair<QString, QJsonArray>> writes;
    for (const QJsonValue& r : Emu.Records("write")) {
      const QString symbol = r.toObject().value("symbol").toString();
      if (symbol.startsWith("INTFMON.GoTo")) writes.emplace_back(symbol, r.toObject().value("values").toArray());
    }
    return writes;
  }
  bool WaitIdle() {
    return Control({{"cmd", "wait"}, {"until", "state=idle"}, {"timeout_ms", 10000}}).value("ok").toBool();
  }
};

}  // namespace

TEST_F(DesktopMachineActions, TheMachineToolBarStacksThePresentAxesAndHidesTheOthers) {
  StartMachine();
  CreateView();
  struct Case {
    const char* Name;
    std::array<int32_t, 6> Types;
    std::array<int32_t, 6> Tops;  // -1: hidden
    int32_t GoToTop;
  };
  const Case cases[] = {
      {"X, Y, Z and C", {1, 1, 1, 0, 0, 1}, {1, 36, 71, -1, -1, 106}, 106 + 35 + 5 + 2 + 5},
      {"no axis", {0, 0, 0, 0, 0, 0}, {-1, -1, -1, -1, -1, -1}, 1},
      {"A of type 5", {1, 1, 1, 5, 1, 0}, {1, 36, 71, -1, 106, -1}, 106 + 35 + 5 + 2 + 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    for (int i = 0; i < 6; ++i)
      SetBoardSetting(QString("%1AxisType").arg("XYZABC"[i]).toLatin1().constData(), c.Types[i]);
    View->UpdateActions();
    for (int i = 0; i < 6; ++i) {
      const QString axis(QChar("XYZABC"[i]));
      EXPECT_EQ(View->MachineToolBar().ButtonTop(*ActionIdByName("MACTZero" + axis + "Action")), c.Tops[i])
          << axis.toStdString();
      const bool present = c.Tops[i] >= 0;
      EXPECT_EQ(A("Zero" + axis + "Action")->isVisible(), present) << axis.toStdString();
      EXPECT_EQ(A("SetPosition" + axis + "Action")->isVisible(), present) << axis.toStdString();
    }
    EXPECT_EQ(View->MachineToolBar().ButtonTop(TActionId::MACTGoToPositionAction), c.GoToTop);
    EXPECT_EQ(View->findChild<QWidget*>("ShapeExtraCommands")->isHidden(), c.GoToTop == 1);
    // The tool-in-spindle button follows 5 pixels under go to.
    EXPECT_EQ(View->MachineToolBar().ButtonTop(TActionId::MACTDefineToolInSpindleAction), c.GoToTop + 35);
  }
  // Off-line, in safe mode, every zero and set-position command is refused.
  EXPECT_FALSE(A("ZeroXAction")->isEnabled());
  EXPECT_FALSE(A("SetAllPositionsAction")->isEnabled());
}

TEST_F(DesktopMachineActions, PositionCommandsNeedMachineModeAndTheZeroButtonChoosesThePopupsAxis) {
  Connect();
  if (IsSkipped() || HasFatalFailure()) return;
  EXPECT_TRUE(A("ZeroZAction")->isEnabled());
  EXPECT_TRUE(A("MACTZeroZAction")->isEnabled());
  EXPECT_TRUE(A("GoToPositionAction")->isEnabled());
  // Homing per axis shows the axes the machine has: A of type 5 is none of them.
  EXPECT_TRUE(A("XAction")->isVisible());
  SetBoardSetting("AAxisType", 5);
  M().GetAndUpdateAvailableFeatures();
  View->UpdateActions();
  EXPECT_FALSE(A("AAction")->isVisible());
  EXPECT_FALSE(A("ZeroAAction")->isVisible());
  SetBoardSetting("AAxisType", 0);
  // A press on the Z zero button (any button) makes the popup's Zero act on Z.
  QWidget* zeroZ = View->findChild<QWidget*>("MACTZeroZItem");
  ASSERT_NE(zeroZ, nullptr);
  QTest::mousePress(zeroZ, Qt::RightButton);
  QTest::mouseRelease(zeroZ, Qt::RightButton);
  EXPECT_EQ(View->MachineActions().PositionPopupMenuAxis(), 3);
  Sync();
  const double machineZ = M().NGCPositions()->GetTCPMachinePosition(3);
  A("ZeroAction")->trigger();
  Sync();
  EXPECT_NEAR(M().NGCPositions()->GetTCPProgramPosition(3), 0.0, 1e-9);
  EXPECT_NEAR(M().NGCPositions()->GetTCPMachinePosition(3), machineZ, 1e-9);
  // Safe mode: the board is still idle, but nothing is offered.
  View->CNCToolBar().SetUserControlMode(ucmdSafe);
  View->UpdateActions();
  for (const char* name :
       {"ZeroXAction", "ZeroAction", "ZeroAllAction", "SetPositionZAction", "SetAllPositionsAction", "MACTZeroXAction"})
    EXPECT_FALSE(A(name)->isEnabled()) << name;
}

TEST_F(DesktopMachineActions, CtrlF11ResetsAMenuClickShowsTheListAndARightClickResets) {
  Connect();
  if (IsSkipped() || HasFatalFailure()) return;
  int lists = 0;
  View->OnExecDialog = [&](QDialog& D) {
    if (D.objectName() == "AlarmsWarningsView") ++lists;
    return int(QDialog::Rejected);
  };
  const auto resets = [&]() { return CountWrites("INTFMON.ResetAlarms"); };
  // Reset Alarms is enabled in machine mode (the bottom button's state).
  ASSERT_TRUE(A("ResetAlarmsAction")->isEnabled());
  A("ResetAlarmsAction")->trigger();
  EXPECT_EQ(lists, 1);
  EXPECT_EQ(resets(), 0);
  View->activateWindow();
  QTest::keyClick(View.get(), Qt::Key_F11, Qt::ControlModifier);
  EXPECT_EQ(lists, 1);
  EXPECT_EQ(resets(), 1);
  QWidget* button = View->findChild<QWidget*>("ResetAlarmsItemTB");
  QTest::mousePress(button, Qt::RightButton);
  QTest::mouseRelease(button, Qt::RightButton);
  EXPECT_EQ(lists, 1);
  EXPECT_EQ(resets(), 2);
}

TEST_F(DesktopMachineActions, TheSoftLimitSwitchWritesTheMaskAndItsCheckFollowsTheBoard) {
  Connect();
  if (IsSkipped() || HasFatalFailure()) return;
  QAction* softLimits = A("DisableSoftLimitsWithJogAction");
  ASSERT_TRUE(softLimits->isEnabled());
  EXPECT_FALSE(softLimits->isChecked());
  softLimits->trigger();
  // The click does not check it: the board does, once it has the mask.
  EXPECT_FALSE(softLimits->isChecked());
  EXPECT_EQ(Control({{"cmd", "get"}, {"symbol", "INTFMON.JogNoSoftLimitsMask"}}).value("values").toArray()[0].toInt(),
            63);
  Sync();
  View->UpdateActions();
  EXPECT_TRUE(softLimits->isChecked());
  softLimits->trigger();
  EXPECT_EQ(Control({{"cmd", "get"}, {"symbol", "INTFMON.JogNoSoftLimitsMask"}}).value("values").toArray()[0].toInt(),
            0);
  Sync();
  View->UpdateActions();
  EXPECT_FALSE(softLimits->isChecked());
}

TEST_F(DesktopMachineActions, DefineToolInSpindleKeepsTheG43ChoiceAndOnlyTheMenuClearsTheToolPath) {
  StartMachine();
  CreateView();
  View->MachineActions().SetDefineToolInSpindleEnableG43Compensation(true);
  bool shownWith = false;
  View->OnExecDialog = [&](QDialog& D) {
    auto& d = dynamic_cast<TDefineToolInSpindleView&>(D);
    shownWith = d.EnableG43Compensation();
    d.SetEnableG43Compensation(false);
    return int(QDialog::Accepted);
  };
  // Disabled without a connection: run the handlers directly.
  View->Actions().Execute(A("DefineToolInSpindleAction"));
  EXPECT_TRUE(shownWith);
  EXPECT_FALSE(View->MachineActions().DefineToolInSpindleEnableG43Compensation());
  EXPECT_EQ(Project->ClearDataCalls, 1);
  A("MACTDefineToolInSpindleAction")->setEnabled(true);
  View->Actions().Execute(A("MACTDefineToolInSpindleAction"));
  EXPECT_EQ(Project->ClearDataCalls, 1);
}

TEST_F(DesktopMachineActions, GoToWritesTheTargetsThenTheMaskAndTheEmulatorMoves) {
  Connect();
  if (IsSkipped() || HasFatalFailure()) return;
  ASSERT_TRUE(A("MACTGoToPositionAction")->isEnabled());
  // Machine mode, millimetres.
  ASSERT_TRUE(Ok({{"cmd", "records"}, {"op", "clear"}}));
  const int result = GoTo([](TGoToPositionView& G) {
    EXPECT_FALSE(G.GoToButton()->isEnabled());
    G.ModeButton(pomdMachine)->click();
    Type(G, 0, "10");
    EXPECT_TRUE(G.GoToButton()->isEnabled());
    G.GoToButton()->click();
  });
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_TRUE(View->MachineToolBar().GotoPositionRunnnig());
  auto writes = GoToWrites();
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].first, "INTFMON.GoToPositions");
  EXPECT_EQ(writes[0].second[0].toInt(), 10000);
  EXPECT_EQ(writes[1].first, "INTFMON.GoToCommand");
  EXPECT_EQ(writes[1].second[0].toInt(), 1);
  // The board moves in jog state, then is idle again: the window clears its flag.
  EXPECT_TRUE(PumpUntil([&]() {
    Monitor().UpdateBlockA(0);
    return Monitor().StateMachine() == smJog || M().NGCPositions()->GetTCPMachinePosition(1) > 9.999;
  }));
  ASSERT_TRUE(WaitIdle());
  Sync();
  EXPECT_NEAR(M().NGCPositions()->GetTCPMachinePosition(1), 10.0, 1e-6);
  EXPECT_FALSE(View->MachineToolBar().GotoPositionRunnnig());

  // Reopened: the last targets and mode, no axis ticked; inch mode converts X only, A stays in degrees.
  M().ProgramSettings()->UnitsMode = unmdINCH;
  SetBoardSetting("AAxisType", 1);
  ASSERT_TRUE(Ok({{"cmd", "records"}, {"op", "clear"}}));
  // The rotary target is beyond what the emulator accepts on an unset axis: only the written values count here.
  GoTo([](TGoToPositionView& G) {
    EXPECT_EQ(G.Mode(), pomdMachine);
    EXPECT_EQ(G.AxesMask(), 0);
    EXPECT_EQ(G.AxisEdit(0)->text(), "10.0000");
    Type(G, 0, "1.2345");
    Type(G, 3, "90");
    G.GoToButton()->click();
  });
  writes = GoToWrites();
  ASSERT_GE(writes.size(), 1u);
  EXPECT_EQ(writes[0].second[0].toInt(), 31356);
  EXPECT_EQ(writes[0].second[3].toInt(), 90000);
  // Remembered in thousandths of the display unit: it reopens as 1.2340.
  GoTo([](TGoToPositionView& G) {
    EXPECT_EQ(G.AxisEdit(0)->text(), "1.2340");
    G.CancelButton()->click();
  });
  EXPECT_FALSE(View->MachineToolBar().GotoPositionRunnnig());
}

TEST_F(DesktopMachineActions, GoToInProgramModeSendsTheJointPositionOfTheProgramTarget) {
  // Set Position X answers -25 at machine 0: program 0 is machine 25.
  Env.Services.SetPositionsDialog = [](TSetPositionsDialogData& Data) {
    Data.Axes[0] = -25.0;
    return true;
  };
  Connect();
  if (IsSkipped() || HasFatalFailure()) return;
  ASSERT_NEAR(M().NGCPositions()->GetTCPMachinePosition(1), 0.0, 1e-9);
  View->MachineActions().SetAxisPosition(1);
  Sync();
  ASSERT_NEAR(M().NGCPositions()->GetTCPProgramPosition(1), -25.0, 1e-9);
  ASSERT_TRUE(Ok({{"cmd", "records"}, {"op", "clear"}}));
  GoTo([](TGoToPositionView& G) {
    EXPECT_TRUE(G.ModeButton(pomdProgram)->isChecked());
    Type(G, 0, "5");
    G.GoToButton()->click();
  });
  const auto writes = GoToWrites();
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].second[0].toInt(), 30000);
}

TEST_F(DesktopMachineActions, GoToRelatedToTheLaserTakesTheLaserOffsetsInThousandthsUnscaled) {
  Connect();
  if (IsSkipped() || HasFatalFailure()) return;
  const TCNCAvailableFeatures features = M().AvailableFeatures();
  if (!features.Contains(cncf_ScanPlanarityWithLaser) && !features.Contains(cncf_ScanSurfaceWithLaser))
    GTEST_SKIP() << "the emulator offers no laser scan";
  SetBoardSetting("ScanLaserOffsetX", 1000);
  SetBoardSetting("ScanLaserOffsetY", -2000);
  SetBoardSetting("ScanLaserOffsetZ", 500);
  SetBoardSetting("ScanLaserMeasureCenter", 300);
  const double joint[3] = {M().NGCPositions()->GetJointMachinePosition(1, 0.0),
                           M().NGCPositions()->GetJointMachinePosition(2, 0.0),
                           M().NGCPositions()->GetJointMachinePosition(3, 0.0)};
  struct Case {
    TUnitsMode Units;
    const char* Typed;
    double Millimetres;
  };
  // In inches the typed value is converted, the laser's offsets (board thousandths) are not.
  const Case cases[] = {{unmdMM, "5", 5.0}, {unmdINCH, "1", 25.4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Typed);
    M().ProgramSettings()->UnitsMode = c.Units;
    ASSERT_TRUE(Ok({{"cmd", "records"}, {"op", "clear"}}));
    GoTo([&](TGoToPositionView& G) {
      ASSERT_TRUE(G.ModeButton(pomdProgramLaser)->isVisible());
      G.ModeButton(pomdProgramLaser)->click();
      EXPECT_EQ(G.AxisCheck(0)->text(), "XL");
      Type(G, 0, c.Typed);
      Type(G, 1, c.Typed);
      Type(G, 2, c.Typed);
      EXPECT_EQ(G.TargetPositions()[0], qRound((joint[0] + c.Millimetres) * 1000) - 1000);
      EXPECT_EQ(G.TargetPositions()[1], qRound((joint[1] + c.Millimetres) * 1000) + 2000);
      EXPECT_EQ(G.TargetPositions()[2], qRound((joint[2] + c.Millimetres) * 1000) - 500 + 300);
      G.CancelButton()->click();
    });
  }
}

TEST_F(DesktopMachineActions, GoToRefusesExpressionsEndsWithCancelOnAFailedWriteAndClosesWithTheConnection) {
  Connect();
  if (IsSkipped() || HasFatalFailure()) return;
  // "5*2" is no plain number: the format box, the value stays.
  GoTo([&](TGoToPositionView& G) {
    Type(G, 1, "5*2");
    EXPECT_EQ(G.AxisEdit(1)->text(), "0.000");
    G.CancelButton()->click();
  });
  EXPECT_TRUE(Boxes->Errors.contains("Invalid data format"));
  // A refused write of the targets: Cancel, and no command is sent.
  ASSERT_TRUE(Ok({{"cmd", "fault"}, {"name", "fail_writes"}, {"symbol", "INTFMON.GoToPositions"}, {"count", 10}}));
  ASSERT_TRUE(Ok({{"cmd", "records"}, {"op", "clear"}}));
  const int refused = GoTo([](TGoToPositionView& G) {
    Type(G, 0, "3");
    G.GoToButton()->click();
  });
  EXPECT_EQ(refused, QDialog::Rejected);
  EXPECT_EQ(CountWrites("INTFMON.GoToCommand"), 0);
  EXPECT_FALSE(View->MachineToolBar().GotoPositionRunnnig());
  ASSERT_TRUE(Ok({{"cmd", "fault"}, {"op", "clear"}}));
  // The connection goes while the dialog is open: it closes itself with Cancel at the next tick.
  const int dropped = GoTo([&](TGoToPositionView& G) {
    M().ConnectionManager()->Disconnect();
    G.UpdateTimer()->stop();
    G.UpdateTimerTimer();
    QApplication::processEvents();
    EXPECT_FALSE(G.isVisible());
  });
  EXPECT_EQ(dropped, QDialog::Rejected);
}

TEST_F(DesktopMachineActions, ADoubleClickOnTheAlarmLineShowsTheProgramLineOfALineAlarmOnly) {
  Connect();
  if (IsSkipped() || HasFatalFailure()) return;
  QStringList lines;
  for (int i = 1; i <= 40; ++i) lines << QString("G1 X%1").arg(i);
  View->GCodeEditor()->SetText(lines.join('\n'));
  View->GCodeEditor()->SetEnabled(true);
  struct Case {
    int Code, Info2, Line;  // Line: the caret line after the double click (1: unmoved)
  };
  const Case cases[] = {{77, 12, 1}, {80, 12, 1}, {61, 0, 1}, {61, 12, 12}, {94, 30, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Code);
    View->GCodeEditor()->SetCaretY(1);
    ASSERT_TRUE(Ok({{"cmd", "alarm"}, {"op", "clear"}}));
    ASSERT_TRUE(Ok({{"cmd", "alarm"}, {"op", "raise"}, {"code", c.Code}, {"info2", c.Info2}}));
    ASSERT_TRUE(PumpUntil([&]() {
      Sync();
      M().AlarmsWarningsManager()->Update();
      return M().AlarmsWarningsManager()->ActiveAlarmInfo().Code == c.Code;
    }));
    emit View->CurrentAlarmLabel()->DoubleClicked();
    EXPECT_EQ(View->GCodeEditor()->GetCaretY(), c.Line);
  }
}

TEST_F(DesktopMachineActions, TheEditorAreaHidesAndComesBackOnThePagesBesideIt) {
  StartMachine();
  CreateView();
  View->resize(1400, 900);
  Settle();
  QWidget* right = View->Area("UIRightArea");
  View->SetCenterAreaMode(camdMainView);
  View->UpdateActions();
  ASSERT_TRUE(A("CAEditorHideAction")->isVisible());
  ASSERT_TRUE(A("CAEditorHideAction")->isEnabled());
  A("CAEditorHideAction")->trigger();
  Settle();
  EXPECT_EQ(right->width(), 0);
  EXPECT_FALSE(A("CAEditorHideAction")->isEnabled());
  A("CAEditorRestoreAction")->trigger();
  Settle();
  EXPECT_EQ(right->width(), TDesktopView::kRightAreaWidth);
  EXPECT_TRUE(A("CAEditorHideAction")->isEnabled());
  // The editor page (chosen by its action) has no editor area beside it; the measurement cycles are never offered.
  A("CAGCodeEditorAction")->trigger();
  EXPECT_EQ(View->CenterAreaMode(), camdGCodeEditor);
  View->UpdateActions();
  EXPECT_FALSE(A("CAEditorHideAction")->isVisible());
  EXPECT_FALSE(A("CAEditorRestoreAction")->isVisible());
  EXPECT_FALSE(A("CASeparator04")->isVisible());
  EXPECT_FALSE(View->findChild<QWidget*>("CAMeasurementCyclesItem")->isVisible());
  EXPECT_FALSE(A("CAMeasurementCyclesAction")->isEnabled());
}

// ---------------------------------------------------------------------------------------------------------------------
// The set-positions dialog on its own.

class SetPositionsDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    SetUnitsModeProvider([this]() { return Units; });
  }
  void TearDown() override { SetUnitsModeProvider(nullptr); }
  static void Enter(TSetPositionsView& V, int Axis, const char* Text) {
    V.AxisEdit(Axis)->setText(QLatin1String(Text));
    QTest::keyClick(V.AxisEdit(Axis), Qt::Key_Return);
  }
  TUnitsMode Units = unmdMM;
  DesktopBoxes Boxes;
};

TEST_F(SetPositionsDialog, OneAxisClosesOnEnterAndAllAxesKeepTheirOrder) {
  TSetPositionsView single;
  single.SetMode(spmd_AxisSingle);
  single.SetAxesEnabledMask(4);
  single.show();
  EXPECT_TRUE(single.AxisEdit(2)->isVisible());
  EXPECT_EQ(single.AxisEdit(2)->y(), TSetPositionsView::kFirstRowTop);
  EXPECT_EQ(single.AxisLabel(2)->text(), "Z");
  EXPECT_FALSE(single.AxisEdit(0)->isVisible());
  Enter(single, 2, "12.5");
  EXPECT_EQ(single.result(), QDialog::Accepted);
  EXPECT_DOUBLE_EQ(single.Axis(2), 12.5);

  TSetPositionsView all;
  all.SetMode(spmd_AxisAll);
  all.SetAxesEnabledMask(0b010111);  // X, Y, Z, B
  all.show();
  const int tops[] = {10, 47, 84, -1, 121, -1};
  for (int a = 0; a < 6; ++a) EXPECT_EQ(all.AxisEdit(a)->isVisible() ? all.AxisEdit(a)->y() : -1, tops[a]) << a;
  // Enter only takes the value; an expression is evaluated.
  Enter(all, 4, "5*2");
  EXPECT_TRUE(all.isVisible());
  EXPECT_DOUBLE_EQ(all.Axis(4), 10.0);
  EXPECT_EQ(all.AxisEdit(4)->text(), FormatUnitsValue(10.0, udtpAngle));
}

TEST_F(SetPositionsDialog, OutOfBoundsIsRefusedAndInchesAreStoredInMillimetres) {
  TSetPositionsView view;
  view.SetMode(spmd_AxisAll);
  view.SetAxesEnabledMask(7);
  view.SetAxis(0, 3.0);
  view.show();
  Enter(view, 0, "100000");
  EXPECT_TRUE(Boxes.Errors.contains("Entered value out of bounds"));
  EXPECT_DOUBLE_EQ(view.Axis(0), 3.0);
  EXPECT_EQ(view.AxisEdit(0)->text(), FormatUnitsValue(3.0, udtpSpace));
  // "NAN" names no position: the axis keeps the one it has.
  Enter(view, 0, "nan");
  EXPECT_DOUBLE_EQ(view.Axis(0), 3.0);
  Units = unmdINCH;
  Enter(view, 0, "1");
  EXPECT_DOUBLE_EQ(view.Axis(0), 25.4);
  EXPECT_EQ(view.AxisEdit(0)->text(), FormatUnitsValue(25.4, udtpSpace));
  EXPECT_TRUE(view.AxisEdit(0)->text().startsWith("1.0"));
}
