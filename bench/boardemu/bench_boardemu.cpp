// Round trips per second of an "R" of one long against the board emulator, against a raw TCP
// ping-pong of the same request and answer sizes on loopback, measured in the same run.
// Prints the ratio (emulator time per round trip / raw time per round trip).
#include "RatioReporter.h"
#include "boardemu/emulator.h"
#include "frame.h"
#include "settings.h"
#include "symbols.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <string>
#include <thread>

namespace {

int connectTo(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
  if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    close(fd);
    return -1;
  }
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

bool sendAll(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    ssize_t k = send(fd, p, n, MSG_NOSIGNAL);
    if (k <= 0) return false;
    p += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

bool recvAll(int fd, uint8_t* p, size_t n) {
  while (n > 0) {
    ssize_t k = recv(fd, p, n, 0);
    if (k <= 0) return false;
    p += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

// One complete answer frame (no chains: the answer to one long fits one frame).
bool readFrame(int fd, bemu::Bytes& payload) {
  bemu::FrameParser parser;
  uint8_t buf[256];
  for (;;) {
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    for (ssize_t i = 0; i < n; ++i)
      if (parser.feed(buf[i]) == bemu::FrameParser::Event::Frame) {
        payload = parser.frame().payload;
        return parser.frame().checksumOk;
      }
  }
}

// The framed "R" of INTFMON.ISOFileCRC, with the address and type code from the board's own table.
bemu::Bytes IsoCrcReadRequest() {
  bemu::SymbolStore store;
  bemu::buildBoardSymbols(store, bemu::itemsLevel14());
  const auto& d = store.def(store.find("INTFMON.ISOFileCRC"));
  bemu::Bytes p = {'R'};
  bemu::putBE(p, static_cast<uint64_t>(d.code), 2);
  bemu::putBE(p, static_cast<uint64_t>(d.address), 2);
  return bemu::encodeFrame(p);
}

struct Emu {
  std::unique_ptr<bemu::Emulator> emu;
  int fd = -1;
  bemu::Bytes request;

  bool start() {
    bemu::Options o;
    o.port = 0;
    o.controlOff = true;
    o.watchdogMs = 0;
    emu = std::make_unique<bemu::Emulator>(o);
    std::string err;
    if (!emu->start(&err)) return false;
    fd = connectTo(emu->tcpPort());
    if (fd < 0) return false;
    request = IsoCrcReadRequest();
    return true;
  }
  ~Emu() {
    if (fd >= 0) close(fd);
    if (emu) emu->stop();
  }
};

void BM_BoardemuReadLong(benchmark::State& state) {
  Emu e;
  if (!e.start()) {
    state.SkipWithError("emulator did not start");
    return;
  }
  bemu::Bytes answer;
  for (auto _ : state) {
    if (!sendAll(e.fd, e.request.data(), e.request.size()) || !readFrame(e.fd, answer) || answer.size() != 5) {
      state.SkipWithError("round trip failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BoardemuReadLong)->UseRealTime();

// Reference: a server thread that answers each request of the same size with the same number of bytes.
void BM_RawTcpPingPong(benchmark::State& state) {
  const size_t reqSize = IsoCrcReadRequest().size();
  const bemu::Bytes reply = bemu::encodeFrame(bemu::Bytes{'r', 0, 0, 0, 3});

  int lfd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
  socklen_t len = sizeof sa;
  if (bind(lfd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(lfd, 1) != 0 ||
      getsockname(lfd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
    state.SkipWithError("listen failed");
    close(lfd);
    return;
  }
  std::thread server([&] {
    int c = accept(lfd, nullptr, nullptr);
    int one = 1;
    setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::vector<uint8_t> in(reqSize);
    while (recvAll(c, in.data(), in.size()) && sendAll(c, reply.data(), reply.size())) {}
    close(c);
  });
  int fd = connectTo(ntohs(sa.sin_port));
  std::vector<uint8_t> out(reqSize, 0x11), in(reply.size());
  for (auto _ : state) {
    if (!sendAll(fd, out.data(), out.size()) || !recvAll(fd, in.data(), in.size())) {
      state.SkipWithError("round trip failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  shutdown(fd, SHUT_RDWR);
  close(fd);
  server.join();
  close(lfd);
}
BENCHMARK(BM_RawTcpPingPong)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double own = reporter.Time("BM_BoardemuReadLong/real_time");
  const double ref = reporter.Time("BM_RawTcpPingPong/real_time");
  if (own > 0 && ref > 0)
    std::printf("ratio boardemu R of one long / raw TCP ping-pong: %.2f (%.0f vs %.0f round trips per second)\n",
                own / ref, 1e9 / own, 1e9 / ref);
  benchmark::Shutdown();
  return 0;
}
