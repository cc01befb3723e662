#include "vxAPIMachineCommands.h"

#include "vxAPIHandlerSupport.h"
#include "vxCNCManager.h"
#include "vxConnectionManager.h"

void DoCmdCNCConnectionOpen(TAPIRequestsManager& Engine, const TAPICall& Call) {
  TCNCManager& manager = APIManager(Engine);
  // The answer must reflect the connection state of this moment, not the last computed set.
  if (!manager.GetAndUpdateAvailableFeatures().Contains(cncf_ConnectionOpen)) return;
  bool useUI = false, fastMode = false, skipFirmwareCheck = false, overwriteSettings = false;
  Call.Request.GetBoolean({"use.ui"}, useUI);
  Call.Request.GetBoolean({"use.fast.mode"}, fastMode);
  Call.Request.GetBoolean({"skip.firmware.check"}, skipFirmwareCheck);
  Call.Request.GetBoolean({"overwrite.cnc.settings"}, overwriteSettings);
  // True only when the board is connected afterwards.
  APIAnswer(Engine, manager.ConnectionManager()->Connect(useUI, fastMode, skipFirmwareCheck, overwriteSettings));
}

void DoCmdCNCConnectionClose(TAPIRequestsManager& Engine, const TAPICall&) {
  TCNCManager& manager = APIManager(Engine);
  if (!manager.GetAndUpdateAvailableFeatures().Contains(cncf_ConnectionClose)) return;
  APIAnswer(Engine, manager.ConnectionManager()->Disconnect());
}

void DoCmdCNCContinue(TAPIRequestsManager& Engine, const TAPICall&) {
  APIAnswer(Engine, APIManager(Engine).JobContinue());
}

void DoCmdCNCStop(TAPIRequestsManager& Engine, const TAPICall&) { APIAnswer(Engine, APIManager(Engine).JobStop()); }

void APIStopJog(TCNCManager& Manager) {
  (void)Manager;  // the jog manager takes no commands yet
}
