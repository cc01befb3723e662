// The main window as the program builds it, on a real display server (xcb under Xvfb), against the board emulator:
// a pointer press on a jog pad moves the board's axis and the position column follows it; a press that the window
// loses (window deactivated, pointer grabbed elsewhere, pad disabled) leaves no jog bit set on the board; the DRO
// monitor saved off a larger screen comes back into view and is written back when the window goes.
#include "DesktopTestSupport.h"
#include "vxDROFrame.h"
#include "vxDROMonitorView.h"
#include "vxJogControllerFrame.h"
#include "vxServiceDesktopFile.h"

#include <QLabel>
#include <QScreen>
#include <QTest>

using namespace apptest;

namespace {

class RealWindowJog : public DesktopFixture {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs the xcb platform";
    StartMachine({}, true);
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(Ok(QJsonObject{{"cmd", "machine"}, {"homed_mask", 63}}));
    TServiceDesktopParts parts;
    parts.ProgramSettings = M().ProgramSettings();
    parts.WindowParts = [](const IMementoPtr& Root) {
      const IMementoPtr info = Root->CreateChild("dro_monitor")->CreateChild("window_info");
      info->PutInteger("left", 4000);
      info->PutInteger("top", 2500);
      info->PutBoolean("visible", true);
    };
    ASSERT_TRUE(SaveServiceDesktopFile(ServiceDesktopFileName(M()), parts));
    // The program's own components, with the frames recorded for the test.
    CreateView(false, {}, [this](TDesktopComponents& c) {
      const TDesktopComponents real = DefaultDesktopComponents();
      c.CreateJogControllerFrame = Recording(real.CreateJogControllerFrame, JogFrame);
      c.CreateDROFrame = Recording(real.CreateDROFrame, Dro);
      c.CreateDROMonitorView = Recording(real.CreateDROMonitorView, DroMonitor);
    });
    ASSERT_TRUE(JogFrame && Dro && DroMonitor);
    View->resize(TDesktopView::kMinimumWidth, TDesktopView::kMinimumHeight);
    View->show();
    View->activateWindow();
    JogFrame->show();
    // The window runs on its own 1 ms timer, as in the program.
    View->UpdateTimer().start();
    ASSERT_TRUE(QTest::qWaitForWindowActive(View.get()));
    ASSERT_TRUE(PumpUntil([&]() { return JogFrame->Pad(jptE)->isVisible() && JogFrame->Pad(jptE)->isEnabled(); }));
  }
  QPoint ButtonPoint(TJoypadText* Pad, int Button) {
    for (int y = 0; y < Pad->height(); y += 2)
      for (int x = 0; x < Pad->width(); x += 2)
        if (Pad->GetButtonAt(x, y) == Button && Pad->GetButtonAt(x + 6, y + 6) == Button) return {x + 6, y + 6};
    ADD_FAILURE() << "no button " << Button;
    return {};
  }
  // Button 3 of pad E: X forward.
  void PressXForward() {
    ASSERT_EQ(JogFrame->PadCommand(jptE, 3), jgcmXFw);
    QTest::mousePress(JogFrame->Pad(jptE), Qt::LeftButton, {}, ButtonPoint(JogFrame->Pad(jptE), 3));
    ASSERT_TRUE(PumpUntil([&]() { return BoardJogBits() == 1; })) << "the board never saw the jog";
  }
  // The jog bits set in the process image the board received last.
  int BoardJogBits() {
    const QJsonArray r = Control({{"cmd", "records"}, {"kind", "process_image"}}).value("records").toArray();
    if (r.isEmpty()) return -1;
    const QJsonObject last = r.last().toObject();
    int bits = 0;
    for (const char* name : {"jog_bw", "jog_fw"})
      for (const QJsonValue& v : last.value(name).toArray()) bits += v.toInt() != 0;
    return bits;
  }
  bool NoJogOnTheBoard() {
    return PumpUntil([&]() { return BoardJogBits() == 0; }, 3000);
  }
  TJogControllerFrame* JogFrame = nullptr;
  TDROFrame* Dro = nullptr;
  TDROMonitorView* DroMonitor = nullptr;
};

TEST_F(RealWindowJog, PadPressMovesTheAxisAndThePositionColumnFollows) {
  const QString start = Dro->PositionLabel(0)->text();
  PressXForward();
  EXPECT_TRUE(PumpUntil([&]() { return Dro->PositionLabel(0)->text() != start; })) << "X never moved";
  QTest::mouseRelease(JogFrame->Pad(jptE), Qt::LeftButton, {}, ButtonPoint(JogFrame->Pad(jptE), 3));
  EXPECT_TRUE(NoJogOnTheBoard());
}

TEST_F(RealWindowJog, LostPressLeavesNoJogBitOnTheBoard) {
  QWidget other;
  other.resize(200, 100);
  struct Case {
    const char* Name;
    std::function<void()> Lose;
  };
  const Case cases[] = {
      {"window deactivated",
       [&]() {
         other.show();
         other.activateWindow();
         ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
       }},
      {"pointer grabbed elsewhere", [&]() { other.grabMouse(); }},
      {"pad disabled while pressed", [&]() { ASSERT_TRUE(BoardState("ALARM")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_TRUE(BoardState("IDLE"));
    other.releaseMouse();
    other.hide();
    View->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(View.get()));
    ASSERT_TRUE(PumpUntil([&]() { return JogFrame->Pad(jptE)->isEnabled(); }));
    PressXForward();
    c.Lose();
    EXPECT_TRUE(NoJogOnTheBoard());
    QTest::mouseRelease(JogFrame->Pad(jptE), Qt::LeftButton);
  }
  other.releaseMouse();
}

TEST_F(RealWindowJog, DROMonitorSavedOffALargerScreenComesBackAndIsWrittenBack) {
  const QRect screen = View->screen()->availableGeometry();
  ASSERT_TRUE(PumpUntil([&]() { return DroMonitor->isVisible(); }));
  EXPECT_TRUE(screen.intersects(DroMonitor->frameGeometry())) << "the monitor is out of view";
  EXPECT_TRUE(DroMonitor->UpdateTimer().isActive());
  const QString file = ServiceDesktopFileName(M());
  View.reset();
  const IMementoPtr root = LoadServiceDesktopFile(file);
  ASSERT_TRUE(root);
  const IMementoPtr info =
      root->GetChild("dro_monitor") ? root->GetChild("dro_monitor")->GetChild("window_info") : nullptr;
  ASSERT_TRUE(info);
  int32_t left = 0;
  bool visible = false;
  EXPECT_TRUE(info->GetInteger("left", left) && info->GetBoolean("visible", visible));
  EXPECT_LT(left, screen.right());
  EXPECT_TRUE(visible);
}

}  // namespace
