// Keeps one small file up to date with the machine's joint positions, for another program to read: one line
// "X%.3fY%.3fZ%.3fA%.3fC%.3f" (B left out, "." as decimal separator) in UTF-16LE without a byte-order mark or a line
// end, rewritten in place by a thread of its own whenever a position changed, at most once per UpdateTime
// milliseconds. The file is never created: it must exist. A pass whose write failed is tried again at the next
// update time, as the positions count as written only after a successful write.
#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

class TThreadWrapper;

class TLogCNCInfoToFile {
 public:
  TLogCNCInfoToFile();
  ~TLogCNCInfoToFile();
  TLogCNCInfoToFile(const TLogCNCInfoToFile&) = delete;
  TLogCNCInfoToFile& operator=(const TLogCNCInfoToFile&) = delete;

  bool Enabled() const { return FEnabled; }
  // True starts the writer thread (which writes at once); false stops it, waiting for a write under way.
  void SetEnabled(bool Value);
  QString FileName() const;
  void SetFileName(const QString& Value);
  uint32_t UpdateTime() const;
  // 0 is ignored.
  void SetUpdateTime(uint32_t Value);
  // Main thread: only copies the six numbers.
  void SetJoints(double X, double Y, double Z, double A, double B, double C);

  // The file's bytes for these positions.
  static QByteArray FormatLine(const std::array<double, 6>& Joints);
  // The writes made since creation (for tests and the log).
  int64_t Writes() const { return FWrites.load(); }

 private:
  void WriterExecute(TThreadWrapper* Thread);
  static bool WriteInPlace(const QString& FileName, const QByteArray& Line);

  bool FEnabled = false;
  mutable std::mutex FLock;  // the positions, the file name and the update time
  QString FFileName;
  std::array<double, 6> FJoints{};
  uint32_t FUpdateTime = 500;
  std::unique_ptr<TThreadWrapper> FThread;
  std::atomic<int64_t> FWrites{0};
};
