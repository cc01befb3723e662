/*
 * Records plasma signals as a scrolling strip chart, with analog traces and two-level signals in
 * fixed lanes on one voltage axis. Each UpdateObjects call either adds a sample from the monitor
 * or, when plotting is not allowed, clears the strip. Samples collect in FSamples, and FlushChart
 * copies them to the chart series at a limited rate, thinned to a bounded number of points.
 * FPreviousXTime is both the strip's running time and, when 0, the sign that no strip is open.
 * UpdateConfiguration decides whether the chart or a notice shows.
 */
#include "vxPlasmaPlotFrame.h"

#include "vxGNUGetTextUtils.h"
#include "vxHTMLStaticText.h"
#include "vxKyronDataMonitor.h"
#include "vxTimeUtils.h"

#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QGraphicsSimpleTextItem>
#include <QLineSeries>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Low and High count only when Digital is true: the trace then steps between them, so the torch
// output lies at 35 when off and at 40 when on.
struct TChannelInfo {
  const char* Title;
  QRgb Colour;
  bool Digital;
  double Low, High;  // the lane of a two-level channel, in volts
};
// The order is that of the values array in AddSample, which is indexed alongside this table. Low
// and High repeat the lane lines in kLimits, so a lane is moved in both tables together.
constexpr TChannelInfo kChannels[kPlasmaChannelCount] = {
    {"Actual Voltage", 0xFF0000, false, 0, 0},    {"Z-Axis Position", 0x00FFFF, false, 0, 0},
    {"Torch Output", 0x80FF80, true, 35, 40},     {"ARC OK Signal", 0xFF8080, true, 25, 30},
    {"THC Active State", 0xFF00FF, true, 15, 20}, {"Anti-collision State", 0x8080FF, true, 5, 10},
};

struct TLimitInfo {
  const char* Name;
  QRgb Colour;
  double Line1, Line2;  // the lane bands' fixed lines; the THC band's follow the reference
};
constexpr TLimitInfo kLimits[kPlasmaLimitCount] = {
    {"THC Bandwidth", 0xFFFF80, 0, 0},
    {"Torch Output Band", 0x1A331A, 35, 40},
    {"ARC OK Signal Band", 0x422121, 25, 30},
    {"THC Active State Band", 0x4C004C, 15, 20},
    {"Anti-collision State Band", 0x20203F, 5, 10},
};

// Label i belongs to kLimits[i + 1], because entry 0 there is the THC band, which has no label.
constexpr const char* kAnnotationTexts[kPlasmaLaneCount] = {"TORCH OUTPUT", "ARC OK SIGNAL", "THC ACTIVE STATE",
                                                            "ANTI-COLLISION STATE"};
// The lane labels start this many pixels right of the data view's left edge.
constexpr int kAnnotationLeftPx = 50;

// The states in which the board works and the plot records.
constexpr TStateMachine kPlottingStates[] = {smAlarm, smIdle,  smHoming,     smJog,    smRun,
                                             smPause, smLimit, smChangeTool, smRetract};

}  // namespace

TPlasmaPlotFrame::TPlasmaPlotFrame(TPlasmaFramesContext Context, QWidget* Parent)
    : QWidget(Parent), FContext(std::move(Context)) {
  setObjectName(QStringLiteral("PlasmaPlotFrame"));
  FPreviousRTime = Now();
  // The chart must exist before Retranslate, which writes to its title and labels and then,
  // through UpdateConfiguration, decides for the first time whether the notice covers it.
  CreateChart();
  GNURetranslateManager().Add(this, [this](QObject*) { Retranslate(); });
  Retranslate();
}

TPlasmaPlotFrame::~TPlasmaPlotFrame() { GNURetranslateManager().Remove(this); }

uint32_t TPlasmaPlotFrame::Now() const { return FContext.TickCount ? FContext.TickCount() : GetTickCount(); }

void TPlasmaPlotFrame::CreateChart() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  FChart = new QChart();
  FChart->legend()->hide();
  FChart->setBackgroundBrush(Qt::black);
  FChart->setPlotAreaBackgroundBrush(Qt::black);
  FChart->setPlotAreaBackgroundVisible(true);
  FChart->setTitleBrush(Qt::white);
  QFont title(QStringLiteral("Roboto Condensed Light"));
  title.setPixelSize(16);
  FChart->setTitleFont(title);
  FChart->setMargins(QMargins(4, 0, 4, 4));
  FTimeAxis = new QValueAxis(FChart);
  FTimeAxis->setRange(0, kWindowMs);
  FTimeAxis->setLabelsVisible(false);
  FTimeAxis->setGridLineVisible(false);
  FTimeAxis->setMinorGridLineVisible(false);
  FVoltageAxis = new QValueAxis(FChart);
  FVoltageAxis->setRange(0, 1);
  FVoltageAxis->setGridLineVisible(false);
  FVoltageAxis->setMinorGridLineVisible(false);
  FVoltageAxis->setLabelsBrush(Qt::white);
  FVoltageAxis->setLabelFormat(QStringLiteral("%.0f"));
  FChart->addAxis(FTimeAxis, Qt::AlignBottom);
  FChart->addAxis(FVoltageAxis, Qt::AlignLeft);
  // The bands go in first: the chart draws its series in the order they were added, so they lie behind the traces.
  for (int i = 0; i < kPlasmaLimitCount; ++i) {
    auto* upper = new QLineSeries(FChart);
    auto* lower = new QLineSeries(FChart);
    auto* band = new QAreaSeries(upper, lower);
    band->setName(QLatin1String(kLimits[i].Name));
    QPen outline(QColor::fromRgb(kLimits[i].Colour), 0, Qt::DotLine);
    outline.setCosmetic(true);
    band->setPen(outline);
    // The THC band gets only its outline; the fixed lanes are hatched.
    band->setBrush(i == 0 ? QBrush(Qt::NoBrush) : QBrush(QColor::fromRgb(kLimits[i].Colour), Qt::BDiagPattern));
    FChart->addSeries(band);
    band->attachAxis(FTimeAxis);
    band->attachAxis(FVoltageAxis);
    FLimits[size_t(i)] = band;
    if (i > 0) SetBand(i, kLimits[i].Line1, kLimits[i].Line2, 0, kWindowMs);
  }
  // The THC band needs a voltage reference, so it stays hidden until FlushChart has placed it; the
  // lanes are already in place.
  FLimits[0]->hide();
  for (int i = 0; i < kPlasmaChannelCount; ++i) {
    auto* series = new QLineSeries(FChart);
    series->setName(QLatin1String(kChannels[i].Title));
    QPen pen(QColor::fromRgb(kChannels[i].Colour), 1);
    pen.setCosmetic(true);
    series->setPen(pen);
    FChart->addSeries(series);
    series->attachAxis(FTimeAxis);
    series->attachAxis(FVoltageAxis);
    FChannels[size_t(i)] = series;
  }
  for (int i = 0; i < kPlasmaLaneCount; ++i) {
    // The labels are plain items on the chart and do not follow its axes, so UpdateAnnotations has
    // to place them. They stay hidden until then.
    auto* text = new QGraphicsSimpleTextItem(FChart);
    text->setBrush(Qt::white);
    text->setZValue(100);
    text->hide();
    FAnnotations[size_t(i)] = text;
  }
  FPlot = new QChartView(FChart, this);
  FPlot->setObjectName(QStringLiteral("Plot"));
  FPlot->setInteractive(false);
  FPlot->setRenderHint(QPainter::Antialiasing, false);
  layout->addWidget(FPlot);
  // The notice over the chart while the plasma settings are not complete.
  FCantShowPanel = new QWidget(this);
  FCantShowPanel->setObjectName(QStringLiteral("CantShowPanel"));
  FCantShowPanel->setAutoFillBackground(true);
  QPalette black = FCantShowPanel->palette();
  black.setColor(QPalette::Window, Qt::black);
  black.setColor(QPalette::WindowText, Qt::white);
  FCantShowPanel->setPalette(black);
  auto* noticeLayout = new QVBoxLayout(FCantShowPanel);
  FNoticeLabel = new THTMLStaticText(FCantShowPanel);
  FNoticeLabel->setObjectName(QStringLiteral("NoticeLabel"));
  QFont notice(QStringLiteral("Roboto Condensed Light"));
  notice.setPixelSize(16);
  FNoticeLabel->setFont(notice);
  FNoticeLabel->setPalette(black);
  noticeLayout->addStretch();
  noticeLayout->addWidget(FNoticeLabel);
  noticeLayout->addStretch();
  FCantShowPanel->setGeometry(rect());
}

void TPlasmaPlotFrame::Retranslate() {
  FNoticeLabel->setText(QStringLiteral("<P align=\"center\"><font color=\"#FFFFFF\">") +
                        _("Plasma Torch Settings are not Complete to Properly Show the Plasma Monitoring") +
                        QStringLiteral("<BR><BR><B>") + _("CHECK PLASMA TORCH SETTINGS") +
                        QStringLiteral("</B></font></P>"));
  FChart->setTitle(_("Monitoring of Plasma Torch Management Signals"));
  for (int i = 0; i < kPlasmaLaneCount; ++i) FAnnotations[size_t(i)]->setText(_(kAnnotationTexts[i]));
  FChart->update();
  UpdateConfiguration();
}

// Reads all seven settings before using any. If one is missing, the earlier numbers stay as they
// are, but FCanShow becomes false, so nothing is plotted with them.
void TPlasmaPlotFrame::UpdateConfiguration() {
  const auto value = [this](const char* Name) -> std::optional<int32_t> {
    return FContext.BoardSetting ? FContext.BoardSetting(QLatin1String(Name)) : std::nullopt;
  };
  const auto enabled = value("PTorchEnabled"), mode = value("PTorchHeightControlMode"),
             input = value("PTorchVoltageAnalogInputNum"), maxVoltage = value("PTorchMaxVoltage"),
             bandwidth = value("PTorchHeightControlVoltageBandwidthA"), zMax = value("ZMaxLimit"),
             zMin = value("ZMinLimit");
  FCanShow = false;
  if (enabled && mode && input && maxVoltage && bandwidth && zMax && zMin) {
    // The board value is in tenths: 2000 becomes 200.0.
    FSetupTorchMaxVoltage = *maxVoltage / 10.0;
    FSetupTorchControlBandwidth = *bandwidth / 10.0;
    FSetupZMaxLimit = *zMax;
    FSetupZMinLimit = *zMin;
    FCanShow = *enabled > 0 && *mode == 2 && FSetupTorchMaxVoltage > 0 && *input > 0;
  }
  // The range is set only when the maximum voltage is known to be above 0, so the axis never gets
  // an empty range here.
  if (FCanShow) FVoltageAxis->setRange(0, FSetupTorchMaxVoltage);
  FCantShowPanel->setVisible(!FCanShow);
  FCantShowPanel->raise();
}

bool TPlasmaPlotFrame::PlottingAllowed(TStateMachine State) const {
  return isVisible() && FCanShow &&
         std::find(std::begin(kPlottingStates), std::end(kPlottingStates), State) != std::end(kPlottingStates);
}

// Without a monitor the state counts as disconnected, which is not among kPlottingStates, so the
// call takes the clearing path.
void TPlasmaPlotFrame::UpdateObjects() {
  const TKyronDataMonitor* monitor = FContext.Monitor ? FContext.Monitor() : nullptr;
  const TStateMachine state = monitor ? monitor->StateMachine() : smDisconnected;
  if (PlottingAllowed(state) && AddSample()) return;
  // Not allowed: an empty chart still shows its lanes; a recorded strip is cleared.
  if (isVisible() && FCanShow) {
    // UpdateAnnotations places no labels while the torch channel has no points, so each channel of
    // an empty chart gets one placeholder point. ClearData removes these when a strip starts.
    if (FChannels[plch_Voltage]->count() == 0)
      for (QLineSeries* s : FChannels) s->append(1, 0);
    UpdateAnnotations();
  }
  // A nonzero time means a strip was open. Setting it to 0 makes the clearing happen once and lets
  // the next sample start a new strip.
  if (FPreviousXTime != 0) {
    ClearData();
    FPreviousXTime = 0;
    FPreviousRTime = Now();
  }
  FLimits[0]->hide();
}

bool TPlasmaPlotFrame::AddSample() {
  const TKyronDataMonitor* m = FContext.Monitor ? FContext.Monitor() : nullptr;
  if (!m) return false;
  const double volts = m->THCVoltageActual() / 10.0;
  const double reference = m->THCVoltageReference() / 10.0;
  // The Z range maps linearly onto the voltage axis.
  double z = 0;
  // Equal limits would divide by zero, so z then stays 0. Otherwise, with limits -100 and 0 and a
  // maximum of 200 V, position -25 is three quarters of the way up and is drawn at 150.
  if (FSetupZMaxLimit != FSetupZMinLimit)
    z = FSetupTorchMaxVoltage * 1000.0 / (double(FSetupZMaxLimit) - FSetupZMinLimit) *
        (double(m->JointPosition(2)) - FSetupZMinLimit) / 1000.0;
  const uint32_t now = Now();
  if (FPreviousXTime == 0) {
    // A new strip: its first sample lies at 1 ms or later.
    ClearData();
    // Starting one tick back makes the first X 1. Were it 0, the next call would take the strip
    // for a new one and clear it again.
    FPreviousRTime = now - 1;
  }
  // X adds up the elapsed ticks, so unevenly timed samples keep their true spacing: ticks 1000,
  // 1040 and 1100 give 1, 41 and 101.
  FPreviousXTime += now - FPreviousRTime;
  FPreviousRTime = now;
  // A nonzero disabled-state reason pulls the trace low even while the control is reported as
  // driving Z.
  const bool thcActive = m->THCIsControllingZAxis() && m->THCControlDisabledStateReason() == 0;
  const double values[kPlasmaChannelCount] = {volts,
                                              z,
                                              double(m->PlasmaTorch()),
                                              double(m->PlasmaTorchArcOkInputState()),
                                              double(thcActive),
                                              double(m->PlasmaTorchAntiCollInputState())};
  TSample sample;
  sample.X = FPreviousXTime;
  for (int i = 0; i < kPlasmaChannelCount; ++i) {
    const TChannelInfo& c = kChannels[i];
    sample.Y[size_t(i)] = c.Digital ? (values[i] != 0 ? c.High : c.Low) : values[i];
  }
  FSamples.push_back(sample);
  DropOldSamples();
  // The band is centred on the reference: 120.0 V with a bandwidth of 10.0 gives 125 and 115.
  FBandUpper = reference + FSetupTorchControlBandwidth / 2;
  FBandLower = reference - FSetupTorchControlBandwidth / 2;
  // The first sample is drawn at once, later ones at most once per kChartRefreshMs. Samples taken
  // in between stay in FSamples and appear with the next flush.
  if (FSamples.size() == 1 || now - FLastFlush >= kChartRefreshMs) FlushChart(now);
  UpdateAnnotations();
  return true;
}

// Call it only after a sample was added, since back() needs one. X never falls within a strip, so
// the outdated samples are all at the front.
void TPlasmaPlotFrame::DropOldSamples() {
  // Only the samples inside the window are kept, so that a long job does not grow the strip without limit.
  const double oldest = FSamples.back().X - kWindowMs;
  while (!FSamples.empty() && FSamples.front().X < oldest) FSamples.pop_front();
}

// Needs at least one sample, because the time axis is taken from the last one.
void TPlasmaPlotFrame::FlushChart(uint32_t Now) {
  FLastFlush = Now;
  const size_t count = FSamples.size();
  const size_t buckets = kChartPoints / 2;
  // Rounding up keeps the result within kChartPoints. With a limit of 2000, for example, there are
  // 1000 buckets; 5001 samples give 6 per bucket, so 834 buckets and 1668 points.
  const size_t per = count <= kChartPoints ? 1 : (count + buckets - 1) / buckets;
  for (int i = 0; i < kPlasmaChannelCount; ++i) {
    QList<QPointF> points;
    points.reserve(qsizetype(std::min<size_t>(count, kChartPoints)));
    for (size_t from = 0; from < count; from += per) {
      const size_t to = std::min(count, from + per);
      if (per == 1) {
        points.append(QPointF(FSamples[from].X, FSamples[from].Y[size_t(i)]));
        continue;
      }
      // The lowest and the highest value of the bucket, in their order, so that no peak is lost.
      size_t lo = from, hi = from;
      for (size_t k = from; k < to; ++k) {
        if (FSamples[k].Y[size_t(i)] < FSamples[lo].Y[size_t(i)]) lo = k;
        if (FSamples[k].Y[size_t(i)] > FSamples[hi].Y[size_t(i)]) hi = k;
      }
      // Values 5, 9, 3 add 9 and then 3. A flat bucket adds its first sample twice, which draws no
      // differently.
      for (size_t k : {std::min(lo, hi), std::max(lo, hi)})
        points.append(QPointF(FSamples[k].X, FSamples[k].Y[size_t(i)]));
    }
    // Replacing the list in one step spares the chart an update for each point.
    FChannels[size_t(i)]->replace(points);
  }
  // The time axis scrolls with the newest sample; the bands span it.
  const double to = std::max(FSamples.back().X, double(kWindowMs));
  // Until the strip is longer than the window the axis stays at 0 to kWindowMs and the trace grows
  // from the left; after that the newest sample sits at the right edge.
  FTimeAxis->setRange(to - kWindowMs, to);
  SetBand(0, FBandUpper, FBandLower, to - kWindowMs, to);
  FLimits[0]->show();
  for (int i = 1; i < kPlasmaLimitCount; ++i) SetBand(i, kLimits[i].Line1, kLimits[i].Line2, to - kWindowMs, to);
}

// Leaves FPreviousXTime alone: UpdateObjects resets it after the call, and AddSample calls this
// only when it is already 0.
void TPlasmaPlotFrame::ClearData() {
  FSamples.clear();
  for (QLineSeries* s : FChannels) s->clear();
}

// The two lines may come in either order, since the area between them is filled: the lanes pass
// the smaller value first, the THC band the larger.
void TPlasmaPlotFrame::SetBand(int Index, double Line1, double Line2, double FromX, double ToX) {
  QAreaSeries* band = FLimits[size_t(Index)];
  band->upperSeries()->replace({QPointF(FromX, Line1), QPointF(ToX, Line1)});
  band->lowerSeries()->replace({QPointF(FromX, Line2), QPointF(ToX, Line2)});
}

void TPlasmaPlotFrame::UpdateAnnotations() {
  const QRectF area = FChart->plotArea();
  // The plot area has no height before the chart is laid out, so the request is kept for a later
  // call.
  if (area.height() <= 0 || FChannels[plch_Torch]->count() == 0) {
    FAnnotationsNeedUpdate = true;
    return;
  }
  const QRect bounds = FPlot->geometry();
  const bool changed = FAnnotationsNeedUpdate || !FAnnotations[0]->isVisible() || bounds != FAnnotationsPreviousRect;
  // A change starts a countdown, and the labels are placed again on each call until it ends,
  // because the chart's layout can still move after the change is seen. A count of 3 gives three
  // placements, this call included.
  if (changed) FAnnotationsNeedUpdateTimes = kAnnotationsSettleTimes;
  if (!changed && FAnnotationsNeedUpdateTimes == 0) return;
  FAnnotationsNeedUpdate = false;
  FAnnotationsPreviousRect = bounds;
  if (FAnnotationsNeedUpdateTimes > 0) --FAnnotationsNeedUpdateTimes;
  const double x = area.left() + kAnnotationLeftPx;
  for (int i = 0; i < kPlasmaLaneCount; ++i) {
    const TLimitInfo& band = kLimits[i + 1];
    // Only y is used, so any time on the axis would do; the minimum is always on it.
    const double p1 = FChart->mapToPosition(QPointF(FTimeAxis->min(), band.Line1)).y();
    const double p2 = FChart->mapToPosition(QPointF(FTimeAxis->min(), band.Line2)).y();
    QGraphicsSimpleTextItem* text = FAnnotations[size_t(i)];
    // Left-aligned and vertically centred on the middle of its lane.
    const double y = int((p1 + p2) / 2 + 1);
    text->setPos(x, y - text->boundingRect().height() / 2);
    text->show();
  }
}

void TPlasmaPlotFrame::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  // The notice panel is in no layout, so it has to be stretched over the frame by hand.
  FCantShowPanel->setGeometry(rect());
  FAnnotationsNeedUpdate = true;
}

void TPlasmaPlotFrame::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  // No labels are placed while the frame is hidden, so the first refresh after showing places them
  // anew.
  FAnnotationsNeedUpdate = true;
}
