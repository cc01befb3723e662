// Test access to the private table loading of the board settings (older versions exist only inside readers).
#pragma once

#include "vxControllerSettings.h"

#include <memory>

class TControllerSettingsTestAccess {
 public:
  static std::unique_ptr<TControllerSettings> OfVersion(int Version) {
    auto s = std::make_unique<TControllerSettings>();
    s->LoadTable(Version);
    return s;
  }
};

inline std::unique_ptr<TControllerSettings> SettingsOfVersion(int Version) {
  return TControllerSettingsTestAccess::OfVersion(Version);
}
