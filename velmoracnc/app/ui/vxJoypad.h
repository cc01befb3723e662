// A jog pad: a picture per state and a mask picture whose blue component names the button under each pixel (1..8).
// Mouse and touch input become a state (released, hovering over button n, pressing button n, disabled); every change
// of state is reported once through OnChangeState, and the pad repaints from the picture of the new state with up to
// eight short texts (the axis names) drawn over it.
//
// A press takes the mouse grab. When the grab goes elsewhere (another widget grabs, a popup opens), when the pad is
// hidden or disabled, or when a touch is cancelled, a pressed pad becomes released or disabled, so that the owner
// never keeps a jog running for a release that will not arrive.
#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>

class TPictureList;

enum TJoypadState : uint8_t {
  jpstDisabled,
  jpstReleased,
  jpstFocused01,
  jpstFocused02,
  jpstFocused03,
  jpstFocused04,
  jpstFocused05,
  jpstFocused06,
  jpstFocused07,
  jpstFocused08,
  jpstPressed01,
  jpstPressed02,
  jpstPressed03,
  jpstPressed04,
  jpstPressed05,
  jpstPressed06,
  jpstPressed07,
  jpstPressed08
};
constexpr int kJoypadButtonCount = 8;
constexpr bool IsJoypadPressed(TJoypadState S) { return S >= jpstPressed01; }
constexpr bool IsJoypadFocused(TJoypadState S) { return S >= jpstFocused01 && S <= jpstFocused08; }
// The state of button n (1..8) pressed or hovered.
constexpr TJoypadState JoypadPressedState(int Button) { return TJoypadState(jpstPressed01 + Button - 1); }
constexpr TJoypadState JoypadFocusedState(int Button) { return TJoypadState(jpstFocused01 + Button - 1); }
// The button 1..8 of a pressed or hovered state; 0 otherwise.
constexpr int JoypadStateButton(TJoypadState S) {
  return IsJoypadPressed(S) ? S - jpstPressed01 + 1 : IsJoypadFocused(S) ? S - jpstFocused01 + 1 : 0;
}

class TJoypadText : public QWidget {
 public:
  explicit TJoypadText(QWidget* Parent = nullptr);

  std::function<void(TJoypadText* Sender, TJoypadState State)> OnChangeState;
  // After the state change of a press.
  std::function<void(TJoypadText* Sender)> OnMouseDown;

  TJoypadState State() const { return FState; }
  void SetState(TJoypadState State);

  // The pictures (not owned); indexes -1 = none.
  void SetImageList(const TPictureList* List);
  int StateDisabledImageIndex = -1;
  int StateReleasedImageIndex = -1;
  int StateMaskImageIndex = -1;
  std::array<int, kJoypadButtonCount> StateFocusedImageIndex{-1, -1, -1, -1, -1, -1, -1, -1};
  std::array<int, kJoypadButtonCount> StatePressedImageIndex{-1, -1, -1, -1, -1, -1, -1, -1};
  // The pictures of a list laid out as disabled, released, mask, one hover picture per button, one pressed per button.
  void UseStandardImageIndexes(int Buttons);

  // Texts 1..8 at their top-left positions in picture pixels; writing them does not repaint.
  void SetText(int Index, const QString& Text, QPoint Position);
  QString Text(int Index) const { return FTexts[size_t(Index - 1)]; }
  QColor TextDisabledColor = QColor(0x80, 0x80, 0x80);
  QColor TextEnabledColor = Qt::black;

  // The mask's button at a point: bits 16..23 of its 0x00BBGGRR colour; -1 without pictures or outside the mask.
  int GetButtonAt(int X, int Y);
  // Releases a press whose mouse grab went to another widget or a popup; the owner calls it on its refresh.
  void CheckCapture();

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void leaveEvent(QEvent* Event) override;
  void changeEvent(QEvent* Event) override;
  void hideEvent(QHideEvent* Event) override;
  bool event(QEvent* Event) override;

 private:
  void Press(QPoint Point);
  void Release();
  int ImageIndex(TJoypadState State) const;

  const TPictureList* FImageList = nullptr;
  QImage FBitmapMask;
  TJoypadState FState = jpstReleased;
  std::array<QString, kJoypadButtonCount> FTexts;
  std::array<QPoint, kJoypadButtonCount> FTextPositions{};
  // Last pointer position seen by a move; forgotten (-1000) on a press or release.
  QPoint FLast{-1000, -1000};
  bool FTouchActive = false;
};
