// The windows that the main window's menus and CNC toolbar, the tray of the headless program and the remote API's
// "show.ui.dialog" open: one row per window with its dialog number, the terms it opens on and what follows it (name,
// access level, follow-up), the factory that shows it, and its place in the main window's menus. Every caller opens a
// window through its row, so that the window, its access level and its follow-up are written once.
//
// A factory shows its window modally and frees it; the caller checks the terms before (access level, board address)
// and runs the follow-up after. Main thread only.
#pragma once

#include "vxServiceDataModuleTypes.h"

#include <QStringView>

#include <functional>
#include <span>
#include <vector>

class QWidget;
class TCNCManager;
class TServiceServersManager;

// What a window is opened with; each factory hands its window the part it needs (the firmware manager the board
// connection host).
struct TWindowContext {
  TCNCManager& Manager;
  // The program's own servers, which the program settings' Service Servers page drives; nullptr where there are none.
  TServiceServersManager* Servers = nullptr;
  QWidget* Parent = nullptr;
};

// Shows the window modally; how it ended (sdrs_NotAvailable: it cannot be shown now).
using TWindowFactory = std::function<TServiceDialogResult(const TWindowContext& Context)>;

// When the main window's menus offer a window, besides the access level of its terms.
enum TWindowMenuCondition : uint8_t {
  wmcd_Always,
  wmcd_Connected,    // the board is connected
  wmcd_FieldBus,     // connected to a board with a field bus
  wmcd_ToolChanger,  // the board settings give a tool changer type and slot ids
  // The access level allows changing the board's address; the tray and the remote API offer the window without it.
  wmcd_ChangeBoardIPAllowed,
};

// Where the main window shows a window: its menu item and the CNC toolbar's button, by their names in the main
// window's action table, which gives their menus and pictures.
struct TWindowMenuPlace {
  const char* MenuAction;
  const char* ToolBarAction;  // nullptr: no button
  TWindowMenuCondition Condition;
};

struct TWindowRow {
  TServiceDialog Id;  // also the "uid_id" of "show.ui.dialog"
  TServiceWindowTerms Terms;
  TWindowFactory Open;  // nullptr: this build has no such window
  TWindowMenuPlace Place;
};

class TWindowRegistry {
 public:
  // The program's windows, in "uid_id" order.
  TWindowRegistry();

  std::span<const TWindowRow> Rows() const { return FRows; }
  // nullptr for a dialog without a row.
  const TWindowRow* Find(TServiceDialog Id) const;
  // The row whose menu item or toolbar button has this action name; nullptr for none.
  const TWindowRow* FindByAction(QStringView Name) const;
  // Puts another factory in a row's place (nullptr: the build has no such window); tests use it.
  void SetFactory(TServiceDialog Id, TWindowFactory Open);

  // Shows the window of Id modally; where the build has none or it cannot be shown, its "not available" box
  // (sdrs_NotAvailable). The terms are the caller's to check, the follow-up the caller's to run.
  TServiceDialogResult Open(TServiceDialog Id, const TWindowContext& Context) const;
  // Opens the window of Id as the main window's menus and toolbar do: a window that changes the board's address only
  // once the board is free of it (the operator agreed to close an open connection), then the follow-up its ending
  // calls for. The access level is the menu's to check, which disables the item.
  TServiceDialogResult OpenWithFollowUp(TServiceDialog Id, const TWindowContext& Context) const;

 private:
  std::vector<TWindowRow> FRows;
};
