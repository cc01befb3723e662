// The project manager's hidden window: a main-thread object to which the compile-runtime thread posts the three
// requests that need the operator (the restart error of a start from a line, a user media and a user message request
// of the running program). Posting returns at once; the message is handled later on the main thread, in posting
// order, by the handler the owner installs.
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <mutex>

// The messages, with their historical numbers.
enum TProjectManagerMessage : int32_t {
  pmmsg_RestartError = 1027,
  pmmsg_UserMedia = 1028,
  pmmsg_UserMessage = 1029,
};

// The log name of a message ("RESTART_ERROR", "USER_MEDIA", "USER_MESSAGE"); empty for another number.
QString ProjectManagerMessageName(int32_t Message);

using TProjectManagerMessageHandler = std::function<void(TProjectManagerMessage Message)>;

class TProjectManagerWindow : public QObject {
 public:
  // Made on any thread, it lives on the main thread (the thread of the application object).
  TProjectManagerWindow();
  ~TProjectManagerWindow() override;

  // Any thread. A message still pending when the window is destroyed is dropped.
  void PostMessage(TProjectManagerMessage Message);
  // The handler of every message (any thread); an empty handler leaves messages unhandled (logged only).
  void SetHandler(TProjectManagerMessageHandler Handler);

 private:
  void Dispatch(TProjectManagerMessage Message);

  std::mutex FLock;  // guards FHandler
  TProjectManagerMessageHandler FHandler;
};
