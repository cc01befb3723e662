/*
 * Fills the Edit menu, carries out its commands and decides from a snapshot which of them are
 * enabled. Build registers each action under its id with a handler that reaches the editor or the
 * find and replace manager through the window. Update fetches the same actions by id, so Build has
 * to run before it.
 */
#include "vxEditActions.h"

#include "vxActionStates.h"
#include "vxApplicationDimmer.h"
#include "vxDesktopView.h"
#include "vxDialogUtils.h"
#include "vxFindReplaceManager.h"
#include "vxGCodeEditor.h"
#include "vxGNUGetTextUtils.h"
#include "vxGotoLineNumberView.h"

#include <QAction>
#include <QMenu>

TEditActions::TEditActions(TDesktopView& Window) : TActionModule(Window, "edit") {}

void TEditActions::Build(QMenu& Edit) {
  using enum TActionId;
  // Registers the action and appends it to the menu in one step, so the order of the calls below
  // is the order of the menu.
  const auto add = [&](TActionId Id, const QString& Caption, const QKeySequence& Shortcut,
                       std::function<void()> Handler) {
    Edit.addAction(Add(Id, Caption, std::move(Handler), Shortcut));
  };
  // The editor is looked up when the command runs: a window may be built before it has one.
  add(UndoAction, _("Undo"), QKeySequence(Qt::CTRL | Qt::Key_Z), [this]() {
    if (TGCodeEditor* editor = Window().GCodeEditor()) editor->Undo();
  });
  add(RedoAction, _("Redo"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), [this]() {
    if (TGCodeEditor* editor = Window().GCodeEditor()) editor->Redo();
  });
  Edit.addSeparator();
  add(FindAction, _("Find..."), QKeySequence(Qt::CTRL | Qt::Key_F), [this]() { ShowSearchReplace(false); });
  add(ReplaceAction, _("Replace..."), QKeySequence(Qt::CTRL | Qt::Key_R), [this]() { ShowSearchReplace(true); });
  add(SearchAgainAction, _("Search Again"), QKeySequence(Qt::Key_F3),
      [this]() { Window().FindReplaceManager()->DoSearchReplaceText(false, false); });
  Edit.addSeparator();
  add(GotoLineNumberAction, _("Go to Line Number..."), QKeySequence(Qt::CTRL | Qt::Key_G),
      [this]() { GotoLineNumber(); });
}

void TEditActions::ShowSearchReplace(bool Replace) {
  // Must be a named local: a temporary would be destroyed at the end of its own statement, before
  // the dialog opens.
  const TApplicationDimmerModeScope dimmerOff(apdm_None);
  Window().FindReplaceManager()->ShowSearchReplaceDialog(Replace);
}

void TEditActions::GotoLineNumber() {
  TGCodeEditor& editor = *Window().GCodeEditor();
  {
    // The enclosing block destroys the dialog before the focus goes back to the editor, whether it
    // was accepted, cancelled or ended in an error.
    TGotoLineNumberView view(&Window());
    view.SetChar(editor.GetCaretX());
    view.SetLine(editor.GetCaretY());
    QString error;
    // The jump is tried only after the dialog is accepted, so cancelling neither moves the caret
    // nor shows a message.
    if (Window().ExecDialog(view) == QDialog::Accepted && !ApplyGotoLineNumber(view, editor, error))
      ShowErrorMessage(QStringLiteral(" ") + _("Go to Line Number"), error, QString(), QString());
  }
  Window().EditorLink().FocusGCodeEditor();
}

void TEditActions::Update(const TDesktopSnapshot& S) {
  using enum TActionId;
  // During a run all six commands are off, whatever the toolbar or the editor reports.
  if (S.InRun) {
    for (const TActionId id :
         {UndoAction, RedoAction, FindAction, ReplaceAction, SearchAgainAction, GotoLineNumberAction})
      SetActionEnabled(Action(id), false);
    return;
  }
  const TGCodeEditor* editor = Window().GCodeEditor();
  // The pointer is tested before the undo state is asked for, so a window without an editor just
  // gets a disabled action.
  SetActionEnabled(Action(UndoAction), S.CanEdit && editor && editor->GetCanUndo());
  SetActionEnabled(Action(RedoAction), S.CanEdit && editor && editor->GetCanRedo());
  // Find, replace and go to line follow the editor toolbar's buttons, updated before.
  const bool find = Action(GCTFindAction)->isEnabled();
  SetActionEnabled(Action(FindAction), find);
  SetActionEnabled(Action(ReplaceAction), Action(GCTReplaceAction)->isEnabled());
  // Needs a text to repeat: with an empty search text it stays off even while Find is available.
  SetActionEnabled(Action(SearchAgainAction),
                   S.CanEdit && find && !Window().FindReplaceManager()->SearchText.isEmpty());
  SetActionEnabled(Action(GotoLineNumberAction), find);
}
