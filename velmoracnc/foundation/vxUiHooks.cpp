/*
 * Keeps one shared set of callbacks behind a mutex and hands out copies, so they run without the
 * lock held.
 */
#include "vxUiHooks.h"

#include <mutex>

namespace {
std::mutex gHooksLock;
TUiHooks& Hooks() {
  static TUiHooks hooks;
  return hooks;
}
}  // namespace

void SetUiHooks(const TUiHooks& hooks) {
  std::lock_guard<std::mutex> guard(gHooksLock);
  Hooks() = hooks;
}

TUiHooks GetUiHooks() {
  std::lock_guard<std::mutex> guard(gHooksLock);
  return Hooks();
}

TBusyCursorScope::TBusyCursorScope(bool Enabled) {
  if (!Enabled) return;
  const TUiHooks hooks = GetUiHooks();
  // Both hooks are required, so a cursor begun here keeps its matching end, even if other hooks
  // are installed meanwhile.
  if (hooks.BeginBusyCursor && hooks.EndBusyCursor) {
    hooks.BeginBusyCursor();
    FEnd = hooks.EndBusyCursor;
  }
}

TBusyCursorScope::~TBusyCursorScope() {
  if (FEnd) FEnd();
}
