// TLogManager: collects lines from any thread and copies them into the attached memo every 100 ms.
#pragma once

#include "vxILogManager.h"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <mutex>

class TLogManager : public QObject, public ILogManager {
  Q_OBJECT
 public:
  // Create on the main thread: the refresh timer runs there.
  explicit TLogManager(QObject* Parent = nullptr);
  ~TLogManager() override;

  void Add(const QString& Item) override;
  void SetMemo(ILogMemo* Memo) override;
  void Clear() override;
  void ResetMemo() override;

  // One refresh step (what the timer runs); exposed so that a caller can refresh at once.
  void UpdateMemo();

 private:
  std::atomic<ILogMemo*> FMemo{nullptr};
  std::mutex FLock;          // guards FSafeStrings and FUpdatedStrings
  QStringList FSafeStrings;  // every line added while a memo was attached
  int FUpdatedStrings = 0;   // lines already copied into the memo
  QTimer FUpdateTimer;
};
