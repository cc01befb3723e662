// The Setup, Functions and Help menus of the main window: the program's and the board's configuration and diagnostic
// windows, the tool changer and the macros manager, the update check, the remote-support programs, mail, the forum,
// the online documentation and the information windows. The windows are the window registry's rows, opened with the
// follow-ups the headless module's dialogs have; every one is modal and freed when it closes, also when it raises; the
// busy cursor of a Setup command, the dimmer mode and the window's update timer come back the same way.
#pragma once

#include "vxDesktopActionModule.h"
#include "vxWindowRegistry.h"

#include <QString>
#include <QUrl>

class QMenu;

class TSetupActions : public TActionModule {
 public:
  explicit TSetupActions(TDesktopView& Window);
  // Fills the three menus of the menu bar.
  void Build(QMenu& Setup, QMenu& Functions, QMenu& Help);
  // Setup, Help and the registry's windows (the whole Functions menu) in this order; one part's failure is logged and
  // leaves the others current.
  void Update(const TDesktopSnapshot& S) override;

  // The online manuals for a user-interface language ("it_IT" has its own, every other language the English ones).
  static QString OnlineDocumentationAddress(const QString& Language);
  // The support request as a mail address with its subject and body.
  static QUrl SupportMailAddress();

 private:
  void UpdateSetup(const TDesktopSnapshot& S);
  void UpdateHelp(const TDesktopSnapshot& S);
  // The menu items of the registry's rows, enabled as their access levels and menu conditions allow.
  void UpdateWindows(const TDesktopSnapshot& S);
  // Opens the registry's window with its follow-up; after the work coordinates the 3D view follows, after board
  // settings that changed every setting of the window.
  void OpenWindow(TServiceDialog Id);
  // Help, Check for Updates: the open connection closed after the operator agrees, the window's timer stopped around
  // the interactive check.
  void CheckForUpdates();

  // The window's registry, whose firmware manager is the components' window (which also opens when a connection asks
  // for new firmware).
  TWindowRegistry FWindows;
};
