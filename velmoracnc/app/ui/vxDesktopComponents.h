// The components the main window hosts, each seen through the few operations the window calls: the 3D view, the
// machine frames and floating panels, the centre-area pages, the busy window, the 3D-scan controls, the simulator
// oscilloscope and the software-update manager. Each has a factory in TDesktopComponents; a factory left empty means
// the component is not part of this build, and the window keeps an empty panel in its place and skips its calls.
//
// The window's TDesktopFrames owns what a factory returns and deletes it when the window is destroyed, before Qt frees
// the window's widgets: a frame may be the widget itself (Widget() returns this) or an object that keeps a widget
// parented into the window. A new frame is a class implementing one of these interfaces, a factory here and a field
// in TDesktopFrames.
#pragma once

#include "vxCNCInterpolatorTypes.h"
#include "vxCNCTypes.h"
#include "vxConnectionManagerTypes.h"
#include "vxIMemento.h"
#include "vxProgramSettingsTypes.h"
#include "vxToolPathManagerTypes.h"
#include "vxWindowRegistry.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QWidget;
class IMachineConnectionLink;
class IMachineProgramLink;
class IMachineSettingsLink;
class IMachineStateLink;
class TGLSceneFrame;

// The common pattern of a hosted frame: a widget and its refreshes (the window calls UpdateObjects on its timer,
// UpdateProperties and UpdateConfiguration when settings change).
class IDesktopFrame {
 public:
  virtual ~IDesktopFrame() = default;
  virtual QWidget* Widget() = 0;
  virtual void UpdateObjects() {}
  virtual void UpdateProperties() {}
  virtual void UpdateConfiguration() {}
};

// The 3D view.
class IDesktopSceneView : public IDesktopFrame {
 public:
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;
  // Zoom modes 0..13: front, back, top, bottom, left, right, ISO 1..8.
  virtual void ZoomToFit(int32_t Mode) = 0;
  virtual void SetCameraViewInfo(const TGLSceneCameraViewInfo& Info) = 0;
  // Empty hides the head-up message.
  virtual void SetUserMessage(const QString& Text) = 0;
  // The virtual machine model has parts.
  virtual bool MachineAvailable() = 0;
  virtual void UpdatePositions(bool ForceUpdate) = 0;
  // The view's own update timer.
  virtual void SetUpdateTimerEnabled(bool Enabled) = 0;
  virtual bool LoadMachine(const QString& FileName) = 0;
  virtual bool LoadScanAnalogModel(const QString& FileName) = 0;
  // The scene frame behind the view, for the settings and feeds the window writes into it; nullptr when the view has
  // none.
  virtual TGLSceneFrame* SceneFrame() { return nullptr; }
};

// The position read-out.
class IDROFrame : public IDesktopFrame {
 public:
  // Refreshed with an argument; the hosted frame's plain refresh stays reachable beside it.
  using IDesktopFrame::UpdateObjects;
  virtual void UpdateObjects(TCoordinatesMode Mode) = 0;
};

// The feature page with the override frames.
class IFeatureOverridesFrame : public IDesktopFrame {
 public:
  // Bits: jog 1, spindle 2, fast 4, feed 8, X forward 16, X backward 32, plasma power 64, plasma voltage 128; the
  // frame sizes itself.
  virtual void SetOverridesVisibility(int32_t Mask) = 0;
};

// The feature page with the work data and the tools grid.
class IFeatureWorkFrame : public IDesktopFrame {
 public:
  virtual void UpdateWorkData() = 0;
  virtual void UpdateToolsList() = 0;
  virtual void InvalidateToolsGrid() = 0;
  // Set while the project manager compiles.
  virtual void SetCompiling(bool) {}
};

// The machining report page: refilled from the tool-path information after a compilation, emptied when it is cleared.
class IMachiningReportFrame : public IDesktopFrame {
 public:
  // Refreshed with an argument; the hosted frame's plain refresh stays reachable beside it.
  using IDesktopFrame::UpdateObjects;
  virtual void UpdateObjects(bool HasData) = 0;
};

// The floating MDI panel: after an MDI compilation the window shows a line of it there (the panel shown, its editor
// moved to the line and focused).
class IMDICommandsFrame : public IDesktopFrame {
 public:
  virtual void ShowGCodeLine(int32_t Line) = 0;
  // The command field takes the focus when it can (a refused focus is no error).
  virtual void FocusCommand() {}
};

// The floating jog panel with its override frame.
class IJogControllerFrame : public IDesktopFrame {
 public:
  // Axes of the pad layout (bit 0..5 = X..C) and whether jogging is possible now; the hosted frame's plain refresh
  // stays reachable beside it.
  using IDesktopFrame::UpdateObjects;
  virtual void UpdateObjects(int32_t AxesMask, bool Enabled, int32_t OverrideValue) = 0;
  virtual void EnableOverride(int32_t Value, bool Locked) = 0;
  virtual void DisableOverride() = 0;
  // Releases every jog command (window deactivated, pointer capture lost).
  virtual void StopAllJog() = 0;
  // The step mode and the step (thousandths of a millimetre) that the desktop file keeps.
  virtual bool JogSpaceMode() const { return false; }
  virtual void SetJogSpaceMode(bool) {}
  virtual int32_t JogSpace() const { return 0; }
  virtual void SetJogSpace(int32_t) {}
  // The pad takes the keyboard focus when keyboard jog is on (a refused focus is no error).
  virtual void FocusKeyboardJog() {}
};

// The blinking "soft limits disabled" banner over the 3D view.
class IDisabledSoftLimitsFrame : public IDesktopFrame {
 public:
  virtual void SetTimerEnabled(bool Enabled) = 0;
};

// The 3D-scan controls; the window listens to their calculation.
class IScanControlsFrame : public IDesktopFrame {
 public:
  std::function<void()> OnCalculateBegin;
  std::function<void(double, double)> OnCalculateEnd;
  std::function<void(const QString&)> OnCalculateMessage;
  std::function<void(int32_t)> OnCalculateProgress;
  // The running scan for the 3D view: its phase (0: no scan), its mode (2 and 3: laser) and the laser beam's height
  // (thousandths of a millimetre).
  virtual int32_t ScanPhase() { return 0; }
  virtual uint8_t ScanMode() { return 0; }
  virtual int32_t LaserBeamHeight() { return 0; }
  // The panel's element of the desktop file (a child of the given element).
  virtual void LoadFromMemento(const IMementoPtr&) {}
  virtual void SaveToMemento(const IMementoPtr&) {}
};

// The simulator controls; they ask for the oscilloscope window.
class ISimulatorControlsFrame : public IDesktopFrame {
 public:
  std::function<void()> OnSimulatorOscilloscopeRequest;
};

// The simulator oscilloscope window.
class ISimulatorPlotView {
 public:
  virtual ~ISimulatorPlotView() = default;
  virtual QWidget* Widget() = 0;
  virtual void UpdateData() = 0;
  virtual void SetCursorTrackAt(int64_t DataIndex) = 0;
};

// The floating position read-out window, made by the window without a parent and freed with it; its place and
// visibility are read from and written to the desktop file's root element.
class IDROMonitorView {
 public:
  virtual ~IDROMonitorView() = default;
  virtual QWidget* Widget() = 0;
  virtual void ReTranslate() = 0;
  virtual void LoadFromMemento(const IMementoPtr& Memento) = 0;
  virtual void SaveToMemento(const IMementoPtr& Memento) = 0;
};

// The floating runtime data window, made by the window without a parent and freed with it; its place, size, state
// and visibility are read from and written to the desktop file's root element.
class IRuntimeDataInfoView {
 public:
  virtual ~IRuntimeDataInfoView() = default;
  virtual QWidget* Widget() = 0;
  virtual void ReTranslate() = 0;
  virtual void LoadFromMemento(const IMementoPtr& Memento) = 0;
  virtual void SaveToMemento(const IMementoPtr& Memento) = 0;
};

// The virtual machine editor window, made hidden by the window and freed with it; it edits the 3D view's machine model
// and keeps its place, size and visibility in the desktop file ("vm_info").
class IVMSetupView {
 public:
  virtual ~IVMSetupView() = default;
  virtual QWidget* Widget() = 0;
  virtual void ReTranslate() = 0;
  virtual void LoadFromMemento(const IMementoPtr& Memento) = 0;
  virtual void SaveToMemento(const IMementoPtr& Memento) = 0;
};

// The camera view: made by the window without a parent, shown by its action; its place is read from and written to
// the desktop file's root element.
class ICameraView {
 public:
  virtual ~ICameraView() = default;
  virtual QWidget* Widget() = 0;
  virtual void ReTranslate() = 0;
  virtual void LoadFromMemento(const IMementoPtr& Memento) = 0;
  virtual void SaveToMemento(const IMementoPtr& Memento) = 0;
};

// The busy window shown during long calculations.
class IBusyView {
 public:
  virtual ~IBusyView() = default;
  virtual void SetTitle(const QString& Text) = 0;
  virtual void SetPhase(const QString& Text) = 0;
  virtual void ShowBusy() = 0;
  virtual void HideBusy() = 0;
  virtual bool IsBusyVisible() = 0;
};

// The software-update manager: HasUpdate is written by its own check thread (a Boolean, read without a lock).
class IUpdateManagerLink {
 public:
  virtual ~IUpdateManagerLink() = default;
  virtual bool HasUpdate() = 0;
  // Starts the timed check with this period (0: no timed check).
  virtual void StartTimedCheck(int32_t PeriodMs) = 0;
  // An update source is configured.
  virtual bool Enabled() = 0;
  // Runs the update wizard (UseWizardDialog) or the silent update; nothing without a source.
  virtual void CheckForUpdate(bool UseWizardDialog) = 0;
};

// What the window uses of the project manager of the current program.
class IDesktopProjectLink {
 public:
  virtual ~IDesktopProjectLink() = default;
  virtual QString FileName() = 0;
  // The file name without its folder, or the translated "Unnamed".
  virtual QString FileNameFormal() = 0;
  virtual bool Modified() = 0;
  // The loaded program file was changed by another program since it was loaded or saved.
  virtual bool FileChangedExternally() = 0;
  virtual void ClearFileChangedExternally() = 0;
  // Program lines of the start and resume points.
  virtual std::vector<int32_t> StartResumePointLines() = 0;
  // TCompileMode of the last compilation.
  virtual int32_t CompileMode() = 0;
  // Forgets the compiled program, so that the next start compiles again.
  virtual void ClearData() = 0;
  virtual void InvalidateCompilation() = 0;
  // The last compilation left tool-path information, and that information.
  virtual bool HasInfo() { return false; }
  virtual TCNCToolPathInfo ToolPathInfo() { return {}; }
  // The programmed feed-rate changes of the tool path, in program order.
  virtual std::vector<TFeedRateInfo> FeedRates() { return {}; }
  virtual int32_t FeedRateCount() { return static_cast<int32_t>(FeedRates().size()); }
};

struct TDesktopComponents {
  template <class T>
  using Factory = std::function<T*(QWidget* Parent)>;

  Factory<IDesktopSceneView> CreateSceneView;
  Factory<IDROFrame> CreateDROFrame;
  Factory<IFeatureOverridesFrame> CreateFeatureOverridesFrame;
  Factory<IFeatureWorkFrame> CreateFeatureWorkFrame;
  Factory<IDesktopFrame> CreateFeedSpindleFrame;
  // Centre-area pages.
  Factory<IMachiningReportFrame> CreateMachiningReportFrame;
  Factory<IDesktopFrame> CreatePlasmaPlotFrame;
  Factory<IDesktopFrame> CreateWorkOrderManagementFrame;
  // Floating panels over the 3D view.
  Factory<IDisabledSoftLimitsFrame> CreateDisabledSoftLimitsFrame;
  Factory<IDesktopFrame> CreateCustomValuesFrame;
  Factory<IDesktopFrame> CreateDynamicOffsetsFrame;
  Factory<IDesktopFrame> CreateMachiningInfoFrame;
  Factory<IJogControllerFrame> CreateJogControllerFrame;
  Factory<IMDICommandsFrame> CreateMDICommandsFrame;
  Factory<IDesktopFrame> CreatePlasmaControlsFrame;
  Factory<ISimulatorControlsFrame> CreateSimulatorControlsFrame;
  Factory<IDesktopFrame> CreatePlasmaInfoFrame;
  Factory<IScanControlsFrame> CreateScanControlsFrame;
  Factory<ISimulatorPlotView> CreateSimulatorPlotView;
  std::function<std::unique_ptr<IDROMonitorView>(IMachineStateLink& MachineState)> CreateDROMonitorView;
  std::function<std::unique_ptr<ICameraView>(IMachineSettingsLink& MachineSettings)> CreateCameraView;
  std::function<std::unique_ptr<IRuntimeDataInfoView>(IMachineProgramLink& MachineProgram)> CreateRuntimeDataInfoView;
  // Scene: the 3D view's frame whose machine model it edits (nullptr without a 3D view).
  std::function<std::unique_ptr<IVMSetupView>(IMachineSettingsLink& MachineSettings, TGLSceneFrame* Scene)>
      CreateVMSetupView;
  std::function<std::unique_ptr<IBusyView>(QWidget* Parent)> CreateBusyView;
  std::function<std::unique_ptr<IUpdateManagerLink>()> CreateUpdateManager;
  std::function<std::unique_ptr<IDesktopProjectLink>(IMachineProgramLink& MachineProgram)> CreateProjectLink;
  // The connect dialog (the board link's own by default): its outcome, whether the board firmware must be updated
  // and whether the board settings were replaced.
  std::function<TJobState(IMachineConnectionLink& MachineConnection, bool FastMode, bool& NeedUpdateFirmware,
                          bool& SettingsChanged)>
      ShowConnectDialog;
  // The board firmware manager (the board link's own by default), shown modally; the Setup menu's row of the window
  // registry shows it through this.
  std::function<void(IMachineConnectionLink& MachineConnection)> ShowFirmwareManager;
  // The windows of the Setup, Functions and Help menus and the CNC toolbar, one row each with its follow-up.
  TWindowRegistry Windows;
};

// The program's own components: the 3D view and its virtual machine editor, the position column and its monitor
// window, the overrides panel, the feed and spindle frame, the feature work page, the jog, machining info, dynamic
// offsets, MDI and custom values panels and the soft-limits banner, the simulator controls panel and its oscilloscope
// window, the scan panel, the plasma overlay, plot page and controls panel, the machining report and the work-order
// area as centre pages, the side windows, the connect dialog and firmware manager of the board link and the project
// link over the CNC manager's project manager. The frames are made in the window's panels and work with the window's
// CNC manager.
TDesktopComponents DefaultDesktopComponents();
