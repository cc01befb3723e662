/*
 * Paints a strip of spectrum colours with wavelength ticks and keeps it in step with two spin
 * edits. Setters and edits both end in FWavelengthMin and FWavelengthMax, from which DrawSpectrum
 * fills an off-screen image; the strip's paint event, caught in eventFilter, merely copies that
 * image. FInUpdate tells the two ways in apart: while it is set, signals of the edits are ignored,
 * so a setter does not raise OnChange.
 */
#include "vxSpectraFrame.h"

#include "vxGNUGetTextUtils.h"
#include "vxSpectraLibrary.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Ticks and their values are dark over the bright middle of the spectrum, light elsewhere.
constexpr int kBrightFrom = 470, kBrightTo = 620;
constexpr int kTickFontSize = 8;

}  // namespace

TSpectraFrame::TSpectraFrame(QWidget* Parent) : QWidget(Parent) {
  setObjectName(QStringLiteral("SpectraFrame"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* panel = new QFrame(this);
  panel->setObjectName(QStringLiteral("ImageSpectrumPanel"));
  panel->setFrameShape(QFrame::Panel);
  panel->setFixedHeight(kPictureHeight);
  auto* panelLayout = new QVBoxLayout(panel);
  panelLayout->setContentsMargins(1, 1, 1, 1);
  FImageSpectrum = new QWidget(panel);
  FImageSpectrum->setObjectName(QStringLiteral("ImageSpectrum"));
  FImageSpectrum->installEventFilter(this);
  panelLayout->addWidget(FImageSpectrum);
  layout->addWidget(panel);
  auto* edits = new QGridLayout();
  FMinLabel = new QLabel(this);
  FMinEdit = new QSpinBox(this);
  FMinEdit->setObjectName(QStringLiteral("WavelengthMinEdit"));
  FMinEdit->setRange(380, 770);
  FMinEdit->setSingleStep(10);
  FWavelengthLabel = new QLabel(this);
  FWavelengthLabel->setAlignment(Qt::AlignCenter);
  FMaxLabel = new QLabel(this);
  FMaxEdit = new QSpinBox(this);
  FMaxEdit->setObjectName(QStringLiteral("WavelengthMaxEdit"));
  // Both limits lie 10 nm above those of the minimum edit, so the correction in EditChange always
  // fits: a minimum of 770 can push the maximum to 780, and a maximum of 390 can push the minimum
  // to 380.
  FMaxEdit->setRange(390, 780);
  FMaxEdit->setSingleStep(10);
  edits->addWidget(FMinLabel, 0, 0);
  edits->addWidget(FMinEdit, 0, 1);
  edits->setColumnStretch(2, 1);
  edits->addWidget(FWavelengthLabel, 0, 2);
  edits->addWidget(FMaxLabel, 0, 3);
  edits->addWidget(FMaxEdit, 0, 4);
  layout->addLayout(edits);
  WriteEdits();
  for (QSpinBox* edit : {FMinEdit, FMaxEdit})
    connect(edit, &QSpinBox::valueChanged, this, [this, edit](int) { EditChange(edit); });
  ReTranslate();
  DrawSpectrum();
}

void TSpectraFrame::ReTranslate() {
  FMinLabel->setText(_("Min"));
  FMaxLabel->setText(_("Max"));
  FWavelengthLabel->setText(_("Wavelength[nm]"));
}

void TSpectraFrame::WriteEdits() {
  // setValue emits valueChanged at once. Without the flag, the first call would run EditChange
  // while the second edit still holds its old value, and that stale value would be written back to
  // the fields.
  FInUpdate = true;
  FMinEdit->setValue(FWavelengthMin);
  FMaxEdit->setValue(FWavelengthMax);
  FInUpdate = false;
}

// The 10 nm minimum width is not applied here; it is a rule of EditChange alone.
void TSpectraFrame::SetWavelengthMin(int Value) {
  if (Value == FWavelengthMin) return;
  FWavelengthMin = Value;
  WriteEdits();
  DrawSpectrum();
}

void TSpectraFrame::SetWavelengthMax(int Value) {
  if (Value == FWavelengthMax) return;
  FWavelengthMax = Value;
  WriteEdits();
  DrawSpectrum();
}

void TSpectraFrame::SetShowTickMarks(bool Value) {
  if (Value == FShowTickMarks) return;
  FShowTickMarks = Value;
  DrawSpectrum();
}

// Zero or a negative interval is stored as given and leaves the picture without ticks.
void TSpectraFrame::SetTickMarksInterval(int Value) {
  if (Value == FTickMarksInterval) return;
  FTickMarksInterval = Value;
  DrawSpectrum();
}

// With a maximum of 600, typing 595 as the minimum sets the maximum to 605. That nested call finds
// a width of 10, stores 595 and 605 and raises OnChange; back in the outer call the fields already
// match the edits, so nothing is reported twice.
void TSpectraFrame::EditChange(QSpinBox* Changed) {
  if (FInUpdate) return;
  // Never narrower than 10 nm: the other edit moves (its own change runs these steps again).
  if (FMaxEdit->value() - FMinEdit->value() < kMinimumRange) {
    if (Changed == FMinEdit)
      FMaxEdit->setValue(FMinEdit->value() + kMinimumRange);
    else
      FMinEdit->setValue(FMaxEdit->value() - kMinimumRange);
  }
  // A changed range is kept and reported once.
  if (FMaxEdit->value() != FWavelengthMax || FMinEdit->value() != FWavelengthMin) {
    FWavelengthMin = FMinEdit->value();
    FWavelengthMax = FMaxEdit->value();
    if (OnChange) OnChange(this);
  }
  DrawSpectrum();
}

bool TSpectraFrame::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == FImageSpectrum) {
    if (Event->type() == QEvent::Resize) DrawSpectrum();
    if (Event->type() == QEvent::Paint) {
      // Painting on the strip from here is allowed because the filter runs during its paint event.
      // Returning true then keeps the widget's own paint handler from running.
      QPainter(FImageSpectrum).drawImage(0, 0, FBitmapSpectrum);
      return true;
    }
  }
  return QWidget::eventFilter(Watched, Event);
}

void TSpectraFrame::DrawSpectrum() {
  const int width = FImageSpectrum->width(), height = FImageSpectrum->height();
  // A strip without area keeps its previous image; the resize event that gives it a size draws it
  // again.
  if (width <= 0 || height <= 0) return;
  FBitmapSpectrum = QImage(width, height, QImage::Format_RGB888);
  for (int i = 0; i < width; ++i) {
    // Column 0 is exactly the minimum and the last column stays one step short of the maximum: for
    // 380 to 780 over 400 columns, column 100 is 480 nm and column 399 is 779 nm.
    const double wavelength = FWavelengthMin + double((FWavelengthMax - FWavelengthMin) * i) / width;
    uint8_t red = 0, green = 0, blue = 0;
    WavelengthToRGBComponents(wavelength, red, green, blue);
    for (int y = 0; y < height; ++y) {
      // Rows of a QImage are padded to four bytes, so each row is addressed through scanLine and
      // not by a running offset.
      uchar* pixel = FBitmapSpectrum.scanLine(y) + 3 * i;
      pixel[0] = red;
      pixel[1] = green;
      pixel[2] = blue;
    }
  }
  // Equal ends (only settable from code) give no place to a tick: the picture stays without them.
  if (FShowTickMarks && FTickMarksInterval > 0 && FWavelengthMax != FWavelengthMin) {
    QPainter p(&FBitmapSpectrum);
    QFont font = p.font();
    font.setPointSize(kTickFontSize);
    p.setFont(font);
    const int top = height * 8 / 10;
    // Ticks stand on multiples of the interval, starting at or just below the minimum. For 380 and
    // an interval of 50 the first is 350, which falls left of the picture and is clipped; 400
    // follows, at x = 20 when 400 nm span 400 pixels.
    for (int v = FTickMarksInterval * (FWavelengthMin / FTickMarksInterval); v <= FWavelengthMax;
         v += FTickMarksInterval) {
      p.setPen(v >= kBrightFrom && v <= kBrightTo ? Qt::black : Qt::white);
      const int x = int(std::lround(double(width) * (v - FWavelengthMin) / (FWavelengthMax - FWavelengthMin)));
      p.drawLine(x, height - 1, x, top);
      const QString text = QString::number(v);
      const QRect box = p.fontMetrics().boundingRect(text);
      p.drawText(QRect(x - box.width() / 2, top - box.height(), box.width(), box.height()), Qt::AlignCenter, text);
    }
  }
  FImageSpectrum->update();
}
