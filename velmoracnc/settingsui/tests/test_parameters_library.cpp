// The parameters library against the board emulator: the texts, colours and editing rights of its grids, storing
// edits into the working copy, moving between used parameters and by number, the Save button following the board's
// state, and Save and Cancel through the headless service module (the parameters file written on OK).
#include "ConnectedMachine.h"
#include "TestCommon.h"
#include "vxAccessLevel.h"
#include "vxAccessLevelManager.h"
#include "vxNGCParameters.h"
#include "vxParametersLibraryView.h"
#include "vxProgramSettings.h"
#include "vxServiceDataModule.h"
#include "vxServiceModuleUi.h"

#include <QApplication>
#include <QColor>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

#include <cmath>
#include <memory>

namespace {

// Tests the window that edits numbered parameters in a working copy. The fixture turns a parameter
// number into the tab and row that hold it, reads texts, colours and rights through the model's
// roles, and enters values with setData. An edit changes the copy, and the machine's own table
// takes it over on Save, which is held back while the board runs. The last two tests run the
// window through its openers, which block until it closes, so the operator's actions are queued
// before the opener is called.
const QColor kCream(0xFF, 0xFB, 0xF0);
// Units and description of a parameter without a value.
const QColor kGrey(0xEA, 0xEA, 0xEA);
// Units and description of a mandatory parameter.
const QColor kGreen(0xC0, 0xDC, 0xC0);

class ParametersLibrary : public mmtest::ConnectedMachine {
 protected:
  void TearDown() override {
    View.reset();
    mmtest::ConnectedMachine::TearDown();
  }

  TParametersLibraryView& Open() {
    View = std::make_unique<TParametersLibraryView>(M(), M());
    return *View;
  }
  TNGCParameters& Copy() { return View->Parameters(); }
  TParametersGridModel& Model(TParametersTab Tab) { return *View->Model(Tab); }
  // Walks the tab ranges, both ends included, and takes the distance from the tab's first number
  // as the row: 4100 in 4000 to 4999 is row 100. A number of no tab gives an invalid index, which
  // reads as empty and not editable.
  QModelIndex Cell(int32_t Number, int Column) {
    for (int tab = 0; tab < kParametersTabCount; ++tab) {
      const TParametersRange r = ParametersTabRange(TParametersTab(tab));
      if (Number >= r.First && Number <= r.Last) return Model(TParametersTab(tab)).index(Number - r.First, Column);
    }
    return {};
  }
  QString Shown(int32_t Number, int Column) { return Cell(Number, Column).data(Qt::DisplayRole).toString(); }
  QColor Colour(int32_t Number, int Column) { return Cell(Number, Column).data(Qt::BackgroundRole).value<QColor>(); }
  bool Editable(int32_t Number, int Column) { return Cell(Number, Column).flags().testFlag(Qt::ItemIsEditable); }
  // The number must belong to a tab, as an invalid index has no model. The index hands out a const
  // model, hence the cast. setData goes past the cell flags, so refusals seen through this helper
  // come from the model itself.
  bool Enter(int32_t Number, int Column, const QString& Text) {
    const QModelIndex cell = Cell(Number, Column);
    return const_cast<QAbstractItemModel*>(cell.model())->setData(cell, Text);
  }
  // Setting the text in code does not leave the edit, so the exit handler is called by hand.
  void GoTo(const QString& Text) {
    View->GoToParameter()->setText(Text);
    View->GoToParameterExit();
  }
  // The Protected section needs an installer's level behind a master password.
  void ProtectFeature() {
    TAccessLevelManager& levels = *M().ProgramSettings()->AccessLevelManager;
    levels.GetInfoFromID(alft_ParametersLibraryProtected)->Level = alvl_Installer;
    levels.ChangeMasterPassowrd("master-1");
    ASSERT_FALSE(levels.IsFeatureEnabled(alft_ParametersLibraryProtected));
  }

  std::unique_ptr<TParametersLibraryView> View;
};

}  // namespace

TEST_F(ParametersLibrary, CellTextsAndStoredEdits) {
  Open();
  struct TCase {
    int32_t Number;
    double Value;
    const char* Shown;
  };
  // The parameter decides the format. 5105 and 5101 show as G codes, with a decimal only if there
  // is one: 59.1 but 61. 5153 shows as an M code, 7.9 cut to 7. 5134 and 5400 are cut toward zero,
  // 12.7 to 12 and -3.5 to -3. The 4100 range keeps its fraction, 1/3 to six decimals. The leading
  // blank belongs to the shown text.
  const TCase cases[] = {
      {5105, 59.1, " G59.1"}, {5105, 61, " G61"},  {5101, 54, " G54"},  {5153, 7.9, " M7"},
      {5134, 12.7, " 12"},    {5400, -3.5, " -3"}, {4100, 2.5, " 2.5"}, {4101, 1.0 / 3.0, " 0.333333"},
  };
  for (const TCase& c : cases) {
    // Written past the grid, yet expected there at once: the cell has to follow the copy without a
    // refresh.
    Copy().SetValue(c.Number, c.Value);
    EXPECT_EQ(Shown(c.Number, plcl_Value), c.Shown) << c.Number;
  }
  EXPECT_EQ(Shown(4100, plcl_Parameter), " 4100");
  EXPECT_EQ(Cell(4100, plcl_Description).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignLeft | Qt::AlignVCenter));
  EXPECT_EQ(Cell(4100, plcl_Units).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));

  // The active work coordinate system is read-only here and takes only 1 .. 9 anyway.
  Copy().SetValue(nspActiveWCS, 3);
  EXPECT_EQ(Shown(nspActiveWCS, plcl_Value), " 3");
  EXPECT_EQ(Cell(nspActiveWCS, plcl_Value).data(Qt::EditRole).toString(), "3");
  EXPECT_FALSE(Editable(nspActiveWCS, plcl_Value));
  // Past the read-only flag the model still checks text and range, and a refusal here brings no
  // error box.
  for (const char* refused : {"12", "0", "abc", "-2"}) {
    Enter(nspActiveWCS, plcl_Value, refused);
    EXPECT_EQ(Copy().GetValue(nspActiveWCS), 3) << refused;
  }
  EXPECT_TRUE(Env.Boxes.Errors.empty());

  // Clearing a value undefines the parameter; a value defines it again.
  Copy().SetValue(120, 4);
  Copy().SetUnits(120, udtpAngle);
  Copy().SetDescription(120, "Clamp angle");
  EXPECT_EQ(Shown(120, plcl_Units), " Angle");
  EXPECT_EQ(Colour(120, plcl_Units), kCream);
  // Blanks alone count as clearing, which drops units and description along with the value.
  Enter(120, plcl_Value, "  ");
  EXPECT_EQ(Copy().GetState(120), npstUndefined);
  for (int column : {plcl_Value, plcl_Units, plcl_Description}) EXPECT_EQ(Shown(120, column), "") << column;
  EXPECT_EQ(Colour(120, plcl_Units), kGrey);
  EXPECT_EQ(Colour(120, plcl_Description), kGrey);
  EXPECT_FALSE(Editable(120, plcl_Units));
  EXPECT_TRUE(Editable(120, plcl_Value));
  Enter(120, plcl_Value, "12.5");
  EXPECT_EQ(Copy().GetState(120), npstDefined);
  EXPECT_EQ(Shown(120, plcl_Value), " 12.5");
  // The angle set earlier is not restored: a parameter defined again by its value starts with
  // these units.
  EXPECT_EQ(Shown(120, plcl_Units), " Enumerator");
  // Units by name, descriptions trimmed, expressions and "NAN" taken, a bad text refused with its box.
  Enter(120, plcl_Units, "Velocity");
  EXPECT_EQ(Copy().GetUnits(120), udtpSpeed);
  // An unknown name is not refused; it replaces the velocity units with udtpDummy.
  Enter(120, plcl_Units, "anything");
  EXPECT_EQ(Copy().GetUnits(120), udtpDummy);
  Enter(120, plcl_Description, "  Feed of the probe  ");
  EXPECT_EQ(Copy().GetDescription(120), "Feed of the probe");
  Enter(121, plcl_Value, "2*3+0.5");
  EXPECT_EQ(Copy().GetValue(121), 6.5);
  Enter(122, plcl_Value, "nan");
  // NaN is a value, so the parameter counts as defined. It equals nothing, itself included, hence
  // the isnan check.
  EXPECT_EQ(Copy().GetState(122), npstDefined);
  EXPECT_TRUE(std::isnan(Copy().GetValue(122)));
  EXPECT_EQ(Shown(122, plcl_Value), " NaN");
  Enter(121, plcl_Value, "2+");
  // One box for the whole test so far, which also shows that the earlier refusals were silent.
  EXPECT_EQ(Env.Boxes.Errors.size(), 1u);
  EXPECT_EQ(Copy().GetValue(121), 6.5);
  // The machine's table is untouched by edits of the copy.
  EXPECT_EQ(M().NGCParameters()->GetState(121), npstUndefined);
}

// The positions and offsets a compile hands to the board are bounded by what the machine can hold; other numbers
// hold any value.
TEST_F(ParametersLibrary, MachineLengthsTheMachineCannotHoldAreRefusedWithTheRange) {
  Open();
  for (const int32_t number : {5161, 5186, 5211, 5241, 5386}) {
    Env.Boxes.Errors.clear();
    Enter(number, plcl_Value, "1.7976931348623157e308");
    ASSERT_EQ(Env.Boxes.Errors.size(), 1u) << number;
    EXPECT_EQ(Env.Boxes.Errors[0].Title, "Entered value out of bounds");
    EXPECT_EQ(Env.Boxes.Errors[0].ExpandedText, "Valid data range is from -214748.364 to 214748.364.");
    EXPECT_EQ(Copy().GetValue(number), 0) << number;
  }
  Env.Boxes.Errors.clear();
  // The bound itself is accepted. 4100 is not one of the machine lengths and takes 1e300 without a
  // box.
  Enter(5241, plcl_Value, "214748.364");
  EXPECT_EQ(Copy().GetValue(5241), 214748.364);
  Enter(4100, plcl_Value, "1e300");
  EXPECT_EQ(Copy().GetValue(4100), 1e300);
  EXPECT_TRUE(Env.Boxes.Errors.empty());
}

TEST_F(ParametersLibrary, InchModeShowsAndTakesLengthsInInches) {
  M().ProgramSettings()->UnitsMode = unmdINCH;
  Open();
  Copy().SetValue(130, 25.4);
  Copy().SetUnits(130, udtpSpace);
  Copy().SetValue(131, 90);
  Copy().SetUnits(131, udtpAngle);
  // Stored values stay in millimetres: 25.4 shows as 1.0 because its units are a length, while the
  // angle of 90 is not converted.
  EXPECT_EQ(Shown(130, plcl_Value), " 1.0");
  EXPECT_EQ(Shown(131, plcl_Value), " 90.0");
  Enter(130, plcl_Value, "2");
  // Entry converts the other way: 2 * 25.4 = 50.8.
  EXPECT_DOUBLE_EQ(Copy().GetValue(130), 50.8);
  EXPECT_EQ(Cell(130, plcl_Value).data(Qt::EditRole).toString(), "2.0");
}

TEST_F(ParametersLibrary, ColoursAndEditingRightsFollowDefinitionsAndTheAccessLevel) {
  Open();
  // A read-only and a mandatory system parameter of the definition table.
  const TNGCParametersInfo& info = Copy().ParametersInfo();
  // 0 stands for not found yet. The numbers are searched in the table so that the test does not
  // depend on particular ones, and the loop ends when both are found.
  int32_t readOnly = 0, mandatory = 0;
  for (int32_t n = 5000; n <= 5999 && (!readOnly || !mandatory); ++n) {
    const TNGCParameterInfo* i = info.Find(n);
    if (i && i->IsReadOnly && !readOnly) readOnly = n;
    if (i && i->IsMandatory && !i->IsReadOnly && !mandatory) mandatory = n;
  }
  ASSERT_TRUE(readOnly && mandatory);
  Copy().SetValue(readOnly, 1);
  Copy().SetValue(mandatory, 1);
  EXPECT_EQ(Colour(readOnly, plcl_Value), kCream);
  EXPECT_FALSE(Editable(readOnly, plcl_Value));
  EXPECT_EQ(Colour(readOnly, plcl_Description), kCream);
  EXPECT_TRUE(Editable(mandatory, plcl_Value));
  EXPECT_FALSE(Editable(mandatory, plcl_Description));
  EXPECT_EQ(Colour(mandatory, plcl_Units), kGreen);
  EXPECT_EQ(Colour(mandatory, plcl_Description), kGreen);
  EXPECT_FALSE(Editable(4100, plcl_Parameter));

  // Protected section: open while the feature is enabled, cream and read-only without it.
  Copy().SetValue(6100, 2);
  EXPECT_TRUE(Editable(6100, plcl_Value));
  EXPECT_TRUE(Editable(6100, plcl_Description));
  EXPECT_FALSE(Colour(6100, plcl_Value).isValid());
  // Locked while the window is open: colours and rights must follow without reopening it.
  ProtectFeature();
  EXPECT_EQ(Colour(6100, plcl_Value), kCream);
  EXPECT_EQ(Colour(6101, plcl_Value), kCream);
  EXPECT_EQ(Colour(6100, plcl_Description), kCream);
  for (int column : {plcl_Value, plcl_Units, plcl_Description}) EXPECT_FALSE(Editable(6100, column)) << column;
  EXPECT_FALSE(Enter(6100, plcl_Value, "5"));
  EXPECT_EQ(Copy().GetValue(6100), 2);
  // The other tabs do not depend on it.
  EXPECT_TRUE(Editable(4100, plcl_Value));
}

TEST_F(ParametersLibrary, NextPreviousAndGoTo) {
  // Put into the machine's table before opening, since the window works on a copy of it; these are
  // the stops for Next and Previous.
  for (int32_t n : {4010, 4020, 4500}) M().NGCParameters()->SetValue(n, 1);
  Open();
  EXPECT_EQ(View->GoToParameter()->text(), "100");
  EXPECT_FALSE(View->NextButton()->isEnabled());  // no current row yet

  GoTo("4500");
  EXPECT_EQ(View->ActiveTab(), pltb_Shared);
  // Rows of the view count from 1: 4500 - 4000 + 1 = 501, and likewise 4020 gives 21 and 4010
  // gives 11.
  EXPECT_EQ(View->CurrentRow(), 501);
  EXPECT_EQ(View->GetGridParameterNumber(View->GetActiveGrid(), View->CurrentRow()), 4500);
  EXPECT_EQ(View->GoToParameter()->text(), "4500");
  // The last used parameter of the tab: Next is disabled and does nothing.
  EXPECT_FALSE(View->NextButton()->isEnabled());
  EXPECT_TRUE(View->PreviousButton()->isEnabled());
  // Called past the disabled button, so the method must hold back by itself.
  View->Next();
  EXPECT_EQ(View->CurrentRow(), 501);
  View->Previous();
  EXPECT_EQ(View->CurrentRow(), 21);
  View->Previous();
  EXPECT_EQ(View->CurrentRow(), 11);
  EXPECT_FALSE(View->PreviousButton()->isEnabled());
  EXPECT_TRUE(View->NextButton()->isEnabled());

  // A number of no tab: the bounds of the active tab, nothing moves.
  Env.Boxes.Errors.clear();
  GoTo("7500");
  ASSERT_EQ(Env.Boxes.Errors.size(), 1u);
  EXPECT_EQ(Env.Boxes.Errors[0].ExpandedText, "Valid data range is from 4000 to 4999.");
  EXPECT_EQ(View->ActiveTab(), pltb_Shared);
  EXPECT_EQ(View->CurrentRow(), 11);
  GoTo("45x");
  EXPECT_EQ(Env.Boxes.Errors.size(), 2u);
  EXPECT_EQ(View->ActiveTab(), pltb_Shared);

  // A tab change starts the go-to edit at the tab's first number.
  View->PageControl()->setCurrentIndex(pltb_System);
  EXPECT_EQ(View->GoToParameter()->text(), "5000");
  // Entered on the System tab: the number picks the tab, and 6060 - 6000 + 1 is row 61 of the
  // Protected one.
  GoTo("6060");
  EXPECT_EQ(View->ActiveTab(), pltb_Protected);
  EXPECT_EQ(View->CurrentRow(), 61);
}

TEST_F(ParametersLibrary, SaveFollowsTheBoardState) {
  EXPECT_EQ(TParametersLibraryView::kUpdateIntervalMs, 100);
  Open();
  // Refreshes block A until the monitor reports the state. The button is waited for separately,
  // because the window notices the change at its own update interval.
  auto seen = [this](TStateMachine State) {
    return PumpUntil([&]() {
      Monitor().UpdateBlockA(0);
      return Monitor().StateMachine() == State;
    });
  };
  ASSERT_TRUE(BoardState("run"));
  ASSERT_TRUE(seen(smRun));
  EXPECT_TRUE(PumpUntil([this]() { return !View->SaveButton()->isEnabled(); }));
  EXPECT_TRUE(View->CancelButton()->isEnabled());
  Copy().SetValue(150, 7);
  // Called past the disabled button: while the board runs, Save must neither hand over the edit
  // nor accept the window.
  View->Save();
  EXPECT_EQ(M().NGCParameters()->GetState(150), npstUndefined);
  EXPECT_NE(View->result(), QDialog::Accepted);
  ASSERT_TRUE(BoardState("idle"));
  ASSERT_TRUE(seen(smIdle));
  EXPECT_TRUE(PumpUntil([this]() { return View->SaveButton()->isEnabled(); }));
  // The edit of 150 survived the refusal in the copy and is saved now.
  View->Save();
  EXPECT_EQ(View->result(), QDialog::Accepted);
  EXPECT_EQ(M().NGCParameters()->GetValue(150), 7);
}

namespace {

// Acts in the window once its opener shows it.
void InWindow(std::function<void(TParametersLibraryView&)> Act) {
  // Runs from the event loop, which here is the one the blocking opener starts, so InWindow has to
  // be called before the opener. Act is captured by value because InWindow has returned by then.
  QTimer::singleShot(0, [Act]() {
    TParametersLibraryView* view = nullptr;
    PumpUntil([&view]() {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* v = qobject_cast<TParametersLibraryView*>(w); v && v->isVisible()) view = v;
      return view != nullptr;
    });
    if (view) Act(*view);
  });
}

}  // namespace

TEST_F(ParametersLibrary, OkThroughTheServiceModuleWritesTheParametersFileAndCancelKeepsTheTable) {
  ASSERT_TRUE(BoardState("idle"));
  TServiceModuleUi ui(M());
  TServiceDataModule module(M(), nullptr, &ui);
  const QString file = Project->GCodeParametersFileName();
  const auto inWindow = InWindow;

  const int invalidations = Project->Invalidations;
  inWindow([](TParametersLibraryView& view) {
    view.Model(pltb_Shared)->setData(view.Model(pltb_Shared)->index(4321 - 4000, plcl_Value), "8.25");
    view.Model(pltb_Input)->setData(view.Model(pltb_Input)->index(140 - 100, plcl_Value), "3");
    view.Model(pltb_Input)->setData(view.Model(pltb_Input)->index(140 - 100, plcl_Description), " Passes ");
    // The button works once the window has seen the idle board; a click on a disabled button does
    // nothing.
    PumpUntil([&view]() { return view.SaveButton()->isEnabled(); });
    view.SaveButton()->click();
  });
  EXPECT_EQ(module.ShowUI(sdlg_ParametersLibrary), sdrs_OK);
  EXPECT_EQ(M().NGCParameters()->GetValue(4321), 8.25);
  EXPECT_EQ(Project->Invalidations, invalidations + 1);
  // A fresh table read from the file shows what was really written, with the description trimmed.
  TNGCParameters reloaded;
  ASSERT_TRUE(reloaded.LoadFromFile(file));
  EXPECT_EQ(reloaded.GetValue(4321), 8.25);
  EXPECT_EQ(reloaded.GetValue(140), 3);
  EXPECT_EQ(reloaded.GetDescription(140), "Passes");

  inWindow([](TParametersLibraryView& view) {
    // Clears the value in the copy and then cancels: the machine keeps 8.25 and the count of
    // invalidations stays.
    view.Model(pltb_Shared)->setData(view.Model(pltb_Shared)->index(4321 - 4000, plcl_Value), "");
    view.CancelButton()->click();
  });
  EXPECT_EQ(module.ShowUI(sdlg_ParametersLibrary), sdrs_Cancelled);
  EXPECT_EQ(M().NGCParameters()->GetValue(4321), 8.25);
  EXPECT_EQ(Project->Invalidations, invalidations + 1);
}

TEST_F(ParametersLibrary, TheMainWindowsOpenerInvalidatesTheCompilationAfterOkOnly) {
  ASSERT_TRUE(BoardState("idle"));
  const int invalidations = Project->Invalidations;
  const QByteArray fileBefore = ReadAll(Project->GCodeParametersFileName());
  InWindow([](TParametersLibraryView& view) { view.CancelButton()->click(); });
  EXPECT_FALSE(ShowParametersLibrary(M(), M(), M()));
  EXPECT_EQ(Project->Invalidations, invalidations);
  InWindow([](TParametersLibraryView& view) {
    view.Model(pltb_Input)->setData(view.Model(pltb_Input)->index(0, plcl_Value), "4");
    PumpUntil([&view]() { return view.SaveButton()->isEnabled(); });
    view.SaveButton()->click();
  });
  EXPECT_TRUE(ShowParametersLibrary(M(), M(), M()));
  EXPECT_EQ(Project->Invalidations, invalidations + 1);
  EXPECT_EQ(M().NGCParameters()->GetValue(100), 4);
  // The main window writes no file here.
  EXPECT_EQ(ReadAll(Project->GCodeParametersFileName()), fileBefore);
}
