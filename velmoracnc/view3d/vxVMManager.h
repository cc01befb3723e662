// The virtual machine: the 3D model of the machine tool, as mesh parts in six motion groups that the kinematics moves
// (vxVMManagerTypes.h). The manager owns the part records, builds the group objects under the machine root that the
// scene frame gives it, one mesh and one library material per part, the picked part and its bounding box, and the
// model-wide display settings (transparency, polygon mode, shader, visibility); it reads and writes the machine file
// vm.xml (vxVMFile.cpp).
//
// Scene objects created by LinkScene under the machine root (group objects, except the boxes, which are red line
// sets; a group's box is always the first child of its parts object, the meshes follow it):
//
//   MachineF      -> MachineFParts -> MachineFPartsBox, fixed meshes
//   MachineX/Y/Z  -> MachineXParts ... -> box, meshes of the group
//   MachineMRoot  -> MachineM -> MachineMParts -> MachineMPartsBox, master meshes
//                             -> MachineS -> MachineSParts -> MachineSPartsBox, slave meshes
//
// MachineS hangs under the machine root instead of MachineM for the head-table kinematics (models 50 to 53). The
// position of each parts object is its group root's offset; the scene frame's position update moves the group
// objects by the machine axes.
//
// Changes are batched: BeginUpdate/EndUpdate nest, bracket the scene's own update, and the outermost EndUpdate raises
// OnChangedStructure once. Operations answer false (or do nothing) on failure and never let an error escape; a failure
// inside a batch still closes it.
//
// Main thread only. The scene is held without a reference count: the frame that implements it unlinks the manager
// before it goes. Should the machine root go first anyway, the manager notices and forgets its objects.
#pragma once

#include "vxGLMaterial.h"
#include "vxGLMeshUtils.h"
#include "vxGLSceneLines.h"
#include "vxGLSceneTypes.h"
#include "vxIGLScene.h"
#include "vxVMManagerTypes.h"

#include <QString>
#include <QUuid>

#include <array>
#include <functional>
#include <memory>

class TVMManager {
 public:
  TVMManager();
  ~TVMManager();
  TVMManager(const TVMManager&) = delete;
  TVMManager& operator=(const TVMManager&) = delete;

  // Links the manager to a scene and the group object under which it builds the machine's objects. With both given
  // and new, the old link is undone, the parts list cleared and the objects created: true. With the same two: answers
  // whether the link holds, nothing else. With either one nullptr: the link is undone (every child of the old machine
  // root freed), false.
  bool LinkScene(IGLScene* AScene, TGLDummyCube* AMachineRoot);
  bool SceneLinked() const { return FSceneLinked; }

  // The machine file (vxVMFile.cpp). Loading never reports: an unreadable file, a wrong version, a bad number, a
  // caller off the main thread or a missing link leave an empty machine (off the main thread nothing is touched);
  // parts whose mesh is missing or unreadable are dropped. Saving answers false on failure and keeps Modified.
  void LoadMachine(const QString& FileName);
  bool SaveMachine(const QString& FileName);

  // Removes every part (only while a machine is available); Modified is set unless a load runs.
  void ClearMachine();
  // A new part of a part type (never a root type) from a mesh file, with the record defaults. The first part of the
  // model makes the machine opaque and shows it.
  bool PartAdd(TMachinePartType PartType, const QString& FileName);
  // Deletes a part (never a root), its mesh and its pick.
  bool PartDelete(const QUuid& UID);
  // Takes the fields that a record of its kind may change from PartInfo into the record of PartInfo.PartUID: a root of
  // the fixed or slave group its offset, the other roots also SlaveOf, a part its name, offset, colour, scale,
  // visibility and edges. Modified is set when any of them changed. False when no record has that UID.
  bool PartModify(const TMachinePartInfo& PartInfo);
  // Moves a part into another group (a root type names its group); the mesh is read again and the part gets a new UID.
  bool PartMoveTo(uint8_t PartType, const QUuid& UID);
  // Reads another mesh file (OBJ or STL) into a part. On failure the part keeps its mesh and its file name.
  bool PartReplaceMesh(const QUuid& UID, const QString& FileName);

  void BeginUpdate();
  // Nothing without a matching BeginUpdate; the outermost close raises OnChangedStructure.
  void EndUpdate();
  int UpdateCount() const { return FUpdateCount; }
  // MachineAvailable from the parts, the machine root and the parts objects shown by it, transparency applied.
  void UpdateStates();
  void ZoomToFit();

  // The follow sets of the X, Y, Z and master groups.
  TAxisSlaveOf AxisXSlaveOf() const { return FMachinePartsList->AxisXRoot()->SlaveOf; }
  TAxisSlaveOf AxisYSlaveOf() const { return FMachinePartsList->AxisYRoot()->SlaveOf; }
  TAxisSlaveOf AxisZSlaveOf() const { return FMachinePartsList->AxisZRoot()->SlaveOf; }
  TAxisSlaveOf AxisMSlaveOf() const { return FMachinePartsList->MasterRoot()->SlaveOf; }

  const TGLSceneKinematicsInfo& KinematicsInfo() const { return FKinematicsInfo; }
  void SetKinematicsInfo(const TGLSceneKinematicsInfo& Value);
  bool MachineAvailable() const { return FMachineAvailable; }
  TMachinePartsList& MachinePartsList() const { return *FMachinePartsList; }
  TGLDummyCube* MachineRoot() const { return FMachineRoot.get(); }
  // Opacity of the parts in percent (100 opaque); clamped to 0 .. 100.
  int MachineTransparency() const { return FMachineTransparency; }
  void SetMachineTransparency(int Value) { ApplyMachineTransparency(Value, false); }
  bool MachineVisible() const;
  void SetMachineVisible(bool Value);
  bool Modified() const { return FModified; }
  TGLPolygonMode PolygonMode() const { return FPolygonMode; }
  void SetPolygonMode(TGLPolygonMode Value);
  TGLSceneShaderMode ShaderMode() const { return FShaderMode; }
  void SetShaderMode(TGLSceneShaderMode Value);
  // The picked part's mesh, or nullptr. Only a mesh of one of the six parts objects is taken; anything else (nullptr,
  // the workpiece model, another object) clears the pick.
  TGLFreeFormSharpEdges* PickedPart() const { return FPickedPart; }
  void SetPickedPart(TGLBaseSceneObject* Value);

  // The scene objects of the machine (nullptr while no scene is linked).
  TGLDummyCube* GroupObject(TMachineGroup Group) const;  // MachineF, MachineX .. MachineMRoot (master), MachineS
  TGLDummyCube* PartsObject(TMachineGroup Group) const { return Alive() ? FGroups[Group].Parts : nullptr; }
  TGLSceneLines* PartsBox(TMachineGroup Group) const { return Alive() ? FGroups[Group].Box : nullptr; }
  TGLDummyCube* MachineM() const { return Alive() ? FMachineM : nullptr; }
  TGLDummyCube* MachineS() const { return Alive() ? FGroups[mgrp_Slave].Group : nullptr; }
  const std::shared_ptr<TGLMaterialLibrary>& MeshMaterialLibrary() const { return FMeshMaterialLibrary; }
  const std::shared_ptr<TGLPhongShader>& MeshPhongShader() const { return FMeshPhongShader; }

  std::function<void(void* Sender)> OnChangedStructure;
  TPickedPartChangeEvent OnPickedPartChange;

 private:
  // Closes a batch on every way out.
  class TUpdateGuard {
   public:
    explicit TUpdateGuard(TVMManager& M) : FM(M) { FM.BeginUpdate(); }
    ~TUpdateGuard() { FM.EndUpdate(); }
    TUpdateGuard(const TUpdateGuard&) = delete;
    TUpdateGuard& operator=(const TUpdateGuard&) = delete;

   private:
    TVMManager& FM;
  };

  struct TGroupObjects {
    TGLDummyCube* Group = nullptr;  // MachineF, MachineX, MachineY, MachineZ, MachineMRoot, MachineS
    TGLDummyCube* Parts = nullptr;
    TGLSceneLines* Box = nullptr;
  };

  // The objects may be used: a scene is linked and the machine root still lives.
  bool Alive() const { return FSceneLinked && FMachineRoot.get() != nullptr; }
  void CreateObjects();
  void UnlinkScene();
  bool PartCreate(TMachinePartInfo PartInfo);
  bool LoadPartMesh(TMachinePartInfo& PartInfo, TGLFreeFormSharpEdges& Mesh);
  void CreatePartMaterial(const TMachinePartInfo& PartInfo, TGLFreeFormSharpEdges& Mesh);
  TGLLibMaterial* PartMaterial(const TGLFreeFormSharpEdges& Mesh) const;
  void UpdateGroupPosition(const TMachinePartInfo& Root);
  void UpdatePartMesh(TMachinePartInfo& Part);
  void UpdateAllParts();
  void ApplyMachineTransparency(int Value, bool Force);
  void ShowPickBox(TGLFreeFormSharpEdges* Mesh);
  // Frees every part mesh (the pick is cleared first) and empties the parts list.
  void RemoveAllParts();
  void DoChangedStructure();
  void DoPickedPartChange();
  // The record file part of vxVMFile.cpp: reads the file into the linked scene; false when the file is unreadable.
  bool ReadMachineFile(const QString& FileName);

  TVMInternalStates FInternalStates;
  TGLSceneKinematicsInfo FKinematicsInfo;
  bool FMachineAvailable = false;
  std::array<TGroupObjects, MachineGroupCount> FGroups;
  TGLDummyCube* FMachineM = nullptr;
  std::unique_ptr<TMachinePartsList> FMachinePartsList;
  TGLObjectRef<TGLDummyCube> FMachineRoot;
  int FMachineTransparency = 0;
  std::shared_ptr<TGLMaterialLibrary> FMeshMaterialLibrary;
  std::shared_ptr<TGLPhongShader> FMeshPhongShader;
  bool FModified = false;
  TGLFreeFormSharpEdges* FPickedPart = nullptr;
  TGLPolygonMode FPolygonMode = pmFill;
  IGLScene* FScene = nullptr;
  bool FSceneLinked = false;
  TGLSceneShaderMode FShaderMode = scsm_None;
  int FUpdateCount = 0;
  int FSceneUpdateCount = 0;  // brackets opened on the scene and not yet closed
};
