// The floating machining info panel: the offline interpolation's results for the current program (path lengths, the
// planned time) and the extents of the tool centre point or of the six joints, in rapid or in feed moves. A value past
// a machine limit is red, and a click on it moves the active G-code editor to the line where the limit is first
// crossed.
#pragma once

#include "vxCNCInterpolatorTypes.h"
#include "vxDesktopComponents.h"
#include "vxUnitsUtils.h"

#include <QWidget>

#include <QRgb>

#include <array>
#include <optional>

class IMachineProgramLink;
class IMachineSettingsLink;
class IMachineStateLink;
class QAction;
class QLabel;

enum TInfoMode { inmdTCP, inmdJointsFast, inmdJointsFeed };

class TMachiningInfoFrame final : public QWidget, public IDesktopFrame {
 public:
  static constexpr int kWidth = 188;
  static constexpr int kHeight = 531;

  TMachiningInfoFrame(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings,
                      IMachineProgramLink& MachineProgram, IDesktopProjectLink* Project, QWidget* Parent);

  QWidget* Widget() override { return this; }
  void UpdateProperties() override;
  void UpdateObjects() override;

  void ActionExecute(TInfoMode Mode);
  QAction* ModeAction(TInfoMode Mode) const { return FModeActions[Mode]; }
  QWidget* FeaturesToolBar() const { return FToolBar; }
  QWidget* TCPInfoPanel() const { return FTCPInfoPanel; }
  QWidget* JointsInfoPanel() const { return FJointsInfoPanel; }
  QLabel* JointsExtentsLabel() const { return FJointsExtentsLabel; }
  // Fast 0 / feed 1; kind 0 min, 1 max, 2 length; axis 0..2.
  QLabel* TCPValue(int Feed, int Kind, int Axis) const { return FTCPValues[size_t(Feed)][size_t(Kind)][size_t(Axis)]; }
  // Kind 0 min, 1 max, 2 length; axis 0..5.
  QLabel* JointsValue(int Kind, int Axis) const { return FJointsValues[size_t(Kind)][size_t(Axis)]; }
  // A click on a Min or Max value: the active editor (when enabled) to the value's trespass line.
  void InfoInClick(QLabel* Value);

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  QLabel* AddRow(QWidget* Panel, int Y, const QString& Caption, const QString& Name, bool Clickable);
  void ShowLimitValue(QLabel* Label, bool Red, int32_t Line);

  // Everything the values show follows from these: a refresh that finds them as the last one did changes nothing.
  struct TShownInputs {
    TCNCToolPathInfo Info;
    bool HasInfo = false;
    std::array<bool, 6> Enabled{};
    TInfoMode Mode = inmdTCP;
    TUnitsMode Units = unmdMM;
    std::array<double, 12> FixedLimits{};  // min and max of each joint, in the joints modes only
    QRgb TextColour = 0;
    bool operator==(const TShownInputs&) const = default;
  };
  std::optional<TShownInputs> FShown;

  IMachineStateLink& FMachineState;
  IMachineSettingsLink& FMachineSettings;
  IMachineProgramLink& FMachineProgram;
  IDesktopProjectLink* FProject;
  TInfoMode FInfoMode = inmdTCP;
  bool FInfoModeChanged = true;
  bool FInUpdate = false;
  QWidget* FToolBar = nullptr;
  std::array<QAction*, 3> FModeActions{};
  QWidget* FToolPathInfoPanel = nullptr;
  QWidget* FTCPInfoPanel = nullptr;
  QWidget* FJointsInfoPanel = nullptr;
  QLabel* FJointsExtentsLabel = nullptr;
  std::vector<QLabel*> FToolPathLabels;
  std::vector<QLabel*> FTCPLabels;
  std::vector<QLabel*> FJointsLabels;
  std::array<QLabel*, 4> FToolPathValues{};
  std::array<std::array<std::array<QLabel*, 3>, 3>, 2> FTCPValues{};
  std::array<std::array<QLabel*, 6>, 3> FJointsValues{};
};
