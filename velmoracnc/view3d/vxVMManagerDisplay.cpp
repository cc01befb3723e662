// The display side of the virtual machine manager: where each mesh sits for the kinematics model, its material,
// the model-wide transparency, polygon mode and shader, and the picked part with its box.
#include "vxVMManager.h"

#include "vxExceptionUtils.h"
#include "vxView3DLog.h"

#include <algorithm>

namespace {

// Alpha is fixed at 1, so writing this colour to a material drops any see-through alpha until
// ApplyMachineTransparency sets it again. Example: the default grey 0x808080 gives 128 / 255,
// about 0.502, in each channel.
TGLColor PartColor(TColor Color) {
  const uint32_t rgb = ColorToRGB(Color);  // red in the low byte
  return {float(rgb & 0xFF) / 255.0f, float((rgb >> 8) & 0xFF) / 255.0f, float((rgb >> 16) & 0xFF) / 255.0f, 1.0f};
}

// Both ends are included, and the test relies on the numeric order of TKinematicsModel: a model
// inserted between two bounds joins that family.
bool InRange(TKinematicsModel M, TKinematicsModel Low, TKinematicsModel High) { return M >= Low && M <= High; }

// Where a part's mesh sits inside its parts object: the record's position less the pivot offsets that the position
// update puts on the master and slave group objects, so that the part stands at its own position at rest.
glm::dvec3 MeshPosition(const TMachinePartInfo& Part, const TGLSceneKinematicsInfo& K) {
  const glm::dvec3 p(Part.X, Part.Y, Part.Z);
  const glm::dvec3 h(K.H.X, K.H.Y, K.H.Z);
  const glm::dvec3 j(K.J.X, K.J.Y, K.J.Z);
  const TKinematicsModel m = K.Model;
  const bool single = m == km_TableA || m == km_TableB || m == km_HeadA || m == km_HeadB;
  const bool doubleAxes = InRange(m, km_TableTableAB, km_TableTableBC) || InRange(m, km_HeadHeadAB, km_HeadHeadCB);
  const bool headTable = InRange(m, km_HeadTableAB, km_HeadTableBC);
  if (Part.PartType == mptp_Master) {
    // Example with X = 100, H.X = 30 and J.X = 5: a master mesh goes to 70 for a single-axis or
    // head-table model and to 65 for a two-table or two-head model.
    if (single || headTable) return p - h;
    if (doubleAxes) return p - h - j;
  } else if (Part.PartType == mptp_Slave) {
    // A slave part loses only one offset: H with a single rotary axis, J in the two-axis families.
    if (single) return p - h;
    if (doubleAxes || headTable) return p - j;
  }
  // Fixed and linear-axis parts, and models outside the three families, keep the record's position
  // unchanged.
  return p;
}

}  // namespace

// The mesh's tag carries the ID of its library material, written by CreatePartMaterial. Callers
// test the result for nullptr before they use it.
TGLLibMaterial* TVMManager::PartMaterial(const TGLFreeFormSharpEdges& Mesh) const {
  return FMeshMaterialLibrary->ByID(static_cast<int>(Mesh.Tag()));
}

// Gives a mesh a library material of its own, so that recolouring one part leaves the others
// alone. A GUID serves as the name because the mesh refers to its material by name and part names
// may repeat.
void TVMManager::CreatePartMaterial(const TMachinePartInfo& PartInfo, TGLFreeFormSharpEdges& Mesh) {
  TGLLibMaterial* lib = FMeshMaterialLibrary->Add(NewGUIDString());
  if (!lib) throw Exception(QStringLiteral("the part material cannot be created"));
  // All part materials share this one shader object. In shader mode scsm_None the pointer is empty
  // and the new material has no shader.
  lib->Shader = FMeshPhongShader;
  TGLMaterial& m = lib->Material;
  m.FaceCulling = fcNoCull;
  m.BlendingMode = bmOpaque;
  const TGLColor c = PartColor(PartInfo.Color);
  // Culling is off, so back faces are drawn too and need the same colour as the front.
  for (TGLFaceProperties* side : {&m.FrontProperties, &m.BackProperties}) {
    side->Ambient = c;
    side->Diffuse = c;
    side->Shininess = 100;
  }
  Mesh.ModifyMaterial([&](TGLMaterial& Own) {
    Own.MaterialLibrary = FMeshMaterialLibrary;
    Own.LibMaterialName = lib->Name();
  });
  // PartMaterial finds the material through this tag; without it later colour, polygon mode and
  // transparency updates would miss the part.
  Mesh.SetTag(lib->ID());
}

// Moves the whole group by placing its parts object at the root record's offset. Part types are
// ignored here; their meshes are placed by UpdatePartMesh.
void TVMManager::UpdateGroupPosition(const TMachinePartInfo& Root) {
  if (!Alive() || !IsRootType(Root.PartType)) return;
  TUpdateGuard batch(*this);
  FGroups[GroupOfType(Root.PartType)].Parts->SetPosition(glm::vec3(Root.X, Root.Y, Root.Z));
}

// Brings one mesh into line with its record: colour, polygon mode, scale, position, visibility and
// edges, then transparency. A record without a mesh is skipped, and an exception is logged here,
// so a walk over many parts goes on with the next one.
void TVMManager::UpdatePartMesh(TMachinePartInfo& Part) {
  if (!Alive() || !FMachineAvailable || !IsPartType(Part.PartType) || !Part.Mesh) return;
  TUpdateGuard batch(*this);
  try {
    TGLFreeFormSharpEdges* mesh = Part.Mesh;
    if (TGLLibMaterial* lib = PartMaterial(*mesh)) {
      const TGLColor c = PartColor(Part.Color);
      for (TGLFaceProperties* side : {&lib->Material.FrontProperties, &lib->Material.BackProperties}) {
        side->Ambient = c;
        side->Diffuse = c;
      }
      lib->Material.PolygonMode = FPolygonMode;
    }
    const glm::vec3 scale(Part.Scale);
    if (mesh->Scale() != scale) {
      mesh->SetScale(scale);
      Part.MeshEdgesChanged = true;
    }
    mesh->SetPosition(glm::vec3(MeshPosition(Part, FKinematicsInfo)));
    mesh->SetVisible(Part.Visible);
    // Edges are switched on only in the branch below, which needs MeshEdgesChanged; setting
    // EdgesVisible in the record without that flag does not show them.
    if (!Part.EdgesVisible) {
      mesh->SetEdgesVisible(false);
    } else if (Part.MeshEdgesChanged) {
      // The mesh recomputes its edges itself when the angle changes or they are shown again after a change of the
      // mesh; a uniform scale leaves the edges as they are (they are drawn in the mesh's own coordinates).
      mesh->SetEdgesAngle(Part.EdgesAngle);
      mesh->SetEdgesVisible(true);
      if (mesh->EdgesNeedUpdate()) mesh->UpdateEdges();
    }
    // Cleared only after the edge calls have succeeded, so an exception above leaves the flag set
    // for the next update.
    Part.MeshEdgesChanged = false;
    // The colour written above has alpha 1, so the blending must be applied again. Force is needed
    // because the value passed is the stored one, which would otherwise return early.
    ApplyMachineTransparency(FMachineTransparency, true);
  } catch (const std::exception& e) {
    qCWarning(lcView3D) << "TVMManager::UpdatePartMesh:" << Part.FileName << e.what();
  }
}

// One update bracket surrounds the whole walk over the six groups.
void TVMManager::UpdateAllParts() {
  TUpdateGuard batch(*this);
  for (TMachineGroup g : MachineGroups)
    for (const auto& record : FMachinePartsList->Parts(g)) UpdatePartMesh(*record);
}

// Value is an opacity in percent: 100 is opaque and lower values let more show through. Values
// outside 0 to 100 are clamped, so 150 acts as 100.
void TVMManager::ApplyMachineTransparency(int Value, bool Force) {
  Value = std::clamp(Value, 0, 100);
  if (!Force && Value == FMachineTransparency) return;
  TUpdateGuard batch(*this);
  // Stored before the check for a machine, so a value set while none is available still reaches
  // the parts at their next UpdatePartMesh.
  FMachineTransparency = Value;
  if (!FMachineAvailable || !Alive()) return;
  for (TMachineGroup g : MachineGroups)
    for (const auto& record : FMachinePartsList->Parts(g)) {
      TGLFreeFormSharpEdges* mesh = record->Mesh;
      if (!mesh) continue;
      // The edges fade only at 10 and below, so that a see-through machine keeps its outline.
      if (mesh->EdgesVisible() && mesh->EdgesCount() > 0)
        mesh->SetEdgesAlpha(Value <= 10 ? float(Value) / 10.0f : 1.0f);
      TGLLibMaterial* lib = PartMaterial(*mesh);
      if (!lib) continue;
      if (Value == 100) {
        lib->Material.BlendingMode = bmOpaque;
        // The shader is shared, so this switch acts on every part material at once. It is on only
        // for an opaque machine in Phong mode.
        if (FMeshPhongShader) FMeshPhongShader->Enabled = FShaderMode == scsm_Phong;
      } else {
        if (FMeshPhongShader) FMeshPhongShader->Enabled = false;
        lib->Material.BlendingMode = bmTransparency;
        // Example: 40 gives a diffuse alpha of 0.4, while the edges stay at full alpha until the
        // value is 10 or less; at 5 they have 0.5.
        lib->Material.SetDiffuseAlpha(float(Value) / 100.0f);
      }
    }
}

// The mode is only stored here; UpdatePartMesh copies it into each material during the walk.
void TVMManager::SetPolygonMode(TGLPolygonMode Value) {
  if (Value == FPolygonMode) return;
  FPolygonMode = Value;
  UpdateAllParts();
}

// Replaces the shader in the whole material library, so that materials made earlier and those made
// later by CreatePartMaterial use the same one.
void TVMManager::SetShaderMode(TGLSceneShaderMode Value) {
  if (Value == FShaderMode) return;
  FShaderMode = Value;
  TUpdateGuard batch(*this);  // the scene's closing bracket repaints the changed materials
  if (Value == scsm_None) {
    // The materials and the field each hold a share of the shader, so both must let go before it
    // can be freed.
    for (int i = 0; i < FMeshMaterialLibrary->Count(); ++i) FMeshMaterialLibrary->Item(i)->Shader.reset();
    FMeshPhongShader.reset();
  } else {
    // Every mode but scsm_None gets a new shader object, whose Enabled state is then settled by
    // the forced transparency pass: on at 100 in scsm_Phong, otherwise off.
    FMeshPhongShader = std::make_shared<TGLPhongShader>();
    for (int i = 0; i < FMeshMaterialLibrary->Count(); ++i) FMeshMaterialLibrary->Item(i)->Shader = FMeshPhongShader;
    // A see-through machine is drawn without the shader.
    ApplyMachineTransparency(FMachineTransparency, true);
  }
}

// Takes over a new kinematics model or new pivot offsets. The value is stored first because
// UpdatePartMesh reads the offsets from FKinematicsInfo.
void TVMManager::SetKinematicsInfo(const TGLSceneKinematicsInfo& Value) {
  if (Value.IsEqualTo(FKinematicsInfo)) return;
  FKinematicsInfo = Value;
  try {
    if (Alive()) {
      // In the head-table models the slave group hangs directly under the machine root, so it does
      // not follow the master. In every other model it hangs under FMachineM and is carried along
      // with it.
      TGLDummyCube* s = FGroups[mgrp_Slave].Group;
      TGLBaseSceneObject* parent = InRange(Value.Model, km_HeadTableAB, km_HeadTableBC)
                                       ? static_cast<TGLBaseSceneObject*>(FMachineRoot.get())
                                       : FMachineM;
      if (s->Parent() != parent) s->MoveTo(parent);
    }
    TUpdateGuard batch(*this);
    // Only master and slave meshes have the pivot offsets taken off in MeshPosition, so the other
    // groups need no update.
    for (TMachineGroup g : {mgrp_Master, mgrp_Slave})
      for (const auto& record : FMachinePartsList->Parts(g)) UpdatePartMesh(*record);
  } catch (const std::exception& e) {
    qCWarning(lcView3D) << "TVMManager::SetKinematicsInfo:" << e.what();
  }
}

// Accepts whatever object the scene reports. Anything but a mesh lying directly in one of the
// groups' parts objects counts as picking nothing, which clears the pick and still raises the
// event.
void TVMManager::SetPickedPart(TGLBaseSceneObject* Value) {
  if (!Alive() || Value == FPickedPart) return;
  {
    // The inner block closes the update bracket before the event is raised, so the handler runs
    // outside it.
    TUpdateGuard batch(*this);
    auto* mesh = dynamic_cast<TGLFreeFormSharpEdges*>(Value);
    bool ofParts = false;
    for (const TGroupObjects& o : FGroups) ofParts = ofParts || (mesh && mesh->Parent() == o.Parts);
    FPickedPart = ofParts ? mesh : nullptr;
    ShowPickBox(FPickedPart);
  }
  DoPickedPartChange();
}

// Shows the box of the group that holds the mesh and hides the other five; nullptr hides all six.
void TVMManager::ShowPickBox(TGLFreeFormSharpEdges* Mesh) {
  for (const TGroupObjects& o : FGroups) {
    const bool mine = Mesh && Mesh->Parent() == o.Parts;
    if (!mine) {
      o.Box->SetVisible(false);
      continue;
    }
    glm::vec3 lo(0), hi(0);
    Mesh->GetExtents(lo, hi);
    // The box gets the mesh's position but not its scale, so the scale goes into the corners.
    // Example: extents of -10 to 10 at scale 2 become -20 to 20, and with the mesh at 50 the box
    // spans 30 to 70.
    lo *= Mesh->Scale();
    hi *= Mesh->Scale();
    // Corners 0 to 3 run round the bottom, and corner i + 4 lies above corner i; the edge table
    // depends on this order.
    const glm::vec3 c[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
                            {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
    // Bottom, top, then the four uprights: twelve segments.
    constexpr int edges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                  {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    o.Box->BeginUpdate();
    o.Box->ClearNodes();
    // Nodes go in as pairs, one pair a segment, so corners repeat and the box has 24 nodes.
    for (const auto& e : edges) {
      o.Box->AddNode(c[e[0]]);
      o.Box->AddNode(c[e[1]]);
    }
    o.Box->SetPosition(Mesh->Position());
    o.Box->SetVisible(true);
    o.Box->EndUpdate();
  }
}

// With nothing picked, Find answers nullptr and the handler receives the empty GUID. FPickedPart
// must be set before this call.
void TVMManager::DoPickedPartChange() {
  if (!OnPickedPartChange) return;
  const PMachinePartInfo record = FMachinePartsList->Find(FPickedPart);
  OnPickedPartChange(this, record ? record->PartUID : QUuid());
}
