// The connect sequence run headless by the connection manager against the board emulator.
#include <gtest/gtest.h>

#include "ConnectTestSupport.h"
#include "vxConnectionManager.h"
#include "vxFirmwareManager.h"
#include "vxModuleInfo.h"

using namespace conntest;

namespace {

class ConnectionManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(BoardEmulator::Available()) << BoardEmulator::Missing();
    ResetCmdLineParams();
    UseCommandLine({});
  }
  void TearDown() override {
    ResetCmdLineParams();
    ParseCommandLine(false);
  }
  // The program reads its switches through the parsed command line.
  static void UseCommandLine(const QStringList& Arguments) {
    SetCmdLineParams(Arguments);
    ParseCommandLine(false);
  }

  void StartBoard(const QStringList& Args = {}) {
    ASSERT_TRUE(Emu.Start(Args)) << Emu.Error().toStdString();
    Host.Address = Emu.ResourceIP();
  }
  uint32_t BoardCrc() { return uint32_t(Emu.Control(R"({"cmd":"settings","op":"get"})").value("crc").toInteger()); }

  BoardEmulator Emu;
  TestHost Host;
  TConnectionManager Manager{Host};
};

TEST_F(ConnectionManagerTest, HeadlessConnectEndsDone) {
  StartBoard();
  ASSERT_TRUE(Manager.Connect(false, false, false, false));
  EXPECT_EQ(Manager.JobState(), jbstDone);
  EXPECT_EQ(Manager.ApplicationInfo().ProjectID, "VelmoraCNC-1");
  EXPECT_EQ(Manager.ApplicationInfo().InterfaceLevel, 14);
  EXPECT_FALSE(Manager.SettingsAreChanged());
  EXPECT_TRUE(Host.BoardConnected());
  EXPECT_TRUE(Host.Access.RefreshDataEnabled());
  EXPECT_EQ(Host.State.load(), cncs_Connected);
  EXPECT_EQ(Host.UpdateSymbolsCalls.load(), 1);
  EXPECT_TRUE(Host.Log().isEmpty());
  // Afterwards a board command is tried once.
  EXPECT_EQ(TTargetKyronLock(Host.Access).Target().Attempts(), 1);

  EXPECT_TRUE(Manager.Disconnect());
  EXPECT_FALSE(Host.BoardConnected());
}

// Each refused board ends in jbstError, disconnected, with the refresh off and the check's text in the CNC log.
TEST_F(ConnectionManagerTest, RefusedBoardsEndInErrorWithTheirText) {
  struct Case {
    QStringList Args;
    QString Text;
  };
  const QString emptyBoard =
      "The CNC Board is empty and without Firmware.<BR>Use the Board Firmware Manager menu to download one!";
  const std::vector<Case> cases{
      {{"--mode=2"}, "CNC Board in wrong state. Reboot it and connect again."},
      {{"--mode=5"}, "CNC Board in wrong state. Reboot it and connect again."},
      {{"--cpu-id=0x48"}, "Connected board is not a valid CNC Board !"},
      {{"--cpu-id=0x60"}, "Connected board is not a valid CNC Board !"},
      {{"--project-id=VelmoraCNC-B"}, emptyBoard},
      {{"--project-id=velmoracnc-a"}, emptyBoard},
      {{"--interface-level=13"},
       "PC Control Software do not match CNC Board protocol. Found v13 instead of v14 !<BR>Update CNC Board with a "
       "compatible Firmware."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Args.join(' ').toStdString());
    BoardEmulator emu;
    ASSERT_TRUE(emu.Start(c.Args)) << emu.Error().toStdString();
    TestHost host;
    host.Address = emu.ResourceIP();
    TConnectionManager manager(host);
    EXPECT_FALSE(manager.Connect(false, false, false, false));
    EXPECT_EQ(manager.JobState(), jbstError);
    EXPECT_TRUE(manager.ApplicationInfo().ProjectID.empty());
    EXPECT_FALSE(host.BoardConnected());
    EXPECT_FALSE(host.Access.RefreshDataEnabled());
    EXPECT_EQ(host.Log(), QStringList{"ERROR " + c.Text});
  }
}

TEST_F(ConnectionManagerTest, BoardAddressComesFromTheCommandLineBeforeTheSettings) {
  StartBoard();
  const QString good = Host.Address;
  Host.Address = "not an address";
  EXPECT_FALSE(Manager.Connect(false, false, false, false));
  EXPECT_EQ(Host.Log(), QStringList{"ERROR Invalid IP address."});

  UseCommandLine({"/cip=" + good});
  EXPECT_TRUE(Manager.Connect(false, false, false, false));
  Manager.Disconnect();

  // An unusable "/cip" falls back to the settings.
  UseCommandLine({"/cip=10.0.0"});
  Host.Address = good;
  EXPECT_TRUE(Manager.Connect(false, false, false, false));
}

// Settings that differ, with the overwrite flag: no question, the panel's set is written and both checksums agree.
TEST_F(ConnectionManagerTest, MismatchWithOverwriteWritesThePanelSettings) {
  StartBoard();
  ScriptedBoxes boxes;
  Host.Settings.SetValueByName(u"XPulse", 4242);
  ASSERT_NE(Host.Settings.CRC32(), BoardCrc());
  ASSERT_TRUE(Manager.Connect(false, false, false, true));
  EXPECT_EQ(Manager.JobState(), jbstDone);
  EXPECT_EQ(Manager.UserAnswer(), usanDownload);
  EXPECT_FALSE(Manager.SettingsAreChanged());
  EXPECT_TRUE(boxes.Titles().isEmpty());
  EXPECT_EQ(Host.Settings.CRC32(), BoardCrc());
  EXPECT_EQ(Host.Settings.CheckSymbolsState(Host.Access.Lock()), symsAligned);
  Host.Access.Unlock();
}

// The board alters a value while it checks the written set: the panel takes the board's set over.
TEST_F(ConnectionManagerTest, SettingsAlteredByTheBoardAreTakenOver) {
  StartBoard();
  ScriptedBoxes boxes;
  Host.OverwriteSetting = true;  // the program setting chooses the download as well
  ASSERT_TRUE(
      Emu.Control(R"({"cmd":"fault","name":"settings_alter","item":"YPulse","value":1234})").value("ok").toBool());
  Host.Settings.SetValueByName(u"XPulse", 4242);
  ASSERT_TRUE(Manager.Connect(false, false, false, false));
  EXPECT_TRUE(Manager.SettingsAreChanged());
  EXPECT_EQ(Host.Settings.GetValueByName(u"XPulse"), 4242);
  EXPECT_EQ(Host.Settings.GetValueByName(u"YPulse"), 1234);
  EXPECT_EQ(Host.Settings.CRC32(), BoardCrc());
  // Headless: no information box.
  EXPECT_TRUE(boxes.Titles().isEmpty());
}

// The question is asked on the main thread while Connect waits there; every sequence starts again from Abort, and a
// question closed without a choice aborts.
TEST_F(ConnectionManagerTest, SettingsQuestionOnTheMainThread) {
  StartBoard();
  ScriptedBoxes boxes;
  const uint32_t boardCrc = BoardCrc();
  Host.Settings.SetValueByName(u"XPulse", 4242);

  boxes.Answer = 1;  // Download
  ASSERT_TRUE(Manager.Connect(false, false, false, false));
  EXPECT_EQ(boxes.Titles(), QStringList{"Settings Data Not Aligned"});
  EXPECT_FALSE(boxes.ShownOffMainThread());
  EXPECT_EQ(Manager.UserAnswer(), usanDownload);
  EXPECT_EQ(BoardCrc(), Host.Settings.CRC32());
  Manager.Disconnect();

  Host.Settings.SetValueByName(u"XPulse", 5151);
  const uint32_t written = BoardCrc();
  boxes.Answer = -1;  // closed without a choice
  EXPECT_FALSE(Manager.Connect(false, false, false, false));
  EXPECT_EQ(Manager.JobState(), jbstAbort);
  EXPECT_EQ(Manager.UserAnswer(), usanAbort);
  EXPECT_EQ(BoardCrc(), written);  // the earlier Download did not answer again
  EXPECT_FALSE(Host.BoardConnected());
  EXPECT_FALSE(Host.Access.RefreshDataEnabled());
  EXPECT_EQ(Host.Log(), QStringList{"INFOS Connection aborted !"});

  boxes.Answer = 0;  // Upload
  ASSERT_TRUE(Manager.Connect(false, false, false, false));
  EXPECT_EQ(Manager.UserAnswer(), usanUpload);
  EXPECT_TRUE(Manager.SettingsAreChanged());
  EXPECT_EQ(Host.Settings.GetValueByName(u"XPulse"), 4242);
  EXPECT_NE(BoardCrc(), boardCrc);
  EXPECT_EQ(Host.Settings.CRC32(), BoardCrc());
}

// Headless without a message box host the question takes its default, Abort, without waiting for a window.
TEST_F(ConnectionManagerTest, QuestionWithoutWindowsAborts) {
  StartBoard();
  Host.Settings.SetValueByName(u"XPulse", 4242);
  EXPECT_FALSE(Manager.Connect(false, false, false, false));
  EXPECT_EQ(Manager.JobState(), jbstAbort);
}

TEST_F(ConnectionManagerTest, UnreadableBoardChecksumTakesTheBoardSettings) {
  StartBoard();
  ScriptedBoxes boxes;
  ASSERT_TRUE(Emu.Control(R"({"cmd":"fault","name":"crc_unreadable"})").value("ok").toBool());
  Host.Settings.SetValueByName(u"XPulse", 4242);
  ASSERT_TRUE(Manager.Connect(false, false, false, false));
  EXPECT_TRUE(boxes.Titles().isEmpty());
  EXPECT_TRUE(Manager.SettingsAreChanged());
  EXPECT_EQ(Host.Settings.GetValueByName(u"XPulse"), TControllerSettings().GetValueByName(u"XPulse"));
}

// A newer release for the board in the firmware folder: connected and aligned, but the application record is left
// empty; betas and other versions do not count.
TEST_F(ConnectionManagerTest, NewerFirmwareInTheFolderAsksForAnUpdate) {
  StartBoard();  // application 4.12 on board type 0x55
  TestPackage beta;
  beta.Release = 20;
  beta.Beta = 1;
  ASSERT_TRUE(beta.Build(Host.FirmwareFolder(), "beta.zip", FirmwarePackagePassword()));
  TestPackage otherVersion;
  otherVersion.Version = 5;
  otherVersion.Release = 30;
  ASSERT_TRUE(otherVersion.Build(Host.FirmwareFolder(), "v5.zip", FirmwarePackagePassword()));
  ASSERT_TRUE(Manager.Connect(false, false, false, false));
  EXPECT_EQ(Manager.JobState(), jbstDone);

  TestPackage newer;
  newer.Release = 13;
  ASSERT_TRUE(newer.Build(Host.FirmwareFolder(), "newer.zip", FirmwarePackagePassword()));
  Manager.Disconnect();
  ASSERT_TRUE(Manager.Connect(false, false, false, false));
  EXPECT_EQ(Manager.JobState(), jbstNeedUpdate);
  EXPECT_TRUE(Manager.ApplicationInfo().ProjectID.empty());
  EXPECT_TRUE(Host.BoardConnected());
  EXPECT_TRUE(Host.Access.RefreshDataEnabled());
}

TEST_F(ConnectionManagerTest, ConnectWithTheUserInterfaceGoesThroughTheServiceModule) {
  bool fastMode = false;
  Host.OnServiceConnect = [&](bool f) {
    fastMode = f;
    return jbstAbort;
  };
  EXPECT_FALSE(Manager.Connect(true, true, false, false));
  EXPECT_TRUE(fastMode);
  EXPECT_EQ(Manager.JobState(), jbstAbort);
  Host.OnServiceConnect = [](bool) { return jbstDone; };
  EXPECT_TRUE(Manager.Connect(true, false, false, false));
}

}  // namespace
