// The floating "DRO Monitor" window: position, target and velocity of every fitted axis and the feed, refreshed by
// its own 1 ms timer while it is visible (the timer runs only then). The rows are laid out again only when the set of
// fitted axes changes. ESC hides it; its place and visibility are kept in the desktop file.
#pragma once

#include "vxDesktopComponents.h"
#include "vxWindowPlacement.h"

#include <QTimer>
#include <QWidget>

#include <array>

class IMachineStateLink;
class QLabel;
class TGradientArea;

class TDROMonitorView final : public QWidget, public IDROMonitorView {
 public:
  static constexpr int kClientWidth = 488;
  static constexpr int kClientHeight = 299;
  static constexpr int kTimerIntervalMs = 1;

  explicit TDROMonitorView(IMachineStateLink& MachineState);

  QWidget* Widget() override { return this; }
  void ReTranslate() override;
  void LoadFromMemento(const IMementoPtr& Memento) override;
  void SaveToMemento(const IMementoPtr& Memento) override;

  void UpdateObjects();
  // The rows by axis index 0..5 (X..C).
  QLabel* PositionLabel(int Axis) const { return FRows[size_t(Axis)].Position; }
  QLabel* TargetLabel(int Axis) const { return FRows[size_t(Axis)].Target; }
  QLabel* VelocityLabel(int Axis) const { return FRows[size_t(Axis)].Velocity; }
  QLabel* NoAxisEnabledLabel() const { return FNoAxisEnabledLabel; }
  QLabel* Feed() const { return FFeed; }
  const QTimer& UpdateTimer() const { return FUpdateTimer; }
  // Layouts done so far (the first, then one per change of the axis set).
  int Layouts() const { return FLayouts; }

 protected:
  void keyPressEvent(QKeyEvent* Event) override;
  void showEvent(QShowEvent* Event) override;
  void hideEvent(QHideEvent* Event) override;

 private:
  struct TRow {
    QLabel* Letter = nullptr;
    QLabel* Position = nullptr;
    QLabel* Target = nullptr;
    QLabel* Velocity = nullptr;
  };
  void Layout(const std::array<bool, 6>& Shown);
  void ShowDisabled();

  IMachineStateLink& FMachineState;
  std::array<TRow, 6> FRows;
  QLabel* FPositionLabel;
  QLabel* FTargetLabel;
  QLabel* FVelocityLabel;
  QLabel* FFeedLabel;
  QLabel* FFeed;
  QLabel* FNoAxisEnabledLabel;
  TGradientArea* FShapeTop;
  std::array<TGradientArea*, 5> FShapeAxes{};  // ShapeAxes02 .. ShapeAxes06
  TGradientArea* FShapeBottom;
  TGradientArea* FShapePT;
  TGradientArea* FShapeTV;
  QTimer FUpdateTimer;
  std::array<bool, 6> FAxisEnabled{};
  bool FIsFirstTime = true;
  int FLayouts = 0;
};
