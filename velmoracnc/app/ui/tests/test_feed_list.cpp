// The feed list window of the main window: its rows from the program's feed-rate changes (tool, tool colour by number
// mod 10, "( Default )" for line 0, the feed in display units), one empty row for an empty list, a chosen row moving
// the editor, a refill that does not, and Esc hiding it.
#include "DesktopTestSupport.h"
#include "vxCNCManagerInstance.h"
#include "vxFeedListView.h"
#include "vxGCodeEditor.h"

#include <QTableWidget>
#include <QTest>

using namespace apptest;

namespace {

class FeedList : public DesktopFixture {
 protected:
  void SetUp() override {
    StartMachine();
    CreateView();
    Installed = std::make_unique<TScopedCNCManager>(M());
    QString text;
    for (int i = 1; i <= 80; ++i) text += QStringLiteral("G1 X%1 F%2\n").arg(i).arg(100 + i);
    View->GCodeEditor()->SetText(text);
    List = View->EditorLink().FeedListView();
    List->show();
  }
  void TearDown() override {
    Installed.reset();
    DesktopFixture::TearDown();
  }
  void Refill(std::vector<TFeedRateInfo> Rates) {
    Project->Rates = std::move(Rates);
    View->EditorLink().RefreshFeedList();
  }

  std::unique_ptr<TScopedCNCManager> Installed;
  TFeedListView* List = nullptr;
};

TEST_F(FeedList, RowsShowToolColourLineAndFeed) {
  TProgramSettings& s = *M().ProgramSettings();
  s.Toolxx3Color = 0x0000FF;  // red in the blue-green-red order
  s.UnitsMode = unmdMM;
  Refill({{13, 0, 1200000, 1}, {2, 57, 250500, 2}});
  ASSERT_EQ(List->Grid()->rowCount(), 2);
  EXPECT_EQ(List->CellText(0, 0), QStringLiteral("T13"));
  EXPECT_EQ(List->ToolColor(13), QColor(255, 0, 0));
  EXPECT_EQ(List->CellText(0, 2), QStringLiteral("( Default )"));
  EXPECT_EQ(List->CellText(0, 3), QStringLiteral("1200"));
  EXPECT_EQ(List->CellText(1, 2), QStringLiteral("57"));
  EXPECT_EQ(List->CellText(1, 3), QStringLiteral("250.5"));
  // Inches: the same feed divided by 25.4.
  s.UnitsMode = unmdINCH;
  EXPECT_EQ(List->CellText(1, 3), QStringLiteral("9.8622"));
  EXPECT_EQ(List->windowTitle(), QStringLiteral(" Feed List"));
}

TEST_F(FeedList, ChoosingARowMovesTheEditorARefillDoesNot) {
  Refill({{1, 10, 1000, 1}, {1, 60, 2000, 2}});
  List->Grid()->setCurrentCell(1, 0);
  EXPECT_EQ(View->GCodeEditor()->GetCaretY(), 60);
  View->GCodeEditor()->SetCaretY(5);
  // The refill's own selection changes are not choices.
  Refill({{1, 30, 1000, 1}, {1, 70, 2000, 2}, {1, 75, 2000, 3}});
  EXPECT_EQ(View->GCodeEditor()->GetCaretY(), 5);
  // An empty list shows one empty row, and choosing it does nothing.
  Refill({});
  EXPECT_EQ(List->Grid()->rowCount(), 1);
  EXPECT_EQ(List->CellText(0, 0), QString());
  List->Grid()->setCurrentCell(0, 1);
  EXPECT_EQ(View->GCodeEditor()->GetCaretY(), 5);
  // A disabled editor is not moved.
  Refill({{1, 40, 1000, 1}, {1, 50, 1000, 2}});
  View->GCodeEditor()->setEnabled(false);
  List->Grid()->setCurrentCell(1, 0);
  EXPECT_EQ(View->GCodeEditor()->GetCaretY(), 5);
}

TEST_F(FeedList, TheToolbarButtonShowsAndHidesItAndEscapeHidesIt) {
  QAction* button = View->Action("CNCTShowFeedListAction");
  // Without feed changes the button is off.
  View->UpdateActions();
  EXPECT_FALSE(button->isEnabled());
  Refill({{1, 10, 1000, 1}});
  View->UpdateActions();
  ASSERT_TRUE(button->isEnabled());
  button->trigger();
  EXPECT_FALSE(List->isVisible());
  Project->Rates = {{1, 20, 2000, 1}};
  button->trigger();
  EXPECT_TRUE(List->isVisible());
  // Shown, it is filled at once.
  EXPECT_EQ(List->Grid()->rowCount(), 1);
  EXPECT_EQ(List->CellText(0, 2), QStringLiteral("20"));
  QTest::keyClick(List, Qt::Key_Escape);
  EXPECT_FALSE(List->isVisible());
}

}  // namespace
