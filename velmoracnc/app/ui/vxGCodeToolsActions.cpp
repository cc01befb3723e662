/*
 * Builds the editor's toolbar, its popup menu and the menu of tool-path modes, and keeps their
 * state in step with the program, the machine and the settings. BuildToolBar must come before
 * BuildToolPathModes, which fills the menu made there, and everything has to be built before the
 * first Update. Handlers pass the work on to the editor, the CNC manager, the simulator link or
 * actions of other modules. Enabling is worked out afresh from a snapshot and from the editor's
 * own selection, caret and clipboard state, so no copy of it is kept here.
 */
#include "vxGCodeToolsActions.h"

#include "vxActionStates.h"
#include "vxAppUiLog.h"
#include "vxCNCManager.h"
#include "vxDesktopView.h"
#include "vxEditorShortcutsListView.h"
#include "vxExceptionUtils.h"
#include "vxExchangeAxesView.h"
#include "vxGCodeEditor.h"
#include "vxGNUGetTextUtils.h"
#include "vxKyronDataMonitor.h"
#include "vxProgramSettings.h"
#include "vxToolBarUtils.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

namespace {

// Lines kept between the last executed line and the window's edge when the editor moves to it.
constexpr int32_t kLastLineLimits = 2;

// The toolbar's actions, all disabled while a program runs or compiles.
constexpr TActionId kToolBarActions[] = {TActionId::GCTCompileAction,      TActionId::GCTSaveAction,
                                         TActionId::GCTBlockDeleteAction,  TActionId::GCTCutAction,
                                         TActionId::GCTCopyAction,         TActionId::GCTPasteAction,
                                         TActionId::GCTFindAction,         TActionId::GCTReplaceAction,
                                         TActionId::GCTExchangeAxesAction, TActionId::GCTGoToLastExecutedLineAction};

// The popup's commands on the caret's line or the selection, all disabled during a compilation.
constexpr TActionId kLineActions[] = {TActionId::GCECutAction,
                                      TActionId::GCECopyAction,
                                      TActionId::GCEPasteAction,
                                      TActionId::GCESelectAllAction,
                                      TActionId::GCEStartFromThisLineAction,
                                      TActionId::GCEResumeFromThisLineAction,
                                      TActionId::GCEGoToLastExecutedLineAction,
                                      TActionId::GCEStartSimulatorFromThisLineAction,
                                      TActionId::GCEPlaceAndPauseSimulatorToThisLineAction};

// The tool-path modes: the action, the mode, the hint of the compile button and its caption.
struct TToolPathModeRow {
  TActionId Id;
  // Compared with the manager's current mode in UpdateToolPathModes, so a mode may stand in one
  // row only.
  TToolPathMode Mode;
  // Kept untranslated, since the table is constexpr; the text goes through _() each time it is
  // shown.
  const char* Hint;
  const char* Caption;
};
constexpr TToolPathModeRow kToolPathModes[] = {
    {TActionId::ToolPathModeMTAction, tpmd_ModelTool, "Analysis MT - Model Path with Tools Colors", "MT"},
    {TActionId::ToolPathModeRTAction, tpmd_RealTool, "Analysis RT - Real Path with Tools Colors", "RT"},
    {TActionId::ToolPathModeRFAction, tpmd_RealFeed, "Analysis RF - Real Path with Colors Related to the Feed", "RF"},
    {TActionId::ToolPathModeRVAction, tpmd_RealVelocity, "Analysis RV - Real Path with Colors Related to the Velocity",
     "RV"},
    {TActionId::ToolPathModeRZAction, tpmd_RealFeedZLevel,
     "Analysis RZ - Real Path with Colors Related to the Feed Z Level", "RZ"},
};

}  // namespace

TGCodeToolsActions::TGCodeToolsActions(TDesktopView& Window) : TActionModule(Window, "g-code tools") {}

// Dereferenced without a check: the window must have its editor before a handler or an update
// runs.
TGCodeEditor& TGCodeToolsActions::Editor() const { return *Window().GCodeEditor(); }

void TGCodeToolsActions::BuildToolBar(QToolBar& Bar, const QString& StyleSheet) {
  using enum TActionId;
  FBar = &Bar;
  // Returns the action so that a caller can go on to set it up, as the compile and block-delete
  // buttons do.
  const auto add = [&](TActionId Id, const QString& Hint, std::function<void()> Handler) {
    QAction* a = Add(Id, Hint, std::move(Handler));
    a->setEnabled(false);
    Bar.addAction(a);
    return a;
  };
  // Asks for the last executed line on each click, so it follows the program's progress.
  const auto lastLine = [this]() { Editor().MoveToLineAndCenter(Window().LastExecutedLine(), kLastLineLimits); };
  QAction* compile = add(GCTCompileAction, _("Analysis MT - Model Path with Tools Colors"),
                         [this]() { Manager().ExecuteProgramAnalysis(); });
  compile->setText(QStringLiteral("MT"));
  FToolPathModes = new QMenu(&Window());
  FToolPathModes->setObjectName(QStringLiteral("ToolPathModePopupMenu"));
  compile->setMenu(FToolPathModes);
  // The tool button exists only once the action is on the bar, so this follows add().
  // MenuButtonPopup splits it: the main part starts the analysis, the arrow opens the modes.
  if (auto* b = qobject_cast<QToolButton*>(Bar.widgetForAction(compile))) b->setPopupMode(QToolButton::MenuButtonPopup);
  Bar.addSeparator();
  // Runs the File menu's own action, so both places save by the same path, with the same dialog
  // and messages. Find and Replace below work the same way.
  add(GCTSaveAction, _("Save"), [this]() { Actions().Run(SaveAction); });
  Bar.addSeparator();
  // Must be checkable, because BlockDeleteToggled takes the new setting from the action's checked
  // state.
  add(GCTBlockDeleteAction, _("Toogle Block Delete"), [this]() { BlockDeleteToggled(); })->setCheckable(true);
  Bar.addSeparator();
  add(GCTCutAction, _("Cut"), [this]() { Editor().CutToClipboard(); });
  add(GCTCopyAction, _("Copy"), [this]() { Editor().CopyToClipboard(); });
  add(GCTPasteAction, _("Paste"), [this]() { Editor().PasteFromClipboard(); });
  Bar.addSeparator();
  add(GCTFindAction, _("Find..."), [this]() { Actions().Run(FindAction); });
  add(GCTReplaceAction, _("Replace..."), [this]() { Actions().Run(ReplaceAction); });
  add(GCTExchangeAxesAction, _("Exchange Axes..."), [this]() { ExchangeAxes(); });
  Bar.addSeparator();
  add(GCTGoToLastExecutedLineAction, _("Go To Last Executed Line"), lastLine);
  Bar.setStyleSheet(StyleSheet);
}

void TGCodeToolsActions::BuildPopupMenu() {
  using enum TActionId;
  FPopupMenu = new QMenu(&Window());
  FPopupMenu->setObjectName(QStringLiteral("GCodePopupMenu"));
  const auto add = [this](TActionId Id, const QString& Caption, std::function<void()> Handler,
                          const QKeySequence& Shortcut = {}) {
    FPopupMenu->addAction(Add(Id, Caption, std::move(Handler), Shortcut));
  };
  const auto line = [this]() { return Editor().GetCaretY(); };
  add(
      GCEAnalysisAction, _("Analysis"), [this]() { Manager().ExecuteProgramAnalysis(); }, QKeySequence(Qt::Key_F9));
  FPopupMenu->addSeparator();
  add(GCECutAction, _("Cut"), [this]() { Editor().CutToClipboard(); });
  add(GCECopyAction, _("Copy"), [this]() { Editor().CopyToClipboard(); });
  add(GCEPasteAction, _("Paste"), [this]() { Editor().PasteFromClipboard(); });
  add(GCESelectAllAction, _("Select All"), [this]() { Editor().SelectAll(); });
  // Registered under an id of its own so that ApplySettings can hide the separator when both
  // commands after it are hidden.
  Adopt(GCEStartResumeSeparator, FPopupMenu->addSeparator());
  // Refusals come from the CNC manager with its own messages.
  add(GCEStartFromThisLineAction, _("Start From This Line"),
      [this, line]() { Manager().ExecuteProgramFromLine(uint32_t(std::max(line(), 0))); });
  add(GCEResumeFromThisLineAction, _("Resume From This Line"),
      [this, line]() { Manager().ExecuteProgramResumeFromLine(uint32_t(std::max(line(), 0))); });
  FPopupMenu->addSeparator();
  add(GCEGoToLastExecutedLineAction, _("Go To Last Executed Line"),
      [this]() { Editor().MoveToLineAndCenter(Window().LastExecutedLine(), kLastLineLimits); });
  FPopupMenu->addSeparator();
  add(GCEStartSimulatorFromThisLineAction, _("Start Simulator From This Line"), [this, line]() {
    if (ISimulatorLink* simulator = Manager().ProjectManager()) {
      // The order matters: the simulator is first placed and paused at the caret's line, and only
      // then told to continue from there.
      simulator->SimulatorPlaceAndPauseToLine(line());
      simulator->SimulatorRun(smop_Continue);
    }
  });
  add(GCEPlaceAndPauseSimulatorToThisLineAction, _("Place And Pause Simulator To This Line"), [this, line]() {
    // The same placing without the continue, so the simulator stays paused at the line.
    if (ISimulatorLink* simulator = Manager().ProjectManager()) simulator->SimulatorPlaceAndPauseToLine(line());
  });
  FPopupMenu->addSeparator();
  add(GCEShowEditorShortcutsListAction, _("Show Editor Shortcuts List..."), [this]() {
    TEditorShortcutsListView view(&Window());
    Window().ExecDialog(view);
  });
}

void TGCodeToolsActions::BuildToolPathModes() {
  // Matched to kToolPathModes by index, so a new mode needs an entry at the same place in both.
  // These menu texts are spelled apart from the Hint column; changing one does not change the
  // other.
  const QString captions[] = {_("Analysis MT - Model Path with Tools Colors"),
                              _("Analysis RT - Real Path with Tools Colors"),
                              _("Analysis RF  - Real Path with Colors Related to the Feed"),
                              _("Analysis RV  - Real Path with Colors Related to the Velocity"),
                              _("Analysis RZ - Real Path with Colors Related to the Feed Z Level")};
  for (size_t i = 0; i < std::size(kToolPathModes); ++i) {
    const TToolPathModeRow& m = kToolPathModes[i];
    FToolPathModes->addAction(Add(m.Id, captions[i], [this, Mode = m.Mode]() {
      // The mode is set before the analysis starts, so that the analysis already runs with it. The
      // button is refreshed in between and shows the new mode without waiting for the next Update.
      Manager().SetToolPathMode(Mode);
      UpdateToolPathModes();
      Manager().ExecuteProgramAnalysis();
    }));
  }
}

void TGCodeToolsActions::AttachEditor(TGCodeEditor& Editor) {
  // Makes the editor emit customContextMenuRequested instead of opening a menu of its own.
  // BuildPopupMenu must have run before the first request, as the handler uses FPopupMenu.
  Editor.setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(&Editor, &QWidget::customContextMenuRequested, &Window(), [this, &Editor](const QPoint& Position) {
    // Qt does not support exceptions that leave a slot, so they are logged and end here.
    try {
      UpdatePopupMenu(Window().Snapshot());
      // The request carries a position in the editor's coordinates, while popup() expects screen
      // coordinates.
      FPopupMenu->popup(Editor.mapToGlobal(Position));
    } catch (...) {
      LogCaughtException(lcAppUi, Q_FUNC_INFO);
    }
  });
}

void TGCodeToolsActions::ExchangeAxes() {
  TGCodeEditor& editor = Editor();
  TExhangeAxesView view(editor, &Window());
  // One undo step for the whole exchange.
  editor.beginUndoAction();
  // The undo group has to be closed on the error path too. Left open, it would take in the
  // operator's later edits, and one undo would remove them together with the exchange.
  try {
    Window().ExecDialog(view);
  } catch (...) {
    editor.endUndoAction();
    throw;
  }
  editor.endUndoAction();
  // Closing the view without an exchange leaves the project's modified mark and its data alone.
  if (!view.Modified()) return;
  if (IProjectManagerLink* project = Manager().ProjectManager()) project->SetModified(true);
  if (IDesktopProjectLink* project = Window().Project()) project->ClearData();
}

void TGCodeToolsActions::BlockDeleteToggled() {
  // The setting is written first because the steps after it apply the settings to the editor and
  // refresh the window. RefreshBlockDelete goes the other way, from the setting to the button.
  Manager().ProgramSettings()->BlockDelete = Action(TActionId::GCTBlockDeleteAction)->isChecked();
  Window().EditorLink().ApplyEditorSettings();
  Window().UpdateView();
}

void TGCodeToolsActions::RefreshBlockDelete() {
  SetToolBarButtonDown(Action(TActionId::GCTBlockDeleteAction), Manager().ProgramSettings()->BlockDelete);
}

void TGCodeToolsActions::ApplySettings(const TProgramSettings& Settings) {
  using enum TActionId;
  // Only visibility is set here; whether a visible command can be used is decided in
  // UpdatePopupMenu.
  Action(GCEStartFromThisLineAction)->setVisible(Settings.StartFromLineButtonVisible);
  Action(GCEResumeFromThisLineAction)->setVisible(Settings.ResumeFromLineButtonVisible);
  Action(GCEStartResumeSeparator)
      ->setVisible(Settings.StartFromLineButtonVisible || Settings.ResumeFromLineButtonVisible);
}

void TGCodeToolsActions::Update(const TDesktopSnapshot& S) {
  UpdateToolBar(S);
  UpdatePopupMenu(S);
  UpdateToolPathModes();
}

void TGCodeToolsActions::UpdateToolBar(const TDesktopSnapshot& S) {
  using enum TActionId;
  // Returns before the editor is queried: during a run or a compilation its selection and
  // clipboard make no difference to the buttons.
  if (S.InRun || S.Compiling) {
    for (const TActionId id : kToolBarActions) SetActionEnabled(Action(id), false);
    return;
  }
  const TGCodeEditor& editor = Editor();
  const bool notEmpty = !editor.GetIsEmpty();
  // Copy needs only a selection, while Cut, Paste and Replace change the text and so also need
  // CanEdit.
  const bool selection = editor.GetSelLength() != 0;
  SetActionEnabled(Action(GCTCompileAction), notEmpty);
  SetActionEnabled(Action(GCTSaveAction), S.CanEdit && notEmpty);
  SetActionEnabled(Action(GCTBlockDeleteAction), notEmpty);
  SetActionEnabled(Action(GCTCutAction), S.CanEdit && selection);
  SetActionEnabled(Action(GCTCopyAction), selection);
  SetActionEnabled(Action(GCTPasteAction), S.CanEdit && editor.GetCanPasteFromClipboard());
  SetActionEnabled(Action(GCTFindAction), notEmpty);
  SetActionEnabled(Action(GCTReplaceAction), S.CanEdit && notEmpty);
  SetActionEnabled(Action(GCTExchangeAxesAction), S.CanEdit && notEmpty);
  // A last executed line of 0 or less counts as none, and there is nowhere to go.
  SetActionEnabled(Action(GCTGoToLastExecutedLineAction), S.LastExecutedLine > 0);
}

// Called from Update and again just before the menu opens, since the caret and the selection may
// have moved in between.
void TGCodeToolsActions::UpdatePopupMenu(const TDesktopSnapshot& S) {
  using enum TActionId;
  // Analysis is not in kLineActions, so it follows the machine's features even while the line
  // commands are locked by a compilation.
  SetActionEnabled(Action(GCEAnalysisAction), S.Features.Contains(cncf_ProgramAnalysis));
  if (S.Compiling) {
    for (const TActionId id : kLineActions) SetActionEnabled(Action(id), false);
    return;
  }
  const TGCodeEditor& editor = Editor();
  const int32_t line = editor.GetCaretY();
  const bool selection = editor.GetSelLength() != 0;
  SetActionEnabled(Action(GCECutAction), selection);
  SetActionEnabled(Action(GCECopyAction), selection);
  SetActionEnabled(Action(GCEPasteAction), editor.GetCanPasteFromClipboard());
  SetActionEnabled(Action(GCESelectAllAction), !editor.GetIsEmpty());
  SetActionEnabled(Action(GCEStartFromThisLineAction), S.Features.Contains(cncf_ProgramStartFromLine));
  // Resuming is offered up to and including the last executed line: with 120 as the last one, a
  // caret at 120 enables it and a caret at 121 does not.
  SetActionEnabled(Action(GCEResumeFromThisLineAction),
                   S.Features.Contains(cncf_ProgramResumeFromLine) && S.LastExecutedLine >= line);
  // Unlike the toolbar's button, this command also asks for an idle machine and an aligned
  // program.
  SetActionEnabled(Action(GCEGoToLastExecutedLineAction),
                   S.State == smIdle && S.LastExecutedLine > 0 && Manager().ProgramIsAligned());
  IProjectManagerLink* project = Manager().ProjectManager();
  // The checks run from left to right and stop at the first failure, so a null project is never
  // used and line information is asked for only when the simulator has data. Both simulator
  // commands share the result, which holds for the caret's line alone.
  const bool simulator = (S.State == smDisconnected || S.State == smIdle) && project && project->Compiled() &&
                         project->SimulatorHasData() && project->SimulatorHasLineInfo(line);
  SetActionEnabled(Action(GCEStartSimulatorFromThisLineAction), simulator);
  SetActionEnabled(Action(GCEPlaceAndPauseSimulatorToThisLineAction), simulator);
}

void TGCodeToolsActions::UpdateToolPathModes() {
  QAction* compile = Action(TActionId::GCTCompileAction);
  // A mode without a row in the table leaves the button's caption and hint as they were.
  for (const TToolPathModeRow& m : kToolPathModes)
    if (Manager().ToolPathMode() == m.Mode) {
      const QString hint = _(m.Hint);
      if (compile->toolTip() != hint) compile->setToolTip(hint);
      // The text is the button's caption (setting it resets the hint, so the hint comes after).
      if (compile->text() != QLatin1String(m.Caption)) compile->setText(QLatin1String(m.Caption));
      if (compile->toolTip() != hint) compile->setToolTip(hint);
    }
}
