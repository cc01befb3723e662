// The simulator oscilloscope over the simulator's store: the traces (and their envelopes of a long simulation), the
// cursor that follows the playback, the plotting modes, the cursor's value panel, the CSV export and the reload at the
// end of a fill made on another thread.
#include "SimulatorTestSupport.h"
#include "vxSimulatorCSVExport.h"
#include "vxSimulatorChartView.h"
#include "vxSimulatorPlotFrame.h"
#include "vxSimulatorPlotView.h"

#include <QCheckBox>
#include <QChart>
#include <QFile>
#include <QLabel>
#include <QLineSeries>
#include <QTest>
#include <QToolButton>
#include <QValueAxis>

#include <thread>

using namespace simtest;

namespace {

class SimulatorPlot : public SimulatorFixture {
 protected:
  void SetUp() override {
    SimulatorFixture::SetUp();
    if (HasFatalFailure()) return;
    Frame = std::make_unique<TSimulatorPlotFrame>(Context(), nullptr);
    Frame->resize(824, 490);
    Frame->show();
    QApplication::processEvents();
  }
  void TearDown() override { Frame.reset(); }

  // The plotted values of a channel at the samples of the visible range (drawn sample by sample there).
  std::vector<double> Trace(int Channel) {
    Frame->RebuildEnvelopes();
    std::vector<double> values;
    for (const QPointF& p : Frame->Channel(Channel)->points()) values.push_back(p.y());
    return values;
  }
  QString Value(const char* Name) { return qobject_cast<QLabel*>(Frame->Control(Name))->text(); }
  QToolButton* Button(const char* Name) { return qobject_cast<QToolButton*>(Frame->Control(Name)); }
  void ShowCursorAt(int64_t Index) {
    qobject_cast<QCheckBox*>(Frame->Control("DataCursorVisible"))->click();
    Frame->SetCursorTrackAt(Index);
  }

  std::unique_ptr<TSimulatorPlotFrame> Frame;
};

TEST_F(SimulatorPlot, ChannelsOfTheTableWithTheLineSquareWaveAndRapidsAtMinusOne) {
  // Lines change at samples 0, 10 and 25; samples 30.. are a rapid traverse.
  Fill(40, [](int64_t i) {
    TSampleSpec s;
    s.Line = i < 10 ? 5 : i < 25 ? 6 : 7;
    s.Feed = i >= 30 ? -1 : 1200;
    s.Velocity.X = double(i);
    return s;
  });
  Frame->UpdateData();
  ASSERT_TRUE(Frame->HasData());
  Frame->XAxis()->setRange(0, 39 * 4);
  const std::vector<double> line = Trace(kSimulatorLineChannel);
  ASSERT_EQ(line.size(), 40u);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(line[size_t(i)], i < 10 || i >= 25 ? 1 : 0) << i;
  const std::vector<double> feed = Trace(14);
  EXPECT_EQ(feed[29], 1200);
  EXPECT_EQ(feed[30], -1);
  EXPECT_EQ(Trace(1)[17], 17);
  EXPECT_EQ(Frame->Channel(1)->points()[17].x(), 17 * 4);

  // The table's names, titles, colours and widths; the line channel on its own hidden axis, 0 at 5 % and 1 at 10 %
  // of the plot height.
  for (int c = 0; c < kSimulatorChannelCount; ++c) {
    const TSimulatorChannelInfo& info = kSimulatorChannels[size_t(c)];
    QLineSeries* s = Frame->Channel(c);
    EXPECT_EQ(s->objectName(), info.Name);
    EXPECT_EQ(s->name(), info.Title);
    EXPECT_EQ(s->pen().color(), info.Colour);
    EXPECT_EQ(s->pen().width(), info.Width);
    EXPECT_EQ(s->isVisible(), info.Checked) << c;
  }
  QValueAxis* lineAxis = Frame->LineAxis();
  EXPECT_FALSE(lineAxis->isVisible());
  EXPECT_NEAR((0 - lineAxis->min()) / (lineAxis->max() - lineAxis->min()), 0.05, 1e-9);
  EXPECT_NEAR((1 - lineAxis->min()) / (lineAxis->max() - lineAxis->min()), 0.10, 1e-9);
  EXPECT_TRUE(Frame->Channel(kSimulatorLineChannel)->attachedAxes().contains(lineAxis));

  // A check box shows and hides its channel.
  QCheckBox* feedBox = Frame->ChannelCheckBox(14);
  feedBox->click();
  EXPECT_TRUE(Frame->Channel(14)->isVisible());
}

TEST_F(SimulatorPlot, AStoreThatFailsLeavesThePlotEmptyWithItsChannelBoxesDisabled) {
  // An empty simulation is data too: sixteen empty channels.
  Sim().Clear();
  Frame->UpdateData();
  EXPECT_TRUE(Frame->HasData());
  EXPECT_TRUE(Frame->Channel(0)->points().isEmpty());

  // A store that answers fewer samples than it counts fails the load.
  class ShortStore : public mmtest::FakeSimulator {
   public:
    int64_t SimulatorSampleCount() override { return 10; }
  } store;
  TSimulatorFramesContext c = Context();
  c.Simulator = &store;
  TSimulatorPlotFrame plot(c, nullptr);
  plot.UpdateData();
  ASSERT_TRUE(plot.HasData() == false);
  plot.ChannelCheckBox(14)->setChecked(true);
  plot.UpdateData();
  // The velocity boxes are cleared; the others keep their state.
  for (int c = 0; c < kSimulatorChannelCount; ++c) {
    EXPECT_FALSE(plot.ChannelCheckBox(c)->isEnabled());
    EXPECT_EQ(plot.ChannelCheckBox(c)->isChecked(), c == 14) << c;
    EXPECT_EQ(plot.Channel(c), nullptr);
  }
  EXPECT_FALSE(plot.Control("SlotsMarkersVisible")->isEnabled());
}

TEST_F(SimulatorPlot, EnvelopeOfALongSimulationKeepsEverySpikeAndFewPoints) {
  // 300,000 samples with one sample of a high TCP velocity and one of a negative acceleration.
  const int64_t count = 300000;
  Fill(count, [](int64_t i) {
    TSampleSpec s;
    s.Line = int32_t(1 + i / 1000);
    s.TCPVelocity = i == 123457 ? 9000 : 100;
    s.Acceleration.X = i == 250001 ? -5000000 : 0;
    return s;
  });
  Frame->UpdateData();
  Frame->SetDataScalingMode(dsm_ScaleX);
  const int columns = int(Frame->Chart()->plotArea().width());
  Frame->RebuildEnvelopes();
  const QList<QPointF> tcp = Frame->Channel(0)->points();
  EXPECT_LE(tcp.size(), 2 * columns);
  const auto [lo, hi] = std::minmax_element(tcp.begin(), tcp.end(), [](QPointF a, QPointF b) { return a.y() < b.y(); });
  EXPECT_EQ(lo->y(), 100);
  EXPECT_EQ(hi->y(), 9000);
  QList<QPointF> acc = Frame->Channel(8)->points();
  EXPECT_EQ(std::min_element(acc.begin(), acc.end(), [](QPointF a, QPointF b) { return a.y() < b.y(); })->y(), -5000);
  // Zoomed in around the spike: the samples themselves, read again from the store.
  Frame->XAxis()->setRange(123450 * 4, 123460 * 4);
  Frame->RebuildEnvelopes();
  const QList<QPointF> near = Frame->Channel(0)->points();
  ASSERT_EQ(near.size(), 13);  // the 11 samples and one more on either side
  EXPECT_EQ(near[8].x(), 123457 * 4);
  EXPECT_EQ(near[8].y(), 9000);
  EXPECT_EQ(near[7].y(), 100);
  // Autoscale Y fits the visible channels' data (the velocities, 0 to 9000).
  Frame->SetDataScalingMode(dsm_ScaleY);
  EXPECT_LE(Frame->YAxis()->min(), 0);
  EXPECT_GT(Frame->YAxis()->min(), -5000);
  EXPECT_GE(Frame->YAxis()->max(), 9000);
}

TEST_F(SimulatorPlot, CursorTrackingKeepsTheSpanAndCentresTheSample) {
  Frame->UpdateData();
  Frame->XAxis()->setRange(0, 2000);
  Frame->SetCursorTrackAt(1000);
  EXPECT_EQ(Frame->XAxis()->min(), 3000);
  EXPECT_EQ(Frame->XAxis()->max(), 5000);
  EXPECT_EQ(Frame->ChartView()->CursorFraction(), 0.5);
}

TEST_F(SimulatorPlot, PlottingModesLatchAndReleaseTheirButtons) {
  Button("InspectingZoomX")->click();
  EXPECT_EQ(Frame->DataPlottingMode(), dpm_ZoomX);
  EXPECT_TRUE(Button("InspectingZoomX")->isChecked());
  TSimulatorChartView::TAxesControl c = Frame->ChartView()->AxesControl();
  EXPECT_TRUE(c.Enabled && c.MouseX && !c.MouseY && c.WheelX && c.ZoomX && !c.ZoomY);
  Button("InspectingScrollY")->click();
  EXPECT_EQ(Frame->DataPlottingMode(), dpm_ScrollY);
  EXPECT_FALSE(Button("InspectingZoomX")->isChecked());
  // Scroll XY leaves the wheel as the previous mode set it.
  Button("InspectingScrollXY")->click();
  c = Frame->ChartView()->AxesControl();
  EXPECT_TRUE(c.MouseX && c.MouseY && !c.WheelX && c.WheelY && !c.ZoomX && !c.ZoomY);
  Button("InspectingZoomX")->click();
  Button("InspectingZoomX")->click();
  EXPECT_EQ(Frame->DataPlottingMode(), dpm_None);
  EXPECT_FALSE(Frame->ChartView()->AxesControl().Enabled);
  for (const char* name : {"InspectingScrollY", "InspectingScrollX", "InspectingScrollXY", "InspectingZoomY",
                           "InspectingZoomX", "InspectingZoomXY", "InspectingZoomBox"})
    EXPECT_FALSE(Button(name)->isChecked()) << name;

  // Zoom In quarters the Y span about its centre; the X axis stays.
  Frame->YAxis()->setRange(0, 400);
  Frame->XAxis()->setRange(0, 100);
  Button("InspectingZoomIn")->click();
  EXPECT_EQ(Frame->YAxis()->min(), 150);
  EXPECT_EQ(Frame->YAxis()->max(), 250);
  EXPECT_EQ(Frame->XAxis()->max(), 100);
  // Grids: one latched button of three, or none.
  Button("ToolsVerticalGrid")->click();
  EXPECT_EQ(Frame->GridViewingMode(), gvm_Vertical);
  EXPECT_TRUE(Frame->XAxis()->isGridLineVisible());
  EXPECT_FALSE(Frame->YAxis()->isGridLineVisible());
  Button("ToolsFullGrid")->click();
  EXPECT_EQ(Frame->GridViewingMode(), gvm_Both);
  EXPECT_FALSE(Button("ToolsVerticalGrid")->isChecked());
  Button("ToolsFullGrid")->click();
  EXPECT_EQ(Frame->GridViewingMode(), gvm_None);
  EXPECT_FALSE(Frame->XAxis()->isGridLineVisible() || Frame->YAxis()->isGridLineVisible());
  EXPECT_FALSE(Button("ImportFromCSV")->isEnabled());
}

TEST_F(SimulatorPlot, TheMouseScrollsAndZoomsTheAxesOfTheModeAndOtherwiseMovesTheCursor) {
  Frame->UpdateData();
  Frame->XAxis()->setRange(0, 1000);
  Frame->YAxis()->setRange(0, 100);
  TSimulatorChartView* view = Frame->ChartView();
  const QRectF area = Frame->Chart()->plotArea();
  // Scroll X: a drag of half the plot width to the left moves the time axis by half its span; Y stays.
  Frame->SetDataPlottingMode(dpm_ScrollX);
  view->DragBy(QPointF(-area.width() / 2, 30));
  EXPECT_NEAR(Frame->XAxis()->min(), 500, 1e-6);
  EXPECT_NEAR(Frame->XAxis()->max(), 1500, 1e-6);
  EXPECT_EQ(Frame->YAxis()->min(), 0);
  // Zoom Y: a wheel notch zooms the value axis about the value under the mouse; the time axis stays.
  Frame->SetDataPlottingMode(dpm_ZoomY);
  const QPointF middle = view->mapFromScene(Frame->Chart()->mapToScene(area.center()));
  view->WheelAt(middle, 1);
  EXPECT_NEAR(Frame->YAxis()->max() - Frame->YAxis()->min(), 80, 1e-6);
  EXPECT_NEAR((Frame->YAxis()->max() + Frame->YAxis()->min()) / 2, 50, 1);
  EXPECT_NEAR(Frame->XAxis()->min(), 500, 1e-6);
  // Zoom box: the axes take the values of the rectangle.
  Frame->SetDataPlottingMode(dpm_ZoomBox);
  QApplication::processEvents();  // the value axis's labels took another width: the plot area moved
  const QRectF zoomed = Frame->Chart()->plotArea();
  const QPointF topLeft = view->mapFromScene(Frame->Chart()->mapToScene(zoomed.topLeft()));
  const QPointF centre = view->mapFromScene(Frame->Chart()->mapToScene(zoomed.center()));
  view->ZoomToRect(QRectF(topLeft, centre));
  EXPECT_NEAR(Frame->XAxis()->min(), 500, 2);
  EXPECT_NEAR(Frame->XAxis()->max(), 1000, 2);
  // No mode: a press in the plot puts the data cursor there.
  Frame->SetDataPlottingMode(dpm_None);
  qobject_cast<QCheckBox*>(Frame->Control("DataCursorVisible"))->click();
  QApplication::processEvents();
  const QRectF now = Frame->Chart()->plotArea();
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->mapFromScene(Frame->Chart()->mapToScene(now.center())));
  EXPECT_NEAR(view->CursorFraction(), 0.5, 0.01);
  EXPECT_NE(Value("DataGCodeLineValue"), "None");
}

TEST_F(SimulatorPlot, CursorPanelReadsTheStoreWithTheUnitRules) {
  Fill(3, [](int64_t i) {
    TSampleSpec s;
    s.Line = int32_t(i);  // 0: the start file's code
    s.Position = {25400, -1000, 0, 25400, 0, 0};
    s.Velocity = {254, 0, 0, 254, 0, 0};
    s.Acceleration = {1234567, 0, 0, 0, 0, 0};
    s.TCPVelocity = 2540;
    s.Feed = 1200;
    return s;
  });
  Lines = QStringList{"G21", "G0 X1"};
  Frame->UpdateData();
  Frame->XAxis()->setRange(0, 8);
  ShowCursorAt(0);
  EXPECT_TRUE(Frame->DataPanel()->isVisible());
  EXPECT_EQ(Value("DataGCodeLineString"), "Code is on start.ngc");
  EXPECT_EQ(Value("DataJntPosXValue"), "25.400");
  EXPECT_EQ(Value("DataJntPosYValue"), "-1.000");
  EXPECT_EQ(Value("DataJntPosAValue"), "25.400");
  EXPECT_EQ(Value("DataJntVelXValue"), "254");
  EXPECT_EQ(Value("DataJntAccXValue"), " 1235");
  EXPECT_EQ(Value("DataTCPFeedActValue"), "2540");

  Units = unmdINCH;
  Frame->SetCursorTrackAt(1);
  EXPECT_EQ(Value("DataGCodeLineValue"), "1");
  EXPECT_EQ(Value("DataGCodeLineString"), "G21");
  EXPECT_EQ(Value("DataJntPosXValue"), "1.0000");
  EXPECT_EQ(Value("DataJntPosAValue"), "25.4000");
  EXPECT_EQ(Value("DataJntVelXValue"), "10.0");
  EXPECT_EQ(Value("DataJntVelAValue"), "254.0");
  EXPECT_EQ(Value("DataTCPFeedPrgValue"), "47.2");
  EXPECT_EQ(Value("DataTCPPosXValue"), "0.0000");
  // Line 2 is beyond the editor's line count - 1, the last line offered.
  Frame->SetCursorTrackAt(2);
  EXPECT_EQ(Value("DataGCodeLineString"), "None");
  Lines.reset();
  Frame->SetCursorTrackAt(1);
  EXPECT_EQ(Value("DataGCodeLineString"), "None");
  // Outside the data every value reads "None".
  Frame->SetCursorTrackAt(50);
  EXPECT_EQ(Value("DataJntPosXValue"), "None");
  EXPECT_EQ(Value("DataGCodeLineValue"), "None");
}

TEST_F(SimulatorPlot, ExportWritesEveryFieldOfEverySample) {
  TCNCSimulatorAxesInfo s;
  s.Line = 7;
  s.ToolId = 2;
  s.ToolOffsetZ = -50;
  s.OriginId = 54;
  s.JointPositionX = 12345;
  s.JointVelocityX = 600;
  s.JointsAccelerationX = 250000;
  s.TCPPositionZ = 1;
  s.TCPVelocity = 660;
  s.TCPAcceleration = -250000;
  s.ProgrammedFeed = -1;
  EXPECT_EQ(SimulatorCSVLine(s),
            "7,2,      0.0000,      0.0000,     -0.0500,54,     12.3450,      0.0000,      0.0000,      0.0000,"
            "      0.0000,      0.0000,      0.0000,      0.0000,      0.0000,      0.0000,      0.0000,      0.0000,"
            "600,0,0,0,0,0,    250.0000,      0.0000,      0.0000,      0.0000,      0.0000,      0.0000,      0.0000,"
            "      0.0000,      0.0010,660,   -250.0000,-1\r\n");

  // The whole file from the frame: one line per sample of the store.
  RunPath = Env.Dir.path() + "/run/";
  ASSERT_TRUE(QDir().mkpath(RunPath));
  ASSERT_TRUE(Frame->ExportToCSV());
  QFile file(RunPath + "board.csv");
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray content = file.readAll();
  EXPECT_EQ(content.count("\r\n"), Sim().PlotDataCount());
  EXPECT_TRUE(content.startsWith(SimulatorCSVLine(Sim().PlotData(0))));
  EXPECT_TRUE(content.endsWith(SimulatorCSVLine(Sim().PlotData(Sim().PlotDataCount() - 1))));
  EXPECT_TRUE(Env.Boxes.Errors.empty());
}

TEST_F(SimulatorPlot, AFailedExportIsShownAndLeavesNoFile) {
  // A run folder that cannot exist: its parent is a file.
  ASSERT_TRUE(WriteBytes(Env.Dir.path() + "/plain", "x"));
  RunPath = Env.Dir.path() + "/plain/run/";
  EXPECT_FALSE(Frame->ExportToCSV());
  ASSERT_EQ(Env.Boxes.Errors.size(), 1u);
  EXPECT_EQ(Env.Boxes.Errors[0].Title, "Export to CSV");
  EXPECT_FALSE(QFile::exists(RunPath + "board.csv"));
  EXPECT_EQ(QDir(Env.Dir.path()).entryList({"*.tmp", ".*.tmp"}, QDir::Files | QDir::Hidden).size(), 0);
}

TEST_F(SimulatorPlot, ViewReloadsWhenAFillEndsOnAnotherThreadAndForgetsItsHandlersWhenGone) {
  auto view = std::make_unique<TSimulatorPlotView>(Context(), nullptr);
  EXPECT_EQ(view->windowTitle(), "Simulator Oscilloscope");
  EXPECT_EQ(view->size(), QSize(824, 490));
  view->show();
  EXPECT_EQ(view->Frame()->Data().Count(), Sim().PlotDataCount());
  EXPECT_EQ(view->Frame()->XAxis()->max(), 4.0 * double(Sim().PlotDataCount() - 1));

  std::thread filler([this]() { Fill(77, [](int64_t) { return TSampleSpec{}; }); });
  filler.join();
  QApplication::processEvents();
  EXPECT_EQ(view->Frame()->Data().Count(), 77);

  view.reset();
  std::thread again([this]() { Fill(5, [](int64_t) { return TSampleSpec{}; }); });
  again.join();
  QApplication::processEvents();
  EXPECT_EQ(Sim().PlotDataCount(), 5);
}

}  // namespace
