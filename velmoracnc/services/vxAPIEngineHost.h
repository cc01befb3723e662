// What the remote API's request engine and server ask of the program around them. The service-servers manager
// implements it over the machine manager; tests implement it with their own log and feature set.
//
// Holders never own or free the host: it outlives every server and engine it is handed to.
#pragma once

#include "vxCNCTypes.h"

#include <QString>

#include <cstdint>
#include <functional>

class TAPIRequestsManager;
class TCNCLogManager;
class TCNCManager;

class IAPIEngineHost {
 public:
  // The CNC log that receives the request log and the server's failures; nullptr: they are not written there.
  virtual TCNCLogManager* APICNCLogManager() = 0;
  // A copy of the currently available features, taken under the machine manager's lock; called from any thread.
  virtual TCNCAvailableFeatures APIAvailableFeatures() = 0;
  // The machine manager that the handlers drive (main thread only); nullptr: handlers that need it answer false.
  virtual TCNCManager* APICNCManager() { return nullptr; }
  // Runs Operation (of the request named Request) later on the main thread, after every operation deferred before it
  // and never inside another one; false, with the reason in the CNC log, when it is not taken (no host of the
  // program, the servers are stopping, or as many operations as are kept wait already). Any thread.
  virtual bool APIDefer(const QString& Request, std::function<void()> Operation) { return false; }
  // A handler of Engine handed jog command Command to the jog manager (0 ends the active jog). Any thread.
  virtual void APIJogCommandSet(const TAPIRequestsManager& Engine, int32_t Command) {}
  // Engine ends with its connection (or its host): a jog it started and that is still the active one must stop.
  // Called on the engine's thread; never raises.
  virtual void APIEngineEnded(const TAPIRequestsManager& Engine) {}

 protected:
  ~IAPIEngineHost() = default;
};
