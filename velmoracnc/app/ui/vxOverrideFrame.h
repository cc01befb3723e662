// One override (jog, spindle, fast, feed, the two custom feeds, plasma power and voltage): a read-only display or a
// slider, chosen by the board setting "<prefix>OverrideControlMode". A slider change made by the operator goes to the
// CNC manager's SetOverrideValue; while the operator holds the slider, and for a short time after, the refresh leaves
// it where the operator put it.
#pragma once

#include "vxCNCTypes.h"

#include <QWidget>

#include <cstdint>

class QLabel;
class QSlider;
class IMachineMotionLink;
class IMachineSettingsLink;
class IMachineStateLink;

// How a control mode shows the override.
enum TOverrideControlClass { occDisplay, occSlider, occHidden };
// 0 and the analog inputs (5..7, 13..20) display; the handwheel modes (1..4, 9..12) and the PC (8) use the slider;
// any other mode hides the override.
TOverrideControlClass OverrideControlClass(int32_t ControlMode);

// The fixed data of an override type.
struct TOverrideTypeInfo {
  TCNCOverrideType Type;
  const char* Caption;
  const char* SettingsPrefix;  // "<prefix>OverrideControlMode", "<prefix>OverrideMin", "<prefix>OverrideMax"
  uint32_t SliderColor;        // 0x00BBGGRR
};
const TOverrideTypeInfo& OverrideTypeInfo(TCNCOverrideType Type);

class TOverrideFrame final : public QWidget {
 public:
  static constexpr int kWidth = 186;
  static constexpr int kHeight = 48;
  // After the operator lets go of the slider the refresh keeps off it this long, so that the board's older value
  // does not pull it back before the new one is read.
  static constexpr int64_t kModifyHoldMs = 200;

  TOverrideFrame(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings,
                 IMachineMotionLink& MachineMotion, QWidget* Parent);

  TCNCOverrideType OverrideType() const { return FOverrideType; }
  // Types outside the enumeration are ignored.
  void SetOverrideType(int32_t Type);
  // The board's value of this override.
  int32_t OverrideValue() const;
  void SetOverrideValue(int32_t Value);

  // The value is taken as a signed 16-bit number.
  void Enable(int32_t Value, bool Locked);
  void Disable();

  QWidget* EditPanel() const { return FEditPanel; }
  QWidget* ShowPanel() const { return FShowPanel; }
  QSlider* EditOverride() const { return FEditOverride; }
  QLabel* EditOverrideValue() const { return FEditOverrideValue; }
  QLabel* ShowOverride() const { return FShowOverride; }

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  int32_t ControlMode() const;
  int32_t Setting(const char* Suffix) const;
  bool OverrideInModify();
  void SetGutter(bool Enabled);
  void TrackBarChange(int Position);
  void ResetToDefault();

  IMachineStateLink& FMachineState;
  IMachineSettingsLink& FMachineSettings;
  IMachineMotionLink& FMachineMotion;
  QWidget* FEditPanel;
  QLabel* FEditOverrideLabel;
  QLabel* FEditOverrideValue;
  QSlider* FEditOverride;
  QWidget* FShowPanel;
  QLabel* FShowOverrideLabel;
  QLabel* FShowOverride;
  QLabel* FShowOverrideUnit;
  bool FInUpdate = false;
  bool FOverrideInModify = false;
  // Clock() milliseconds until which the refresh leaves the slider alone; 0 = none.
  int64_t FOverrideInModifyTimed = 0;
  TCNCOverrideType FOverrideType = cnot_Jog;
  int FGutterState = -1;
};
