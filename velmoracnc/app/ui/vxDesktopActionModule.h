// The main window's action framework. TDesktopActions holds every action by its id (vxDesktopActionIds.h) with the
// handler its family gave it. TActionModule is one family: it makes its actions in the menus and toolbars the window
// hands it, connects each to a handler of its own, and sets their states from one snapshot of the machine
// (vxDesktopSnapshot.h).
//
// Qt has no update event for actions: the window runs the pass over every family every 250 ms and after commands
// whose effect must show at once; an update writes a state only when it changes (vxActionStates.h), so an idle
// machine costs no repaint. A command that another family owns is forwarded to its owner by id (Run), so that the
// owner's checks run too.
#pragma once

#include "vxDesktopActionIds.h"
#include "vxDesktopSnapshot.h"

#include <QKeySequence>
#include <QString>
#include <QStringView>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QWidget;
class TActionModule;
class TCNCManager;
class TDesktopView;

class TDesktopActions {
 public:
  // Window: the parent of the actions and the owner of their shortcuts.
  explicit TDesktopActions(QWidget& Window);
  ~TDesktopActions();
  TDesktopActions(const TDesktopActions&) = delete;
  TDesktopActions& operator=(const TDesktopActions&) = delete;

  QWidget& Window() const { return FWindow; }
  // The action of Id; nullptr until its family made it.
  QAction* Action(TActionId Id) const { return FActions[static_cast<size_t>(Id)]; }
  // The action with this object name; nullptr for a name without an action.
  QAction* Action(QStringView Name) const;
  // Registers Action (owned by the window through Qt's parent chain) under Id, with the object name of its row; its
  // triggered signal runs Handler. An entry without a handler is a separator, a submenu's own item or a toolbar
  // widget.
  QAction* Add(TActionId Id, QAction* Action, std::function<void()> Handler = {});
  // Runs Id's handler as its trigger does, whether the action is enabled or not.
  void Run(TActionId Id);
  // Runs the handler of the action Sender (compared by identity); nothing for an action without one.
  void Execute(QAction* Sender);

  // Takes a family (the window decides the order of their updates).
  template <class TModule>
  TModule& AddModule(std::unique_ptr<TModule> Module) {
    TModule& module = *Module;
    FModules.push_back(std::move(Module));
    return module;
  }
  // The family of this type; nullptr for none.
  template <class TModule>
  TModule* Module() const {
    for (const std::unique_ptr<TActionModule>& module : FModules)
      if (auto* found = dynamic_cast<TModule*>(module.get())) return found;
    return nullptr;
  }
  // One family's update from S; a failure is logged and leaves the other families to the caller.
  void Update(TActionModule& Module, const TDesktopSnapshot& S);

 private:
  QWidget& FWindow;
  std::array<QAction*, kActionIdCount> FActions{};
  std::array<std::function<void()>, kActionIdCount> FHandlers;
  std::vector<std::unique_ptr<TActionModule>> FModules;
};

class TActionModule {
 public:
  TActionModule(TDesktopView& Window, const char* Name) : FWindow(Window), FName(Name) {}
  virtual ~TActionModule() = default;
  TActionModule(const TActionModule&) = delete;
  TActionModule& operator=(const TActionModule&) = delete;

  // The family's name in logs.
  const char* Name() const { return FName; }
  // Sets the family's action states from S, writing only changes.
  virtual void Update(const TDesktopSnapshot& S) = 0;

 protected:
  // Makes Id's action with its caption (also its hint) and the picture of its row, connected to Handler. A shortcut
  // works while the window has the input, with or without a menu bar.
  QAction* Add(TActionId Id, const QString& Caption, std::function<void()> Handler, const QKeySequence& Shortcut = {});
  // Registers an action made elsewhere under Id: a separator, a submenu's own item, a toolbar widget.
  QAction* Adopt(TActionId Id, QAction* Action);
  QAction* Action(TActionId Id) const;
  TDesktopActions& Actions() const;
  TDesktopView& Window() const { return FWindow; }
  TCNCManager& Manager() const;

 private:
  TDesktopView& FWindow;
  const char* FName;
};
