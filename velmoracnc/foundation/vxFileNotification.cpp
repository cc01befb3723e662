#include "vxFileNotification.h"

#include "vxExceptionUtils.h"
#include "vxFoundationLog.h"
#include "vxTimeUtils.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct TFileSnapshot {
  bool Exist = false;
  int64_t Size = 0;
  int64_t WriteTimeNs = 0;

  bool operator==(const TFileSnapshot&) const = default;
};

TFileSnapshot Snapshot(const QByteArray& Path) {
  TFileSnapshot s;
  struct stat st {};
  if (::stat(Path.constData(), &st) == 0) {
    s.Exist = true;
    s.Size = st.st_size;
    s.WriteTimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  }
  return s;
}

void Signal(int Fd) {
  if (Fd < 0) return;
  const uint64_t one = 1;
  while (::write(Fd, &one, sizeof one) < 0 && errno == EINTR) {}
}

void Reset(int Fd) {
  uint64_t value = 0;
  while (::read(Fd, &value, sizeof value) < 0 && errno == EINTR) {}
}

// Reads the pending notifications; tracks whether a writer of the watched name is still at work.
// Answers false when the descriptor failed.
bool DrainEvents(int Fd, const QByteArray& BaseName, bool& WriterBusy) {
  alignas(inotify_event) char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(Fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno == EAGAIN || errno == EWOULDBLOCK;
    }
    if (n == 0) return true;
    for (ssize_t pos = 0; pos < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + pos);
      pos += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (event->len == 0 || BaseName != QByteArray(event->name)) continue;
      // A file being written or just created is busy until its writer closes it.
      if (event->mask & (IN_MODIFY | IN_CREATE)) WriterBusy = true;
      if (event->mask & (IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM)) WriterBusy = false;
    }
  }
}

// The file exists, opens for reading and nobody holds a lock on it, and its writer has finished.
bool IsAvailable(const QByteArray& Path, bool WriterBusy) {
  if (WriterBusy) return false;
  const int fd = ::open(Path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  const bool unlocked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return unlocked;
}

// Quiet spell of the notifications before each availability test.
constexpr int QuietMs = 10;

// Milliseconds of the program's clock, which measures the availability time-out.
int64_t NowMs() { return Clock().NowMs(); }

}  // namespace

TFileNotification::TFileNotification() = default;

TFileNotification::~TFileNotification() {
  std::unique_lock<std::recursive_mutex> lock(FLock);
  StopThread(lock);
}

QString TFileNotification::FileName() const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return FFileName;
}

bool TFileNotification::IsWatching() const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return FThread != nullptr;
}

void TFileNotification::SetOnFileHasChanged(TFileHasChangedEvent Handler) {
  std::lock_guard<std::mutex> guard(FHandlerLock);
  FOnFileHasChanged = std::move(Handler);
}

void TFileNotification::SetFileName(const QString& FileName) {
  std::unique_lock<std::recursive_mutex> lock(FLock);
  const QString name = FileName.trimmed();
  if (name == FFileName) return;
  FFileName = name;
  if (!name.isEmpty()) {
    if (FThread) {
      Signal(FFileNameNeedUpdateEvent);
      return;
    }
    FKillEvent = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    FFileNameNeedUpdateEvent = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (FKillEvent < 0 || FFileNameNeedUpdateEvent < 0) {
      if (FKillEvent >= 0) ::close(FKillEvent);
      if (FFileNameNeedUpdateEvent >= 0) ::close(FFileNameNeedUpdateEvent);
      FKillEvent = FFileNameNeedUpdateEvent = -1;
      return;
    }
    const int kill = FKillEvent;
    const int update = FFileNameNeedUpdateEvent;
    FThread = std::make_unique<TThreadWrapper>(true);
    FThread->MainEntryPoint = [this, kill, update](TThreadWrapper*) { WatchThreadEntryPoint(kill, update); };
    FThread->Start();
    return;
  }
  StopThread(lock);
}

void TFileNotification::StopThread(std::unique_lock<std::recursive_mutex>& Lock) {
  if (!FThread) return;
  Signal(FKillEvent);
  std::unique_ptr<TThreadWrapper> thread = std::move(FThread);
  const int kill = FKillEvent;
  const int update = FFileNameNeedUpdateEvent;
  FKillEvent = FFileNameNeedUpdateEvent = -1;
  // The thread takes the lock at the start of each cycle: wait for its end without holding it.
  Lock.unlock();
  thread->WaitFor();
  thread.reset();
  Lock.lock();
  ::close(kill);
  ::close(update);
}

void TFileNotification::WatchThreadEntryPoint(int KillEvent, int UpdateEvent) {
  // One notification descriptor serves the thread for as long as the name stays the same, so that changes made
  // while a cycle reports the previous one wait in its queue; the snapshot is the state last seen or reported.
  int notify = -1;
  QString watchedName;
  QByteArray path;
  QByteArray baseName;
  TFileSnapshot before;
  auto closeNotify = [&notify] {
    if (notify >= 0) ::close(notify);
    notify = -1;
  };
  try {
    for (;;) {
      {
        std::lock_guard<std::recursive_mutex> guard(FLock);
        const QString name = FFileName;
        if (name != watchedName || watchedName.isEmpty()) {
          closeNotify();
          watchedName = name;
          path = QFile::encodeName(name);
          baseName.clear();
          const int slash = static_cast<int>(path.lastIndexOf('/'));
          if (slash >= 0) {
            baseName = path.mid(slash + 1);
            const QByteArray folder = slash == 0 ? QByteArray("/") : path.left(slash);
            notify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
            if (notify >= 0 && ::inotify_add_watch(notify, folder.constData(),
                                                   IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_CREATE | IN_DELETE |
                                                       IN_MOVED_TO | IN_MOVED_FROM | IN_ONLYDIR) < 0)
              closeNotify();
          }
          // The watch is in place before the snapshot, so no change falls between the two.
          before = Snapshot(path);
        }
      }
      ++FWatchCycles;

      pollfd fds[3] = {{KillEvent, POLLIN, 0}, {UpdateEvent, POLLIN, 0}, {notify, POLLIN, 0}};
      const int count = notify >= 0 ? 3 : 2;
      if (::poll(fds, count, -1) < 0 && errno != EINTR) break;
      if (fds[0].revents & POLLIN) break;
      if (fds[1].revents & POLLIN) {
        Reset(UpdateEvent);
        continue;
      }
      if (count < 3 || !(fds[2].revents & POLLIN)) continue;

      bool writerBusy = false;
      if (!DrainEvents(notify, baseName, writerBusy)) {
        closeNotify();
        watchedName.clear();
        continue;
      }
      const TFileSnapshot now = Snapshot(path);
      if (now == before) continue;
      before = now;
      // Changed: report it once the file is available. Each test follows a short quiet spell of the folder's
      // notifications, so that a write already under way is seen; between tests the thread waits up to
      // 100 ms, waking early when the writer closes the file or the watcher ends.
      bool end = false;
      const int64_t start = NowMs();
      for (;;) {
        for (;;) {
          pollfd quiet[2] = {{KillEvent, POLLIN, 0}, {notify, POLLIN, 0}};
          if (::poll(quiet, 2, QuietMs) <= 0) break;
          if (quiet[0].revents & POLLIN) {
            end = true;
            break;
          }
          DrainEvents(notify, baseName, writerBusy);
          if (NowMs() - start >= AvailabilityTimeoutMs) break;
        }
        if (end) break;
        if (IsAvailable(path, writerBusy)) {
          before = Snapshot(path);
          TFileHasChangedEvent handler;
          {
            std::lock_guard<std::mutex> guard(FHandlerLock);
            handler = FOnFileHasChanged;
          }
          if (handler) handler(this, QFile::decodeName(path));
          break;
        }
        const int64_t elapsed = NowMs() - start;
        if (elapsed >= AvailabilityTimeoutMs) {
          before = Snapshot(path);
          break;
        }
        pollfd wait[2] = {{KillEvent, POLLIN, 0}, {notify, POLLIN, 0}};
        const int timeout = static_cast<int>(std::min<int64_t>(AvailabilityRetryMs, AvailabilityTimeoutMs - elapsed));
        if (::poll(wait, 2, timeout) > 0) {
          if (wait[0].revents & POLLIN) {
            end = true;
            break;
          }
          DrainEvents(notify, baseName, writerBusy);
        }
      }
      if (end) break;
    }
  } catch (...) {
    LogCaughtException(lcFoundation, Q_FUNC_INFO);
    // An error inside a cycle ends the thread; nothing is watched until the name is cleared and set again.
  }
  closeNotify();
}
