/*
 * Keeps the tray actions in one constant table and hands out a view of it or a reference into it,
 * so both stay valid until the program ends. The dialog number check rests on the enum's bounds,
 * not on the table.
 */
#include "vxServiceDataModuleTypes.h"

namespace {

// Rows stand in menu order, not bit order; no two share a bit, so a mask of 640 (128 + 512) picks
// Connection Open and Exit.
constexpr TServiceTrayActionInfo kActions[] = {
    {stra_ConnectionOpen, 128, "Connection Open", strc_ConnectionOpenFeature, std::nullopt, false},
    {stra_ConnectionClose, 256, "Connection Close", strc_ConnectionCloseFeature, std::nullopt, false},
    {stra_ProgramSettings, 4096, "Program Settings...", strc_None, sdlg_ProgramSettings, true},
    {stra_WorkCoordinates, 16384, "Work Coordinates...", strc_None, sdlg_WorkCoordinates, true},
    {stra_ParametersLibrary, 2048, "Parameters Library...", strc_None, sdlg_ParametersLibrary, false},
    {stra_ToolsLibrary, 8192, "Tools Library...", strc_None, sdlg_ToolsLibrary, false},
    {stra_BoardMonitor, 16, "Board Monitor...", strc_None, sdlg_BoardMonitor, true},
    {stra_BoardSettings, 32, "Board Settings...", strc_AccessLevelFeature, sdlg_BoardSettings, false},
    {stra_BoardEtherCATMonitor, 4, "Board EtherCAT Monitor...", strc_None, sdlg_BoardEtherCATMonitor, true},
    {stra_ChangeBoardIP, 64, "Change Board IP...", strc_None, sdlg_ChangeBoardIP, true},
    {stra_BoardFirmwareManager, 8, "Board Firmware Manager...", strc_AccessLevelFeature, sdlg_BoardFirmwareManager,
     false},
    {stra_ATCManagement, 2, "ATC Management", strc_None, sdlg_ATCManagement, true},
    {stra_MacrosManagement, 1024, "Macros Management", strc_None, sdlg_MacrosManagement, false},
    {stra_About, 1, "About...", strc_None, sdlg_About, true},
    {stra_Exit, 512, "Exit", strc_BoardNotAtWork, std::nullopt, true},
};

}  // namespace

std::optional<TServiceDialog> ServiceDialogOfUIDID(int32_t UIDID) {
  // Checked before the cast, which narrows to eight bits and would turn 257 into 1, sdlg_About.
  if (UIDID < kServiceDialogFirst || UIDID > kServiceDialogLast) return std::nullopt;
  return static_cast<TServiceDialog>(UIDID);
}

std::span<const TServiceTrayActionInfo> ServiceTrayActions() { return kActions; }

const TServiceTrayActionInfo& ServiceTrayActionInfo(TServiceTrayAction Action) {
  for (const TServiceTrayActionInfo& info : kActions)
    if (info.Action == Action) return info;
  // Every enumerator has a row above; an action added without one would pass for Connection Open.
  return kActions[0];
}
