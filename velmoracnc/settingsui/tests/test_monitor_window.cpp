// The board monitor against the board emulator: LEDs and forcing of the grids, forced values, refused forcing writes,
// the symbols each page registers, descriptions saved by OK only, the jog-controller page and the Info page.
#include "ConnectedMachine.h"
#include "TestCommon.h"
#include "vxAccessLevel.h"
#include "vxAccessLevelManager.h"
#include "vxCNCManager.h"
#include "vxControllerMonitorView.h"
#include "vxGNUGetTextUtils.h"
#include "vxHTMLStaticText.h"
#include "vxMessagesManager.h"
#include "vxTargetKyronAccess.h"

#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QTableView>

#include <memory>

namespace {

// Drives the monitor window against the emulated board. Physical values go in through emulator
// commands, and the operator's edits through the grid models or the grid's own editor. TickUntil
// then refreshes the monitor data and ticks the window until the cells, LEDs or labels show the
// outcome. The emulator's records, cut off by a sequence number taken just before an action, tell
// which writes or refused reads followed it. Numbers passed to the helpers count from 1 like the
// board's indexes, while model rows count from 0. The window has to be destroyed before the
// machine it was given.
class MonitorWindow : public mmtest::ConnectedMachine {
 protected:
  void TearDown() override {
    View.reset();
    mmtest::ConnectedMachine::TearDown();
  }

  // Block B (jog controller, homing, spindle voltage, feature words) is refreshed by the program's host (the service
  // module or the main window): the test plays that part.
  TControllerMonitorView& Open(TControllerMonitorPage Page) {
    Monitor().SetEnabledBlockB(true);
    View = std::make_unique<TControllerMonitorView>(M(), M());
    View->SelectPage(Page);
    return *View;
  }
  TMonitorGridModel& Grid(TMonitorGridKind Kind) { return *View->GridModel(Kind); }
  // Ticks the window until the condition holds on fresh board data.
  bool TickUntil(const std::function<bool()>& Done) {
    // Block B is refreshed before the tick, so the window draws from new values, and the condition
    // is asked last. The tick is called directly, so no test has to wait for a timer.
    return PumpUntil([&]() {
      Monitor().UpdateBlockB();
      View->UpdateTimerTimer();
      return Done();
    });
  }
  // The LED value is a set of flags: 0 unlit, lit, forced or both together, and -1 for a row
  // without data. The state column of the input grid serves the output grid as well.
  int Led(TMonitorGridKind Kind, int Number) { return Grid(Kind).index(Number - 1, mic_State).data(mgr_Led).toInt(); }
  QString Cell(TMonitorGridKind Kind, int Number, int Column) {
    return Grid(Kind).index(Number - 1, Column).data(Qt::DisplayRole).toString();
  }
  // The operator's choice or text in a cell, as the grid's editor hands it over.
  bool Enter(TMonitorGridKind Kind, int Number, int Column, const QString& Text) {
    // False means that the model refused the entry or that the write failed.
    return Grid(Kind).setData(Grid(Kind).index(Number - 1, Column), Text, Qt::EditRole);
  }
  bool Input(const char* Kind, int N, double Value) {
    return Control({{"cmd", "input"}, {Kind, N}, {"value", Value}}).value("ok").toBool();
  }
  // Name must be the object name of a label in the window, as the result is used directly. Number
  // panels end in two blanks, which the expected texts have to include.
  QString Panel(const char* Name) { return View->findChild<QLabel*>(QLatin1String(Name))->text(); }
  // The forcing writes the board took since Since: (index, first value).
  std::vector<std::pair<int, double>> ForcingWrites(const char* Symbol, int64_t Since) {
    std::vector<std::pair<int, double>> out;
    for (const QJsonValue& r : Records("write", Since)) {
      const QJsonObject w = r.toObject();
      if (w.value("symbol").toString() != QLatin1String(Symbol)) continue;
      EXPECT_EQ(w.value("count").toInt(), 1) << "one element at a time";
      out.emplace_back(w.value("index").toInt(), w.value("values").toArray().at(0).toDouble());
    }
    return out;
  }
  int RefusedReads(const char* Symbol, int64_t Since) {
    int count = 0;
    for (const QJsonValue& r : Records("fault", Since))
      count += r.toObject().value("symbol").toString() == QLatin1String(Symbol);
    return count;
  }
  bool Registered(const char* Symbol) { return M().TargetKyronAccess()->GetSymbolInfo(Symbol) != nullptr; }

  std::unique_ptr<TControllerMonitorView> View;
};

TEST_F(MonitorWindow, InputLedsAndForcingRoundTripThroughTheBoard) {
  Open(cmpg_UserInputs);
  ASSERT_TRUE(View->CanForce());
  ASSERT_TRUE(Input("digital", 5, 1));
  ASSERT_TRUE(TickUntil([&]() { return Led(mgk_UserInputs, 5) == kMonitorLedLit; })) << "input 5 high lights its LED";
  EXPECT_EQ(Cell(mgk_UserInputs, 5, mic_Forced), "disabled");
  ASSERT_TRUE(Input("digital", 5, 0));
  ASSERT_TRUE(TickUntil([&]() { return Led(mgk_UserInputs, 5) == 0; }));

  // Taken before the edit, so that earlier writes stay out of the comparison: index 5, value 2 for
  // HIGH.
  int64_t since = LastSeq();
  EXPECT_TRUE(Enter(mgk_UserInputs, 5, mic_Forced, "HIGH"));
  EXPECT_EQ(ForcingWrites("I_O.DigitalInputsForcedState", since), (std::vector<std::pair<int, double>>{{5, 2}}));
  ASSERT_TRUE(TickUntil([&]() { return Led(mgk_UserInputs, 5) == (kMonitorLedLit | kMonitorLedForced); }))
      << "lit with a red border while the physical input is low";
  EXPECT_EQ(Cell(mgk_UserInputs, 5, mic_Forced), "HIGH");
  // "disabled" chosen in the grid's own list: one write
  since = LastSeq();
  QTableView* grid = View->Grid(mgk_UserInputs);
  View->show();  // shown, the window starts on its Info page
  View->SelectPage(cmpg_UserInputs);
  // Row 4 is input 5. The cell is made current and opened so that the grid creates its real list
  // editor, found below by its object name.
  grid->setCurrentIndex(Grid(mgk_UserInputs).index(4, mic_Forced));
  grid->edit(Grid(mgk_UserInputs).index(4, mic_Forced));
  auto* list = grid->findChild<QComboBox*>("ForcingEditor");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->currentText(), "HIGH") << "the list opens on the forcing shown";
  list->setCurrentIndex(0);
  // Changing the index in code does not emit activated, which Qt reserves for a user's choice, so
  // the signal is sent by hand.
  emit list->activated(0);
  // Lets work queued by the choice run before the writes are counted; a second commit of the same
  // choice would break the comparison with one entry.
  QCoreApplication::processEvents();
  EXPECT_EQ(ForcingWrites("I_O.DigitalInputsForcedState", since), (std::vector<std::pair<int, double>>{{5, 0}}));
  ASSERT_TRUE(TickUntil([&]() { return Led(mgk_UserInputs, 5) == 0; }));

  // an output the board drives high, forced LOW: unlit with a red border
  View->SelectPage(cmpg_UserOutputs);
  // Sets the board's own state, so the output is really high when it is forced. After forcing LOW
  // the lit flag must go while the forced flag stays.
  ASSERT_TRUE(Control({{"cmd", "set"}, {"symbol", "I_O.DigitalOutputsState"}, {"index", 12}, {"value", 1}})
                  .value("ok")
                  .toBool());
  ASSERT_TRUE(TickUntil([&]() { return Led(mgk_UserOutputs, 12) == kMonitorLedLit; }));
  EXPECT_TRUE(Enter(mgk_UserOutputs, 12, moc_Forced, "LOW"));
  ASSERT_TRUE(TickUntil([&]() { return Led(mgk_UserOutputs, 12) == kMonitorLedForced; }));
  EXPECT_EQ(Cell(mgk_UserOutputs, 12, moc_Forced), "LOW");
  EXPECT_TRUE(Enter(mgk_UserOutputs, 12, moc_Forced, "disabled"));
}

TEST_F(MonitorWindow, ForcedValuesAreWrittenInTenthsOfAPercentWithinTheRange) {
  Open(cmpg_AnalogInputs);
  // Cells are not editable until the grid has data, so a refusal seen earlier would prove nothing
  // about the range.
  ASSERT_TRUE(TickUntil([&]() { return Grid(mgk_AnalogInputs).HasData(); }));
  // Text is in percent and Value in tenths of a percent: 55.5 gives 555 and 100 gives 1000. Both
  // bounds are accepted; 100.05 lies just outside and must be refused, not rounded to 1000.
  const struct {
    const char* Text;
    bool Written;
    double Value;
  } cases[] = {{"55.5", true, 555},  {"0", true, 0},   {"100", true, 1000},
               {"100.05", false, 0}, {"-1", false, 0}, {"abc", false, 0}};
  for (const auto& c : cases) {
    const int64_t since = LastSeq();
    Enter(mgk_AnalogInputs, 3, mac_ForcedValue, c.Text);
    const auto writes = ForcingWrites("I_O.AnalogInputsForcedValue", since);
    if (c.Written)
      EXPECT_EQ(writes, (std::vector<std::pair<int, double>>{{3, c.Value}})) << c.Text;
    else
      EXPECT_TRUE(writes.empty()) << c.Text;
  }
  // forcing the input shows the forced value in the value column, with its red frame
  ASSERT_TRUE(Input("analog", 3, 537));
  // The forced value is written before forcing is switched on. The physical input is 537 tenths,
  // 53.70, and the forced value 555, 55.50, so the value column tells which of the two is shown.
  EXPECT_TRUE(Enter(mgk_AnalogInputs, 3, mac_ForcedValue, "55.5"));
  EXPECT_TRUE(Enter(mgk_AnalogInputs, 3, mac_Forced, "enabled"));
  // the board's arrays are read one per refresh cycle: the three may arrive apart
  ASSERT_TRUE(TickUntil([&]() {
    return Cell(mgk_AnalogInputs, 3, mac_Value) == "55.50" && Cell(mgk_AnalogInputs, 3, mac_Forced) == "enabled";
  }));
  EXPECT_TRUE(Grid(mgk_AnalogInputs).index(2, mac_Value).data(mgr_Frame).toBool());
  EXPECT_TRUE(Enter(mgk_AnalogInputs, 3, mac_Forced, "disabled"));
  ASSERT_TRUE(TickUntil([&]() { return Cell(mgk_AnalogInputs, 3, mac_Value) == "53.70"; }));
}

// A write the board refuses twice lands on the third attempt; refused three times it is reported, the board keeps
// its state and the row shows it.
TEST_F(MonitorWindow, ARefusedForcingWriteIsRetriedThenReported) {
  // Collects the error boxes, so a reported failure can be counted and its text read.
  mmtest::ScriptedBoxes boxes;
  Open(cmpg_UserInputs);
  ASSERT_TRUE(TickUntil([&]() { return Grid(mgk_UserInputs).HasData(); }));
  // Two refusals are used up inside the one entry below, whose third attempt writes 2.
  ASSERT_TRUE(Fault({{"name", "io_write_fail"}, {"n", 2}}));
  EXPECT_TRUE(Enter(mgk_UserInputs, 7, mic_Forced, "HIGH"));
  EXPECT_EQ(BoardValue("I_O.DigitalInputsForcedState", 7), 2) << "the third attempt lands";
  EXPECT_TRUE(boxes.Errors.empty());
  EXPECT_TRUE(Enter(mgk_UserInputs, 7, mic_Forced, "disabled"));
  ASSERT_TRUE(TickUntil([&]() { return Cell(mgk_UserInputs, 7, mic_Forced) == "disabled"; }));

  // Three refusals exhaust all attempts of one entry. Input 8 is used because it was not touched
  // above.
  ASSERT_TRUE(Fault({{"name", "io_write_fail"}, {"n", 3}}));
  EXPECT_FALSE(Enter(mgk_UserInputs, 8, mic_Forced, "HIGH"));
  EXPECT_EQ(BoardValue("I_O.DigitalInputsForcedState", 8), 0) << "the board is unchanged";
  ASSERT_EQ(boxes.Errors.size(), 1u) << "the failure is reported";
  EXPECT_TRUE(boxes.Errors[0].ExpandedText.contains("I_O.DigitalInputsForcedState[8, 1]"));
  EXPECT_EQ(Cell(mgk_UserInputs, 8, mic_Forced), "disabled") << "the row shows the board's state";
  EXPECT_EQ(Led(mgk_UserInputs, 8), 0);
}

TEST_F(MonitorWindow, OnlyTheShownPagesSymbolsAreRefreshedAndClosingEndsThemAll) {
  Open(cmpg_UserInputs);
  EXPECT_TRUE(Monitor().EnabledBlockD());
  EXPECT_TRUE(Registered("I_O.DigitalInputsState[1, 128]"));
  EXPECT_TRUE(Registered("I_O.DigitalInputsForcedState[1, 128]"));
  // the emulator sees the reads: each refused read of the input states is recorded
  ASSERT_TRUE(Fault({{"name", "fail_reads"}, {"symbol", "I_O.DigitalInputsState"}}));
  ASSERT_TRUE(TickUntil([&]() { return RefusedReads("I_O.DigitalInputsState", 0) > 0; }));
  View->SelectPage(cmpg_UserOutputs);
  // Checked without a tick: changing the page must itself drop the old registrations.
  EXPECT_FALSE(Registered("I_O.DigitalInputsState[1, 128]"));
  EXPECT_FALSE(Registered("I_O.DigitalInputsForcedState[1, 128]"));
  EXPECT_TRUE(Registered("I_O.DigitalOutputsState[1, 128]"));
  // the board is read: the output page gets its data, and the inputs are no longer read
  ASSERT_TRUE(TickUntil([&]() { return Grid(mgk_UserOutputs).HasData(); }));
  // Taken once the output page has its data, so refusals from before the page change do not count.
  const int64_t swapped = LastSeq();
  // Five more refresh cycles would show a leftover read. The unsigned difference stays right even
  // if the counter wraps.
  const uint32_t cycles = M().TargetKyronAccess()->ValuesUpdateCounter();
  ASSERT_TRUE(TickUntil([&]() { return M().TargetKyronAccess()->ValuesUpdateCounter() - cycles >= 5; }));
  EXPECT_EQ(RefusedReads("I_O.DigitalInputsState", swapped), 0);
  ASSERT_TRUE(Fault({{"name", "fail_reads"}, {"op", "clear"}}));
  View->SelectPage(cmpg_OverrideInputs);
  EXPECT_TRUE(Registered("I_O.MPGInputsValue[1, 16]"));
  EXPECT_TRUE(Registered("I_O.AnalogInputsValue[1, 16]"));
  ASSERT_TRUE(Input("mpg", 3, -120));
  ASSERT_TRUE(TickUntil([&]() { return Panel("MPGInput3") == "-120  "; }));
  View->SelectPage(cmpg_Info);
  View->UpdateTimerTimer();
  EXPECT_EQ(Panel("MPGInput3"), "***  ") << "leaving the page takes its no-data form";
  EXPECT_FALSE(View->findChild<QLabel*>("MPGInput3Label")->isEnabled());
  View->SelectPage(cmpg_AnalogInputs);
  View.reset();
  // The list for 0xFF is checked in full, not just the last page's symbols, so a registration left
  // over from an earlier page would show too.
  for (const std::string& s : ControllerMonitorSymbols(0xFF)) EXPECT_FALSE(Registered(s.c_str())) << s;
  EXPECT_FALSE(Monitor().EnabledBlockD());
}

// A board whose input table has 127 elements.
class ShortInputTable : public MonitorWindow {
 protected:
  void BeforeConnect() override {
    // Set before connecting, so the machine meets the short array from the start. The page asks
    // for elements 1 to 128, one more than this board has.
    ASSERT_TRUE(Fault({{"name", "io_short"}, {"array", "I_O.DigitalInputsState"}, {"length", 127}}));
  }
};

TEST_F(ShortInputTable, ShowsNoData) {
  Open(cmpg_UserInputs);
  // Data that must not arrive cannot be waited for, so fifty ticks with event processing give it
  // the chance.
  for (int i = 0; i < 50; ++i) {
    View->UpdateTimerTimer();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  EXPECT_FALSE(Grid(mgk_UserInputs).HasData());
  // -1 means no data and differs from 0, a known low input.
  EXPECT_EQ(Led(mgk_UserInputs, 1), -1);
  EXPECT_EQ(Cell(mgk_UserInputs, 1, mic_Forced), "");
  EXPECT_FALSE(Grid(mgk_UserInputs).flags(Grid(mgk_UserInputs).index(0, mic_Description)) & Qt::ItemIsEditable);
}

TEST_F(MonitorWindow, WithoutThePermissionForcingIsReadOnlyAndDescriptionsStayEditable) {
  M().ProgramSettings()->AccessLevelManager->GetInfoFromID(alft_ForceBoardMonitorIO)->Level = alvl_VEKStaff;
  Open(cmpg_AnalogInputs);
  EXPECT_FALSE(View->CanForce());
  ASSERT_TRUE(TickUntil([&]() { return Grid(mgk_AnalogInputs).HasData(); }));
  TMonitorGridModel& g = Grid(mgk_AnalogInputs);
  EXPECT_FALSE(g.flags(g.index(0, mac_Forced)) & Qt::ItemIsEditable);
  EXPECT_FALSE(g.flags(g.index(0, mac_ForcedValue)) & Qt::ItemIsEditable);
  EXPECT_TRUE(g.flags(g.index(0, mac_Description)) & Qt::ItemIsEditable);
  EXPECT_EQ(Cell(mgk_AnalogInputs, 1, mac_Forced), "disabled") << "the analog forcing state still shows";
  EXPECT_EQ(Cell(mgk_AnalogInputs, 1, mac_ForcedValue), "");
  const int64_t since = LastSeq();
  // setData is called past the cell flags, so the model has to refuse by itself, and nothing may
  // reach the board.
  EXPECT_FALSE(Enter(mgk_AnalogInputs, 1, mac_ForcedValue, "50"));
  EXPECT_TRUE(ForcingWrites("I_O.AnalogInputsForcedValue", since).empty());
}

TEST_F(MonitorWindow, DescriptionsReachTheFileThroughOkOnly) {
  const QString file = M().MachinePath() + kMessagesFileName;
  Open(cmpg_UserOutputs);
  ASSERT_TRUE(TickUntil([&]() { return Grid(mgk_UserOutputs).HasData(); }));
  EXPECT_TRUE(Enter(mgk_UserOutputs, 12, moc_Description, "Clamp valve"));
  EXPECT_EQ(M().MessagesManager()->GetValue(View->CurrentLanguage(), "UserOutput12"), "Clamp valve") << "live at once";
  // A file that does not exist counts as empty, so the comparison also works for a machine without
  // one.
  const QByteArray before = QFile::exists(file) ? ReadAll(file) : QByteArray();
  View->reject();  // the close box
  EXPECT_EQ(QFile::exists(file) ? ReadAll(file) : QByteArray(), before) << "the close box leaves the file";
  View.reset();

  Open(cmpg_UserOutputs);
  // The closed window left its text in the machine's messages, so it shows again although the file
  // did not get it.
  EXPECT_EQ(Cell(mgk_UserOutputs, 12, moc_Description), "Clamp valve");
  View->OkClick();
  EXPECT_EQ(View->result(), QDialog::Accepted);
  // A fresh manager proves that the text came from the file and not from memory.
  TMessagesManager reloaded;
  ASSERT_TRUE(reloaded.LoadFromFile(file));
  EXPECT_EQ(reloaded.GetValue(View->CurrentLanguage(), "UserOutput12"), "Clamp valve");
  View.reset();

  // Esc is OK too; an empty description removes the key
  Open(cmpg_UserOutputs);
  ASSERT_TRUE(TickUntil([&]() { return Grid(mgk_UserOutputs).HasData(); }));
  EXPECT_TRUE(Enter(mgk_UserOutputs, 12, moc_Description, "  "));
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(View.get(), &escape);
  EXPECT_EQ(View->result(), QDialog::Accepted);
  ASSERT_TRUE(reloaded.LoadFromFile(file));
  EXPECT_EQ(reloaded.GetValue(View->CurrentLanguage(), "UserOutput12"), "");
  // Searches the raw file, since an empty value alone would not show that the key is gone.
  EXPECT_FALSE(QString::fromUtf8(ReadAll(file)).contains("UserOutput12"));
}

TEST_F(MonitorWindow, JogControllerInputsLightTheirLedsAndTheCountShows) {
  SetSetting("JogControllerType", 1);
  Open(cmpg_JogControllerInputs);
  View->UpdateTimerTimer();
  EXPECT_EQ(View->findChild<QLabel*>("IJOL06LabelA")->text(), "HSC");
  EXPECT_EQ(View->findChild<QLabel*>("IJOL06LabelB")->text(), "Handwheel Sel.Axis C");
  ASSERT_TRUE(Input("jog_controller", 11, 1));  // HSC, bit 11
  ASSERT_TRUE(Control({{"cmd", "input"}, {"encoder", 4321}}).value("ok").toBool());
  ASSERT_TRUE(TickUntil([&]() { return View->LedIndex("IJOL06") == 1; }));
  EXPECT_EQ(View->LedIndex("IJOL01"), 0);
  ASSERT_TRUE(TickUntil([&]() { return Panel("WheelPosit") == "4321  "; }));
  // jog buttons: IJOL06 is Jog Z- on bit 6, which is low
  SetSetting("JogControllerType", 3);
  // Type 3 moves IJOL06 to another bit with a new caption. Bit 11 is still high from above, so an
  // unlit LED shows that it no longer follows that bit.
  View->UpdateTimerTimer();
  EXPECT_EQ(View->findChild<QLabel*>("IJOL06LabelA")->text(), "JZM");
  EXPECT_EQ(View->LedIndex("IJOL06"), 0);
  EXPECT_EQ(View->LedIndex("IJOL10"), 0);
}

TEST_F(MonitorWindow, InfoPageShowsTheBoardAndKeepsTheTagWhenDisconnected) {
  Open(cmpg_Info);
  ASSERT_TRUE(TickUntil([&]() { return Panel("OrderCode") == "6 / 4 / 1 / 2 / 3 / 7 / 0 / 0 / 1 / 2  "; }));
  auto* features = View->findChild<THTMLStaticText*>("FeaturesLabel");
  ASSERT_TRUE(TickUntil([&]() { return features->text().contains("CN21-CN22-CN24"); }));
  // Each of the six groups has one such break after its heading, and two more separate the three
  // group-B lines, 8 in all.
  EXPECT_EQ(features->text().count(QLatin1String("<BR><IND x=\"12\">")), 6 + 2) << "three group-B lines";
  for (const char* name : {"Laser Acquisition", "Internal THC", "Head-Head AB"})
    EXPECT_TRUE(features->text().contains(name));
  EXPECT_NE(Panel("SerialNumber"), "***  ");
  // Taken before disconnecting: the tag and the features must outlive the connection, while the
  // other text panels checked below fall back to asterisks.
  const QString tag = Panel("FirmwareVersionTag");
  const QString text = features->text();

  M().ConnectionManager()->Disconnect();
  ASSERT_TRUE(TickUntil([&]() { return Panel("OrderCode") == "***  "; }));
  for (const char* name :
       {"FirmwareVersion", "FirmwareInterfaceLevel", "CNCCoreVersion", "OrderCode", "CustomerID", "SerialNumber",
        "PartNumber", "CustomizationNumber", "HardwareVersion", "OperativeSystem", "OperativeSystemCRC", "PLDVersion"})
    EXPECT_EQ(Panel(name), "***  ") << name;
  EXPECT_EQ(Panel("FirmwareVersionTag"), tag);
  EXPECT_EQ(features->text(), text);
  EXPECT_EQ(Panel("SpindleVoltage"), "***  ");
  EXPECT_EQ(View->LedIndex("PRB"), 0);
}

}  // namespace
