/*
 * Ties the edits on the library editor's parameter panels to the values of a tool. The frame
 * builds, fills and reads back its panels by walking the one table here; each row carries a field
 * id, which the getter and setter at the end turn into a call on the tool list. Four ids have
 * accessors of their own for the diameter and the offsets, and the rest become a numbered free
 * parameter through ParamNumber, so that reading and writing agree on the number.
 */
#include "vxToolsLibraryFields.h"

// Row order is screen order: the frame places the rows of a type one after the other, four to a
// column, so moving a row moves its edit. The frame finds an edit by its name alone, so names must
// differ between panels. The drag knife and lathe rows repeat the same names because one panel
// serves both, and the two sets must stay alike.
const std::vector<TToolParameterEdit>& ToolParameterEdits() {
  // Built on the first call and kept until the program ends, so callers may hold the returned
  // reference.
  static const std::vector<TToolParameterEdit> edits = {
      {ngctty_Generic, "ToolGenericDiameter", "Diameter", "", tfDiameter, false},
      {ngctty_Generic, "ToolGenericLength", "Length", "", tfOffsetZ, false},
      {ngctty_Generic, "ToolGenericOffsetX", "Offset X", "", tfOffsetX, false},
      {ngctty_Generic, "ToolGenericOffsetY", "Offset Y", "", tfOffsetY, false},
      {ngctty_FlatEndMill, "ToolFlatEndMillDiameter", "Diameter", " [A]", tfDiameter, false},
      {ngctty_FlatEndMill, "ToolFlatEndMillLength", "Length", " [B]", tfOffsetZ, false},
      {ngctty_FlatEndMill, "ToolFlatEndMillOffsetX", "Offset X", "", tfOffsetX, false},
      {ngctty_FlatEndMill, "ToolFlatEndMillOffsetY", "Offset Y", "", tfOffsetY, false},
      {ngctty_BallNoseEndMill, "ToolBallNoseEndMillDiameter", "Diameter", " [A]", tfDiameter, false},
      {ngctty_BallNoseEndMill, "ToolBallNoseEndMillLength", "Length", " [B]", tfOffsetZ, false},
      {ngctty_BallNoseEndMill, "ToolBallNoseEndMillOffsetX", "Offset X", "", tfOffsetX, false},
      {ngctty_BallNoseEndMill, "ToolBallNoseEndMillOffsetY", "Offset Y", "", tfOffsetY, false},
      {ngctty_Drill, "ToolDrillDiameter", "Diameter", " [A]", tfDiameter, false},
      {ngctty_Drill, "ToolDrillLength", "Length", " [B]", tfOffsetZ, false},
      {ngctty_Drill, "ToolDrillOffsetX", "Offset X", "", tfOffsetX, false},
      {ngctty_Drill, "ToolDrillOffsetY", "Offset Y", "", tfOffsetY, false},
      {ngctty_Drill, "ToolDrillPointAngle", "Point Angle", " [C]", tfParam51, true},
      {ngctty_Probe, "ToolProbeStylusBallDiameter", "Diameter", " [A]", tfDiameter, false},
      {ngctty_Probe, "ToolProbeLength", "Length", " [B]", tfOffsetZ, false},
      {ngctty_Probe, "ToolProbeOffsetX", "Offset X", "", tfOffsetX, false},
      {ngctty_Probe, "ToolProbeOffsetY", "Offset Y", "", tfOffsetY, false},
      {ngctty_Probe, "ToolProbeStylusStemDiameter", "C", "", tfParam51, false},
      {ngctty_Probe, "ToolProbeStylusCupDiameter", "D", "", tfParam52, false},
      {ngctty_Probe, "ToolProbeBarrelDiameter", "E", "", tfParam53, false},
      {ngctty_Probe, "ToolProbeBodyDiameter", "F", "", tfParam54, false},
      {ngctty_Probe, "ToolProbeStylusLength", "G", "", tfParam55, false},
      {ngctty_Probe, "ToolProbeStylusCupLength", "H", "", tfParam56, false},
      {ngctty_Probe, "ToolProbeBarrelLength", "I", "", tfParam57, false},
      {ngctty_Saw, "ToolSawDiameter", "Diameter", "", tfDiameter, false},
      {ngctty_Saw, "ToolSawWidth", "Width", "", tfParam01, false},
      {ngctty_Saw, "ToolSawCornerRadius", "Corner Radius", "", tfParam02, false},
      {ngctty_Saw, "ToolSawShaftLength", "Shaft Length", "", tfOffsetZ, false},
      {ngctty_Saw, "ToolSawShaftDiameter", "Shaft Diameter", "", tfParam51, false},
      {ngctty_Plasma, "ToolPlasmaNeedleDiameter", "Diameter", " [A]", tfDiameter, false},
      {ngctty_Plasma, "ToolPlasmaLength", "Length", " [B]", tfOffsetZ, false},
      {ngctty_Plasma, "ToolPlasmaOffsetX", "Offset X", "", tfOffsetX, false},
      {ngctty_Plasma, "ToolPlasmaOffsetY", "Offset Y", "", tfOffsetY, false},
      {ngctty_Plasma, "ToolPlasmaNeedleHeadDiameter", "C", "", tfParam51, false},
      {ngctty_Plasma, "ToolPlasmaBarrelDiameter", "D", "", tfParam52, false},
      {ngctty_Plasma, "ToolPlasmaNeedleHeight", "E", "", tfParam53, false},
      {ngctty_Plasma, "ToolPlasmaNeedleHeadHeight", "F", "", tfParam54, false},
      {ngctty_Plasma, "ToolPlasmaBodyHeight", "G", "", tfParam55, false},
      // The types the type box does not offer (their tools come from library files) have the generic sizes, on one
      // panel for the drag knife and the lathe tool.
      {ngctty_DragKnife, "ToolLatheDiameter", "Diameter", "", tfDiameter, false},
      {ngctty_DragKnife, "ToolLatheLength", "Length", "", tfOffsetZ, false},
      {ngctty_DragKnife, "ToolLatheOffsetX", "Offset X", "", tfOffsetX, false},
      {ngctty_DragKnife, "ToolLatheOffsetY", "Offset Y", "", tfOffsetY, false},
      {ngctty_Lathe, "ToolLatheDiameter", "Diameter", "", tfDiameter, false},
      {ngctty_Lathe, "ToolLatheLength", "Length", "", tfOffsetZ, false},
      {ngctty_Lathe, "ToolLatheOffsetX", "Offset X", "", tfOffsetX, false},
      {ngctty_Lathe, "ToolLatheOffsetY", "Offset Y", "", tfOffsetY, false},
      {ngctty_Laser, "ToolLaserDiameter", "Diameter", "", tfDiameter, false},
      {ngctty_Laser, "ToolLaserLength", "Length", "", tfOffsetZ, false},
      {ngctty_Laser, "ToolLaserOffsetX", "Offset X", "", tfOffsetX, false},
      {ngctty_Laser, "ToolLaserOffsetY", "Offset Y", "", tfOffsetY, false},
      {ngctty_Waterjet, "ToolWaterjetDiameter", "Diameter", "", tfDiameter, false},
      {ngctty_Waterjet, "ToolWaterjetLength", "Length", "", tfOffsetZ, false},
      {ngctty_Waterjet, "ToolWaterjetOffsetX", "Offset X", "", tfOffsetX, false},
      {ngctty_Waterjet, "ToolWaterjetOffsetY", "Offset Y", "", tfOffsetY, false},
  };
  return edits;
}

const char* ToolTypePicture(TNGCToolType Type) {
  switch (Type) {
    case ngctty_FlatEndMill: return ":/toolsui/pictures/tool-flat-end-mill.svg";
    case ngctty_BallNoseEndMill: return ":/toolsui/pictures/tool-ball-nose-end-mill.svg";
    case ngctty_Drill: return ":/toolsui/pictures/tool-drill.svg";
    case ngctty_Probe: return ":/toolsui/pictures/tool-probe.svg";
    case ngctty_Plasma: return ":/toolsui/pictures/tool-plasma.svg";
    // Types without a case get an empty path, on which the frame adds no picture. A shared panel
    // asks with its first type, so a picture for the lathe panel would have to be returned for
    // ngctty_DragKnife.
    default: return "";
  }
}

namespace {

// The free parameter number a field stands for; 0 for the record's own fields.
int ParamNumber(TToolField Field) {
  // The first two parameters need cases of their own: they stand before tfParam51 in the enum, and
  // the formula below would turn tfParam01 into 51 + (4 - 6) = 49.
  switch (Field) {
    case tfParam01: return 1;
    case tfParam02: return 2;
    case tfDiameter:
    case tfOffsetX:
    case tfOffsetY:
    case tfOffsetZ: return 0;
    // Relies on tfParam51 to tfParam57 being consecutive in the enum: tfParam53 is two places
    // after tfParam51, which gives 51 + 2 = 53. An enumerator put between them would shift the
    // numbers of those after it.
    default: return 51 + (Field - tfParam51);
  }
}

}  // namespace

// Returns the value as the tool list holds it; conversion to the displayed units is left to the
// caller. Index must be a valid row, as nothing is checked here.
double GetToolField(const TNGCTools& Tools, int32_t Index, TToolField Field) {
  switch (Field) {
    case tfDiameter: return Tools.GetDiameter(Index);
    case tfOffsetX: return Tools.GetOffsetX(Index);
    case tfOffsetY: return Tools.GetOffsetY(Index);
    case tfOffsetZ: return Tools.GetOffsetZ(Index);
    default: return Tools.GetToolParam(Index, ParamNumber(Field));
  }
}

// The counterpart of GetToolField, with the same split between accessors and free parameters; a
// field given a case in one needs it in the other. It neither checks the range nor tells the
// table, both of which EditExit does around the call.
void SetToolField(TNGCTools& Tools, int32_t Index, TToolField Field, double Value) {
  switch (Field) {
    case tfDiameter: Tools.SetDiameter(Index, Value); break;
    case tfOffsetX: Tools.SetOffsetX(Index, Value); break;
    case tfOffsetY: Tools.SetOffsetY(Index, Value); break;
    case tfOffsetZ: Tools.SetOffsetZ(Index, Value); break;
    default: Tools.SetToolParam(Index, ParamNumber(Field), Value); break;
  }
}
