/*
 * Builds the table of factories from which the main window makes the parts it hosts.
 * DefaultDesktopComponents fills it with lambdas, and nothing is made until the window calls one.
 * A frame factory that needs the machine climbs from its parent panel to the main window and takes
 * the CNC manager or the project link from there. The adapter classes put views behind the
 * interfaces the window knows and hold each view as a member. Adapters and lambdas keep references
 * to the manager's links, so the manager must outlive whatever the factories return.
 */
#include "vxDesktopComponents.h"

#include "vxCarouselView.h"
#include "vxUpdateManager.h"

#include <QCoreApplication>

#include "vxCNCManager.h"
#include "vxCameraView.h"
#include "vxConnectView.h"
#include "vxDROFrame.h"
#include "vxCustomValuesFrame.h"
#include "vxDROMonitorView.h"
#include "vxDesktopSceneView.h"
#include "vxDesktopView.h"
#include "vxControllerSettings.h"
#include "vxGLSceneFrame.h"
#include "vxDisabledSoftLimitsFrame.h"
#include "vxDynamicOffsetsFrame.h"
#include "vxFeatureOverridesFrame.h"
#include "vxFeatureWorkFrame.h"
#include "vxFeedSpindleFrame.h"
#include "vxFirmwareManagerView.h"
#include "vxGNUGetTextUtils.h"
#include "vxGLSceneFrame.h"
#include "vxJogControllerFrame.h"
#include "vxMDICommandsFrame.h"
#include "vxMachiningInfoFrame.h"
#include "vxMachiningReportFrame.h"
#include "vxPlasmaFrames.h"
#include "vxProjectManager.h"
#include "vxRuntimeDataInfoView.h"
#include "vxScanFrames.h"
#include "vxSimulatorFrames.h"
#include "vxToolPathManager.h"
#include "vxVMSetupView.h"
#include "vxWorkOrderManagementPage.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QOpenGLContext>

#include <stdexcept>

namespace {

// The window's view of the project, answered by the CNC manager's project manager: the file, the modified flag, external
// changes, the start and resume lines, the compile mode, and clearing or invalidating the compilation.
class TProjectLinkOverManager final : public IDesktopProjectLink {
 public:
  // Keeps the link and not the project manager: each method asks for the manager again, and
  // without one it gives a neutral answer such as false, 0 or an empty list.
  explicit TProjectLinkOverManager(IMachineProgramLink& MachineProgram) : FMachineProgram(MachineProgram) {}
  QString FileName() override {
    IProgramFileLink* project = FMachineProgram.ProjectManager();
    return project ? project->FileName() : QString();
  }
  // Reduces a path to its last part, so /jobs/part.nc gives part.nc. The substitute name also
  // appears when there is no project manager, because FileName is empty then too.
  QString FileNameFormal() override {
    const QString name = FileName();
    return name.isEmpty() ? _("Unnamed") : QFileInfo(name).fileName();
  }
  bool Modified() override {
    IProgramFileLink* project = FMachineProgram.ProjectManager();
    return project && project->Modified();
  }
  bool FileChangedExternally() override {
    IProgramFileLink* project = FMachineProgram.ProjectManager();
    return project && project->FileChangedExternally();
  }
  void ClearFileChangedExternally() override {
    if (IProgramFileLink* project = FMachineProgram.ProjectManager()) project->ClearFileChangedExternally();
  }
  std::vector<int32_t> StartResumePointLines() override {
    // The same ProjectManager() is taken here through its compile-state interface, while the file
    // questions above use its file interface.
    ICompileStateLink* state = FMachineProgram.ProjectManager();
    return state ? state->StartResumePointLines() : std::vector<int32_t>{};
  }
  int32_t CompileMode() override {
    ICompileStateLink* state = FMachineProgram.ProjectManager();
    return state ? state->CompileMode() : 0;
  }
  void ClearData() override {
    if (ICompileStateLink* state = FMachineProgram.ProjectManager()) state->ClearData();
  }
  void InvalidateCompilation() override {
    if (ICompileStateLink* state = FMachineProgram.ProjectManager()) state->InvalidateCompilation();
  }
  bool HasInfo() override {
    // The tool-path questions need the concrete project manager, which PipelineProjectManager
    // finds behind the link; the result is tested because it can be null.
    TProjectManager* project = PipelineProjectManager(FMachineProgram);
    return project && project->HasInfo();
  }
  // Without a project manager this is a value-initialised structure that looks like a real result,
  // so callers ask HasInfo first, as CompileEnd does.
  TCNCToolPathInfo ToolPathInfo() override {
    ICompileStateLink* state = FMachineProgram.ProjectManager();
    return state ? state->ToolPathInfo() : TCNCToolPathInfo{};
  }
  // Replaces the inherited version, which would build the whole list just to count it. The number
  // can be larger than the size of FeedRates, which leaves out indexes without an entry.
  int32_t FeedRateCount() override {
    TProjectManager* project = PipelineProjectManager(FMachineProgram);
    return project ? project->ToolPathManager().FeedRateInfoCount() : 0;
  }
  std::vector<TFeedRateInfo> FeedRates() override {
    std::vector<TFeedRateInfo> rates;
    TProjectManager* project = PipelineProjectManager(FMachineProgram);
    if (!project) return rates;
    const TToolPathManager& paths = project->ToolPathManager();
    const int32_t count = paths.FeedRateInfoCount();
    // The count is signed, so it is raised to at least 0 before the conversion; -1 as a size_t
    // would ask for an enormous reservation.
    rates.reserve(size_t(std::max(count, 0)));
    // Indexes without an entry are skipped and the rest move up: with entries at 0 and 2 only, the
    // one from 2 ends at position 1. A position in the result is therefore not always the tool
    // path's index.
    for (int32_t i = 0; i < count; ++i)
      if (const std::optional<TFeedRateInfo> rate = paths.GetFeedRateInfo(i)) rates.push_back(*rate);
    return rates;
  }

 private:
  IMachineProgramLink& FMachineProgram;
};

// The camera view as the main window holds it.
class TCameraViewHost final : public ICameraView {
 public:
  explicit TCameraViewHost(const TProgramSettings* Settings) : FView(Settings) {}
  // Points at a member, so the widget lives exactly as long as this object. It must not be deleted
  // through the pointer, nor be left to a Qt parent that would delete it.
  QWidget* Widget() override { return &FView; }
  void ReTranslate() override { FView.ReTranslate(); }
  void LoadFromMemento(const IMementoPtr& Memento) override { FView.LoadFromMemento(Memento); }
  void SaveToMemento(const IMementoPtr& Memento) override { FView.SaveToMemento(Memento); }

 private:
  TCameraView FView;
};

// The runtime data window of the settings and diagnostics windows, as the main window holds it.
class TRuntimeDataInfoHost final : public IRuntimeDataInfoView {
 public:
  explicit TRuntimeDataInfoHost(IMachineProgramLink& MachineProgram) : FView(MachineProgram) {}
  QWidget* Widget() override { return &FView; }
  void ReTranslate() override { FView.ReTranslate(); }
  void LoadFromMemento(const IMementoPtr& Memento) override { FView.LoadFromMemento(Memento); }
  void SaveToMemento(const IMementoPtr& Memento) override { FView.SaveToMemento(Memento); }

 private:
  TRuntimeDataInfoView FView;
};

// The display can show an OpenGL widget: Qt's OpenGL widget fails on the platforms that draw into memory only
// (offscreen, minimal), even where they make a context.
bool OpenGLAvailable() {
  const QString platform = QGuiApplication::platformName();
  if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return false;
  // A trial context that is destroyed on return; only the success of create() counts.
  QOpenGLContext context;
  return context.create();
}

// The window a frame is made in: the factories get only the parent panel.
TDesktopView& ViewOf(QWidget* Parent) {
  // window() gives the top-level widget, so the panel must already sit inside the main window when
  // a factory runs. Anywhere else the cast gives null and the exception names the mistake before a
  // null view is used.
  auto* view = dynamic_cast<TDesktopView*>(Parent->window());
  if (!view) throw std::logic_error("a machine frame is made outside the main window");
  return *view;
}
// Its CNC manager and its project link.
TCNCManager& ManagerOf(QWidget* Parent) { return ViewOf(Parent).Manager(); }
// Frames take this pointer once, when they are made; a link the window sets later does not reach
// them.
IDesktopProjectLink* ProjectOf(QWidget* Parent) { return ViewOf(Parent).Project(); }

// The 3D view's scene frame, which the project manager draws the tool paths into; nullptr without a view.
TGLSceneFrame* AttachedSceneFrame(IMachineProgramLink& MachineProgram) {
  // The result is null without a project manager, without an attached scene and for a scene of
  // another type, so callers have to be ready for null.
  TProjectManager* project = PipelineProjectManager(MachineProgram);
  return project ? dynamic_cast<TGLSceneFrame*>(project->GLSceneFrame()) : nullptr;
}

// The busy window behind the window's interface: ABORT asks the project manager to abort the compilation.
class TCarouselBusyView final : public IBusyView {
 public:
  // The project manager is looked up when ABORT is pressed, and without one the press does
  // nothing. FView is a member and also gets Parent, so this object must be destroyed before
  // Parent, which would otherwise delete the member as its child.
  TCarouselBusyView(IMachineProgramLink& MachineProgram, QWidget* Parent)
      : FView(
            [&MachineProgram]() {
              if (IProjectManagerLink* project = MachineProgram.ProjectManager()) project->AbortCompile();
            },
            Parent) {}
  void SetTitle(const QString& Text) override { FView.SetTitle(Text); }
  void SetPhase(const QString& Text) override { FView.SetPhase(Text); }
  // show() returns at once and the calculation goes on, so the window is painted only when events
  // are handled, as CompileBegin does with processEvents.
  void ShowBusy() override { FView.show(); }
  void HideBusy() override { FView.hide(); }
  bool IsBusyVisible() override { return FView.isVisible(); }

 private:
  TCarouselView FView;
};

}  // namespace

namespace {

// The editor window over the 3D view's machine model, with the machine's vm folder and kinematics model.
class TVMSetupViewHost final : public IVMSetupView {
 public:
  TVMSetupViewHost(IMachineSettingsLink& MachineSettings, TGLSceneFrame* Scene)
      : FView(Context(MachineSettings, Scene)) {}
  QWidget* Widget() override { return &FView; }
  void ReTranslate() override { FView.ReTranslate(); }
  void LoadFromMemento(const IMementoPtr& Memento) override { FView.LoadFromMemento(Memento); }
  void SaveToMemento(const IMementoPtr& Memento) override { FView.SaveToMemento(Memento); }

 private:
  // Static because it runs while FView is being initialised, when the host has no finished members
  // to use.
  static TVMSetupContext Context(IMachineSettingsLink& MachineSettings, TGLSceneFrame* Scene) {
    TVMSetupContext c;
    // Points into the scene frame, which therefore has to stay alive as long as the editor works
    // with the model. Without a 3D view the editor gets null.
    c.Manager = Scene ? &Scene->VMManager() : nullptr;
    // The folder and the kinematics model are handed over as functions, so each use reads the
    // settings of that moment and not those from when the editor was made.
    c.VmPath = [&MachineSettings] { return MachineSettings.MachineVmPath(); };
    c.KinematicsModel = [&MachineSettings] {
      // The controller settings can be absent; the model number is 0 then.
      const TControllerSettings* board = MachineSettings.ControllerSettings();
      return board ? int(board->GetValueByName(QStringLiteral("KinematicsModel"))) : 0;
    };
    return c;
  }

  TVMSetupView FView;
};

}  // namespace

// Sets each factory and both dialog functions but leaves Windows, the registry of menu windows, as
// it is by default.
TDesktopComponents DefaultDesktopComponents() {
  TDesktopComponents c;
  // The return type is written out because nullptr and a TDesktopSceneView pointer would give the
  // lambda two different types.
  c.CreateSceneView = [](QWidget* Parent) -> IDesktopSceneView* {
    // A display without OpenGL (the offscreen platform) gets no 3D view: its place stays an empty panel.
    if (!OpenGLAvailable()) return nullptr;
    TCNCManager& m = ManagerOf(Parent);
    // The repeated m is one manager, passed once for each link the constructor asks for. The same
    // holds for the frames below.
    return new TDesktopSceneView(m, m, Parent);
  };
  c.CreateDROFrame = [](QWidget* Parent) {
    TCNCManager& m = ManagerOf(Parent);
    return new TDROFrame(m, m, Parent);
  };
  c.CreateFeatureOverridesFrame = [](QWidget* Parent) {
    TCNCManager& m = ManagerOf(Parent);
    return new TFeatureOverridesFrame(m, m, m, Parent);
  };
  c.CreateJogControllerFrame = [](QWidget* Parent) {
    TCNCManager& m = ManagerOf(Parent);
    return new TJogControllerFrame(m, m, m, Parent);
  };
  c.CreateFeedSpindleFrame = [](QWidget* Parent) {
    TCNCManager& m = ManagerOf(Parent);
    return new TFeedSpindleFrame(m, m, Parent);
  };
  c.CreateMachiningInfoFrame = [](QWidget* Parent) {
    TCNCManager& m = ManagerOf(Parent);
    return new TMachiningInfoFrame(m, m, m, ProjectOf(Parent), Parent);
  };
  c.CreateDynamicOffsetsFrame = [](QWidget* Parent) {
    TCNCManager& m = ManagerOf(Parent);
    return new TDynamicOffsetsFrame(m, m, Parent);
  };
  c.CreateMDICommandsFrame = [](QWidget* Parent) {
    TCNCManager& m = ManagerOf(Parent);
    return new TMDICommandsFrame(m, m, m, ProjectOf(Parent), Parent);
  };
  c.CreateCustomValuesFrame = [](QWidget* Parent) {
    TCNCManager& m = ManagerOf(Parent);
    return new TCustomValuesFrame(m, m, Parent);
  };
  c.CreateFeatureWorkFrame = [](QWidget* Parent) {
    TCNCManager& m = ManagerOf(Parent);
    // The scene frame is passed as a function and looked up at each use, so one attached after
    // this frame was made is found too. Capturing m by reference is valid after the factory
    // returns, because m refers to the window's manager and not to a local object.
    return new TFeatureWorkFrame(
        m, m, ProjectOf(Parent), [&m]() { return AttachedSceneFrame(m); }, Parent);
  };
  // Works from the project link alone and takes no manager.
  c.CreateMachiningReportFrame = [](QWidget* Parent) { return new TMachiningReportFrame(ProjectOf(Parent), Parent); };
  c.CreateWorkOrderManagementFrame = [](QWidget* Parent) -> IDesktopFrame* {
    TCNCManager& m = ManagerOf(Parent);
    return CreateWorkOrderManagementPage(m, m, m, Parent);
  };
  c.CreateDisabledSoftLimitsFrame = [](QWidget* Parent) { return new TDisabledSoftLimitsFrame(Parent); };
  c.CreateSimulatorControlsFrame = [](QWidget* Parent) {
    TCNCManager& m = ManagerOf(Parent);
    return new TSimulatorControlsHost(m, m, m, Parent);
  };
  c.CreateScanControlsFrame = [](QWidget* Parent) {
    TCNCManager& m = ManagerOf(Parent);
    // Unlike the feature work frame, this one gets the scene frame as it is now. The 3D view has
    // to be attached to the project manager before this factory runs, or the scan controls get
    // nullptr.
    return new TScanControlsHost(m, m, AttachedSceneFrame(m), Parent);
  };
  c.CreatePlasmaInfoFrame = [](QWidget* Parent) {
    TCNCManager& m = ManagerOf(Parent);
    return new TPlasmaInfoHost(m, m, m, Parent);
  };
  c.CreatePlasmaPlotFrame = [](QWidget* Parent) {
    TCNCManager& m = ManagerOf(Parent);
    return new TPlasmaPlotHost(m, m, m, Parent);
  };
  c.CreatePlasmaControlsFrame = [](QWidget* Parent) {
    TCNCManager& m = ManagerOf(Parent);
    return new TPlasmaControlsHost(m, m, m, Parent);
  };
  c.CreateSimulatorPlotView = [](QWidget* Parent) {
    TCNCManager& m = ManagerOf(Parent);
    // The plot view is not an IDesktopFrame: its data is refreshed through UpdateData and its
    // cursor through SetCursorTrackAt.
    return new TSimulatorPlotHost(m, m, m, Parent);
  };
  // This factory and the next three take no parent widget. The unique_ptr is the only owner of
  // what they return, so the window has to keep it for as long as the view is used.
  c.CreateCameraView = [](IMachineSettingsLink& MachineSettings) -> std::unique_ptr<ICameraView> {
    return std::make_unique<TCameraViewHost>(MachineSettings.ProgramSettings());
  };
  c.CreateDROMonitorView = [](IMachineStateLink& MachineState) -> std::unique_ptr<IDROMonitorView> {
    // Implements the window's interface itself, so it needs no adapter.
    return std::make_unique<TDROMonitorView>(MachineState);
  };
  c.CreateRuntimeDataInfoView = [](IMachineProgramLink& MachineProgram) -> std::unique_ptr<IRuntimeDataInfoView> {
    return std::make_unique<TRuntimeDataInfoHost>(MachineProgram);
  };
  c.CreateVMSetupView = [](IMachineSettingsLink& MachineSettings,
                           TGLSceneFrame* Scene) -> std::unique_ptr<IVMSetupView> {
    return std::make_unique<TVMSetupViewHost>(MachineSettings, Scene);
  };
  c.CreateProjectLink = [](IMachineProgramLink& MachineProgram) -> std::unique_ptr<IDesktopProjectLink> {
    return std::make_unique<TProjectLinkOverManager>(MachineProgram);
  };
  c.ShowConnectDialog = [](IMachineConnectionLink& MachineConnection, bool FastMode, bool& NeedUpdateFirmware,
                           bool& SettingsChanged) {
    TConnectView view(MachineConnection.BoardConnectionHost());
    view.SetFastMode(FastMode);
    // Blocks in its own event loop until the dialog is closed. The fast mode must be set before it
    // and the results read after it, while the view still exists. The return value of exec is not
    // used; the outcome comes from JobState.
    view.exec();
    // Both flags are written whatever the outcome, so the caller's earlier values do not survive a
    // normal return.
    NeedUpdateFirmware = view.NeedUpdateFirmware();
    SettingsChanged = view.SettingsAreChanged();
    return view.JobState();
  };
  c.CreateBusyView = [](QWidget* Parent) -> std::unique_ptr<IBusyView> {
    // Parent must be the main window or a widget inside it, because ManagerOf throws for any
    // other.
    return std::make_unique<TCarouselBusyView>(ManagerOf(Parent), Parent);
  };
  c.CreateUpdateManager = []() -> std::unique_ptr<IUpdateManagerLink> {
    // Qt knows the program's folder only once the application object exists, so this factory must
    // not be called before that.
    return CreateUpdateManager(QCoreApplication::applicationDirPath());
  };
  c.ShowFirmwareManager = [](IMachineConnectionLink& MachineConnection) {
    TFirmwareManagerView view(MachineConnection.BoardConnectionHost());
    // Returns only when the dialog is closed, so whatever the caller does next already finds the
    // firmware manager finished.
    view.exec();
  };
  return c;
}
