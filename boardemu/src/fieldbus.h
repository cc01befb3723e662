// The EtherCAT field bus of the board: the slave table behind the EC_MAIN and EC_FUN symbols, the
// HasFieldBus flag of monitor block A and the boot through smInitFieldBus while the bus starts.
#pragma once

#include "control.h"

#include <cstdint>
#include <vector>

namespace bemu {

class Board;

struct FieldBusSlave {
  int64_t status = 0;  // state in bits 0-7, error code in bits 16-31
  int64_t vendor = 0, product = 0, serial = 0, physical = 0;
  int ports = 0;  // two bits a port, the upper one set when connected
};

class FieldBus {
 public:
  // The slave tables hold this many entries; counts beyond it are refused.
  static constexpr int kMaxSlaves = 64;
  // A boot through smInitFieldBus lasts this long (wall time), FieldBusProgress rising in steps.
  static constexpr int64_t kBootMs = 1000;

  explicit FieldBus(Board& board) : b_(board) {}

  // An EtherCAT configuration is present (block A word 36 bit 29).
  bool configured() const { return configured_; }
  int progress() const { return progress_; }
  int message() const { return message_; }
  // The application starts: with a configuration the board passes through smInitFieldBus first.
  void beginBoot(int64_t now);
  void tick(int64_t now);
  int64_t nextDeadline() const;
  // The "ethercat" control request.
  void addControlCommands(std::vector<ControlCommand>& table);

 private:
  void publish();
  Board& b_;
  bool configured_ = false;
  int netState_ = 0;
  int64_t lostFrames_ = 0;
  int active_ = 0, expected_ = 0;
  std::vector<FieldBusSlave> slaves_;
  int64_t bootStartMs_ = -1;  // -1: not booting
  int progress_ = 0, message_ = 0;
};

}  // namespace bemu
