// The panel of the jog pads: it keeps the arrow keys for itself (they reach OnKeyDown and OnKeyUp instead of moving
// the focus), so that the jog panel can jog with the keyboard, and reports when the focus leaves it.
#pragma once

#include <QWidget>

#include <functional>

class QFocusEvent;
class QKeyEvent;

class TPanelWithKey : public QWidget {
 public:
  explicit TPanelWithKey(QWidget* Parent = nullptr);
  std::function<void(QKeyEvent* Event)> OnKeyDown;
  std::function<void(QKeyEvent* Event)> OnKeyUp;
  std::function<void()> OnExit;

 protected:
  bool event(QEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void keyReleaseEvent(QKeyEvent* Event) override;
  void focusOutEvent(QFocusEvent* Event) override;
};
