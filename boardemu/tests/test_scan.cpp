// The board's 3D scan seen from the HMI's side: start checks and their error codes, the block hand-shake of
// INTFMON.scan3DData over a surface model on machine time, the buffer, stop and pause, and the scan faults.
#include "emu_fixture.h"

#include <cmath>
#include <map>
#include <tuple>

namespace {

// The number state() gives while a scan runs; the other states compared below come from the
// fixture header.
constexpr int kStateScan = 10;

// Coordinates in thousandths, as the scan block carries them.
struct Pt {
  int32_t x, y, z;
  // Orders by x, then y, then z, so that a Pt can be the key of the std::map that counts the
  // delivered points.
  bool operator<(const Pt& o) const { return std::tie(x, y, z) < std::tie(o.x, o.y, o.z); }
  bool operator==(const Pt& o) const = default;
};

// The scan block as the HMI reads it.
struct Block {
  // block() fills these by position, so their order must stay that of the list there. The points
  // field keeps the count the board reports, which can exceed the size of pts.
  int32_t totalMovements = 0, movement = 0, acquired = 0, error = 0, number = 0, points = 0;
  std::vector<Pt> pts;
};

class ScanTest : public JobTest {
 protected:
  // Machine time moves by step() in these tests, and the board starts homed. The cap model is set
  // in whole units while the scan answers in thousandths; CapZ repeats its numbers, so the two
  // must change together.
  void SetUp() override {
    start([](bemu::Options& o) {
      o.timeStep = true;
      o.homed = true;
    });
    // A quick probe, so that a scan takes seconds of machine time.
    setting("ScanProbeApproachVelocity", 6000);
    setting("ScanProbeDetachVelocity", 6000);
    ASSERT_TRUE(
        call({{"cmd", "scan"},
              {"model", {{"kind", "sphere_cap"}, {"center", {5, 2}}, {"radius", 8}, {"top", -1}, {"base", -5}}}})
            .value("ok", false));
  }
  // The start symbols in the HMI's order, StartScan3D last. Sizes and precisions in thousandths.
  void startScan(int mode, int32_t sizeX = 10000, int32_t sizeY = 5000, int32_t precX = 1000, int32_t precY = 1000) {
    // With the default sizes a line has 10000 / 1000 + 1 = 11 points and there are 5000 / 1000 + 1
    // = 6 lines, which gives the 66 points the tests expect. The Z size of 7000 reaches below the
    // model's base at -5000.
    const std::pair<const char*, int64_t> writes[] = {{"INTFMON.Scan3DXOrigin", 0},
                                                      {"INTFMON.Scan3DYOrigin", 0},
                                                      {"INTFMON.Scan3DZOrigin", 0},
                                                      {"INTFMON.Scan3DXSize", sizeX},
                                                      {"INTFMON.Scan3DYSize", sizeY},
                                                      {"INTFMON.Scan3DZSize", 7000},
                                                      {"INTFMON.Scan3DXPrecision", precX},
                                                      {"INTFMON.Scan3DYPrecision", precY},
                                                      {"INTFMON.Scan3DLaserVelInScanning", 6000},
                                                      {"INTFMON.Scan3DLaserVelInRepositioning", 6000},
                                                      {"INTFMON.Scan3DMode", mode},
                                                      {"INTFMON.StartScan3D", 1}};
    // A failed write leaves the helper here, before StartScan3D is written, but the calling test
    // goes on.
    for (const auto& [name, value] : writes) ASSERT_TRUE(board.writeInt(name, value)) << name;
  }
  // The 49 words hold six header words and then up to 14 points of three words each; the last word
  // is not used here.
  Block block() {
    Block b;
    auto v = board.readArray("INTFMON.scan3DData", 1, 49);
    EXPECT_TRUE(v.has_value());
    // Without the array the default block goes back: its zero points make acquire() take nothing.
    if (!v) return b;
    auto w = [&](int i) { return static_cast<int32_t>((*v)[size_t(i)]); };
    // Error and point count sit in the low byte of their words, so the upper bits are masked away.
    b = {w(0), w(1), w(2), w(3) & 0xFF, w(4), w(5) & 0xFF, {}};
    // The limit of 14 keeps the highest index at 8 + 3 * 13 = 47, inside the 49 words. The
    // scan_points fault reports 200 points, which would otherwise read far past the array.
    for (int i = 0; i < std::min(b.points, 14); ++i) b.pts.push_back({w(6 + 3 * i), w(7 + 3 * i), w(8 + 3 * i)});
    return b;
  }
  // Acts as the HMI's acquisition until the board is idle again: takes every new block (the first whatever its
  // number) and acknowledges it. Answers the points taken and the block numbers seen.
  std::vector<Pt> acquire(std::vector<int32_t>* numbers = nullptr, bool acknowledge = true, int maxMs = 60000) {
    // The block is looked at before the state, so a last block still waiting when the board has
    // gone idle is taken too. maxMs limits the loop's turns at 20 per turn; a turn that takes a
    // block uses up its share without moving machine time.
    std::vector<Pt> taken;
    bool first = true;
    int32_t last = 0;
    for (int t = 0; t < maxMs; t += 20) {
      Block b = block();
      // The first flag is needed because a first block may carry the number 0, which equals the
      // initial value of last. After that a block with an unchanged number counts as already
      // taken, whether it was repeated or just not acknowledged yet.
      if (b.points > 0 && (first || b.number != last)) {
        first = false;
        last = b.number;
        taken.insert(taken.end(), b.pts.begin(), b.pts.end());
        if (numbers) numbers->push_back(b.number);
        if (acknowledge) {
          EXPECT_TRUE(board.writeInt("INTFMON.Scan3DReadBlock", b.number));
        }
        continue;  // the next block may be out at once
      }
      // A paused scan can still go on, so Pause does not end the acquisition; any other state
      // does.
      if (state() != kStateScan && state() != kStatePause) break;
      step(20);
    }
    return taken;
  }
  // Without a model the same command reports the scan's counters and its running flag.
  json scanStatus() { return call({{"cmd", "scan"}}); }
};

// The sphere cap of the fixture, in thousandths.
int32_t CapZ(int32_t x, int32_t y) {
  // Squared distance from the cap's axis at (5, 2), after turning thousandths into the model's
  // units.
  const double d2 = std::pow(x / 1000.0 - 5, 2) + std::pow(y / 1000.0 - 2, 2);
  // The sphere's centre lies at top minus radius, -1 - 8 = -9. At (0, 0) d2 is 29, so z = -9 +
  // sqrt(35) = -3.084, or -3084 in thousandths. From d2 = 64 on the root would have no real value,
  // and beyond d2 = 48 the sphere is already below the base, so -5 holds there.
  const double z = d2 >= 64 ? -5 : std::max(-5.0, -1 - 8 + std::sqrt(64 - d2));
  return static_cast<int32_t>(std::lround(z * 1000));
}

TEST_F(ScanTest, ProbeScanDeliversEveryPointOfTheGridOnceInNumberedBlocks) {
  // Mode 1 scans with the probe; the laser tests use modes 2 and 3.
  startScan(1);
  step(4);
  EXPECT_EQ(state(), kStateScan);
  std::vector<int32_t> numbers;
  const std::vector<Pt> taken = acquire(&numbers);
  EXPECT_EQ(state(), kStateIdle);
  const Block end = block();
  EXPECT_EQ(end.error, 0);
  EXPECT_EQ(end.totalMovements, 6);  // lines of constant Y
  EXPECT_EQ(end.acquired, 66);
  // Lines run alternately forwards and backwards along X; every grid point once.
  ASSERT_EQ(taken.size(), 66u);
  EXPECT_EQ(taken[0], (Pt{0, 0, CapZ(0, 0)}));
  // Index 11 is the first point of the second line, which runs backwards and so starts at X 10000.
  EXPECT_EQ(taken[11], (Pt{10000, 1000, CapZ(10000, 1000)}));
  // The count and the map work together: 66 points taken and each of the 66 expected ones seen
  // once leave no room for a stray. A wrong height gives another key, so the expected point is
  // found 0 times.
  std::map<Pt, int> seen;
  for (const Pt& p : taken) ++seen[p];
  for (int32_t y = 0; y <= 5000; y += 1000)
    for (int32_t x = 0; x <= 10000; x += 1000) EXPECT_EQ(seen[(Pt{x, y, CapZ(x, y)})], 1) << x << "," << y;
  // Numbers start at 1 and rise by one, so a lost or doubled block shows here.
  for (size_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], int32_t(i + 1));
  const json s = scanStatus();
  EXPECT_EQ(s["produced"], 66);
  EXPECT_EQ(s["blocks_sent"], numbers.size());
  EXPECT_EQ(s["blocks_acked"], numbers.size());
  // The record holds every block sent and every acknowledgement.
  int sent = 0, acked = 0;
  // The comparisons add 0 or 1; an acknowledgement counts when the board marked it as taken.
  for (const auto& r : records("scan")) {
    sent += r["event"] == "block";
    acked += r["event"] == "ack" && r["taken"] == true;
  }
  EXPECT_EQ(sent, int(numbers.size()));
  EXPECT_EQ(acked, int(numbers.size()));
}

TEST_F(ScanTest, LaserScanMeasuresTheModelAndShowsTheLaserWords) {
  // The beam lands 2000 beside the head in X, so this grid covers X from 2000 to 12000 and reaches
  // the flat base of the model near its far corner.
  setting("ScanLaserOffsetX", 2000);
  setting("ScanLaserMeasureCenter", 0);  // the range of +-35 mm around the head
  startScan(3);
  const std::vector<Pt> taken = acquire();
  ASSERT_EQ(taken.size(), 66u);
  // The beam stands the laser's offset beside the head.
  EXPECT_EQ(taken.front(), (Pt{2000, 0, CapZ(2000, 0)}));
  // Block B: the laser's Z position (word 23) and the height it measures (word 15) at the head's position.
  ASSERT_TRUE(call({{"cmd", "machine"}, {"joint", {3000, 2000, 0}}}).value("ok", false));
  // Block B starts at word 50 of the monitor data. With the head at X 3000 the beam falls on X
  // 5000, the top of the cap, where the height is -1000.
  const int32_t zPos = static_cast<int32_t>(monitorWord(50 + 23));
  EXPECT_EQ(zPos, 0);
  EXPECT_EQ(static_cast<int32_t>(monitorWord(50 + 15)), CapZ(5000, 2000));
  // The low half of word 14 repeats the height in 16 bits. The casts cut -1000 to 0xFC18 without
  // sign bits above it, as the upper half holds the range flag checked next.
  EXPECT_EQ(monitorWord(50 + 14) & 0xFFFF, uint32_t(uint16_t(int16_t(CapZ(5000, 2000)))));
  EXPECT_EQ(monitorWord(50 + 14) >> 16, 1u) << "within the measuring range";
}

TEST_F(ScanTest, StartChecksLeaveTheBoardIdleWithTheirErrorCode) {
  struct Case {
    const char* what;
    std::function<void()> prepare;
    int mode;
    int32_t sizeX, precX, precY;
    int error;
  };
  const Case cases[] = {
      {"X step below the axis resolution", [] {}, 1, 10000, 1, 1000, 1},
      {"Y step below the axis resolution", [] {}, 1, 10000, 1000, 2, 2},
      {"one point per line", [] {}, 1, 500, 1000, 1000, 3},
      {"probe not ready", [&] { setting("ProbeReadyInputNum", 5); }, 1, 10000, 1000, 1000, 4},
      {"wrong mode", [] {}, 4, 10000, 1000, 1000, 6},
      {"laser without the feature",
       [&] {
         ASSERT_TRUE(call({{"cmd", "identity"}, {"feature1", 0x64123600}, {"now", true}}).value("ok", false));
       },
       2, 10000, 1000, 1000, 7},
  };
  // The cases share one board and nothing undoes a prepare step, so their order counts: the probe
  // input stays set for the cases after it, and the changed identity comes last. A size of 500 at
  // a step of 1000 leaves one point per line, hence error 3.
  for (const Case& c : cases) {
    c.prepare();
    startScan(c.mode, c.sizeX, 5000, c.precX, c.precY);
    // The first test sees a started scan after 4 ms, so 20 ms would reveal a scan that passed its
    // check wrongly.
    step(20);
    EXPECT_EQ(state(), kStateIdle) << c.what;
    EXPECT_EQ(block().error, c.error) << c.what;
  }
}

TEST_F(ScanTest, SlowAcknowledgementsFillTheBufferAndEndTheScanWithError5) {
  // Room for 20 points is less than the 66 of the grid, so the buffer must run full while the
  // first block waits for its acknowledgement.
  arm({{"name", "scan_buffer"}, {"points", 20}});
  startScan(1);
  acquire(nullptr, false);
  EXPECT_EQ(state(), kStateIdle);
  EXPECT_EQ(block().error, 5);
  EXPECT_EQ(scanStatus()["blocks_sent"], 1);  // the first block, never acknowledged
}

TEST_F(ScanTest, StopEndsTheScanInIdleAndPauseHoldsIt) {
  startScan(1);
  step(200);
  ASSERT_EQ(state(), kStateScan);
  // Pause, resume and stop are checked straight after their writes, with no step between: the
  // state has to change with the write itself.
  ASSERT_TRUE(board.writeFlag("INTFMON.PauseJob", true));
  EXPECT_EQ(state(), kStatePause);
  const int64_t produced = scanStatus()["produced"];
  step(2000);
  EXPECT_EQ(scanStatus()["produced"], produced) << "a paused scan measures nothing";
  ASSERT_TRUE(board.writeFlag("INTFMON.ResumeJob", true));
  EXPECT_EQ(state(), kStateScan);
  ASSERT_TRUE(board.writeFlag("INTFMON.StopJob", true));
  EXPECT_EQ(state(), kStateIdle);
  // A stop by the user is not a scan error, so the code stays 0.
  EXPECT_EQ(block().error, 0);
  EXPECT_FALSE(scanStatus()["running"].get<bool>());
}

TEST_F(ScanTest, FaultsChangeTheBlocksAndTheEnd) {
  {
    SCOPED_TRACE("scan_block_zero and scan_points");
    // The two faults are armed together: the first block gets number 0, and the reported count of
    // 200 exceeds what a block can hold.
    arm({{"name", "scan_block_zero"}});
    arm({{"name", "scan_points"}, {"points", 200}});
    std::vector<int32_t> numbers;
    startScan(1);
    acquire(&numbers);
    ASSERT_FALSE(numbers.empty());
    EXPECT_EQ(numbers[0], 0);
    EXPECT_EQ(numbers[1], 1);
    call({{"cmd", "fault"}, {"op", "clear"}});
  }
  {
    SCOPED_TRACE("scan_block_repeat");
    // acquire() tells blocks apart by number, so a repeat adds no points and the total stays 66.
    arm({{"name", "scan_block_repeat"}});
    startScan(1);
    std::vector<Pt> taken = acquire();
    EXPECT_EQ(taken.size(), 66u) << "the repeated block is not new";
    call({{"cmd", "fault"}, {"op", "clear"}});
  }
  {
    SCOPED_TRACE("scan_error");
    // The scan ends at the third point, so the count of acquired points stops at 3 together with
    // the code.
    arm({{"name", "scan_error"}, {"code", 8}, {"point", 3}});
    startScan(1);
    acquire();
    EXPECT_EQ(block().error, 8);
    EXPECT_EQ(block().acquired, 3);
    call({{"cmd", "fault"}, {"op", "clear"}});
  }
  {
    SCOPED_TRACE("scan_leave for an alarm");
    arm({{"name", "scan_leave"}, {"state", "alarm"}, {"point", 2}});
    startScan(1);
    acquire();
    EXPECT_EQ(state(), kStateAlarm);
    EXPECT_FALSE(scanStatus()["running"].get<bool>());
    // The next section needs an idle board, so the fault, the alarm it raised and the state are
    // all reset.
    call({{"cmd", "fault"}, {"op", "clear"}});
    call({{"cmd", "alarm"}, {"op", "clear"}, {"code", 85}});
    call({{"cmd", "state"}, {"state", "idle"}});
  }
  {
    SCOPED_TRACE("scan_never_start");
    // The start symbols are still accepted by the board; what is missing is the scan behind them.
    arm({{"name", "scan_never_start"}});
    startScan(1);
    step(1000);
    EXPECT_EQ(state(), kStateIdle);
    EXPECT_EQ(block().acquired, 0);
  }
  // The default of true makes an answer without "ok" fail the check, where the ASSERT_TRUE calls
  // use false for the same reason.
  EXPECT_FALSE(call({{"cmd", "fault"}, {"name", "scan_leave"}, {"state", "run"}}).value("ok", true));
  EXPECT_FALSE(call({{"cmd", "fault"}, {"name", "scan_error"}, {"code", 9}}).value("ok", true));
}

TEST_F(ScanTest, ModelRequestsAreChecked) {
  const json bad[] = {
      {{"kind", "cone"}},
      {{"kind", "plane"}, {"z", "low"}},
      {{"kind", "sphere_cap"}, {"center", {1}}, {"radius", 5}, {"top", 0}},
      {{"kind", "sphere_cap"}, {"center", {0, 0}}, {"radius", 5}, {"top", 0}, {"base", 1}},
      {{"kind", "table"}, {"origin", {0, 0}}, {"step", {1, 1}}, {"heights", {{1, 2}, {3}}}},
      {{"kind", "table"}, {"origin", {0, 0}}, {"step", {0, 1}}, {"heights", {{1}}}},
  };
  // The requests fail for an unknown kind, a height that is text, a centre with one coordinate, a
  // base above the top, rows of unequal length and a step of zero.
  for (const json& m : bad) EXPECT_FALSE(call({{"cmd", "scan"}, {"model", m}}).value("ok", true)) << m.dump();
  // A height table: bilinear between its points.
  ASSERT_TRUE(
      call({{"cmd", "scan"},
            {"model", {{"kind", "table"}, {"origin", {0, 0}}, {"step", {10, 5}}, {"heights", {{0, -2}, {-4, -6}}}}}})
          .value("ok", false));
  // A step of 5000 gives three points on each of two lines. The middle of the first lies halfway
  // between 0 and -2, so -1000; the middle of the second, index 4, halfway between -4 and -6, so
  // -5000.
  startScan(1, 10000, 5000, 5000, 5000);
  const std::vector<Pt> taken = acquire();
  ASSERT_EQ(taken.size(), 6u);
  EXPECT_EQ(taken[1], (Pt{5000, 0, -1000}));
  EXPECT_EQ(taken[4], (Pt{5000, 5000, -5000}));
}

}  // namespace
