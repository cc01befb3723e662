// The machine follows its axes: after every applied position update the workpiece side, the part groups of the
// virtual machine, the rotary-axis guides and the tool are placed by the machine's kinematics model.
//
// The eighteen models form seven families; within a family the members differ only in which rotary joints they use
// (the master and the slave axis), so the models are a table of members and each family's steps are written once.
// The angle setters of the scene graph are incremental (each turns the object from its stored angle), so the order of
// the setter calls below is part of the behaviour and must not be changed.
#include "vxGLSceneFrame.h"

#include "vxVMManager.h"

#include <glm/vec3.hpp>

namespace {

enum TPlacementFamily : uint8_t {
  plf_Trivial,      // no rotary axis
  plf_Independent,  // independent rotary tables, each on its own axis line
  plf_Table,        // one rotary table
  plf_Head,         // one tilting head
  plf_TableTable,   // table on table
  plf_HeadHead,     // head on head
  plf_HeadTable     // head and table
};

// A rotary joint: A drives the pitch, B the turn and C the roll of what it turns, and its guide is drawn along the
// local X, Y or Z axis.
enum TRotaryJoint : int8_t { rj_None = -1, rj_A, rj_B, rj_C };

struct TPlacementMember {
  TKinematicsModel Model;
  TPlacementFamily Family;
  TRotaryJoint Master;  // the head axis of the head-and-table family
  TRotaryJoint Slave;   // the table axis of the head-and-table family
};

constexpr TPlacementMember PlacementMembers[] = {
    {km_Trivial, plf_Trivial, rj_None, rj_None},   {km_IndependentRotAxes, plf_Independent, rj_None, rj_None},
    {km_TableA, plf_Table, rj_A, rj_None},         {km_TableB, plf_Table, rj_B, rj_None},
    {km_HeadA, plf_Head, rj_A, rj_None},           {km_HeadB, plf_Head, rj_B, rj_None},
    {km_TableTableAB, plf_TableTable, rj_A, rj_B}, {km_TableTableBA, plf_TableTable, rj_B, rj_A},
    {km_TableTableAC, plf_TableTable, rj_A, rj_C}, {km_TableTableBC, plf_TableTable, rj_B, rj_C},
    {km_HeadHeadAB, plf_HeadHead, rj_A, rj_B},     {km_HeadHeadBA, plf_HeadHead, rj_B, rj_A},
    {km_HeadHeadCA, plf_HeadHead, rj_C, rj_A},     {km_HeadHeadCB, plf_HeadHead, rj_C, rj_B},
    {km_HeadTableAB, plf_HeadTable, rj_A, rj_B},   {km_HeadTableAC, plf_HeadTable, rj_A, rj_C},
    {km_HeadTableBA, plf_HeadTable, rj_B, rj_A},   {km_HeadTableBC, plf_HeadTable, rj_B, rj_C},
};

const TPlacementMember* PlacementMember(TKinematicsModel Model) {
  for (const TPlacementMember& m : PlacementMembers)
    if (m.Model == Model) return &m;
  return nullptr;
}

bool IsHeadTable(TKinematicsModel Model) { return Model >= km_HeadTableAB && Model <= km_HeadTableBC; }

// In the table families the master group is the table side, so a linear axis moves the workpiece when the master
// group follows it; in the head families the master group is the head and the workpiece moves along the others.
bool WorkpieceFamily(TPlacementFamily Family) {
  return Family == plf_Trivial || Family == plf_Independent || Family == plf_Table || Family == plf_TableTable;
}

// ---- Operations on scene objects ----

glm::dvec3 Vec(const TVector4f& V) { return {V.X, V.Y, V.Z}; }

// O's origin at its parent's absolute origin plus V, V along the world axes.
void PlaceAt(TGLBaseSceneObject& O, const glm::dvec3& V) {
  const glm::vec3 base = O.Parent() ? O.Parent()->AbsolutePosition() : glm::vec3(0);
  O.SetAbsolutePosition(base + glm::vec3(V));
}

void SetLocal(TGLBaseSceneObject& O, const glm::dvec3& V) { O.SetPosition(glm::vec3(V)); }

// O's origin exactly at Q's, through all parent transformations.
void MoveOnto(TGLBaseSceneObject& O, const TGLBaseSceneObject& Q) { O.SetAbsolutePosition(Q.AbsolutePosition()); }

void SetAngles(TGLBaseSceneObject& O, float Pitch, float Turn, float Roll) {
  O.SetPitchAngle(Pitch);
  O.SetTurnAngle(Turn);
  O.SetRollAngle(Roll);
}

void SetAnglesOf(TGLBaseSceneObject& O, const TGLBaseSceneObject& Q) {
  SetAngles(O, Q.PitchAngle(), Q.TurnAngle(), Q.RollAngle());
}

void Reset(TGLBaseSceneObject& O) {
  O.SetPosition(0, 0, 0);
  SetAngles(O, 0, 0, 0);
}

void CopyPose(TGLBaseSceneObject& O, const TGLBaseSceneObject& Q) {
  O.SetPosition(Q.Position());
  SetAnglesOf(O, Q);
}

// The angle of one joint: pitch, turn and roll in this order, the joint's own angle Value and the other two 0.
void SetJointAngle(TGLBaseSceneObject& O, TRotaryJoint Joint, float Value) {
  SetAngles(O, Joint == rj_A ? Value : 0, Joint == rj_B ? Value : 0, Joint == rj_C ? Value : 0);
}

// One update's view of the frame: the working copy of the positions and the values every step shares.
struct TPlacement {
  const TPlacementMember& Member;
  const TGLSceneKinematicsInfo& Kinematics;
  const TGLSceneFrameObjects& O;
  const TVMManager& VM;
  double Q[3];       // the joints X, Y, Z
  double Rotary[3];  // A, B, C after the sign step
  bool W[3];         // the linear axis moves the workpiece
  double Signed[3];  // sX, sY, sZ
  TAxisSlaveOf MasterFollows;

  TPlacement(const TPlacementMember& AMember, const TGLSceneKinematicsInfo& K, const TGLSceneFrameObjects& Objects,
             const TVMManager& AVM, TGLSceneAxesPositions& P)
      : Member(AMember), Kinematics(K), O(Objects), VM(AVM), Q{P.X, P.Y, P.Z}, MasterFollows(AVM.AxisMSlaveOf()) {
    SignStep(P);
    Rotary[rj_A] = P.A;
    Rotary[rj_B] = P.B;
    Rotary[rj_C] = P.C;
    for (int k = 0; k < 3; ++k) {
      const bool follows = MasterFollows.Contains(TAxisSlave(k));
      W[k] = WorkpieceFamily(Member.Family) ? follows : !follows;
      Signed[k] = W[k] ? -Q[k] : Q[k];
    }
  }

  // Negates, in the working copy, the rotary values the model uses (A, B, C in this order). A programmed positive A
  // turns the other way round from B and C in the scene: A is negated when its convention flag is clear, B and C when
  // theirs is set. The independent-axes model negates each axis whose flag is set and gives a pitch the negated value
  // in its own rules instead.
  void SignStep(TGLSceneAxesPositions& P) const {
    if (Member.Family == plf_Trivial) return;
    const bool independent = Member.Family == plf_Independent;
    const auto uses = [&](TRotaryJoint J) { return independent || Member.Master == J || Member.Slave == J; };
    if (uses(rj_A) && (independent ? Kinematics.AAxisConvention : !Kinematics.AAxisConvention)) P.A = -P.A;
    if (uses(rj_B) && Kinematics.BAxisConvention) P.B = -P.B;
    if (uses(rj_C) && Kinematics.CAxisConvention) P.C = -P.C;
  }

  float Angle(TRotaryJoint J) const { return J == rj_None ? 0.0f : float(Rotary[J]); }
  // (W(X) ? -X : 0, ...): where the workpiece side stands.
  glm::dvec3 WorkpieceShift() const { return {W[0] ? -Q[0] : 0, W[1] ? -Q[1] : 0, W[2] ? -Q[2] : 0}; }
  // (W(X) ? 0 : X, ...): where a tool that only follows the other axes stands.
  glm::dvec3 ToolShift() const { return {W[0] ? 0 : Q[0], W[1] ? 0 : Q[1], W[2] ? 0 : Q[2]}; }
  // The signed travels of the axes in Follows (the others 0); Inverse takes those not in it.
  glm::dvec3 Travels(TAxisSlaveOf Follows, bool Inverse = false) const {
    glm::dvec3 v(0);
    for (int k = 0; k < 3; ++k)
      if (Follows.Contains(TAxisSlave(k)) != Inverse) v[k] = Signed[k];
    return v;
  }

  // Places the workpiece side, the machine groups, the rotary guides and the tool side (the rotary signs were set at
  // construction); answers the vector V of the tool geometry.
  glm::dvec3 Run(const TGLSceneFrame& Frame, const TGLSceneAxesPositions& P);
  void PlaceWorkpieceSide();
  void PlaceIndependentWorkpieceSide();
  void PlaceMachineGroups();
  void PlaceRotaryGuides(const TGLSceneFrame& Frame);
  glm::dvec3 PlaceToolSide(const TGLSceneAxesPositions& P);
};

glm::dvec3 TPlacement::Run(const TGLSceneFrame& Frame, const TGLSceneAxesPositions& P) {
  const bool headTable = Member.Family == plf_HeadTable;
  PlaceAt(*O.ToolPathRoot, WorkpieceShift());
  if (Member.Family == plf_Independent)
    PlaceIndependentWorkpieceSide();
  else
    PlaceWorkpieceSide();
  MoveOnto(*O.GridRoot, *O.ToolPathRoot);
  if (headTable) PlaceAt(*O.MachineRoot, glm::dvec3(0));
  const std::pair<TMachineGroup, TAxisSlaveOf> axisGroups[] = {
      {mgrp_AxisX, VM.AxisXSlaveOf()}, {mgrp_AxisY, VM.AxisYSlaveOf()}, {mgrp_AxisZ, VM.AxisZSlaveOf()}};
  for (const auto& [group, follows] : axisGroups)
    if (TGLDummyCube* g = VM.GroupObject(group)) PlaceAt(*g, Travels(follows));
  if (TGLDummyCube* masterRoot = VM.GroupObject(mgrp_Master))
    PlaceAt(*masterRoot, headTable ? glm::dvec3(0) : WorkpieceShift());
  PlaceMachineGroups();
  PlaceRotaryGuides(Frame);
  return PlaceToolSide(P);
}

void TPlacement::PlaceWorkpieceSide() {
  const glm::dvec3 h = Vec(Kinematics.H), j = Vec(Kinematics.J);
  TGLDummyCube &m = *O.ToolPathM, &s = *O.ToolPathS, &set = *O.ToolPathSet;
  switch (Member.Family) {
    case plf_Table:
      SetLocal(m, h);
      SetJointAngle(m, Member.Master, Angle(Member.Master));
      Reset(s);
      SetLocal(set, -h);
      SetAngles(set, 0, 0, 0);
      break;
    case plf_TableTable:
      SetLocal(m, h + j);
      SetJointAngle(m, Member.Master, Angle(Member.Master));
      SetLocal(s, -h);
      SetJointAngle(s, Member.Slave, Angle(Member.Slave));
      SetLocal(set, -j);
      SetAngles(set, 0, 0, 0);
      break;
    case plf_HeadTable:
      Reset(m);
      SetLocal(s, j);
      SetJointAngle(s, Member.Slave, Angle(Member.Slave));
      SetLocal(set, -j);
      SetAngles(set, 0, 0, 0);
      break;
    default:  // no rotary axis, or the axes turn the head: the workpiece side is not turned
      Reset(m);
      Reset(s);
      Reset(set);
      break;
  }
}

// Up to three rotary tables, each about its own axis line: A turns ToolPathM about A's origin, B and C turn ToolPathS
// about C's origin (the view has one pivot for both; B's origin is not used).
void TPlacement::PlaceIndependentWorkpieceSide() {
  const TGLSceneKinematicsInfo& k = Kinematics;
  const glm::dvec3 ao(k.AAxisOriginX, k.AAxisOriginY, k.AAxisOriginZ),
      co(k.CAxisOriginX, k.CAxisOriginY, k.CAxisOriginZ);
  TGLDummyCube &m = *O.ToolPathM, &s = *O.ToolPathS, &set = *O.ToolPathSet;
  SetLocal(m, ao);
  SetLocal(s, co - ao);
  SetLocal(set, -co);
  SetAngles(set, 0, 0, 0);
  enum { Pitch, Turn, Roll };
  bool setM[3] = {false, false, false}, setS[3] = {false, false, false};
  // A table parallel to X takes the negated value as its pitch; parallel to Y or Z the value as its turn or roll.
  const auto drive = [](TGLDummyCube& Object, bool* Flags, TGLSceneAxisType Type, int32_t ParallelTo, double Value) {
    if (Type != gsat_RotaryTable) return;
    switch (ParallelTo) {
      case 0: Object.SetPitchAngle(float(-Value)); break;
      case 1: Object.SetTurnAngle(float(Value)); break;
      case 2: Object.SetRollAngle(float(Value)); break;
      default: return;
    }
    Flags[ParallelTo] = true;
  };
  drive(m, setM, k.AAxisType, k.AAxisParallelTo, Rotary[rj_A]);
  drive(s, setS, k.BAxisType, k.BAxisParallelTo, Rotary[rj_B]);
  drive(s, setS, k.CAxisType, k.CAxisParallelTo, Rotary[rj_C]);
  if (!setM[Pitch]) m.SetPitchAngle(0);
  if (!setM[Roll]) m.SetRollAngle(0);
  if (!setM[Turn]) m.SetTurnAngle(0);
  if (!setS[Pitch]) s.SetPitchAngle(0);
  if (!setS[Roll]) s.SetRollAngle(0);
  if (!setS[Turn]) s.SetTurnAngle(0);
}

void TPlacement::PlaceMachineGroups() {
  TGLDummyCube* m = VM.MachineM();
  TGLDummyCube* s = VM.MachineS();
  if (!m || !s) return;
  const glm::dvec3 h = Vec(Kinematics.H), j = Vec(Kinematics.J), q(Q[0], Q[1], Q[2]);
  switch (Member.Family) {
    case plf_Head:
      PlaceAt(*m, q + h);
      SetJointAngle(*m, Member.Master, Angle(Member.Master));
      Reset(*s);
      break;
    case plf_HeadHead:
      PlaceAt(*m, q + j + h);
      SetJointAngle(*m, Member.Master, Angle(Member.Master));
      SetLocal(*s, -h);
      SetJointAngle(*s, Member.Slave, Angle(Member.Slave));
      break;
    case plf_HeadTable:
      SetLocal(*m, Travels(MasterFollows) + h);
      SetJointAngle(*m, Member.Master, Angle(Member.Master));
      SetLocal(*s, Travels(MasterFollows, true) + j);
      SetJointAngle(*s, Member.Slave, Angle(Member.Slave));
      break;
    default:  // the table families: the groups turn with the workpiece side
      CopyPose(*m, *O.ToolPathM);
      CopyPose(*s, *O.ToolPathS);
      break;
  }
}

void TPlacement::PlaceRotaryGuides(const TGLSceneFrame& Frame) {
  if (Member.Family == plf_HeadTable)
    PlaceAt(*O.RotaryGuideRoot, glm::dvec3(0));
  else if (TGLDummyCube* masterRoot = VM.GroupObject(mgrp_Master))
    MoveOnto(*O.RotaryGuideRoot, *masterRoot);
  if (TGLDummyCube* m = VM.MachineM()) CopyPose(*O.RotaryGuideM, *m);
  if (TGLDummyCube* s = VM.MachineS()) CopyPose(*O.RotaryGuideS, *s);
  const bool switches[3] = {Frame.RotaryGuideAVisible(), Frame.RotaryGuideBVisible(), Frame.RotaryGuideCVisible()};
  // The guide of a joint runs along the local axis it turns about: A along X, B along Y, C along Z.
  for (const auto& [guide, joint] : {std::pair{O.RotaryGuideM, Member.Master}, std::pair{O.RotaryGuideS, Member.Slave}})
    for (int axis = 0; axis < 3; ++axis) guide->SetAxisVisible(axis, joint == axis && switches[axis]);
}

// The tool side; answers the vector V by which the tool shapes are moved from their carrier.
glm::dvec3 TPlacement::PlaceToolSide(const TGLSceneAxesPositions& P) {
  const glm::dvec3 t(P.TX, P.TY, P.TZ);
  TGLDummyCube &root = *O.ToolRoot, &m = *O.ToolM, &s = *O.ToolS;
  TGLDummyCube* machineM = VM.MachineM();
  TGLDummyCube* machineS = VM.MachineS();
  TGLDummyCube* masterRoot = VM.GroupObject(mgrp_Master);
  switch (Member.Family) {
    case plf_Head:
    case plf_HeadHead:
      if (!machineM || !machineS || !masterRoot) return t;
      MoveOnto(root, *masterRoot);
      MoveOnto(m, *machineM);
      SetAnglesOf(m, *machineM);
      MoveOnto(s, *machineS);
      SetAnglesOf(s, *machineS);
      return (Member.Family == plf_Head ? Vec(Kinematics.H) : Vec(Kinematics.J)) + t;
    case plf_HeadTable:
      PlaceAt(root, glm::dvec3(0));
      if (machineM) {
        MoveOnto(m, *machineM);
        SetAnglesOf(m, *machineM);
      }
      SetLocal(s, -Vec(Kinematics.H));
      SetAngles(s, 0, 0, 0);
      return t;
    default:  // the table families: the tool follows the axes that do not move the workpiece
      PlaceAt(root, ToolShift());
      Reset(m);
      Reset(s);
      return t;
  }
}

}  // namespace

void TGLSceneFrame::AttachRotaryGuideS() {
  TGLDummyCube* target = IsHeadTable(FKinematicsInfo.Model) ? FObjects.RotaryGuideRoot : FObjects.RotaryGuideM;
  if (FObjects.RotaryGuideS->Parent() != target) FObjects.RotaryGuideS->MoveTo(target);
}

void TGLSceneFrame::PlaceByKinematicsModel(TGLSceneAxesPositions& Working) {
  const TPlacementMember* member = PlacementMember(FKinematicsInfo.Model);
  if (!member) return;  // a model the view does not know: everything keeps its last placement
  TPlacement placement(*member, FKinematicsInfo, FObjects, *FVMManager, Working);
  const glm::dvec3 v = placement.Run(*this, Working);
  UpdateToolGeometry(Working, v, 0);
  SelectToolShape(Working);
}
