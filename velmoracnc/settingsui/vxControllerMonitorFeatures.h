// The labels of the board monitor's Feature and Type columns: which machine function of the board settings uses each
// digital input and output. Worked out once from the settings and the board's CPU id; each number gets at most one
// label, the first candidate that claims it.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

class TControllerSettings;

// Board types with fixed inputs (the character codes of R and U).
constexpr int32_t kKyronCPUIdR = 82;
constexpr int32_t kKyronCPUIdU = 85;

constexpr int kMonitorDigitalCount = 128;
constexpr int kMonitorAnalogCount = 16;

struct TControllerMonitorFeatures {
  QStringList DigitalInputs;   // 128 entries: empty, or Text "=" Type (Type "N/O", "N/C" or empty)
  QStringList DigitalOutputs;  // 128 entries: empty or the text
  QStringList AnalogInputs;    // 16 empty entries
};

// The three lists for these settings and board type (JogControllerType and the axes come from the settings).
TControllerMonitorFeatures BuildControllerMonitorFeatures(const TControllerSettings& Settings, int32_t KyronCPUID);

// The two parts of an input entry.
QString FeatureEntryName(const QString& Entry);
QString FeatureEntryValue(const QString& Entry);
