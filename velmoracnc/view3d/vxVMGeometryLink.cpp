/*
 * Serves part lookups and edits by name by passing them to the VM manager. FindPart copies a
 * record's display fields out, and ModifyPart writes edited ones back through PartModify. The link
 * keeps no state besides the manager reference, and batch calls go straight to the manager's
 * nesting count.
 */
#include "vxVMGeometryLink.h"

#include "vxVMManager.h"

namespace {

TVMPartGeometry GeometryOf(const TMachinePartInfo& Info) {
  TVMPartGeometry g;
  g.Name = Info.Name;
  g.X = Info.X;
  g.Y = Info.Y;
  g.Z = Info.Z;
  g.Color = Info.Color;
  g.Scale = Info.Scale;
  g.Visible = Info.Visible;
  g.EdgesAngle = Info.EdgesAngle;
  g.EdgesVisible = Info.EdgesVisible;
  return g;
}

}  // namespace

bool TVMGeometryLink::MachineAvailable() { return FManager.MachineAvailable(); }

bool TVMGeometryLink::FindPart(const QString& Name, TVMPartGeometry& Part) {
  if (const TMachinePartInfo* info = FManager.MachinePartsList().Find(Name)) {
    Part = GeometryOf(*info);
    return true;
  }
  // A miss still overwrites Part, with the defaults of a fresh record, so no values of an earlier
  // lookup remain.
  TMachinePartInfo cleared;
  cleared.Init(false);
  Part = GeometryOf(cleared);
  return false;
}

bool TVMGeometryLink::ModifyPart(const QString& Name, const TVMPartGeometry& Part) {
  const TMachinePartInfo* found = FManager.MachinePartsList().Find(Name);
  if (!found) return false;
  // Starting from the full record keeps the UID by which PartModify finds it, and the name too:
  // Part.Name is ignored.
  TMachinePartInfo info = *found;
  info.X = Part.X;
  info.Y = Part.Y;
  info.Z = Part.Z;
  info.Color = Part.Color;
  info.Scale = Part.Scale;
  info.Visible = Part.Visible;
  info.EdgesAngle = Part.EdgesAngle;
  info.EdgesVisible = Part.EdgesVisible;
  return FManager.PartModify(info);
}

void TVMGeometryLink::BeginUpdate() { FManager.BeginUpdate(); }

void TVMGeometryLink::EndUpdate() { FManager.EndUpdate(); }
