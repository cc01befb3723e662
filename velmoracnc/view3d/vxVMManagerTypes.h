// The virtual machine's part records: the group and part kinds, the part record, and the list that holds every
// record of the model, grouped by motion group.
//
// Six motion groups, always handled in this order (the group order): fixed (never moves), X, Y, Z (the linear axes
// their root follows), master (the primary rotary axis) and slave (the secondary rotary axis). Each group has one
// root record, which carries the group's offset and, for X, Y, Z and master, the linear axes the group follows, and any
// number of part records, one mesh each. Part UIDs identify records inside the running program only; they are never
// stored in the machine file.
//
// Main thread only; nothing here locks.
#pragma once

#include "vxGLSceneTypes.h"  // TAxisSlaveOf
#include "vxSysUtils.h"      // TColor

#include <QString>
#include <QUuid>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TGLFreeFormSharpEdges;

// Odd values 1 to 11 are group roots, even values 2 to 12 parts; a group's part type is its root type + 1. The
// numbers are fixed (callers and the remote API pass them).
enum TMachinePartType : uint8_t {
  mptp_Undefined = 0,
  mptp_FixedRoot = 1,
  mptp_Fixed = 2,
  mptp_AxisXRoot = 3,
  mptp_AxisX = 4,
  mptp_AxisYRoot = 5,
  mptp_AxisY = 6,
  mptp_AxisZRoot = 7,
  mptp_AxisZ = 8,
  mptp_MasterRoot = 9,
  mptp_Master = 10,
  mptp_SlaveRoot = 11,
  mptp_Slave = 12,
};
constexpr uint8_t MachinePartTypeMax = mptp_Slave;

// The motion groups in the group order; an index into per-group tables.
enum TMachineGroup : uint8_t { mgrp_Fixed, mgrp_AxisX, mgrp_AxisY, mgrp_AxisZ, mgrp_Master, mgrp_Slave };
constexpr int MachineGroupCount = 6;
constexpr std::array<TMachineGroup, MachineGroupCount> MachineGroups = {mgrp_Fixed, mgrp_AxisX,  mgrp_AxisY,
                                                                        mgrp_AxisZ, mgrp_Master, mgrp_Slave};

constexpr bool IsRootType(uint8_t Type) { return Type >= 1 && Type <= MachinePartTypeMax && (Type & 1u) != 0; }
constexpr bool IsPartType(uint8_t Type) { return Type >= 2 && Type <= MachinePartTypeMax && (Type & 1u) == 0; }
// The group of a root or part type; only for types 1 to 12.
constexpr TMachineGroup GroupOfType(uint8_t Type) { return static_cast<TMachineGroup>((Type - 1) / 2); }
constexpr TMachinePartType RootTypeOf(TMachineGroup Group) { return static_cast<TMachinePartType>(1 + 2 * Group); }
constexpr TMachinePartType PartTypeOf(TMachineGroup Group) { return static_cast<TMachinePartType>(2 + 2 * Group); }

// Default colour of a new part: grey.
constexpr TColor MachinePartDefaultColor = 0x808080;
// Default sharp-edge angle of a part, in degrees.
constexpr float MachinePartDefaultEdgesAngle = 25.0f;

struct TMachinePartInfo {
  TMachinePartType PartType = mptp_Undefined;
  QUuid PartUID;
  QString FileName;            // full path of the mesh file; empty for roots
  QString Name;                // display name; empty for roots
  double X = 0, Y = 0, Z = 0;  // millimetres: a root's group offset, a part's mesh position
  TColor Color = MachinePartDefaultColor;
  float Scale = 1.0f;
  bool Visible = true;
  TAxisSlaveOf SlaveOf;  // roots of X, Y, Z and master only; always empty in a part
  float EdgesAngle = MachinePartDefaultEdgesAngle;
  bool EdgesVisible = false;
  TGLFreeFormSharpEdges* Mesh = nullptr;  // owned by the scene; nullptr for roots and records outside the scene
  bool MeshEdgesChanged = false;          // the edges must be recomputed at the next update of the mesh

  // Defaults; the UID is kept when KeepValidUID is set and it is not the empty GUID, else a new one is made.
  void Init(bool KeepValidUID);
  // Every field, the mesh reference included.
  void Assign(const TMachinePartInfo& Source) { *this = Source; }
  // The defaults with the empty GUID (a record about to be released).
  void Free();
};
using PMachinePartInfo = TMachinePartInfo*;

// The manager's guard flags.
enum TVMInternalState : uint8_t { vmisCreating, vmisLoading, vmisClearing, vmisDestroying };
class TVMInternalStates {
 public:
  bool Contains(TVMInternalState S) const { return (FBits >> S) & 1u; }
  void Include(TVMInternalState S) { FBits = static_cast<uint8_t>(FBits | (1u << S)); }
  void Exclude(TVMInternalState S) { FBits = static_cast<uint8_t>(FBits & ~(1u << S)); }

 private:
  uint8_t FBits = 0;
};

// Raised with the picked part's UID, or the empty GUID when no part is picked.
using TPickedPartChangeEvent = std::function<void(void* Sender, const QUuid& UID)>;

// Every record of the model: six root records and six ordered part lists. The list owns its records and never a mesh.
// Pointers it hands out stay valid until the record is deleted, the list is cleared (part records) or freed.
class TMachinePartsList {
 public:
  // Six root records (fixed, master, slave, X, Y, Z get their UIDs in this order) and six empty lists.
  TMachinePartsList();
  ~TMachinePartsList();
  TMachinePartsList(const TMachinePartsList&) = delete;
  TMachinePartsList& operator=(const TMachinePartsList&) = delete;

  PMachinePartInfo AxisXRoot() const { return Root(mgrp_AxisX); }
  PMachinePartInfo AxisYRoot() const { return Root(mgrp_AxisY); }
  PMachinePartInfo AxisZRoot() const { return Root(mgrp_AxisZ); }
  PMachinePartInfo FixedRoot() const { return Root(mgrp_Fixed); }
  PMachinePartInfo MasterRoot() const { return Root(mgrp_Master); }
  PMachinePartInfo SlaveRoot() const { return Root(mgrp_Slave); }
  PMachinePartInfo Root(TMachineGroup Group) const { return FRoots[Group].get(); }

  // Roots back to their defaults (they keep their UIDs, so a root's UID lasts as long as the list); every part record
  // released.
  void Clear();
  // A root type: copies X, Y, Z and SlaveOf into the group's root and answers 0. A part type: appends a copy under a
  // new UID with an empty SlaveOf and answers its index in the group's list. Anything else, or a failure: -1.
  int Add(const TMachinePartInfo& PartInfo);
  // Releases the first part record with that UID (group order); roots are never deleted.
  bool Delete(const QUuid& UID);
  // The first part record whose mesh is Mesh; nullptr when none (or Mesh is nullptr).
  PMachinePartInfo Find(const TGLFreeFormSharpEdges* Mesh) const;
  // Roots first, then the part lists, in group order.
  PMachinePartInfo Find(const QUuid& UID) const;
  // The first part record of that exact name (case counts), in group order; roots never match.
  PMachinePartInfo Find(const QString& Name) const;
  // Parts of the group of a part type; 1 for a root type; 0 for anything else.
  int GetCount(uint8_t PartType) const;
  // A copy of the root (Index ignored) or of the Index-th part; a fresh record (new UID, mptp_Undefined) for an index
  // outside the list and for any other type.
  TMachinePartInfo GetParts(uint8_t PartType, int Index) const;
  // The records of a group's list in order (for walking every part).
  const std::vector<std::unique_ptr<TMachinePartInfo>>& Parts(TMachineGroup Group) const { return FParts[Group]; }

 private:
  std::array<std::unique_ptr<TMachinePartInfo>, MachineGroupCount> FRoots;
  std::array<std::vector<std::unique_ptr<TMachinePartInfo>>, MachineGroupCount> FParts;
};
