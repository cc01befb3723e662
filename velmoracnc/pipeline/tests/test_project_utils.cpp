// Numbered trace names, the canon dump, the log gates and the reports of the project manager's utilities.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "PipelineTestSupport.h"
#include "vxCNCInterpolator.h"
#include "vxExceptionUtils.h"
#include "vxProjectManagerUtils.h"
#include "vxToolPathManager.h"

// The counter is taken by reference and moves on with each name made: 7 gives "-0007" and leaves
// 8. The number goes before the extension, padded to four digits; a longer one such as 12345 is
// written whole, not cut.
TEST(ProjectUtils, NumberedFileNames) {
  uint32_t counter = 7;
  EXPECT_EQ(NumberedFileName(QStringLiteral("/m/run/board.can"), counter), QStringLiteral("/m/run/board-0007.can"));
  EXPECT_EQ(counter, 8u);
  counter = 12345;
  EXPECT_EQ(NumberedFileName(QStringLiteral("/m/run/board.can"), counter), QStringLiteral("/m/run/board-12345.can"));
  // Without an extension the number ends the name. It is 12346 because the call before advanced
  // the counter.
  EXPECT_EQ(NumberedFileName(QStringLiteral("trace"), counter), QStringLiteral("trace-12346"));
  // A blank name gives an empty result and must not use up a number.
  for (const char* blank : {"", "   "}) {
    counter = 3;
    EXPECT_TRUE(NumberedFileName(QString::fromLatin1(blank), counter).isEmpty());
    EXPECT_EQ(counter, 3u);
  }
}

TEST(ProjectUtils, CanonDumpOf200WordsInTransferBlocks) {
  QTemporaryDir dir;
  std::vector<uint32_t> words(200);
  // Each word repeats its index in its four bytes, so a dumped value tells where it came from:
  // word 94 prints as 5E5E5E5E, word 199 as C7C7C7C7.
  for (size_t i = 0; i < words.size(); ++i) words[i] = static_cast<uint32_t>(i * 0x01010101u);
  words[5] = static_cast<uint32_t>(-1);
  ASSERT_TRUE(DumpCanonData(dir.path(), words));
  QFile f(dir.filePath(QStringLiteral("data-000000.txt")));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray text = f.readAll();
  QList<QByteArray> lines = text.split('\n');
  ASSERT_EQ(lines.takeLast(), QByteArray());  // the file ends with CR LF
  // 200 words make blocks of 94, 94 and 12, each under one header line.
  ASSERT_EQ(lines.size(), 3 + 200);
  for (const QByteArray& l : lines) EXPECT_TRUE(l.endsWith('\r'));
  EXPECT_EQ(lines[0], "==== block 000000 ====\r");
  EXPECT_EQ(lines[1], "00000000\r");
  EXPECT_EQ(lines[6], "FFFFFFFF\r");
  EXPECT_EQ(lines[95], "==== block 000001 ====\r");
  EXPECT_EQ(lines[96], "5E5E5E5E\r");
  EXPECT_EQ(lines[190], "==== block 000002 ====\r");
  EXPECT_EQ(lines[202], "C7C7C7C7\r");
  // A second dump into the same folder takes the next file number; a missing folder makes the dump
  // fail.
  ASSERT_TRUE(DumpCanonData(dir.path(), words));
  EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("data-000001.txt"))));
  EXPECT_FALSE(DumpCanonData(dir.filePath(QStringLiteral("missing")), words));
}

TEST(ProjectUtils, CheckCompilerResultAbortsOnNonZero) {
  int32_t code = 0;
  EXPECT_NO_THROW(CheckCompilerResult(code, 0));
  // The code is stored before the throw, so whoever catches EAbort can still read -8 from it.
  EXPECT_THROW(CheckCompilerResult(code, -8), EAbort);
  EXPECT_EQ(code, -8);
}

TEST(ProjectUtils, LogGatesWriteOnlyUnderTheirSwitch) {
  TFakeCNCManager manager;
  TScopedCNCManager installed(manager);
  manager.SkipLog();
  {
    TScopedSwitches none({});
    CompileTimingLog(QStringLiteral("timing"));
    CompileDebugLog(QStringLiteral("debug"));
    ProgramLoadLog(QStringLiteral("load"));
    // LogInfoFmt depends on no switch, so it is the one call of these four that leaves a line.
    LogInfoFmt(QStringLiteral("always %d"), {1});
  }
  EXPECT_EQ(manager.TakeLogLines(), QStringList{QStringLiteral("always 1")});
  {
    // The debug switch stays off here, so the debug text must be missing from the result.
    TScopedSwitches on({QStringLiteral("/log_compile_timing"), QStringLiteral("/log_program_load")});
    CompileTimingLogFmt(QStringLiteral("t %d"), {2});
    // Start and Done are paired by the key "T1". The empty text given to the start adds no line,
    // which leaves three lines in all.
    CompileTimingStart(QStringLiteral("T1"), QString());
    CompileTimingDone(QStringLiteral("T1"), QStringLiteral(" \u00B7 init... Done in %d ms"));
    CompileDebugLog(QStringLiteral("debug"));
    ProgramLoadLogFmt(QStringLiteral("load %s"), {QStringLiteral("x")});
    ProgramLoadLog(QString());  // an empty text writes nothing
  }
  const QStringList lines = manager.TakeLogLines();
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[0], QStringLiteral("t 2"));
  // The elapsed time differs from run to run, so the check stops before the number.
  EXPECT_TRUE(lines[1].startsWith(QStringLiteral(" \u00B7 init... Done in "))) << lines[1].toStdString();
  EXPECT_EQ(lines[2], QStringLiteral("load x"));
}

TEST(ProjectUtils, InterpolatorErrorReportWithoutLibraryError) {
  TFakeCNCManager manager;
  TScopedCNCManager installed(manager);
  manager.SkipLog();
  TCNCInterpolator interpolator(&manager);
  LogInterpolatorErrorInfo(interpolator);  // no error: nothing
  EXPECT_TRUE(manager.TakeLogLines().isEmpty());
}

TEST(ProjectUtils, MachiningReportWithoutDeveloperSwitch) {
  TFakeCNCManager manager;
  TScopedCNCManager installed(manager);
  manager.SkipLog();
  TCNCInterpolator interpolator(&manager);
  TToolPathManager model;
  {
    TScopedSwitches none({});
    LogMachiningInfo(model, interpolator);
  }
  EXPECT_TRUE(manager.TakeLogLines().isEmpty());
  {
    TScopedSwitches on({QStringLiteral("/log_machining_info")});
    LogMachiningInfo(model, interpolator);
  }
  const QStringList lines = manager.TakeLogLines();
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_EQ(lines.first(), QStringLiteral(" \u00B7 machining info:"));
  EXPECT_EQ(lines[2], QStringLiteral("     in fast            0.000 mm"));
  // The tool and velocity sections stay out although the report's own switch is on.
  EXPECT_FALSE(lines.join(QLatin1Char('\n')).contains(QStringLiteral("used tools")));
  EXPECT_FALSE(lines.join(QLatin1Char('\n')).contains(QStringLiteral("max vel")));
  EXPECT_EQ(lines.last(), QStringLiteral("   work planned time    00:00:00.000 s"));
  // The sum is 46 lines, title and planned time included, so a line added to the report or lost
  // from it fails here even if the texts above still match.
  EXPECT_EQ(lines.size(), 1 + 1 + 3 + 2 * 10 + 2 * 10 + 1);
}
