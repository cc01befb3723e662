// The board discovery window against two emulated boards (serial numbers 300 and 301) over UDP: limited broadcasts
// from a socket bound to 127.0.0.1 reach the emulator on 0.0.0.0:1460. Registered to run in a private network
// namespace of its own (scripts/in-netns.sh); outside one the tests skip instead of broadcasting.
#include "ConnectedMachine.h"
#include "vxConfiguratorView.h"
#include "vxTimeUtils.h"

#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QNetworkInterface>
#include <QPushButton>
#include <QTimer>
#include <QUdpSocket>

#include <memory>

namespace {

// Every interface is a loopback one: a namespace made for the test (the machine's own has others).
bool InPrivateNetworkNamespace() {
  // std::all_of is true for an empty list, so a namespace without any interface passes as well.
  // One Ethernet or wireless adapter is enough to make the result false and the tests skip.
  const auto interfaces = QNetworkInterface::allInterfaces();
  return std::all_of(interfaces.begin(), interfaces.end(),
                     [](const QNetworkInterface& i) { return i.flags().testFlag(QNetworkInterface::IsLoopBack); });
}

// Runs the discovery window against the emulator on two time lines. Datagrams and Qt timers run in
// real time, while the program clock is a manual one that moves when a test advances it. A typical
// test opens the window, searches, waits for the boards with Answers, closes the answer window
// with EndWindow and then reads the list.
class BoardDiscovery : public mmtest::ConnectedMachine {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp at this point, so neither the base set-up nor the manual clock
    // exists in a skipped test; TearDown has to allow for that.
    if (!InPrivateNetworkNamespace())
      GTEST_SKIP() << "not in a private network namespace (run through scripts/in-netns.sh): no broadcast is sent";
    mmtest::ConnectedMachine::SetUp();
    // The openers close the board link before the window opens.
    ASSERT_TRUE(M().ConnectionManager()->Disconnect());
    // The manual clock is installed after the connection has been made and closed, so that part of
    // the set-up does not depend on a clock that stands still.
    Scope = std::make_unique<TScopedClock>(Time);
  }
  void TearDown() override {
    // The window goes first, because its timer looks at the program clock and it was built on the
    // machine that the base class tears down.
    View.reset();
    Scope.reset();
    if (!IsSkipped()) mmtest::ConnectedMachine::TearDown();
  }
  QStringList EmulatorArgs() override { return {"--udp-port=1460", "--udp-boards=2"}; }
  // Among these options, /cfbdi makes the Force button visible. The operator fixture below
  // replaces the list with an empty one.
  QStringList CommandLine() override { return {"/lbs", "/dt", "/cfbdi"}; }

  TConfiguratorView& Open() {
    View = std::make_unique<TConfiguratorView>(M());
    View->show();
    return *View;
  }
  // Looks a control up by object name in the window made by Open, so Open has to come first. The
  // result is null when the name or the type does not match.
  template <typename T>
  T* Find(const char* Name) {
    return View->findChild<T*>(QLatin1String(Name));
  }
  // setText does not emit editingFinished, so the signal is sent by hand to trigger the check that
  // leaving the edit would. A failed ASSERT leaves this helper but not the calling test.
  void Type(const char* Edit, const QString& Text) {
    auto* e = Find<QLineEdit>(Edit);
    ASSERT_NE(e, nullptr) << Edit;
    e->setText(Text);
    emit e->editingFinished();
  }
  QString Text(const char* Edit) { return Find<QLineEdit>(Edit)->text(); }
  QStringList Lines() {
    QStringList lines;
    auto* list = Find<QListWidget>("KyronList");
    for (int i = 0; i < list->count(); ++i) lines << list->item(i)->text();
    return lines;
  }
  // Waits up to 5 s of real time for at least Count boards. The list widget is no substitute,
  // since it stays empty until the answer window ends.
  bool Answers(size_t Count) {
    return PumpUntil([&]() { return View->Boards().size() >= Count; }, 5000);
  }
  // Moves the program clock; the window's timer looks at it on its next tick.
  void Advance(int64_t Ms) {
    Time.AdvanceMs(Ms);
    // The condition never holds, so this just runs the event loop for 150 ms to let the window's
    // timer tick after the clock has moved.
    PumpUntil([]() { return false; }, 3 * 50);
  }
  // Lets the answer window run out.
  void EndWindow() {
    // Moving the clock by the full window length is enough wherever the last answer was taken,
    // because an answer restarts the window at its own time at the latest now.
    Advance(TConfiguratorView::kAnswerWindowMs);
    ASSERT_FALSE(View->Searching());
  }
  // Matching on the end of the line including ":: " keeps 300 from matching a serial such as 1300.
  // If no line matches, the selection stays as it was and the check below catches it.
  void Select(int32_t Serial) {
    auto* list = Find<QListWidget>("KyronList");
    for (int i = 0; i < list->count(); ++i)
      if (list->item(i)->text().endsWith(QStringLiteral(":: %1").arg(Serial))) list->setCurrentRow(i);
    ASSERT_EQ(View->GetSelectedKyronInfo()->SerialNumber, Serial);
  }
  // The write requests the emulator received, in order.
  QJsonArray Writes(int64_t Since) { return Records("udp_write", Since); }

  // Members are destroyed in reverse order, so the clock outlives the scope that installs it, and
  // both outlive the window.
  TManualClock Time{1000000};
  std::unique_ptr<TScopedClock> Scope;
  std::unique_ptr<TConfiguratorView> View;
};

TEST_F(BoardDiscovery, BothBoardsListedAfterTheWindowAndATargetedSearchFindsOne) {
  TConfiguratorView& v = Open();
  Find<QPushButton>("Search")->click();
  EXPECT_EQ(v.BindingIP(), "127.0.0.1") << "bound to the adapter listed (the namespace's loopback)";
  ASSERT_TRUE(Answers(2));
  EXPECT_TRUE(v.Searching());
  EXPECT_TRUE(Lines().isEmpty()) << "the list waits for the end of the window";
  // The clock has not moved since the search, so both answers carry its time. One millisecond
  // before the end the search still runs, and the next one ends it.
  Advance(TConfiguratorView::kAnswerWindowMs - 1);
  EXPECT_TRUE(v.Searching());
  Advance(1);
  ASSERT_FALSE(v.Searching());
  // The hexadecimal part ends in the serial number: 300 is 0x12C and 301 is 0x12D. The labels
  // checked next show the first board although no line was selected by the test.
  EXPECT_EQ(Lines(), (QStringList{"E2400000012C :: 300", "E2400000012D :: 301"}));
  EXPECT_EQ(v.findChild<QLabel*>("MACValue")->text(), "E2 40 00 00 01 2C");
  EXPECT_EQ(v.findChild<QLabel*>("FirmwareValue")->text(), "KYRONOS-5.2.7");
  const QString log = Log();
  EXPECT_TRUE(log.contains("Begin NC Boards, in the selected NET, discovering:"));
  EXPECT_TRUE(log.contains("     Serial Number    : 301"));
  EXPECT_TRUE(log.contains("End NC Boards, in the selected NET, discovering"));

  Type("DirectSerialNumberSearch", "301");
  EXPECT_EQ(v.SerialNumber(), 301);
  Find<QPushButton>("Search")->click();
  EXPECT_EQ(Text("DirectSerialNumberSearch"), QString()) << "the targeted search is sent once";
  ASSERT_TRUE(Answers(1));
  EndWindow();
  EXPECT_EQ(Lines(), QStringList{"E2400000012D :: 301"});
}

TEST_F(BoardDiscovery, WriteTakesTheCheckedEditsAndTheNextSearchShowsThem) {
  TConfiguratorView& v = Open();
  v.SearchClick();
  ASSERT_TRUE(Answers(2));
  EndWindow();
  Select(300);
  // Refused entries put the stored value back.
  const struct {
    const char* Edit;
    const char* Typed;
    const char* Shown;
  } edits[] = {{"IPAddressEdit", "192.168.0.20", "192.168.0.20"},
               {"IPAddressEdit", "127.0.0.1", "192.168.0.20"},
               {"IPAddressEdit", "10.0.0.0", "192.168.0.20"},
               {"IPAddressEdit", "300.1.1.1", "192.168.0.20"},
               {"Socket1Edit", "70000", "5001"},
               {"Socket2Edit", "5003", "5003"}};
  for (const auto& e : edits) {
    Type(e.Edit, QLatin1String(e.Typed));
    EXPECT_EQ(Text(e.Edit), e.Shown) << e.Edit << " " << e.Typed;
  }
  // The expected bytes are taken before the click, because Write is followed by a new round of
  // answers that renews the board data.
  const QByteArray request = KyronWriteRequest(*v.GetSelectedKyronInfo());
  const int64_t since = LastSeq();
  Find<QPushButton>("Write")->click();
  ASSERT_TRUE(Answers(2));
  EndWindow();
  // The emulator took the 49 bytes as sent.
  QString received;
  // The comparison is made on upper-case hexadecimal text, the form in which the emulator records
  // the bytes.
  for (const QJsonValue& r : Records("udp_in", since))
    if (r.toObject().value("request").toString() == "write") received = r.toObject().value("bytes").toString();
  EXPECT_EQ(received, QString::fromLatin1(request.toHex().toUpper()));
  const QJsonArray writes = Writes(since);
  ASSERT_EQ(writes.size(), 1);
  EXPECT_EQ(writes[0].toObject().value("ip").toString(), "192.168.0.20");
  // The board selected before the write is selected again, with what it answers now.
  EXPECT_EQ(v.GetSelectedKyronInfo()->SerialNumber, 300);
  EXPECT_EQ(Text("IPAddressEdit"), "192.168.0.20");
  EXPECT_EQ(Text("Socket2Edit"), "5003");
}

TEST_F(BoardDiscovery, ForceBeforeAnySearchBindsAndWritesTheDefaultAddress) {
  TConfiguratorView& v = Open();
  EXPECT_TRUE(Find<QPushButton>("ForceButton")->isVisibleTo(&v));
  EXPECT_EQ(v.BindingIP(), QString());
  const int64_t since = LastSeq();
  // The click below blocks in a modal dialog, so the answer has to be queued first. The timer then
  // fires inside the dialog's own event loop, enters the serial number and accepts.
  QTimer::singleShot(0, [&]() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<QInputDialog*>(w); box && box->isVisible()) {
        box->setTextValue("301");
        box->accept();
      }
  });
  Find<QPushButton>("ForceButton")->click();
  EXPECT_EQ(v.BindingIP(), "127.0.0.1");
  ASSERT_TRUE(Answers(2));
  EndWindow();
  // Exactly one write is recorded, for board 301, although two boards listen. The address and
  // gateway are the defaults, since no search has supplied any values yet.
  const QJsonArray writes = Writes(since);
  ASSERT_EQ(writes.size(), 1);
  EXPECT_EQ(writes[0].toObject().value("serial").toInt(), 301);
  EXPECT_EQ(writes[0].toObject().value("ip").toString(), "192.168.0.253");
  EXPECT_EQ(writes[0].toObject().value("gateway").toString(), "0.0.0.0");
  Select(301);
  EXPECT_EQ(Text("IPAddressEdit"), "192.168.0.253");
}

TEST_F(BoardDiscovery, AnAnswerLateInTheWindowExtendsIt) {
  // The second board answers some time after the first; the program clock is moved 4 s in between.
  ASSERT_TRUE(Fault({{"name", "udp_spread"}, {"ms", 300}}));
  TConfiguratorView& v = Open();
  v.SearchClick();
  ASSERT_TRUE(Answers(1));
  // The clock is moved directly, because Advance would also spend 150 ms of the 300 ms that
  // separate the two answers.
  Time.AdvanceMs(4000);
  ASSERT_TRUE(Answers(2));
  // With the search at time t, the second answer arrives at t + 4000, so the end has to be t +
  // 4000 plus the window length. At t + 8000 the search still runs, and at t + 9000 it is over.
  EXPECT_EQ(v.AnswerWindowEndMs(), Time.NowMs() + TConfiguratorView::kAnswerWindowMs);
  Advance(4000);
  EXPECT_TRUE(v.Searching()) << "8 s after the search, 4 s after the last answer";
  Advance(1000);
  EXPECT_FALSE(v.Searching());
  EXPECT_EQ(Lines().size(), 2);
}

TEST_F(BoardDiscovery, AnswersThatCannotBeTakenAreNotListed) {
  // Listed is the number of boards expected in the list: a wrong version or a truncated answer
  // leaves none, the junk case leaves both, and the last case leaves one.
  const struct {
    const char* Fault;
    QJsonObject Parameters;
    int Listed;
  } cases[] = {{"udp_version", {{"value", 2}}, 0},
               {"udp_truncate", {{"bytes", 63}}, 0},
               {"udp_junk", {{"hex", "454E4400FF"}}, 2},
               {"udp_end_inside", {}, 1}};
  // One window serves all the cases, so a refused answer must not spoil the search that follows
  // it.
  TConfiguratorView& v = Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Fault);
    QJsonObject request = c.Parameters;
    request.insert("name", c.Fault);
    ASSERT_TRUE(Fault(request));
    const int64_t since = LastSeq();
    v.SearchClick();
    // Answers cannot be used here, since refused answers never become boards. The test waits until
    // the emulator has sent two datagrams and then gives the window 200 ms to read them.
    ASSERT_TRUE(PumpUntil([&]() { return Records("udp_out", since).size() >= 2; }, 5000));
    PumpUntil([]() { return false; }, 200);
    EndWindow();
    EXPECT_EQ(Lines().size(), c.Listed);
    // The fault would otherwise stay active in the emulator and mix with the next case.
    ASSERT_TRUE(Control({{"cmd", "fault"}, {"op", "clear"}}).value("ok").toBool());
  }
  EXPECT_TRUE(Log().contains(" \u00B7 Internal Exception"));
}

TEST_F(BoardDiscovery, ATakenPortShowsTheErrorAndTheNextSearchBindsAgain) {
  auto blocker = std::make_unique<QUdpSocket>();
  // DontShareAddress keeps the port exclusive, so the window's own bind fails until the blocker is
  // destroyed. The failed search has to leave no binding address behind, and the later one binds
  // anew.
  ASSERT_TRUE(blocker->bind(QHostAddress("127.0.0.1"), kyroneth::kLocalPort, QAbstractSocket::DontShareAddress));
  TConfiguratorView& v = Open();
  v.SearchClick();
  EXPECT_FALSE(v.Searching());
  EXPECT_EQ(Env.Boxes.Errors.size(), 1u);
  EXPECT_EQ(v.BindingIP(), QString());
  blocker.reset();
  v.SearchClick();
  EXPECT_EQ(v.BindingIP(), "127.0.0.1");
  ASSERT_TRUE(Answers(2));
}

}  // namespace

namespace {

// Without the development-team options every Search click first shows the hint about the network adapter; Write
// never does, and gateway and sockets are shown but cannot be changed.
class BoardDiscoveryForTheOperator : public BoardDiscovery {
 protected:
  // The emulator arguments and the set-up are inherited, so the command line is the one difference
  // from the base fixture.
  QStringList CommandLine() override { return {}; }
};

TEST_F(BoardDiscoveryForTheOperator, SearchShowsTheHintAndOnlyAddressAndNetmaskAreEditable) {
  TConfiguratorView& v = Open();
  // Boxes recorded during set-up are dropped so that the counts below start from zero.
  Env.Boxes.Custom.clear();
  Env.Boxes.Answer = 1;  // Abort
  Find<QPushButton>("Search")->click();
  ASSERT_EQ(Env.Boxes.Custom.size(), 1u);
  EXPECT_EQ(Env.Boxes.Custom[0].Title, "Info About Search");
  EXPECT_FALSE(v.Searching());
  EXPECT_EQ(v.BindingIP(), QString()) << "an aborted search changes nothing";
  Env.Boxes.Answer = 0;  // Continue
  Find<QPushButton>("Search")->click();
  ASSERT_TRUE(Answers(2));
  EndWindow();
  // Two boxes now stand recorded, one for the aborted search and one for the continued one. The
  // same count after Write shows that writing added none.
  EXPECT_EQ(Env.Boxes.Custom.size(), 2u);
  EXPECT_TRUE(Find<QLineEdit>("IPAddressEdit")->isEnabled());
  EXPECT_TRUE(Find<QLineEdit>("NetmaskEdit")->isEnabled());
  EXPECT_FALSE(Find<QLineEdit>("GatewayEdit")->isEnabled());
  EXPECT_FALSE(Find<QLineEdit>("Socket1Edit")->isEnabled());
  EXPECT_FALSE(Find<QPushButton>("ForceButton")->isVisibleTo(&v)) << "Force needs /cfbdi";
  Find<QPushButton>("Write")->click();
  ASSERT_TRUE(Answers(2));
  EXPECT_EQ(Env.Boxes.Custom.size(), 2u) << "Write searches without the hint";
}

}  // namespace
