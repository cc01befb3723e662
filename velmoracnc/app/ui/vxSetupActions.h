// The Setup, Functions and Help menus of the main window: the program's and the board's configuration and diagnostic
// windows, the tool changer and the macros manager, the update check, the remote-support programs, mail, the forum,
// the online documentation and the information windows. Every window is modal and freed when it closes, also when it
// raises; the busy cursor of a Setup command, the dimmer mode and the window's update timer come back the same way.
// After OK the libraries and the work coordinates follow up as the headless module's dialogs do.
#pragma once

#include "vxDesktopActionModule.h"

#include <QString>
#include <QUrl>

class QMenu;

class TSetupActions : public TActionModule {
 public:
  explicit TSetupActions(TDesktopView& Window);
  // Fills the three menus of the menu bar.
  void Build(QMenu& Setup, QMenu& Functions, QMenu& Help);
  // Setup, Functions and Help in this order; one menu's failure is logged and leaves the others current.
  void Update(const TDesktopSnapshot& S) override;

  // The online manuals for a user-interface language ("it_IT" has its own, every other language the English ones).
  static QString OnlineDocumentationAddress(const QString& Language);
  // The support request as a mail address with its subject and body.
  static QUrl SupportMailAddress();

 private:
  void UpdateSetup(const TDesktopSnapshot& S);
  void UpdateFunctions(const TDesktopSnapshot& S);
  void UpdateHelp(const TDesktopSnapshot& S);
  // Work Coordinates: after OK the parameters are saved, the compilation dropped and the 3D view follows.
  void ShowWorkCoordinates();
  void ShowFirmwareManager();
  // Help, Check for Updates: the open connection closed after the operator agrees, the window's timer stopped around
  // the interactive check.
  void CheckForUpdates();
};
