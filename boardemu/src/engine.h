// The emulator without its sockets: the board, the frame parser and answer queue of the one
// board-port client, the control channel's request table, the machine clock and the faults.
// The socket loop (Emulator) and in-process drivers (InProcessBoard) feed it bytes and lines.
#pragma once

#include "board.h"
#include "control.h"
#include "faults.h"
#include "frame.h"
#include "boardemu/options.h"
#include "record.h"

#include <deque>
#include <memory>
#include <string>
#include <string_view>

namespace bemu {

class Engine {
 public:
  // Bytes for the board-port client, due at a time (answer delays and slow bytes are faults).
  struct Chunk {
    Bytes bytes;
    int64_t dueMs = 0;
    bool closeAfter = false;
    bool rebootAfter = false;
    int rebootMode = 2;
  };
  // A wait request that is answered later.
  struct PendingWait {
    std::string expr;
    int64_t deadlineMs = 0;
  };

  explicit Engine(Options options);
  // Opens the log, arms the preset faults and builds the board; false with a message.
  bool init(int64_t nowMs, std::string* error);
  const Options& options() const { return opt_; }
  Record& record() { return rec_; }
  Board& board() { return *board_; }

  // --- the board port
  void clientConnected(const std::string& peer, int64_t now);
  void clientClosed(const std::string& why, int64_t now);
  bool clientConnected() const { return client_.connected; }
  // Bytes from the client: frames are parsed and answered into the output queue.
  void clientBytes(const uint8_t* p, size_t n, int64_t now);
  std::deque<Chunk>& output() { return client_.out; }
  // A chunk has gone out completely: closes the link or reboots when it asks to.
  void chunkSent(const Chunk& c, int64_t now);
  // The transport should close the client (a fault, a control request, a reboot).
  bool takeCloseRequest(std::string* why);

  // --- listener: closed while the board reboots or refuses connections on purpose
  bool listenerWanted() const { return listenerWanted_; }

  // --- control channel
  // One request line; returns the reply line, or "" when a wait is pending (then `wait` is set).
  std::string controlLine(std::string_view line, int64_t now, PendingWait* wait);
  // The reply of a pending wait once it is met or timed out; "" while it still waits.
  std::string checkWait(const PendingWait& wait, int64_t now);

  // --- time
  void tick(int64_t now);
  int64_t nextDeadline(int64_t now);
  int64_t wallMs() const;
  int64_t machineMs() const;

  std::string readyLine(int pid) const;
  void setPorts(int tcp, int control) {
    tcpPort_ = tcp;
    controlPort_ = control;
  }
  void setUdpPort(int udp) { udpPort_ = udp; }

 private:
  struct Client {
    bool connected = false;
    FrameParser parser;
    std::deque<Chunk> out;
    std::deque<Bytes> chain;  // frames of an answer waiting for continuation requests
    int chainBreakAfter = -1;
    int chainSent = 0;
    int64_t lastByteMs = 0;
    int64_t requestUs = 0;
    bool silent = false;  // accepted but never answered
    std::string peer;
  };
  void onFrame(const ParsedFrame& f, int64_t now);
  void sendReply(Reply r, int64_t now);
  void requestClose(const std::string& why);
  void beginReboot(int downMs, int modeAfter, int64_t now);
  void buildTable();
  json controlRequest(const json& req, int64_t now, PendingWait* wait);
  bool conditionMet(const std::string& expr);
  void trace(const char* dir, const Bytes& b) const;
  int64_t machineTarget(int64_t now) const;
  void rebaseMachineClock(int64_t now);
  void runMachine(int64_t now);
  void catchUpIdleMachine();

  Options opt_;
  int tcpPort_ = 0, controlPort_ = 0, udpPort_ = -1;  // udp -1: not listening
  Record rec_;
  Faults faults_;
  std::unique_ptr<Board> board_;
  std::vector<ControlCommand> table_;
  Client client_;
  bool closeRequested_ = false;
  std::string closeWhy_;
  bool listenerWanted_ = true;
  int64_t startMs_ = 0;
  int64_t listenerBackMs_ = -1;  // listener closed until then (-1: open, -2: closed until cleared)
  bool rebootPending_ = false;
  int rebootMode_ = 2;
  // machine time
  double timeScale_ = 1.0;
  bool timePaused_ = false, timeStep_ = false;
  int64_t machineBaseMs_ = 0, machineAnchorWall_ = 0;
  bool behind_ = false;
};

}  // namespace bemu
