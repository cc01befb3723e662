// The G-code editor control: the one text editor in which the program shows and edits G-code (program editor, MDI
// commands, macro viewer, settings previews, tool-change macro). It adds to the text editor the G-code highlighter,
// the completion popup (Ctrl+Space, or shortly after a "."), code templates (Ctrl+J), the current-block and
// start/resume-point marks in the gutter, and the colours and font of the program settings.
//
// The control knows nothing of the machine: its owners set the marked lines, enable it (disabled while a job runs),
// choose the colours and load the texts. Main thread only.
#pragma once

#include <QTimer>

#include <Qsci/qsciscintilla.h>

#include <memory>

#include "vxGCodeEditorTypes.h"
#include "vxGCodeTemplates.h"
#include "vxIGCodeEditor.h"
#include "vxSysUtils.h"

class TGCodeCompletionPopup;
class TProgramSettings;
class TSynHighlighterCNC;

class TGCodeEditor : public QsciScintilla, public IGCodeEditor {
  Q_OBJECT

 public:
  // Marker numbers of the line marks; the start/resume point is drawn over the current block.
  static constexpr int CurrentBlockMarker = 0;
  static constexpr int StartResumePointMarker = 1;
  // Margins from the left: the marks, the line numbers, the gutter's border line.
  static constexpr int MarksMargin = 0;
  static constexpr int LineNumbersMargin = 1;
  static constexpr int BorderMargin = 2;
  // Delay between a typed "." and the popup opening by itself.
  static constexpr int CompletionTriggerDelayMs = 500;

  explicit TGCodeEditor(QWidget* Parent = nullptr);
  ~TGCodeEditor() override;

  // Installs the templates of FileName, replacing those loaded before; false (and no templates) when the file is
  // missing or unreadable.
  bool LoadAutoCompleteDictionary(const QString& FileName);
  bool HasAutoCompleteDictionary() const { return FTemplates != nullptr; }
  // Replaces the name before the caret by its template; false when no template has that name.
  bool ExpandTemplate();
  // Opens the completion popup for the text before the caret; false when there is nothing to offer.
  bool ShowCompletion();

  TSynHighlighterCNC* Highlighter() const { return FHighlighter; }
  TGCodeCompletionPopup* CompletionPopup() const { return FCompletion; }
  // Whether each mark has its icon (an icon missing from the repository is never drawn).
  bool HasCurrentBlockIcon() const { return FActGCodeLineImageIndex != -1; }
  bool HasStartResumePointIcon() const { return FStartResumePointImageIndex != -1; }
  TColor ActiveLineIconColor() const { return FActiveLineIconColor; }
  TColor StartResumePointIconColor() const { return FStartResumePointIconColor; }
  // The background the last UpdateSettings applied (edit or run colour, by the enabled state at that time).
  QColor AppliedBackground() const { return FAppliedBackground; }

  // Called after every assignment of the whole text, with the editor as sender.
  TNotifyEvent OnSetText;

  // ---- IGCodeEditor ----
  void CopyToClipboard() override;
  void CutToClipboard() override;
  void GotoXY(int32_t X, int32_t Y, int32_t Limits) override;
  void MoveToLineAndCenter(int32_t Line, int32_t Limits) override;
  void PasteFromClipboard() override;
  void Redo() override;
  void SelectAll() override;
  void SetFocus() override;
  void Undo() override;
  void UpdateSettings(bool ABlockDelete, const TGCodeEditorSettings& ASettings) override;
  int32_t GetActGCodeLine() const override { return FActGCodeLine; }
  bool GetCanCopyToClipboard() const override;
  bool GetCanCutToClipboard() const override;
  bool GetCanPasteFromClipboard() const override;
  bool GetCanRedo() const override;
  bool GetCanUndo() const override;
  int32_t GetCaretX() const override;
  int32_t GetCaretY() const override;
  bool GetEnabled() const override;
  TGCodeLinePoints GetGCodeLinePoints() const override { return FGCodeLinePoints; }
  bool GetIsEmpty() const override;
  bool GetModified() const override;
  int32_t GetSelLength() const override;
  QString GetText() const override;
  std::shared_ptr<const QByteArray> GetTextUtf8() const override;
  void SetActGCodeLine(int32_t Value) override;
  void SetCaretX(int32_t Value) override;
  void SetCaretY(int32_t Value) override;
  void SetEnabled(bool Value) override;
  void SetGCodeLinePoints(const TGCodeLinePoints& Value) override;
  void SetModified(bool Value) override;
  void SetSelLength(int32_t Value) override;
  void SetText(const QString& Value) override;
  void SetTextInPieces(const TTextPieces& Text) override;
  void AppendLine(const QString& Text) override;

  // First line of the window (1-based) and the number of whole lines it shows.
  int32_t TopLine() const;
  void SetTopLine(int32_t Line);
  int32_t LinesInWindow() const;

 signals:
  // The marks were drawn anew (the marked line or lines changed, or the text's lines moved under them).
  void LineMarksUpdated();

 protected:
  void keyPressEvent(QKeyEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void focusOutEvent(QFocusEvent* Event) override;

 private:
  void EndKey(bool Extend);
  void PlaceLineMarks();
  void RenderMarkIcons();
  void UpdateLineNumbersWidth();
  void HideCompletion();
  void PickCompletion();
  // Text of the current input and its start (a document position), or false when the caret left it.
  bool CompletionInput(QString& Input) const;
  long CaretPosition() const;
  void SetCaret(long Line0, int32_t Column1);

  int32_t FActGCodeLine = -1;
  int32_t FActGCodeLineImageIndex = -1;
  TColor FActiveLineIconColor = 0;
  QColor FAppliedBackground;
  std::unique_ptr<TGCodeTemplates> FTemplates;
  TGCodeCompletionPopup* FCompletion = nullptr;
  TGCodeLinePoints FGCodeLinePoints;
  TColor FStartResumePointIconColor = 0;
  int32_t FStartResumePointImageIndex = -1;

  TSynHighlighterCNC* FHighlighter = nullptr;
  QString FCurrentBlockSvg;
  QString FStartResumePointSvg;
  int FIconSize = 0;
  bool FModifiedForced = false;  // the modified flag set by the owner on top of the document's own
  // The text handed out by GetTextUtf8 while someone holds it; forgotten at every change.
  mutable std::weak_ptr<const QByteArray> FTextUtf8;
  bool FInSetText = false;     // SetText replaces the text: its parts are not told as changes
  long FCompletionStart = -1;  // document position where the popup's current input begins; -1: popup closed
  QTimer FCompletionTimer;
};

// The editor settings record filled from the program settings' "Editor..." fields.
TGCodeEditorSettings GCodeEditorSettingsOf(const TProgramSettings& Settings);
// Applies the program settings' editor font, tab size and colours, and its block delete, to an editor.
void ApplyGCodeEditorSettings(IGCodeEditor& Editor, const TProgramSettings& Settings);
// Where the owners find the templates: "autocomplete.dic" in the user data folder.
QString GCodeEditorDictionaryFileName(const QString& UserDataPath);
