/*
 * Edits a program text held as one string, with a table of line starts that translates between the
 * caret's line and column and text offsets. Edits run through one replace routine that snapshots
 * the old state, changes the text, rebuilds the table and then reports the change. Undo and redo
 * move such snapshots between two stacks. After any change of the text the table must be rebuilt
 * before a caret or offset is worked out.
 */
#include "vxPlainGCodeEditor.h"

#include "vxSysUtils.h"

#include <algorithm>

namespace {

// Returned by reference so that copying can assign to it; it starts empty, which disables pasting.
QString& PlainClipboard() {
  static QString clipboard;
  return clipboard;
}

}  // namespace

// The table holds at least the entry 0, so an empty text has one line, and a final break opens an
// empty last line.
void TPlainGCodeEditor::IndexLines() {
  FLineStarts.assign(1, 0);
  for (qsizetype i = 0; i < FText.size(); ++i) {
    const QChar c = FText.at(i);
    // c stays the CR while i steps onto the LF, so the pair counts once: "A\r\nB" gives the starts
    // 0 and 3.
    if (c == QLatin1Char('\r') && i + 1 < FText.size() && FText.at(i + 1) == QLatin1Char('\n')) ++i;
    if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) FLineStarts.push_back(i + 1);
  }
}

qsizetype TPlainGCodeEditor::CaretOffset() const {
  const auto line = static_cast<size_t>(FCaretY - 1);
  const qsizetype start = FLineStarts[line];
  qsizetype end = line + 1 < FLineStarts.size() ? FLineStarts[line + 1] : FText.size();
  while (end > start && (FText.at(end - 1) == QLatin1Char('\n') || FText.at(end - 1) == QLatin1Char('\r'))) --end;
  return std::min(start + FCaretX - 1, end);
}

void TPlainGCodeEditor::MoveCaretToOffset(qsizetype Offset) {
  const auto it = std::upper_bound(FLineStarts.begin(), FLineStarts.end(), Offset);
  const auto line = static_cast<size_t>(it - FLineStarts.begin() - 1);
  FCaretY = static_cast<int32_t>(line + 1);
  FCaretX = static_cast<int32_t>(Offset - FLineStarts[line] + 1);
}

// Has to run before the text changes. A new edit also makes the undone steps unreachable, so they
// are dropped.
void TPlainGCodeEditor::PushUndo() {
  FUndo.push_back({FText, FCaretX, FCaretY});
  FRedo.clear();
}

void TPlainGCodeEditor::ReplaceSelection(const QString& Text) {
  PushUndo();
  qsizetype from = FSelStart, to = FSelEnd;
  QString insert = Text;
  if (from == to) {
    // Typing past the line end fills the gap with blanks first.
    from = to = CaretOffset();
    const qsizetype lineStart = FLineStarts[static_cast<size_t>(FCaretY - 1)];
    // On the line "G1" with the caret in column 6, 6 - 1 - 2 gives three blanks.
    insert = QString(std::max<qsizetype>(FCaretX - 1 - (from - lineStart), 0), QLatin1Char(' ')) + Text;
  }
  FText.replace(from, to - from, insert);
  IndexLines();
  FSelStart = FSelEnd = from + insert.size();
  MoveCaretToOffset(FSelEnd);
  FModified = true;
  if (OnChange) OnChange(this);
}

void TPlainGCodeEditor::CopyToClipboard() {
  if (GetCanCopyToClipboard()) PlainClipboard() = FText.mid(FSelStart, FSelEnd - FSelStart);
}

void TPlainGCodeEditor::CutToClipboard() {
  if (!GetCanCutToClipboard()) return;
  CopyToClipboard();
  ReplaceSelection({});
}

void TPlainGCodeEditor::PasteFromClipboard() {
  if (GetCanPasteFromClipboard()) ReplaceSelection(PlainClipboard());
}

bool TPlainGCodeEditor::GetCanPasteFromClipboard() const { return !PlainClipboard().isEmpty(); }

void TPlainGCodeEditor::Undo() { StepHistory(FUndo, FRedo); }

void TPlainGCodeEditor::Redo() { StepHistory(FRedo, FUndo); }

void TPlainGCodeEditor::StepHistory(std::vector<TSnapshot>& From, std::vector<TSnapshot>& To) {
  if (From.empty()) return;
  To.push_back({FText, FCaretX, FCaretY});
  // Copied, because pop_back destroys the element.
  const TSnapshot s = From.back();
  From.pop_back();
  FText = s.Text;
  IndexLines();
  FCaretX = s.CaretX;
  FCaretY = std::min<int32_t>(s.CaretY, LineCount());
  FSelStart = FSelEnd = CaretOffset();
  FModified = true;
  if (OnChange) OnChange(this);
}

void TPlainGCodeEditor::SelectAll() {
  FSelStart = 0;
  FSelEnd = FText.size();
  MoveCaretToOffset(FSelEnd);
}

void TPlainGCodeEditor::UpdateSettings(bool ABlockDelete, const TGCodeEditorSettings& ASettings) {
  FBlockDelete = ABlockDelete;
  FSettings = ASettings;
}

void TPlainGCodeEditor::MoveToLineAndCenter(int32_t Line, int32_t Limits) {
  if (Line <= 0) return;
  FTopLine = GCodeEditorCenteredTopLine(Line, Limits, FTopLine, FLinesInWindow);
  SetCaretY(Line);
}

void TPlainGCodeEditor::GotoXY(int32_t X, int32_t Y, int32_t Limits) {
  // The line goes first because SetCaretX works out its offset within the current line.
  MoveToLineAndCenter(Y, Limits);
  SetCaretX(X);
}

void TPlainGCodeEditor::SetCaretX(int32_t Value) {
  // The column may lie past the line end; just the offset is cut back to it.
  FCaretX = std::max(Value, 1);
  FSelStart = FSelEnd = CaretOffset();
}

void TPlainGCodeEditor::SetCaretY(int32_t Value) {
  FCaretY = std::clamp(Value, 1, LineCount());
  FSelStart = FSelEnd = CaretOffset();
}

void TPlainGCodeEditor::SetSelLength(int32_t Value) {
  const qsizetype start = FSelStart;
  // A negative Value selects backwards: from offset 10, -4 selects 6 to 10 and leaves the caret at
  // 6.
  const qsizetype end = std::clamp<qsizetype>(start + Value, 0, FText.size());
  FSelStart = std::min(start, end);
  FSelEnd = std::max(start, end);
  MoveCaretToOffset(end);
}

void TPlainGCodeEditor::SetActGCodeLine(int32_t Value) {
  if (FActGCodeLine == Value) return;
  FActGCodeLine = Value;
  ++FLineMarksUpdates;
}

void TPlainGCodeEditor::SetGCodeLinePoints(const TGCodeLinePoints& Value) {
  if (IsEqualIntegerArray(Value, FGCodeLinePoints)) return;
  FGCodeLinePoints = Value;
  ++FLineMarksUpdates;
}

// A new text starts a new history: nothing to undo, not modified, the caret at its start.
void TPlainGCodeEditor::SetText(const QString& Value) {
  // As the editor control: replacing an empty text by an empty one is no change.
  const bool changes = !FText.isEmpty() || !Value.isEmpty();
  FText = Value;
  IndexLines();
  FUndo.clear();
  FRedo.clear();
  FCaretX = FCaretY = 1;
  FSelStart = FSelEnd = 0;
  // Reset before the notifications, so a modified mark set by a handler stays.
  FModified = false;
  if (changes && OnChange) OnChange(this);
  if (OnSetText) OnSetText(this);
}
