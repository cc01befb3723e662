// The board monitor's Info page texts that follow from the board's two feature words and its CPU id: the order code
// and the list of features decoded from it.
#pragma once

#include <QString>

#include <cstdint>

// Ten upper-case hexadecimal digits joined by " / ": the eight nibbles of FeatureInfo1 from the most significant,
// then the top two of FeatureInfo2.
QString ControllerOrderCodeText(uint32_t FeatureInfo1, uint32_t FeatureInfo2);

// The six feature entries (bold, indented values in blue) in the HTML dialect of the program's labels.
QString ControllerFeaturesText(uint32_t FeatureInfo1, int32_t KyronCPUID);
