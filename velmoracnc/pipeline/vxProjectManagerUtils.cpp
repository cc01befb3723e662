/*
 * Helpers around a compilation: they pass parameters to the compiler library, name and write dump
 * files, and write timing, debug and result lines to the CNC log. Parameter setters turn a value
 * into text and send the library's answer through CheckCompilerResult, which stores it and aborts
 * on anything but 0. Log lines go through two small functions that drop the text when there is no
 * log manager. The switched variants read their command line option at each call, so a start and
 * its matching done look at the option separately.
 */
#include "vxProjectManagerUtils.h"

#include <cmath>
#include <exception>

#include <QByteArray>
#include <QFileInfo>
#include <QLoggingCategory>

#include "vxAxisLetters.h"
#include "vxCNCInterpolator.h"
#include "vxCNCLogManager.h"
#include "vxCNCManagerInstance.h"
#include "vxControllerSettings.h"
#include "vxEditUtils.h"
#include "vxExceptionUtils.h"
#include "vxFileUtils.h"
#include "vxModuleInfo.h"
#include "vxSysUtils.h"
#include "vxTimeUtils.h"
#include "vxToolPathManager.h"
#include "vxVelmoraCNCCompiler.h"

namespace {

Q_LOGGING_CATEGORY(lcProjectUtils, "velmoracnc.pipeline.projectutils")

constexpr int FloatParameterDecimals = 6;

// The log manager is looked up for each line and may be absent; the text is then dropped without
// an error.
void Info(const QString& Text) {
  if (TCNCLogManager* log = CNCManagerLog()) log->Add(Text, etInfo);
}

void InfoFmt(const QString& Format, const TFormatArgs& Args) {
  if (TCNCLogManager* log = CNCManagerLog()) log->Add(Format, Args, etInfo);
}

// The log switches are read at each line: the Develop Team Options page may toggle them while a compile runs.
void TimerStart(bool On, const QString& TimerName, const QString& Text) {
  if (!On) return;
  // The text is logged before the timer starts, so the time spent writing it is not measured. An
  // empty text starts the timer without a line.
  if (!Text.isEmpty()) Info(Text);
  StartTiming(TimerName);
}

// The format gets exactly one argument, the elapsed time, so it must hold a single placeholder
// such as %d. The timer name has to match the one passed to the start.
void TimerDone(bool On, const QString& TimerName, const QString& Format) {
  if (!On) return;
  InfoFmt(Format, {GetTimingElapsed(TimerName)});
}

}  // namespace

// The value is stored before the abort is raised, so a caller that catches the abort can still
// read from Code which result ended the sequence. A result of 0 lets the next parameter follow.
void CheckCompilerResult(int32_t& Code, int32_t Value) {
  Code = Value;
  if (Value != 0) RaiseAbort();
}

void SetCompilerBoolParameter(int32_t& Code, const QString& Key, bool Value) {
  CheckCompilerResult(Code, CompilerSetParameter(Key, cvt_Boolean, BoolToBitStr(Value)));
}

// Takes unsigned values only: a negative int passed in would wrap and arrive as a large number, -1
// as 4294967295.
void SetCompilerIntParameter(int32_t& Code, const QString& Key, uint32_t Value) {
  CheckCompilerResult(Code, CompilerSetParameter(Key, cvt_UInt32, QString::number(Value)));
}

// NaN and the infinities are tested first, so only finite values reach the conversion with
// FloatParameterDecimals.
void SetCompilerFloatParameter(int32_t& Code, const QString& Key, double Value) {
  // Values that are no number travel as the library reads them: "INF", "-INF", "NAN".
  const QString text = std::isnan(Value)   ? QStringLiteral("NAN")
                       : std::isinf(Value) ? (Value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF"))
                                           : FloatToStrTrim(Value, FloatParameterDecimals);
  CheckCompilerResult(Code, CompilerSetParameter(Key, cvt_Double, text));
}

// Builds the next name of a numbered series. "/run/part.nc" with Counter 7 gives
// "/run/part-0007.nc" and leaves Counter at 8. A blank name gives an empty string and does not use
// up a number.
QString NumberedFileName(const QString& FileName, uint32_t& Counter) {
  if (FileName.trimmed().isEmpty()) return QString();
  const qsizetype slash = FileName.lastIndexOf(QLatin1Char('/'));
  // Without a slash the index is -1, so the folder becomes empty and the name starts at 0, the
  // whole text.
  const QString folder = FileName.left(slash + 1);
  QString name = FileName.mid(slash + 1);
  QString extension;
  // The dot is searched only after the folder is split off, so a dot in a folder name is not taken
  // for an extension. Of several dots the last one counts: "a.b.nc" splits into "a.b" and ".nc".
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  if (dot >= 0) {
    extension = name.mid(dot);
    name.truncate(dot);
  }
  // Four digits are the minimum and not a limit: 10000 is written in full, and such names no
  // longer sort by number as text.
  const QString result = Format(QStringLiteral("%s%s-%.4d%s"), {folder, name, Counter, extension});
  ++Counter;
  return result;
}

// Writes the words as hexadecimal text, one per line, with a heading in front of each transfer
// block. The text is built completely in memory and then written in one step to a file name not
// yet taken in the folder.
bool DumpCanonData(const QString& Folder, std::span<const uint32_t> Words) {
  QString fileName;
  if (!GetUniqueFileName(Folder, QStringLiteral("data"), QStringLiteral("txt"), fileName, false)) return false;
  QByteArray text;
  // Reserves the final size in advance: a word takes 8 digits plus CR LF, 10 bytes, and a heading
  // with a six-digit number takes 24. The extra block covers a last one that is only partly
  // filled.
  text.reserve(static_cast<qsizetype>(Words.size() * 10 + (Words.size() / CanonTransferBlockWords + 1) * 24));
  char line[64];
  for (size_t i = 0; i < Words.size(); ++i) {
    // Block numbers start at 0, and the first word gets a heading too, because 0 is a multiple of
    // any block size.
    if (i % CanonTransferBlockWords == 0) {
      std::snprintf(line, sizeof(line), "==== block %.6zu ====\r\n", i / CanonTransferBlockWords);
      text.append(line);
    }
    std::snprintf(line, sizeof(line), "%08X\r\n", static_cast<unsigned>(Words[i]));
    text.append(line);
  }
  QString error;
  if (!WriteFileAtomic(fileName, text, &error)) {
    qCWarning(lcProjectUtils) << "DumpCanonData:" << error;
    return false;
  }
  return true;
}

void CompileTimingLogFmt(const QString& Format, const TFormatArgs& Args) {
  if (CmdLine().LogCompileTiming) InfoFmt(Format, Args);
}

void CompileTimingLog(const QString& Text) {
  if (CmdLine().LogCompileTiming) Info(Text);
}

void CompileTimingStart(const QString& TimerName, const QString& Text) {
  TimerStart(CmdLine().LogCompileTiming, TimerName, Text);
}

void CompileTimingDone(const QString& TimerName, const QString& Format) {
  TimerDone(CmdLine().LogCompileTiming, TimerName, Format);
}

// Debug lines have their own switch, independent of the timing lines, so either kind can be logged
// alone.
void CompileDebugLog(const QString& Text) {
  if (CmdLine().LogCompileDebug) Info(Text);
}

void CompileDebugStart(const QString& TimerName, const QString& Text) {
  TimerStart(CmdLine().LogCompileDebug, TimerName, Text);
}

void CompileDebugDone(const QString& TimerName, const QString& Format) {
  TimerDone(CmdLine().LogCompileDebug, TimerName, Format);
}

void ProgramLoadLogFmt(const QString& Format, const TFormatArgs& Args) {
  if (CmdLine().LogProgramLoad) InfoFmt(Format, Args);
}

void ProgramLoadLog(const QString& Text) {
  if (CmdLine().LogProgramLoad) Info(Text);
}

// Has no switch of its own, for lines that should appear whenever there is a log.
void LogInfoFmt(const QString& Format, const TFormatArgs& Args) { InfoFmt(Format, Args); }

// Writes nothing for error code 0. The codes that ReportInterpolatorError handles, -1 to -23, fit
// in 8 bits and pass the cast unchanged.
void LogInterpolatorErrorInfo(const TCNCInterpolator& Interpolator) {
  if (Interpolator.ErrorCode() == 0) return;
  InfoFmt(QStringLiteral(" \u00B7 internal error code = %d"), {static_cast<int8_t>(Interpolator.ErrorCode())});
  const TCNCErrorInfo& e = Interpolator.ErrorInfo();
  // The index starts at 0 but the fields are named from 1, so e[0] is logged as F01 and e[9] as
  // F10.
  for (int i = 0; i < 10; ++i) InfoFmt(QStringLiteral("   F%.2d = %d"), {i + 1, e[i]});
}

namespace {

// Each row of the format tables belongs to the axis with the same index, so the order X, Y, Z must
// match the data. The velocity is logged only for developers.
void LogTCPExtents(const QString& Title, const TCNCCartesianData& Min, const TCNCCartesianData& Max,
                   const TCNCCartesianData& Len, double MaxVelocity, bool Developer) {
  Info(Title);
  const char* const minFormats[3] = {"     min X       %12.3f mm", "     min Y       %12.3f mm",
                                     "     min Z       %12.3f mm"};
  const char* const maxFormats[3] = {"     max X       %12.3f mm", "     max Y       %12.3f mm",
                                     "     max Z       %12.3f mm"};
  const char* const lenFormats[3] = {"     length X    %12.3f mm", "     length Y    %12.3f mm",
                                     "     lenght Z    %12.3f mm"};
  for (int i = 0; i < 3; ++i) InfoFmt(QLatin1String(minFormats[i]), {Min[i]});
  for (int i = 0; i < 3; ++i) InfoFmt(QLatin1String(maxFormats[i]), {Max[i]});
  for (int i = 0; i < 3; ++i) InfoFmt(QLatin1String(lenFormats[i]), {Len[i]});
  if (Developer) InfoFmt(QStringLiteral("     max vel     %12.3f mm|deg/min"), {MaxVelocity});
}

void LogJointExtents(const QString& Title, const TCNCAxesData& Min, const TCNCAxesData& Max, const TCNCAxesData& Len) {
  Info(Title);
  const char* const minFormats[3] = {"     min X       %12.3f |  min A       %12.3f mm",
                                     "     min Y       %12.3f |  min B       %12.3f mm",
                                     "     min Z       %12.3f |  min C       %12.3f mm"};
  const char* const maxFormats[3] = {"     max X       %12.3f |  max A       %12.3f mm",
                                     "     max Y       %12.3f |  max B       %12.3f mm",
                                     "     max Z       %12.3f |  max C       %12.3f mm"};
  const char* const lenFormats[3] = {"     length X    %12.3f |  length A    %12.3f mm",
                                     "     length Y    %12.3f |  length B    %12.3f mm",
                                     "     lenght Z    %12.3f |  lenght C    %12.3f mm"};
  // Indexes 0 to 2 are the linear axes and 3 to 5 the rotary ones, paired on one line: i = 1
  // prints Min[1] for Y beside Min[4] for B.
  for (int i = 0; i < 3; ++i) InfoFmt(QLatin1String(minFormats[i]), {Min[i], Min[i + 3]});
  for (int i = 0; i < 3; ++i) InfoFmt(QLatin1String(maxFormats[i]), {Max[i], Max[i + 3]});
  for (int i = 0; i < 3; ++i) InfoFmt(QLatin1String(lenFormats[i]), {Len[i], Len[i + 3]});
}

}  // namespace

// Only reads from its two arguments and writes to the log. With the switch off it returns before
// the tool path info is fetched.
void LogMachiningInfo(const TToolPathManager& ToolPathManager, const TCNCInterpolator& Interpolator) {
  if (!CmdLine().LogMachiningInfo) return;
  const bool developer = CmdLine().Dt;
  // Fetched once, so the lines taken from it below describe the same result.
  const TCNCToolPathInfo info = Interpolator.Info();
  Info(QStringLiteral(" \u00B7 machining info:"));
  Info(QStringLiteral("   tool path"));
  InfoFmt(QStringLiteral("     in fast     %12.3f mm"), {info.PathDistanceFast});
  InfoFmt(QStringLiteral("     in feed     %12.3f mm"), {info.PathDistanceFeed});
  InfoFmt(QStringLiteral("     total path  %12.3f mm"), {info.PathDistanceTotal});
  // The table heading is left out as well when no tool was used.
  if (info.ToolInfosCount > 0) {
    InfoFmt(QStringLiteral("     used tools %13d"), {info.ToolInfosCount});
    Info(QStringLiteral("          |   fast |   feed |  total |"));
    for (const TCNCToolInfo& t : info.ToolInfos)
      InfoFmt(QStringLiteral("     T%-3d |%8.0f|%8.0f|%8.0f| mm"),
              {t.ID, t.PathDistanceFast, t.PathDistanceFeed, t.PathDistanceTotal});
  }
  LogTCPExtents(QStringLiteral("   tcp extents in fast:"), info.MinTCPPositionFast, info.MaxTCPPositionFast,
                info.LenTCPPositionFast, info.MaxTCPVelocityFast, developer);
  LogTCPExtents(QStringLiteral("   tcp extents in feed:"), info.MinTCPPositionFeed, info.MaxTCPPositionFeed,
                info.LenTCPPositionFeed, info.MaxTCPVelocityFeed, developer);
  LogJointExtents(QStringLiteral("   joints extents in fast:"), info.MinJointsPositionFast, info.MaxJointsPositionFast,
                  info.LenJointsPositionFast);
  LogJointExtents(QStringLiteral("   joints extents in feed:"), info.MinJointsPositionFeed, info.MaxJointsPositionFeed,
                  info.LenJointsPositionFeed);
  if (developer) {
    ICNCManager* manager = CNCManager();
    // Without a manager there are no settings, and the limits below are then logged as 0.0 beside
    // the measured values.
    const TControllerSettings* settings = manager ? manager->ControllerSettings() : nullptr;
    Info(QStringLiteral("   joints max accelerations/velocities:"));
    for (int i = 0; i < kPositionAxisCount; ++i) {
      const QString l = AxisLetterText(i);
      // The settings are looked up by a name built from the axis letter, for example
      // "XAcceleration", so renaming a setting breaks this without a compile error. The stored
      // acceleration is divided by 1000: 500000 is shown as 500.000.
      const double acc = settings ? settings->GetValueByName(l + QStringLiteral("Acceleration")) / 1000.0 : 0.0;
      const double vel = settings ? settings->GetValueByName(l + QStringLiteral("MaxVelocity")) : 0.0;
      const QString unit = i < 3 ? QStringLiteral("mm/s^2") : QStringLiteral("mm|deg/min");
      InfoFmt(QStringLiteral("     max acc ") + l + QStringLiteral("   %12.3f of %12.3f |  max vel ") + l +
                  QStringLiteral("   %12.3f of %12.3f ") + unit,
              {info.MaxJointsAcceleration[i], acc, info.MaxJointsVelocitiy[i], vel});
    }
  }
  InfoFmt(QStringLiteral("   work planned time    %s s"), {FormatElapsedMs(info.WorkPlannedTime, true)});
  if (developer) {
    InfoFmt(QStringLiteral(" \u00B7 tool path vertex count: %d "), {ToolPathManager.ToolPathVertexCount()});
    // A failed memory query costs only this last line; the rest of the report is already in the
    // log.
    try {
      const uint32_t bytes = GetProcessWorkingSetSize();
      // Shifting by 20 divides by 1048576 and drops the remainder, while the second figure keeps
      // its fraction: 1610612736 bytes appear as 1536 MB and 1.50 GB.
      InfoFmt(QStringLiteral(" \u00B7 used memory: %d MB (%.2f GB)"), {bytes >> 20, bytes / 1073741824.0});
    } catch (const Exception& e) {
      qCWarning(lcProjectUtils) << "LogMachiningInfo:" << e.what();
    }
  }
}
