#include "vxAPISimulatorRequests.h"

#include "vxAPIHandlerSupport.h"
#include "vxCNCManager.h"

#include <limits>

namespace {

constexpr int64_t kSpeedTrackMin = -100;
constexpr int64_t kSpeedTrackMax = 100;

// The project manager of the current program; the silent abort when the machine has none.
ISimulatorLink& Project(TAPIRequestsManager& Engine) {
  ISimulatorLink* project = APIManager(Engine).ProjectManager();
  if (!project) RaiseAbortWithReason(lcAPIEngine, QStringLiteral("API request refused: no project manager"));
  return *project;
}

}  // namespace

TAPIHandler APISimulatorCommand(TSimulatorOperation Operation) {
  return [Operation](TAPIRequestsManager& Engine, const TAPICall&) {
    Project(Engine).SimulatorRun(Operation);
    APIAnswer(Engine, true);
  };
}

void DoCmdSimulatorPlaceAndPauseToLine(TAPIRequestsManager& Engine, const TAPICall& Call) {
  int32_t line = 0;
  if (!Call.Request.GetInt32({"line"}, line)) return;
  APIAnswer(Engine, Project(Engine).SimulatorPlaceAndPauseToLine(line));
}

void DoSetSimulatorCurrentTimeMS(TAPIRequestsManager& Engine, const TAPICall& Call) {
  int64_t value = 0;
  if (!Call.Request.GetInt64({"value"}, value)) return;
  // Any integer is taken. The playback position is an unsigned 32-bit time, and a time outside it lies past every
  // sample: the position stays where it is, as for any time past the end.
  if (value >= 0 && value <= std::numeric_limits<uint32_t>::max())
    Project(Engine).SetSimulatorCurrentTime(static_cast<uint32_t>(value));
  APIAnswer(Engine, true);
}

void DoSetSimulatorSpeedTrack(TAPIRequestsManager& Engine, const TAPICall& Call) {
  int64_t value = 0;
  if (!Call.Request.GetInt64({"value"}, value) || value < kSpeedTrackMin || value > kSpeedTrackMax) return;
  Project(Engine).SetSimulatorSpeedTrack(static_cast<int32_t>(value));
  APIAnswer(Engine, true);
}
