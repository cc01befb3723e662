// TFileNotification watches one file for changes made by other programs and reports each change once the file is
// stable again (its writer closed it, or it was renamed into place), through OnFileHasChanged on the watcher's own
// thread.
//
// A change is a difference in existence, size or last-write time of the watched file; changes to other files of
// the same folder raise nothing. A changed file that does not become available within 5000 ms, or that was
// deleted, raises nothing.
#pragma once

#include "vxTThreadWrapper.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class TFileNotification;

// Called on the watcher thread with the watcher and the watched name; must be short and thread-safe.
using TFileHasChangedEvent = std::function<void(TFileNotification* sender, const QString& fileName)>;

class TFileNotification {
 public:
  static constexpr int AvailabilityTimeoutMs = 5000;
  static constexpr int AvailabilityRetryMs = 100;

  TFileNotification();
  ~TFileNotification();
  TFileNotification(const TFileNotification&) = delete;
  TFileNotification& operator=(const TFileNotification&) = delete;

  QString FileName() const;
  // Trims the name; the same name again does nothing. A non-empty name starts watching (the running thread takes
  // it up at its next cycle); an empty name stops the thread.
  void SetFileName(const QString& FileName);

  void SetOnFileHasChanged(TFileHasChangedEvent Handler);
  bool IsWatching() const;
  // Number of cycles that have taken up the current name and wait for changes (a new name shows as a new cycle).
  uint64_t WatchCycles() const { return FWatchCycles.load(); }

 private:
  void WatchThreadEntryPoint(int KillEvent, int UpdateEvent);
  void StopThread(std::unique_lock<std::recursive_mutex>& Lock);

  mutable std::recursive_mutex FLock;  // guards FFileName, the event descriptors and FThread
  QString FFileName;
  int FKillEvent = -1;
  int FFileNameNeedUpdateEvent = -1;
  std::unique_ptr<TThreadWrapper> FThread;  // while watching
  std::atomic<uint64_t> FWatchCycles{0};

  mutable std::mutex FHandlerLock;
  TFileHasChangedEvent FOnFileHasChanged;
};
