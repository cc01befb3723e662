// What the sessions of one FTP server share to keep each other in check: the files that an upload is writing, and the
// failed log-ins of each peer address.
#pragma once

#include <QHostAddress>
#include <QSet>
#include <QString>

#include <mutex>
#include <unordered_map>

// The files being written by an upload. A second upload to the same file while the first runs would be lost (the
// last rename wins), so it is refused with "file busy" instead.
class TFTPBusyFiles {
 public:
  // False when another upload writes Path now.
  bool TryTake(const QString& Path);
  void Release(const QString& Path);

 private:
  std::mutex FLock;
  QSet<QString> FPaths;
};

// Failed log-ins per peer address: each one is answered after a delay that doubles with the failures of that address
// (whatever its connection), so that guessing passwords takes hours instead of seconds. A success clears the count.
class TFTPLoginThrottle {
 public:
  static constexpr int FirstDelayMs = 250;
  static constexpr int MaxDelayMs = 8000;
  // Addresses remembered at most; past it the table starts again (a bound on memory for many peers).
  static constexpr size_t MaxPeers = 4096;

  // Counts a failure of Peer and answers how long to wait before the refusal is answered.
  int Failed(const QHostAddress& Peer);
  void Succeeded(const QHostAddress& Peer);

 private:
  std::mutex FLock;
  std::unordered_map<QString, int> FFailures;
};
