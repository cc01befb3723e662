// The board's side of the UDP configuration protocol, from a socket bound to 127.0.0.1 that broadcasts as the host
// does. Registered to run in a private network namespace of its own; outside one it skips instead of broadcasting.
#include "emu_fixture.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Every interface is a loopback one: a namespace made for the test.
bool inPrivateNetworkNamespace() {
  // The list holds an entry for each address, so an interface can show up more than once. The flag
  // is and-ed over all of them, and a single non-loopback entry makes the result false. A failed
  // query also counts as not private.
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool onlyLoopback = true;
  for (ifaddrs* i = list; i; i = i->ifa_next) onlyLoopback = onlyLoopback && (i->ifa_flags & IFF_LOOPBACK);
  freeifaddrs(list);
  return onlyLoopback;
}

// Runs the emulator with two UDP boards, whose serial numbers are 300 and 301, and plays the host
// through one socket that sends the requests and collects the answers.
class Udp : public EmuTest {
 protected:
  void SetUp() override {
    // The skip returns before the socket is opened, so fd_ stays -1 and TearDown has nothing to
    // close.
    if (!inPrivateNetworkNamespace()) GTEST_SKIP() << "not in a private network namespace: no broadcast is sent";
    start([](bemu::Options& o) {
      o.udpOff = false;
      o.udpBoards = 2;
    });
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    int one = 1;
    // Without this option sendto to the broadcast address is refused.
    setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is left at 0, so the system picks a free one.
    ASSERT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
  }
  void TearDown() override {
    if (fd_ >= 0) close(fd_);
    EmuTest::TearDown();
  }
  void broadcast(const Bytes& b) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(1460);
    to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(sendto(fd_, b.data(), b.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to), ssize_t(b.size()));
  }
  // The datagrams that arrive within the time.
  std::vector<Bytes> answers(int timeoutMs = 400) {
    std::vector<Bytes> out;
    pollfd p{fd_, POLLIN, 0};
    // The timeout starts again after each datagram, so the loop ends once nothing has come for
    // timeoutMs. An expected silence therefore costs the full time.
    while (poll(&p, 1, timeoutMs) > 0) {
      uint8_t buf[256];
      const ssize_t n = recv(fd_, buf, sizeof buf, 0);
      if (n < 0) break;
      out.emplace_back(buf, buf + n);
    }
    return out;
  }
  // Without a MAC the request is 8 bytes and addresses every board; with one it is 14 bytes and
  // only the matching board answers.
  static Bytes find(const Bytes& mac = {}) {
    Bytes b = {'V', 'E', 'K', 'E', 'T', 'H', 1, 'F'};
    b.insert(b.end(), mac.begin(), mac.end());
    return b;
  }
  static Bytes write(const Bytes& mac, uint32_t serial, const Bytes& ip) {
    Bytes b = {'V', 'E', 'K', 'E', 'T', 'H', 1, 'W'};
    b.insert(b.end(), mac.begin(), mac.end());
    // The serial number goes out high byte first: 300 becomes 0, 0, 1, 44.
    for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(serial >> s));
    b.insert(b.end(), ip.begin(), ip.end());
    b.insert(b.end(), {255, 255, 255, 0, 0, 0, 0, 0});
    for (int i = 0; i < 16; ++i) b.push_back(0);
    b.insert(b.end(), {'E', 'N', 'D'});
    return b;
  }
  // Reads bytes 14 to 17, high byte first, so the answer must hold at least 18 bytes. The cast
  // keeps the shift by 24 out of signed arithmetic.
  static uint32_t serialOf(const Bytes& a) { return uint32_t(a[14]) << 24 | a[15] << 16 | a[16] << 8 | a[17]; }
  int fd_ = -1;
};

// The last two bytes hold the serial number: 0x012C is 300.
const Bytes kMac300 = {0xE2, 0x40, 0, 0, 0x01, 0x2C};

TEST_F(Udp, FindTargetedFindAndAWriteOnlyForItsBoard) {
  broadcast(find());
  auto a = answers();
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a[0].size(), 64u);
  EXPECT_EQ(serialOf(a[0]), 300u);
  EXPECT_EQ(serialOf(a[1]), 301u);
  EXPECT_EQ(std::string(a[0].end() - 3, a[0].end()), "END");

  broadcast(find({0xE2, 0x40, 0, 0, 0x01, 0x2D}));
  a = answers();
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(serialOf(a[0]), 301u);

  // A write whose MAC does not belong to its serial number changes nothing; the right one is taken.
  broadcast(write(kMac300, 301, {10, 0, 0, 7}));
  broadcast(write(kMac300, 300, {10, 0, 0, 9}));
  // The wait also gives the emulator time to record both writes before they are read.
  EXPECT_TRUE(answers(200).empty()) << "a write is not answered";
  const auto writes = records("udp_write");
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_FALSE(writes[0]["applied"].get<bool>());
  EXPECT_EQ(writes[1]["ip"], "10.0.0.9");
  broadcast(find(kMac300));
  a = answers();
  ASSERT_EQ(a.size(), 1u);
  // An answer carries the board's IP address in bytes 33 to 36.
  EXPECT_EQ(Bytes(a[0].begin() + 33, a[0].begin() + 37), (Bytes{10, 0, 0, 9}));

  // Anything else is recorded and ignored.
  broadcast({'V', 'E', 'K', 'E', 'T', 'H', 2, 'F'});
  broadcast({'h', 'e', 'l', 'l', 'o'});
  EXPECT_TRUE(answers(200).empty());
  int ignored = 0;
  for (const auto& r : records("udp_in")) ignored += r["request"] == "ignored";
  EXPECT_EQ(ignored, 2);
}

TEST_F(Udp, ATakenAddressOutlivesARestartWithRetentiveMemory) {
  char dir[] = "/tmp/bemu-udp-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  // The fixture's own emulator must be gone, or it would answer the broadcasts too.
  board.close();
  emu->stop();
  opt.stateDir = dir;
  {
    bemu::Emulator first(opt);
    std::string err;
    ASSERT_TRUE(first.start(&err)) << err;
    broadcast(write(kMac300, 300, {10, 0, 0, 9}));
    // No answer is expected; the pause lets the write be taken before the block ends and destroys
    // the first emulator.
    answers(200);
  }
  bemu::Emulator second(opt);
  std::string err;
  ASSERT_TRUE(second.start(&err)) << err;
  // The second emulator was sent no write, so the address can only come from the state folder.
  broadcast(find(kMac300));
  const auto a = answers();
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(Bytes(a[0].begin() + 33, a[0].begin() + 37), (Bytes{10, 0, 0, 9}));
  second.stop();
  std::filesystem::remove_all(dir);
}

TEST_F(Udp, AnswerFaults) {
  arm({{"name", "udp_silent"}});
  broadcast(find());
  EXPECT_TRUE(answers(200).empty());
  // The silence has to be lifted first, or the next faults would show no answers.
  ASSERT_TRUE(call({{"cmd", "fault"}, {"op", "clear"}}).value("ok", false));

  arm({{"name", "udp_truncate"}, {"bytes", 63}});
  arm({{"name", "udp_boards"}, {"n", 3}});
  broadcast(find());
  const auto a = answers();
  ASSERT_EQ(a.size(), 3u);
  // One byte short of the full 64; the serial number lies well before the cut.
  EXPECT_EQ(a[2].size(), 63u);
  EXPECT_EQ(serialOf(a[2]), 302u);
}

}  // namespace
