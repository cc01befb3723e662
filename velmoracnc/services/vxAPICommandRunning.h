// The remote API's "a command of ours runs" flag: false at start, set by the handlers of the start, resume and MDI
// commands while their command runs (on the main thread), read by the main window, which then shows and hides no
// busy window during compilations. Never set by a switch.
#pragma once

#include <atomic>

extern std::atomic<bool> APICommandRunning;

// Set while a command received over the API compiles and starts a job, so that the main window keeps its compile
// progress window hidden; cleared however the command ends.
class TAPICommandRunningScope {
 public:
  TAPICommandRunningScope() { APICommandRunning = true; }
  ~TAPICommandRunningScope() { APICommandRunning = false; }
  TAPICommandRunningScope(const TAPICommandRunningScope&) = delete;
  TAPICommandRunningScope& operator=(const TAPICommandRunningScope&) = delete;
};
