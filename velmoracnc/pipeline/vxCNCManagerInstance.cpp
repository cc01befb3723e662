/*
 * Keeps one process-wide manager pointer in an atomic; the release store paired with the acquire
 * load lets a thread that sees the pointer also see what was written before its installation.
 */
#include "vxCNCManagerInstance.h"

#include <atomic>

namespace {

std::atomic<ICNCManager*> GManager{nullptr};

}  // namespace

ICNCManager* CNCManager() { return GManager.load(std::memory_order_acquire); }

void SetCNCManager(ICNCManager* Manager) { GManager.store(Manager, std::memory_order_release); }

TCNCLogManager* CNCManagerLog() {
  // Loaded once, so the null test and the call use the same pointer even if another thread swaps
  // it.
  ICNCManager* m = CNCManager();
  return m ? m->CNCLogManager() : nullptr;
}

TProgramSettings* CNCManagerProgramSettings() {
  ICNCManager* m = CNCManager();
  return m ? m->ProgramSettings() : nullptr;
}

uint32_t CNCManagerInterpSampleTime() {
  ICNCManager* m = CNCManager();
  return m ? m->InterpSampleTime() : DefaultInterpSampleTime;
}
