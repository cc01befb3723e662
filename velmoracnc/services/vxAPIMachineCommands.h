// Handlers of the "cmd" requests that drive the machine: connection, homing, jog, MDI, job start, pause, continue,
// resume and stop, and the machine functions. Each checks what it must on the calling thread (where the table says
// so) and otherwise runs on the main thread; integers are checked whole against their range, never cut to a byte.
#pragma once

#include "vxAPIRequestTables.h"

#include <cstdint>

class TCNCManager;

void DoCmdCNCConnectionOpen(TAPIRequestsManager& Engine, const TAPICall& Call);
void DoCmdCNCConnectionClose(TAPIRequestsManager& Engine, const TAPICall& Call);
// "axes.mask" 1..63 (bit 0 X .. bit 5 C), whole: 257 is refused, not read as X. The request table holds the range, so
// that the dispatcher refuses a mask outside it on the calling thread and the handler only homes.
constexpr int32_t APIHomingMaskFirst = 1;
constexpr int32_t APIHomingMaskLast = 63;
void DoCmdCNCHoming(TAPIRequestsManager& Engine, const TAPICall& Call);
// Jog code 0..12 (0 ends the active jog); remembered with the connection, so that losing it ends the jog.
void DoCmdCNCJogCommand(TAPIRequestsManager& Engine, const TAPICall& Call);
void DoCmdCNCMDICommand(TAPIRequestsManager& Engine, const TAPICall& Call);
void DoCmdCNCStart(TAPIRequestsManager& Engine, const TAPICall& Call);
void DoCmdCNCStartFromLine(TAPIRequestsManager& Engine, const TAPICall& Call);
void DoCmdCNCStartFromPoint(TAPIRequestsManager& Engine, const TAPICall& Call);
void DoCmdCNCPause(TAPIRequestsManager& Engine, const TAPICall& Call);
void DoCmdCNCContinue(TAPIRequestsManager& Engine, const TAPICall& Call);
void DoCmdCNCResume(TAPIRequestsManager& Engine, const TAPICall& Call);
void DoCmdCNCResumeFromLine(TAPIRequestsManager& Engine, const TAPICall& Call);
void DoCmdCNCResumeFromPoint(TAPIRequestsManager& Engine, const TAPICall& Call);
void DoCmdCNCStop(TAPIRequestsManager& Engine, const TAPICall& Call);
// "name" and "mode" are whole bytes; the machine manager checks the pair and its feature.
void DoCmdCNCChangeFunctionStateMode(TAPIRequestsManager& Engine, const TAPICall& Call);
void DoCmdResetAlarms(TAPIRequestsManager& Engine, const TAPICall& Call);
void DoCmdResetAlarmsHistory(TAPIRequestsManager& Engine, const TAPICall& Call);
void DoCmdResetWarnings(TAPIRequestsManager& Engine, const TAPICall& Call);
void DoCmdResetWarningsHistory(TAPIRequestsManager& Engine, const TAPICall& Call);

// Ends the active jog (main thread): what a connection that started a jog leaves behind when it is lost.
void APIStopJog(TCNCManager& Manager);
