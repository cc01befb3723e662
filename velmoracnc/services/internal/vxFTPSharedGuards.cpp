#include "vxFTPSharedGuards.h"

#include <algorithm>

bool TFTPBusyFiles::TryTake(const QString& Path) {
  std::lock_guard<std::mutex> lock(FLock);
  if (FPaths.contains(Path)) return false;
  FPaths.insert(Path);
  return true;
}

void TFTPBusyFiles::Release(const QString& Path) {
  std::lock_guard<std::mutex> lock(FLock);
  FPaths.remove(Path);
}

int TFTPLoginThrottle::Failed(const QHostAddress& Peer) {
  std::lock_guard<std::mutex> lock(FLock);
  if (FFailures.size() >= MaxPeers) FFailures.clear();
  const int failures = ++FFailures[Peer.toString()];
  const int doublings = std::min(failures - 1, 16);
  return static_cast<int>(std::min<int64_t>(int64_t{FirstDelayMs} << doublings, MaxDelayMs));
}

void TFTPLoginThrottle::Succeeded(const QHostAddress& Peer) {
  std::lock_guard<std::mutex> lock(FLock);
  FFailures.erase(Peer.toString());
}
