/*
 * Buffers log lines and lets a timer hand them to the memo in batches, so Add does not touch the
 * memo's text itself. Add and UpdateMemo share the list and the count of copied lines under FLock.
 * Lines added while no memo is attached are dropped.
 */
#include "vxLogManager.h"

ILogMemo::~ILogMemo() = default;
ILogManager::~ILogManager() = default;

TLogManager::TLogManager(QObject* Parent) : QObject(Parent) {
  FUpdateTimer.setInterval(100);
  connect(&FUpdateTimer, &QTimer::timeout, this, &TLogManager::UpdateMemo);
  FUpdateTimer.start();
}

TLogManager::~TLogManager() {
  FUpdateTimer.stop();
  FMemo.store(nullptr);
}

void TLogManager::Add(const QString& Item) {
  if (FMemo.load() == nullptr) return;
  std::lock_guard<std::mutex> guard(FLock);
  FSafeStrings.append(Item);
}

void TLogManager::SetMemo(ILogMemo* Memo) {
  if (Memo != nullptr) FMemo.store(Memo);
}

void TLogManager::Clear() {
  if (ILogMemo* memo = FMemo.load()) memo->ClearLines();
}

void TLogManager::ResetMemo() { FMemo.store(nullptr); }

void TLogManager::UpdateMemo() {
  ILogMemo* memo = FMemo.load();
  if (memo == nullptr) return;
  QStringList fresh;
  {
    std::lock_guard<std::mutex> guard(FLock);
    if (FSafeStrings.size() > FUpdatedStrings) {
      fresh = FSafeStrings.mid(FUpdatedStrings);
      FUpdatedStrings = static_cast<int>(FSafeStrings.size());
    }
  }
  if (fresh.isEmpty()) return;
  // The memo is called after FLock is released, so a slow memo does not hold up threads in Add.
  memo->AppendLines(fresh);
  if (!memo->HasInputFocus()) memo->ScrollToCaret();
}
