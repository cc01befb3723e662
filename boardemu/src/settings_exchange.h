// The settings exchange of SYS_DATA.Command: a read hands out the live set, a write stages a
// copy that the board checks and takes over; the settings CRC follows the live set.
#pragma once

#include "control.h"
#include "settings.h"

#include <optional>
#include <string>
#include <utility>

namespace bemu {

class Board;

class SettingsExchange {
 public:
  // Phases of one exchange, as reported by status and by the "settings=..." wait condition.
  enum class Phase { Idle, ReadRequested, ReadOpen, WriteOpen, Applying, Done };
  static const char* phaseName(Phase p);

  explicit SettingsExchange(Board& board) : b_(board) {}
  void registerWrites();
  void tick(int64_t now);
  int64_t nextDeadline() const;

  // Copies between the live set and the SYS_EDIT symbols.
  void toSymbols(const BoardSettings& s);
  BoardSettings fromSymbols() const;
  // An access of a SYS_EDIT symbol by the HMI; true when a fault silences it.
  bool itemAccess(bool isWrite, int64_t now);
  bool writeAllowed() const { return phase_ == Phase::WriteOpen && !writeRefused_; }
  // Ends an open exchange; a write that was not taken over leaves the live set as it was.
  void release(const std::string& why);
  // The value SYS_DATA.Command shows.
  int commandValue() const { return command_; }
  Phase phase() const { return phase_; }
  bool open() const { return phase_ != Phase::Idle; }
  void setCommandValue(int v) { command_ = v; }
  // A control "set" of SYS_EDIT symbols outside a write exchange becomes the live set.
  void takeSymbolsAsLive();

  json control(const ControlArgs& args);

 private:
  void command(int value, int64_t now);
  void apply(int64_t now);
  Board& b_;
  Phase phase_ = Phase::Idle;
  int command_ = 0;
  int64_t dueMs_ = -1, trafficMs_ = 0;
  int accesses_ = 0;
  bool writeRefused_ = false;
  uint32_t crcBefore_ = 0;
  std::optional<std::pair<std::string, int32_t>> alterOnWrite_;
};

}  // namespace bemu
