// The windowed side of the foundation: message boxes as task dialogs, the busy cursor and the list of top-level
// windows for re-translation. The windowed program calls InstallFoundationUi once after creating its QApplication.
#pragma once

#include "vxDialogUtils.h"

class QWidget;

class TWidgetMessageBoxHost final : public IMessageBoxHost {
 public:
  int32_t ShowCustomMessage(const TCustomMessageRequest& Request) override;
  void ShowErrorMessage(const TErrorMessageRequest& Request) override;
};

void InstallFoundationUi();
void UninstallFoundationUi();

// The window the boxes are centred on (the active window, else the main window when set).
void SetMessageBoxParent(QWidget* Parent);
// That window now (nullptr when there is none): the parent of a dialog that must close with the main window.
QWidget* MessageBoxParent();
