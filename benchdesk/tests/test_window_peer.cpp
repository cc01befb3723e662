// The window against a scripted server, for what the real one does not do on demand: a "cnc.info" that fails, jog
// stops that are refused before one is accepted, a server that goes away, and a compile message with mark-up in it.
#include "ScriptedPeer.h"
#include "TestCommon.h"
#include "WindowTestSupport.h"
#include "vxDesktopView.h"

#include <QAction>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

// Every command enabled, every axis.
const QByteArray AllEnabled =
    R"({"res":{"cnc.continue":true,"cnc.homing":63,"cnc.jog.command":63,"cnc.mdi.command":true,)"
    R"("cnc.parameters":true,"cnc.pause":true,"cnc.resume":true,"cnc.start":true,"cnc.start.from.line":true,)"
    R"("cnc.stop":true,"program.analysis":true,"program.analysis.abort":true,"program.gcode.add.text":true,)"
    R"("program.gcode.clear":true,"program.gcode.set.text":true,"program.load":true,"program.new":true,)"
    R"("program.save":true,"set.program.position":63}})";

// Fixture that connects a real TDesktopView to a scripted server over the remote API. The window's
// own timer is stopped, so refresh queries go out just where a test causes them and request lists
// can be compared exactly.
class WindowPeer : public ::testing::Test {
 protected:
  // Leaves the window connected but not yet refreshed: connecting reads no enabled commands. A
  // test that needs an enabled button therefore calls UpdateTimerTimer() first.
  void SetUp() override {
    // The first match wins, so the order matters. The refused jog stop has to be tested before the
    // general "cmd" rule, which would accept it.
    Peer = std::make_unique<TScriptedPeer>([this](const QByteArray& line) {
      if (line.contains("enabled.commands")) return PeerReply(AllEnabled);
      if (line.contains("compile.info") && !CompileInfo.isEmpty()) return PeerReply(CompileInfo);
      if (line == R"({"cmd":"cnc.jog.command","command":0})" && RefusedStops > 0) {
        --RefusedStops;
        return PeerReply(R"({"res":false})");
      }
      if (line.startsWith(R"({"cmd")") || line.startsWith(R"({"set")")) return PeerReply(R"({"res":true})");
      return PeerReply(R"({"res":false})");  // every query fails, "cnc.info" among them
    });
    View = std::make_unique<TDesktopView>();
    // The constructor has started the 1 ms timer. Left running, it would mix queries into the
    // recorded requests as soon as events are pumped.
    View->UpdateTimer().stop();
    auto* port = View->findChild<QLineEdit*>(QStringLiteral("APIServerPortEdit"));
    port->setText(QString::number(Peer->Port()));
    // setText() does not emit editingFinished, and only the handler of that signal takes the port
    // into the window's field that connecting reads.
    emit port->editingFinished();
    View->findChild<QAction*>(QStringLiteral("ServerConnectDisconnectAction"))->trigger();
    ASSERT_EQ(View->ConnectionState(), apcs_Connected);
  }
  // Counts exact matches of a whole request. The peer records the closing '\r', so it is added
  // here, while the handler in SetUp compares lines without it.
  int Count(const QByteArray& Request) const { return static_cast<int>(Peer->Requests().count(Request + '\r')); }

  // Number of jog stops still to be refused. The handler counts it down by one per refused stop
  // and accepts stops again at 0.
  std::atomic<int> RefusedStops{0};
  QByteArray CompileInfo;  // the "compile.info" reply, when set
  // Declared before View and so destroyed after it: the window can still send a last jog stop to a
  // living server in its destructor.
  std::unique_ptr<TScriptedPeer> Peer;
  std::unique_ptr<TDesktopView> View;
};

}  // namespace

TEST_F(WindowPeer, AFailedCNCInfoMovesNoSliderAndSendsNoOverride) {
  auto* feed = View->findChild<QSlider*>(QStringLiteral("OverrideFeed"));
  // This move is sent and accepted as the one "feed" override of 37. The refreshes that follow
  // must add no second one.
  feed->setValue(37);  // the user's value before the failed refreshes
  ShowPage(*View, QStringLiteral("Overrides"));
  for (int i = 0; i < 3; ++i) View->UpdateTimerTimer();
  EXPECT_EQ(feed->value(), 37);
  EXPECT_EQ(feed->maximum(), 100);
  // The label still reads 100 with the slider at 37, so it does not follow the slider's position.
  EXPECT_EQ(View->findChild<QLabel*>(QStringLiteral("OverrideFeedValue"))->text(), QStringLiteral("100"));
  QList<QByteArray> overrides;
  for (const QByteArray& r : Peer->Requests())
    if (r.contains("override")) overrides << r;
  EXPECT_EQ(overrides, QList<QByteArray>{QByteArray(R"({"set":"override", "name":"feed", "value":37})") + '\r'});
  // A lower bound, because changing the page can cause a refresh in addition to the three made
  // here.
  EXPECT_GE(Count(R"({"get":"cnc.info"})"), 3);
}

TEST_F(WindowPeer, AJogStopIsSentAgainUntilTheServerAcceptsIt) {
  View->UpdateTimerTimer();
  ShowPage(*View, QStringLiteral("JOG"));
  QPushButton* yPlus = Button(*View, QStringLiteral("Y +"));
  ASSERT_TRUE(yPlus && yPlus->isEnabled());
  emit yPlus->pressed();
  // The code is the button's place in the jog buttons plus one, so "Y +" stands at index 3. Code 0
  // is kept for the stop.
  EXPECT_EQ(Count(R"({"cmd":"cnc.jog.command","command":4})"), 1);
  // Set after the press, because the press sends a stop of its own that would use up one of the
  // refusals.
  RefusedStops = 2;
  emit yPlus->released();
  EXPECT_TRUE(View->JogStopPending());
  // The release itself sends the first refused stop. The later ones come from the retry timer,
  // which fires only while events are pumped.
  ASSERT_TRUE(PumpUntil([&] { return !View->JogStopPending(); }));
  // One stop before the jog, then two refused and the accepted one.
  EXPECT_EQ(Count(R"({"cmd":"cnc.jog.command","command":0})"), 4);
  EXPECT_EQ(RefusedStops, 0);

  // A jog that runs is stopped before the window disconnects.
  emit yPlus->pressed();
  // The button is still held here, so the stop has to come from the disconnect and not from a
  // release.
  View->findChild<QAction*>(QStringLiteral("ServerConnectDisconnectAction"))->trigger();
  EXPECT_EQ(View->ConnectionState(), apcs_Disconnected);
  const QList<QByteArray> requests = Peer->Requests();
  EXPECT_EQ(requests.last(), QByteArray(R"({"cmd":"cnc.jog.command","command":0})") + '\r');
}

TEST_F(WindowPeer, ADisabledJogButtonStopsItsJog) {
  View->UpdateTimerTimer();
  ShowPage(*View, QStringLiteral("JOG"));
  QPushButton* xMinus = Button(*View, QStringLiteral("X -"));
  ASSERT_TRUE(xMinus);
  emit xMinus->pressed();
  EXPECT_TRUE(View->JogStopPending());
  // Qt delivers the enabled change within this call, so the event filter has sent the stop and had
  // it accepted before the next line.
  xMinus->setEnabled(false);
  EXPECT_FALSE(View->JogStopPending());
  EXPECT_EQ(Peer->Requests().last(), QByteArray(R"({"cmd":"cnc.jog.command","command":0})") + '\r');
}

TEST_F(WindowPeer, AServerThatGoesAwayShowsAsErrorAtTheNextRefresh) {
  View->UpdateTimerTimer();
  Peer.reset();
  // Refreshes are repeated between pumped events, since the closed socket need not be noticed by
  // the first one.
  ASSERT_TRUE(PumpUntil([&] {
    View->UpdateTimerTimer();
    return View->ConnectionState() == apcs_Error;
  }));
  EXPECT_EQ(View->findChild<QLabel*>(QStringLiteral("APIServerConnectionStateLabel"))->text(),
            QStringLiteral("Connection with Server : ERROR"));
  EXPECT_EQ(View->findChild<QAction*>(QStringLiteral("ServerConnectDisconnectAction"))->text(),
            QStringLiteral("Connect"));
  EXPECT_FALSE(View->findChild<QAction*>(QStringLiteral("CNCStartAction"))->isEnabled());
}

TEST_F(WindowPeer, ASetButtonStopsTheJogOnPressAndReleaseAndSetsItsAxisOnce) {
  View->UpdateTimerTimer();
  ShowPage(*View, QStringLiteral("JOG"));
  auto* edit = View->findChild<QLineEdit*>(QStringLiteral("SetProgramPositionXEdit"));
  edit->setText(QStringLiteral("12.5"));
  // Stores 12.5 as the X position. The "Set X" action reads the stored number when it runs, not
  // the text of the edit.
  emit edit->editingFinished();
  QPushButton* setX = Button(*View, QStringLiteral("Set X"));
  ASSERT_TRUE(setX && setX->isEnabled());
  // Marks the end of the setup traffic, so that the comparison below covers the click alone.
  const qsizetype before = Peer->Requests().size();
  // A click: press, release, then the click itself.
  emit setX->pressed();
  emit setX->released();
  emit setX->clicked();
  const QList<QByteArray> sent = Peer->Requests().mid(before);
  const QList<QByteArray> expected = {QByteArray(R"({"cmd":"cnc.jog.command","command":0})") + '\r',
                                      QByteArray(R"({"cmd":"cnc.jog.command","command":0})") + '\r',
                                      QByteArray(R"({"set":"program.position", "data":{"x":12.5}})") + '\r'};
  EXPECT_EQ(sent, expected);
}

TEST_F(WindowPeer, TheCompileMessageIsShownAsTextWhateverMarkUpItCarries) {
  // The server's own emphasis and the G-code's text alike: the label reads none of it as mark-up.
  const QString message =
      R"([E0531] error in compiling process: <FONT color="#FF0000"><B>NO <img src="x.png"> HERE</B></FONT>)";
  // A JSON document holds an array or object, so the message is wrapped in an array to get it
  // quoted and escaped. mid(1) and chopped(1) then cut off the brackets: ["a"] becomes "a" with
  // its quotes.
  CompileInfo = R"({"res":{"code":0,"code.line":0,"file.line":0,"file.name":"","message":)" +
                QJsonDocument(QJsonArray{message}).toJson(QJsonDocument::Compact).mid(1).chopped(1) + R"(,"state":2}})";
  ShowPage(*View, QStringLiteral("CNC"));
  View->UpdateTimerTimer();
  auto* label = View->findChild<QLabel*>(QStringLiteral("CompilationMessageLabel"));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), " Message : " + message);
  EXPECT_EQ(label->textFormat(), Qt::PlainText);
}
