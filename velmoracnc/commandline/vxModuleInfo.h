// The command line of velmoracnc: switches read once at start-up, before the machine manager starts, into options
// that every subsystem reads afterwards without a lock. Only the log switches change later (the Develop Team Options
// page of the program settings editor), so every flag is atomic.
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
#include <atomic>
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

// A flag option. Threads read it without a lock while the main thread may change a log switch: it is atomic, and
// relaxed order is enough because nothing else is published through it.
class TCmdLineFlag {
 public:
  TCmdLineFlag() = default;
  TCmdLineFlag(const TCmdLineFlag& Other) : FValue(Other.Get()) {}
  TCmdLineFlag& operator=(const TCmdLineFlag& Other) {
    Set(Other.Get());
    return *this;
  }
  TCmdLineFlag& operator=(bool Value) {
    Set(Value);
    return *this;
  }
  operator bool() const { return Get(); }
  bool Get() const { return FValue.load(std::memory_order_relaxed); }
  void Set(bool Value) { FValue.store(Value, std::memory_order_relaxed); }

 private:
  std::atomic<bool> FValue{false};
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
  TCmdLineFlag CanForceBoardDefaultIp;
  TCmdLineFlag CreateCanonHexFile;
  TCmdLineFlag CreateGcodeCanFile;
  TCmdLineFlag CreateGcodeErrFile;
  TCmdLineFlag CreateGcodeHexFile;
  TCmdLineFlag Df;  // memento files written as plain XML (always on after parsing)
  TCmdLineFlag Dt;  // development-team options
  TCmdLineFlag DisableDimmerOnShowModal;
  TCmdLineFlag DisableEncryptCompactMode;
  TCmdLineFlag DisableFocusHelper;
  TCmdLineFlag DisableGlAntialiasing;
  TCmdLineFlag DisableGlHudSprites;
  TCmdLineFlag DisableHidManagement;
  TCmdLineFlag DisableToolpathSimulationDataGeneration;
  TCmdLineFlag ForceToolpathStore;
  TCmdLineFlag HideAboutView;
  TCmdLineFlag HideBannerView;
  TCmdLineFlag HideCarouselView;
  TCmdLineFlag HideSplashView;
  TCmdLineFlag LogApiServerActivity;
  TCmdLineFlag LogBlockTypeCti;
  TCmdLineFlag LogBlockTypeGtp;
  TCmdLineFlag LogBoardSearch;
  TCmdLineFlag LogCleanAtStart;
  TCmdLineFlag LogCompileDebug;
  TCmdLineFlag LogCompileTiming;
  TCmdLineFlag LogMachiningInfo;
  TCmdLineFlag LogMeshData;
  TCmdLineFlag LogMillisecondsInTimestamps;
  TCmdLineFlag LogModelFunctions;
  TCmdLineFlag LogOperatorRequestResponse;
  TCmdLineFlag LogProgramLoad;
  TCmdLineFlag NotCheckCpuState;
  TCmdLineFlag OpcuaShowServerInfoNode;
  TCmdLineFlag OpenAsMinimized;
  TCmdLineFlag Scaled;
  TCmdLineFlag ShowFullScreen;
  TCmdLineFlag ShowParsedCanonsAtSecond;
  TCmdLineFlag ShowResolution;
  TCmdLineFlag ShowRuntimeDataWaitingForInfo;
  TCmdLineFlag ShowSimulatorPlot;
  TCmdLineFlag ShowUsedMemory;
  TCmdLineFlag SimulatorUnlimitedTime;
  TCmdLineFlag SkipIsWineCheck;
  TCmdLineFlag UseFastWay;
  TCmdLineFlag UseMainMenuPopup;
  TCmdLineFlag UseThreadRealtimeDynamics;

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
  std::array<TCmdLineFlag TCommandLineOptions::*, 3> Targets;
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

// Changes one flag while the program runs: the log switches of the Develop Team Options page, which take effect at
// their next read (and are not written anywhere).
void SetCmdLineFlag(TCmdLineFlag TCommandLineOptions::*Flag, bool Value);

// One line per switch: its names, the kind and range of its value, and what it does.
QString CommandLineHelp();
