// What the source files of the CNC manager share among themselves.
#pragma once

#include <QLoggingCategory>

#include <cstdint>

#include "vxKyronDataMonitorTypes.h"

Q_DECLARE_LOGGING_CATEGORY(lcCNCManager)

// Attempts of a command write to the board.
constexpr int32_t kBoardCommandRetries = 3;
// Refresh cycles of the board thread after a job start within which block A shows the board at work (or the job's end,
// for a job shorter than that): the board takes StartJob in the cycle it is written.
constexpr uint32_t kJobStartRefreshCycles = 2;
// How long a detach waits for the board to bring a released jog to rest before it lets go of the board.
constexpr int64_t kDetachJogRestLimitMs = 2000;

// The accessory's report as the board takes it: analog values -512..511 spread over 0..32767 (clamped there, so that a
// value outside that range cannot wrap), encoder counts divided by 4 toward zero.
TPendixInputData PendixDataForBoard(const TPendixInputData& Data);
