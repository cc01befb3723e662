// Display units: values inside the system are millimetres (and mm/min for feeds); in inch mode lengths and speeds
// are shown and entered in inches (factor 25.4). Angles and plain numbers are never converted.
//
// Each operation with the suffix Ex takes the units mode; the one without uses the program's current mode.
#pragma once

#include "vxCNCTypes.h"

#include <QChar>
#include <QString>

#include <cstdint>
#include <functional>

constexpr double MillimetresPerInch = 25.4;

// Where the current units mode comes from (the program settings install it); millimetres without a provider.
void SetUnitsModeProvider(std::function<TUnitsMode()> provider);
TUnitsMode GetCurrentUnitsMode();

// "%.Nf"; trim mode 0 keeps it; 1, 2, 3 remove trailing zeros and, when every decimal was zero, keep ".0" (1),
// keep "." (2) or drop the point (3). An error (negative decimals) gives an empty text.
QString FormatFloatDecimals(double Value, int Decimals, int TrimMode);

// "Space", "Angle", "Velocity" for 0, 1, 2 and "Enumerator" otherwise, translated.
QString GetUnitsDataTypeName(int DataType);

// In inch mode "mm", "mm/s", "mm/min", "mm/s2" become "in", "in/s", "in/min", "in/s2" (exact matches only).
QString ConvertUnitsLabel(TUnitsMode Mode, const QString& Label);
QString GetUnitsLabel(const QString& Label);

// Default decimals: 3 in millimetres, 4 in inches.
int GetUnitsModeDecimals(TUnitsMode Mode);
int GetUnitsDecimals();

// "NaN" for a not-a-number; decimals -1 = the mode's default; lengths and speeds divided by 25.4 in inch mode.
QString FormatUnitsValueEx(TUnitsMode Mode, double Value, TUnitsDataType DataType, int TrimMode = 0, int Decimals = -1);
QString FormatUnitsValue(double Value, TUnitsDataType DataType, int TrimMode = 0, int Decimals = -1);

// Parses a typed value (an arithmetic expression in display units) into millimetres within [min, max] (a NaN
// bound means no bound). "NAN" is accepted only when allowUnset is set (fields that may hold no value); a bounded
// field refuses it as an invalid format. A refusal shows its box and leaves value unchanged.
bool ParseUnitsValueEx(TUnitsMode Mode, const QString& Text, double Min, double Max, TUnitsDataType DataType,
                       double& Value, int Decimals = -1, bool AllowUnset = false);
bool ParseUnitsValue(const QString& Text, double Min, double Max, TUnitsDataType DataType, double& Value,
                     int Decimals = -1, bool AllowUnset = false);

// A board integer that holds the value times 10^decimals, shown in display units.
QString FormatScaledUnitsValueEx(TUnitsMode Mode, int64_t Value, int Decimals, TUnitsDataType DataType);
QString FormatScaledUnitsValue(int64_t Value, int Decimals, TUnitsDataType DataType);

// Parses a typed value into a board integer (value in millimetres times 10^decimals, halves to even). Bounds:
// minText/maxText as 32-bit integers when given, else the type letter's range.
bool ParseScaledUnitsValueEx(TUnitsMode Mode, const QString& Text, QChar Letter, const QString& MinText,
                             const QString& MaxText, int Decimals, TUnitsDataType DataType, int64_t& Value);
bool ParseScaledUnitsValue(const QString& Text, QChar Letter, const QString& MinText, const QString& MaxText,
                           int Decimals, TUnitsDataType DataType, int64_t& Value);
bool ParseScaledUnitsValue32(const QString& Text, QChar Letter, const QString& MinText, const QString& MaxText,
                             int Decimals, TUnitsDataType DataType, int32_t& Value);

// Texts of the caption operations (axes 1-3 X, Y, Z; 4-6 the rotary axes A, B, C).
QString AxisPositionText(TUnitsMode Mode, int Axis, double Position);
QString AxisVelocityText(TUnitsMode Mode, double Velocity);
struct TValueWithUnit {
  QString Value;
  QString Unit;
};
TValueWithUnit FeedValueText(TUnitsMode Mode, double Feed);
QString LengthValueText(TUnitsMode Mode, double Value);
QString AxisValueText(TUnitsMode Mode, int Axis, double Value);
// d = (feed / 60)^2 / (2 * acceleration), 0 when either is 0.
TValueWithUnit BrakingDistanceText(TUnitsMode Mode, double Feed, double Acceleration);

// What the caption operations read from the machine (the machine manager installs it).
class IAxisDataSource {
 public:
  virtual ~IAxisDataSource();
  virtual double GetTCPProgramPosition(int Axis) const = 0;  // axis 1..6
  virtual double GetTCPMachinePosition(int Axis) const = 0;
  virtual double GetTCPTargetPosition(int Axis) const = 0;
  virtual double GetAxisVelocity(int Index) const = 0;  // index = axis - 1
  virtual TStateMachine GetStateMachine() const = 0;
};
void SetAxisDataSource(IAxisDataSource* Source);  // not owned; nullptr removes it
IAxisDataSource* GetAxisDataSource();
