// "toolpath.data" of a stored tool path of 1,000,000 records (29 MB) through the API server, against outside
// references measured in the same run:
//   mode 1 (reply line, then the raw bytes) against a plain loopback server (POSIX, one thread) that answers the same
//   request with the same line and the same bytes from memory;
//   mode 0 (the bytes in base64 inside the reply line) against Python's base64.b64encode of the same bytes.
// The store is the one of the machine manager's project manager (its shared test fake), served by the request's own
// handler on the connection's thread. Main prints the ratios.
#include "LoopbackService.h"
#include "LoopbackSockets.h"
#include "MachineTestSupport.h"
#include "RatioReporter.h"
#include "vxAPITCPEngineServer.h"
#include "vxServiceServersManager.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

using namespace mmtest;

namespace {

constexpr int kRecords = 1'000'000;
constexpr int kRecordSize = 29;
const std::string kRawRequest = "{\"get\":\"toolpath.data\",\"mode\":1}\n";
const std::string kBase64Request = "{\"get\":\"toolpath.data\"}\n";

// A tool record, then feed moves along a zig-zag: the records the store holds after a compilation.
QByteArray MakeStore() {
  QByteArray bytes(qsizetype(kRecords) * kRecordSize, '\0');
  char* p = bytes.data();
  p[0] = 1;
  qToLittleEndian<int32_t>(3, p + 1);
  for (int i = 1; i < kRecords; ++i) {
    char* r = p + qsizetype(i) * kRecordSize;
    r[0] = 3;
    qToLittleEndian<double>(i * 0.01, r + 1);
    qToLittleEndian<double>((i % 100) * 0.5, r + 9);
    qToLittleEndian<double>(-1.0, r + 17);
    qToLittleEndian<int32_t>(0x1D2EC0, r + 25);
  }
  return bytes;
}

bool SendAll(int Fd, const char* Data, size_t Size) {
  while (Size > 0) {
    const ssize_t n = ::send(Fd, Data, Size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    Data += n;
    Size -= static_cast<size_t>(n);
  }
  return true;
}

// Reads the reply line (through LF) into Line, then exactly Count bytes more (the part of them that came with the
// line included); false when the peer closed first.
bool ReadReply(int Fd, std::string& Line, size_t (*RawCount)(const std::string& Line)) {
  std::string buffer;
  size_t lf = std::string::npos;
  std::vector<char> chunk(1 << 20);
  while ((lf = buffer.find('\n')) == std::string::npos) {
    const ssize_t n = ::recv(Fd, chunk.data(), chunk.size(), 0);
    if (n <= 0) return false;
    buffer.append(chunk.data(), static_cast<size_t>(n));
  }
  Line.assign(buffer, 0, lf + 1);
  size_t rest = RawCount(Line);
  const size_t have = buffer.size() - lf - 1;
  if (have > rest) return false;
  rest -= have;
  while (rest > 0) {
    const ssize_t n = ::recv(Fd, chunk.data(), std::min(chunk.size(), rest), 0);
    if (n <= 0) return false;
    rest -= static_cast<size_t>(n);
  }
  return true;
}

size_t DataSize(const std::string& Line) {
  const size_t at = Line.find("\"data_size\":");
  return at == std::string::npos ? 0 : std::stoull(Line.substr(at + 12));
}
size_t NoRawBytes(const std::string&) { return 0; }

// The reference: one connection at a time, each request line answered with the line and the bytes, written at once.
class TRawServer {
 public:
  explicit TRawServer(const QByteArray& Bytes) : FBytes(Bytes) {
    FReply = "{\"res\":{\"data_size\":" + std::to_string(Bytes.size()) + "}}\r\n";
    FListen = ListenLoopback(4, FPort);
    FThread = std::thread([this] {
      for (;;) {
        const int c = AcceptNoDelay(FListen);
        if (c < 0) return;
        std::string buffer;
        char chunk[4096];
        for (;;) {
          const ssize_t n = ::recv(c, chunk, sizeof chunk, 0);
          if (n <= 0) break;
          buffer.append(chunk, static_cast<size_t>(n));
          size_t lf;
          while ((lf = buffer.find('\n')) != std::string::npos) {
            buffer.erase(0, lf + 1);
            SendAll(c, FReply.data(), FReply.size());
            SendAll(c, FBytes.constData(), static_cast<size_t>(FBytes.size()));
          }
        }
        ::close(c);
      }
    });
  }
  ~TRawServer() {
    ::shutdown(FListen, SHUT_RDWR);
    ::close(FListen);
    FThread.join();
  }
  uint16_t Port() const { return FPort; }

 private:
  const QByteArray& FBytes;
  std::string FReply;
  int FListen = -1;
  uint16_t FPort = 0;
  std::thread FThread;
};

uint16_t gAPIPort = 0;
uint16_t gRawPort = 0;
double gPythonBase64Seconds = 0;

void Fetch(benchmark::State& State, uint16_t Port, const std::string& Request,
           size_t (*RawCount)(const std::string& Line)) {
  const int fd = ConnectLoopback(Port);
  if (fd < 0) {
    State.SkipWithError("no connection");
    return;
  }
  std::string line;
  for (auto _ : State) {
    if (!SendAll(fd, Request.data(), Request.size()) || !ReadReply(fd, line, RawCount)) {
      State.SkipWithError("the reply did not come whole");
      break;
    }
  }
  ::close(fd);
  State.SetBytesProcessed(State.iterations() * int64_t(kRecords) * kRecordSize);
}

void BM_RawSocket(benchmark::State& State) { Fetch(State, gRawPort, kRawRequest, DataSize); }
void BM_APIMode1(benchmark::State& State) { Fetch(State, gAPIPort, kRawRequest, DataSize); }
void BM_APIMode0(benchmark::State& State) { Fetch(State, gAPIPort, kBase64Request, NoRawBytes); }

BENCHMARK(BM_RawSocket)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_APIMode1)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_APIMode0)->Unit(benchmark::kMillisecond)->MinTime(2);

// Python's base64 of the same bytes: the best of five runs of b64encode, in seconds; 0 when Python is not there.
double PythonBase64Seconds(const QByteArray& Bytes) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("store.bin"));
  QFile out(file);
  if (!out.open(QIODevice::WriteOnly) || out.write(Bytes) != Bytes.size()) return 0;
  out.close();
  QProcess python;
  python.start(QStringLiteral("python3"),
               {QStringLiteral("-c"),
                QStringLiteral("import base64, sys, timeit; d = open(sys.argv[1], 'rb').read(); "
                               "print(min(timeit.repeat(lambda: base64.b64encode(d), number=1, repeat=5)))"),
                file});
  if (!python.waitForFinished(120000) || python.exitCode() != 0) return 0;
  return python.readAllStandardOutput().trimmed().toDouble();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QByteArray store = MakeStore();

  MachineEnv env;
  FakeProjectManager* project = nullptr;
  env.Services.CreateProjectManager = FakeProjectManagerFactory(project);
  env.Services.CreateServiceServersManager = [](TCNCManager& Manager) -> std::unique_ptr<IServiceServersLink> {
    return std::make_unique<TServiceServersManager>(Manager);
  };
  if (env.Start() != csur_Ok || !project) {
    std::fprintf(stderr, "the machine manager did not start\n");
    return 1;
  }
  project->StoreID = QStringLiteral("{B0000000-0000-4000-8000-000000000001}");
  project->StoreData = store;

  auto* host = dynamic_cast<TServiceServersManager*>(env.Manager->ServiceServersManager());
  TAPITCPEngineServer server(host);
  if (!StartOnLoopback(server, "API server")) return 1;
  gAPIPort = server.ServerPort();
  TRawServer raw(store);
  gRawPort = raw.Port();
  gPythonBase64Seconds = PythonBase64Seconds(store);

  TRatioReporter reporter;
  int status = 0;
  // The request runs on the connection's thread; the main thread's loop stays free beside the benchmarks.
  std::thread runner([&] {
    if (RunBenchmarks(argc, argv, reporter)) {
      const double rawMs = reporter.Time("BM_RawSocket");
      TRatioReporter::PrintRatio("mode 1 / raw loopback socket", reporter.Time("BM_APIMode1"), rawMs);
      if (gPythonBase64Seconds > 0) {
        std::printf("Python base64.b64encode of the same bytes: %.1f ms\n", gPythonBase64Seconds * 1000);
        TRatioReporter::PrintRatio("mode 0 request / Python base64 encoding", reporter.Time("BM_APIMode0"),
                                   gPythonBase64Seconds * 1000);
      }
    } else {
      status = 1;
    }
    QueueOnMainThread([&] { app.quit(); });
  });
  app.exec();
  runner.join();
  server.Stop();
  env.Stop();
  benchmark::Shutdown();
  return status;
}
