// The floating jog panel: one or two jog pads arranged for the machine's axes, the step-jog box with its step, and
// the jog override. A press on a pad button, or an arrow or page key while keyboard jog is allowed, makes one jog
// command active in the process image (through the frame's own jog manager, which writes every command under the
// process image's lock); the release stops it.
#pragma once

#include "vxDesktopComponents.h"
#include "vxJogManagerTypes.h"
#include "vxJoypad.h"
#include "vxPanel.h"

#include <QWidget>

#include <array>
#include <memory>
#include <vector>

class IMachineMotionLink;
class IMachineSettingsLink;
class IMachineStateLink;
class QCheckBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class TJogManager;
class TOverrideFrame;

enum TJogControl { jcntNone, jcntMouse, jcntKeyboard };
// The five pads: A (2 buttons), B (4), C (6) below, D (4) and E (6) on top.
enum TJogPadType { jptA, jptB, jptC, jptD, jptE, jptNone };
constexpr int kJogPadCount = 5;

// Axes of a mask (bit 0..5 = X..C): linear axes first.
struct TAxisInfo {
  int ID = 0;  // 1..6
  bool IsLinear = false;
};
struct TAxesInfo {
  int Count = 0;
  int Linears = 0;
  int Rotationals = 0;
  std::vector<TAxisInfo> Axis;
  void Initialize(int32_t AxesMask);
};

// The pads chosen for an axes mask: the upper pad with its axes (ids 1..6) and the lower pad with its own.
struct TJogPadLayout {
  TJogPadType Upper = jptNone;
  std::vector<int> UpperAxes;
  TJogPadType Lower = jptNone;
  std::vector<int> LowerAxes;
};
TJogPadLayout JogPadLayout(int32_t AxesMask);

class TJogControllerFrame final : public QWidget, public IJogControllerFrame {
 public:
  // The step as typed is held in thousandths of a millimetre (0 to 1000 mm).
  static constexpr int32_t kJogSpaceMax = 1000000;

  TJogControllerFrame(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings,
                      IMachineMotionLink& MachineMotion, QWidget* Parent);
  ~TJogControllerFrame() override;

  QWidget* Widget() override { return this; }
  void UpdateProperties() override;
  void UpdateObjects(int32_t AxesMask, bool Enabled, int32_t OverrideValue) override;
  void EnableOverride(int32_t Value, bool Locked) override;
  void DisableOverride() override;
  void StopAllJog() override;

  // The step mode and step kept in the desktop file.
  bool JogSpaceMode() const override { return FJogSpaceMode; }
  void SetJogSpaceMode(bool Value) override { FJogSpaceMode = Value; }
  int32_t JogSpace() const override { return FJogSpace; }
  void SetJogSpace(int32_t Value) override { FJogSpace = Value; }
  void FocusKeyboardJog() override { FocusJogControls(); }

  TJoypadText* Pad(TJogPadType Type) const { return FPads[size_t(Type)]; }
  // The command of button 1..6 of a pad; jgcmNone where none.
  TJogCommand PadCommand(TJogPadType Type, int Button) const;
  QWidget* JogControls() const;
  QLineEdit* JogSpaceEdit() const { return FJogSpaceEdit; }
  QCheckBox* JogSpaceModeBox() const { return FJogSpaceModeBox; }
  QLabel* JogSpaceUnitLabel() const { return FJogSpaceUnitLabel; }
  TOverrideFrame* JogOverrideFrame() const { return FJogOverrideFrame; }
  TJogCommands JogCommands() const;
  TJogControl JogControl() const { return FJogControl; }

  // A pad or key event (Sender nullptr: keyboard).
  void JogChangeState(TJoypadText* Sender, TJoypadState State);

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void UpdateJoypadLayout(int32_t AxesMask);
  void PlaceInParent();
  void AssignJoypadAxis(TJogPadType Pad, int Pair, int AxisID);
  void StartJogCommand(TJogCommand Command);
  void StopAllJogCommands();
  bool ConfirmJogSpace();
  void JogKeyDown(QKeyEvent* Event);
  void JogKeyUp(QKeyEvent* Event);
  void JogControlsExit();
  void FocusJogControls();

  IMachineStateLink& FMachineState;
  IMachineSettingsLink& FMachineSettings;
  IMachineMotionLink& FMachineMotion;
  std::unique_ptr<TJogManager> FJog;
  QWidget* FJogPanel;
  TPanelWithKey* FJogControls;
  QWidget* FJogSettingsPanel;
  QLabel* FJogSpaceLabel;
  QCheckBox* FJogSpaceModeBox;
  QLineEdit* FJogSpaceEdit;
  QLabel* FJogSpaceUnitLabel;
  TOverrideFrame* FJogOverrideFrame;
  std::array<TJoypadText*, kJogPadCount> FPads{};
  std::array<std::array<TJogCommand, 6>, kJogPadCount> FPadCommands{};

  int32_t FAxesEnabledMask = 0;
  bool FLayoutDone = false;
  bool FInUpdate = false;
  bool FConfirming = false;
  bool FJogSpaceInModify = false;
  bool FJogSpaceModified = false;
  TJogControl FJogControl = jcntNone;
  int32_t FJogSpace = 0;
  bool FJogSpaceMode = false;
  // The pad whose press drives the running jog.
  TJoypadText* FPressedPad = nullptr;
};
