// The oscilloscope's plot area: a chart with one time axis and one value axis, scrolled and zoomed with the mouse as the
// frame's plotting mode sets it (drag and wheel per axis, each axis scrolling or zooming, or a zoom box), and the data
// cursor: a vertical line at a fraction of the plot width, snapped to a sample, moved by the mouse while no plotting
// mode is active.
#pragma once

#include <QChartView>
#include <QPoint>
#include <QPointF>

#include <functional>

class QRubberBand;
class QValueAxis;

class TSimulatorChartView final : public QChartView {
 public:
  // What the mouse does in the plot.
  struct TAxesControl {
    bool Enabled = false;  // the data view takes the mouse (else the mouse moves the data cursor)
    bool MouseX = false, MouseY = false;
    bool WheelX = false, WheelY = false;
    bool ZoomX = false, ZoomY = false;  // the axis zooms (else it scrolls)
    bool ZoomBox = false;
  };

  TSimulatorChartView(QChart* Chart, QValueAxis* XAxis, QValueAxis* YAxis, QWidget* Parent);

  TAxesControl AxesControl() const { return FControl; }
  void SetAxesControl(const TAxesControl& Control) { FControl = Control; }

  // The data cursor: shown or not, and its place as a fraction of the plot width.
  bool CursorVisible() const { return FCursorVisible; }
  void SetCursorVisible(bool Value);
  double CursorFraction() const { return FCursorFraction; }
  void SetCursorFraction(double Value);
  // The time under the cursor, before snapping.
  double CursorX() const;
  void SetCursorColor(const QColor& Colour);
  // The time the cursor snaps to from a time (a sample's); the cursor is drawn there.
  std::function<double(double X)> Snap;
  // The cursor was moved or shown.
  std::function<void()> OnCursorChange;

  // Scrolls or zooms the axes as a drag by Delta pixels (or a wheel turn of Steps notches at a point) does.
  void DragBy(QPointF Delta);
  void WheelAt(QPointF At, double Steps);
  // Sets the axes to the values of a rectangle of the plot area (in view pixels).
  void ZoomToRect(const QRectF& Rect);

 protected:
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void wheelEvent(QWheelEvent* Event) override;
  void drawForeground(QPainter* Painter, const QRectF& Rect) override;

 private:
  void MoveCursorTo(double ViewX);
  static void ScrollAxis(QValueAxis* Axis, double Pixels, double Length);
  static void ZoomAxis(QValueAxis* Axis, double Factor, double Anchor);

  QValueAxis* FX;
  QValueAxis* FY;
  TAxesControl FControl;
  bool FCursorVisible = false;
  double FCursorFraction = 0.5;
  QColor FCursorColor{192, 192, 192};
  enum TDrag { drNone, drAxes, drBox, drCursor } FDrag = drNone;
  QPoint FLast;
  QPoint FOrigin;
  QRubberBand* FBand = nullptr;
};
