// The program's one CNC manager as the pipeline reaches it where no manager was handed over (the CNC log of the
// diagnostic lines, the tool colours of the tool-path store, the interpolation sample time).
//
// The machine manager installs itself with SetCNCManager at start-up and removes itself before it is destroyed.
// Without an installed manager the readers behave as in a program without machine: no log lines, default colours,
// the default sample time.
#pragma once

#include <cstdint>

#include "vxICNCManager.h"

class TCNCLogManager;
class TProgramSettings;

// The installed manager, or nullptr.
ICNCManager* CNCManager();
// Installs the manager (nullptr removes it). The manager must outlive its installation.
void SetCNCManager(ICNCManager* Manager);

// Shortcuts that answer for a missing manager.
TCNCLogManager* CNCManagerLog();                // nullptr without a manager
TProgramSettings* CNCManagerProgramSettings();  // nullptr without a manager
uint32_t CNCManagerInterpSampleTime();          // DefaultInterpSampleTime without a manager

// Interpolation sample time in milliseconds when no manager tells otherwise.
constexpr uint32_t DefaultInterpSampleTime = 4;

// Installs a manager for the length of a scope and restores the previous one.
class TScopedCNCManager {
 public:
  explicit TScopedCNCManager(ICNCManager& Manager) : FPrevious(CNCManager()) { SetCNCManager(&Manager); }
  ~TScopedCNCManager() { SetCNCManager(FPrevious); }
  TScopedCNCManager(const TScopedCNCManager&) = delete;
  TScopedCNCManager& operator=(const TScopedCNCManager&) = delete;

 private:
  ICNCManager* FPrevious;
};
