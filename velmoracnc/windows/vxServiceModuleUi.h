// The windows of the headless service module: a tray icon whose menu offers the module's actions, and the dialogs
// they and "show.ui.dialog" open, the rows of the window registry. Made by the program entry only where a desktop with
// a system tray exists.
#pragma once

#include "vxServiceDataModule.h"
#include "vxWindowRegistry.h"

#include <QObject>

#include <map>
#include <memory>

class QAction;
class QMenu;
class QSystemTrayIcon;
class TCNCManager;

class TServiceModuleUi final : public QObject, public IServiceModuleUi {
  Q_OBJECT
 public:
  // Windows: the registry the dialogs are opened from (tests put their own windows in it).
  explicit TServiceModuleUi(TCNCManager& Manager, TWindowRegistry Windows = {});
  ~TServiceModuleUi() override;

  QMenu* Menu() const { return FMenu.get(); }
  QAction* Action(TServiceTrayAction Action) const;

  void ShowTray(TServiceDataModule& Module) override;
  void UpdateActions() override;
  const TServiceWindowTerms* WindowTerms(TServiceDialog Dialog) const override;
  bool HasDialog(TServiceDialog Dialog) const override;
  TServiceDialogResult ShowDialog(TServiceDialog Dialog) override;
  TJobState ShowConnectDialog(bool FastMode, bool& SettingsChanged) override;
  void Retranslate() override;

 private:
  TCNCManager& FManager;
  TWindowRegistry FWindows;
  TServiceDataModule* FModule = nullptr;
  std::unique_ptr<QMenu> FMenu;
  std::unique_ptr<QSystemTrayIcon> FTrayIcon;
  std::map<TServiceTrayAction, QAction*> FActions;
};
