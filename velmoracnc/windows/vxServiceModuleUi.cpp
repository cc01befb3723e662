/*
 * Offers the service module's actions in a tray menu and opens its dialogs. The constructor builds
 * the menu and keeps each action under its id, but the actions do nothing until ShowTray hands
 * over the module. From then on a chosen action goes to the module's ExecuteAction, and the module
 * also decides which actions are enabled. Dialogs are looked up and opened through the window
 * registry.
 */
#include "vxServiceModuleUi.h"

#include "vxCNCManager.h"
#include "vxConnectView.h"
#include "vxGNUGetTextUtils.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

#include <utility>

namespace {

// The tray shows the program's mark: a white "V" on a blue disc, drawn rather than shipped as a file.
QIcon ProgramTrayIcon() {
  QPixmap pixmap(64, 64);
  // A new pixmap has undefined content, so it is cleared before the disc is drawn.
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

TServiceModuleUi::TServiceModuleUi(TCNCManager& Manager, TWindowRegistry Windows)
    : FManager(Manager), FWindows(std::move(Windows)), FMenu(std::make_unique<QMenu>()) {
  for (const TServiceTrayActionInfo& info : ServiceTrayActions()) {
    if (info.SeparatorBefore) FMenu->addSeparator();
    QAction* action = FMenu->addAction(_(info.Caption));
    // The id is copied because the lambda outlives the loop's reference.
    const TServiceTrayAction id = info.Action;
    connect(action, &QAction::triggered, this, [this, id]() {
      if (FModule) FModule->ExecuteAction(id);
    });
    // The menu owns the action; the map only points to it.
    FActions[id] = action;
  }
  // The states shown are those of the moment the menu opens.
  connect(FMenu.get(), &QMenu::aboutToShow, this, &TServiceModuleUi::UpdateActions);
}

TServiceModuleUi::~TServiceModuleUi() {
  // The icon does not own its menu. FTrayIcon is declared after FMenu and so is destroyed before
  // it.
  if (FTrayIcon) FTrayIcon->hide();
}

QAction* TServiceModuleUi::Action(TServiceTrayAction Action) const {
  const auto it = FActions.find(Action);
  return it == FActions.end() ? nullptr : it->second;
}

void TServiceModuleUi::ShowTray(TServiceDataModule& Module) {
  // Stored before the tray check, so the menu's actions work even where no tray is available.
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

const TServiceWindowTerms* TServiceModuleUi::WindowTerms(TServiceDialog Dialog) const {
  const TWindowRow* row = FWindows.Find(Dialog);
  return row ? &row->Terms : nullptr;
}

// A row whose factory is empty has terms but cannot be opened, so WindowTerms may answer where
// this is false.
bool TServiceModuleUi::HasDialog(TServiceDialog Dialog) const {
  const TWindowRow* row = FWindows.Find(Dialog);
  return row && row->Open;
}

// The dialogs have no parent: the module has no window of its own.
TServiceDialogResult TServiceModuleUi::ShowDialog(TServiceDialog Dialog) {
  // This only opens the window; the registry's follow-up step is not run here. Before ShowTray
  // there is no module, and the servers are passed as nullptr.
  return FWindows.Open(Dialog, {FManager, FModule ? FModule->ServiceServers() : nullptr, nullptr});
}

void TServiceModuleUi::Retranslate() {
  // Captions are translated from the source table, not from the text shown, so the language can
  // change repeatedly.
  for (const TServiceTrayActionInfo& info : ServiceTrayActions())
    if (QAction* action = Action(info.Action)) action->setText(_(info.Caption));
}

// The dialog's own exec result is not used; the outcome is the view's job state, read after it has
// closed.
TJobState TServiceModuleUi::ShowConnectDialog(bool FastMode, bool& SettingsChanged) {
  TConnectView view(FManager.BoardConnectionHost());
  view.SetFastMode(FastMode);
  view.exec();
  SettingsChanged = view.SettingsAreChanged();
  return view.JobState();
}
