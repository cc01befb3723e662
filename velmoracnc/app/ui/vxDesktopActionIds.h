// The main window's actions, declared once. Every action of its menus and toolbars, and every separator or toolbar
// widget that an update shows or hides, has an id here and one row in ActionRows(): its object name (the name the
// window's tests and the desktop's scripts find it by), the family that owns it, the menu or toolbar it sits in, and
// the picture it is made with (a key of images.table). Code names an action by its id; its name lives in its row.
#pragma once

#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

enum class TActionId : uint16_t {
  // CNC toolbar
  CNCTMainMenuPopupAction,
  CNCTSeparator01,
  CNCTConnectionAction,
  CNCTSeparator02,
  CNCTAccessLevelAction,
  CNCTUserControlModeAction,
  CNCTSeparator03,
  CNCTOpenFileAction,
  CNCTSeparator04,
  CNCTWorkCoordinatesAction,
  CNCTParametersLibraryAction,
  CNCTToolsLibraryAction,
  CNCTShowFeedListAction,
  CNCTSeparator05,
  CNCTHomingAction,
  CNCTSeparator06,
  CNCTSpindleCWAction,
  CNCTSpindleCCWAction,
  CNCTSeparator07,
  CNCTTorchAction,
  CNCTTHCDisableAction,
  CNCTSeparator08,
  CNCTMistAction,
  CNCTFloodAction,
  CNCTSeparator09,
  CNCTJogModeAction,
  CNCTSeparator10,
  CNCTATCManagementAction,
  CNCTMacrosManagementAction,
  CNCTSeparator11,
  CNCTAux1Action,
  CNCTAux2Action,
  CNCTAux3Action,
  CNCTAux4Action,
  CNCTAux5Action,
  CNCTAux6Action,
  CNCTAux7Action,
  CNCTAux8Action,
  CNCTSeparator12,
  CNCTExternalProgram1Action,
  CNCTExternalProgram2Action,
  CNCTExternalProgram3Action,
  CNCTExternalProgram4Action,
  CNCTExternalProgram5Action,
  CNCTExternalProgram6Action,
  CNCTExternalProgram7Action,
  CNCTExternalProgram8Action,
  CNCTSeparator13,
  CNCTMacro1Action,
  CNCTMacro2Action,
  CNCTMacro3Action,
  CNCTMacro4Action,
  CNCTMacro5Action,
  CNCTMacro6Action,
  CNCTMacro7Action,
  CNCTMacro8Action,
  CNCTSeparator14,
  CNCTContainerStatusItem,
  CNCTSeparator15,
  CNCTContainerCustomStatesItem,
  CNCTSeparator16,
  CNCTViewModeAction,
  // G-code tools: the editor's toolbar
  GCTCompileAction,
  GCTSaveAction,
  GCTBlockDeleteAction,
  GCTCutAction,
  GCTCopyAction,
  GCTPasteAction,
  GCTFindAction,
  GCTReplaceAction,
  GCTExchangeAxesAction,
  GCTGoToLastExecutedLineAction,
  // G-code tools: the editor's popup menu
  GCEAnalysisAction,
  GCECutAction,
  GCECopyAction,
  GCEPasteAction,
  GCESelectAllAction,
  GCEStartResumeSeparator,
  GCEStartFromThisLineAction,
  GCEResumeFromThisLineAction,
  GCEGoToLastExecutedLineAction,
  GCEStartSimulatorFromThisLineAction,
  GCEPlaceAndPauseSimulatorToThisLineAction,
  GCEShowEditorShortcutsListAction,
  // G-code tools: tool-path modes (the compile button's drop-down)
  ToolPathModeMTAction,
  ToolPathModeRTAction,
  ToolPathModeRFAction,
  ToolPathModeRVAction,
  ToolPathModeRZAction,
  // Feature pages (left area)
  FeatureWorkItem,
  FeatureOverridesItem,
  FeatureWorkAction,
  FeatureOverridesAction,
  // Coordinates pages (left area)
  CoordinatesProgramItem,
  CoordinatesMachineItem,
  CoordinatesProgramAction,
  CoordinatesMachineAction,
  CoordinatesInfoAction,
  // Centre-area pages
  CAMainViewAction,
  CASeparator01,
  CAGCodeEditorAction,
  CASeparator02,
  CAScanManagementAction,
  CASeparator03,
  CAPlasmaPlotAction,
  CASeparator04,
  CAMeasurementCyclesAction,
  CASeparator05,
  CAMachiningReportAction,
  CASeparator06,
  CAWorkOrderManagementAction,
  CAEditorHideAction,
  CAEditorRestoreAction,
  // File menu
  NewAction,
  OpenFileAction,
  RecentFilesAction,
  MRU01Action,
  MRU02Action,
  MRU03Action,
  MRU04Action,
  MRU05Action,
  MRU06Action,
  MRU07Action,
  MRU08Action,
  MRUClearListAction,
  OpenSampleAction,
  OpenMacrosFolderAction,
  OpenMediaFolderAction,
  OpenApplicationDataFolderAction,
  SaveAction,
  SaveAsAction,
  ExitAction,
  // Edit menu
  UndoAction,
  RedoAction,
  FindAction,
  ReplaceAction,
  SearchAgainAction,
  GotoLineNumberAction,
  // Setup menu
  ProgramSettingsAction,
  WorkCoordinatesAction,
  ParametersLibraryAction,
  ToolsLibraryAction,
  BoardMonitorAction,
  BoardSettingsAction,
  BoardEtherCATMonitorAction,
  ChangeBoardIPAction,
  BoardFirmwareManagerAction,
  ChangeAccessLevelAction,
  // Functions menu
  ATCManagementAction,
  MacrosManagementAction,
  // Help menu
  CheckForUpdatesAction,
  SupportSeparator,
  QuickSupportAnyDeskAction,
  QuickSupportRustDeskAction,
  QuickSupportTeamViewerAction,
  GetSupportEmailAction,
  DocumentationSeparator,
  CommunityForumAction,
  OnlineDocumentationAction,
  AboutOpenGLAction,
  AboutAction,
  // View menu
  FollowToolAction,
  ShowGridAction,
  ShowDROMonitorAction,
  ShowXYZJointsLimitsAction,
  ShowTCPExtentsInFeedAction,
  ShowMachineToolBarAction,
  ShowMCSOriginGuideAction,
  ShowActiveWCSOriginGuideAction,
  ShowRotaryGuideForAxisAAction,
  ShowRotaryGuideForAxisBAction,
  ShowRotaryGuideForAxisCAction,
  ShowToolDirectionVectorAction,
  ShowAxesArrowsAction,
  ShowTCPAxesReferenceAction,
  ShowJogControlsAction,
  ShowMachiningInfoAction,
  ShowPlasmaControlsAction,
  ShowDynamicOffsetsAction,
  ShowSimulatorControlsAction,
  ShowMDICommandsAction,
  ShowCustomValuesAction,
  ShowCameraAction,
  DebugViewSeparator,
  ShowLogAction,
  ShowCameraInfoAction,
  ShowRuntimeDataInfoAction,
  ShowVirtualMachineEditorAction,
  ShowAlarmsAction,
  ShowAlarmsHistoryAction,
  ShowWarningsAction,
  ShowWarningsHistoryAction,
  ToogleFullscreenAction,
  // View modes
  ViewModeFrontAction,
  ViewModeBackAction,
  ViewModeTopAction,
  ViewModeBottomAction,
  ViewModeLeftAction,
  ViewModeRightAction,
  ViewModeISO1Action,
  ViewModeISO2Action,
  ViewModeISO3Action,
  ViewModeISO4Action,
  ViewModeISO5Action,
  ViewModeISO6Action,
  ViewModeISO7Action,
  ViewModeISO8Action,
  ViewModeCustomView1Action,
  ViewModeCustomView2Action,
  ViewModeCustomView3Action,
  ViewModeCustomView4Action,
  ViewModeSaveCustomViewsAction,
  ViewModeSaveCustomView1Action,
  ViewModeSaveCustomView2Action,
  ViewModeSaveCustomView3Action,
  ViewModeSaveCustomView4Action,
  ViewModeTopItem,
  ViewModeLeftItem,
  ViewModeFrontItem,
  ViewModeISO1Item,
  // Machine menu
  StartAction,
  StopAction,
  PauseAction,
  ContinueAction,
  ResumeAction,
  // Positions (Machine menu and the zero buttons' popup)
  ZeroAxesAction,
  ZeroXAction,
  ZeroYAction,
  ZeroZAction,
  ZeroAAction,
  ZeroBAction,
  ZeroCAction,
  ZeroAllAction,
  SetAxesPositionsAction,
  SetPositionXAction,
  SetPositionYAction,
  SetPositionZAction,
  SetPositionAAction,
  SetPositionBAction,
  SetPositionCAction,
  SetAllPositionsAction,
  GoToPositionAction,
  // Machine menu
  DefineToolInSpindleAction,
  DisableSoftLimitsWithJogAction,
  ResetAlarmsAction,
  ResetWarningsAction,
  // Positions (Machine menu and the zero buttons' popup)
  ZeroAction,
  SetPositionAction,
  // Homing (the homing button's drop-down)
  XAction,
  YAction,
  ZAction,
  AAction,
  BAction,
  CAction,
  AllAction,
  // Machine toolbar
  MACTZeroXAction,
  MACTZeroYAction,
  MACTZeroZAction,
  MACTZeroAAction,
  MACTZeroBAction,
  MACTZeroCAction,
  MACTGoToPositionAction,
  MACTDefineToolInSpindleAction,
  MACTShowMachiningInfoAction,
  MACTShowJogControlsAction,
  MACTShowPlasmaControlsAction,
  MACTShowDynamicOffsetsAction,
  MACTShowSimulatorControlsAction,
  MACTShowMDICommandsAction,
  MACTShowCustomValuesAction,
  Count,
};
constexpr size_t kActionIdCount = static_cast<size_t>(TActionId::Count);

// The action families of the window: each family's module creates, runs and updates its actions.
enum TActionFamily : uint8_t {
  acfm_File,
  acfm_Machine,
  acfm_Setup,
  acfm_Help,
  acfm_Edit,
  acfm_View,
  acfm_Functions,
  acfm_GCodeToolBar,
  acfm_GCodeEditor,
  acfm_Position,
  acfm_Homing,
  acfm_CNCToolBar,
  acfm_Feature,
  acfm_ViewMode,
  acfm_Coordinates,
  acfm_MACToolBar,
  acfm_ToolPathMode,
  acfm_CenterArea,
};
constexpr int kActionFamilyCount = 18;

// The picture lists of images.table that the window's actions take their pictures from.
enum TActionPictureList : uint8_t {
  apl_None,
  apl_ToolBar,      // ToolBarImageList, 32 x 32
  apl_ToolBarLeft,  // ToolBarLeftImageList, 24 x 24
  apl_GCode,        // GCodelImageList, 16 x 16
  apl_MainMenu,     // MainMenuEImageList, with its greyed twin MainMenuDImageList for the disabled state
  apl_CAEditor,     // CAEditorImageList, 16 x 16
  apl_Commands,     // CommandsImageList, 32 x 32: the bottom area's job and reset buttons
};

// A picture of images.table: its list and its key there.
struct TActionPicture {
  TActionPictureList List = apl_None;
  const char* Key = nullptr;
};

struct TActionRow {
  TActionId Id;
  const char* Name;  // the action's object name
  TActionFamily Family;
  // Object name of the menu or toolbar that holds the action (or its button); nullptr for an action that no menu or
  // toolbar holds (a page's command, run by its page button).
  const char* Place;
  TActionPicture Picture;  // the picture it is made with; none for a menu item without one
};

// Every row, in id order.
std::span<const TActionRow> ActionRows();
const TActionRow& ActionRow(TActionId Id);
// The id of the action with this object name; none for an unknown name.
std::optional<TActionId> ActionIdByName(QStringView Name);
