/*
 * Shares one process-wide pointer through a setter and getter.
 */
#include "vxIDesktopManager.h"

#include <atomic>

namespace {
// Only the pointer is atomic, not the object.
std::atomic<IDesktopManager*> GDesktopManager{nullptr};
}  // namespace

IDesktopManager* DesktopManager() { return GDesktopManager.load(); }

void SetDesktopManager(IDesktopManager* Value) { GDesktopManager.store(Value); }
