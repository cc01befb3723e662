// The tool-path manager's lines, sections and feed-rate list, and the byte format of its store.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QtEndian>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <future>
#include <limits>
#include <thread>
#include <utility>

#include "PipelineTestSupport.h"
#include "vxToolPathManager.h"

namespace {

constexpr TColor Tool0 = 0x000010, Tool3 = 0x000013, Rapid = 0x0000AA;

struct TRecord {
  uint8_t Tag;
  int32_t Tool;
  double X, Y, Z;
  int32_t Color;
};

std::vector<TRecord> Records(const QByteArray& bytes) {
  std::vector<TRecord> r;
  for (qsizetype at = 0; at + TToolPathStore::RecordSize <= bytes.size(); at += TToolPathStore::RecordSize) {
    const char* p = bytes.constData() + at;
    TRecord rec{static_cast<uint8_t>(p[0]), 0, 0, 0, 0, 0};
    if (rec.Tag == tpst_Tool) {
      rec.Tool = qFromLittleEndian<int32_t>(p + 1);
    } else {
      rec.X = qFromLittleEndian<double>(p + 1);
      rec.Y = qFromLittleEndian<double>(p + 9);
      rec.Z = qFromLittleEndian<double>(p + 17);
      rec.Color = qFromLittleEndian<int32_t>(p + 25);
    }
    r.push_back(rec);
  }
  return r;
}

TCNCCartesianData Um(double x, double y, double z) { return {x * 1000, y * 1000, z * 1000}; }

class ToolPathTest : public ::testing::Test {
 protected:
  ToolPathTest() : FInstalled(Manager) {
    Manager.Program.Toolxx0Color = Tool0;
    Manager.Program.Toolxx3Color = Tool3;
    Manager.Program.RapidMoveColor = Rapid;
    Manager.Program.PathLineSize = 20;
  }
  TFakeCNCManager Manager;
  TScopedCNCManager FInstalled;
};

// A scene that keeps what it was given and can run something while the hand-over "waits for the main thread".
class TTestScene : public IGLScene {
 public:
  void AdjustNearPlaneBias() override {}
  void BeginUpdate() override {}
  void EndUpdate() override {}
  void ZoomToFit(TGLZoomMode) override {}
  void SetToolPath(std::unique_ptr<TGLLines> Lines) override {
    if (Lines && DuringHandOver) DuringHandOver();
    Calls.push_back(Lines != nullptr);
    Held = std::move(Lines);
  }
  std::function<void()> DuringHandOver;
  std::vector<bool> Calls;
  std::unique_ptr<TGLLines> Held;
};

}  // namespace

TEST_F(ToolPathTest, FirstMoveStartsAtTheStartPointAndNonFinitePointsLeaveNoTrace) {
  TToolPathManager m;
  m.Clear();
  m.UpdateInternals();
  m.SetStartingValues(1, 2, 3);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  m.AddLineFeed({nan, 0, 0}, clNone);
  m.AddLineFast({0, std::numeric_limits<double>::infinity(), 0}, clNone);
  EXPECT_EQ(m.ToolPathInfoCount(), 0);
  EXPECT_EQ(m.ToolPathVertexCount(), 0);
  m.AddLineFeed(Um(10, 0, 0), clNone);
  ASSERT_EQ(m.ToolPathInfoCount(), 1);  // section 0 opened for the move
  const TToolPathInfoPtr s = m.GetToolPathInfo(0);
  EXPECT_EQ(s->Tool(), 0);
  EXPECT_EQ(s->ToolColor(), Tool0);
  EXPECT_FLOAT_EQ(s->ToolPathSize(), 2.0f);
  const auto& feed = s->GLLinesChildFeed()->Nodes();
  ASSERT_EQ(feed.size(), 2u);
  EXPECT_EQ(feed[0].X, 1.0f);
  EXPECT_EQ(feed[0].Z, 3.0f);
  EXPECT_EQ(feed[1].X, 10.0f);
  EXPECT_EQ(m.ToolPathVertexCount(), 2);
  EXPECT_FLOAT_EQ(s->GLLinesChildFast()->LineWidth, 1.6f);
}

TEST_F(ToolPathTest, SwitchingBetweenFeedAndRapidJumpsInvisibly) {
  TToolPathManager m;
  m.SetStartingValues(0, 0, 0);
  m.AddLineFeed(Um(1, 0, 0), clNone);
  m.AddLineFast(Um(1, 5, 0), clNone);
  m.AddLineFeed(Um(2, 5, 0), 0x00FF00);
  const TToolPathInfoPtr s = m.GetToolPathInfo(0);
  const auto& feed = s->GLLinesChildFeed()->Nodes();
  ASSERT_EQ(feed.size(), 6u);
  EXPECT_EQ(feed[2].Color, TransparentNodeColor);  // on the polyline's own last vertex
  EXPECT_EQ(feed[2].X, 1.0f);
  EXPECT_EQ(feed[2].Y, 0.0f);
  EXPECT_EQ(feed[3].Color, TransparentNodeColor);  // on the rapid's end point
  EXPECT_EQ(feed[3].Y, 5.0f);
  // The visible segment starts at the rapid's end point.
  EXPECT_EQ(feed[4].Y, 5.0f);
  EXPECT_EQ(feed[4].X, 1.0f);
  EXPECT_EQ(feed[4].Color, (TLinesNodeColor{0, 1, 0, 1}));
  EXPECT_EQ(feed[5].X, 2.0f);
  const auto& fast = s->GLLinesChildFast()->Nodes();
  ASSERT_EQ(fast.size(), 2u);
  EXPECT_EQ(fast[0].X, 1.0f);  // the rapid starts where the feed ended
  EXPECT_FLOAT_EQ(fast[1].Color.A, 0.7f);
  EXPECT_EQ(m.ToolPathVertexCount(), 8);
}

TEST_F(ToolPathTest, StoreRecordsAndColours) {
  TScopedSwitches store({QStringLiteral("/force_toolpath_store")});
  TToolPathManager m;
  m.Clear();
  m.UpdateInternals();
  m.AddLineFeed(Um(1, 2, 3), clNone);  // before any tool: tool 0 first
  m.AddTool(13);
  m.AddLineFeed(Um(4, 5, 6), clNone);
  Manager.Program.RapidMoveColor = 0x123456;  // read at the last Clear only
  m.AddLineFast(Um(7, 8, 9), clNone);
  m.AddTool(-4);  // no colour of its own: the store keeps the previous tool colour
  m.AddLineFeed(Um(1, 1, 1), clNone);
  m.AddLineFeed(Um(2, 2, 2), 0x0A0B0C);
  EXPECT_TRUE(m.ToolPathStore().GetStoreDataBytes().isEmpty());  // not complete yet
  EXPECT_TRUE(m.ToolPathStore().ID().isEmpty());
  m.ToolPathStore().AddEndData();
  const QString id = m.ToolPathStore().ID();
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"))
                  .match(id)
                  .hasMatch())
      << id.toStdString();
  const QByteArray bytes = m.ToolPathStore().GetStoreDataBytes();
  EXPECT_EQ(bytes.size() % TToolPathStore::RecordSize, 0);
  const std::vector<TRecord> r = Records(bytes);
  ASSERT_EQ(r.size(), 8u);
  EXPECT_EQ(r[0].Tag, tpst_Tool);
  EXPECT_EQ(r[0].Tool, 0);
  EXPECT_EQ(r[1].Tag, tpst_Feed);
  EXPECT_DOUBLE_EQ(r[1].Z, 3.0);
  EXPECT_EQ(r[1].Color, Tool0);
  EXPECT_EQ(r[2].Tool, 13);
  EXPECT_EQ(r[3].Color, Tool3);
  EXPECT_EQ(r[4].Tag, tpst_Fast);
  EXPECT_EQ(r[4].Color, Rapid);
  EXPECT_EQ(r[5].Tool, -4);
  EXPECT_EQ(r[6].Color, Tool3);
  EXPECT_EQ(r[7].Color, 0x0A0B0C);
  EXPECT_EQ(m.GetToolPathInfo(2)->ToolColor(), 0);  // negative tool
  EXPECT_EQ(m.GetToolPathInfo(1)->ToolColor(), Tool3);
  // A new generation hides the previous store until it completes.
  m.UpdateInternals();
  EXPECT_TRUE(m.ToolPathStore().GetStoreDataBytes().isEmpty());
  m.ToolPathStore().AddEndData();
  EXPECT_NE(m.ToolPathStore().ID(), id);
}

TEST_F(ToolPathTest, WithoutStoringOnlyLinesAreDrawnAndAsAPIServerOnlyTheStore) {
  {
    TScopedSwitches none({});
    TToolPathManager m;
    m.AddLineFeed(Um(1, 0, 0), clNone);
    m.ToolPathStore().AddEndData();
    EXPECT_TRUE(m.ToolPathStore().ID().isEmpty());
    EXPECT_TRUE(m.ToolPathStore().GetStoreDataBytes().isEmpty());
    EXPECT_EQ(m.ToolPathStore().StoredSize(), 0);
    EXPECT_EQ(m.ToolPathVertexCount(), 2);
  }
  // The headless switch as a run writes it: with its "=", long or short.
  for (const char* headless : {"/run_as_api_server=", "/raapis="}) {
    SCOPED_TRACE(headless);
    TScopedSwitches server({QString::fromLatin1(headless)});
    TToolPathManager m;
    m.AddLineFeed(Um(1, 0, 0), clNone);
    m.ToolPathStore().AddEndData();
    EXPECT_EQ(m.ToolPathVertexCount(), 0);
    EXPECT_EQ(m.ToolPathInfoCount(), 1);  // sections are still opened
    EXPECT_EQ(m.ToolPathStore().GetStoreDataBytes().size(), 2 * TToolPathStore::RecordSize);
  }
}

TEST_F(ToolPathTest, FeedRateListAndRangeChecks) {
  TToolPathManager m;
  m.AddFeedRateInfo(2, 10, 1500000, 44);
  ASSERT_EQ(m.FeedRateInfoCount(), 1);
  EXPECT_EQ(*m.GetFeedRateInfo(0), (TFeedRateInfo{2, 10, 1500000, 44}));
  EXPECT_FALSE(m.GetFeedRateInfo(-1));
  EXPECT_FALSE(m.GetFeedRateInfo(1));
  EXPECT_EQ(m.GetToolPathInfo(m.ToolPathInfoCount()), nullptr);
  m.Clear();
  EXPECT_EQ(m.FeedRateInfoCount(), 0);
}

TEST_F(ToolPathTest, SceneTakesTheLinesAndDropsThemFirstOnClear) {
  auto scene = std::make_shared<TTestScene>();
  TToolPathManager m(scene);
  m.AddTool(3);
  m.AddLineFeed(Um(1, 0, 0), clNone);
  const TToolPathInfoPtr section = m.GetToolPathInfo(0);
  m.SceneLink();
  EXPECT_TRUE(m.IsSceneLinked());
  ASSERT_TRUE(scene->Held);
  EXPECT_EQ(scene->Held->TotalNodeCount(), 2);
  EXPECT_EQ(m.CollectedLines()->TotalNodeCount(), 0);
  section->SetVisible(false);
  EXPECT_FALSE(scene->Held->Children()[0]->Visible);
  m.Clear();
  EXPECT_EQ(scene->Calls, (std::vector<bool>{true, false}));
  EXPECT_FALSE(scene->Held);
  EXPECT_FALSE(m.IsSceneLinked());
  EXPECT_EQ(section->GLLinesRoot(), nullptr);  // a reader's section no longer points into released lines
  section->SetVisible(true);
}

TEST_F(ToolPathTest, SceneLinkHandsOverWithoutHoldingTheLock) {
  auto scene = std::make_shared<TTestScene>();
  TToolPathManager m(scene);
  m.AddLineFeed(Um(1, 0, 0), clNone);
  bool clearFinished = false;
  // While the hand-over waits (for the main thread, in the program), another thread clears the manager.
  scene->DuringHandOver = [&] {
    auto done = std::async(std::launch::async, [&] { m.Clear(); });
    clearFinished = done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  };
  m.SceneLink();
  EXPECT_TRUE(clearFinished);
}

TEST_F(ToolPathTest, AClearDuringTheHandOverWinsOverTheLink) {
  auto scene = std::make_shared<TTestScene>();
  TToolPathManager m(scene);
  m.AddTool(3);
  m.AddLineFeed(Um(1, 0, 0), clNone);
  const TToolPathInfoPtr section = m.GetToolPathInfo(0);
  // The main thread clears (a reset, a new compilation) while the hand-over waits for it.
  bool clearing = true;
  scene->DuringHandOver = [&] {
    if (std::exchange(clearing, false)) m.Clear();
  };
  m.SceneLink();
  // Released sections and the lines they pointed into: the scene shows none of them, and nothing is linked.
  EXPECT_EQ(section->GLLinesRoot(), nullptr);
  EXPECT_FALSE(scene->Held);
  EXPECT_FALSE(m.IsSceneLinked());
  EXPECT_EQ(scene->Calls, (std::vector<bool>{true, false}));

  // The next generation links, and the Clear after it drops its lines.
  m.AddTool(3);
  m.AddLineFeed(Um(2, 0, 0), clNone);
  m.SceneLink();
  EXPECT_TRUE(m.IsSceneLinked());
  ASSERT_TRUE(scene->Held);
  EXPECT_EQ(scene->Held->TotalNodeCount(), 2);
  m.Clear();
  EXPECT_FALSE(scene->Held);
  EXPECT_EQ(scene->Calls, (std::vector<bool>{true, false, true, false}));
}

TEST_F(ToolPathTest, HeadlessSceneLinkKeepsTheLinesOfTheSections) {
  TToolPathManager m;
  m.AddLineFeed(Um(1, 0, 0), clNone);
  m.SceneLink();
  EXPECT_EQ(m.RetiredLinesCount(), 1);
  EXPECT_EQ(m.GetToolPathInfo(0)->GLLinesChildFeed()->NodeCount(), 2);
  m.Clear();
  EXPECT_EQ(m.RetiredLinesCount(), 0);
}

TEST_F(ToolPathTest, ReaderDuringAFillCopiesWholeRecords) {
  TScopedSwitches store({QStringLiteral("/force_toolpath_store")});
  TToolPathManager m;
  m.UpdateInternals();
  m.ToolPathStore().AddEndData();  // readers get the bytes while the fill goes on
  std::atomic<bool> done{false};
  std::atomic<int> bad{0};
  std::thread reader([&] {
    while (!done) {
      const QByteArray bytes = m.ToolPathStore().GetStoreDataBytes();
      if (bytes.size() % TToolPathStore::RecordSize != 0) ++bad;
      const std::vector<TRecord> r = Records(bytes);
      for (const TRecord& rec : r)
        if (rec.Tag == tpst_Feed && !(rec.X == rec.Y && rec.Y == rec.Z)) ++bad;
      m.FeedRateInfoCount();
      m.GetFeedRateInfo(m.FeedRateInfoCount() - 1);
    }
  });
  for (int i = 0; i < 100000; ++i) {
    m.AddLineFeed(Um(i, i, i), clNone);
    if (i % 100 == 0) m.AddFeedRateInfo(0, i, i, static_cast<uint32_t>(i));
  }
  done = true;
  reader.join();
  EXPECT_EQ(bad.load(), 0);
}
