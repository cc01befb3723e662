// The phases of a 3D scan, the error codes the operator is shown with their texts, the static data analysis steps
// and the timing of the phase machine.
#pragma once

#include <QString>

#include <cstdint>

enum TScanPhase : uint8_t {
  scph_None,              // idle; the readiness checks run on every tick
  scph_Ready,             // a new scan is being prepared; the full start check runs on every tick
  scph_Init,              // the board scan is configured and started (one tick)
  scph_AcquiringStart,    // first wait after the start
  scph_AcquiringCheck,    // second wait after the start
  scph_AcquiringRun,      // the board scans; points arrive
  scph_CalculatingStart,  // the acquisition is ended; post-processing starts
  scph_CalculatingInRun,  // the post-processing worker runs
  scph_CalculatingStop,   // the post-processing has ended
  scph_FilteringStart,    // a static data analysis job starts
  scph_FilteringInRun,    // the analysis worker runs
  scph_FilteringStop,     // the analysis job has ended
  scph_Done,              // the scan or analysis job is finished
};

// Steps of a static data analysis job, run in this order; a job is a set of them (bits).
enum TFilteringAction : uint8_t {
  flac_LoadData = 1 << 0,
  flac_CreateMesh = 1 << 1,
  flac_SaveMesh = 1 << 2,
};
using TFilteringActions = uint8_t;

// Error codes of the phase machine (FScanPhaseError); 1..8 are the board's own, shown as it reports them.
enum TScanPhaseError : int32_t {
  sper_None = 0,
  sper_BoardXResolution = 1,
  sper_BoardYResolution = 2,
  sper_BoardTooFewMovements = 3,
  sper_BoardProbeNotReady = 4,
  sper_BoardBufferFull = 5,
  sper_BoardWrongMode = 6,
  sper_LaserNotEnabled = 7,  // the board's, or the start check's when the board lacks the laser feature
  sper_BoardProbeCollision = 8,
  sper_StartFailed = 100,        // starting the board scan failed
  sper_LeftScanState = 101,      // the board left the scan state for a state other than idle
  sper_FollowFailed = 102,       // following the scan failed
  sper_CalculatingFailed = 103,  // starting or ending the post-processing failed
  sper_FilteringFailed = 104,    // starting or ending an analysis job failed
  sper_UnknownService = 105,
  sper_NotConnected = 1000,
  sper_NotIdle = 1001,
  sper_AxesNotEnabled = 1002,
  sper_NotHomed = 1003,
  sper_AreaXBelowResolution = 1004,
  sper_AreaYBelowResolution = 1005,
  sper_OutOfBoundaries = 1006,
  sper_NotMachineMode = 1007,
  sper_NoFileName = 1008,
  sper_NoProbeTool = 1009,
  sper_Unexpected = 2000,
};

// A failed check (7 and 1000..1009) stays shown while its cause lasts; every other error for kScanErrorShowMs.
bool IsScanCheckError(int32_t Code);
// The operator's text of an error code, translated through the message catalogue; empty for a code without a text.
QString ScanPhaseErrorText(int32_t Code);
// The English text of an error code (the catalogue's message id); nullptr for a code without a text.
const char* ScanPhaseErrorMessageId(int32_t Code);

// The homing bits of X, Y and Z, and the mask of all six axes for IsAxisEnabled: a scan needs X, Y and Z.
constexpr int8_t kScanXYZHomedMask = 0x07;
constexpr int32_t kScanAllAxesMask = 63;

// How long an error with a timer stays shown.
constexpr int64_t kScanErrorShowMs = 10000;
// The waits after the start and after the board's return to idle: the board shows smScan3D within this time, and
// reports a scan's end in its block by then.
constexpr int64_t kScanBoardWaitMs = 500;
// Each step of the post-processing and analysis workers lasts at least this long, so that the operator can read its
// message.
constexpr int64_t kScanStepMinMs = 2000;
// The acquisition worker polls the board's scan block this often.
constexpr unsigned long kScanPollMs = 1;
