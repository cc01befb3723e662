// The first compile step: the compiler's input files and hashes, the backup compile info, the compiler's settings, the
// compilation, the transfer blocks and the offline interpolation. Also the parts the continuation shares with it: the
// input file, the settings table, the map of the compiler's results and the partial tool path after an error.
// Everything here runs on the compile-runtime thread.
#include <QFile>
#include <QFileInfo>

#include <exception>
#include <variant>

#include "vxCNCInterpolator.h"
#include "vxCNCSimulatorManager.h"
#include "vxCompileMessageMarkup.h"
#include "vxControllerSettings.h"
#include "vxGNUGetTextUtils.h"
#include "vxICNCManager.h"
#include "vxIGLSceneFrame.h"
#include "vxKyronDataMonitor.h"
#include "vxModuleInfo.h"
#include "vxNGCParameters.h"
#include "vxProgramSettings.h"
#include "vxProjectManager.h"
#include "vxProjectManagerPrivate.h"
#include "vxProjectManagerUtils.h"
#include "vxRegularFile.h"
#include "vxSFHash.h"
#include "vxToolPathManager.h"
#include "vxTransferManager.h"
#include "vxVelmoraCNCCompiler.h"
#include "vxVelmoraCNCCompilerErrors.h"
#include "vxVelmoraCNCUtils.h"

namespace {

// Internal results of a failed preparation.
constexpr int32_t PrepareSettingsRefused = -101;
// Both values share the variable "prepared" with the result of SetCompilerNamedParameters. The
// message chosen in CoreCompileFirstStep tells the three cases apart by value, so a result of that
// method equal to -100 or -101 would be reported with the wrong text.
constexpr int32_t PrepareAxisSettingsFailed = -100;

// Library failures of the compilation and the message each is reported with.
struct TLibraryFailure {
  // The value returned by the compilation call, matched exactly in ReportCompileResult.
  int32_t Result;
  // The message code handed to DoCompileMessage.
  int32_t Code;
};
// The codes cannot be computed from the results, because -7 has no entry: -6 gives 508 and -8
// gives 509. A result of -7 finds no match and is reported as cec_UnexpectedResult.
constexpr TLibraryFailure LibraryFailures[] = {
    {-1, 503}, {-2, 504}, {-3, 505},  {-4, 506},  {-5, 507},  {-6, 508},
    {-8, 509}, {-9, 510}, {-10, 511}, {-11, 512}, {-12, 513}, {-13, 514},
};

// Kinematics models that may use the board's RTCP feature.
bool IsRTCPModel(int32_t Model) {
  // The range limits are inclusive: 33 is accepted, 34 is not.
  return Model == 10 || Model == 11 || Model == 20 || Model == 21 || (Model >= 30 && Model <= 33) ||
         (Model >= 40 && Model <= 43) || (Model >= 50 && Model <= 53);
}
// The RTCP feature bit of the board's first feature word.
constexpr uint32_t FeatureRTCPBit = 1u << 12;
// The transfer block size of the board link: the compiler puts a command that needs runtime data at a block's start.
constexpr uint32_t CanonBlockSize = CanonTransferBlockWords;

// Writes the bytes as the compiler's input file; raises on failure.
void WriteInputFile(const QString& FileName, const QByteArray& Bytes) {
  QString error;
  if (!WriteFileAtomic(FileName, Bytes, &error)) RaiseAbortMessage(error);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------------
// The compiler's settings

std::vector<TProjectManager::TCompilerSetting> TProjectManager::CompilerSettings() {
  // The values come from the compile info, the set this compilation was started with. The macro
  // path and the files looked up in it are the exception: they are read from the manager and the
  // disk at the moment of the call.
  const TProgramSettings& p = FCompileInfo->ProgramSettings();
  const TControllerSettings& c = FCompileInfo->ControllerSettings();
  const QString macros = FCNCManager.MachineMacrosPath();
  auto setting = [&c](const char* Name) { return c.GetValueByName(QLatin1String(Name)); };
  // The name is appended without a separator, so the macro path has to end with one. An empty path
  // answers false at once, otherwise the bare name would be looked up in the working directory. A
  // directory of that name does not count either.
  auto macroExists = [&macros](const char* Name) {
    return !macros.isEmpty() && QFileInfo(macros + QLatin1String(Name)).isFile();
  };
  // Type 1 switches on both the tool change and the user's subprogram, type 2 only the tool
  // change, and other values neither.
  const int32_t toolChange = setting("ToolChangeType");
  const TCompileArguments& a = FCompileInfo->Arguments();
  // The C++ type of each value is part of the table, since ApplyCompilerSettings picks the setter
  // by it: bool, uint32_t, or else floating point. Hence the casts and the "u" suffixes. Changing
  // a type here sends the same key through another setter.
  return {
      {"cutter_compensation:option", static_cast<uint32_t>(p.CutterCompensationOption)},
      {"arc_radius_tol", p.ArcRadiusTolerance},
      {"g43_persistent", p.G43Persistent},
      {"g92_persistent", p.G92Persistent},
      {"origin_offset_persistent", p.OriginOffsetPersistent},
      {"g52_independent", p.G52Independent},
      {"machine_type", static_cast<uint32_t>(setting("MachineType"))},
      {"infinite_loop_threshold", static_cast<uint32_t>(p.InfiniteLoopThreshold)},
      {"A_locking_indexer", setting("AMotionMode") == 1},
      {"B_locking_indexer", setting("BMotionMode") == 1},
      {"C_locking_indexer", setting("CMotionMode") == 1},
      {"enable_tool_change", toolChange == 1 || toolChange == 2},
      {"enable_user_tool_change_subprogram", toolChange == 1},
      {"enable_user_pallet_shuttle_subprogram", macroExists("pallet_shuttle.ngc")},
      {"enable_start_subprogram", macroExists("start.ngc")},
      {"enable_restart_subprogram", macroExists("restart.ngc")},
      {"enable_external_data_handling", false},
      {"forced_first_cmd_id", a.FirstCmdId},
      {"forced_last_cmd_id", NoLastCommandId},
      {"enable_user_m_codes_arguments", p.EnableUserMCodesArguments},
      {"enable_user_g_codes_arguments", true},
      {"enable_random_tool_changer", setting("EnableRandomToolChanger") == 1},
      {"restart:default_movement_mode", static_cast<uint32_t>(p.RestartDefaultMovementMode)},
      {"restart:first_movement_speed", p.RestartFirstMovementSpeed},
      {"restart:max_distance", p.RestartMaxDistance},
      {"restart:force_tool_measurement", p.RestartForceToolMeasurement},
      {"cutter_compensation:gouging_threshold", static_cast<double>(p.CutterCompensationGougingThreshold)},
      {"IO:input_number", 128u},
      {"IO:output_number", 128u},
      {"IO:analog_input_number", 16u},
      {"IO:analog_output_number", 16u},
      {"feature:enable_rtcp", IsRTCPFeatureEnabled(setting("KinematicsModel"))},
      {"canon:block_size", CanonBlockSize},
      {"modal_macro_motion_type", static_cast<uint32_t>(p.ModalMacroMotionType)},
      {"enable_thc_commands", true},
      {"CNC.X.PostHomingPosition", FCompileInfo->HomingPositionX},
      {"CNC.Y.PostHomingPosition", FCompileInfo->HomingPositionY},
      {"CNC.Z.PostHomingPosition", FCompileInfo->HomingPositionZ},
      {"CNC.A.PostHomingPosition", FCompileInfo->HomingPositionA},
      {"CNC.B.PostHomingPosition", FCompileInfo->HomingPositionB},
      {"CNC.C.PostHomingPosition", FCompileInfo->HomingPositionC},
  };
}

// Works through the table in order. An exception from a setter leaves the remaining entries
// unapplied; CoreCompileFirstStep catches it and turns it into PrepareSettingsRefused.
void TProjectManager::ApplyCompilerSettings(const std::vector<TCompilerSetting>& Settings) {
  int32_t code = 0;
  for (const TCompilerSetting& s : Settings) {
    const QString key = QLatin1String(s.Key);
    std::visit(
        [&](auto Value) {
          using T = decltype(Value);
          // is_same_v compares exact types, so a bool is not taken for an integer although it
          // would convert to one. The last branch takes whatever is neither bool nor uint32_t.
          if constexpr (std::is_same_v<T, bool>)
            SetCompilerBoolParameter(code, key, Value);
          else if constexpr (std::is_same_v<T, uint32_t>)
            SetCompilerIntParameter(code, key, Value);
          else
            SetCompilerFloatParameter(code, key, Value);
        },
        s.Value);
  }
}

// The model is asked first, so the board is not read for machines that cannot use the feature.
// With no board connected the model alone decides, which lets a program for such a machine be
// compiled offline.
bool TProjectManager::IsRTCPFeatureEnabled(int32_t KinematicsModel) {
  if (!IsRTCPModel(KinematicsModel)) return false;
  if (!BoardConnected()) return true;
  // Block B is not refreshed by the cycle: it is taken here, from the thread's own monitor.
  TKyronDataMonitor* monitor = ThreadDataMonitor();
  // With a board connected, a missing monitor or an invalid read counts as "feature absent": the
  // compiler is not told of a feature that the board has not confirmed.
  if (!monitor || !IsValidValueState(monitor->UpdateBlockB(0))) return false;
  // The word is made unsigned before masking. Bit 12 is 0x1000, so a word of 0x1000 enables the
  // feature and 0x0FFF does not.
  return (static_cast<uint32_t>(monitor->FeatureInfo1()) & FeatureRTCPBit) != 0;
}

// Runs after ApplyCompilerSettings and before SetCompilerNamedParameters. The result is returned
// unchecked; the caller passes it to CheckCompilerResult. The axis mask is cut to its low 16 bits
// for the call.
int32_t TProjectManager::InitCompiler() {
  const QString canonTrace = NumberedFileName(FGCodeCanonFileName, FGCodeCanonFileNameFRC);
  return CompilerInit(FGCodeParametersGCCFileName, FGCodeToolsGCCFileName, FCNCManager.MachineMacrosPath(), canonTrace,
                      FGCodeErrorFileName, static_cast<uint16_t>(FCNCManager.GetAxesEnabledMask(AllAxesMask)));
}

// ---------------------------------------------------------------------------------------------------------------------
// Results

void TProjectManager::DoCompilerErrorMessage(const TCompilerErrorInfoEvo& Error) {
  // The compiler reads the program from its work copy in the run folder: an error there (or one the compiler names
  // no file for) lies in the operator's own program. The message names no file then ("in line 8 - ..."), and its
  // data carry the program's file and the line in it, so that the line is found in the editor and in the file the
  // operator loaded.
  if (Error.FileName.isEmpty() || QFileInfo(Error.FileName) == QFileInfo(FGCodeInputFileName)) {
    // Without a program file, for example for text that has not been saved, there is nothing for
    // the file line to refer to, so it is passed as 0.
    const QString& program = FCompileInfo->FileName;
    DoCompileMessage(Error.Line, Error.Code, program.isEmpty() ? 0 : Error.Line, program,
                     GetCompilerErrorText(Error.Line, Error.Code));
    return;
  }
  DoCompileMessage(Error.Line, Error.Code, Error.FileLine, Error.FileName,
                   GetCompilerErrorText(Error.Line, Error.Code, Error.FileLine, Error.FileName));
}

// Turns a result of the compiler into one message, or none when it is cr_Done. FirstStep matters
// only for cr_WaitingData: the first step reports it as a message, a later step passes over it
// silently.
void TProjectManager::ReportCompileResult(int32_t Result, bool FirstStep) {
  switch (Result) {
    case cr_Done: return;
    case cr_Error: {
      TCompilerErrorInfoEvo error;
      // A nonzero Update means that the compiler had details of the error to give. Otherwise only
      // the general message can be shown.
      if (error.Update() != 0) {
        DoCompilerErrorMessage(error);
      } else {
        DoCompileMessage(cec_DuringCompilation);
      }
      return;
    }
    case cr_Aborted: DoCompileMessage(cec_TerminatedByUser); return;
    case cr_WaitingData:
      if (FirstStep) DoCompileMessage(cec_WaitingExternalData);
      return;
    default:
      // Reached for results outside the cr_ cases above. The first match ends the method, so
      // cec_UnexpectedResult is sent only when the table has no entry.
      for (const TLibraryFailure& f : LibraryFailures) {
        if (f.Result == Result) {
          DoCompileMessage(f.Code);
          return;
        }
      }
      DoCompileMessage(cec_UnexpectedResult);
  }
}

// Reports at most one problem and returns true when it did, which makes the caller fail the
// compilation. Bounds come before dynamics, and fast moves before feed moves: a program that
// breaks both a fast bound and the speed limit gets only the fast bound message.
bool TProjectManager::ReportOutOfRange(const TCNCToolPathInfo& Info) {
  auto report = [this](int32_t Line, int32_t Code, const QString& Axis) {
    // The text for the code has a placeholder, which is filled with the axis name before the
    // message is sent.
    DoCompileMessage(Line, Code, FillPercentS(GetCompilerErrorText(Line, Code), Axis));
    return true;
  };
  if (Info.AxisOutOfBounds == aoob_Fast)
    return report(Info.FastOutOfBoundsAtLine, cec_FastOutOfBounds, Info.FastOutOfBoundsAtAxis);
  if (Info.AxisOutOfBounds == aoob_Feed)
    return report(Info.FeedOutOfBoundsAtLine, cec_FeedOutOfBounds, Info.FeedOutOfBoundsAtAxis);
  if (Info.AxisOutOfDynamics == aood_Speed)
    return report(Info.ReachedSpeedOutOfDynamicsAtLine, cec_SpeedThreshold, Info.ReachedSpeedOutOfDynamicsAtAxis);
  if (Info.AxisOutOfDynamics == aood_Acceleration)
    return report(Info.ReachedAccOutOfDynamicsAtLine, cec_AccelerationThreshold, Info.ReachedAccOutOfDynamicsAtAxis);
  return false;
}

// Has to run before GenerateToolPath, which both callers invoke right after it. The values are
// those of the compile info, so a colour changed in the live settings during a compilation does
// not reach this tool path.
void TProjectManager::CopyDisplaySettingsToInterpolator() {
  const TProgramSettings& p = FCompileInfo->ProgramSettings();
  TToolPathColoring& c = FInterpolator->Coloring();
  c.ToolPathPreviewResolution = p.ToolPathPreviewResolution;
  c.SetPointsForBlock = p.SetPointsForBlock;
  c.PointsForBlock = p.PointsForBlock;
  c.RFThreshold = p.RFThreshold;
  c.RFThresholdColorEqual = static_cast<TColor>(p.RFThresholdColorEqual);
  c.RFThresholdColorLower = static_cast<TColor>(p.RFThresholdColorLower);
  c.RFThresholdColorUpper = static_cast<TColor>(p.RFThresholdColorUpper);
  c.RVColorMode = p.RVColorMode;
  c.RVWavelengthMax = p.RVWavelengthMax;
  c.RVWavelengthMin = p.RVWavelengthMin;
  c.RVGradientColorMax = static_cast<TColor>(p.RVGradientColorMax);
  c.RVGradientColorMin = static_cast<TColor>(p.RVGradientColorMin);
  c.RZColorMode = p.RZColorMode;
  c.RZGradientColorMax = static_cast<TColor>(p.RZGradientColorMax);
  c.RZGradientColorMin = static_cast<TColor>(p.RZGradientColorMin);
  c.RZWavelengthMax = p.RZWavelengthMax;
  c.RZWavelengthMin = p.RZWavelengthMin;
}

// Returns a view, not a copy: assigning or resizing FCanonWords invalidates each span taken
// earlier. The size is passed on as a count of elements, so the cast relies on the stored elements
// being as wide as uint32_t.
std::span<const uint32_t> TProjectManager::CanonWords() const {
  return {reinterpret_cast<const uint32_t*>(FCanonWords.data()), FCanonWords.size()};
}

// ---------------------------------------------------------------------------------------------------------------------
// The compiler's input file

bool TProjectManager::SaveCompileInputFile() {
  // Whatever the mode, the program ends up in FGCodeInputFileName, the one file that is hashed and
  // compiled afterwards. Failures come back as false and not as an exception, and the caller then
  // clears the results.
  try {
    const TCompileArguments& a = FCompileInfo->Arguments();
    const QString timer = QStringLiteral("SaveTime");
    switch (a.Mode) {
      case cmmd_None: DoCompileMessage(cec_DuringCompilation); return false;
      case cmmd_MDI:
        DoCompileMessage(_("Saving MDI g-code file..."));
        CompileTimingStart(timer, QString());
        // In this mode Code holds the program text itself. The input file is in Windows-1252, so
        // the text is converted before it is written.
        WriteInputFile(FGCodeInputFileName, StringToWindows1252(a.Code));
        UpdateCompiledFileInfo(FGCodeInputFileName);
        CompileTimingDone(timer, QStringLiteral(" · MDI g-code file saving... Done in %d ms"));
        return true;
      case cmmd_Macro: {
        DoCompileMessage(_("Saving macro g-code file..."));
        CompileTimingStart(timer, QString());
        QFile macro;
        // In this mode Code is the path of a file, not text. Its bytes are passed on without
        // conversion, and unlike a program it has no editor text to fall back on, so a file that
        // cannot be opened ends the save.
        if (QString why; !OpenRegularFile(a.Code, macro, &why, kAnyFileSize))
          RaiseAbortMessage(QStringLiteral("%1 not read: %2").arg(a.Code, why));
        WriteInputFile(FGCodeInputFileName, macro.readAll());
        UpdateCompiledFileInfo(FGCodeInputFileName);
        CompileTimingDone(timer, QStringLiteral(" · macro g-code file saving... Done in %d ms"));
        return true;
      }
      default: {
        DoCompileMessage(_("Saving g-code file..."));
        CompileTimingStart(timer, QString());
        const QString program = FileName();
        // Either flag means that the editor's text may differ from the file on disk, so the text
        // is what gets compiled. The file info is then taken from the work copy, while an
        // unchanged program keeps the info of its own file.
        if (FModified || FModifiedAfterCompile) {
          FModifiedAfterCompile = false;
          WriteInputFile(FGCodeInputFileName, StringToWindows1252(DoGCodeGetSources()));
          UpdateCompiledFileInfo(FGCodeInputFileName);
        } else {
          // The program as it is on disk, byte for byte; the editor's text when the file cannot be read.
          // Copied a piece at a time: a large program is not held in memory once more.
          // A FIFO or a device put in the program's place since its load is not read (it would hold the compile).
          QFile file;
          // Stays false when the program has no name, cannot be opened or fails during the copy.
          // All three lead to the same fallback below, the editor's text.
          bool copied = false;
          if (!program.isEmpty() && OpenRegularFile(program, file, nullptr, kAnyFileSize)) {
            copied = WriteFileAtomic(FGCodeInputFileName, [&file](QIODevice& Out) {
              // One buffer of 1 MiB is reused for each piece. With full reads, a program of 2.5
              // MiB is written in three pieces of 1, 1 and 0.5 MiB, and the fourth read returns 0
              // and ends the loop.
              QByteArray piece(qsizetype{1} << 20, Qt::Uninitialized);
              for (qint64 n; (n = file.read(piece.data(), piece.size())) > 0;)
                if (Out.write(piece.constData(), n) != n) return false;
              // The loop ends both at the end of the file (0) and on a read error (-1). Only the
              // file's error state tells them apart; without this check a program cut short by a
              // read error would pass as complete.
              return file.error() == QFileDevice::NoError;
            });
          }
          if (!copied) WriteInputFile(FGCodeInputFileName, StringToWindows1252(DoGCodeGetSources()));
          UpdateCompiledFileInfo(program);
        }
        CompileTimingDone(timer, QStringLiteral(" · g-code file saving... Done in %d ms"));
        return true;
      }
    }
  } catch (const std::exception&) {
    LogCaughtException(lcProjectManager, Q_FUNC_INFO);
    return false;
  }
}

// ---------------------------------------------------------------------------------------------------------------------
// The first step

TCompileRuntimeState TProjectManager::CoreCompileFirstStep() {
  // Each way out of this step publishes its results first, because the caller gets only the state.
  // The one return without a PublishStepResults call is the one after CoreCompileDynamicStep,
  // which has already published.
  TCompileRuntimeState result = crtsError;
  try {
    TCompileInfoManager& info = *FCompileInfo;
    const TCompileMode mode = info.Arguments().Mode;
    if (TKyronDataMonitor* monitor = MachineDataMonitor()) {
      // The new name is shown at once, with a duration of 0 until the planned time is known at the
      // end of the step.
      monitor->SetProgramName(FileNameFormal());
      monitor->SetProgramDuration(0);
    }

    // Input files.
    if (!SaveCompileInputFile()) {
      ClearCompileResults(false);
      PublishStepResults();
      return crtsError;
    }
    // Only a resume has a stop position to go back to. For the other modes the stored one is
    // overwritten with NaN, so that a position from an earlier run is not taken for a valid one.
    // This happens before PrepareParametersAndTools, so that call already meets the final values.
    if (mode != cmmd_ProgramForResume && mode != cmmd_ProgramForResumeFromLine)
      for (int32_t i = 0; i < kNGCParameterAxes; ++i)
        info.NGCParameters().SetValue(nspStopTCPPositionX + i, std::numeric_limits<double>::quiet_NaN());
    if (!PrepareParametersAndTools()) {
      ClearCompileResults(false);
      PublishStepResults();
      return crtsError;
    }

    // Hashes of what the compiler reads; their CRC identifies the job on the board.
    CompileTimingStart(QStringLiteral("HashTime"), QString());
    // Hashing has to wait until the input, parameter and tool files are written, as it reads them
    // from disk. CalculateCRC comes last because it combines the three hashes. The result goes
    // into the backup info below and later to the transfer manager.
    TCompileHashes& hashes = info.Hashes();
    hashes.Init();
    GetFileHash(FGCodeInputFileName, hashes.NGC, 0);
    GetFileHash(FGCodeParametersGCCFileName, hashes.PAR, 0);
    GetFileHash(FGCodeToolsGCCFileName, hashes.TOL, 0);
    hashes.CalculateCRC();
    CompileTimingDone(QStringLiteral("HashTime"), QStringLiteral(" · files hashing... Done in %d ms"));

    // The backup compile info keeps what a resume of a program run needs.
    auto backup = [this, &info]() {
      // The copy in memory is updated even if saving it fails. A failed save is only logged and
      // the compilation goes on.
      FCompileInfoBackup->Assign(info);
      if (!FCompileInfoBackup->SaveToFile(FCompileInfoFileName))
        qCWarning(lcProjectManager) << "the compile info could not be saved to" << FCompileInfoFileName;
    };
    switch (mode) {
      case cmmd_MDI:
      case cmmd_Macro:
        // These modes leave nothing to resume, so both the copy in memory and the file are
        // removed. Otherwise the info of an earlier program would still be there to resume from.
        FCompileInfoBackup->Clear();
        TCompileInfoManager::DeleteFile(FCompileInfoFileName);
        info.RuntimeDataManager().Clear();
        FIsFirstCompileAfterResume = false;
        FIsFirstCompileAfterResumeFromLine = false;
        break;
      case cmmd_Program:
      case cmmd_ProgramFromLine:
        // The backup is taken before the runtime data are cleared, so it is made from the info as
        // it stood when the compilation began.
        backup();
        info.RuntimeDataManager().Clear();
        FIsFirstCompileAfterResume = false;
        FIsFirstCompileAfterResumeFromLine = false;
        break;
      // Unlike a fresh start, the two resume modes do not clear the runtime data: the values
      // gathered before the stop are still needed by this compilation.
      case cmmd_ProgramForResume:
        backup();
        FIsFirstCompileAfterResume = true;
        FIsFirstCompileAfterResumeFromLine = false;
        break;
      case cmmd_ProgramForResumeFromLine:
        backup();
        // A resume from a line sets both flags, so code that only asks whether this is a resume
        // needs to test just the first.
        FIsFirstCompileAfterResume = true;
        FIsFirstCompileAfterResumeFromLine = true;
        break;
      // The remaining modes, such as the analysis, leave the backup and its file alone, so an
      // interrupted program can still be resumed after them.
      default:
        FIsFirstCompileAfterResume = false;
        FIsFirstCompileAfterResumeFromLine = false;
        break;
    }

    DoCompileMessage(_("Compiling g-code file..."));
    CompileTimingStart(QStringLiteral("CompileTime"), QString());

    // Settings, initialisation, named parameters, axes of the interpolator.
    int32_t prepared = 0;
    // The settings have their own handler so that a refused one gets its specific message. In the
    // outer handler it would end as a general exception and also clear the results.
    try {
      ApplyCompilerSettings(CompilerSettings());
    } catch (const std::exception&) {
      LogCaughtException(lcProjectManager, Q_FUNC_INFO, "settings");
      prepared = PrepareSettingsRefused;
    }
    if (prepared == 0) {
      bool initialised = true;
      try {
        int32_t code = 0;
        // Only EAbort is caught here and reported as a failed initialisation. Another exception
        // goes on to the outer handler.
        CheckCompilerResult(code, InitCompiler());
        SetUserMacroDirectory();
      } catch (const EAbort&) {
        initialised = false;
      }
      if (!initialised) {
        TCompilerErrorInfoEvo error;
        if (error.Update() != 0)
          DoCompilerErrorMessage(error);
        else
          DoCompileMessage(cec_CompilerInitialization);
        PublishStepResults();
        return crtsError;
      }
      // The named parameters need an initialised compiler, and the axes are set up only if the
      // parameters were accepted, so the first failure is the one reported.
      prepared = SetCompilerNamedParameters();
      if (prepared == 0 && !FInterpolator->InitAxisSettings(info)) prepared = PrepareAxisSettingsFailed;
    }
    if (prepared != 0) {
      // A nonzero result of SetCompilerNamedParameters matches neither constant and so gets the
      // initialisation message.
      DoCompileMessage(prepared == PrepareSettingsRefused      ? cec_CompilerSetParameters
                       : prepared == PrepareAxisSettingsFailed ? 610
                                                               : cec_CompilerInitialization);
      PublishStepResults();
      return crtsError;
    }

    // The compilation.
    const int32_t compiled =
        CompilerCompileFromFile(FGCodeInputFileName, info.ProgramSettings().BlockDelete, info.Arguments().Line);
    if (CmdLine().CreateGcodeHexFile)
      CompilerWriteCanonCmdBufferToFile(FGCodeOutputFileName);  // a dump only: its failure changes nothing
    // Each result except cr_Done ends the step, including cr_WaitingData, which is a failure this
    // early. Only cr_Error is followed by an attempt to draw the lines before the error.
    if (compiled != cr_Done) {
      ReportCompileResult(compiled, true);
      bool restartError = false;
      if (compiled == cr_Error) {
        TCompilerErrorInfoEvo error;
        // A restart from a line whose tool does not match the loaded one: the operator is shown where to go.
        constexpr int32_t RestartToolMismatch = 8;
        // The canon layer's own code is asked for only when the error came from that layer. It is
        // read before GeneratePartialToolPath, and the flag is kept until the results have been
        // published.
        restartError = error.Update() != 0 && error.Code == cec_CanonLayer &&
                       CompilerGetCanonLayerErrorCode() == RestartToolMismatch;
        GeneratePartialToolPath();
      }
      PublishStepResults();
      // Posted after the copies: the box shows the last target position of this compilation.
      if (restartError) FWindow->PostMessage(pmmsg_RestartError);
      return crtsError;
    }
    int32_t endLine = 0;
    CompilerGetEndLineNumber(endLine);
    FEndLineNumber = static_cast<uint32_t>(endLine);
    CompileTimingDone(QStringLiteral("CompileTime"), QStringLiteral(" · g-code file compiling... Done in %d ms"));
    DoCompileMessage(_("Compiled file parsing..."));

    // Transfer blocks; the interpolation runs on the transfer manager's copy of the words.
    if (!FTransferManager->CreateData(trmFull, 0)) RaiseAbortMessage(QStringLiteral("transfer data not created"));
    // The hashes are set on the transfer data just created, so this has to follow CreateData.
    FTransferManager->SetHashes(info.Hashes());
    FCanonWords = FTransferManager->DataFull();
    // The span refers to FCanonWords and is used down to the simulator data, so that member must
    // not be reassigned in between.
    const std::span<const uint32_t> words = CanonWords();
    const TCompileArguments& a = info.Arguments();

    if (!FInterpolator->EvaluateProgrammedStartResumePoints(words))
      RaiseAbortMessage(QStringLiteral("start and resume points not evaluated"));
    FStartResumePoints.Assign(FInterpolator->StartResumePoints());

    CompileTimingStart(QStringLiteral("InterpolatorTime"), QString());
    DoCompileMessage(_("Tool path excecution time calculating..."));
    // A failure is sorted in this order: stopped by the user, an error the interpolator can
    // explain, and anything else. Asking for the user's stop first keeps it from being shown as an
    // error. Only the last case raises, and so also clears the results in the outer handler.
    if (!FInterpolator->CalculateToolPathInfo(words, a.X, a.Y, a.Z, a.A, a.B, a.C,
                                              TCNCInterpolator::FeedOverrideFull)) {
      if (FInterpolator->AbortedByUser()) {
        DoCompileMessage(cec_TerminatedByUser);
        PublishStepResults();
        return crtsError;
      }
      if (ReportInterpolatorError()) {
        PublishStepResults();
        return crtsError;
      }
      RaiseAbortMessage(QStringLiteral("tool path information not calculated"));
    }
    if (!FInterpolator->UpdateInfoFields(TCNCToolPathInfoFields::FromByte(InfoFieldsAll)))
      RaiseAbortMessage(QStringLiteral("tool path information not updated"));
    CompileTimingDone(QStringLiteral("InterpolatorTime"),
                      QStringLiteral(" · tool path time calculation... Done in %d ms"));

    // This switch is read from the manager's current settings, not from the compile info. Without
    // settings the tool path is generated.
    const TProgramSettings* live = FCNCManager.ProgramSettings();
    if (!(live && live->DisableToolpathVisualizationDataGeneration)) {
      DoCompileMessage(_("Tool path generation..."));
      CompileTimingStart(QStringLiteral("InterpolatorTime"), QString());
      CopyDisplaySettingsToInterpolator();
      if (!FInterpolator->GenerateToolPath(words, a.X, a.Y, a.Z, a.A, a.B, a.C, TCNCInterpolator::FeedOverrideFull,
                                           a.ToolPathMode, *FToolPathManager)) {
        if (!FInterpolator->AbortedByUser()) RaiseAbortMessage(QStringLiteral("tool path not generated"));
        DoCompileMessage(cec_TerminatedByUser);
        PublishStepResults();
        return crtsError;
      }
      // Format fills in only the vertex count. The second part is added afterwards because its %d
      // is meant for CompileTimingDone, which puts in the elapsed time; in a single string Format
      // would meet a placeholder it has no value for.
      CompileTimingDone(
          QStringLiteral("InterpolatorTime"),
          Format(QStringLiteral(" · tool path generation of %d vertex..."), {FToolPathManager->ToolPathVertexCount()}) +
              QStringLiteral(" Done in %d ms"));
      LinkToolPathToScene(true);
    }

    CompileTimingStart(QStringLiteral("SimulatorManagerTime"), QString());
    if (!FInterpolator->UpdateInfoFields(TCNCToolPathInfoFields::FromByte(InfoFieldsSimulator)))
      RaiseAbortMessage(QStringLiteral("tool path information not updated"));
    TCNCSimulatorManager& simulator = FInterpolator->SimulatorManager();
    // The comparison relies on the order of the TCompileMode values: modes placed before
    // cmmd_Program get no simulator data. Keep that in mind when adding a mode.
    if (!simulator.DisabledByOption() && mode >= cmmd_Program) {
      // A planned time exactly at the limit still gets its data. The command line option lifts the
      // limit altogether.
      if (CmdLine().SimulatorUnlimitedTime || FInterpolator->Info().WorkPlannedTime <= SimulatorTimeLimitMs) {
        simulator.SetDisabledByCompilator(false);
        if (FInterpolator->GenerateSimulatorData(words, a.X, a.Y, a.Z, a.A, a.B, a.C,
                                                 TCNCInterpolator::FeedOverrideFull)) {
          CompileTimingDone(QStringLiteral("SimulatorManagerTime"),
                            QStringLiteral(" · simulator data generation... Done in %d ms"));
        } else if (FInterpolator->AbortedByUser()) {
          DoCompileMessage(cec_TerminatedByUser);
          PublishStepResults();
          return crtsError;
        } else {
          // Missing simulator data do not fail the compilation; the program can run without them.
          // Only a stop by the user ends the step here.
          CompileTimingLog(QStringLiteral(" · simulator data generation... Data not generated"));
        }
      } else {
        // The flag outlasts this compilation, so the branch above resets it for the next program
        // that is short enough.
        simulator.SetDisabledByCompilator(true);
        // The limit is in milliseconds and the division is a whole-number one: 36000000 would be
        // shown as 10h, and 5400000 as 1h.
        CompileTimingLog(QStringLiteral(" · simulator data generation... No data, work time > ") +
                         QString::number(SimulatorTimeLimitMs / 3600000) + QStringLiteral("h"));
      }
    }

    LogMachiningInfo(*FToolPathManager, *FInterpolator);
    // Set before the range check, so a program rejected for its bounds or dynamics still has its
    // information to show. Its tool path, if generated, is already linked to the scene as well.
    FHasInfo = true;

    const TCNCToolPathInfo toolPathInfo = FInterpolator->Info();
    if (ReportOutOfRange(toolPathInfo)) {
      PublishStepResults();
      return crtsError;
    }
    if (toolPathInfo.DynamicBlocks != 0) {
      // Needed only when some commands depend on runtime data. Waiting for data counts as a
      // success here: the step goes on, marks the program compiled and returns that state, while
      // other results are passed straight to the caller.
      result = CoreCompileDynamicStep();
      if (result != crtsWaitingForData && result != crtsFinished) return result;  // the step published its results
    } else {
      result = crtsFinished;
    }

    if (TKyronDataMonitor* monitor = MachineDataMonitor()) {
      monitor->SetProgramName(FileNameFormal());
      // The information is read again rather than taken from the copy above, so that changes made
      // by the dynamic step are included. The cast holds up to 2147483647 ms, about 24.8 days.
      monitor->SetProgramDuration(static_cast<int32_t>(FInterpolator->Info().WorkPlannedTime));
    }
    DoCompileMessage(mode == cmmd_ProgramForAnalysis ? _("g-code analyzed with success")
                                                     : _("g-code compiled with success"));
    // Both marks are set before publishing, so that the published results already show a compiled
    // program.
    SetCompiled(true);
    info.HasData = true;
    PublishStepResults();
    return result;
  } catch (const std::exception& e) {
    LogCaughtException(lcProjectManager, Q_FUNC_INFO);
    // The results are cleared before they are published, so nothing of the half-finished
    // compilation is shown. The message joins the general text with the exception's own text in
    // capitals.
    ClearCompileResults(false);
    LogInterpolatorErrorInfo(*FInterpolator);
    DoCompileMessage(0, 0,
                     GetCompilerErrorText(0, cec_CompilingExceptionWithText) +
                         CompileEmphasis(QString::fromUtf8(e.what()).toUpper()));
    PublishStepResults();
    return crtsError;
  }
}

// ---------------------------------------------------------------------------------------------------------------------
// The tool path of the lines before a compile error

bool TProjectManager::GeneratePartialToolPath() {
  try {
    // The words come straight from the compiler, since the failed compilation never reached the
    // transfer manager. They are copied to the member because CanonWords gives a view of it and
    // the local vector ends with this block.
    const std::vector<uint32_t> words = GetCanonCmdBuffer();
    FCanonWords.assign(words.begin(), words.end());
    const TCompileArguments& a = FCompileInfo->Arguments();
    // A stream with this many commands that need runtime data is not drawn.
    constexpr int32_t MaxDynamicBlocks = 10000;
    // The fields are updated only if the calculation succeeded. Failures in this method are logged
    // and not shown, since the operator has already been told of the compile error.
    if (!FInterpolator->CalculateToolPathInfo(CanonWords(), a.X, a.Y, a.Z, a.A, a.B, a.C,
                                              TCNCInterpolator::FeedOverrideFull) ||
        !FInterpolator->UpdateInfoFields(TCNCToolPathInfoFields::FromByte(InfoFieldsAll)))
      RaiseAbortWithReason(lcProjectManager, QStringLiteral("partial tool path: its information was not calculated"));
    // Checked after the calculation, which supplies the count. Exactly 10000 commands are still
    // drawn, 10001 are not.
    if (FInterpolator->Info().DynamicBlocks > MaxDynamicBlocks)
      RaiseAbortWithReason(lcProjectManager,
                           QStringLiteral("partial tool path: %1 commands need runtime data, at most %2 are drawn")
                               .arg(FInterpolator->Info().DynamicBlocks)
                               .arg(MaxDynamicBlocks));
    const TProgramSettings* live = FCNCManager.ProgramSettings();
    if (!(live && live->DisableToolpathVisualizationDataGeneration)) {
      CopyDisplaySettingsToInterpolator();
      if (!FInterpolator->GenerateToolPath(CanonWords(), a.X, a.Y, a.Z, a.A, a.B, a.C,
                                           TCNCInterpolator::FeedOverrideFull, a.ToolPathMode, *FToolPathManager))
        RaiseAbortWithReason(lcProjectManager, QStringLiteral("partial tool path: not generated"));
      LinkToolPathToScene(true);
    }
    // The drawn path stays, but its figures cover only part of the program, so they are reset on
    // success and failure alike and cannot pass for those of a whole program.
    FInterpolator->InfoInit();
    FInterpolator->ToolInfosInit();
    return true;
  } catch (const std::exception&) {
    LogCaughtException(lcProjectManager, Q_FUNC_INFO);
    // The scene belongs to the main thread, while this code runs on the compile thread. Clearing
    // the model removes the path of an earlier program, which would otherwise remain beside the
    // new error.
    if (FGLSceneFrame) SynchronizeOnMainThread([this]() { FGLSceneFrame->ClearModel(); });
    FInterpolator->InfoInit();
    FInterpolator->ToolInfosInit();
    return false;
  }
}
