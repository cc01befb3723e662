// The plasma information overlay: a 300 x 80 panel in the top right corner of the 3D view that says the machine is in
// plasma mode and shows two lamps, the torch on and the torch-height control driving Z. The main window decides when
// it shows; the lamps are repainted only when they change.
#pragma once

#include "vxPlasmaFramesContext.h"

#include <QColor>
#include <QPixmap>
#include <QWidget>

#include <array>

class QLabel;

class TPlasmaInfoFrame final : public QWidget {
 public:
  static constexpr int kWidth = 300, kHeight = 80;
  // The gap to the parent's top and right edges, which the frame keeps when the parent is resized.
  static constexpr int kMargin = 6;
  // The lamps' pictures: 0 grey (off), 1 red (on).
  enum TLed : int { ledOff = 0, ledOn = 1 };

  TPlasmaInfoFrame(TPlasmaFramesContext Context, QWidget* Parent);
  ~TPlasmaInfoFrame() override;

  // The frame takes the floating panels' border colour.
  void UpdateProperties();
  // The two lamps from the monitor.
  void UpdateObjects();
  void Retranslate();

  QLabel* PlasmaTorch() const { return FPlasmaTorch; }
  QLabel* THCControl() const { return FTHCControl; }
  QLabel* PlasmaModeLabel() const { return FPlasmaModeLabel; }
  // How many times a lamp's picture was replaced.
  int LampPaints() const { return FLampPaints; }
  // The lamp a lamp image shows (its tag - 100; -100 before the first update).
  static int LampOf(const QLabel* Lamp);

 protected:
  void paintEvent(QPaintEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void SetLamp(QLabel* Lamp, TLed Index);
  // Top right in the parent.
  void Anchor();

  TPlasmaFramesContext FContext;
  std::array<QPixmap, 2> FLedImages;
  QLabel* FPlasmaModeImage = nullptr;
  QLabel* FPlasmaModeLabel = nullptr;
  QLabel* FPlasmaTorch = nullptr;
  QLabel* FPlasmaTorchLabel = nullptr;
  QLabel* FTHCControl = nullptr;
  QLabel* FTHCControlLabel = nullptr;
  QColor FRootShapeColor;
  int FLampPaints = 0;
};
