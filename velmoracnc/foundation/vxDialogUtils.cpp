#include "vxDialogUtils.h"

#include "vxSysUtils.h"

#include <QScopeGuard>
#include <QtDebug>

#include <atomic>
#include <mutex>

IMessageBoxHost::~IMessageBoxHost() = default;

namespace {

std::atomic<IMessageBoxHost*> gHost{nullptr};

// Serialises the hand-over of worker threads: one box is answered before the next is handed over.
std::mutex& HandOverLock() {
  static std::mutex lock;
  return lock;
}

int32_t ShowCustomOnMain(const TCustomMessageRequest& request) {
  if (IMessageBoxHost* host = gHost.load()) return host->ShowCustomMessage(request);
  qWarning().noquote() << "[message]" << request.Title << "-" << request.Instruction << "-" << request.Content;
  return CustomMessageCancelled;
}

void ShowErrorOnMain(const TErrorMessageRequest& request) {
  if (IMessageBoxHost* host = gHost.load()) {
    host->ShowErrorMessage(request);
    return;
  }
  qWarning().noquote() << "[error]" << request.Title << "-" << request.Instruction << "-" << request.Content
                       << request.ExpandedText;
}

}  // namespace

void SetMessageBoxHost(IMessageBoxHost* host) { gHost.store(host); }

IMessageBoxHost* GetMessageBoxHost() { return gHost.load(); }

TCustomMessageRequest TCustomMessageSynchronized::Request;
int32_t TCustomMessageSynchronized::Result = CustomMessageCancelled;
TErrorMessageRequest TErrorMessageSynchronized::Request;

void TCustomMessageSynchronized::ShowCustomMessageSynchronized() { Result = ShowCustomOnMain(Request); }

void TErrorMessageSynchronized::ShowErrorMessageSynchronized() { ShowErrorOnMain(Request); }

int32_t ShowCustomMessage(const QString& title, const QString& instruction, const QString& content,
                          const QString& expandedText, const QStringList& buttons, TTaskDialogIcon icon) {
  TCustomMessageRequest request{title, instruction, content, expandedText, buttons, icon};
  if (IsMainThread()) return ShowCustomOnMain(request);
  std::lock_guard<std::mutex> guard(HandOverLock());
  TCustomMessageSynchronized::Request = std::move(request);
  TCustomMessageSynchronized::Result = CustomMessageCancelled;
  // The hand-over slot is emptied however the call ends, a raise of the main thread included.
  const auto clear = qScopeGuard([] { TCustomMessageSynchronized::Request = TCustomMessageRequest(); });
  SynchronizeOnMainThread(&TCustomMessageSynchronized::ShowCustomMessageSynchronized);
  return TCustomMessageSynchronized::Result;
}

void ShowErrorMessage(const QString& title, const QString& instruction, const QString& content,
                      const QString& expandedText, bool sizeToContent) {
  TErrorMessageRequest request{title, instruction, content, expandedText, sizeToContent};
  if (IsMainThread()) {
    ShowErrorOnMain(request);
    return;
  }
  std::lock_guard<std::mutex> guard(HandOverLock());
  TErrorMessageSynchronized::Request = std::move(request);
  const auto clear = qScopeGuard([] { TErrorMessageSynchronized::Request = TErrorMessageRequest(); });
  SynchronizeOnMainThread(&TErrorMessageSynchronized::ShowErrorMessageSynchronized);
}
