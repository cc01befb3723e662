// The runtime data view over the project manager's runtime data: the texts of every kind of item, the status line
// with and without the waiting switch, the empty panel, the row selection that moves the program editor, and the
// window's element of the desktop file.
#include "MachineTestSupport.h"
#include "ProjectManagerFakes.h"
#include "vxRuntimeDataInfoView.h"
#include "vxRuntimeDataTexts.h"
#include "vxXMLMemento.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QStatusBar>
#include <QTableView>

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

namespace {

// Values fill consecutive entries of Data.D starting at 1, not 0. Elements is set apart from them,
// so a test can claim 25 elements while passing no values.
TCompileRuntimeData Item(uint32_t Code, std::initializer_list<double> Values, uint32_t Elements = 0) {
  TCompileRuntimeData item;
  item.CanonCode = Code;
  int n = 1;
  for (double v : Values) item.Data.D(n++) = v;
  item.Data.UserMediaMessageElements = Elements;
  return item;
}

// An editor that records where it was moved.
class RecordingEditor : public mmtest::TextEditor {
 public:
  // GetEnabled returns this flag, so a test can switch the editor off midway and check that no
  // further move arrives.
  bool Enabled = true;
  std::vector<int32_t> Moves;
  bool GetEnabled() const override { return Enabled; }
  void MoveToLineAndCenter(int32_t Line, int32_t Limits) override {
    // Checked inside the override, so a nonzero Limits fails in whichever test caused the move.
    EXPECT_EQ(Limits, 0);
    Moves.push_back(Line);
  }
};

// SetUp starts the environment with a fake project manager and then builds the view on the running
// manager, so each test begins with a view that is built but not shown.
class RuntimeDataView : public ::testing::Test {
 protected:
  void SetUp() override {
    Env.Services.CreateProjectManager = mmtest::FakeProjectManagerFactory(Project);
    ASSERT_EQ(Env.Start(Switches()), csur_Ok);
    View = std::make_unique<TRuntimeDataInfoView>(*Env.Manager);
  }
  void TearDown() override {
    // The view was built on *Env.Manager, so it goes before the environment stops.
    View.reset();
    Env.Stop();
  }
  // SetUp asks for the switches through this virtual, so a derived fixture changes the start of
  // the program without repeating the set-up.
  virtual QStringList Switches() { return {}; }
  TCompileRuntimeDataManager& Data() { return Project->RuntimeData; }
  // Runs one whole exchange: announce the wait, add the values, mark them evaluated. Add receives
  // the values without their code, so the type shown later comes from the WaitingForData call
  // before it; the order matters.
  void Answer(uint32_t Code, uint32_t Line, std::initializer_list<double> Values, uint32_t Elements = 0) {
    Data().WaitingForData(Line, Code, Line, 1);
    TCNCRuntimeData data = Item(Code, Values, Elements).Data;
    Data().Add(data);
    Data().DataReadyEvaluated();
  }
  // Reads the model rather than the painted grid, so it works while the grid is hidden.
  QString Cell(int Row, int Column) { return View->Model()->index(Row, Column).data().toString(); }

  mmtest::MachineEnv Env;
  // Null until Env.Start has run the factory, which received this pointer in SetUp; Data() must
  // not be called earlier. The fixture never deletes it.
  mmtest::FakeProjectManager* Project = nullptr;
  std::unique_ptr<TRuntimeDataInfoView> View;
};

class RuntimeDataViewWaiting : public RuntimeDataView {
 protected:
  // With this switch the status line gains its bracketed waiting part; the base fixture starts
  // without it and expects the count alone.
  QStringList Switches() override { return {"/srdwfi"}; }
};

}  // namespace

TEST(RuntimeDataTexts, EveryKindOfItem) {
  struct TCase {
    TCompileRuntimeData Item;
    const char* Type;
    const char* Data;
  };
  // Coordinates round to four decimals and lose trailing zeros: 1.23456 gives 1.2346 and 0.00004
  // gives 0. A probe state other than -2, -1 or 1 reads UNKNOWN. For an input, 1e-13 counts as
  // zero and so as FAILURE, and the second value is inverted: 0 is HIGH, 1 is LOW. Only the low
  // byte of a code counts: 0x105 prints as 0x05 and 0x118 is a probe.
  const TCase cases[] = {
      {Item(rdcc_StraightProbe, {-2, 1.23456, -2.5, 3.0, 0.00004, 10.10001, -0.12345}), "Probe",
       "State: ALREADY TRIPPED  X:1.2346  Y:-2.5  Z:3  A:0  B:10.1  C:-0.1235"},
      {Item(rdcc_StraightProbe, {1, 0, 0, 0, 0, 0, 0}), "Probe", "State: SUCCEED  X:0  Y:0  Z:0  A:0  B:0  C:0"},
      {Item(rdcc_StraightProbe, {-1}), "Probe", "State: NOT TRIPPED  X:0  Y:0  Z:0  A:0  B:0  C:0"},
      {Item(rdcc_StraightProbe, {0.5}), "Probe", "State: UNKNOWN  X:0  Y:0  Z:0  A:0  B:0  C:0"},
      {Item(rdcc_WaitInput, {1, 0}), "Input", "State:SUCCEED, value HIGH"},
      {Item(rdcc_WaitInput, {1e-13, 1}), "Input", "State:FAILURE, value LOW"},
      {Item(rdcc_UserMessage, {12.5}, 1), "M109", "Value:12.5"},
      {Item(rdcc_UserMessage, {1, 2.25, 0}, 3), "M109", "Values:1|2.25|0"},
      {Item(rdcc_UserMedia, {}, 0), "M120", "Values:"},
      {Item(rdcc_ReadInputGroup, {1, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 1, 0.5}), "M166/M167",
       "States:1|0|1|1|0|0|0|1|0|0|0|0|1|1|1|0.5"},
      {Item(29, {1, 2}), "0x1D", " "},
      {Item(0x105, {}), "0x05", " "},
      {Item(0x118, {1}), "Probe", "State: SUCCEED  X:0  Y:0  Z:0  A:0  B:0  C:0"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(RuntimeDataTypeText(c.Item.CanonCode), c.Type) << c.Item.CanonCode;
    EXPECT_EQ(RuntimeDataDataText(c.Item), c.Data) << c.Item.CanonCode;
  }
  // At most 20 entered values, whatever the count says.
  TCompileRuntimeData many = Item(rdcc_UserMedia, {}, 25);
  // Twenty values need 19 separators; all 25 claimed would give 24.
  EXPECT_EQ(RuntimeDataDataText(many).count(QLatin1Char('|')), 19);

  EXPECT_EQ(RuntimeDataWaitingText(crdstIdle, 0, 0), "Idle");
  // Code and line matter only while waiting; here they are passed and left out of the text.
  EXPECT_EQ(RuntimeDataWaitingText(crstDataReady, rdcc_StraightProbe, 5), "Ready");
  EXPECT_EQ(RuntimeDataWaitingText(crstWaitingData, rdcc_StraightProbe, 120), "Wating for : Probe at line : 120");
  EXPECT_EQ(RuntimeDataWaitingText(crstWaitingData, rdcc_ReadInputGroup, 7), "Wating for : M166/M167 at line : 7");
  // A code without a name gives an empty text, which the status text then treats as nothing to
  // add, brackets included.
  EXPECT_EQ(RuntimeDataWaitingText(crstWaitingData, 29, 7), "");
  EXPECT_EQ(RuntimeDataStatusText(3, ""), " Acquired Data = 3");
  EXPECT_EQ(RuntimeDataStatusText(0, "Idle"), " Acquired Data = 0 - [ Idle ]");
}

TEST_F(RuntimeDataView, EmptyThenOneRowPerItemReadWhenPainted) {
  EXPECT_TRUE(View->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(View->windowFlags().testFlag(Qt::Tool));
  EXPECT_EQ(View->windowTitle(), " Runtime Data Info");
  EXPECT_FALSE(View->isVisible());
  // Showing the window starts the refresh timer and hiding it stops it, as the end of this test
  // checks.
  View->show();
  EXPECT_TRUE(View->RefreshTimer().isActive());
  EXPECT_EQ(View->RefreshTimer().interval(), 1000);
  EXPECT_TRUE(View->EmptyRuntimeDataPanel()->isVisible());
  EXPECT_FALSE(View->Grid()->isVisible());
  EXPECT_EQ(View->StatusText(), " Acquired Data = 0");

  Answer(rdcc_StraightProbe, 12, {-2, 1.5, 2, 3, 0, 0, 0});
  Answer(rdcc_WaitInput, 14, {1, 0});
  // Nothing shows before the next refresh.
  EXPECT_EQ(View->Model()->rowCount(), 0);
  // The timer's handler is called directly, so the test neither waits a second nor depends on an
  // event loop.
  View->RefreshTimerTimer();
  EXPECT_EQ(View->StatusText(), " Acquired Data = 2");
  EXPECT_FALSE(View->EmptyRuntimeDataPanel()->isVisible());
  EXPECT_TRUE(View->Grid()->isVisible());
  // Fatal on failure, because the cells read next need both rows.
  ASSERT_EQ(View->Model()->rowCount(), 2);
  EXPECT_EQ(Cell(0, 0), "1");
  EXPECT_EQ(Cell(1, 0), "2");
  // Column 2 is the program line given to Answer; column 0 is a row number counted from 1.
  EXPECT_EQ(Cell(0, 2), "12");
  EXPECT_EQ(Cell(0, 3), "Probe");
  EXPECT_EQ(Cell(1, 4), "State:SUCCEED, value HIGH");
  // The time comes from the clock, so only its length can be checked.
  EXPECT_EQ(Cell(0, 1).size(), 8);  // hh:nn:ss
  EXPECT_EQ(View->Model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "N.");
  EXPECT_EQ(View->Model()->index(0, 4).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignLeft | Qt::AlignVCenter));
  EXPECT_EQ(View->Model()->index(0, 3).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
  // The waiting state is not shown without the switch.
  Data().WaitingForData(20, rdcc_StraightProbe, 20, 1);
  View->RefreshTimerTimer();
  EXPECT_EQ(View->StatusText(), " Acquired Data = 2");

  // A row that vanished between refresh and painting reads as a cleared item.
  Data().Clear();
  // Clear came without a refresh, so the model still has two rows and this index is valid, while
  // the cell's content is fetched from the emptied data at this moment. Code 0 then prints as
  // 0x00.
  EXPECT_EQ(Cell(1, 2), "0");
  EXPECT_EQ(Cell(1, 3), "0x00");
  View->RefreshTimerTimer();
  EXPECT_EQ(View->Model()->rowCount(), 0);
  EXPECT_TRUE(View->EmptyRuntimeDataPanel()->isVisible());

  View->hide();
  EXPECT_FALSE(View->RefreshTimer().isActive());
}

TEST_F(RuntimeDataViewWaiting, StatusEndsWithWhatTheExchangeWaitsFor) {
  View->RefreshTimerTimer();
  EXPECT_EQ(View->StatusText(), " Acquired Data = 0 - [ Idle ]");
  Answer(rdcc_StraightProbe, 100, {1});
  // The first and third arguments differ on purpose: the status must show 120, the third one, and
  // not 7.
  Data().WaitingForData(7, rdcc_StraightProbe, 120, 2);
  View->RefreshTimerTimer();
  EXPECT_EQ(View->StatusText(), " Acquired Data = 1 - [ Wating for : Probe at line : 120 ]");
  // Resume turns the wait into Ready without adding an item, so the count stays 1.
  Data().Resume();
  View->RefreshTimerTimer();
  EXPECT_EQ(View->StatusText(), " Acquired Data = 1 - [ Ready ]");
  Data().DataReadyEvaluated();
  // Code 29 has no name, so the status falls back to the plain count even with the switch on.
  Data().WaitingForData(8, 29, 130, 2);
  View->RefreshTimerTimer();
  EXPECT_EQ(View->StatusText(), " Acquired Data = 1");
}

TEST_F(RuntimeDataView, SelectingARowMovesAnEnabledEditorOnly) {
  Answer(rdcc_UserMessage, 40, {1.5}, 1);
  Answer(rdcc_UserMessage, 57, {2.5}, 1);
  View->RefreshTimerTimer();
  // No editor: nothing moves, the selection is allowed.
  Env.Manager->SetActiveGCodeEditor(nullptr);
  View->Grid()->selectRow(0);
  EXPECT_EQ(View->Grid()->currentIndex().row(), 0);
  RecordingEditor editor;
  Env.Manager->SetActiveGCodeEditor(&editor);
  View->Grid()->selectRow(1);
  View->Grid()->selectRow(0);
  EXPECT_EQ(editor.Moves, (std::vector<int32_t>{57, 40}));
  editor.Enabled = false;
  // Again a change of row, so the count staying at 2 is due to the disabled editor and not to an
  // unchanged selection.
  View->Grid()->selectRow(1);
  EXPECT_EQ(editor.Moves.size(), 2u);
  // The editor is a local object and the manager runs on until TearDown, so its pointer is taken
  // back before the editor goes out of scope.
  Env.Manager->SetActiveGCodeEditor(nullptr);
}

TEST_F(RuntimeDataView, DesktopFileElementRoundTripsAndKeepsTheWindowWithinReach) {
  // All positions are taken relative to this rectangle, as the primary screen need not start at 0,
  // 0.
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  // Nothing changes without the element.
  auto placed = [this]() { return QRect(View->pos(), View->size()); };
  const QRect before = placed();
  IMementoPtr root = CreateXMLMemento(QStringLiteral("velmora_cnc"));
  View->LoadFromMemento(root);
  EXPECT_EQ(placed(), before);
  EXPECT_FALSE(View->isVisible());

  // A handle into root: the later Put calls through it change what the next LoadFromMemento(root)
  // reads.
  const IMementoPtr info = root->CreateChild("runtime_data_info")->CreateChild("window_info");
  info->PutInteger("left", screen.left() + 30);
  info->PutInteger("top", screen.top() + 40);
  info->PutInteger("width", 450);
  info->PutInteger("height", 200);
  info->PutInteger("state", 0);
  info->PutBoolean("visible", true);
  View->LoadFromMemento(root);
  EXPECT_TRUE(View->isVisible());
  EXPECT_EQ(placed(), QRect(screen.left() + 30, screen.top() + 40, 450, 200));

  // A fresh document, so the values read back come from the window and not from the element loaded
  // above.
  IMementoPtr saved = CreateXMLMemento(QStringLiteral("velmora_cnc"));
  View->SaveToMemento(saved);
  const IMementoPtr back = saved->GetChild("runtime_data_info")->GetChild("window_info");
  ASSERT_TRUE(back);
  for (const auto& [name, expected] : std::vector<std::pair<const char*, int32_t>>{
           {"left", screen.left() + 30}, {"top", screen.top() + 40}, {"width", 450}, {"height", 200}, {"state", 0}}) {
    int32_t value = -1;
    EXPECT_TRUE(back->GetInteger(name, value));
    EXPECT_EQ(value, expected) << name;
  }
  bool visible = false;
  EXPECT_TRUE(back->GetBoolean("visible", visible));
  EXPECT_TRUE(visible);

  // Far off the screen, either way: 100 x 37 pixels stay on it.
  struct TCase {
    int Left, Top;
  };
  // The size is still 450 x 200. On a 1920 x 1080 screen at the origin, the left edge ends at 1820
  // for the first case and at -350 for the second, the top edge at 1043 and -163.
  for (const TCase c : {TCase{screen.right() + 5000, screen.bottom() + 5000}, TCase{-5000, -5000}}) {
    info->PutInteger("left", c.Left);
    info->PutInteger("top", c.Top);
    info->PutBoolean("visible", false);
    View->LoadFromMemento(root);
    const QRect on = placed().intersected(screen);
    EXPECT_EQ(on.width(), 100) << c.Left;
    EXPECT_EQ(on.height(), 37) << c.Top;
    EXPECT_FALSE(View->isVisible());
  }
  // Closed by the program's end (no main window left), it stays shown in the file; closed by the operator, not.
  for (const bool programEnd : {true, false}) {
    // Plays the main window: while it is visible, closing the view counts as the operator's act;
    // once it is closed, as the program's end.
    QWidget mainWindow;
    mainWindow.show();
    View->show();
    if (programEnd) mainWindow.close();
    View->close();
    IMementoPtr closed = CreateXMLMemento(QStringLiteral("velmora_cnc"));
    View->SaveToMemento(closed);
    // Starts as the opposite of the expected value, so a flag that is not read back cannot pass.
    bool shown = !programEnd;
    EXPECT_TRUE(closed->GetChild("runtime_data_info")->GetChild("window_info")->GetBoolean("visible", shown));
    EXPECT_EQ(shown, programEnd);
  }

  // Larger than the screen: its size.
  info->PutInteger("width", screen.width() + 300);
  info->PutInteger("height", screen.height() + 300);
  View->LoadFromMemento(root);
  EXPECT_EQ(placed().width(), screen.width());
  EXPECT_EQ(placed().left(), screen.left());
}
