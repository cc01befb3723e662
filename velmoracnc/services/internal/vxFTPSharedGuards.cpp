/*
 * Keeps three independent registries, each behind its own mutex, that sessions on different
 * threads consult before going on. The first two answer at once and need a matching release for
 * each success, while the login throttle blocks its caller. A turn from Enter marks the address
 * busy until the turn is destroyed, which calls Leave and wakes the waiters.
 */
#include "vxFTPSharedGuards.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace {

// How often a waiting check looks at its cancellation.
constexpr auto WaitSlice = std::chrono::milliseconds(50);

}  // namespace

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

bool TFTPPendingSessions::TryAdd(const QHostAddress& Peer) {
  std::lock_guard<std::mutex> lock(FLock);
  int& count = FCounts[Peer.toString()];
  if (count >= MaxPerPeer) return false;
  ++count;
  return true;
}

void TFTPPendingSessions::Remove(const QHostAddress& Peer) {
  std::lock_guard<std::mutex> lock(FLock);
  const auto it = FCounts.find(Peer.toString());
  // The entry goes with its last session, so the map holds only addresses that have pending ones.
  if (it != FCounts.end() && --it->second <= 0) FCounts.erase(it);
}

// ---------------------------------------------------------------------------------------------------------------------

TFTPLoginThrottle::TTurn::TTurn(TTurn&& Other) noexcept
    : FThrottle(std::exchange(Other.FThrottle, nullptr)), FPeer(std::move(Other.FPeer)) {}

TFTPLoginThrottle::TTurn::~TTurn() {
  if (FThrottle) FThrottle->Leave(FPeer);
}

int TFTPLoginThrottle::TTurn::Failed() {
  std::lock_guard<std::mutex> lock(FThrottle->FLock);
  const int failures = ++FThrottle->FPeers[FPeer].Failures;
  // The first failure gives 250 ms, the second 500, and the sixth reaches the 8000 cap; limiting
  // the shift to 16 keeps it within 64 bits however many failures follow.
  const int doublings = std::min(failures - 1, 16);
  return static_cast<int>(std::min<int64_t>(int64_t{FirstDelayMs} << doublings, MaxDelayMs));
}

void TFTPLoginThrottle::TTurn::Succeeded() {
  std::lock_guard<std::mutex> lock(FThrottle->FLock);
  FThrottle->FPeers[FPeer].Failures = 0;
}

TFTPLoginThrottle::TTurn TFTPLoginThrottle::Enter(const QHostAddress& Peer, const std::function<bool()>& Cancelled) {
  const QString key = Peer.toString();
  std::unique_lock<std::mutex> lock(FLock);
  if (FPeers.size() >= MaxPeers && !FPeers.contains(key)) {
    // Forgets the failure counts of idle addresses too; busy or awaited entries stay, because
    // threads in Enter hold references to them.
    std::erase_if(FPeers, [](const auto& Entry) { return !Entry.second.Busy && Entry.second.Waiting == 0; });
  }
  // Elements of the map keep their place while others come and go.
  TPeer& peer = FPeers[key];
  // Counted before waiting, so that neither Leave nor the sweep above erases the entry while the
  // lock is released.
  ++peer.Waiting;
  while (peer.Busy) {
    if (Cancelled()) {
      --peer.Waiting;
      return {};
    }
    // Cancellation does not signal FFree, so the wait is sliced to ask again.
    FFree.wait_for(lock, WaitSlice);
  }
  --peer.Waiting;
  peer.Busy = true;
  return TTurn(this, key);
}

void TFTPLoginThrottle::Leave(const QString& Peer) {
  {
    std::lock_guard<std::mutex> lock(FLock);
    const auto it = FPeers.find(Peer);
    if (it == FPeers.end()) return;
    it->second.Busy = false;
    // An entry with failures stays, so that the next wrong password continues the doubling.
    if (it->second.Failures == 0 && it->second.Waiting == 0) FPeers.erase(it);
  }
  // All addresses share one condition variable, so waking a single thread could reach one waiting
  // for another address.
  FFree.notify_all();
}
