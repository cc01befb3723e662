// A project manager on a machine folder of its own, with its events recorded and an editor that is a plain text, for
// the tests of the compile entries and the compile-runtime thread.
#pragma once

#include "TestCommon.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <memory>
#include <vector>

#include "PipelineTestSupport.h"
#include "vxKyronDataMonitor.h"
#include "vxNGCParameters.h"
#include "vxNGCTools.h"
#include "vxProjectManager.h"
#include "vxProjectManagerTypes.h"

// What the tests reach inside the project manager.
class TProjectManagerTestAccess {
 public:
  static TCompileInfoManager& CompileInfo(TProjectManager& P) { return *P.FCompileInfo; }
  static TCompileInfoManager& Backup(TProjectManager& P) { return *P.FCompileInfoBackup; }
  static bool CompileUpToStopPoint(TProjectManager& P) { return P.CompileUpToStopPoint(); }
  // The steps of the compile-runtime thread, called on the calling thread (the thread must not run).
  static bool Request(TProjectManager& P, TCompileMode Mode) {
    bool takenOver = false;
    return P.FillCompileRequest(Mode, QString(), tpmd_ModelTool, 0, TCNCAxesData(), takenOver);
  }
  static TCompileRuntimeState FirstStep(TProjectManager& P) { return P.CoreCompileFirstStep(); }
  static TCompileRuntimeState DynamicStep(TProjectManager& P) { return P.CoreCompileDynamicStep(); }
  static void Abort(TProjectManager& P) { P.AbortCoreCompile(); }
  // The thread's own data monitor takes the board's status block as at the start of a cycle; then the job end is
  // evaluated, or a whole cycle is run (the thread must not run).
  static bool TakeThreadStatus(TProjectManager& P) {
    if (!P.FThreadDataMonitor) P.FThreadDataMonitor = std::make_unique<TKyronDataMonitor>();
    return IsValidValueState(P.FThreadDataMonitor->UpdateBlockA(0));
  }
  static bool EvaluateJobEnd(TProjectManager& P) { return P.EvaluateJobEnd(); }
  static void Cycle(TProjectManager& P) {
    TakeThreadStatus(P);
    P.RunCompileRuntimeCycle();
  }
};

struct TRecordedMessage {
  int32_t Line = 0;
  int32_t Code = 0;
  int32_t FileLine = 0;
  QString FileName;
  QString Msg;
};

inline QByteArray ReadFileBytes(const QString& Name) {
  QFile f(Name);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class TProjectHarness {
 public:
  // With Start false the compile-runtime thread is left suspended.
  explicit TProjectHarness(bool Start = true) {
    PipelineTestApp();
    SetThreeAxisMachine(Manager.Settings);
    const QString root = FDir.path() + QStringLiteral("/machine/");
    QDir().mkpath(root + QStringLiteral("run"));
    QDir().mkpath(root + QStringLiteral("macros"));
    QDir().mkpath(root + QStringLiteral("media"));
    Manager.Path = root;
    Manager.RunPath = root + QStringLiteral("run/");
    Manager.MacrosPath = root + QStringLiteral("macros/");
    Manager.MediaPath = root + QStringLiteral("media/");
    Manager.Parameters = &Parameters;
    Manager.Tools = &Tools;
    Manager.Monitor = &FDisconnectedMonitor;  // the board tests hand in their own before Create
    Create(Start);
  }
  ~TProjectHarness() { Project.reset(); }

  // A new project manager on the same folders (the old one is destroyed first).
  void Create(bool Start = true) {
    Project.reset();
    Project = std::make_unique<TProjectManager>(Manager);
    Project->OnCompileBegin = [this](TProjectManager*, TCompileMode Mode) { Begins.push_back(Mode); };
    Project->OnCompileEnd = [this](TProjectManager*, TCompileMode Mode) { Ends.push_back(Mode); };
    Project->OnCompileClear = [this](TProjectManager*) { ++Clears; };
    Project->OnCompileMessage = [this](TProjectManager*, int32_t Line, int32_t Code, int32_t FileLine,
                                       const QString& FileName, const QString& Msg) {
      Messages.push_back({Line, Code, FileLine, FileName, Msg});
    };
    Project->OnGCodeGetSources = [this](TProjectManager*, QString& Code) { Code = Editor; };
    Project->OnGCodeSetSources = [this](TProjectManager*, const TTextPieces& Code) { Editor = Code.Joined(); };
    if (!Start) return;
    Project->CoreCompileRuntimeResume();
    // The thread's first cycle leaves crtsInit; tests start from there.
    PumpUntil([this] { return Project->CompileRuntimeState() != crtsInit; });
  }

  QString Machine() const { return Manager.Path; }
  QString Run(const char* Name) const { return Manager.RunPath + QLatin1String(Name); }
  QString WriteProgram(const QString& Name, const QByteArray& Bytes) {
    const QString file = FDir.path() + QLatin1Char('/') + Name;
    WriteBytes(file, Bytes);
    return file;
  }

  // Messages with a code (not 0), in order.
  std::vector<int32_t> Codes() const {
    std::vector<int32_t> codes;
    for (const TRecordedMessage& m : Messages)
      if (m.Code != 0) codes.push_back(m.Code);
    return codes;
  }
  bool HasText(const QString& Text) const {
    for (const TRecordedMessage& m : Messages)
      if (m.Msg.contains(Text)) return true;
    return false;
  }
  void ForgetEvents() {
    Messages.clear();
    Begins.clear();
    Ends.clear();
    Clears = 0;
  }

  TFakeCNCManager Manager;
  TScopedCNCManager Installed{Manager};
  TNGCParameters Parameters;
  TNGCTools Tools;
  QString Editor;
  std::vector<TRecordedMessage> Messages;
  std::vector<TCompileMode> Begins, Ends;
  int Clears = 0;
  std::unique_ptr<TProjectManager> Project;

 private:
  TKyronDataMonitor FDisconnectedMonitor;
  QTemporaryDir FDir;
};

// A program of straight moves of CountOfMoves lines after a header.
inline QByteArray ZigZagProgram(int CountOfMoves) {
  QByteArray text = "G21 G90 G17\nF3000\nG0 X0 Y0 Z1\n";
  for (int i = 0; i < CountOfMoves; ++i)
    text += QByteArray("G1 X") + QByteArray::number(i % 2 ? 50 : 0) + " Y" + QByteArray::number((i % 500) * 0.1) + "\n";
  text += "M30\n";
  return text;
}
