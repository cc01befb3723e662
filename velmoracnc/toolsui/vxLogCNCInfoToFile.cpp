#include "vxLogCNCInfoToFile.h"

#include "vxTThreadWrapper.h"

#include <QFile>
#include <QThread>

#include <chrono>
#include <cmath>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr unsigned long kCNCInfoPollMs = 20;

int64_t CNCInfoNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Exact comparison; a NaN always differs.
bool SameJoints(const std::array<double, 6>& A, const std::array<double, 6>& B) {
  for (size_t i = 0; i < A.size(); ++i)
    if (!(A[i] == B[i])) return false;
  return true;
}

}  // namespace

TLogCNCInfoToFile::TLogCNCInfoToFile() = default;

TLogCNCInfoToFile::~TLogCNCInfoToFile() { SetEnabled(false); }

void TLogCNCInfoToFile::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  if (Value) {
    FThread = std::make_unique<TThreadWrapper>(true);
    FThread->MainEntryPoint = [this](TThreadWrapper* Thread) { WriterExecute(Thread); };
    FEnabled = true;
    FThread->Start();
    return;
  }
  FThread->TerminateAndWait();
  FThread.reset();
  FEnabled = false;
}

QString TLogCNCInfoToFile::FileName() const {
  std::lock_guard<std::mutex> guard(FLock);
  return FFileName;
}

void TLogCNCInfoToFile::SetFileName(const QString& Value) {
  std::lock_guard<std::mutex> guard(FLock);
  FFileName = Value;
}

uint32_t TLogCNCInfoToFile::UpdateTime() const {
  std::lock_guard<std::mutex> guard(FLock);
  return FUpdateTime;
}

void TLogCNCInfoToFile::SetUpdateTime(uint32_t Value) {
  if (Value == 0) return;
  std::lock_guard<std::mutex> guard(FLock);
  FUpdateTime = Value;
}

void TLogCNCInfoToFile::SetJoints(double X, double Y, double Z, double A, double B, double C) {
  std::lock_guard<std::mutex> guard(FLock);
  FJoints = {X, Y, Z, A, B, C};
}

QByteArray TLogCNCInfoToFile::FormatLine(const std::array<double, 6>& Joints) {
  // snprintf with the C locale's "." whatever the process locale: the numbers are formatted by hand into ASCII.
  char text[256];
  const double values[] = {Joints[0], Joints[1], Joints[2], Joints[3], Joints[5]};
  QByteArray ascii;
  const char letters[] = {'X', 'Y', 'Z', 'A', 'C'};
  for (int i = 0; i < 5; ++i) {
    std::snprintf(text, sizeof text, "%.3f", values[i]);
    QByteArray number(text);
    number.replace(',', '.');  // a decimal-comma locale's separator
    ascii += letters[i];
    ascii += number;
  }
  QByteArray utf16;
  for (const char c : ascii) {
    utf16 += c;
    utf16 += '\0';
  }
  return utf16;
}

// Opens the existing file (never creating it), writes the line at offset 0 and cuts the file to its length, so that a
// reader holding the file open sees it change in place.
bool TLogCNCInfoToFile::WriteInPlace(const QString& FileName, const QByteArray& Line) {
  const int fd = ::open(QFile::encodeName(FileName).constData(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::pwrite(fd, Line.constData(), size_t(Line.size()), 0) == Line.size() && ::ftruncate(fd, Line.size()) == 0;
  if (::close(fd) != 0) ok = false;
  return ok;
}

void TLogCNCInfoToFile::WriterExecute(TThreadWrapper* Thread) {
  int64_t next = CNCInfoNowMs();
  bool first = true;
  std::array<double, 6> written{};
  while (!Thread->Terminated()) {
    const int64_t now = CNCInfoNowMs();
    if (now >= next) {
      std::array<double, 6> joints;
      QString file;
      {
        std::lock_guard<std::mutex> guard(FLock);
        next = now + FUpdateTime;
        joints = FJoints;
        file = FFileName;
      }
      if (first || !SameJoints(joints, written)) {
        // Counted as written only once the file holds them: a failed pass is tried again at the next update time.
        if (WriteInPlace(file, FormatLine(joints))) {
          first = false;
          written = joints;
          ++FWrites;
        }
      }
    }
    QThread::msleep(kCNCInfoPollMs);
  }
}
