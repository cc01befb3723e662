/*
 * Turns the library, the check marks and the tool in the spindle into decisions and MDI text,
 * keeping no state between calls. The classification functions build on each other: the mode
 * depends on the count of checks and on whether the spindle's tool has a slot within the changer.
 * The text builders classify again from the same arguments, look up the IDs and slots and return
 * text only when these are complete. Slots count from 1, vector elements from 0.
 */
#include "vxToolsSetupLogic.h"

#include "vxNGCTools.h"

#include <QStringList>

#include <cmath>

int32_t ATCMSlotsFromParameter(double Value, QString* Warning) {
  // NaN has to be caught here: it fails both comparisons and would reach the integer cast, which
  // is undefined for it. 0.5 gives 1 and 12.9 gives 12.
  if (std::isnan(Value) || Value < 1) return 1;
  if (Value > TNGCTools::MaxTools) {
    if (Warning)
      *Warning = QStringLiteral("ATC slot count %1 is above the library's %2 tools; %2 slots are shown")
                     .arg(Value, 0, 'g', 12)
                     .arg(TNGCTools::MaxTools);
    return TNGCTools::MaxTools;
  }
  return static_cast<int32_t>(std::trunc(Value));
}

int32_t CheckedSlotsCount(const TCheckedSlots& Checked) {
  int32_t count = 0;
  for (bool c : Checked) count += c ? 1 : 0;
  return count;
}

int32_t SingleCheckedSlot(const TCheckedSlots& Checked) {
  if (CheckedSlotsCount(Checked) != 1) return 0;
  for (size_t i = 0; i < Checked.size(); ++i)
    if (Checked[i]) return static_cast<int32_t>(i) + 1;
  return 0;
}

namespace {

// Index of the spindle's tool when it is in the library with a slot of the changer; -1 otherwise.
int32_t ChangerToolIndex(const TNGCTools& Tools, int32_t Slots, int32_t ToolInSpindle) {
  if (ToolInSpindle == 0) return -1;
  const int32_t index = Tools.GetToolIndex(ToolInSpindle);
  if (index < 0) return -1;
  // Slot 0 means the tool has no slot, so the range test refuses it together with slots past the
  // changer's end.
  const int32_t slot = Tools.GetSlotID(index);
  return slot >= 1 && slot <= Slots ? index : -1;
}

}  // namespace

TLoadedToolState LoadedToolState(const TNGCTools& Tools, int32_t Slots, int32_t ToolInSpindle) {
  if (ToolInSpindle == 0) return ltsNone;
  return ChangerToolIndex(Tools, Slots, ToolInSpindle) >= 0 ? ltsInSlot : ltsNotInLibrary;
}

// With tool 5 from slot 3 in the spindle, checking slot 7 gives exchange, while checking slot 3 or
// nothing gives place. With an empty spindle one check gives pick. Two or more checks give no mode
// in either case.
TPickPlaceMode PickPlaceMode(const TNGCTools& Tools, const TCheckedSlots& Checked, int32_t ToolInSpindle) {
  const int32_t count = CheckedSlotsCount(Checked);
  if (count > 1) return ppmNone;
  if (ToolInSpindle == 0) return count == 1 ? ppmPick : ppmNone;
  const int32_t index = ChangerToolIndex(Tools, static_cast<int32_t>(Checked.size()), ToolInSpindle);
  if (index < 0) return ppmNone;
  const int32_t checked = SingleCheckedSlot(Checked);
  return checked != 0 && checked != Tools.GetSlotID(index) ? ppmExchange : ppmPlace;
}

void DropEmptySlotChecks(const TNGCTools& Tools, TCheckedSlots& Checked) {
  for (size_t i = 0; i < Checked.size(); ++i)
    if (Checked[i] && Tools.GetSlotIndex(static_cast<int32_t>(i) + 1) < 0) Checked[i] = false;
}

QString JoinMDILines(const std::vector<QString>& Lines) {
  QStringList list;
  for (const QString& line : Lines) list << line;
  return list.join(QStringLiteral("\r\n"));
}

std::optional<QString> PickPlaceMDI(const TNGCTools& Tools, const TCheckedSlots& Checked, int32_t ToolInSpindle,
                                    const QString& MacroCall) {
  const TPickPlaceMode mode = PickPlaceMode(Tools, Checked, ToolInSpindle);
  if (mode == ppmNone) return std::nullopt;
  // The half a mode doesn't use keeps its zeros: a pure pick sends place values of 0, a pure place
  // sends pick values of 0.
  int32_t pickTool = 0, pickSlot = 0, placeTool = 0, placeSlot = 0;
  if (mode == ppmPick || mode == ppmExchange) {
    pickSlot = SingleCheckedSlot(Checked);
    const int32_t index = Tools.GetSlotIndex(pickSlot);
    pickTool = index < 0 ? 0 : Tools.GetToolID(index);
    if (pickTool == 0) return std::nullopt;
  }
  if (mode == ppmPlace || mode == ppmExchange) {
    const int32_t index = Tools.GetToolIndex(ToolInSpindle);
    placeSlot = index < 0 ? 0 : Tools.GetSlotID(index);
    if (placeSlot == 0) return std::nullopt;
    placeTool = ToolInSpindle;
  }
  // The macro call stays last so that the parameters are assigned before the macro starts.
  return JoinMDILines({QStringLiteral("#<atcm.pick_place.mode>=%1").arg(int(mode)),
                       QStringLiteral("#<atcm.pick.tool_id>=%1").arg(pickTool),
                       QStringLiteral("#<atcm.pick.slot_id>=%1").arg(pickSlot),
                       QStringLiteral("#<atcm.place.tool_id>=%1").arg(placeTool),
                       QStringLiteral("#<atcm.place.slot_id>=%1").arg(placeSlot), MacroCall});
}

std::optional<QString> PresetToolsMDI(const TNGCTools& Tools, const TCheckedSlots& Checked, int32_t ToolInSpindle,
                                      const QString& MacroCall) {
  const int32_t slotCount = static_cast<int32_t>(Checked.size());
  const TLoadedToolState state = LoadedToolState(Tools, slotCount, ToolInSpindle);
  // A tool from a changer slot is enough by itself: with no slot checked the text is still built,
  // with a count of 0 and the loaded values filled in.
  if (state == ltsNotInLibrary || (state != ltsInSlot && CheckedSlotsCount(Checked) == 0)) return std::nullopt;
  std::vector<QString> lines;
  int32_t written = 0;
  for (int32_t slot = 1; slot <= slotCount; ++slot) {
    if (!Checked[slot - 1]) continue;
    const int32_t index = Tools.GetSlotIndex(slot);
    // One unusable checked slot cancels the whole text, so a partial list is never returned.
    if (index < 0 || Tools.GetToolID(index) == 0 || Tools.GetSlotID(index) == 0) return std::nullopt;
    // The list is numbered without gaps from 1, apart from the slot numbers: checks on slots 2 and
    // 5 write slot_id[1]=2 and slot_id[2]=5, then a count of 2.
    ++written;
    lines.push_back(QStringLiteral("#<atcm.preset_tools.slot_id[%1]>=%2").arg(written).arg(slot));
    lines.push_back(QStringLiteral("#<atcm.preset_tools.tool_id[%1]>=%2").arg(written).arg(Tools.GetToolID(index)));
  }
  int32_t loadedSlot = 0, loadedTool = 0;
  if (state == ltsInSlot) {
    loadedTool = ToolInSpindle;
    loadedSlot = Tools.GetSlotID(Tools.GetToolIndex(ToolInSpindle));
  }
  lines.push_back(QStringLiteral("#<atcm.preset_tools.count>=%1").arg(written));
  lines.push_back(QStringLiteral("#<atcm.preset_tools.loaded.slot_id>=%1").arg(loadedSlot));
  lines.push_back(QStringLiteral("#<atcm.preset_tools.loaded.tool_id>=%1").arg(loadedTool));
  lines.push_back(MacroCall);
  return JoinMDILines(lines);
}

QString SetLoadedToolMDI(int32_t ToolID, const QString& MacroCall) {
  return JoinMDILines({QStringLiteral("#<atcm.tool_id>=%1").arg(ToolID), MacroCall});
}
