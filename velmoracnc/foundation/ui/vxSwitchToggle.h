// A two-state switch: a checkable button drawn as a sliding knob on a track, with the background colour of its
// owner's choosing (the settings pages show a disabled row on the button-face colour).
#pragma once

#include <QAbstractButton>
#include <QColor>

class TSwitchToggle final : public QAbstractButton {
  Q_OBJECT
 public:
  explicit TSwitchToggle(QWidget* Parent = nullptr);

  bool Active() const { return isChecked(); }
  void SetActive(bool Value) { setChecked(Value); }
  QColor BackgroundColor() const { return FBackgroundColor; }
  void SetBackgroundColor(const QColor& Value);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  QColor FBackgroundColor;
};
