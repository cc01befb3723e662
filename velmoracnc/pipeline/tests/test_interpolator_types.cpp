// Start and resume points and the earliest-trespass rule of the tool-path information.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "vxCNCInterpolatorTypes.h"

// Covers the list of start and resume points, then the trespass rule and field update of the
// tool-path information. A point pairs a program line with a block id, and is looked up by index
// or by block id.
TEST(StartResumePoints, LookupsOnEmptyAndFilledLists) {
  TCNCStartResumePoints points;
  EXPECT_EQ(points.Count(), 0);
  EXPECT_TRUE(points.Lines().empty());
  EXPECT_TRUE(points.Points().empty());
  EXPECT_EQ(points.GetPoint(0), (TCNCStartResumePoint{-1, -1}));
  EXPECT_EQ(points.GetCurrentPointIndexFromBlockId(10), -1);

  points.AddPoint(3, 10);
  points.AddPoint(7, 20);
  points.AddPoint(9, 30);
  struct Case {
    int32_t Id, Index;
  };
  // The result is the last point whose id is not above the one asked for: 25 lies between 20 and
  // 30 and gives index 1, while 5 precedes them all and gives -1.
  for (const Case c : {Case{20, 1}, Case{25, 1}, Case{5, -1}, Case{99, 2}, Case{10, 0}, Case{30, 2}})
    EXPECT_EQ(points.GetCurrentPointIndexFromBlockId(c.Id), c.Index) << c.Id;
  EXPECT_EQ(points.GetPoint(-1), (TCNCStartResumePoint{-1, -1}));
  EXPECT_EQ(points.GetPoint(3), (TCNCStartResumePoint{-1, -1}));
  EXPECT_EQ(points.GetPoint(1), (TCNCStartResumePoint{7, 20}));
  EXPECT_EQ(points.Lines(), (std::vector<int32_t>{3, 7, 9}));
}

TEST(StartResumePoints, AssignedCopiesAreIndependent) {
  TCNCStartResumePoints a, b;
  a.AddPoint(1, 1);
  b.Assign(a);
  a.AddPoint(2, 2);
  b.AddPoint(5, 5);
  EXPECT_EQ(a.Lines(), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(b.Lines(), (std::vector<int32_t>{1, 5}));
}

TEST(StartResumePoints, AssigningBothWaysOnTwoThreadsFinishes) {
  TCNCStartResumePoints a, b;
  a.AddPoint(1, 1);
  b.AddPoint(2, 2);
  std::atomic<bool> go{false};
  std::thread t([&] {
    // Spins until both threads can start together, so that the opposite assignments overlap. A
    // deadlock would show as a hang, not as a failed check.
    while (!go) {}
    for (int i = 0; i < 10000; ++i) a.Assign(b);
  });
  go = true;
  for (int i = 0; i < 10000; ++i) b.Assign(a);
  t.join();
  // Holds for any interleaving, since each assignment copies a list of one point.
  EXPECT_EQ(a.Count(), 1);
  EXPECT_EQ(b.Count(), 1);
}

TEST(ToolPathInfo, EarliestTrespass) {
  using Pairs = std::vector<std::pair<QChar, int32_t>>;
  struct Case {
    Pairs Lines;
    int32_t Line;
    const char* Axes;
  };
  const Case cases[] = {
      {{}, 0, ""},
      {{{u'X', 0}, {u'Y', 0}}, 0, ""},
      // Minimum trespass of Y, then maximum of X, both at line 5.
      {{{u'Y', 5}, {u'X', 5}}, 5, "Y/X"},
      // The lower line drops the letters found before it.
      {{{u'X', 9}, {u'Z', 4}}, 4, "Z"},
      {{{u'Z', 4}, {u'X', 9}, {u'Z', 4}}, 4, "Z"},
      // Lines compare unsigned: a negative line counts as very high.
      {{{u'X', -3}, {u'Y', 8}}, 8, "Y"},
      {{{u'X', -3}}, -3, "X"},
  };
  for (const Case& c : cases) {
    const TEarliestTrespass r = EarliestTrespass(c.Lines);
    EXPECT_EQ(r.Line, c.Line);
    EXPECT_EQ(r.Axes, QString::fromLatin1(c.Axes));
  }
}

TEST(ToolPathInfo, NilHandleClearsWhenAskedAndFails) {
  TCNCToolPathInfo info;
  info.WorkPlannedTime = 5;
  info.ToolInfosAdd({1, 1, 1, 2});
  // Without the clear flag a failed update leaves the earlier values alone; with it they are reset
  // even though the call fails.
  EXPECT_FALSE(info.UpdateInfoFields(nullptr, {tpif_TCP}));
  EXPECT_EQ(info.WorkPlannedTime, 5u);
  EXPECT_FALSE(info.UpdateInfoFields(nullptr, {tpif_ClearAll, tpif_TCP}));
  EXPECT_EQ(info, TCNCToolPathInfo{});
  EXPECT_EQ(TCNCToolPathInfoFields({tpif_ToolPathDistances}).AsByte(), 128);
  // Flags combine as bits: 20 is 16 + 4.
  EXPECT_EQ(TCNCToolPathInfoFields({tpif_TCP, tpif_Trespassed}).AsByte(), 20);
}
