// The editor's tools: exchange of the X and Y axes (the line rule and the dialog's run over an editor) and go to
// line with fields that are no integers.
#include "ToolsUiTestSupport.h"
#include "vxEditorShortcuts.h"
#include "vxEditorShortcutsListView.h"
#include "vxExchangeAxes.h"
#include "vxExchangeAxesView.h"
#include "vxGCodeEditor.h"
#include "vxGotoLineNumberView.h"

#include <QKeyEvent>
#include <QLineEdit>

#include <Qsci/qscicommandset.h>

#include <gtest/gtest.h>

namespace {

TEST(ExchangeAxesLine, SwapsOnlyAddressLetters) {
  struct Case {
    const char* In;
    const char* Out;
  };
  const Case cases[] = {
      {"G01 X10 Y20 (MOVE XY)", "G01 Y10 X20 (MOVE XY)"},
      {"#<_x>=1 X#<_x>", "#<_x>=1 Y#<_x>"},
      {"G0 X1 (c) Y2", "G0 Y1 (c) X2"},
      {"; X1", "; X1"},
      {"g0 x-2 y.5 X[1+2] Y#1", "g0 y-2 x.5 Y[1+2] X#1"},
      {"G0 X 1", "G0 Y 1"},
      {"(MSG, X1 Y2) X3", "(MSG, X1 Y2) Y3"},
      {"G0 X1 ; Y2", "G0 Y1 ; Y2"},
      {"#<max>=2 Z1", "#<max>=2 Z1"},
      {"G0 XY1", "G0 XY1"},
      {"G0 X1\r", "G0 Y1\r"},
  };
  for (const Case& c : cases) {
    bool changed = false;
    EXPECT_EQ(ExchangeAxesInLine(c.In, changed), c.Out) << c.In;
    EXPECT_EQ(changed, std::string_view(c.In) != c.Out) << c.In;
  }
}

class EditorToolsTest : public ::testing::Test {
 protected:
  void SetUp() override { ToolsUiApp(); }
};

// Runs the dialog's conversion over Text to its end; answers the dialog's Modified.
bool RunExchange(TGCodeEditor& Editor, int& Result) {
  TExhangeAxesView view(Editor);
  view.StartConversion();
  EXPECT_TRUE(PumpUntil([&] { return view.result() != 0; }));
  Result = view.result();
  return view.Modified();
}

TEST_F(EditorToolsTest, ExchangeAxesDialogRewritesEveryLine) {
  TGCodeEditor editor;
  // Enough lines for several progress steps; a non-ASCII comment before an axis word checks the byte ranges.
  QString text;
  for (int i = 0; i < 300; ++i) text += QStringLiteral("G01 X%1 Y-%1 (ä) X2\n").arg(i);
  text += QStringLiteral("M30");
  editor.SetText(text);
  int result = 0;
  EXPECT_TRUE(RunExchange(editor, result));
  EXPECT_EQ(result, QDialog::Accepted);
  QString expected;
  for (int i = 0; i < 300; ++i) expected += QStringLiteral("G01 Y%1 X-%1 (ä) Y2\n").arg(i);
  expected += QStringLiteral("M30");
  EXPECT_EQ(editor.GetText(), expected);
}

TEST_F(EditorToolsTest, ExchangeAxesWithoutAxisWordsOrTextChangesNothing) {
  for (const QString& text : {QString(), QStringLiteral("G0 Z1 (X1)\n; Y2\nM30\n")}) {
    TGCodeEditor editor;
    editor.SetText(text);
    editor.SetModified(false);
    int result = 0;
    EXPECT_FALSE(RunExchange(editor, result)) << text.toStdString();
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(editor.GetText(), text);
    EXPECT_FALSE(editor.GetModified());
  }
}

TEST_F(EditorToolsTest, GotoLineMovesTheCaretOnlyForIntegers) {
  TGCodeEditor editor;
  editor.SetText(QStringLiteral("G0 X1\nG0 X2\nG0 X3 Y4\n"));
  editor.SetCaretY(1);
  editor.SetCaretX(2);
  TGotoLineNumberView view;
  QString error;
  struct Case {
    const char* Line;
    const char* Column;
  };
  for (const Case& c : {Case{"2x", "4"}, Case{"3", ""}, Case{"", "1"}}) {
    view.LineNumber()->setText(QString::fromLatin1(c.Line));
    view.ColumnNumber()->setText(QString::fromLatin1(c.Column));
    error.clear();
    EXPECT_FALSE(ApplyGotoLineNumber(view, editor, error)) << c.Line << "/" << c.Column;
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(editor.GetCaretY(), 1);
    EXPECT_EQ(editor.GetCaretX(), 2);
  }
  view.SetLine(3);
  view.SetChar(4);
  EXPECT_TRUE(ApplyGotoLineNumber(view, editor, error));
  EXPECT_EQ(editor.GetCaretY(), 3);
  EXPECT_EQ(editor.GetCaretX(), 4);
}

}  // namespace

namespace {

// Every key of the list runs its command in the editor, and no listed key is left to another command; the keys
// that the list moves away from the control's defaults act as listed.
TEST_F(EditorToolsTest, ShortcutsListIsTheEditorsKeyBinding) {
  TGCodeEditor editor;
  QsciCommandSet& commands = *editor.standardCommands();
  for (const TEditorShortcut& s : EditorShortcuts()) {
    const int key = EditorShortcutKey(s);
    ASSERT_NE(key, 0) << s.Controls << "+" << s.Key;
    const QsciCommand* bound = commands.boundTo(key);
    ASSERT_NE(bound, nullptr) << s.Function;
    EXPECT_EQ(bound->command(), s.Command) << s.Function;
  }
  editor.SetText("G0 X1\nG0 X2\nG0 X3\n");
  editor.SetCaretY(2);
  QKeyEvent deleteLine(QEvent::KeyPress, Qt::Key_Y, Qt::ControlModifier);
  QApplication::sendEvent(&editor, &deleteLine);
  EXPECT_EQ(editor.GetText(), "G0 X1\nG0 X3\n");
  QKeyEvent redo(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  QKeyEvent undo(QEvent::KeyPress, Qt::Key_Backspace, Qt::AltModifier);
  QApplication::sendEvent(&editor, &undo);
  EXPECT_EQ(editor.GetText(), "G0 X1\nG0 X2\nG0 X3\n");
  QApplication::sendEvent(&editor, &redo);
  EXPECT_EQ(editor.GetText(), "G0 X1\nG0 X3\n");

  const QPixmap picture = TEditorShortcutsListView::ShortcutsImage();
  EXPECT_GT(picture.height(), 20 * static_cast<int>(EditorShortcuts().size() / 2));
}

}  // namespace
