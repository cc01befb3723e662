// The windowed program's operator windows for a running program's requests: a user message or user media window per
// request, shown modally on the main thread. Installed with SetUserRequestViews by the windowed program.
#pragma once

#include "vxUserRequestViews.h"
#include "vxUserRequestWindow.h"

#include <QPointer>

class IMachineJobLink;
class IMachineStateLink;

class TUserRequestWindows final : public IUserRequestViews {
 public:
  explicit TUserRequestWindows(IMachineStateLink& MachineState, IMachineJobLink& MachineJob)
      : FMachineState(MachineState), FMachineJob(MachineJob) {}
  TUserRequestAnswer ShowUserRequestView(const TUserRequestView& View) override;
  // The window being shown (the innermost one), for tests and the screenshot program.
  TUserRequestWindow* Shown() const { return FShown; }

 private:
  IMachineStateLink& FMachineState;
  IMachineJobLink& FMachineJob;
  QPointer<TUserRequestWindow> FShown;
};
