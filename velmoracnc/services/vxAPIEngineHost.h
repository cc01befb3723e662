// What the remote API's request engine and server ask of the program around them. The service-servers manager
// implements it over the machine manager; tests implement it with their own log and feature set.
//
// Holders never own or free the host: it outlives every server and engine it is handed to.
#pragma once

#include "vxCNCTypes.h"

class TCNCLogManager;

class IAPIEngineHost {
 public:
  // The CNC log that receives the request log and the server's failures; nullptr: they are not written there.
  virtual TCNCLogManager* APICNCLogManager() = 0;
  // A copy of the currently available features, taken under the machine manager's lock; called from any thread.
  virtual TCNCAvailableFeatures APIAvailableFeatures() = 0;

 protected:
  ~IAPIEngineHost() = default;
};
