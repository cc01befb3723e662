// The board's side of the UDP configuration protocol: find and targeted find requests answered to
// the sender, write requests applied to the board whose MAC and serial number they carry. Several
// boards can answer (--udp-boards, udp_boards), each with its own network settings. The socket is
// the loop's; this part turns datagrams into answers due at a time.
#pragma once

#include "bytes.h"
#include "control.h"

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace bemu {

class Board;

// Datagram layout (big-endian numbers, addresses in network order).
namespace udpframe {
constexpr char kMarker[] = "VEKETH";
constexpr char kEnd[] = "END";
constexpr uint8_t kVersion = 1;
constexpr uint8_t kFind = 'F', kWrite = 'W';
constexpr size_t kFindSize = 8, kTargetedFindSize = 14, kWriteSize = 49, kAnswerSize = 64;
constexpr int kSockets = 8;
constexpr uint8_t kMacPrefix[2] = {0xE2, 0x40};  // a board's MAC: these two bytes and its serial number
}  // namespace udpframe

struct UdpDatagram {
  Bytes bytes;
  std::string host;
  int port = 0;
  int64_t dueMs = 0;
};

// The network settings one board answers with and takes from a write request.
struct UdpBoardNet {
  uint32_t serial = 0;
  std::array<uint8_t, 4> ip{}, netmask{}, gateway{};
  std::array<uint16_t, udpframe::kSockets> sockets{};
};

class UdpDiscovery {
 public:
  explicit UdpDiscovery(Board& board) : b_(board) {}

  // A datagram from host:port; answers go to the output queue.
  void receive(const uint8_t* p, size_t n, const std::string& host, int port, int64_t now);
  std::deque<UdpDatagram>& output() { return out_; }
  int64_t nextDeadline() const { return out_.empty() ? -1 : out_.front().dueMs; }
  // The "udp" control request: the boards' network settings.
  void addControlCommands(std::vector<ControlCommand>& table);
  // The network settings for the retentive memory, and back; restoreNetwork throws json::exception or
  // std::runtime_error for a shape it cannot take.
  json networkState() const;
  void restoreNetwork(const json& state);

 private:
  // The boards that answer now (their count follows --udp-boards and the udp_boards fault).
  std::vector<UdpBoardNet>& boards(int64_t now);
  Bytes answer(const UdpBoardNet& net, int64_t now);
  void applyWrite(const uint8_t* p, int64_t now);
  Board& b_;
  std::vector<UdpBoardNet> boards_;
  std::deque<UdpDatagram> out_;
};

}  // namespace bemu
