/*
 * Checks tick counts, named timers, date conversions, atomic file replacement and file
 * information. The timing tests put a manual clock in place for their own scope and move it by
 * hand, so elapsed times are exact and nothing sleeps. The file tests work in temporary folders
 * and look at what is left on disk after a success and after a failure, including permissions,
 * links and stray files. Expected file dates come from Qt's view of the same file, not from fixed
 * values.
 */
#include "TestSupport.h"
#include "vxFileUtils.h"
#include "vxTimeUtils.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTimeZone>

#include <sys/stat.h>

// Differences are taken in unsigned 32-bit arithmetic, so a start tick from before the wrap still
// gives the right distance: 0x10 - 0xFFFFFFF0 is 0x20 modulo 2^32.
TEST(TimeUtils, TickDeltaAcrossTheWrap) {
  TManualClock clock(0x10);
  TScopedClock scope(clock);
  EXPECT_EQ(GetTickCount(), 0x10u);
  EXPECT_EQ(GetTickCountDelta(0xFFFFFFF0u), 0x20u);
  EXPECT_EQ(GetTickCountDelta(0x8u), 0x8u);
  // The timeout counts as elapsed as soon as the distance reaches it: 0x20 ms have passed, so 0x20
  // is over and 0x21 is not.
  EXPECT_TRUE(IsTickTimeoutElapsed(0xFFFFFFF0u, 0x20));
  EXPECT_FALSE(IsTickTimeoutElapsed(0xFFFFFFF0u, 0x21));
  // The 64-bit clock goes on past 2^32 ms while the 32-bit ticks wrap.
  clock.SetMs(0x100000005LL);
  EXPECT_EQ(GetTickCount64(), 0x100000005LL);
  // The low 32 bits of 0x100000005.
  EXPECT_EQ(GetTickCount(), 5u);
}

TEST(TimeUtils, NamedTimersFollowTheClock) {
  TManualClock clock(1000);
  TScopedClock scope(clock);
  // An unknown name gives 0 and not an error, the same answer as a timer started just now.
  EXPECT_EQ(GetTimingElapsed(QStringLiteral("never started")), 0u);
  StartTiming(QStringLiteral("job"));
  clock.AdvanceMs(1500);
  EXPECT_EQ(GetTimingElapsed(QStringLiteral("job")), 1500u);
  EXPECT_EQ(GetTimingElapsed(QStringLiteral("JOB")), 0u);  // names compared exactly
  StartTiming(QStringLiteral("job"));                      // restart
  clock.AdvanceNs(2500000);                                // 2.5 ms rounds to even
  EXPECT_EQ(GetTimingElapsed(QStringLiteral("job")), 2u);

  TTimingsList list;
  EXPECT_EQ(list.Add(QStringLiteral("a")), 0);
  EXPECT_EQ(list.Add(QStringLiteral("b")), 1);
  // Adding a name that is already in the list returns its existing index and makes no second
  // entry.
  EXPECT_EQ(list.Add(QStringLiteral("a")), 0);
  EXPECT_EQ(list.GetItem(QStringLiteral("c")), nullptr);
}

TEST(TimeUtils, ElapsedTextsAndCounter) {
  // 3723004 ms are 1 h (3600000), 2 min (120000), 3 s (3000) and 4 ms.
  EXPECT_EQ(FormatElapsedMs(3723004, true), QStringLiteral("01:02:03.004"));
  // Hours run on past 24 and may take three digits; there is no day part.
  EXPECT_EQ(FormatElapsedMs(360000000, false), QStringLiteral("100:00:00"));
  // The counter values are in nanoseconds. Halves go to the even neighbour, so 1.5 and 2.5 both
  // give 2.
  EXPECT_EQ(CounterDeltaMs(0, 1500000), 2);  // 1.5 ms -> 2 (half to even)
  EXPECT_EQ(CounterDeltaMs(0, 2500000), 2);  // 2.5 ms -> 2
  EXPECT_EQ(CounterDeltaMs(0, 2600000), 3);
}

TEST(TimeUtils, DateTimeNumbers) {
  // Day 0 of these numbers is 30 December 1899, so noon on the 31st is 1.5.
  const QDateTime noon(QDate(1899, 12, 31), QTime(12, 0), Qt::LocalTime);
  EXPECT_DOUBLE_EQ(QDateTimeToDateTime(noon), 1.5);
  EXPECT_EQ(DateTimeToQDateTime(1.5), noon);
  const QDateTime before(QDate(1899, 12, 29), QTime(6, 0), Qt::LocalTime);
  // Before day 0 the fraction still counts forward from midnight: -1.25 is day -1 plus 0.25 of a
  // day, 6:00 on the 29th. Adding the number up as plain arithmetic would give 18:00 on the 28th.
  EXPECT_DOUBLE_EQ(QDateTimeToDateTime(before), -1.25);
  EXPECT_EQ(DateTimeToQDateTime(-1.25), before);
  const QDateTime epoch = QDateTime::fromMSecsSinceEpoch(0, QTimeZone::utc());
  // File times count 100 ns steps from 1601, and this is the distance to the Unix epoch.
  EXPECT_EQ(QDateTimeToFileTime(epoch), 116444736000000000LL);
  EXPECT_EQ(FileTimeToQDateTime(116444736000000000LL), epoch);
  // A zero file time stands for no time and gives 0.0, not a date in 1601.
  EXPECT_EQ(vxFileUtils::FileTimeToLocalDateTime(0), 0.0);
}

TEST(AtomicWrite, ReplacesWholeFileOrNothing) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("settings.xml"));
  ASSERT_TRUE(WriteFileAtomic(path, QByteArray("first")));
  EXPECT_EQ(ReadAll(path), QByteArray("first"));
  ::chmod(QFile::encodeName(path).constData(), 0640);
  ASSERT_TRUE(WriteFileAtomic(path, QByteArray("second version")));
  EXPECT_EQ(ReadAll(path), QByteArray("second version"));
  // Read after the replacement: the 0640 set on the first file has to be found on the second one.
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // permissions of the replaced file are kept
  // A writer that fails half-way leaves the old file and no temporary file.
  QString error;
  // The writer callback reports failure after some bytes have gone out. Those bytes must not be
  // seen at the target path.
  const bool ok = WriteFileAtomic(
      path,
      [](QIODevice& dev) {
        dev.write("partial");
        return false;
      },
      &error);
  EXPECT_FALSE(ok);
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(ReadAll(path), QByteArray("second version"));
  // Hidden entries are counted as well, since a leftover temporary file could have a dotted name.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
  // A writer that raises counts as a failure too.
  EXPECT_FALSE(WriteFileAtomic(path, [](QIODevice&) -> bool { throw std::runtime_error("x"); }));
  EXPECT_EQ(ReadAll(path), QByteArray("second version"));
}

TEST(AtomicWrite, FailuresAndLinks) {
  QTemporaryDir dir;
  QString error;
  EXPECT_FALSE(WriteFileAtomic(dir.path(), QByteArray("x"), &error));  // a folder
  // A missing folder is not created; the write fails and fills in the error text.
  EXPECT_FALSE(WriteFileAtomic(dir.filePath(QStringLiteral("missing/file.txt")), QByteArray("x"), &error));
  EXPECT_FALSE(error.isEmpty());
  // The error argument may be left out, also when the call fails.
  EXPECT_FALSE(WriteFileAtomic(QString(), QByteArray("x")));

  const QString real = dir.filePath(QStringLiteral("real.txt"));
  const QString link = dir.filePath(QStringLiteral("link.txt"));
  ASSERT_TRUE(WriteBytes(real, "old"));
  ASSERT_TRUE(QFile::link(real, link));
  // Writing through a link replaces the file it points to. Renaming over the link itself would
  // turn it into a regular file and leave real.txt old.
  ASSERT_TRUE(WriteFileAtomic(link, QByteArray("new")));
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  EXPECT_EQ(ReadAll(real), QByteArray("new"));
}

TEST(FileUtils, FileInfoAndNames) {
  using namespace vxFileUtils;
  TFileInfo missing = GetFileInfo(QStringLiteral("/nonexistent/file.ngc"));
  EXPECT_FALSE(missing.Exist);
  EXPECT_EQ(missing.SizeLow, 0u);
  // The requested name is returned even when nothing is found there.
  EXPECT_EQ(missing.FileName, QStringLiteral("/nonexistent/file.ngc"));

  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("prog.ngc"));
  ASSERT_TRUE(WriteBytes(path, QByteArray(1234, 'G')));
  TFileInfo info = GetFileInfo(path);
  EXPECT_TRUE(info.Exist);
  EXPECT_EQ(info.Size(), 1234u);
  EXPECT_TRUE(info.Attributes & FILE_ATTRIBUTE_ARCHIVE);
  // The time stamps are expected in local time, as Qt reports them here.
  const QDateTime modified = QFileInfo(path).lastModified();
  EXPECT_EQ(info.DecodedTimeWrite.Year, modified.date().year());
  // The packed date has the year in its upper 16 bits, and the packed time has the hour in its top
  // 8 bits.
  EXPECT_EQ(info.GetDate() >> 16, static_cast<uint32_t>(modified.date().year()));
  EXPECT_EQ((info.GetTime() >> 24) & 0xFF, static_cast<uint32_t>(modified.time().hour()));

  struct Case {
    const char* name;
    bool valid;
  };
  // Wildcards are refused in the folder part as well as in the name, and a name of blanks counts
  // as empty.
  const Case cases[] = {{"prog.ngc", true}, {"/home/u/prog.ngc", true}, {"   ", false},
                        {"", false},        {"pr*g.ngc", false},        {"/a?b/prog.ngc", false},
                        {"a|b", false},     {"a:b.ngc", false},         {"/home/u/a\"b", false}};
  for (const Case& c : cases) EXPECT_EQ(IsValidFileName(QString::fromUtf8(c.name), true), c.valid) << c.name;
}
