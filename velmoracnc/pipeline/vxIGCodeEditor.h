// The everyday operations of a G-code editor, as the layers below the windows use them: the CNC manager on its active
// editor, the program commands of the remote API, and the headless service module.
//
// The program implements it with the G-code editor control of the tools windows (hidden in the headless mode); where
// no windows can exist, and in tests, the plain-text editor of vxPlainGCodeEditor.h stands in. Holders never own or free the editor: its owner (a form, a frame
// or a module) decides its life. Main thread only.
//
// Lines and columns are 1-based. The order of the operations is fixed: implementations and callers follow it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <algorithm>

#include "vxGCodeEditorTypes.h"

// A text handed over a piece at a time, so that a large one is not held whole once more beside the editor's copy:
// Next puts the next piece into Piece and answers true, or answers false after the last one. SizeHint: the UTF-8
// bytes of the whole text when known ahead (0 when not), so that the editor takes its room at once.
struct TTextPieces {
  std::function<bool(QString& Piece)> Next;
  qsizetype SizeHint = 0;

  // The pieces of a text held already, a megabyte at a time (a surrogate pair kept in one piece); the text must
  // outlive them.
  static constexpr qsizetype SlicePiece = qsizetype{1} << 20;
  static TTextPieces Slices(QStringView Text) {
    return {[Text, from = qsizetype{0}](QString& Next) mutable {
              if (from >= Text.size()) return false;
              qsizetype count = std::min(SlicePiece, Text.size() - from);
              if (from + count < Text.size() && Text.at(from + count - 1).isHighSurrogate()) ++count;
              Next = Text.mid(from, count).toString();
              from += count;
              return true;
            },
            Text.size()};
  }
  // Every piece joined (consumes them).
  QString Joined() const {
    QString text;
    for (QString piece; Next(piece);) text += piece;
    return text;
  }
};

class IGCodeEditor {
 public:
  virtual ~IGCodeEditor() = default;

  // Called after every change of the text, whatever made it: typing and the editing operations, undo and redo, and
  // SetText (unless the text was empty and stays empty). Set by the editor's owner; the one who makes an editor the
  // program's editor marks the program modified here.
  std::function<void(IGCodeEditor* Sender)> OnChange;

  virtual void CopyToClipboard() = 0;
  virtual void CutToClipboard() = 0;
  // MoveToLineAndCenter(Y, Limits), then the caret column becomes X.
  virtual void GotoXY(int32_t X, int32_t Y, int32_t Limits) = 0;
  // Caret to Line (column kept). The view scrolls, putting Line in the middle of the window, only when Line lies
  // closer than Limits lines to the top or the bottom edge of the window or outside it. Line <= 0 is ignored.
  virtual void MoveToLineAndCenter(int32_t Line, int32_t Limits) = 0;
  virtual void PasteFromClipboard() = 0;
  virtual void Redo() = 0;
  virtual void SelectAll() = 0;
  virtual void SetFocus() = 0;
  virtual void Undo() = 0;
  // Font, tab size and colours; the background is the edit one while the editor is enabled, else the run one.
  // ABlockDelete switches the colouring of block-delete lines.
  virtual void UpdateSettings(bool ABlockDelete, const TGCodeEditorSettings& ASettings) = 0;
  // Line marked with the current-block icon; below 1: no line, and then no mark of either kind is shown.
  virtual int32_t GetActGCodeLine() const = 0;
  // A selection exists.
  virtual bool GetCanCopyToClipboard() const = 0;
  // The editor is not read-only and a selection exists.
  virtual bool GetCanCutToClipboard() const = 0;
  virtual bool GetCanPasteFromClipboard() const = 0;
  virtual bool GetCanRedo() const = 0;
  virtual bool GetCanUndo() const = 0;
  virtual int32_t GetCaretX() const = 0;
  virtual int32_t GetCaretY() const = 0;
  virtual bool GetEnabled() const = 0;
  // Lines marked with the start/resume-point icon.
  virtual TGCodeLinePoints GetGCodeLinePoints() const = 0;
  // Fewer than two lines and an empty text.
  virtual bool GetIsEmpty() const = 0;
  virtual bool GetModified() const = 0;
  // Length of the selection in characters.
  virtual int32_t GetSelLength() const = 0;
  virtual QString GetText() const = 0;
  // The text as UTF-8, shared: an editor that can tell when its text changes hands the same copy to every caller
  // until then, so that readers of a large program at the same time do not copy it each.
  virtual std::shared_ptr<const QByteArray> GetTextUtf8() const {
    return std::make_shared<const QByteArray>(GetText().toUtf8());
  }
  // Stores the line; the marks are repainted only when it differs from the current one.
  virtual void SetActGCodeLine(int32_t Value) = 0;
  virtual void SetCaretX(int32_t Value) = 0;
  virtual void SetCaretY(int32_t Value) = 0;
  virtual void SetEnabled(bool Value) = 0;
  // Stores the lines; an array equal to the current one (same length and elements) changes and repaints nothing.
  virtual void SetGCodeLinePoints(const TGCodeLinePoints& Value) = 0;
  virtual void SetModified(bool Value) = 0;
  // Selects Value characters from the start of the current selection (the caret when there is none).
  virtual void SetSelLength(int32_t Value) = 0;
  // Replaces the whole text and then tells the editor's owner through its set-text notification.
  virtual void SetText(const QString& Value) = 0;
  // SetText of a text that arrives in pieces; an editor that cannot take them one by one joins them first.
  virtual void SetTextInPieces(const TTextPieces& Text) { SetText(Text.Joined()); }
  // Adds Text as one more last line: after a line break, unless the text is empty or ends with one. An editor that
  // cannot add to its end puts its whole text together again.
  virtual void AppendLine(const QString& Text) {
    QString text = GetText();
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')) && !text.endsWith(QLatin1Char('\r')))
      text += QLatin1Char('\n');
    SetText(text + Text);
  }
};
