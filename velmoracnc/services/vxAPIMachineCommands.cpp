/*
 * Turns API requests into calls on the machine manager and answers with what those calls return. A
 * handler first tests what it can see here, such as an integer's range, an available feature or a
 * blank text; a plain return at that point sets no answer, so the request counts as false.
 * Handlers that start or resume a program or run an MDI line hold a TAPICommandRunningScope across
 * the call. Jog also reports its code to the host, so that the jog can be ended when the
 * connection is lost.
 */
#include "vxAPIMachineCommands.h"

#include "vxAPIHandlerSupport.h"
#include "vxCNCManager.h"
#include "vxConnectionManager.h"
#include "vxJogManager.h"

#include <array>

namespace {

// The feature each jog code (1..12) needs: two codes per axis, backward then forward.
constexpr std::array<TCNCAvailableFeature, 6> kJogAxisFeatures = {cncf_ExecuteJogX, cncf_ExecuteJogY, cncf_ExecuteJogZ,
                                                                  cncf_ExecuteJogA, cncf_ExecuteJogB, cncf_ExecuteJogC};

// Function names and modes travel as bytes; a whole integer outside a byte names nothing.
bool IsByte(int64_t Value) { return Value >= 0 && Value <= 255; }

}  // namespace

void DoCmdCNCConnectionOpen(TAPIRequestsManager& Engine, const TAPICall& Call) {
  TCNCManager& manager = APIManager(Engine);
  // The answer must reflect the connection state of this moment, not the last computed set.
  if (!manager.GetAndUpdateAvailableFeatures().Contains(cncf_ConnectionOpen)) return;
  // All four options start as false and the results of the reads are ignored, so a missing option
  // does not refuse the request.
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

void DoCmdCNCHoming(TAPIRequestsManager& Engine, const TAPICall& Call) {
  // The row's range let only masks of 1..63 through.
  APIAnswer(Engine, APIManager(Engine).ExecuteHoming(static_cast<uint8_t>(Call.Integer)));
}

void DoCmdCNCJogCommand(TAPIRequestsManager& Engine, const TAPICall& Call) {
  TCNCManager& manager = APIManager(Engine);
  const int32_t code = Call.Integer;
  // The range test must come before the table lookup: code 13 would give index 6, one past the
  // last of the six entries.
  if (code < jgcmNone || code > jgcmCFw) return;
  // Codes 1 and 2 give index 0 (X), codes 11 and 12 give index 5 (C). Code 0 skips the lookup: 0 -
  // 1 as an unsigned size would index far outside the table, and ending a jog must not depend on a
  // jog feature being available.
  if (code != jgcmNone && !manager.AvailableFeatures().Contains(kJogAxisFeatures[static_cast<size_t>(code - 1) / 2]))
    return;
  TJogManager& jog = *manager.JogManager();
  // A remote jog never takes the step distances the operator chose on the screen.
  jog.SetJogSpaceMode(jsmdDisabled);
  jog.SetCommand(static_cast<TJogCommand>(code));
  // Code 0 is reported as well, so the host also learns that the jog has ended.
  if (Engine.Host()) Engine.Host()->APIJogCommandSet(Engine, code);
  APIAnswer(Engine, true);
}

void DoCmdCNCMDICommand(TAPIRequestsManager& Engine, const TAPICall& Call) {
  TCNCManager& manager = APIManager(Engine);
  if (Call.Text.trimmed().isEmpty() || !manager.CanExecuteMDI()) return;
  // Declared after the checks, so a refused request never enters the scope; it lasts until the
  // handler returns and so covers the whole of ExecuteMDI.
  TAPICommandRunningScope running;
  APIAnswer(Engine, manager.ExecuteMDI(Call.Text));  // as received, blanks included
}

void DoCmdCNCStart(TAPIRequestsManager& Engine, const TAPICall&) {
  TCNCManager& manager = APIManager(Engine);
  TAPICommandRunningScope running;
  APIAnswer(Engine, manager.ExecuteProgram());
}

void DoCmdCNCStartFromLine(TAPIRequestsManager& Engine, const TAPICall& Call) {
  TCNCManager& manager = APIManager(Engine);
  if (Call.Integer <= 0) return;
  TAPICommandRunningScope running;
  APIAnswer(Engine, manager.ExecuteProgramFromLine(static_cast<uint32_t>(Call.Integer)));
}

void DoCmdCNCStartFromPoint(TAPIRequestsManager& Engine, const TAPICall& Call) {
  TCNCManager& manager = APIManager(Engine);
  if (Call.Integer <= 0) return;
  TAPICommandRunningScope running;
  APIAnswer(Engine, manager.ExecuteProgramFromPoint(static_cast<uint32_t>(Call.Integer)));
}

// Pause has no check of its own here: the machine manager decides, and its result is the answer.
// Continue and stop work the same way.
void DoCmdCNCPause(TAPIRequestsManager& Engine, const TAPICall&) { APIAnswer(Engine, APIManager(Engine).JobPause()); }

void DoCmdCNCContinue(TAPIRequestsManager& Engine, const TAPICall&) {
  APIAnswer(Engine, APIManager(Engine).JobContinue());
}

void DoCmdCNCResume(TAPIRequestsManager& Engine, const TAPICall& Call) {
  TCNCManager& manager = APIManager(Engine);
  // "enabled.commands" shows "cnc.resume" true once a resume would be taken; a request before that is refused here.
  if (const QString refusal = manager.ResumeRefusal(); !refusal.isEmpty()) {
    APILogRefusal(manager, QStringLiteral("cnc.resume"), refusal);
    return;
  }
  TAPICommandRunningScope running;
  // Zero or a negative integer means a plain resume, not a refusal as in DoCmdCNCResumeFromLine: 0
  // calls ExecuteProgramResume, 120 calls ExecuteProgramResumeFromLine(120).
  APIAnswer(Engine, Call.Integer <= 0 ? manager.ExecuteProgramResume()
                                      : manager.ExecuteProgramResumeFromLine(static_cast<uint32_t>(Call.Integer)));
}

void DoCmdCNCResumeFromLine(TAPIRequestsManager& Engine, const TAPICall& Call) {
  TCNCManager& manager = APIManager(Engine);
  if (Call.Integer <= 0) return;
  TAPICommandRunningScope running;
  APIAnswer(Engine, manager.ExecuteProgramResumeFromLine(static_cast<uint32_t>(Call.Integer)));
}

void DoCmdCNCResumeFromPoint(TAPIRequestsManager& Engine, const TAPICall& Call) {
  TCNCManager& manager = APIManager(Engine);
  if (Call.Integer <= 0) return;
  TAPICommandRunningScope running;
  APIAnswer(Engine, manager.ExecuteProgramResumeFromPoint(static_cast<uint32_t>(Call.Integer)));
}

void DoCmdCNCChangeFunctionStateMode(TAPIRequestsManager& Engine, const TAPICall& Call) {
  int64_t name = 0, mode = 0;
  if (!Call.Request.GetInt64({"name"}, name) || !Call.Request.GetInt64({"mode"}, mode)) return;
  // Tested on the 64-bit values, because the casts below keep only the low byte: 300 would arrive
  // as 44.
  if (!IsByte(name) || !IsByte(mode)) return;
  APIAnswer(Engine, APIManager(Engine).ChangeFunctionStateMode(static_cast<uint8_t>(name), static_cast<uint8_t>(mode)));
}

void DoCmdCNCStop(TAPIRequestsManager& Engine, const TAPICall&) { APIAnswer(Engine, APIManager(Engine).JobStop()); }

void DoCmdResetAlarms(TAPIRequestsManager& Engine, const TAPICall&) {
  APIAnswer(Engine, APIManager(Engine).ResetAlarms());
}

void DoCmdResetAlarmsHistory(TAPIRequestsManager& Engine, const TAPICall&) {
  APIAnswer(Engine, APIManager(Engine).ResetAlarmsHistory());
}

void DoCmdResetWarnings(TAPIRequestsManager& Engine, const TAPICall&) {
  APIAnswer(Engine, APIManager(Engine).ResetWarnings());
}

void DoCmdResetWarningsHistory(TAPIRequestsManager& Engine, const TAPICall&) {
  APIAnswer(Engine, APIManager(Engine).ResetWarningsHistory());
}

// Sends the same command as jog code 0 but needs no request to answer and no host to tell. Without
// a jog manager it does nothing.
void APIStopJog(TCNCManager& Manager) {
  if (TJogManager* jog = Manager.JogManager()) jog->SetCommand(jgcmNone);
}
