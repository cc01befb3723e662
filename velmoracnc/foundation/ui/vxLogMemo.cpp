/*
 * Writes log lines at the end of a plain-text editor and lets the log be cleared, scrolled and
 * asked for focus; the editor is held by a QPointer, so calls after its destruction do nothing.
 */
#include "vxLogMemo.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>

TPlainTextLogMemo::TPlainTextLogMemo(QPlainTextEdit* Edit) : FEdit(Edit) {}

void TPlainTextLogMemo::AppendLines(const QStringList& Lines) {
  if (!FEdit) return;
  FEdit->setUpdatesEnabled(false);
  QTextCursor cursor(FEdit->document());
  cursor.beginEditBlock();
  for (const QString& line : Lines) {
    cursor.movePosition(QTextCursor::End);
    // An empty document already has one block; inserting another would leave a blank first line.
    if (!FEdit->document()->isEmpty()) cursor.insertBlock();
    cursor.insertText(line);
  }
  cursor.endEditBlock();
  FEdit->setUpdatesEnabled(true);
}

void TPlainTextLogMemo::ClearLines() {
  if (FEdit) FEdit->clear();
}

bool TPlainTextLogMemo::HasInputFocus() const { return FEdit && FEdit->hasFocus(); }

void TPlainTextLogMemo::ScrollToCaret() {
  if (!FEdit) return;
  FEdit->moveCursor(QTextCursor::End);
  FEdit->ensureCursorVisible();
}
