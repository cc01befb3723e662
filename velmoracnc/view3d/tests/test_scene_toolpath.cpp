// The tool path handed to the scene frame from another thread: the blocking hand-over, the frame that is gone, and the
// compile-runtime thread's scene link racing the main thread's reset.
#include "SceneFrameTestHost.h"
#include "vxGLLineSetObject.h"
#include "vxToolPathManager.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

namespace {

std::unique_ptr<TGLLines> ToolPathOfLength(float Length) {
  auto lines = std::make_unique<TGLLines>();
  TGLLines* section = lines->AddChild();
  section->AddNode(0, 0, 0, {1, 0, 0, 1});
  section->AddNode(Length, 0, 0, {1, 0, 0, 1});
  return lines;
}

// Runs Work on a thread of its own while the main thread serves its events (the hand-overs wait for it), then joins.
void RunBesideMainThread(const std::function<void()>& Work, const std::function<void()>& MainThreadRound = {}) {
  std::atomic<bool> done{false};
  std::thread worker([&] {
    Work();
    done = true;
  });
  while (!done) {
    if (MainThreadRound) MainThreadRound();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  worker.join();
}

// Ends the test program when a run takes far longer than it can without a deadlock (a deadlocked main thread never
// returns to the test to fail it).
class TWatchdog {
 public:
  explicit TWatchdog(std::chrono::seconds Limit)
      : FThread([this, Limit] {
          std::unique_lock lock(FMutex);
          if (!FDone.wait_for(lock, Limit, [this] { return FStopped; })) {
            std::fputs("deadlock: the scene link and the reset wait for each other\n", stderr);
            std::abort();
          }
        }) {}
  ~TWatchdog() {
    {
      std::lock_guard lock(FMutex);
      FStopped = true;
    }
    FDone.notify_all();
    FThread.join();
  }

 private:
  std::mutex FMutex;
  std::condition_variable FDone;
  bool FStopped = false;
  std::thread FThread;
};

class SceneToolPath : public ::testing::Test, public TSceneFrameFixture {};

}  // namespace

TEST_F(SceneToolPath, AWorkerHandsOverTwiceTheSecondIsShownAndTheFirstFreed) {
  std::unique_ptr<TGLLines> first = ToolPathOfLength(10), second = ToolPathOfLength(20);
  const TGLLines* secondSet = second.get();
  std::shared_ptr<TGLSceneFrameLink> link = F().SceneInterface();
  RunBesideMainThread([&] {
    link->SetToolPath(std::move(first));
    link->SetToolPath(std::move(second));
  });
  EXPECT_EQ(link->PendingHandOvers(), 0);
  ASSERT_NE(F().ToolPath(), nullptr);
  EXPECT_EQ(F().ToolPath()->Lines(), secondSet);
  // The path is the first child of the tool-path set, once.
  EXPECT_EQ(O().ToolPathSet->Child(0), F().ToolPath());
  EXPECT_EQ(O().ToolPathSet->Count(), 5);
  EXPECT_EQ(F().ToolPath()->Name(), QStringLiteral("ToolPath"));

  // Nothing: the path goes, the set keeps its other children.
  link->SetToolPath(nullptr);
  EXPECT_EQ(F().ToolPath(), nullptr);
  EXPECT_EQ(O().ToolPathSet->Child(0), O().MCSRoot);
  EXPECT_EQ(O().ToolPathSet->Count(), 4);
}

TEST_F(SceneToolPath, OnlyTheHandOverCrossesThreadsAndAGoneFrameTouchesNothing) {
  std::shared_ptr<TGLSceneFrameLink> link = F().SceneInterface();
  // The other operations belong to the main thread: refused elsewhere.
  RunBesideMainThread([&] {
    link->BeginUpdate();
    link->ZoomToFit(glzm_Front);
  });
  EXPECT_EQ(F().UpdateCount(), 0);

  // The frame goes while a manager still holds its link: every call, from any thread, does nothing (a set handed
  // over is freed, which the sanitizer tree checks).
  Frame.reset();
  link->SetToolPath(ToolPathOfLength(5));
  link->BeginUpdate();
  link->EndUpdate();
  link->AdjustNearPlaneBias();
  link->ZoomToFit(glzm_ISO_1);
  RunBesideMainThread([&] { link->SetToolPath(ToolPathOfLength(5)); });
  EXPECT_EQ(link->PendingHandOvers(), 0);
}

TEST_F(SceneToolPath, TheSceneLinkOfTheCompileThreadNeverDeadlocksWithTheMainThreadsReset) {
  // The compile-runtime thread links its path to the scene (a hand-over that waits for the main thread) while the
  // main thread resets the manager (which takes the manager's lock): neither may hold what the other waits for.
  TToolPathManager& manager = *F().ToolPathManager();
  TWatchdog watchdog(std::chrono::seconds(120));
  int resets = 0;
  RunBesideMainThread(
      [&] {
        for (int round = 0; round < 1000; ++round) manager.SceneLink();
      },
      [&] {
        manager.Clear();
        ++resets;
      });
  EXPECT_GT(resets, 0);
  EXPECT_EQ(F().SceneInterface()->PendingHandOvers(), 0);
  // The last link may have come after the last reset; a reset now leaves no path shown.
  manager.Clear();
  EXPECT_EQ(F().ToolPath(), nullptr);
  EXPECT_FALSE(manager.IsSceneLinked());
}
