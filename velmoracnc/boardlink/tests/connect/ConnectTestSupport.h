// Test support of the connect sequence and the firmware update: the board emulator on a chosen loopback address,
// a machine-manager stand-in (IBoardConnectionHost), message boxes answered by script, and update packages built with
// the system's zip program.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>

#include "EmulatorProcess.h"
#include "vxBoardConnectionHost.h"
#include "vxControllerSettings.h"
#include "vxControllerSettingsLink.h"
#include "vxDialogUtils.h"
#include "vxTargetKyron.h"
#include "vxTargetKyronAccess.h"

// Readable texts in the test failures.
inline void PrintTo(const QString& S, std::ostream* Os) { *Os << '"' << S.toStdString() << '"'; }

namespace conntest {

// The board emulator process, bound to one loopback address.
using BoardEmulator = EmulatorProcess;

// Message boxes answered by script; records every box with the thread it was shown on.
class ScriptedBoxes : public IMessageBoxHost {
 public:
  ScriptedBoxes() { SetMessageBoxHost(this); }
  ~ScriptedBoxes() override { SetMessageBoxHost(nullptr); }

  // Answer of the next custom boxes: the index of the button, or -1 for a box closed without a choice.
  std::atomic<int> Answer{-1};

  int32_t ShowCustomMessage(const TCustomMessageRequest& Request) override {
    std::lock_guard<std::mutex> lock(FLock);
    FTitles << Request.Title;
    if (!IsMainThread()) FOffMain = true;
    const int a = Answer.load();
    return a < 0 ? CustomMessageCancelled : CustomButtonBase + a;
  }
  void ShowErrorMessage(const TErrorMessageRequest& Request) override {
    std::lock_guard<std::mutex> lock(FLock);
    FTitles << Request.Title;
  }
  QStringList Titles() {
    std::lock_guard<std::mutex> lock(FLock);
    return FTitles;
  }
  bool ShownOffMainThread() {
    std::lock_guard<std::mutex> lock(FLock);
    return FOffMain;
  }

 private:
  std::mutex FLock;
  QStringList FTitles;
  bool FOffMain = false;
};

// Stands in for the machine manager, the program settings and the service data module.
class TestHost : public IBoardConnectionHost {
 public:
  TestHost() : Link(Settings) {
    Dir.setAutoRemove(true);
    TTargetKyronLock lock(Access);
    lock.Target().SetCachePath(Dir.path());
    lock.Target().SetOnConnectionStateChange([this](void*, TConnectionState s) {
      State.store(s);
      Events.Notify([s](const TConnectionStateChangeMethod& h) { h(nullptr, s); });
    });
  }

  // The manager's notification of connection-state changes, delivered on the main thread.
  TConnectionStateChangeEvents Events{true};
  TTargetKyronAccess Access;
  TControllerSettings Settings;
  TControllerSettingsLink Link;
  QTemporaryDir Dir;
  QString Address;
  std::atomic<bool> OverwriteSetting{false};
  std::atomic<int> UpdateSymbolsCalls{0};
  std::atomic<TConnectionState> State{cncs_Disconnected};
  std::function<TJobState(bool)> OnServiceConnect;

  TTargetKyronAccess* TargetKyronAccess() override { return &Access; }
  IControllerSettingsLink* ControllerSettings() override { return &Link; }
  QString UserDataPath() override { return Dir.path() + QStringLiteral("/"); }
  QString MachinePath() override { return Dir.path() + QStringLiteral("/machine/"); }
  TConnectionState ConnectionState() override { return State.load(); }
  TConnectionStateChangeEvents* ConnectionStateChangeEvents() override { return &Events; }
  void AddToCNCLog(const QString& Text, TEventType EventType) override {
    std::lock_guard<std::mutex> lock(FLock);
    FLog << QStringLiteral("%1 %2").arg(EventTypeName(EventType), Text);
  }
  QString ResourceIP() override { return Address; }
  bool EnableOverwriteCNCBoardSettingsAtConnection() override { return OverwriteSetting.load(); }
  TJobState ServiceConnect(bool UseFastMode) override {
    return OnServiceConnect ? OnServiceConnect(UseFastMode) : jbstError;
  }
  void UpdateSymbols() override { ++UpdateSymbolsCalls; }

  QStringList Log() {
    std::lock_guard<std::mutex> lock(FLock);
    return FLog;
  }
  QString FirmwareFolder() const { return Dir.path() + QStringLiteral("/firmware"); }
  bool BoardConnected() { return TTargetKyronLock(Access).Target().Connected(); }

 private:
  std::mutex FLock;
  QStringList FLog;
};

// One update package: its files and how update.xml describes them. Build() zips it with the system's zip program.
struct TestPackage {
  QString Password;  // empty: FirmwarePackagePassword() of the test
  bool Encrypt = true;
  QString RootVersion = "3";
  bool WithInfo = true;
  QString InterfaceLevel = "14";
  int Version = 4;
  int Release = 13;
  int Beta = 0;
  QString CpuId = "55";
  QString ProjectId = "VelmoraCNC-1";
  QString ProductName = "Emulated board firmware";
  QStringList HardwareIds{"21"};
  bool WithEtherCAT = false;
  bool WithPld = true;         // the PLD entry is in the archive (update.xml names it anyway)
  QString ExtraXml;            // appended inside <info>
  int AppInterfaceLevel = 14;  // what the board reports after the update

  QMap<QString, QByteArray> Files() const {
    QMap<QString, QByteArray> f;
    QByteArray app = QStringLiteral("BEMUAPP1version=%1\nrelease=%2\ninterface_level=%3\nproject_id=%4\n")
                         .arg(Version)
                         .arg(Release)
                         .arg(AppInterfaceLevel)
                         .arg(ProjectId)
                         .toLatin1();
    app.append('\0');
    app.append(QByteArray(700, 'x'));
    f["application.bin"] = app;
    QByteArray os =
        QStringLiteral("BEMUOS01os_name=KYRONOS\nos_version=5\nos_major=2\nos_minor=%1\n").arg(Release).toLatin1();
    os.append('\0');
    os.append(QByteArray(900, 'y'));
    f["kyronos.frw"] = os;
    if (WithPld) {
      QByteArray pld("BEMUPLD1pld_version=3\npld_major=1\n");
      pld.append('\0');
      pld.append(QByteArray(300, 'z'));
      f["logic.pld"] = pld;
    }
    f["changelog.rtf"] =
        QStringLiteral("{\\rtf1\\ansi Release %1.%2 \\'e8 ready.\\par}").arg(Version).arg(Release).toLatin1();
    if (WithEtherCAT) {
      f["bus.ebk"] = "EBK test file\n";
      f["bus.eni"] = "<EtherCATConfig/>\n";
    }
    QString hw;
    for (const QString& id : HardwareIds) {
      hw += QStringLiteral(
                "    <hardware id=\"%1\" update_bin=\"application.bin\" update_frw=\"kyronos.frw\" "
                "update_pld=\"logic.pld\" update_ebk=\"%2\" update_eni=\"%3\"/>\n")
                .arg(id, WithEtherCAT ? "bus.ebk" : "", WithEtherCAT ? "bus.eni" : "");
    }
    QString xml =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<update version=\"%1\">\n").arg(RootVersion);
    if (WithInfo) {
      xml += QStringLiteral(
                 "  <info interface_level=\"%1\" version=\"%2\" release=\"%3\" beta=\"%4\" cpu_id=\"%5\" "
                 "project_id=\"%6\" product_name=\"%7\" update_rtf=\"changelog.rtf\">\n")
                 .arg(InterfaceLevel)
                 .arg(Version)
                 .arg(Release)
                 .arg(Beta)
                 .arg(CpuId, ProjectId, ProductName);
      xml += hw + ExtraXml + QStringLiteral("  </info>\n");
    }
    xml += QStringLiteral("</update>\n");
    f["update.xml"] = xml.toUtf8();
    return f;
  }

  // Writes Folder/Name with `zip` (update.xml first); false when zip is missing or fails.
  bool Build(const QString& Folder, const QString& Name, const QString& DefaultPassword) const {
    QTemporaryDir work;
    if (!work.isValid()) return false;
    const QMap<QString, QByteArray> files = Files();
    QStringList names{"update.xml"};
    for (auto it = files.begin(); it != files.end(); ++it) {
      QFile out(work.filePath(it.key()));
      if (!out.open(QIODevice::WriteOnly) || out.write(it.value()) != it.value().size()) return false;
      if (it.key() != "update.xml") names << it.key();
    }
    QDir().mkpath(Folder);
    const QString target = QDir(Folder).absoluteFilePath(Name);
    QFile::remove(target);
    QStringList args{"-q", "-X"};
    if (Encrypt) args << "-P" << (Password.isEmpty() ? DefaultPassword : Password);
    args << target << names;
    QProcess zip;
    zip.setWorkingDirectory(work.path());
    zip.start("zip", args);
    return zip.waitForFinished(10000) && zip.exitStatus() == QProcess::NormalExit && zip.exitCode() == 0;
  }
};

}  // namespace conntest
