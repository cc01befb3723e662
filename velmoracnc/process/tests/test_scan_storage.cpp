// The scan point store: consecutive duplicates, columns made on demand, the Z bounds, out-of-range reads and copies.
#include "ScanTestSupport.h"

#include <thread>

namespace {

TEST(ScanStorage, DropsAPointEqualToTheColumnsLastButCountsItsZ) {
  TScan3DBlockDataStorage s;
  AddPoints(s, 0, {Pt(1, 2, 3), Pt(1, 2, 3), Pt(4, 5, 6), Pt(1, 2, 3)});
  EXPECT_EQ(s.Count(), 3);
  EXPECT_EQ(ColumnPoints(s), (std::vector{Pt(1, 2, 3), Pt(4, 5, 6), Pt(1, 2, 3)}));
  // Equal points in two columns are both kept.
  AddPoints(s, 1, {Pt(1, 2, 3)});
  EXPECT_EQ(s.Count(), 4);

  // A new extreme that repeats the last point is dropped, yet the bound has taken it.
  TScan3DBlockDataStorage t;
  AddPoints(t, 0, {Pt(0, 0, -40), Pt(0, 0, -40)});
  EXPECT_EQ(t.Count(), 1);
  EXPECT_EQ(t.DataMinZ(), -40);
  EXPECT_EQ(t.DataMaxZ(), -40);
}

TEST(ScanStorage, ColumnsAndBoundsFollowTheCallsTable) {
  struct TCase {
    const char* Name;
    std::function<void(TScan3DBlockDataStorage&)> Do;
    int32_t Count, Cols, MinZ, MaxZ;
  };
  const TCase cases[] = {
      {"column -1 frees the point", [](auto& s) { AddPoints(s, -1, {Pt(1, 1, 9)}); }, 0, 0, 0, 0},
      {"null item", [](auto& s) { s.AddData(0, nullptr); }, 0, 0, 0, 0},
      {"column 5 of an empty store makes 0..5", [](auto& s) { AddPoints(s, 5, {Pt(1, 1, 9)}); }, 1, 6, 9, 9},
      {"reserving column 3 makes four empty columns", [](auto& s) { s.SetCapacity(3, 100); }, 0, 4, 0, 0},
      {"negative capacity or column is ignored",
       [](auto& s) {
         s.SetCapacity(-1, 10);
         s.SetCapacity(2, -1);
       },
       0, 0, 0, 0},
      {"bounds over all columns",
       [](auto& s) {
         AddPoints(s, 0, {Pt(0, 0, 5), Pt(1, 0, -7)});
         AddPoints(s, 2, {Pt(0, 0, 12)});
       },
       3, 3, -7, 12},
      {"after Clear the first point sets both bounds, negative too",
       [](auto& s) {
         AddPoints(s, 0, {Pt(0, 0, 50), Pt(0, 1, 80)});
         s.Clear();
         AddPoints(s, 1, {Pt(0, 0, -30)});
       },
       1, 2, -30, -30},
  };
  for (const TCase& c : cases) {
    TScan3DBlockDataStorage s;
    c.Do(s);
    EXPECT_EQ(s.Count(), c.Count) << c.Name;
    EXPECT_EQ(s.CountCols(), c.Cols) << c.Name;
    EXPECT_EQ(s.DataMinZ(), c.MinZ) << c.Name;
    EXPECT_EQ(s.DataMaxZ(), c.MaxZ) << c.Name;
  }
}

TEST(ScanStorage, ReadsOutOfRangeGiveNothing) {
  TScan3DBlockDataStorage s;
  AddPoints(s, 1, {Pt(1, 2, 3)});
  s.SetCapacity(1, 64);
  EXPECT_GE(s.GetCapacity(1), 64);
  EXPECT_EQ(s.GetCountRows(1), 1);  // reserving keeps the content
  EXPECT_EQ(*s.GetData(1, 0), Pt(1, 2, 3));
  for (auto [col, row] : {std::pair{1, 1}, {1, -1}, {0, 0}, {2, 0}, {-1, 0}}) EXPECT_EQ(s.GetData(col, row), nullptr);
  for (int col : {-1, 2, 99}) {
    EXPECT_EQ(s.GetCountRows(col), 0) << col;
    EXPECT_EQ(s.GetCapacity(col), 0) << col;
  }
}

TEST(ScanStorage, AssignCopiesDeeplyWithTheSourcesBounds) {
  TScan3DBlockDataStorage src;
  AddPoints(src, 0, {Pt(0, 0, 10), Pt(1, 0, 20)});
  AddPoints(src, 2, {Pt(5, 5, -5), Pt(5, 5, -5)});

  TScan3DBlockDataStorage dst;
  AddPoints(dst, 7, {Pt(9, 9, 9)});
  dst.Assign(src);
  EXPECT_EQ(dst.CountCols(), 3);
  EXPECT_EQ(dst.Count(), 3);
  EXPECT_EQ(ColumnPoints(dst, 0), ColumnPoints(src, 0));
  EXPECT_EQ(ColumnPoints(dst, 2), ColumnPoints(src, 2));
  EXPECT_EQ(dst.DataMinZ(), -5);
  EXPECT_EQ(dst.DataMaxZ(), 20);
  // Copies, not shared points.
  EXPECT_NE(dst.GetData(0, 0), src.GetData(0, 0));
  src.GetData(0, 0)->MachineCoordZ = 77;
  EXPECT_EQ(dst.GetData(0, 0)->MachineCoordZ, 10);
}

// The acquisition worker appends whole blocks under the lock while the display copies rows: a reader that holds the
// lock sees a block entirely or not at all, and the points it keeps stay valid while more are added.
TEST(ScanStorage, LockHoldsAcrossABlockOfPoints) {
  TScan3DBlockDataStorage s;
  constexpr int Blocks = 400, PerBlock = 14;
  std::thread writer([&] {
    for (int b = 0; b < Blocks; ++b) {
      std::lock_guard lock(s);
      for (int i = 0; i < PerBlock; ++i) AddPoints(s, 0, {Pt(b, i, b * PerBlock + i)});
    }
  });
  std::vector<PScan3DBlockData> kept;
  int seen = 0;
  while (seen < Blocks * PerBlock) {
    std::lock_guard lock(s);
    const int rows = s.GetCountRows(0);
    EXPECT_EQ(rows % PerBlock, 0);
    for (int r = seen; r < rows; ++r) kept.push_back(s.GetData(0, r));
    seen = rows;
  }
  writer.join();
  for (size_t i = 0; i < kept.size(); ++i) ASSERT_EQ(kept[i]->MachineCoordZ, int32_t(i));
}

}  // namespace
