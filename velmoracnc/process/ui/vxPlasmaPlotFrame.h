// The torch signal plot: a centre-area page with a scrolling 20-second strip chart of the arc voltage with the THC
// reference band, the Z position scaled onto the voltage axis, and four on/off signals (torch output, arc OK, THC
// active, anti-collision) in hatched lanes at the bottom. It records one sample per refresh while the page is shown,
// the plasma settings are complete and the board works; any other refresh clears the strip. The time axis counts real
// elapsed milliseconds of the tick count, and only the samples inside the 20-second window are kept.
#pragma once

#include "vxCNCTypes.h"
#include "vxPlasmaFramesContext.h"

#include <QRect>
#include <QWidget>

#include <array>
#include <cstdint>
#include <deque>

class QAreaSeries;
class QChart;
class QChartView;
class QGraphicsSimpleTextItem;
class QLineSeries;
class QValueAxis;
class THTMLStaticText;

// The chart's channels, in their order.
enum TPlasmaChannel : uint8_t {
  plch_Voltage,
  plch_ZPosition,
  plch_Torch,
  plch_ArcOk,
  plch_THCActive,
  plch_AntiCollision
};
constexpr int kPlasmaChannelCount = 6;
// The bands: the THC band, then one lane band per two-level channel (torch, arc OK, THC active, anti-collision).
constexpr int kPlasmaLimitCount = 5;
constexpr int kPlasmaLaneCount = 4;

class TPlasmaPlotFrame final : public QWidget {
 public:
  // The time axis span in milliseconds.
  static constexpr uint32_t kWindowMs = 20000;
  // The number of refreshes on which the lane labels are placed again after a change of size or visibility.
  static constexpr int kAnnotationsSettleTimes = 5;
  // The chart is drawn again from the samples at most this often (ms): a sample per millisecond is kept, but a chart
  // of 20000 points per trace cannot be rebuilt on every tick.
  static constexpr uint32_t kChartRefreshMs = 40;
  // Points per trace the chart gets at most: the samples are cut into this many / 2 buckets, each drawn by its lowest
  // and highest value in their order.
  static constexpr int kChartPoints = 2000;

  // One sample: its time and the values of the six channels (volts on the voltage axis).
  struct TSample {
    double X = 0;
    std::array<double, 6> Y{};
  };

  TPlasmaPlotFrame(TPlasmaFramesContext Context, QWidget* Parent);
  ~TPlasmaPlotFrame() override;

  // Reads the board settings: the voltage axis, the THC band width, the Z range and whether the plot can show.
  void UpdateConfiguration();
  // One sample, or the reset of the strip when plotting is not allowed.
  void UpdateObjects();
  void UpdateAfterSoftOnShow() {}
  void UpdateTheme() {}

  bool CanShow() const { return FCanShow; }
  uint32_t PreviousXTime() const { return FPreviousXTime; }
  QChart* Chart() const { return FChart; }
  QChartView* Plot() const { return FPlot; }
  QLineSeries* Channel(TPlasmaChannel Channel) const { return FChannels[Channel]; }
  QAreaSeries* Limit(int Index) const { return FLimits[size_t(Index)]; }
  QValueAxis* TimeAxis() const { return FTimeAxis; }
  QValueAxis* VoltageAxis() const { return FVoltageAxis; }
  QGraphicsSimpleTextItem* Annotation(int Index) const { return FAnnotations[size_t(Index)]; }
  QWidget* CantShowPanel() const { return FCantShowPanel; }
  THTMLStaticText* NoticeLabel() const { return FNoticeLabel; }
  // The THC band's lines 1 and 2 (volts) as last set.
  double BandUpper() const { return FBandUpper; }
  double BandLower() const { return FBandLower; }
  int AnnotationsNeedUpdateTimes() const { return FAnnotationsNeedUpdateTimes; }
  // The samples of the strip, oldest first.
  const std::deque<TSample>& Samples() const { return FSamples; }

 protected:
  void resizeEvent(QResizeEvent* Event) override;
  void showEvent(QShowEvent* Event) override;

 private:
  void CreateChart();
  void Retranslate();
  bool PlottingAllowed(TStateMachine State) const;
  bool AddSample();
  void ClearData();
  void DropOldSamples();
  // Hands the samples to the chart: the traces, the time axis, the bands and the lane labels.
  void FlushChart(uint32_t Now);
  void SetBand(int Index, double Line1, double Line2, double FromX, double ToX);
  void UpdateAnnotations();
  uint32_t Now() const;

  TPlasmaFramesContext FContext;
  QChartView* FPlot = nullptr;
  QChart* FChart = nullptr;
  QValueAxis* FTimeAxis = nullptr;
  QValueAxis* FVoltageAxis = nullptr;
  std::array<QLineSeries*, kPlasmaChannelCount> FChannels{};
  std::array<QAreaSeries*, kPlasmaLimitCount> FLimits{};
  std::array<QGraphicsSimpleTextItem*, kPlasmaLaneCount> FAnnotations{};
  QWidget* FCantShowPanel = nullptr;
  THTMLStaticText* FNoticeLabel = nullptr;

  bool FAnnotationsNeedUpdate = true;
  int FAnnotationsNeedUpdateTimes = 0;
  QRect FAnnotationsPreviousRect;
  bool FCanShow = false;
  uint32_t FPreviousRTime = 0;
  uint32_t FPreviousXTime = 0;
  double FSetupTorchControlBandwidth = 0;
  double FSetupTorchMaxVoltage = 0;
  int32_t FSetupZMaxLimit = 0;
  int32_t FSetupZMinLimit = 0;
  double FBandUpper = 0, FBandLower = 0;
  std::deque<TSample> FSamples;
  uint32_t FLastFlush = 0;
};
