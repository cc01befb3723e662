// A colour swatch of the settings pages: a rectangle filled with its colour inside a solid black border; a press
// of the mouse calls OnMouseDown (the page opens the colour dialog from there).
#pragma once

#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include <functional>

class TColorSwatch final : public QWidget {
 public:
  static constexpr int kWidth = 36;
  static constexpr int kHeight = 18;

  explicit TColorSwatch(QWidget* Parent = nullptr) : QWidget(Parent) { setFixedSize(kWidth, kHeight); }

  QColor Color() const { return FColor; }
  void SetColor(const QColor& Value) {
    if (Value == FColor) return;
    FColor = Value;
    update();
  }
  std::function<void()> OnMouseDown;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(isEnabled() ? Qt::black : palette().color(QPalette::Disabled, QPalette::WindowText));
    painter.setBrush(FColor);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }
  void mousePressEvent(QMouseEvent* Event) override {
    if (Event->button() == Qt::LeftButton && OnMouseDown) OnMouseDown();
  }

 private:
  QColor FColor = Qt::white;
};
