/*
 * Owns the scan panel and stands between it and the window: calculate events go out through the
 * host's own handlers, while configuration, memento and value requests go in to the panel as long
 * as it exists.
 */
#include "vxScanFrames.h"

TScanControlsHost::TScanControlsHost(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings,
                                     TGLSceneFrame* Scene, QWidget* Parent)
    : FFrame(new TScan3DMainControlsFrame(MachineState, MachineSettings, Scene, Parent)) {
  // The host's handler is looked up when the event fires, so it may be assigned after construction
  // or left empty.
  FFrame->OnCalculateBegin = [this] {
    if (OnCalculateBegin) OnCalculateBegin();
  };
  // The panel's end event carries no values, so the window receives two zeros.
  FFrame->OnCalculateEnd = [this] {
    if (OnCalculateEnd) OnCalculateEnd(0, 0);
  };
  FFrame->OnCalculateMessage = [this](const QString& Text) {
    if (OnCalculateMessage) OnCalculateMessage(Text);
  };
  FFrame->OnCalculateProgress = [this](int32_t Progress) {
    if (OnCalculateProgress) OnCalculateProgress(Progress);
  };
}

// If the parent deleted the panel first, the pointer is already null and the delete does nothing.
TScanControlsHost::~TScanControlsHost() { delete FFrame.data(); }

QWidget* TScanControlsHost::Widget() { return FFrame; }

void TScanControlsHost::UpdateConfiguration() {
  if (FFrame) FFrame->UpdateConfiguration();
}

void TScanControlsHost::LoadFromMemento(const IMementoPtr& Memento) {
  if (FFrame) FFrame->LoadFromMemento(Memento);
}

void TScanControlsHost::SaveToMemento(const IMementoPtr& Memento) {
  if (FFrame) FFrame->SaveToMemento(Memento);
}

int32_t TScanControlsHost::ScanPhase() { return FFrame ? int32_t(FFrame->ScanPhase()) : 0; }

uint8_t TScanControlsHost::ScanMode() { return FFrame ? uint8_t(FFrame->ActiveScanMode()) : 0; }

int32_t TScanControlsHost::LaserBeamHeight() { return FFrame ? FFrame->BeamHeight() : 0; }
