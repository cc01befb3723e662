// The focus frame of the main window: a frame drawn around the focused control when it is one of the controls where
// keyboard input matters most (the jog pads' panel, the step-jog box and step, the tools grid, the MDI editor, and
// every track bar), so that the operator sees where the keys go. Made by the window unless /disable_focus_helper.
#pragma once

#include <QObject>
#include <QPointer>

class QFocusFrame;
class QWidget;

// The control gets the focus frame.
bool WantsFocusFrame(const QWidget* Widget);

class TFocusHelper final : public QObject {
 public:
  explicit TFocusHelper(QWidget* Window);

 private:
  void FocusChanged(QWidget* Now);

  QWidget* FWindow;
  QPointer<QFocusFrame> FFrame;
};
