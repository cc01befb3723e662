// The simulator oscilloscope: the whole simulation of the compiled program as time traces (velocities and
// accelerations of the TCP and the joints, the programmed feed and a square wave toggling at every change of G-code
// line) over a time axis in milliseconds, the traces switched one by one; a data cursor whose panel reads every value
// of one sample from the simulator's store, with the text of its G-code line; mouse scroll and zoom modes, autoscale,
// grids, a legend, slot markers, and the export of every sample to "board.csv" in the machine's run folder.
//
// The traces are drawn from TSimulatorPlotData's envelopes of the visible range, rebuilt after every change of the
// time axis or of the plot's width.
#pragma once

#include "vxSimulatorFramesContext.h"
#include "vxSimulatorPlotData.h"
#include "vxSimulatorPlotTypes.h"

#include <QWidget>

#include <array>
#include <map>

class QCheckBox;
class QChart;
class QLabel;
class QLineSeries;
class QToolButton;
class QValueAxis;
class TSimulatorChartView;

class TSimulatorPlotFrame final : public QWidget {
 public:
  TSimulatorPlotFrame(TSimulatorFramesContext Context, QWidget* Parent);
  ~TSimulatorPlotFrame() override;

  // Rebuilds every channel from the simulator's samples.
  void UpdateData();
  // Sets the check boxes from the channels.
  void UpdateObjects();
  // Puts the data cursor in the middle of the view and the sample's time under it; the span stays.
  void SetCursorTrackAt(int64_t DataIndex);
  void SetDataScalingMode(TDataScalingMode Value);

  TDataPlottingMode DataPlottingMode() const { return FDataPlottingMode; }
  void SetDataPlottingMode(TDataPlottingMode Value);
  TGridViewingMode GridViewingMode() const { return FGridViewingMode; }
  void SetGridViewingMode(TGridViewingMode Value);
  TXAxisTrackingMode XAxisTrackingMode() const { return FXAxisTrackingMode; }
  void SetXAxisTrackingMode(TXAxisTrackingMode Value);
  TYAxisTrackingMode YAxisTrackingMode() const { return FYAxisTrackingMode; }
  void SetYAxisTrackingMode(TYAxisTrackingMode Value);
  bool HasData() const { return FHasData; }

  // Rebuilds the drawn lines of the visible range now (otherwise done once the event loop runs).
  void RebuildEnvelopes();
  // Writes "board.csv" in the machine's run folder; a failure is shown in the error box. False on failure.
  bool ExportToCSV();

  // Parts, for the window's tests.
  QChart* Chart() const { return FChart; }
  TSimulatorChartView* ChartView() const { return FView; }
  QValueAxis* XAxis() const { return FXAxis; }
  QValueAxis* YAxis() const { return FYAxis; }
  QValueAxis* LineAxis() const { return FLineAxis; }
  // The channel's series; nullptr while the plot has no channels.
  QLineSeries* Channel(int Index) const { return FSeries[size_t(Index)]; }
  QCheckBox* ChannelCheckBox(int Index) const { return FChannelBoxes[size_t(Index)]; }
  const TSimulatorPlotData& Data() const { return FData; }
  // A check box, button or value label by its name.
  QWidget* Control(const QString& Name) const;
  QWidget* DataPanel() const { return FDataPanel; }

 protected:
  void resizeEvent(QResizeEvent* Event) override;

 private:
  void CreateControls();
  QWidget* CreateSidePanel();
  QWidget* CreateDataPanel();
  void RemoveChannels();
  void CheckBoxClick(QCheckBox* Sender);
  void InspectingClick(QToolButton* Sender);
  void ToolsClick(QToolButton* Sender);
  void PlotDataCursorChange();
  void ScheduleRebuild();
  void ShowSampleValues(const TCNCSimulatorAxesInfo* Sample);
  int64_t ReadSamples(int64_t First, int64_t Count, TCNCSimulatorAxesInfo* Out) const;
  void SetValue(const char* Name, const QString& Text);
  QToolButton* Button(const char* Name) const;

  TSimulatorFramesContext FContext;
  TSimulatorPlotData FData;
  QChart* FChart = nullptr;
  TSimulatorChartView* FView = nullptr;
  QValueAxis* FXAxis = nullptr;
  QValueAxis* FYAxis = nullptr;
  QValueAxis* FLineAxis = nullptr;
  std::array<QLineSeries*, kSimulatorChannelCount> FSeries{};
  std::array<QCheckBox*, kSimulatorChannelCount> FChannelBoxes{};
  QCheckBox* FDataCursorVisible = nullptr;
  QCheckBox* FSlotsMarkersVisible = nullptr;
  QCheckBox* FChannelsLegendVisible = nullptr;
  QWidget* FDataPanel = nullptr;
  std::map<QString, QWidget*> FControls;
  bool FRebuildPending = false;

  TDataPlottingMode FDataPlottingMode = dpm_None;
  TGridViewingMode FGridViewingMode = gvm_None;
  bool FHasData = false;
  bool FInUpdate = false;
  bool FSlotsMarkersVisibleValue = false;
  TXAxisTrackingMode FXAxisTrackingMode = xatm_None;
  TYAxisTrackingMode FYAxisTrackingMode = yatm_None;
};
