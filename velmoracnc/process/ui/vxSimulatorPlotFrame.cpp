/*
 * Shows a recorded simulation as an oscilloscope: one line series per channel over time, check
 * boxes and buttons beside the chart, and a panel with the values under a data cursor. UpdateData
 * brings data in: it creates the series, lets FData load the samples and fills the series through
 * RebuildEnvelopes. Later changes of the X range, plot area or size go through ScheduleRebuild,
 * which gathers them into one rebuild of the visible range. FHasData tells whether series and copy
 * are usable, and FInUpdate stops handlers while button and box states are set from code. Widgets
 * are found by object name through FControls.
 */
#include "vxSimulatorPlotFrame.h"

#include "vxDialogUtils.h"
#include "vxExceptionUtils.h"
#include "vxGNUGetTextUtils.h"
#include "vxProcessLog.h"
#include "vxSimulatorCSVExport.h"
#include "vxSimulatorChartView.h"

#include <QChart>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValueAxis>

#include <cmath>

namespace {

constexpr double kInch = 25.4;
// The data view's grid lines.
constexpr QColor kGridColor{0, 50, 80};
constexpr QColor kCursorColor{192, 192, 192};
constexpr QColor kAxisTextColor{200, 200, 200};
// The line channel's own axis: 0 at 5 % and 1 at 10 % of the plot height.
constexpr double kLineAxisSpan = 1.0 / ((kLineChannelHighPercent - kLineChannelLowPercent) / 100.0);
// With 5 % and 10 % the span is 1 / 0.05 = 20 and the minimum is -0.05 * 20 = -1, so the axis runs
// from -1 to 19: level 0 lies 1/20 and level 1 lies 2/20 of the way up.
constexpr double kLineAxisMin = -kLineChannelLowPercent / 100.0 * kLineAxisSpan;
// Zoom In: the Y axis zoomed by this factor twice.
constexpr double kZoomInFactor = 0.5;
// Share of the value range left free above and below the curves by the Y autoscale.
constexpr double kScaleMargin = 0.05;

// The scroll and zoom buttons with the plotting mode each selects.
struct TInspectingButton {
  // Object name of the button. It is also its key in FControls and ButtonCaptions, so a new row
  // needs a caption there too.
  const char* Name;
  const char* Hint;
  TDataPlottingMode Mode;
};
constexpr TInspectingButton kInspectingButtons[] = {
    {"InspectingScrollY", "Scroll Y", dpm_ScrollY},    {"InspectingScrollX", "Scroll X", dpm_ScrollX},
    {"InspectingScrollXY", "Scroll XY", dpm_ScrollXY}, {"InspectingZoomY", "Zoom Y", dpm_ZoomY},
    {"InspectingZoomX", "Zoom X", dpm_ZoomX},          {"InspectingZoomXY", "Zoom XY", dpm_ZoomXY},
    {"InspectingZoomBox", "Zoom Box", dpm_ZoomBox},
};

// The data view per plotting mode: which axes lose their tracking, and the mouse and wheel control.
struct TPlottingModeRow {
  // SetDataPlottingMode finds a row by its position and does not compare this field, so it only
  // documents which mode the row belongs to.
  TDataPlottingMode Mode;
  bool TrackingOffX, TrackingOffY;
  bool Enabled;
  bool MouseX, MouseY;
  bool WheelChanged, WheelX, WheelY;
  bool ZoomX, ZoomY;
  bool ZoomBox;
};
// The rows must stand in the numeric order of TDataPlottingMode, without gaps, because the mode is
// used as the index. A row out of place would silently give one mode the mouse and wheel control
// of another.
constexpr TPlottingModeRow kPlottingModes[] = {
    {dpm_None, false, false, false, false, false, false, false, false, false, false, false},
    {dpm_ScrollY, false, true, true, false, true, true, false, true, false, false, false},
    {dpm_ScrollX, true, false, true, true, false, true, true, false, false, false, false},
    {dpm_ScrollXY, true, true, true, true, true, false, false, false, false, false, false},
    {dpm_ZoomY, false, true, true, false, true, true, false, true, false, true, false},
    {dpm_ZoomX, true, false, true, true, false, true, true, false, true, false, false},
    {dpm_ZoomXY, true, true, true, true, true, true, true, true, true, true, false},
    {dpm_ZoomBox, true, true, true, true, true, true, true, true, true, true, true},
};

// Latching makes the button checkable. The grid buttons need it because ToolsClick reads the new
// grid mode from their checked state; the others trigger a single action.
struct TToolsButton {
  const char* Name;
  const char* Hint;
  bool Latching;
};
constexpr TToolsButton kToolsButtons[] = {
    {"ToolsAutoscaleY", "AutoScale Y", false},
    {"ToolsAutoScaleX", "AutoScale X", false},
    {"ToolsAutoScaleXY", "AutoScale XY", false},
    {"ToolsFullGrid", "Show/Hide Full Grid", true},
    {"ToolsVerticalGrid", "Show/Hide Vertical Grid", true},
    {"ToolsHorizontalGrid", "Show/Hide Horizontal Grid", true},
    {"ExportToCSV", "Export to CSV", false},
    {"ImportFromCSV", "Import from CSV", false},
};

// The grid buttons with the mode each selects when pressed.
struct TGridButton {
  const char* Name;
  TGridViewingMode Mode;
};
constexpr TGridButton kGridButtons[] = {
    {"ToolsFullGrid", gvm_Both}, {"ToolsVerticalGrid", gvm_Vertical}, {"ToolsHorizontalGrid", gvm_Horizontal}};

// Short captions of the buttons (the hints give the full text).
const std::map<QString, QString>& ButtonCaptions() {
  // Built on the first call and kept. makeButton reads it with at(), which throws
  // std::out_of_range for a name without an entry, so every button it creates must be listed here.
  static const std::map<QString, QString> captions = {
      {"InspectingScrollY", "\u2195"},  {"InspectingScrollX", "\u2194"},   {"InspectingScrollXY", "\u2725"},
      {"InspectingZoomY", "Z\u2195"},   {"InspectingZoomX", "Z\u2194"},    {"InspectingZoomXY", "Z\u2725"},
      {"InspectingZoomBox", "Z\u25AD"}, {"InspectingZoomIn", "Z+"},        {"ToolsAutoscaleY", "A\u2195"},
      {"ToolsAutoScaleX", "A\u2194"},   {"ToolsAutoScaleXY", "A\u2725"},   {"ToolsFullGrid", "\u25A6"},
      {"ToolsVerticalGrid", "\u2225"},  {"ToolsHorizontalGrid", "\u2550"}, {"ExportToCSV", "\u21E9"},
      {"ImportFromCSV", "\u21E7"},
  };
  return captions;
}

// The value labels of the data panel: the names of the axis rows of each column.
constexpr const char* kAxisLetters[] = {"X", "Y", "Z", "A", "B", "C"};

QString Formatted(const char* Format, double Value) { return QString::asprintf(Format, Value); }

}  // namespace

// The controls must exist before anything else runs, since RemoveChannels and the handlers use the
// chart and the named widgets. The frame starts without series; UpdateData creates them.
TSimulatorPlotFrame::TSimulatorPlotFrame(TSimulatorFramesContext Context, QWidget* Parent)
    : QWidget(Parent), FContext(std::move(Context)) {
  setObjectName(QStringLiteral("SimulatorPlotFrame"));
  CreateControls();
  RemoveChannels();
}

// This body runs before QWidget deletes the child widgets, so the chart still exists while the
// series are taken off it.
TSimulatorPlotFrame::~TSimulatorPlotFrame() { RemoveChannels(); }

QWidget* TSimulatorPlotFrame::Control(const QString& Name) const {
  // An unknown name gives nullptr rather than an error. SetValue copes with that, but the loops
  // that set button states use the result of Button unchecked, so the names in the button tables
  // must match widgets that CreateSidePanel has made.
  const auto it = FControls.find(Name);
  return it == FControls.end() ? nullptr : it->second;
}

QToolButton* TSimulatorPlotFrame::Button(const char* Name) const {
  return qobject_cast<QToolButton*>(Control(QLatin1String(Name)));
}

void TSimulatorPlotFrame::CreateControls() {
  auto* root = new QHBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  auto* left = new QVBoxLayout;
  left->setSpacing(0);

  FChart = new QChart;
  FChart->setBackgroundBrush(Qt::black);
  FChart->setPlotAreaBackgroundBrush(Qt::black);
  FChart->setPlotAreaBackgroundVisible(true);
  FChart->setBackgroundRoundness(0);
  FChart->setMargins(QMargins(4, 4, 4, 4));
  FChart->legend()->setVisible(false);
  FChart->legend()->setAlignment(Qt::AlignBottom);
  FChart->legend()->setLabelColor(kAxisTextColor);
  FChart->legend()->setMarkerShape(QLegend::MarkerShapeRectangle);
  FXAxis = new QValueAxis(FChart);
  FYAxis = new QValueAxis(FChart);
  FLineAxis = new QValueAxis(FChart);
  for (QValueAxis* axis : {FXAxis, FYAxis}) {
    axis->setLabelsColor(kAxisTextColor);
    axis->setLinePenColor(kAxisTextColor);
    axis->setGridLineVisible(false);
    axis->setMinorGridLineVisible(false);
    axis->setGridLinePen(QPen(kGridColor, 1, Qt::DotLine));
    axis->setMinorGridLinePen(QPen(kGridColor, 1, Qt::DotLine));
  }
  FXAxis->setLabelFormat(QStringLiteral("%.0f"));
  FXAxis->setTitleText(QStringLiteral("ms"));
  FXAxis->setTitleBrush(kAxisTextColor);
  // The start ranges are set before rangeChanged is connected. The connected handler reaches
  // PlotDataCursorChange, which uses FView, and FView is created only further down.
  FXAxis->setRange(0, 1000);
  FYAxis->setRange(0, 1000);
  // The line channel has a hidden axis of its own, so its 0/1 level keeps its place near the
  // bottom of the plot however the Y axis is scrolled or zoomed.
  FLineAxis->setRange(kLineAxisMin, kLineAxisMin + kLineAxisSpan);
  FLineAxis->setVisible(false);
  FChart->addAxis(FXAxis, Qt::AlignBottom);
  FChart->addAxis(FYAxis, Qt::AlignLeft);
  FChart->addAxis(FLineAxis, Qt::AlignRight);
  // A new X range needs new envelopes, as the series hold points for the visible range only. The
  // time under the cursor can change with the range as well, so the value panel is refreshed at
  // once.
  connect(FXAxis, &QValueAxis::rangeChanged, this, [this]() {
    ScheduleRebuild();
    PlotDataCursorChange();
  });
  // The plot area's width sets the number of pixel columns in the envelopes, so a change of it
  // calls for a rebuild even when the time range stays the same.
  connect(FChart, &QChart::plotAreaChanged, this, [this]() { ScheduleRebuild(); });

  FView = new TSimulatorChartView(FChart, FXAxis, FYAxis, this);
  FView->setObjectName(QStringLiteral("Plot"));
  FView->setMinimumSize(300, 200);
  FView->setBackgroundBrush(Qt::black);
  FView->SetCursorColor(kCursorColor);
  // Rounds a cursor time to the nearest sample. With a sample time of 4, X = 10.3 gives
  // round(2.575) * 4 = 12. The sample time is read at each call, so a newly loaded simulation
  // takes effect without setting Snap again.
  FView->Snap = [this](double X) {
    const double st = FData.SampleTime();
    return std::round(X / st) * st;
  };
  FView->OnCursorChange = [this]() { PlotDataCursorChange(); };
  left->addWidget(FView, 1);
  FDataPanel = CreateDataPanel();
  FDataPanel->hide();
  left->addWidget(FDataPanel);
  root->addLayout(left, 1);
  root->addWidget(CreateSidePanel());
}

QWidget* TSimulatorPlotFrame::CreateSidePanel() {
  auto* side = new QWidget(this);
  side->setObjectName(QStringLiteral("SidePanel"));
  side->setFixedWidth(176);
  auto* v = new QVBoxLayout(side);
  v->setContentsMargins(6, 4, 6, 4);
  v->setSpacing(2);
  auto* channels = new QGridLayout;
  channels->setHorizontalSpacing(4);
  channels->setVerticalSpacing(0);
  for (int c = 0; c < kSimulatorChannelCount; ++c) {
    const TSimulatorChannelInfo& info = kSimulatorChannels[size_t(c)];
    auto* box = new QCheckBox(_(info.Caption), side);
    box->setObjectName(QLatin1String(info.CheckBox));
    box->setToolTip(_(info.Hint));
    box->setChecked(info.Checked);
    QPalette p = box->palette();
    p.setColor(QPalette::WindowText, info.Colour.darker(c == kSimulatorLineChannel ? 150 : 130));
    box->setPalette(p);
    // clicked is emitted for user clicks but not by setChecked, so UpdateObjects can write the box
    // states back without running this handler again.
    connect(box, &QCheckBox::clicked, this, [this, box]() { CheckBoxClick(box); });
    FChannelBoxes[size_t(c)] = box;
    FControls[box->objectName()] = box;
    // Velocities on the left, accelerations on the right, feed and line under them.
    if (c < kSimulatorVelocityChannels)
      channels->addWidget(box, c, 0);
    else if (c < 2 * kSimulatorVelocityChannels)
      channels->addWidget(box, c - kSimulatorVelocityChannels, 1);
    else
      channels->addWidget(box, kSimulatorVelocityChannels + c - 2 * kSimulatorVelocityChannels, 0, 1, 2);
  }
  v->addLayout(channels);
  // Makes a check box for a display option and registers it under its object name. All of them
  // share CheckBoxClick with the channel boxes, which tells the senders apart by pointer.
  const auto option = [this, side, v](const char* Name, const char* Caption, const char* Hint) {
    auto* box = new QCheckBox(_(Caption), side);
    box->setObjectName(QLatin1String(Name));
    box->setToolTip(_(Hint));
    connect(box, &QCheckBox::clicked, this, [this, box]() { CheckBoxClick(box); });
    FControls[box->objectName()] = box;
    v->addWidget(box);
    return box;
  };
  v->addSpacing(4);
  FDataCursorVisible = option("DataCursorVisible", "Data Cursor", "Show Data Cursor");
  FSlotsMarkersVisible = option("SlotsMarkersVisible", "Slots Markers", "Show TS Slot Markers");
  FChannelsLegendVisible = option("ChannelsLegendVisible", "Channels Legend", "Show Channels Legend");

  const auto buttonGrid = [side, v](const char* Heading) {
    auto* label = new QLabel(_(Heading), side);
    v->addSpacing(4);
    v->addWidget(label);
    auto* grid = new QGridLayout;
    grid->setSpacing(2);
    v->addLayout(grid);
    return grid;
  };
  // Makes a button and registers it in FControls, where Button() looks it up later. The caller
  // places it in a grid and connects it.
  const auto makeButton = [this, side](const char* Name, const char* Hint, bool Latching) {
    auto* b = new QToolButton(side);
    b->setObjectName(QLatin1String(Name));
    b->setToolTip(_(Hint));
    b->setText(ButtonCaptions().at(QLatin1String(Name)));
    b->setCheckable(Latching);
    b->setFixedSize(36, 28);
    FControls[b->objectName()] = b;
    return b;
  };
  QGridLayout* inspecting = buttonGrid("Inspecting :");
  // Running position in a grid four buttons wide: n / 4 is the row and n % 4 the column. The seven
  // mode buttons take positions 0 to 6, which leaves position 7, row 1 and column 3, for Zoom In.
  int n = 0;
  for (const TInspectingButton& info : kInspectingButtons) {
    QToolButton* b = makeButton(info.Name, info.Hint, true);
    connect(b, &QToolButton::clicked, this, [this, b]() { InspectingClick(b); });
    inspecting->addWidget(b, n / 4, n % 4);
    ++n;
  }
  // Zoom In does not latch because it changes the Y range once and selects no plotting mode.
  QToolButton* zoomIn = makeButton("InspectingZoomIn", "Zoom In", false);
  connect(zoomIn, &QToolButton::clicked, this, [this, zoomIn]() { InspectingClick(zoomIn); });
  inspecting->addWidget(zoomIn, n / 4, n % 4);

  QGridLayout* tools = buttonGrid("Tools :");
  n = 0;
  for (const TToolsButton& info : kToolsButtons) {
    QToolButton* b = makeButton(info.Name, info.Hint, info.Latching);
    connect(b, &QToolButton::clicked, this, [this, b]() { ToolsClick(b); });
    tools->addWidget(b, n / 4, n % 4);
    ++n;
  }
  Button("ImportFromCSV")->setEnabled(false);
  v->addStretch(1);
  return side;
}

QWidget* TSimulatorPlotFrame::CreateDataPanel() {
  auto* panel = new QWidget(this);
  panel->setObjectName(QStringLiteral("AreaClientBottom"));
  auto* grid = new QGridLayout(panel);
  grid->setContentsMargins(6, 4, 6, 4);
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(0);
  // Makes a value label and registers it in FControls, which is how SetValue reaches it. The start
  // text "None" is the same text ShowSampleValues writes when there is no sample.
  const auto value = [this, panel](const QString& Name) {
    auto* label = new QLabel(QStringLiteral("None"), panel);
    label->setObjectName(Name);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setMinimumWidth(70);
    FControls[Name] = label;
    return label;
  };
  const auto heading = [panel, grid](const char* Text, int Column) {
    auto* label = new QLabel(QStringLiteral("<b>%1</b>").arg(_(Text)), panel);
    grid->addWidget(label, 0, Column, 1, 2);
  };
  // Columns: TCP positions X..Z, joint positions, velocities and accelerations X..C, then the TCP information.
  struct TGroup {
    const char* Heading;
    const char* Prefix;
    int Axes;
  };
  const TGroup groups[] = {{"TCP Positions", "DataTCPPos", 3},
                           {"Joints Positions", "DataJntPos", 6},
                           {"Joints Velocities", "DataJntVel", 6},
                           {"Joints Accelerations", "DataJntAcc", 6}};
  // Each group takes two grid columns, one for captions and one for values. The four groups start
  // at columns 0, 2, 4 and 6, and the TCP information follows at 8.
  int column = 0;
  for (const TGroup& g : groups) {
    heading(g.Heading, column);
    for (int a = 0; a < g.Axes; ++a) {
      grid->addWidget(new QLabel(QLatin1String(kAxisLetters[a]), panel), 1 + a, column);
      // The name is put together from prefix, axis letter and "Value", for example
      // DataJntPosAValue. ShowSampleValues spells the same names out in full, so a change of
      // either part must be made there as well.
      grid->addWidget(value(QLatin1String(g.Prefix) + QLatin1String(kAxisLetters[a]) + QStringLiteral("Value")), 1 + a,
                      column + 1);
    }
    column += 2;
  }
  // "TCP Iinfo" is the heading's catalogue text as it stands.
  heading("TCP Iinfo", column);
  const std::pair<const char*, const char*> info[] = {{"Target Feed", "DataTCPFeedPrgValue"},
                                                      {"Actual Feed", "DataTCPFeedActValue"},
                                                      {"Acceleration", "DataTCPAccValue"},
                                                      {"Line", "DataGCodeLineValue"}};
  int row = 1;
  for (const auto& [caption, name] : info) {
    grid->addWidget(new QLabel(_(caption), panel), row, column);
    grid->addWidget(value(QLatin1String(name)), row, column + 1);
    ++row;
  }
  QLabel* line = value(QStringLiteral("DataGCodeLineString"));
  line->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // QLabel otherwise guesses the format from the text, and a program line with angle brackets
  // could be rendered as markup instead of being shown as written.
  line->setTextFormat(Qt::PlainText);
  // Row 7 lies below the six axis rows, and the label spans all column + 2 = 10 columns so that a
  // long program line has room.
  grid->addWidget(line, 7, 0, 1, column + 2);
  return panel;
}

// ---- Channels ----

void TSimulatorPlotFrame::RemoveChannels() {
  // removeSeries hands ownership of the series back to the caller, so it has to be deleted here.
  // Setting the pointer to null makes a second call harmless; UpdateData relies on that, as
  // several of its paths can end up here.
  for (QLineSeries*& s : FSeries) {
    if (!s) continue;
    FChart->removeSeries(s);
    delete s;
    s = nullptr;
  }
  FData.Clear();
}

int64_t TSimulatorPlotFrame::ReadSamples(int64_t First, int64_t Count, TCNCSimulatorAxesInfo* Out) const {
  // Without a simulator the answer is 0 samples, which callers handle as a short read: the cursor
  // panel, for instance, then shows "None".
  return FContext.Simulator ? FContext.Simulator->SimulatorReadSamples(First, Count, Out) : 0;
}

void TSimulatorPlotFrame::UpdateData() {
  // Cleared first, so that a rebuild or cursor change during the reload does not use a half-filled
  // copy. It is set again only after Load has succeeded.
  FHasData = false;
  ISimulatorLink* simulator = FContext.Simulator;
  CallProtected(
      lcProcess, Q_FUNC_INFO,
      [&]() {
        RemoveChannels();
        if (!simulator) return false;
        const uint32_t sampleTime = simulator->SimulatorSampleTime();
        for (int c = 0; c < kSimulatorChannelCount; ++c) {
          const TSimulatorChannelInfo& info = kSimulatorChannels[size_t(c)];
          auto* s = new QLineSeries;
          s->setObjectName(QLatin1String(info.Name));
          s->setName(_(info.Title));
          s->setPen(QPen(info.Colour, info.Width));
          FChart->addSeries(s);
          s->attachAxis(FXAxis);
          // The line channel goes on its own fixed axis; the other channels share the Y axis,
          // which is also why the Y autoscale leaves the line channel out.
          s->attachAxis(c == kSimulatorLineChannel ? FLineAxis : FYAxis);
          FSeries[size_t(c)] = s;
        }
        // FData keeps the reader and uses it again when envelopes need single samples, so it
        // outlives this call. It therefore captures only this and no local variable.
        const auto reader = [this](int64_t First, int64_t Count, TCNCSimulatorAxesInfo* Out) {
          return ReadSamples(First, Count, Out);
        };
        if (!FData.Load(simulator->SimulatorSampleCount(), sampleTime, reader))
          throw std::runtime_error("the simulation store answered fewer samples than it holds");
        // New series know nothing of the user's choices, so visibility is taken from the channel
        // boxes and the markers from the remembered setting.
        for (int c = 0; c < kSimulatorChannelCount; ++c) {
          FSeries[size_t(c)]->setVisible(FChannelBoxes[size_t(c)]->isChecked());
          FSeries[size_t(c)]->setPointsVisible(FSlotsMarkersVisibleValue);
        }
        // Must come before RebuildEnvelopes, which returns without drawing while FHasData is
        // false.
        FHasData = true;
        RebuildEnvelopes();
        return true;
      },
      [this]() { RemoveChannels(); });
  if (!FHasData) RemoveChannels();
  UpdateObjects();
  PlotDataCursorChange();
}

void TSimulatorPlotFrame::UpdateObjects() {
  // Brings the boxes into line with the series. FInUpdate makes CheckBoxClick ignore any call that
  // arrives meanwhile.
  FInUpdate = true;
  if (FHasData) {
    for (int c = 0; c < kSimulatorChannelCount; ++c)
      FChannelBoxes[size_t(c)]->setChecked(FSeries[size_t(c)] && FSeries[size_t(c)]->isVisible());
    FSlotsMarkersVisible->setChecked(FSlotsMarkersVisibleValue);
  } else {
    for (int c = 0; c < kSimulatorVelocityChannels; ++c) FChannelBoxes[size_t(c)]->setChecked(false);
    // Only the box is cleared. FSlotsMarkersVisibleValue keeps the user's choice, and both the box
    // and the new series take it up again when data arrives.
    FSlotsMarkersVisible->setChecked(false);
  }
  for (QCheckBox* box : FChannelBoxes) box->setEnabled(FHasData);
  FSlotsMarkersVisible->setEnabled(FHasData);
  FInUpdate = false;
}

void TSimulatorPlotFrame::ScheduleRebuild() {
  // Joins a burst of changes into one rebuild: the first call starts a zero timer, and further
  // calls return until it fires from the event loop. Zooming while the plot area changes thus
  // costs one pass over the channels, not one per signal.
  if (FRebuildPending) return;
  FRebuildPending = true;
  // The flag is checked again because a direct RebuildEnvelopes, as in UpdateData, may have done
  // the work and cleared it in the meantime. With this as the context object, the timer does not
  // fire after the frame is gone.
  QTimer::singleShot(0, this, [this]() {
    if (FRebuildPending) RebuildEnvelopes();
  });
}

void TSimulatorPlotFrame::RebuildEnvelopes() {
  FRebuildPending = false;
  if (!FHasData) return;
  // At least one column, because the plot area can have no width before the first layout.
  const int columns = std::max(1, int(FChart->plotArea().width()));
  TSimulatorPlotData::TEnvelopes lines;
  // Computes the points of all channels for the visible times in one call. Each series then swaps
  // its points in a single replace, which signals once instead of once per point.
  FData.Envelopes(FXAxis->min(), FXAxis->max(), columns, lines);
  for (int c = 0; c < kSimulatorChannelCount; ++c)
    if (FSeries[size_t(c)]) FSeries[size_t(c)]->replace(lines[size_t(c)]);
  FView->viewport()->update();
}

void TSimulatorPlotFrame::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  ScheduleRebuild();
}

// ---- Scaling, cursor, modes ----

void TSimulatorPlotFrame::SetCursorTrackAt(int64_t DataIndex) {
  // Puts the cursor in the middle of the plot; the range is then moved so that the wanted sample
  // lies there, with the zoom unchanged. For sample 500 at sample time 4 and a span of 1000, the
  // range becomes 1500 to 2500 around 2000. Near the start the minimum goes below zero.
  if (FView->CursorFraction() != 0.5) FView->SetCursorFraction(0.5);
  const double span = FXAxis->max() - FXAxis->min();
  const double min = double(DataIndex) * FData.SampleTime() - span / 2;
  FXAxis->setRange(min, min + span);
}

void TSimulatorPlotFrame::SetDataScalingMode(TDataScalingMode Value) {
  // Fits the Y axis to the visible channels over the whole simulation, not just the times in view.
  // With no visible channel the axis stays as it is.
  const auto scaleY = [this]() {
    double lo = 0, hi = 0;
    bool any = false;
    for (int c = 0; c < kSimulatorChannelCount; ++c) {
      if (c == kSimulatorLineChannel || !FSeries[size_t(c)] || !FSeries[size_t(c)]->isVisible()) continue;
      lo = any ? std::min(lo, FData.Minimum(c)) : FData.Minimum(c);
      hi = any ? std::max(hi, FData.Maximum(c)) : FData.Maximum(c);
      any = true;
    }
    if (!any) return;
    // For values from -200 to 1000 the margin is 1200 * 0.05 = 60, giving -260 to 1060. A flat
    // curve has no height to take a share of, so it gets a margin of 1 on either side and the axis
    // range never collapses.
    const double margin = hi > lo ? (hi - lo) * kScaleMargin : 1.0;
    FYAxis->setRange(lo - margin, hi + margin);
  };
  const auto scaleX = [this]() {
    const double last = FData.LastTime();
    // With no samples or just one, the last time is 0, and the range 0 to 1 is used so that the
    // axis keeps a width.
    FXAxis->setRange(0, last > 0 ? last : 1);
  };
  switch (Value) {
    case dsm_ScaleY: scaleY(); break;
    case dsm_ScaleX: scaleX(); break;
    case dsm_ScaleXY:
      scaleY();
      scaleX();
      break;
  }
}

void TSimulatorPlotFrame::SetDataPlottingMode(TDataPlottingMode Value) {
  if (FInUpdate) return;
  const TPlottingModeRow& row = kPlottingModes[Value];
  // Both axes leave their zoom mode and the zoom box goes off before the new mode is set.
  TSimulatorChartView::TAxesControl control = FView->AxesControl();
  // Scrolling or zooming an axis by hand and letting it track exclude each other, so a mode ends
  // the tracking of the axes it moves. The row of dpm_None leaves both alone.
  if (row.TrackingOffX) FXAxisTrackingMode = xatm_None;
  if (row.TrackingOffY) FYAxisTrackingMode = yatm_None;
  control.Enabled = row.Enabled;
  // Control starts from the view's current settings, so whatever is not assigned here carries
  // over: the wheel axes in dpm_ScrollXY, and the mouse and wheel axes in dpm_None.
  if (row.Enabled) {
    control.MouseX = row.MouseX;
    control.MouseY = row.MouseY;
    if (row.WheelChanged) {
      control.WheelX = row.WheelX;
      control.WheelY = row.WheelY;
    }
    control.ZoomX = row.ZoomX;
    control.ZoomY = row.ZoomY;
  } else {
    control.ZoomX = control.ZoomY = false;
  }
  control.ZoomBox = row.ZoomBox;
  FView->SetAxesControl(control);
  FDataPlottingMode = Value;
  FInUpdate = true;
  // Sets every mode button, so at most one stays pressed. This also corrects the pressed state
  // that Qt has already toggled on the clicked button.
  for (const TInspectingButton& b : kInspectingButtons) Button(b.Name)->setChecked(b.Mode == Value);
  FInUpdate = false;
}

void TSimulatorPlotFrame::SetXAxisTrackingMode(TXAxisTrackingMode Value) {
  // The counterpart of the tracking reset in SetDataPlottingMode: switching tracking on ends the
  // plotting mode. Switching it off leaves the mode alone, and the other axis keeps its tracking
  // either way.
  if (Value != xatm_None) SetDataPlottingMode(dpm_None);
  FXAxisTrackingMode = Value;
}

void TSimulatorPlotFrame::SetYAxisTrackingMode(TYAxisTrackingMode Value) {
  if (Value != yatm_None) SetDataPlottingMode(dpm_None);
  FYAxisTrackingMode = Value;
}

void TSimulatorPlotFrame::SetGridViewingMode(TGridViewingMode Value) {
  // The vertical grid lines belong to the X axis and the horizontal ones to the Y axis; gvm_Both
  // turns on both.
  const bool vertical = Value == gvm_Vertical || Value == gvm_Both;
  const bool horizontal = Value == gvm_Horizontal || Value == gvm_Both;
  FXAxis->setGridLineVisible(vertical);
  FXAxis->setMinorGridLineVisible(false);
  FYAxis->setGridLineVisible(horizontal);
  FYAxis->setMinorGridLineVisible(false);
  FGridViewingMode = Value;
  // The previous value is restored rather than set to false, because this method, unlike
  // SetDataPlottingMode, has no early return and may run while an update is already under way.
  const bool inUpdate = FInUpdate;
  FInUpdate = true;
  for (const TGridButton& b : kGridButtons) Button(b.Name)->setChecked(b.Mode == Value);
  FInUpdate = inUpdate;
}

// ---- Handlers ----

void TSimulatorPlotFrame::CheckBoxClick(QCheckBox* Sender) {
  if (FInUpdate || !Sender) return;
  const bool checked = Sender->isChecked();
  if (Sender == FDataCursorVisible) {
    FView->SetCursorColor(kCursorColor);
    FView->SetCursorVisible(checked);
    FDataPanel->setVisible(checked);
    // Comes after SetCursorVisible because the method returns at once while the cursor is hidden;
    // this way the panel shows current values as soon as it opens.
    PlotDataCursorChange();
  } else if (Sender == FSlotsMarkersVisible) {
    FSlotsMarkersVisibleValue = checked;
    for (QLineSeries* s : FSeries)
      if (s) s->setPointsVisible(checked);
  } else if (Sender == FChannelsLegendVisible) {
    FChart->legend()->setVisible(checked);
  } else {
    for (int c = 0; c < kSimulatorChannelCount; ++c)
      if (Sender == FChannelBoxes[size_t(c)] && FSeries[size_t(c)]) FSeries[size_t(c)]->setVisible(checked);
  }
  UpdateObjects();
}

void TSimulatorPlotFrame::InspectingClick(QToolButton* Sender) {
  if (FInUpdate) return;
  if (Sender->objectName() == QLatin1String("InspectingZoomIn")) {
    const double centre = (FYAxis->min() + FYAxis->max()) / 2;
    // The factor is applied twice, so the visible height shrinks to a quarter around its centre: 0
    // to 1000 has centre 500 and half 500 * 0.25 = 125, and becomes 375 to 625.
    const double half = (FYAxis->max() - FYAxis->min()) / 2 * kZoomInFactor * kZoomInFactor;
    FYAxis->setRange(centre - half, centre + half);
    return;
  }
  // A click on the button of the active mode switches back to dpm_None; any other mode button
  // replaces the active mode.
  for (const TInspectingButton& b : kInspectingButtons)
    if (Sender->objectName() == QLatin1String(b.Name))
      return SetDataPlottingMode(FDataPlottingMode == b.Mode ? dpm_None : b.Mode);
}

void TSimulatorPlotFrame::ToolsClick(QToolButton* Sender) {
  if (FInUpdate) return;
  const QString name = Sender->objectName();
  // Qt changes the checked state before it emits clicked, so isChecked is already the new state.
  // Pressing Full Grid while the vertical grid is on selects gvm_Both and releases the vertical
  // button; releasing the pressed one turns the grid off.
  for (const TGridButton& b : kGridButtons)
    if (name == QLatin1String(b.Name)) return SetGridViewingMode(Sender->isChecked() ? b.Mode : gvm_None);
  if (name == QLatin1String("ToolsAutoscaleY")) return SetDataScalingMode(dsm_ScaleY);
  if (name == QLatin1String("ToolsAutoScaleX")) return SetDataScalingMode(dsm_ScaleX);
  if (name == QLatin1String("ToolsAutoScaleXY")) return SetDataScalingMode(dsm_ScaleXY);
  if (name == QLatin1String("ExportToCSV")) ExportToCSV();
}

bool TSimulatorPlotFrame::ExportToCSV() {
  const QString runPath = FContext.MachineRunPath ? FContext.MachineRunPath() : QString();
  // Path and name are joined as they are, with no separator put between them. Without a
  // MachineRunPath function the name stands alone.
  const QString fileName = runPath + kSimulatorCSVFileName;
  const int64_t count = FContext.Simulator ? FContext.Simulator->SimulatorSampleCount() : 0;
  QString error;
  // The export covers every sample of the store, whatever range or channels are visible, and reads
  // through ReadSamples rather than from the plot's summaries.
  const bool done = ExportSimulatorCSV(
      fileName, count,
      [this](int64_t First, int64_t Count, TCNCSimulatorAxesInfo* Out) { return ReadSamples(First, Count, Out); },
      error);
  if (!done) {
    qCWarning(lcProcess) << "oscilloscope export to" << fileName << "failed:" << error;
    ShowErrorMessage(_("Export to CSV"), _("The simulation data could not be exported."), fileName, error);
  }
  return done;
}

// ---- Data cursor ----

void TSimulatorPlotFrame::SetValue(const char* Name, const QString& Text) {
  // Unknown names are skipped, and so is unchanged text, which spares the labels needless updates
  // while the cursor moves.
  if (auto* label = qobject_cast<QLabel*>(Control(QLatin1String(Name))); label && label->text() != Text)
    label->setText(Text);
}

void TSimulatorPlotFrame::PlotDataCursorChange() {
  if (!FView->CursorVisible()) return;
  const double st = FData.SampleTime();
  const double x = FView->CursorX();
  // Turns the cursor time into a sample index: 12 at sample time 4 is sample 3. Rounding absorbs
  // small floating-point errors of the division, and -1 stands for no data.
  const int64_t index = FHasData ? int64_t(std::llround(x / st)) : -1;
  TCNCSimulatorAxesInfo sample;
  // The cursor can stand before the first or after the last sample. Then, or when the store does
  // not answer exactly one sample, a null pointer is passed on and the panel shows "None".
  const bool inside = index >= 0 && index < FData.Count() && ReadSamples(index, 1, &sample) == 1;
  ShowSampleValues(inside ? &sample : nullptr);
}

void TSimulatorPlotFrame::ShowSampleValues(const TCNCSimulatorAxesInfo* Sample) {
  // Every value label of the data panel must be listed, since this list is what resets them. One
  // left out would keep showing the previous sample's value.
  static const char* const kAllValues[] = {
      "DataTCPPosXValue",   "DataTCPPosYValue",    "DataTCPPosZValue",    "DataJntPosXValue", "DataJntPosYValue",
      "DataJntPosZValue",   "DataJntPosAValue",    "DataJntPosBValue",    "DataJntPosCValue", "DataJntVelXValue",
      "DataJntVelYValue",   "DataJntVelZValue",    "DataJntVelAValue",    "DataJntVelBValue", "DataJntVelCValue",
      "DataJntAccXValue",   "DataJntAccYValue",    "DataJntAccZValue",    "DataJntAccAValue", "DataJntAccBValue",
      "DataJntAccCValue",   "DataTCPFeedPrgValue", "DataTCPFeedActValue", "DataTCPAccValue",  "DataGCodeLineValue",
      "DataGCodeLineString"};
  if (!Sample) {
    for (const char* name : kAllValues) SetValue(name, QStringLiteral("None"));
    return;
  }
  const TCNCSimulatorAxesInfo& s = *Sample;
  // Asked on each call, so a change of units shows at the next cursor update. Without a UnitsMode
  // function the values are shown in millimetres.
  const bool inch = FContext.UnitsMode && FContext.UnitsMode() == unmdINCH;
  // Lengths in thousandths of a millimetre; angles in thousandths of a degree are never converted.
  const auto linear = [inch](int32_t V) {
    return inch ? Formatted("%.4f", V / 1000.0 / kInch) : Formatted("%.3f", V / 1000.0);
  };
  // Inch mode changes only the number of decimals here: 90000 gives 90.000 or 90.0000.
  const auto angular = [inch](int32_t V) { return Formatted(inch ? "%.4f" : "%.3f", V / 1000.0); };
  // Speeds are not scaled by 1000 as lengths are: 2540 is shown as 2540, or as 100.0 in inch mode.
  const auto linearSpeed = [inch](int32_t V) {
    return inch ? Formatted("%.1f", V / kInch) : Formatted("%.0f", double(V));
  };
  const auto angularSpeed = [inch](int32_t V) { return Formatted(inch ? "%.1f" : "%.0f", double(V)); };
  // Shown in thousandths of the stored number and the same in both unit modes; the width of 5 pads
  // short numbers on the left.
  const auto acceleration = [](int32_t V) { return Formatted("%5.0f", V / 1000.0); };
  SetValue("DataTCPPosXValue", linear(s.TCPPositionX));
  SetValue("DataTCPPosYValue", linear(s.TCPPositionY));
  SetValue("DataTCPPosZValue", linear(s.TCPPositionZ));
  SetValue("DataJntPosXValue", linear(s.JointPositionX));
  SetValue("DataJntPosYValue", linear(s.JointPositionY));
  SetValue("DataJntPosZValue", linear(s.JointPositionZ));
  SetValue("DataJntPosAValue", angular(s.JointPositionA));
  SetValue("DataJntPosBValue", angular(s.JointPositionB));
  SetValue("DataJntPosCValue", angular(s.JointPositionC));
  SetValue("DataJntVelXValue", linearSpeed(s.JointVelocityX));
  SetValue("DataJntVelYValue", linearSpeed(s.JointVelocityY));
  SetValue("DataJntVelZValue", linearSpeed(s.JointVelocityZ));
  SetValue("DataJntVelAValue", angularSpeed(s.JointVelocityA));
  SetValue("DataJntVelBValue", angularSpeed(s.JointVelocityB));
  SetValue("DataJntVelCValue", angularSpeed(s.JointVelocityC));
  SetValue("DataJntAccXValue", acceleration(s.JointsAccelerationX));
  SetValue("DataJntAccYValue", acceleration(s.JointsAccelerationY));
  SetValue("DataJntAccZValue", acceleration(s.JointsAccelerationZ));
  SetValue("DataJntAccAValue", acceleration(s.JointsAccelerationA));
  SetValue("DataJntAccBValue", acceleration(s.JointsAccelerationB));
  SetValue("DataJntAccCValue", acceleration(s.JointsAccelerationC));
  SetValue("DataTCPFeedPrgValue", linearSpeed(s.ProgrammedFeed));
  SetValue("DataTCPFeedActValue", linearSpeed(s.TCPVelocity));
  SetValue("DataTCPAccValue", acceleration(s.TCPAcceleration));
  SetValue("DataGCodeLineValue", QString::number(s.Line));
  // The program line: line 0 is code of the start file; lines from 1 up to the editor's line count - 1.
  QString text = QStringLiteral("None");
  if (s.Line == 0) {
    text = QStringLiteral("Code is on start.ngc");
  } else if (s.Line > 0 && FContext.ProgramLines) {
    const std::optional<QStringList> lines = FContext.ProgramLines();
    if (lines && s.Line < lines->size()) text = lines->at(s.Line - 1);
  }
  SetValue("DataGCodeLineString", text);
}
