// The G-code editor control under the offscreen platform: colours read back from the editor, line marks, centring,
// settings in edit and run state, the dictionary, the completion popup and templates driven by keys.
#include "ToolsUiTestSupport.h"
#include "vxGCodeCompletionPopup.h"
#include "vxGCodeEditor.h"
#include "vxGCodeEditorIcons.h"
#include "vxProgramSettings.h"
#include "vxSynHighlighterCNC.h"

#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The font configuration library keeps its caches for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

using B = QsciScintillaBase;

class GCodeEditorTest : public ::testing::Test {
 protected:
  void SetUp() override { ToolsUiApp(); }

  // Styles the whole text the way painting does, then answers the style of the byte at Pos.
  static int StyleAt(TGCodeEditor& E, long Pos) {
    E.recolor();
    return static_cast<int>(E.SendScintilla(B::SCI_GETSTYLEAT, static_cast<unsigned long>(Pos)));
  }
  static uint32_t Fore(TGCodeEditor& E, int Style) {
    return static_cast<uint32_t>(E.SendScintilla(B::SCI_STYLEGETFORE, static_cast<unsigned long>(Style)));
  }
  static uint32_t Back(TGCodeEditor& E, int Style) {
    return static_cast<uint32_t>(E.SendScintilla(B::SCI_STYLEGETBACK, static_cast<unsigned long>(Style)));
  }
  static void Key(TGCodeEditor& E, int KeyCode, Qt::KeyboardModifiers Mods = Qt::NoModifier, const QString& Text = {}) {
    QKeyEvent press(QEvent::KeyPress, KeyCode, Mods, Text);
    QApplication::sendEvent(&E, &press);
  }
  static void Type(TGCodeEditor& E, const QString& Text) {
    for (QChar c : Text) Key(E, c.toUpper().unicode(), Qt::NoModifier, QString(c));
  }
  static void CaretToEnd(TGCodeEditor& E) { E.SendScintilla(B::SCI_DOCUMENTEND); }

  static TGCodeEditorSettings Settings() {
    TProgramSettings program;
    TGCodeEditorSettings s = GCodeEditorSettingsOf(program);
    s.GCodeColor = 0x0000FF;  // red
    s.MCodeColor = 0x00FF00;  // green
    s.BackgroundInEditColor = 0xFFFFFF;
    s.BackgroundInRunColor = 0xC0C0C0;
    return s;
  }
};

}  // namespace

TEST_F(GCodeEditorTest, GWordsTakeTheMCodeColourAndAddressesTheGCodeColour) {
  TGCodeEditor e;
  e.UpdateSettings(false, Settings());
  e.SetText("G01 X10 M03 (c)\nabs[#<_x>]");
  EXPECT_EQ(StyleAt(e, 0), gcsMCode);   // G
  EXPECT_EQ(StyleAt(e, 3), gcsMCode);   // the blank after G01
  EXPECT_EQ(StyleAt(e, 4), gcsGCode);   // X
  EXPECT_EQ(StyleAt(e, 5), gcsNumber);  // 10
  EXPECT_EQ(StyleAt(e, 8), gcsMCode);   // M
  EXPECT_EQ(StyleAt(e, 12), gcsComment);
  EXPECT_EQ(StyleAt(e, 16), gcsKey);  // abs
  EXPECT_EQ(StyleAt(e, 20), gcsVariable);
  EXPECT_EQ(Fore(e, StyleAt(e, 0)), 0x00FF00u);
  EXPECT_EQ(Fore(e, StyleAt(e, 4)), 0x0000FFu);
  const TGCodeEditorSettings s = Settings();
  EXPECT_EQ(Fore(e, gcsComment), s.CommentColor);
  EXPECT_EQ(Fore(e, gcsVariable), s.VariableColor);
  EXPECT_EQ(Back(e, gcsNumber), 0xFFFFFFu);
  // The Qt port keeps the font weight negated.
  auto weight = [&](int Style) {
    return std::abs(e.SendScintilla(B::SCI_STYLEGETWEIGHT, static_cast<unsigned long>(Style)));
  };
  EXPECT_EQ(weight(gcsMCode), QFont::Bold);
  EXPECT_EQ(weight(gcsNumber), QFont::Normal);
}

// Switching block delete restyles what is shown without any edit of the text.
TEST_F(GCodeEditorTest, BlockDeleteOnAndOffRestyles) {
  TGCodeEditor e;
  e.resize(400, 200);
  e.show();
  e.SetText("/G01 X1\nG0 /X2");
  auto shownStyle = [&](long Pos) {
    e.grab();  // paints, which styles the lines shown
    return static_cast<int>(e.SendScintilla(B::SCI_GETSTYLEAT, static_cast<unsigned long>(Pos)));
  };
  e.UpdateSettings(true, Settings());
  EXPECT_EQ(shownStyle(0), gcsBlockDelete);
  EXPECT_EQ(shownStyle(6), gcsBlockDelete);
  EXPECT_EQ(shownStyle(11), gcsSymbol);  // a "/" inside a line stays a symbol
  e.UpdateSettings(false, Settings());
  EXPECT_EQ(shownStyle(0), gcsSymbol);
  EXPECT_EQ(shownStyle(1), gcsMCode);
  e.UpdateSettings(true, Settings());
  EXPECT_EQ(shownStyle(1), gcsBlockDelete);
}

TEST_F(GCodeEditorTest, SettingsOnADisabledEditorGiveTheRunBackground) {
  TGCodeEditor e;
  e.SetText("G0 X1");
  e.SetEnabled(false);
  e.UpdateSettings(false, Settings());
  EXPECT_EQ(Back(e, gcsDefault), 0xC0C0C0u);
  EXPECT_EQ(Back(e, gcsMCode), 0xC0C0C0u);
  EXPECT_EQ(Back(e, B::STYLE_DEFAULT), 0xC0C0C0u);
  // Enabling alone keeps the colours until the settings are applied again.
  e.SetEnabled(true);
  EXPECT_EQ(Back(e, gcsMCode), 0xC0C0C0u);
  e.UpdateSettings(false, Settings());
  EXPECT_EQ(Back(e, gcsMCode), 0xFFFFFFu);
  EXPECT_EQ(Back(e, B::STYLE_DEFAULT), 0xFFFFFFu);

  // The program settings reach the editor field by field.
  TProgramSettings program;
  program.EditorNumberColor = 0x123456;
  program.EditorStartResumePointIconColor = 0x00FF00;
  program.BlockDelete = true;
  ApplyGCodeEditorSettings(e, program);
  EXPECT_EQ(Fore(e, gcsNumber), 0x123456u);
  EXPECT_EQ(e.StartResumePointIconColor(), 0x00FF00);
  EXPECT_TRUE(e.Highlighter()->BlockDelete());
  // A system colour is resolved by the foundation, not taken as 0x00BBGGRR.
  program.EditorNumberColor = static_cast<uint32_t>(clBtnFace);
  ApplyGCodeEditorSettings(e, program);
  EXPECT_EQ(Fore(e, gcsNumber), ColorToRGB(clBtnFace));
}

TEST_F(GCodeEditorTest, MarksAreRedrawnOnlyWhenTheyChange) {
  TGCodeEditor e;
  ASSERT_TRUE(e.HasCurrentBlockIcon());
  ASSERT_TRUE(e.HasStartResumePointIcon());
  QStringList lines;
  for (int i = 1; i <= 20; ++i) lines << QStringLiteral("G1 X%1").arg(i);
  e.SetText(lines.join('\n'));
  int updates = 0;
  QObject::connect(&e, &TGCodeEditor::LineMarksUpdated, [&] { ++updates; });
  auto marks = [&](int Line) { return e.markersAtLine(Line - 1) & 3; };

  // No current line: not even the start/resume points are marked.
  e.SetActGCodeLine(0);
  e.SetGCodeLinePoints({5});
  EXPECT_EQ(marks(5), 0);
  EXPECT_EQ(updates, 2);

  e.SetActGCodeLine(3);
  EXPECT_EQ(marks(3), 1 << TGCodeEditor::CurrentBlockMarker);
  EXPECT_EQ(marks(5), 1 << TGCodeEditor::StartResumePointMarker);
  EXPECT_EQ(updates, 3);

  const struct {
    TGCodeLinePoints Points;
    int Updates;
  } steps[] = {
      {{5}, 3},        // equal array: nothing
      {{5, 7}, 4},     // longer
      {{5, 7}, 4},     // equal again
      {{5, 8}, 5},     // same length, one element differs
      {{3, 8, 99}, 6}  // a line past the end is not marked
  };
  for (const auto& step : steps) {
    e.SetGCodeLinePoints(step.Points);
    EXPECT_EQ(updates, step.Updates);
  }
  e.SetActGCodeLine(3);
  EXPECT_EQ(updates, 6);
  EXPECT_EQ(marks(3), 3);  // both icons on one line
  EXPECT_EQ(marks(8), 1 << TGCodeEditor::StartResumePointMarker);
  EXPECT_EQ(marks(5), 0);

  // Marks stay on their line numbers when lines are added above them.
  e.SendScintilla(B::SCI_GOTOPOS, 0UL);
  e.insert("G0\n");
  EXPECT_EQ(marks(3), 3);
  EXPECT_EQ(marks(4), 0);
  e.SetActGCodeLine(-1);
  EXPECT_EQ(marks(3), 0);
  EXPECT_EQ(marks(8), 0);
}

TEST_F(GCodeEditorTest, AnIconMissingFromTheRepositoryIsNeverDrawn) {
  // A repository that knows only the current-block icon.
  SetGCodeEditorSVGProvider([](const QString& Name) {
    return Name == "editor-current-block"
               ? QStringLiteral(
                     "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 4 4\"><rect width=\"4\" "
                     "height=\"4\"/></svg>")
               : QString();
  });
  TGCodeEditor e;
  SetGCodeEditorSVGProvider(nullptr);
  EXPECT_TRUE(e.HasCurrentBlockIcon());
  EXPECT_FALSE(e.HasStartResumePointIcon());
  e.SetText("a\nb\nc");
  e.SetActGCodeLine(1);
  e.SetGCodeLinePoints({1, 2});
  EXPECT_EQ(e.markersAtLine(0) & 3, 1 << TGCodeEditor::CurrentBlockMarker);
  EXPECT_EQ(e.markersAtLine(1) & 3, 0);

  // Icons are drawn in their one colour.
  const QImage icon = RenderFixedColorIcon(GCodeEditorSVGImageText("editor-start-resume-point"), 16, Qt::red);
  ASSERT_FALSE(icon.isNull());
  int painted = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const QColor c = icon.pixelColor(x, y);
      if (c.alpha() == 255) {
        ++painted;
        EXPECT_EQ(c.rgb(), QColor(Qt::red).rgb());
      }
    }
  EXPECT_GT(painted, 20);
  EXPECT_TRUE(RenderFixedColorIcon("not svg", 16, Qt::red).isNull());
}

TEST_F(GCodeEditorTest, DictionaryLoadsAndAMissingFileDropsTheOldOne) {
  QTemporaryDir dir;
  const QString file = GCodeEditorDictionaryFileName(dir.path());
  EXPECT_EQ(file, dir.path() + "/autocomplete.dic");
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("[drill]\nG81 X| Y0\nG80\n");
  f.close();

  TGCodeEditor e;
  ASSERT_TRUE(e.LoadAutoCompleteDictionary(file));
  e.SetText("G0\n  drill");
  CaretToEnd(e);
  Key(e, Qt::Key_J, Qt::ControlModifier);
  EXPECT_EQ(e.GetText(), "G0\n  G81 X Y0\n  G80");
  EXPECT_EQ(e.GetCaretY(), 2);
  EXPECT_EQ(e.GetCaretX(), 8);  // where the template's "|" stood
  // An unknown name expands nothing.
  e.SetText("mill");
  CaretToEnd(e);
  Key(e, Qt::Key_J, Qt::ControlModifier);
  EXPECT_EQ(e.GetText(), "mill");

  EXPECT_FALSE(e.LoadAutoCompleteDictionary(dir.filePath("missing.dic")));
  EXPECT_FALSE(e.HasAutoCompleteDictionary());
  e.SetText("drill");
  CaretToEnd(e);
  EXPECT_FALSE(e.ExpandTemplate());
  EXPECT_EQ(e.GetText(), "drill");
}

TEST_F(GCodeEditorTest, CompletionPopupOffersFiltersAndInserts) {
  TGCodeEditor e;
  e.resize(500, 300);
  e.show();
  e.setFocus();
  TGCodeCompletionPopup* popup = e.CompletionPopup();

  // X#<_ offers the macro arguments; picking X replaces only #<_, so the X in front stays.
  e.SetText("G01 X#<_");
  CaretToEnd(e);
  Key(e, Qt::Key_Space, Qt::ControlModifier);
  ASSERT_TRUE(popup->isVisible());
  EXPECT_EQ(popup->Title(), "Macro Arguments");
  EXPECT_EQ(popup->VisibleCount(), 21);
  for (int i = 0; i < 18; ++i) Key(e, Qt::Key_Down);
  EXPECT_EQ(popup->SelectedItem()->Text, "parameter X (#24)");
  Key(e, Qt::Key_Return);
  EXPECT_FALSE(popup->isVisible());
  EXPECT_EQ(e.GetText(), "G01 X#<_args.X>");

  // Typing narrows the list; a character that ends a word completes and is typed.
  e.SetText("g0");
  CaretToEnd(e);
  Key(e, Qt::Key_Space, Qt::ControlModifier);
  ASSERT_TRUE(popup->isVisible());
  EXPECT_EQ(popup->Title(), "G-Codes");
  EXPECT_EQ(popup->VisibleCount(), 6);
  Type(e, "3");
  EXPECT_EQ(popup->VisibleCount(), 1);
  Key(e, Qt::Key_ParenLeft, Qt::NoModifier, "(");
  EXPECT_EQ(e.GetText(), "G03(");
  EXPECT_FALSE(popup->isVisible());

  // Nothing to offer, or nothing left after typing: no popup.
  e.SetText("X10");
  CaretToEnd(e);
  EXPECT_FALSE(e.ShowCompletion());
  EXPECT_FALSE(popup->isVisible());
  e.SetText("m");
  CaretToEnd(e);
  ASSERT_TRUE(e.ShowCompletion());
  Type(e, "x");
  EXPECT_FALSE(popup->isVisible());
  EXPECT_EQ(e.GetText(), "mx");

  // A "." opens the popup by itself a moment later; Escape closes it and keeps the text.
  e.SetText("G0 X#<cnc");
  CaretToEnd(e);
  Type(e, ".");
  ASSERT_TRUE(PumpUntil([&] { return popup->isVisible(); }));
  EXPECT_EQ(popup->Title(), "");
  EXPECT_EQ(popup->VisibleCount(), 89);
  Type(e, "x");
  EXPECT_EQ(popup->VisibleCount(), 5);
  Key(e, Qt::Key_Escape);
  EXPECT_FALSE(popup->isVisible());
  EXPECT_EQ(e.GetText(), "G0 X#<cnc.x");

  // A disabled editor offers nothing.
  e.SetText("#");
  CaretToEnd(e);
  e.SetEnabled(false);
  EXPECT_FALSE(e.ShowCompletion());
}

TEST_F(GCodeEditorTest, EndKeyStopsAfterTheTextFirstAndRightClickMovesTheCaret) {
  TGCodeEditor e;
  e.resize(400, 200);
  e.show();
  e.SetText("G0 X1   \nG1");
  e.SetCaretX(2);
  Key(e, Qt::Key_End);
  EXPECT_EQ(e.GetCaretX(), 6);  // after X1
  Key(e, Qt::Key_End);
  EXPECT_EQ(e.GetCaretX(), 9);  // the line end
  Key(e, Qt::Key_End);
  EXPECT_EQ(e.GetCaretX(), 6);
  e.SetCaretX(1);
  Key(e, Qt::Key_End, Qt::ShiftModifier);
  EXPECT_EQ(e.GetSelLength(), 5);

  // A right click outside the selection moves the caret there.
  e.SetCaretY(2);
  const long pos = e.positionFromLineIndex(0, 3);
  const QPoint at(static_cast<int>(e.SendScintilla(B::SCI_POINTXFROMPOSITION, 0UL, pos)) + 1,
                  static_cast<int>(e.SendScintilla(B::SCI_POINTYFROMPOSITION, 0UL, pos)) + 2);
  QMouseEvent press(QEvent::MouseButtonPress, at, e.viewport()->mapToGlobal(at), Qt::RightButton, Qt::RightButton,
                    Qt::NoModifier);
  QApplication::sendEvent(e.viewport(), &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, e.viewport()->mapToGlobal(at), Qt::RightButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(e.viewport(), &release);
  EXPECT_EQ(e.GetCaretY(), 1);
  EXPECT_EQ(e.GetCaretX(), 4);
}

// Huge, NUL-holding and CR-only texts are styled whole (and cleanly under the address sanitizer).
TEST_F(GCodeEditorTest, OddTextsAreStyled) {
  TGCodeEditor e;
  e.UpdateSettings(true, Settings());

  e.SetText("G01\rX1\rM3");
  EXPECT_EQ(e.lines(), 3);
  EXPECT_EQ(StyleAt(e, 4), gcsGCode);
  EXPECT_EQ(StyleAt(e, 7), gcsMCode);

  e.SetText("");
  const QByteArray withNul("X1\0(a\0b)\n/G0", 13);
  e.SendScintilla(B::SCI_APPENDTEXT, static_cast<unsigned long>(withNul.size()), withNul.constData());
  EXPECT_EQ(e.length(), 13);
  EXPECT_EQ(StyleAt(e, 0), gcsGCode);
  EXPECT_EQ(StyleAt(e, 2), gcsSymbol);
  EXPECT_EQ(StyleAt(e, 5), gcsComment);
  EXPECT_EQ(StyleAt(e, 10), gcsBlockDelete);

  QString big;
  big.reserve(1 << 20);
  while (big.size() < (1 << 20)) big += QStringLiteral("#<");
  e.SetText(big + "\nX1");
  const long last = e.length() - 2;
  EXPECT_EQ(StyleAt(e, 0), gcsVariable);
  EXPECT_EQ(StyleAt(e, 1), gcsSymbol);
  EXPECT_EQ(StyleAt(e, last), gcsGCode);
}
