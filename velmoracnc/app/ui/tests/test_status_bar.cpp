// The status bar: which fields trim, the compile message's error colouring, no repaint for an unchanged text, the
// progress bar's states, the places of the fields, the blinking of fields 6 and 8, and the double click on field 4.
#include <gtest/gtest.h>

#include "AppUiTestSupport.h"
#include "vxHTMLStaticText.h"
#include "vxStatusBarFrame.h"
#include "vxTimeUtils.h"

#include <QMouseEvent>

using apptest::PaintCounter;
using apptest::Settle;

namespace {

// Each test gets its own visible frame, so no text, progress or handler carries over from one test
// to the next.
class StatusBar : public ::testing::Test {
 protected:
  void SetUp() override {
    // At 1200 pixels the last column, which starts at 757, still has 443 pixels for its fields;
    // the height stays as the frame made it.
    Frame.resize(1200, Frame.height());
    Frame.show();
    Settle();
  }
  // Gives the field's stored text, markup included. What is drawn while blinking comes from
  // RenderedText() instead.
  QString Shown(int ID) { return Frame.Field(ID)->text(); }
  TStatusBarFrame Frame;
};

}  // namespace

TEST_F(StatusBar, FieldsTakeTheirTextTrimmedOrAsGiven) {
  struct Case {
    int ID;
    QString Text, Expected;
  };
  const Case cases[] = {
      {sbfWorkCoordinates, "  G54 - X:1 ", "G54 - X:1"},
      {sbfTool, "\tT1 -\t", "T1 -"},
      {sbfMachineState, " IDLE ", "IDLE"},
      {sbfConnection, "CNC Board is connected  ", "CNC Board is connected"},
      {sbfMode, " Safe Mode", "Safe Mode"},
      {sbfCompileMessage, "  [Line 12] Unknown word ", "<FONT color=\"#FF0000\"><B>[Line 12] Unknown word</B></FONT>"},
      {sbfCompileMessage, " Compiled: 12 lines ", "Compiled: 12 lines"},
      {sbfCompileMessage, "<I>Parsing</I> [1]", "<I>Parsing</I> [1]"},  // only a leading "[" colours the message
      {sbfUpdateBanner, " <B><BLINK>Sofware Update Available !</BLINK></B> ",
       " <B><BLINK>Sofware Update Available !</BLINK></B> "},
      {sbfSpindlePhase, " <FONT color=\"#000000\"><B><BLINK></BLINK></B></FONT>",
       " <FONT color=\"#000000\"><B><BLINK></BLINK></B></FONT>"},
  };
  // The compile message takes three texts in turn, so each is checked before the next replaces it;
  // the plain text after the red one also shows that the colouring does not stick.
  for (const Case& c : cases) {
    Frame.UpdateStatusBarText(c.ID, c.Text, false);
    EXPECT_EQ(Shown(c.ID), c.Expected) << c.ID;
  }
  // Other IDs are ignored.
  Frame.UpdateStatusBarText(0, "x", true);
  // 0 and 9 lie just outside the IDs 1 to 8. The loop below looks for the text in every field, so
  // an ID that landed on a neighbour would be noticed.
  Frame.UpdateStatusBarText(9, "x", true);
  for (int id = 1; id <= kStatusBarFields; ++id) EXPECT_NE(Shown(id), "x");
}

// The comparison ignores outer whitespace even for the update banner, which otherwise keeps it: "
// Text A  " counts as the "Text A" already there. The forced flag does not override this.
TEST_F(StatusBar, AnUnchangedTextDoesNotRepaint) {
  for (int id : {sbfWorkCoordinates, sbfCompileMessage, sbfUpdateBanner}) {
    SCOPED_TRACE(id);
    Frame.UpdateStatusBarText(id, "Text A", true);
    // The paint caused by the first text must be over before the counter is attached, or it would
    // be counted as a repaint of the unchanged text.
    Settle();
    PaintCounter paints(Frame.Field(id));
    Frame.UpdateStatusBarText(id, "Text A", true);
    Frame.UpdateStatusBarText(id, "  Text A  ", true);
    Frame.UpdateStatusBarText(id, "Text A\t", false);
    Settle();
    EXPECT_EQ(paints.Count, 0);
    // There is no Settle() before the check, so a paint that was merely queued would fail it.
    Frame.UpdateStatusBarText(id, "Text B", true);  // a forced repaint paints at once
    EXPECT_GE(paints.Count, 1);
  }
}

TEST_F(StatusBar, ProgressShowsItsPositionOnlyWhileEnabled) {
  TStatusProgressBar& bar = *Frame.ProgressBar();
  EXPECT_EQ(bar.Position(), 0);
  EXPECT_FALSE(bar.ShowPosition());
  Frame.UpdateStatusBarProgress(true, 37, false);
  EXPECT_EQ(bar.Position(), 37);
  EXPECT_TRUE(bar.ShowPosition());
  Frame.UpdateStatusBarProgress(false, 80, false);  // hiding resets the position, whatever is passed
  EXPECT_EQ(bar.Position(), 0);
  EXPECT_FALSE(bar.ShowPosition());
}

// Texts start 4 pixels inside their panel, the progress bar at its panel's edge. The panels begin
// at 0, 312, 558, 660 and 757; the mode field spans two of them, 562 + 195 = 757.
TEST_F(StatusBar, FieldsFollowThePanelWidthsAndLeaveRoomForTheGrip) {
  // The last column takes what is left of the width. At 1200 the compile message gets 439 pixels
  // and ends at 1200, the spindle phase gets 424 and ends at 1185.
  const int w = Frame.width();
  struct Case {
    QWidget* Widget;
    int Left, Width;
  };
  const Case cases[] = {
      {Frame.Field(sbfWorkCoordinates), 4, 308},
      {Frame.Field(sbfTool), 316, 242},
      {Frame.Field(sbfMachineState), 562, 98},
      {Frame.ProgressBar(), 660, 97},
      {Frame.Field(sbfCompileMessage), 761, w - 757 - 4},
      {Frame.Field(sbfConnection), 4, 308},
      {Frame.Field(sbfUpdateBanner), 316, 242},
      {Frame.Field(sbfMode), 562, 195},
      {Frame.Field(sbfSpindlePhase), 761, w - 757 - 19},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.Widget->x(), c.Left) << c.Widget->objectName().toStdString();
    EXPECT_EQ(c.Widget->width(), c.Width) << c.Widget->objectName().toStdString();
  }
  // Field 8 is 19 pixels narrower than its panel (4 of them its indent): the grip has the bar's right end.
  EXPECT_EQ(w - (Frame.Field(sbfSpindlePhase)->x() + Frame.Field(sbfSpindlePhase)->width()), 19 - 4);
}

// A cycle lasts 700 ms and the span shows up to and including its 350th: 10'150 is 350 into the
// cycle and visible, 10'151 is 351 and hidden, 10'500 starts a new cycle and is visible again.
TEST_F(StatusBar, BlinkingSpansShowInTheFirstHalfOfTheCycle) {
  TManualClock clock(10'000);
  TScopedClock scope(clock);
  Frame.UpdateStatusBarText(sbfUpdateBanner, "<B><BLINK>Update</BLINK></B>", false);
  Frame.UpdateStatusBarText(sbfSpindlePhase, "<B><BLINK>Wait</BLINK></B>", false);
  Frame.UpdateStatusBarText(sbfMachineState, "<BLINK>IDLE</BLINK>", false);  // fields other than 6 and 8 do not blink
  struct Step {
    int64_t Ms;
    bool Visible;
  };
  // 10'000 is a multiple of 700 plus 200.
  const Step steps[] = {{10'150, true}, {10'151, false}, {10'249, false}, {10'500, true}, {10'851, false}};
  for (const Step& s : steps) {
    clock.SetMs(s.Ms);
    // The tick is called by hand after the clock is set, so the result depends on the manual time
    // and not on how fast the test runs.
    Frame.UpdateTimerTimer();
    EXPECT_EQ(Frame.Field(sbfUpdateBanner)->RenderedText().contains("Update"), s.Visible) << s.Ms;
    EXPECT_EQ(Frame.Field(sbfSpindlePhase)->RenderedText().contains("Wait"), s.Visible) << s.Ms;
    EXPECT_TRUE(Frame.Field(sbfMachineState)->RenderedText().contains("IDLE"));
  }
  // The text as written keeps its span.
  EXPECT_EQ(Frame.Field(sbfUpdateBanner)->text(), "<B><BLINK>Update</BLINK></B>");
}

TEST_F(StatusBar, ADoubleClickOnTheCompileMessageReportsItsField) {
  std::vector<int> ids;
  Frame.OnDblClickObject = [&](TStatusBarFrame* Sender, int ID) {
    EXPECT_EQ(Sender, &Frame);
    ids.push_back(ID);
  };
  for (int id : {sbfCompileMessage, sbfWorkCoordinates, sbfConnection}) {
    QWidget* field = Frame.Field(id);
    QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(3, 3), field->mapToGlobal(QPointF(3, 3)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers before it returns, so the event can live on the stack and ids is complete
    // when the loop ends.
    QApplication::sendEvent(field, &click);
  }
  EXPECT_EQ(ids, std::vector<int>({sbfCompileMessage}));
}

// A visible span loses only its tags, a hidden one its content too; the markup around it stays,
// which leaves an empty "<B></B>". Tags match in either case.
TEST(HTMLStaticText, BlinkRenderingDropsOnlyTheBlinkingSpans) {
  struct Case {
    QString Text;
    bool Visible;
    QString Expected;
  };
  const Case cases[] = {
      {"<B><BLINK>A</BLINK></B> B", true, "<B>A</B> B"},
      {"<B><BLINK>A</BLINK></B> B", false, "<B></B> B"},
      {"<blink>a</blink><BLINK>b</BLINK>c", false, "c"},
      {"no span", false, "no span"},
  };
  for (const Case& c : cases) EXPECT_EQ(THTMLStaticText::Render(c.Text, c.Visible), c.Expected) << c.Text.toStdString();
}
