/*
 * Shows a small fixed-size busy window over its owner and turns a ring of dots while it is
 * visible. Showing it sizes the ABORT button for the current language, centres the window and
 * starts the timer; each tick moves the step counter on and asks the animation box to repaint, and
 * the box reads that same counter to pick its frame. Hiding stops the timer and empties the phase
 * text, while the title stays until it is set again. ABORT only calls the function given at
 * construction, so hiding the window is left to its user.
 */
#include "vxCarouselView.h"

#include "vxGNUGetTextUtils.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QWindow>
#include <QtMath>

namespace {

constexpr QSize kCarouselSize(472, 243);
constexpr int kCarouselMargin = 3;
constexpr int kCarouselTimerMs = 100;
constexpr int kAbortMinWidth = 120;
constexpr int kAbortExtraWidth = 96;

QFont Tahoma(int PixelSize, bool Bold = false) {
  QFont font(QStringLiteral("Tahoma"));
  font.setPixelSize(PixelSize);
  font.setBold(Bold);
  return font;
}

// Holds a reference to the window's step counter, not a copy, so a tick needs nothing beyond
// update(). The counter must outlive every paint, which it does as a member of the window that
// owns the box.
class TAnimationBox final : public QWidget {
 public:
  TAnimationBox(const int& Step, QWidget* Parent) : QWidget(Parent), FStep(Step) {
    setObjectName(QStringLiteral("AnimationBox"));
    setFixedSize(TCarouselView::FrameSize, TCarouselView::FrameSize);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    // A negative step means the animation has not started, and the box stays empty.
    if (FStep < 0) return;
    QPainter painter(this);
    painter.drawPixmap(0, 0, TCarouselView::AnimationFrame(FStep));
  }

 private:
  const int& FStep;
};

}  // namespace

QPixmap TCarouselView::AnimationFrame(int Step) {
  QPixmap frame(FrameSize, FrameSize);
  frame.fill(Qt::transparent);
  QPainter painter(&frame);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  const QPointF centre(FrameSize / 2.0, FrameSize / 2.0);
  constexpr double radius = 25.0;
  // Sixteen dots; the one at the frame's angle is the brightest, the ones behind it fade.
  for (int i = 0; i < FrameCount; ++i) {
    // Taking off a quarter turn puts dot 0 at the top; y grows downwards, so dot 4 is at the right
    // and the ring turns clockwise.
    const double angle = 2.0 * M_PI * i / FrameCount - M_PI / 2.0;
    // Adding FrameCount keeps the remainder from going negative: at step 3, dot 1 is 2 behind
    // (alpha 199) and dot 5 is 14 behind. From 8 behind on, the floor of 40 applies, as 255 - 224
    // is only 31.
    const int behind = (Step - i + FrameCount) % FrameCount;
    const int alpha = std::max(40, 255 - behind * 28);
    painter.setBrush(QColor(0x1c, 0x6d, 0xd0, alpha));
    const QPointF at = centre + QPointF(radius * std::cos(angle), radius * std::sin(angle));
    const double size = behind == 0 ? 5.5 : 4.0;
    painter.drawEllipse(at, size, size);
  }
  return frame;
}

// The window has no parent: the main window is disabled while it shows, and a child window would be disabled with
// it, ABORT included. It stays above its owner as that window's transient.
TCarouselView::TCarouselView(std::function<void()> Abort, QWidget* Owner)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      FAbort(std::move(Abort)),
      FOwner(Owner) {
  setObjectName(QStringLiteral("CarouselView"));
  setFixedSize(kCarouselSize);
  QPalette frame = palette();
  frame.setColor(QPalette::Window, palette().color(QPalette::Dark));
  setPalette(frame);
  setAutoFillBackground(true);
  auto* base = new QWidget(this);
  base->setObjectName(QStringLiteral("BasePanel"));
  base->setGeometry(kCarouselMargin, kCarouselMargin, kCarouselSize.width() - 2 * kCarouselMargin,
                    kCarouselSize.height() - 2 * kCarouselMargin);
  QPalette white = base->palette();
  white.setColor(QPalette::Window, Qt::white);
  base->setPalette(white);
  base->setAutoFillBackground(true);
  FTitleLabel = new QLabel(base);
  FTitleLabel->setObjectName(QStringLiteral("TitleLabel"));
  FTitleLabel->setGeometry(8, 21, 450, 33);
  FTitleLabel->setAlignment(Qt::AlignCenter);
  FTitleLabel->setFont(Tahoma(27));
  FAnimationBox = new TAnimationBox(FAnimationStep, base);
  FAnimationBox->move(199, 68);
  FPhaseLabel = new QLabel(base);
  FPhaseLabel->setObjectName(QStringLiteral("PhaseLabel"));
  FPhaseLabel->setGeometry(8, 150, 450, 21);
  FPhaseLabel->setAlignment(Qt::AlignCenter);
  FPhaseLabel->setTextFormat(Qt::PlainText);  // compile and scan phases carry the program's and the file's texts
  FPhaseLabel->setFont(Tahoma(17));
  FAbortButton = new QPushButton(base);
  FAbortButton->setObjectName(QStringLiteral("AbortButton"));
  FAbortButton->setFont(Tahoma(16, true));
  FAbortButton->setGeometry(0, 188, kAbortMinWidth, 33);
  connect(FAbortButton, &QPushButton::clicked, this, [this]() {
    // With an empty function the button does nothing.
    if (FAbort) FAbort();
  });
  FUpdateTimer.setInterval(kCarouselTimerMs);
  connect(&FUpdateTimer, &QTimer::timeout, this, &TCarouselView::UpdateTimerTimer);
}

void TCarouselView::SetTitle(const QString& Text) { FTitleLabel->setText(Text); }
void TCarouselView::SetPhase(const QString& Text) { FPhaseLabel->setText(Text); }
QString TCarouselView::Title() const { return FTitleLabel->text(); }
QString TCarouselView::Phase() const { return FPhaseLabel->text(); }

void TCarouselView::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  // A language changed since the last showing is picked up here.
  FAbortButton->setText(_("ABORT"));
  // A text 60 pixels wide gives a button of 156, placed at x = 155 in the base panel's 466 pixels.
  const int width =
      std::max(kAbortMinWidth, FAbortButton->fontMetrics().horizontalAdvance(FAbortButton->text()) + kAbortExtraWidth);
  FAbortButton->setGeometry((kCarouselSize.width() - 2 * kCarouselMargin - width) / 2, 188, width, 33);
  // FOwner turns null when the owner is destroyed; the window then keeps its position.
  if (QWidget* owner = FOwner ? FOwner->window() : nullptr) {
    move(owner->geometry().center() - rect().center());
    if (windowHandle() && owner->windowHandle()) windowHandle()->setTransientParent(owner->windowHandle());
  }
  FUpdateTimer.start();
}

void TCarouselView::hideEvent(QHideEvent* Event) {
  QWidget::hideEvent(Event);
  FUpdateTimer.stop();
  // Cleared on hiding, not on showing, so a phase set just before the window is shown survives.
  FPhaseLabel->clear();
}

void TCarouselView::UpdateTimerTimer() {
  if (FAnimationBox->isVisible()) {
    // From -1 the first tick gives 0, and after 15 the step wraps to 0.
    ++FAnimationStep;
    if (FAnimationStep < 0 || FAnimationStep >= FrameCount) FAnimationStep = 0;
    FAnimationBox->update();
  } else {
    FAnimationStep = -1;
  }
}
