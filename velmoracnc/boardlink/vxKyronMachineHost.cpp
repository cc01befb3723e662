/*
 * Keeps the installed host in an atomic pointer, so lookup and replacement from different threads
 * need no lock.
 */
#include "vxKyronMachineHost.h"

#include <atomic>

namespace {
std::atomic<IKyronMachineHost*> gHost{nullptr};
}

IKyronMachineHost* KyronMachineHost() { return gHost.load(); }

void SetKyronMachineHost(IKyronMachineHost* Host) { gHost.store(Host); }

IKyronMachineHost& KyronMachineHostOrNone() {
  static IKyronMachineHost none;
  IKyronMachineHost* h = gHost.load();
  return h != nullptr ? *h : none;
}
