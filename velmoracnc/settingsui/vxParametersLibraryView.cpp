/*
 * Runs a dialog that edits a private copy of a numbered parameter table and writes it back only on
 * Save. The constructor copies the machine's table, then builds one view and model per tab over
 * that same copy. Next, Previous and the go-to edit work in 1-based grid rows, where 0 means no
 * row, and lead through ScrollToRow to UpdateObjects, which refreshes the buttons and the go-to
 * text. FInUpdate keeps the slots quiet while code changes the widgets. A timer keeps the Save
 * button in step with the board's state, and ShowParametersLibrary invalidates the current
 * compilation after an accepted save.
 */
#include "vxParametersLibraryView.h"

#include "vxAccessLevel.h"
#include "vxCNCManagerRoles.h"
#include "vxProjectManagerRoles.h"
#include "vxEditUtils.h"
#include "vxGNUGetTextUtils.h"
#include "vxKyronDataMonitor.h"
#include "vxNGCParameters.h"
#include "vxProgramSettings.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kLibraryWindowWidth = 842;
constexpr int kLibraryWindowHeight = 461;
constexpr int kLibraryRowHeight = 23;
// Widths in TParametersColumn order. They add up to 791 of the window's 842 pixels; MakeGrid lets
// the last column stretch over what is left, so its 456 is only a starting width.
const int kLibraryColumnWidths[kParametersColumnCount] = {95, 150, 90, 456};
// The blanks are part of the text handed to _(), so a translation is looked up with them. Both
// tables are indexed by TParametersTab and must follow its order.
const char* const kLibraryTabCaptions[kParametersTabCount] = {"  Input  ", "  Shared  ", "  System  ", "  Protected  "};
const char* const kParametersGridNames[kParametersTabCount] = {"ParametersInputGrid", "ParametersSharedGrid",
                                                               "ParametersSystemGrid", "ParametersProtectedGrid"};

// The board states in which the machine's parameters may be replaced: none of them moves the machine or runs a program.
constexpr TStateMachine kLibrarySaveStates[] = {smDisconnected, smInit,       smInitFieldBus, smAlarm,        smIdle,
                                                smLimit,        smSafetyIdle, smSafety,       smWaitMainPower};

}  // namespace

TParametersLibraryView::TParametersLibraryView(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings,
                                               QWidget* Parent)
    : QDialog(Parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      FMachineState(MachineState),
      FMachineSettings(MachineSettings) {
  setObjectName(QStringLiteral("ParametersLibraryView"));
  setWindowTitle(QLatin1Char(' ') + _("Parameters Library"));
  FNGCParameters = std::make_unique<TNGCParameters>();
  // Edits go to the copy, so Cancel needs no undo. Without a machine table the copy stays as it
  // was constructed.
  if (const TNGCParameters* live = MachineSettings.NGCParameters()) FNGCParameters->Assign(*live);

  FPageControl = new QTabWidget(this);
  FPageControl->setObjectName(QStringLiteral("PageControl"));
  // Tabs are added in enum order because ActiveTab casts the tab index straight to TParametersTab.
  // The copy must exist by now, since MakeGrid passes it to each model by reference.
  for (int tab = 0; tab < kParametersTabCount; ++tab)
    FPageControl->addTab(MakeGrid(TParametersTab(tab)), _(kLibraryTabCaptions[tab]));

  FPreviousButton = new QPushButton(_("Previous"), this);
  FPreviousButton->setObjectName(QStringLiteral("PreviousButton"));
  FPreviousButton->setToolTip(_("Go to Previous Used Parameter"));
  FNextButton = new QPushButton(_("Next"), this);
  FNextButton->setObjectName(QStringLiteral("NextButton"));
  FNextButton->setToolTip(_("Go To Next Used Parameter"));
  auto* label = new QLabel(_("Go to Parameter"), this);
  label->setObjectName(QStringLiteral("Label1"));
  FGoToParameterEdit = new QLineEdit(this);
  FGoToParameterEdit->setObjectName(QStringLiteral("GoToParameter"));
  FGoToParameterEdit->setAlignment(Qt::AlignCenter);
  FGoToParameterEdit->setFixedWidth(80);
  // The reset actions have no behaviour: they stay disabled.
  FResetAllAction = new QAction(_("Reset All"), this);
  FResetAllAction->setObjectName(QStringLiteral("ResetAllAction"));
  FResetAllAction->setEnabled(false);
  FResetLineAction = new QAction(_("Reset Line"), this);
  FResetLineAction->setObjectName(QStringLiteral("ResetLineAction"));
  FResetLineAction->setEnabled(false);
  FResetAllButton = new QToolButton(this);
  FResetAllButton->setObjectName(QStringLiteral("ResetAllButton"));
  FResetAllButton->setDefaultAction(FResetAllAction);
  FResetAllButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
  FSaveButton = new QPushButton(_("Save"), this);
  FSaveButton->setObjectName(QStringLiteral("SaveButton"));
  FCancelButton = new QPushButton(_("Cancel"), this);
  FCancelButton->setObjectName(QStringLiteral("CancelButton"));
  // In a dialog, Enter presses an auto-default button. With that off, Enter in the go-to edit only
  // ends the entry and does not also click one of these buttons.
  for (QPushButton* b : {FPreviousButton, FNextButton, FSaveButton, FCancelButton}) b->setAutoDefault(false);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->addWidget(FPageControl, 1);
  auto* buttons = new QHBoxLayout();
  buttons->addWidget(FPreviousButton);
  buttons->addWidget(FNextButton);
  buttons->addSpacing(12);
  buttons->addWidget(label);
  buttons->addWidget(FGoToParameterEdit);
  buttons->addSpacing(12);
  buttons->addWidget(FResetAllButton);
  buttons->addStretch(1);
  buttons->addWidget(FSaveButton);
  buttons->addWidget(FCancelButton);
  layout->addLayout(buttons);
  resize(kLibraryWindowWidth, kLibraryWindowHeight);

  // Connected only after the tabs are in place: adding the first tab already emits currentChanged,
  // and PageControlChange would then run before the widgets it refreshes exist.
  connect(FPreviousButton, &QPushButton::clicked, this, &TParametersLibraryView::Previous);
  connect(FNextButton, &QPushButton::clicked, this, &TParametersLibraryView::Next);
  connect(FSaveButton, &QPushButton::clicked, this, &TParametersLibraryView::Save);
  connect(FCancelButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(FGoToParameterEdit, &QLineEdit::editingFinished, this, &TParametersLibraryView::GoToParameterExit);
  connect(FPageControl, &QTabWidget::currentChanged, this, &TParametersLibraryView::PageControlChange);

  UpdateObjects();
  // Called once directly, as the timer's first tick comes only after 100 ms and the button would
  // show an unchecked state until then.
  UpdateSaveButton();
  FUpdateTimer.setInterval(kUpdateIntervalMs);
  connect(&FUpdateTimer, &QTimer::timeout, this, &TParametersLibraryView::UpdateSaveButton);
  FUpdateTimer.start();
}

TParametersLibraryView::~TParametersLibraryView() { FUpdateTimer.stop(); }

// Builds the view, model and delegate of one tab and files them under the tab's number. The two
// lambdas read the program settings on each call instead of capturing a value, so a changed access
// level or units mode counts the next time a cell asks. Without settings or an access level
// manager the Protected tab's answer is no.
QTableView* TParametersLibraryView::MakeGrid(TParametersTab Tab) {
  auto protectedEditable = [this]() {
    const TProgramSettings* settings = FMachineSettings.ProgramSettings();
    return settings && settings->AccessLevelManager &&
           settings->AccessLevelManager->IsFeatureEnabled(alft_ParametersLibraryProtected);
  };
  auto unitsMode = [this]() {
    const TProgramSettings* settings = FMachineSettings.ProgramSettings();
    return settings ? settings->UnitsMode : unmdMM;
  };
  // The model keeps a reference to the copy, so the table object behind FNGCParameters may change
  // its contents but must not be exchanged while the grids are in use.
  auto* model = new TParametersGridModel(Tab, *FNGCParameters, protectedEditable, unitsMode, this);
  auto* grid = new QTableView(this);
  grid->setObjectName(QLatin1String(kParametersGridNames[Tab]));
  grid->setModel(model);
  grid->setItemDelegate(new TParametersGridDelegate(grid));
  grid->verticalHeader()->hide();
  grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  grid->verticalHeader()->setDefaultSectionSize(kLibraryRowHeight);
  grid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
  for (int column = 0; column < kParametersColumnCount; ++column)
    grid->setColumnWidth(column, kLibraryColumnWidths[column]);
  grid->horizontalHeader()->setStretchLastSection(true);
  grid->setSelectionBehavior(QAbstractItemView::SelectItems);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  // A single click only selects the cell; a double click, the edit key or typing opens the editor.
  grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                        QAbstractItemView::AnyKeyPressed);
  // This also fires when ScrollToRow sets the current cell. UpdateObjects then rewrites the go-to
  // edit from FGoToParameter, so a jump must store its number there before it scrolls.
  connect(grid->selectionModel(), &QItemSelectionModel::currentChanged, this, [this]() {
    if (!FInUpdate) UpdateObjects();
  });
  FGrids[Tab] = grid;
  FModels[Tab] = model;
  return grid;
}

TParametersTab TParametersLibraryView::ActiveTab() const { return TParametersTab(FPageControl->currentIndex()); }

// Grid rows are one ahead of model rows. In a range that starts at 100, row 1 gives parameter 100
// and row 5 gives 104; row 0 gives 0.
int32_t TParametersLibraryView::GetGridParameterNumber(const QTableView* Grid, int Row) const {
  for (int tab = 0; tab < kParametersTabCount; ++tab)
    if (FGrids[tab] == Grid) return Row < 1 ? 0 : FModels[tab]->ParameterOfRow(Row - 1);
  return 0;
}

int TParametersLibraryView::CurrentRow() const {
  const QModelIndex current = GetActiveGrid()->currentIndex();
  return current.isValid() ? current.row() + 1 : 0;
}

// Searches strictly after Row and does not wrap. With rows 3 and 7 used, Row 0 gives 3, Row 3
// gives 7 and Row 7 gives 0. The bound is inclusive because grid rows run from 1 to rowCount().
int TParametersLibraryView::GetNextUsedParameterRow(int Row) const {
  const TParametersGridModel* model = FModels[ActiveTab()];
  for (int r = Row + 1; r <= model->rowCount(); ++r)
    if (model->IsUsed(model->ParameterOfRow(r - 1))) return r;
  return 0;
}

// The minimum brings a Row beyond the end back to the last row; for Row 0 or 1 the loop does not
// run and the result is 0.
int TParametersLibraryView::GetPreviousUsedParameterRow(int Row) const {
  const TParametersGridModel* model = FModels[ActiveTab()];
  for (int r = std::min(Row - 1, model->rowCount()); r >= 1; --r)
    if (model->IsUsed(model->ParameterOfRow(r - 1))) return r;
  return 0;
}

// Row must be at least 1, as row 0 has no model index. The current column is kept, so stepping
// stays in the column being worked on; without a current cell the Value column is taken.
void TParametersLibraryView::ScrollToRow(int Row) {
  QTableView* grid = GetActiveGrid();
  const QModelIndex current = grid->currentIndex();
  const QModelIndex target = grid->model()->index(Row - 1, current.isValid() ? current.column() : plcl_Value);
  grid->scrollTo(target, QAbstractItemView::PositionAtCenter);
  grid->setCurrentIndex(target);
}

// Moves the current cell but leaves FGoToParameter alone, so the go-to edit keeps its number while
// stepping.
void TParametersLibraryView::Next() {
  const int row = GetNextUsedParameterRow(CurrentRow());
  if (row == 0) return;
  ScrollToRow(row);
  UpdateObjects();
}

void TParametersLibraryView::Previous() {
  const int row = GetPreviousUsedParameterRow(CurrentRow());
  if (row == 0) return;
  ScrollToRow(row);
  UpdateObjects();
}

// Parses the entry first, then looks for the tab whose range holds the number. An entry that fails
// to parse returns early, with the typed text still in the edit. A number outside every range
// falls through to UpdateObjects, which puts the last accepted number back.
void TParametersLibraryView::GoToParameterExit() {
  if (FInUpdate) return;
  const QString text = FGoToParameterEdit->text();
  int32_t number = 0;
  if (!ValidateScaledIntEntry(number, text, u'L', QString(), QString(), 0)) return;
  int tab = 0;
  while (tab < kParametersTabCount && (number < ParametersTabRange(TParametersTab(tab)).First ||
                                       number > ParametersTabRange(TParametersTab(tab)).Last))
    ++tab;
  if (tab < kParametersTabCount) {
    FGoToParameter = number;
    {
      // The tab change must not put the go-to number back to the tab's first number.
      const bool inUpdate = FInUpdate;
      FInUpdate = true;
      FPageControl->setCurrentIndex(tab);
      FInUpdate = inUpdate;
    }
    // The first number of a range is grid row 1: in a range from 100, number 105 gives row 6.
    // FGoToParameter is already set here because the selection slot reads it.
    ScrollToRow(number - ParametersTabRange(TParametersTab(tab)).First + 1);
  } else {
    // Shows the bounds of the active tab; nothing moves.
    const TParametersRange range = GetActiveParameterRange();
    ValidateScaledIntEntry(number, text, u'L', QString::number(range.First), QString::number(range.Last), 0);
  }
  UpdateObjects();
  FGoToParameterEdit->selectAll();
}

// Only a tab change by the user gets past the guard; it sets the go-to number to the start of the
// new range without moving the grid's current cell.
void TParametersLibraryView::PageControlChange() {
  if (FInUpdate) return;
  FGoToParameter = GetActiveParameterRange().First;
  UpdateObjects();
}

// Without a current row both step buttons are off. FInUpdate is false on return whatever it was
// before, so a caller that holds the guard itself must not call this in the middle of its guarded
// part.
void TParametersLibraryView::UpdateObjects() {
  FInUpdate = true;
  FGoToParameterEdit->setText(QString::number(FGoToParameter));
  const int row = CurrentRow();
  FNextButton->setEnabled(row > 0 && GetNextUsedParameterRow(row) > 0);
  FPreviousButton->setEnabled(row > 0 && GetPreviousUsedParameterRow(row) > 0);
  FInUpdate = false;
}

// A missing monitor counts as smDisconnected, which is one of the allowed states, so parameters
// can be saved without a board.
void TParametersLibraryView::UpdateSaveButton() {
  const TKyronDataMonitor* monitor = FMachineState.KyronDataMonitor();
  const TStateMachine state = monitor ? monitor->StateMachine() : smDisconnected;
  FSaveButton->setEnabled(std::find(std::begin(kLibrarySaveStates), std::end(kLibrarySaveStates), state) !=
                          std::end(kLibrarySaveStates));
}

// The state is read again here because the button may show one up to a timer interval old.
void TParametersLibraryView::Save() {
  UpdateSaveButton();
  if (!FSaveButton->isEnabled()) return;
  if (TNGCParameters* live = FMachineSettings.NGCParameters()) live->Assign(*FNGCParameters);
  accept();
}

// Returns false when the dialog is cancelled, and the working copy goes away with it. The
// invalidation comes after the save, so a later compilation finds the new values.
bool ShowParametersLibrary(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings,
                           IMachineProgramLink& MachineProgram, QWidget* Parent) {
  TParametersLibraryView view(MachineState, MachineSettings, Parent);
  if (view.exec() != QDialog::Accepted) return false;
  if (ICompileStateLink* project = MachineProgram.ProjectManager()) project->InvalidateCompilation();
  return true;
}
