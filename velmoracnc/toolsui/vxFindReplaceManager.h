// Find and replace in the G-code editor: the options, texts and histories kept while the program runs (and in the
// desktop file's "find_replace" element), the search and replace dialogs, and the search itself. Plain text is
// searched by the editor control, regular expressions with QRegularExpression; a replacement replaces every match in
// the scope without asking. A search that finds nothing beeps and collapses the selection; no message. Main thread.
#pragma once

#include "vxIMemento.h"

#include <QString>

#include <functional>

class QWidget;
class QsciScintilla;
class TTextSearchDialog;

class TFindReplaceManager {
 public:
  TFindReplaceManager();

  // Every text empty and every option off (the editor and the from-caret state stay).
  void Clear();
  // Clear, then the "find_replace" child's attributes that are present; an unreadable value restores the defaults.
  void LoadFromMemento(const IMementoPtr& Memento);
  void SaveToMemento(const IMementoPtr& Memento) const;

  // The dialog (replace or search), then the search with its choices when it closes with OK and a search text.
  void ShowSearchReplaceDialog(bool AReplace);
  // One search (the next match selected) or, with AReplace, every match of the scope replaced. Answers the matches
  // found (replaced).
  int DoSearchReplaceText(bool AReplace, bool ABackwards);

  QsciScintilla* SynEdit() const { return FSynEdit; }
  void SetSynEdit(QsciScintilla* Value) { FSynEdit = Value; }
  // The window the dialogs are centred over.
  void SetDialogParent(QWidget* Value) { FDialogParent = Value; }
  // The sound of a search that found nothing; tests count it.
  std::function<void()> OnBeep;
  // Runs the dialog modally and answers its result; tests fill and close it instead.
  std::function<int(TTextSearchDialog&)> OnExecDialog;

  QString ReplaceText;
  QString ReplaceTextHistory;
  bool SearchBackwards = false;
  bool SearchCaseSensitive = false;
  bool SearchFromCaret = false;
  bool SearchRegex = false;
  bool SearchSelectionOnly = false;
  QString SearchText;
  bool SearchTextAtCaret = false;
  QString SearchTextHistory;
  bool SearchWholeWords = false;

 private:
  // The search text offered by the dialog when SearchTextAtCaret is on: a one-line selection, else the word at the
  // caret.
  QString TextAtCaret() const;
  // Matches of the search in [From, To) of the document's bytes, as byte ranges in order.
  std::vector<std::pair<long, long>> Matches(long From, long To) const;
  void NotFound(bool ABackwards);

  bool FActiveSearchFromCaret = false;
  QsciScintilla* FSynEdit = nullptr;
  QWidget* FDialogParent = nullptr;
};
