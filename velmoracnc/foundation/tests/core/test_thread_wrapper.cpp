// The worker base: body as an event, synchronised calls to the main thread, ending.
#include "vxTThreadWrapper.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>

namespace {

TEST(ThreadWrapper, SynchronizedCallsReportWhetherTheyRaised) {
  TestApp();
  const std::thread::id mainId = std::this_thread::get_id();

  std::vector<bool> results;
  std::vector<std::thread::id> ranOn;
  TThreadWrapper w(true);
  w.MainEntryPoint = [&](TThreadWrapper* self) {
    results.push_back(self->SynchronizeMethod([&] {
      ranOn.push_back(std::this_thread::get_id());
      throw std::runtime_error("raised on the main thread");
    }));
    results.push_back(self->SynchronizeMethod([&] { ranOn.push_back(std::this_thread::get_id()); }));
  };
  w.Start();
  w.WaitFor();  // serves the worker's calls meanwhile
  EXPECT_TRUE(w.Finished());
  EXPECT_EQ(results, (std::vector<bool>{true, false}));
  ASSERT_EQ(ranOn.size(), 2u);
  EXPECT_EQ(ranOn[0], mainId);
  EXPECT_EQ(ranOn[1], mainId);
  EXPECT_FALSE(w.FatalException());
}

TEST(ThreadWrapper, LifecycleAndEnding) {
  // Without a body the thread ends at once.
  TThreadWrapper empty(true);
  empty.Start();
  empty.WaitFor();
  EXPECT_TRUE(empty.Finished());

  // Freeing a wrapper whose body polls Terminated ends the body first.
  std::atomic<bool> started{false};
  std::atomic<bool> ended{false};
  auto w = std::make_unique<TThreadWrapper>(true);
  w->MainEntryPoint = [&](TThreadWrapper* self) {
    started = true;
    while (!self->Terminated()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ended = true;
  };
  w->Start();
  while (!started) std::this_thread::yield();
  EXPECT_FALSE(ended);
  w.reset();
  EXPECT_TRUE(ended);

  // An exception that escapes the body ends the thread and is kept.
  TThreadWrapper failing(true);
  failing.MainEntryPoint = [](TThreadWrapper*) { throw std::runtime_error("body failed"); };
  failing.Start();
  failing.WaitFor();
  ASSERT_TRUE(failing.FatalException());
  EXPECT_THROW(std::rethrow_exception(failing.FatalException()), std::runtime_error);
}

}  // namespace
