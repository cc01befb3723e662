/*
 * Keeps one set of search options and runs searches with it on the attached editor. A dialog run
 * copies the options in, and on acceptance copies them back and calls DoSearchReplaceText, which
 * settles a byte range, lets Matches collect the hits in it and then either selects one hit or
 * replaces them all. Positions are byte offsets into text treated as UTF-8, so offsets found in a
 * QString have to be converted back. SetSynEdit must have supplied an editor before a search or a
 * dialog does anything.
 */
#include "vxFindReplaceManager.h"

#include "vxExceptionUtils.h"
#include "vxTextSearchDialogs.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <Qsci/qsciscintilla.h>

namespace {

Q_LOGGING_CATEGORY(lcFindReplace, "velmoracnc.toolsui.findreplace")

using B = QsciScintillaBase;

const QString ElementName = QStringLiteral("find_replace");

long Send(const QsciScintilla& Editor, unsigned int Message, unsigned long W = 0, long L = 0) {
  return Editor.SendScintilla(Message, W, L);
}

// Takes a copy of the text: the control's pointer holds only until the document changes, while the
// copy can still be cut up by byte position afterwards.
QByteArray DocumentBytes(const QsciScintilla& Editor) {
  const long length = Send(Editor, B::SCI_GETLENGTH);
  const auto* text = reinterpret_cast<const char*>(Send(Editor, B::SCI_GETCHARACTERPOINTER));
  return QByteArray(text, length);
}

}  // namespace

TFindReplaceManager::TFindReplaceManager() : OnBeep([]() { QApplication::beep(); }) {
  OnExecDialog = [](TTextSearchDialog& Dialog) { return Dialog.exec(); };
  Clear();
}

void TFindReplaceManager::Clear() {
  ReplaceText.clear();
  ReplaceTextHistory.clear();
  SearchBackwards = false;
  SearchCaseSensitive = false;
  SearchFromCaret = false;
  SearchRegex = false;
  SearchSelectionOnly = false;
  SearchText.clear();
  SearchTextAtCaret = false;
  SearchTextHistory.clear();
  SearchWholeWords = false;
}

void TFindReplaceManager::LoadFromMemento(const IMementoPtr& Memento) {
  Clear();
  if (!Memento) return;
  const IMementoPtr element = Memento->GetChild(ElementName);
  if (!element) return;
  // Attributes are read one after another into the live fields, so a failure halfway leaves a
  // mixture; the Clear in the handler throws away what was already read.
  try {
    element->GetString(QStringLiteral("replace_text"), ReplaceText);
    element->GetString(QStringLiteral("replace_text_history"), ReplaceTextHistory);
    element->GetBoolean(QStringLiteral("search_backwards"), SearchBackwards);
    element->GetBoolean(QStringLiteral("search_case_sensitive"), SearchCaseSensitive);
    element->GetBoolean(QStringLiteral("search_from_caret"), SearchFromCaret);
    element->GetBoolean(QStringLiteral("search_regex"), SearchRegex);
    element->GetBoolean(QStringLiteral("search_selection_only"), SearchSelectionOnly);
    element->GetString(QStringLiteral("search_text"), SearchText);
    element->GetBoolean(QStringLiteral("search_text_at_caret"), SearchTextAtCaret);
    element->GetString(QStringLiteral("search_text_history"), SearchTextHistory);
    element->GetBoolean(QStringLiteral("search_whole_words"), SearchWholeWords);
  } catch (const EConvertError& E) {
    qCWarning(lcFindReplace) << "find and replace options at their defaults:" << E.Message();
    Clear();
  }
}

// The attribute names must stay the same as those in LoadFromMemento, or a stored option is
// silently back at its default after the next load.
void TFindReplaceManager::SaveToMemento(const IMementoPtr& Memento) const {
  if (!Memento) return;
  const IMementoPtr element = Memento->ForceChild(ElementName);
  element->PutString(QStringLiteral("replace_text"), ReplaceText);
  element->PutString(QStringLiteral("replace_text_history"), ReplaceTextHistory);
  element->PutBoolean(QStringLiteral("search_backwards"), SearchBackwards);
  element->PutBoolean(QStringLiteral("search_case_sensitive"), SearchCaseSensitive);
  element->PutBoolean(QStringLiteral("search_from_caret"), SearchFromCaret);
  element->PutBoolean(QStringLiteral("search_regex"), SearchRegex);
  element->PutBoolean(QStringLiteral("search_selection_only"), SearchSelectionOnly);
  element->PutString(QStringLiteral("search_text"), SearchText);
  element->PutBoolean(QStringLiteral("search_text_at_caret"), SearchTextAtCaret);
  element->PutString(QStringLiteral("search_text_history"), SearchTextHistory);
  element->PutBoolean(QStringLiteral("search_whole_words"), SearchWholeWords);
}

QString TFindReplaceManager::TextAtCaret() const {
  int lineFrom = 0, indexFrom = 0, lineTo = 0, indexTo = 0;
  FSynEdit->getSelection(&lineFrom, &indexFrom, &lineTo, &indexTo);
  if (FSynEdit->hasSelectedText() && lineFrom == lineTo) return FSynEdit->selectedText();
  const long caret = Send(*FSynEdit, B::SCI_GETCURRENTPOS);
  // The last argument 1 limits the span to word characters. With none of them beside the caret,
  // start equals end and the offered text is empty.
  const long start = Send(*FSynEdit, B::SCI_WORDSTARTPOSITION, static_cast<unsigned long>(caret), 1);
  const long end = Send(*FSynEdit, B::SCI_WORDENDPOSITION, static_cast<unsigned long>(caret), 1);
  const QByteArray bytes = DocumentBytes(*FSynEdit);
  return QString::fromUtf8(bytes.mid(start, end - start));
}

void TFindReplaceManager::ShowSearchReplaceDialog(bool AReplace) {
  if (!FSynEdit) return;
  std::unique_ptr<TTextSearchDialog> dialog;
  TTextReplaceDialog* replace = nullptr;
  if (AReplace) {
    auto owned = std::make_unique<TTextReplaceDialog>(FDialogParent);
    replace = owned.get();
    dialog = std::move(owned);
  } else {
    dialog = std::make_unique<TTextSearchDialog>(FDialogParent);
  }
  dialog->SetSearchBackwards(SearchBackwards);
  dialog->SetSearchCaseSensitive(SearchCaseSensitive);
  dialog->SetSearchFromCursor(SearchFromCaret);
  dialog->SetSearchInSelectionOnly(SearchSelectionOnly);
  dialog->SetSearchRegularExpression(SearchRegex);
  dialog->SetSearchTextHistory(SearchTextHistory);
  dialog->SetSearchText(SearchTextAtCaret ? TextAtCaret() : SearchText);
  if (replace) {
    replace->SetReplaceTextHistory(ReplaceTextHistory);
    replace->SetReplaceText(ReplaceText);
  }
  dialog->SetSearchWholeWords(SearchWholeWords);
  if (FDialogParent) dialog->move(FDialogParent->geometry().center() - dialog->rect().center());
  // Everything below runs on acceptance alone, so a cancelled dialog leaves options and histories
  // as they were.
  if (OnExecDialog(*dialog) != QDialog::Accepted) return;

  SearchBackwards = dialog->SearchBackwards();
  SearchCaseSensitive = dialog->SearchCaseSensitive();
  SearchFromCaret = dialog->SearchFromCursor();
  SearchSelectionOnly = dialog->SearchInSelectionOnly();
  SearchWholeWords = dialog->SearchWholeWords();
  SearchRegex = dialog->SearchRegularExpression();
  SearchText = dialog->SearchText();
  SearchTextHistory = dialog->SearchTextHistory();
  if (replace) {
    ReplaceText = replace->ReplaceText();
    ReplaceTextHistory = replace->ReplaceTextHistory();
  }
  // The from-caret choice governs this first search; an empty search text still stores the options
  // but starts no search.
  FActiveSearchFromCaret = SearchFromCaret;
  if (!SearchText.isEmpty()) {
    DoSearchReplaceText(AReplace, SearchBackwards);
    FActiveSearchFromCaret = true;  // a later Search Again goes on from where this one stopped
  }
}

std::vector<std::pair<long, long>> TFindReplaceManager::Matches(long From, long To) const {
  std::vector<std::pair<long, long>> found;
  if (From >= To || SearchText.isEmpty()) return found;
  if (!SearchRegex) {
    int flags = 0;
    if (SearchCaseSensitive) flags |= QsciScintillaBase::SCFIND_MATCHCASE;
    if (SearchWholeWords) flags |= QsciScintillaBase::SCFIND_WHOLEWORD;
    const QByteArray needle = SearchText.toUtf8();
    Send(*FSynEdit, B::SCI_SETSEARCHFLAGS, static_cast<unsigned long>(flags));
    long at = From;
    while (at < To) {
      // A hit narrows the target to itself, so the range has to be set anew for each round, from
      // the end of the last hit to To.
      Send(*FSynEdit, B::SCI_SETTARGETRANGE, static_cast<unsigned long>(at), To);
      const long pos =
          FSynEdit->SendScintilla(B::SCI_SEARCHINTARGET, static_cast<unsigned long>(needle.size()), needle.constData());
      if (pos < 0) break;
      const long end = Send(*FSynEdit, B::SCI_GETTARGETEND);
      found.emplace_back(pos, end);
      // Moves on by one byte after an empty hit, since otherwise the loop would find it again
      // without end.
      at = end > pos ? end : pos + 1;
    }
    return found;
  }
  QString pattern = SearchText;
  // The group keeps the word boundaries around the whole pattern: G0|G1 becomes \b(?:G0|G1)\b,
  // whereas without it each boundary would belong to one alternative.
  if (SearchWholeWords) pattern = QStringLiteral("\\b(?:") + pattern + QStringLiteral(")\\b");
  QRegularExpression expression(
      pattern, SearchCaseSensitive ? QRegularExpression::NoPatternOption : QRegularExpression::CaseInsensitiveOption);
  if (!expression.isValid()) {
    qCWarning(lcFindReplace) << "regular expression not valid:" << expression.errorString();
    return found;
  }
  // Matched on the scope's text; character offsets turned back into the document's byte positions.
  const QByteArray bytes = DocumentBytes(*FSynEdit).mid(From, To - From);
  // The expression sees the scope alone, so ^ stands for the start of the scope and not of each
  // line.
  const QString scope = QString::fromUtf8(bytes);
  qsizetype chars = 0;
  long byteAt = From;
  // Encodes just the stretch since the last call, so offsets must come in rising order; that is
  // why the start of a match is converted before its end. With From 10 and the scope "é X", a
  // match on X at character 2 gives 10 + 3 = 13, as é takes two bytes, and its end gives 14.
  const auto toBytes = [&](qsizetype Char) {
    byteAt += QStringView(scope).mid(chars, Char - chars).toUtf8().size();
    chars = Char;
    return byteAt;
  };
  auto it = expression.globalMatch(scope);
  while (it.hasNext()) {
    const QRegularExpressionMatch match = it.next();
    // An empty match, which a pattern such as x* can give, has nothing to select or replace.
    if (match.capturedLength() == 0) continue;
    const long start = toBytes(match.capturedStart());
    found.emplace_back(start, toBytes(match.capturedEnd()));
  }
  return found;
}

// Collapses the selection to the side the search was heading for, so a repeated search from the
// caret covers the same range again.
void TFindReplaceManager::NotFound(bool ABackwards) {
  if (OnBeep) OnBeep();
  const long anchor = Send(*FSynEdit, B::SCI_GETSELECTIONSTART);
  const long end = Send(*FSynEdit, B::SCI_GETSELECTIONEND);
  const long at = ABackwards ? anchor : end;
  Send(*FSynEdit, B::SCI_SETSEL, static_cast<unsigned long>(at), at);
}

int TFindReplaceManager::DoSearchReplaceText(bool AReplace, bool ABackwards) {
  if (!FSynEdit || SearchText.isEmpty()) return 0;
  const long selStart = Send(*FSynEdit, B::SCI_GETSELECTIONSTART);
  const long selEnd = Send(*FSynEdit, B::SCI_GETSELECTIONEND);
  long from = 0;
  long to = Send(*FSynEdit, B::SCI_GETLENGTH);
  // A selection outranks the caret setting; with nothing selected the option has no effect and the
  // next test decides.
  if (SearchSelectionOnly && selEnd > selStart) {
    from = selStart;
    to = selEnd;
  } else if (FActiveSearchFromCaret) {
    // From the caret: past the current match forwards, before it backwards.
    if (ABackwards)
      to = selStart;
    else
      from = selEnd;
  }
  const std::vector<std::pair<long, long>> found = Matches(from, to);
  if (found.empty()) {
    NotFound(ABackwards);
    return 0;
  }
  if (!AReplace) {
    const auto& [start, end] = ABackwards ? found.back() : found.front();
    // The caret goes to the end that the search moves towards.
    if (ABackwards)
      Send(*FSynEdit, B::SCI_SETSEL, static_cast<unsigned long>(end), start);
    else
      Send(*FSynEdit, B::SCI_SETSEL, static_cast<unsigned long>(start), end);
    return 1;
  }
  // The span from the first match to the end of the last, rebuilt with every match replaced and put back as one
  // change: one undo step, and the editor restyles and renumbers once rather than once per match.
  const QByteArray replacement = ReplaceText.toUtf8();
  // Copied before the change, because the match positions refer to this state of the text. In "X1
  // Y X2" with X replaced by AB, the matches are 0-1 and 5-6; the loop joins "AB", "1 Y " and "AB"
  // to 8 bytes, which take the place of bytes 0 to 6, and the caret lands at 8.
  const QByteArray bytes = DocumentBytes(*FSynEdit);
  const long spanStart = found.front().first;
  const long spanEnd = found.back().second;
  QByteArray span;
  long copied = spanStart;
  // The replacement goes in as written, also after a regular expression: a \1 in it is not filled
  // from the match.
  for (const auto& [start, end] : found) {
    span += bytes.mid(copied, start - copied);
    span += replacement;
    copied = end;
  }
  Send(*FSynEdit, B::SCI_SETTARGETRANGE, static_cast<unsigned long>(spanStart), spanEnd);
  FSynEdit->SendScintilla(B::SCI_REPLACETARGET, static_cast<unsigned long>(span.size()), span.constData());
  // The caret after the last replacement.
  const long caret = spanStart + static_cast<long>(span.size());
  Send(*FSynEdit, B::SCI_SETSEL, static_cast<unsigned long>(caret), caret);
  return static_cast<int>(found.size());
}
