// The EtherCAT monitor against the board emulator: the field bus's tables as rows, the texts of states and ports,
// the error page, the arrays read only as far as they reach, one locked read sequence, and a close during a read.
#include "ConnectedMachine.h"
#include "vxEtherCATDiagnosticView.h"

#include <QTableWidget>

#include <memory>

namespace {

class EtherCATView : public mmtest::ConnectedMachine {
 protected:
  void TearDown() override {
    View.reset();
    mmtest::ConnectedMachine::TearDown();
  }
  bool Scenario(const char* Name) { return Control({{"cmd", "ethercat"}, {"scenario", Name}}).value("ok").toBool(); }
  // Opens the window and waits until it has shown its data or its error.
  TEtherCATDiagnosticView& Open() {
    View = std::make_unique<TEtherCATDiagnosticView>(M());
    // Done is reached on the main thread with the data shown; an error is final once the timer has stopped.
    EXPECT_TRUE(PumpUntil([this]() {
      const TEtherCATDiagnosticPhase p = View->GetPhase();
      return p == ecdp_Done || (p == ecdp_Error && !View->PhaseTimerActive());
    }));
    return *View;
  }
  QString Cell(int Row, int Column) {
    const QTableWidgetItem* item = View->Grid()->item(Row, Column);
    return item ? item->text() : QString();
  }
  // The symbols of the board's read requests since Since, in order.
  QStringList ReadSymbols(int64_t Since) {
    QStringList out;
    for (const QJsonValue& r : Records("request", Since)) {
      const QJsonObject o = r.toObject();
      if (o.value("cmd").toString() == QLatin1String("R")) out << o.value("symbol").toString();
    }
    return out;
  }
  std::unique_ptr<TEtherCATDiagnosticView> View;
};

TEST_F(EtherCATView, OperationalSlavesAsRowsReadInOneLockedSequence) {
  ASSERT_TRUE(Scenario("operational"));
  const int64_t since = LastSeq();
  TEtherCATDiagnosticView& v = Open();
  ASSERT_EQ(v.GetPhase(), ecdp_Done);
  EXPECT_EQ(v.NetworkStateText(), "Operational (0x08)");
  ASSERT_TRUE(v.GridShown());
  ASSERT_EQ(v.Grid()->rowCount(), 3 + TEtherCATDiagnosticView::kHeaderRows);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Cell(i + 2, 0), QString::number(i + 1));
    EXPECT_EQ(Cell(i + 2, 1), QString::number(0x1001 + i));
    EXPECT_EQ(Cell(i + 2, 2), "0x0000");
    EXPECT_EQ(Cell(i + 2, 3), "Operational");
  }
  EXPECT_EQ(Cell(2, 4), "0x5A");
  EXPECT_EQ(Cell(2, 5), "Ports 0 and 1 connected");
  EXPECT_EQ(Cell(4, 5), "Only Port 0 connected");

  // The order of the reads, and no other request of the board thread in between. On the wire a symbol is its
  // address: the bare status name and its EC_FUN twin are one array, recorded under the latter.
  const QStringList reads = ReadSymbols(since);
  const qsizetype first = reads.indexOf("EC_MAIN.NetState");
  ASSERT_GE(first, 0) << reads.join(',').toStdString();
  const QStringList sequence = reads.mid(first, 10);
  EXPECT_EQ(sequence, (QStringList{"EC_MAIN.NetState", "EC_MAIN.LostFramesCnt", "EC_MAIN.ActiveSlavesNum",
                                   "EC_MAIN.ExpectedSlavesNum", "EC_FUN.aSlaveStatus", "EC_FUN.aSlaveVendorId",
                                   "EC_FUN.aSlaveProductCode", "EC_FUN.aSlaveSerialNumber", "EC_FUN.aSlavePortsStatus",
                                   "EC_FUN.aSlavePhyAdd"}));
  // Rows move with the scroll images, within the slave rows.
  v.ScrollUp();
  EXPECT_EQ(v.Grid()->currentRow(), 2);
  v.ScrollDown();
  v.ScrollDown();
  v.ScrollDown();
  EXPECT_EQ(v.Grid()->currentRow(), 4);
}

TEST_F(EtherCATView, StatesCountsAndBlankRows) {
  const struct {
    const char* Scenario;
    const char* NetState;
    int Rows;  // slave rows, -1: no grid
  } cases[] = {{"slave_error", "Operational (0x08)", 3},
               {"net_state_18", "Operational (0x18)", 3},
               {"more_active", "Operational (0x08)", 5},
               {"none_expected", "PreOp (0x02)", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Scenario);
    ASSERT_TRUE(Scenario(c.Scenario));
    const int64_t since = LastSeq();
    TEtherCATDiagnosticView& v = Open();
    ASSERT_EQ(v.GetPhase(), ecdp_Done);
    EXPECT_EQ(v.NetworkStateText(), c.NetState);
    EXPECT_EQ(v.Grid()->rowCount(), c.Rows + TEtherCATDiagnosticView::kHeaderRows);
    const QString scenario = QLatin1String(c.Scenario);
    if (scenario == "slave_error") {
      EXPECT_EQ(Cell(3, 2), "0x0012");
      EXPECT_EQ(Cell(3, 3), "Safe Operational");
    }
    if (scenario == "more_active") {
      // Five rows for the active slaves; the two the arrays do not hold stay blank.
      EXPECT_EQ(Cell(4, 0), "3");
      for (int row : {5, 6})
        for (int column = 0; column < 9; ++column) EXPECT_EQ(Cell(row, column), QString()) << row << column;
    }
    if (scenario == "none_expected") {
      // Nothing expected: no array is read, and the rows stay blank.
      for (const QString& s : ReadSymbols(since)) EXPECT_FALSE(s.contains("aSlave")) << s.toStdString();
      EXPECT_EQ(Cell(2, 0), QString());
    }
    View.reset();
  }
  Control({{"cmd", "ethercat"}, {"op", "clear"}});
  TEtherCATDiagnosticView& v = Open();
  EXPECT_EQ(v.GetPhase(), ecdp_Done);
  EXPECT_FALSE(v.GridShown());
  EXPECT_TRUE(v.InfoMessageText().contains("No Slaves in Network"));
  EXPECT_EQ(v.NetworkStateText(), "Unknown (0x00)");
}

TEST_F(EtherCATView, RefusedReadsAndNoBoardShowTheErrorAndStopTheTimer) {
  ASSERT_TRUE(Scenario("operational"));
  ASSERT_TRUE(Fault({{"name", "ethercat_read_fail"}, {"symbol", "EC_FUN.aSlaveVendorId"}}));
  TEtherCATDiagnosticView& v = Open();
  EXPECT_EQ(v.GetPhase(), ecdp_Error);
  EXPECT_FALSE(v.PhaseTimerActive());
  EXPECT_TRUE(v.InfoMessageText().contains("color=\"#FF0000\""));
  EXPECT_TRUE(v.InfoMessageText().contains("Error in EtherCAT Info Recovering !"));
  EXPECT_EQ(v.NetworkStateText(), "None") << "the header keeps its start values";
  EXPECT_EQ(v.Data().AcquiredSlaves, 0) << "the data is cleared";
  View.reset();

  ASSERT_TRUE(M().ConnectionManager()->Disconnect());
  TEtherCATDiagnosticView& off = Open();
  EXPECT_EQ(off.GetPhase(), ecdp_Error);
  EXPECT_FALSE(off.PhaseTimerActive());
}

TEST_F(EtherCATView, ClosingDuringALateReadWaitsForIt) {
  ASSERT_TRUE(Scenario("operational"));
  ASSERT_TRUE(Fault({{"name", "late"}, {"ms", 2500}, {"symbol", "EC_MAIN.LostFramesCnt"}, {"count", 1}}));
  View = std::make_unique<TEtherCATDiagnosticView>(M());
  ASSERT_TRUE(PumpUntil([this]() { return !ReadSymbols(0).filter("EC_MAIN.NetState").isEmpty(); }));
  // Still acquiring unless this process was held up for the whole delay (a loaded sanitizer run): no error either way.
  EXPECT_NE(View->GetPhase(), ecdp_Error);
  View.reset();  // waits for the worker's reads; the board link stays usable
  EXPECT_EQ(M().ConnectionState(), cncs_Connected);
  int32_t value = 0;
  EXPECT_TRUE(M().TargetKyronAccess()->ReadValue(value, "EC_MAIN.LostFramesCnt", 3));
}

// A board whose firmware has no field bus publishes no EC_ symbol: the window shows its error.
class EtherCATViewWithoutFieldBus : public EtherCATView {
 protected:
  void BeforeConnect() override { Fault({{"name", "table"}, {"variant", "no_ethercat"}}); }
};

TEST_F(EtherCATViewWithoutFieldBus, MissingSymbolsShowTheError) {
  TEtherCATDiagnosticView& v = Open();
  EXPECT_EQ(v.GetPhase(), ecdp_Error);
  EXPECT_FALSE(v.PhaseTimerActive());
}

// The status array is asked by its bare name: a table without that name fails even with the EC_FUN one there.
class EtherCATViewWithoutBareStatus : public EtherCATView {
 protected:
  void BeforeConnect() override {
    Fault({{"name", "table"}, {"variant", "missing"}, {"symbol", "aSlaveStatus"}});
    Control({{"cmd", "ethercat"}, {"scenario", "operational"}});
  }
};

TEST_F(EtherCATViewWithoutBareStatus, TheStatusIsAskedByItsBareName) {
  TEtherCATDiagnosticView& v = Open();
  EXPECT_EQ(v.GetPhase(), ecdp_Error);
}

}  // namespace
