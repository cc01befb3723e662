// Find and replace in the G-code editor: the "find_replace" element through a written document, the dialogs'
// histories, the text offered at the caret, Search Again after a dialog search, replace all and what a search that
// finds nothing does.
#include "ToolsUiTestSupport.h"
#include "vxFindReplaceManager.h"
#include "vxGCodeEditor.h"
#include "vxIPersistable.h"
#include "vxTextSearchDialogs.h"
#include "vxXMLMemento.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class FindReplace : public ::testing::Test {
 protected:
  void SetUp() override {
    Manager.SetSynEdit(&Editor);
    Manager.OnBeep = [this]() { ++Beeps; };
  }
  // The next dialog is handled by Act and closed with Result.
  void NextDialog(std::function<void(TTextSearchDialog&)> Act, int Result = QDialog::Accepted) {
    Manager.OnExecDialog = [Act = std::move(Act), Result](TTextSearchDialog& Dialog) {
      Act(Dialog);
      if (Result == QDialog::Accepted) Dialog.accept();
      return Result;
    };
  }
  // Selection as [start, end) of the document and the caret.
  long SelStart() { return Editor.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART); }
  long SelEnd() { return Editor.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND); }
  long Caret() { return Editor.SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS); }
  void Select(long Anchor, long CaretAt) {
    Editor.SendScintilla(QsciScintillaBase::SCI_SETSEL, static_cast<unsigned long>(Anchor), CaretAt);
  }

  QApplication& App = ToolsUiApp();  // before the editor
  TGCodeEditor Editor;
  TFindReplaceManager Manager;
  int Beeps = 0;
};

TEST_F(FindReplace, MementoRoundTripsEveryValueThroughAFile) {
  Manager.ReplaceText = "G1";
  Manager.ReplaceTextHistory = "G1\r\nG2 <&\"'>";
  Manager.SearchBackwards = true;
  Manager.SearchCaseSensitive = true;
  Manager.SearchFromCaret = true;
  Manager.SearchRegex = true;
  Manager.SearchSelectionOnly = true;
  Manager.SearchText = "X[0-9]+";
  Manager.SearchTextAtCaret = true;
  Manager.SearchTextHistory = "X[0-9]+\r\nY\r\n  Z ";
  Manager.SearchWholeWords = true;
  IMementoPtr root = CreateXMLMemento("desktop");
  Manager.SaveToMemento(root);
  QString version;
  EXPECT_FALSE(root->GetChild("find_replace")->GetString("version", version)) << "no version attribute";
  QTemporaryDir dir;
  const QString file = dir.filePath("desktop.xml");
  ASSERT_TRUE(dynamic_cast<IPersistable&>(*root).SaveToFile(file, 0, false));

  TFindReplaceManager loaded;
  loaded.LoadFromMemento(LoadXMLMemento(file));
  EXPECT_EQ(loaded.ReplaceText, Manager.ReplaceText);
  EXPECT_EQ(loaded.ReplaceTextHistory, Manager.ReplaceTextHistory);
  EXPECT_EQ(loaded.SearchText, Manager.SearchText);
  EXPECT_EQ(loaded.SearchTextHistory, Manager.SearchTextHistory);
  for (bool TFindReplaceManager::*option :
       {&TFindReplaceManager::SearchBackwards, &TFindReplaceManager::SearchCaseSensitive,
        &TFindReplaceManager::SearchFromCaret, &TFindReplaceManager::SearchRegex,
        &TFindReplaceManager::SearchSelectionOnly, &TFindReplaceManager::SearchTextAtCaret,
        &TFindReplaceManager::SearchWholeWords})
    EXPECT_TRUE(loaded.*option);

  // A document without the element: every option at its default.
  Manager.LoadFromMemento(CreateXMLMemento("desktop"));
  EXPECT_TRUE(Manager.SearchTextHistory.isEmpty());
  EXPECT_FALSE(Manager.SearchWholeWords);
}

TEST_F(FindReplace, HistoriesKeepTheLatestTenAndAnEmptyOKSearchesNothing) {
  Editor.SetText("G0 X1\nG0 X2\n");
  QStringList twelve;
  for (int i = 1; i <= 12; ++i) twelve << QStringLiteral("T%1").arg(i);
  Manager.SearchTextHistory = twelve.join("\r\n");
  Manager.SearchRegex = true;
  bool regexShown = false;
  NextDialog([&](TTextSearchDialog& D) {
    regexShown = D.RegularExpressionBox()->isChecked();
    EXPECT_EQ(D.SearchTextCombo()->count(), 12);
    D.SetSearchText("T5");  // already in the history: moves to the top
  });
  Manager.ShowSearchReplaceDialog(false);
  EXPECT_TRUE(regexShown);
  EXPECT_EQ(Manager.SearchTextHistory, "T5\r\nT1\r\nT2\r\nT3\r\nT4\r\nT6\r\nT7\r\nT8\r\nT9\r\nT10");
  EXPECT_EQ(Beeps, 1) << "T5 is not in the text";

  const QString history = Manager.SearchTextHistory;
  Select(0, 0);
  NextDialog([](TTextSearchDialog& D) { D.SetSearchText(""); });
  Manager.ShowSearchReplaceDialog(false);
  EXPECT_EQ(Manager.SearchTextHistory, history);
  EXPECT_EQ(Beeps, 1);
  EXPECT_EQ(SelEnd(), 0);

  // Cancel takes nothing back.
  NextDialog([](TTextSearchDialog& D) { D.SetSearchText("X1"); }, QDialog::Rejected);
  Manager.ShowSearchReplaceDialog(false);
  EXPECT_TRUE(Manager.SearchText.isEmpty());
}

TEST_F(FindReplace, TextAtCaretIsAOneLineSelectionElseTheWordAtTheCaret) {
  Editor.SetText("G01 XPOS1 YPOS2\nM30\n");
  Manager.SearchTextAtCaret = true;
  QString offered;
  NextDialog([&](TTextSearchDialog& D) { offered = D.SearchText(); }, QDialog::Rejected);
  Select(4, 7);  // "XPO"
  Manager.ShowSearchReplaceDialog(false);
  EXPECT_EQ(offered, "XPO");
  Select(18, 6);  // across two lines, caret inside "XPOS1"
  Manager.ShowSearchReplaceDialog(false);
  EXPECT_EQ(offered, "XPOS1");
}

TEST_F(FindReplace, SearchAgainGoesOnFromTheCaretAndForward) {
  Editor.SetText("X1 X2 X3 X4\n");
  // A whole-text search (from-caret off) finds X1; Search Again then goes on after it, not from the top.
  Select(6, 6);
  NextDialog([](TTextSearchDialog& D) {
    D.SetSearchText("X");
    D.SetSearchFromCursor(false);
  });
  Manager.ShowSearchReplaceDialog(false);
  EXPECT_EQ(SelStart(), 0);
  EXPECT_EQ(Manager.DoSearchReplaceText(false, false), 1);
  EXPECT_EQ(SelStart(), 3);

  // Backwards from the caret in the dialog: X2, caret at its start; Search Again goes forward: X3, X4, then nothing.
  Select(6, 6);
  NextDialog([](TTextSearchDialog& D) {
    D.SetSearchFromCursor(true);
    D.SetSearchBackwards(true);
  });
  Manager.ShowSearchReplaceDialog(false);
  EXPECT_EQ(SelStart(), 3);
  EXPECT_EQ(Caret(), 3);
  for (long expected : {6, 9}) {
    EXPECT_EQ(Manager.DoSearchReplaceText(false, false), 1);
    EXPECT_EQ(SelStart(), expected);
    EXPECT_EQ(Caret(), expected + 1);
  }
  EXPECT_EQ(Beeps, 0);
  EXPECT_EQ(Manager.DoSearchReplaceText(false, false), 0);
  EXPECT_EQ(Beeps, 1);
  EXPECT_EQ(SelStart(), 10);
  EXPECT_EQ(SelEnd(), 10);
  // Not found backwards: the selection collapses to its beginning.
  Manager.SearchText = "Q";
  Select(3, 5);
  EXPECT_EQ(Manager.DoSearchReplaceText(false, true), 0);
  EXPECT_EQ(Beeps, 2);
  EXPECT_EQ(SelStart(), 3);
  EXPECT_EQ(SelEnd(), 3);
}

TEST_F(FindReplace, ReplaceAllWithoutAskingInTheScope) {
  struct Case {
    const char* Name;
    bool Regex, Whole, Case, Selection;
    const char* Search;
    const char* Replace;
    const char* Out;
  };
  const char* in = "g0 x1 (ä) G0 X2\nG00 X3\nG0 X4\n";
  const Case cases[] = {
      {"plain, any case", false, false, false, false, "g0", "G1", "G1 x1 (ä) G1 X2\nG10 X3\nG1 X4\n"},
      {"plain, case", false, false, true, false, "G0", "G01", "g0 x1 (ä) G01 X2\nG010 X3\nG01 X4\n"},
      {"whole words", false, true, false, false, "G0", "G1", "G1 x1 (ä) G1 X2\nG00 X3\nG1 X4\n"},
      {"regex", true, false, false, false, "x[0-9]", "X9", "g0 X9 (ä) G0 X9\nG00 X9\nG0 X9\n"},
      {"regex after a wide character", true, true, true, false, "G0", "G1", "g0 x1 (ä) G1 X2\nG00 X3\nG1 X4\n"},
      {"selection only", false, false, false, true, "X", "Y", "g0 x1 (ä) G0 Y2\nG00 Y3\nG0 X4\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Editor.SetText(QString::fromUtf8(in));
    Select(11, 27);  // from " G0 X2" to "G00 X3\n"
    Manager.SearchRegex = c.Regex;
    Manager.SearchWholeWords = c.Whole;
    Manager.SearchCaseSensitive = c.Case;
    Manager.SearchSelectionOnly = c.Selection;
    NextDialog([&](TTextSearchDialog& D) {
      D.SetSearchText(QString::fromUtf8(c.Search));
      static_cast<TTextReplaceDialog&>(D).SetReplaceText(QString::fromUtf8(c.Replace));
    });
    Manager.ShowSearchReplaceDialog(true);
    EXPECT_EQ(Editor.GetText(), QString::fromUtf8(c.Out));
    Editor.Undo();  // all replacements are one step
    EXPECT_EQ(Editor.GetText(), QString::fromUtf8(in));
  }
  EXPECT_EQ(Beeps, 0);
  EXPECT_EQ(Manager.ReplaceTextHistory.split("\r\n").first(), "Y");
}

}  // namespace
