// The features of the panel protected by access levels.
#pragma once

class TAccessLevelManager;

// Clears the manager's features and registers the eleven features, all at alvl_EndUser; nothing for nullptr.
void RegisterAccessLevelFeatures(TAccessLevelManager* Manager);
