/*
 * Keeps the virtual machine's part records: six roots that live as long as the list, and six part
 * lists that Add fills and Delete and Clear empty. A part type is first sorted into root or part
 * and then turned into a group index. Lookups are linear scans that return the first match. Meshes
 * are only referred to, so releasing a record leaves its mesh alone.
 */
#include "vxVMManagerTypes.h"

#include "vxView3DLog.h"

void TMachinePartInfo::Init(bool KeepValidUID) {
  // The UID is taken out first because the reset below wipes it.
  const QUuid uid = KeepValidUID && !PartUID.isNull() ? PartUID : QUuid::createUuid();
  *this = TMachinePartInfo{};
  PartUID = uid;
}

void TMachinePartInfo::Free() { *this = TMachinePartInfo{}; }

TMachinePartsList::TMachinePartsList() {
  for (TMachineGroup g : {mgrp_Fixed, mgrp_Master, mgrp_Slave, mgrp_AxisX, mgrp_AxisY, mgrp_AxisZ}) {
    FRoots[g] = std::make_unique<TMachinePartInfo>();
    FRoots[g]->Init(false);
    FRoots[g]->PartType = RootTypeOf(g);
  }
}

TMachinePartsList::~TMachinePartsList() { Clear(); }

void TMachinePartsList::Clear() {
  for (TMachineGroup g : MachineGroups) {
    FRoots[g]->Init(true);
    // Init has set the type to mptp_Undefined, so the root's type must be put back.
    FRoots[g]->PartType = RootTypeOf(g);
  }
  for (auto& list : FParts) {
    for (auto& record : list) record->Free();
    list.clear();
  }
}

int TMachinePartsList::Add(const TMachinePartInfo& PartInfo) {
  const uint8_t type = PartInfo.PartType;
  if (IsRootType(type)) {
    TMachinePartInfo& root = *FRoots[GroupOfType(type)];
    // Only the position and SlaveOf are taken over; the root keeps its own UID and type.
    root.X = PartInfo.X;
    root.Y = PartInfo.Y;
    root.Z = PartInfo.Z;
    root.SlaveOf = PartInfo.SlaveOf;
    return 0;
  }
  if (!IsPartType(type)) return -1;
  try {
    auto record = std::make_unique<TMachinePartInfo>();
    record->Init(false);
    // Assign copies the source's UID as well, so the new one is saved here and put back
    // afterwards.
    const QUuid uid = record->PartUID;
    record->Assign(PartInfo);
    record->PartUID = uid;
    record->SlaveOf = TAxisSlaveOf();
    // Example: type 10 gives (10 - 1) / 2 = 4, the master group.
    auto& list = FParts[GroupOfType(type)];
    list.push_back(std::move(record));
    // The index holds only until an earlier record of the same group is deleted, which moves the
    // later ones down.
    return static_cast<int>(list.size()) - 1;
  } catch (const std::exception& e) {
    qCWarning(lcView3D) << "TMachinePartsList::Add:" << e.what();
    return -1;
  }
}

bool TMachinePartsList::Delete(const QUuid& UID) {
  for (auto& list : FParts)
    for (auto it = list.begin(); it != list.end(); ++it)
      if ((*it)->PartUID == UID) {
        (*it)->Free();
        // Erasing invalidates the iterator, so the search must end here.
        list.erase(it);
        return true;
      }
  return false;
}

PMachinePartInfo TMachinePartsList::Find(const TGLFreeFormSharpEdges* Mesh) const {
  if (!Mesh) return nullptr;
  for (const auto& list : FParts)
    for (const auto& record : list)
      if (record->Mesh == Mesh) return record.get();
  return nullptr;
}

PMachinePartInfo TMachinePartsList::Find(const QUuid& UID) const {
  for (TMachineGroup g : MachineGroups)
    if (FRoots[g]->PartUID == UID) return FRoots[g].get();
  for (const auto& list : FParts)
    for (const auto& record : list)
      if (record->PartUID == UID) return record.get();
  return nullptr;
}

PMachinePartInfo TMachinePartsList::Find(const QString& Name) const {
  for (const auto& list : FParts)
    for (const auto& record : list)
      if (record->Name == Name) return record.get();
  return nullptr;
}

int TMachinePartsList::GetCount(uint8_t PartType) const {
  if (IsRootType(PartType)) return 1;
  if (IsPartType(PartType)) return static_cast<int>(FParts[GroupOfType(PartType)].size());
  return 0;
}

// The caller gets a copy, so changes to it do not reach the list; its mesh pointer still refers to
// the same mesh.
TMachinePartInfo TMachinePartsList::GetParts(uint8_t PartType, int Index) const {
  if (IsRootType(PartType)) return *FRoots[GroupOfType(PartType)];
  if (IsPartType(PartType)) {
    const auto& list = FParts[GroupOfType(PartType)];
    if (Index >= 0 && Index < static_cast<int>(list.size())) return *list[size_t(Index)];
  }
  TMachinePartInfo fresh;
  fresh.Init(false);
  return fresh;
}
