// The main window's answers to the CNC manager's compile, simulator and connection events and to the 3D-scan
// controls' calculation. While the project manager compiles a whole program (or an MDI command, a macro, an analysis)
// or the scan data is calculated, the window is disabled, which releases any jog and disables its actions, neither
// its own timer nor the 3D view's runs, and the work extents are hidden; the busy window shows the phases.
// Compilations from a line only disable the window. Afterwards the focus comes back and the new work extents are
// shown. Everything runs on the main thread: the compile events come through synchronised calls, the connection's
// state through a queued call. The window owns it and hooks it to its manager for its whole life.
#pragma once

#include "vxTargetKyronTypes.h"

#include <QPointer>
#include <QString>

#include <cstdint>

class QWidget;
class TDesktopView;

class TDesktopCompileEvents {
 public:
  explicit TDesktopCompileEvents(TDesktopView& Window) : FWindow(Window) {}
  TDesktopCompileEvents(const TDesktopCompileEvents&) = delete;
  TDesktopCompileEvents& operator=(const TDesktopCompileEvents&) = delete;

  // Takes the CNC manager's compile, simulator and connection events; Unhook gives them back.
  void Hook();
  void Unhook();

  // The compile events of the CNC manager.
  void CompileBegin(int32_t Mode);
  void CompileEnd(int32_t Mode);
  void CompileClear();
  void CompileMessage(int32_t Line, int32_t Code, const QString& Msg);
  // The board connection's state changed (queued to the main thread).
  void ConnectionStateChange(void* Sender, TConnectionState State);
  // The connection's state in the status bar.
  void UpdateConnectionStatusText();
  // The simulator moved on to DataIndex: the 3D view and a visible oscilloscope follow.
  void SimulatorUpdate(int64_t DataIndex);
  // The 3D-scan controls' calculation.
  void ScanCalculateBegin();
  void ScanCalculateEnd();
  void ScanCalculateMessage(const QString& Text);

  // The busy window is used for compilations and calculations (not with /hcv, nor while a remote-API command starts a
  // job).
  bool BusyViewInUse() const;

 private:
  TDesktopView& FWindow;
  // The control that had the focus when the window was disabled, given it back afterwards.
  QPointer<QWidget> FActiveControl;
  // The work extents' visibility before a compilation hid them.
  bool FWasWorkExtentsVisible = false;
};
