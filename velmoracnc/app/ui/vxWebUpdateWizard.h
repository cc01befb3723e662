// The update wizard component: runs the update dialog for an update engine and puts the engine's progress handlers
// back afterwards.
#pragma once

#include "vxWebUpdateEngine.h"
#include "vxWebUpdateWizardView.h"

#include <QPointer>

class TWebUpdateWizard {
 public:
  TWebUpdateWizard() = default;
  // The engine (not owned); nullptr leaves none.
  void SetWebUpdate(TWebUpdateEngine* Engine) { FWebUpdate = Engine; }
  TWebUpdateEngine* WebUpdate() const { return FWebUpdate; }
  // Shows the dialog modally (with InitPath the program folder becomes the current folder meanwhile); throws
  // std::logic_error "No WebUpdate component assigned" without an engine.
  void Execute(bool InitPath);
  void CloseWizard();
  // The dialog while it is shown.
  // (Out of line: the guarded pointer converts only where the dialog's class is complete.)
  TWebUpdateWizardView* View() const;

 private:
  TWebUpdateEngine* FWebUpdate = nullptr;
  QPointer<TWebUpdateWizardView> FWuWiz;
  bool FAutoRun = false;
  bool FAutoStart = false;
};
