// The reply records of the desktop client: one per query of the remote API. Each starts with HasData (true only when
// the whole reply was read) and holds its initial values as member initialisers, so that Init and a failed query both
// give the default-constructed record.
#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

// Axis bits of every axis mask of the protocol (axes mask, homing masks, jog and set-position enablings).
enum TAPIAxisBit : uint32_t {
  axb_X = 1,
  axb_Y = 2,
  axb_Z = 4,
  axb_A = 8,
  axb_B = 16,
  axb_C = 32,
};
constexpr int APIAxesCount = 6;
constexpr std::array<uint32_t, APIAxesCount> APIAxisBits = {axb_X, axb_Y, axb_Z, axb_A, axb_B, axb_C};
// The six axes by their letters, in the order of every axis array of the protocol.
constexpr std::array<char, APIAxesCount> APIAxisLetters = {'X', 'Y', 'Z', 'A', 'B', 'C'};

constexpr int APIAnalogCount = 16;
constexpr int APIDigitalCount = 128;

using TAPIAxesArray = std::array<double, APIAxesCount>;
// Signed: the server reports an axis moving backwards with a negative velocity.
using TAPIAxesSpeedArray = std::array<int32_t, APIAxesCount>;
using TAPIAnalogInputsArray = std::array<double, APIAnalogCount>;
using TAPIAnalogOutputsArray = std::array<double, APIAnalogCount>;
using TAPIDigitalInputsArray = std::array<uint8_t, APIDigitalCount>;
using TAPIDigitalOutputsArray = std::array<uint8_t, APIDigitalCount>;

// Six values by axis; V holds them, the named accessors read one.
template <typename T>
struct TAPIAxesValues {
  std::array<T, APIAxesCount> V{};
  T X() const { return V[0]; }
  T Y() const { return V[1]; }
  T Z() const { return V[2]; }
  T A() const { return V[3]; }
  T B() const { return V[4]; }
  T C() const { return V[5]; }
  bool operator==(const TAPIAxesValues&) const = default;
};
using TAPIAxesData = TAPIAxesValues<double>;
using TAPIAxesSpeedData = TAPIAxesValues<int32_t>;

struct TAPIAxesInfo {
  bool HasData = false;
  TAPIAxesData JointPosition;
  TAPIAxesData MachinePosition;
  TAPIAxesData ProgramPosition;
  TAPIAxesData MachineTargetPosition;
  TAPIAxesData ProgramTargetPosition;
  TAPIAxesSpeedData ActualVelocity;
  uint32_t WorkingWCS = 1;
  TAPIAxesData WorkingOffset;
  bool HomingDone = false;
  uint32_t HomingDoneMask = 0;
  void Init() { *this = {}; }
  bool operator==(const TAPIAxesInfo&) const = default;
};

// One override slider's values as the server reports them.
struct TAPIOverrideValues {
  int32_t Value = 0;
  int32_t Min = 0;
  int32_t Max = 100;
  bool Enabled = false;
  bool Locked = false;
  bool operator==(const TAPIOverrideValues&) const = default;
};

// The six overrides of the client, in the order of the record and of the window's sliders.
enum TAPIOverride { apio_Jog, apio_Spindle, apio_Fast, apio_Feed, apio_FeedCustom1, apio_FeedCustom2, apio_Count };
// The override's name in "cnc.info" / "override" and in the "set" "override" request.
extern const std::array<const char*, apio_Count> APIOverrideNames;

struct TAPICNCInfo {
  bool HasData = false;
  uint32_t UnitsMode = 0;
  uint32_t AxesMask = 0;
  int32_t StateMachine = 0;
  int32_t GCodeLine = 0;
  QString WorkedTime = QStringLiteral("00:00:00");
  bool CoolantMist = false;
  bool CoolantFlood = false;
  int32_t FeedProgrammed = 0;
  int32_t FeedTarget = 0;
  int32_t FeedReference = 0;
  int32_t SpindleProgrammed = 0;
  int32_t SpindleTarget = 0;
  int32_t SpindleActual = 0;
  int32_t SpindleLoad = 0;
  int32_t SpindleTorque = 0;
  int32_t SpindleStatus = 1;     // the collet and tool-holder state
  int32_t SpindleDirection = 1;  // 1 stopped, 2 clockwise, 3 counter-clockwise
  // OverrideJog ... OverrideFeedCustom2 with their minimum, maximum, enabled and locked flags, by TAPIOverride.
  std::array<TAPIOverrideValues, apio_Count> Override{};
  uint32_t ToolId = 0;
  uint32_t ToolSlot = 0;
  uint32_t ToolType = 0;
  double ToolDiameter = 0;
  double ToolOffsetX = 0;
  double ToolOffsetY = 0;
  double ToolOffsetZ = 0;
  double ToolParam1 = 0;
  double ToolParam2 = 0;
  double ToolParam3 = 0;
  void Init() { *this = {}; }
  bool operator==(const TAPICNCInfo&) const = default;
};

struct TAPICompileInfo {
  bool HasData = false;
  int32_t Code = 0;
  int32_t CodeLine = 0;
  int32_t FileLine = 0;
  QString FileName;
  QString CodeMessage;
  int32_t State = 0;
  void Init() { *this = {}; }
  bool operator==(const TAPICompileInfo&) const = default;
};

template <typename T, int N>
struct TAPIValueArray {
  bool HasData = false;
  std::array<T, N> Value{};
  void Init() { *this = {}; }
  bool operator==(const TAPIValueArray&) const = default;
};
using TAPIDigitalInputs = TAPIValueArray<uint8_t, APIDigitalCount>;
using TAPIDigitalOutputs = TAPIValueArray<uint8_t, APIDigitalCount>;
using TAPIAnalogInputs = TAPIValueArray<double, APIAnalogCount>;
using TAPIAnalogOutputs = TAPIValueArray<double, APIAnalogCount>;

struct TAPIEnabledCommands {
  bool HasData = false;
  bool CNCContinue = false;
  uint32_t CNCHoming = 0;
  uint32_t CNCJogCommand = 0;
  bool CNCMDICommand = false;
  bool CNCParameters = false;
  bool CNCPause = false;
  bool CNCResume = false;
  bool CNCStart = false;
  bool CNCStartFromLine = false;
  bool CNCStop = false;
  bool ProgramAnalysis = false;
  bool ProgramAnalysisAbort = false;
  bool ProgramGCodeAddText = false;
  bool ProgramGCodeClear = false;
  bool ProgramGCodeSetText = false;
  bool ProgramLoad = false;
  bool ProgramNew = false;
  bool ProgramSave = false;
  uint32_t SetProgramPosition = 0;
  void Init() { *this = {}; }
  bool operator==(const TAPIEnabledCommands&) const = default;
};

struct TAPIMachiningInfoUsedTool {
  uint32_t ToolId = 0;
  double InFast = 0;
  double InFeed = 0;
  bool operator==(const TAPIMachiningInfoUsedTool&) const = default;
};
using TAPIMachiningInfoUsedToolArray = std::vector<TAPIMachiningInfoUsedTool>;

// Minimum, maximum and length of X, Y, Z (tool centre) or of all six joints.
struct TAPIExtents3 {
  std::array<double, 3> Min{}, Max{}, Length{};
  bool operator==(const TAPIExtents3&) const = default;
};
struct TAPIExtents6 {
  std::array<double, APIAxesCount> Min{}, Max{}, Length{};
  bool operator==(const TAPIExtents6&) const = default;
};

struct TAPIMachiningInfo {
  bool HasData = false;
  double ToolPathInFast = 0;
  double ToolPathInFeed = 0;
  double TotalPath = 0;
  QString EstimatedTime = QStringLiteral("00:00:00");
  TAPIMachiningInfoUsedToolArray UsedTool;
  TAPIExtents3 TCPExtentsInFast;
  TAPIExtents3 TCPExtentsInFeed;
  TAPIExtents6 JointsInFast;
  TAPIExtents6 JointsInFeed;
  void Init() { *this = {}; }
  bool operator==(const TAPIMachiningInfo&) const = default;
};

// The fifteen texts of "system.info", by TAPISystemInfoField.
enum TAPISystemInfoField {
  apsi_CNCControlSoftware,
  apsi_CNCCoreVersion,
  apsi_APIServerVersion,
  apsi_FirmwareVersion,
  apsi_FirmwareVersionTag,
  apsi_FirmwareInterfaceLevel,
  apsi_OrderCode,
  apsi_CustomerId,
  apsi_SerialNumber,
  apsi_PartNumber,
  apsi_CustomizationNumber,
  apsi_HardwareVersion,
  apsi_OperativeSystem,
  apsi_OperativeSystemCRC,
  apsi_PLDVersion,
  apsi_Count
};
extern const std::array<const char*, apsi_Count> APISystemInfoKeys;

struct TAPISystemInfo {
  bool HasData = false;
  std::array<QString, apsi_Count> Value;
  void Init() { *this = {}; }
  bool operator==(const TAPISystemInfo&) const = default;
};

// Declared for completeness; no request fills it (the client does not read the machine model).
struct TAPIVMGeometryInfo {
  bool HasData = false;
  QString Name;
  double X = 0, Y = 0, Z = 0;
  int32_t Color = 0;
  double Scale = 0;
  bool Visible = false;
  double EdgesAngle = 0;
  bool EdgesVisible = false;
};
using TAPIVMGeometryInfos = std::vector<TAPIVMGeometryInfo>;
