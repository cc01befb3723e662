// The board emulator as a process part: the TCP server of the board protocol (one client at a
// time) and the JSON control channel on loopback, served by one event-loop thread.
#pragma once

#include "boardemu/options.h"

#include <memory>
#include <string>

namespace bemu {

class Emulator {
 public:
  explicit Emulator(Options options);
  ~Emulator();
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  // Binds the sockets and starts the loop thread; false with a message when that fails.
  bool start(std::string* error);
  void stop();
  int tcpPort() const;
  int controlPort() const;
  // {"ready":true,"tcp":PORT,"control":PORT,"udp":PORT,"pid":N}
  std::string readyLine() const;

 private:
  class Loop;
  std::unique_ptr<Loop> loop_;
};

}  // namespace bemu
