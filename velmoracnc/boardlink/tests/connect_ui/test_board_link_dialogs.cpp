// The connect dialog and the firmware manager dialog against the board emulator. With VX_SCREENSHOT_DIR set, each
// dialog is also saved as a PNG there (run under Xvfb to look at them).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QThread>

#include <functional>

#include "ConnectTestSupport.h"
#include "Screenshot.h"
#include "vxBoardLinkUiUtils.h"
#include "vxConnectView.h"
#include "vxFirmwareManagerView.h"

using namespace conntest;

namespace {

// Serves events until the condition holds; false after the time-out.
bool WaitUntil(const std::function<bool()>& Condition, int TimeoutMs = 30000) {
  QElapsedTimer t;
  t.start();
  // The condition is tested before the time-out, so one that already holds returns true at once
  // without serving an event.
  while (!Condition()) {
    if (t.elapsed() > TimeoutMs) return false;
    // The dialogs live on this thread, so their timers, queued calls and repaints run only while
    // events are served here. The short sleep that follows keeps the loop from using a full
    // processor core.
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(2);
  }
  return true;
}

void Screenshot(QWidget& W, const char* Name) {
  const QString dir = qEnvironmentVariable("VX_SCREENSHOT_DIR");
  // Leaves before the widget is touched, so an ordinary run does not depend on pictures being
  // written.
  if (dir.isEmpty()) return;
  SaveWidgetPicture(W, QDir(dir).filePath(QString::fromLatin1(Name) + ".png"));
}

// Sends the key straight to the widget, which needs no keyboard focus, and the event is handled
// before the call returns. sendEvent does not take ownership, so the event can live on the stack.
void PressEscape(QWidget& W) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&W, &press);
}

// The dialogs are local to the test bodies and refer to Host, so they are destroyed before the
// host and the emulator. The board is not started in SetUp because the dialog without packages
// needs none and the others need different switches and ports.
class BoardLinkDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(BoardEmulator::Available()) << BoardEmulator::Missing(); }
  void StartBoard(const QStringList& Args = {}, int Port = 0) {
    ASSERT_TRUE(Emu.Start(Args, Port)) << Emu.Error().toStdString();
    // Without a fixed port the host gets the emulator's resource address; with the programming
    // port it gets the plain address.
    Host.Address = Port == 0 ? Emu.ResourceIP() : Emu.Address();
  }

  BoardEmulator Emu;
  TestHost Host;
};

TEST_F(BoardLinkDialogsTest, ConnectDialogClosesItselfOnSuccess) {
  StartBoard();
  TConnectView view(Host);
  view.SetFastMode(true);
  view.show();
  Screenshot(view, "connect-running");
  ASSERT_TRUE(WaitUntil([&] { return !view.isVisible(); }));
  EXPECT_EQ(view.result(), QDialog::Accepted);
  EXPECT_EQ(view.JobState(), jbstDone);
  // The final animation step tells the outcomes apart: 12 for success here, 13 for a failed check
  // and 14 for an abort in the tests below.
  EXPECT_EQ(view.AnimationStep(), 12);
  EXPECT_EQ(view.StatusText(), "<P align=\"center\"><B>Connected and aligned !</B></P>");
  EXPECT_EQ(view.ApplicationInfo().ProjectID, "VelmoraCNC-1");
  EXPECT_TRUE(Host.BoardConnected());
  // The dialog listened to the manager's connection-state events only while the sequence ran.
  EXPECT_EQ(Host.Events.Count(), 0);
}

TEST_F(BoardLinkDialogsTest, ConnectDialogShowsAFailedCheckAndWaitsForOK) {
  StartBoard({"--cpu-id=0x48"});
  TConnectView view(Host);
  view.show();
  view.reject();  // nothing cancels the sequence
  EXPECT_TRUE(view.isVisible());
  // The OK button appears once the sequence has ended, so its visibility serves as the end signal
  // when the dialog does not close by itself.
  ASSERT_TRUE(WaitUntil([&] { return view.OKButton()->isVisible(); }));
  EXPECT_EQ(view.JobState(), jbstError);
  EXPECT_EQ(view.StatusText(), "<P align=\"center\">Connected board is not a valid CNC Board !</P>");
  EXPECT_EQ(view.AnimationStep(), 13);
  // QRect::bottom() is top plus height minus 1, hence the added 1 before the margin of 10. A
  // button at y 100 with height 25 has its bottom() at 124 and its edge at 125, so the dialog must
  // be 135 high.
  EXPECT_EQ(view.height(), view.OKButton()->geometry().bottom() + 1 + 10);
  EXPECT_FALSE(Host.BoardConnected());
  EXPECT_EQ(Host.Log(), QStringList{"ERROR Connected board is not a valid CNC Board !"});
  Screenshot(view, "connect-error");
  view.OKButton()->click();
  EXPECT_FALSE(view.isVisible());
  EXPECT_FALSE(view.NeedUpdateFirmware());
}

TEST_F(BoardLinkDialogsTest, ConnectDialogOffersANewerFirmware) {
  StartBoard();
  TestPackage newer;
  // An unchanged TestPackage is release 4.13, one above the 4.12 the emulated board runs, and that
  // is enough for the offer.
  ASSERT_TRUE(newer.Build(Host.FirmwareFolder(), "newer.zip", FirmwarePackagePassword()));
  TConnectView view(Host);
  view.show();
  ASSERT_TRUE(WaitUntil([&] { return view.UpdateFirmwareButton()->isVisible(); }));
  EXPECT_EQ(view.JobState(), jbstNeedUpdate);
  EXPECT_TRUE(view.OKButton()->isVisible());
  EXPECT_EQ(view.UpdateFirmwareButton()->text(), "Update the Firmware ...");
  // right() is the last column inside the button, so 1 leads to its edge and 16 is the gap. An OK
  // button at x 50 with width 80 ends at 129 and puts the second button at 146.
  EXPECT_EQ(view.UpdateFirmwareButton()->x(), view.OKButton()->geometry().right() + 1 + 16);
  EXPECT_TRUE(view.StatusText().contains("<BLINK>PS: There is a new firmware version !!!"));
  Screenshot(view, "connect-new-firmware");
  view.UpdateFirmwareButton()->click();
  // The dialog closes as accepted here too, so the caller has to ask NeedUpdateFirmware() to learn
  // that the operator chose the update.
  EXPECT_TRUE(view.NeedUpdateFirmware());
  EXPECT_EQ(view.result(), QDialog::Accepted);
}

TEST_F(BoardLinkDialogsTest, ConnectDialogAbortedByTheOperator) {
  StartBoard();
  ScriptedBoxes boxes;
  boxes.Answer = 2;  // Abort
  // The changed value makes the panel's checksum differ from the board's, which brings up the
  // question. With equal settings nothing would be asked and the scripted Abort would go unused.
  Host.Settings.SetValueByName(u"XPulse", 4242);
  TConnectView view(Host);
  view.show();
  ASSERT_TRUE(WaitUntil([&] { return view.OKButton()->isVisible(); }));
  EXPECT_EQ(view.JobState(), jbstAbort);
  EXPECT_EQ(view.AnimationStep(), 14);
  EXPECT_EQ(view.StatusText(), "<P align=\"center\"><B>Connection aborted !</B></P>");
  EXPECT_FALSE(Host.BoardConnected());
}

TEST_F(BoardLinkDialogsTest, FirmwareDialogWithoutPackages) {
  TFirmwareManagerView view(Host);
  view.show();
  QApplication::processEvents();
  EXPECT_EQ(view.windowTitle(), " Board Firmware Manager");
  EXPECT_FALSE(view.DownloadFirmwareAction()->isEnabled());
  EXPECT_FALSE(view.DeleteFirmwareAction()->isEnabled());
  EXPECT_FALSE(view.UploadFirmwareAction()->isEnabled());
  EXPECT_TRUE(view.ScanFirmwareFolderAction()->isEnabled());
  // The grid keeps one row when the list is empty, so the row count is not the number of packages.
  // The disabled grid is what marks that row as no real entry.
  EXPECT_EQ(view.FirmwaresGrid()->rowCount(), 1);
  EXPECT_FALSE(view.FirmwaresGrid()->isEnabled());
  EXPECT_FALSE(view.StopButton()->isVisible());
  PressEscape(view);
  EXPECT_FALSE(view.isVisible());
}

// While a download runs, Escape and closing are ignored and Exit is disabled; Stop ends it between steps.
TEST_F(BoardLinkDialogsTest, FirmwareDialogDownloadIgnoresEscape) {
  StartBoard({"--reboot-ms=150"}, kKyronProgPort);
  TestPackage release;
  ASSERT_TRUE(release.Build(Host.FirmwareFolder(), "release.zip", FirmwarePackagePassword()));
  TestPackage beta;
  beta.Beta = 2;
  // The same product name as the release package, so the beta number alone decides the order of
  // the two 4.13 entries.
  beta.ProductName = "Emulated board firmware";
  ASSERT_TRUE(beta.Build(Host.FirmwareFolder(), "beta.zip", FirmwarePackagePassword()));
  TestPackage older;
  older.Release = 11;
  ASSERT_TRUE(older.Build(Host.FirmwareFolder(), "older.zip", FirmwarePackagePassword()));

  TFirmwareManagerView view(Host);
  view.FirmwareManager().TargetKyron().SetCachePath(Host.Dir.path());
  view.show();
  QApplication::processEvents();
  // Must be an ASSERT, since item() returns null for a cell that does not exist and the checks
  // below dereference it.
  ASSERT_EQ(view.FirmwaresGrid()->rowCount(), 3);
  // Rows follow the manager's order: 4.13, its beta 2, then 4.11. The third column shows a check
  // mark for a release and the beta number otherwise.
  EXPECT_EQ(view.FirmwaresGrid()->item(0, 2)->text(), QString("\u2714"));
  EXPECT_EQ(view.FirmwaresGrid()->item(1, 2)->text(), "2");
  EXPECT_EQ(view.FirmwaresGrid()->item(2, 1)->text(), "4.11");
  EXPECT_EQ(view.SelectedNodeIndex(), 0);
  EXPECT_TRUE(view.DownloadFirmwareAction()->isEnabled());
  Screenshot(view, "firmware-list");

  view.DownloadFirmwareAction()->trigger();
  ASSERT_TRUE(view.DownloadingFirmware());
  // The comparison is "at least" because the worker may pass through several phases between two
  // polls, and an exact match could be missed.
  ASSERT_TRUE(WaitUntil([&] { return view.FirmwareManager().Phase() >= dwlp_Checkings; }));
  PressEscape(view);
  view.close();
  QApplication::processEvents();
  EXPECT_TRUE(view.isVisible());
  EXPECT_FALSE(view.ExitButton()->isEnabled());
  EXPECT_TRUE(view.StopButton()->isVisible());
  EXPECT_FALSE(view.ScanFirmwareFolderAction()->isEnabled());
  Screenshot(view, "firmware-download");

  view.StopButton()->click();
  // Tested right after the click with no waiting in between, so the Stop handler may return only
  // when the download has ended.
  EXPECT_EQ(view.FirmwareManager().Phase(), dwlp_Finished);
  ASSERT_FALSE(view.DownloadLogLines().isEmpty());
  EXPECT_TRUE(view.DownloadLogLines().last().contains("Download firmware stopped by user !"));
  // The phase and the log are final when the click returns, but events are served once more before
  // the buttons and the animation are checked.
  QApplication::processEvents();
  EXPECT_TRUE(view.ExitButton()->isEnabled());
  EXPECT_FALSE(view.StopButton()->isVisible());
  EXPECT_FALSE(view.AnimationVisible());
  Screenshot(view, "firmware-stopped");
  PressEscape(view);
  EXPECT_FALSE(view.isVisible());
}

// The download's reports as the dialog keeps them: a repeated line is not doubled, and the animation caption shows
// only percentages from 0 to 100.
TEST(FirmwareManagerViewReports, LogLinesAndAnimationCaption) {
  // Calls the dialog's callbacks directly, so no board is involved. This is why the test stands
  // outside the fixture, whose SetUp requires the emulator.
  TestHost host;
  TFirmwareManagerView view(host);
  TFirmwareManager& manager = view.FirmwareManager();
  manager.OnDownloadPhase(&manager, "Reset CNC Board: working", false);
  manager.OnDownloadPhase(&manager, "Reset CNC Board: working", true);
  EXPECT_EQ(view.DownloadLogLines(), QStringList{"Reset CNC Board: working"});
  manager.OnDownloadPhase(&manager, "Reset CNC Board: OK", true);
  manager.OnDownloadPhase(&manager, "Update PLD: working", false);
  EXPECT_EQ(view.DownloadLogLines(), QStringList({"Reset CNC Board: OK", "Update PLD: working"}));

  // The values -1 and 101 lie just outside the range and give an empty caption while the animation
  // stays visible. The last entry has a valid 50 but is hidden, so its caption is empty too.
  const struct {
    bool Visible;
    int32_t Percent;
    const char* Caption;
  } steps[] = {{true, -1, ""}, {true, 0, "0"}, {true, 57, "57"}, {true, 100, "100"}, {true, 101, ""}, {false, 50, ""}};
  for (const auto& a : steps) {
    SCOPED_TRACE(a.Percent);
    manager.OnDownloadAnimation(&manager, a.Visible, a.Percent);
    EXPECT_EQ(view.AnimationVisible(), a.Visible);
    EXPECT_EQ(view.AnimationCaption(), a.Caption);
  }
}

TEST(BoardLinkUiUtils, BlinkAndRichText) {
  // The flag selects the phase of the blinking: with true the tags simply disappear, with false
  // the text turns transparent and so keeps its space in the line. The BLINK element left open
  // here must not leave a tag behind.
  EXPECT_EQ(BlinkHtmlToRichText("<B>a</B><BR><BLINK>b", true), "<B>a</B><BR>b");
  EXPECT_EQ(BlinkHtmlToRichText("x<BLINK>b</BLINK>y", false), "x<span style=\"color:transparent\">b</span>y");
  // The font table group gives no text, \'e8 is the character with code E8, and \par becomes a
  // line break. The single space after a control word only ends that word, so "\b0 :" yields ":"
  // without a space before it.
  EXPECT_EQ(RtfToRichText("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\b Fix\\b0 : caf\\'e8\\par next}"),
            "<b>Fix</b>: caf\u00e8<br>next");
  // 8364 is 0x20AC, the euro sign. The question mark after it is the substitute for readers
  // without Unicode and is dropped, and a group that starts with \* is skipped as a whole.
  EXPECT_EQ(RtfToRichText("{\\rtf1 \\u8364?{\\*\\generator x;} ok}"), "\u20ac ok");
  // Broken input gives what could be read.
  EXPECT_EQ(RtfToRichText("{\\rtf1 unclosed \\'"), "unclosed ");
}

}  // namespace
