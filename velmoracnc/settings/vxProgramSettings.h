// The program settings: every setting of the operator program that lives on the PC rather than on the motion board,
// with its default, stored as the element "program_settings" (written as version 13, read from version 1 on).
//
// Lengths are held in millimetres, angles in degrees and speeds in millimetres per second, whatever UnitsMode says.
// Colours are 32-bit values 0x00BBGGRR; 0xFF in the top byte names a system colour by its lowest byte.
//
// The object is a plain data holder without a lock: it is used on the main thread, and other threads work on a copy
// made with Assign or Clone. Editing works on a Clone that is assigned back on commit.
//
// Reading: an integer, colour, enumeration or double attribute whose text is no number, an enumeration number that
// names no member of its type, or a protected password that does not decrypt leaves only its own setting at the
// default, is logged and listed in LoadWarnings(); the rest of the element loads. A camera view with a missing or
// unreadable attribute is only made inactive. An element that cannot be read (no memento, a version this program
// does not know) fails the whole load: the object then holds the defaults, LoadFromMemento answers false, the reason
// is logged and listed in LoadWarnings(), and LastLoadFailed() stays true until the next successful load, so that
// the file's owner does not write the defaults over the user's file.
//
// The FTP server password and the IP camera password are written in protected form (vxProgramSettingsSecrets.h);
// a plain value of an older file is read as the password and protected at the next save.
#pragma once

#include "vxAccessLevelManager.h"
#include "vxIMemento.h"
#include "vxProgramSettingsTypes.h"
#include "vxThemeManager.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

// Page shown when the program opens.
enum TPageAtControlSoftwareOpening : uint8_t {
  pcso_Home,
  pcso_ProjectWork,
  pcso_ProjectWork3D,
  pcso_ProjectWorkPlasma,
  pcso_ProjectSimulate,
  pcso_ProjectEdit
};

// Sort order of the file list.
enum TFileListSortMode : uint8_t {
  flsm_Name_Asc,
  flsm_Name_Dsc,
  flsm_Date_Asc,
  flsm_Date_Dsc,
  flsm_Size_Asc,
  flsm_Size_Dsc
};

template <>
inline constexpr int EnumMemberCount<TPageAtControlSoftwareOpening> = 6;
template <>
inline constexpr int EnumMemberCount<TFileListSortMode> = 6;

// Default IPv4 address of the motion board (its factory address) and of an IP camera.
inline constexpr const char* DefaultResourceIP = "192.168.0.253";
inline constexpr const char* DefaultIPCameraIPHost = "192.168.0.100";

// Every value setting of the program with its default. The 3D view, editor and analysis colours form the theme part
// (TThemeSettings), which themes copy on their own.
struct TProgramSettingsFields : TThemeSettings {
  TProgramSettingsFields();  // the defaults, theme part included

  // general
  TUnitsMode UnitsMode = unmdMM;
  bool GantryAxesVisible = false;
  bool AutoUpdateCheck = false;
  bool EnableAutoConnection = false;
  bool EnableOverwriteCNCBoardSettingsAtConnection = false;
  bool EnableDefaultGCodeFilesFolder = false;
  QString DefaultGCodeFilesFolder;
  bool EnableCheckChangedFile = false;
  TCheckChangedFileAction CheckChangedFileAction = ccfaAskWhenReady;
  TPageAtControlSoftwareOpening PageAtControlSoftwareOpening = pcso_Home;
  TFileListSortMode FileListSortMode = flsm_Name_Asc;

  // controls
  bool StartButtonVisible = true;
  bool StopButtonVisible = true;
  bool PauseButtonVisible = true;
  bool ContinueButtonVisible = true;
  bool ResumeButtonVisible = true;
  bool StartFromLineButtonVisible = true;
  bool ResumeFromLineButtonVisible = true;
  bool EnableJogWithKeyboard = false;
  TJogSpaceStopMode JogSpaceStopMode = jssmStopSpaceAtRelease;
  bool AutoDisableJogSpaceMode = false;
  double JogPulseDistance = 0.1;
  bool EnableDynamicOffsetX = false;
  bool EnableDynamicOffsetY = false;
  bool EnableDynamicOffsetZ = false;
  double DynamicOffsetsStep = 0.01;
  int32_t GoToPositionPermittedAxesMask = 0xFFFF;  // bit 0 X, 1 Y, 2 Z, 3 A, 4 B, 5 C

  // compiler
  TToolPathMode ToolPathMode = tpmd_ModelTool;
  int32_t ModalMacroMotionType = 0;  // 0 rapid (G0), 1 feed (G1)
  TCutterCompensationOption CutterCompensationOption = ccopNormal;
  int32_t CutterCompensationGougingThreshold = 0;
  double ArcRadiusTolerance = 0.005;
  int32_t InfiniteLoopThreshold = 0;
  bool BlockDelete = false;
  bool G43Persistent = true;
  bool G52Independent = true;
  bool G92Persistent = false;
  bool OriginOffsetPersistent = true;
  bool EnableUserMCodesArguments = true;
  bool DisableToolpathSimulationDataGeneration = false;
  bool DisableToolpathVisualizationDataGeneration = false;
  TUserMacroPathMode UserMacroPathMode = umpm_Disabled;
  QString UserMacroPath;
  double MAPDAxisX = 0.0;  // axis positions while no board is connected
  double MAPDAxisY = 0.0;
  double MAPDAxisZ = 0.0;
  double MAPDAxisA = 0.0;
  double MAPDAxisB = 0.0;
  double MAPDAxisC = 0.0;
  int32_t RestartDefaultMovementMode = 0;  // 0 feed (G1), 1 rapid (G0), 2 the board's logic
  double RestartFirstMovementSpeed = 100.0;
  double RestartMaxDistance = 1.0;
  bool RestartForceToolMeasurement = false;

  // work_orders
  QString WorkOrdersGCodeFilesFolder;

  // service_servers
  bool APIServerEnabled = false;
  int32_t APIServerListenPort = 8000;
  bool APIServerCmdCommandsGroupEnabled = true;
  bool APIServerSetCommandsGroupEnabled = true;
  TConnectionSecurityPolicy APIServerSecurityPolicy = cnsp_sslvTLSv1_2;
  // Address the API server listens on; empty: every local address. A machine reached only from this PC sets
  // "127.0.0.1" so that no other host can drive it.
  QString APIServerListenAddress;
  bool FTPServerEnabled = false;
  int32_t FTPServerListenPort = 21;
  QString FTPServerUsername = QStringLiteral("anonymous");
  QString FTPServerPassword;  // a secret: stored protected
  QString FTPServerRootFolder;
  TConnectionSecurityPolicy FTPServerSecurityPolicy = cnsp_None;
  bool OPCUAServerEnabled = false;
  int32_t OPCUAServerListenPort = 4840;
  bool OPCUAServerSPNoneEnabled = false;
  bool OPCUAServerSPBasic128Rsa15SignEnabled = false;
  bool OPCUAServerSPBasic128Rsa15SignEncryptEnabled = false;
  bool OPCUAServerSPBasic256Sha256SignEnabled = true;
  bool OPCUAServerSPBasic256Sha256SignEncryptEnabled = true;
  bool OPCUAServerSPAes128Sha256RsaOaepSignEnabled = false;
  bool OPCUAServerSPAes128Sha256RsaOaepSignEncryptEnabled = false;
  bool OPCUAServerSPAes256Sha256RsaPssSignEnabled = false;
  bool OPCUAServerSPAes256Sha256RsaPssSignEncryptEnabled = false;

  // connection
  QString ResourceIP = QString::fromLatin1(DefaultResourceIP);

  // dro_view: the customised value is the board's value times Factor plus Offset, shown with Decimals decimals.
  bool ProgrammedFeedVisible = true;
  bool ProgrammedFeedCustomized = false;
  double ProgrammedFeedFactor = 1.0;
  double ProgrammedFeedOffset = 0.0;
  int32_t ProgrammedFeedDecimals = 0;
  bool TargetFeedVisible = false;
  bool TargetFeedCustomized = false;
  double TargetFeedFactor = 1.0;
  double TargetFeedOffset = 0.0;
  int32_t TargetFeedDecimals = 0;
  bool ReferenceFeedVisible = true;
  bool ReferenceFeedCustomized = false;
  double ReferenceFeedFactor = 1.0;
  double ReferenceFeedOffset = 0.0;
  int32_t ReferenceFeedDecimals = 0;
  bool ProgrammedSpeedVisible = true;
  bool ProgrammedSpeedCustomized = false;
  double ProgrammedSpeedFactor = 1.0;
  double ProgrammedSpeedOffset = 0.0;
  int32_t ProgrammedSpeedDecimals = 0;
  bool TargetSpeedVisible = true;
  bool TargetSpeedCustomized = false;
  double TargetSpeedFactor = 1.0;
  double TargetSpeedOffset = 0.0;
  int32_t TargetSpeedDecimals = 0;
  bool ActualSpeedVisible = false;
  bool ActualSpeedCustomized = false;
  double ActualSpeedFactor = 1.0;
  double ActualSpeedOffset = 0.0;
  int32_t ActualSpeedDecimals = 0;
  bool SpindleLoadVisible = false;
  bool SpindleLoadCustomized = false;
  double SpindleLoadFactor = 1.0;
  double SpindleLoadOffset = 0.0;
  int32_t SpindleLoadDecimals = 0;
  bool SpindleTorqueVisible = false;
  bool SpindleTorqueCustomized = false;
  double SpindleTorqueFactor = 1.0;
  double SpindleTorqueOffset = 0.0;
  int32_t SpindleTorqueDecimals = 0;

  // gcode_view (general, colors, editor, analysis_and_simulation): the theme part, TThemeSettings

  // top_toolbar
  bool AccessLevelVisible = true;
  bool AccessLevelEnabled = true;
  bool SafeMachineVisible = true;
  bool SafeMachineEnabled = true;
  bool OpenFileVisible = false;
  bool WorkCoordinatesVisible = true;
  bool ParametersLibraryVisible = true;
  bool ToolsLibraryVisible = true;
  bool FeedListVisible = true;
  bool HomingButtonVisible = true;
  THomingButtonType HomingButtonType = hbmtFull;
  bool SpindleCWVisible = true;
  bool SpindleCWEnabled = true;
  bool SpindleCCWVisible = true;
  bool SpindleCCWEnabled = true;
  bool MistVisible = true;
  bool MistEnabled = true;
  bool FloodVisible = true;
  bool FloodEnabled = true;
  bool TorchVisible = false;
  bool TorchEnabled = false;
  bool THCDisableVisible = false;
  bool THCDisableEnabled = false;
  bool JogModeVisible = false;
  bool JogModeEnabled = false;
  bool ProbeStateVisible = true;
  bool ATCManagementVisible = false;
  bool ProbeScannerVisible = false;
  bool MacrosManagementVisible = false;
  bool Aux1Enabled = true, Aux1Visible = true;
  bool Aux2Enabled = true, Aux2Visible = true;
  bool Aux3Enabled = true, Aux3Visible = true;
  bool Aux4Enabled = true, Aux4Visible = true;
  bool Aux5Enabled = false, Aux5Visible = false;
  bool Aux6Enabled = false, Aux6Visible = false;
  bool Aux7Enabled = false, Aux7Visible = false;
  bool Aux8Enabled = false, Aux8Visible = false;
  bool Macro1Visible = false;
  QString Macro1FileName, Macro1Hint;
  bool Macro2Visible = false;
  QString Macro2FileName, Macro2Hint;
  bool Macro3Visible = false;
  QString Macro3FileName, Macro3Hint;
  bool Macro4Visible = false;
  QString Macro4FileName, Macro4Hint;
  bool Macro5Visible = false;
  QString Macro5FileName, Macro5Hint;
  bool Macro6Visible = false;
  QString Macro6FileName, Macro6Hint;
  bool Macro7Visible = false;
  QString Macro7FileName, Macro7Hint;
  bool Macro8Visible = false;
  QString Macro8FileName, Macro8Hint;
  bool AskBeforeExecuteMacro = true;
  bool CustomState1Visible = false, CustomState2Visible = false, CustomState3Visible = false;
  bool CustomState4Visible = false, CustomState5Visible = false, CustomState6Visible = false;
  bool CustomState7Visible = false, CustomState8Visible = false;
  bool ExternalProgram1Visible = false;
  QString ExternalProgram1FileName, ExternalProgram1Parameters, ExternalProgram1Hint, ExternalProgram1ShortCut;
  bool ExternalProgram2Visible = false;
  QString ExternalProgram2FileName, ExternalProgram2Parameters, ExternalProgram2Hint, ExternalProgram2ShortCut;
  bool ExternalProgram3Visible = false;
  QString ExternalProgram3FileName, ExternalProgram3Parameters, ExternalProgram3Hint, ExternalProgram3ShortCut;
  bool ExternalProgram4Visible = false;
  QString ExternalProgram4FileName, ExternalProgram4Parameters, ExternalProgram4Hint, ExternalProgram4ShortCut;
  bool ExternalProgram5Visible = false;
  QString ExternalProgram5FileName, ExternalProgram5Parameters, ExternalProgram5Hint, ExternalProgram5ShortCut;
  bool ExternalProgram6Visible = false;
  QString ExternalProgram6FileName, ExternalProgram6Parameters, ExternalProgram6Hint, ExternalProgram6ShortCut;
  bool ExternalProgram7Visible = false;
  QString ExternalProgram7FileName, ExternalProgram7Parameters, ExternalProgram7Hint, ExternalProgram7ShortCut;
  bool ExternalProgram8Visible = false;
  QString ExternalProgram8FileName, ExternalProgram8Parameters, ExternalProgram8Hint, ExternalProgram8ShortCut;

  // left_toolbar
  bool ShowJogControlsVisible = true;
  bool ShowMDICommandsVisible = true;

  // overrides_view (the view shows at most six, the first six that are set, in this order)
  bool JogOverrideVisible = true;
  bool SpindleOverrideVisible = true;
  bool FastOverrideVisible = true;
  bool FeedOverrideVisible = true;
  bool XForwardOverrideVisible = false;
  bool XBackwardOverrideVisible = false;
  bool PlasmaPowerOverrideVisible = false;
  bool PlasmaVoltageOverrideVisible = false;

  // camera_view, with the sub-group ip
  TCameraType CameraType = camtIP;
  QString IPCameraIPHost = QString::fromLatin1(DefaultIPCameraIPHost);
  int32_t IPCameraIPPort = 88;
  QString IPCameraUsername = QStringLiteral("admin");
  QString IPCameraPassword;  // a secret: stored protected
  TCameraBrand IPCameraCameraBrand = cambFoscam;
  TCameraFormat IPCameraVideoFormat = camfH264;

  // custom_values
  bool CustomValue01Visible = false;
  int32_t CustomValue01Decimals = 0;
  bool CustomValue02Visible = false;
  int32_t CustomValue02Decimals = 0;
  bool CustomValue03Visible = false;
  int32_t CustomValue03Decimals = 0;

  // scene_camera_views_info: the four stored camera views (gcvm_CustomView1 to gcvm_CustomView4)
  TGLSceneCameraViewInfo SceneCameraViewInfo01;
  TGLSceneCameraViewInfo SceneCameraViewInfo02;
  TGLSceneCameraViewInfo SceneCameraViewInfo03;
  TGLSceneCameraViewInfo SceneCameraViewInfo04;

  bool operator==(const TProgramSettingsFields&) const = default;
};

class TProgramSettings : public TProgramSettingsFields {
 public:
  // Version of the element written by SaveToMemento.
  static constexpr int32_t CurrentVersion = 13;

  // Every setting at its default, with an access-level manager of its own.
  TProgramSettings();
  ~TProgramSettings();
  TProgramSettings(const TProgramSettings&) = delete;
  TProgramSettings& operator=(const TProgramSettings&) = delete;

  // Makes this object equal to Source. The access levels are copied into this object's own manager: the two
  // objects share nothing afterwards.
  void Assign(const TProgramSettings& Source);
  // A new object equal to this one, owned by the caller.
  std::unique_ptr<TProgramSettings> Clone() const;

  // Appends a "program_settings" element of version 13 to Memento. False when Memento is missing or a step fails
  // (the elements appended before it stay); nothing is raised.
  bool SaveToMemento(const IMementoPtr& Memento) const;
  // Replaces the whole state by the defaults overlaid with the "program_settings" child of Memento (or, when it has
  // none, with Memento itself read as the first layout). False, with every setting at its default, when Memento is
  // missing or the element's version is not one of 1 to 13; nothing is raised.
  bool LoadFromMemento(const IMementoPtr& Memento);

  // What the last load could not take, one line each: settings that kept their default (text that is no number,
  // an enumeration number outside its type, a protected password that does not decrypt, an inactive camera view),
  // and, after a failed load, the reason of the failure.
  const QStringList& LoadWarnings() const { return FLoadWarnings; }
  // True after a load that failed as a whole; the owner of the file it came from must then not save over it.
  bool LastLoadFailed() const { return FLastLoadFailed; }

  // The access-level manager, owned by this object. LoadDefaults (and so every load) replaces it by a new object:
  // keep no reference to it across a load.
  std::unique_ptr<TAccessLevelManager> AccessLevelManager;

 private:
  void LoadDefaults();

  QStringList FLoadWarnings;
  bool FLastLoadFailed = false;
};
