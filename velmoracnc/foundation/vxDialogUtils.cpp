/*
 * Shows message boxes through one installed host, or logs them when there is none. A call on the
 * main thread goes straight to the host; a call on a worker thread puts its request into a static
 * slot, has the main thread run the matching synchronized method and waits. Both kinds of box
 * share one lock, held from filling the slot until it is emptied again.
 */
#include "vxDialogUtils.h"

#include "vxGNUGetTextUtils.h"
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

// Loads the host pointer once, so the test and the call use the same one even if SetMessageBoxHost
// runs in between.
int32_t ShowCustomOnMain(const TCustomMessageRequest& Request) {
  if (IMessageBoxHost* host = gHost.load()) return host->ShowCustomMessage(Request);
  qWarning().noquote() << "[message]" << Request.Title << "-" << Request.Instruction << "-" << Request.Content;
  return CustomMessageCancelled;
}

void ShowErrorOnMain(const TErrorMessageRequest& Request) {
  if (IMessageBoxHost* host = gHost.load()) {
    host->ShowErrorMessage(Request);
    return;
  }
  qWarning().noquote() << "[error]" << Request.Title << "-" << Request.Instruction << "-" << Request.Content
                       << Request.ExpandedText;
}

}  // namespace

void SetMessageBoxHost(IMessageBoxHost* Host) { gHost.store(Host); }

IMessageBoxHost* GetMessageBoxHost() { return gHost.load(); }

TCustomMessageRequest TCustomMessageSynchronized::Request;
int32_t TCustomMessageSynchronized::Result = CustomMessageCancelled;
TErrorMessageRequest TErrorMessageSynchronized::Request;

void TCustomMessageSynchronized::ShowCustomMessageSynchronized() { Result = ShowCustomOnMain(Request); }

void TErrorMessageSynchronized::ShowErrorMessageSynchronized() { ShowErrorOnMain(Request); }

int32_t ShowCustomMessage(const QString& Title, const QString& Instruction, const QString& Content,
                          const QString& ExpandedText, const QStringList& Buttons, TTaskDialogIcon Icon) {
  TCustomMessageRequest request{Title, Instruction, Content, ExpandedText, Buttons, Icon};
  // The main thread must bypass the lock: a worker holding it waits for the main thread, so
  // waiting here for that worker would block both.
  if (IsMainThread()) return ShowCustomOnMain(request);
  std::lock_guard<std::mutex> guard(HandOverLock());
  TCustomMessageSynchronized::Request = std::move(request);
  // Reset under the lock, so the answer to an earlier box cannot be taken for this one's.
  TCustomMessageSynchronized::Result = CustomMessageCancelled;
  // The hand-over slot is emptied however the call ends, a raise of the main thread included.
  const auto clear = qScopeGuard([] { TCustomMessageSynchronized::Request = TCustomMessageRequest(); });
  SynchronizeOnMainThread(&TCustomMessageSynchronized::ShowCustomMessageSynchronized);
  // Result is copied before the locals are destroyed; then the slot is cleared and the lock
  // released, in that order, so the next worker's request is not wiped.
  return TCustomMessageSynchronized::Result;
}

void ShowNotAvailableMessage(const QString& WindowName) {
  // An empty name is not looked up, since GNU gettext catalogues keep their header under the empty
  // key.
  ShowCustomMessage(_("Not available"), WindowName.isEmpty() ? QString() : _(WindowName),
                    _("This window is not part of this build of the Control Software."), QString(), {_("OK")},
                    tiInformation);
}

void ShowErrorMessage(const QString& Title, const QString& Instruction, const QString& Content,
                      const QString& ExpandedText, bool SizeToContent) {
  TErrorMessageRequest request{Title, Instruction, Content, ExpandedText, SizeToContent};
  if (IsMainThread()) {
    ShowErrorOnMain(request);
    return;
  }
  std::lock_guard<std::mutex> guard(HandOverLock());
  TErrorMessageSynchronized::Request = std::move(request);
  const auto clear = qScopeGuard([] { TErrorMessageSynchronized::Request = TErrorMessageRequest(); });
  SynchronizeOnMainThread(&TErrorMessageSynchronized::ShowErrorMessageSynchronized);
}
