// The banner over the 3D view that blinks while soft limits are switched off for jog. The window shows it and starts
// its timer; each tick picks the picture of the blink phase and replaces it only when the phase changed.
#pragma once

#include "vxDesktopComponents.h"

#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <array>

class QLabel;

class TDisabledSoftLimitsFrame final : public QWidget, public IDisabledSoftLimitsFrame {
 public:
  static constexpr int kWidth = 350;
  static constexpr int kHeight = 80;
  static constexpr int kTimerIntervalMs = 150;
  static constexpr int kTopMargin = 6;
  // One blink: the bright picture for the first half.
  static constexpr int64_t kBlinkCycleMs = 700;

  explicit TDisabledSoftLimitsFrame(QWidget* Parent);

  QWidget* Widget() override { return this; }
  void UpdateProperties() override;
  void SetTimerEnabled(bool Enabled) override;

  // Picture of the blink phase at this time: 1 in the first half of the cycle, else 0.
  static int BlinkImageIndex(int64_t NowMs) { return NowMs % kBlinkCycleMs <= kBlinkCycleMs / 2 ? 1 : 0; }
  void UpdateTimerTimer();

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void paintEvent(QPaintEvent* Event) override;

 private:
  QLabel* FAlarmImage;
  QLabel* FAlarmLabel;
  std::array<QPixmap, 2> FAlarmImageList;
  QTimer FUpdateTimer;
  int FShownIndex = -1;
};
