/*
 * Holds the table of the program's windows and opens them by id. Each row joins a dialog's terms,
 * the function that makes and runs its window, and its place in the menu and tool bar. Open runs
 * that function and tells the user when the window is not available; OpenWithFollowUp adds the
 * board address preparation before it and the row's follow-up after it. The window functions run
 * modally and turn the way a window was closed into a result.
 */
#include "vxWindowRegistry.h"

#include "vxATCManagementView.h"
#include "vxAboutView.h"
#include "vxAccessLevel.h"
#include "vxApplicationDimmer.h"
#include "vxBoardAddressChange.h"
#include "vxCNCManager.h"
#include "vxConfiguratorView.h"
#include "vxControllerMonitorView.h"
#include "vxControllerSettingsView.h"
#include "vxDialogUtils.h"
#include "vxEtherCATDiagnosticView.h"
#include "vxFirmwareManagerView.h"
#include "vxMacrosManagerView.h"
#include "vxParametersLibraryView.h"
#include "vxProgramSettingsView.h"
#include "vxServiceDialogFollowUp.h"
#include "vxToolsLibraryView.h"
#include "vxWorkCoordinatesView.h"

#include <QDialog>

#include <type_traits>

namespace {

// Blocks until the window closes; any ending other than Accepted counts as cancelled.
TServiceDialogResult Ended(QDialog& Window) { return Window.exec() == QDialog::Accepted ? sdrs_OK : sdrs_Cancelled; }

// A window made on the manager and the caller's window, whose OK is what the follow-up waits for.
// A window made on the roles of the manager it takes (one to five of them) and the caller's window, handed to Use.
template <class TView, class TUse>
TServiceDialogResult WithView(const TWindowContext& Context, TUse&& Use) {
  TCNCManager& m = Context.Manager;
  QWidget* parent = Context.Parent;
  using M = TCNCManager&;
  // The manager is passed once for each role the constructor takes, and the first form that fits
  // is used. Example: a view that takes three roles and a parent fails the first two tests and is
  // built as view(m, m, m, parent). A view that fits none of the first four forms must take five
  // roles, or it does not compile.
  if constexpr (std::is_constructible_v<TView, M, QWidget*>) {
    // The view lives on the stack in its branch, so Use must finish with it before returning.
    TView view(m, parent);
    return Use(view);
  } else if constexpr (std::is_constructible_v<TView, M, M, QWidget*>) {
    TView view(m, m, parent);
    return Use(view);
  } else if constexpr (std::is_constructible_v<TView, M, M, M, QWidget*>) {
    TView view(m, m, m, parent);
    return Use(view);
  } else if constexpr (std::is_constructible_v<TView, M, M, M, M, QWidget*>) {
    TView view(m, m, m, m, parent);
    return Use(view);
  } else {
    TView view(m, m, m, m, m, parent);
    return Use(view);
  }
}

// A window whose OK is what the follow-up waits for.
template <class TView>
TServiceDialogResult ShowView(const TWindowContext& Context) {
  return WithView<TView>(Context, [](TView& View) { return Ended(View); });
}

// Windows whose closing says nothing: closing them is OK.
template <class TView>
TServiceDialogResult ShowInformation(const TWindowContext& Context) {
  return WithView<TView>(Context, [](TView& View) {
    // The dialog's result is dropped, so even closing with Escape reports sdrs_OK.
    View.exec();
    return sdrs_OK;
  });
}

// Without a tools library there is nothing to manage.
TServiceDialogResult ShowATCManagement(const TWindowContext& Context) {
  // This result makes Open show the not-available message, so nothing is shown here.
  if (!Context.Manager.NGCTools()) return sdrs_NotAvailable;
  return ShowView<TATCManagementView>(Context);
}

// The firmware manager works on the board connection alone, and opens as a window of its own rather than over the
// caller's.
TServiceDialogResult ShowFirmwareManager(const TWindowContext& Context) {
  TFirmwareManagerView view(Context.Manager.BoardConnectionHost());
  return Ended(view);
}

TServiceDialogResult ShowBoardSettings(const TWindowContext& Context) {
  TControllerSettingsView view(Context.Manager, Context.Manager, Context.Manager, Context.Parent);
  // Changes are asked about only after OK; sdrs_OKChanged tells the caller that the settings
  // differ, sdrs_OK that they do not.
  if (view.exec() != QDialog::Accepted) return sdrs_Cancelled;
  return view.SettingsAreChanged() ? sdrs_OKChanged : sdrs_OK;
}

// The macros manager is never dimmed; the dimmer's mode comes back when it closes.
TServiceDialogResult ShowMacrosManagement(const TWindowContext& Context) {
  // The scope object must be made before the window and stay alive until it has closed, so it is a
  // named local rather than a temporary.
  const TApplicationDimmerModeScope undimmed(apdm_None);
  return ShowView<TMacrosManagerView>(Context);
}

// Save has handed the clones to the module, which saved both files.
TServiceDialogResult ShowProgramSettings(const TWindowContext& Context) {
  return ShowProgramSettingsDialog(Context.Manager, Context.Manager, Context.Manager, Context.Servers, Context.Parent)
             ? sdrs_OK
             : sdrs_Cancelled;
}

// Each dialog id has one row, which Find and SetFactory rely on. Every row names a menu action,
// while nullptr stands for a window without a tool bar action. A new window needs a row here and,
// if its OK changes data, the matching follow-up.
std::vector<TWindowRow> ProgramWindows() {
  return {
      {sdlg_About, {"About", 0, sdfu_None}, ShowInformation<TAboutView>, {"AboutAction", nullptr, wmcd_Always}},
      {sdlg_ATCManagement,
       {"ATC Management", 0, sdfu_SaveToolsAndInvalidate},
       ShowATCManagement,
       {"ATCManagementAction", "CNCTATCManagementAction", wmcd_ToolChanger}},
      {sdlg_BoardEtherCATMonitor,
       {"Board EtherCAT Monitor", 0, sdfu_None},
       ShowView<TEtherCATDiagnosticView>,
       {"BoardEtherCATMonitorAction", nullptr, wmcd_FieldBus}},
      {sdlg_BoardFirmwareManager,
       {"Board Firmware Manager", alft_FirmwareManager, sdfu_None, true},
       ShowFirmwareManager,
       {"BoardFirmwareManagerAction", nullptr, wmcd_Always}},
      {sdlg_BoardMonitor,
       {"Board Monitor", 0, sdfu_None},
       ShowInformation<TControllerMonitorView>,
       {"BoardMonitorAction", nullptr, wmcd_Connected}},
      {sdlg_BoardSettings,
       {"Board Settings", alft_BoardSettings, sdfu_RefreshSimulationOption},
       ShowBoardSettings,
       {"BoardSettingsAction", nullptr, wmcd_Always}},
      {sdlg_MacrosManagement,
       {"Macros Management", 0, sdfu_None},
       ShowMacrosManagement,
       {"MacrosManagementAction", "CNCTMacrosManagementAction", wmcd_Always}},
      {sdlg_ChangeBoardIP,
       {"Change Board IP", 0, sdfu_None, false, true},
       ShowInformation<TConfiguratorView>,
       {"ChangeBoardIPAction", nullptr, wmcd_ChangeBoardIPAllowed}},
      {sdlg_ParametersLibrary,
       {"Parameters Library", 0, sdfu_SaveParametersAndInvalidate},
       ShowView<TParametersLibraryView>,
       {"ParametersLibraryAction", "CNCTParametersLibraryAction", wmcd_Always}},
      {sdlg_ProgramSettings,
       {"Program Settings", 0, sdfu_None},
       ShowProgramSettings,
       {"ProgramSettingsAction", nullptr, wmcd_Always}},
      {sdlg_ToolsLibrary,
       {"Tools Library", 0, sdfu_SaveToolsAndInvalidate},
       ShowView<TToolsLibraryView>,
       {"ToolsLibraryAction", "CNCTToolsLibraryAction", wmcd_Always}},
      {sdlg_WorkCoordinates,
       {"Work Coordinates", 0, sdfu_SaveParametersAndClearData},
       ShowView<TWorkCoordinatesView>,
       {"WorkCoordinatesAction", "CNCTWorkCoordinatesAction", wmcd_Always}},
  };
}

}  // namespace

TWindowRegistry::TWindowRegistry() : FRows(ProgramWindows()) {}

// The pointer leads into the registry's own rows, so it must not outlive the registry. SetFactory
// changes a row in place and leaves such pointers valid.
const TWindowRow* TWindowRegistry::Find(TServiceDialog Id) const {
  for (const TWindowRow& row : FRows)
    if (row.Id == Id) return &row;
  return nullptr;
}

// Menu and tool bar names lead to the same row; the comparison is exact, including case. The tool
// bar name may be nullptr and is tested first.
const TWindowRow* TWindowRegistry::FindByAction(QStringView Name) const {
  for (const TWindowRow& row : FRows)
    if (Name == QLatin1String(row.Place.MenuAction) ||
        (row.Place.ToolBarAction && Name == QLatin1String(row.Place.ToolBarAction)))
      return &row;
  return nullptr;
}

// Replaces only the function; terms and place stay. An unknown id changes nothing, and an empty
// function makes the window unavailable.
void TWindowRegistry::SetFactory(TServiceDialog Id, TWindowFactory Open) {
  for (TWindowRow& row : FRows)
    if (row.Id == Id) row.Open = std::move(Open);
}

TServiceDialogResult TWindowRegistry::Open(TServiceDialog Id, const TWindowContext& Context) const {
  const TWindowRow* row = Find(Id);
  // Three cases end as not available: no row for the id, a row with an empty function, and a
  // function that answers so itself, as ShowATCManagement does without a tools library.
  const TServiceDialogResult result = row && row->Open ? row->Open(Context) : sdrs_NotAvailable;
  // Without a row there is no name to show, so the message gets an empty one.
  if (result == sdrs_NotAvailable) ShowNotAvailableMessage(row ? QString::fromLatin1(row->Terms.Name) : QString());
  return result;
}

TServiceDialogResult TWindowRegistry::OpenWithFollowUp(TServiceDialog Id, const TWindowContext& Context) const {
  const TWindowRow* row = Find(Id);
  // The preparation has to succeed before the window opens. If it is not ready, the call ends as
  // cancelled, with no window opened and no follow-up run.
  if (row && row->Terms.ChangesBoardAddress &&
      PrepareBoardAddressChange(Context.Manager, Context.Manager) != bacs_Ready)
    return sdrs_Cancelled;
  const TServiceDialogResult result = Open(Id, Context);
  // The follow-up is called after every outcome, cancelled and not available included, and
  // receives the result along with the row's kind of follow-up.
  if (row) RunDialogFollowUp(Context.Manager, row->Terms.FollowUp, result);
  return result;
}
