// The simulator oscilloscope's tool window ("Simulator Oscilloscope"): one TSimulatorPlotFrame filling it. It reloads
// the plot each time it is shown and at the end of every fill of the simulator; the fill ends on the compile-runtime
// thread, so the reload is queued to the main thread and dropped when the window is gone by then.
#pragma once

#include "vxSimulatorFramesContext.h"

#include <QWidget>

class TSimulatorPlotFrame;

class TSimulatorPlotView final : public QWidget {
 public:
  static constexpr int kClientWidth = 824;
  static constexpr int kClientHeight = 490;

  // Parent: the main window, which the window is centred on and owned by.
  TSimulatorPlotView(TSimulatorFramesContext Context, QWidget* Parent);
  ~TSimulatorPlotView() override;

  TSimulatorPlotFrame* Frame() const { return FFrame; }

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  ISimulatorLink* FSimulator = nullptr;
  TSimulatorPlotFrame* FFrame = nullptr;
};
