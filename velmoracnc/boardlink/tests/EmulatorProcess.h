// Starts the board emulator on free loopback ports and talks to its control channel
// (one JSON object per line each way). The emulator's path comes from VX_BOARDEMU.
#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTcpSocket>

#include <cstdint>
#include <memory>

class EmulatorProcess {
 public:
  static QString Path() { return qEnvironmentVariable("VX_BOARDEMU"); }
  static bool Available() { return !Path().isEmpty(); }

  ~EmulatorProcess() { Stop(); }

  // Starts it on 127.0.0.1 with ephemeral ports; false (and Error()) on failure.
  bool Start(const QStringList& extra = {}) {
    FProcess = std::make_unique<QProcess>();
    FProcess->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList args{"--bind=127.0.0.1", "--port=0", "--control-port=0", "--udp-port=off"};
    args << extra;
    FProcess->start(Path(), args);
    if (!FProcess->waitForStarted(5000)) return Fail("cannot start " + Path());
    QByteArray line;
    while (!line.endsWith('\n')) {
      if (!FProcess->canReadLine() && !FProcess->waitForReadyRead(5000)) return Fail("no ready line");
      if (FProcess->canReadLine()) line = FProcess->readLine();
    }
    const QJsonObject ready = QJsonDocument::fromJson(line).object();
    if (!ready.value("ready").toBool()) return Fail("unexpected ready line: " + QString::fromUtf8(line));
    FTcpPort = static_cast<uint16_t>(ready.value("tcp").toInt());
    FControlPort = static_cast<uint16_t>(ready.value("control").toInt());
    FControl = std::make_unique<QTcpSocket>();
    FControl->connectToHost("127.0.0.1", FControlPort);
    if (!FControl->waitForConnected(5000)) return Fail("control channel does not answer");
    return true;
  }

  void Stop() {
    if (FControl) FControl->abort();
    FControl.reset();
    if (FProcess && FProcess->state() != QProcess::NotRunning) {
      FProcess->terminate();
      if (!FProcess->waitForFinished(3000)) {
        FProcess->kill();
        FProcess->waitForFinished(3000);
      }
    }
    FProcess.reset();
  }

  // One control request and its reply line.
  QJsonObject Control(const QJsonObject& request) {
    if (!FControl) return {};
    FControl->write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    FControl->waitForBytesWritten(3000);
    while (!FControl->canReadLine()) {
      if (!FControl->waitForReadyRead(10000)) return {};
    }
    return QJsonDocument::fromJson(FControl->readLine()).object();
  }

  uint16_t TcpPort() const { return FTcpPort; }
  const QString& Error() const { return FError; }

 private:
  bool Fail(const QString& e) {
    FError = e;
    Stop();
    return false;
  }

  std::unique_ptr<QProcess> FProcess;
  std::unique_ptr<QTcpSocket> FControl;
  uint16_t FTcpPort = 0;
  uint16_t FControlPort = 0;
  QString FError;
};
