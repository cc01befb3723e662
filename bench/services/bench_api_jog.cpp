// Latency of a remote jog: from the moment a client sends {"cmd":"cnc.jog.command","command":2} (X forward) over the
// API server until the board emulator holds the jog bit in the process-image word it received, against a raw write
// of that same word through the board link, in the same run. 1000 samples each; printed: median and p99 of both and
// their ratios (API / raw write).
//
// Both are timed by the emulator itself: a control-channel "wait" on the word is armed before the trigger, and its
// answer marks the moment the board had the word. The API path runs through the connection thread, the synchronised
// call to the main thread, the jog manager and the board thread's next process-image write; the raw write is one
// board-link write with the refresh thread switched off so that nothing else writes the word.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "BenchEmulator.h"
#include "BenchProgramScope.h"
#include "vxAPITCPEngineServer.h"
#include "vxCNCManager.h"
#include "vxConnectionManager.h"
#include "vxDialogUtils.h"
#include "vxKyronDataMonitor.h"
#include "vxModuleInfo.h"
#include "vxProgramSettings.h"
#include "vxServiceServersManager.h"
#include "vxTargetKyronAccess.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSamples = 1000;
constexpr int32_t kXForwardBit = 1 << 1;  // bit of X forward in word 2 of the process image

// A line-based loopback client whose reads never block: the main thread keeps serving the API's main-thread calls.
class TLineSocket {
 public:
  bool Connect(const QString& Address, uint16_t Port) {
    FFd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(Port);
    ::inet_pton(AF_INET, Address.toLatin1().constData(), &a.sin_addr);
    int one = 1;
    ::setsockopt(FFd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return ::connect(FFd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~TLineSocket() {
    if (FFd >= 0) ::close(FFd);
  }
  void Send(const std::string& Line) { ::send(FFd, Line.data(), Line.size(), MSG_NOSIGNAL); }
  // A complete line when one is there, without waiting.
  bool TryLine(std::string& Line) {
    for (;;) {
      const size_t lf = FBuffer.find('\n');
      if (lf != std::string::npos) {
        Line.assign(FBuffer, 0, lf + 1);
        FBuffer.erase(0, lf + 1);
        return true;
      }
      pollfd p{FFd, POLLIN, 0};
      if (::poll(&p, 1, 0) <= 0) return false;
      char chunk[4096];
      const ssize_t n = ::recv(FFd, chunk, sizeof chunk, 0);
      if (n <= 0) return false;
      FBuffer.append(chunk, static_cast<size_t>(n));
    }
  }

 private:
  int FFd = -1;
  std::string FBuffer;
};

// Serves the main thread until a line arrives on Socket; false after 10 s.
bool AwaitLine(TLineSocket& Socket, std::string& Line) {
  const auto end = Clock::now() + std::chrono::seconds(10);
  while (!Socket.TryLine(Line)) {
    if (Clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  return true;
}

struct TSetup {
  EmulatorProcess Emu;
  std::unique_ptr<TCNCManager> Manager;
  TLineSocket API;
  TLineSocket Control;
  // Word 2 of the process image with no jog and with the X forward jog, as the jog manager writes them (with its
  // stop mode in the high bits).
  int32_t IdleWord = 0;
  int32_t JogWord = 0;
  QString Error;

  TServiceServersManager& Servers() { return *dynamic_cast<TServiceServersManager*>(Manager->ServiceServersManager()); }

  bool Start() {
    if (!StartBenchEmulator(Emu, Error, {"--homed"})) return false;
    TCNCManagerServices services = DefaultCNCManagerServices();
    services.OpenGLAvailable = []() { return true; };
    services.CreateServiceServersManager = [](TCNCManager& M) -> std::unique_ptr<IServiceServersLink> {
      return std::make_unique<TServiceServersManager>(M);
    };
    Manager = std::make_unique<TCNCManager>(services);
    if (Manager->InitAndCheckPaths() != csur_Ok || Manager->InitAndCheckModules() != csur_Ok) return Fail("start-up");
    Manager->ProgramSettings()->ResourceIP = Emu.ResourceIP();
    Manager->ProgramSettings()->EnableOverwriteCNCBoardSettingsAtConnection = true;
    if (!Manager->ConnectionManager()->Connect(false, false, true, false)) return Fail("connection");
    Manager->KyronDataMonitor()->UpdateBlockA(3);
    Manager->GetAndUpdateAvailableFeatures();
    TServiceServersManager& s = Servers();
    s.SetAPIServerEnabled(true);
    s.SetAPIServerListenPort(0);
    s.SetAPIServerListenAddress("127.0.0.1");
    s.SetAPIServerSecurityPolicy(cnsp_None);
    s.SetAPIServerCmdCommandsGroupEnabled(true);
    if (!s.Start() || !s.Active()) return Fail("API server");
    if (!API.Connect("127.0.0.1", s.APITCPServer().ServerPort())) return Fail("API connection");
    // One jog, untimed, shows both words.
    std::string line;
    API.Send("{\"cmd\":\"cnc.jog.command\",\"command\":2}\n");
    if (!AwaitLine(API, line) || line.find("true") == std::string::npos) return Fail("jog");
    if (!AwaitWord([](int32_t w) { return (w & kXForwardBit) != 0; }, JogWord)) return Fail("jog word");
    API.Send("{\"cmd\":\"cnc.jog.command\",\"command\":0}\n");
    AwaitLine(API, line);
    if (!AwaitWord([](int32_t w) { return (w & kXForwardBit) == 0; }, IdleWord)) return Fail("idle word");
    return true;
  }
  // Serves the main thread until word 2 on the board satisfies Done.
  bool AwaitWord(bool (*Done)(int32_t), int32_t& Word) {
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < end) {
      const QJsonObject r =
          Emu.Control(QJsonObject{{"cmd", "get"}, {"symbol", "INTFMON.MonitorI"}, {"index", 2}, {"count", 1}});
      Word = r.value("values").toArray().first().toInt();
      if (Done(Word)) return true;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return false;
  }
  bool Fail(const char* What) {
    Error = QString::fromLatin1(What) + " failed";
    return false;
  }
};

TSetup* gSetup = nullptr;
std::vector<double> gApiMicros;
std::vector<double> gRawMicros;

// The emulator's own control channel, opened a second time without the helper's blocking reads.
bool OpenControl(TSetup& S, uint16_t ControlPort) { return S.Control.Connect(S.Emu.Address(), ControlPort); }

std::string WaitLine(int32_t Word) {
  return "{\"cmd\":\"wait\",\"until\":\"symbol:INTFMON.MonitorI[2]=" + std::to_string(Word) +
         "\",\"timeout_ms\":10000}\n";
}

void BM_APIJogToBoard(benchmark::State& state) {
  if (!gSetup) return state.SkipWithError("the board emulator is not available");
  TSetup& s = *gSetup;
  std::string line;
  for (auto _ : state) {
    s.Control.Send(WaitLine(s.JogWord));
    const auto t0 = Clock::now();
    s.API.Send("{\"cmd\":\"cnc.jog.command\",\"command\":2}\n");
    if (!AwaitLine(s.Control, line)) return state.SkipWithError("the board never held the jog bit");
    const auto t1 = Clock::now();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    gApiMicros.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    if (!AwaitLine(s.API, line) || line.find("true") == std::string::npos)
      return state.SkipWithError("the jog was refused");
    // The jog ends before the next sample (not timed).
    s.API.Send("{\"cmd\":\"cnc.jog.command\",\"command\":0}\n");
    AwaitLine(s.API, line);
    s.Control.Send(WaitLine(s.IdleWord));
    AwaitLine(s.Control, line);
  }
}

void BM_RawWordWrite(benchmark::State& state) {
  if (!gSetup) return state.SkipWithError("the board emulator is not available");
  TSetup& s = *gSetup;
  TTargetKyronAccess& access = *s.Manager->TargetKyronAccess();
  // Nothing else writes the word meanwhile.
  access.SetRefreshDataEnabled(false);
  std::string line;
  for (auto _ : state) {
    s.Control.Send(WaitLine(s.JogWord));
    const auto t0 = Clock::now();
    if (!access.WriteValues(Kyrel_LONG_DynArray{s.JogWord}, {"INTFMON.MonitorI", 2, 1}, 1))
      return state.SkipWithError("the write failed");
    if (!AwaitLine(s.Control, line)) return state.SkipWithError("the board never held the word");
    const auto t1 = Clock::now();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    gRawMicros.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    access.WriteValues(Kyrel_LONG_DynArray{s.IdleWord}, {"INTFMON.MonitorI", 2, 1}, 1);
    s.Control.Send(WaitLine(s.IdleWord));
    AwaitLine(s.Control, line);
  }
  access.SetRefreshDataEnabled(true);
}

double Percentile(std::vector<double> Values, double P) {
  if (Values.empty()) return 0;
  std::sort(Values.begin(), Values.end());
  const size_t i = std::min(Values.size() - 1, static_cast<size_t>(P * static_cast<double>(Values.size() - 1) + 0.5));
  return Values[i];
}

}  // namespace

BENCHMARK(BM_APIJogToBoard)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(kSamples);
BENCHMARK(BM_RawWordWrite)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(kSamples);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  TBenchProgramScope program;
  {
    TSetup setup;
    if (setup.Start() && OpenControl(setup, setup.Emu.ControlPort())) {
      gSetup = &setup;
    } else {
      std::fprintf(stderr, "benchmarks skipped: %s\n", setup.Error.toUtf8().constData());
    }
    benchmark::RunSpecifiedBenchmarks();
    gSetup = nullptr;
    setup.Servers().Stop();
  }
  const double apiMedian = Percentile(gApiMicros, 0.5), apiP99 = Percentile(gApiMicros, 0.99);
  const double rawMedian = Percentile(gRawMicros, 0.5), rawP99 = Percentile(gRawMicros, 0.99);
  std::printf("api_jog_median_us=%.1f api_jog_p99_us=%.1f raw_write_median_us=%.1f raw_write_p99_us=%.1f\n", apiMedian,
              apiP99, rawMedian, rawP99);
  if (rawMedian > 0 && rawP99 > 0)
    std::printf("median_ratio=%.2f p99_ratio=%.2f\n", apiMedian / rawMedian, apiP99 / rawP99);
  return 0;
}
