// The cost of the remote API over one board exchange: the round trip of {"get":"digital.inputs"} through the API
// server of a machine connected to the board emulator (one connection, answered on its own thread with a direct range
// read of the 128 input bytes under the board lock), against one raw range read of the same 128 bytes through the
// same board link, in the same run. Printed: api_per_raw = API round trip / raw read.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cstdio>
#include <memory>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "BenchEmulator.h"
#include "BenchProgramScope.h"
#include "RatioReporter.h"
#include "vxAPITCPEngineServer.h"
#include "vxCNCManager.h"
#include "vxConnectionManager.h"
#include "vxDialogUtils.h"
#include "vxModuleInfo.h"
#include "vxProgramSettings.h"
#include "vxServiceServersManager.h"
#include "vxTargetKyronAccess.h"

namespace {

// A machine connected to the emulator, its API server on a free loopback port, and one client connection.
struct Machine {
  EmulatorProcess Emu;
  std::unique_ptr<TCNCManager> Manager;
  int Client = -1;
  std::string Buffer;
  QString Error;

  ~Machine() {
    if (Client >= 0) ::close(Client);
    if (Manager) Manager->DetachActivities(false);
  }

  bool Start() {
    if (!StartBenchEmulator(Emu, Error)) return false;
    TCNCManagerServices services = DefaultCNCManagerServices();
    services.OpenGLAvailable = []() { return true; };
    services.CreateServiceServersManager = [](TCNCManager& manager) -> std::unique_ptr<IServiceServersLink> {
      return std::make_unique<TServiceServersManager>(manager);
    };
    Manager = std::make_unique<TCNCManager>(services);
    if (Manager->InitAndCheckPaths() != csur_Ok || Manager->InitAndCheckModules() != csur_Ok)
      return Fail("the manager did not start");
    Manager->ProgramSettings()->ResourceIP = Emu.ResourceIP();
    Manager->ProgramSettings()->EnableOverwriteCNCBoardSettingsAtConnection = true;
    if (!Manager->ConnectionManager()->Connect(false, false, true, false) ||
        Manager->ConnectionState() != cncs_Connected)
      return Fail("cannot connect to the emulator");
    auto& servers = *dynamic_cast<TServiceServersManager*>(Manager->ServiceServersManager());
    servers.SetAPIServerEnabled(true);
    servers.SetAPIServerListenPort(0);
    servers.SetAPIServerListenAddress("127.0.0.1");
    servers.SetAPIServerSecurityPolicy(cnsp_None);
    if (!servers.Start() || !servers.Active()) return Fail("the API server did not start");
    Client = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(servers.APITCPServer().ServerPort());
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(Client, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return Fail("cannot reach the API server");
    int one = 1;
    ::setsockopt(Client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return true;
  }
  bool Fail(const char* why) {
    Error = QString::fromLatin1(why);
    return false;
  }
  // One request line and its whole answer line; false when the connection ended.
  bool Ask(const std::string& request, std::string& answer) {
    if (::send(Client, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
      return false;
    for (;;) {
      const size_t lf = Buffer.find('\n');
      if (lf != std::string::npos) {
        answer.assign(Buffer, 0, lf + 1);
        Buffer.erase(0, lf + 1);
        return true;
      }
      char chunk[4096];
      const ssize_t n = ::recv(Client, chunk, sizeof chunk, 0);
      if (n <= 0) return false;
      Buffer.append(chunk, static_cast<size_t>(n));
    }
  }
};

Machine* gMachine = nullptr;

void BM_RawRangeRead(benchmark::State& state) {
  if (!gMachine) return state.SkipWithError("the board emulator is not available");
  TTargetKyronAccess& access = *gMachine->Manager->TargetKyronAccess();
  Kyrel_BYTE_DynArray bytes;
  for (auto _ : state)
    if (!access.ReadValues(bytes, {"I_O.DigitalInputsState", 1, 128}, 1) || bytes.size() != 128)
      return state.SkipWithError("the range read failed");
}

void BM_DigitalInputsOverAPI(benchmark::State& state) {
  if (!gMachine) return state.SkipWithError("the board emulator is not available");
  const std::string request = "{\"get\":\"digital.inputs\"}\n";
  std::string answer;
  for (auto _ : state)
    if (!gMachine->Ask(request, answer) || answer.rfind("{\"res\":{\"value\":[", 0) != 0)
      return state.SkipWithError("the request failed");
}

}  // namespace

BENCHMARK(BM_RawRangeRead)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_DigitalInputsOverAPI)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  TBenchProgramScope program;
  TRatioReporter reporter;
  {
    Machine machine;
    if (machine.Start())
      gMachine = &machine;
    else
      std::fprintf(stderr, "benchmarks skipped: %s\n", machine.Error.toUtf8().constData());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    gMachine = nullptr;
  }
  const double raw = reporter.Time("BM_RawRangeRead");
  const double api = reporter.Time("BM_DigitalInputsOverAPI");
  if (raw > 0 && api > 0) std::printf("api_per_raw: %.2f\n", api / raw);
  benchmark::Shutdown();
  return 0;
}
