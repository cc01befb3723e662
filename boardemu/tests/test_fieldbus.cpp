// The EtherCAT field bus as the HMI reads it: the tables of the control request, the HasFieldBus flag and the boot
// through smInitFieldBus, refused reads, and a table without the field-bus symbols.
#include "emu_fixture.h"

namespace {

constexpr int kBlockAWord36 = 1 + 36;
constexpr uint32_t kHasFieldBusBit = 1u << 29;
constexpr int kStateInitFieldBus = 1;

class FieldBus : public EmuTest {};

TEST_F(FieldBus, ScenariosFillTheTablesTheHostReads) {
  start();
  EXPECT_EQ(monitorWord(kBlockAWord36) & kHasFieldBusBit, 0u) << "no field bus by default";
  EXPECT_EQ(board.readInt("EC_MAIN.ExpectedSlavesNum"), 0);

  const struct {
    const char* scenario;
    int netState, active, expected;
    std::vector<double> status, ports;
  } cases[] = {
      {"operational", 8, 3, 3, {8, 8, 8}, {0x5A, 0x5A, 0x56}},
      {"slave_error", 8, 3, 3, {8, 0x00120004, 8}, {0x5A, 0x5A, 0x56}},
      {"more_active", 8, 5, 3, {8, 8, 8}, {0x5A, 0x5A, 0x56}},
      {"net_state_18", 0x18, 3, 3, {8, 8, 8}, {0x5A, 0x5A, 0x56}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scenario);
    ASSERT_TRUE(call({{"cmd", "ethercat"}, {"scenario", c.scenario}}).value("ok", false));
    EXPECT_EQ(board.readInt("EC_MAIN.NetState"), c.netState);
    EXPECT_EQ(board.readInt("EC_MAIN.ActiveSlavesNum"), c.active);
    EXPECT_EQ(board.readInt("EC_MAIN.ExpectedSlavesNum"), c.expected);
    // The status array answers under its bare name as under its EC_FUN name.
    EXPECT_EQ(board.readArray("aSlaveStatus", 1, 3), c.status);
    EXPECT_EQ(board.readArray("EC_FUN.aSlaveStatus", 1, 3), c.status);
    EXPECT_EQ(board.readArray("EC_FUN.aSlavePortsStatus", 1, 3), c.ports);
    EXPECT_NE(monitorWord(kBlockAWord36) & kHasFieldBusBit, 0u);
  }
  // A range of no entries (nothing expected) is answered with no values.
  ASSERT_TRUE(call({{"cmd", "ethercat"}, {"scenario", "none_expected"}}).value("ok", false));
  const auto empty = board.read("EC_FUN.aSlaveVendorId", 1, 0);
  EXPECT_TRUE(empty.ok && !empty.refused());

  // Own tables; an entry beyond the 64 the board holds is refused by the control channel.
  auto r = call(
      {{"cmd", "ethercat"},
       {"net_state", 4},
       {"lost_frames", 17},
       {"slaves",
        {{{"status", 0x10004}, {"vendor", 2}, {"product", 3}, {"serial", 4}, {"physical", 4097}, {"ports", 0xAA}}}}});
  ASSERT_TRUE(r.value("ok", false)) << r.dump();
  EXPECT_EQ(board.readInt("EC_MAIN.LostFramesCnt"), 17);
  EXPECT_EQ(board.readArray("EC_FUN.aSlavePhyAdd", 1, 1), std::vector<double>{4097});
  EXPECT_FALSE(call({{"cmd", "ethercat"}, {"expected", 65}}).value("ok", true));
}

TEST_F(FieldBus, BootPassesThroughInitFieldBusWithProgress) {
  start();
  ASSERT_TRUE(call({{"cmd", "ethercat"}, {"scenario", "operational"}, {"boot", true}}).value("ok", false));
  const uint32_t word = monitorWord(kBlockAWord36);
  EXPECT_EQ(word & 0xFF, static_cast<uint32_t>(kStateInitFieldBus));
  EXPECT_LE((word >> 8) & 0xFF, 100u);
  EXPECT_NE((word >> 16) & 0xFF, 0u) << "a field-bus message code while it starts";
  ASSERT_TRUE(wait("state=idle", 3000));
  EXPECT_EQ((monitorWord(kBlockAWord36) >> 8) & 0xFF, 100u);
}

TEST_F(FieldBus, RefusedReadsAndATableWithoutFieldBus) {
  start();
  ASSERT_TRUE(call({{"cmd", "ethercat"}, {"scenario", "operational"}}).value("ok", false));
  arm({{"name", "ethercat_read_fail"}});
  EXPECT_TRUE(board.read("EC_MAIN.NetState").refused());
  EXPECT_TRUE(board.read("aSlaveStatus", 1, 3).refused());
  EXPECT_FALSE(board.read("INTFMON.MonitorO", 1, 1).refused()) << "other symbols are served";
  ASSERT_TRUE(call({{"cmd", "fault"}, {"op", "clear"}}).value("ok", false));

  arm({{"name", "table"}, {"variant", "no_ethercat"}});
  ASSERT_TRUE(board.loadTable());
  for (const auto& [name, sym] : board.table())
    EXPECT_TRUE(name.rfind("EC_", 0) != 0 && name != "aSlaveStatus") << name;
  EXPECT_TRUE(board.table().count("INTFMON.MonitorO"));
}

}  // namespace
