// The dialogs and tray actions of the headless service module: the dialog numbers of the remote API's
// "show.ui.dialog", the terms on which the module opens a dialog's window, and the tray actions as a table (the tray
// menu and the action mask of "/run_as_api_server" are read from it). The windows themselves are rows of the window
// registry (windows/vxWindowRegistry.h), which hands the module their terms.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

// The dialogs the module opens; the numbers are the "uid_id" values of "show.ui.dialog".
enum TServiceDialog : uint8_t {
  sdlg_About = 1,
  sdlg_ATCManagement = 2,
  sdlg_BoardEtherCATMonitor = 3,
  sdlg_BoardFirmwareManager = 4,
  sdlg_BoardMonitor = 5,
  sdlg_BoardSettings = 6,
  sdlg_MacrosManagement = 7,
  sdlg_ChangeBoardIP = 8,
  sdlg_ParametersLibrary = 9,
  sdlg_ProgramSettings = 10,
  sdlg_ToolsLibrary = 11,
  sdlg_WorkCoordinates = 12,
};
constexpr int32_t kServiceDialogFirst = sdlg_About;
constexpr int32_t kServiceDialogLast = sdlg_WorkCoordinates;

// The dialog of a "uid_id"; none for a number outside 1..12.
std::optional<TServiceDialog> ServiceDialogOfUIDID(int32_t UIDID);

// How a dialog's window ended.
enum TServiceDialogResult : uint8_t {
  sdrs_NotAvailable,  // this build has no such window
  sdrs_Cancelled,
  sdrs_OK,
  sdrs_OKChanged,  // ended with OK and changed what it edits (board settings)
};

// What follows a dialog that ended with OK.
enum TServiceDialogFollowUp : uint8_t {
  sdfu_None,
  sdfu_SaveToolsAndInvalidate,       // tools library saved to the project's tools file, compilation invalidated
  sdfu_SaveParametersAndInvalidate,  // G-code parameters saved to the project's parameters file, compilation invalidated
  sdfu_SaveParametersAndClearData,   // G-code parameters saved, the project's compilation data cleared
  sdfu_RefreshSimulationOption,      // only when the window changed the board settings: the simulation option refreshed
};

// The terms on which a window opens and what follows it, the same for every caller (the tray, "show.ui.dialog", the
// main window's menus).
struct TServiceWindowTerms {
  const char* Name;            // for the log and the "not available" box
  int32_t AccessLevelFeature;  // the access-level feature that must be allowed; 0: none
  TServiceDialogFollowUp FollowUp;
  // The owner's refresh of the board data stops while it is open: the firmware download must not meet it.
  bool PausesBoardRefresh = false;
  // It changes the board's address: never while the board is at work, and an open connection is closed first, after
  // the operator agreed (where the build has no such window, only its "not available" box shows).
  bool ChangesBoardAddress = false;
};

enum TServiceTrayAction : uint8_t {
  stra_ConnectionOpen,
  stra_ConnectionClose,
  stra_ProgramSettings,
  stra_WorkCoordinates,
  stra_ParametersLibrary,
  stra_ToolsLibrary,
  stra_BoardMonitor,
  stra_BoardSettings,
  stra_BoardEtherCATMonitor,
  stra_ChangeBoardIP,
  stra_BoardFirmwareManager,
  stra_ATCManagement,
  stra_MacrosManagement,
  stra_About,
  stra_Exit,
};

// When an action may run, besides the mask bit and the module not being busy.
enum TServiceTrayCondition : uint8_t {
  strc_None,
  strc_ConnectionOpenFeature,   // cncf_ConnectionOpen available
  strc_ConnectionCloseFeature,  // cncf_ConnectionClose available
  strc_AccessLevelFeature,      // the dialog's access-level feature is allowed
  strc_BoardNotAtWork,  // the board is not homing, jogging, running, paused, measuring, scanning, changing a tool
                        // or retracting
};

struct TServiceTrayActionInfo {
  TServiceTrayAction Action;
  uint32_t MaskBit;  // bit of the "/run_as_api_server" value that offers the action
  const char* Caption;
  TServiceTrayCondition Condition;
  std::optional<TServiceDialog> Dialog;  // the dialog it opens, if any
  bool SeparatorBefore;                  // in the tray menu
};

// The actions in tray-menu order.
std::span<const TServiceTrayActionInfo> ServiceTrayActions();
const TServiceTrayActionInfo& ServiceTrayActionInfo(TServiceTrayAction Action);
