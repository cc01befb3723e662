// The scene frame's window on a real display server: the gantry sample machine with its decorations, and the tool
// path of the sample program handed over by the compile-runtime thread, drawn where the projection puts it.
#include "SceneFrameSample.h"
#include "vxGLOriginArrows.h"

#include <QTest>

#include <gtest/gtest.h>

#include <limits>

namespace {

bool IsFeedGreen(QRgb C) { return qGreen(C) > 150 && qGreen(C) > qRed(C) + 80 && qGreen(C) > qBlue(C) + 80; }

}  // namespace

TEST(GLSceneFrame, TheCompiledToolPathIsDrawnOverTheSampleMachine) {
  TSceneFrameSample s;
  s.View->resize(900, 640);
  s.View->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(s.View.get()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return s.View->HasRenderingContext(); }));
  ASSERT_TRUE(s.View->Viewer().ErrorText().isEmpty()) << s.View->Viewer().ErrorText().toStdString();

  const int rebuilds = s.F().RebuildCount();
  s.SetUpScene();
  EXPECT_EQ(s.F().RebuildCount(), rebuilds + 1) << "one batch, one rebuild";
  ASSERT_TRUE(s.F().MachineAvailable());
  EXPECT_TRUE(s.F().Objects().SceneBackground->Visible()) << "the gradient";
  EXPECT_TRUE(s.F().Objects().JointsLimits->Visible());
  EXPECT_TRUE(s.F().Objects().WorkExtentsCube->Visible());
  EXPECT_TRUE(s.F().Objects().Grid->Visible());

  // The analysis runs on the compile-runtime thread, which hands the path over while the main thread waits for it.
  QString message;
  ASSERT_TRUE(s.AnalyseSample(&message)) << message.toStdString();
  ASSERT_NE(s.F().ToolPath(), nullptr);
  EXPECT_EQ(s.F().Objects().ToolPathSet->Child(0), s.F().ToolPath());
  EXPECT_EQ(s.F().SceneInterface()->PendingHandOvers(), 0);
  EXPECT_GT(s.F().ToolPath()->Lines()->TotalNodeCount(), 20);

  // Close to the path, without the markers and the tool that stand at the origin over its start, and without the
  // translucent work-extents box around it.
  s.F().BeginUpdate();
  s.F().SetWorkExtentsVisible(false);
  s.F().SetMCSOriginVisible(false);
  s.F().SetWCSOriginVisible(false);
  s.F().SetToolVisible(false);
  s.F().EndUpdate();
  s.LookAtThePath();
  const QImage frame = s.View->Viewer().grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(frame.isNull());

  // A feed vertex of the pocket outline (cut depth 1) on its first rounded corner: inside the work-extents box, whose
  // edges run along the outline's straight sides.
  const glm::vec3 corner(47.07f, 2.93f, -1);
  glm::vec3 vertex(0);
  float best = std::numeric_limits<float>::max();
  s.ForEachPathNode([&](const glm::vec3& P, const TLinesNodeColor& C) {
    const bool feed = C.G > 0.9f && C.R < 0.1f && C.B < 0.1f;
    const float d = glm::length(P - corner);
    if (feed && std::abs(P.z + 1) < 1e-3f && d < best) {
      best = d;
      vertex = P;
    }
  });
  ASSERT_LT(best, 3) << "the outline's feed vertices";
  const glm::vec3 screen = s.View->SceneBuffer().WorldToScreen(vertex);
  const QPoint p(int(screen.x), frame.height() - 1 - int(screen.y));
  ASSERT_TRUE(frame.rect().contains(p)) << p.x() << "," << p.y();
  int green = 0;
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx)
      if (frame.rect().contains(p + QPoint(dx, dy)) && IsFeedGreen(frame.pixel(p + QPoint(dx, dy)))) ++green;
  EXPECT_GT(green, 0) << "no path colour about " << p.x() << "," << p.y() << ": " << std::hex << frame.pixel(p);

  // Cleared, the path is gone from the scene and from the picture.
  s.F().ToolPathManager()->Clear();
  EXPECT_EQ(s.F().ToolPath(), nullptr);
  const QImage cleared = s.View->Viewer().grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  // The origin arrows' picture (its green Y arrow) is not part of the path.
  QRect arrows;
  if (const TGLOriginArrows* a = s.F().OriginArrows(); a && a->Visible()) {
    const glm::vec3 c = a->HUDSprite()->Position();
    const int half = TGLOriginArrows::PictureSize / 2;
    arrows = QRect(int(c.x) - half, int(c.y) - half, 2 * half, 2 * half);
  }
  int left = 0;
  for (int y = 0; y < cleared.height(); ++y)
    for (int x = 0; x < cleared.width(); ++x) left += !arrows.contains(x, y) && IsFeedGreen(cleared.pixel(x, y));
  EXPECT_EQ(left, 0);
}

// On a software rasteriser (the display server of the tests has no other) the frame takes no anti-aliasing: a
// multisample picture would cost several cores for every frame while the machine moves.
TEST(GLSceneFrame, ASoftwareRendererTakesNoAntiAliasing) {
  TSceneFrameSample s;
  s.View->resize(400, 300);
  s.View->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(s.View.get()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return s.View->HasRenderingContext(); }));
  const QString& gl = s.View->Viewer().GLVersionText();
  if (!gl.contains(QLatin1String("llvmpipe")) && !gl.contains(QLatin1String("softpipe")))
    GTEST_SKIP() << "not a software renderer: " << gl.toStdString();
  EXPECT_FALSE(s.View->HardwareAccelerated());
  const TGLAntiAliasing before = s.F().AntiAliasing();
  s.F().SetAntiAliasing(aa16x);
  EXPECT_EQ(s.F().AntiAliasing(), before);
}
