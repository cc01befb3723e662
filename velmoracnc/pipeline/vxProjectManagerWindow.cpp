/*
 * Queues a message number to the application's thread and passes it there to the installed
 * handler. PostMessage captures only the number; Dispatch looks up the handler when the queued
 * call runs, so a handler installed after the posting still receives it. The mutex covers only the
 * handler, which several threads may touch.
 */
#include "vxProjectManagerWindow.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QThread>

#include <array>
#include <exception>
#include <utility>

#include "vxExceptionUtils.h"

namespace {

Q_LOGGING_CATEGORY(lcProjectWindow, "velmoracnc.pipeline.projectwindow")

struct TMessageName {
  TProjectManagerMessage Message;
  const char* Name;
};

constexpr std::array<TMessageName, 3> MessageNames{{
    {pmmsg_RestartError, "RESTART_ERROR"},
    {pmmsg_UserMedia, "USER_MEDIA"},
    {pmmsg_UserMessage, "USER_MESSAGE"},
}};

}  // namespace

QString ProjectManagerMessageName(int32_t Message) {
  for (const TMessageName& m : MessageNames)
    if (m.Message == Message) return QString::fromLatin1(m.Name);
  return QString();
}

TProjectManagerWindow::TProjectManagerWindow() {
  // Qt lets an object be pushed to another thread only from the thread it lives on, so the move is
  // made here, on the creating thread. Without an application object it stays there.
  if (QCoreApplication* app = QCoreApplication::instance(); app && thread() != app->thread())
    moveToThread(app->thread());
}

TProjectManagerWindow::~TProjectManagerWindow() = default;

void TProjectManagerWindow::PostMessage(TProjectManagerMessage Message) {
  // The posted call belongs to this object: Qt drops it with the object.
  QMetaObject::invokeMethod(
      this, [this, Message]() { Dispatch(Message); }, Qt::QueuedConnection);
}

void TProjectManagerWindow::SetHandler(TProjectManagerMessageHandler Handler) {
  std::lock_guard<std::mutex> lock(FLock);
  FHandler = std::move(Handler);
}

void TProjectManagerWindow::Dispatch(TProjectManagerMessage Message) {
  TProjectManagerMessageHandler handler;
  {
    // The handler runs from a copy, outside the lock: it may call SetHandler itself, which would
    // deadlock on this non-recursive mutex otherwise.
    std::lock_guard<std::mutex> lock(FLock);
    handler = FHandler;
  }
  if (!handler) {
    qCDebug(lcProjectWindow) << "message without handler:" << ProjectManagerMessageName(Message);
    return;
  }
  try {
    handler(Message);
  } catch (const std::exception&) {
    LogCaughtException(lcProjectWindow, Q_FUNC_INFO, qPrintable(ProjectManagerMessageName(Message)));
  }
}
