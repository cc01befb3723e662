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
QString FormatFloatDecimals(double value, int decimals, int trimMode);

// "Space", "Angle", "Velocity" for 0, 1, 2 and "Enumerator" otherwise, translated.
QString GetUnitsDataTypeName(int dataType);

// In inch mode "mm", "mm/s", "mm/min", "mm/s2" become "in", "in/s", "in/min", "in/s2" (exact matches only).
QString ConvertUnitsLabel(TUnitsMode mode, const QString& label);
QString GetUnitsLabel(const QString& label);

// Default decimals: 3 in millimetres, 4 in inches.
int GetUnitsModeDecimals(TUnitsMode mode);
int GetUnitsDecimals();

// "NaN" for a not-a-number; decimals -1 = the mode's default; lengths and speeds divided by 25.4 in inch mode.
QString FormatUnitsValueEx(TUnitsMode mode, double value, TUnitsDataType dataType, int trimMode = 0, int decimals = -1);
QString FormatUnitsValue(double value, TUnitsDataType dataType, int trimMode = 0, int decimals = -1);

// Parses a typed value (an arithmetic expression in display units) into millimetres within [min, max] (a NaN
// bound means no bound). "NAN" is accepted only when allowUnset is set (fields that may hold no value); a bounded
// field refuses it as an invalid format. A refusal shows its box and leaves value unchanged.
bool ParseUnitsValueEx(TUnitsMode mode, const QString& text, double min, double max, TUnitsDataType dataType,
                       double& value, int decimals = -1, bool allowUnset = false);
bool ParseUnitsValue(const QString& text, double min, double max, TUnitsDataType dataType, double& value,
                     int decimals = -1, bool allowUnset = false);

// A board integer that holds the value times 10^decimals, shown in display units.
QString FormatScaledUnitsValueEx(TUnitsMode mode, int64_t value, int decimals, TUnitsDataType dataType);
QString FormatScaledUnitsValue(int64_t value, int decimals, TUnitsDataType dataType);

// Parses a typed value into a board integer (value in millimetres times 10^decimals, halves to even). Bounds:
// minText/maxText as 32-bit integers when given, else the type letter's range.
bool ParseScaledUnitsValueEx(TUnitsMode mode, const QString& text, QChar letter, const QString& minText,
                             const QString& maxText, int decimals, TUnitsDataType dataType, int64_t& value);
bool ParseScaledUnitsValue(const QString& text, QChar letter, const QString& minText, const QString& maxText,
                           int decimals, TUnitsDataType dataType, int64_t& value);
bool ParseScaledUnitsValue32(const QString& text, QChar letter, const QString& minText, const QString& maxText,
                             int decimals, TUnitsDataType dataType, int32_t& value);

// Texts of the caption operations (axes 1-3 X, Y, Z; 4-6 the rotary axes A, B, C).
QString AxisPositionText(TUnitsMode mode, int axis, double position);
QString AxisVelocityText(TUnitsMode mode, double velocity);
struct TValueWithUnit {
  QString Value;
  QString Unit;
};
TValueWithUnit FeedValueText(TUnitsMode mode, double feed);
QString LengthValueText(TUnitsMode mode, double value);
QString AxisValueText(TUnitsMode mode, int axis, double value);
// d = (feed / 60)^2 / (2 * acceleration), 0 when either is 0.
TValueWithUnit BrakingDistanceText(TUnitsMode mode, double feed, double acceleration);

// What the caption operations read from the machine (the machine manager installs it).
class IAxisDataSource {
 public:
  virtual ~IAxisDataSource();
  virtual double GetTCPProgramPosition(int axis) const = 0;  // axis 1..6
  virtual double GetTCPMachinePosition(int axis) const = 0;
  virtual double GetTCPTargetPosition(int axis) const = 0;
  virtual double GetAxisVelocity(int index) const = 0;  // index = axis - 1
  virtual TStateMachine GetStateMachine() const = 0;
};
void SetAxisDataSource(IAxisDataSource* source);  // not owned; nullptr removes it
IAxisDataSource* GetAxisDataSource();
