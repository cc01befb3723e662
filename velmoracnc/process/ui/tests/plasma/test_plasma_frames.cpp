// The plasma overlay, torch signal plot and plasma controls over the CNC manager connected to the board emulator: the
// trims as the board receives them, the controls' rows for block C values the emulator shows, the plot's settings,
// scales, lanes, resets and window, and the overlay's lamps.
#include "ConnectedMachine.h"
#include "vxAggButtons.h"
#include "vxPlasmaControlsFrame.h"
#include "vxPlasmaInfoFrame.h"
#include "vxPlasmaPlotFrame.h"
#include "vxProgramSettings.h"

#include <QAction>
#include <QApplication>
#include <QAreaSeries>
#include <QChart>
#include <QLabel>
#include <QLineSeries>
#include <QValueAxis>

namespace {

using mmtest::MonitorIndex;
// Block numbers as MonitorBits takes them. In these tests block A is used for the state byte in
// word 36, and block C for the plasma values in words 4 to 9.
constexpr auto kBlockA = TKyronDataMonitor::TBlock(0);
constexpr auto kBlockC = TKyronDataMonitor::TBlock(2);

// Each test changes the emulated board first, then calls Sync, then a frame's UpdateObjects, and
// only then reads the widgets. Keep that order when adding a case: the frames are checked against
// what the monitor has received, not against what was just sent.
class PlasmaFrames : public mmtest::IdleConnectedMachine {
 protected:
  void WhenIdle() override {
    Context = PlasmaFramesContextOf(M(), M(), M());
    // The tests own the clock, so elapsed time in the plot is exact and does not depend on how
    // fast the machine runs. Time stands still until a test changes Clock.
    Context.TickCount = [this]() { return Clock; };
    // The plot's settings: 200 V at the top, a 4 V THC band, Z from -10 to 90 mm.
    for (const auto& [name, value] : {std::pair{"PTorchEnabled", 1},
                                      {"PTorchHeightControlMode", 2},
                                      {"PTorchVoltageAnalogInputNum", 1},
                                      {"PTorchMaxVoltage", 2000},
                                      {"PTorchHeightControlVoltageBandwidthA", 40},
                                      {"ZMinLimit", -10000},
                                      {"ZMaxLimit", 90000}})
      SetSetting(name, value);
  }
  // A reply without an "ok" field counts as a failure, because toBool of a missing value is false.
  bool Plasma(const QJsonObject& Model) { return Control({{"cmd", "plasma"}, {"model", Model}}).value("ok").toBool(); }
  bool Release() { return Control({{"cmd", "plasma"}, {"op", "release"}}).value("ok").toBool(); }
  // Block C word Word shows Value in the bits of Mask.
  bool BlockC(int Word, uint32_t Mask, uint32_t Value) { return MonitorBits(kBlockC, Word, Mask, Value); }

  TPlasmaFramesContext Context;
  // Milliseconds, moved forward by hand in the plot tests.
  uint32_t Clock = 1000;
};

// ---- trims ----

struct TrimCase {
  const char* Name;
  TPlasmaTrim Trim;
  bool Plus;
  int Word, Shift;  // where block C shows the offset
  int16_t Offset;
  // Signed 8 bits, so the step after 127 is -128; the last case checks that wrap.
  int8_t Counter;
  std::optional<int16_t> Written;  // none: nothing written
  // Read only when Written has a value; the 0 in the cases that write nothing is never compared.
  int8_t CounterWritten;
};

// Each case gives the board a counter and an offset, refreshes the frame, triggers the trim's
// action and compares the recorded writes. Voltage stops at 500 on the plus side and -500 on the
// minus side: 495 plus gives 500, while a trim already at its limit must leave the counter alone
// too.
TEST_F(PlasmaFrames, TrimsWriteTheClampedOffsetAndTheNextCounterOrNothing) {
  TPlasmaControlsFrame frame(Context, nullptr);
  const TrimCase cases[] = {
      {"voltage 495 plus", pltr_Voltage, true, 7, 0, 495, 3, 500, 4},
      {"voltage at 500 plus", pltr_Voltage, true, 7, 0, 500, 3, std::nullopt, 0},
      {"voltage at -500 minus", pltr_Voltage, false, 7, 0, -500, 3, std::nullopt, 0},
      {"delay -29800 minus", pltr_PiercingDelay, false, 7, 16, -29800, 0, -30000, 1},
      {"piercing height 19800 plus", pltr_PiercingHeight, true, 8, 0, 19800, -1, 20000, 0},
      {"working height 19800 plus, counter 127", pltr_WorkingHeight, true, 8, 16, 19800, 127, 20000, -128},
  };
  for (const TrimCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const char* symbol = kPlasmaTrims[c.Trim].Symbol;
    const QByteArray counter = QByteArray(symbol) + "ChangeEvent";
    ASSERT_TRUE(Control({{"cmd", "set"}, {"symbol", counter.constData()}, {"value", c.Counter}}).value("ok").toBool());
    // Two offsets share one word: voltage and delay in word 7, the two heights in word 8. The mask
    // touches only the half under test. The cast to uint16_t comes before the widening so that a
    // negative offset does not spill sign bits: -29800 becomes 0x8B98, and shifted by 16 it is
    // 0x8B980000.
    ASSERT_TRUE(BlockC(c.Word, 0xFFFFu << c.Shift, uint32_t(uint16_t(c.Offset)) << c.Shift));
    Sync();
    frame.UpdateObjects();
    // Taken after the setup and just before the trigger, so only records made by the action are
    // compared.
    const int64_t since = LastSeq();
    frame.TrimAction(c.Trim, c.Plus)->trigger();
    const std::vector<int64_t> offsets = Writes(symbol, since), counters = Writes(counter.constData(), since);
    if (!c.Written) {
      EXPECT_TRUE(offsets.empty() && counters.empty());
      continue;
    }
    EXPECT_EQ(offsets, std::vector<int64_t>{*c.Written});
    EXPECT_EQ(counters, std::vector<int64_t>{c.CounterWritten});
    // The offset comes first, then the counter the board takes it by.
    const QJsonArray writes = Records("write", since);
    // Exactly two records, one of each symbol by the checks above, so finding the offset at index
    // 0 puts the counter second. The assert also keeps at(0) within the array.
    ASSERT_EQ(writes.size(), 2);
    EXPECT_EQ(writes.at(0).toObject().value("symbol").toString(), QLatin1String(symbol));
  }
  // Drops the values the loop forced into block C, so the last part starts from what the board
  // itself reports.
  ASSERT_TRUE(ClearMonitorBits());
  // A counter that cannot be read: nothing is written.
  ASSERT_TRUE(
      Fault({{"name", "fail_reads"}, {"symbol", "INTFMON.THCVoltageProgrammedOffsetChangeEvent"}, {"count", 3}}));
  Sync();
  frame.UpdateObjects();
  const int64_t since = LastSeq();
  // The new counter is derived from the one on the board, so a failed read leaves nothing valid to
  // write. The offset must be held back as well, since the board takes it by the counter.
  frame.TrimAction(pltr_Voltage, true)->trigger();
  EXPECT_TRUE(Writes("INTFMON.THCVoltageProgrammedOffset", since).empty());
  EXPECT_TRUE(Writes("INTFMON.THCVoltageProgrammedOffsetChangeEvent", since).empty());
}

// ---- controls rows ----

TEST_F(PlasmaFrames, ControlsRowsShowTheBoardsValues) {
  TPlasmaControlsFrame frame(Context, nullptr);
  const auto value = [&](TPlasmaStateRow Row) { return frame.StateValue(Row)->text(); };
  // Taken from the palette rather than fixed, so the comparison holds under any desktop theme.
  const QColor normal = QApplication::palette().color(QPalette::WindowText);
  // The phase by state and THCPhaseOperation.
  struct PhaseCase {
    const char* State;
    int Phase;
    bool Thc;
    const char* Text;
  };
  // The same phase number reads differently by state: 12 is "Torch Activation" in run but
  // "Standby" in idle, and 60 is "Cutting" in run but "Standby" in pause.
  for (const PhaseCase& c : {PhaseCase{"run", 12, false, "Torch Activation"}, PhaseCase{"idle", 12, false, "Standby"},
                             PhaseCase{"run", 60, true, "Cutting"}, PhaseCase{"pause", 60, false, "Standby"},
                             PhaseCase{"run", 3, false, "Probing"}, PhaseCase{"run", 49, false, "Enabling THC"}}) {
    ASSERT_TRUE(BoardState(c.State));
    ASSERT_TRUE(Plasma({{"phase", c.Phase}, {"thc", c.Thc}, {"reason", 0}}));
    Sync();
    frame.UpdateObjects();
    EXPECT_EQ(value(plsr_Phase), QLatin1String(c.Text)) << c.State << ' ' << c.Phase;
  }
  // The THC state by reason: 0 follows the THC, the others in the offset colour.
  struct ReasonCase {
    int Reason;
    bool Thc;
    const char* Text;
    bool Blue;
  };
  for (const ReasonCase& c :
       {ReasonCase{0, true, "Active", false}, ReasonCase{0, false, "OFF", false},
        ReasonCase{1, false, "Manually OFF", true}, ReasonCase{2, false, "OFF for Voltage ACQ", true},
        ReasonCase{3, false, "OFF for G-Code", true}, ReasonCase{4, false, "OFF for Low Velocity", true},
        ReasonCase{7, false, "OFF for Unknown", true}}) {
    // The state and phase stay as the last phase case left them, so only the reason and the THC
    // flag vary here.
    ASSERT_TRUE(Plasma({{"reason", c.Reason}, {"thc", c.Thc}}));
    Sync();
    frame.UpdateObjects();
    EXPECT_EQ(value(plsr_THCState), QLatin1String(c.Text)) << c.Reason;
    EXPECT_EQ(TPlasmaControlsFrame::TextColor(frame.StateValue(plsr_THCState)),
              c.Blue ? TPlasmaControlsFrame::kOffsetColor : normal)
        << c.Reason;
  }
  // Reference 1234 shows 123; offset -25 shows 2 on the minus side, caption and value in blue.
  ASSERT_TRUE(Plasma({{"reference", 1234}, {"actual", 1187}, {"noise", 0}}));
  // uint16_t(-25) is 0xFFE7, which fits the low half that the mask selects. The high half, the
  // delay offset, is not forced, and the delay value is later expected in the normal colour.
  ASSERT_TRUE(BlockC(7, 0xFFFF, uint16_t(-25)));
  // Piercing height 2500 with offset -3000: 0, and 3.0 on the minus side.
  ASSERT_TRUE(BlockC(5, 0xFFFFFFFF, 2500));
  ASSERT_TRUE(BlockC(8, 0xFFFF, uint16_t(-3000)));
  // Words 4, 5, 6 and 9 are used whole, for the delay, piercing height, working height and
  // piercing counter. The first three are in thousandths: 1500 shows as 1.5 and 1234 as 1.234.
  ASSERT_TRUE(BlockC(4, 0xFFFFFFFF, 1500));
  ASSERT_TRUE(BlockC(6, 0xFFFFFFFF, 1234));
  ASSERT_TRUE(BlockC(9, 0xFFFFFFFF, 17));
  Sync();
  frame.UpdateObjects();
  EXPECT_EQ(frame.TrimValue(pltr_Voltage)->text(), "123");
  EXPECT_EQ(frame.TrimOffsetLabel(pltr_Voltage, false)->text(), "2");
  EXPECT_EQ(frame.TrimOffsetLabel(pltr_Voltage, true)->text(), "");
  EXPECT_EQ(TPlasmaControlsFrame::TextColor(frame.TrimCaption(pltr_Voltage)), TPlasmaControlsFrame::kOffsetColor);
  EXPECT_EQ(frame.TrimValue(pltr_PiercingHeight)->text(), "0.0");
  EXPECT_EQ(frame.TrimOffsetLabel(pltr_PiercingHeight, false)->text(), "3.0");
  EXPECT_EQ(TPlasmaControlsFrame::TextColor(frame.TrimValue(pltr_PiercingHeight)), TPlasmaControlsFrame::kOffsetColor);
  EXPECT_EQ(frame.TrimValue(pltr_PiercingDelay)->text(), "1.5");
  EXPECT_EQ(TPlasmaControlsFrame::TextColor(frame.TrimValue(pltr_PiercingDelay)), normal) << "no delay offset";
  EXPECT_EQ(frame.TrimValue(pltr_WorkingHeight)->text(), "1.234");
  EXPECT_EQ(value(plsr_PiercingCounter), "17");
  EXPECT_EQ(value(plsr_ActualVoltage), "118.7 V");
  EXPECT_EQ(value(plsr_Track), "0  of  0");
  EXPECT_TRUE(frame.TrimAction(pltr_Voltage, true)->isEnabled());
  // Inch labels: the unit in the height captions, 4 decimals before the zeros go.
  M().ProgramSettings()->UnitsMode = unmdINCH;
  // Changing the setting alone is not enough here; the frame takes the units when its
  // configuration is updated. 1.234 mm / 25.4 is 0.04858, shown as 0.0486.
  frame.UpdateConfiguration();
  EXPECT_EQ(frame.TrimCaption(pltr_PiercingHeight)->text(), "Piercing Height [in]");
  EXPECT_EQ(frame.TrimCaption(pltr_WorkingHeight)->text(), "Working Height [in]");
  EXPECT_EQ(frame.TrimValue(pltr_WorkingHeight)->text(), "0.0486");
  // A resize of the shown panel takes the configuration again.
  frame.show();
  M().ProgramSettings()->UnitsMode = unmdMM;
  // The size has to differ, since Qt sends no resize event for an unchanged size.
  frame.resize(frame.width() + 10, frame.height());
  EXPECT_EQ(frame.TrimCaption(pltr_PiercingHeight)->text(), "Piercing Height [mm]");
  // The simulator's state (the board's byte shown as smSimulator) and no board: the disconnected look.
  ASSERT_TRUE(MonitorBits(kBlockA, 36, 0xFF, 0xFF));
  Sync();
  // Makes sure the forced byte has arrived as the simulator's state; without it the checks below
  // could fail for an unrelated reason.
  ASSERT_EQ(Monitor().StateMachine(), smSimulator);
  frame.UpdateObjects();
  EXPECT_EQ(frame.TrimValue(pltr_Voltage)->text(), "***");
  EXPECT_EQ(value(plsr_ActualVoltage), "0.0 V");
  EXPECT_EQ(value(plsr_Phase), "OFF");
  EXPECT_EQ(value(plsr_VoltageMode), "None");
  EXPECT_FALSE(frame.TrimAction(pltr_Voltage, true)->isEnabled());
  EXPECT_EQ(TPlasmaControlsFrame::TextColor(frame.TrimValue(pltr_Voltage)),
            QApplication::palette().color(QPalette::Dark));
}

TEST_F(PlasmaFrames, AFailingConnectedRefreshGivesTheDisconnectedLookUntilItSucceeds) {
  bool fail = false;
  // A copy of the original function, taken before it is replaced. The wrapper must call this copy,
  // as calling through Context.Program would call itself without end.
  const auto program = Context.Program;
  // fail is captured by reference so the test can switch the failure on and off after the frame
  // exists. It is declared before the frame and therefore outlives it.
  Context.Program = [&fail, program]() -> ICompileStateLink* {
    if (fail) throw std::runtime_error("the start and resume points are not readable");
    return program();
  };
  TPlasmaControlsFrame frame(Context, nullptr);
  const auto look = [&frame]() {
    return frame.TrimValue(pltr_Voltage)->text() + '|' + frame.StateValue(plsr_Track)->text() + '|' +
           (frame.TrimAction(pltr_Voltage, true)->isEnabled() ? "on" : "off");
  };
  ASSERT_TRUE(Plasma({{"reference", 1234}}));
  Sync();
  frame.UpdateObjects();
  EXPECT_EQ(look(), "123|0  of  0|on");
  fail = true;
  // Two refreshes, because a failure that goes on must keep the disconnected look and not only
  // show it once.
  for (int tick = 0; tick < 2; ++tick) {
    EXPECT_NO_THROW(frame.UpdateObjects());
    EXPECT_EQ(look(), "***|***|off");
    EXPECT_EQ(TPlasmaControlsFrame::TextColor(frame.TrimCaption(pltr_Voltage)),
              QApplication::palette().color(QPalette::Dark));
  }
  fail = false;
  // One good refresh is enough to recover; no configuration update is needed.
  frame.UpdateObjects();
  EXPECT_EQ(look(), "123|0  of  0|on");
}

// ---- plot ----

TEST_F(PlasmaFrames, PlotScalesTheSignalsAndResetsItsStrip) {
  // Incomplete settings: the notice, and nothing recorded.
  SetSetting("PTorchHeightControlMode", 1);
  TPlasmaPlotFrame plot(Context, nullptr);
  plot.resize(800, 500);
  plot.show();
  EXPECT_FALSE(plot.CanShow());
  EXPECT_TRUE(plot.CantShowPanel()->isVisible());
  Tick();
  plot.UpdateObjects();
  EXPECT_EQ(plot.PreviousXTime(), 0u);
  EXPECT_EQ(plot.Channel(plch_Voltage)->count(), 0);
  SetSetting("PTorchHeightControlMode", 2);
  // The changed mode reaches the plot only through this call.
  plot.UpdateConfiguration();
  EXPECT_FALSE(plot.CantShowPanel()->isVisible());
  EXPECT_EQ(plot.VoltageAxis()->min(), 0);
  EXPECT_EQ(plot.VoltageAxis()->max(), 200);

  ASSERT_TRUE(
      Plasma({{"reference", 1200}, {"actual", 1190}, {"noise", 0}, {"torch", true}, {"thc", true}, {"reason", 3}}));
  ASSERT_TRUE(Control({{"cmd", "machine"}, {"joint", QJsonArray{0, 0, 40000, 0, 0, 0}}}).value("ok").toBool());
  Sync();
  plot.UpdateObjects();
  ASSERT_EQ(plot.PreviousXTime(), 1u) << "a new strip starts at 1 ms";
  // The reference 1200 is 120 V, and the 4 V band lies half on each side: 122 and 118.
  EXPECT_DOUBLE_EQ(plot.BandUpper(), 122);
  EXPECT_DOUBLE_EQ(plot.BandLower(), 118);
  EXPECT_TRUE(plot.Limit(0)->isVisible());
  // Needs a channel with at least one point, as the index would otherwise be -1.
  const auto last = [&](TPlasmaChannel C) { return plot.Channel(C)->at(plot.Channel(C)->count() - 1); };
  EXPECT_DOUBLE_EQ(last(plch_Voltage).y(), 119);
  // (40 - -10) / (90 - -10) is 0.5 of the Z range, and 0.5 of the 200 V axis is 100.
  EXPECT_DOUBLE_EQ(last(plch_ZPosition).y(), 100) << "Z 40 mm of -10..90 mm at the middle of 200 V";
  EXPECT_DOUBLE_EQ(last(plch_Torch).y(), 40) << "the torch lane's high line";
  EXPECT_DOUBLE_EQ(last(plch_THCActive).y(), 15) << "THC controlling Z, but off by G-code: low";
  EXPECT_DOUBLE_EQ(last(plch_ArcOk).y(), 25);
  Clock += 40;
  plot.UpdateObjects();
  EXPECT_EQ(plot.PreviousXTime(), 41u) << "real elapsed milliseconds";
  // The simulator's state clears the strip; back in idle a new strip starts at about 1 ms.
  ASSERT_TRUE(MonitorBits(kBlockA, 36, 0xFF, 0xFF));
  Sync();
  plot.UpdateObjects();
  EXPECT_EQ(plot.PreviousXTime(), 0u);
  EXPECT_FALSE(plot.Limit(0)->isVisible());
  ASSERT_TRUE(ClearMonitorBits());
  Sync();
  // Time that passes while no strip is recorded must not count: the next sample is again at 1 ms,
  // and the single voltage point shows that the old ones are gone.
  Clock += 5000;
  plot.UpdateObjects();
  EXPECT_EQ(plot.PreviousXTime(), 1u);
  EXPECT_EQ(plot.Channel(plch_Voltage)->count(), 1);
  // Resizing places the lane labels again over the next five samples.
  for (int i = 0; i < 8; ++i) plot.UpdateObjects();
  EXPECT_EQ(plot.AnnotationsNeedUpdateTimes(), 0);
  plot.resize(900, 520);
  // Delivers the events still queued after the resize before the next sample is taken.
  QCoreApplication::processEvents();
  plot.UpdateObjects();
  // The resize sets the counter to its full value and this one update has used up one step.
  EXPECT_EQ(plot.AnnotationsNeedUpdateTimes(), TPlasmaPlotFrame::kAnnotationsSettleTimes - 1);
  EXPECT_TRUE(plot.Annotation(0)->isVisible());
  // A hidden page records nothing and clears its strip.
  plot.hide();
  plot.UpdateObjects();
  EXPECT_EQ(plot.PreviousXTime(), 0u);
}

TEST_F(PlasmaFrames, PlotKeepsOnlyTheTwentySecondWindow) {
  ASSERT_TRUE(Plasma({{"reference", 1200}, {"actual", 1190}, {"torch", true}}));
  Sync();
  TPlasmaPlotFrame plot(Context, nullptr);
  plot.resize(800, 500);
  plot.show();
  // A minute of 1 ms ticks, then an hour later another 30 seconds.
  for (int i = 0; i < 60000; ++i, ++Clock) plot.UpdateObjects();
  // The jump is far longer than the window, so everything recorded before it has to go.
  Clock += 3600 * 1000;
  for (int i = 0; i < 30000; ++i, ++Clock) plot.UpdateObjects();
  const auto& samples = plot.Samples();
  ASSERT_FALSE(samples.empty());
  // The window includes both ends: samples 1 ms apart that span kWindowMs number kWindowMs + 1.
  EXPECT_LE(samples.size(), TPlasmaPlotFrame::kWindowMs + 1);
  EXPECT_LE(samples.back().X - samples.front().X, TPlasmaPlotFrame::kWindowMs);
  EXPECT_GE(samples.size(), TPlasmaPlotFrame::kWindowMs - 50) << "a sample per millisecond";
  for (QLineSeries* s : {plot.Channel(plch_Voltage), plot.Channel(plch_AntiCollision)}) {
    ASSERT_GT(s->count(), 0);
    // The drawn series have their own limit on points, separate from the number of samples kept.
    EXPECT_LE(s->count(), TPlasmaPlotFrame::kChartPoints);
    EXPECT_LE(s->at(s->count() - 1).x() - s->at(0).x(), TPlasmaPlotFrame::kWindowMs);
  }
  EXPECT_EQ(plot.TimeAxis()->max() - plot.TimeAxis()->min(), TPlasmaPlotFrame::kWindowMs);
}

// ---- overlay ----

TEST_F(PlasmaFrames, OverlayLampsFollowTheBoardAndRepaintOnlyOnAChange) {
  TPlasmaInfoFrame info(Context, nullptr);
  EXPECT_EQ(TPlasmaInfoFrame::LampOf(info.PlasmaTorch()), -100) << "no lamp before the first update";
  Sync();
  info.UpdateObjects();
  EXPECT_EQ(TPlasmaInfoFrame::LampOf(info.PlasmaTorch()), TPlasmaInfoFrame::ledOff);
  // The first update paints both lamps, torch and THC, even though both are off.
  EXPECT_EQ(info.LampPaints(), 2);
  info.UpdateObjects();
  EXPECT_EQ(info.LampPaints(), 2) << "nothing changed";
  ASSERT_TRUE(Plasma({{"torch", true}}));
  Sync();
  info.UpdateObjects();
  // The second call sees no change, so the count rises by one for the torch lamp only, from 2 to
  // 3.
  info.UpdateObjects();
  EXPECT_EQ(TPlasmaInfoFrame::LampOf(info.PlasmaTorch()), TPlasmaInfoFrame::ledOn);
  EXPECT_EQ(TPlasmaInfoFrame::LampOf(info.THCControl()), TPlasmaInfoFrame::ledOff);
  EXPECT_EQ(info.LampPaints(), 3);
  ASSERT_TRUE(Plasma({{"thc", true}}));
  Sync();
  info.UpdateObjects();
  EXPECT_EQ(TPlasmaInfoFrame::LampOf(info.THCControl()), TPlasmaInfoFrame::ledOn);
  // One more paint, for the THC lamp alone. The torch is not named in the last model sent, and its
  // lamp is not painted again.
  EXPECT_EQ(info.LampPaints(), 4);
}

}  // namespace
