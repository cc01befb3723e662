// The plasma controls panel, a floating panel over the 3D view titled "Plasma Parameters": the live torch-height
// control parameters the board reports, and four trims the operator steps during a plasma job (THC reference voltage,
// piercing delay, piercing height, working height), each written straight to the board with its change-event
// counter. The panel keeps no values of its own: every refresh reads the board interface monitor again.
#pragma once

#include "vxPlasmaFramesContext.h"

#include <QColor>
#include <QWidget>

#include <array>
#include <cstdint>

class QAction;
class QLabel;
class QFrame;
class TAggButton;

// The four trims, in the order of their rows.
enum TPlasmaTrim : uint8_t { pltr_Voltage, pltr_PiercingDelay, pltr_PiercingHeight, pltr_WorkingHeight };
constexpr int kPlasmaTrimCount = 4;

// One trim: the board symbol (its change-event counter is the name followed by "ChangeEvent"), the step and the limits
// in the symbol's units.
struct TPlasmaTrimInfo {
  const char* Symbol;
  int32_t Step, Lower, Upper;
};
extern const std::array<TPlasmaTrimInfo, kPlasmaTrimCount> kPlasmaTrims;

// The rows without a trim, in their order below the trims.
enum TPlasmaStateRow : uint8_t {
  plsr_Track,
  plsr_PiercingCounter,
  plsr_ActualVoltage,
  plsr_Phase,
  plsr_VoltageMode,
  plsr_THCState
};
constexpr int kPlasmaStateRowCount = 6;

class TPlasmaControlsFrame final : public QWidget {
 public:
  // The offset colour (blue).
  static constexpr QColor kOffsetColor{0, 0, 255};

  TPlasmaControlsFrame(TPlasmaFramesContext Context, QWidget* Parent);
  ~TPlasmaControlsFrame() override;

  // The two height captions with the unit label, then the theme.
  void UpdateConfiguration();
  // The colours, then the refresh.
  void UpdateTheme();
  // The refresh: every row from the monitor, connected or not.
  void UpdateObjects();

  // One step of a trim (Plus: up, else down): nothing when the value stays; otherwise, holding the board lock, the
  // change-event counter is read (a failed read writes nothing), the offset and the counter + 1 written.
  void ActionMainExecute(TPlasmaTrim Trim, bool Plus);

  QAction* TrimAction(TPlasmaTrim Trim, bool Plus) const { return FTrims[Trim].Actions[Plus]; }
  TAggButton* TrimButton(TPlasmaTrim Trim, bool Plus) const { return FTrims[Trim].Buttons[Plus]; }
  QLabel* TrimCaption(TPlasmaTrim Trim) const { return FTrims[Trim].Caption; }
  QLabel* TrimValue(TPlasmaTrim Trim) const { return FTrims[Trim].Value; }
  QLabel* TrimOffsetLabel(TPlasmaTrim Trim, bool Plus) const { return FTrims[Trim].Offsets[Plus]; }
  QLabel* StateValue(TPlasmaStateRow Row) const { return FStates[Row].Value; }
  QLabel* Title() const { return FTitle; }
  // The colour a label is drawn in now.
  static QColor TextColor(const QLabel* Label);

 protected:
  void paintEvent(QPaintEvent* Event) override;
  // A resize takes the configuration again (captions with the units, colours), as a language change does.
  void resizeEvent(QResizeEvent* Event) override;

 private:
  struct TTrimRow {
    QLabel* Caption = nullptr;
    QFrame* Shape = nullptr;
    QLabel* Value = nullptr;
    std::array<QLabel*, 2> Offsets{};
    std::array<TAggButton*, 2> Buttons{};
    std::array<QAction*, 2> Actions{};
  };
  struct TStateRow {
    QLabel* Caption = nullptr;
    QFrame* Shape = nullptr;
    QLabel* Value = nullptr;
  };

  void CreateControls();
  void Retranslate();
  bool RefreshConnected();
  void RefreshDisconnected();
  void SetTrimRow(TPlasmaTrim Trim, const QString& Value, int32_t Offset, const QString& OffsetText);
  void SetState(TPlasmaStateRow Row, const QString& Text, const QColor& Colour);
  int16_t CurrentOffset(TPlasmaTrim Trim) const;

  TPlasmaFramesContext FContext;
  std::array<TTrimRow, kPlasmaTrimCount> FTrims{};
  std::array<TStateRow, kPlasmaStateRowCount> FStates{};
  QWidget* FStatesTitlePanel = nullptr;
  QLabel* FTitle = nullptr;
  QColor FBorderColor;
  // The last connected refresh failed: a failure is logged once, not on every tick it lasts.
  bool FRefreshFailed = false;
};
