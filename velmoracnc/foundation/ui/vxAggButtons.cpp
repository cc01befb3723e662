/*
 * Paints a button into a raster image, copies the raster to the window, draws the caption over it,
 * and turns pointer events into clicks. Each paint also stores the face outline in FClickablePath,
 * which the next press is tested against. FSVGSupportChanged ties the icon cache together: the
 * icon setters, a resize and a change of the enabled state raise it, and painting renders the icon
 * again and clears it. A linked action overwrites the button's caption, tooltip, enabled state and
 * visibility whenever it reports a change.
 */
#include "vxAggButtons.h"

#include "vxFoundationUiLog.h"
#include "vxPictureList.h"
#include "vxTimeUtils.h"

#include <QEnterEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStaticText>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

// Points of one flattened quarter arc.
constexpr int kArcSegments = 8;
// Size of the corner marker: a fifth of the control's smaller side.
constexpr double kDecoratorShare = 0.2;
// Narrowest forced average character width tried for a caption that does not fit, and the widest.
constexpr int kWidestCharWidth = 20;

// The program colour as an opaque colour; an invalid colour for "not set".
QColor ArgbOf(TColor Color) {
  if (Color == clNone) return {};
  const uint32_t rgb = ColorToRGB(Color);
  return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

// The colour as 0xRRGGBB (program colours keep red lowest).
uint32_t RRGGBBOf(TColor Color) {
  const uint32_t rgb = ColorToRGB(Color);
  return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}

void FillPolygon(QPainter& P, const QPolygonF& Polygon, const QBrush& Brush) {
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  path.addPolygon(Polygon);
  path.closeSubpath();
  P.fillPath(path, Brush);
}

// The caption's font narrowed to the forced average character width Width (Qt has no such width: the horizontal
// stretch that gives it).
QFont NarrowedFont(const QFont& Font, int Width) {
  const double natural = QFontMetricsF(Font).averageCharWidth();
  QFont narrowed = Font;
  // A wanted width of 6 against a natural 8 gives a stretch of 75 percent. The lower limit on the
  // natural width keeps the division defined, and the clamp keeps the result in the range
  // setStretch accepts.
  narrowed.setStretch(std::clamp(int(std::lround(100.0 * Width / std::max(natural, 1.0))), 1, 4000));
  return narrowed;
}

}  // namespace

TAggButton::TAggButton(QWidget* Parent)
    : QWidget(Parent),
      FColor(static_cast<TColor>(0xFF000005u)),     // clWindow
      FFontColor(static_cast<TColor>(0xFF000012u))  // clBtnText
{
  // Qt does not erase the background of such a widget, so a paint has to cover the whole area;
  // PaintRaster does so by filling its raster first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_Hover);
  setMouseTracking(true);
}

TAggButton::~TAggButton() = default;

// The call that closes the outermost update repaints; one without an open update is ignored.
void TAggButton::EndUpdate() {
  if (FUpdateCount <= 0) return;
  if (--FUpdateCount == 0) update();
}

// ---- Outline ----

TAggButton::TOutline TAggButton::Outline(const QRectF& R, double Radius) {
  TOutline outline;
  if (Radius < 1) {
    outline.Points << R.topLeft() << R.topRight() << R.bottomRight() << R.bottomLeft();
    return outline;
  }
  const double rx = std::min(Radius, R.width() / 2), ry = std::min(Radius, R.height() / 2);
  if (rx < 1 && ry < 1) {
    outline.Points << R.topLeft() << R.topRight() << R.bottomRight() << R.bottomLeft();
    return outline;
  }
  // Corner centres and the angle each arc starts at (screen coordinates, y down, clockwise).
  const struct {
    QPointF Centre;
    double From;
  } corners[] = {{{R.right() - rx, R.top() + ry}, -90},
                 {{R.right() - rx, R.bottom() - ry}, 0},
                 {{R.left() + rx, R.bottom() - ry}, 90},
                 {{R.left() + rx, R.top() + ry}, 180}};
  outline.Points << QPointF(R.left() + rx, R.top());
  for (int c = 0; c < 4; ++c) {
    if (c == 0) outline.TopRightBegin = int(outline.Points.size());
    // Both ends are included, so an arc has 9 points and the outline 37; the top-right arc takes
    // indices 1 to 9, stored as the range [1, 10).
    for (int i = 0; i <= kArcSegments; ++i) {
      const double a = (corners[c].From + 90.0 * i / kArcSegments) * M_PI / 180.0;
      outline.Points << QPointF(corners[c].Centre.x() + rx * std::cos(a), corners[c].Centre.y() + ry * std::sin(a));
    }
    if (c == 0) outline.TopRightEnd = int(outline.Points.size());
  }
  return outline;
}

// ---- Recolouring ----

QString TAggButton::RecolorSVGText(const QString& Svg, uint32_t RGB) {
  const QString digits = QStringLiteral("%1").arg(RGB & 0xFFFFFF, 6, 16, QLatin1Char('0')).toLower();
  QString text = Svg;
  for (const QString& attribute : {QStringLiteral("fill="), QStringLiteral("stroke=")}) {
    const QString opening = attribute + QStringLiteral("\"#");
    // The search runs on a lower-case copy, so Fill="#ABC" is found too, while the pieces are cut
    // from the text itself. They are collected before the first replacement, since replacing
    // shifts the positions.
    const QString lower = text.toLower();
    QStringList found;
    for (qsizetype at = lower.indexOf(opening); at >= 0; at = lower.indexOf(opening, at + 1)) {
      const qsizetype close = lower.indexOf(QLatin1Char('"'), at + opening.size());
      if (close < 0) break;
      found << text.mid(at, close - at + 1);
    }
    const QString replacement = opening + digits + QLatin1Char('"');
    // The whole attribute is swapped: with 0xFF0000, Fill="#ABC" becomes fill="#ff0000", so short
    // colours are widened to six digits.
    for (const QString& old : found) text.replace(old, replacement, Qt::CaseInsensitive);
  }
  return text;
}

// ---- Painting ----

void TAggButton::paintEvent(QPaintEvent*) {
  if (!isVisible()) return;
  QPainter window(this);
  // An exception must not travel out of an event handler into Qt, so it ends here as a warning.
  try {
    PaintRaster(window);
  } catch (const std::exception& e) {
    qCWarning(lcFoundationUi) << "button" << objectName() << "not painted:" << e.what();
  }
}

// The order of the steps matters. The face comes first because its rectangle r limits the caption
// and the icon. The caption is measured before the icon, which gets the room left over, but is
// drawn last, straight onto the window.
void TAggButton::PaintRaster(QPainter& Window) {
  const int W = width(), H = height();
  // The raster image follows the control's size.
  if (FImage.size() != QSize(W, H)) FImage = QImage(W, H, QImage::Format_ARGB32_Premultiplied);
  if (FImage.isNull()) return;
  // The face rectangle inside the border offset, on the control's background; the clickable area is made anew.
  QRectF r(FButtonBorderOffset, FButtonBorderOffset, W - 2 * FButtonBorderOffset, H - 2 * FButtonBorderOffset);
  FClickablePath.clear();
  FImage.fill(ArgbOf(FColor).isValid() ? ArgbOf(FColor) : QColor(Qt::white));
  QPainter p(&FImage);
  p.setRenderHint(QPainter::Antialiasing);
  // Face colours: pressed, hot (the mouse over it) or plain; no colour means the background's.
  const bool enabled = isEnabled();
  // Without a hot face colour the button does not count as hot, and the caption's hot colour stays
  // unused too; the icon's hot colour needs just the mouse inside.
  const bool hot = enabled && FMouseInControl && FButtonHotColor != clNone;
  TColor from = FButtonColor, to = FButtonColorTo;
  if (enabled && FMouseDown) {
    from = FButtonDownColor;
    to = FButtonDownColorTo;
  } else if (hot) {
    from = FButtonHotColor;
    to = FButtonHotColorTo;
  }
  if (from == clNone) from = FColor;
  // Border.
  if (FButtonBorderSize > 0 && FButtonBorderColor != clNone)
    FillPolygon(p, Outline(r, FButtonBorderRadius).Points, ArgbOf(FButtonBorderColor));
  // Face outline inside the border, which is also the area a click must hit.
  r.adjust(FButtonBorderSize, FButtonBorderSize, -FButtonBorderSize, -FButtonBorderSize);
  // The border was filled as a whole shape, and the face painted on top leaves its ring. The
  // radius shrinks with the rectangle, 10 with a border of 2 giving 8, which keeps both arcs on
  // the same centre; a result under 1 gives square corners.
  const TOutline face = Outline(r, FButtonBorderRadius < 1 ? 0 : FButtonBorderRadius - FButtonBorderSize);
  FClickablePath = face.Points;
  // Face: a vertical gradient when both colours are set, else one colour.
  if (const QColor start = ArgbOf(from); start.isValid()) {
    if (const QColor end = ArgbOf(to); end.isValid()) {
      QLinearGradient gradient(QPointF(0, 0), QPointF(0, r.bottom()));
      gradient.setColorAt(0, start);
      gradient.setColorAt(1, end);
      FillPolygon(p, face.Points, gradient);
    } else {
      FillPolygon(p, face.Points, start);
    }
  }
  // A button with hidden contents shows its face only.
  if (FHideContents) {
    p.end();
    Window.drawImage(0, 0, FImage);
    return;
  }
  // Decorator: the triangle in the top right corner.
  const QColor marker = ArgbOf(enabled ? FButtonDecoratorEnabledColor : FButtonDecoratorDisabledColor);
  if (FButtonDecoratorType == tadtRightTopTriangle && marker.isValid()) {
    // The marker's legs are 12 long in a control of 100 by 60; i is the distance from the
    // control's edge to the face.
    const double s = kDecoratorShare * std::min(W, H), i = FButtonBorderSize + FButtonBorderOffset;
    QPolygonF triangle;
    if (FButtonBorderRadius == 0) {
      triangle << QPointF(W - i - s, i) << QPointF(W - i, i) << QPointF(W - i, i + s);
    } else if (face.TopRightEnd > face.TopRightBegin) {
      // With round corners the marker starts on the top edge, follows the arc's points and ends s
      // below the top of the face. If the face has no arc, the polygon stays empty and nothing is
      // drawn.
      triangle << QPointF(W - i - s, face.Points.first().y());
      for (int k = face.TopRightBegin; k < face.TopRightEnd; ++k) triangle << face.Points[k];
      triangle << QPointF(face.Points[face.TopRightEnd - 1].x(), i + s);
    }
    if (!triangle.isEmpty()) FillPolygon(p, triangle, marker);
  }
  // Caption colour and measure.
  QString caption;
  QFont captionFont = font();
  QRect textRect;
  QColor captionColour = ArgbOf(FFontColor);
  const bool withCaption = FShowCaption && !FCaption.isEmpty();
  if (withCaption) {
    if (enabled) {
      if (hot && FCaptionHotColor != clNone)
        captionColour = ArgbOf(FCaptionHotColor);
      else if (FCaptionEnabledColor != clNone)
        captionColour = ArgbOf(FCaptionEnabledColor);
    } else if (FCaptionDisabledColor != clNone) {
      captionColour = ArgbOf(FCaptionDisabledColor);
    }
    caption = FCaption;
    // A backslash followed by the letter n in the caption stands for a line break.
    caption.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    // The measure (and the narrowing) is kept until the caption, the font or the room changes.
    const int available = int(std::lround(r.width()));
    const QFont base = font();
    if (caption != FCaptionMeasure.Text || base != FCaptionMeasure.BaseFont || available != FCaptionMeasure.Available) {
      const auto measure = [&](const QFont& F) {
        return QFontMetrics(F).boundingRect(QRect(), Qt::AlignCenter, caption);
      };
      FCaptionMeasure = {caption, base, available, base, measure(base), {}};
      // A caption that is too wide is tried in ever narrower fonts, so the first that fits is also
      // the widest. With a natural width of 8 the tries are 7 (88 percent), 6 (75 percent) and so
      // on. If even 1 does not fit, the normal font and its extent stay.
      if (available - FCaptionMeasure.Rect.width() < kCaptionMargin) {
        const double natural = QFontMetricsF(base).averageCharWidth();
        for (int width = kWidestCharWidth; width >= 1; --width) {
          if (width >= natural) continue;  // not narrower than the font itself
          const QFont narrowed = NarrowedFont(base, width);
          const QRect narrowedRect = measure(narrowed);
          if (available - narrowedRect.width() >= kCaptionMargin) {
            FCaptionMeasure.Font = narrowed;
            FCaptionMeasure.Rect = narrowedRect;
            break;
          }
        }
      }
    }
    captionFont = FCaptionMeasure.Font;
    textRect = FCaptionMeasure.Rect;
    if (FCaptionMeasure.Lines.empty())
      for (const QString& line : caption.split(QLatin1Char('\n'))) {
        FCaptionMeasure.Lines.emplace_back(line);
        FCaptionMeasure.Lines.back().setTextFormat(Qt::PlainText);
        FCaptionMeasure.Lines.back().prepare(QTransform(), captionFont);
      }
  }
  const int tw = withCaption ? textRect.width() : 0, th = withCaption ? textRect.height() : 0;
  // Icon, fitted into the room the caption leaves.
  if (FImageCollection) {
    TColor recolour = clNone;
    int32_t item = -1;
    if (enabled) {
      recolour = FMouseInControl && FImageHotColor != clNone ? FImageHotColor : FImageEnabledColor;
      item = FImageCollection->IndexOf(FImageEnabledName);
    } else {
      recolour = FImageDisabledColor;
      item = FImageCollection->IndexOf(FImageDisabledName);
      // The enabled icon stands in for a missing disabled one just when a disabled colour is set
      // to tint it; otherwise no icon is drawn.
      if (item < 0 && FImageDisabledColor != clNone) item = FImageCollection->IndexOf(FImageEnabledName);
    }
    // The kept image has its colour drawn in, so another colour makes it out of date.
    if (recolour != FFillStrokeColor) {
      FFillStrokeColor = recolour;
      FSVGSupportChanged = true;
    }
    // The icon's text and intrinsic size are read again only for another item or a changed state.
    if (item != FSVGItem || FSVGSupportChanged) {
      FSVGItem = item;
      FSVGText = item >= 0 ? FImageCollection->SvgText(item) : QString();
      FSVGIntrinsicSize = FSVGText.isEmpty() ? QSizeF() : QSvgRenderer(FSVGText.toUtf8()).defaultSize();
    }
    const QString& svg = FSVGText;
    // A face 100 wide with an inner offset of 5 and a caption of 30 at the left leaves 100 - 10 -
    // 36 = 54. A centred caption takes no room, as it is drawn over the icon.
    double roomW = r.width() - 2 * FButtonInnerOffset, roomH = r.height() - 2 * FButtonInnerOffset;
    if (tw > 0 || th > 0) {
      if (FCaptionPosition == tatpLeft || FCaptionPosition == tatpRight)
        roomW -= kCaptionMargin + tw;
      else if (FCaptionPosition == tatpTop || FCaptionPosition == tatpBottom)
        roomH -= kCaptionMargin + th;
    }
    if (svg.isEmpty() || roomW <= 0 || roomH <= 0) {
      // Nothing is rendered, so the flag stays up and the next paint that has an icon and room
      // renders afresh.
      FSVGSupportChanged = true;
    } else {
      QSvgRenderer reader;
      const QString source = recolour != clNone ? RecolorSVGText(svg, RRGGBBOf(recolour)) : svg;
      const double w = std::max(FSVGIntrinsicSize.width(), 1.0), h = std::max(FSVGIntrinsicSize.height(), 1.0);
      // The tighter side sets the scale and the proportions stay: a 24 by 24 icon in a room of 60
      // by 40 is scaled by 40/24 to 40 by 40.
      const double scale = w / h >= roomW / roomH ? roomW / w : roomH / h;
      const double fw = w * scale, fh = h * scale;
      const QSize cached{int(fw), int(fh)};
      if (FSVGSupportChanged || FSVGSupportImage.isNull() || FSVGSupportImage.size() != cached) {
        FSVGSupportChanged = false;
        FSVGSupportImage = QImage(cached, QImage::Format_ARGB32_Premultiplied);
        FSVGSupportImage.fill(Qt::transparent);
        reader.load(source.toUtf8());
        QPainter icon(&FSVGSupportImage);
        reader.render(&icon, QRectF(QPointF(0, 0), QSizeF(cached)));
        ++FIconRenders;
      }
      const double mx = (roomW - fw) / 2, my = (roomH - fh) / 2;
      const QRectF inner = r.adjusted(FButtonInnerOffset, FButtonInnerOffset, -FButtonInnerOffset, -FButtonInnerOffset);
      QPointF topLeft(inner.left() + mx, inner.top() + my);
      if (tw > 0 || th > 0) {
        // A caption at the left or top comes before the icon and pushes it along; one at the right
        // or bottom comes after it, so the reduced room is enough.
        if (FCaptionPosition == tatpLeft) topLeft = QPointF(inner.left() + tw + kCaptionMargin, inner.top() + my);
        if (FCaptionPosition == tatpTop) topLeft = QPointF(inner.left() + mx, inner.top() + kCaptionMargin + th);
      }
      const QPoint at(int(topLeft.x()), int(topLeft.y()));
      const QPoint end(int(topLeft.x() + fw), int(topLeft.y() + fh));
      // QRect counts its second corner as inside, hence the minus 1: from 10 to 50 is 40 pixels.
      p.drawImage(QRect(at, end - QPoint(1, 1)), FSVGSupportImage);
    }
  } else {
    FSVGSupportImage = QImage();
    FSVGItem = -1;
    FSVGText.clear();
  }
  p.end();
  // The raster to the window; the caption is drawn over it.
  Window.drawImage(0, 0, FImage);
  // Caption.
  if (withCaption) {
    int x = 0, y = 0;
    // Positions count from the edges of the whole control, not from those of the face.
    switch (FCaptionPosition) {
      case tatpCenter: x = (W - tw) / 2, y = (H - th) / 2; break;
      case tatpLeft: x = kCaptionMargin, y = (H - th) / 2; break;
      case tatpTop: x = (W - tw) / 2, y = kCaptionMargin; break;
      case tatpRight: x = W - tw - kCaptionMargin, y = (H - th) / 2; break;
      case tatpBottom: x = (W - tw) / 2, y = H - th - kCaptionMargin; break;
    }
    // Line by line, each centred in the measured extent (prepared once per measure).
    Window.setFont(captionFont);
    Window.setPen(captionColour);
    const int lineHeight = QFontMetrics(captionFont).lineSpacing();
    for (size_t l = 0; l < FCaptionMeasure.Lines.size(); ++l) {
      const QStaticText& line = FCaptionMeasure.Lines[l];
      Window.drawStaticText(QPointF(x + (tw - line.size().width()) / 2, y + int(l) * lineHeight), line);
    }
  }
}

// ---- Pointer ----

void TAggButton::mousePressEvent(QMouseEvent* Event) {
  FLongPressTimer = 0;
  FLongPressTimeReached = false;
  // A press beside the face is accepted, so it does not pass on to the parent widget, but it does
  // not set FMouseDown, which a click needs. Before the first paint the outline is empty and the
  // test is skipped.
  if (!FClickablePath.isEmpty() && !FClickablePath.containsPoint(Event->position(), Qt::OddEvenFill)) {
    Event->accept();
    return;
  }
  // The handler runs before the clock is read, so the time it takes is not counted as part of the
  // press.
  if (OnMouseDown) OnMouseDown(this, Event);
  FLongPressTimer = Clock().NowMs();
  FMouseDown = true;
  update();
}

void TAggButton::mouseMoveEvent(QMouseEvent*) { update(); }

// The long press is worked out first, so that OnClick, the action and OnMouseUp can read it, and
// the state is cleared last. A release of another button also ends the press, but without a click.
void TAggButton::mouseReleaseEvent(QMouseEvent* Event) {
  if (Event->button() == Qt::LeftButton) {
    // The limit itself is not enough: with 800, a press of 800 ms is short and one of 801 ms is
    // long.
    FLongPressTimeReached = FLongPressTimer != 0 && FLongPressTime > 0 && FMouseDown &&
                            uint64_t(Clock().NowMs() - FLongPressTimer) > FLongPressTime;
    // The click: a release inside the control after an accepted press.
    if (FMouseDown && rect().contains(Event->position().toPoint())) {
      // OnClick or the action may delete the button; alive then turns null, and no member may be
      // touched after that.
      const QPointer<TAggButton> alive(this);
      if (OnClick) OnClick(this);
      if (alive && FAction) FAction->trigger();
      if (!alive) return;
    }
  }
  if (FMouseDown && OnMouseUp) OnMouseUp(this, Event);
  FLongPressTimeReached = false;
  FLongPressTimer = 0;
  FMouseDown = false;
  update();
}

void TAggButton::enterEvent(QEnterEvent* Event) {
  // A touch gives no hot look: only a real mouse pointer does.
  const bool mouse = Event->pointingDevice() && Event->pointingDevice()->type() == QInputDevice::DeviceType::Mouse;
  if (!FMouseInControl && mouse) {
    FMouseInControl = true;
    update();
  }
}

void TAggButton::leaveEvent(QEvent*) {
  if (!FMouseInControl) return;
  FMouseInControl = false;
  update();
}

void TAggButton::changeEvent(QEvent* Event) {
  if (Event->type() == QEvent::EnabledChange) {
    FSVGSupportChanged = true;
    update();
  }
  QWidget::changeEvent(Event);
}

void TAggButton::resizeEvent(QResizeEvent* Event) {
  FSVGSupportChanged = true;
  QWidget::resizeEvent(Event);
}

// ---- Action ----

void TAggButton::SetAction(QAction* Action) {
  if (FAction == Action) return;
  if (FAction) {
    // Without this the old action would go on overwriting the button's caption and state.
    disconnect(FAction, nullptr, this, nullptr);
    removeAction(FAction);
  }
  FAction = Action;
  if (!FAction) return;
  addAction(FAction);  // the action finds its buttons among its associated widgets
  connect(FAction, &QAction::changed, this, &TAggButton::ActionChanged);
  // The button starts out equal to the action in both properties, which is the condition for later
  // changes of the action to reach it.
  if (auto* agg = qobject_cast<TAggButtonAction*>(Action)) {
    FHideContents = agg->HideContents();
    FShowCaption = agg->ShowCaption();
  }
  ActionChanged();
}

// Values set on the button directly are lost here, because the action's replace them at each
// change. An action deleted meanwhile leaves FAction null.
void TAggButton::ActionChanged() {
  if (!FAction) return;
  BeginUpdate();
  SetCaption(FAction->text());
  setEnabled(FAction->isEnabled());
  setVisible(FAction->isVisible());
  setToolTip(FAction->toolTip());
  update();
  EndUpdate();
}

// A new value reaches the buttons whose own value still equals the action's.
void TAggButtonAction::SetHideContents(bool Value) {
  if (Value == FHideContents) return;
  // The comparison needs the old value, so the buttons are served before FHideContents changes. As
  // this is a bool, a button that differs from the old value already holds the new one.
  for (QObject* object : associatedObjects())
    if (auto* button = qobject_cast<TAggButton*>(object); button && button->HideContents() == FHideContents)
      button->SetHideContents(Value);
  FHideContents = Value;
  emit changed();
}

void TAggButtonAction::SetShowCaption(bool Value) {
  if (Value == FShowCaption) return;
  // Compares with the old value first, as SetHideContents does; changed() then makes the linked
  // buttons run ActionChanged.
  for (QObject* object : associatedObjects())
    if (auto* button = qobject_cast<TAggButton*>(object); button && button->ShowCaption() == FShowCaption)
      button->SetShowCaption(Value);
  FShowCaption = Value;
  emit changed();
}
