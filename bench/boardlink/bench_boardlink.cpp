// Requests per second of "R" of one long through the whole board link (board object,
// typed access, frame layer) against the board emulator, and of a raw TCP ping-pong of
// the same frame sizes on loopback, measured in the same run. The ratio is reported as
// the counter "ratio" of the board-link benchmark (1.0 = as fast as the raw ping-pong);
// "stack_ratio" compares with the same request bytes sent to the emulator by a plain
// socket, which separates the board link's own cost from the emulator's answer time.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include <QTemporaryDir>

#include "BenchEmulator.h"
#include "vxTargetKyron.h"

namespace {

constexpr char kSymbol[] = "SYS_DATR.ActiveOriginOffsetX";

// Frame sizes of the measured exchange, taken from the first real one.
size_t gRequestBytes = 0;
size_t gAnswerBytes = 0;

// A loopback server that answers every request of gRequestBytes with gAnswerBytes.
class RawPingPong {
 public:
  RawPingPong(size_t req, size_t ans) : FReq(req), FAns(ans) {
    FListen = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(FListen, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    ::listen(FListen, 1);
    socklen_t len = sizeof(a);
    ::getsockname(FListen, reinterpret_cast<sockaddr*>(&a), &len);
    FThread = std::thread([this] {
      const int c = ::accept(FListen, nullptr, nullptr);
      std::vector<uint8_t> in(FReq), out(FAns, 0x55);
      for (;;) {
        size_t got = 0;
        while (got < FReq) {
          const ssize_t n = ::recv(c, in.data() + got, FReq - got, 0);
          if (n <= 0) {
            ::close(c);
            return;
          }
          got += static_cast<size_t>(n);
        }
        ::send(c, out.data(), out.size(), MSG_NOSIGNAL);
      }
    });
    FClient = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(FClient, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  }
  ~RawPingPong() {
    ::close(FClient);
    FThread.join();
    ::close(FListen);
  }
  void RoundTrip() {
    std::vector<uint8_t> out(FReq, 0xAA), in(FAns);
    ::send(FClient, out.data(), out.size(), MSG_NOSIGNAL);
    size_t got = 0;
    while (got < FAns) {
      const ssize_t n = ::recv(FClient, in.data() + got, FAns - got, 0);
      if (n <= 0) return;
      got += static_cast<size_t>(n);
    }
  }

 private:
  size_t FReq, FAns;
  int FListen = -1, FClient = -1;
  std::thread FThread;
};

struct LinkFixture {
  EmulatorProcess Emu;
  QTemporaryDir CacheDir;
  std::unique_ptr<TTargetKyron> Target;
  QString Error;

  bool Start() {
    if (!StartBenchEmulator(Emu, Error)) return false;
    Target = std::make_unique<TTargetKyron>();
    if (!Emu.ConnectTarget(*Target, CacheDir.path(), true, Error)) {
      Error = "cannot connect to the emulator: " + Error;
      return false;
    }
    int32_t v = 0;
    if (Target->GetValue(ksyt_Simple, v, {kSymbol}) != 0) {
      Error = "cannot read " + QString(kSymbol);
      return false;
    }
    gRequestBytes = Target->KyronPC().Device().MessageInfo().RawOutputBuffer.size();
    gAnswerBytes = Target->KyronPC().Device().MessageInfo().RawInputBuffer.size();
    return true;
  }
};

LinkFixture* gLink = nullptr;

void BM_BoardLinkReadLong(benchmark::State& state) {
  if (gLink == nullptr) {
    state.SkipWithError("the board emulator is not available");
    return;
  }
  int32_t v = 0;
  for (auto _ : state) {
    if (gLink->Target->GetValue(ksyt_Simple, v, {kSymbol}) != 0) {
      state.SkipWithError("read failed");
      return;
    }
    benchmark::DoNotOptimize(v);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_RawTcpPingPong(benchmark::State& state) {
  if (gRequestBytes == 0) {
    state.SkipWithError("the board emulator is not available");
    return;
  }
  RawPingPong raw(gRequestBytes, gAnswerBytes);
  for (auto _ : state) raw.RoundTrip();
  state.SetItemsProcessed(state.iterations());
}

// The same request bytes sent to the emulator by a plain socket, without the board link:
// what the emulator itself takes per exchange.
double RawAgainstEmulator(uint16_t port, const std::vector<uint8_t>& request, size_t answerBytes, int rounds) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
    ::close(fd);
    return 0;
  }
  std::vector<uint8_t> in(answerBytes);
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) {
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    size_t got = 0;
    while (got < answerBytes) {
      const ssize_t n = ::recv(fd, in.data() + got, answerBytes - got, 0);
      if (n <= 0) {
        ::close(fd);
        return 0;
      }
      got += static_cast<size_t>(n);
    }
  }
  const auto t1 = std::chrono::steady_clock::now();
  ::close(fd);
  return std::chrono::duration<double>(t1 - t0).count();
}

// All three measured back to back so that the ratios compare like with like:
//   ratio       = raw loopback ping-pong / board link against the emulator
//   stack_ratio = the same bytes sent to the emulator by a plain socket / board link
//                 (what the board link itself adds on top of the emulator's own time)
void BM_BoardLinkVsRawRatio(benchmark::State& state) {
  if (gLink == nullptr) {
    state.SkipWithError("the board emulator is not available");
    return;
  }
  RawPingPong raw(gRequestBytes, gAnswerBytes);
  constexpr int kRounds = 2000;
  double linkSeconds = 0, rawSeconds = 0, emuRawSeconds = 0;
  int32_t v = 0;
  TTargetKyron& target = *gLink->Target;
  const std::vector<uint8_t> request = target.KyronPC().Device().MessageInfo().RawOutputBuffer;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kRounds; ++i) target.GetValue(ksyt_Simple, v, {kSymbol});
    auto t1 = std::chrono::steady_clock::now();
    for (int i = 0; i < kRounds; ++i) raw.RoundTrip();
    auto t2 = std::chrono::steady_clock::now();
    linkSeconds += std::chrono::duration<double>(t1 - t0).count();
    rawSeconds += std::chrono::duration<double>(t2 - t1).count();
    state.PauseTiming();
    target.Disconnect();  // the emulator serves one client at a time
    state.ResumeTiming();
    emuRawSeconds += RawAgainstEmulator(gLink->Emu.TcpPort(), request, gAnswerBytes, kRounds);
    state.PauseTiming();
    target.Connect();
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations()) * kRounds;
  state.counters["link_per_s"] = n / linkSeconds;
  state.counters["raw_per_s"] = n / rawSeconds;
  state.counters["emu_raw_per_s"] = emuRawSeconds > 0 ? n / emuRawSeconds : 0;
  state.counters["ratio"] = rawSeconds / linkSeconds;
  state.counters["stack_ratio"] = emuRawSeconds / linkSeconds;
  state.counters["request_bytes"] = static_cast<double>(gRequestBytes);
  state.counters["answer_bytes"] = static_cast<double>(gAnswerBytes);
}

}  // namespace

BENCHMARK(BM_BoardLinkReadLong)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawTcpPingPong)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BoardLinkVsRawRatio)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  LinkFixture link;
  if (link.Start()) {
    gLink = &link;
  } else {
    fprintf(stderr, "board link benchmarks skipped: %s\n", link.Error.toUtf8().constData());
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  gLink = nullptr;
  return 0;
}
