// "Position": the small entry window in which the operator types new positions for one axis or for every enabled
// axis. The positions object fills it with the current positions, places it and, on OK, applies what it holds.
// Values are typed in the display unit (expressions allowed) and held in millimetres and degrees.
#pragma once

#include "vxSetPositionsDialog.h"

#include <QDialog>

#include <array>
#include <cstdint>

class QLabel;
class QLineEdit;
class QPushButton;

class TSetPositionsView final : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kClientWidth = 197;
  static constexpr int kAxisCount = 6;
  static constexpr int kFirstRowTop = 10;
  static constexpr int kRowStep = 37;
  // Bounds of a typed position (in millimetres or degrees).
  static constexpr double kMinPosition = -99999.999;
  static constexpr double kMaxPosition = 99999.999;

  explicit TSetPositionsView(QWidget* Parent = nullptr);

  // Axis 0..5 = X..C.
  double Axis(int Index) const { return FAxes[size_t(Index)]; }
  void SetAxis(int Index, double Value) { FAxes[size_t(Index)] = Value; }
  int32_t AxesEnabledMask() const { return FAxesEnabledMask; }
  void SetAxesEnabledMask(int32_t Value) { FAxesEnabledMask = Value; }
  TSetPositionsMode Mode() const { return FMode; }
  void SetMode(TSetPositionsMode Value) { FMode = Value; }

  // Parses an edit into its axis (Enter: Closing) and refills the edits; a single-axis dialog closes with OK on an
  // accepted Enter.
  void EditExit(int Axis, bool Enter);

  QLabel* AxisLabel(int Axis) const { return FLabels[size_t(Axis)]; }
  QLineEdit* AxisEdit(int Axis) const { return FEdits[size_t(Axis)]; }
  QPushButton* OKButton() const { return FOKButton; }
  QPushButton* CancelButton() const { return FCancelButton; }

 protected:
  void showEvent(QShowEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void LayoutRows();
  void FillEdits();

  std::array<double, kAxisCount> FAxes{};
  int32_t FAxesEnabledMask = 0;
  TSetPositionsMode FMode = spmd_AxisAll;
  bool FInUpdate = false;
  std::array<QLabel*, kAxisCount> FLabels{};
  std::array<QLineEdit*, kAxisCount> FEdits{};
  QPushButton* FOKButton = nullptr;
  QPushButton* FCancelButton = nullptr;
};

// The positions object's dialog in the windowed program: the window at the given screen point, modal, with the
// application dimmer off while it is open. True on OK (Data then holds the typed positions).
bool ShowSetPositionsDialog(TSetPositionsDialogData& Data);
