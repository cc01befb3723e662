// Item table of board settings version 10, derived from version 11.
#include "vxControllerSettingsData.h"

// Turns the version 11 table into the version 10 table by dropping a block of plasma and torch
// items and changing how one remaining item is transferred.
void ControllerSettingsEditV10(TControllerSettingsTableEditor& E) {
  E.Lacks({
      "PlasmaPowerOverrideControlMode",
      "PlasmaPowerOverrideMin",
      "PlasmaPowerOverrideMax",
      "PlasmaPowerAnalogLowerThreshold",
      "PlasmaPowerAnalogUpperThreshold",
      "PlasmaVoltageOverrideControlMode",
      "PlasmaVoltageOverrideMin",
      "PlasmaVoltageOverrideMax",
      "PlasmaVoltageAnalogLowerThreshold",
      "PlasmaVoltageAnalogUpperThreshold",
      "TorchHeightControlMode",
      "TorchPowerAnalogOutputNum",
      "TorchMaxPower",
      "TorchVoltageAnalogInputNum",
      "TorchMaxVoltage",
      "TorchControlMode",
      "TorchControlBandwidth",
      "TorchControlGain",
      "TorchDelayTime",
      "TorchComparatorUpperThreshold",
      "TorchComparatorLowerThreshold",
      "TorchComparatorOutNum",
  });
  // Size F moves the item as a bool: a stored 5 is written as true and reads back as 1.
  E.Sizes({{"EnablePlasmaTorch", 'F'}});
}
