// The windowed program's operator windows for a running program's requests: a user message or user media window per
// request, shown modally on the main thread. Installed with SetUserRequestViews by the windowed program.
#pragma once

#include "vxUserRequestViews.h"
#include "vxUserRequestWindow.h"

#include <QPointer>

class TCNCManager;

class TUserRequestWindows final : public IUserRequestViews {
 public:
  explicit TUserRequestWindows(TCNCManager& Manager) : FManager(Manager) {}
  TUserRequestAnswer ShowUserRequestView(const TUserRequestView& View) override;
  // The window being shown (the innermost one), for tests and the screenshot program.
  TUserRequestWindow* Shown() const { return FShown; }

 private:
  TCNCManager& FManager;
  QPointer<TUserRequestWindow> FShown;
};
