/*
 * Shows a fixed-size overlay whose pictures are painted in code once, in the constructor, and
 * afterwards only swapped. UpdateObjects reads two flags from the monitor and hands them to
 * SetLamp, which compares them with a tag kept on the label itself and touches the pixmap only on
 * a change. The overlay watches its parent's resize events to keep its corner, and stays
 * registered for language changes until its destructor runs.
 */
#include "vxPlasmaInfoFrame.h"

#include "vxGNUGetTextUtils.h"
#include "vxKyronDataMonitor.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVariant>

namespace {

// A lamp image remembers its lamp in this property as index + 100; 0 before the first update, so that it paints.
constexpr const char* kTagProperty = "vxTag";
constexpr int kTagBase = 100;
constexpr int kLampSize = 21;

// A round lamp with a light spot, in the given colour.
QPixmap Lamp(QColor Colour) {
  QPixmap p(kLampSize, kLampSize);
  p.fill(Qt::transparent);
  QPainter painter(&p);
  painter.setRenderHint(QPainter::Antialiasing);
  // The gradient's centre lies up and left of the lamp's middle at 10.5, which places the light
  // spot.
  QRadialGradient g(QPointF(8, 7), 12);
  g.setColorAt(0, Colour.lighter(170));
  g.setColorAt(1, Colour.darker(130));
  painter.setBrush(g);
  painter.setPen(QPen(Colour.darker(180), 1));
  // The circle spans 1.5 to 19.5, so its one-pixel outline is not cut off at the edge of the
  // 21-pixel picture.
  painter.drawEllipse(QRectF(1.5, 1.5, kLampSize - 3, kLampSize - 3));
  return p;
}

// The plasma mode picture: a torch nozzle over its arc.
QPixmap PlasmaModePicture() {
  QPixmap p(60, 60);
  p.fill(Qt::transparent);
  QPainter painter(&p);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0x49, 0x50, 0x57));
  painter.drawRoundedRect(QRectF(20, 2, 20, 26), 3, 3);
  QPainterPath nozzle;
  nozzle.moveTo(20, 28);
  nozzle.lineTo(40, 28);
  nozzle.lineTo(33, 38);
  nozzle.lineTo(27, 38);
  nozzle.closeSubpath();
  painter.drawPath(nozzle);
  QPainterPath arc;
  arc.moveTo(30, 38);
  // The control points pull to opposite sides of x = 30, which bends the arc into an S.
  arc.cubicTo(22, 46, 38, 50, 30, 58);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(QColor(0x3b, 0x8e, 0xea), 3, Qt::SolidLine, Qt::RoundCap));
  painter.drawPath(arc);
  painter.setPen(QPen(QColor(0xff, 0x80, 0x00), 2));
  painter.drawLine(QPointF(12, 58), QPointF(48, 58));
  return p;
}

}  // namespace

TPlasmaInfoFrame::TPlasmaInfoFrame(TPlasmaFramesContext Context, QWidget* Parent)
    : QWidget(Parent), FContext(std::move(Context)) {
  setObjectName(QStringLiteral("PlasmaInfoFrame"));
  setFixedSize(kWidth, kHeight);
  setAttribute(Qt::WA_TranslucentBackground);
  // The order must follow TLed, because SetLamp indexes this array with it: 0 grey, 1 red.
  FLedImages = {Lamp(QColor(0x90, 0x90, 0x90)), Lamp(QColor(0xE0, 0x10, 0x10))};
  FPlasmaModeImage = new QLabel(this);
  FPlasmaModeImage->setObjectName(QStringLiteral("PlasmaModeImage"));
  FPlasmaModeImage->setGeometry(10, 10, 60, 60);
  FPlasmaModeImage->setPixmap(PlasmaModePicture());
  FPlasmaModeLabel = new QLabel(this);
  FPlasmaModeLabel->setObjectName(QStringLiteral("PlasmaModeLabel"));
  QFont bold = FPlasmaModeLabel->font();
  bold.setBold(true);
  bold.setPixelSize(27);
  FPlasmaModeLabel->setFont(bold);
  FPlasmaModeLabel->setGeometry(90, 12, 200, 32);
  const auto lamp = [this](const char* Name, int X) {
    auto* l = new QLabel(this);
    l->setObjectName(QLatin1String(Name));
    l->setGeometry(X, 49, kLampSize, kLampSize);
    l->setProperty(kTagProperty, 0);
    return l;
  };
  const auto caption = [this](const char* Name, int X) {
    auto* l = new QLabel(this);
    l->setObjectName(QLatin1String(Name));
    l->setGeometry(X, 49, 80, kLampSize);
    return l;
  };
  FPlasmaTorch = lamp("PlasmaTorch", 92);
  FPlasmaTorchLabel = caption("PlasmaTorchLabel", 118);
  FTHCControl = lamp("THCControl", 198);
  FTHCControlLabel = caption("THCControlLabel", 224);
  GNURetranslateManager().Add(this, [this](QObject*) { Retranslate(); });
  Retranslate();
  // Only the border colour is set here; the lamps have no picture until the first UpdateObjects
  // that finds a monitor.
  UpdateProperties();
  if (Parent) {
    Parent->installEventFilter(this);
    // Places the frame at once, since the filter acts only on a later resize of the parent.
    Anchor();
  }
}

void TPlasmaInfoFrame::Anchor() {
  // In a parent 1000 pixels wide the left edge lands at 1000 - 300 - 6 = 694.
  if (QWidget* p = parentWidget()) move(p->width() - width() - kMargin, kMargin);
}

bool TPlasmaInfoFrame::eventFilter(QObject* Watched, QEvent* Event) {
  // The event is only observed: the base class result is returned, so the parent still handles its
  // own resize.
  if (Watched == parentWidget() && Event->type() == QEvent::Resize) Anchor();
  return QWidget::eventFilter(Watched, Event);
}

TPlasmaInfoFrame::~TPlasmaInfoFrame() { GNURetranslateManager().Remove(this); }

void TPlasmaInfoFrame::Retranslate() {
  FPlasmaModeLabel->setText(_("Plasma Mode"));
  FPlasmaTorchLabel->setText(_("Torch"));
  FTHCControlLabel->setText(_("THC"));
}

void TPlasmaInfoFrame::UpdateProperties() {
  FRootShapeColor = PlasmaBorderColor(FContext);
  update();
}

void TPlasmaInfoFrame::UpdateObjects() {
  const TKyronDataMonitor* monitor = FContext.Monitor ? FContext.Monitor() : nullptr;
  // Without a monitor the lamps keep their last picture; they do not go to off.
  if (!monitor) return;
  SetLamp(FPlasmaTorch, monitor->PlasmaTorch() ? ledOn : ledOff);
  SetLamp(FTHCControl, monitor->THCIsControllingZAxis() ? ledOn : ledOff);
}

void TPlasmaInfoFrame::SetLamp(QLabel* Lamp, TLed Index) {
  if (Lamp->property(kTagProperty).toInt() == Index + kTagBase) return;
  Lamp->setPixmap(FLedImages[Index]);
  Lamp->setProperty(kTagProperty, Index + kTagBase);
  ++FLampPaints;
}

int TPlasmaInfoFrame::LampOf(const QLabel* Lamp) { return Lamp->property(kTagProperty).toInt() - kTagBase; }

void TPlasmaInfoFrame::paintEvent(QPaintEvent*) {
  // A one-pixel frame round the panel, transparent inside.
  QPainter painter(this);
  painter.setPen(QPen(FRootShapeColor, 1));
  // A one-pixel pen draws the right and bottom edges one pixel beyond the rectangle's size, so 300
  // x 80 is reduced to 299 x 79 to keep them inside the widget.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
