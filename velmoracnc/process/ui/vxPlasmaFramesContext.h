// What the plasma frames use of the machine: the board interface monitor, the board settings by name, the board access
// for the trims, the compiled program's start and resume points, the program settings' border colour and units mode,
// and the millisecond tick count. The main window builds it over its CNC manager's roles; tests build it over a manager
// of their own and may put a clock of their own in.
#pragma once

#include "vxUnitsUtils.h"

#include <QColor>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class ICompileStateLink;
class IMachineProgramLink;
class IMachineSettingsLink;
class IMachineStateLink;
class TKyronDataMonitor;
class TTargetKyronAccess;

struct TPlasmaFramesContext {
  // The board interface monitor (nullptr: none, every reading fails).
  std::function<TKyronDataMonitor*()> Monitor;
  // A board setting by name; none when the board settings are not there.
  std::function<std::optional<int32_t>(const QString& Name)> BoardSetting;
  // The board access whose lock the trims hold (nullptr: none, no trim is written).
  std::function<TTargetKyronAccess*()> Access;
  // The compiled program's start and resume points (nullptr: none).
  std::function<ICompileStateLink*()> Program;
  // The program settings' colour of the floating panels' frames (a Windows colour, 0x00BBGGRR).
  std::function<uint32_t()> FloatPanelsBorderColor;
  // The program's units mode.
  std::function<TUnitsMode()> UnitsMode;
  // The system's millisecond tick count (32 bits, wrapping).
  std::function<uint32_t()> TickCount;
};

// The context over the CNC manager's roles: the machine state's monitor and board access, the board and program
// settings, the current program's project manager, and the system tick count.
TPlasmaFramesContext PlasmaFramesContextOf(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings,
                                           IMachineProgramLink& MachineProgram);

// The floating panels' border colour of the context, as a colour to draw with.
inline QColor PlasmaBorderColor(const TPlasmaFramesContext& Context) {
  const uint32_t v = Context.FloatPanelsBorderColor ? Context.FloatPanelsBorderColor() : 0xA1684A;
  return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
}
