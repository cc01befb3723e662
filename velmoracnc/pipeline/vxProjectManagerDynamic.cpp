// The continuation of a compilation with the runtime data answered so far, the recompilation up to the point at which
// an aborted job stopped, and the entry of a new answer. The compiler recompiles from the program's start each time,
// with every answer, up to the next command that needs one.
#include <exception>
#include <limits>

#include "vxCNCInterpolator.h"
#include "vxCNCManagerInstance.h"
#include "vxICNCManager.h"
#include "vxKyronDataMonitor.h"
#include "vxModuleInfo.h"
#include "vxProgramSettings.h"
#include "vxProjectManager.h"
#include "vxProjectManagerPrivate.h"
#include "vxProjectManagerUtils.h"
#include "vxToolPathManager.h"
#include "vxTransferManager.h"
#include "vxVelmoraCNCCompiler.h"
#include "vxVelmoraCNCCompilerErrors.h"

namespace {

// Internal result of a failed axis set-up of the interpolator.
constexpr int32_t AxisSettingsFailed = -100;

// Stage names of the compile debug log.
const QString StageInit = QStringLiteral("GCODE_COMPILATION_INIT");
const QString StageCompilation = QStringLiteral("GCODE_COMPILATION");
const QString StagePostCompilation = QStringLiteral("GCODE_POST_COMPILATION");
const QString StageToolPathInfo = QStringLiteral("CALCULATE_TOOL_PATH_INFO");
const QString StageSceneModel = QStringLiteral("SCENE_MODEL");
const QString StageToolPath = QStringLiteral("GENERATE_TOOL_PATH");
const QString StageCreateData = QStringLiteral("CHECK_CREATE_DATA");

// A failure that no result code names: reported with code -1.
constexpr int32_t UnnamedFailure = std::numeric_limits<int32_t>::min();

// Holds the runtime data's lock for a scope.
class TDataLock {
 public:
  explicit TDataLock(TCompileRuntimeDataManager& Data) : FData(Data) { FData.Lock(); }
  ~TDataLock() { FData.Unlock(); }
  TDataLock(const TDataLock&) = delete;
  TDataLock& operator=(const TDataLock&) = delete;

 private:
  TCompileRuntimeDataManager& FData;
};

}  // namespace

// ---------------------------------------------------------------------------------------------------------------------
// The continuation step

TCompileRuntimeState TProjectManager::CoreCompileDynamicStep() {
  TCompileInfoManager& info = *FCompileInfo;
  const TCompileArguments& a = info.Arguments();
  TCompileRuntimeDataManager& data = info.RuntimeDataManager();
  auto fail = [this](int32_t Code) {
    if (Code != 0) DoCompileMessage(Code);
    PublishStepResults();
    return crtsError;
  };

  // The compiler again with external data handling, then every answer so far.
  CompileDebugStart(StageInit, QString());
  bool noData = true;
  try {
    ApplyCompilerSettings({{"enable_external_data_handling", true},
                           {"forced_first_cmd_id", a.FirstCmdId},
                           {"forced_last_cmd_id", NoLastCommandId}});
    int32_t code = 0;
    CheckCompilerResult(code, InitCompiler());
    SetUserMacroDirectory();
    if (SetCompilerNamedParameters() != 0)
      RaiseAbortWithReason(lcProjectManager, QStringLiteral("dynamic compile: the named parameters were not set"));

    noData = data.GetCount() == 0;
    TDataLock lock(data);
    // A normal continuation runs only on a fresh answer; a resume hands the stopped job's answers at once.
    const bool resume = FIsFirstCompileAfterResume;
    FIsFirstCompileAfterResume = false;
    if (!noData) {
      for (int32_t i = 0; i < data.GetCount(); ++i) {
        if (!resume && data.GetState() != crstDataReady)
          RaiseAbortWithReason(
              lcProjectManager,
              QStringLiteral("dynamic compile: runtime data not ready (state %1)").arg(data.GetState()));
        const TCompileRuntimeData item = data.GetItem(i);
        if (CompilerAddRuntimeDataInfo(item.Id, item.CanonCode, item.Data) != 0)
          RaiseAbortWithReason(lcProjectManager,
                               QStringLiteral("dynamic compile: runtime data %1 refused by the compiler").arg(item.Id));
      }
      if (!resume) data.DataReadyEvaluated();
    }
  } catch (const std::exception&) {
    LogCaughtException(lcProjectManager, Q_FUNC_INFO, "init");
    return fail(515);
  }
  if (FIsFirstCompileAfterResumeFromLine && CompilerSetAutoremoveRuntimeData(1) != 0)
    return fail(cec_DuringCompilation);
  CompileDebugDone(StageInit, QStringLiteral("· G-Code compilation init   : %d ms"));

  CompileDebugStart(StageCompilation, QString());
  const int32_t compiled = CompilerCompileFromFile(FGCodeInputFileName, info.ProgramSettings().BlockDelete, a.Line);
  CompileDebugDone(StageCompilation, QStringLiteral("· G-Code compilation        : %d ms"));
  if (compiled != cr_Done && compiled != cr_WaitingData) {
    ReportCompileResult(compiled, false);
    if (compiled == cr_Error) GeneratePartialToolPath();
    return fail(0);
  }

  CompileDebugStart(StagePostCompilation, QString());
  if (FIsFirstCompileAfterResumeFromLine) {
    FIsFirstCompileAfterResumeFromLine = false;
    int32_t firstId = 0;
    if (CompilerGetFirstCommandId(firstId) != 0) return fail(0);
    data.PurgeAllAfterId(static_cast<uint32_t>(firstId));
  }
  const std::vector<uint32_t> words = GetCanonCmdBuffer();
  if (words.empty()) return fail(cec_DuringCompilation);
  FCanonWords.assign(words.begin(), words.end());
  int32_t requestId = 0, requestCanonCode = 0, requestLine = 0, requestBlock = 0;
  if (compiled == cr_WaitingData) {
    if (CompilerGetExternalDataRequestInfo(requestId, requestCanonCode, requestLine, requestBlock) != 0)
      return fail(cec_DuringCompilation);
    // The motion library takes a stream without a program end as a stream that goes on (one may arrive in pieces)
    // and its run would wait for the rest for ever: the words the interpolation runs on end at the request.
    FCanonWords.push_back(static_cast<int32_t>((static_cast<uint32_t>(requestLine) << 8) | CanonProgramEndCode));
    FCanonWords.push_back(requestId);
  }
  CompileDebugDone(StagePostCompilation, QStringLiteral("· G-Code post-compilation   : %d ms"));

  // The answers may have changed the path: its information and drawing are made again.
  if (!noData && !CmdLine().UseFastWay) {
    CompileDebugStart(StageToolPathInfo, QString());
    CompileTimingStart(QStringLiteral("InterpolatorTime"), QString());
    if (!FInterpolator->CalculateToolPathInfo(CanonWords(), a.X, a.Y, a.Z, a.A, a.B, a.C,
                                              TCNCInterpolator::FeedOverrideFull)) {
      if (FInterpolator->AbortedByUser()) return fail(cec_TerminatedByUser);
      return fail(ReportInterpolatorError() ? 0 : cec_DuringCompilation);
    }
    if (!FInterpolator->UpdateInfoFields(TCNCToolPathInfoFields::FromByte(InfoFieldsAll)))
      return fail(cec_DuringCompilation);
    CompileTimingDone(QStringLiteral("InterpolatorTime"),
                      QStringLiteral(" · tool path time calculation... Done in %d ms"));
    CompileDebugDone(StageToolPathInfo, QStringLiteral("· Calculate toolpath info   : %d ms"));

    CompileDebugStart(StageSceneModel, QString());
    FToolPathManager->Clear();
    CompileDebugDone(StageSceneModel, QStringLiteral("· Clear model info          : %d ms"));
    const TProgramSettings* live = FCNCManager.ProgramSettings();
    if (!(live && live->DisableToolpathVisualizationDataGeneration)) {
      CompileDebugStart(StageToolPath, QString());
      CopyDisplaySettingsToInterpolator();
      if (!FInterpolator->GenerateToolPath(CanonWords(), a.X, a.Y, a.Z, a.A, a.B, a.C,
                                           TCNCInterpolator::FeedOverrideFull, a.ToolPathMode, *FToolPathManager))
        return fail(FInterpolator->AbortedByUser() ? cec_TerminatedByUser : cec_DuringCompilation);
      CompileDebugDone(StageToolPath, QStringLiteral("· Generate toolpath info    : %d ms"));
      CompileDebugStart(StageSceneModel, QString());
      LinkToolPathToScene(false);
      CompileDebugDone(StageSceneModel, QStringLiteral("· Link new model info       : %d ms"));
    }
    LogMachiningInfo(*FToolPathManager, *FInterpolator);
    FHasInfo = true;
    if (ReportOutOfRange(FInterpolator->Info())) return fail(0);
  }

  CompileDebugStart(StageCreateData, QString());
  if (TKyronDataMonitor* monitor = MachineDataMonitor()) {
    monitor->SetProgramName(FileNameFormal());
    monitor->SetProgramDuration(static_cast<int32_t>(FInterpolator->Info().WorkPlannedTime));
  }
  TCompileRuntimeState result = crtsFinished;
  if (compiled == cr_WaitingData) {
    data.WaitingForData(static_cast<uint32_t>(requestId), static_cast<uint32_t>(requestCanonCode),
                        static_cast<uint32_t>(requestLine), static_cast<uint32_t>(requestBlock));
    // The board may run the blocks up to the one that holds the waiting command.
    if (!FTransferManager->CreateData(trmDynamic, requestBlock + 1)) return fail(cec_DuringCompilation);
    result = crtsWaitingForData;
  } else {
    if (!FTransferManager->CreateData(trmDynamicEnd, 0)) return fail(cec_DuringCompilation);
  }
  CompileDebugDone(StageCreateData, QStringLiteral("· Check & create data       : %d ms"));
  PublishStepResults();
  return result;
}

// ---------------------------------------------------------------------------------------------------------------------
// The recompilation up to the stop point of an aborted job

bool TProjectManager::CompileUpToStopPoint() {
  TCompileInfoManager& info = *FCompileInfo;
  const TCompileArguments& a = info.Arguments();
  int32_t result = 0;
  try {
    std::vector<TCompilerSetting> settings = CompilerSettings();
    for (TCompilerSetting& s : settings) {
      const QLatin1String key(s.Key);
      if (key == QLatin1String("enable_external_data_handling")) s.Value = true;
      if (key == QLatin1String("forced_first_cmd_id")) s.Value = a.FirstCmdId;
      if (key == QLatin1String("forced_last_cmd_id")) s.Value = a.LastCmdId;
      if (key == QLatin1String("restart:max_distance")) s.Value = std::numeric_limits<double>::infinity();
    }
    try {
      ApplyCompilerSettings(settings);
      CheckCompilerResult(result, InitCompiler());
      SetUserMacroDirectory();
      CheckCompilerResult(result, SetCompilerNamedParameters());
      if (!FInterpolator->InitAxisSettings(info)) CheckCompilerResult(result, AxisSettingsFailed);
    } catch (const EAbort&) {
      if (result == 0) result = UnnamedFailure;
    }

    if (result == 0) {
      TCompileRuntimeDataManager& data = info.RuntimeDataManager();
      {
        TDataLock lock(data);
        for (int32_t i = 0; i < data.GetCount(); ++i) {
          const TCompileRuntimeData item = data.GetItem(i);
          // A refused answer ends the recompile without a message.
          if (CompilerAddRuntimeDataInfo(item.Id, item.CanonCode, item.Data) != 0) return false;
        }
        data.DataReadyEvaluated();
      }
      result = CompilerCompileFromFile(FGCodeInputFileName, info.ProgramSettings().BlockDelete, a.Line);
    }
  } catch (const std::exception&) {
    LogCaughtException(lcProjectManager, Q_FUNC_INFO);
    if (result == 0) result = UnnamedFailure;
  }
  PublishStepResults();
  if (result == cr_Done || result == cr_WaitingData) return true;
  // -100 (axis settings) and the unnamed failures fall to the table's last row: code -1.
  ReportCompileResult(result, false);
  return false;
}

// ---------------------------------------------------------------------------------------------------------------------
// Answers

bool TProjectManager::AddCompileRuntimeData(const TCNCRuntimeData& Data, TCompileRuntimeDataOrigin Origin) {
  try {
    TCompileRuntimeDataManager& data = FCompileInfo->RuntimeDataManager();
    data.Lock();
    const bool waiting = data.GetState() == crstWaitingData;
    if (waiting) data.Add(Data);
    data.Unlock();
    if (!waiting) return false;
    if (ModeIsProgramRun(FCompileInfo->Arguments().Mode)) {
      FCompileInfoBackup->RuntimeDataManager().Assign(data);
      if (Origin == crdo_Operator || !CmdLine().UseFastWay)
        if (!FCompileInfoBackup->SaveToFile(FCompileInfoFileName))
          qCWarning(lcProjectManager) << "the compile info could not be saved to" << FCompileInfoFileName;
    }
    return true;
  } catch (const std::exception&) {
    LogCaughtException(lcProjectManager, Q_FUNC_INFO);
    return false;
  }
}
