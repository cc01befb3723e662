/*
 * Turns mouse and wheel input into range changes of the two axes and paints the data cursor over
 * the finished chart. A left press picks one drag mode from FControl and the cursor's visibility,
 * moves act in that mode, and the release ends it. The cursor is kept as a fraction of the plot
 * width, not as a time, so it stays in place on screen while the X axis scrolls or zooms beneath
 * it.
 */
#include "vxSimulatorChartView.h"

#include <QChart>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <QValueAxis>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// A drag of this many pixels doubles or halves a zoomed axis.
constexpr double kZoomPixelsPerOctave = 100;
// One wheel notch zooms by this factor, or scrolls by this part of the span.
constexpr double kWheelZoomFactor = 0.8;
constexpr double kWheelScrollPart = 0.1;

}  // namespace

TSimulatorChartView::TSimulatorChartView(QChart* Chart, QValueAxis* XAxis, QValueAxis* YAxis, QWidget* Parent)
    : QChartView(Chart, Parent), FX(XAxis), FY(YAxis) {
  setRenderHint(QPainter::Antialiasing, false);
  // The built-in rubber band and drag are off because the handlers below do both themselves, as
  // FControl asks.
  setRubberBand(QChartView::NoRubberBand);
  setDragMode(QGraphicsView::NoDrag);
  setMouseTracking(false);
  // The cursor is drawn over the scene, outside every chart item: the whole view is repainted on every change.
  setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
}

void TSimulatorChartView::SetCursorVisible(bool Value) {
  if (FCursorVisible == Value) return;
  FCursorVisible = Value;
  viewport()->update();
  if (FCursorVisible && OnCursorChange) OnCursorChange();
}

void TSimulatorChartView::SetCursorFraction(double Value) {
  // The fraction is stored even while the cursor is hidden, but the callback runs only while it is
  // shown; SetCursorVisible reports the place once it appears.
  FCursorFraction = std::clamp(Value, 0.0, 1.0);
  viewport()->update();
  if (FCursorVisible && OnCursorChange) OnCursorChange();
}

double TSimulatorChartView::CursorX() const { return FX->min() + FCursorFraction * (FX->max() - FX->min()); }

void TSimulatorChartView::SetCursorColor(const QColor& Colour) {
  FCursorColor = Colour;
  viewport()->update();
}

void TSimulatorChartView::ScrollAxis(QValueAxis* Axis, double Pixels, double Length) {
  if (Length <= 0) return;
  // The span is kept: with a range of 0 to 1000 on 500 pixels, 50 pixels give a shift of 100 and a
  // range of 100 to 1100.
  const double shift = Pixels * (Axis->max() - Axis->min()) / Length;
  Axis->setRange(Axis->min() + shift, Axis->max() + shift);
}

void TSimulatorChartView::ZoomAxis(QValueAxis* Axis, double Factor, double Anchor) {
  // Written as a negation so that a NaN factor is refused as well as zero and negative ones.
  if (!(Factor > 0)) return;
  // Anchor keeps its relative place: 0 to 100 with anchor 25 and factor 0.8 becomes 5 to 85, and
  // 25 is still a quarter of the way along.
  Axis->setRange(Anchor - (Anchor - Axis->min()) * Factor, Anchor + (Axis->max() - Anchor) * Factor);
}

void TSimulatorChartView::DragBy(QPointF Delta) {
  const QRectF area = chart()->plotArea();
  if (FControl.MouseX) {
    if (FControl.ZoomX)
      ZoomAxis(FX, std::pow(2.0, -Delta.x() / kZoomPixelsPerOctave), (FX->min() + FX->max()) / 2);
    else
      ScrollAxis(FX, -Delta.x(), area.width());
  }
  // The signs are opposite to those of X because pixel rows grow downwards while values grow
  // upwards; the curve thus follows the mouse on both axes when scrolling.
  if (FControl.MouseY) {
    if (FControl.ZoomY)
      ZoomAxis(FY, std::pow(2.0, Delta.y() / kZoomPixelsPerOctave), (FY->min() + FY->max()) / 2);
    else
      ScrollAxis(FY, Delta.y(), area.height());
  }
}

void TSimulatorChartView::WheelAt(QPointF At, double Steps) {
  // The value under the pointer is the zoom anchor, so that point stays under the pointer while
  // the range around it changes.
  const QPointF value = chart()->mapToValue(chart()->mapFromScene(mapToScene(At.toPoint())));
  if (FControl.WheelX) {
    if (FControl.ZoomX)
      ZoomAxis(FX, std::pow(kWheelZoomFactor, Steps), value.x());
    else
      ScrollAxis(FX, -Steps * kWheelScrollPart * chart()->plotArea().width(), chart()->plotArea().width());
  }
  if (FControl.WheelY) {
    if (FControl.ZoomY)
      ZoomAxis(FY, std::pow(kWheelZoomFactor, Steps), value.y());
    else
      ScrollAxis(FY, Steps * kWheelScrollPart * chart()->plotArea().height(), chart()->plotArea().height());
  }
}

void TSimulatorChartView::ZoomToRect(const QRectF& Rect) {
  const QRectF r = Rect.normalized();
  // A plain click or a tiny drag leaves the axes alone; it would otherwise shrink them to almost
  // nothing.
  if (r.width() < 2 || r.height() < 2) return;
  // Both corners are mapped before either range is set, as a changed axis would alter the second
  // mapping.
  const QPointF a = chart()->mapToValue(chart()->mapFromScene(mapToScene(r.topLeft().toPoint())));
  const QPointF b = chart()->mapToValue(chart()->mapFromScene(mapToScene(r.bottomRight().toPoint())));
  FX->setRange(std::min(a.x(), b.x()), std::max(a.x(), b.x()));
  FY->setRange(std::min(a.y(), b.y()), std::max(a.y(), b.y()));
}

void TSimulatorChartView::MoveCursorTo(double ViewX) {
  const QRectF area = chart()->plotArea();
  const double sceneX = mapToScene(QPoint(int(ViewX), 0)).x();
  if (area.width() > 0) SetCursorFraction((sceneX - area.left()) / area.width());
}

void TSimulatorChartView::mousePressEvent(QMouseEvent* Event) {
  if (Event->button() != Qt::LeftButton) return QChartView::mousePressEvent(Event);
  FLast = FOrigin = Event->position().toPoint();
  // The order is the priority: the zoom box wins over dragging the axes, and the cursor moves only
  // when neither applies. If nothing applies, FDrag stays drNone and later moves go to the base
  // class.
  if (FControl.Enabled && FControl.ZoomBox) {
    FDrag = drBox;
    if (!FBand) FBand = new QRubberBand(QRubberBand::Rectangle, viewport());
    FBand->setGeometry(QRect(FOrigin, QSize()));
    FBand->show();
  } else if (FControl.Enabled && (FControl.MouseX || FControl.MouseY)) {
    FDrag = drAxes;
  } else if (FCursorVisible) {
    FDrag = drCursor;
    MoveCursorTo(FOrigin.x());
  }
  Event->accept();
}

void TSimulatorChartView::mouseMoveEvent(QMouseEvent* Event) {
  const QPoint at = Event->position().toPoint();
  switch (FDrag) {
    // Only the step since the last move is passed on. Zoom steps multiply, so two moves of 50
    // pixels halve the span just as one of 100 does.
    case drAxes: DragBy(QPointF(at - FLast)); break;
    case drBox: FBand->setGeometry(QRect(FOrigin, at).normalized()); break;
    case drCursor: MoveCursorTo(at.x()); break;
    case drNone: return QChartView::mouseMoveEvent(Event);
  }
  FLast = at;
  Event->accept();
}

void TSimulatorChartView::mouseReleaseEvent(QMouseEvent* Event) {
  if (FDrag == drBox) {
    FBand->hide();
    ZoomToRect(QRectF(FOrigin, Event->position()));
  }
  if (FDrag == drNone) return QChartView::mouseReleaseEvent(Event);
  FDrag = drNone;
  Event->accept();
}

void TSimulatorChartView::wheelEvent(QWheelEvent* Event) {
  if (!FControl.Enabled || !(FControl.WheelX || FControl.WheelY)) return QChartView::wheelEvent(Event);
  // Qt reports 120 units for a notch of a common wheel; finer devices give fractions, such as 60
  // for half a step.
  WheelAt(Event->position(), Event->angleDelta().y() / 120.0);
  Event->accept();
}

void TSimulatorChartView::drawForeground(QPainter* Painter, const QRectF& Rect) {
  QChartView::drawForeground(Painter, Rect);
  if (!FCursorVisible) return;
  const QRectF area = chart()->plotArea();
  const double span = FX->max() - FX->min();
  if (area.width() <= 0 || span <= 0) return;
  double x = CursorX();
  // Only the drawn line and its label are snapped; FCursorFraction keeps the unsnapped place.
  if (Snap) x = Snap(x);
  const double sceneX = area.left() + (x - FX->min()) / span * area.width();
  // Snapping can move the time out of the visible range, and the line is then left out.
  if (sceneX < area.left() || sceneX > area.right()) return;
  Painter->save();
  Painter->setPen(QPen(FCursorColor, 1));
  Painter->drawLine(QPointF(sceneX, area.top()), QPointF(sceneX, area.bottom()));
  Painter->drawText(QPointF(sceneX + 4, area.top() + 12), QString::number(x, 'f', 0) + QStringLiteral(" ms"));
  Painter->restore();
}
