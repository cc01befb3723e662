/*
 * Turns received discovery datagrams into queued answers or changed network settings. receive
 * classifies a request by marker, version, operation letter and exact size; a find queues an
 * answer for each matching board, while a write goes to applyWrite and is not answered. Both work
 * on the list from boards(), which is rebuilt, extended or cut at the time of use to fit the
 * current first serial number and count. networkState and restoreNetwork carry that list to and
 * from JSON. Active faults change the board count, the answer bytes or their timing.
 */
#include "udp_discovery.h"

#include "board.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

namespace bemu {

namespace {

using namespace udpframe;

// sizeof counts the closing zero of the literal, which is not sent: the sizes are 6 and 3.
constexpr size_t kMarkerSize = sizeof kMarker - 1, kEndSize = sizeof kEnd - 1;
constexpr size_t kFirmwareNameSize = 8;
// Where the fields of a write request begin (from 0).
constexpr size_t kWriteMac = 8, kWriteSerial = 14, kWriteIp = 18, kWriteNetmask = 22, kWriteGateway = 26,
                 kWriteSockets = 30;
// The serial number of udp_end_inside: its bytes are 00 "E" "N" "D".
constexpr uint32_t kSerialHoldingEnd = 0x00454E44;

// The length test comes first so that memcmp does not read past a short datagram.
bool startsWithMarker(const uint8_t* p, size_t n) {
  return n >= kMarkerSize && std::memcmp(p, kMarker, kMarkerSize) == 0;
}

void putMac(Bytes& out, uint32_t serial) {
  out.insert(out.end(), std::begin(kMacPrefix), std::end(kMacPrefix));
  putBE(out, serial, 4);
}

// Reads six bytes at mac, so the caller must have checked the size. Serial 0x00000102 matches E2
// 40 00 00 01 02.
bool macMatches(const uint8_t* mac, uint32_t serial) {
  Bytes want;
  putMac(want, serial);
  return std::equal(want.begin(), want.end(), mac);
}

std::string dotted(const std::array<uint8_t, 4>& a) {
  return std::to_string(a[0]) + "." + std::to_string(a[1]) + "." + std::to_string(a[2]) + "." + std::to_string(a[3]);
}

}  // namespace

// A changed first serial number discards the whole list, including settings that a write gave. A
// lower count drops boards from the end, and a later rise creates them anew with default settings.
// The result refers to the member itself, so changes made through it persist.
std::vector<UdpBoardNet>& UdpDiscovery::boards(int64_t now) {
  int count = b_.core.opt.udpBoards;
  if (const Fault* f = b_.core.faults.active(FaultId::UdpBoards, now)) count = f->intParam("n", count);
  const uint32_t first = b_.core.effectiveIdentity(now).serial;
  if (boards_.empty() || boards_.front().serial != first) boards_.clear();
  // Boards keep what a write gave them; new ones start from the board's own address, one further each.
  in_addr bind{};
  if (inet_pton(AF_INET, b_.core.opt.bind.c_str(), &bind) != 1 || bind.s_addr == 0)
    inet_pton(AF_INET, "127.0.0.1", &bind);
  const uint32_t base = ntohl(bind.s_addr);
  const int tcpPort = b_.core.opt.port > 0 ? b_.core.opt.port : 5001;
  while (static_cast<int>(boards_.size()) < count) {
    UdpBoardNet net;
    const uint32_t k = static_cast<uint32_t>(boards_.size());
    net.serial = first + k;
    const uint32_t ip = base + k;
    net.ip = {uint8_t(ip >> 24), uint8_t(ip >> 16), uint8_t(ip >> 8), uint8_t(ip)};
    net.netmask = {255, 255, 255, 0};
    // With TCP port 5001 the list is 0, 5001, 5002 and five zeros.
    net.sockets = {0, static_cast<uint16_t>(tcpPort), static_cast<uint16_t>(tcpPort + 1), 0, 0, 0, 0, 0};
    boards_.push_back(net);
  }
  boards_.resize(static_cast<size_t>(count));
  return boards_;
}

// Builds the fields in wire order: 8 bytes of marker, version and operation, 10 of MAC and serial,
// 8 of name, 3 of version numbers, 4 of hardware id, 12 of addresses, 16 of sockets and 3 of end
// mark, 64 in total. The size and junk faults act on the finished answer.
Bytes UdpDiscovery::answer(const UdpBoardNet& net, int64_t now) {
  const Identity id = b_.core.effectiveIdentity(now);
  Faults& faults = b_.core.faults;
  Bytes a;
  putText(a, kMarker);
  const Fault* version = faults.active(FaultId::UdpVersion, now);
  a.push_back(version ? static_cast<uint8_t>(version->intParam("value", 2)) : kVersion);
  a.push_back(kFind);
  // The replacement goes into both the MAC and the serial field, so the two still agree; the
  // stored board keeps its own number.
  const uint32_t serial = faults.active(FaultId::UdpEndInside, now) ? kSerialHoldingEnd : net.serial;
  putMac(a, serial);
  putBE(a, serial, 4);
  std::string name = id.osName.substr(0, kFirmwareNameSize);
  name.resize(kFirmwareNameSize, ' ');
  putText(a, name);
  a.push_back(static_cast<uint8_t>(id.osVersion));
  a.push_back(static_cast<uint8_t>(id.osMajor));
  a.push_back(static_cast<uint8_t>(id.osMinor));
  putBE(a, static_cast<uint32_t>(id.hardwareId), 4);
  for (const auto* address : {&net.ip, &net.netmask, &net.gateway}) a.insert(a.end(), address->begin(), address->end());
  for (uint16_t port : net.sockets) putBE(a, port, 2);
  putText(a, kEnd);
  // The minimum keeps a large fault value from lengthening the answer. By default 63 bytes remain,
  // which cuts the last letter of the end mark.
  if (const Fault* f = faults.active(FaultId::UdpTruncate, now))
    a.resize(std::min(a.size(), static_cast<size_t>(f->intParam("bytes", kAnswerSize - 1))));
  // Junk is inserted after the cut, so its bytes do not count towards the truncated size.
  if (const Fault* f = faults.active(FaultId::UdpJunk, now)) {
    Bytes junk;
    if (!fromHex(f->strParam("hex", "454E4400FF"), junk)) junk = {0xFF};
    a.insert(a.begin(), junk.begin(), junk.end());
  }
  return a;
}

// Needs kWriteSize readable bytes, which receive has checked: the sockets start at 30 and take 16
// bytes, and the end mark fills 46 to 48.
void UdpDiscovery::applyWrite(const uint8_t* p, int64_t now) {
  const uint32_t serial = static_cast<uint32_t>(getBE(p + kWriteSerial, 4));
  for (UdpBoardNet& net : boards(now)) {
    if (net.serial != serial || !macMatches(p + kWriteMac, serial)) continue;
    std::copy_n(p + kWriteIp, 4, net.ip.begin());
    std::copy_n(p + kWriteNetmask, 4, net.netmask.begin());
    std::copy_n(p + kWriteGateway, 4, net.gateway.begin());
    for (int i = 0; i < kSockets; ++i)
      net.sockets[static_cast<size_t>(i)] = static_cast<uint16_t>(getBE(p + kWriteSockets + 2 * i, 2));
    // Saving follows the last field, so a half-changed board is not what gets saved.
    b_.retentive.save();
    b_.core.rec.add("udp_write", {{"serial", serial},
                                  {"applied", true},
                                  {"ip", dotted(net.ip)},
                                  {"netmask", dotted(net.netmask)},
                                  {"gateway", dotted(net.gateway)}});
    return;
  }
  b_.core.rec.add("udp_write", {{"serial", serial}, {"applied", false}, {"why", "no board with that MAC and serial"}});
}

void UdpDiscovery::receive(const uint8_t* p, size_t n, const std::string& host, int port, int64_t now) {
  const std::string peer = host + ":" + std::to_string(port);
  // The length tests guard the reads at index 6 and 7; a shorter datagram gets operation 0 and
  // stays "ignored".
  const bool versionOk = n > kMarkerSize && p[kMarkerSize] == kVersion;
  const uint8_t op = n > kMarkerSize + 1 ? p[kMarkerSize + 1] : 0;
  std::string kind = "ignored";
  if (startsWithMarker(p, n) && versionOk) {
    if (op == kFind && n == kFindSize)
      kind = "find";
    else if (op == kFind && n == kTargetedFindSize)
      kind = "targeted_find";
    else if (op == kWrite && n == kWriteSize && std::memcmp(p + kWriteSize - kEndSize, kEnd, kEndSize) == 0)
      kind = "write";
  }
  b_.core.rec.add("udp_in", {{"peer", peer}, {"request", kind}, {"size", n}, {"bytes", toHex(p, n)}});
  if (kind == "write") {
    applyWrite(p, now);
    return;
  }
  if (kind != "find" && kind != "targeted_find") return;
  // This test comes after the write branch, so the silent fault suppresses answers but does not
  // stop writes.
  if (b_.core.faults.active(FaultId::UdpSilent, now)) return;
  const Fault* spread = b_.core.faults.active(FaultId::UdpSpread, now);
  // With a step of 1000 ms, three answering boards are due at now, now + 1000 and now + 2000.
  // Boards skipped by a targeted find add no delay.
  const int64_t stepMs = spread ? spread->intParam("ms", 1000) : 0;
  int64_t due = now;
  for (const UdpBoardNet& net : boards(now)) {
    if (kind == "targeted_find" && !macMatches(p + kFindSize, net.serial)) continue;
    UdpDatagram d{answer(net, now), host, port, due};
    b_.core.rec.add("udp_out",
                    {{"peer", peer}, {"serial", net.serial}, {"due_ms", due - now}, {"bytes", toHex(d.bytes)}});
    out_.push_back(std::move(d));
    due += stepMs;
  }
  // nextDeadline looks only at the front, so the earliest answer must be there. A stable sort
  // keeps the queueing order for equal times.
  std::stable_sort(out_.begin(), out_.end(),
                   [](const UdpDatagram& a, const UdpDatagram& b) { return a.dueMs < b.dueMs; });
}

// Reads the stored list without calling boards(), so it is empty until something has built or
// restored it.
json UdpDiscovery::networkState() const {
  json list = json::array();
  for (const UdpBoardNet& net : boards_)
    list.push_back({{"serial", net.serial},
                    {"ip", net.ip},
                    {"netmask", net.netmask},
                    {"gateway", net.gateway},
                    {"sockets", net.sockets}});
  return list;
}

// Fills a local list and moves it in at the end, so an exception leaves the current settings
// untouched.
void UdpDiscovery::restoreNetwork(const json& state) {
  std::vector<UdpBoardNet> boards;
  for (const json& b : state) {
    UdpBoardNet net;
    net.serial = b.at("serial").get<uint32_t>();
    net.ip = b.at("ip").get<std::array<uint8_t, 4>>();
    net.netmask = b.at("netmask").get<std::array<uint8_t, 4>>();
    net.gateway = b.at("gateway").get<std::array<uint8_t, 4>>();
    net.sockets = b.at("sockets").get<std::array<uint16_t, kSockets>>();
    // boards() checks only the first serial number and numbers new boards by position. After 100
    // and 101 it adds 102, which fits only a list without gaps.
    if (!boards.empty() && net.serial != boards.back().serial + 1)
      throw std::runtime_error("network: serial numbers of the boards must follow each other");
    boards.push_back(net);
  }
  boards_ = std::move(boards);
}

// The handler captures this, so the object must outlive the command table. It calls boards(now),
// so a request can also build or resize the list.
void UdpDiscovery::addControlCommands(std::vector<ControlCommand>& table) {
  table.push_back({"udp",
                   [this](const ControlArgs& a, int64_t now) {
                     a.only({});
                     json list = json::array();
                     for (const UdpBoardNet& net : boards(now))
                       list.push_back({{"serial", net.serial},
                                       {"ip", dotted(net.ip)},
                                       {"netmask", dotted(net.netmask)},
                                       {"gateway", dotted(net.gateway)},
                                       {"sockets", net.sockets}});
                     return controlOk({{"boards", list}});
                   },
                   "{}: the network settings of the boards that answer discovery"});
}

}  // namespace bemu
