/*
 * Turns the scan's numeric error codes into operator text and tells failed checks from other
 * errors. One table links each code to an English message id; the id lookup searches it, and the
 * text function passes the id found to the message catalogue.
 */
#include "vxScan3DPhases.h"

#include "vxGNUGetTextUtils.h"

namespace {

struct TScanErrorRow {
  int32_t Code;
  const char* Text;  // message id of the catalogue, as the operator has always read it
};

// The strings are the keys of the catalogue, so rewording one here loses its translation until the
// catalogue follows. Rows may stand in any order, since the lookup compares codes one by one and
// the first match wins.
const TScanErrorRow kScanErrors[] = {
    {sper_BoardXResolution, "X Resolution is minor than system axes resolution"},
    {sper_BoardYResolution, "Y Resolution is minor than system axes resolution"},
    {sper_BoardTooFewMovements, "Movements for scan axis must be at least two"},
    {sper_BoardProbeNotReady, "Probe not ready due to digital input status"},
    {sper_BoardBufferFull, "CNC acquiring buffer is full (PC is too slow to download data)"},
    {sper_BoardWrongMode, "Required a wrong scan mode"},
    {sper_LaserNotEnabled, "Laser acquisition functionality not enabled in the CNC"},
    {sper_BoardProbeCollision, "Probe collision during positioning movement"},
    {sper_StartFailed, "Scanning internal service error A"},
    {sper_LeftScanState, "Scanning internal service error B"},
    {sper_FollowFailed, "Scanning internal service error C"},
    {sper_CalculatingFailed, "Scanning internal service error D"},
    {sper_FilteringFailed, "Scanning internal service error F"},
    {sper_UnknownService, "Scanning internal service unknown error"},
    {sper_NotConnected, "Scanning requires connection to the CNC"},
    {sper_NotIdle, "Scanning requires the CNC to be in IDLE state"},
    {sper_AxesNotEnabled, "Scanning requires a CNC configuration with X/Y/Z axes enabled"},
    {sper_NotHomed, "Scanning requires the X/Y/Z axes HOMING done"},
    {sper_AreaXBelowResolution, "X-Axis area dimension must be >= than X-Axis resolution"},
    {sper_AreaYBelowResolution, "Y-Axis area dimension must be >= than Y-Axis resolution"},
    {sper_OutOfBoundaries, "Scan block out of boundaries"},
    {sper_NotMachineMode, "Scanning requires the Machine mode"},
    {sper_NoFileName, "Scanning requires a valid file name"},
    {sper_NoProbeTool, "Scanning with PROBE requires a loaded & G43 compensed PROBE tool"},
    {sper_Unexpected, "Something went wrong (SHOULD NEVER HAPPEN)"},
};

}  // namespace

// The range test relies on the numbering of the enum: a new check code must lie between
// sper_NotConnected and sper_NoProbeTool, or the bounds here must change.
bool IsScanCheckError(int32_t Code) {
  return Code == sper_LaserNotEnabled || (Code >= sper_NotConnected && Code <= sper_NoProbeTool);
}

const char* ScanPhaseErrorMessageId(int32_t Code) {
  for (const TScanErrorRow& row : kScanErrors)
    if (row.Code == Code) return row.Text;
  return nullptr;
}

QString ScanPhaseErrorText(int32_t Code) {
  // A code without a row, such as sper_None, yields nullptr, which must not reach the translation
  // call.
  const char* id = ScanPhaseErrorMessageId(Code);
  return id != nullptr ? _(id) : QString();
}
