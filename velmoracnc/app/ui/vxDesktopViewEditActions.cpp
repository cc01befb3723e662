// The actions on the main window's program editor: the Edit menu, the editor's popup menu and the small toolbar above
// it. Find and replace, go to line, the shortcuts list and exchange axes are the editor tools' dialogs; the dimmer is
// off while the find and replace dialogs are shown (and comes back also when one raises).
#include "vxDesktopView.h"
#include "vxActionStates.h"

#include "vxApplicationDimmer.h"
#include "vxCNCManager.h"
#include "vxDialogUtils.h"
#include "vxGNUGetTextUtils.h"
#include "vxEditorShortcutsListView.h"
#include "vxExchangeAxesView.h"
#include "vxFindReplaceManager.h"
#include "vxGCodeEditor.h"
#include "vxGotoLineNumberView.h"
#include "vxKyronDataMonitor.h"
#include "vxProgramSettings.h"

#include <QAction>

namespace {

// Lines kept between the last executed line and the window's edge when the editor moves to it.
constexpr int32_t kLastLineLimits = 2;

}  // namespace

// OnExecDialog, when set, takes the place of the modal loop. Callers compare the result with
// QDialog::Accepted, so the handler has to return QDialog result codes.
int TDesktopView::ExecDialog(QDialog& Dialog) { return OnExecDialog ? OnExecDialog(Dialog) : Dialog.exec(); }

void TDesktopView::ShowSearchReplace(bool Replace) {
  // The scope object needs its name: an unnamed temporary would be destroyed at the semicolon,
  // before the dialog is shown.
  const TApplicationDimmerModeScope dimmerOff(apdm_None);
  FFindReplaceManager->ShowSearchReplaceDialog(Replace);
}

// Opens the dialog on the caret's present column and line. ApplyGotoLineNumber runs only after the
// dialog was accepted; when it returns false, the text it left in error is shown. A cancelled
// dialog changes nothing, but the editor gets the focus in either case.
void TDesktopView::GotoLineNumber() {
  {
    // The inner block destroys the dialog before the editor is given the focus below.
    TGotoLineNumberView view(this);
    view.SetChar(FGCodeEditor->GetCaretX());
    view.SetLine(FGCodeEditor->GetCaretY());
    QString error;
    if (ExecDialog(view) == QDialog::Accepted && !ApplyGotoLineNumber(view, *FGCodeEditor, error))
      ShowErrorMessage(QStringLiteral(" ") + _("Go to Line Number"), error, QString(), QString());
  }
  FocusGCodeEditor();
}

// The dialog gets the editor itself, so its result code is not looked at: Modified() alone tells
// whether the program has changed.
void TDesktopView::ExchangeAxes() {
  TExhangeAxesView view(*FGCodeEditor, this);
  // One undo step for the whole exchange.
  FGCodeEditor->beginUndoAction();
  // Begin and end of the undo action must stay paired. An exception from the dialog closes the
  // step here and then goes on to the caller, skipping the project updates below.
  try {
    ExecDialog(view);
  } catch (...) {
    FGCodeEditor->endUndoAction();
    throw;
  }
  FGCodeEditor->endUndoAction();
  // Without a change the project keeps its modified state and its data.
  if (!view.Modified()) return;
  if (IProjectManagerLink* project = FManager.ProjectManager()) project->SetModified(true);
  if (FProject) FProject->ClearData();
}

void TDesktopView::BlockDeleteToggled() {
  // The setting is copied from the action's check mark, not flipped, so the action must already
  // have its new state when this runs.
  FManager.ProgramSettings()->BlockDelete = Action(QStringLiteral("GCTBlockDeleteAction"))->isChecked();
  ApplyEditorSettings();
  UpdateView();
}

// ---------------------------------------------------------------------------------------------------------------------
// Edit menu.

void TDesktopView::EditActionExecute(QAction* Sender) {
  // Actions are told apart by pointer: the name is looked up and the result compared with Sender.
  // A Sender that matches none of the names falls through all the tests and does nothing.
  const auto is = [this, Sender](const char* Name) { return Sender == Action(QLatin1String(Name)); };
  if (is("UndoAction")) FGCodeEditor->Undo();
  if (is("RedoAction")) FGCodeEditor->Redo();
  if (is("FindAction")) ShowSearchReplace(false);
  if (is("ReplaceAction")) ShowSearchReplace(true);
  if (is("SearchAgainAction")) FFindReplaceManager->DoSearchReplaceText(false, false);
  if (is("GotoLineNumberAction")) GotoLineNumber();
}

// Find, replace and go to line take their states from the editor toolbar's actions, so
// GCodeToolBarActionUpdate has to run first; in the other order they would show the toolbar's
// previous states.
void TDesktopView::EditActionUpdate() {
  const auto a = [this](const char* Name) { return Action(QLatin1String(Name)); };
  if (FInRun) {
    for (const char* name :
         {"UndoAction", "RedoAction", "FindAction", "ReplaceAction", "SearchAgainAction", "GotoLineNumberAction"})
      SetActionEnabled(a(name), false);
    return;
  }
  SetActionEnabled(a("UndoAction"), FCanEdit && FGCodeEditor->GetCanUndo());
  SetActionEnabled(a("RedoAction"), FCanEdit && FGCodeEditor->GetCanRedo());
  // The toolbar enables find for any program that is not empty. With FCanEdit false and a program
  // loaded, find and go to line therefore stay on while undo, redo, replace and search again are
  // off.
  const bool find = a("GCTFindAction")->isEnabled();
  SetActionEnabled(a("FindAction"), find);
  SetActionEnabled(a("ReplaceAction"), a("GCTReplaceAction")->isEnabled());
  SetActionEnabled(a("SearchAgainAction"), FCanEdit && find && !FFindReplaceManager->SearchText.isEmpty());
  SetActionEnabled(a("GotoLineNumberAction"), find);
}

// ---------------------------------------------------------------------------------------------------------------------
// The editor's popup menu.

void TDesktopView::GCodeEditorActionExecute(QAction* Sender) {
  const auto is = [this, Sender](const char* Name) { return Sender == Action(QLatin1String(Name)); };
  // Read once, so the start, resume and simulator commands below all work from the same caret
  // line.
  const int32_t line = FGCodeEditor->GetCaretY();
  if (is("GCEAnalysisAction")) FManager.ExecuteProgramAnalysis();
  if (is("GCECutAction")) FGCodeEditor->CutToClipboard();
  if (is("GCECopyAction")) FGCodeEditor->CopyToClipboard();
  if (is("GCEPasteAction")) FGCodeEditor->PasteFromClipboard();
  if (is("GCESelectAllAction")) FGCodeEditor->SelectAll();
  // Refusals come from the CNC manager with its own messages.
  if (is("GCEStartFromThisLineAction")) FManager.ExecuteProgramFromLine(uint32_t(std::max(line, 0)));
  // The clamp comes before the cast: a line of -1 would otherwise become 4294967295.
  if (is("GCEResumeFromThisLineAction")) FManager.ExecuteProgramResumeFromLine(uint32_t(std::max(line, 0)));
  if (is("GCEGoToLastExecutedLineAction")) FGCodeEditor->MoveToLineAndCenter(FLastExecutedLine, kLastLineLimits);
  // Without a project manager this is null and both simulator commands do nothing.
  ISimulatorLink* simulator = FManager.ProjectManager();
  if (is("GCEStartSimulatorFromThisLineAction") && simulator) {
    // Placing comes first, so that the run continues from the caret's line. The place and pause
    // command below is the same step without the run.
    simulator->SimulatorPlaceAndPauseToLine(line);
    simulator->SimulatorRun(smop_Continue);
  }
  if (is("GCEPlaceAndPauseSimulatorToThisLineAction") && simulator) simulator->SimulatorPlaceAndPauseToLine(line);
  if (is("GCEShowEditorShortcutsListAction")) {
    TEditorShortcutsListView view(this);
    ExecDialog(view);
  }
}

void TDesktopView::GCodeEditorActionUpdate() {
  const auto a = [this](const char* Name) { return Action(QLatin1String(Name)); };
  const TCNCAvailableFeatures features = FManager.AvailableFeatures();
  // Set ahead of the compiling test, so this action follows the available features even during a
  // compilation.
  SetActionEnabled(a("GCEAnalysisAction"), features.Contains(cncf_ProgramAnalysis));
  const char* const lineActions[] = {"GCECutAction",
                                     "GCECopyAction",
                                     "GCEPasteAction",
                                     "GCESelectAllAction",
                                     "GCEStartFromThisLineAction",
                                     "GCEResumeFromThisLineAction",
                                     "GCEGoToLastExecutedLineAction",
                                     "GCEStartSimulatorFromThisLineAction",
                                     "GCEPlaceAndPauseSimulatorToThisLineAction"};
  if (FManager.InCompiling()) {
    for (const char* name : lineActions) SetActionEnabled(a(name), false);
    return;
  }
  const int32_t line = FGCodeEditor->GetCaretY();
  const bool selection = FGCodeEditor->GetSelLength() != 0;
  SetActionEnabled(a("GCECutAction"), selection);
  SetActionEnabled(a("GCECopyAction"), selection);
  SetActionEnabled(a("GCEPasteAction"), FGCodeEditor->GetCanPasteFromClipboard());
  SetActionEnabled(a("GCESelectAllAction"), !FGCodeEditor->GetIsEmpty());
  SetActionEnabled(a("GCEStartFromThisLineAction"), features.Contains(cncf_ProgramStartFromLine));
  SetActionEnabled(a("GCEResumeFromThisLineAction"),
                   features.Contains(cncf_ProgramResumeFromLine) && FLastExecutedLine >= line);
  const TKyronDataMonitor* monitor = FManager.KyronDataMonitor();
  // A missing monitor counts as disconnected: that rules out going to the last executed line, but
  // still allows the simulator.
  const TStateMachine state = monitor ? monitor->StateMachine() : smDisconnected;
  SetActionEnabled(a("GCEGoToLastExecutedLineAction"),
                   state == smIdle && FLastExecutedLine > 0 && FManager.ProgramIsAligned());
  IProjectManagerLink* project = FManager.ProjectManager();
  // The order of the tests matters: project is checked for null before it is used, and the caret's
  // line is looked up last, once the simulator is known to have data.
  const bool simulator = (state == smDisconnected || state == smIdle) && project && project->Compiled() &&
                         project->SimulatorHasData() && project->SimulatorHasLineInfo(line);
  SetActionEnabled(a("GCEStartSimulatorFromThisLineAction"), simulator);
  SetActionEnabled(a("GCEPlaceAndPauseSimulatorToThisLineAction"), simulator);
}

// ---------------------------------------------------------------------------------------------------------------------
// The toolbar above the editor.

void TDesktopView::GCodeToolBarActionExecute(QAction* Sender) {
  const auto is = [this, Sender](const char* Name) { return Sender == Action(QLatin1String(Name)); };
  if (is("GCTCompileAction")) FManager.ExecuteProgramAnalysis();
  // Handed to the File menu's handler with that menu's own action, so both ways of saving share
  // one path.
  if (is("GCTSaveAction")) FileActionExecute(Action(QStringLiteral("SaveAction")));
  if (is("GCTBlockDeleteAction")) BlockDeleteToggled();
  if (is("GCTCutAction")) FGCodeEditor->CutToClipboard();
  if (is("GCTCopyAction")) FGCodeEditor->CopyToClipboard();
  if (is("GCTPasteAction")) FGCodeEditor->PasteFromClipboard();
  // The Edit menu's action is passed instead of Sender, because EditActionExecute compares
  // pointers and would not recognise the toolbar's action.
  if (is("GCTFindAction")) EditActionExecute(Action(QStringLiteral("FindAction")));
  if (is("GCTReplaceAction")) EditActionExecute(Action(QStringLiteral("ReplaceAction")));
  if (is("GCTExchangeAxesAction")) ExchangeAxes();
  if (is("GCTGoToLastExecutedLineAction")) FGCodeEditor->MoveToLineAndCenter(FLastExecutedLine, kLastLineLimits);
}

void TDesktopView::GCodeToolBarActionUpdate() {
  const auto a = [this](const char* Name) { return Action(QLatin1String(Name)); };
  if (FInRun || FManager.InCompiling()) {
    // Goes through the whole family, so an action added to the toolbar's family is locked here
    // without being named.
    for (QAction* action : FFamilies[acfm_GCodeToolBar]) SetActionEnabled(action, false);
    return;
  }
  const bool notEmpty = !FGCodeEditor->GetIsEmpty();
  const bool selection = FGCodeEditor->GetSelLength() != 0;
  SetActionEnabled(a("GCTCompileAction"), notEmpty);
  SetActionEnabled(a("GCTSaveAction"), FCanEdit && notEmpty);
  SetActionEnabled(a("GCTBlockDeleteAction"), notEmpty);
  SetActionEnabled(a("GCTCutAction"), FCanEdit && selection);
  SetActionEnabled(a("GCTCopyAction"), selection);
  // Paste does not ask for a program that is not empty: it can fill an empty editor.
  SetActionEnabled(a("GCTPasteAction"), FCanEdit && FGCodeEditor->GetCanPasteFromClipboard());
  SetActionEnabled(a("GCTFindAction"), notEmpty);
  SetActionEnabled(a("GCTReplaceAction"), FCanEdit && notEmpty);
  SetActionEnabled(a("GCTExchangeAxesAction"), FCanEdit && notEmpty);
  // Zero means there is no executed line to go to. A running program never gets this far, as the
  // test on FInRun has already returned.
  SetActionEnabled(a("GCTGoToLastExecutedLineAction"), FLastExecutedLine > 0);
}
