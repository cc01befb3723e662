// The job-time windows against the CNC manager on the board emulator: a running program's message and media windows
// (values, keys, the machine's continue request, the watchdog, nested windows), the alarms and warnings window, the
// busy window and the position file writer.
#include "ToolsMachine.h"
#include "vxAlarmsWarningsView.h"
#include "vxCarouselView.h"
#include "vxLogCNCInfoToFile.h"
#include "vxNGCParameters.h"
#include "vxUserMediaView.h"
#include "vxUserMessageView.h"
#include "vxUserRequestWindows.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <clocale>
#include <thread>

using namespace toolstest;

namespace {

// The program's windows, with the answers they gave recorded.
class TRecordingWindows : public IUserRequestViews {
 public:
  explicit TRecordingWindows(TCNCManager& Manager) : Windows(Manager, Manager) {}
  TUserRequestAnswer ShowUserRequestView(const TUserRequestView& View) override {
    Answers.push_back(Windows.ShowUserRequestView(View));
    return Answers.back();
  }
  TUserRequestWindow* Shown() const { return Windows.Shown(); }
  TUserRequestWindows Windows;
  std::vector<TUserRequestAnswer> Answers;
};

class OperatorWindows : public ToolsMachine {
 protected:
  QStringList EmulatorArgs() { return {"--homed"}; }
  void SetUp() override {
    ToolsMachine::SetUp();
    if (HasFatalFailure()) return;
    Windows = std::make_unique<TRecordingWindows>(M());
    SetUserRequestViews(Windows.get());
  }
  void TearDown() override {
    SetUserRequestViews(nullptr);
    ToolsMachine::TearDown();
  }
  // Runs Text as an MDI job; the test acts in the windows while it runs: Act is called every 20 ms from within the
  // window's modal loop (with fresh board data) until it answers true. The job ends, by the window's answer, before
  // the call returns.
  void RunWithWindows(const QString& Text, const std::function<bool(TUserRequestWindow&)>& Act) {
    bool acted = false;
    QTimer driver;
    driver.setInterval(20);
    QObject::connect(&driver, &QTimer::timeout, [&]() {
      Refresh();
      if (acted) return;
      if (TUserRequestWindow* w = Windows->Shown(); w && w->isVisible()) acted = Act(*w);
    });
    // Right after a job the board may still refuse the next one for a moment: asked again until it takes it.
    ASSERT_TRUE(Until([&]() { return MDIReady() && M().ExecuteMDI(Text); }));
    driver.start();
    ASSERT_TRUE(
        Until([&]() { return acted && !Windows->Shown() && M().KyronDataMonitor()->StateMachine() == smIdle; }, 30000))
        << "acted: " << acted;
  }
  static void Type(QLineEdit* Edit, const QString& Text) {
    Edit->setFocus();
    Edit->selectAll();
    QTest::keyClicks(Edit, Text);
  }

  // The answer's writes the board recorded: the request answered (2), then done (1).
  bool BoardSawTheAnswer(int64_t Since) {
    QStringList writes;
    for (const QJsonValue& v : Records("write", Since)) {
      const QJsonObject r = v.toObject();
      const QString symbol = r.value("symbol").toString();
      if (symbol.startsWith("INTFMON.UserMessage"))
        writes << symbol + "=" + QString::number(r.value("values").toArray().first().toInteger());
    }
    const int answered = writes.indexOf("INTFMON.UserMessageRequest=2");
    const int done = writes.indexOf("INTFMON.UserMessageDone=1");
    EXPECT_TRUE(answered >= 0 && done > answered) << writes.join(", ").toStdString();
    return answered >= 0 && done > answered;
  }
  std::unique_ptr<TRecordingWindows> Windows;
};

}  // namespace

// Type 3: one field preset from #5721 (the D word); Space in the field types a blank; "abc" and "2,5" keep the window open with
// the error box; " 2.5 " continues and the program gets 2.5. The program's text shows as text, never as markup.
TEST_F(OperatorWindows, OneValueTypedInTheMessageWindowReachesTheProgram) {
  const int64_t since = LastSeq();
  RunWithWindows("M109 P\"Depth <a href=x>1</a>\" Q3 D1.5\n#4001=#5721\n", [&](TUserRequestWindow& W) {
    auto& message = dynamic_cast<TUserMessageView&>(W);
    EXPECT_EQ(W.WindowType(), 3);
    EXPECT_TRUE(message.TitleLabel()->text().contains("Depth &lt;a href=x&gt;1&lt;/a&gt;"))
        << message.TitleLabel()->text().toStdString();
    EXPECT_FALSE(message.TitleLabel()->text().contains("<a href"));
    QLineEdit* field = W.EditFields().at(0);
    EXPECT_EQ(field->text(), "1.5");
    for (const char* bad : {"abc", "2,5"}) {
      Type(field, bad);
      W.ContinueButton()->click();
      EXPECT_TRUE(W.isVisible()) << bad;
      EXPECT_EQ(field->text(), "1.5");  // back to the last valid value
    }
    EXPECT_EQ(Env.Boxes.Errors.size(), 2u);
    Type(field, " 2.5");
    QTest::keyClick(field, Qt::Key_Space);  // a blank in the field, not Continue
    EXPECT_TRUE(W.isVisible());
    EXPECT_EQ(field->text(), " 2.5 ");
    W.ContinueButton()->click();
    return true;
  });
  ASSERT_EQ(Windows->Answers.size(), 1u);
  EXPECT_FALSE(Windows->Answers[0].Stop);
  EXPECT_EQ(Windows->Answers[0].Values, std::vector<double>{2.5});
  BoardSawTheAnswer(since);
}

// Type 100: three fields labelled 1: to 3:, their values in order.
TEST_F(OperatorWindows, SeveralValuesComeBackInFieldOrder) {
  RunWithWindows("M109 P\"Three\" Q100 R3\n#4001=#5730\n#4002=#5731\n#4003=#5732\n", [&](TUserRequestWindow& W) {
    EXPECT_EQ(W.EditFields().size(), 3u);
    int n = 1;
    for (QLineEdit* field : W.EditFields()) Type(field, QString::number(n++ * 1.25));
    QTest::keyClick(W.EditFields().back(), Qt::Key_Return);  // Enter in a field continues
    return true;
  });
  ASSERT_EQ(Windows->Answers.size(), 1u);
  EXPECT_EQ(Windows->Answers[0].Values, (std::vector<double>{1.25, 2.5, 3.75}));
}

// Type 1 ignores Space and the machine's continue request; Stop ends the job. Type 2 continues on the machine's
// continue request raised at the board.
TEST_F(OperatorWindows, KeysAndTheMachinesContinueRequestFollowTheWindowType) {
  int ticks = 0;
  RunWithWindows("M109 P\"Halt\" Q1\nG0 X5\n", [&](TUserRequestWindow& W) {
    if (ticks++ == 0) {
      W.setFocus();
      QTest::keyClick(&W, Qt::Key_Space);
      EXPECT_TRUE(Control({{"cmd", "request"}, {"flag", "job_continue"}, {"hold_ms", 300}}).value("ok").toBool());
      return false;
    }
    if (ticks < 40) return false;  // the request has come and gone
    EXPECT_TRUE(W.isVisible());
    W.StopButton()->click();
    return true;
  });
  EXPECT_NE(M().KyronDataMonitor()->JointPosition(0), 5000);
  bool requested = false;
  RunWithWindows("M109 P\"Either\" Q2\nG0 X3\n", [&](TUserRequestWindow&) {
    if (!requested)
      requested = Control({{"cmd", "request"}, {"flag", "job_continue"}, {"hold_ms", 300}}).value("ok").toBool();
    return requested;
  });
}

// The machine leaving the running states closes the window as Stop; nested windows give back the handlers in order.
TEST_F(OperatorWindows, TheWatchdogClosesTheWindowAndNestedWindowsUnwind) {
  RunWithWindows("M109 P\"Wait\" Q2\nG0 X4\n", [&](TUserRequestWindow&) {
    return Control({{"cmd", "state"}, {"state", "idle"}}).value("ok").toBool();
  });
  int calls = 0;
  struct TMarker {
    int* Calls;
    void Handler(void*, bool&) { ++*Calls; }
  } marker{&calls};
  M().OnJobContinueIsRequest = TCNCJobContinueIsRequestEvent(&marker, &TMarker::Handler);
  {
    TUserMediaView outer(M(), M());
    {
      TUserMessageView inner(M(), M());
      bool handled = false;
      M().OnJobContinueIsRequest(&M(), handled);
      EXPECT_TRUE(handled);
      EXPECT_EQ(calls, 0);
    }
  }
  bool handled = false;
  M().OnJobContinueIsRequest(&M(), handled);
  EXPECT_EQ(calls, 1);
  M().OnJobContinueIsRequest = {};
}

namespace {

// A .lottie made with Python's zipfile: the animation of a moving square, W x H.
bool MakeLottie(const QString& File, int W, int H, const QByteArray& Extra = {}) {
  const QByteArray animation =
      QStringLiteral(
          R"({"v":"5.5.2","fr":30,"ip":0,"op":30,"w":%1,"h":%2,"layers":[{"ty":4,"ip":0,"op":30,"st":0,)"
          R"("ks":{"o":{"a":0,"k":100},"r":{"a":0,"k":0},"p":{"a":1,"k":[{"t":0,"s":[20,20,0],"e":[%3,%4,0],)"
          R"("i":{"x":[0.5],"y":[0.5]},"o":{"x":[0.5],"y":[0.5]}},{"t":30}]},"a":{"a":0,"k":[0,0,0]},)"
          R"("s":{"a":0,"k":[100,100,100]}},)"
          R"("shapes":[{"ty":"rc","p":{"a":0,"k":[0,0]},"s":{"a":0,"k":[40,40]},"r":{"a":0,"k":0}},)"
          R"({"ty":"fl","c":{"a":0,"k":[1,0,0,1]},"o":{"a":0,"k":100}}]}]})")
          .arg(W)
          .arg(H)
          .arg(W - 20)
          .arg(H - 20)
          .toUtf8();
  QStringList arguments = {
      "-c",
      "import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
      "z.writestr('manifest.json', '{\"animations\":[{\"id\":\"clip\"}]}')\n"
      "data = sys.stdin.read()\n"
      "z.writestr('animations/clip.json', ' ' * int(sys.argv[2]) if len(sys.argv) > 2 else data)\n",
      File};
  if (!Extra.isEmpty()) arguments << QString::fromLatin1(Extra);
  QProcess python;
  python.start("/usr/bin/python3", arguments);
  python.write(animation);
  python.closeWriteChannel();
  return python.waitForFinished(20000) && python.exitCode() == 0;
}

}  // namespace

// Media: PNG and GIF pictures, an animation that moves, and every file that cannot be shown reading "Image File Not
// Found !" without a large allocation.
TEST_F(OperatorWindows, MediaWindowsShowPicturesAndAnimationsOrTheNotFoundText) {
  QTemporaryDir dir;
  QImage picture(500, 200, QImage::Format_RGB32);
  picture.fill(Qt::blue);
  ASSERT_TRUE(picture.save(dir.filePath("p.png")));
  {
    // Qt reads GIF but does not write it: a 1 x 1 picture.
    QFile gif(dir.filePath("p.gif"));
    ASSERT_TRUE(gif.open(QIODevice::WriteOnly));
    gif.write(
        QByteArray::fromHex("47494638396101000100800000ffffff00000021f90401000000002c00000000010001000002024401003b"));
  }
  ASSERT_TRUE(MakeLottie(dir.filePath("clip.lottie"), 400, 300));
  ASSERT_TRUE(QFile::copy(dir.filePath("clip.lottie"), dir.filePath("clip.LOTTIE")));
  {
    QFile broken(dir.filePath("broken.lottie"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("PK\x03\x04 not really a zip");
  }
  ASSERT_TRUE(
      MakeLottie(dir.filePath("big.lottie"), 400, 300, QByteArray::number(TLottieAnimation::MaxEntryBytes + 1)));
  {
    // A picture whose header claims 60000 x 60000 pixels.
    QFile huge(dir.filePath("huge.png"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    QByteArray png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\xea\x60\0\0\xea\x60\x08\x02\0\0\0", 29);
    huge.write(png);
  }
  struct {
    const char* File;
    bool Loaded, Animated;
    QSize Content;
  } const cases[] = {
      {"p.png", true, false, {500, 210}},          {"p.gif", true, false, {450, 11}},
      {"clip.lottie", true, true, {632, 484}},     {"clip.LOTTIE", false, false, {450, 130}},
      {"broken.lottie", false, false, {450, 130}}, {"big.lottie", false, false, {450, 130}},
      {"huge.png", false, false, {450, 130}},      {"", false, false, {450, 130}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    TUserMediaView view(M(), M());
    view.SetWindowType(2);
    view.SetMedia(c.File[0] ? dir.filePath(c.File) : QString());
    view.UpdateObjects();
    EXPECT_EQ(view.MediaLoaded(), c.Loaded);
    EXPECT_EQ(view.ContentSize(), c.Content);
    EXPECT_EQ(!view.HTMLText()->isHidden(), !c.Loaded);
    EXPECT_EQ(!view.ImageAnimated()->isHidden(), c.Animated);
  }
  TLottieAnimation animation;
  ASSERT_TRUE(animation.LoadFromFile(dir.filePath("clip.lottie")));
  EXPECT_EQ(animation.NaturalSize(), QSize(400, 300));
  EXPECT_NE(animation.Render(0, {100, 75}), animation.Render(20, {100, 75}));
}

// The alarms and warnings window: codes with their prefix, the bracketed tag cut from the text, no repaint while the
// list is unchanged, RESET clearing the board's list.
TEST_F(OperatorWindows, AlarmsAndWarningsWindowFollowsTheBoardsLists) {
  EXPECT_EQ(AlarmWarningDescriptionText("[E123] Spindle fault"), " Spindle fault");
  EXPECT_EQ(AlarmWarningDescriptionText("[no end"), " [no end");
  EXPECT_EQ(AlarmWarningCodeText("A", 7), "A0007");
  EXPECT_EQ(AlarmWarningCodeText("W", 12345), "W12345");
  ASSERT_TRUE(Control({{"cmd", "alarm"}, {"op", "raise"}, {"code", 7}}).value("ok").toBool());
  ASSERT_TRUE(Control({{"cmd", "warning"}, {"op", "raise"}, {"code", 12345}}).value("ok").toBool());
  TAlarmsWarningsView view(M());
  view.show();
  auto cell = [&](int Row, int Column) { return view.Grid()->model()->index(Row, Column).data().toString(); };
  ASSERT_TRUE(Until([&]() {
    view.UpdateTimerTimer();
    return cell(0, 2) == "A0007";
  }));
  EXPECT_EQ(view.Title(), "CURRENT ALARMS");
  EXPECT_EQ(cell(0, 0), "1");
  EXPECT_EQ(cell(1, 0), "");  // rows beyond the list show nothing
  EXPECT_EQ(view.Grid()->model()->rowCount(), 20);
  const int repaints = view.Repaints();
  for (int i = 0; i < 5; ++i) {
    Refresh();
    view.UpdateTimerTimer();
  }
  EXPECT_EQ(view.Repaints(), repaints);
  view.ModeButton(awmd_WarningsCurrent)->click();
  EXPECT_EQ(view.Title(), "CURRENT WARNINGS");
  EXPECT_EQ(cell(0, 2), "W12345");
  EXPECT_TRUE(view.ModeButton(awmd_WarningsCurrent)->isChecked());
  EXPECT_FALSE(view.ModeButton(awmd_AlarmsCurrent)->isChecked());
  view.SetMode(4);  // ignored
  EXPECT_EQ(view.Mode(), awmd_WarningsCurrent);
  view.ModeButton(awmd_AlarmsHistory)->click();
  EXPECT_EQ(view.Grid()->model()->rowCount(), 100);
  view.ModeButton(awmd_AlarmsCurrent)->click();
  view.ResetButton()->click();
  ASSERT_TRUE(Until([&]() {
    view.UpdateTimerTimer();
    return cell(0, 2).isEmpty();
  }));
}

TEST(BusyWindow, AbortAskesTheProjectManagerAndTheButtonFitsItsCaption) {
  ToolsUiApp();
  int aborts = 0;
  TCarouselView view([&]() { ++aborts; });
  view.SetTitle("Analyzing G-Code");
  view.show();
  EXPECT_GE(view.AbortButton()->width(), 120);
  EXPECT_EQ(view.AbortButton()->text(), "ABORT");
  const int centre = view.AbortButton()->mapTo(&view, view.AbortButton()->rect().center()).x();
  EXPECT_NEAR(centre, view.width() / 2, 1);
  view.SetPhase("Phase 1");
  for (int i = 0; i < 18; ++i) view.UpdateTimerTimer();
  EXPECT_EQ(view.AnimationStep(), 1);  // 18 ticks: round the 16 frames once, then 0 and 1
  view.AbortButton()->click();
  EXPECT_EQ(aborts, 1);
  EXPECT_TRUE(view.isVisible());  // the window stays up until its owner hides it
  view.hide();
  EXPECT_EQ(view.Phase(), "");
  EXPECT_EQ(view.AnimationStep(), 1);
  EXPECT_NE(TCarouselView::AnimationFrame(0).toImage(), TCarouselView::AnimationFrame(1).toImage());
}

namespace {

QByteArray FileBytes(const QString& Name) {
  QFile f(Name);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray Utf16(const char* Text) {
  QByteArray out;
  for (const char* c = Text; *c; ++c) out.append(*c).append('\0');
  return out;
}

}  // namespace

TEST(PositionFile, LineBytesAndWritesOnlyOnChange) {
  EXPECT_EQ(TLogCNCInfoToFile::FormatLine({12.5, -3, 40.125, 0, 7, 90}), Utf16("X12.500Y-3.000Z40.125A0.000C90.000"));
  // A locale with a decimal comma changes nothing.
  const char* before = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = before ? before : "C";
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "it_IT.UTF-8")) {
    EXPECT_EQ(TLogCNCInfoToFile::FormatLine({1.5, 0, 0, 0, 0, 0}), Utf16("X1.500Y0.000Z0.000A0.000C0.000"));
  }
  std::setlocale(LC_NUMERIC, saved.c_str());

  QTemporaryDir dir;
  const QString file = dir.filePath("pos.txt");
  TLogCNCInfoToFile writer;
  writer.SetFileName(file);
  writer.SetUpdateTime(50);
  writer.SetUpdateTime(0);  // ignored
  EXPECT_EQ(writer.UpdateTime(), 50u);
  // Missing: never created.
  writer.SetEnabled(true);
  QThread::msleep(200);
  EXPECT_FALSE(QFileInfo::exists(file));
  EXPECT_EQ(writer.Writes(), 0);
  // Created: written once, then again only after a change (B alone counts).
  { QFile(file).open(QIODevice::WriteOnly); }
  ASSERT_TRUE(QTest::qWaitFor([&]() { return writer.Writes() == 1; }, 3000));
  EXPECT_EQ(FileBytes(file), Utf16("X0.000Y0.000Z0.000A0.000C0.000"));
  QThread::msleep(200);
  EXPECT_EQ(writer.Writes(), 1);
  writer.SetJoints(0, 0, 0, 0, 1, 0);
  ASSERT_TRUE(QTest::qWaitFor([&]() { return writer.Writes() == 2; }, 3000));
  // Positions changing every millisecond: at most one write per update time.
  const auto start = std::chrono::steady_clock::now();
  const int64_t writes = writer.Writes();
  for (int i = 0; i < 600; ++i) {
    writer.SetJoints(i, 0, 0, 0, 0, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const double elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LE(writer.Writes() - writes, int64_t(elapsed / 50) + 1);
  // A file that cannot be written (replaced by a folder) is written again once it can, without a position change.
  writer.SetJoints(1, 2, 3, 4, 5, 6);
  QThread::msleep(150);
  ASSERT_TRUE(QFile::remove(file));
  ASSERT_TRUE(QDir().mkdir(file));
  writer.SetJoints(7, 8, 9, 10, 11, 12);
  QThread::msleep(200);
  const int64_t failedWrites = writer.Writes();
  ASSERT_TRUE(QDir().rmdir(file));
  { QFile(file).open(QIODevice::WriteOnly); }
  ASSERT_TRUE(QTest::qWaitFor([&]() { return writer.Writes() > failedWrites; }, 3000));
  EXPECT_EQ(FileBytes(file), Utf16("X7.000Y8.000Z9.000A10.000C12.000"));
  writer.SetEnabled(false);
}
