// A control that fills its rectangle with a linear gradient of two colours, or of three meeting in the middle; the
// machine frames use it as their thin separator lines.
#pragma once

#include <QColor>
#include <QRect>
#include <QWidget>

class QPainter;

enum TGradientDirection { gdHorizontal, gdVertical };

class TGradientArea : public QWidget {
 public:
  explicit TGradientArea(QWidget* Parent = nullptr);

  QColor Color() const { return FColor; }
  void SetColor(const QColor& Value);
  // An invalid colour (the default) is drawn as the paint system draws one: black.
  QColor ColorMiddle() const { return FColorMiddle; }
  void SetColorMiddle(const QColor& Value);
  bool ColorMiddleEnabled() const { return FColorMiddleEnabled; }
  void SetColorMiddleEnabled(bool Value);
  QColor ColorTo() const { return FColorTo; }
  void SetColorTo(const QColor& Value);
  TGradientDirection Direction() const { return FDirection; }
  void SetDirection(TGradientDirection Value);

  // The separator look: button face through the shadow colour back to button face.
  void SetSeparatorColors();

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  QColor FColor = Qt::black;
  QColor FColorMiddle;
  bool FColorMiddleEnabled = true;
  QColor FColorTo = Qt::black;
  TGradientDirection FDirection = gdHorizontal;
};

// Fills Rect of the painter from From to To along Direction: the first pixel row (column) has From, the last To.
void FillGradientRect(QPainter& Painter, const QRect& Rect, const QColor& From, const QColor& To,
                      TGradientDirection Direction);
