// The command line of velmoracnc: switches read once at start-up, before the machine manager starts, into options
// that every subsystem reads afterwards without a lock (they no longer change).
//
// A switch is a slash and a name ("/machine", "/raapis"), compared in lower case; a value switch carries "=" and its
// value ("/machine=Mill"). The two tables below are the one description of the switches: the parser walks them and
// CommandLineHelp prints them.
//
// The module has no dependency above the foundation, so that every layer of the program may read the options.
#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <span>
#include <variant>

// An integer value switch: given (written with "=" and a valid value) and its value (0 when not given).
struct TCmdLineInteger {
  bool Given = false;
  int32_t Value = 0;
};

// A text value switch: given (written with "=") and its text as written (case kept, not trimmed, may be empty).
struct TCmdLineText {
  bool Given = false;
  QString Value;
};

// Mask of the tray actions of the API-server mode when /run_as_api_server carries no usable value.
constexpr int32_t kRunAsAPIServerDefaultMask = 0x7FFFFFFF;

// Every option, named after its long switch.
struct TCommandLineOptions {
  // ---- Value switches ----
  TCmdLineInteger Asp;  // TCP port of the remote-API server
  TCmdLineText Cip;     // board address
  TCmdLineInteger Ibs;  // interpolator buffer size
  TCmdLineInteger Ist;  // interpolator sample time
  TCmdLineText LogCncInfoFile;
  TCmdLineText Machine;
  TCmdLineText UserDataPath;
  TCmdLineInteger RunAsApiServer{false, kRunAsAPIServerDefaultMask};  // headless API server; the tray-action mask
  TCmdLineInteger Left;
  TCmdLineInteger Top;
  TCmdLineInteger Width;
  TCmdLineInteger Height;
  TCmdLineInteger State;  // 0 normal, 1 minimised, 2 maximised

  // ---- Flag switches ----
  bool CanForceBoardDefaultIp = false;
  bool CreateCanonHexFile = false;
  bool CreateGcodeCanFile = false;
  bool CreateGcodeErrFile = false;
  bool CreateGcodeHexFile = false;
  bool Df = false;  // memento files written as plain XML (always on after parsing)
  bool Dt = false;  // development-team options
  bool DisableDimmerOnShowModal = false;
  bool DisableEncryptCompactMode = false;
  bool DisableFocusHelper = false;
  bool DisableGlAntialiasing = false;
  bool DisableGlHudSprites = false;
  bool DisableHidManagement = false;
  bool DisableToolpathSimulationDataGeneration = false;
  bool ForceToolpathStore = false;
  bool HideAboutView = false;
  bool HideBannerView = false;
  bool HideCarouselView = false;
  bool HideSplashView = false;
  bool LogApiServerActivity = false;
  bool LogBlockTypeCti = false;
  bool LogBlockTypeGtp = false;
  bool LogBoardSearch = false;
  bool LogCleanAtStart = false;
  bool LogCompileDebug = false;
  bool LogCompileTiming = false;
  bool LogMachiningInfo = false;
  bool LogMeshData = false;
  bool LogMillisecondsInTimestamps = false;
  bool LogModelFunctions = false;
  bool LogOperatorRequestResponse = false;
  bool LogProgramLoad = false;
  bool NotCheckCpuState = false;
  bool OpcuaShowServerInfoNode = false;
  bool OpenAsMinimized = false;
  bool Scaled = false;
  bool ShowFullScreen = false;
  bool ShowParsedCanonsAtSecond = false;
  bool ShowResolution = false;
  bool ShowRuntimeDataWaitingForInfo = false;
  bool ShowSimulatorPlot = false;
  bool ShowUsedMemory = false;
  bool SimulatorUnlimitedTime = false;
  bool SkipIsWineCheck = false;
  bool UseFastWay = false;
  bool UseMainMenuPopup = false;
  bool UseThreadRealtimeDynamics = false;

  // The folder of the running executable with exactly one trailing delimiter.
  QString ProgramFolder;

  // One line per argument that gives no switch: not in the tables, a value switch without its "=" or with a value
  // it refuses, a flag with "=", a name written with dashes, a value switch given again. The matching rules stay
  // as they are (such an argument is ignored); the program reports the lines on the standard error and in the CNC
  // log, so that a mistake is not silent.
  QStringList Mistakes;
};

// How a value switch reads its value.
enum TCmdLineValueKind : uint8_t {
  cvkText,     // the text after the first "=", as written
  cvkInteger,  // the trimmed text as an integer within Min..Max; otherwise not given and 0
  // The long name, then the short one; the first written with "=" decides. An empty text gives the switch with
  // Default; a text that is an integer within Min..Max gives it with that value; anything else leaves it not given
  // with Default.
  cvkIntegerWithDefault,
};

struct TCmdLineValueSwitch {
  const char* Long;
  const char* Short;  // nullptr when the switch has no short name
  TCmdLineValueKind Kind;
  int32_t Min;
  int32_t Max;
  int32_t Default;
  std::variant<TCmdLineInteger TCommandLineOptions::*, TCmdLineText TCommandLineOptions::*> Target;
  const char* Help;
};

struct TCmdLineFlagSwitch {
  const char* Long;
  const char* Short;  // nullptr when the switch has no short name
  // The options the flag sets (unused places nullptr); a flag of its own sets one.
  std::array<bool TCommandLineOptions::*, 3> Targets;
  const char* Help;
};

// The switches, in the order in which they are read.
std::span<const TCmdLineValueSwitch> CmdLineValueSwitches();
std::span<const TCmdLineFlagSwitch> CmdLineFlagSwitches();

// Reads the program's arguments (CmdLineParams of the foundation) into the module's options: the program folder,
// the value switches in table order, then the flag switches, /df forced on, and, when the program runs under a
// compatibility layer without /skip_is_wine_check, the five compatibility options forced on.
void ParseCommandLine(bool UnderCompatibilityLayer);
// The same with the environment's own answer to "under a compatibility layer".
void ParseCommandLine();

// The options last parsed (all defaults before the first parse). Read-only for every subsystem.
const TCommandLineOptions& CmdLine();

// One line per switch: its names, the kind and range of its value, and what it does.
QString CommandLineHelp();
