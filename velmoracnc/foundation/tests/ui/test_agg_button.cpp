// The aggregate button: the text-level recolouring of its icons, the press outside the rounded face, the long press
// read inside the click, the corner marker's rule, the hot look (mouse only, never while disabled) and the icon kept
// rendered between paints.
#include <gtest/gtest.h>

#include "FoundationUiTestApp.h"
#include "vxAggButtons.h"
#include "vxImageRepositories.h"
#include "vxTimeUtils.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPointingDevice>

namespace {

// TColor keeps red in the lowest byte and blue in the highest, so 0x0000FF is red.
constexpr TColor kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kWhite = 0xFFFFFF;

// Sends mouse events straight to a shown button of 60 x 60 pixels and reads its colours back from
// the raster.
class AggButton : public ::testing::Test {
 protected:
  void SetUp() override {
    Button.resize(60, 60);
    Button.SetColor(kWhite);
    Button.SetButtonColor(kBlue);
    Button.show();
    // Grabbing paints the button at once, without waiting for the event loop.
    Button.grab();
  }
  void Press(QPointF At) {
    QMouseEvent e(QEvent::MouseButtonPress, At, Button.mapToGlobal(At), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers before it returns, so a test can check the button's state on its next
    // line.
    QCoreApplication::sendEvent(&Button, &e);
  }
  void Release(QPointF At) {
    // The held buttons are given as NoButton, because the left one is already up when a release
    // arrives.
    QMouseEvent e(QEvent::MouseButtonRelease, At, Button.mapToGlobal(At), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&Button, &e);
  }
  void Enter() {
    QEnterEvent e(QPointF(30, 30), QPointF(30, 30), QPointF(30, 30), QPointingDevice::primaryPointingDevice());
    QCoreApplication::sendEvent(&Button, &e);
  }
  // Paints first, so that the pixel shows the settings made just before the call.
  QColor Pixel(int X, int Y) {
    Button.grab();
    return Button.Raster().pixelColor(X, Y);
  }
  bool App = (FoundationUiTestApp(), true);  // before the button
  TAggButton Button;
};

}  // namespace

// Three- and six-digit values are both replaced, and the attribute name comes out in lowercase.
// Single quotes, colour names and style texts stay as they are. The colour argument has red in its
// highest byte, the reverse of the constants above: 0x0A0B0C becomes #0a0b0c.
TEST(AggButtonRecolor, DoubleQuotedHexFillsAndStrokesOnlyInAnyCase) {
  const struct {
    const char* Svg;
    const char* Expected;
  } cases[] = {
      {R"(<path fill="#123456"/>)", R"(<path fill="#0a0b0c"/>)"},
      {R"(<path FILL="#ABCDEF" stroke="#fff"/>)", R"(<path fill="#0a0b0c" stroke="#0a0b0c"/>)"},
      {R"(<a fill="#111"/><b fill="#111"/>)", R"(<a fill="#0a0b0c"/><b fill="#0a0b0c"/>)"},
      {R"(<path fill='#123456'/>)", R"(<path fill='#123456'/>)"},
      {R"(<path fill="none" stroke="red"/>)", R"(<path fill="none" stroke="red"/>)"},
      {R"(<path style="fill:#123456"/>)", R"(<path style="fill:#123456"/>)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TAggButton::RecolorSVGText(QString::fromUtf8(c.Svg), 0x0A0B0C), QString::fromUtf8(c.Expected)) << c.Svg;
}

TEST_F(AggButton, APressOnARoundedCornerOutsideTheFaceIsIgnored) {
  Button.SetButtonBorderRadius(20);
  Button.SetButtonDownColor(kRed);
  Button.grab();
  int downs = 0;
  Button.OnMouseDown = [&](TAggButton*, QMouseEvent*) { ++downs; };
  Press({1, 1});
  EXPECT_FALSE(Button.MouseDown());
  EXPECT_EQ(downs, 0);
  EXPECT_NE(Pixel(30, 30), QColor(Qt::red));
  // Ends the ignored press, so that the second one starts from a released button.
  Release({1, 1});
  Press({30, 30});
  EXPECT_TRUE(Button.MouseDown());
  EXPECT_EQ(downs, 1);
  EXPECT_EQ(Pixel(30, 30), QColor(Qt::red));
}

TEST_F(AggButton, ALongPressIsReportedInsideTheClickOnly) {
  // Time moves only when the test advances it, so no real waiting is needed.
  TManualClock clock(1000);
  TScopedClock installed(clock);
  // The button is held for 600 ms in both rows. That passes a limit of 500, while a limit of 0
  // turns the long press off instead of making each press a long one.
  for (const auto& [longPressTime, expected] : {std::pair<uint32_t, bool>{500, true}, {0, false}}) {
    Button.SetLongPressTime(longPressTime);
    std::vector<bool> seen;
    Button.OnClick = [&](TAggButton* B) { seen.push_back(B->LongPressTimeReached()); };
    Press({30, 30});
    clock.AdvanceMs(600);
    Release({30, 30});
    // Comparing the whole list also proves that the click came exactly once.
    EXPECT_EQ(seen, std::vector<bool>{expected}) << longPressTime;
    // The flag is gone once the click handler has returned, so a handler has to read it while it
    // runs.
    EXPECT_FALSE(Button.LongPressTimeReached());
  }
  // A short press is not long.
  Button.SetLongPressTime(500);
  // Starts as true, so the false expected below can only come from the handler.
  bool reached = true;
  Button.OnClick = [&](TAggButton* B) { reached = B->LongPressTimeReached(); };
  Press({30, 30});
  clock.AdvanceMs(400);
  Release({30, 30});
  EXPECT_FALSE(reached);
}

TEST_F(AggButton, TheCornerMarkerNeedsARadiusOfZeroOrOfAtLeastOne) {
  Button.SetButtonDecoratorType(tadtRightTopTriangle);
  Button.SetButtonDecoratorEnabledColor(kRed);
  // Near the top-right corner, inside the marker (a fifth of 60 = 12 pixels) and inside any rounded face.
  const struct {
    double Radius;
    bool Marker;
  } cases[] = {{0, true}, {0.5, false}, {6, true}};
  for (const auto& c : cases) {
    Button.SetButtonBorderRadius(c.Radius);
    EXPECT_EQ(Pixel(55, 4) == QColor(Qt::red), c.Marker) << c.Radius;
    // The centre must stay blue in each case, which tells a hidden marker from a button that was
    // not painted.
    EXPECT_EQ(Pixel(30, 30), QColor(Qt::blue)) << c.Radius;
  }
}

TEST_F(AggButton, TheHotLookNeedsAMouseAndAnEnabledButton) {
  Button.SetButtonHotColor(kGreen);
  Enter();
  EXPECT_TRUE(Button.MouseInControl());
  EXPECT_EQ(Pixel(30, 30), QColor(Qt::green));
  // The pointer does not leave the button; disabling it alone has to bring the normal colour back.
  Button.setEnabled(false);
  EXPECT_EQ(Pixel(30, 30), QColor(Qt::blue));
}

TEST_F(AggButton, TheIconIsRenderedOnceUntilItsStateChanges) {
  // Has to exist before the collection is asked for on the next line.
  TImageRepositoriesScope repositories;
  Button.SetImageCollection(&SVGImagesRepository()->SVGImages());
  Button.SetImageEnabledName(QStringLiteral("connection-state-03"));
  Button.SetImageEnabledColor(kRed);
  Button.SetCaption(QStringLiteral("Start"));
  Button.grab();
  Button.grab();
  // The second paint used the kept image, so the count stays at one.
  EXPECT_EQ(Button.IconRenders(), 1);
  // Disabled without a disabled icon or colour: no icon, nothing rendered.
  Button.setEnabled(false);
  Button.grab();
  EXPECT_EQ(Button.IconRenders(), 1);
  Button.setEnabled(true);
  Button.grab();
  // The change of state discarded the kept image, so it is rendered again although name and colour
  // are the same as before.
  EXPECT_EQ(Button.IconRenders(), 2);
  // The button is a fixture member and outlives the repositories of this test, so it has to let go
  // of their collection first.
  Button.SetImageCollection(nullptr);
}
