// The virtual machine manager: the scene link, the part operations and the update batches. The display side (mesh
// placement, transparency, picking, kinematics, shader) is in vxVMManagerDisplay.cpp, the machine file in vxVMFile.cpp.
#include "vxVMManager.h"

#include "vxView3DLog.h"

#include <QFileInfo>

namespace {

// Names of the scene objects, per group: the group object, its parts object and the parts object's box.
struct TGroupNames {
  const char* Group;
  const char* Parts;
  const char* Box;
};
// Indexed by TMachineGroup, so the rows must stay in the order of the enum values.
constexpr TGroupNames GroupNames[MachineGroupCount] = {
    {"MachineF", "MachineFParts", "MachineFPartsBox"},     {"MachineX", "MachineXParts", "MachineXPartsBox"},
    {"MachineY", "MachineYParts", "MachineYPartsBox"},     {"MachineZ", "MachineZParts", "MachineZPartsBox"},
    {"MachineMRoot", "MachineMParts", "MachineMPartsBox"}, {"MachineS", "MachineSParts", "MachineSPartsBox"},
};

// The parent owns the new object; the returned pointer is only borrowed and dies with the parent's
// children.
TGLDummyCube* NewGroupObject(TGLBaseSceneObject* Parent, const char* Name) {
  auto* o = Parent->AddNewChild<TGLDummyCube>();
  o->SetName(QString::fromLatin1(Name));
  o->SetDirection({0, 0, 1});
  o->SetUp({0, 1, 0});
  o->SetScale(1, 1, 1);
  o->SetVisibleAtRunTime(false);
  return o;
}

TGLSceneLines* NewBox(TGLBaseSceneObject* Parent, const char* Name) {
  auto* box = Parent->AddNewChild<TGLSceneLines>();
  box->SetName(QString::fromLatin1(Name));
  box->SetMode(TGLLinesMode::Segments);
  box->SetAntiAliased(true);
  box->SetLineWidth(1);
  box->SetLineColor({1, 0, 0, 1});
  box->SetNodeColor({1, 0, 0, 1});
  box->SetNodesVisible(false);
  // The box of a box-shaped part lies on the part's own edges: it must show over them.
  box->SetRaised(true);
  // The box marks the pick; clicking its lines must not pick something else.
  box->SetPickable(false);
  box->SetVisible(false);
  return box;
}

}  // namespace

TVMManager::TVMManager()
    : FMachinePartsList(std::make_unique<TMachinePartsList>()),
      FMeshMaterialLibrary(std::make_shared<TGLMaterialLibrary>()) {}

TVMManager::~TVMManager() {
  // The callbacks go first, because closing the batch in ClearMachine would otherwise call
  // OnChangedStructure on a half-destroyed manager. ClearMachine returns at once when no machine
  // is available, so LinkScene with nullptr does the unlinking in either case.
  FInternalStates.Include(vmisDestroying);
  OnChangedStructure = nullptr;
  OnPickedPartChange = nullptr;
  ClearMachine();
  LinkScene(nullptr, nullptr);
  SetShaderMode(scsm_None);
}

// ---------------------------------------------------------------------------------------------------------------------
// Scene link

bool TVMManager::LinkScene(IGLScene* AScene, TGLDummyCube* AMachineRoot) {
  if (AScene && AMachineRoot) {
    if (AScene == FScene && AMachineRoot == FMachineRoot.get()) return FSceneLinked;
    try {
      // Unlinking comes before the new scene is stored, since it closes the open brackets on
      // whatever FScene holds and frees the children of the old root.
      UnlinkScene();
      FScene = AScene;
      FMachineRoot = AMachineRoot;
      FMachinePartsList->Clear();
      // Opened only after FScene is set, so that the bracket lands on the new scene. An exception
      // destroys the guard before the handler runs, and UnlinkScene then finds the counts already
      // settled.
      TUpdateGuard batch(*this);
      CreateObjects();
      FMachineAvailable = false;
      FSceneLinked = true;
      FPickedPart = nullptr;
      return true;
    } catch (const std::exception& e) {
      qCWarning(lcView3D) << "TVMManager::LinkScene:" << e.what();
      UnlinkScene();
      return FSceneLinked;
    }
  }
  UnlinkScene();
  return false;
}

void TVMManager::CreateObjects() {
  TGLDummyCube* root = FMachineRoot.get();
  // Builds one group under Parent and stores its pointers in FGroups. The master group gets an
  // extra level, MachineM, between its group object and its parts object. The box is added last
  // here but before any mesh, which makes it the first child of the parts object.
  auto makeGroup = [&](TMachineGroup G, TGLBaseSceneObject* Parent) {
    const TGroupNames& n = GroupNames[G];
    TGroupObjects& o = FGroups[G];
    if (G == mgrp_Master) {
      o.Group = NewGroupObject(Parent, n.Group);  // MachineMRoot
      FMachineM = NewGroupObject(o.Group, "MachineM");
      o.Parts = NewGroupObject(FMachineM, n.Parts);
    } else {
      o.Group = NewGroupObject(Parent, n.Group);
      o.Parts = NewGroupObject(o.Group, n.Parts);
    }
    o.Box = NewBox(o.Parts, n.Box);
  };
  for (TMachineGroup g : {mgrp_Fixed, mgrp_AxisX, mgrp_AxisY, mgrp_AxisZ, mgrp_Master}) makeGroup(g, root);
  // The slave group comes after the loop because its parent, FMachineM, is set only when the
  // master group is made.
  makeGroup(mgrp_Slave, FMachineM);
}

// Undoes a link whether it is complete, half built or absent. The order matters: records are
// emptied before their meshes are freed, the raw pointers are dropped right after, and FScene is
// cleared only once its brackets are closed. A root that has already gone skips the freeing.
void TVMManager::UnlinkScene() {
  FMachineAvailable = false;
  // The records' meshes belong to the objects freed below.
  FMachinePartsList->Clear();
  if (FScene && FMachineRoot.get()) FMachineRoot->DeleteChildren();
  FGroups = {};
  FMachineM = nullptr;
  FPickedPart = nullptr;
  FMachineRoot = nullptr;
  // Brackets opened on this scene are closed on it: the next scene starts balanced.
  for (; FSceneUpdateCount > 0; --FSceneUpdateCount) FScene->EndUpdate();
  FScene = nullptr;
  FSceneLinked = false;
  FMeshMaterialLibrary->Clear();
}

TGLDummyCube* TVMManager::GroupObject(TMachineGroup Group) const { return Alive() ? FGroups[Group].Group : nullptr; }

// ---------------------------------------------------------------------------------------------------------------------
// Update batches

void TVMManager::BeginUpdate() {
  // Counts manager batches and scene brackets apart, since a batch may begin with no scene linked
  // or outlive the scene it began on.
  ++FUpdateCount;
  if (FScene) {
    FScene->BeginUpdate();
    ++FSceneUpdateCount;
  }
}

void TVMManager::EndUpdate() {
  if (FUpdateCount <= 0) return;
  // Only brackets counted on the present scene are closed. Example: two batches are open when a
  // new scene is linked. Unlinking closes both on the old scene, so FSceneUpdateCount is 0 while
  // FUpdateCount stays 2; the guard in LinkScene raises them to 1 and 3 and back. The two
  // remaining EndUpdate calls then skip the scene, and the last one raises the event.
  if (FScene && FSceneUpdateCount > 0) {
    --FSceneUpdateCount;
    FScene->EndUpdate();
  }
  // The scene's bracket is closed before the event, so a handler runs with the manager's batch
  // already ended and may open a new one.
  if (--FUpdateCount == 0) DoChangedStructure();
}

void TVMManager::DoChangedStructure() {
  if (OnChangedStructure) OnChangedStructure(this);
}

// Derives availability and visibility from the parts lists alone, so it must run after each change
// to the lists. It also shows the machine root again if SetMachineVisible had hidden it and there
// is at least one part.
void TVMManager::UpdateStates() {
  TUpdateGuard batch(*this);
  bool available = false;
  for (TMachineGroup g : MachineGroups) available = available || !FMachinePartsList->Parts(g).empty();
  FMachineAvailable = available;
  if (Alive()) FMachineRoot->SetVisible(available);
  // The value passed is the stored one, so the call is forced instead of being treated as a change
  // of value. This brings newly added parts to the model's opacity.
  if (available) ApplyMachineTransparency(FMachineTransparency, true);
  if (Alive())
    for (TMachineGroup g : MachineGroups) FGroups[g].Parts->SetVisible(!FMachinePartsList->Parts(g).empty());
}

void TVMManager::ZoomToFit() {
  if (FScene && FSceneLinked) FScene->ZoomToFit(glzm_ISO_1);
}

bool TVMManager::MachineVisible() const { return FMachineRoot.get() && FMachineRoot->Visible(); }

void TVMManager::SetMachineVisible(bool Value) {
  // An empty machine cannot be shown or hidden; the call is then ignored without opening a batch.
  if (!FMachineAvailable || !Alive()) return;
  TUpdateGuard batch(*this);
  FMachineRoot->SetVisible(Value);
}

// ---------------------------------------------------------------------------------------------------------------------
// Parts

void TVMManager::RemoveAllParts() {
  if (Alive()) {
    // The pick is cleared while its mesh still exists, before the loop frees the meshes.
    SetPickedPart(nullptr);
    for (TMachineGroup g : MachineGroups)
      for (const auto& record : FMachinePartsList->Parts(g))
        if (record->Mesh) FGroups[g].Parts->TakeChild(record->Mesh);  // the taken mesh is freed here
  }
  FPickedPart = nullptr;
  // The records go after the loop, which needs their Mesh pointers to find the objects to free.
  FMachinePartsList->Clear();
  // The roots are back at offset 0: so are their parts objects.
  for (TMachineGroup g : MachineGroups) UpdateGroupPosition(*FMachinePartsList->Root(g));
}

void TVMManager::ClearMachine() {
  // Clearing an empty machine is no change: it neither sets FModified nor raises the event.
  if (!FMachineAvailable) return;
  TUpdateGuard batch(*this);
  FInternalStates.Include(vmisClearing);
  try {
    FMachineAvailable = false;
    if (Alive()) {
      FMachineRoot->SetVisible(false);
      for (const TGroupObjects& o : FGroups) o.Parts->SetVisible(false);
    }
    RemoveAllParts();
    // A load empties the old machine as its own step, which must not count as an edit by the user.
    if (!FInternalStates.Contains(vmisLoading)) FModified = true;
  } catch (const std::exception& e) {
    qCWarning(lcView3D) << "TVMManager::ClearMachine:" << e.what();
  }
  // Placed after the handler so that the state is removed on success and on failure alike.
  FInternalStates.Exclude(vmisClearing);
}

bool TVMManager::PartAdd(TMachinePartType PartType, const QString& FileName) {
  if (!IsPartType(PartType)) return false;
  try {
    TUpdateGuard batch(*this);
    // Must be worked out before PartCreate, after which the lists are no longer empty.
    bool first = true;
    for (TMachineGroup g : MachineGroups) first = first && FMachinePartsList->Parts(g).empty();
    TMachinePartInfo record;
    record.Init(false);
    record.PartType = PartType;
    record.FileName = FileName;
    if (!PartCreate(record)) return false;
    if (first) {
      // Set before UpdateStates, which applies the stored value to the new mesh.
      FMachineTransparency = 100;
      if (Alive()) FMachineRoot->SetVisible(true);
    }
    FModified = true;
    UpdateStates();
    return true;
  } catch (const std::exception& e) {
    qCWarning(lcView3D) << "TVMManager::PartAdd:" << FileName << e.what();
    return false;
  }
}

bool TVMManager::PartDelete(const QUuid& UID) {
  try {
    PMachinePartInfo record = FMachinePartsList->Find(UID);
    if (!record || !IsPartType(record->PartType)) return false;
    TUpdateGuard batch(*this);
    TGLFreeFormSharpEdges* mesh = record->Mesh;
    // Holds the detached mesh alive until the pick has been cleared. Freeing it at once would
    // leave FPickedPart pointing at a dead object while SetPickedPart runs.
    std::unique_ptr<TGLBaseSceneObject> taken;
    if (mesh && Alive()) taken = FGroups[GroupOfType(record->PartType)].Parts->TakeChild(mesh);
    if (mesh && mesh == FPickedPart) SetPickedPart(nullptr);
    taken.reset();
    FMachinePartsList->Delete(UID);
    FModified = true;
    UpdateStates();
    return true;
  } catch (const std::exception& e) {
    qCWarning(lcView3D) << "TVMManager::PartDelete:" << e.what();
    return false;
  }
}

// Works on the stored record, found by UID, and lets the record's own type decide which fields are
// taken. Fields outside that choice, such as the file name or the type, are ignored even if
// PartInfo differs in them. True means that the record was found, not that something changed.
bool TVMManager::PartModify(const TMachinePartInfo& PartInfo) {
  try {
    PMachinePartInfo record = FMachinePartsList->Find(PartInfo.PartUID);
    if (!record) return false;
    TUpdateGuard batch(*this);
    bool changed = false;
    // Exact comparison: a NaN counts as a change.
    auto take = [&changed](auto& Field, const auto& Value) {
      if (Field == Value) return false;
      Field = Value;
      changed = true;
      return true;
    };
    take(record->X, PartInfo.X);
    take(record->Y, PartInfo.Y);
    take(record->Z, PartInfo.Z);
    if (IsRootType(record->PartType)) {
      const TMachineGroup g = GroupOfType(record->PartType);
      if (g != mgrp_Fixed && g != mgrp_Slave) take(record->SlaveOf, PartInfo.SlaveOf);
      if (changed) FModified = true;
      UpdateGroupPosition(*record);
    } else {
      take(record->Name, PartInfo.Name);
      take(record->Color, PartInfo.Color);
      take(record->Scale, PartInfo.Scale);
      take(record->Visible, PartInfo.Visible);
      // Both results are stored before they are tested: joining the two calls with || would skip
      // the second assignment whenever the first field had changed. Example: angle 30 to 45 and
      // edges switched on in one call must both reach the record.
      const bool angle = take(record->EdgesAngle, PartInfo.EdgesAngle);
      const bool shown = take(record->EdgesVisible, PartInfo.EdgesVisible);
      if (angle || shown) record->MeshEdgesChanged = true;
      if (changed) FModified = true;
      UpdatePartMesh(*record);
    }
    return true;
  } catch (const std::exception& e) {
    qCWarning(lcView3D) << "TVMManager::PartModify:" << e.what();
    return false;
  }
}

bool TVMManager::PartMoveTo(uint8_t PartType, const QUuid& UID) {
  if (PartType == mptp_Undefined || PartType > MachinePartTypeMax) return false;
  // A root type stands for its group: the value right after it is the part type of the same group.
  const uint8_t target = IsRootType(PartType) ? uint8_t(PartType + 1) : PartType;
  try {
    TUpdateGuard batch(*this);
    PMachinePartInfo record = FMachinePartsList->Find(UID);
    if (!record || !IsPartType(record->PartType) || record->PartType == target) return false;
    TMachinePartInfo copy = *record;
    copy.PartType = static_cast<TMachinePartType>(target);
    // The copy must not share the original's mesh; PartCreate gives it one of its own, read from
    // FileName.
    copy.Mesh = nullptr;
    // The copy is made before the original goes, so that a mesh file that can no longer be read leaves the part
    // where it was instead of losing it.
    if (!PartCreate(copy)) return false;
    // From here on the part exists twice, and UID still names the original, as the new part has
    // its own. The nested batch in PartDelete raises no event, because the outer one is still
    // open.
    PartDelete(UID);
    FModified = true;
    UpdateStates();
    return true;
  } catch (const std::exception& e) {
    qCWarning(lcView3D) << "TVMManager::PartMoveTo:" << e.what();
    return false;
  }
}

bool TVMManager::PartReplaceMesh(const QUuid& UID, const QString& FileName) {
  PMachinePartInfo record = FMachinePartsList->Find(UID);
  if (!record || !IsPartType(record->PartType) || !record->Mesh || !Alive()) return false;
  // Kept because the record takes the new name before the load is tried; both failure paths put
  // this one back.
  const QString oldFileName = record->FileName;
  try {
    TUpdateGuard batch(*this);
    TGLFreeFormSharpEdges* mesh = record->Mesh;
    record->FileName = FileName;
    QString error;
    // The mesh keeps its old geometry when the file cannot be read; so does the record its old file name, or the next
    // save would write a file that the next load drops.
    if (!mesh->LoadFromFile(FileName, &error) || mesh->MeshObjectCount() < 1) {
      qCWarning(lcView3D) << "TVMManager::PartReplaceMesh:" << FileName << error;
      record->FileName = oldFileName;
      return false;
    }
    if (mesh == FPickedPart) {
      // The mesh pointer is the same but its geometry is new, so the pick is cleared and set again
      // instead of being left as it stands.
      SetPickedPart(nullptr);
      SetPickedPart(mesh);
    }
    record->MeshEdgesChanged = true;
    UpdatePartMesh(*record);
    FModified = true;
    UpdateStates();
    return true;
  } catch (const std::exception& e) {
    qCWarning(lcView3D) << "TVMManager::PartReplaceMesh:" << e.what();
    record->FileName = oldFileName;
    return false;
  }
}

// Takes the record by value, since it fills in the mesh and perhaps the name before adding it to
// the list. The mesh belongs to the local pointer until AddChild hands it to the parts object;
// each later failure has to take it out again. FModified and the states are left to the callers.
bool TVMManager::PartCreate(TMachinePartInfo PartInfo) {
  if (!IsPartType(PartInfo.PartType) || !Alive()) return false;
  const TMachineGroup group = GroupOfType(PartInfo.PartType);
  auto owned = std::make_unique<TGLFreeFormSharpEdges>();
  TGLFreeFormSharpEdges* mesh = owned.get();
  int index = -1;
  try {
    if (!LoadPartMesh(PartInfo, *mesh)) return false;
    FGroups[group].Parts->AddChild(std::move(owned));
    // Only the last suffix is dropped: "parts/table.v2.stl" gives the name "table.v2".
    if (PartInfo.Name.isEmpty()) PartInfo.Name = QFileInfo(PartInfo.FileName).completeBaseName();
    index = FMachinePartsList->Add(PartInfo);
    if (index < 0) {
      FGroups[group].Parts->TakeChild(mesh);
      return false;
    }
    // The list's own record is updated, not the local copy, which is discarded on return.
    UpdatePartMesh(*FMachinePartsList->Parts(group)[size_t(index)]);
    return true;
  } catch (const std::exception& e) {
    qCWarning(lcView3D) << "TVMManager::PartCreate:" << PartInfo.FileName << e.what();
    if (index >= 0) FMachinePartsList->Delete(FMachinePartsList->Parts(group)[size_t(index)]->PartUID);
    // An empty pointer shows that the mesh was already handed over, so it is taken back from the
    // parts object; otherwise the local pointer frees it.
    if (!owned) FGroups[group].Parts->TakeChild(mesh);
    return false;
  }
}

// Fills the caller's mesh from the file and the record. On success PartInfo.Mesh points to it
// without owning it; on failure that field is left untouched.
bool TVMManager::LoadPartMesh(TMachinePartInfo& PartInfo, TGLFreeFormSharpEdges& Mesh) {
  Mesh.SetScale(PartInfo.Scale, PartInfo.Scale, PartInfo.Scale);
  QString error;
  switch (GetMeshFileType(PartInfo.FileName)) {
    case mft_OBJ:
    case mft_STL: Mesh.LoadFromFile(PartInfo.FileName, &error); break;
    // A VMG file cut short still gives the mesh objects read before the cut.
    case mft_VMG:
    case mft_VMGC: LoadVMGFile(&Mesh, PartInfo.FileName, &error); break;
    default: error = QStringLiteral("not a mesh file type"); break;
  }
  // The object count alone decides success, not the loaders' results, which is what lets a partly
  // read VMG file through. The error text serves only the log.
  if (Mesh.MeshObjectCount() < 1) {
    qCWarning(lcView3D) << "TVMManager: part mesh not read:" << PartInfo.FileName << error;
    return false;
  }
  Mesh.SetEdgesAngle(PartInfo.EdgesAngle);
  Mesh.SetEdgesColor({0, 0, 0, 1});
  Mesh.SetEdgesSize(1);
  Mesh.SetEdgesVisible(PartInfo.EdgesVisible);
  CreatePartMaterial(PartInfo, Mesh);
  Mesh.SetPosition(glm::vec3(PartInfo.X, PartInfo.Y, PartInfo.Z));
  Mesh.SetVisible(PartInfo.Visible);
  PartInfo.Mesh = &Mesh;
  return true;
}
