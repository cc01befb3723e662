/*
 * Holds one fixed table that describes every desktop action: its id, its name as text, its family,
 * the menu or toolbar it sits in and its starting picture. The position of a row equals the
 * numeric value of its id, which a compile-time check enforces, so ActionRow can find a row by
 * plain indexing. ActionRows hands out the whole table in that order. ActionIdByName goes the
 * other way, from text to id, through a hash that is built from the table on first use.
 */
#include "vxDesktopActionIds.h"

#include <QHash>
#include <QString>

#include <array>

namespace {

// The menus and toolbars that hold the actions (their object names).
constexpr const char* kNoPlace = nullptr;
// Place of the first and longest run of rows. Its sixteen separators and the two container items
// have no picture; the remaining rows take theirs through Bar.
constexpr const char* kCNCToolBar = "CNCToolBar";
// Holds ten rows, all with a picture from the G-code list and none of them a separator.
constexpr const char* kGCodeEditorTools = "GCodeEditorTools";
// Has its own ids for cut, copy, paste and going to the last executed line, apart from those of
// the editor's toolbar: GCECutAction here and GCTCutAction there. Code that changes the state of
// one has to treat the other as a separate action.
constexpr const char* kGCodePopupMenu = "GCodePopupMenu";
// Five rows without pictures, one for each tool-path mode.
constexpr const char* kToolPathModePopupMenu = "ToolPathModePopupMenu";
// Holds only the two rows ending in Item. The rows ending in Action with the same stem, such as
// FeatureWorkAction, belong to the same family but have no place.
constexpr const char* kFeaturesToolBar = "FeaturesToolBar";
// Split like the features toolbar: the program and machine items are here, while their actions
// have no place. CoordinatesInfoAction has no matching item at all.
constexpr const char* kCoordinatesToolBar = "CoordinatesToolBar";
// Holds the six separators and the editor's hide and restore actions. The seven page actions
// between the separators have no place, so a search by this name doesn't find them.
constexpr const char* kCenterAreaToolBar = "CenterAreaToolBar";
// RecentFilesAction is one of the rows here; the entries under it have a place of their own,
// though they share the file family.
constexpr const char* kFileItem = "FileItem";
// Holds MRU01Action to MRU08Action and the action that clears the list. A longer list needs new
// ids as well as new rows.
constexpr const char* kRecentFilesItem = "RecentFilesItem";
// Six rows without pictures. FindAction and ReplaceAction are other ids than the GCTFindAction and
// GCTReplaceAction of the editor's toolbar.
constexpr const char* kEditItem = "EditItem";
// Ten rows, of which only ChangeAccessLevelAction has a picture.
constexpr const char* kSetupItem = "SetupItem";
// Only two rows. Both commands also exist on the CNC toolbar under ids that start with CNCT, and
// there they have pictures.
constexpr const char* kFunctionsItem = "FunctionsItem";
// Eleven rows, two of them separators. These are named after the group they introduce instead of
// being numbered, and only AboutAction has a picture.
constexpr const char* kHelpItem = "HelpItem";
// Used by two families: the view rows, and the four view-mode rows that end in Item. Place and
// family are therefore independent, and neither can be derived from the other. The four rows also
// stand apart from the rest, after the view-mode popup's rows.
constexpr const char* kViewItem = "ViewItem";
// Nineteen rows: six sides, eight ISO views, four custom views and the entry for saving custom
// views.
constexpr const char* kViewModePopupMenu = "ViewModePopupMenu";
// Holds the four actions that save a custom view. Their parent entry,
// ViewModeSaveCustomViewsAction, sits in the view-mode popup menu.
constexpr const char* kViewModeSaveCustomViewsItem = "ViewModeSaveCustomViewsItem";
// Mixes the machine and position families. In the table its rows are interrupted by those of the
// two axis submenus, so a reader of one place has to go through the whole table and can't stop at
// the first foreign row.
constexpr const char* kMachineItem = "MachineItem";
// Seven rows: one for each axis letter X, Y, Z, A, B and C, and one for all axes. The parent entry
// is ZeroAxesAction in the machine menu.
constexpr const char* kZeroAxesItem = "ZeroAxesItem";
// Built like the zero menu with six axes and one row for all, but the last is named
// SetAllPositionsAction and doesn't follow the SetPosition pattern of the others.
constexpr const char* kSetAxesPositionsItem = "SetAxesPositionsItem";
// Only two rows, and their names carry no axis letter, unlike those of the two axis submenus.
constexpr const char* kPositionPopupMenu = "PositionPopupMenu";
// The seven rows here have very short names: looking up "XAction" gives the homing action of X,
// not ZeroXAction or SetPositionXAction.
constexpr const char* kCNCTHomingPopupMenu = "CNCTHomingPopupMenu";
// Fifteen rows at the end of the table, all with pictures from the left toolbar's list. There is a
// zero action for each of the six axes but none for all of them.
constexpr const char* kMACToolBar = "MACToolBar";

// The picture lists.
constexpr TActionPicture Bar(const char* Key) { return {apl_ToolBar, Key}; }
// Used only by the machine toolbar's rows, whose keys are therefore looked up in a different list
// from those of the CNC toolbar.
constexpr TActionPicture LeftBar(const char* Key) { return {apl_ToolBarLeft, Key}; }
// Used only by the editor's toolbar. The keys are plain words such as "cut" or "save" and have a
// meaning only together with their list.
constexpr TActionPicture GCode(const char* Key) { return {apl_GCode, Key}; }
// Used by just two rows. One of them has the key "access_level_disabled", which the CNC toolbar
// uses too, so a key identifies a picture only in combination with its list.
constexpr TActionPicture MainMenu(const char* Key) { return {apl_MainMenu, Key}; }
// Used only by the two actions that hide and restore the editor area.
constexpr TActionPicture CAEditor(const char* Key) { return {apl_CAEditor, Key}; }

// A row: the id, its object name (the id's own name), its family, its place, its picture.
#define VX_ACTION(Id, Family, Place, Picture) \
  { TActionId::Id, #Id, Family, Place, Picture }

// The order of the rows is fixed by the ids, not by the menus. A new action needs its row at
// exactly the position its id has: without the row of CNCTSeparator01, CNCTConnectionAction with
// the value 2 would stand at index 1, and the build would stop. The name comes from the id itself,
// so renaming an id also changes the text that ActionIdByName accepts. An empty picture, written
// {}, marks rows that have none, such as separators and most menu entries.
constexpr std::array<TActionRow, kActionIdCount> kActionRows = {{
    // CNC toolbar
    VX_ACTION(CNCTMainMenuPopupAction, acfm_CNCToolBar, kCNCToolBar, Bar("main_menu_enabled")),
    VX_ACTION(CNCTSeparator01, acfm_CNCToolBar, kCNCToolBar, {}),
    VX_ACTION(CNCTConnectionAction, acfm_CNCToolBar, kCNCToolBar, Bar("state_disconnected")),
    VX_ACTION(CNCTSeparator02, acfm_CNCToolBar, kCNCToolBar, {}),
    VX_ACTION(CNCTAccessLevelAction, acfm_CNCToolBar, kCNCToolBar, Bar("access_level_disabled")),
    VX_ACTION(CNCTUserControlModeAction, acfm_CNCToolBar, kCNCToolBar, Bar("ucmd_disabled")),
    VX_ACTION(CNCTSeparator03, acfm_CNCToolBar, kCNCToolBar, {}),
    VX_ACTION(CNCTOpenFileAction, acfm_CNCToolBar, kCNCToolBar, Bar("open_file_D01")),
    VX_ACTION(CNCTSeparator04, acfm_CNCToolBar, kCNCToolBar, {}),
    VX_ACTION(CNCTWorkCoordinatesAction, acfm_CNCToolBar, kCNCToolBar, Bar("work_coordinates")),
    VX_ACTION(CNCTParametersLibraryAction, acfm_CNCToolBar, kCNCToolBar, Bar("parameters_library")),
    VX_ACTION(CNCTToolsLibraryAction, acfm_CNCToolBar, kCNCToolBar, Bar("tools_library")),
    VX_ACTION(CNCTShowFeedListAction, acfm_CNCToolBar, kCNCToolBar, Bar("feed_list_disabled")),
    VX_ACTION(CNCTSeparator05, acfm_CNCToolBar, kCNCToolBar, {}),
    VX_ACTION(CNCTHomingAction, acfm_CNCToolBar, kCNCToolBar, Bar("homing_disabled")),
    VX_ACTION(CNCTSeparator06, acfm_CNCToolBar, kCNCToolBar, {}),
    VX_ACTION(CNCTSpindleCWAction, acfm_CNCToolBar, kCNCToolBar, Bar("spindle_cw_disabled")),
    VX_ACTION(CNCTSpindleCCWAction, acfm_CNCToolBar, kCNCToolBar, Bar("spindle_ccw_disabled")),
    VX_ACTION(CNCTSeparator07, acfm_CNCToolBar, kCNCToolBar, {}),
    VX_ACTION(CNCTTorchAction, acfm_CNCToolBar, kCNCToolBar, Bar("torch_disabled")),
    VX_ACTION(CNCTTHCDisableAction, acfm_CNCToolBar, kCNCToolBar, Bar("thc_disabled_D01")),
    VX_ACTION(CNCTSeparator08, acfm_CNCToolBar, kCNCToolBar, {}),
    VX_ACTION(CNCTMistAction, acfm_CNCToolBar, kCNCToolBar, Bar("mist_disabled_off")),
    VX_ACTION(CNCTFloodAction, acfm_CNCToolBar, kCNCToolBar, Bar("flood_disabled_off")),
    VX_ACTION(CNCTSeparator09, acfm_CNCToolBar, kCNCToolBar, {}),
    VX_ACTION(CNCTJogModeAction, acfm_CNCToolBar, kCNCToolBar, Bar("jog_mode_n_D01")),
    VX_ACTION(CNCTSeparator10, acfm_CNCToolBar, kCNCToolBar, {}),
    VX_ACTION(CNCTATCManagementAction, acfm_CNCToolBar, kCNCToolBar, Bar("atc_management_E01")),
    VX_ACTION(CNCTMacrosManagementAction, acfm_CNCToolBar, kCNCToolBar, Bar("macros_management_E01")),
    VX_ACTION(CNCTSeparator11, acfm_CNCToolBar, kCNCToolBar, {}),
    VX_ACTION(CNCTAux1Action, acfm_CNCToolBar, kCNCToolBar, Bar("aux_1_disabled_off")),
    VX_ACTION(CNCTAux2Action, acfm_CNCToolBar, kCNCToolBar, Bar("aux_2_disabled_off")),
    VX_ACTION(CNCTAux3Action, acfm_CNCToolBar, kCNCToolBar, Bar("aux_3_disabled_off")),
    VX_ACTION(CNCTAux4Action, acfm_CNCToolBar, kCNCToolBar, Bar("aux_4_disabled_off")),
    VX_ACTION(CNCTAux5Action, acfm_CNCToolBar, kCNCToolBar, Bar("aux_5_disabled_off")),
    VX_ACTION(CNCTAux6Action, acfm_CNCToolBar, kCNCToolBar, Bar("aux_6_disabled_off")),
    VX_ACTION(CNCTAux7Action, acfm_CNCToolBar, kCNCToolBar, Bar("aux_7_disabled_off")),
    VX_ACTION(CNCTAux8Action, acfm_CNCToolBar, kCNCToolBar, Bar("aux_8_disabled_off")),
    VX_ACTION(CNCTSeparator12, acfm_CNCToolBar, kCNCToolBar, {}),
    VX_ACTION(CNCTExternalProgram1Action, acfm_CNCToolBar, kCNCToolBar, Bar("external_program_1_E01")),
    VX_ACTION(CNCTExternalProgram2Action, acfm_CNCToolBar, kCNCToolBar, Bar("external_program_2_E01")),
    VX_ACTION(CNCTExternalProgram3Action, acfm_CNCToolBar, kCNCToolBar, Bar("external_program_3_E01")),
    VX_ACTION(CNCTExternalProgram4Action, acfm_CNCToolBar, kCNCToolBar, Bar("external_program_4_E01")),
    VX_ACTION(CNCTExternalProgram5Action, acfm_CNCToolBar, kCNCToolBar, Bar("external_program_5_E01")),
    VX_ACTION(CNCTExternalProgram6Action, acfm_CNCToolBar, kCNCToolBar, Bar("external_program_6_E01")),
    VX_ACTION(CNCTExternalProgram7Action, acfm_CNCToolBar, kCNCToolBar, Bar("external_program_7_E01")),
    VX_ACTION(CNCTExternalProgram8Action, acfm_CNCToolBar, kCNCToolBar, Bar("external_program_8_E01")),
    VX_ACTION(CNCTSeparator13, acfm_CNCToolBar, kCNCToolBar, {}),
    VX_ACTION(CNCTMacro1Action, acfm_CNCToolBar, kCNCToolBar, Bar("macro_1_D01")),
    VX_ACTION(CNCTMacro2Action, acfm_CNCToolBar, kCNCToolBar, Bar("macro_2_D01")),
    VX_ACTION(CNCTMacro3Action, acfm_CNCToolBar, kCNCToolBar, Bar("macro_3_D01")),
    VX_ACTION(CNCTMacro4Action, acfm_CNCToolBar, kCNCToolBar, Bar("macro_4_D01")),
    VX_ACTION(CNCTMacro5Action, acfm_CNCToolBar, kCNCToolBar, Bar("macro_5_D01")),
    VX_ACTION(CNCTMacro6Action, acfm_CNCToolBar, kCNCToolBar, Bar("macro_6_D01")),
    VX_ACTION(CNCTMacro7Action, acfm_CNCToolBar, kCNCToolBar, Bar("macro_7_D01")),
    VX_ACTION(CNCTMacro8Action, acfm_CNCToolBar, kCNCToolBar, Bar("macro_8_D01")),
    VX_ACTION(CNCTSeparator14, acfm_CNCToolBar, kCNCToolBar, {}),
    VX_ACTION(CNCTContainerStatusItem, acfm_CNCToolBar, kCNCToolBar, {}),
    VX_ACTION(CNCTSeparator15, acfm_CNCToolBar, kCNCToolBar, {}),
    VX_ACTION(CNCTContainerCustomStatesItem, acfm_CNCToolBar, kCNCToolBar, {}),
    VX_ACTION(CNCTSeparator16, acfm_CNCToolBar, kCNCToolBar, {}),
    VX_ACTION(CNCTViewModeAction, acfm_CNCToolBar, kCNCToolBar, Bar("view_mode_iso_1")),
    // G-code tools: the editor's toolbar
    VX_ACTION(GCTCompileAction, acfm_GCodeToolBar, kGCodeEditorTools, GCode("compile")),
    VX_ACTION(GCTSaveAction, acfm_GCodeToolBar, kGCodeEditorTools, GCode("save")),
    VX_ACTION(GCTBlockDeleteAction, acfm_GCodeToolBar, kGCodeEditorTools, GCode("block_delete")),
    VX_ACTION(GCTCutAction, acfm_GCodeToolBar, kGCodeEditorTools, GCode("cut")),
    VX_ACTION(GCTCopyAction, acfm_GCodeToolBar, kGCodeEditorTools, GCode("copy")),
    VX_ACTION(GCTPasteAction, acfm_GCodeToolBar, kGCodeEditorTools, GCode("paste")),
    VX_ACTION(GCTFindAction, acfm_GCodeToolBar, kGCodeEditorTools, GCode("find")),
    VX_ACTION(GCTReplaceAction, acfm_GCodeToolBar, kGCodeEditorTools, GCode("replace")),
    VX_ACTION(GCTExchangeAxesAction, acfm_GCodeToolBar, kGCodeEditorTools, GCode("exchange_axes")),
    VX_ACTION(GCTGoToLastExecutedLineAction, acfm_GCodeToolBar, kGCodeEditorTools, GCode("go_to_last_executed_line")),
    // G-code tools: the editor's popup menu
    VX_ACTION(GCEAnalysisAction, acfm_GCodeEditor, kGCodePopupMenu, {}),
    VX_ACTION(GCECutAction, acfm_GCodeEditor, kGCodePopupMenu, {}),
    VX_ACTION(GCECopyAction, acfm_GCodeEditor, kGCodePopupMenu, {}),
    VX_ACTION(GCEPasteAction, acfm_GCodeEditor, kGCodePopupMenu, {}),
    VX_ACTION(GCESelectAllAction, acfm_GCodeEditor, kGCodePopupMenu, {}),
    VX_ACTION(GCEStartResumeSeparator, acfm_GCodeEditor, kGCodePopupMenu, {}),
    VX_ACTION(GCEStartFromThisLineAction, acfm_GCodeEditor, kGCodePopupMenu, {}),
    VX_ACTION(GCEResumeFromThisLineAction, acfm_GCodeEditor, kGCodePopupMenu, {}),
    VX_ACTION(GCEGoToLastExecutedLineAction, acfm_GCodeEditor, kGCodePopupMenu, {}),
    VX_ACTION(GCEStartSimulatorFromThisLineAction, acfm_GCodeEditor, kGCodePopupMenu, {}),
    VX_ACTION(GCEPlaceAndPauseSimulatorToThisLineAction, acfm_GCodeEditor, kGCodePopupMenu, {}),
    VX_ACTION(GCEShowEditorShortcutsListAction, acfm_GCodeEditor, kGCodePopupMenu, {}),
    // G-code tools: the tool-path modes (the compile button's drop-down)
    VX_ACTION(ToolPathModeMTAction, acfm_ToolPathMode, kToolPathModePopupMenu, {}),
    VX_ACTION(ToolPathModeRTAction, acfm_ToolPathMode, kToolPathModePopupMenu, {}),
    VX_ACTION(ToolPathModeRFAction, acfm_ToolPathMode, kToolPathModePopupMenu, {}),
    VX_ACTION(ToolPathModeRVAction, acfm_ToolPathMode, kToolPathModePopupMenu, {}),
    VX_ACTION(ToolPathModeRZAction, acfm_ToolPathMode, kToolPathModePopupMenu, {}),
    // Feature pages (left area): the toolbar's items and the pages' commands
    VX_ACTION(FeatureWorkItem, acfm_Feature, kFeaturesToolBar, {}),
    VX_ACTION(FeatureOverridesItem, acfm_Feature, kFeaturesToolBar, {}),
    VX_ACTION(FeatureWorkAction, acfm_Feature, kNoPlace, {}),
    VX_ACTION(FeatureOverridesAction, acfm_Feature, kNoPlace, {}),
    // Coordinates pages (left area): the toolbar's items and the pages' commands
    VX_ACTION(CoordinatesProgramItem, acfm_Coordinates, kCoordinatesToolBar, {}),
    VX_ACTION(CoordinatesMachineItem, acfm_Coordinates, kCoordinatesToolBar, {}),
    VX_ACTION(CoordinatesProgramAction, acfm_Coordinates, kNoPlace, {}),
    VX_ACTION(CoordinatesMachineAction, acfm_Coordinates, kNoPlace, {}),
    VX_ACTION(CoordinatesInfoAction, acfm_Coordinates, kNoPlace, {}),
    // Centre-area pages (their commands run by the page buttons) and the editor area's hide and restore
    VX_ACTION(CAMainViewAction, acfm_CenterArea, kNoPlace, {}),
    VX_ACTION(CASeparator01, acfm_CenterArea, kCenterAreaToolBar, {}),
    VX_ACTION(CAGCodeEditorAction, acfm_CenterArea, kNoPlace, {}),
    VX_ACTION(CASeparator02, acfm_CenterArea, kCenterAreaToolBar, {}),
    VX_ACTION(CAScanManagementAction, acfm_CenterArea, kNoPlace, {}),
    VX_ACTION(CASeparator03, acfm_CenterArea, kCenterAreaToolBar, {}),
    VX_ACTION(CAPlasmaPlotAction, acfm_CenterArea, kNoPlace, {}),
    VX_ACTION(CASeparator04, acfm_CenterArea, kCenterAreaToolBar, {}),
    VX_ACTION(CAMeasurementCyclesAction, acfm_CenterArea, kNoPlace, {}),
    VX_ACTION(CASeparator05, acfm_CenterArea, kCenterAreaToolBar, {}),
    VX_ACTION(CAMachiningReportAction, acfm_CenterArea, kNoPlace, {}),
    VX_ACTION(CASeparator06, acfm_CenterArea, kCenterAreaToolBar, {}),
    VX_ACTION(CAWorkOrderManagementAction, acfm_CenterArea, kNoPlace, {}),
    VX_ACTION(CAEditorHideAction, acfm_CenterArea, kCenterAreaToolBar, CAEditor("editor_hide")),
    VX_ACTION(CAEditorRestoreAction, acfm_CenterArea, kCenterAreaToolBar, CAEditor("editor_restore")),
    // File menu
    VX_ACTION(NewAction, acfm_File, kFileItem, {}),
    VX_ACTION(OpenFileAction, acfm_File, kFileItem, {}),
    VX_ACTION(RecentFilesAction, acfm_File, kFileItem, {}),
    VX_ACTION(MRU01Action, acfm_File, kRecentFilesItem, {}),
    VX_ACTION(MRU02Action, acfm_File, kRecentFilesItem, {}),
    VX_ACTION(MRU03Action, acfm_File, kRecentFilesItem, {}),
    VX_ACTION(MRU04Action, acfm_File, kRecentFilesItem, {}),
    VX_ACTION(MRU05Action, acfm_File, kRecentFilesItem, {}),
    VX_ACTION(MRU06Action, acfm_File, kRecentFilesItem, {}),
    VX_ACTION(MRU07Action, acfm_File, kRecentFilesItem, {}),
    VX_ACTION(MRU08Action, acfm_File, kRecentFilesItem, {}),
    VX_ACTION(MRUClearListAction, acfm_File, kRecentFilesItem, {}),
    VX_ACTION(OpenSampleAction, acfm_File, kFileItem, {}),
    VX_ACTION(OpenMacrosFolderAction, acfm_File, kFileItem, {}),
    VX_ACTION(OpenMediaFolderAction, acfm_File, kFileItem, {}),
    VX_ACTION(OpenApplicationDataFolderAction, acfm_File, kFileItem, {}),
    VX_ACTION(SaveAction, acfm_File, kFileItem, {}),
    VX_ACTION(SaveAsAction, acfm_File, kFileItem, {}),
    VX_ACTION(ExitAction, acfm_File, kFileItem, {}),
    // Edit menu
    VX_ACTION(UndoAction, acfm_Edit, kEditItem, {}),
    VX_ACTION(RedoAction, acfm_Edit, kEditItem, {}),
    VX_ACTION(FindAction, acfm_Edit, kEditItem, {}),
    VX_ACTION(ReplaceAction, acfm_Edit, kEditItem, {}),
    VX_ACTION(SearchAgainAction, acfm_Edit, kEditItem, {}),
    VX_ACTION(GotoLineNumberAction, acfm_Edit, kEditItem, {}),
    // Setup menu
    VX_ACTION(ProgramSettingsAction, acfm_Setup, kSetupItem, {}),
    VX_ACTION(WorkCoordinatesAction, acfm_Setup, kSetupItem, {}),
    VX_ACTION(ParametersLibraryAction, acfm_Setup, kSetupItem, {}),
    VX_ACTION(ToolsLibraryAction, acfm_Setup, kSetupItem, {}),
    VX_ACTION(BoardMonitorAction, acfm_Setup, kSetupItem, {}),
    VX_ACTION(BoardSettingsAction, acfm_Setup, kSetupItem, {}),
    VX_ACTION(BoardEtherCATMonitorAction, acfm_Setup, kSetupItem, {}),
    VX_ACTION(ChangeBoardIPAction, acfm_Setup, kSetupItem, {}),
    VX_ACTION(BoardFirmwareManagerAction, acfm_Setup, kSetupItem, {}),
    VX_ACTION(ChangeAccessLevelAction, acfm_Setup, kSetupItem, MainMenu("access_level_disabled")),
    // Functions menu
    VX_ACTION(ATCManagementAction, acfm_Functions, kFunctionsItem, {}),
    VX_ACTION(MacrosManagementAction, acfm_Functions, kFunctionsItem, {}),
    // Help menu
    VX_ACTION(CheckForUpdatesAction, acfm_Help, kHelpItem, {}),
    VX_ACTION(SupportSeparator, acfm_Help, kHelpItem, {}),
    VX_ACTION(QuickSupportAnyDeskAction, acfm_Help, kHelpItem, {}),
    VX_ACTION(QuickSupportRustDeskAction, acfm_Help, kHelpItem, {}),
    VX_ACTION(QuickSupportTeamViewerAction, acfm_Help, kHelpItem, {}),
    VX_ACTION(GetSupportEmailAction, acfm_Help, kHelpItem, {}),
    VX_ACTION(DocumentationSeparator, acfm_Help, kHelpItem, {}),
    VX_ACTION(CommunityForumAction, acfm_Help, kHelpItem, {}),
    VX_ACTION(OnlineDocumentationAction, acfm_Help, kHelpItem, {}),
    VX_ACTION(AboutOpenGLAction, acfm_Help, kHelpItem, {}),
    VX_ACTION(AboutAction, acfm_Help, kHelpItem, MainMenu("about")),
    // View menu
    VX_ACTION(FollowToolAction, acfm_View, kViewItem, {}),
    VX_ACTION(ShowGridAction, acfm_View, kViewItem, {}),
    VX_ACTION(ShowDROMonitorAction, acfm_View, kViewItem, {}),
    VX_ACTION(ShowXYZJointsLimitsAction, acfm_View, kViewItem, {}),
    VX_ACTION(ShowTCPExtentsInFeedAction, acfm_View, kViewItem, {}),
    VX_ACTION(ShowMachineToolBarAction, acfm_View, kViewItem, {}),
    VX_ACTION(ShowMCSOriginGuideAction, acfm_View, kViewItem, {}),
    VX_ACTION(ShowActiveWCSOriginGuideAction, acfm_View, kViewItem, {}),
    VX_ACTION(ShowRotaryGuideForAxisAAction, acfm_View, kViewItem, {}),
    VX_ACTION(ShowRotaryGuideForAxisBAction, acfm_View, kViewItem, {}),
    VX_ACTION(ShowRotaryGuideForAxisCAction, acfm_View, kViewItem, {}),
    VX_ACTION(ShowToolDirectionVectorAction, acfm_View, kViewItem, {}),
    VX_ACTION(ShowAxesArrowsAction, acfm_View, kViewItem, {}),
    VX_ACTION(ShowTCPAxesReferenceAction, acfm_View, kViewItem, {}),
    VX_ACTION(ShowJogControlsAction, acfm_View, kViewItem, {}),
    VX_ACTION(ShowMachiningInfoAction, acfm_View, kViewItem, {}),
    VX_ACTION(ShowPlasmaControlsAction, acfm_View, kViewItem, {}),
    VX_ACTION(ShowDynamicOffsetsAction, acfm_View, kViewItem, {}),
    VX_ACTION(ShowSimulatorControlsAction, acfm_View, kViewItem, {}),
    VX_ACTION(ShowMDICommandsAction, acfm_View, kViewItem, {}),
    VX_ACTION(ShowCustomValuesAction, acfm_View, kViewItem, {}),
    VX_ACTION(ShowCameraAction, acfm_View, kViewItem, {}),
    VX_ACTION(DebugViewSeparator, acfm_View, kViewItem, {}),
    VX_ACTION(ShowLogAction, acfm_View, kViewItem, {}),
    VX_ACTION(ShowCameraInfoAction, acfm_View, kViewItem, {}),
    VX_ACTION(ShowRuntimeDataInfoAction, acfm_View, kViewItem, {}),
    VX_ACTION(ShowVirtualMachineEditorAction, acfm_View, kViewItem, {}),
    VX_ACTION(ShowAlarmsAction, acfm_View, kViewItem, {}),
    VX_ACTION(ShowAlarmsHistoryAction, acfm_View, kViewItem, {}),
    VX_ACTION(ShowWarningsAction, acfm_View, kViewItem, {}),
    VX_ACTION(ShowWarningsHistoryAction, acfm_View, kViewItem, {}),
    VX_ACTION(ToogleFullscreenAction, acfm_View, kViewItem, {}),
    // View modes and the View menu's named views
    VX_ACTION(ViewModeFrontAction, acfm_ViewMode, kViewModePopupMenu, {}),
    VX_ACTION(ViewModeBackAction, acfm_ViewMode, kViewModePopupMenu, {}),
    VX_ACTION(ViewModeTopAction, acfm_ViewMode, kViewModePopupMenu, {}),
    VX_ACTION(ViewModeBottomAction, acfm_ViewMode, kViewModePopupMenu, {}),
    VX_ACTION(ViewModeLeftAction, acfm_ViewMode, kViewModePopupMenu, {}),
    VX_ACTION(ViewModeRightAction, acfm_ViewMode, kViewModePopupMenu, {}),
    VX_ACTION(ViewModeISO1Action, acfm_ViewMode, kViewModePopupMenu, {}),
    VX_ACTION(ViewModeISO2Action, acfm_ViewMode, kViewModePopupMenu, {}),
    VX_ACTION(ViewModeISO3Action, acfm_ViewMode, kViewModePopupMenu, {}),
    VX_ACTION(ViewModeISO4Action, acfm_ViewMode, kViewModePopupMenu, {}),
    VX_ACTION(ViewModeISO5Action, acfm_ViewMode, kViewModePopupMenu, {}),
    VX_ACTION(ViewModeISO6Action, acfm_ViewMode, kViewModePopupMenu, {}),
    VX_ACTION(ViewModeISO7Action, acfm_ViewMode, kViewModePopupMenu, {}),
    VX_ACTION(ViewModeISO8Action, acfm_ViewMode, kViewModePopupMenu, {}),
    VX_ACTION(ViewModeCustomView1Action, acfm_ViewMode, kViewModePopupMenu, {}),
    VX_ACTION(ViewModeCustomView2Action, acfm_ViewMode, kViewModePopupMenu, {}),
    VX_ACTION(ViewModeCustomView3Action, acfm_ViewMode, kViewModePopupMenu, {}),
    VX_ACTION(ViewModeCustomView4Action, acfm_ViewMode, kViewModePopupMenu, {}),
    VX_ACTION(ViewModeSaveCustomViewsAction, acfm_ViewMode, kViewModePopupMenu, {}),
    VX_ACTION(ViewModeSaveCustomView1Action, acfm_ViewMode, kViewModeSaveCustomViewsItem, {}),
    VX_ACTION(ViewModeSaveCustomView2Action, acfm_ViewMode, kViewModeSaveCustomViewsItem, {}),
    VX_ACTION(ViewModeSaveCustomView3Action, acfm_ViewMode, kViewModeSaveCustomViewsItem, {}),
    VX_ACTION(ViewModeSaveCustomView4Action, acfm_ViewMode, kViewModeSaveCustomViewsItem, {}),
    VX_ACTION(ViewModeTopItem, acfm_ViewMode, kViewItem, {}),
    VX_ACTION(ViewModeLeftItem, acfm_ViewMode, kViewItem, {}),
    VX_ACTION(ViewModeFrontItem, acfm_ViewMode, kViewItem, {}),
    VX_ACTION(ViewModeISO1Item, acfm_ViewMode, kViewItem, {}),
    // Machine menu
    VX_ACTION(StartAction, acfm_Machine, kMachineItem, {}),
    VX_ACTION(StopAction, acfm_Machine, kMachineItem, {}),
    VX_ACTION(PauseAction, acfm_Machine, kMachineItem, {}),
    VX_ACTION(ContinueAction, acfm_Machine, kMachineItem, {}),
    VX_ACTION(ResumeAction, acfm_Machine, kMachineItem, {}),
    // Positions (Machine menu and the zero buttons' popup)
    VX_ACTION(ZeroAxesAction, acfm_Position, kMachineItem, {}),
    VX_ACTION(ZeroXAction, acfm_Position, kZeroAxesItem, {}),
    VX_ACTION(ZeroYAction, acfm_Position, kZeroAxesItem, {}),
    VX_ACTION(ZeroZAction, acfm_Position, kZeroAxesItem, {}),
    VX_ACTION(ZeroAAction, acfm_Position, kZeroAxesItem, {}),
    VX_ACTION(ZeroBAction, acfm_Position, kZeroAxesItem, {}),
    VX_ACTION(ZeroCAction, acfm_Position, kZeroAxesItem, {}),
    VX_ACTION(ZeroAllAction, acfm_Position, kZeroAxesItem, {}),
    VX_ACTION(SetAxesPositionsAction, acfm_Position, kMachineItem, {}),
    VX_ACTION(SetPositionXAction, acfm_Position, kSetAxesPositionsItem, {}),
    VX_ACTION(SetPositionYAction, acfm_Position, kSetAxesPositionsItem, {}),
    VX_ACTION(SetPositionZAction, acfm_Position, kSetAxesPositionsItem, {}),
    VX_ACTION(SetPositionAAction, acfm_Position, kSetAxesPositionsItem, {}),
    VX_ACTION(SetPositionBAction, acfm_Position, kSetAxesPositionsItem, {}),
    VX_ACTION(SetPositionCAction, acfm_Position, kSetAxesPositionsItem, {}),
    VX_ACTION(SetAllPositionsAction, acfm_Position, kSetAxesPositionsItem, {}),
    VX_ACTION(GoToPositionAction, acfm_Position, kMachineItem, {}),
    // Machine menu
    VX_ACTION(DefineToolInSpindleAction, acfm_Machine, kMachineItem, {}),
    VX_ACTION(DisableSoftLimitsWithJogAction, acfm_Machine, kMachineItem, {}),
    VX_ACTION(ResetAlarmsAction, acfm_Machine, kMachineItem, {}),
    VX_ACTION(ResetWarningsAction, acfm_Machine, kMachineItem, {}),
    // Positions (Machine menu and the zero buttons' popup)
    VX_ACTION(ZeroAction, acfm_Position, kPositionPopupMenu, {}),
    VX_ACTION(SetPositionAction, acfm_Position, kPositionPopupMenu, {}),
    // Homing (the homing button's drop-down)
    VX_ACTION(XAction, acfm_Homing, kCNCTHomingPopupMenu, {}),
    VX_ACTION(YAction, acfm_Homing, kCNCTHomingPopupMenu, {}),
    VX_ACTION(ZAction, acfm_Homing, kCNCTHomingPopupMenu, {}),
    VX_ACTION(AAction, acfm_Homing, kCNCTHomingPopupMenu, {}),
    VX_ACTION(BAction, acfm_Homing, kCNCTHomingPopupMenu, {}),
    VX_ACTION(CAction, acfm_Homing, kCNCTHomingPopupMenu, {}),
    VX_ACTION(AllAction, acfm_Homing, kCNCTHomingPopupMenu, {}),
    // Machine toolbar
    VX_ACTION(MACTZeroXAction, acfm_MACToolBar, kMACToolBar, LeftBar("zero_x")),
    VX_ACTION(MACTZeroYAction, acfm_MACToolBar, kMACToolBar, LeftBar("zero_y")),
    VX_ACTION(MACTZeroZAction, acfm_MACToolBar, kMACToolBar, LeftBar("zero_z")),
    VX_ACTION(MACTZeroAAction, acfm_MACToolBar, kMACToolBar, LeftBar("zero_a")),
    VX_ACTION(MACTZeroBAction, acfm_MACToolBar, kMACToolBar, LeftBar("zero_b")),
    VX_ACTION(MACTZeroCAction, acfm_MACToolBar, kMACToolBar, LeftBar("zero_c")),
    VX_ACTION(MACTGoToPositionAction, acfm_MACToolBar, kMACToolBar, LeftBar("go_to_position")),
    VX_ACTION(MACTDefineToolInSpindleAction, acfm_MACToolBar, kMACToolBar, LeftBar("define_tool_in_spindle")),
    VX_ACTION(MACTShowMachiningInfoAction, acfm_MACToolBar, kMACToolBar, LeftBar("show_machining_info")),
    VX_ACTION(MACTShowJogControlsAction, acfm_MACToolBar, kMACToolBar, LeftBar("show_jog_controls")),
    VX_ACTION(MACTShowPlasmaControlsAction, acfm_MACToolBar, kMACToolBar, LeftBar("show_plasma_controls")),
    VX_ACTION(MACTShowDynamicOffsetsAction, acfm_MACToolBar, kMACToolBar, LeftBar("show_dynamic_offsets")),
    VX_ACTION(MACTShowSimulatorControlsAction, acfm_MACToolBar, kMACToolBar, LeftBar("show_simulator_controls")),
    VX_ACTION(MACTShowMDICommandsAction, acfm_MACToolBar, kMACToolBar, LeftBar("show_mdi_commands")),
    VX_ACTION(MACTShowCustomValuesAction, acfm_MACToolBar, kMACToolBar, LeftBar("show_custom_values")),
}};

#undef VX_ACTION

// Compares each row's id with its index. It is constexpr, so the check below costs nothing while
// the program runs.
constexpr bool RowsInIdOrder() {
  // One comparison per row covers a missing, doubled or swapped row: with two neighbours swapped
  // at 5 and 6, the loop already fails at 5.
  for (size_t i = 0; i < kActionRows.size(); ++i)
    if (static_cast<size_t>(kActionRows[i].Id) != i) return false;
  return true;
}
// ActionRow depends on this: without it, a misplaced row would silently give one action the name,
// place and picture of another.
static_assert(RowsInIdOrder(), "every action id has its row, in id order");

}  // namespace

// The span refers to the constant table itself, so it stays valid for the whole run and callers
// may keep it or references to its rows.
std::span<const TActionRow> ActionRows() { return kActionRows; }

// Plain indexing without a range check: Id has to be a real action id, below kActionIdCount. A
// number cast from elsewhere must be checked before it gets here. The reference returned stays
// valid for the whole run.
const TActionRow& ActionRow(TActionId Id) { return kActionRows[static_cast<size_t>(Id)]; }

// The whole name has to match, including upper and lower case and the spelling used by the id: the
// full-screen action is found only as "ToogleFullscreenAction". An unknown or empty name gives
// nullopt, so callers must test the result before using it.
std::optional<TActionId> ActionIdByName(QStringView Name) {
  // Built once, at the first call; C++ guarantees that even when several threads arrive together.
  // Afterwards it is only read.
  static const QHash<QString, TActionId> byName = []() {
    QHash<QString, TActionId> names;
    // The names are distinct, because they are the spellings of different enumerators, so no
    // insert replaces an earlier one.
    for (const TActionRow& row : kActionRows) names.insert(QLatin1String(row.Name), row.Id);
    return names;
  }();
  // The hash has QString keys, so the view is copied into a string for the search. constFind
  // neither inserts an entry nor detaches the hash.
  const auto found = byName.constFind(Name.toString());
  if (found == byName.constEnd()) return std::nullopt;
  return *found;
}
