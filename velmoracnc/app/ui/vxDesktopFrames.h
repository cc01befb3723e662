// The components the main window hosts, each made by its factory in TDesktopComponents and owned here until the
// window goes (nullptr where its factory is empty). A hosted frame is a class of its own behind a factory of
// TDesktopComponents and a field here: the window reaches it through this holder, never through a member of its own.
#pragma once

#include "vxDesktopComponents.h"

#include <memory>
#include <vector>

class QWidget;

class TDesktopFrames {
 public:
  TDesktopFrames() = default;
  ~TDesktopFrames() { Clear(); }
  TDesktopFrames(const TDesktopFrames&) = delete;
  TDesktopFrames& operator=(const TDesktopFrames&) = delete;

  // Makes a component in Parent with Factory and keeps it; nullptr when the factory is empty or made none.
  template <class T>
  T* Make(const TDesktopComponents::Factory<T>& Factory, QWidget* Parent) {
    T* frame = Factory ? Factory(Parent) : nullptr;
    if (frame) FOwned.emplace_back(frame);
    return frame;
  }
  // Deletes every component: the window calls it while the widgets they may refer to still exist.
  void Clear() {
    CameraView.reset();
    DROMonitorView.reset();
    RuntimeDataInfoView.reset();
    VMSetupView.reset();
    SimulatorPlotView.reset();
    // Last made, first freed: a frame may draw into one made before it (the scan panel into the 3D view).
    while (!FOwned.empty()) FOwned.pop_back();
  }

  // The 3D view and the frames of the machine areas.
  IDesktopSceneView* GLSceneFrame = nullptr;
  IDROFrame* DROFrame = nullptr;
  IFeatureOverridesFrame* FeatureOverridesFrame = nullptr;
  IFeatureWorkFrame* FeatureWorkFrame = nullptr;
  IDesktopFrame* FeedSpindleFrame = nullptr;
  // Centre-area pages.
  IMachiningReportFrame* MachiningReportFrame = nullptr;
  IDesktopFrame* PlasmaPlotFrame = nullptr;
  IDesktopFrame* WorkOrderManagementFrame = nullptr;
  // Floating panels over the 3D view.
  IDisabledSoftLimitsFrame* FloatDisabledSoftLimitsInfo = nullptr;
  IDesktopFrame* FloatPanelCustomValues = nullptr;
  IDesktopFrame* FloatPanelDynamicOffsets = nullptr;
  IDesktopFrame* FloatPanelInfo = nullptr;
  IJogControllerFrame* FloatPanelJog = nullptr;
  IMDICommandsFrame* FloatPanelMDICommands = nullptr;
  IDesktopFrame* FloatPanelPlasmaControls = nullptr;
  ISimulatorControlsFrame* FloatPanelSimulatorControls = nullptr;
  IDesktopFrame* FloatPlasmaInfo = nullptr;
  // The 3D-scan controls of the right area.
  IScanControlsFrame* Scan3DMainControlsFrame = nullptr;
  // The camera window, made with the window and without a parent.
  std::unique_ptr<ICameraView> CameraView;
  // The position read-out window, made with the window and without a parent.
  std::unique_ptr<IDROMonitorView> DROMonitorView;
  // The runtime data window, made with the window and without a parent.
  std::unique_ptr<IRuntimeDataInfoView> RuntimeDataInfoView;
  // The virtual machine editor, made hidden with the window and without a parent.
  std::unique_ptr<IVMSetupView> VMSetupView;
  // The simulator oscilloscope window, made when first asked for.
  std::unique_ptr<ISimulatorPlotView> SimulatorPlotView;

 private:
  std::vector<std::unique_ptr<IDesktopFrame>> FOwned;
};
