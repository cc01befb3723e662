// The file-change watcher on real files in a temporary folder.
#include "ServicesTestSupport.h"

#include "vxFileNotification.h"
#include "vxTimeUtils.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

class FileWatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FWatcher.SetOnFileHasChanged([this](TFileNotification* sender, const QString& name) {
      std::lock_guard<std::mutex> guard(FLock);
      EXPECT_EQ(sender, &FWatcher);
      FNames << name;
      FContents << QString::fromUtf8(ReadAll(name));
      FThreads.push_back(std::this_thread::get_id());
    });
  }

  int Count() {
    std::lock_guard<std::mutex> guard(FLock);
    return static_cast<int>(FNames.size());
  }

  bool WaitForCount(int N) {
    return PumpUntil([&] { return Count() >= N; }, 15000);
  }

  // Sets the name and waits until the watcher thread waits on it.
  void Watch(const QString& Name) {
    const uint64_t cycles = FWatcher.WatchCycles();
    FWatcher.SetFileName(Name);
    ASSERT_TRUE(PumpUntil([&] { return FWatcher.WatchCycles() > cycles; }));
  }

  // Rewrites the file in place the way an editor without atomic saves does: truncate, write in two goes, close.
  static void Rewrite(const QString& Path, const QByteArray& First, const QByteArray& Second) {
    const int fd = ::open(QFile::encodeName(Path).constData(), O_WRONLY | O_TRUNC | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, First.constData(), First.size()), First.size());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(::write(fd, Second.constData(), Second.size()), Second.size());
    ::close(fd);
  }

  QTemporaryDir FDir;
  std::mutex FLock;
  QStringList FNames;
  QStringList FContents;
  std::vector<std::thread::id> FThreads;
  TFileNotification FWatcher;  // after what its handler uses: its thread stops before they go
};

}  // namespace

TEST_F(FileWatcherTest, OneEventPerRewriteOnceTheWriterIsDone) {
  const QString path = FDir.filePath("part.ngc");
  ASSERT_TRUE(WriteBytes(path, "G0 X0\n"));
  Watch("  " + path + "  ");
  EXPECT_EQ(FWatcher.FileName(), path);
  EXPECT_TRUE(FWatcher.IsWatching());

  Rewrite(path, "fir", "st");
  ASSERT_TRUE(WaitForCount(1));
  // Another file of the same folder raises nothing; the next rewrite raises its own event.
  ASSERT_TRUE(WriteBytes(FDir.filePath("other.ngc"), "G1 X1\n"));
  Rewrite(path, "sec", "ond");
  ASSERT_TRUE(WaitForCount(2));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::lock_guard<std::mutex> guard(FLock);
  EXPECT_EQ(FContents, QStringList({"first", "second"}));
  EXPECT_EQ(FNames, QStringList({path, path}));
  EXPECT_NE(FThreads[0], std::this_thread::get_id());
}

TEST_F(FileWatcherTest, NewNameSameThreadAndCreationAndLocks) {
  const QString a = FDir.filePath("a.ngc");
  const QString b = FDir.filePath("b.ngc");
  ASSERT_TRUE(WriteBytes(a, "a"));
  Watch(a);
  Rewrite(a, "a", "2");
  ASSERT_TRUE(WaitForCount(1));

  // The same name with blanks does nothing; a new name is taken up by the running thread. The watched file does
  // not exist yet: its creation raises the event.
  FWatcher.SetFileName(a + " ");
  EXPECT_EQ(FWatcher.FileName(), a);
  Watch(b);
  Rewrite(a, "ignored", "");
  Rewrite(b, "b", "1");
  ASSERT_TRUE(WaitForCount(2));

  // A locked file is reported once its lock is gone.
  const int lockFd = ::open(QFile::encodeName(b).constData(), O_RDONLY);
  ASSERT_GE(lockFd, 0);
  ASSERT_EQ(::flock(lockFd, LOCK_EX), 0);
  Rewrite(b, "lock", "ed");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(Count(), 2);
  ::flock(lockFd, LOCK_UN);
  ::close(lockFd);
  ASSERT_TRUE(WaitForCount(3));
  {
    std::lock_guard<std::mutex> guard(FLock);
    EXPECT_EQ(FContents, QStringList({"a2", "b1", "locked"}));
    EXPECT_EQ(FNames.last(), b);
    EXPECT_EQ(FThreads[0], FThreads[2]);
  }

  FWatcher.SetFileName(QString());
  EXPECT_FALSE(FWatcher.IsWatching());
  Rewrite(b, "after", "");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(Count(), 3);
}

TEST_F(FileWatcherTest, FileLockedPastTheTimeOutIsNotReported) {
  // The availability time-out runs on the program's clock, moved here by hand.
  static TManualClock clock(1000);  // outlives the watcher thread even when an assertion ends the test early
  TScopedClock scope(clock);
  const QString path = FDir.filePath("held.ngc");
  ASSERT_TRUE(WriteBytes(path, "x"));
  Watch(path);
  const int lockFd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
  ASSERT_GE(lockFd, 0);
  ASSERT_EQ(::flock(lockFd, LOCK_EX), 0);
  const uint64_t cycles = FWatcher.WatchCycles();
  Rewrite(path, "held", "");
  // Once 5000 ms have passed without the file becoming available the watcher gives up on this change and waits
  // for the next one.
  ASSERT_TRUE(PumpUntil([&] {
    clock.AdvanceMs(500);
    return FWatcher.WatchCycles() > cycles;
  }));
  ::flock(lockFd, LOCK_UN);
  ::close(lockFd);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(Count(), 0);
  Rewrite(path, "free", "");
  ASSERT_TRUE(WaitForCount(1));
  FWatcher.SetFileName(QString());  // the thread ends before the clock goes away
  std::lock_guard<std::mutex> guard(FLock);
  EXPECT_EQ(FContents, QStringList({"free"}));
}

TEST_F(FileWatcherTest, DeletedFileAndMissingFolderRaiseNothing) {
  const QString path = FDir.filePath("gone.ngc");
  ASSERT_TRUE(WriteBytes(path, "x"));
  Watch(path);
  ASSERT_TRUE(QFile::remove(path));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(Count(), 0);

  // A name whose folder does not exist only waits for the next name; destroying the watcher ends the thread.
  FWatcher.SetFileName(FDir.filePath("missing/part.ngc"));
  EXPECT_TRUE(FWatcher.IsWatching());
  TFileNotification idle;  // destroying an idle watcher needs no thread
  EXPECT_FALSE(idle.IsWatching());
}
