// The main window's software update against an update served on loopback: with the automatic check on, the status
// bar's banner blinks once the first check (5 s after the start) found a newer version; with it off, the source is
// never asked.
#include "../update/UpdateTestSupport.h"
#include "DesktopTestSupport.h"

#include <QTest>

using namespace apptest;

namespace {

class RealWindowUpdate : public DesktopFixture {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs the xcb platform";
    Source.SetUp();
    if (HasFatalFailure()) return;
    Source.Publish({"9.0.0", "2026-12-01", "A newer program.", "", "", {{"bin/velmoracnc", "new\n", "Application"}}});
    Source.StartServer();
    // The window's own manager (update.xml in its program folder), with the test's key.
    updatetest::WriteFile(
        QDir(Source.Program).filePath("update.xml"),
        QStringLiteral("<?xml version=\"1.0\"?>\n<settings><update mode=\"3\" url=\"%1\"/></settings>")
            .arg(Source.HttpBase())
            .toUtf8());
    StartMachine();
  }
  void TearDown() override {
    DesktopFixture::TearDown();
    Source.TearDown();
  }
  void Open(bool AutoUpdateCheck) {
    // The setting as the settings editor applies it (the window reads it at creation and at every apply).
    CreateView(
        true, [AutoUpdateCheck](TProgramSettings& s) { s.AutoUpdateCheck = AutoUpdateCheck; },
        [this](TDesktopComponents& c) {
          c.CreateUpdateManager = [this]() -> std::unique_ptr<IUpdateManagerLink> {
            std::unique_ptr<TUpdateManager> m = CreateUpdateManager(Source.Program);
            m->Engine().SetPublicKey(Source.PublicKey);
            m->Engine().SetCurrentVersion("1.0.0", QDate(2026, 1, 1));
            return m;
          };
        });
    View->ApplySettings();
    View->UpdateTimer().start();
  }
  struct TSource : updatetest::UpdateSourceFixture {
    void TestBody() override {}
    using UpdateSourceFixture::SetUp;
    using UpdateSourceFixture::TearDown;
  } Source;
};

TEST_F(RealWindowUpdate, TheBannerBlinksOnceTheFirstCheckFoundANewerVersion) {
  Open(true);
  ASSERT_TRUE(QTest::qWaitFor([&]() { return View->HasUpdateTime() != 0; }, 15000))
      << Source.Requests().join(", ").toStdString();
  EXPECT_TRUE(Field(sbfUpdateBanner).contains("Sofware Update Available !"));
  EXPECT_EQ(Source.FileRequests("velmora.inf"), 1);
}

TEST_F(RealWindowUpdate, WithTheCheckOffTheSourceIsNeverAsked) {
  Open(false);
  QTest::qWait(6500);  // beyond the first check's 5 s
  EXPECT_EQ(View->HasUpdateTime(), 0);
  EXPECT_TRUE(Source.Requests().isEmpty()) << Source.Requests().join(", ").toStdString();
}

}  // namespace
