// Round trips per second of an "R" of one long against the board emulator, against a raw TCP
// ping-pong of the same request and answer sizes on loopback, measured in the same run.
// Prints the ratio (emulator time per round trip / raw time per round trip).
// Machine samples per wall second of the emulator running a 100,000-segment program at its largest
// time scale, against the motion library's own offline interpolation of the same stream.
#include "RatioReporter.h"
#include "boardemu/emulator.h"
#include "frame.h"
#include "settings.h"
#include "symbols.h"

#ifdef BEMU_BENCH_KERNEL
#include "mk_interpolator.h"
#endif

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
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

#ifdef BEMU_BENCH_KERNEL

// A zig-zag of 100,000 straight feeds of 1 mm at 6000 mm/min, as the compiler writes a stream.
std::vector<uint32_t> ZigZag() {
  std::vector<uint32_t> w = {1, 0, 1, 9, 2 * 0 + 2, 0, 2, 6, 0, 6000000};
  for (uint32_t i = 0; i < 100000; ++i) {
    const uint32_t line = i + 1;
    w.push_back(line * 256 + 23);
    w.push_back(line * 32 + 1);
    w.push_back((i % 2) * 10000);                    // X 0 / 1 mm
    w.push_back(static_cast<uint32_t>(i / 2) * 10);  // Y creeps 0.001 mm
    for (int k = 0; k < 4; ++k) w.push_back(0);
  }
  w.push_back(100001u * 256 + 45);
  w.push_back(100001u * 32 + 1);
  return w;
}

struct Counted {
  double samples = 0, seconds = 0;
};
Counted gEmu, gLib;

// One control request line over the emulator's control port.
std::string Control(int fd, const std::string& line) {
  std::string out = line + "\n";
  if (!sendAll(fd, reinterpret_cast<const uint8_t*>(out.data()), out.size())) return {};
  std::string reply;
  char c;
  while (recv(fd, &c, 1, 0) == 1 && c != '\n') reply += c;
  return reply;
}

void BM_EmulatorRunsProgram(benchmark::State& state) {
  const auto words = ZigZag();
  const auto path = std::filesystem::temp_directory_path() / ("bemu-bench-" + std::to_string(getpid()) + ".bin");
  {
    std::ofstream f(path, std::ios::binary);
    for (uint32_t w : words) {
      uint8_t b[4] = {uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(w >> 24)};
      f.write(reinterpret_cast<const char*>(b), 4);
    }
  }
  for (auto _ : state) {
    bemu::Options o;
    o.port = 0;
    o.controlPort = 0;
    o.watchdogMs = 0;
    o.homed = true;
    o.motion = "kernel";
    o.timeScale = 10000;  // the largest the command line takes; the control channel goes further
    bemu::Emulator emu(o);
    std::string err;
    if (!emu.start(&err)) {
      state.SkipWithError(err.c_str());
      break;
    }
    int fd = connectTo(emu.controlPort());
    Control(fd, R"({"cmd":"time","scale":1000000})");  // so that the executor, not the clock, sets the pace
    auto t0 = std::chrono::steady_clock::now();
    Control(fd, R"({"cmd":"job","op":"run","file":")" + path.string() + "\"}");
    std::string done = Control(fd, R"({"cmd":"wait","until":"job=finished","timeout_ms":3600000})");
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // Machine time from the job's start to its end, as the record holds them (the clock jumps ahead
    // once the machine is idle).
    double machineMs = 0;
    auto jobs = nlohmann::json::parse(Control(fd, R"({"cmd":"records","kind":"job"})"), nullptr, false);
    if (jobs.is_object() && jobs.contains("records")) {
      double started = 0, ended = 0;
      for (const auto& r : jobs["records"]) {
        if (r.value("event", "") == "start") started = r.value("machine_ms", 0.0);
        if (r.value("event", "") == "finished") ended = r.value("machine_ms", 0.0);
      }
      machineMs = ended - started;
    }
    close(fd);
    emu.stop();
    if (done.find("\"ok\":true") == std::string::npos) {
      state.SkipWithError("the job did not finish");
      break;
    }
    gEmu.samples += machineMs / o.sampleMs;
    gEmu.seconds += seconds;
    state.SetIterationTime(seconds);
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_EmulatorRunsProgram)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_LibraryInterpolatesProgram(benchmark::State& state) {
  const auto words = ZigZag();
  for (auto _ : state) {
    void* h = VelmoraCncGetHandle();
    for (const char* a : {"X", "Y", "Z"}) {
      auto set = [&](const char* n, double v) { VelmoraCncSetParam(h, (std::string(a) + n).c_str(), v); };
      set("AxisType", 1);
      set("Pulse", 400);
      set("Measure", 1000);
      set("MaxVelocity", 5000);
      set("Acceleration", 500000);
      set("MinLimit", -1000000);
      set("MaxLimit", 1000000);
    }
    VelmoraCncSetParam(h, "DesamplingMode", 1);
    VelmoraCncAllParametersSet(h, 4, 2000);
    auto t0 = std::chrono::steady_clock::now();
    double start[6] = {};
    VelmoraCncSetInitialPosition(h, start);
    VelmoraCncLoadCanonArray(h, words.data(), static_cast<uint32_t>(words.size()));
    VelmoraCncSendCmd(h, 1, nullptr, 0);
    double samples = 0, joints[6], tcp[3];
    int32_t line, type, duration;
    uint32_t id;
    while (VelmoraCncUpdate(h, 0, &line, &type, &id, &duration, joints, nullptr, nullptr, tcp, nullptr) == 1) ++samples;
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    VelmoraCncFreeHandle(h);
    gLib.samples += samples;
    gLib.seconds += seconds;
    state.SetIterationTime(seconds);
  }
}
BENCHMARK(BM_LibraryInterpolatesProgram)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

#endif

}  // namespace

int main(int argc, char** argv) {
  TRatioReporter reporter;
  if (!RunBenchmarks(argc, argv, reporter)) return 1;
  const double own = reporter.Time("BM_BoardemuReadLong/real_time");
  const double ref = reporter.Time("BM_RawTcpPingPong/real_time");
  if (own > 0 && ref > 0)
    std::printf("ratio boardemu R of one long / raw TCP ping-pong: %.2f (%.0f vs %.0f round trips per second)\n",
                own / ref, 1e9 / own, 1e9 / ref);
#ifdef BEMU_BENCH_KERNEL
  if (gEmu.seconds > 0 && gLib.seconds > 0) {
    const double emu = gEmu.samples / gEmu.seconds, lib = gLib.samples / gLib.seconds;
    std::printf("ratio emulator samples per second / library offline interpolation: %.2f (%.0f vs %.0f)\n", emu / lib,
                emu, lib);
  }
#endif
  benchmark::Shutdown();
  return 0;
}
