// The board's alarms and warnings as the program keeps them. The CNC manager creates it first of its managers and
// refreshes it on every tick of its update timer.
//
// So far it only holds its place in the start-up order: Update reads nothing yet.
#pragma once

class ICNCManager;

class TAlarmsWarningsManager {
 public:
  explicit TAlarmsWarningsManager(ICNCManager& CNCManager) : FCNCManager(CNCManager) {}
  TAlarmsWarningsManager(const TAlarmsWarningsManager&) = delete;
  TAlarmsWarningsManager& operator=(const TAlarmsWarningsManager&) = delete;

  // One refresh from the board (update timer, main thread).
  void Update() {}

 private:
  [[maybe_unused]] ICNCManager& FCNCManager;
};
