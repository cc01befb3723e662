// Types of the board settings: one item row, the RTCP parameter descriptions and the alignment state.
#pragma once

#include "vxCNCTypes.h"
#include "vxConnectionManagerTypes.h"

#include <QChar>
#include <QString>

#include <cstdint>
#include <vector>

// One board settings item. Every value is a signed 32-bit integer whatever its board size; a value with DP decimals
// holds the shown value times 10^DP.
struct TControllerSettingsInfo {
  QChar Size;      // 'B' signed 8-bit, 'W' signed 16-bit, 'L' signed 32-bit, 'F' flag
  QString Name;    // unique within a table; key of lookups, of the file and (without Symbol) of the board symbol
  QString Symbol;  // board symbol used instead of Name; empty for most items
  QString Min;     // lower bound as decimal text of the stored integer; empty = none
  QString Max;     // upper bound, same form
  QString DP;      // decimal places as decimal text; empty = 0
  TUnitsDataType Units = udtpDummy;
  int32_t Value = 0;

  bool operator==(const TControllerSettingsInfo&) const = default;
};
using PControllerSettingsInfo = const TControllerSettingsInfo*;
using TControllerSettingsInfos = std::vector<TControllerSettingsInfo>;

// Description of one RTCP parameter of a kinematics mode.
struct TRTCPParameterInfo {
  TUnitsDataType Units = udtpSpace;
  QString Description;

  void Assign(const TRTCPParameterInfo& Source) {
    Units = Source.Units;
    Description = Source.Description;
  }
  bool operator==(const TRTCPParameterInfo&) const = default;
};
using TRTCPParameterInfos = std::vector<TRTCPParameterInfo>;
using TRTCPParameterModeInfos = std::vector<TRTCPParameterInfos>;

// Board settings table versions known to this program.
constexpr int kControllerSettingsVersionMin = 1;
constexpr int kControllerSettingsVersionCurrent = 14;

// Shape of one table version: item count, parameter array lengths and the number of RTCP mode tables.
struct TControllerSettingsLayout {
  int Items;
  int Advanced;
  int AUX;
  int PLC;
  int RTCP;
  int ScanLaserLinearizationPs;
  int ScanLaserLinearizationMs;
  int RTCPModeTables;
};
