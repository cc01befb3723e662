/*
 * Keeps the window's actions and their handlers in arrays indexed by action id. A module builds an
 * action with its caption, picture and shortcut, then registers it here. After that, a trigger or
 * Execute() reaches the handler through Run().
 */
#include "vxDesktopActionModule.h"

#include "vxActionStates.h"
#include "vxAppUiLog.h"
#include "vxDesktopView.h"
#include "vxExceptionUtils.h"

#include <QAction>
#include <QWidget>

TDesktopActions::TDesktopActions(QWidget& Window) : FWindow(Window) {}

TDesktopActions::~TDesktopActions() = default;

QAction* TDesktopActions::Action(QStringView Name) const {
  const std::optional<TActionId> id = ActionIdByName(Name);
  return id ? Action(*id) : nullptr;
}

QAction* TDesktopActions::Add(TActionId Id, QAction* Action, std::function<void()> Handler) {
  const size_t i = static_cast<size_t>(Id);
  Action->setObjectName(QLatin1String(ActionRow(Id).Name));
  FActions[i] = Action;
  if (Handler) {
    FHandlers[i] = std::move(Handler);
    // The lambda holds the id, not the handler, so a trigger runs whatever the slot holds then.
    // Adding the same action again with a handler would connect it twice.
    QObject::connect(Action, &QAction::triggered, &FWindow, [this, Id]() { Run(Id); });
  }
  return Action;
}

void TDesktopActions::Run(TActionId Id) {
  if (const std::function<void()>& handler = FHandlers[static_cast<size_t>(Id)]) handler();
}

void TDesktopActions::Execute(QAction* Sender) {
  if (!Sender) return;
  // The scan doesn't stop at a match: an action registered under two ids runs both handlers.
  for (size_t i = 0; i < kActionIdCount; ++i)
    if (FActions[i] == Sender) Run(static_cast<TActionId>(i));
}

void TDesktopActions::Update(TActionModule& Module, const TDesktopSnapshot& S) {
  try {
    // An exception is logged under the module's name and stops here, so the caller can carry on.
    Module.Update(S);
  } catch (...) {
    LogCaughtException(lcAppUi, Q_FUNC_INFO, Module.Name());
  }
}

QAction* TActionModule::Add(TActionId Id, const QString& Caption, std::function<void()> Handler,
                            const QKeySequence& Shortcut) {
  QWidget& window = Actions().Window();
  auto* action = new QAction(Caption, &window);
  action->setToolTip(Caption);
  SetActionPicture(action, ActionRow(Id).Picture);
  if (!Shortcut.isEmpty()) {
    action->setShortcut(Shortcut);
    action->setShortcutContext(Qt::WindowShortcut);
    window.addAction(action);  // the shortcut works while the window has the input, menu bar or not
  }
  return Actions().Add(Id, action, std::move(Handler));
}

// Sets the object name from the row but leaves caption, picture and shortcut as they are.
QAction* TActionModule::Adopt(TActionId Id, QAction* Action) { return Actions().Add(Id, Action); }

QAction* TActionModule::Action(TActionId Id) const { return Actions().Action(Id); }

TDesktopActions& TActionModule::Actions() const { return FWindow.Actions(); }

TCNCManager& TActionModule::Manager() const { return FWindow.Manager(); }
