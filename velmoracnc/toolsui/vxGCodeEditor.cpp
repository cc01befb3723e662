#include "vxGCodeEditor.h"

#include "vxEditorShortcuts.h"
#include "vxGCodeCompletionPopup.h"
#include "vxGCodeEditorIcons.h"
#include "vxProgramSettings.h"
#include "vxQtColor.h"
#include "vxSynHighlighterCNC.h"

#include <QByteArray>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QStringEncoder>
#include <QStringView>

#include <algorithm>

namespace {

using B = QsciScintillaBase;

// A text from which on SetTextInPieces takes the room for the whole text at once.
constexpr qsizetype LargeText = qsizetype{1} << 20;

// How far back from the caret the popup and the templates look for the word being typed: longer than any name they
// know, and short enough that a megabyte line costs nothing per key.
constexpr long WordLookBackChars = 256;

QFont CourierNew(int PixelSize) {
  QFont font(QStringLiteral("Courier New"));
  font.setStyleHint(QFont::TypeWriter);
  font.setPixelSize(PixelSize);
  return font;
}

int DecimalDigits(long Value) {
  int digits = 1;
  while (Value >= 10) {
    Value /= 10;
    ++digits;
  }
  return digits;
}

}  // namespace

TGCodeEditor::TGCodeEditor(QWidget* Parent) : QsciScintilla(Parent) {
  setUtf8(true);
  // The keys of the shortcuts list, so that the list shown is the one in force.
  BindEditorShortcuts(*this);
  setFrameShape(QFrame::NoFrame);
  // Reached by clicking, not by the Tab key of its window.
  setFocusPolicy(Qt::ClickFocus);

  FCurrentBlockSvg = GCodeEditorSVGImageText(QStringLiteral("editor-current-block"));
  FStartResumePointSvg = GCodeEditorSVGImageText(QStringLiteral("editor-start-resume-point"));
  if (!RenderFixedColorIcon(FCurrentBlockSvg, 16, Qt::black).isNull()) FActGCodeLineImageIndex = 0;
  if (!RenderFixedColorIcon(FStartResumePointSvg, 16, Qt::black).isNull()) FStartResumePointImageIndex = 1;

  FHighlighter = new TSynHighlighterCNC(this);
  setLexer(FHighlighter);

  // Gutter: the marks, the line numbers (six digits at least) and a border line.
  setMarginType(MarksMargin, SymbolMargin);
  setMarginMarkerMask(MarksMargin, (1 << CurrentBlockMarker) | (1 << StartResumePointMarker));
  setMarginType(LineNumbersMargin, NumberMargin);
  setMarginLineNumbers(LineNumbersMargin, true);
  setMarginMarkerMask(LineNumbersMargin, 0);
  setMarginType(BorderMargin, SymbolMarginColor);
  setMarginMarkerMask(BorderMargin, 0);
  setMarginWidth(BorderMargin, 1);
  setMarginsFont(CourierNew(11));
  setMarginsForegroundColor(Qt::black);
  setMarginBackgroundColor(BorderMargin, Qt::black);

  // Editing: auto indent, spaces for tabs (width 4), backspace unindents, the caret may stand past the line end.
  setAutoIndent(true);
  setIndentationsUseTabs(false);
  setTabWidth(4);
  setTabIndents(true);
  setBackspaceUnindents(true);
  SendScintilla(B::SCI_SETVIRTUALSPACEOPTIONS, static_cast<unsigned long>(B::SCVS_USERACCESSIBLE));

  RenderMarkIcons();
  UpdateLineNumbersWidth();

  FCompletion = new TGCodeCompletionPopup(this);
  connect(FCompletion, &TGCodeCompletionPopup::ItemPicked, this, &TGCodeEditor::PickCompletion);
  FCompletionTimer.setSingleShot(true);
  FCompletionTimer.setInterval(CompletionTriggerDelayMs);
  connect(&FCompletionTimer, &QTimer::timeout, this, [this] { ShowCompletion(); });

  // Every change of the text reaches the owner; SetText tells it once, after the whole text was replaced.
  connect(this, &QsciScintilla::textChanged, this, [this] {
    FTextUtf8.reset();
    if (!FInSetText && OnChange) OnChange(this);
  });
  // Marks stand on line numbers: when lines come or go, they are drawn again on the same numbers (without a marked
  // line there are none).
  connect(this, &QsciScintilla::linesChanged, this, [this] {
    UpdateLineNumbersWidth();
    if (FActGCodeLine >= 1) PlaceLineMarks();
  });
}

TGCodeEditor::~TGCodeEditor() = default;

// ---- settings -------------------------------------------------------------------------------------------------------

void TGCodeEditor::UpdateSettings(bool ABlockDelete, const TGCodeEditorSettings& S) {
  if (!FHighlighter) return;
  const bool enabled = !testAttribute(Qt::WA_ForceDisabled);
  const QColor background = TColorToQColor(enabled ? S.BackgroundInEditColor : S.BackgroundInRunColor);
  FAppliedBackground = background;
  FHighlighter->setDefaultPaper(background);
  for (int style = 0; style < gcsCount; ++style) FHighlighter->setPaper(background, style);
  SendScintilla(B::SCI_STYLESETBACK, static_cast<unsigned long>(B::STYLE_DEFAULT), background);
  setMarginsBackgroundColor(background);

  FActiveLineIconColor = static_cast<TColor>(S.ActiveLineIconColor);
  FStartResumePointIconColor = static_cast<TColor>(S.StartResumePointIconColor);

  const QColor identifier = TColorToQColor(S.IdentifierColor);
  setMarginsForegroundColor(identifier);
  QFont gutterFont(S.FontName);
  gutterFont.setStyleHint(QFont::TypeWriter);
  if (S.FontSize > 0) gutterFont.setPointSize(S.FontSize);
  setMarginsFont(gutterFont);
  setMarginBackgroundColor(BorderMargin, identifier);
  SendScintilla(B::SCI_SETMARGINLEFT, 0UL, 6L);

  FHighlighter->SetFontNameAndSize(S.FontName, S.FontSize);
  if (S.TabSize > 0) setTabWidth(S.TabSize);

  FHighlighter->SetBlockDelete(ABlockDelete);

  const std::pair<TGCodeStyle, uint32_t> foregrounds[] = {{gcsBlockDelete, S.BlockDeleteColor},
                                                          {gcsComment, S.CommentColor},
                                                          {gcsGCode, S.GCodeColor},
                                                          {gcsIdentifier, S.IdentifierColor},
                                                          {gcsKey, S.KeywordColor},
                                                          {gcsMCode, S.MCodeColor},
                                                          {gcsNOPCode, S.NOPColor},
                                                          {gcsNumber, S.NumberColor},
                                                          {gcsString, S.StringColor},
                                                          {gcsSymbol, S.SymbolColor},
                                                          {gcsVariable, S.VariableColor}};
  for (const auto& [style, color] : foregrounds) FHighlighter->setColor(TColorToQColor(color), style);

  RenderMarkIcons();
  UpdateLineNumbersWidth();
  viewport()->update();
}

bool TGCodeEditor::LoadAutoCompleteDictionary(const QString& FileName) {
  FTemplates.reset();
  auto templates = std::make_unique<TGCodeTemplates>();
  if (!templates->LoadFromFile(FileName)) return false;
  FTemplates = std::move(templates);
  return true;
}

// ---- line marks -----------------------------------------------------------------------------------------------------

void TGCodeEditor::SetActGCodeLine(int32_t Value) {
  if (FActGCodeLine == Value) return;
  FActGCodeLine = Value;
  PlaceLineMarks();
}

void TGCodeEditor::SetGCodeLinePoints(const TGCodeLinePoints& Value) {
  if (IsEqualIntegerArray(Value, FGCodeLinePoints)) return;
  FGCodeLinePoints = Value;
  PlaceLineMarks();
}

// No line marked (ActGCodeLine below 1) shows no mark of either kind.
void TGCodeEditor::PlaceLineMarks() {
  markerDeleteAll(CurrentBlockMarker);
  markerDeleteAll(StartResumePointMarker);
  if (FActGCodeLine >= 1) {
    const int32_t count = lines();
    if (HasCurrentBlockIcon() && FActGCodeLine <= count) markerAdd(FActGCodeLine - 1, CurrentBlockMarker);
    if (HasStartResumePointIcon())
      for (int32_t line : FGCodeLinePoints)
        if (line >= 1 && line <= count) markerAdd(line - 1, StartResumePointMarker);
  }
  emit LineMarksUpdated();
}

// Icons of a square of the line height less 2 pixels, each in its single colour.
void TGCodeEditor::RenderMarkIcons() {
  const int lineHeight = static_cast<int>(SendScintilla(B::SCI_TEXTHEIGHT, 0UL));
  FIconSize = std::max(lineHeight - 2, 4);
  if (HasCurrentBlockIcon())
    markerDefine(RenderFixedColorIcon(FCurrentBlockSvg, FIconSize, TColorToQColor(FActiveLineIconColor)),
                 CurrentBlockMarker);
  if (HasStartResumePointIcon())
    markerDefine(RenderFixedColorIcon(FStartResumePointSvg, FIconSize, TColorToQColor(FStartResumePointIconColor)),
                 StartResumePointMarker);
  setMarginWidth(MarksMargin, FIconSize + 6);
}

void TGCodeEditor::UpdateLineNumbersWidth() {
  const int digits = std::max(6, DecimalDigits(lines()));
  setMarginWidth(LineNumbersMargin, QString(digits + 1, QLatin1Char('9')));
}

// ---- caret, view and selection ---------------------------------------------------------------------------------------

long TGCodeEditor::CaretPosition() const { return SendScintilla(B::SCI_GETCURRENTPOS); }

int32_t TGCodeEditor::GetCaretY() const {
  return static_cast<int32_t>(SendScintilla(B::SCI_LINEFROMPOSITION, static_cast<unsigned long>(CaretPosition()))) + 1;
}

int32_t TGCodeEditor::GetCaretX() const {
  const long pos = CaretPosition();
  const long line = SendScintilla(B::SCI_LINEFROMPOSITION, static_cast<unsigned long>(pos));
  const long start = SendScintilla(B::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
  const long chars = SendScintilla(B::SCI_COUNTCHARACTERS, static_cast<unsigned long>(start), pos);
  const long main = SendScintilla(B::SCI_GETMAINSELECTION);
  const long virtualSpace = SendScintilla(B::SCI_GETSELECTIONNCARETVIRTUALSPACE, static_cast<unsigned long>(main));
  return static_cast<int32_t>(chars + virtualSpace + 1);
}

// Caret to a column of a line; a column past the line end puts the caret in the space after it.
void TGCodeEditor::SetCaret(long Line0, int32_t Column1) {
  const long start = SendScintilla(B::SCI_POSITIONFROMLINE, static_cast<unsigned long>(Line0));
  const long end = SendScintilla(B::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(Line0));
  const long chars = SendScintilla(B::SCI_COUNTCHARACTERS, static_cast<unsigned long>(start), end);
  const long column = std::max<long>(Column1, 1) - 1;
  long pos = end, extra = column - chars;
  if (column <= chars) {
    pos = SendScintilla(B::SCI_POSITIONRELATIVE, static_cast<unsigned long>(start), column);
    extra = 0;
  }
  SendScintilla(B::SCI_SETEMPTYSELECTION, static_cast<unsigned long>(pos));
  if (extra > 0) {
    SendScintilla(B::SCI_SETSELECTIONNCARETVIRTUALSPACE, 0UL, extra);
    SendScintilla(B::SCI_SETSELECTIONNANCHORVIRTUALSPACE, 0UL, extra);
  }
  SendScintilla(B::SCI_SCROLLCARET);
}

void TGCodeEditor::SetCaretX(int32_t Value) { SetCaret(GetCaretY() - 1, Value); }

void TGCodeEditor::SetCaretY(int32_t Value) {
  const int32_t line = std::clamp<int32_t>(Value, 1, std::max(lines(), 1));
  SetCaret(line - 1, GetCaretX());
}

int32_t TGCodeEditor::TopLine() const { return static_cast<int32_t>(SendScintilla(B::SCI_GETFIRSTVISIBLELINE)) + 1; }

void TGCodeEditor::SetTopLine(int32_t Line) {
  SendScintilla(B::SCI_SETFIRSTVISIBLELINE, static_cast<unsigned long>(std::max(Line, 1) - 1));
}

int32_t TGCodeEditor::LinesInWindow() const { return static_cast<int32_t>(SendScintilla(B::SCI_LINESONSCREEN)); }

void TGCodeEditor::MoveToLineAndCenter(int32_t Line, int32_t Limits) {
  if (Line <= 0) return;
  const int32_t top = TopLine();
  const int32_t newTop = GCodeEditorCenteredTopLine(Line, Limits, top, LinesInWindow());
  if (newTop != top) SetTopLine(newTop);
  SetCaretY(Line);
}

void TGCodeEditor::GotoXY(int32_t X, int32_t Y, int32_t Limits) {
  MoveToLineAndCenter(Y, Limits);
  SetCaretX(X);
}

int32_t TGCodeEditor::GetSelLength() const {
  const long start = SendScintilla(B::SCI_GETSELECTIONSTART);
  const long end = SendScintilla(B::SCI_GETSELECTIONEND);
  return static_cast<int32_t>(SendScintilla(B::SCI_COUNTCHARACTERS, static_cast<unsigned long>(start), end));
}

void TGCodeEditor::SetSelLength(int32_t Value) {
  const long start = SendScintilla(B::SCI_GETSELECTIONSTART);
  long end = start;
  if (Value != 0) {
    end = SendScintilla(B::SCI_POSITIONRELATIVE, static_cast<unsigned long>(start), static_cast<long>(Value));
    // Past either end of the text the relative position is 0: the selection then runs to that end.
    if (end == 0 && Value > 0) end = SendScintilla(B::SCI_GETLENGTH);
  }
  SendScintilla(B::SCI_SETSEL, static_cast<unsigned long>(start), end);
}

// ---- clipboard, undo, state ------------------------------------------------------------------------------------------

void TGCodeEditor::CopyToClipboard() { copy(); }
void TGCodeEditor::CutToClipboard() { cut(); }
void TGCodeEditor::PasteFromClipboard() { paste(); }
void TGCodeEditor::Redo() { redo(); }
void TGCodeEditor::Undo() { undo(); }
void TGCodeEditor::SelectAll() { selectAll(true); }
void TGCodeEditor::SetFocus() { setFocus(); }

bool TGCodeEditor::GetCanCopyToClipboard() const { return hasSelectedText(); }
bool TGCodeEditor::GetCanCutToClipboard() const { return !isReadOnly() && hasSelectedText(); }
bool TGCodeEditor::GetCanPasteFromClipboard() const { return SendScintilla(B::SCI_CANPASTE) != 0; }
bool TGCodeEditor::GetCanRedo() const { return isRedoAvailable(); }
bool TGCodeEditor::GetCanUndo() const { return isUndoAvailable(); }

// The editor's own enabled state, whatever its window's.
bool TGCodeEditor::GetEnabled() const { return !testAttribute(Qt::WA_ForceDisabled); }

void TGCodeEditor::SetEnabled(bool Value) {
  if (!Value) HideCompletion();
  setEnabled(Value);
}

bool TGCodeEditor::GetIsEmpty() const { return lines() < 2 && length() == 0; }

bool TGCodeEditor::GetModified() const { return FModifiedForced || isModified(); }

void TGCodeEditor::SetModified(bool Value) {
  FModifiedForced = Value;
  if (!Value) setModified(false);
}

// The whole document by its length: a program read from a file may hold NUL characters, which the control's own
// text() and setText() would take for the end of the text.
QString TGCodeEditor::GetText() const {
  // Read where the control keeps it, without a copy of its bytes first.
  const auto* text = reinterpret_cast<const char*>(static_cast<intptr_t>(SendScintilla(B::SCI_GETCHARACTERPOINTER)));
  return QString::fromUtf8(text, length());
}

std::shared_ptr<const QByteArray> TGCodeEditor::GetTextUtf8() const {
  if (std::shared_ptr<const QByteArray> held = FTextUtf8.lock()) return held;
  const long size = length();
  QByteArray bytes(size + 1, Qt::Uninitialized);
  SendScintilla(B::SCI_GETTEXT, static_cast<unsigned long>(bytes.size()), bytes.data());
  bytes.truncate(size);
  auto text = std::make_shared<const QByteArray>(std::move(bytes));
  FTextUtf8 = text;
  return text;
}

void TGCodeEditor::SetText(const QString& Value) { SetTextInPieces(TTextPieces::Slices(Value)); }

void TGCodeEditor::SetTextInPieces(const TTextPieces& Text) {
  HideCompletion();
  const bool readOnly = isReadOnly();
  const long oldLength = length();
  const long eventMask = SendScintilla(B::SCI_GETMODEVENTMASK);
  setReadOnly(false);
  FInSetText = true;
  FTextUtf8.reset();
  // A program of hundreds of megabytes goes in a piece at a time and without an undo record: its whole UTF-8 form and
  // a copy in the undo history would hold the text twice more while it goes in. Nor is each piece announced: the
  // control's accessibility layer counts the characters up to every change it is told of, and copies every text
  // removed, which made a large program take minutes to go in.
  {
    SendScintilla(B::SCI_SETUNDOCOLLECTION, 0UL);
    SendScintilla(B::SCI_SETMODEVENTMASK, 0UL);
    const auto restore = qScopeGuard([this, readOnly, eventMask] {
      SendScintilla(B::SCI_SETMODEVENTMASK, static_cast<unsigned long>(eventMask));
      SendScintilla(B::SCI_SETUNDOCOLLECTION, 1UL);
      FInSetText = false;
      setReadOnly(readOnly);
    });
    SendScintilla(B::SCI_CLEARALL);
    // Room for a large text at once, and a little to spare: a buffer filled to its last byte grows by a sixth when
    // the last piece comes, with the old one and the new one held together for the copy. A small text grows as it
    // comes, without room taken ahead in every editor.
    if (Text.SizeHint > LargeText)
      SendScintilla(B::SCI_ALLOCATE, static_cast<unsigned long>(Text.SizeHint + Text.SizeHint / 64 + 1));
    QStringEncoder utf8(QStringEncoder::Utf8);  // keeps a surrogate pair that two pieces split
    QByteArray bytes;
    for (QString piece; Text.Next(piece);) {
      bytes.resize(utf8.requiredSpace(piece.size()));
      const char* end = utf8.appendToBuffer(bytes.data(), piece);
      SendScintilla(B::SCI_APPENDTEXT, static_cast<unsigned long>(end - bytes.constData()), bytes.constData());
    }
  }
  SendScintilla(B::SCI_SETEMPTYSELECTION, 0UL);
  // A new text starts a new history: nothing to undo and not modified.
  SendScintilla(B::SCI_EMPTYUNDOBUFFER);
  setModified(false);
  FModifiedForced = false;
  // What the control's line-count signal does, which the unannounced pieces did not raise.
  UpdateLineNumbersWidth();
  if (FActGCodeLine >= 1) PlaceLineMarks();
  if ((oldLength > 0 || length() > 0) && OnChange) OnChange(this);
  if (OnSetText) OnSetText(this);
}

void TGCodeEditor::AppendLine(const QString& Text) {
  HideCompletion();
  const long size = length();
  const char last =
      size > 0 ? static_cast<char>(SendScintilla(B::SCI_GETCHARAT, static_cast<unsigned long>(size - 1))) : '\n';
  const QByteArray line = (last == '\n' || last == '\r' ? QByteArray() : QByteArrayLiteral("\n")) + Text.toUtf8();
  if (line.isEmpty()) return;
  const bool readOnly = isReadOnly();
  const long eventMask = SendScintilla(B::SCI_GETMODEVENTMASK);
  setReadOnly(false);
  // An edit (it can be undone), not announced to the control's own listeners: its accessibility layer would count
  // every character of a large program up to the new line. What they do for a change is done below.
  SendScintilla(B::SCI_SETMODEVENTMASK, 0UL);
  SendScintilla(B::SCI_APPENDTEXT, static_cast<unsigned long>(line.size()), line.constData());
  SendScintilla(B::SCI_SETMODEVENTMASK, static_cast<unsigned long>(eventMask));
  setReadOnly(readOnly);
  FTextUtf8.reset();
  UpdateLineNumbersWidth();
  if (FActGCodeLine >= 1) PlaceLineMarks();
  if (OnChange) OnChange(this);
}

// ---- keys, completion and templates ----------------------------------------------------------------------------------

void TGCodeEditor::keyPressEvent(QKeyEvent* Event) {
  FCompletionTimer.stop();
  const int key = Event->key();
  const Qt::KeyboardModifiers mods = Event->modifiers() & ~Qt::KeypadModifier;
  if (FCompletion->isVisible()) {
    if (mods == Qt::NoModifier && FCompletion->Navigate(key)) return;
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab) {
      PickCompletion();
      return;
    }
    if (key == Qt::Key_Escape) {
      HideCompletion();
      return;
    }
    // A character that ends a word completes it, and is then typed.
    if (Event->text().size() == 1 && QStringLiteral("()[]").contains(Event->text())) PickCompletion();
  }
  if (key == Qt::Key_End && (mods == Qt::NoModifier || mods == Qt::ShiftModifier)) {
    EndKey(mods == Qt::ShiftModifier);
    return;
  }
  if (key == Qt::Key_Space && mods == Qt::ControlModifier) {
    ShowCompletion();
    return;
  }
  if (key == Qt::Key_J && mods == Qt::ControlModifier && FTemplates) {
    ExpandTemplate();
    return;
  }
  QsciScintilla::keyPressEvent(Event);
  if (FCompletion->isVisible()) {
    QString input;
    if (!CompletionInput(input) || FCompletion->Filter(input) == 0) HideCompletion();
  }
  if (Event->text() == QLatin1String(".")) FCompletionTimer.start();
}

// End goes first to the end of the line's text without its trailing blanks, and from there to the line end.
void TGCodeEditor::EndKey(bool Extend) {
  const long caret = CaretPosition();
  const long line = SendScintilla(B::SCI_LINEFROMPOSITION, static_cast<unsigned long>(caret));
  const long start = SendScintilla(B::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
  const long end = SendScintilla(B::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line));
  long textEnd = end;
  while (textEnd > start) {
    const long c = SendScintilla(B::SCI_GETCHARAT, static_cast<unsigned long>(textEnd - 1));
    if (c != ' ' && c != '\t') break;
    --textEnd;
  }
  const long target = caret == textEnd ? end : textEnd;
  if (Extend) {
    SendScintilla(B::SCI_SETCURRENTPOS, static_cast<unsigned long>(target));
  } else {
    SendScintilla(B::SCI_SETEMPTYSELECTION, static_cast<unsigned long>(target));
  }
  SendScintilla(B::SCI_SCROLLCARET);
}

void TGCodeEditor::mousePressEvent(QMouseEvent* Event) {
  HideCompletion();
  // The right button moves the caret too, unless it clicks into the selection.
  if (Event->button() == Qt::RightButton) {
    const QPoint p = Event->position().toPoint();
    const long pos =
        SendScintilla(B::SCI_POSITIONFROMPOINT, static_cast<unsigned long>(p.x()), static_cast<long>(p.y()));
    const long selStart = SendScintilla(B::SCI_GETSELECTIONSTART);
    const long selEnd = SendScintilla(B::SCI_GETSELECTIONEND);
    if (pos >= 0 && (selStart == selEnd || pos < selStart || pos > selEnd))
      SendScintilla(B::SCI_GOTOPOS, static_cast<unsigned long>(pos));
  }
  QsciScintilla::mousePressEvent(Event);
}

void TGCodeEditor::focusOutEvent(QFocusEvent* Event) {
  HideCompletion();
  QsciScintilla::focusOutEvent(Event);
}

bool TGCodeEditor::ShowCompletion() {
  if (!isEnabled() || isReadOnly()) return false;
  const long caret = CaretPosition();
  const long line = SendScintilla(B::SCI_LINEFROMPOSITION, static_cast<unsigned long>(caret));
  long from = SendScintilla(B::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
  if (SendScintilla(B::SCI_COUNTCHARACTERS, static_cast<unsigned long>(from), caret) > WordLookBackChars)
    from = SendScintilla(B::SCI_POSITIONRELATIVE, static_cast<unsigned long>(caret), -WordLookBackChars);
  const QString input = GCodeCompletionCurrentInput(text(static_cast<int>(from), static_cast<int>(caret)));
  const TGCodeCompletionChoice choice = GCodeCompletionExecute(input);
  if (choice.Items.empty()) {
    HideCompletion();
    return false;
  }
  FCompletion->SetChoice(choice);
  if (FCompletion->Filter(choice.CurrentInput) == 0) {
    HideCompletion();
    return false;
  }
  FCompletionStart = SendScintilla(B::SCI_POSITIONRELATIVE, static_cast<unsigned long>(caret),
                                   -static_cast<long>(choice.CurrentInput.toUcs4().size()));
  const int x = static_cast<int>(SendScintilla(B::SCI_POINTXFROMPOSITION, 0UL, FCompletionStart));
  const int y = static_cast<int>(SendScintilla(B::SCI_POINTYFROMPOSITION, 0UL, FCompletionStart));
  const int lineHeight = static_cast<int>(SendScintilla(B::SCI_TEXTHEIGHT, static_cast<unsigned long>(line)));
  FCompletion->ShowAt(viewport()->mapToGlobal(QPoint(x, y + lineHeight)), viewport()->mapToGlobal(QPoint(x, y)).y());
  return true;
}

bool TGCodeEditor::CompletionInput(QString& Input) const {
  const long caret = CaretPosition();
  if (FCompletionStart < 0 || caret < FCompletionStart) return false;
  if (SendScintilla(B::SCI_LINEFROMPOSITION, static_cast<unsigned long>(caret)) !=
      SendScintilla(B::SCI_LINEFROMPOSITION, static_cast<unsigned long>(FCompletionStart)))
    return false;
  Input = text(static_cast<int>(FCompletionStart), static_cast<int>(caret));
  return true;
}

void TGCodeEditor::PickCompletion() {
  const TGCodeCompletionItem* item = FCompletion->isVisible() ? FCompletion->SelectedItem() : nullptr;
  QString input;
  if (item && CompletionInput(input)) {
    const QString insert = item->Insert;
    SendScintilla(B::SCI_SETSEL, static_cast<unsigned long>(FCompletionStart), CaretPosition());
    replaceSelectedText(insert);
  }
  HideCompletion();
}

void TGCodeEditor::HideCompletion() {
  FCompletionTimer.stop();
  FCompletionStart = -1;
  if (FCompletion) FCompletion->hide();
}

bool TGCodeEditor::ExpandTemplate() {
  if (!FTemplates || isReadOnly()) return false;
  const long caret = CaretPosition();
  const long line = SendScintilla(B::SCI_LINEFROMPOSITION, static_cast<unsigned long>(caret));
  const long lineStart = SendScintilla(B::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
  long from = lineStart;
  if (SendScintilla(B::SCI_COUNTCHARACTERS, static_cast<unsigned long>(from), caret) > WordLookBackChars)
    from = SendScintilla(B::SCI_POSITIONRELATIVE, static_cast<unsigned long>(caret), -WordLookBackChars);
  const QString before = text(static_cast<int>(from), static_cast<int>(caret));
  qsizetype nameStart = before.size();
  while (nameStart > 0 && (before.at(nameStart - 1).isLetterOrNumber() || before.at(nameStart - 1) == QLatin1Char('_')))
    --nameStart;
  const QString name = before.mid(nameStart);
  const TGCodeTemplate* found = name.isEmpty() ? nullptr : FTemplates->Find(name);
  if (!found) return false;

  QString indent;
  if (from == lineStart)
    for (QChar c : before) {
      if (c != QLatin1Char(' ') && c != QLatin1Char('\t')) break;
      indent += c;
    }
  TGCodeTemplateExpansion expansion = TGCodeTemplates::Expand(*found, indent);
  const QString eol = eolMode() == EolWindows ? QStringLiteral("\r\n")
                      : eolMode() == EolMac   ? QStringLiteral("\r")
                                              : QStringLiteral("\n");
  const QString head = expansion.Text.left(expansion.CaretOffset).replace(QLatin1Char('\n'), eol);
  const QString text = head + expansion.Text.mid(expansion.CaretOffset).replace(QLatin1Char('\n'), eol);
  const long start = SendScintilla(B::SCI_POSITIONRELATIVE, static_cast<unsigned long>(caret),
                                   -static_cast<long>(name.toUcs4().size()));
  SendScintilla(B::SCI_SETSEL, static_cast<unsigned long>(start), caret);
  replaceSelectedText(text);
  const long target = SendScintilla(B::SCI_POSITIONRELATIVE, static_cast<unsigned long>(start),
                                    static_cast<long>(head.toUcs4().size()));
  SendScintilla(B::SCI_GOTOPOS, static_cast<unsigned long>(target));
  return true;
}

// ---- module routines --------------------------------------------------------------------------------------------------

TGCodeEditorSettings GCodeEditorSettingsOf(const TProgramSettings& P) {
  TGCodeEditorSettings s;
  s.FontName = P.EditorFontName;
  s.FontSize = P.EditorFontSize;
  s.TabSize = P.EditorTabSize;
  s.BackgroundInEditColor = P.EditorBackgroundInEditColor;
  s.BackgroundInRunColor = P.EditorBackgroundInRunColor;
  s.BlockDeleteColor = P.EditorBlockDeleteColor;
  s.CommentColor = P.EditorCommentColor;
  s.IdentifierColor = P.EditorIdentifierColor;
  s.KeywordColor = P.EditorKeywordColor;
  s.GCodeColor = P.EditorGCodeColor;
  s.MCodeColor = P.EditorMCodeColor;
  s.NOPColor = P.EditorNOPColor;
  s.NumberColor = P.EditorNumberColor;
  s.StringColor = P.EditorStringColor;
  s.SymbolColor = P.EditorSymbolColor;
  s.VariableColor = P.EditorVariableColor;
  s.ActiveLineRunColor = P.EditorActiveLineRunColor;
  s.ActiveLineEditColor = P.EditorActiveLineEditColor;
  s.ActiveLineIconColor = P.EditorActiveLineIconColor;
  s.StartResumePointIconColor = P.EditorStartResumePointIconColor;
  return s;
}

void ApplyGCodeEditorSettings(IGCodeEditor& Editor, const TProgramSettings& Settings) {
  Editor.UpdateSettings(Settings.BlockDelete, GCodeEditorSettingsOf(Settings));
}

QString GCodeEditorDictionaryFileName(const QString& UserDataPath) {
  return PathWithDelimiter(UserDataPath) + QStringLiteral("autocomplete.dic");
}
