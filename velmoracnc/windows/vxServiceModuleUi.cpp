#include "vxServiceModuleUi.h"

#include "vxAboutView.h"
#include "vxWorkCoordinatesView.h"

#include "vxATCManagementView.h"
#include "vxCNCManager.h"
#include "vxConfiguratorView.h"
#include "vxConnectView.h"
#include "vxControllerMonitorView.h"
#include "vxControllerSettingsView.h"
#include "vxDialogUtils.h"
#include "vxEtherCATDiagnosticView.h"
#include "vxFirmwareManagerView.h"
#include "vxGNUGetTextUtils.h"
#include "vxMacrosManagerView.h"
#include "vxParametersLibraryView.h"
#include "vxProgramSettingsView.h"
#include "vxToolsLibraryView.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace {

// The tray shows the program's mark: a white "V" on a blue disc, drawn rather than shipped as a file.
QIcon ProgramTrayIcon() {
  QPixmap pixmap(64, 64);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(QColor(0x1F, 0x5F, 0xA8));
  painter.setPen(Qt::NoPen);
  painter.drawEllipse(2, 2, 60, 60);
  QFont font = painter.font();
  font.setBold(true);
  font.setPixelSize(40);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("V"));
  return QIcon(pixmap);
}

}  // namespace

TServiceModuleUi::TServiceModuleUi(TCNCManager& Manager) : FManager(Manager), FMenu(std::make_unique<QMenu>()) {
  for (const TServiceTrayActionInfo& info : ServiceTrayActions()) {
    if (info.SeparatorBefore) FMenu->addSeparator();
    QAction* action = FMenu->addAction(_(info.Caption));
    const TServiceTrayAction id = info.Action;
    connect(action, &QAction::triggered, this, [this, id]() {
      if (FModule) FModule->ExecuteAction(id);
    });
    FActions[id] = action;
  }
  // The states shown are those of the moment the menu opens.
  connect(FMenu.get(), &QMenu::aboutToShow, this, &TServiceModuleUi::UpdateActions);
}

TServiceModuleUi::~TServiceModuleUi() {
  if (FTrayIcon) FTrayIcon->hide();
}

QAction* TServiceModuleUi::Action(TServiceTrayAction Action) const {
  const auto it = FActions.find(Action);
  return it == FActions.end() ? nullptr : it->second;
}

void TServiceModuleUi::ShowTray(TServiceDataModule& Module) {
  FModule = &Module;
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
  FTrayIcon = std::make_unique<QSystemTrayIcon>(ProgramTrayIcon());
  FTrayIcon->setToolTip(QStringLiteral("VelmoraCNC - %1").arg(FManager.Machine()));
  FTrayIcon->setContextMenu(FMenu.get());
  connect(FTrayIcon.get(), &QSystemTrayIcon::activated, this, &TServiceModuleUi::UpdateActions);
  UpdateActions();
  FTrayIcon->show();
}

void TServiceModuleUi::UpdateActions() {
  if (!FModule) return;
  for (const auto& [id, action] : FActions) action->setEnabled(FModule->ActionEnabled(id));
}

bool TServiceModuleUi::HasDialog(TServiceDialog Dialog) const {
  switch (Dialog) {
    case sdlg_BoardFirmwareManager:
    case sdlg_BoardMonitor:
    case sdlg_BoardSettings:
    case sdlg_ToolsLibrary:
    case sdlg_ATCManagement:
    case sdlg_MacrosManagement:
    case sdlg_ChangeBoardIP:
    case sdlg_BoardEtherCATMonitor:
    case sdlg_ParametersLibrary:
    case sdlg_About:
    case sdlg_WorkCoordinates:
    case sdlg_ProgramSettings: return true;
    default: return false;
  }
}

TServiceDialogResult TServiceModuleUi::ShowDialog(TServiceDialog Dialog) {
  switch (Dialog) {
    case sdlg_BoardFirmwareManager: {
      TFirmwareManagerView view(FManager.BoardConnectionHost());
      return view.exec() == QDialog::Accepted ? sdrs_OK : sdrs_Cancelled;
    }
    // The monitor's result says nothing: closing it is OK.
    case sdlg_BoardMonitor: ShowBoardMonitorDialog(FManager); return sdrs_OK;
    case sdlg_BoardSettings: {
      TControllerSettingsView view(FManager);
      if (view.exec() != QDialog::Accepted) return sdrs_Cancelled;
      return view.SettingsAreChanged() ? sdrs_OKChanged : sdrs_OK;
    }
    // OK lets the module save the machine's library to the project's tools file.
    case sdlg_ToolsLibrary: {
      TToolsLibraryView view(FManager);
      return view.exec() == QDialog::Accepted ? sdrs_OK : sdrs_Cancelled;
    }
    case sdlg_ATCManagement: {
      if (!FManager.NGCTools()) break;
      TATCManagementView view(FManager);
      return view.exec() == QDialog::Accepted ? sdrs_OK : sdrs_Cancelled;
    }
    case sdlg_MacrosManagement: {
      TMacrosManagerView view(FManager);
      return view.exec() == QDialog::Accepted ? sdrs_OK : sdrs_Cancelled;
    }
    // The module has closed the board connection before (and refused while the board is at work).
    case sdlg_ChangeBoardIP: {
      TConfiguratorView view(FManager);
      view.exec();
      return sdrs_OK;
    }
    case sdlg_BoardEtherCATMonitor: {
      TEtherCATDiagnosticView view(FManager);
      return view.exec() == QDialog::Accepted ? sdrs_OK : sdrs_Cancelled;
    }
    // OK lets the module write the machine's parameters to the project's parameters file.
    case sdlg_ParametersLibrary: {
      TParametersLibraryView view(FManager);
      return view.exec() == QDialog::Accepted ? sdrs_OK : sdrs_Cancelled;
    }
    case sdlg_About: {
      TAboutView view(FManager);
      view.exec();
      return sdrs_OK;
    }
    // OK (Save) lets the module save the parameters and clear the compiled program.
    case sdlg_WorkCoordinates: {
      TWorkCoordinatesView view(FManager);
      return view.exec() == QDialog::Accepted ? sdrs_OK : sdrs_Cancelled;
    }
    // Save has handed the clones to the module, which saved both files.
    case sdlg_ProgramSettings:
      return ShowProgramSettingsDialog(FManager, FModule ? FModule->ServiceServers() : nullptr) ? sdrs_OK
                                                                                                : sdrs_Cancelled;
    default: break;
  }
  const TServiceDialogInfo* info = ServiceDialogInfo(Dialog);
  ShowNotAvailableMessage(info ? QString::fromLatin1(info->Name) : QString());
  return sdrs_NotAvailable;
}

void TServiceModuleUi::Retranslate() {
  for (const TServiceTrayActionInfo& info : ServiceTrayActions())
    if (QAction* action = Action(info.Action)) action->setText(_(info.Caption));
}

TJobState TServiceModuleUi::ShowConnectDialog(bool FastMode, bool& SettingsChanged) {
  TConnectView view(FManager.BoardConnectionHost());
  view.SetFastMode(FastMode);
  view.exec();
  SettingsChanged = view.SettingsAreChanged();
  return view.JobState();
}
