// The queue of program operations accepted by API requests: they run on the main thread in the order accepted, one
// at a time even when one of them serves the event loop, and a closed queue drops what has not started.
#include "ServicesTestSupport.h"

#include "vxAPIDeferredQueue.h"
#include "vxSysUtils.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <string>
#include <thread>

TEST(DeferredQueue, OperationsRunInOrderAndNeverInsideEachOther) {
  TestApp();
  TAPIDeferredQueue queue;
  std::string trace;
  // A load accepted first serves the event loop while it runs (as a compile does); the save accepted after it must
  // wait for its end, not run in its middle.
  ASSERT_TRUE(queue.Enqueue([&]() {
    trace += "[load";
    PumpUntil([&]() { return false; }, 50);
    trace += "]";
  }));
  std::thread other([&]() { queue.Enqueue([&]() { trace += "[save]"; }); });
  other.join();
  ASSERT_TRUE(queue.Enqueue([&]() { trace += "[analysis]"; }));
  ASSERT_TRUE(PumpUntil([&]() { return queue.Pending() == 0; }));
  EXPECT_EQ(trace, "[load][save][analysis]");
}

TEST(DeferredQueue, AClosedQueueDropsWhatHasNotStartedAndRefusesMore) {
  TestApp();
  TAPIDeferredQueue queue;
  int runs = 0;
  ASSERT_TRUE(queue.Enqueue([&]() { ++runs; }));
  queue.Close();
  EXPECT_FALSE(queue.Enqueue([&]() { ++runs; }));
  EXPECT_EQ(queue.Pending(), 0u);
  PumpUntil([]() { return false; }, 20);
  EXPECT_EQ(runs, 0);
  queue.Reopen();
  ASSERT_TRUE(queue.Enqueue([&]() { ++runs; }));
  ASSERT_TRUE(PumpUntil([&]() { return runs == 1; }));
}

TEST(DeferredQueue, TheQueueIsBoundedAndTheEventLoopTurnsBetweenTwoOperations) {
  TestApp();
  TAPIDeferredQueue queue;
  std::string trace;
  // The first operation posts an event as a stop signal would arrive: it is delivered before the second operation.
  ASSERT_TRUE(queue.Enqueue([&]() {
    trace += "[first]";
    QueueOnMainThread([&]() { trace += "[signal]"; });
  }));
  for (size_t i = 1; i < TAPIDeferredQueue::MaxPending; ++i) ASSERT_TRUE(queue.Enqueue([&]() { trace += "."; })) << i;
  EXPECT_FALSE(queue.Enqueue([&]() { trace += "[refused]"; }));
  EXPECT_EQ(queue.Pending(), TAPIDeferredQueue::MaxPending);
  ASSERT_TRUE(PumpUntil([&]() { return queue.Pending() == 0; }));
  EXPECT_EQ(trace, "[first][signal]" + std::string(TAPIDeferredQueue::MaxPending - 1, '.'));
  EXPECT_TRUE(queue.Enqueue([&]() { trace += "[again]"; }));
  ASSERT_TRUE(PumpUntil([&]() { return queue.Pending() == 0; }));
}
