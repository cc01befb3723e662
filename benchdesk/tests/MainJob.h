// The main job for the client's tests: scripts/main-job.sh starts the board emulator and velmoracnc headless on free
// ports with a user-data folder of the test's own (the C++ twin of tests/python/velmora_job.py's Job). Lines to the
// API and to the emulator's control channel are exchanged over plain blocking sockets.
#pragma once

#include "TestCommon.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <sys/prctl.h>

#include <csignal>
#include <cstdio>
#include <vector>

// Loopback ports that were free a moment ago.
inline std::vector<quint16> FreePorts(int Count) {
  std::vector<std::unique_ptr<QTcpServer>> servers;
  std::vector<quint16> ports;
  for (int i = 0; i < Count; ++i) {
    servers.push_back(std::make_unique<QTcpServer>());
    servers.back()->listen(QHostAddress::LocalHost, 0);
    ports.push_back(servers.back()->serverPort());
  }
  return ports;
}

// One JSON object per line each way, blocking.
class TLineClient {
 public:
  explicit TLineClient(quint16 Port) {
    FSocket.connectToHost(QHostAddress::LocalHost, Port);
    FSocket.waitForConnected(10000);
  }
  // The answer line without its line end; empty when none came within 30 s.
  QByteArray Exchange(const QByteArray& Request) {
    FSocket.write(Request + "\n");
    FSocket.waitForBytesWritten(10000);
    QByteArray line;
    while (!line.endsWith('\n')) {
      if (!FSocket.canReadLine() && !FSocket.waitForReadyRead(30000)) return {};
      line += FSocket.readLine();
    }
    return line.trimmed();
  }
  QJsonObject Ask(const QJsonObject& Request) {
    return QJsonDocument::fromJson(Exchange(QJsonDocument(Request).toJson(QJsonDocument::Compact))).object();
  }

 private:
  QTcpSocket FSocket;
};

class TMainJob {
 public:
  // Starts the job; Error() tells why when Ready() is false. Switches are passed on to velmoracnc.
  explicit TMainJob(const QStringList& Switches = {}) {
    const std::vector<quint16> ports = FreePorts(3);
    BoardPort = ports[0];
    ControlPort = ports[1];
    APIPort = ports[2];
    const QString run = FRunDir.path();
    for (const char* sub : {"runtime", "data"}) {
      QDir(run).mkpath(QString::fromLatin1(sub));
      QFile::setPermissions(run + u'/' + QLatin1String(sub), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), run + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), run + QStringLiteral("/data"));
    env.insert(QStringLiteral("VX_RUN_DIR"), run);
    env.insert(QStringLiteral("VX_BOARD_PORT"), QString::number(BoardPort));
    env.insert(QStringLiteral("VX_CONTROL_PORT"), QString::number(ControlPort));
    env.insert(QStringLiteral("VX_API_PORT"), QString::number(APIPort));
    env.insert(QStringLiteral("BOARDEMU"), qEnvironmentVariable("VX_BOARDEMU"));
    env.insert(QStringLiteral("VELMORACNC"), qEnvironmentVariable("VX_VELMORACNC"));
    env.insert(QStringLiteral("VX_EXTRA_SWITCHES"), Switches.join(u' '));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    FProcess.setProcessEnvironment(env);
    // A test program that dies takes the job with it (the script stops both programs on SIGTERM).
    FProcess.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    FProcess.setProcessChannelMode(QProcess::MergedChannels);
    FProcess.start(QStringLiteral("bash"),
                   {qEnvironmentVariable("VX_SOURCE_DIR") + QStringLiteral("/scripts/main-job.sh")});
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 60000 && FProcess.state() != QProcess::NotRunning) {
      if (!FProcess.canReadLine() && !FProcess.waitForReadyRead(1000)) continue;
      while (FProcess.canReadLine()) {
        const QByteArray line = FProcess.readLine();
        FOutput += line;
        if (line.startsWith(R"({"ready":true,"api")")) {
          FReady = true;
          return;
        }
      }
    }
    FOutput += FProcess.readAll();
  }
  ~TMainJob() { Stop(); }

  bool Ready() const { return FReady; }
  QString Error() const { return QString::fromUtf8(FOutput); }
  QString MachineFolder() const { return FRunDir.path() + QStringLiteral("/VelmoraCNC-1/machines/sample"); }
  // The CNC log of velmoracnc (the API requests with /log_api_server_activity).
  QString Log() const { return QString::fromUtf8(ReadAll(MachineFolder() + QStringLiteral("/velmoracnc1.log"))); }
  void PrintLog() const { std::fprintf(stderr, "---- velmoracnc1.log ----\n%s\n", qPrintable(Log())); }

  // SIGINT to the script: velmoracnc shuts down first, then the emulator.
  void Stop() {
    if (FProcess.state() == QProcess::NotRunning) return;
    ::kill(static_cast<pid_t>(FProcess.processId()), SIGINT);
    if (!FProcess.waitForFinished(30000)) FProcess.kill();
    FProcess.waitForFinished(5000);
  }

  quint16 BoardPort = 0, ControlPort = 0, APIPort = 0;

 private:
  QTemporaryDir FRunDir;
  QProcess FProcess;
  QByteArray FOutput;
  bool FReady = false;
};
