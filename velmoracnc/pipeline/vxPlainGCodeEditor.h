// A G-code editor without a window: the text, caret, selection, undo history, modified flag and line marks of an
// editor, kept in memory. Used where the program cannot hold windows (a build without them, tests of the layers that
// drive an editor); wherever it can, the windowed program and the headless one use the editor control of the tools
// windows instead. Its clipboard is its own, shared by all plain editors of the process. Lines end with LF, CR LF or
// CR.
#pragma once

#include <functional>
#include <vector>

#include "vxIGCodeEditor.h"

class TPlainGCodeEditor : public IGCodeEditor {
 public:
  TPlainGCodeEditor() = default;

  // The window the editor pretends to have, for MoveToLineAndCenter: its first line and its number of lines.
  int32_t TopLine() const { return FTopLine; }
  void SetTopLine(int32_t Value) { FTopLine = Value < 1 ? 1 : Value; }
  int32_t LinesInWindow() const { return FLinesInWindow; }
  void SetLinesInWindow(int32_t Value) { FLinesInWindow = Value < 1 ? 1 : Value; }
  int32_t LineCount() const { return static_cast<int32_t>(FLineStarts.size()); }
  const TGCodeEditorSettings& Settings() const { return FSettings; }
  bool BlockDelete() const { return FBlockDelete; }
  // Times the marks changed (the windowed editor repaints them then).
  int32_t LineMarksUpdates() const { return FLineMarksUpdates; }

  // Called after every assignment of the whole text.
  std::function<void(IGCodeEditor* Sender)> OnSetText;

  void CopyToClipboard() override;
  void CutToClipboard() override;
  void GotoXY(int32_t X, int32_t Y, int32_t Limits) override;
  void MoveToLineAndCenter(int32_t Line, int32_t Limits) override;
  void PasteFromClipboard() override;
  void Redo() override;
  void SelectAll() override;
  void SetFocus() override {}
  void Undo() override;
  void UpdateSettings(bool ABlockDelete, const TGCodeEditorSettings& ASettings) override;
  int32_t GetActGCodeLine() const override { return FActGCodeLine; }
  bool GetCanCopyToClipboard() const override { return FSelStart != FSelEnd; }
  bool GetCanCutToClipboard() const override { return FSelStart != FSelEnd; }
  bool GetCanPasteFromClipboard() const override;
  bool GetCanRedo() const override { return !FRedo.empty(); }
  bool GetCanUndo() const override { return !FUndo.empty(); }
  int32_t GetCaretX() const override { return FCaretX; }
  int32_t GetCaretY() const override { return FCaretY; }
  bool GetEnabled() const override { return FEnabled; }
  TGCodeLinePoints GetGCodeLinePoints() const override { return FGCodeLinePoints; }
  bool GetIsEmpty() const override { return LineCount() < 2 && FText.isEmpty(); }
  bool GetModified() const override { return FModified; }
  int32_t GetSelLength() const override { return static_cast<int32_t>(FSelEnd - FSelStart); }
  QString GetText() const override { return FText; }
  void SetActGCodeLine(int32_t Value) override;
  void SetCaretX(int32_t Value) override;
  void SetCaretY(int32_t Value) override;
  void SetEnabled(bool Value) override { FEnabled = Value; }
  void SetGCodeLinePoints(const TGCodeLinePoints& Value) override;
  void SetModified(bool Value) override { FModified = Value; }
  void SetSelLength(int32_t Value) override;
  void SetText(const QString& Value) override;

 private:
  struct TSnapshot {
    QString Text;
    int32_t CaretX, CaretY;
  };
  void IndexLines();
  // Text offset of the caret; a caret past the line end stands at the line end.
  qsizetype CaretOffset() const;
  void MoveCaretToOffset(qsizetype Offset);
  // Replaces the selection (or inserts at the caret) as one undoable step.
  void ReplaceSelection(const QString& Text);
  void PushUndo();
  // Undo and redo: the newest snapshot of From becomes the text, the text before it goes onto To.
  void StepHistory(std::vector<TSnapshot>& From, std::vector<TSnapshot>& To);

  QString FText;
  std::vector<qsizetype> FLineStarts{0};
  int32_t FCaretX = 1, FCaretY = 1;
  qsizetype FSelStart = 0, FSelEnd = 0;  // text offsets; equal when nothing is selected
  std::vector<TSnapshot> FUndo, FRedo;
  bool FModified = false;
  bool FEnabled = true;
  int32_t FTopLine = 1;
  int32_t FLinesInWindow = 40;
  int32_t FActGCodeLine = -1;
  TGCodeLinePoints FGCodeLinePoints;
  int32_t FLineMarksUpdates = 0;
  TGCodeEditorSettings FSettings;
  bool FBlockDelete = false;
};
