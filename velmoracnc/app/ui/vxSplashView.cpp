/*
 * Shows a start-up picture and takes it away by polling. The constructor notes the start tick and
 * starts the timer; each tick then compares the elapsed time and the flag set from outside.
 */
#include "vxSplashView.h"

#include "vxTimeUtils.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QScreen>

TSplashView::TSplashView(QWidget* Parent)
    : QWidget(Parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("SplashView"));
  setFont(QFont(QStringLiteral("Tahoma")));
  FSplashImage = new QLabel(this);
  FSplashImage->setObjectName(QStringLiteral("SplashImage"));
  FSplashImage->move(0, 0);
  FStartTick = GetTickCount64();
  FCloseTimer.setInterval(kCloseTimerIntervalMs);
  connect(&FCloseTimer, &QTimer::timeout, this, &TSplashView::CloseTimerTimer);
  FCloseTimer.start();
}

void TSplashView::AssignImage(const QImage& Image) {
  if (Image.isNull()) return;
  FPicture = Image;
  FSplashImage->setPixmap(QPixmap::fromImage(FPicture));
  FSplashImage->adjustSize();
  FHasImage = true;
}

void TSplashView::LoadImage(const QString& FileName) {
  QImage image;
  if (image.load(FileName)) AssignImage(image);
}

void TSplashView::showEvent(QShowEvent* Event) {
  // The window takes the picture's size and stands in the middle of the screen.
  resize(FSplashImage->sizeHint().expandedTo(QSize(1, 1)));
  // Needs the size set just above: on a 1920x1080 screen at the origin, a 600x400 splash moves to
  // (959-299, 539-199) = (660, 340).
  if (const QScreen* screen = QGuiApplication::primaryScreen()) move(screen->geometry().center() - rect().center());
  QWidget::showEvent(Event);
}

void TSplashView::CloseTimerTimer() {
  if (GetTickCount64() - FStartTick < kMinimumShowMs || !FOKToClose) return;
  FCloseTimer.stop();
  // The picture is released here because the hidden object lives on; HasImage() still answers true
  // afterwards.
  FPicture = QImage();
  FSplashImage->clear();
  setWindowFlag(Qt::WindowStaysOnTopHint, false);
  hide();
}
