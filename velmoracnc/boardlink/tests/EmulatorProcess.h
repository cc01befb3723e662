// Starts the board emulator on loopback and talks to its control channel
// (one JSON object per line each way). The emulator's path comes from VX_BOARDEMU.
#pragma once

#include <QByteArray>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <QTcpSocket>

#include <cstdint>
#include <memory>
#include <string>

class EmulatorProcess {
 public:
  static QString Path() { return qEnvironmentVariable("VX_BOARDEMU"); }
  // The tests that need the emulator fail without it: the build always makes it, and ctest names it in VX_BOARDEMU.
  static bool Available() { return !Path().isEmpty() && QFileInfo(Path()).isExecutable(); }
  static std::string Missing() {
    return Path().isEmpty() ? "VX_BOARDEMU names no board emulator: run the tests through ctest"
                            : "no board emulator at " + Path().toStdString();
  }

  ~EmulatorProcess() { Stop(); }

  // Port 0 picks a free port on 127.0.0.1. With a fixed port (the firmware download always uses 5001) a random
  // 127.x.y.z address is taken, so that tests running side by side do not meet. False (and Error()) on failure.
  bool Start(const QStringList& Extra = {}, int Port = 0) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      FAddress = Port == 0 ? QStringLiteral("127.0.0.1")
                           : QStringLiteral("127.%1.%2.%3")
                                 .arg(QRandomGenerator::global()->bounded(16, 250))
                                 .arg(QRandomGenerator::global()->bounded(1, 250))
                                 .arg(QRandomGenerator::global()->bounded(2, 250));
      if (TryStart(Extra, Port)) return true;
    }
    return false;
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
  QJsonObject Control(const QJsonObject& Request) {
    if (!FControl) return {};
    FControl->write(QJsonDocument(Request).toJson(QJsonDocument::Compact) + '\n');
    FControl->waitForBytesWritten(3000);
    while (!FControl->canReadLine()) {
      if (!FControl->waitForReadyRead(10000)) return {};
    }
    return QJsonDocument::fromJson(FControl->readLine()).object();
  }
  QJsonObject Control(const char* Json) { return Control(QJsonDocument::fromJson(Json).object()); }
  QJsonArray Records(const char* Kind) {
    return Control(QJsonObject{{"cmd", "records"}, {"kind", Kind}}).value("records").toArray();
  }

  // Points a board object at this emulator, with its symbol cache in CachePath.
  template <class TTarget>
  void Aim(TTarget& Target, const QString& CachePath) const {
    Target.KyronPC().Device().SetTCPHost(FAddress.toStdString());
    Target.KyronPC().Device().SetTCPPort(FTcpPort);
    Target.SetCachePath(CachePath);
  }
  // Aims and connects it, with Symbols loading its symbol table too; false with the board object's error text.
  template <class TTarget>
  bool ConnectTarget(TTarget& Target, const QString& CachePath, bool Symbols, QString& Error) const {
    Aim(Target, CachePath);
    Target.Connect();
    if (Target.Connected() && (!Symbols || Target.LoadSymbols("", true) == 0)) return true;
    Error = Target.ErrorMessage();
    return false;
  }

  const QString& Address() const { return FAddress; }
  uint16_t TcpPort() const { return FTcpPort; }
  // The control channel's port (for a second connection to it).
  uint16_t ControlPort() const { return FControlPort; }
  // "address:port" as the program settings hold it.
  QString ResourceIP() const { return QStringLiteral("%1:%2").arg(FAddress).arg(FTcpPort); }
  const QString& Error() const { return FError; }

 private:
  bool TryStart(const QStringList& Extra, int Port) {
    Stop();
    FProcess = std::make_unique<QProcess>();
    FProcess->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList args{"--bind=" + FAddress, QStringLiteral("--port=%1").arg(Port), "--control-port=0", "--udp-port=off"};
    args << Extra;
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
    FControl->connectToHost(FAddress, static_cast<uint16_t>(ready.value("control").toInt()));
    if (!FControl->waitForConnected(5000)) return Fail("control channel does not answer");
    return true;
  }
  bool Fail(const QString& E) {
    FError = E;
    Stop();
    return false;
  }

  std::unique_ptr<QProcess> FProcess;
  std::unique_ptr<QTcpSocket> FControl;
  QString FAddress;
  uint16_t FTcpPort = 0;
  uint16_t FControlPort = 0;
  QString FError;
};
