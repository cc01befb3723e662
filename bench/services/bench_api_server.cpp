// Round-trip latency (p50, p99) of a test "get" request through the API server, answered on the connection's own
// thread ("enabled.commands") or on the main thread ("cnc.info"), with 1 and 16 connections, against a plain
// JSON-line echo server (POSIX, one thread per connection) on the same loopback in the same run. Main prints the
// ratios API / echo; the main-thread p99 at 16 connections shows the hand-over to the one main thread.
#include "APITestHandlers.h"
#include "LoopbackService.h"
#include "LoopbackSockets.h"
#include "vxAPITCPEngineServer.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int TotalRoundTrips = 8000;

// Reads up to and including the next LF; false when the peer closed.
bool ReadLine(int fd, std::string& buffer, std::string& line) {
  for (;;) {
    const size_t lf = buffer.find('\n');
    if (lf != std::string::npos) {
      line.assign(buffer, 0, lf + 1);
      buffer.erase(0, lf + 1);
      return true;
    }
    char chunk[4096];
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<size_t>(n));
  }
}

// The reference: every line comes back at once, with CR LF, from a thread per connection.
class TEchoServer {
 public:
  TEchoServer() {
    FListen = ListenLoopback(64, FPort);
    FAccept = std::thread([this] {
      for (;;) {
        const int c = AcceptNoDelay(FListen);
        if (c < 0) return;
        FConnections.emplace_back([c] {
          std::string buffer, line;
          while (ReadLine(c, buffer, line)) {
            line.insert(line.size() - 1, "\r");
            ::send(c, line.data(), line.size(), MSG_NOSIGNAL);
          }
          ::close(c);
        });
      }
    });
  }
  ~TEchoServer() {
    ::shutdown(FListen, SHUT_RDWR);
    ::close(FListen);
    FAccept.join();
    for (auto& t : FConnections) t.join();
  }
  uint16_t Port() const { return FPort; }

 private:
  int FListen = -1;
  uint16_t FPort = 0;
  std::thread FAccept;
  std::vector<std::thread> FConnections;
};

struct TLatency {
  double P50 = 0;
  double P99 = 0;
};
std::map<std::string, TLatency> gResults;
uint16_t gEchoPort = 0;
uint16_t gAPIPort = 0;

// Each connection sends its requests one after another; every round trip is one sample.
void RoundTrips(benchmark::State& state, const std::string& kind, uint16_t port, const std::string& request) {
  const int connections = static_cast<int>(state.range(0));
  const int perConnection = TotalRoundTrips / connections;
  std::vector<double> samples;
  for (auto _ : state) {
    std::vector<std::vector<double>> perThread(static_cast<size_t>(connections));
    std::vector<std::thread> threads;
    std::atomic<bool> failed{false};
    const auto start = Clock::now();
    for (int i = 0; i < connections; ++i) {
      threads.emplace_back([&, i] {
        const int fd = ConnectLoopback(port);
        if (fd < 0) {
          failed = true;
          return;
        }
        std::string buffer, line;
        auto& out = perThread[static_cast<size_t>(i)];
        out.reserve(static_cast<size_t>(perConnection));
        for (int k = 0; k < perConnection; ++k) {
          const auto t0 = Clock::now();
          ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
          if (!ReadLine(fd, buffer, line)) {
            failed = true;
            break;
          }
          out.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        }
        ::close(fd);
      });
    }
    for (auto& t : threads) t.join();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    if (failed) state.SkipWithError("a round trip failed");
    for (auto& v : perThread) samples.insert(samples.end(), v.begin(), v.end());
  }
  if (samples.empty()) return;
  std::sort(samples.begin(), samples.end());
  const TLatency latency{samples[samples.size() / 2], samples[samples.size() * 99 / 100]};
  state.counters["p50_us"] = latency.P50;
  state.counters["p99_us"] = latency.P99;
  gResults[kind + "/" + std::to_string(connections)] = latency;
}

const std::string CallingThreadGet = "{\"get\":\"enabled.commands\"}\n";
const std::string MainThreadGet = "{\"get\":\"cnc.info\"}\n";

void BM_Echo(benchmark::State& state) { RoundTrips(state, "echo", gEchoPort, CallingThreadGet); }
void BM_APICallingThread(benchmark::State& state) { RoundTrips(state, "calling thread", gAPIPort, CallingThreadGet); }
void BM_APIMainThread(benchmark::State& state) { RoundTrips(state, "main thread", gAPIPort, MainThreadGet); }

BENCHMARK(BM_Echo)->Arg(1)->Arg(16)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_APICallingThread)->Arg(1)->Arg(16)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_APIMainThread)->Arg(1)->Arg(16)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void PrintRatios() {
  std::printf("\nround trip against the echo server (API / echo):\n");
  for (const char* connections : {"1", "16"}) {
    const TLatency echo = gResults[std::string("echo/") + connections];
    for (const char* kind : {"calling thread", "main thread"}) {
      const TLatency api = gResults[std::string(kind) + "/" + connections];
      if (echo.P50 <= 0 || echo.P99 <= 0) continue;
      std::printf("  %-15s %2s connection(s): p50 %.1f us (ratio %.2f), p99 %.1f us (ratio %.2f)\n", kind, connections,
                  api.P50, api.P50 / echo.P50, api.P99, api.P99 / echo.P99);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  TEchoServer echo;
  gEchoPort = echo.Port();
  TAPITCPEngineServer server;
  server.SetRequestTables(MakeAPITestTables());
  if (!StartOnLoopback(server, "API server")) return 1;
  gAPIPort = server.ServerPort();
  // The main thread serves the handlers that run on it; the benchmarks run beside it.
  std::thread runner([&] {
    benchmark::RunSpecifiedBenchmarks();
    PrintRatios();
    QueueOnMainThread([&] { app.quit(); });
  });
  app.exec();
  runner.join();
  server.Stop();
  benchmark::Shutdown();
  return 0;
}
