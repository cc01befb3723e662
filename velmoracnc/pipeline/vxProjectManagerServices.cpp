// Small services of the compile steps: the compiled canonical words, the report of an interpolator failure, the
// hand-over of the tool path to the scene, the compiled file's date on the board, and the copies of a step's results
// that the main thread reads.
#include <QFileInfo>

#include <exception>

#include "vxCNCInterpolator.h"
#include "vxCompileMessageMarkup.h"
#include "vxFormatArgs.h"
#include "vxICNCManager.h"
#include "vxKyronDataMonitor.h"
#include "vxModuleInfo.h"
#include "vxNGCSystemParameters.h"
#include "vxProjectManager.h"
#include "vxProjectManagerPrivate.h"
#include "vxProjectManagerUtils.h"
#include "vxToolPathManager.h"
#include "vxVelmoraCNCCompiler.h"
#include "vxVelmoraCNCCompilerErrors.h"

namespace {

// Interpolator errors and the compile messages they become.
constexpr int32_t InterpolatorLineError = -17;  // its line is in F02
// This code sits in the gap between the two ranges that ReportInterpolatorError converts by
// arithmetic, so it needs its own branch. Its line comes from F03, because F02 carries the cause.
constexpr int32_t InterpolatorToolPathError = -11;
constexpr int32_t MotionControlModeCause = 8;  // low byte of F02 of -11
constexpr int32_t SpindleSpeedCause = 19;

}  // namespace

// Hands out a copy of the words, so the caller's vector does not depend on the compiler library's
// buffer. An empty vector stands for no buffer, a count of 0 and a caught exception alike.
std::vector<uint32_t> TProjectManager::GetCanonCmdBuffer() {
  try {
    uint64_t count = 0;
    const uint32_t* words = CompilerGetCanonCmdBuffer(count);
    if (words == nullptr || count == 0) return {};
    const std::span<const uint32_t> view(words, static_cast<size_t>(count));
    // The dump's answer is ignored: a file that could not be written does not cost the caller the
    // words.
    if (CmdLine().CreateCanonHexFile) DumpCanonData(FCNCManager.MachineRunPath(), view);
    return std::vector<uint32_t>(view.begin(), view.end());
  } catch (const std::exception&) {
    LogCaughtException(lcProjectManager, Q_FUNC_INFO);
    return {};
  }
}

// Turns the interpolator's error into one compile message. The answer is true only once
// DoCompileMessage has returned; an error code outside the known ranges, 0 included, or an
// exception on the way gives false.
bool TProjectManager::ReportInterpolatorError() {
  bool reported = false;
  try {
    const int32_t error = FInterpolator->ErrorCode();
    const TCNCErrorInfo& info = FInterpolator->ErrorInfo();
    int32_t line = 0;
    int32_t code = 0;
    if ((error >= -10 && error <= -1) || (error >= -23 && error <= -12)) {
      // Maps the code by its distance from 639: -1 becomes 640, -10 becomes 649, -12 becomes 651
      // and -23 becomes 662. The value 650 is left out, since -11 goes through the next branch.
      code = 639 - error;
      if (error == InterpolatorLineError) line = info.F02;
    } else if (error == InterpolatorToolPathError) {
      // Only the low byte names the cause, so higher bits must be masked off before the
      // comparison: an F02 of 0x0113 gives 0x13, which is 19, the spindle speed cause.
      const int32_t cause = info.F02 & 0xFF;
      code = cause == MotionControlModeCause ? cec_MotionControlMode
             : cause == SpindleSpeedCause    ? cec_SpindleSpeed
                                             : cec_ToolPathGeneration;
      line = info.F03;
    } else {
      return false;
    }
    QString text = GetCompilerErrorText(line, code);
    // The general tool path message does not name a cause, so the ten raw fields are appended to
    // it.
    if (code == cec_ToolPathGeneration) {
      text += CompileEmphasis(
          Format(QStringLiteral(": %d, %d, %d, %d, %d, %d, %d, %d, %d, %d"),
                 {info.F01, info.F02, info.F03, info.F04, info.F05, info.F06, info.F07, info.F08, info.F09, info.F10}));
    }
    DoCompileMessage(line, code, text);
    reported = true;
  } catch (const std::exception&) {
    LogCaughtException(lcProjectManager, Q_FUNC_INFO);
  }
  return reported;
}

void TProjectManager::LinkToolPathToScene(bool LogTiming) {
  const QString timer = QStringLiteral("SceneLink");
  if (LogTiming) CompileTimingStart(timer, QString());
  FToolPathManager->SceneLink();
  // The timer name must be the one given to the start. The lines also depend on the
  // LogCompileTiming switch, which both timing helpers test themselves.
  if (LogTiming) CompileTimingDone(timer, QStringLiteral(" · tool path scene link... Done in %d ms"));
}

void TProjectManager::UpdateCompiledFileInfo(const QString& FileName) {
  vxFileUtils::TFileInfo fileInfo;
  if (FileName.isEmpty()) {
    fileInfo.Init();
  } else {
    // The file is queried before FLock is taken, so the lock is held just for the assignment and
    // not during disk access.
    fileInfo = vxFileUtils::GetFileInfo(FileName);
  }
  {
    TCriticalSectionLocker lock(FLock);
    FFileInfo = fileInfo;
  }
  // Without a monitor there is no board to tell, and only FFileInfo changes. For an empty file
  // name the board gets the date and time of the freshly initialised record.
  if (TKyronDataMonitor* monitor = MachineDataMonitor()) {
    monitor->SetCompilingMode(FCompileInfo->Arguments().Mode);
    monitor->SetCompiledFileLastWriteDate(static_cast<int32_t>(fileInfo.GetDate()));
    monitor->SetCompiledFileLastWriteTime(static_cast<int32_t>(fileInfo.GetTime()));
  }
}

void TProjectManager::PublishStepResults() {
  // The library keeps these only until its next initialisation: the main thread reads the copies.
  TCompiledProgramTexts texts;
  try {
    QString text;
    // Message and media path numbers start at 1, and the first number the library refuses ends the
    // list.
    for (uint32_t i = 1; CompilerGetMessage(i, text); ++i) texts.Messages << text;
    for (uint32_t i = 1; CompilerGetMediaPath(i, text); ++i) texts.MediaPaths << text;
    double value = 0;
    if (CompilerGetGcodeParameter(nspOperatorValue, value) == 0) texts.Value = value;
    for (int32_t i = 0; i < TCompiledProgramTexts::ValuesParameters; ++i) {
      // Reset before each call so that a parameter the call does not fill is published as 0 and
      // not as its predecessor's value. The position in Values thus stays the offset from
      // nspOperatorValuesFirst.
      value = 0;
      CompilerGetGcodeParameter(static_cast<uint32_t>(nspOperatorValuesFirst + i), value);
      texts.Values.push_back(value);
    }
    texts.HasLastTargetPosition = CompilerGetLastTargetPosition(texts.LastTargetPosition) == 0;
  } catch (const std::exception&) {
    LogCaughtException(lcProjectManager, Q_FUNC_INFO);
  }
  // The info is fetched before the lock, which then covers only the two assignments. After an
  // exception above, the texts gathered up to that point are still published.
  const TCNCToolPathInfo info = FInterpolator->Info();
  std::lock_guard<std::mutex> lock(FPublishedLock);
  FPublishedTexts = std::move(texts);
  FPublishedInfo = info;
}
