// The project manager's hidden window: requests posted from any thread reach the handler on the main thread, later
// and in posting order; a window destroyed first drops them.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <thread>
#include <vector>

#include "PipelineTestSupport.h"
#include "vxProjectManagerWindow.h"

TEST(ProjectManagerWindow, PostedMessagesReachTheHandlerOnTheMainThreadInOrder) {
  PipelineTestApp();
  TProjectManagerWindow window;
  std::vector<TProjectManagerMessage> handled;
  std::vector<QThread*> threads;
  window.SetHandler([&](TProjectManagerMessage Message) {
    handled.push_back(Message);
    threads.push_back(QThread::currentThread());
  });
  std::thread poster([&window] {
    window.PostMessage(pmmsg_UserMessage);
    window.PostMessage(pmmsg_RestartError);
    window.PostMessage(pmmsg_UserMedia);
  });
  // Joining first means the three messages are already queued when the handler is checked. The
  // vectors need no lock, since the handler is expected to run on this thread alone.
  poster.join();
  EXPECT_TRUE(handled.empty()) << "posting returns before the message is handled";
  // No event loop runs in the test, so the queue is delivered by hand.
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(handled, (std::vector<TProjectManagerMessage>{pmmsg_UserMessage, pmmsg_RestartError, pmmsg_UserMedia}));
  for (QThread* t : threads) EXPECT_EQ(t, QCoreApplication::instance()->thread());
  EXPECT_EQ(ProjectManagerMessageName(1027), QStringLiteral("RESTART_ERROR"));
  EXPECT_EQ(ProjectManagerMessageName(1028), QStringLiteral("USER_MEDIA"));
  EXPECT_EQ(ProjectManagerMessageName(1029), QStringLiteral("USER_MESSAGE"));
  // A number without a message gives an empty name, not a substitute text.
  EXPECT_TRUE(ProjectManagerMessageName(1030).isEmpty());
}

TEST(ProjectManagerWindow, MessagesPendingAtDestructionAreDropped) {
  PipelineTestApp();
  // The counter is declared outside the block, so it outlives the window whose handler refers to
  // it.
  int handled = 0;
  {
    TProjectManagerWindow window;
    window.SetHandler([&handled](TProjectManagerMessage) { ++handled; });
    window.PostMessage(pmmsg_UserMessage);
  }
  // The message was still queued when the window went; delivering the queue now must not call the
  // handler.
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(handled, 0);
}
