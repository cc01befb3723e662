// What the test programs of every subsystem share: serving the main thread's events until a condition holds, and
// reading and writing a whole file.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Serves the main thread's events until Done holds or TimeoutMs passed; answers Done's last answer. The default is
// generous, for the slowest machine under the sanitizers: a passing test never waits for it.
inline bool PumpUntil(const std::function<bool()>& Done, int TimeoutMs = 20000) {
  QElapsedTimer t;
  t.start();
  while (!Done()) {
    if (t.elapsed() > TimeoutMs) return Done();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The whole file; empty when it cannot be read.
inline QByteArray ReadAll(const QString& Path) {
  QFile f(Path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes the file whole (its folder made first); false when any of it could not be written.
inline bool WriteBytes(const QString& Path, const QByteArray& Data) {
  QDir().mkpath(QFileInfo(Path).absolutePath());
  QFile f(Path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(Data) == Data.size();
}

// Collects the lines logged while it lives (every level the categories let through).
class TLogCapture {
 public:
  TLogCapture() {
    Current() = this;
    FPrevious = qInstallMessageHandler(&Handler);
  }
  ~TLogCapture() {
    qInstallMessageHandler(FPrevious);
    Current() = nullptr;
  }
  QStringList Lines() const {
    QMutexLocker lock(&FMutex);
    return FLines;
  }
  // True when one line holds every part.
  bool HasLineWith(const QStringList& parts) const {
    for (const QString& line : Lines()) {
      bool all = true;
      for (const QString& p : parts) all = all && line.contains(p);
      if (all) return true;
    }
    return false;
  }
  // How many lines hold Part.
  qsizetype CountLinesWith(const QString& Part) const {
    qsizetype n = 0;
    for (const QString& line : Lines()) n += line.contains(Part) ? 1 : 0;
    return n;
  }
  std::string Dump() const { return Lines().join(QLatin1Char('\n')).toStdString(); }

 private:
  static TLogCapture*& Current() {
    static TLogCapture* current = nullptr;
    return current;
  }
  static void Handler(QtMsgType, const QMessageLogContext&, const QString& message) {
    if (TLogCapture* c = Current()) {
      QMutexLocker lock(&c->FMutex);
      c->FLines << message;
    }
  }
  QtMessageHandler FPrevious = nullptr;
  mutable QMutex FMutex;
  QStringList FLines;
};

// A FIFO that nobody else opens, made at Path. A reader or a writer that waits on it would wait for ever: after a
// generous deadline the FIFO is opened at both ends and closed again, which releases either, so that a test fails
// instead of hanging.
class TUnwrittenFifo {
 public:
  explicit TUnwrittenFifo(const QString& Path) : FPath(QFile::encodeName(Path)) {
    Made = ::mkfifo(FPath.constData(), 0600) == 0;
    FWatchdog = std::thread([this] {
      std::unique_lock<std::mutex> lock(FMutex);
      if (FDone.wait_for(lock, std::chrono::seconds(60), [this] { return FFinished; })) return;
      ReleasedByWatchdog = true;
      const int reader = ::open(FPath.constData(), O_RDONLY | O_NONBLOCK);  // releases a waiting writer
      const int writer = ::open(FPath.constData(), O_WRONLY | O_NONBLOCK);  // and, a reader being there, a reader
      for (int fd : {writer, reader})
        if (fd >= 0) ::close(fd);
    });
  }
  ~TUnwrittenFifo() {
    {
      std::lock_guard<std::mutex> lock(FMutex);
      FFinished = true;
    }
    FDone.notify_all();
    FWatchdog.join();
  }
  TUnwrittenFifo(const TUnwrittenFifo&) = delete;
  TUnwrittenFifo& operator=(const TUnwrittenFifo&) = delete;

  QString Path() const { return QFile::decodeName(FPath); }

  bool Made = false;
  std::atomic<bool> ReleasedByWatchdog{false};

 private:
  QByteArray FPath;
  std::mutex FMutex;
  std::condition_variable FDone;
  bool FFinished = false;
  std::thread FWatchdog;
};

// The two files that are no regular files a reader meets in a machine folder: a FIFO nobody writes and a link to
// /dev/zero, both named <stem><Suffix> in Folder, each with the kind a refusal names it by.
struct TNonRegularFiles {
  TNonRegularFiles(const QString& Folder, const QString& Suffix)
      : Fifo(Folder + QStringLiteral("/fifo") + Suffix), ZeroLink(Folder + QStringLiteral("/zero") + Suffix) {
    Made = Fifo.Made && QFile::link(QStringLiteral("/dev/zero"), ZeroLink);
  }
  // {path, kind}
  std::vector<std::pair<QString, const char*>> Cases() const {
    return {{Fifo.Path(), "a FIFO"}, {ZeroLink, "a character device"}};
  }
  TUnwrittenFifo Fifo;
  QString ZeroLink;
  bool Made = false;
};

// True when Path itself (not what a link names) is a FIFO.
inline bool IsFifo(const QString& Path) {
  struct stat st {};
  return ::lstat(QFile::encodeName(Path).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
}
