/*
 * Shows a fixed-size banner with a blinking alarm image and a two-line text over its parent
 * widget. The constructor prepares both images and the timer but does not start it;
 * SetTimerEnabled does that. Each tick picks an image from the system clock, and an event filter
 * on the parent keeps the banner centred.
 */
#include "vxDisabledSoftLimitsFrame.h"

#include "vxGNUGetTextUtils.h"
#include "vxImageRepositories.h"
#include "vxMachineFrameUtils.h"
#include "vxTimeUtils.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>

namespace {

constexpr int kImageSize = 60;

}  // namespace

TDisabledSoftLimitsFrame::TDisabledSoftLimitsFrame(QWidget* Parent) : QWidget(Parent) {
  setObjectName(QStringLiteral("DisabledSoftLimitsFrame"));
  setFixedSize(kWidth, kHeight);
  // Clicks and drags go through to the widget beneath.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  FAlarmImage = new QLabel(this);
  FAlarmImage->setObjectName(QStringLiteral("AlarmImage"));
  FAlarmImage->setGeometry(10, 10, kImageSize, kImageSize);
  FAlarmLabel = new QLabel(this);
  FAlarmLabel->setObjectName(QStringLiteral("AlarmLabel"));
  FAlarmLabel->setGeometry(80, 4, kWidth - 90, kHeight - 8);
  FAlarmLabel->setAlignment(Qt::AlignCenter);
  QFont f(QStringLiteral("Tahoma"));
  f.setPointSize(20);
  f.setBold(true);
  FAlarmLabel->setFont(f);
  FAlarmLabel->setText(QStringLiteral("<center>%1<br>%2</center>").arg(_("Jog Soft Limits"), _("Disabled")));
  // Without the repository both pixmaps stay null and only the text shows.
  if (TSVGImagesRepository* svg = SVGImagesRepository()) {
    const QIcon alarm = svg->SVGImages().Icon(svg->SVGImages().IndexOf(QStringLiteral("alarms")));
    // Index 0 is the greyed look and 1 the normal one; blinking switches between them.
    FAlarmImageList[0] = alarm.pixmap(kImageSize, kImageSize, QIcon::Disabled);
    FAlarmImageList[1] = alarm.pixmap(kImageSize, kImageSize);
  }
  FUpdateTimer.setInterval(kTimerIntervalMs);
  connect(&FUpdateTimer, &QTimer::timeout, this, [this]() { UpdateTimerTimer(); });
  // The banner stays centred at the top of the 3D view when the view changes size.
  if (Parent) Parent->installEventFilter(this);
  UpdateProperties();
}

bool TDisabledSoftLimitsFrame::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == parentWidget() && Event->type() == QEvent::Resize)
    move((parentWidget()->width() - width()) / 2, kTopMargin);
  // The event is passed on, so the parent still handles its own resize.
  return QWidget::eventFilter(Watched, Event);
}

void TDisabledSoftLimitsFrame::UpdateProperties() { update(); }

void TDisabledSoftLimitsFrame::SetTimerEnabled(bool Enabled) {
  if (Enabled) {
    // Shows the right image at once instead of after the first interval.
    UpdateTimerTimer();
    FUpdateTimer.start();
  } else {
    FUpdateTimer.stop();
  }
}

void TDisabledSoftLimitsFrame::UpdateTimerTimer() {
  // The clock, not a tick count, sets the index, so a late tick does not shift the rhythm.
  const int index = BlinkImageIndex(GetTickCount64());
  if (index == FShownIndex) return;
  FShownIndex = index;
  FAlarmImage->setPixmap(FAlarmImageList[size_t(index)]);
}

void TDisabledSoftLimitsFrame::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().color(QPalette::Window));
  p.setPen(kFloatPanelsBorderColor);
  // The outline is drawn one pixel beyond the given width and height, so without the -1 its right
  // and bottom edges would be clipped.
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}
