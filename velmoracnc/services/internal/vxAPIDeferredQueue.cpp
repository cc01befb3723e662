/*
 * Runs operations accepted on any thread one at a time on the main thread. Enqueue stores an
 * operation and posts a drain unless one is already on its way; Drain runs the front operation and
 * posts itself again while others wait. Both work on a shared state whose mutex guards the list,
 * the count and the flags, except Running.
 */
#include "vxAPIDeferredQueue.h"

#include "vxExceptionUtils.h"
#include "vxServicesLog.h"
#include "vxSysUtils.h"

#include <QCoreApplication>

struct TAPIDeferredQueue::TState {
  mutable std::mutex Lock;
  std::deque<std::function<void()>> Operations;
  bool Closed = false;
  bool Running = false;      // main thread only
  bool DrainPosted = false;  // a drain is on its way to the main thread: one is enough
  size_t Unfinished = 0;
};

TAPIDeferredQueue::TAPIDeferredQueue() : FState(std::make_shared<TState>()) {
  if (QCoreApplication* application = QCoreApplication::instance()) {
    // The connection lasts as long as the application, so it holds the state weakly: a quit after
    // the queue has gone finds nothing to close.
    std::weak_ptr<TState> state = FState;
    QObject::connect(application, &QCoreApplication::aboutToQuit, application, [state]() {
      if (const std::shared_ptr<TState> alive = state.lock()) CloseState(*alive);
    });
  }
}

TAPIDeferredQueue::~TAPIDeferredQueue() { Close(); }

bool TAPIDeferredQueue::Enqueue(std::function<void()> Operation, QString* Refusal) {
  bool post = false;
  {
    std::lock_guard<std::mutex> lock(FState->Lock);
    if (FState->Closed) {
      if (Refusal) *Refusal = QStringLiteral("the servers are stopping");
      return false;
    }
    // The running operation counts too: with one running, seven more can wait.
    if (FState->Unfinished >= MaxPending) {
      if (Refusal)
        *Refusal = QStringLiteral(
                       "%1 program operations (load, save, analysis) are waiting or running, the most that "
                       "are kept; ask again when one has ended")
                       .arg(MaxPending);
      return false;
    }
    FState->Operations.push_back(std::move(Operation));
    ++FState->Unfinished;
    post = !FState->DrainPosted;
    FState->DrainPosted = true;
  }
  // The state outlives the queue for as long as a drain is on its way to the main thread.
  if (post) QueueOnMainThread([state = FState]() { Drain(state); });
  return true;
}

void TAPIDeferredQueue::CloseState(TState& State) {
  std::lock_guard<std::mutex> lock(State.Lock);
  State.Closed = true;
  // A running operation has already left the list and stays counted: with one running and three
  // waiting, 4 becomes 1, and Drain takes off the last.
  State.Unfinished -= State.Operations.size();
  State.Operations.clear();
}

void TAPIDeferredQueue::Close() { CloseState(*FState); }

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
  std::function<void()> operation;
  {
    std::lock_guard<std::mutex> lock(State->Lock);
    // Cleared before the early return, or no later drain could be posted.
    State->DrainPosted = false;
    if (State->Running || State->Operations.empty()) return;
    operation = std::move(State->Operations.front());
    State->Operations.pop_front();
  }
  State->Running = true;
  try {
    // Called without the lock, so the operation may itself call Enqueue or Close without a
    // deadlock.
    operation();
  } catch (...) {
    LogCaughtException(lcAPIEngine, Q_FUNC_INFO);
  }
  State->Running = false;
  bool more = false;
  {
    std::lock_guard<std::mutex> lock(State->Lock);
    --State->Unfinished;
    more = !State->Operations.empty() && !State->DrainPosted;
    if (more) State->DrainPosted = true;
  }
  if (more) QueueOnMainThread([State]() { Drain(State); });
}
