/*
 * Checks events with several handlers, calls handed to the main thread, a reentrant lock, a
 * growing bit field and thread priorities. An event built with true queues a worker's call until
 * the main thread processes its events; one built with false runs the handlers on the raising
 * thread. The event tests collect calls in a log guarded by a mutex, and join their workers before
 * pumping the queue. The synchronized calls need the opposite order, because there the worker is
 * blocked until the main thread has acted.
 */
#include "TestSupport.h"
#include "vxSysUtils.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

using TIntEvent = TMethod<void(void* Sender, int Value)>;

// One handler call. OnMain is taken inside the handler, so it tells which thread ran it, not which
// one raised the event.
struct TCall {
  int Listener;
  int Value;
  bool OnMain;
};

// Writes its calls to a log it does not own. The log and the mutex belong to the fixture and must
// outlive any call to the listener.
class TListener : public QObject {
 public:
  TListener(int Id, std::vector<TCall>* Log, std::mutex* Lock) : FId(Id), FLog(Log), FLock(Lock) {}
  void OnValue(void*, int V) {
    std::lock_guard<std::mutex> g(*FLock);
    FLog->push_back({FId, V, IsMainThread()});
  }
  // Nothing is logged before the throw, so a failing handler shows up as a missing entry.
  void OnThrow(void*, int) { throw std::runtime_error("handler failed"); }

 private:
  int FId;
  std::vector<TCall>* FLog;
  std::mutex* FLock;
};

class MultiEvent : public ::testing::Test {
 protected:
  // Queued calls travel through Qt's event queue, which needs an application object.
  void SetUp() override { TestApp(); }
  // Takes the mutex because it is polled while handlers may still be adding entries. The tests
  // read the log directly once the workers are joined and the calls delivered.
  size_t LogSize() {
    std::lock_guard<std::mutex> g(lock);
    return log.size();
  }
  std::vector<TCall> log;
  std::mutex lock;
};

}  // namespace

TEST_F(MultiEvent, RegistrationRules) {
  TThreadSafeMultiEvent<TIntEvent> ev(false);
  TListener a(1, &log, &lock), b(2, &log, &lock);
  bool invoked = false;
  ev.Notify([&](const TIntEvent&) { invoked = true; });
  EXPECT_FALSE(invoked);  // no handler: the invoker is not called

  ev.AddHandler(TIntEvent(&a, &TListener::OnValue));
  // Adding the same object and method a second time changes nothing, so a handler is not called
  // twice per event.
  ev.AddHandler(TIntEvent(&a, &TListener::OnValue));
  EXPECT_EQ(ev.Count(), 1);
  EXPECT_TRUE(ev.Contains(TIntEvent(&a, &TListener::OnValue)));
  EXPECT_FALSE(ev.Contains(TIntEvent(&b, &TListener::OnValue)));  // other object
  EXPECT_FALSE(ev.Contains(TIntEvent(&a, &TListener::OnThrow)));  // other code
  ev.RemoveHandler(TIntEvent(&b, &TListener::OnValue));           // not registered: no-op
  EXPECT_EQ(ev.Count(), 1);
  ev.AddHandler(TIntEvent(&b, &TListener::OnValue));
  ev.RemoveHandlers();
  EXPECT_EQ(ev.Count(), 0);
}

TEST_F(MultiEvent, DirectCallsInOrderSurviveFailingHandlerAndSelfRemoval) {
  TThreadSafeMultiEvent<TIntEvent> ev(true);
  TListener a(1, &log, &lock), b(2, &log, &lock), c(3, &log, &lock);
  ev.AddHandler(TIntEvent(&a, &TListener::OnValue));
  ev.AddHandler(TIntEvent(&b, &TListener::OnThrow));
  ev.AddHandler(TIntEvent(&c, &TListener::OnValue));
  // The first handler removes itself while being called.
  ev.Notify([&](const TIntEvent& h) {
    // The handler is removed and then still called with 7, and the ones after it must not be
    // skipped. Changing the registration must therefore not disturb a notification in progress.
    if (h.Object() == &a) ev.RemoveHandler(h);
    h(nullptr, 7);
  });
  ASSERT_EQ(log.size(), 2u);  // called at once on the main thread, the failing one skipped
  EXPECT_EQ(log[0].Listener, 1);
  EXPECT_EQ(log[1].Listener, 3);
  EXPECT_TRUE(log[0].OnMain);
  log.clear();
  ev.Notify([](const TIntEvent& h) { h(nullptr, 8); });
  ASSERT_EQ(log.size(), 1u);  // the removed handler is not called again
  EXPECT_EQ(log[0].Listener, 3);
}

TEST_F(MultiEvent, UnsynchronizedEventCallsOnTheRaisingThread) {
  TThreadSafeMultiEvent<TIntEvent> ev(false);
  TListener a(1, &log, &lock);
  ev.AddHandler(TIntEvent(&a, &TListener::OnValue));
  std::thread t([&] { ev.Notify([](const TIntEvent& h) { h(nullptr, 1); }); });
  t.join();
  // The queue is not pumped here: the call has already run on the worker by the time it is joined.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_FALSE(log[0].OnMain);
}

TEST_F(MultiEvent, WorkersReachHandlersOnMainThreadInOrder) {
  TThreadSafeMultiEvent<TIntEvent> ev(true);
  TListener a(1, &log, &lock), b(2, &log, &lock);
  ev.AddHandler(TIntEvent(&a, &TListener::OnValue));
  ev.AddHandler(TIntEvent(&b, &TListener::OnValue));
  // 4 workers with 250 events each and 2 handlers make 2000 log entries.
  constexpr int Workers = 4, PerWorker = 250;
  std::atomic<int> raised{0};
  std::vector<std::thread> threads;
  for (int w = 0; w < Workers; ++w)
    threads.emplace_back([&, w] {
      for (int i = 0; i < PerWorker; ++i) {
        // Packs worker and index into one number: worker 2, index 17 gives 20017. The factor must
        // stay above PerWorker, or the values of two workers would overlap.
        const int value = w * 10000 + i;
        ev.Notify([value](const TIntEvent& h) { h(nullptr, value); });
        ++raised;
      }
    });
  // Raising never waits for the main thread.
  for (auto& t : threads) t.join();
  EXPECT_EQ(raised.load(), Workers * PerWorker);
  ASSERT_TRUE(PumpUntil([&] { return LogSize() == size_t(2 * Workers * PerWorker); }));

  // Calls from different workers may interleave freely. Order is promised only within one worker,
  // hence a separate last index for each pair of listener and worker.
  std::map<std::pair<int, int>, int> last;  // (listener, worker) -> last index seen
  std::map<int, size_t> firstListenerPos;   // value -> position of listener 1's call
  for (size_t k = 0; k < log.size(); ++k) {
    const TCall& c = log[k];
    EXPECT_TRUE(c.OnMain);
    const int worker = c.Value / 10000, index = c.Value % 10000;
    auto key = std::make_pair(c.Listener, worker);
    auto it = last.find(key);
    // Starting at 0 and rising by exactly 1 rules out lost, doubled and swapped calls alike.
    if (it != last.end())
      EXPECT_EQ(index, it->second + 1) << "out of order";
    else
      EXPECT_EQ(index, 0);
    last[key] = index;
    // Listener 1 was registered first, so its call for a value must already be in the log when
    // listener 2's call for that value turns up.
    if (c.Listener == 1)
      firstListenerPos[c.Value] = k;
    else
      EXPECT_TRUE(firstListenerPos.count(c.Value)) << "registration order broken";
  }
}

TEST_F(MultiEvent, RemovedOrDestroyedSubscriberGetsNoPendingCall) {
  // Held by pointer so that the event can be destroyed halfway through the test, while the
  // listeners live on.
  auto ev = std::make_unique<TThreadSafeMultiEvent<TIntEvent>>(true);
  TListener kept(1, &log, &lock), removed(2, &log, &lock);
  auto* destroyed = new TListener(3, &log, &lock);
  ev->AddHandler(TIntEvent(&kept, &TListener::OnValue));
  ev->AddHandler(TIntEvent(&removed, &TListener::OnValue));
  ev->AddHandler(TIntEvent(destroyed, &TListener::OnValue));
  std::thread t([&] { ev->Notify([](const TIntEvent& h) { h(nullptr, 1); }); });
  t.join();
  // Three calls are queued now; before they run, one subscriber unregisters and one is freed.
  ev->RemoveHandler(TIntEvent(&removed, &TListener::OnValue));
  delete destroyed;
  ASSERT_TRUE(PumpUntil([&] { return LogSize() >= 1; }));
  // The pump may stop at the first entry. This further pass delivers whatever is still queued, so
  // a call that was wrongly kept would show.
  QCoreApplication::sendPostedEvents();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].Listener, 1);

  // Destroying the event withdraws every call still queued.
  std::thread t2([&] { ev->Notify([](const TIntEvent& h) { h(nullptr, 2); }); });
  t2.join();
  // The listener "kept" is still registered and alive, so only the end of the event itself can
  // withdraw its call.
  ev.reset();
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(log.size(), 1u);
}

TEST_F(MultiEvent, QueuedHandlerExceptionIsSwallowed) {
  TThreadSafeMultiEvent<TIntEvent> ev(true);
  TListener a(1, &log, &lock), b(2, &log, &lock);
  ev.AddHandler(TIntEvent(&a, &TListener::OnThrow));
  ev.AddHandler(TIntEvent(&b, &TListener::OnValue));
  std::thread t([&] { ev.Notify([](const TIntEvent& h) { h(nullptr, 4); }); });
  t.join();
  // The first handler throws inside the event loop. The exception must not escape from there or
  // stop the second handler's call.
  ASSERT_TRUE(PumpUntil([&] { return LogSize() == 1; }));
  EXPECT_EQ(log[0].Listener, 2);
}

TEST(MainThreadCalls, SynchronizedCallWaitsAndRaisesInCaller) {
  TestApp();
  std::atomic<bool> done{false};
  bool ranOnMain = false;
  bool caught = false;
  // The worker blocks until the main thread pumps, so joining it before PumpUntil would hang both
  // threads.
  std::thread t([&] {
    SynchronizeOnMainThread([&] { ranOnMain = IsMainThread(); });
    try {
      // Thrown on the main thread, caught on the worker: the exception crosses over with its type
      // and message.
      SynchronizeOnMainThread([] { throw EAbortMessage(QStringLiteral("no")); });
    } catch (const EAbortMessage& e) {
      caught = e.Message() == QStringLiteral("no");
    }
    done = true;
  });
  ASSERT_TRUE(PumpUntil([&] { return done.load(); }));
  t.join();
  EXPECT_TRUE(ranOnMain);
  EXPECT_TRUE(caught);
  EXPECT_TRUE(IsMainThread());
}

TEST(MainThreadCalls, SynchronizedCallDroppedUnrunRaisesInsteadOfReturning) {
  // An application that ends drops the calls still posted to it; the waiting caller must not take that for a run.
  TestApp();
  std::atomic<bool> done{false};
  bool ran = false;
  bool raised = false;
  // The main thread below does not deliver the call but discards posted calls until the worker is
  // done. It repeats this because the call may be posted after an earlier pass.
  std::thread t([&] {
    try {
      SynchronizeOnMainThread([&] { ran = true; });
    } catch (const Exception&) {
      raised = true;
    }
    done = true;
  });
  while (!done) QCoreApplication::removePostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
  t.join();
  EXPECT_FALSE(ran);
  EXPECT_TRUE(raised);
}

TEST(Locks, CriticalSectionIsReentrantAndExcludesOthers) {
  TSmartCriticalSection cs;
  cs.Enter();
  cs.Enter();  // same thread again
  std::atomic<bool> otherGotIt{false};
  // The attempt needs another thread, since the owner would simply enter a third time.
  std::thread t([&] {
    otherGotIt = cs.TryEnter();
    if (otherGotIt) cs.Leave();
  });
  t.join();
  EXPECT_FALSE(otherGotIt.load());
  // Each Enter needs its own Leave; the lock is free only after the second one.
  cs.Leave();
  cs.Leave();
  std::thread t2([&] {
    otherGotIt = cs.TryEnter();
    if (otherGotIt) cs.Leave();
  });
  t2.join();
  EXPECT_TRUE(otherGotIt.load());
}

TEST(BitField, GrowthAndReads) {
  TBitField f;
  EXPECT_FALSE(f.GetBit(0));
  // New capacity is the byte index plus a step that depends on the present capacity: 4 bytes from
  // 0 or 6, 16 from 16, and a quarter from 70. Bit 20 lies in byte 2, so an empty field grows to
  // 6.
  f.SetBit(20, true);
  EXPECT_EQ(f.Capacity(), 6);  // byte 2 + 4
  // Count is the highest bit index written, not a number of set bits: one bit set at 20 gives 20.
  EXPECT_EQ(f.Count(), 20);
  EXPECT_TRUE(f.GetBit(20));
  EXPECT_FALSE(f.GetBit(19));
  EXPECT_FALSE(f.GetBit(21));  // beyond Count
  f.SetBit(9, false);
  EXPECT_EQ(f.Count(), 20);  // Count only rises
  f.SetBit(100, true);       // byte 12, capacity 6 -> 12 + 4
  EXPECT_EQ(f.Capacity(), 16);
  f.SetBit(8 * 20, true);  // capacity 16 -> 20 + 16
  EXPECT_EQ(f.Capacity(), 36);
  EXPECT_TRUE(f.GetBit(20));  // grown bytes keep the old bits
  f.SetBit(-1, true);         // ignored
  EXPECT_FALSE(f.GetBit(-1));

  TBitField g;
  g.SetBit(8 * 66, true);  // capacity 70
  ASSERT_EQ(g.Capacity(), 70);
  // 70 div 4 is 17, so the capacity becomes 87. Byte 70 is the first one outside the old
  // allocation.
  g.SetBit(8 * 70, true);  // byte 70 with 70 allocated: 70 + 70 div 4
  EXPECT_EQ(g.Capacity(), 87);
  g.Clear();
  EXPECT_EQ(g.Count(), 0);
  EXPECT_FALSE(g.GetBit(8 * 70));
}

TEST(PriorityState, RestoreWithoutSetChangesNothing) {
  TPriorityState s;
  s.Restore();
  EXPECT_FALSE(s.ThreadChanged);
  // Runs on a thread of its own, so that the changed priority does not affect the tests that
  // follow.
  std::thread t([] {
    TPriorityState p;
    p.SetThreadPriority(THREAD_PRIORITY_BELOW_NORMAL);  // lowering always works
    EXPECT_TRUE(p.ThreadChanged);
    p.Restore();
    EXPECT_FALSE(p.ThreadChanged);
  });
  t.join();
}
