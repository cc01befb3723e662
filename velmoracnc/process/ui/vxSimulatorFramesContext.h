// What the simulator's panel and oscilloscope use of the machine: the project manager's simulator and compiled-program
// roles, and a few readings of the machine manager and the program settings. The main window builds it over its CNC
// manager; tests build it over a manager of their own.
#pragma once

#include "vxCNCTypes.h"
#include "vxProjectManagerRoles.h"
#include "vxUnitsUtils.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

struct TSimulatorFramesContext {
  // The simulator of the current program and the state of the compiled program (nullptr: none, the frames show their
  // inactive form).
  ISimulatorLink* Simulator = nullptr;
  ICompileStateLink* Program = nullptr;
  // The machine state of the board interface monitor.
  std::function<TStateMachine()> MachineState;
  // The command-line switch "/show_simulator_plot" was given.
  std::function<bool()> ShowSimulatorPlot;
  // The program settings' colour of the floating panels' frames (a Windows colour, 0x00BBGGRR).
  std::function<uint32_t()> FloatPanelsBorderColor;
  // The program's units mode.
  std::function<TUnitsMode()> UnitsMode;
  // The lines of the active G-code editor (the first line at position 0); none without an active editor.
  std::function<std::optional<QStringList>()> ProgramLines;
  // The machine's run folder, ending in a path separator.
  std::function<QString()> MachineRunPath;
};
