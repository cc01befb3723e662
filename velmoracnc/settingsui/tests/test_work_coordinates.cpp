// The Work Coordinates dialog against the board emulator: the cells, the active system, the edit state that follows
// the board, and Save writing the active system and its offsets, the copy given to the CNC manager only when every
// write succeeded.
#include "ConnectedMachine.h"
#include "TestCommon.h"
#include "vxNGCParameters.h"
#include "vxNGCSystemParameters.h"
#include "vxConnectionManager.h"
#include "vxProgramSettings.h"
#include "vxWorkCoordinatesView.h"

#include <QPushButton>

namespace {

class WorkCoordinates : public mmtest::ConnectedMachine {
 protected:
  TNGCParameters& P() { return *M().NGCParameters(); }
  // Ticks of the dialog with fresh board data.
  void Tick(TWorkCoordinatesView& View, int Times = 3) {
    for (int i = 0; i < Times; ++i) {
      Monitor().UpdateBlockA(2);
      View.UpdateEditState();
    }
  }
};

}  // namespace

TEST_F(WorkCoordinates, CellsShowTheParametersBoldWhenSetAndTakeTypedValues) {
  EXPECT_EQ(TWorkCoordinatesView::GetParameterNumber(1, 1), 5211);
  EXPECT_EQ(TWorkCoordinatesView::GetParameterNumber(1, 2), 5221);
  EXPECT_EQ(TWorkCoordinatesView::GetParameterNumber(6, 10), 5386);
  EXPECT_EQ(TWorkCoordinatesView::GetParameterNumber(0, 3), -1);
  P().SetValue(5221, 10);  // G54 X
  TWorkCoordinatesView view(M(), M());
  const size_t boxes = Env.Boxes.Errors.size() + Env.Boxes.Custom.size();
  EXPECT_EQ(view.CellText(1, 2), "10.0");
  EXPECT_TRUE(view.CellBold(1, 2));
  EXPECT_EQ(view.CellText(2, 2), "0.0");
  EXPECT_FALSE(view.CellBold(2, 2));
  EXPECT_TRUE(view.SetCellText(2, 3, "2*3"));  // G55 Y: an expression
  EXPECT_EQ(view.Parameters().GetValue(5242), 6);
  EXPECT_TRUE(view.SetCellText(3, 3, "NAN"));
  EXPECT_TRUE(std::isnan(view.Parameters().GetValue(5243)));
  EXPECT_TRUE(view.CellBold(3, 3));
  EXPECT_FALSE(view.SetCellText(1, 3, "abc"));
  EXPECT_EQ(Env.Boxes.Errors.size() + Env.Boxes.Custom.size(), boxes + 1);
  // Inch mode: lengths shown and typed in inches.
  M().ProgramSettings()->UnitsMode = unmdINCH;
  EXPECT_TRUE(view.SetCellText(1, 4, "1"));
  EXPECT_DOUBLE_EQ(view.Parameters().GetValue(5261), 25.4);
  EXPECT_EQ(view.CellText(1, 4), "1.0");
  M().ProgramSettings()->UnitsMode = unmdMM;
  // Reset Line and Reset All (G92 included); only the copy changes.
  view.Parameters().SetValue(5211, 3);
  view.ResetLine(3);
  EXPECT_EQ(view.Parameters().GetValue(5242), 0);
  view.ResetAll();
  EXPECT_EQ(view.Parameters().GetValue(5211), 0);
  EXPECT_EQ(view.Parameters().GetValue(5221), 0);
  EXPECT_EQ(P().GetValue(5221), 10);
}

// Every compile hands the offsets to the board: one it cannot hold is refused with the range it can.
TEST_F(WorkCoordinates, OffsetsTheMachineCannotHoldAreRefusedWithTheRange) {
  TWorkCoordinatesView view(M(), M());
  for (const char* typed : {"1.7976931348623157e308", "-214748.365", "1e6"}) {
    Env.Boxes.Errors.clear();
    EXPECT_FALSE(view.SetCellText(1, 3, typed)) << typed;
    ASSERT_EQ(Env.Boxes.Errors.size(), 1u) << typed;
    EXPECT_EQ(Env.Boxes.Errors[0].Title, "Entered value out of bounds");
    EXPECT_EQ(Env.Boxes.Errors[0].ExpandedText, "Valid data range is from -214748.364 to 214748.364.");
  }
  EXPECT_EQ(view.Parameters().GetValue(5241), 0);
  EXPECT_TRUE(view.SetCellText(1, 3, "-214748.364"));
  EXPECT_EQ(view.Parameters().GetValue(5241), -214748.364);
}

TEST_F(WorkCoordinates, TheEditStateFollowsTheBoardAndTakesItsActiveSystemOnce) {
  ASSERT_TRUE(BoardState("run"));
  Monitor().UpdateBlockA(2);
  TWorkCoordinatesView view(M(), M());
  Tick(view);
  EXPECT_FALSE(view.SaveButton()->isEnabled());
  EXPECT_EQ(view.WCSEditable(), flgsOFF);
  const double active = view.Parameters().GetValue(nspActiveWCS);
  view.ClickCell(0, 4);  // not while the machine runs
  EXPECT_EQ(view.Parameters().GetValue(nspActiveWCS), active);
  // Entering idle takes the board's active system once; a later change of the board's id is not taken again.
  ASSERT_TRUE(
      Control({{"cmd", "set"}, {"symbol", "SYS_DATR.ActiveOriginOffsetID"}, {"value", 3}}).value("ok").toBool());
  ASSERT_TRUE(BoardState("idle"));
  Tick(view);
  EXPECT_TRUE(view.SaveButton()->isEnabled());
  EXPECT_EQ(view.WCSEditable(), flgsON);
  EXPECT_EQ(view.Parameters().GetValue(nspActiveWCS), 3);
  ASSERT_TRUE(
      Control({{"cmd", "set"}, {"symbol", "SYS_DATR.ActiveOriginOffsetID"}, {"value", 5}}).value("ok").toBool());
  Tick(view);
  EXPECT_EQ(view.Parameters().GetValue(nspActiveWCS), 3);
  // The active system chosen by a click on its row.
  view.ClickCell(0, 10);
  EXPECT_EQ(view.Parameters().GetValue(nspActiveWCS), 9);
  EXPECT_DOUBLE_EQ(view.Parameters().GetValue(nspCoordinateSystem), 59.3);
  // An id outside 1..9 from the board is ignored.
  ASSERT_TRUE(BoardState("run"));
  Tick(view);
  ASSERT_TRUE(
      Control({{"cmd", "set"}, {"symbol", "SYS_DATR.ActiveOriginOffsetID"}, {"value", 12}}).value("ok").toBool());
  ASSERT_TRUE(BoardState("idle"));
  Tick(view);
  EXPECT_EQ(view.Parameters().GetValue(nspActiveWCS), 9);
}

TEST_F(WorkCoordinates, SaveWritesTheActiveSystemThenItsOffsetsAndCommitsOnlyAfterEveryWrite) {
  ASSERT_TRUE(BoardState("idle"));
  Monitor().UpdateBlockA(0);
  {
    TWorkCoordinatesView view(M(), M());
    Tick(view);
    view.ClickCell(0, 3);  // G55
    ASSERT_TRUE(view.SetCellText(1, 3, "1.001"));
    ASSERT_TRUE(view.SetCellText(2, 3, "-20"));
    ASSERT_TRUE(view.SetCellText(1, 1, "0.5"));  // G92 X adds to the offset written
    const int64_t since = LastSeq();
    ASSERT_TRUE(view.Save());
    EXPECT_EQ(Writes("SYS_DATR.ActiveOriginOffsetID", since), std::vector<int64_t>{2});
    EXPECT_EQ(Writes("SYS_DATR.ActiveOriginOffsetX", since), std::vector<int64_t>{1501});
    EXPECT_EQ(Writes("SYS_DATR.ActiveOriginOffsetY", since), std::vector<int64_t>{-20000});
    EXPECT_EQ(BoardValue("SYS_DATR.ActiveOriginOffsetX"), 1501);
    // In order: the id first, then X .. C.
    std::vector<QString> order;
    for (const QJsonValue& r : Records("write", since)) order.push_back(r.toObject().value("symbol").toString());
    ASSERT_GE(order.size(), 7u);
    EXPECT_EQ(order.front(), "SYS_DATR.ActiveOriginOffsetID");
    EXPECT_EQ(order[6], "SYS_DATR.ActiveOriginOffsetC");
    EXPECT_EQ(P().GetValue(5241), 1.001);
    EXPECT_EQ(P().GetValue(nspActiveWCS), 2);
  }
  // A refused write: the CNC manager's parameters stay, the failure is shown, the dialog stays open.
  ASSERT_TRUE(Fault({{"name", "fail_writes"}, {"symbol", "SYS_DATR.ActiveOriginOffsetY"}, {"count", 10}}));
  TWorkCoordinatesView view(M(), M());
  Tick(view);
  ASSERT_TRUE(view.SetCellText(1, 3, "7"));
  const size_t boxes = Env.Boxes.Errors.size();
  EXPECT_FALSE(view.Save());
  EXPECT_EQ(Env.Boxes.Errors.size(), boxes + 1);
  EXPECT_EQ(P().GetValue(5241), 1.001);
  EXPECT_NE(view.result(), QDialog::Accepted);
  // Disconnected: Save only assigns.
  ASSERT_TRUE(Control({{"cmd", "fault"}, {"op", "clear"}}).value("ok").toBool());
  M().ConnectionManager()->Disconnect();
  Tick(view);
  EXPECT_TRUE(view.Save());
  EXPECT_EQ(P().GetValue(5241), 7);
}
