// Test support of the machine manager: message boxes answered by script, the command line of a test, a user-data
// folder with a CNC manager on it, and a way into the manager's private state.
#pragma once

#include "ProjectManagerFakes.h"
#include "TestCommon.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <utility>
#include <vector>

#include "vxCNCManager.h"
#include "vxCNCManagerServices.h"
#include "vxDialogUtils.h"
#include "vxIGCodeEditor.h"
#include "vxModuleInfo.h"
#include "vxTargetKyronAccess.h"
#include "vxSysUtils.h"

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

// The manager's private state, for the few facts a test cannot bring about through the board.
class TCNCManagerTestAccess {
 public:
  static void SetSystemInfo(TCNCManager& m, const TCNCSystemInfo& Info) {
    TCriticalSectionLocker lock(m.FConnectionStateLock);
    m.FCNCSystemInfo = Info;
  }
  static void SetInCompiling(TCNCManager& m, bool Value) { m.FInCompiling = Value; }
  // Raises the board object's connection-state event as the board link does.
  static void RaiseConnectionState(TCNCManager& m, TConnectionState State) {
    TTargetKyronLock lock(*m.FTargetKyronAccess);
    // The handler the manager installed on the board object.
    m.ConnectionStateChangeEvent(&lock.Target(), State);
  }
};

namespace mmtest {

// The work-order manager: an active order whose program file is index 0; counts what it is told.
class FakeWorkOrders : public IWorkOrderManagerLink {
 public:
  int32_t Starts = 0;
  std::vector<TCNCProgramStopReason> StopReasons;
  void Open(const QString&) override {}
  QString ActiveOrderCode() override { return QStringLiteral("WO-1"); }
  int32_t ActiveOrderFileDataIndex() override { return 0; }
  void DoWorkOrderProgramExecutionStart() override { ++Starts; }
  void DoWorkOrderProgramExecutionStopReason(TCNCProgramStopReason Reason) override { StopReasons.push_back(Reason); }
  TWorkOrderManager* Manager() override { return nullptr; }
};

// Message boxes answered by script; records every box.
class ScriptedBoxes : public IMessageBoxHost {
 public:
  ScriptedBoxes() { SetMessageBoxHost(this); }
  ~ScriptedBoxes() override { SetMessageBoxHost(nullptr); }

  // Index of the button the next custom boxes choose; -1 closes them without a choice.
  std::atomic<int> Answer{0};

  int32_t ShowCustomMessage(const TCustomMessageRequest& request) override {
    std::lock_guard<std::mutex> lock(FLock);
    Custom.push_back(request);
    const int a = Answer.load();
    return a < 0 ? CustomMessageCancelled : CustomButtonBase + a;
  }
  void ShowErrorMessage(const TErrorMessageRequest& request) override {
    std::lock_guard<std::mutex> lock(FLock);
    Errors.push_back(request);
  }

  std::vector<TCustomMessageRequest> Custom;
  std::vector<TErrorMessageRequest> Errors;

 private:
  std::mutex FLock;
};

// The command line of one test; the previous one comes back afterwards.
class ScopedCommandLine {
 public:
  explicit ScopedCommandLine(const QStringList& Args) {
    SetCmdLineParams(Args);
    ParseCommandLine(false);
  }
  ~ScopedCommandLine() {
    ResetCmdLineParams();
    ParseCommandLine(false);
  }
};

// A temporary user-data folder and a CNC manager started on it.
class MachineEnv {
 public:
  MachineEnv() {
    Services.OpenGLAvailable = []() { return true; };
  }
  ~MachineEnv() { Stop(); }

  // Creates the manager with the command line "/user_data_path=<temp>" plus Args.
  void Create(const QStringList& Args = {}) {
    Stop();
    Line = std::make_unique<ScopedCommandLine>(QStringList{"/user_data_path=" + Dir.path()} + Args);
    Manager = std::make_unique<TCNCManager>(Services);
  }
  // Creates the manager and runs both start-up steps; the result of the first that did not go on.
  TCNCStartUpResult Start(const QStringList& Args = {}) {
    Create(Args);
    const TCNCStartUpResult paths = Manager->InitAndCheckPaths();
    return paths != csur_Ok ? paths : Manager->InitAndCheckModules();
  }
  void Stop() {
    Manager.reset();
    Line.reset();
  }

  QString UserData() const { return Dir.path() + "/VelmoraCNC-1/"; }
  QString MachineFolder(const QString& Name = "VelmoraCNC") const { return UserData() + "machines/" + Name + "/"; }

  QTemporaryDir Dir;
  ScriptedBoxes Boxes;
  TCNCManagerServices Services = DefaultCNCManagerServices();
  std::unique_ptr<ScopedCommandLine> Line;
  std::unique_ptr<TCNCManager> Manager;
};

// An editor holding a text; only its emptiness matters to the machine manager.
class TextEditor : public IGCodeEditor {
 public:
  QString Text;
  void CopyToClipboard() override {}
  void CutToClipboard() override {}
  void GotoXY(int32_t, int32_t, int32_t) override {}
  void MoveToLineAndCenter(int32_t, int32_t) override {}
  void PasteFromClipboard() override {}
  void Redo() override {}
  void SelectAll() override {}
  void SetFocus() override {}
  void Undo() override {}
  void UpdateSettings(bool, const TGCodeEditorSettings&) override {}
  int32_t GetActGCodeLine() const override { return 0; }
  bool GetCanCopyToClipboard() const override { return false; }
  bool GetCanCutToClipboard() const override { return false; }
  bool GetCanPasteFromClipboard() const override { return false; }
  bool GetCanRedo() const override { return false; }
  bool GetCanUndo() const override { return false; }
  int32_t GetCaretX() const override { return 1; }
  int32_t GetCaretY() const override { return 1; }
  bool GetEnabled() const override { return true; }
  TGCodeLinePoints GetGCodeLinePoints() const override { return {}; }
  bool GetIsEmpty() const override { return Text.isEmpty(); }
  bool GetModified() const override { return false; }
  int32_t GetSelLength() const override { return 0; }
  QString GetText() const override { return Text; }
  void SetActGCodeLine(int32_t) override {}
  void SetCaretX(int32_t) override {}
  void SetCaretY(int32_t) override {}
  void SetEnabled(bool) override {}
  void SetGCodeLinePoints(const TGCodeLinePoints&) override {}
  void SetModified(bool) override {}
  void SetSelLength(int32_t) override {}
  void SetText(const QString& Value) override {
    const bool changes = !Text.isEmpty() || !Value.isEmpty();
    Text = Value;
    if (changes && OnChange) OnChange(this);
  }
};

}  // namespace mmtest
