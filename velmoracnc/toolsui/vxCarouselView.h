// The busy window shown while the program is compiled or analysed, or while scanned data are analysed: a title, a
// spinning animation of 16 frames, the current phase and an ABORT button that asks the project manager to abort the
// compilation. One instance for the whole run; it never shows or hides itself. Main thread only.
#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

class TCarouselView final : public QWidget {
  Q_OBJECT
 public:
  // Abort is what ABORT calls (the CNC manager's project manager's AbortCompile in the program); Owner is the window
  // it is centred on and kept above.
  explicit TCarouselView(std::function<void()> Abort, QWidget* Owner = nullptr);

  void SetTitle(const QString& Text);
  void SetPhase(const QString& Text);
  QString Title() const;
  QString Phase() const;
  int AnimationStep() const { return FAnimationStep; }
  QPushButton* AbortButton() const { return FAbortButton; }

  static constexpr int FrameCount = 16;
  static constexpr int FrameSize = 68;
  // Frame n of the animation: twelve dots around a circle whose bright one turns with n.
  static QPixmap AnimationFrame(int Step);

  // Advances the animation (the 100 ms timer's tick).
  void UpdateTimerTimer();

 protected:
  void showEvent(QShowEvent* Event) override;
  void hideEvent(QHideEvent* Event) override;

 private:
  std::function<void()> FAbort;
  QPointer<QWidget> FOwner;
  int FAnimationStep = -1;
  QLabel* FTitleLabel = nullptr;
  QWidget* FAnimationBox = nullptr;
  QLabel* FPhaseLabel = nullptr;
  QPushButton* FAbortButton = nullptr;
  QTimer FUpdateTimer;
};
