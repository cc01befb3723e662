// The CNC log file: record layout, predefined events, sessions, and records from several threads.
#include "ServicesTestSupport.h"

#include "vxCNCLogManager.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>

namespace {

using namespace std::chrono;

// Local time is UTC in these tests, so that the stamps are the same on every machine.
class CNCLogTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("TZ", "UTC0", 1);
    tzset();
  }

  // A wall clock that hands out the given instants one after the other (the last one stays).
  static std::function<system_clock::time_point()> Instants(std::vector<system_clock::time_point> Times) {
    auto state = std::make_shared<std::pair<std::vector<system_clock::time_point>, size_t>>(std::move(Times), 0);
    return [state] {
      const size_t i = std::min(state->second, state->first.size() - 1);
      ++state->second;
      return state->first[i];
    };
  }

  static system_clock::time_point At(int64_t EpochMs) { return system_clock::time_point(milliseconds(EpochMs)); }

  TCNCLogOptions Options() const {
    TCNCLogOptions options;
    options.TickClock = [this] { return FTick.load(); };
    return options;
  }

  QTemporaryDir FDir;
  std::atomic<int64_t> FTick{1000};
};

// 2026-03-14 09:26:53.589 UTC and the midnight that starts 2026-03-15.
constexpr int64_t MorningMs = 1773480413589;
constexpr int64_t MidnightMs = 1773532800000;

}  // namespace

TEST_F(CNCLogTest, GoldenSession) {
  const QString file = FDir.filePath("velmoracnc1.log");
  TCNCLogOptions options = Options();
  options.Arguments = {"/machine=Mill", "/lmit"};
  options.Environment.HypervisorPresent = true;
  options.Environment.CPUVendorName = "GenuineIntel";
  options.Environment.HypervisorName = "KVMKVMKVM   ";
  options.WallClock =
      Instants({At(MorningMs), At(MorningMs + 1000), At(MorningMs + 2000), At(MorningMs + 3000), At(MorningMs + 4000),
                At(MorningMs + 5000), At(MorningMs + 6000), At(MorningMs + 7000), At(MorningMs + 8000),
                At(MorningMs + 9000), At(MidnightMs), At(MidnightMs + 1), At(MidnightMs + 1000), At(MidnightMs + 2000),
                At(MidnightMs + 3000), At(MidnightMs + 4000), At(MidnightMs + 5000)});
  {
    TCNCLogManager log(file, options);
    log.Add(clgi_ChangeConnectionState, {0, 2});
    log.Add(clgi_ChangeStateMachine, {5, 18});
    log.Add(clgi_CNCStart, {true});
    log.Add(clgi_CNCStop, {7});  // not a Boolean
    log.Add(clgi_CNCHoming, {7, false});
    log.Add(clgi_CatchedAlarmCurrent, {"12:00", 17, 1, 2, "Axis X limit"});
    log.Add(clgi_CompileMessageEvent, {3, 12, 0, "part.ngc", "Bad G code"});
    log.Add(clgi_CompileMessageEvent, {3, 12, 40, "sub.ngc", "Bad G code"});
    log.Add(clgi_ProjectFileLoadBegin, {"/data/part.ngc"});
    FTick += 250;
    log.Add(clgi_ProjectFileLoadEnd, {"/data/part.ngc", true});  // at exactly midnight
    log.Add("Tool %d length %12.6f", {4, 25.4}, etInfo);         // 1 ms past midnight
    log.AddError("Disk full");
    log.Add(clgi_ExecuteProgramAnalysisBegin);
    FTick += 40;
    log.Add(clgi_ExecuteProgramAnalysisEnd, {false});
    log.Add("two\r\nlines", etCustom2);
    // Nothing is written for these.
    log.Add(clgi_CNCJogCommand, {1});
    log.Add(clgi_ProgramSave);
    log.Add(QString());
    log.Add("%d", {"text"});
    log.Add(clgi_CatchedWarningCurrent, {"t", "x", 1, 2, "y"});
    log.Add(static_cast<TCNCLogItem>(40));
  }
  const QByteArray written = ReadAll(file);
  const QString goldenFile =
      QString::fromLocal8Bit(qgetenv("VX_SOURCE_DIR")) + "/velmoracnc/foundation/tests/services/data/golden_cnc.log";
  if (qEnvironmentVariableIsSet("VX_UPDATE_GOLDEN")) WriteBytes(goldenFile, written);
  const QByteArray golden = ReadAll(goldenFile);
  ASSERT_FALSE(golden.isEmpty());
  EXPECT_EQ(written, golden) << written.toStdString();
}

TEST_F(CNCLogTest, MillisecondsAndSessionsAppend) {
  const QString file = FDir.filePath("velmoracnc1.log");
  TCNCLogOptions options = Options();
  options.Arguments = {"/lmit"};  // one argument alone is not listed
  options.MillisecondsInTimestamps = true;
  options.WallClock = Instants({At(MidnightMs), At(MidnightMs + 7), At(MidnightMs + 8)});
  {
    TCNCLogManager log(file, options);
    log.Add("x");
  }
  {
    TCNCLogManager log(file, options);  // appended, no second byte-order mark
  }
  const QString text = QString::fromUtf8(ReadAll(file));
  EXPECT_TRUE(
      ReadAll(file).startsWith("\xEF\xBB\xBF"
                               "15-03-2026 00:00:00.000 [INFOS] Session START\r\n"));
  EXPECT_FALSE(text.contains("Command-line arguments"));
  EXPECT_TRUE(text.contains("15-03-2026 00:00:00.007  [INFOS] x\r\n"));
  EXPECT_EQ(text.count("Session START"), 2);
  EXPECT_EQ(text.count("Session STOP"), 2);
  EXPECT_EQ(ReadAll(file).count("\xEF\xBB\xBF"), 1);

  // Cleaning at start removes the earlier sessions.
  options.CleanAtStart = true;
  { TCNCLogManager log(file, options); }
  EXPECT_EQ(QString::fromUtf8(ReadAll(file)).count("Session START"), 1);
  EXPECT_TRUE(ReadAll(file).startsWith("\xEF\xBB\xBF"));
}

TEST_F(CNCLogTest, TextsWithNULsAreWrittenWithBlanks) {
  const QString file = FDir.filePath("velmoracnc1.log");
  TCNCLogOptions options = Options();
  // A hypervisor name padded with NULs, as the processor gives it, and a record text with one inside.
  options.Environment.HypervisorPresent = true;
  options.Environment.CPUVendorName = "GenuineIntel";
  options.Environment.HypervisorName = QString::fromLatin1("KVMKVMKVM\0\0\0", 12);
  {
    TCNCLogManager log(file, options);
    log.Add(QString::fromLatin1("board\0name", 10), etInfo);
  }
  const QByteArray written = ReadAll(file);
  EXPECT_FALSE(written.contains('\0'));
  EXPECT_TRUE(written.contains("  Hypervisor Name : KVMKVMKVM   \r\n"));
  EXPECT_TRUE(written.contains("[INFOS] board name\r\n"));
}

TEST_F(CNCLogTest, FourThreadsKeepEveryRecordWhole) {
  const QString file = FDir.filePath("velmoracnc1.log");
  constexpr int Threads = 4;
  constexpr int PerThread = 2000;
  {
    TCNCLogManager log(file, Options());
    std::vector<std::thread> workers;
    for (int t = 0; t < Threads; ++t) {
      workers.emplace_back([&log, t] {
        for (int i = 0; i < PerThread; ++i) {
          if (i % 2)
            log.Add(QStringLiteral("thread %1 record %2").arg(t).arg(i), etCustom1);
          else
            log.Add(clgi_CNCHoming, {t * PerThread + i, true});
        }
      });
    }
    for (std::thread& w : workers) w.join();
    log.Flush();
    const QByteArray midway = ReadAll(file);
    EXPECT_EQ(midway.count("\r\n"), 1 + 5 + 1 + 5 + 1 + Threads * PerThread);  // START block + records
  }
  const QStringList lines = QString::fromUtf8(ReadAll(file).mid(3)).split("\r\n", Qt::SkipEmptyParts);
  const QRegularExpression record(
      R"(^\d\d-\d\d-\d{4} \d\d:\d\d:\d\d  \[(STATE|USCMD)\] (thread (\d) record (\d+)|Command "cnc.homing", "axes.mask": (\d+) \[True\])$)");
  std::vector<int> last(Threads, -1);
  int matched = 0;
  for (const QString& line : lines) {
    const auto m = record.match(line);
    if (!m.hasMatch()) continue;
    ++matched;
    int t = 0;
    int i = 0;
    if (m.captured(3).isEmpty()) {
      const int n = m.captured(5).toInt();
      t = n / PerThread;
      i = n % PerThread;
    } else {
      t = m.captured(3).toInt();
      i = m.captured(4).toInt();
    }
    EXPECT_EQ(i, last[t] + 1) << "records of one thread keep their order";
    last[t] = i;
  }
  EXPECT_EQ(matched, Threads * PerThread);
  EXPECT_TRUE(lines.last().endsWith("[INFOS] Session STOP"));
}

TEST_F(CNCLogTest, UnwritableFileNeverReachesTheCaller) {
  const QString file = FDir.filePath("missing-folder/velmoracnc1.log");
  TCNCLogManager log(file, Options());
  // Neither adding nor waiting for the write fails or hangs while the file cannot be opened...
  EXPECT_NO_THROW(log.Add("lost"));
  EXPECT_NO_THROW(log.Flush());
  EXPECT_FALSE(QFileInfo::exists(file));
  // ...and the log takes up writing as soon as it can: the batch that could not go out is dropped, the next one lands.
  ASSERT_TRUE(QDir(FDir.path()).mkdir("missing-folder"));
  log.Add("found");
  log.Flush();
  const QByteArray written = ReadAll(file);
  EXPECT_TRUE(written.contains("] found\r\n")) << written.toStdString();
  EXPECT_FALSE(written.contains("lost"));
}

// A FIFO in the log's place would hold the writer, and every flush with it, until a reader came: it is refused, once,
// with the file's name.
TEST_F(CNCLogTest, AFileThatIsNoRegularFileIsRefusedWithItsName) {
  const QString file = FDir.filePath("velmoracnc1.log");
  TUnwrittenFifo fifo(file);
  ASSERT_TRUE(fifo.Made);
  TLogCapture capture;
  {
    TCNCLogManager log(file, Options());
    for (const char* text : {"one", "two"}) {
      log.Add(text);
      log.Flush();
    }
  }
  EXPECT_FALSE(fifo.ReleasedByWatchdog);
  EXPECT_EQ(capture.CountLinesWith(file + " not written: not a regular file but a FIFO"), 1) << capture.Dump();
  EXPECT_TRUE(IsFifo(file));
}

TEST(CNCLogNames, StateNames) {
  EXPECT_EQ(StateMachineLogName(13), "SAFETY JOG");
  EXPECT_EQ(StateMachineLogName(17), "RETRACT");
  EXPECT_EQ(StateMachineLogName(18), "");
  EXPECT_EQ(ConnectionStateLogName(3), "ERROR");
  EXPECT_EQ(ConnectionStateLogName(9), "UNKNOWN");
  EXPECT_EQ(EventTypeName(etCustom2), "USCMD");
}
