#include "vxAPIDeferredQueue.h"

#include "vxExceptionUtils.h"
#include "vxServicesLog.h"
#include "vxSysUtils.h"

struct TAPIDeferredQueue::TState {
  mutable std::mutex Lock;
  std::deque<std::function<void()>> Operations;
  bool Closed = false;
  bool Running = false;  // main thread only
  size_t Unfinished = 0;
};

TAPIDeferredQueue::TAPIDeferredQueue() : FState(std::make_shared<TState>()) {}

TAPIDeferredQueue::~TAPIDeferredQueue() { Close(); }

bool TAPIDeferredQueue::Enqueue(std::function<void()> Operation) {
  {
    std::lock_guard<std::mutex> lock(FState->Lock);
    if (FState->Closed) return false;
    FState->Operations.push_back(std::move(Operation));
    ++FState->Unfinished;
  }
  // The state outlives the queue for as long as a drain is on its way to the main thread.
  QueueOnMainThread([state = FState]() { Drain(state); });
  return true;
}

void TAPIDeferredQueue::Close() {
  std::lock_guard<std::mutex> lock(FState->Lock);
  FState->Closed = true;
  FState->Unfinished -= FState->Operations.size();
  FState->Operations.clear();
}

void TAPIDeferredQueue::Reopen() {
  std::lock_guard<std::mutex> lock(FState->Lock);
  FState->Closed = false;
}

size_t TAPIDeferredQueue::Pending() const {
  std::lock_guard<std::mutex> lock(FState->Lock);
  return FState->Unfinished;
}

void TAPIDeferredQueue::Drain(const std::shared_ptr<TState>& State) {
  // A drain reached from inside a running operation leaves the rest to the drain that runs it.
  if (State->Running) return;
  State->Running = true;
  for (;;) {
    std::function<void()> operation;
    {
      std::lock_guard<std::mutex> lock(State->Lock);
      if (State->Operations.empty()) break;
      operation = std::move(State->Operations.front());
      State->Operations.pop_front();
    }
    try {
      operation();
    } catch (...) {
      LogCaughtException(lcAPIEngine, Q_FUNC_INFO);
    }
    std::lock_guard<std::mutex> lock(State->Lock);
    --State->Unfinished;
  }
  State->Running = false;
}
