// The machine frames of the main window against the board emulator: the position column's rows and formats, the
// override frames' control modes, stacking, slider and hold time, the jog panel's pad layout, pad and key jogs as the
// board receives them, the typed step, the pulse distance, and the release of every jog when a pressed pad loses its
// pointer; the jog pad's state machine and the gradient separator on their own.
#include "DesktopTestSupport.h"
#include "vxGCodeEditor.h"
#include "vxDROFrame.h"
#include "vxDROMonitorView.h"
#include "vxFeatureOverridesFrame.h"
#include "vxGradientArea.h"
#include "vxJogControllerFrame.h"
#include "vxJoypad.h"
#include "vxOverrideFrame.h"
#include "vxPictureList.h"
#include "vxServiceDesktopFile.h"
#include "vxTimeUtils.h"

#include <QCheckBox>
#include <QFocusFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QSlider>
#include <QTest>

using namespace apptest;

namespace {

// ---------------------------------------------------------------------------------------------------------------------
// Tables on their own.

TEST(JogPadLayoutTable, EveryRowOfTheLayout) {
  // An axis with the 1-based number n has bit 1 << (n - 1), so C, axis 6, is 32. The masks below
  // use the bits, while the expected axis lists use the 1-based numbers.
  constexpr int X = 1, Y = 2, Z = 4, A = 8, B = 16, C = 32;
  // The axis lists are compared as vectors, so their order counts too: an expected {4, 5, 6} would
  // fail against the same axes in another order.
  struct Case {
    int32_t Mask;
    TJogPadType Upper;
    std::vector<int> UpperAxes;
    TJogPadType Lower;
    std::vector<int> LowerAxes;
  };
  // In these rows a single axis sits on pad A, two linear axes on D, three axes on an upper pad on
  // E. Rotary axes that go below take A, B or C for one, two or three of them. With exactly one
  // linear axis and three rotary ones the order flips, and the linear axis moves to the lower pad.
  const Case cases[] = {
      {X, jptA, {1}, jptNone, {}},
      {A, jptA, {4}, jptNone, {}},
      {X | Y, jptD, {1, 2}, jptNone, {}},
      {X | Y | Z, jptE, {1, 2, 3}, jptNone, {}},
      {X | A | B | C, jptE, {4, 5, 6}, jptA, {1}},  // one linear axis: the rotary ones on pad E, X on pad A
      {X | Y | A | B, jptD, {1, 2}, jptB, {4, 5}},
      {X | Y | Z | A, jptE, {1, 2, 3}, jptA, {4}},
      {X | Y | A | B | C, jptD, {1, 2}, jptC, {4, 5, 6}},
      {X | Y | Z | A | B, jptE, {1, 2, 3}, jptB, {4, 5}},
      {X | Y | Z | A | B | C, jptE, {1, 2, 3}, jptC, {4, 5, 6}},
      {0, jptNone, {}, jptNone, {}},
      {A | B | C | Z, jptE, {4, 5, 6}, jptA, {3}},
      {A | B | C, jptE, {4, 5, 6}, jptNone, {}},
      {X | Y | Z | A | B | C | 64, jptE, {1, 2, 3}, jptC, {4, 5, 6}},  // bits above C are no axes
  };
  for (const Case& c : cases) {
    // The trace puts the mask into a failure message. Without it the four comparisons of the loop
    // would not tell which row broke.
    SCOPED_TRACE(c.Mask);
    const TJogPadLayout l = JogPadLayout(c.Mask);
    EXPECT_EQ(l.Upper, c.Upper);
    EXPECT_EQ(l.UpperAxes, c.UpperAxes);
    EXPECT_EQ(l.Lower, c.Lower);
    EXPECT_EQ(l.LowerAxes, c.LowerAxes);
  }
}

TEST(OverrideControlModes, DisplaySliderOrHidden) {
  struct Case {
    int32_t Mode;
    TOverrideControlClass Class;
  };
  // The modes sit on both sides of the places where the class changes: 4 and 5, 7 and 8, 12 and
  // 13, 20 and 21. Values outside the range, such as -1 and 255, must hide the control instead of
  // falling back to a display.
  const Case cases[] = {{0, occDisplay}, {1, occSlider},  {4, occSlider},  {5, occDisplay},  {7, occDisplay},
                        {8, occSlider},  {9, occSlider},  {12, occSlider}, {13, occDisplay}, {20, occDisplay},
                        {21, occHidden}, {-1, occHidden}, {255, occHidden}};
  for (const Case& c : cases) EXPECT_EQ(OverrideControlClass(c.Mode), c.Class) << c.Mode;
}

TEST(GradientArea, HalvesAndTheOnePixelCase) {
  TGradientArea g;
  g.SetColor(Qt::red);
  g.SetColorMiddle(Qt::green);
  g.SetColorTo(Qt::blue);
  // Gives the widget the size of the image, so that the gradient covers it exactly. The white fill
  // matters because a fresh QImage holds undefined pixels, and a column left unpainted then shows
  // as white, which is none of the three gradient colours.
  const auto render = [&](int W, int H) {
    g.resize(W, H);
    QImage image(W, H, QImage::Format_RGB32);
    image.fill(Qt::white);
    g.render(&image);
    return image;
  };
  // Ten pixels split into columns 0 to 4 and 5 to 9. Column 0 has the start colour, column 5 the
  // middle one and column 9 the end colour, so both gradients must reach their end colours
  // exactly.
  QImage i = render(10, 1);
  EXPECT_EQ(i.pixelColor(0, 0), QColor(Qt::red));
  EXPECT_EQ(i.pixelColor(5, 0), QColor(Qt::green));  // the second half starts with the middle colour
  EXPECT_EQ(i.pixelColor(9, 0), QColor(Qt::blue));
  // One pixel wide: the first half is empty and the single column shows the second gradient's start.
  i = render(1, 4);
  EXPECT_EQ(i.pixelColor(0, 0), QColor(Qt::green));
  // With the middle colour off a single gradient runs from red to blue, here from row 0 to row 9.
  // The sampled column 1 is just the centre of three, as the colour depends on the row alone.
  g.SetColorMiddleEnabled(false);
  g.SetDirection(gdVertical);
  i = render(3, 10);
  EXPECT_EQ(i.pixelColor(1, 0), QColor(Qt::red));
  EXPECT_EQ(i.pixelColor(1, 9), QColor(Qt::blue));
}

// A two-button pad whose mask has button 1 on the left, a value 9 in the middle and 0 on the right.
class JoypadStates : public ::testing::Test {
 protected:
  // Builds the mask in the size of the list's own pictures and puts it in place of picture 2
  // before the pad gets the list. The pad takes the size of one picture too, so a widget
  // coordinate equals a mask coordinate.
  void SetUp() override {
    Images = LoadPictureList(QStringLiteral("JogAImageList"));
    QImage mask(Images.Width(), Images.Height(), QImage::Format_RGB32);
    const int third = Images.Width() / 3;
    mask.fill(QColor(0, 0, 0));
    for (int x = 0; x < Images.Width(); ++x)
      for (int y = 0; y < Images.Height(); ++y)
        mask.setPixelColor(x, y, x < third ? QColor(0, 0, 1) : x < 2 * third ? QColor(0, 0, 9) : QColor(0, 0, 0));
    ASSERT_TRUE(Images.Replace(2, mask));
    Pad.SetImageList(&Images);
    Pad.UseStandardImageIndexes(2);
    Pad.resize(Images.Width(), Images.Height());
    // Records the reported states in order, so a test can tell a change reported twice or not at
    // all from a correct final state.
    Pad.OnChangeState = [this](TJoypadText*, TJoypadState S) { Events.push_back(S); };
    Pad.show();
    Settle();
  }
  // The centre of a third of the pad, counted from 0 on the left. For a pad 300 wide the x values
  // are 50, 150 and 250, well away from the borders between the mask values.
  QPoint At(int Third) const { return {Images.Width() / 6 + Third * Images.Width() / 3, Images.Height() / 2}; }
  // Declared before the pad, which is given a pointer to it. Members are destroyed in reverse
  // order, so the list outlives the pad; swapping the two would leave the pad with a dangling
  // pointer while it is destroyed.
  TPictureList Images;
  TJoypadText Pad;
  std::vector<TJoypadState> Events;
};

TEST_F(JoypadStates, PressHoverReleaseAndMasksWithoutAButton) {
  // One step of a sequence, not an independent case: it starts in the state the previous step
  // left, so moving or dropping a step changes what the later ones have to expect.
  struct Step {
    const char* Name;
    std::function<void()> Do;
    TJoypadState Expected;
  };
  // The release happens over the right third, where the mask names no button, so the pad ends as
  // released and not as focused. Enabling the pad again also gives released: the press that was
  // cut off by disabling is not resumed, although no mouse release was sent for it.
  const Step steps[] = {
      {"hover over button 1", [&]() { QTest::mouseMove(&Pad, At(0)); }, jpstFocused01},
      {"press button 1", [&]() { QTest::mousePress(&Pad, Qt::LeftButton, {}, At(0)); }, jpstPressed01},
      {"slide while held keeps the press", [&]() { QTest::mouseMove(&Pad, At(2)); }, jpstPressed01},
      {"release", [&]() { QTest::mouseRelease(&Pad, Qt::LeftButton, {}, At(2)); }, jpstReleased},
      {"mask value 9 is no button", [&]() { QTest::mousePress(&Pad, Qt::LeftButton, {}, At(1)); }, jpstReleased},
      {"mask value 0 is no button", [&]() { QTest::mousePress(&Pad, Qt::LeftButton, {}, At(2)); }, jpstReleased},
      {"press again", [&]() { QTest::mousePress(&Pad, Qt::LeftButton, {}, At(0)); }, jpstPressed01},
      {"disabled while pressed", [&]() { Pad.setEnabled(false); }, jpstDisabled},
      {"enabled", [&]() { Pad.setEnabled(true); }, jpstReleased},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.Name);
    s.Do();
    EXPECT_EQ(Pad.State(), s.Expected);
  }
  // Every change was reported exactly once.
  const std::vector<TJoypadState> expected = {jpstFocused01, jpstPressed01, jpstReleased,
                                              jpstPressed01, jpstDisabled,  jpstReleased};
  // Nine steps give six events. The slide while held and the two presses on mask values without a
  // button leave the state as it was and so must not call the handler.
  EXPECT_EQ(Events, expected);
}

TEST_F(JoypadStates, RepeatedMoveAtOnePointNeitherChangesStateNorRepaints) {
  QTest::mouseMove(&Pad, At(0));
  Settle();
  // The counter starts only after the first move has been settled, and the events are cleared as
  // well. The change to the focused state and its repaint would otherwise be counted against the
  // repeated moves.
  PaintCounter paints(&Pad);
  Events.clear();
  for (int i = 0; i < 5; ++i) {
    // The event is built by hand and sent straight to the pad, so five moves with the same
    // position and no button arrive whatever the real pointer does.
    QMouseEvent move(QEvent::MouseMove, QPointF(At(0)), QPointF(Pad.mapToGlobal(At(0))), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&Pad, &move);
  }
  // A repaint asked for with update() is only queued. The event loop has to run before a count of
  // 0 proves that none was requested.
  Settle();
  EXPECT_TRUE(Events.empty());
  EXPECT_EQ(paints.Count, 0);
  // Hiding a pressed pad releases it: its release would never come.
  QTest::mousePress(&Pad, Qt::LeftButton, {}, At(0));
  Pad.hide();
  EXPECT_EQ(Pad.State(), jpstReleased);
}

TEST_F(JoypadStates, TouchPressesAtOnceAndACancelledTouchReleases) {
  // Qt registers the device for the rest of the process and never frees it: one for all tests, kept reachable.
  static QPointingDevice* const touch = QTest::createTouchDevice();
  // The temporary sequence object sends its touch event when it is destroyed at the end of the
  // statement, so the state can be read on the next line. No wait stands between them: a press
  // that needed a hold time first would fail here.
  QTest::touchEvent(&Pad, touch).press(0, At(0));
  EXPECT_EQ(Pad.State(), jpstPressed01);
  QTest::touchEvent(&Pad, touch).release(0, At(0));
  EXPECT_EQ(Pad.State(), jpstReleased);
  // A new press gives the cancel something to end. A cancel sent to a pad already released would
  // pass without proving anything.
  QTest::touchEvent(&Pad, touch).press(0, At(0));
  QTouchEvent cancel(QEvent::TouchCancel, touch);
  QApplication::sendEvent(&Pad, &cancel);
  EXPECT_EQ(Pad.State(), jpstReleased);
}

// ---------------------------------------------------------------------------------------------------------------------
// The frames in the main window against the board emulator.

// What the board sees of the jog fields of the process image.
struct JogImage {
  int Axis = -1;  // the one axis bit set, -1 for none
  // More than one bit is an error in the jog tests. Axis and Forward then keep just the last bit
  // found, and this count is what gives the others away.
  int Bits = 0;   // how many jog bits are set
  bool Forward = false;
  int64_t Distance = 0;
  int64_t Pulse = 0;
  int64_t InterpolatedMode = 0;
  int64_t Interpolated = 0;  // the C distance, as each of the six
  // The comparison covers all seven fields, so an expected image also demands that the distances
  // it lists as 0 really are 0. The tests fill the struct by position, so a field added or moved
  // here shifts their numbers.
  bool operator==(const JogImage&) const = default;
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the same
// namespace as JogImage. Without it a failed comparison would print the raw bytes of the struct.
void PrintTo(const JogImage& j, std::ostream* os) {
  *os << "{axis " << j.Axis << (j.Forward ? " fw" : " bw") << " of " << j.Bits << " bits, distance " << j.Distance
      << ", pulse " << j.Pulse << ", interpolated " << j.InterpolatedMode << "/" << j.Interpolated << "}";
}

class MachineFrames : public DesktopFixture {
 protected:
  // Starts the machine first, then creates the window with three factories replaced. They still
  // build the real frames but note the pointers, which gives the tests access to frames the window
  // owns. The pointers are therefore good only as long as the window lives.
  void SetUp() override {
    StartMachine({}, true);
    // A fatal failure or a skip inside StartMachine returns from that helper only. Without this
    // check the set-up would go on and create a window on a machine that never started.
    if (IsSkipped() || HasFatalFailure()) return;
    CreateView(true, {}, [this](TDesktopComponents& c) {
      const TDesktopComponents real = DefaultDesktopComponents();
      c.CreateJogControllerFrame = Recording(real.CreateJogControllerFrame, JogFrame);
      c.CreateDROFrame = Recording(real.CreateDROFrame, Dro);
      c.CreateFeatureOverridesFrame = Recording(real.CreateFeatureOverridesFrame, Overrides);
    });
    ASSERT_TRUE(JogFrame && Dro && Overrides);
    // The jog panel shown as F1 shows it: a settings apply keeps it.
    View->SetFloatPanelVisible(flpJog, true, false);
    Sync();
    Settle();
  }
  // The pad's button centre: the first pixel of the mask that names the button.
  QPoint ButtonPoint(TJoypadText* Pad, int Button) {
    // Looks at every second pixel, row by row, and then walks diagonally down and right while
    // still on the button, six pixels at most. A first hit at (10, 4) gives (16, 10) if the button
    // reaches that far, and an earlier point on a small one.
    for (int y = 0; y < Pad->height(); y += 2)
      for (int x = 0; x < Pad->width(); x += 2)
        if (Pad->GetButtonAt(x, y) == Button) {
          // A few pixels inside the button's area.
          int n = 0;
          while (Pad->GetButtonAt(x + n + 1, y + n + 1) == Button && n < 6) ++n;
          return {x + n, y + n};
        }
    // The failure is recorded but the function still returns, with the point (0, 0). The caller
    // then clicks there, so later failures of the same test may only follow from this one.
    ADD_FAILURE() << "no button " << Button;
    return {};
  }
  // Searches the visible pads alone, because a hidden pad may still have commands assigned that
  // the operator could not press. Button is written only on a hit; with no hit the result is null
  // and the callers stop.
  TJoypadText* PadOf(TJogCommand Command, int& Button) {
    for (int p = 0; p < kJogPadCount; ++p)
      for (int b = 1; b <= 6; ++b)
        if (JogFrame->Pad(TJogPadType(p))->isVisible() && JogFrame->PadCommand(TJogPadType(p), b) == Command) {
          Button = b;
          return JogFrame->Pad(TJogPadType(p));
        }
    ADD_FAILURE() << "no pad button for command " << Command;
    return nullptr;
  }
  // The assertion leaves just this helper, not the test that calls it. A command without a button
  // thus shows up as a failure here, followed by a missing jog in the test.
  void Press(TJogCommand Command, Qt::KeyboardModifiers Modifiers = {}) {
    int button = 0;
    TJoypadText* pad = PadOf(Command, button);
    ASSERT_TRUE(pad);
    QTest::mousePress(pad, Qt::LeftButton, Modifiers, ButtonPoint(pad, button));
  }
  // Looks the pad up again instead of remembering it from the press. The pad layout must therefore
  // be the same as at the press, or the release goes to another widget and the pressed pad stays
  // pressed.
  void Release(TJogCommand Command) {
    int button = 0;
    TJoypadText* pad = PadOf(Command, button);
    ASSERT_TRUE(pad);
    QTest::mouseRelease(pad, Qt::LeftButton, {}, ButtonPoint(pad, button));
  }
  // The monitor's own image.
  JogImage Local() {
    // Walks nine axes in both directions and counts the bits set, so a jog with two axes or with
    // both directions at once comes out with Bits above 1 and never equals an expected single jog.
    JogImage j;
    for (int a = 0; a < 9; ++a) {
      for (bool fw : {false, true}) {
        if (!(fw ? Monitor().JogMovementFw(a) : Monitor().JogMovementBw(a))) continue;
        j.Axis = a;
        j.Forward = fw;
        ++j.Bits;
      }
    }
    j.Distance = Monitor().JogDistance();
    j.Pulse = Monitor().JogPulseDistance();
    j.InterpolatedMode = Monitor().JogInterpolatedDistanceMode();
    j.Interpolated = Monitor().JogInterpolatedDistanceC();
    return j;
  }
  // The image as the board recorded it last, once the board thread has sent the monitor's image.
  JogImage Board() {
    JogImage j;
    // Polls until the last recorded image equals the monitor's own, which is read anew on each
    // try. The result is thus what the board has received and not an older record. EXPECT is used
    // because ASSERT cannot stand in a function that returns a value; on a timeout the last image
    // read is returned.
    EXPECT_TRUE(PumpUntil([&]() {
      const QJsonArray r = Control({{"cmd", "records"}, {"kind", "process_image"}}).value("records").toArray();
      if (r.isEmpty()) return false;
      const QJsonObject last = r.last().toObject();
      // Starts from an empty image on each try. Bits is counted up in the loop below, so a retry
      // without the reset would add to the count of the try before.
      j = JogImage{};
      const QJsonArray bw = last.value("jog_bw").toArray(), fw = last.value("jog_fw").toArray();
      // An index outside the array gives an undefined value, which toInt turns into 0. A record
      // with shorter jog arrays therefore reads as not jogging and does not break the loop.
      for (int a = 0; a < 9; ++a) {
        for (bool forward : {false, true}) {
          if ((forward ? fw : bw).at(a).toInt() == 0) continue;
          j.Axis = a;
          j.Forward = forward;
          ++j.Bits;
        }
      }
      j.Distance = last.value("jog_distance").toInteger();
      j.Pulse = last.value("jog_pulse_distance").toInteger();
      j.InterpolatedMode = last.value("jog_interpolated_distance_mode").toInteger();
      j.Interpolated = last.value("jog_interpolated_distance").toArray().at(5).toInteger();
      return j == Local();
    })) << "the board never saw the monitor's image";
    return j;
  }
  void ActiveJogMode(uint32_t Mode) {
    // The mode is the two-bit field at bits 24 and 25 of word 43: mode 2 becomes 0x02000000 under
    // the mask 0x03000000. A mode above 3 would reach past the field.
    ASSERT_TRUE(MonitorBits(43, 3u << 24, Mode << 24));
    Sync();
  }
  TJogControllerFrame* JogFrame = nullptr;
  TDROFrame* Dro = nullptr;
  TFeatureOverridesFrame* Overrides = nullptr;
};

// Axis -1, no bits and all distances 0. Comparing with it asks for more than a stopped movement:
// the step, pulse and interpolated distances must be cleared too.
const JogImage kNoJog{};

TEST_F(MachineFrames, PositionColumnRowsFormatsAndColours) {
  SetBoardSetting("YAxisType", 0);
  SetBoardSetting("CAxisType", 1);
  SetBoardSetting("AAxisType", 5);  // a gantry slave has no row
  // Positions are in thousandths, so 25400 stands for 25.400 mm and 90000 for 90 degrees. The
  // homed mask has bit 0 alone, which makes X homed and leaves Z not homed for the colour checks.
  ASSERT_TRUE(Ok(QJsonObject{{"cmd", "machine"},
                             {"joint", QJsonArray{25400, 0, -1000, 90000, 0, 90000}},
                             {"tcp", QJsonArray{25400, 0, -1000}},
                             {"homed_mask", 1}}));
  View->SetCoordinatesMode(comdMachine);
  Sync();
  const int rows[] = {0, -1, 1, -1, -1, 2};  // X, Z, C packed from the top
  for (int a = 0; a < 6; ++a) {
    SCOPED_TRACE(a);
    EXPECT_EQ(!Dro->PositionLabel(a)->isHidden(), rows[a] >= 0);
    EXPECT_EQ(!Dro->LetterLabel(a)->isHidden(), rows[a] >= 0);
    if (rows[a] >= 0) {
      // Rows are placed by their rank among the visible axes, not by axis number: C is axis index
      // 5 but stands in row 2, directly below Z in row 1.
      EXPECT_EQ(Dro->PositionLabel(a)->y(), rows[a] * TDROFrame::kRowPitch);
    }
  }
  // Separators stand between rows, so three rows show two of the five and the rest stay hidden.
  for (int k = 0; k < 5; ++k) EXPECT_EQ(!Dro->Separator(k)->isHidden(), k < 2) << k;
  EXPECT_EQ(Dro->PositionLabel(0)->text(), "25.400");
  EXPECT_EQ(Dro->PositionLabel(5)->text(), "90.000");
  // Homed black, not homed red.
  EXPECT_EQ(Dro->PositionLabel(0)->palette().color(QPalette::Active, QPalette::WindowText), QColor(Qt::black));
  EXPECT_EQ(Dro->PositionLabel(2)->palette().color(QPalette::Active, QPalette::WindowText), QColor(Qt::red));
  // Inch mode: X 25.4 mm shows as one inch with four decimals, C 90 degrees is not converted.
  M().ProgramSettings()->UnitsMode = unmdINCH;
  Sync();
  EXPECT_EQ(Dro->PositionLabel(0)->text(), "1.0000");
  EXPECT_EQ(Dro->PositionLabel(5)->text(), "90.0000");
  // Checked while still connected, so that the disabled label after the disconnect is shown to be
  // a change and not the look it had from the start.
  EXPECT_TRUE(Dro->PositionLabel(0)->isEnabled());
  // Without the board: the grey look, no error on the timer.
  M().ConnectionManager()->Disconnect();
  Sync();
  EXPECT_FALSE(Dro->PositionLabel(0)->isEnabled());
  EXPECT_FALSE(Dro->LetterLabel(5)->isEnabled());
}

TEST_F(MachineFrames, OverrideStackAndControlModes) {
  // One bit per override, at the position of its cnot_ number. Two bits are cleared, which leaves
  // six of the eight frames visible.
  Overrides->SetOverridesVisibility(0xFF & ~(1 << cnot_Spindle | 1 << cnot_Fast));
  // Jog stands at 1 and Feed at 50. Feed is checked again in the loop below, because a change of
  // the control mode must not move the frames of the stack.
  EXPECT_EQ(Overrides->Override(cnot_Jog)->y(), 1);
  EXPECT_EQ(Overrides->Override(cnot_Feed)->y(), 50);
  EXPECT_TRUE(Overrides->Override(cnot_Spindle)->isHidden());
  int separators = 0;
  for (int i = 0; i < TFeatureOverridesFrame::kOverrideCount - 1; ++i)
    separators += !Overrides->Separator(i)->isHidden();
  EXPECT_EQ(separators, 5);  // six frames shown

  // Control mode by mode: a display without "%", a slider, or nothing (the frame keeps its place).
  SetBoardSetting("FeedOverrideMin", 10);
  SetBoardSetting("FeedOverrideMax", 150);
  struct Case {
    int32_t Mode;
    bool Show, Edit;
  };
  // The modes match the table test above: 0 is a display, 8 a slider and 21 hidden. With 21 both
  // panels are gone, yet the frame itself still holds its position.
  for (const Case& c : {Case{0, true, false}, Case{8, false, true}, Case{21, false, false}}) {
    SCOPED_TRACE(c.Mode);
    SetBoardSetting("FeedOverrideControlMode", c.Mode);
    Sync();
    TOverrideFrame* feed = Overrides->Override(cnot_Feed);
    EXPECT_EQ(!feed->ShowPanel()->isHidden(), c.Show);
    EXPECT_EQ(!feed->EditPanel()->isHidden(), c.Edit);
    EXPECT_EQ(feed->y(), 50);
    if (c.Show) {
      EXPECT_EQ(feed->ShowOverride()->text(), QString::number(Monitor().FeedOverride()));
    }
    if (c.Edit) {
      EXPECT_EQ(feed->EditOverrideValue()->text(), QString::number(Monitor().FeedOverride()) + "%");
    }
  }
}

TEST_F(MachineFrames, SliderDragSendsOneChangePerPositionAndIsHeldAfterward) {
  SetBoardSetting("FeedOverrideControlMode", 8);
  SetBoardSetting("FeedOverrideMin", 10);
  SetBoardSetting("FeedOverrideMax", 150);
  Overrides->SetOverridesVisibility(0xFF);
  View->SetFeaturesMode(femdOverrides);
  Sync();
  Settle();
  TOverrideFrame* feed = Overrides->Override(cnot_Feed);
  QSlider* slider = feed->EditOverride();
  ASSERT_TRUE(slider->isEnabled());
  // Writes are counted as a difference, because the set-up may already have written this symbol.
  const int before = CountWrites("INTFMON.FeedOverrideChangeEvent");
  // The hold time is measured on the program clock. A manual clock makes it stand still until the
  // test moves it, so a slow run cannot let the hold expire before the check.
  TManualClock clock(1000);
  TScopedClock scope(clock);
  View->activateWindow();
  slider->setFocus();
  ASSERT_TRUE(PumpUntil([&]() { return slider->hasFocus(); }));
  // Setting the slider down marks it as held, as a drag with the mouse would. The three values
  // then count as three positions of one drag, and the refresh below must not write the board's
  // value over the last one.
  slider->setSliderDown(true);
  for (int position : {101, 102, 103}) slider->setValue(position);
  // A refresh while the operator holds the slider leaves it where it is.
  Sync();
  EXPECT_EQ(slider->value(), 103);
  slider->setSliderDown(false);
  EXPECT_EQ(CountWrites("INTFMON.FeedOverrideChangeEvent") - before, 3);
  // For 200 ms after the release a board value read by the refresh does not pull the slider away.
  ASSERT_TRUE(MonitorBits(32, 0xFFFF0000u, 90u << 16));  // block A word 32: FeedOverride in the high half
  Sync();
  // Makes sure the monitor has already read 90. Only then does the slider's 103 on the next line
  // prove the hold, and not merely that the new value had not arrived yet.
  ASSERT_EQ(Monitor().FeedOverride(), 90);
  EXPECT_EQ(slider->value(), 103);
  // One millisecond past the hold time. The monitor already holds 90, so a refresh of the view is
  // enough to let the slider follow.
  clock.AdvanceMs(TOverrideFrame::kModifyHoldMs + 1);
  View->UpdateView();
  EXPECT_EQ(slider->value(), 90);
  EXPECT_EQ(feed->EditOverrideValue()->text(), "90%");
}

TEST_F(MachineFrames, DoubleClickResetsToOneHundredOrTheLowerMaximum) {
  SetBoardSetting("FeedOverrideControlMode", 8);
  SetBoardSetting("FeedOverrideMin", 10);
  Overrides->SetOverridesVisibility(0xFF);
  View->SetFeaturesMode(femdOverrides);
  TOverrideFrame* feed = Overrides->Override(cnot_Feed);
  // With a maximum of 150 the double click goes to 100, with 80 it goes to 80, as 100 would lie
  // outside the range. The new maximum has to reach the slider before the click, hence the refresh
  // inside the loop.
  for (int32_t max : {150, 80}) {
    SCOPED_TRACE(max);
    SetBoardSetting("FeedOverrideMax", max);
    Sync();
    Settle();
    const int before = CountWrites("INTFMON.FeedOverrideChangeEvent");
    QTest::mouseDClick(feed->EditOverrideValue(), Qt::LeftButton);
    EXPECT_EQ(feed->EditOverride()->value(), std::min(100, max));
    EXPECT_EQ(feed->EditOverrideValue()->text(), QString::number(std::min(100, max)) + "%");
    EXPECT_EQ(CountWrites("INTFMON.FeedOverrideChangeEvent") - before, 1);
  }
}

TEST_F(MachineFrames, JogStatusTwoUnlocksTheJogOverride) {
  SetBoardSetting("JogOverrideControlMode", 8);
  SetBoardSetting("JogOverrideMin", 10);
  SetBoardSetting("JogOverrideMax", 120);
  Overrides->SetOverridesVisibility(0xFF);
  for (int status : {2, 1}) {
    SCOPED_TRACE(status);
    // The status is a two-bit field at bit 12 of word 9: status 2 is 0x2000 and status 1 is
    // 0x1000. Taking 2 first and then 1 shows that the sliders are locked again and not just
    // unlocked once.
    ASSERT_TRUE(MonitorBits(9, 3u << 12, uint32_t(status) << 12));
    Sync();
    EXPECT_EQ(Overrides->Override(cnot_Jog)->EditOverride()->isEnabled(), status == 2);
    // The jog panel has an override frame of its own beside the one in the stack. Both must follow
    // the same status, or one would offer a slider that the other refuses.
    EXPECT_EQ(JogFrame->JogOverrideFrame()->EditOverride()->isEnabled(), status == 2);
  }
}

TEST_F(MachineFrames, PadPressSetsOneAxisBitWithTheDistanceOfTheJogMode) {
  // The step is in thousandths: 2500 is 2.5 mm. It is set once for the four cases, so a case that
  // expects no distance shows that the mode suppresses it, not that the step is missing.
  JogFrame->SetJogSpace(2500);
  struct Case {
    const char* Name;
    bool Step;
    uint32_t Mode;
    JogImage Expected;
  };
  const Case cases[] = {
      {"continuous", false, 0, {0, 1, true, 0, 0, 0, 0}},
      {"step in another jog mode: no distance", true, 2, {0, 1, true, 0, 0, 0, 0}},
      {"step in axis jog", true, 0, {0, 1, true, 2500, 0, 0, 0}},
      {"step in interpolated jog", true, 1, {0, 1, true, 0, 0, 1, 2500}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The jog mode is set and read back before the press, since the distance to send is chosen
    // from it when the jog starts. The expected numbers are axis, bits, forward, distance, pulse,
    // interpolated mode and interpolated distance.
    ActiveJogMode(c.Mode);
    JogFrame->SetJogSpaceMode(c.Step);
    Press(jgcmXFw);
    EXPECT_EQ(Board(), c.Expected);
    Release(jgcmXFw);
    EXPECT_EQ(Board().Bits, 0);
    // Besides the cleared bits on the board the frame's own set of running commands must be empty.
    // A command left there could affect the next case of the loop.
    EXPECT_TRUE(JogFrame->JogCommands().IsEmpty());
  }
}

TEST_F(MachineFrames, ArrowKeysJogAndAutoRepeatRestartsNothing) {
  M().ProgramSettings()->EnableJogWithKeyboard = true;
  View->ApplySettings();
  Sync();
  // The keys are sent to this control, so it has to hold the focus first. Activation and focus
  // come through the window system and may take a moment, which is why they are polled and not
  // assumed.
  QWidget* controls = JogFrame->JogControls();
  View->activateWindow();
  controls->setFocus();
  ASSERT_TRUE(PumpUntil([&]() { return controls->hasFocus(); }));
  QTest::keyPress(controls, Qt::Key_Up);
  EXPECT_EQ(Board(), (JogImage{1, 1, true, 0, 0, 0, 0}));
  // Held keys repeat as press (and, on X11, release) pairs marked as repeats: the jog goes on untouched.
  for (int i = 0; i < 3; ++i) {
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Up, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(controls, &release);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(controls, &press);
  }
  // The repeats were delivered synchronously, so the monitor's own image already shows their
  // effect and no round trip to the board is needed.
  EXPECT_EQ(Local(), (JogImage{1, 1, true, 0, 0, 0, 0}));
  QTest::keyRelease(controls, Qt::Key_Up);
  EXPECT_EQ(Board(), kNoJog);
  // Leaving the panel with the key held stops the jog.
  QTest::keyPress(controls, Qt::Key_PageDown);
  EXPECT_EQ(Board(), (JogImage{2, 1, false, 0, 0, 0, 0}));
  // The focus goes to another control of the same panel, with no key release sent. Losing the
  // focus has to stop the jog by itself, because the release would now go to the other control.
  JogFrame->JogSpaceModeBox()->setFocus();
  ASSERT_TRUE(PumpUntil([&]() { return !controls->hasFocus(); }));
  EXPECT_EQ(Board(), kNoJog);
  EXPECT_EQ(JogFrame->JogControl(), jcntNone);
}

TEST_F(MachineFrames, StepModeEndsAfterOneStepWhenSetSoAndADisabledAxisKeyBlocksThePads) {
  M().ProgramSettings()->AutoDisableJogSpaceMode = true;
  JogFrame->SetJogSpaceMode(true);
  JogFrame->SetJogSpace(0);  // a step of 0 jogs one thousandth
  ActiveJogMode(0);
  Press(jgcmXBw);
  EXPECT_EQ(Board(), (JogImage{0, 1, false, 1, 0, 0, 0}));
  Release(jgcmXBw);
  Sync();
  // Both the mode and its check box are compared, so the step mode cannot end inside while the box
  // still shows it as on.
  EXPECT_FALSE(JogFrame->JogSpaceMode());
  EXPECT_FALSE(JogFrame->JogSpaceModeBox()->isChecked());

  // Page Up jogs Z; with Z not fitted it starts nothing but holds the keyboard until released.
  M().ProgramSettings()->EnableJogWithKeyboard = true;
  View->ApplySettings();
  SetBoardSetting("ZAxisType", 0);
  Sync();
  QWidget* controls = JogFrame->JogControls();
  View->activateWindow();
  controls->setFocus();
  ASSERT_TRUE(PumpUntil([&]() { return controls->hasFocus(); }));
  QTest::keyPress(controls, Qt::Key_PageUp);
  // The key has taken the control although no axis moves. This is the state that has to turn away
  // the pad press below; it ends with the key release and not with the failed start.
  EXPECT_EQ(JogFrame->JogControl(), jcntKeyboard);
  Press(jgcmXFw);
  EXPECT_EQ(Board(), kNoJog) << "a pad press while a key holds the keyboard";
  Release(jgcmXFw);
  QTest::keyRelease(controls, Qt::Key_PageUp);
  EXPECT_EQ(JogFrame->JogControl(), jcntNone);
  // With the key released the same press works again. Its distance is 0 because the step mode was
  // ended by the first step of this test.
  Press(jgcmXFw);
  EXPECT_EQ(Board(), (JogImage{0, 1, true, 0, 0, 0, 0}));
  Release(jgcmXFw);
}

TEST_F(MachineFrames, CtrlSendsThePulseDistance) {
  // 1.001 mm must arrive as 1001 thousandths, so a conversion that lost the last digit would show
  // as 1000.
  M().ProgramSettings()->JogPulseDistance = 1.001;
  Press(jgcmYBw, Qt::ControlModifier);
  EXPECT_EQ(Board(), (JogImage{1, 1, false, 0, 1001, 0, 0}));
  Release(jgcmYBw);
  // The same button without Ctrl must send a pulse distance of 0. A value kept from the press
  // before would turn this held jog into a pulse.
  Press(jgcmYBw);
  EXPECT_EQ(Board(), (JogImage{1, 1, false, 0, 0, 0, 0}));
  Release(jgcmYBw);
}

TEST_F(MachineFrames, TypedStepIsConfirmedByThePadPressAndAnInvalidOneCancelsIt) {
  JogFrame->SetJogSpaceMode(true);
  JogFrame->SetJogSpace(1000);
  ActiveJogMode(0);
  QLineEdit* edit = JogFrame->JogSpaceEdit();
  View->activateWindow();
  struct Case {
    // Space is the step that holds after the press. The cases build on one another: the first sets
    // 250, and the two refused entries must leave it there.
    const char* Text;
    JogImage Expected;
    int32_t Space;
  };
  const Case cases[] = {
      {"0.25", {2, 1, true, 250, 0, 0, 0}, 250},
      {"1000.001", kNoJog, 250},  // beyond 1000 mm: refused, no jog
      {"abc", kNoJog, 250},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    edit->setFocus();
    ASSERT_TRUE(PumpUntil([&]() { return edit->hasFocus(); }));
    // Typing over the selected text replaces the old entry. No Enter follows, so the pad press is
    // what has to confirm the step.
    edit->selectAll();
    QTest::keyClicks(edit, c.Text);
    // The errors are cleared per case, so an entry error of one case cannot satisfy the check of
    // the next.
    Boxes->Errors.clear();
    Press(jgcmZFw);
    EXPECT_EQ(Board(), c.Expected);
    EXPECT_EQ(JogFrame->JogSpace(), c.Space);
    EXPECT_EQ(Boxes->Errors.empty(), c.Expected.Bits != 0) << "an invalid step shows its entry error";
    Release(jgcmZFw);
    EXPECT_EQ(Board(), kNoJog) << "the release of a press that confirmed the step stops the jog";
  }
}

TEST_F(MachineFrames, PressedPadReleasesEveryJogWhenItLosesThePointer) {
  struct Case {
    const char* Name;
    std::function<void()> Lose;
  };
  // The two windows live outside the table, as the lambdas hold references to them. They must stay
  // alive until the loop over the cases has ended.
  QWidget other;
  QMenu popup;
  popup.addAction(QStringLiteral("item"));
  const Case cases[] = {
      {"window deactivated", [&]() { View->StopKeyboardJog(); }},
      {"pointer grabbed elsewhere",
       [&]() {
         // Qt lets only a visible widget grab the mouse, so the window is shown first. The refresh
         // runs while the grab is still held, because after the release nothing would tell the pad
         // that it lost the pointer.
         other.show();
         other.grabMouse();
         View->UpdateView();
         other.releaseMouse();
         other.hide();
       }},
      {"popup opened",
       [&]() {
         popup.popup(QPoint(0, 0));
         Settle();
         // The refresh has to come while the popup is open, before it is hidden again; this is the
         // moment at which the pad can find out that the pointer belongs to another window.
         View->UpdateView();
         popup.hide();
       }},
      {"jogging no longer possible: pad disabled",
       [&]() {
         // The pad is disabled only once a refresh has read the new board state, so the case
         // repeats the refresh until that has happened.
         ASSERT_TRUE(BoardState("ALARM"));
         ASSERT_TRUE(PumpUntil([&]() {
           Sync();
           return !JogFrame->Pad(jptE)->isEnabled();
         }));
       }},
      {"panel hidden", [&]() { JogFrame->hide(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Brings back what a case may have left behind: the alarm state and the hidden panel. The
    // press below needs a pad that is visible and enabled.
    ASSERT_TRUE(BoardState("IDLE"));
    JogFrame->show();
    ASSERT_TRUE(PumpUntil([&]() {
      Sync();
      return JogFrame->Pad(jptE)->isEnabled();
    }));
    Settle();  // what the previous case left queued (a hidden window's pointer events) lands before the press
    Press(jgcmXBw);
    // Asserts a running jog before the pointer is lost. No mouse release is sent in this loop, so
    // the stop that follows can come only from the case itself.
    ASSERT_EQ(Board(), (JogImage{0, 1, false, 0, 0, 0, 0}));
    c.Lose();
    EXPECT_EQ(Board(), kNoJog);
    // Only the pressed state is ruled out, since the pad may end as released in one case and as
    // disabled in another.
    EXPECT_NE(JogFrame->Pad(jptE)->State(), jpstPressed01);
  }
}

// ---------------------------------------------------------------------------------------------------------------------
// The position read-out window.

TEST(DROMonitorPlacement, SavedPlacesAreHeldOnTheScreen) {
  const QRect screen(0, 0, 1280, 800);
  const QSize size(490, 330);
  struct Case {
    const char* Name;
    QRect Saved;
    QRect Expected;
  };
  // A window outside the screen is moved back until a quarter of it shows: 490 / 4 = 122 and 330 /
  // 4 = 82 in whole numbers. On the right that gives x = 1280 - 122 = 1158, on the left x = 122 -
  // 490 = -368. A window larger than the screen is placed at its origin and cut to its size.
  const Case cases[] = {
      {"inside stays", {100, 50, 490, 330}, {100, 50, 490, 330}},
      {"off a larger screen to the right and below", {2500, 1400, 490, 330}, {1280 - 122, 800 - 82, 490, 330}},
      {"off to the left and above", {-2000, -900, 490, 330}, {122 - 490, 82 - 330, 490, 330}},
      {"wider and taller than the screen", {300, 200, 1600, 900}, {0, 0, 1280, 800}},
  };
  for (const Case& c : cases) EXPECT_EQ(HoldWindowOnScreen(c.Saved, screen, size), c.Expected) << c.Name;
}

class DROMonitor : public MachineFrames {
 protected:
  // Replaces the set-up of the base class and does not call it, so JogFrame, Dro and Overrides
  // stay null in these tests. The desktop file has to be written before the window is created,
  // because the window takes the saved place from it.
  void SetUp() override {
    StartMachine({}, true);
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(SaveServiceDesktopFile(ServiceDesktopFileName(M()), Parts()));
    CreateView(true, {}, [this](TDesktopComponents& c) {
      c.CreateDROMonitorView = [this](IMachineStateLink& MachineState) -> std::unique_ptr<IDROMonitorView> {
        auto v = std::make_unique<TDROMonitorView>(MachineState);
        View3 = v.get();
        return v;
      };
    });
    ASSERT_TRUE(View3);
  }
  // The desktop file as a larger screen left it: the monitor far right and below, visible.
  TServiceDesktopParts Parts() {
    TServiceDesktopParts p;
    p.ProgramSettings = M().ProgramSettings();
    // Writes the place and the visible flag but no size. At 5000, 3000 the window would be out of
    // sight on a usual screen, which gives the placement something to correct.
    p.WindowParts = [](const IMementoPtr& Root) {
      const IMementoPtr info = Root->CreateChild("dro_monitor")->CreateChild("window_info");
      info->PutInteger("left", 5000);
      info->PutInteger("top", 3000);
      info->PutBoolean("visible", true);
    };
    return p;
  }
  TDROMonitorView* View3 = nullptr;
};

TEST_F(DROMonitor, ComesBackIntoViewAndIsWrittenBackAtExit) {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_TRUE(View3->isVisible());
  EXPECT_TRUE(View3->UpdateTimer().isActive());
  EXPECT_TRUE(screen.intersects(View3->frameGeometry())) << "the monitor is out of view";
  EXPECT_LT(View3->x(), screen.right());
  // Remembered while the window is still visible, to be compared with what the file holds at the
  // end. The file must have this corrected place and not the 5000, 3000 it started with.
  const QPoint place = View3->pos();
  // ESC hides it and stops its timer.
  QTest::keyClick(View3, Qt::Key_Escape);
  EXPECT_FALSE(View3->isVisible());
  EXPECT_FALSE(View3->UpdateTimer().isActive());
  const QString file = ServiceDesktopFileName(M());
  // Destroying the main window is what writes the file. View3 must not be used after this line,
  // which is why the position and the file name were fetched before.
  View.reset();
  const IMementoPtr root = LoadServiceDesktopFile(file);
  ASSERT_TRUE(root);
  const IMementoArray monitors = root->GetChildren("dro_monitor");
  ASSERT_EQ(monitors.size(), 1u) << "the old element is replaced, not added to";
  const IMementoPtr info = monitors.front()->GetChild("window_info");
  ASSERT_TRUE(info);
  // The start values differ from what is expected: visible begins as true, so the false checked
  // below must really have been read from the file.
  int32_t left = 0, top = 0;
  bool visible = true;
  EXPECT_TRUE(info->GetInteger("left", left) && info->GetInteger("top", top) && info->GetBoolean("visible", visible));
  EXPECT_EQ(QPoint(left, top), place);
  EXPECT_FALSE(visible);
  // The program settings written by the window are still there.
  EXPECT_TRUE(root->GetChild("program_settings"));
}

TEST_F(DROMonitor, RowsLaidOutOnlyWhenTheAxisSetChanges) {
  SetBoardSetting("AAxisType", 5);  // a gantry slave: shown here
  ASSERT_TRUE(Ok(QJsonObject{{"cmd", "machine"}, {"tcp", QJsonArray{12000, 0, 0}}, {"homed_mask", 0}}));
  Sync();
  // The count is taken before the first update with the new axes. Of the two updates that follow
  // just one may lay out the rows, since the second finds the same axis set.
  const int layouts = View3->Layouts();
  View3->UpdateObjects();
  View3->UpdateObjects();
  EXPECT_EQ(View3->Layouts(), layouts + 1);
  EXPECT_FALSE(View3->PositionLabel(3)->isHidden());
  EXPECT_TRUE(View3->PositionLabel(4)->isHidden());
  EXPECT_EQ(View3->PositionLabel(0)->text(), "12.000");
  EXPECT_TRUE(View3->NoAxisEnabledLabel()->isHidden());
  // Switching off these four leaves no axis at all, so one more layout follows, the label for no
  // axes appears and the feed goes away.
  for (const char* name : {"XAxisType", "YAxisType", "ZAxisType", "AAxisType"}) SetBoardSetting(name, 0);
  View3->UpdateObjects();
  EXPECT_EQ(View3->Layouts(), layouts + 2);
  EXPECT_FALSE(View3->NoAxisEnabledLabel()->isHidden());
  EXPECT_TRUE(View3->Feed()->isHidden());
  // Disconnected: grey zeros.
  SetBoardSetting("XAxisType", 1);
  M().ConnectionManager()->Disconnect();
  View3->UpdateObjects();
  EXPECT_FALSE(View3->PositionLabel(0)->isEnabled());
  EXPECT_EQ(View3->PositionLabel(0)->text(), "0.000");
  EXPECT_EQ(View3->TargetLabel(0)->text(), "0.000");
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------------------------------------------------
// The focus frame.

TEST_F(MachineFrames, FocusFrameOnlyAroundTheControlsWhereKeysMatter) {
  M().ProgramSettings()->EnableJogWithKeyboard = true;
  View->ApplySettings();
  View->activateWindow();
  struct Case {
    QWidget* Control;
    bool Framed;
  };
  const Case cases[] = {
      {JogFrame->JogControls(), true},
      {JogFrame->JogSpaceModeBox(), true},
      {JogFrame->JogOverrideFrame()->EditOverride(), true},  // a track bar
      {View->GCodeEditor(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Control->objectName().toStdString());
    // A disabled widget takes no focus, and some of these controls may be disabled in the present
    // machine state.
    c.Control->setEnabled(true);
    c.Control->setFocus();
    ASSERT_TRUE(PumpUntil([&]() { return c.Control->hasFocus(); }));
    const QFocusFrame* frame = View->findChild<QFocusFrame*>();
    // The editor passes both when there is no focus frame and when the frame still belongs to
    // another control. What must not happen is a frame around the editor itself.
    EXPECT_EQ(frame && frame->widget() == c.Control, c.Framed);
  }
}

class NoFocusFrame : public MachineFrames {
 protected:
  // Starts the machine with the switch and creates the window without the recording factories, so
  // the frame pointers of the base class stay null here.
  void SetUp() override {
    StartMachine({"/disable_focus_helper"}, true);
    if (IsSkipped() || HasFatalFailure()) return;
    CreateView();
  }
};

TEST_F(NoFocusFrame, NoneWithTheSwitch) {
  // As JogFrame is null in this fixture, the test makes a control of its own and names it
  // JogControls. The central widget is its parent and deletes it with the window.
  auto* controls = new QLineEdit(View->centralWidget());
  controls->setObjectName("JogControls");
  controls->show();
  View->activateWindow();
  controls->setFocus();
  Settle();
  EXPECT_EQ(View->findChild<QFocusFrame*>(), nullptr);
}

}  // namespace
