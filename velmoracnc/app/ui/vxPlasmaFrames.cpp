/*
 * Creates a plasma frame from the machine's state, settings and program links and passes the
 * window's update calls on to it. The frame is held by a QPointer, so once it has been deleted
 * elsewhere the calls do nothing.
 */
#include "vxPlasmaFrames.h"

#include "vxPlasmaControlsFrame.h"
#include "vxPlasmaInfoFrame.h"
#include "vxPlasmaPlotFrame.h"

template <class TFrame>
TPlasmaFrameHost<TFrame>::TPlasmaFrameHost(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings,
                                           IMachineProgramLink& MachineProgram, QWidget* Parent)
    : FFrame(new TFrame(PlasmaFramesContextOf(MachineState, MachineSettings, MachineProgram), Parent)) {}

template <class TFrame>
void TPlasmaFrameHost<TFrame>::UpdateObjects() {
  if (FFrame) FFrame->UpdateObjects();
}

template <class TFrame>
void TPlasmaFrameHost<TFrame>::UpdateProperties() {
  // A frame type without this method still compiles: the call drops out.
  if constexpr (requires(TFrame & f) { f.UpdateProperties(); })
    if (FFrame) FFrame->UpdateProperties();
}

template <class TFrame>
void TPlasmaFrameHost<TFrame>::UpdateConfiguration() {
  if constexpr (requires(TFrame & f) { f.UpdateConfiguration(); })
    if (FFrame) FFrame->UpdateConfiguration();
}

// The member bodies are visible only here, so another frame type needs its own line to link.
template class TPlasmaFrameHost<TPlasmaInfoFrame>;
template class TPlasmaFrameHost<TPlasmaPlotFrame>;
template class TPlasmaFrameHost<TPlasmaControlsFrame>;
