// The main window under test: a CNC manager on a temporary user-data folder (connected to the board emulator when a
// test asks), the picture repositories, message boxes answered by script, and hosted components that record what the
// window asks of them. The window's own 1 ms timer is stopped: tests run UpdateView themselves.
#pragma once

#include <type_traits>
#include <utility>

#include <gtest/gtest.h>

#include "AppUiTestSupport.h"
#include "EmulatorProcess.h"
#include "MachineTestSupport.h"
#include "vxCNCToolBarActions.h"
#include "vxConnectionManager.h"
#include "vxControllerSettings.h"
#include "vxDesktopKeyboard.h"
#include "vxDesktopView.h"
#include "vxFileActions.h"
#include "vxGCodeToolsActions.h"
#include "vxMachineActions.h"
#include "vxMachineToolBarActions.h"
#include "vxViewActions.h"
#include "vxHTMLStaticText.h"
#include "vxImageRepositories.h"
#include "vxKyronDataMonitor.h"
#include "vxProgramSettings.h"
#include "vxStatusBarFrame.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace apptest {

// The project as the window sees it, set by the test.
class FakeProject : public IDesktopProjectLink {
 public:
  QString File;
  bool IsModified = false;
  bool ChangedExternally = false;
  int ClearDataCalls = 0;
  QString FileName() override { return File; }
  QString FileNameFormal() override { return File.isEmpty() ? QStringLiteral("Unnamed") : File.section('/', -1); }
  bool Modified() override { return IsModified; }
  bool FileChangedExternally() override { return ChangedExternally; }
  void ClearFileChangedExternally() override { ChangedExternally = false; }
  std::vector<int32_t> StartResumePointLines() override { return {}; }
  int32_t CompileMode() override { return Mode; }
  void ClearData() override { ++ClearDataCalls; }
  void InvalidateCompilation() override {}
  bool HasInfo() override { return Info; }
  TCNCToolPathInfo ToolPathInfo() override { return PathInfo; }
  std::vector<TFeedRateInfo> FeedRates() override { return Rates; }
  int32_t Mode = 0;
  bool Info = false;
  TCNCToolPathInfo PathInfo;
  std::vector<TFeedRateInfo> Rates;
};

// The busy window: records what the window shows in it.
class FakeBusyView : public IBusyView {
 public:
  void SetTitle(const QString& Text) override { Title = Text; }
  void SetPhase(const QString& Text) override { Phase = Text; }
  void ShowBusy() override {
    Visible = true;
    ++Shows;
    if (OnShow) OnShow();
  }
  void HideBusy() override { Visible = false; }
  bool IsBusyVisible() override { return Visible; }
  QString Title, Phase;
  bool Visible = false;
  int Shows = 0;
  std::function<void()> OnShow;
};

// A hosted frame of the window that is only a widget (pages, scan controls, panels), recording what it is told.
template <class TFrame>
class FakeFrame : public TFrame {
 public:
  explicit FakeFrame(QWidget* Parent, const char* Name) : FWidget(new QWidget(Parent)) {
    FWidget->setObjectName(QLatin1String(Name));
  }
  QWidget* Widget() override { return FWidget; }

 private:
  QWidget* FWidget;
};

class FakeScanFrame : public FakeFrame<IScanControlsFrame> {
 public:
  using FakeFrame::FakeFrame;
  int32_t ScanPhase() override { return Phase; }
  uint8_t ScanMode() override { return Mode; }
  int32_t LaserBeamHeight() override { return BeamHeight; }
  int32_t Phase = 0;
  uint8_t Mode = 0;
  int32_t BeamHeight = 0;
};

class FakeReportFrame : public FakeFrame<IMachiningReportFrame> {
 public:
  using FakeFrame::FakeFrame;
  void UpdateObjects(bool HasData) override { Fills.push_back(HasData); }
  std::vector<bool> Fills;
};

class FakeUpdateManager : public IUpdateManagerLink {
 public:
  bool Found = false;
  bool HasUpdate() override { return Found; }
  void StartTimedCheck(int32_t) override {}
  bool IsEnabled = true;
  bool Enabled() override { return IsEnabled; }
  // The interactive checks asked for; OnCheck runs inside each (it may raise).
  int Checks = 0;
  std::function<void()> OnCheck;
  void CheckForUpdate(bool UseWizardDialog) override {
    if (!UseWizardDialog) return;
    ++Checks;
    if (OnCheck) OnCheck();
  }
};

// The jog panel: records the window's calls.
class FakeJogFrame : public IJogControllerFrame {
 public:
  explicit FakeJogFrame(QWidget* Parent) : FWidget(new QWidget(Parent)) {}
  QWidget* Widget() override { return FWidget; }
  void UpdateObjects(int32_t Mask, bool Enabled, int32_t) override {
    LastMask = Mask;
    LastEnabled = Enabled;
  }
  void EnableOverride(int32_t Value, bool Locked) override {
    OverrideEnabled = true;
    OverrideLocked = Locked;
  }
  void DisableOverride() override { OverrideEnabled = false; }
  void StopAllJog() override { ++Stops; }
  int32_t LastMask = -1;
  bool LastEnabled = false;
  bool OverrideEnabled = false;
  bool OverrideLocked = false;
  int Stops = 0;

 private:
  QWidget* FWidget;
};

// Message boxes answered by script, with a hook that runs while a box is "open".
class DesktopBoxes : public IMessageBoxHost {
 public:
  DesktopBoxes() { SetMessageBoxHost(this); }
  ~DesktopBoxes() override { SetMessageBoxHost(nullptr); }
  // Index of the button chosen; -1 closes the box without a choice.
  int Answer = 0;
  std::function<void(const TCustomMessageRequest&)> WhileOpen;
  std::vector<TCustomMessageRequest> Custom;
  int32_t ShowCustomMessage(const TCustomMessageRequest& Request) override {
    Custom.push_back(Request);
    if (WhileOpen) WhileOpen(Request);
    return Answer < 0 ? CustomMessageCancelled : CustomButtonBase + Answer;
  }
  // Titles of the error boxes shown (entry errors among them).
  QStringList Errors;
  void ShowErrorMessage(const TErrorMessageRequest& Request) override { Errors << Request.Title; }
  QStringList Titles() const {
    QStringList t;
    for (const auto& r : Custom) t << r.Title;
    return t;
  }
};

class DesktopFixture : public ::testing::Test {
 protected:
  void TearDown() override {
    View.reset();
    SetEscapeKeyHeldProbe({});
    Env.Stop();
    Emu.Stop();
  }

  // Starts the CNC manager with the command line; Connected also starts and connects the board emulator.
  void StartMachine(const QStringList& Args = {}, bool Connected = false, const QStringList& EmulatorArgs = {}) {
    // The CNC manager's own (the compile pipeline's project manager) when the test asks for it, else the shared fake.
    Env.Services.CreateProjectManager =
        RealProjectManager ? nullptr : mmtest::FakeProjectManagerFactory(ProjectManager);
    // The machine manager's own start-up boxes go to its recorder (which continues); the window's to ours.
    Boxes.reset();
    SetMessageBoxHost(&Env.Boxes);
    ASSERT_EQ(Env.Start(Args), csur_Ok);
    Boxes = std::make_unique<DesktopBoxes>();
    for (const char* name : {"XAxisType", "YAxisType", "ZAxisType"}) SetBoardSetting(name, 1);
    for (const char* name : {"AAxisType", "BAxisType", "CAxisType"}) SetBoardSetting(name, 0);
    if (!Connected) return;
    ASSERT_TRUE(EmulatorProcess::Available()) << EmulatorProcess::Missing();
    ASSERT_TRUE(Emu.Start(EmulatorArgs)) << Emu.Error().toStdString();
    M().ProgramSettings()->ResourceIP = Emu.ResourceIP();
    M().ProgramSettings()->EnableOverwriteCNCBoardSettingsAtConnection = true;
    ASSERT_TRUE(M().ConnectionManager()->Connect(false, false, true, false));
    ASSERT_EQ(M().ConnectionState(), cncs_Connected);
    UpdateMonitorBlocks();
  }

  // The window with the recording components; its timer stopped. Settings is run once the desktop file has been
  // read and before the window is shown.
  TDesktopView& CreateView(bool Show = true, const std::function<void(TProgramSettings&)>& Settings = {},
                           const std::function<void(TDesktopComponents&)>& Components = {}) {
    TDesktopComponents c = DefaultDesktopComponents();
    c.CreateProjectLink = [this](IMachineProgramLink&) -> std::unique_ptr<IDesktopProjectLink> {
      auto p = std::make_unique<FakeProject>();
      Project = p.get();
      return p;
    };
    c.CreateUpdateManager = [this]() -> std::unique_ptr<IUpdateManagerLink> {
      auto u = std::make_unique<FakeUpdateManager>();
      Update = u.get();
      return u;
    };
    c.CreateJogControllerFrame = [this](QWidget* Parent) { return Jog = new FakeJogFrame(Parent); };
    c.ShowConnectDialog = [this](IMachineConnectionLink& Connection, bool, bool&, bool&) {
      ++ConnectDialogs;
      return Connection.ConnectionManager()->Connect(false, false, true, false) ? jbstDone : jbstError;
    };
    if (Components) Components(c);
    View = std::make_unique<TDesktopView>(M(), c);
    View->UpdateTimer().stop();
    // The desktop file replaced the program settings: the board is the emulator again.
    if (Emu.TcpPort() != 0) {
      M().ProgramSettings()->ResourceIP = Emu.ResourceIP();
      M().ProgramSettings()->EnableOverwriteCNCBoardSettingsAtConnection = true;
    }
    if (Settings) Settings(*M().ProgramSettings());
    if (Show) {
      View->show();
      Settle();
    }
    // Boxes of the creation (a missing desktop file) are kept apart from those the test brings about.
    CreationBoxes = Boxes->Titles();
    Boxes->Custom.clear();
    return *View;
  }

  // Shows the window at its least size in the screen's top left corner and waits until it is active.
  bool ShowActiveAtMinimumSize() {
    View->setWindowState(Qt::WindowNoState);
    View->resize(TDesktopView::BoundedMinimumSize(View->screen()));
    View->move(0, 0);
    View->show();
    View->activateWindow();
    return QTest::qWaitForWindowActive(View.get());
  }

  TCNCManager& M() { return *Env.Manager; }
  TKyronDataMonitor& Monitor() { return *M().KyronDataMonitor(); }
  TStatusBarFrame& Bar() { return *View->StatusBarFrame(); }
  QString Field(int ID) { return Bar().Field(ID)->text(); }
  void SetBoardSetting(const char* Name, int32_t Value) {
    M().ControllerSettings()->SetValueByName(QString(Name), Value);
  }
  void UpdateMonitorBlocks() {
    for (TKyronDataMonitor::TBlock b : {TKyronDataMonitor::mbA, TKyronDataMonitor::mbB, TKyronDataMonitor::mbC})
      Monitor().SetEnabledBlock(b, true);
  }

  // ---- Emulator control ----
  QJsonObject Control(const QJsonObject& Request) { return Emu.Control(Request); }
  bool Ok(const QJsonObject& Request) { return Control(Request).value("ok").toBool(); }
  // Holds the board in a state given by its shown name ("MEASURE TOOL": the emulator's "measure_tool").
  bool BoardState(const char* Name) {
    const QString state = QString(Name).toLower().replace(' ', '_');
    return Ok({{"cmd", "state"}, {"state", state}, {"hold", true}});
  }
  // Block A word bits of the monitor (control index 1 + word).
  bool MonitorBits(int Word, uint32_t Mask, uint32_t Value) {
    return Ok({{"cmd", "monitor"},
               {"index", 1 + Word},
               {"mask", static_cast<qint64>(Mask)},
               {"value", static_cast<qint64>(Value)}});
  }
  // Refreshes the monitor cache until the board has been read twice since the last change, then runs UpdateView.
  void Sync() {
    Monitor().UpdateBlockA(2);
    Monitor().UpdateBlockB(2);
    Monitor().UpdateBlockC(2);
    View->UpdateView();
  }
  int CountWrites(const QString& Symbol) {
    int n = 0;
    for (const QJsonValue& r : Emu.Records("write"))
      if (r.toObject().value("symbol").toString() == Symbol) ++n;
    return n;
  }

  EmulatorProcess Emu;
  mmtest::MachineEnv Env;
  TImageRepositoriesScope Repositories;
  std::unique_ptr<DesktopBoxes> Boxes;
  std::unique_ptr<TDesktopView> View;
  FakeProject* Project = nullptr;
  // Set before StartMachine: the CNC manager runs the real project manager instead of the shared fake.
  bool RealProjectManager = false;
  // The CNC manager's project manager: records loads, saves as told.
  mmtest::FakeProjectManager* ProjectManager = nullptr;
  FakeUpdateManager* Update = nullptr;
  FakeJogFrame* Jog = nullptr;
  int ConnectDialogs = 0;
  QStringList CreationBoxes;
};

// A factory of the program's own components that also hands what it made to the test (Slot).
template <typename TMade, typename TMake>
auto Recording(TMake Make, TMade*& Slot) {
  return [Make = std::move(Make), &Slot](auto&&... Arguments) {
    auto made = Make(std::forward<decltype(Arguments)>(Arguments)...);
    if constexpr (std::is_pointer_v<decltype(made)>)
      Slot = static_cast<TMade*>(made);
    else
      Slot = static_cast<TMade*>(made.get());
    return made;
  };
}

}  // namespace apptest
