// The features of the panel protected by access levels.
#pragma once

#include <cstdint>

class TAccessLevelManager;

// Numbers of the registered features that windows check (the order of registration gives them).
enum TAccessLevelFeature : int32_t {
  alft_CheckForUpdates = 1,
  alft_BoardSettings = 2,
  alft_FirmwareManager = 3,
  alft_ChangeBoardIP = 4,
  alft_ParametersLibraryProtected = 5,
  alft_ForceBoardMonitorIO = 6,
  alft_AddWorkOrder = 9,
  alft_EditWorkOrder = 10,
  alft_DeleteWorkOrder = 11,
};

// Clears the manager's features and registers the eleven features, all at alvl_EndUser; nothing for nullptr.
void RegisterAccessLevelFeatures(TAccessLevelManager* Manager);
