// The texts the refresh of the desktop client writes: value formats by units, state names, the tool line, the digital
// I/O grid, the machining information pages and the system information lines. Pure functions of the records, so
// that the window only places them.
#pragma once

#include "vxAPIClientRecords.h"

#include <QString>
#include <QStringList>

#include <cstdint>

enum TAPIServerConnectionState { apcs_Disconnected, apcs_Connected, apcs_Error };

// Display units: 0 millimetres, any other value inches.
inline bool IsInchUnits(uint32_t UnitsMode) { return UnitsMode != 0; }

// The value formats of one units mode.
class TRefreshFormats {
 public:
  explicit TRefreshFormats(uint32_t UnitsMode) : FInch(IsInchUnits(UnitsMode)) {}
  QString Length(double Value) const;         // "%12.3f mm" / "%12.4f in"
  QString Angle(double Value) const;          // "%12.3f dg" / "%12.4f dg"
  QString LinearSpeed(int32_t Value) const;   // "%7d mm/min" / "%7d in/min"
  QString AngularSpeed(int32_t Value) const;  // "%7d dg/min"
  // X, Y, Z as lengths, A, B, C as angles (axis 0..5).
  QString Position(int Axis, double Value) const { return Axis < 3 ? Length(Value) : Angle(Value); }
  QString Speed(int Axis, int32_t Value) const { return Axis < 3 ? LinearSpeed(Value) : AngularSpeed(Value); }
  int OffsetDecimals() const { return FInch ? 4 : 3; }

 private:
  bool FInch;
};

// Value colours of the position groups: yellow for an axis in the mask that is not homed, white otherwise (ARGB).
constexpr uint32_t AxisNotHomedColor = 0xFFFFFF00u;
constexpr uint32_t AxisValueColor = 0xFFFFFFFFu;
uint32_t AxisValueColorOf(const TAPIAxesInfo& Axes, const TAPICNCInfo& CNC, int Axis);

QString StateMachineName(int32_t State);
QString CompileStateName(int32_t State);
QString ConnectionStateName(int State);
QString SpindleDirectionText(int32_t Direction);
inline QString OnOffText(bool On) { return On ? QStringLiteral("ON") : QStringLiteral("OFF"); }

// The tool line of the main window in the label's markup: offsets other than zero in bold.
QString ToolInfoText(const TAPICNCInfo& CNC, const TRefreshFormats& Formats);

// The 16 lines of the digital inputs (Letter 'I') or outputs ('O'), eight columns each, CR LF after every line.
QString DigitalIOText(const std::array<uint8_t, APIDigitalCount>& Values, char Letter);

// The pages of "Machining Info", by its radio buttons; apmi_None (no button checked) gives the empty text.
enum TMachiningInfoPage { apmi_None, apmi_TCPExtents, apmi_Joints, apmi_UsedTools };
// How many used tools the grid of "USED TOOL INFO" shows.
constexpr int UsedToolsShownMax = 12;
QString MachiningInfoText(TMachiningInfoPage Page, const TAPIMachiningInfo& Info, const TRefreshFormats& Formats);

// The lines of the system information memo: an empty line, then one "label : value" line per field.
QStringList SystemInfoLines(const TAPISystemInfo& Info);

// The override slider's value of the record, by slider.
inline const TAPIOverrideValues& OverrideOf(const TAPICNCInfo& CNC, TAPIOverride Which) { return CNC.Override[Which]; }
