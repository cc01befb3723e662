// What the tool changer page decides, apart from its window: the slot count, the state of the spindle's tool, the
// pick & place mode and the MDI texts that start the machine's tool-changer macros. Pure functions of the library,
// the check marks and the tool in the spindle, so that each rule is checked on its own.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

class TNGCTools;

// Check marks of the changer's slots: element slot - 1.
using TCheckedSlots = std::vector<bool>;

// The slot count from the changer's parameter (truncated): at least 1 and at most TNGCTools::MaxTools. A value above
// that (a typing slip that would otherwise build millions of columns) is limited and Warning tells why.
int32_t ATCMSlotsFromParameter(double Value, QString* Warning = nullptr);

enum TLoadedToolState : uint8_t {
  ltsNone,         // no tool in the spindle
  ltsInSlot,       // the spindle's tool is in the library with a slot from 1 to the slot count
  ltsNotInLibrary  // a tool is in the spindle, but not in the library or without a slot of the changer
};

// Modes the pick & place macro is told; 0 disables the command.
enum TPickPlaceMode : uint8_t {
  ppmNone = 0,
  ppmPick = 1,      // pick the checked slot's tool into the empty spindle
  ppmPlace = 2,     // put the spindle's tool back into its own slot
  ppmExchange = 3,  // put the spindle's tool back and pick the checked slot's tool
};

int32_t CheckedSlotsCount(const TCheckedSlots& Checked);
// The only checked slot (from 1), or 0 when none or several are checked.
int32_t SingleCheckedSlot(const TCheckedSlots& Checked);
TLoadedToolState LoadedToolState(const TNGCTools& Tools, int32_t Slots, int32_t ToolInSpindle);
TPickPlaceMode PickPlaceMode(const TNGCTools& Tools, const TCheckedSlots& Checked, int32_t ToolInSpindle);
// Drops the check mark of every slot that holds no tool.
void DropEmptySlotChecks(const TNGCTools& Tools, TCheckedSlots& Checked);

// The lines joined by CR LF.
QString JoinMDILines(const std::vector<QString>& Lines);

// The pick & place text for the mode found now; nothing when the mode is 0 or the values it needs are missing.
std::optional<QString> PickPlaceMDI(const TNGCTools& Tools, const TCheckedSlots& Checked, int32_t ToolInSpindle,
                                    const QString& MacroCall);
// The preset text; nothing when the spindle's tool is not the changer's, when there is nothing to measure, or when a
// checked slot holds no usable tool.
std::optional<QString> PresetToolsMDI(const TNGCTools& Tools, const TCheckedSlots& Checked, int32_t ToolInSpindle,
                                      const QString& MacroCall);
// The set-loaded-tool text (an empty call line when the macro is missing).
QString SetLoadedToolMDI(int32_t ToolID, const QString& MacroCall);
