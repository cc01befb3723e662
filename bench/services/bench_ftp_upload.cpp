// Upload of one 100 MB file by curl, in the same run: to this FTP server (plain), to Debian's pyftpdlib, and to a
// plain TCP sink that reads an HTTP PUT and drops it (the bound of what curl pushes through loopback). Both FTP
// servers write into a folder of the same file system (TMPDIR chooses it: a tmpfs shows the protocol alone); this one
// also flushes each upload to the disk before its rename. Main prints the ratios against pyftpdlib and the sink.
#include "LoopbackService.h"
#include "RatioReporter.h"
#include "vxFTPServer.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// Times curl as a child process against three upload targets in turn. Main writes the upload file,
// starts the FTP server in this process, pyftpdlib as a child and the sink on its own thread, and
// leaves their ports and folders in globals. These must be set before the benchmarks run, because
// each benchmark builds its curl arguments from them. The reporter then hands the times back to
// main, which divides them.
extern char** environ;

namespace {

constexpr int64_t UploadBytes = 100'000'000;
constexpr char User[] = "bench";
constexpr char Password[] = "bench-pw";

QString gUploadFile;
QString gOursRoot;
QString gReferenceRoot;
uint16_t gOursPort = 0;
uint16_t gReferencePort = 0;
uint16_t gSinkPort = 0;

// Starts a program found through PATH with its output discarded, so it can't mix with the
// benchmark report. Returns its pid, or -1 when it could not be started; the caller has to reap
// it.
pid_t Spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  // The pointers lead into the strings of args, which therefore must stay unchanged until the
  // spawn call returns.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  // posix_spawnp returns an error number instead of setting -1, and pid is unspecified after a
  // failure, hence the reset.
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

bool RunCurl(const std::vector<std::string>& extra) {
  std::vector<std::string> args{"curl", "-sS", "-T", gUploadFile.toStdString()};
  args.insert(args.end(), extra.begin(), extra.end());
  const pid_t pid = Spawn(args);
  int status = 0;
  // The pid test comes first because waitpid(-1) would wait for any child, pyftpdlib included. A
  // curl killed by a signal counts as failed, just like a nonzero exit status.
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int ListenLoopback(uint16_t& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // The port stays 0, so the kernel picks a free one at bind; getsockname reads it back below.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(fd, 8);
  socklen_t length = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
  port = ntohs(a.sin_port);
  return fd;
}

// Reads each HTTP PUT's header and body, drops them, answers 200 and closes.
class TSink {
 public:
  TSink() {
    // The port is published before the thread starts and before main runs any benchmark, so
    // readers need no lock.
    FListen = ListenLoopback(gSinkPort);
    FThread = std::thread([this] {
      for (;;) {
        const int c = ::accept(FListen, nullptr, nullptr);
        if (c < 0) return;
        // Connections are served one after another on this thread, which is enough because each
        // curl run ends before the next begins.
        Serve(c);
        ::close(c);
      }
    });
  }
  // The shutdown makes the blocked accept return with an error, which ends the thread's loop;
  // without it the join would wait forever.
  ~TSink() {
    ::shutdown(FListen, SHUT_RDWR);
    ::close(FListen);
    FThread.join();
  }

 private:
  static void Serve(int c) {
    std::vector<char> buffer(1 << 20);
    std::string head;
    int64_t body = 0;
    size_t end = std::string::npos;
    while (end == std::string::npos) {
      const ssize_t n = ::recv(c, buffer.data(), buffer.size(), 0);
      if (n <= 0) return;
      head.append(buffer.data(), static_cast<size_t>(n));
      end = head.find("\r\n\r\n");
    }
    // The last recv of the header may already carry part of the body. With 1000 bytes read and the
    // blank line found at 196, 1000 - 196 - 4 = 800 body bytes are counted here.
    body = static_cast<int64_t>(head.size() - end - 4);
    // The end of the body is known from the fixed upload size, not from Content-Length, so the
    // sink fits only this one file.
    while (body < UploadBytes) {
      const ssize_t n = ::recv(c, buffer.data(), buffer.size(), 0);
      if (n <= 0) return;
      body += n;
    }
    const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    ::send(c, reply, sizeof reply - 1, MSG_NOSIGNAL);
  }

  int FListen = -1;
  std::thread FThread;
};

// pyftpdlib of Debian's own interpreter (the one its package installs for).
pid_t StartReference() {
  // Borrows a free port from the kernel and closes the socket again, so that pyftpdlib can bind
  // the same number.
  const int probe = ListenLoopback(gReferencePort);
  ::close(probe);
  const pid_t pid =
      Spawn({"/usr/bin/python3", "-m", "pyftpdlib", "-i", "127.0.0.1", "-p", std::to_string(gReferencePort), "-w", "-d",
             gReferenceRoot.toStdString(), "-u", User, "-P", Password});
  // Ready once it accepts a connection.
  for (int attempt = 0; pid > 0 && attempt < 500; ++attempt) {
    // Each attempt takes a new socket, since one whose connect failed can't be reused portably.
    // 500 attempts with 20 ms pauses give the server about 10 seconds.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(gReferencePort);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    if (up) return pid;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

std::string FTPURL(uint16_t port) {
  return "ftp://" + std::string(User) + ":" + Password + "@127.0.0.1:" + std::to_string(port) + "/upload.bin";
}

// Times whole curl runs, process start included. An empty result means the target stores nothing,
// so the size check is left out; otherwise the file left by the last run must have the full
// length.
void Upload(benchmark::State& state, const std::vector<std::string>& curlArgs, const QString& result) {
  for (auto _ : state) {
    if (!RunCurl(curlArgs)) {
      state.SkipWithError("curl failed");
      return;
    }
  }
  if (!result.isEmpty() && QFileInfo(result).size() != UploadBytes) state.SkipWithError("the upload is incomplete");
  state.SetBytesProcessed(state.iterations() * UploadBytes);
}

void BM_UploadToThisServer(benchmark::State& state) {
  Upload(state, {FTPURL(gOursPort)}, gOursRoot + QStringLiteral("/upload.bin"));
}
void BM_UploadToPyftpdlib(benchmark::State& state) {
  Upload(state, {FTPURL(gReferencePort)}, gReferenceRoot + QStringLiteral("/upload.bin"));
}
void BM_UploadToTCPSink(benchmark::State& state) {
  // No "Expect: 100-continue" round trip: the sink answers only at the end.
  Upload(state, {"-H", "Expect:", "http://127.0.0.1:" + std::to_string(gSinkPort) + "/upload.bin"}, QString());
}

// Real time is needed because the work happens in curl and the servers, while the benchmark's own
// thread merely waits. Five uploads make 500 MB per target.
BENCHMARK(BM_UploadToThisServer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_UploadToPyftpdlib)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_UploadToTCPSink)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  // Declared before the servers, so the folder is removed after they are destroyed.
  QTemporaryDir temp;
  if (!temp.isValid()) return 1;
  gUploadFile = temp.filePath(QStringLiteral("upload.bin"));
  gOursRoot = temp.filePath(QStringLiteral("ours"));
  gReferenceRoot = temp.filePath(QStringLiteral("reference"));
  QDir().mkpath(gOursRoot);
  QDir().mkpath(gReferenceRoot);
  {
    // The inner scope closes the file, and so flushes it, before any curl reads it.
    QFile file(gUploadFile);
    if (!file.open(QIODevice::WriteOnly)) return 1;
    QByteArray block(1 << 20, '\0');
    // i * 7 alone would repeat every 256 bytes; i / 251 shifts the pattern. Byte 0 is 0, byte 256
    // is (1792 + 1) mod 256 = 1.
    for (int i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 7 + i / 251);
    // 95 full blocks of 1,048,576 bytes make 99,614,720; the 96th write is cut to the remaining
    // 385,280.
    for (int64_t written = 0; written < UploadBytes; written += block.size())
      file.write(block.constData(), std::min<int64_t>(block.size(), UploadBytes - written));
  }

  TFTPServer server;
  server.SetUsername(QString::fromLatin1(User));
  server.SetPassword(QString::fromLatin1(Password));
  server.SetRootPath(gOursRoot);
  if (!StartOnLoopback(server, "FTP server")) return 1;
  gOursPort = server.ServerPort();
  const pid_t reference = StartReference();
  if (reference <= 0) {
    std::fprintf(stderr, "pyftpdlib did not start (python3-pyftpdlib is installed by scripts/setup.sh)\n");
    return 1;
  }
  TSink sink;

  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double ours = reporter.Time("BM_UploadToThisServer");
  const double pyftpdlib = reporter.Time("BM_UploadToPyftpdlib");
  const double bound = reporter.Time("BM_UploadToTCPSink");
  // A benchmark without a time, for example one that was filtered out, suppresses the line and
  // avoids a division by zero.
  if (ours > 0 && pyftpdlib > 0 && bound > 0) {
    std::printf("\n100 MB upload by curl: this server / pyftpdlib %.2f, this server / TCP sink %.2f\n",
                ours / pyftpdlib, ours / bound);
  }
  ::kill(reference, SIGTERM);
  ::waitpid(reference, nullptr, 0);
  server.Stop();
  benchmark::Shutdown();
  return 0;
}
