#include "vxWebUpdateWizard.h"

#include "vxFoundationUi.h"
#include "vxWebUpdateWizardView.h"

#include <QDir>

#include <stdexcept>

TWebUpdateWizardView* TWebUpdateWizard::View() const { return FWuWiz; }

void TWebUpdateWizard::Execute(bool InitPath) {
  if (!FWebUpdate) throw std::logic_error("No WebUpdate component assigned");
  const QString previousFolder = QDir::currentPath();
  if (InitPath) QDir::setCurrent(FWebUpdate->ProgramFolder());
  const TWebUpdateEngine::TFileProgress fileProgress = FWebUpdate->OnFileProgress;
  const std::function<bool()> progressCancel = FWebUpdate->OnProgressCancel;
  // A window of the main window: closing that one (Ctrl+C, the end of the desktop session) closes the wizard with it.
  auto view = std::make_unique<TWebUpdateWizardView>(MessageBoxParent());
  view->SetWebUpdate(FWebUpdate);
  view->FAutoRun = FAutoRun;
  view->FAutoStart = FAutoStart;
  FWuWiz = view.get();
  view->exec();
  view.reset();
  FWebUpdate->OnFileProgress = fileProgress;
  FWebUpdate->OnProgressCancel = progressCancel;
  if (InitPath) QDir::setCurrent(previousFolder);
}

void TWebUpdateWizard::CloseWizard() {
  if (FWuWiz) FWuWiz->reject();
}
