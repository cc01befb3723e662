/*
 * Hosts the oscilloscope frame in a tool window and ties its reloads to the simulator. Showing the
 * window reloads the traces and then scales both axes; the end of a fill only queues a reload.
 */
#include "vxSimulatorPlotView.h"

#include "vxGNUGetTextUtils.h"
#include "vxSimulatorPlotFrame.h"
#include "vxSysUtils.h"

#include <QPointer>
#include <QShowEvent>
#include <QVBoxLayout>

TSimulatorPlotView::TSimulatorPlotView(TSimulatorFramesContext Context, QWidget* Parent)
    : QWidget(Parent, Qt::Tool | Qt::WindowStaysOnTopHint), FSimulator(Context.Simulator) {
  setObjectName(QStringLiteral("SimulatorPlotView"));
  setWindowTitle(_("Simulator Oscilloscope"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // FSimulator was copied in the initializer list, so moving Context away here is harmless to the
  // code below.
  FFrame = new TSimulatorPlotFrame(std::move(Context), this);
  layout->addWidget(FFrame);
  resize(kClientWidth, kClientHeight);
  if (Parent) {
    const QRect owner = Parent->window()->frameGeometry();
    move(owner.center() - QPoint(kClientWidth / 2, kClientHeight / 2));
  }
  if (FSimulator) {
    // The guarded pointer becomes null when the frame is destroyed, so a reload still queued then
    // does nothing.
    QPointer<TSimulatorPlotFrame> frame(FFrame);
    FSimulator->SetSimulatorFillEvents([]() {},
                                       [frame]() {
                                         // On the filling thread: the reload runs on the main thread, if the frame
                                         // still lives then.
                                         QueueOnMainThread([frame]() {
                                           if (frame) frame->UpdateData();
                                         });
                                       });
  }
}

TSimulatorPlotView::~TSimulatorPlotView() {
  if (FSimulator) FSimulator->SetSimulatorFillEvents({}, {});
}

void TSimulatorPlotView::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  // Spontaneous shows come from the window system, such as a restore after minimizing, and leave
  // the scaling alone.
  if (Event->spontaneous()) return;
  FFrame->UpdateData();
  FFrame->SetDataScalingMode(dsm_ScaleXY);
}
