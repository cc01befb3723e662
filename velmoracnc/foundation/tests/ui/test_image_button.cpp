// The image button's states: pressed only inside, kept pressed while dragged out with the button held, no change while
// disabled, and a state change reported even when both states show the same picture.
#include <gtest/gtest.h>

#include "FoundationUiTestApp.h"
#include "vxImageButton.h"

#include <QMouseEvent>

namespace {

void Send(QWidget& W, QEvent::Type Type, QPointF At, Qt::MouseButtons Buttons) {
  QMouseEvent e(Type, At, W.mapToGlobal(At), Type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Buttons,
                Qt::NoModifier);
  QCoreApplication::sendEvent(&W, &e);
}

}  // namespace

TEST(ImageButton, StatesFollowThePointerAndAreReportedEachTime) {
  FoundationUiTestApp();
  TImageButton button;
  button.resize(16, 16);
  button.StateDisabledImageIndex = button.StateReleasedImageIndex = button.StateFocusedImageIndex =
      button.StatePressedImageIndex = 8;
  std::vector<TImageButtonState> states;
  int clicks = 0;
  button.OnChangeState = [&](TImageButton*, TImageButtonState S) { states.push_back(S); };
  button.OnClick = [&](TImageButton*) { ++clicks; };
  EXPECT_EQ(button.State(), ibstReleased);
  Send(button, QEvent::MouseMove, {5, 5}, Qt::NoButton);
  Send(button, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton);
  // Dragged out with the button held: still pressed.
  Send(button, QEvent::MouseMove, {40, 40}, Qt::LeftButton);
  EXPECT_EQ(button.State(), ibstPressed);
  Send(button, QEvent::MouseButtonRelease, {40, 40}, Qt::NoButton);
  EXPECT_EQ(clicks, 0);
  Send(button, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton);
  Send(button, QEvent::MouseButtonRelease, {5, 5}, Qt::NoButton);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(states,
            (std::vector<TImageButtonState>{ibstFocused, ibstPressed, ibstReleased, ibstPressed, ibstReleased}));
  button.setEnabled(false);
  EXPECT_EQ(button.State(), ibstDisabled);
  Send(button, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton);
  EXPECT_EQ(button.State(), ibstDisabled);
}
