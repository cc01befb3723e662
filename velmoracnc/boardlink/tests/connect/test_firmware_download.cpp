// The firmware download against the board emulator on the programming port 5001 of its own loopback address.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QCryptographicHash>
#include <QThread>

#include "ConnectTestSupport.h"
#include "vxFirmwareManager.h"

using namespace conntest;

namespace {

// Runs whole firmware downloads against an emulated board and judges them by the manager's report
// lines and by the records the emulator keeps of what it received and programmed. SetUp points the
// manager's callbacks at the fixture's own members, so these hold what the last download reported.
// StartBoard and AddPackage must both come before Download, which takes the package at index 0 and
// the emulator's address. During a download the test thread plays the program's main loop: it
// serves Qt events and queued main-thread calls until the phase is finished, then joins the
// worker.
class FirmwareDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(BoardEmulator::Available()) << BoardEmulator::Missing();
    ASSERT_TRUE(Dir.isValid());
    // With both minimums at zero, neither a step nor the restart is held to a lower time limit,
    // which matters for the table test with its eight downloads.
    Manager.SetMinimumStepTime(0);
    Manager.SetMinimumRestartTime(0);
    Manager.TargetKyron().SetCachePath(Dir.path());
    // Each call makes a new link around a new TControllerSettings and hands over ownership, so the
    // manager never works on a settings object that a test holds.
    Manager.SetControllerSettingsFactory([]() -> std::unique_ptr<IControllerSettingsLink> {
      return std::make_unique<TControllerSettingsLink>(std::make_unique<TControllerSettings>());
    });
    // Two tests rely on this path: the full download loads the file to find the saved value, and
    // the default-settings test requires that it does not exist.
    Manager.SetSettingsBackupFileName(Dir.filePath("settings-last-update.xml"));
    // Keeps the reports as a log whose last line can be rewritten. A step that first reports
    // progress and then OK on the same line leaves one entry with the final text, so the full
    // download can compare one entry per step.
    Manager.OnDownloadPhase = [this](void*, const QString& text, bool sameLine) {
      // An empty list has no last line to replace, so a first report is appended even when it is
      // flagged as belonging to the same line.
      if (sameLine && !Lines.isEmpty()) {
        if (Lines.last() != text) Lines.last() = text;
      } else {
        Lines << text;
      }
    };
    Manager.OnDownloadAnimation = [this](void*, bool visible, int32_t percent) {
      // A negative percentage stands for an animation without a number and is not recorded;
      // otherwise Percents.last() could be something other than the final progress value.
      if (visible && percent >= 0) Percents << percent;
      AnimationVisible = visible;
    };
  }

  void StartBoard(const QStringList& Args = {}) {
    // The short reboot time comes first and the test's own switches follow. The port is fixed
    // because a download from any other port is refused, as the "user port" case shows.
    ASSERT_TRUE(Emu.Start(QStringList{"--reboot-ms=150"} + Args, kKyronProgPort)) << Emu.Error().toStdString();
  }
  // The file name is the same on every call and the count must be 1, so index 0 in Download can
  // only mean the package just built, also when the table test calls this once per case.
  void AddPackage(const TestPackage& Package) {
    ASSERT_TRUE(Package.Build(Dir.filePath("firmware"), "pkg.zip", FirmwarePackagePassword()));
    Manager.UpdateList(Dir.filePath("firmware"));
    ASSERT_EQ(Manager.Count(), 1);
  }
  // Starts the download (a port in the address is ignored) and serves its calls until it has ended.
  void Download(const std::function<void()>& WhileRunning = {}) {
    Manager.StartDownloadFirmware(0, Emu.Address() + ":4000");
    QElapsedTimer t;
    t.start();
    // The 120 second limit ends the loop even if the phase never reaches dwlp_Finished.
    while (Manager.Phase() != dwlp_Finished && t.elapsed() < 120000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      // The worker has its questions shown on the main thread, which is this one. If the calls
      // were not served here, a question would stay unanswered while the loop waits for the
      // download to end.
      ProcessMainThreadCalls();
      if (WhileRunning) WhileRunning();
      QThread::msleep(1);
    }
    Manager.StopDownloadFirmware();  // joins the worker
    ASSERT_EQ(Manager.Phase(), dwlp_Finished);
  }
  QString LastLine() const { return Lines.isEmpty() ? QString() : Lines.last(); }
  QStringList RecordTexts(const char* Kind) {
    QStringList out;
    for (const QJsonValue& v : Emu.Records(Kind))
      out << QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    return out;
  }

  // Members are destroyed in reverse order, so the manager goes before the emulator it talks to,
  // and the directory with its cache and backup file goes last.
  QTemporaryDir Dir;
  BoardEmulator Emu;
  TFirmwareManager Manager;
  QStringList Lines;
  QList<int32_t> Percents;
  bool AnimationVisible = false;
};

// Builds the complete closing line of a failed download. The empty FONT element at the end belongs
// to it, since the tests compare the whole string.
QString Red(const QString& Text) {
  return "<FONT color=\"#FF0000\"><B><BLINK>" + Text + "</BLINK></B></FONT><FONT color=\"#FF8040\"></FONT>";
}

// The digests are compared as text with those in the emulator's records, so the upper-case
// hexadecimal form matters.
QString Md5(const QByteArray& Data) {
  return QString::fromLatin1(QCryptographicHash::hash(Data, QCryptographicHash::Md5).toHex().toUpper());
}

// The whole update: the board's settings are saved and written back, every image reaches the board, the two images
// the board can tell are checked by their digest before they are programmed, and the board runs the new application.
TEST_F(FirmwareDownloadTest, FullDownloadUpdatesTheBoardAndKeepsItsSettings) {
  StartBoard();
  // 4321 is the marker for the round trip: it is set on the board before the update and must turn
  // up afterwards both in the backup file and on the board.
  ASSERT_TRUE(Emu.Control(R"({"cmd":"settings","op":"set","name":"XPulse","value":4321})").value("ok").toBool());
  TestPackage package;
  package.WithEtherCAT = true;
  AddPackage(package);
  Download();

  // The order is part of the test, as each entry is compared with the report line at the same
  // index.
  const QStringList expected{"Get connection with CNC Board: ",
                             "Check requirements: ",
                             "Save CNC Board settings: ",
                             "Reset CNC Board: ",
                             "Update operative system: ",
                             "Update PLD: ",
                             "Update firmware: ",
                             "Update EtherCAT EBK file: ",
                             "Update EtherCAT ENI file: ",
                             "CNC Board restart: ",
                             "Write CNC Board data settings: ",
                             "CNC Board final operations: "};
  // Twelve steps and two closing lines make 14. The loop compares indexes 0 to 11 and the check
  // after it the last line. This must be an ASSERT because the loop indexes Lines without a bounds
  // check of its own.
  ASSERT_EQ(Lines.size(), expected.size() + 2) << Lines.join("\n").toStdString();
  for (int i = 0; i < expected.size(); ++i) EXPECT_EQ(Lines[i], expected[i] + "<FONT color=\"#0000FF\">OK</FONT>");
  EXPECT_EQ(Lines.last(),
            "<FONT color=\"#0000FF\"><B><BLINK>Update firmware accomplished !</BLINK></B></FONT>"
            "<FONT color=\"#FF8040\"></FONT>");

  const QMap<QString, QByteArray> files = package.Files();
  QStringList firmware;
  for (const QJsonValue& v : Emu.Records("firmware")) {
    const QJsonObject o = v.toObject();
    firmware << o.value("image").toString() + " " + o.value("step").toString() + " " + o.value("md5").toString();
  }
  // For each image "verify" has to come before "program". Only the verify record carries a digest,
  // so the other entries end in a space. The application image has no entry here and is covered by
  // the file records below.
  EXPECT_EQ(firmware, QStringList({"os verify " + Md5(files["kyronos.frw"]), "os program ", "os programmed ",
                                   "pld verify " + Md5(files["logic.pld"]), "pld program ", "pld programmed "}));
  QStringList received;
  for (const QJsonValue& v : Emu.Records("file")) {
    const QJsonObject o = v.toObject();
    received << o.value("type").toString() + " " + o.value("name").toString() + " " + o.value("md5").toString();
  }
  // Only the EtherCAT files arrive with a name; the other entries have two spaces where the empty
  // name stands.
  EXPECT_EQ(received,
            QStringList({"os  " + Md5(files["kyronos.frw"]), "pld  " + Md5(files["logic.pld"]),
                         "application  " + Md5(files["application.bin"]), "ethercat bus.ebk " + Md5(files["bus.ebk"]),
                         "ethercat bus.eni " + Md5(files["bus.eni"])}));

  const QJsonObject status = Emu.Control(R"({"cmd":"status"})");
  // 13 is the release TestPackage uses when a test sets none, so the board now reports the
  // application from the package.
  EXPECT_EQ(status.value("identity").toObject().value("app_release").toInt(), 13);
  EXPECT_EQ(status.value("mode").toInt(), 3);
  EXPECT_EQ(status.value("settings").toObject().value("command").toInt(), 0);
  EXPECT_EQ(Emu.Control(R"({"cmd":"settings","op":"get"})").value("items").toObject().value("XPulse").toInt(), 4321);
  TControllerSettings saved;
  ASSERT_TRUE(saved.LoadFromFile(Dir.filePath("settings-last-update.xml")));
  EXPECT_EQ(saved.GetValueByName(u"XPulse"), 4321);

  ASSERT_FALSE(Percents.isEmpty());
  EXPECT_EQ(Percents.last(), 100);
  EXPECT_FALSE(AnimationVisible);
  EXPECT_FALSE(Manager.TargetKyron().Connected());
}

// Refusals before the board is touched, and failures of the image steps, each with its text.
TEST_F(FirmwareDownloadTest, FailuresEndWithTheirText) {
  struct Case {
    const char* Name;
    QStringList Args;
    // Faults are armed through the control channel and therefore need a running emulator, while
    // Args are switches for its start.
    const char* Fault;  // control request arming a fault, or nullptr
    QString CpuId;
    QString Text;
  };
  // A case must get past the package list to reach the download. Type 52 does: it is an accepted
  // board type, so the package is listed and only the comparison with the connected 0x55 board
  // refuses it. The case without an operator installs no ScriptedBoxes, so nobody answers the
  // question and the download counts as aborted.
  const std::vector<Case> cases{
      {"hardware id", {"--hardware-id=0x22"}, nullptr, "55", "Update package not compatible !"},
      {"board type", {}, nullptr, "52", "Connected board is not a valid CNC Board !"},
      {"bootloader ?f",
       {},
       R"({"cmd":"fault","name":"bootloader","answer":"?f"})",
       "55",
       "Board bootloader not compatible !"},
      {"user port",
       {"--port-kind=user"},
       nullptr,
       "55",
       "Firmware update needs of a resource configured with PROG port (IP:5001) !"},
      {"port check exchange fails",
       {},
       R"({"cmd":"fault","name":"drop","commands":["YR"]})",
       "55",
       "Firmware update needs of a resource configured with PROG port (IP:5001) !"},
      {"board not running, no operator", {"--mode=2"}, nullptr, "55", "Download firmware aborted by user !"},
      {"wrong digest",
       {},
       R"({"cmd":"fault","name":"md5_wrong","digit":7})",
       "55",
       "Error during operative system downloading !"},
      {"programming refused",
       {},
       R"({"cmd":"fault","name":"program_refuse"})",
       "55",
       "Error during operative system updating !"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Without clearing, a case that reported nothing would be judged by the closing line of the
    // case before it.
    Lines.clear();
    // All cases share one emulator object and one port, so the previous board has to stop before
    // the next one starts with other switches.
    Emu.Stop();
    StartBoard(c.Args);
    if (c.Fault != nullptr) {
      ASSERT_TRUE(Emu.Control(c.Fault).value("ok").toBool());
    }
    TestPackage package;
    package.CpuId = c.CpuId;
    AddPackage(package);
    Download();
    EXPECT_EQ(LastLine(), Red(c.Text)) << Lines.join("\n").toStdString();
    // Nothing was programmed after the failure.
    for (const QJsonValue& v : Emu.Records("firmware")) EXPECT_NE(v.toObject().value("step").toString(), "program");
    EXPECT_FALSE(Manager.TargetKyron().Connected());
  }
}

// A stop never breaks off an image: asked for while the operating-system image is on its way, it lets the transfer,
// the digest check and the programming finish and ends the download before the next image.
TEST_F(FirmwareDownloadTest, StopNeverBreaksOffAnImage) {
  StartBoard();
  AddPackage(TestPackage{});
  bool asked = false;
  // Replaces the callback from SetUp, so Percents and AnimationVisible are not updated in this
  // test. The first value strictly between 0 and 100 shows that an image is on its way, and the
  // flag limits the stop to a single request.
  Manager.OnDownloadAnimation = [&](void*, bool, int32_t percent) {
    if (!asked && percent > 0 && percent < 100) {
      asked = true;
      Manager.RequestStopDownloadFirmware();
    }
  };
  Download();
  // If no such percentage was reported, the stop was never requested and the checks below would
  // say nothing about it.
  ASSERT_TRUE(asked);
  EXPECT_EQ(LastLine(), Red("Download firmware stopped by user !"));
  // The board finishes programming on its own.
  QStringList steps;
  // Polls for at most 100 times 20 ms, about two seconds. The list is rebuilt on every pass
  // because the emulator returns its whole record each time.
  for (int i = 0; i < 100 && !steps.contains("os programmed"); ++i) {
    QThread::msleep(20);
    steps.clear();
    for (const QJsonValue& v : Emu.Records("firmware"))
      steps << v.toObject().value("image").toString() + " " + v.toObject().value("step").toString();
  }
  // The exact list proves both halves of the rule: the operating-system image went through to
  // "programmed", and no PLD step followed.
  EXPECT_EQ(steps, QStringList({"os verify", "os program", "os programmed"}));
  for (const QJsonValue& v : Emu.Records("file")) EXPECT_EQ(v.toObject().value("type").toString(), "os");
}

// A board that is not running gets the operator's choice; Continue writes the default settings after the update.
TEST_F(FirmwareDownloadTest, BoardNotRunningContinuesWithDefaultSettings) {
  StartBoard({"--mode=2"});
  ASSERT_TRUE(Emu.Control(R"({"cmd":"settings","op":"set","name":"XPulse","value":4321})").value("ok").toBool());
  // Has to exist before the download starts, because the question comes up while Download is
  // serving the main-thread calls.
  ScriptedBoxes boxes;
  boxes.Answer = 0;  // Continue
  AddPackage(TestPackage{});
  Download();
  EXPECT_EQ(boxes.Titles(), QStringList{"Unable to Get Data Settings"});
  EXPECT_FALSE(boxes.ShownOffMainThread());
  EXPECT_TRUE(Lines.contains("Save CNC Board data settings: <FONT color=\"#FF0000\">data settings not saved</FONT>"));
  EXPECT_TRUE(Lines.contains("Write CNC Board default data settings: <FONT color=\"#0000FF\">OK</FONT>"));
  EXPECT_TRUE(LastLine().contains("Update firmware accomplished !"));
  // A freshly constructed TControllerSettings holds the defaults, so equal checksums mean that the
  // 4321 set above did not survive the update.
  EXPECT_EQ(Emu.Control(R"({"cmd":"settings","op":"get"})").value("crc").toInteger(), TControllerSettings().CRC32());
  EXPECT_FALSE(QFile::exists(Dir.filePath("settings-last-update.xml")));
}

}  // namespace
