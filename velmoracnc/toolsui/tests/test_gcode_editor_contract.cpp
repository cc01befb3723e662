// What every G-code editor does through its interface, checked alike on the editor control and on the plain-text
// editor that stands in for it where no window exists.
#include "ToolsUiTestSupport.h"
#include "vxGCodeEditor.h"
#include "vxPlainGCodeEditor.h"

#include <gtest/gtest.h>

namespace {

QString NumberedLines(int Count) {
  QStringList lines;
  for (int i = 1; i <= Count; ++i) lines << QStringLiteral("G1 X%1").arg(i);
  return lines.join('\n');
}

// The whole literal, NUL characters included.
template <size_t N>
QString Utf16(const char16_t (&Text)[N]) {
  return QString::fromUtf16(Text, N - 1);
}

struct TSetTextWatcher {
  std::function<void(void*)> Fn;
  void Call(void* Sender) { Fn(Sender); }
};

struct ControlEditor {
  TGCodeEditor E;
  TSetTextWatcher Watcher;
  int MarkUpdates = 0;
  ControlEditor() {
    QObject::connect(&E, &TGCodeEditor::LineMarksUpdated, [this] { ++MarkUpdates; });
  }
  void WatchSetText(std::function<void(void*)> Fn) {
    Watcher.Fn = std::move(Fn);
    E.OnSetText = TNotifyEvent(&Watcher, &TSetTextWatcher::Call);
  }
  IGCodeEditor& I() { return E; }
  // Shows the editor with a window of Lines whole lines starting at Top.
  bool SetWindow(int Top, int Lines) {
    E.show();
    const int lineHeight = static_cast<int>(E.SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, 0UL));
    int height = Lines * lineHeight + 30;
    for (int i = 0; i < 100 && E.LinesInWindow() != Lines; ++i) {
      height += E.LinesInWindow() < Lines ? 1 : -1;
      E.resize(400, height);
      QApplication::processEvents();
    }
    E.SetTopLine(Top);
    return E.LinesInWindow() == Lines && E.TopLine() == Top;
  }
  int Top() const { return E.TopLine(); }
};

struct PlainEditor {
  TPlainGCodeEditor E;
  int MarkUpdates() const { return E.LineMarksUpdates(); }
  void WatchSetText(std::function<void(void*)> Fn) {
    E.OnSetText = [Fn](IGCodeEditor* Sender) { Fn(Sender); };
  }
  IGCodeEditor& I() { return E; }
  bool SetWindow(int Top, int Lines) {
    E.SetLinesInWindow(Lines);
    E.SetTopLine(Top);
    return true;
  }
  int Top() const { return E.TopLine(); }
};

int MarkUpdatesOf(ControlEditor& C) { return C.MarkUpdates; }
int MarkUpdatesOf(PlainEditor& P) { return P.MarkUpdates(); }

template <typename T>
class GCodeEditorContract : public ::testing::Test {
 protected:
  QApplication& App = ToolsUiApp();  // before the editor: a widget needs it
  T Ed;
};

using Editors = ::testing::Types<ControlEditor, PlainEditor>;
TYPED_TEST_SUITE(GCodeEditorContract, Editors);

}  // namespace

TYPED_TEST(GCodeEditorContract, TextAssignmentStartsAFreshHistory) {
  IGCodeEditor& e = this->Ed.I();
  void* sender = nullptr;
  int calls = 0;
  this->Ed.WatchSetText([&](void* Sender) {
    sender = Sender;
    ++calls;
  });
  EXPECT_TRUE(e.GetIsEmpty());
  e.SetText("G0 X1\nG1 Y2");
  EXPECT_EQ(calls, 1);
  EXPECT_NE(sender, nullptr);
  EXPECT_EQ(e.GetText(), "G0 X1\nG1 Y2");
  EXPECT_FALSE(e.GetModified());
  EXPECT_FALSE(e.GetCanUndo());
  EXPECT_EQ(e.GetCaretX(), 1);
  EXPECT_EQ(e.GetCaretY(), 1);

  const std::pair<const char*, bool> empties[] = {{"", true}, {"a", false}, {"\n", false}, {" ", false}};
  for (const auto& [text, empty] : empties) {
    e.SetText(text);
    EXPECT_EQ(e.GetIsEmpty(), empty) << "text: '" << text << "'";
  }
  e.SetModified(true);
  EXPECT_TRUE(e.GetModified());
  e.SetModified(false);
  EXPECT_FALSE(e.GetModified());
  e.SetEnabled(false);
  EXPECT_FALSE(e.GetEnabled());
  e.SetEnabled(true);
  EXPECT_TRUE(e.GetEnabled());
}

TYPED_TEST(GCodeEditorContract, CaretSelectionClipboardAndUndo) {
  IGCodeEditor& e = this->Ed.I();
  e.SetText("G0 X1\nG1 Y2\nM30");
  e.SetCaretY(2);
  e.SetCaretX(4);
  EXPECT_EQ(e.GetCaretY(), 2);
  EXPECT_EQ(e.GetCaretX(), 4);
  e.SetCaretY(99);  // past the last line: the last line
  EXPECT_EQ(e.GetCaretY(), 3);
  EXPECT_EQ(e.GetCaretX(), 4);  // past the end of "M30": the caret stands after it

  e.SetCaretY(2);
  e.SetCaretX(1);
  EXPECT_FALSE(e.GetCanCopyToClipboard());
  e.SetSelLength(2);
  EXPECT_EQ(e.GetSelLength(), 2);
  EXPECT_TRUE(e.GetCanCopyToClipboard());
  EXPECT_TRUE(e.GetCanCutToClipboard());
  e.CutToClipboard();
  EXPECT_EQ(e.GetText(), "G0 X1\n Y2\nM30");
  EXPECT_TRUE(e.GetModified());
  EXPECT_TRUE(e.GetCanUndo());
  EXPECT_TRUE(e.GetCanPasteFromClipboard());

  e.GotoXY(8, 3, 0);  // past the line end: the paste fills the gap with blanks
  EXPECT_EQ(e.GetCaretX(), 8);
  e.PasteFromClipboard();
  EXPECT_EQ(e.GetText(), "G0 X1\n Y2\nM30    G1");

  e.Undo();
  EXPECT_EQ(e.GetText(), "G0 X1\n Y2\nM30");
  EXPECT_TRUE(e.GetCanRedo());
  e.Undo();
  EXPECT_EQ(e.GetText(), "G0 X1\nG1 Y2\nM30");
  e.Redo();
  EXPECT_EQ(e.GetText(), "G0 X1\n Y2\nM30");

  e.SelectAll();
  EXPECT_EQ(e.GetSelLength(), e.GetText().size());
  e.CopyToClipboard();
  e.SetCaretY(1);
  e.SetCaretX(1);
  e.SetSelLength(100);  // past the end: to the end
  EXPECT_EQ(e.GetSelLength(), e.GetText().size());
}

// Every change of the text reaches OnChange, with the editor as sender: a whole new text once (an empty text that stays
// empty not at all), each edit, undo and redo at least once; moving the caret, selecting and copying never.
TYPED_TEST(GCodeEditorContract, EveryChangeOfTheTextIsTold) {
  IGCodeEditor& e = this->Ed.I();
  int changes = 0;
  e.OnChange = [&](IGCodeEditor* Sender) {
    EXPECT_EQ(Sender, &e);
    ++changes;
  };
  e.SetText("");
  EXPECT_EQ(changes, 0);
  e.SetText("G0 X1\nG1 Y2");
  EXPECT_EQ(changes, 1);

  struct TCase {
    const char* Name;
    std::function<void()> Act;
    bool Changes;
  };
  const TCase cases[] = {
      {"select and copy",
       [&]() {
         e.GotoXY(1, 2, 0);
         e.SetSelLength(2);
         e.CopyToClipboard();
       },
       false},
      {"cut", [&]() { e.CutToClipboard(); }, true},
      {"paste", [&]() { e.PasteFromClipboard(); }, true},
      {"undo", [&]() { e.Undo(); }, true},
      {"redo", [&]() { e.Redo(); }, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    changes = 0;
    c.Act();
    EXPECT_EQ(changes > 0, c.Changes);
  }
  changes = 0;
  e.SetText("");
  EXPECT_EQ(changes, 1);
  e.OnChange = nullptr;
}

// A program file may hold any byte (read as Windows-1252): the editor gives back exactly the text it was given.
TYPED_TEST(GCodeEditorContract, TextComesBackUnchanged) {
  IGCodeEditor& e = this->Ed.I();
  const QString texts[] = {
      Utf16(u"X1\0(a\0b)\n/G0"),                 // NUL characters inside
      Utf16(u"\0"),                              // nothing but a NUL
      Utf16(u"G0\rX1\r\nM3\n\n"),                // CR, CR LF and LF lines, an empty last line
      Utf16(u"(\u00fc\u20ac\u0081\U0001F600)"),  // Latin-1, euro sign, C1 control, outside the BMP
  };
  for (const QString& text : texts) {
    SCOPED_TRACE(text.toUtf8().toHex().toStdString());
    e.SetCaretY(99);
    e.SetText(text);
    EXPECT_EQ(e.GetText(), text);
    EXPECT_FALSE(e.GetIsEmpty());
    EXPECT_FALSE(e.GetCanUndo());
    EXPECT_EQ(e.GetCaretY(), 1);
    EXPECT_EQ(e.GetCaretX(), 1);
  }
}

// A window of 40 lines starting at line 100.
TYPED_TEST(GCodeEditorContract, MoveToLineAndCenterScrollsOnlyNearTheEdges) {
  IGCodeEditor& e = this->Ed.I();
  e.SetText(NumberedLines(400));
  const struct {
    int Line, Limits, Top, CaretY;
  } cases[] = {
      {120, 2, 100, 120},                      // well inside: no scroll
      {102, 2, 100, 102},                      // at the limit
      {101, 2, 81, 101},                       // within the limit of the top edge
      {138, 2, 100, 138}, {139, 2, 119, 139},  // within the limit of the bottom edge
      {160, 0, 140, 160},                      // outside the window
      {5, 2, 1, 5},                            // never above the first line
      {0, 2, 100, 1},                          // ignored
      {-3, 0, 100, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Line);
    e.SetCaretY(1);
    ASSERT_TRUE(this->Ed.SetWindow(100, 40));
    e.MoveToLineAndCenter(c.Line, c.Limits);
    EXPECT_EQ(this->Ed.Top(), c.Top);
    EXPECT_EQ(e.GetCaretY(), c.CaretY);
  }
  EXPECT_EQ(GCodeEditorCenteredTopLine(139, 2, 100, 40), 119);
  EXPECT_EQ(GCodeEditorCenteredTopLine(120, 2, 100, 40), 100);

  ASSERT_TRUE(this->Ed.SetWindow(100, 40));
  e.SetCaretY(110);
  e.SetCaretX(3);
  e.MoveToLineAndCenter(115, 2);  // the column stays
  EXPECT_EQ(e.GetCaretX(), 3);
  e.GotoXY(5, 200, 2);
  EXPECT_EQ(this->Ed.Top(), 180);
  EXPECT_EQ(e.GetCaretY(), 200);
  EXPECT_EQ(e.GetCaretX(), 5);
}

TYPED_TEST(GCodeEditorContract, LineMarksChangeOnlyOnADifferentValue) {
  IGCodeEditor& e = this->Ed.I();
  e.SetText(NumberedLines(10));
  const int before = MarkUpdatesOf(this->Ed);
  EXPECT_EQ(e.GetActGCodeLine(), -1);
  EXPECT_TRUE(e.GetGCodeLinePoints().empty());
  e.SetActGCodeLine(4);
  e.SetActGCodeLine(4);
  e.SetGCodeLinePoints({2, 6});
  e.SetGCodeLinePoints({2, 6});
  e.SetGCodeLinePoints({2, 7});
  EXPECT_EQ(MarkUpdatesOf(this->Ed) - before, 3);
  EXPECT_EQ(e.GetActGCodeLine(), 4);
  EXPECT_EQ(e.GetGCodeLinePoints(), (TGCodeLinePoints{2, 7}));
}
