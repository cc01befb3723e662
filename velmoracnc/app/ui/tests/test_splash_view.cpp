// The splash hides at the first tick of its one-second timer once it was shown 3000 ms and the main window is ready;
// never without the ready flag. A picture that cannot be read leaves it without one.
#include <gtest/gtest.h>

#include "vxSplashView.h"
#include "vxTimeUtils.h"

#include <QFile>
#include <QTemporaryDir>

TEST(SplashView, HidesAtTheFirstTickAfterBothTheMinimumTimeAndTheReadyFlag) {
  struct Case {
    int64_t ReadyAtMs;       // -1: never
    int64_t HiddenAtTickMs;  // -1: never (ticks every 1000 ms from creation, up to 12 s)
  };
  const Case cases[] = {{1000, 3000},     {0, 3000},        {2999, 3000}, {3500, 4000},
                        {10'000, 10'000}, {10'001, 11'000}, {-1, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ReadyAtMs);
    TManualClock clock(500'000);
    TScopedClock scope(clock);
    TSplashView splash;
    QImage picture(40, 20, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    splash.AssignImage(picture);
    ASSERT_TRUE(splash.HasImage());
    splash.show();
    EXPECT_EQ(splash.size(), QSize(40, 20));
    EXPECT_TRUE(splash.CloseTimer().isActive());
    int64_t hiddenAt = -1;
    for (int64_t t = 0; t <= 12'000; t += 500) {
      clock.SetMs(500'000 + t);
      if (c.ReadyAtMs >= 0 && t >= c.ReadyAtMs) splash.SetOKToClose(true);
      if (t % 1000 == 0) splash.CloseTimerTimer();
      if (!splash.isVisible() && hiddenAt < 0) hiddenAt = t;
    }
    EXPECT_EQ(hiddenAt, c.HiddenAtTickMs);
    if (hiddenAt >= 0) {
      EXPECT_FALSE(splash.CloseTimer().isActive());
      EXPECT_TRUE(splash.Picture().isNull());
      EXPECT_FALSE(splash.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    }
  }
}

TEST(SplashView, APictureThatCannotBeReadLeavesTheSplashWithout) {
  QTemporaryDir dir;
  const QString damaged = dir.filePath("splash.png");
  QFile f(damaged);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("\x89PNG\r\n\x1a\n not really");
  f.close();
  TSplashView splash;
  splash.LoadImage(damaged);
  EXPECT_FALSE(splash.HasImage());
  splash.LoadImage(dir.filePath("missing.png"));
  EXPECT_FALSE(splash.HasImage());
  QImage good(8, 8, QImage::Format_ARGB32);
  good.fill(Qt::red);
  ASSERT_TRUE(good.save(dir.filePath("good.png")));
  splash.LoadImage(dir.filePath("good.png"));
  EXPECT_TRUE(splash.HasImage());
}
