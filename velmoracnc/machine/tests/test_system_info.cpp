// The system information record: the order code, the software part without a board, the board part read once per
// connection from the emulator, and the bounded wait for blocks the refresh never reads.
#include <gtest/gtest.h>

#include "ConnectedMachine.h"
#include "vxTargetKyronAccess.h"

#include <QElapsedTimer>

using namespace mmtest;

namespace {

TEST(SystemInfo, OrderCodeFromTheTwoFeatureWords) {
  EXPECT_EQ(TCNCSystemInfo::OrderCodeText(0x12345678, 0x9ABCDEF0), "1 / 2 / 3 / 4 / 5 / 6 / 7 / 8 / 9 / A");
  EXPECT_EQ(TCNCSystemInfo::OrderCodeText(0xFFFFFFFF, 0x0FFFFFFF), "F / F / F / F / F / F / F / F / 0 / F");
}

TEST(SystemInfo, DisconnectedGivesTheSoftwarePartOnly) {
  MachineEnv env;
  ASSERT_EQ(env.Start({"/machine=Router"}), csur_Ok);
  EXPECT_FALSE(env.Manager->UpdateCNCSystemInfo());
  const TCNCSystemInfo info = env.Manager->CNCSystemInfo();
  EXPECT_FALSE(info.HasData);
  EXPECT_EQ(info.APIServerVersion, "1.5.3");
  EXPECT_EQ(info.MachineName, "Router");
  EXPECT_TRUE(info.ControlSoftwareVersion.endsWith(" [64 Bit]"));
  EXPECT_TRUE(info.ControlSoftwareVersion.startsWith("machine_tests "));
  EXPECT_TRUE(info.FirmwareVersion.isEmpty());
  EXPECT_TRUE(info.OrderCode.isEmpty());
}

TEST(SystemInfo, BlocksNeverReadEndTheWaitAndFailTheBoardPart) {
  // A connected board whose refresh is off: the identity blocks are never read.
  MachineEnv env;
  ASSERT_EQ(env.Start(), csur_Ok);
  TCNCSystemInfo info;
  info.MachineName = "stale";
  TCNCSystemInfoSources sources;
  sources.ConnectionState = cncs_Connected;
  sources.KyronDataMonitor = env.Manager->KyronDataMonitor();
  sources.TargetKyronAccess = env.Manager->TargetKyronAccess();
  sources.MachineName = "M";
  sources.WaitLimitMs = 60;
  QElapsedTimer t;
  t.start();
  EXPECT_FALSE(info.UpdateFromBoard(sources));
  EXPECT_LT(t.elapsed(), 2000);
  EXPECT_FALSE(info.HasData);
  EXPECT_EQ(info.MachineName, "M");
  // The blocks go back to their switch state.
  EXPECT_FALSE(sources.KyronDataMonitor->EnabledBlockB());
  EXPECT_FALSE(sources.KyronDataMonitor->EnabledBlockD());
}

class SystemInfoConnected : public ConnectedMachine {};

TEST_F(SystemInfoConnected, BoardPartIsReadOncePerConnection) {
  ASSERT_TRUE(M().UpdateCNCSystemInfo());
  const TCNCSystemInfo info = M().CNCSystemInfo();
  EXPECT_TRUE(info.HasData);
  const QJsonObject identity = Control({{"cmd", "identity"}}).value("identity").toObject();
  EXPECT_EQ(info.ApplicationInfo.KyronCPUID, identity.value("cpu_id").toInt());
  EXPECT_EQ(info.FirmwareVersion,
            QString("%1.%2").arg(identity.value("app_version").toInt()).arg(identity.value("app_release").toInt()));
  EXPECT_EQ(info.PLDVersion,
            QString("%1.%2").arg(identity.value("pld_version").toInt()).arg(identity.value("pld_major").toInt()));
  EXPECT_EQ(info.OrderCode,
            TCNCSystemInfo::OrderCodeText(static_cast<uint32_t>(identity.value("feature1").toInteger()),
                                          static_cast<uint32_t>(identity.value("feature2").toInteger())));
  EXPECT_EQ(info.SerialNumber, QString::number(identity.value("serial").toInteger()));
  EXPECT_FALSE(info.OperativeSystem.isEmpty());
  EXPECT_EQ(info.MachineName, "VelmoraCNC");

  // Read once: a changed board word does not reach the record until the next connection.
  ASSERT_TRUE(MonitorBits(TKyronDataMonitor::mbB, 40, 0xFFFFFFFF, 0x12345678));
  Sync();
  EXPECT_TRUE(M().UpdateCNCSystemInfo());
  EXPECT_EQ(M().CNCSystemInfo().OrderCode, info.OrderCode);

  // Any connection-state change clears it (the handler may run on any thread).
  TCNCManagerTestAccess::RaiseConnectionState(M(), cncs_Connected);
  EXPECT_FALSE(M().CNCSystemInfo().HasData);
  ASSERT_TRUE(M().UpdateCNCSystemInfo());
  EXPECT_TRUE(M().CNCSystemInfo().OrderCode.startsWith("1 / 2 / 3 / 4 / 5 / 6 / 7 / 8 / "));
}

}  // namespace
