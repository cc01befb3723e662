// The scan panel as the main window hosts it: the panel widget in the window's right-hand area, the window's calculate
// handlers on its controller's events, and the values the 3D view feed reads.
#pragma once

#include "vxDesktopComponents.h"
#include "vxScan3DMainControlsFrame.h"

#include <QPointer>

class IMachineSettingsLink;
class IMachineStateLink;
class TGLSceneFrame;

class TScanControlsHost final : public IScanControlsFrame {
 public:
  // Scene: the 3D view's frame, nullptr without a 3D view.
  TScanControlsHost(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings, TGLSceneFrame* Scene,
                    QWidget* Parent);
  ~TScanControlsHost() override;
  QWidget* Widget() override;
  void UpdateConfiguration() override;
  void LoadFromMemento(const IMementoPtr& Memento) override;
  void SaveToMemento(const IMementoPtr& Memento) override;
  int32_t ScanPhase() override;
  uint8_t ScanMode() override;
  int32_t LaserBeamHeight() override;
  TScan3DMainControlsFrame* Frame() const { return FFrame; }

 private:
  QPointer<TScan3DMainControlsFrame> FFrame;
};
