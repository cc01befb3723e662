// The link as the board sees it: connect and disconnect, the process image the HMI writes
// (keep-alive, jog words, custom values, clock set) and the keep-alive watchdog.
#pragma once

#include <cstdint>
#include <vector>

namespace bemu {

class Board;

// Values of the setting ActionIfDisconnectedInRun: what a running job does when the PC is gone.
enum DisconnectedInRunAction { kDisconnectedInRunPause = 0, kDisconnectedInRunAlarm = 1 };

class Connection {
 public:
  explicit Connection(Board& board) : b_(board) {}
  void registerWrites();
  void onConnect(int64_t now);
  void onDisconnect(int64_t now);
  void onReboot();
  void tick(int64_t now);
  int64_t nextDeadline() const;
  // The last process image words as written by the HMI (word 0 = keep-alive).
  const std::vector<int32_t>& image() const { return image_; }

 private:
  void processImage(int first, int count, int64_t now);
  // Dead man: the link is gone (TCP closed or keep-alive stopped).
  void linkLost(int64_t now, const char* why);
  Board& b_;
  std::vector<int32_t> image_ = std::vector<int32_t>(31, 0);
  bool imageSeen_ = false;
  int64_t keepAliveChangedMs_ = 0;
  bool watchdogTripped_ = false;
};

}  // namespace bemu
