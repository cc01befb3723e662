// The emulator process: TCP server of the board protocol (one client at a time), the JSON
// control channel, fault injection on the wire and the board's timers, in one event loop.
#pragma once

#include "board.h"
#include "faults.h"
#include "frame.h"
#include "options.h"
#include "record.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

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
  int tcpPort() const { return tcpPort_; }
  int controlPort() const { return controlPort_; }
  std::string readyLine() const;

 private:
  struct Chunk {
    Bytes bytes;
    int64_t dueMs = 0;
    bool closeAfter = false;
    bool rebootAfter = false;
    int rebootMode = 2;
  };
  struct Client {
    int fd = -1;
    FrameParser parser;
    std::deque<Chunk> out;
    std::deque<Bytes> chain;  // frames of an answer waiting for continuation requests
    int chainBreakAfter = -1;
    int chainSent = 0;
    int64_t lastByteMs = 0;
    int64_t requestMs = 0;
    int64_t requestUs = 0;
    bool silent = false;  // accepted but never answered
    std::string peer;
  };
  struct ControlClient {
    int fd = -1;
    std::string in, out;
    bool waiting = false;
    std::string waitExpr;
    int64_t waitDeadline = 0;
    bool closing = false;
  };

  void loop();
  bool openListener(std::string* error);
  void closeListener();
  void acceptClient(int64_t now);
  void closeClient(const std::string& why, int64_t now);
  void readClient(int64_t now);
  void onFrame(const ParsedFrame& f, int64_t now);
  void sendReply(Reply r, int64_t now);
  void enqueueFrames(const std::vector<Bytes>& frames, const Reply& r, int64_t now);
  void flushClient(int64_t now);
  void beginReboot(int downMs, int modeAfter, int64_t now);
  void trace(const char* dir, const Bytes& b) const;

  void acceptControl();
  void readControl(ControlClient& c, int64_t now);
  json controlRequest(ControlClient& c, const json& req, int64_t now);
  void checkWaits(int64_t now);
  void flushControl(ControlClient& c);

  int64_t wallMs() const;
  int64_t machineMs() const;

  Options opt_;
  Record rec_;
  Faults faults_;
  std::unique_ptr<Board> board_;
  int tcpPort_ = 0, controlPort_ = 0;
  int listenFd_ = -1, controlFd_ = -1;
  int wakeFd_ = -1;
  Client client_;
  std::vector<std::unique_ptr<ControlClient>> controls_;
  int64_t startMs_ = 0;
  int64_t listenerBackMs_ = -1;  // listener closed until then (-1: open, -2: closed until cleared)
  bool rebootPending_ = false;
  int rebootMode_ = 2;
  // machine time
  double timeScale_ = 1.0;
  bool timePaused_ = false, timeStep_ = false;
  int64_t machineBaseMs_ = 0, machineAnchorWall_ = 0;
  std::atomic<bool> running_{false};
  std::thread thread_;
};

}  // namespace bemu
