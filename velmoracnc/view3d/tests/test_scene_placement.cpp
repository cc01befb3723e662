// The machine and the tool follow the axes: the placement by kinematics model checked against motionkernel's forward
// transform for every model (the drawn tool tip, seen from the frame in which the tool path is drawn, is the tool-tip
// position of the kinematics), and the placement's own rules on small machines.
#include "SceneFrameTestHost.h"
#include "KernelKinematics.h"
#include "vxVMManager.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>
#include <glm/matrix.hpp>

#include <random>
#include <string>

namespace {

// Millimetres are compared after single-precision placement, and travels of up to 300 plus offsets
// of up to 150 leave rounding errors well above those of double, so the limit can't be tightened
// to double's precision.
constexpr double TipTolerance = 0.001;  // mm

// Both the kinematics comparison and the B origin test loop over this list, so a model missing
// here is skipped by both without a failure. A model added here also needs its place in
// UsedRotaries.
const TKinematicsModel AllModels[] = {
    km_Trivial,      km_IndependentRotAxes, km_TableA,       km_TableB,       km_HeadA,       km_HeadB,
    km_TableTableAB, km_TableTableBA,       km_TableTableAC, km_TableTableBC, km_HeadHeadAB,  km_HeadHeadBA,
    km_HeadHeadCA,   km_HeadHeadCB,         km_HeadTableAB,  km_HeadTableAC,  km_HeadTableBA, km_HeadTableBC};

// The rotary joints a model uses (A, B, C).
std::array<bool, 3> UsedRotaries(TKinematicsModel Model) {
  switch (Model) {
    case km_Trivial: return {false, false, false};
    case km_IndependentRotAxes: return {true, true, true};
    case km_TableA:
    case km_HeadA: return {true, false, false};
    case km_TableB:
    case km_HeadB: return {false, true, false};
    case km_TableTableAB:
    case km_TableTableBA:
    case km_HeadHeadAB:
    case km_HeadHeadBA:
    case km_HeadTableAB:
    case km_HeadTableBA: return {true, true, false};
    case km_TableTableAC:
    case km_HeadHeadCA:
    case km_HeadTableAC: return {true, false, true};
    // km_TableTableBC, km_HeadHeadCB and km_HeadTableBC end here, and so would a model added
    // without a case of its own: it would be tested with B and C switched on and A off.
    default: return {false, true, true};  // BC, CB
  }
}

// The tool tip as drawn, in the coordinates of the tool-path set (where the program's path is drawn).
glm::dvec3 DrawnTip(const TGLSceneFrame& F) {
  const TGLPoints* tip = F.CurrentToolTip();
  // A missing tip becomes NaN. A comparison with NaN is false, so the caller's ASSERT_LT fails
  // instead of passing on a made-up position.
  if (!tip) return glm::dvec3(std::nan(""));
  // The scene is single precision; the way back into the set's frame is taken in double, so as to add no error.
  const glm::dmat4 set(F.Objects().ToolPathSet->AbsoluteMatrix());
  // Undoing the set's matrix takes out whatever the table side has moved or turned, so a model
  // that moves the table and one that moves the head are compared in the same coordinates. The w
  // of 1 makes the translation count.
  return glm::dvec3(glm::inverse(set) * glm::dvec4(glm::dvec3(tip->AbsolutePosition()), 1));
}

// The fields are set after Init, so that it can't overwrite them.
TGLSceneToolInfo FlatEndMill() {
  TGLSceneToolInfo t;
  t.Init();
  t.Visible = true;
  t.Info.ToolType = ngctty_FlatEndMill;
  t.Info.Diameter = 6;
  t.Info.OffsetZ = 40;
  return t;
}

// A frame whose owner answers the positions and tool of the test.
struct TFedFrame {
  // Host stands before Frame because Frame's initializer takes its address. Members are destroyed
  // in reverse order, so the frame also goes before the host it points to.
  TSceneTestHost Host;
  TGLSceneFrame Frame{&Host, SceneTestOptions()};
  TGLSceneAxesPositions Positions;
  TGLSceneToolInfo Tool = FlatEndMill();

  TFedFrame() {
    SceneTestApp();
    Positions.Init();
    Positions.ToolVisible = true;
    // The frame pulls its input: a test writes Positions or Tool, then asks for an update, and
    // this callback copies both over whole. It captures this, so a copied or moved TFedFrame would
    // still answer from the old object; the tests keep theirs in place.
    Frame.OnUpdatePositionsAndToolInfo = [this](QObject*, TGLSceneAxesPositions& P, TGLSceneToolInfo& T) {
      P = Positions;
      T = Tool;
    };
  }
  TVMManager& VM() { return Frame.VMManager(); }
  const TGLSceneFrameObjects& O() const { return Frame.Objects(); }
  // Each call writes the sets of the four roots, so an argument left out clears what an earlier
  // call had put there.
  void SetFollowSets(TAxisSlaveOf M, TAxisSlaveOf X = {}, TAxisSlaveOf Y = {}, TAxisSlaveOf Z = {}) {
    TMachinePartsList& parts = VM().MachinePartsList();
    parts.MasterRoot()->SlaveOf = M;
    parts.AxisXRoot()->SlaveOf = X;
    parts.AxisYRoot()->SlaveOf = Y;
    parts.AxisZRoot()->SlaveOf = Z;
  }
  // Passes true so that a check gets its update even when the joints are the same as before, as
  // after a guide switch. Where skipping unchanged joints is itself the point, the tests call
  // UpdatePositions(false).
  void Apply() { Frame.UpdatePositions(true); }
};

// Random kinematics and joints go both to the frame and to the kernel, and the two tips must
// agree. With 18 models and 40 samples for each, that makes 720 comparisons.
TEST(ScenePlacementOracle, TheDrawnTipIsTheForwardKinematicsOfEveryModel) {
  // The fixed seed repeats the samples from run to run. The generator's sequence is set by the
  // standard but that of the distributions is not, so another standard library may draw other
  // values.
  std::mt19937 random(20261217);
  const auto uniform = [&](double Low, double High) {
    return std::uniform_real_distribution<double>(Low, High)(random);
  };
  const auto coin = [&]() { return std::bernoulli_distribution(0.5)(random); };
  // H and J are single precision in the view: the kernel gets the same values.
  const auto vector = [&](double Range) {
    // Inside braces the three draws are evaluated from left to right, which keeps the sequence of
    // random values fixed.
    return TVector4f{float(uniform(-Range, Range)), float(uniform(-Range, Range)), float(uniform(-Range, Range)), 0};
  };
  for (TKinematicsModel model : AllModels) {
    const bool independent = model == km_IndependentRotAxes;
    // The independent-axes model keeps the history of its angle setters: one update from a fresh frame per sample.
    const int frames = independent ? 40 : 1, updates = independent ? 1 : 40;
    // The other models reuse one frame for 40 updates, so their placement must also come out right
    // from whatever angles and positions the previous update left behind.
    for (int f = 0; f < frames; ++f) {
      TFedFrame fed;
      TGLSceneKinematicsInfo k;
      k.Init();
      k.Model = model;
      k.AAxisConvention = coin(), k.BAxisConvention = coin(), k.CAxisConvention = coin();
      k.H = vector(150);
      k.J = vector(150);
      const std::array<bool, 3> used = UsedRotaries(model);
      // Pointers into k, so that the loops below can set the three axis types by index.
      TGLSceneAxisType* const types[3] = {&k.AAxisType, &k.BAxisType, &k.CAxisType};
      // The kernel takes no rotary axis for the trivial model: those a model does not use are switched off.
      for (int i = 0; i < 3; ++i) *types[i] = used[i] ? gsat_RotaryTable : gsat_Disabled;
      if (independent) {
        // Tables about their own lines; B turns about C's origin (the view has one pivot for both) and about another
        // machine axis than C. Some axes are no table and turn nothing.
        const TGLSceneAxisType kinds[] = {gsat_RotaryTable, gsat_RotaryTable, gsat_RotaryHead, gsat_RotaryFree};
        // The table stands twice among the four kinds, so about half of the axes turn something
        // and the rest check that a head or free axis is left alone.
        for (TGLSceneAxisType* t : types) *t = kinds[std::uniform_int_distribution<int>(0, 3)(random)];
        k.AAxisParallelTo = std::uniform_int_distribution<int>(0, 2)(random);
        k.CAxisParallelTo = std::uniform_int_distribution<int>(0, 2)(random);
        // Adding 1 or 2 modulo 3 can't give C's own axis back: with C on 2, B gets 0 or 1.
        k.BAxisParallelTo = (k.CAxisParallelTo + std::uniform_int_distribution<int>(1, 2)(random)) % 3;
        k.AAxisOriginX = float(uniform(-100, 100)), k.AAxisOriginY = float(uniform(-100, 100));
        k.AAxisOriginZ = float(uniform(-100, 100));
        k.CAxisOriginX = float(uniform(-100, 100)), k.CAxisOriginY = float(uniform(-100, 100));
        k.CAxisOriginZ = float(uniform(-100, 100));
        k.BAxisOriginX = k.CAxisOriginX, k.BAxisOriginY = k.CAxisOriginY, k.BAxisOriginZ = k.CAxisOriginZ;
      } else {
        k.AAxisParallelTo = 0, k.BAxisParallelTo = 1, k.CAxisParallelTo = 2;
      }
      fed.Frame.SetKinematicsInfo(k);
      // Built once per frame, because k stays fixed over the updates; the joints are handed to
      // Forward each time.
      const TKernelKinematics kernel(k);
      for (int u = 0; u < updates; ++u) {
        // Any follow sets: which linear axes move the table side and which the head side.
        fed.SetFollowSets(TAxisSlaveOf::FromByte(uint8_t(random() & 7)), TAxisSlaveOf::FromByte(uint8_t(random() & 7)),
                          TAxisSlaveOf::FromByte(uint8_t(random() & 7)), TAxisSlaveOf::FromByte(uint8_t(random() & 7)));
        TGLSceneAxesPositions& p = fed.Positions;
        p.X = uniform(-300, 300), p.Y = uniform(-300, 300), p.Z = uniform(-300, 300);
        p.A = uniform(-360, 360), p.B = uniform(-360, 360), p.C = uniform(-360, 360);
        p.TX = uniform(-30, 30), p.TY = uniform(-30, 30), p.TZ = uniform(-20, 120);
        // False is enough here, since the joints have just been drawn anew.
        fed.Frame.UpdatePositions(false);
        // Forward gets the joints but not the follow sets. The tip seen from the path's frame
        // therefore has to be the same whichever side carries a linear axis; a travel applied
        // twice or to neither side shows up as an error.
        const glm::dvec3 expected = kernel.Forward(p), drawn = DrawnTip(fed.Frame);
        // The assertion ends the whole test at the first miss. Model, frame and update in the
        // message, with the fixed seed, are enough to find the sample again.
        ASSERT_LT(glm::length(drawn - expected), TipTolerance)
            << "model " << int(model) << " update " << u << " frame " << f << ": drawn (" << drawn.x << ", " << drawn.y
            << ", " << drawn.z << "), kinematics (" << expected.x << ", " << expected.y << ", " << expected.z << ")";
      }
    }
  }
}

// ---- The placement's own rules ----

glm::vec3 At(const TGLBaseSceneObject* O) { return O->AbsolutePosition(); }

// Takes the length of the difference, not each component by itself, with a limit ten times tighter
// than TipTolerance. It doesn't stop the test, so one case can report several misplaced objects.
void ExpectNear(const glm::vec3& Actual, const glm::vec3& Expected, const char* What) {
  EXPECT_LT(glm::length(Actual - Expected), 1e-4f)
      << What << ": (" << Actual.x << ", " << Actual.y << ", " << Actual.z << ") expected (" << Expected.x << ", "
      << Expected.y << ", " << Expected.z << ")";
}

TEST(ScenePlacement, ThePartsCasesPlaceTheirObjects) {
  struct TCase {
    const char* Name;
    // Runs before the frame is given the kinematics, so it may still change K as well as the
    // joints and follow sets. Check runs after one applied update, and has to call Apply itself if
    // it changes anything further.
    std::function<void(TFedFrame&, TGLSceneKinematicsInfo&)> Setup;
    std::function<void(TFedFrame&)> Check;
  };
  const auto tableA = [](bool Convention) {
    // The returned lambda outlives the call that made it, so Convention is captured by value; a
    // reference would dangle.
    return [Convention](TFedFrame& F, TGLSceneKinematicsInfo& K) {
      K.Model = km_TableA;
      K.AAxisConvention = Convention;
      F.Positions.A = 30;
    };
  };
  const auto pitches = [](float Expected) {
    return [Expected](TFedFrame& F) {
      // A braced list in a range-for needs one element type, hence the casts to the common base.
      for (const TGLBaseSceneObject* o : {static_cast<const TGLBaseSceneObject*>(F.O().ToolPathM),
                                          static_cast<const TGLBaseSceneObject*>(F.VM().MachineM()),
                                          static_cast<const TGLBaseSceneObject*>(F.O().RotaryGuideM)})
        EXPECT_FLOAT_EQ(o->PitchAngle(), Expected) << o->Name().toStdString();
      // The frame keeps the value as received: the same joints again are no change.
      const int applied = F.Frame.OnUpdatePositionsAndToolInfoDone();
      // With the convention clear, a joint of 30 is drawn as a pitch of -30. Comparing the next
      // joint value with the drawn angle would find a difference each time and raise the counter
      // for nothing.
      F.Frame.UpdatePositions(false);
      EXPECT_EQ(F.Frame.OnUpdatePositionsAndToolInfoDone(), applied);
    };
  };
  const auto tableB = [](bool Convention) {
    return [Convention](TFedFrame& F, TGLSceneKinematicsInfo& K) {
      K.Model = km_TableB;
      K.BAxisConvention = Convention;
      F.Positions.B = 30;
    };
  };
  // B's sign is the reverse of A's: with the convention clear, 30 gives a turn of +30 where table
  // A gives a pitch of -30.
  const auto turns = [](float Expected) {
    return [Expected](TFedFrame& F) {
      EXPECT_FLOAT_EQ(F.O().ToolPathM->TurnAngle(), Expected);
      EXPECT_FLOAT_EQ(F.VM().MachineM()->TurnAngle(), Expected);
      EXPECT_FLOAT_EQ(F.O().RotaryGuideM->TurnAngle(), Expected);
    };
  };
  const TCase cases[] = {
      {"table A, convention clear", tableA(false), pitches(-30)},
      {"table A, convention set", tableA(true), pitches(30)},
      {"table B, convention clear", tableB(false), turns(30)},
      {"table B, convention set", tableB(true), turns(-30)},
      {"table A following Y",
       [](TFedFrame& F, TGLSceneKinematicsInfo& K) {
         K.Model = km_TableA;
         F.SetFollowSets({axsl_Y}, {axsl_X, axsl_Y});
         F.Positions.X = 10, F.Positions.Y = 20, F.Positions.Z = 30;
       },
       [](TFedFrame& F) {
         for (const TGLBaseSceneObject* o : {static_cast<const TGLBaseSceneObject*>(F.O().ToolPathRoot),
                                             static_cast<const TGLBaseSceneObject*>(F.O().GridRoot),
                                             static_cast<const TGLBaseSceneObject*>(F.VM().GroupObject(mgrp_Master))})
           ExpectNear(At(o), {0, -20, 0}, o->Name().toLatin1().constData());
         // X and Z are not in the master set, so the tool carries them with their own sign, while
         // the table carries Y negated. Tool less table is (10, 0, 30) - (0, -20, 0) = (10, 20,
         // 30), the joints as given.
         ExpectNear(At(F.O().ToolRoot), {10, 0, 30}, "ToolRoot");
         ExpectNear(At(F.VM().GroupObject(mgrp_AxisX)), {10, -20, 0}, "MachineX");
       }},
      {"head A following X and Z",
       [](TFedFrame& F, TGLSceneKinematicsInfo& K) {
         K.Model = km_HeadA;
         K.H = {0, 0, 100, 0};
         // For a head model the master set names what the head carries: X and Z here, which leaves
         // Y to the table as -20. For table A above, the same set names what the table carries.
         F.SetFollowSets({axsl_X, axsl_Z});
         F.Positions.X = 10, F.Positions.Y = 20, F.Positions.Z = 30;
       },
       [](TFedFrame& F) {
         ExpectNear(At(F.O().ToolPathRoot), {0, -20, 0}, "ToolPathRoot");
         ExpectNear(At(F.VM().GroupObject(mgrp_Master)), {0, -20, 0}, "MachineMRoot");
         // The height is the Z travel of 30 plus the 100 from H.
         ExpectNear(At(F.VM().MachineM()), {10, 0, 130}, "MachineM");
         ExpectNear(At(F.O().ToolM), {10, 0, 130}, "ToolM");
         ExpectNear(At(F.O().ToolS), {10, 0, 130}, "ToolS");
       }},
      {"table on table AB: pivots",
       [](TFedFrame& F, TGLSceneKinematicsInfo& K) {
         K.Model = km_TableTableAB;
         K.H = {0, 0, 50, 0};
         K.J = {100, 0, 0, 0};
         F.SetFollowSets({axsl_X, axsl_Y, axsl_Z});
       },
       [](TFedFrame& F) {
         // The three offsets are H + J, -H and -J: (100, 0, 50) + (0, 0, -50) + (-100, 0, 0) = 0.
         // With the angles at 0 the set therefore lies on its root, and the offsets show only as
         // pivots once something turns.
         EXPECT_EQ(F.O().ToolPathM->Position(), glm::vec3(100, 0, 50));
         EXPECT_EQ(F.O().ToolPathS->Position(), glm::vec3(0, 0, -50));
         EXPECT_EQ(F.O().ToolPathSet->Position(), glm::vec3(-100, 0, 0));
         ExpectNear(At(F.O().ToolPathSet), At(F.O().ToolPathRoot), "ToolPathSet");
         // A turns the set about (100, 0, 50); B (with A 0) about (100, 0, 0).
         const TGLDummyCube& set = *F.O().ToolPathSet;
         // The points are taken into the set's coordinates while the angles are still 0. Carried
         // back after a turn, a point on the axis must come out where it was.
         const glm::vec3 aPivot = set.AbsoluteToLocal({100, 0, 50}), bPivot = set.AbsoluteToLocal({100, 0, 0});
         // This point lies 30 off the A axis, so a turn of 40 degrees moves it by 2 * 30 *
         // sin(20), about 20.5. Without it, a set that did not turn at all would pass the pivot
         // check.
         const glm::vec3 off = set.AbsoluteToLocal({100, 30, 50});
         F.Positions.A = 40;
         F.Apply();
         ExpectNear(set.LocalToAbsolute(aPivot), {100, 0, 50}, "A pivot");
         EXPECT_GT(glm::length(set.LocalToAbsolute(off) - glm::vec3(100, 30, 50)), 1);
         // A goes back to 0 first, because B is carried by A and its pivot lies 50 off the A axis:
         // with A turned, that pivot would itself have moved.
         F.Positions.A = 0, F.Positions.B = 40;
         F.Apply();
         ExpectNear(set.LocalToAbsolute(bPivot), {100, 0, 0}, "B pivot");
       }},
      {"head and table AB: roots at the origin",
       [](TFedFrame& F, TGLSceneKinematicsInfo& K) {
         K.Model = km_HeadTableAB;
         K.H = {0, 0, 80, 0};
         F.SetFollowSets({axsl_X});
         // The travels are not zero, so roots found at the origin show that this model puts the
         // linear axes on the objects below them.
         F.Positions.X = 10, F.Positions.Y = 20, F.Positions.Z = 30, F.Positions.A = 45;
       },
       [](TFedFrame& F) {
         for (const TGLBaseSceneObject* o : {static_cast<const TGLBaseSceneObject*>(F.O().MachineRoot),
                                             static_cast<const TGLBaseSceneObject*>(F.VM().GroupObject(mgrp_Master)),
                                             static_cast<const TGLBaseSceneObject*>(F.O().RotaryGuideRoot),
                                             static_cast<const TGLBaseSceneObject*>(F.O().ToolRoot)})
           ExpectNear(At(o), {0, 0, 0}, o->Name().toLatin1().constData());
         // The head's pitch turns neither the table group nor its guide, which hang under the roots.
         EXPECT_EQ(F.VM().MachineS()->Parent(), F.O().MachineRoot);
         EXPECT_EQ(F.O().RotaryGuideS->Parent(), F.O().RotaryGuideRoot);
         EXPECT_FLOAT_EQ(F.VM().MachineM()->PitchAngle(), -45);
         // Hung below MachineM, this group would be tilted by the head's 45 degrees and its
         // direction would leave +Z.
         ExpectNear(F.VM().MachineS()->AbsoluteDirection(), {0, 0, 1}, "MachineS direction");
         ExpectNear(F.O().RotaryGuideS->AbsoluteDirection(), {0, 0, 1}, "RotaryGuideS direction");
       }},
      {"independent axes: A parallel to X, B and C parallel to Z",
       [](TFedFrame& F, TGLSceneKinematicsInfo& K) {
         K.Model = km_IndependentRotAxes;
         K.AAxisType = K.BAxisType = K.CAxisType = gsat_RotaryTable;
         K.AAxisParallelTo = 0, K.BAxisParallelTo = 2, K.CAxisParallelTo = 2;
         F.Positions.A = 30, F.Positions.B = 10, F.Positions.C = 20;
       },
       [](TFedFrame& F) {
         EXPECT_FLOAT_EQ(F.O().ToolPathM->PitchAngle(), -30);
         // B and C both lie along Z here. The roll ends as C's 20, neither B's 10 nor the sum of
         // 30.
         EXPECT_FLOAT_EQ(F.O().ToolPathS->RollAngle(), 20);
         for (int axis = 0; axis < 3; ++axis) EXPECT_FALSE(F.O().RotaryGuideM->AxisInfo(axis).Visible);
       }},
      {"independent axes: no table turns nothing",
       [](TFedFrame& F, TGLSceneKinematicsInfo& K) {
         K.Model = km_IndependentRotAxes;
         K.AAxisType = gsat_RotaryHead, K.BAxisType = gsat_RotaryFree, K.CAxisType = gsat_Disabled;
         // The angles differ from 0, so it is the axis types that keep the objects from turning.
         F.Positions.A = 30, F.Positions.B = 10, F.Positions.C = 20;
       },
       [](TFedFrame& F) {
         for (const TGLBaseSceneObject* o : {F.O().ToolPathM, F.O().ToolPathS}) {
           EXPECT_EQ(o->PitchAngle(), 0);
           EXPECT_EQ(o->TurnAngle(), 0);
           EXPECT_EQ(o->RollAngle(), 0);
         }
       }},
      {"the guides take their switches",
       [](TFedFrame& F, TGLSceneKinematicsInfo& K) {
         K.Model = km_TableTableAC;
         F.Frame.SetRotaryGuideAVisible(true);
         F.Frame.SetRotaryGuideCVisible(true);
       },
       [](TFedFrame& F) {
         const TGLDummyCube &m = *F.O().RotaryGuideM, &s = *F.O().RotaryGuideS;
         // A is the first table and has its line on the outer guide, at index 0; C is the second
         // and has its line on the inner guide, at index 2.
         EXPECT_TRUE(m.AxisInfo(0).Visible);
         EXPECT_FALSE(m.AxisInfo(1).Visible || m.AxisInfo(2).Visible || s.AxisInfo(0).Visible || s.AxisInfo(1).Visible);
         EXPECT_TRUE(s.AxisInfo(2).Visible);
         F.Frame.SetRotaryGuideCVisible(false);
         F.Apply();
         EXPECT_FALSE(s.AxisInfo(2).Visible);
       }},
      {"the guide of the table moves under the root for 53 and back for 30",
       [](TFedFrame&, TGLSceneKinematicsInfo& K) { K.Model = km_HeadTableBC; },
       [](TFedFrame& F) {
         EXPECT_EQ(F.O().RotaryGuideS->Parent(), F.O().RotaryGuideRoot);
         // A second update with the same model must leave the guide where the first one hung it.
         F.Apply();
         EXPECT_EQ(F.O().RotaryGuideS->Parent(), F.O().RotaryGuideRoot);
         TGLSceneKinematicsInfo k = F.Frame.KinematicsInfo();
         k.Model = km_TableTableAB;
         F.Host.Visible = false;  // no rebuild, so no update, follows the change
         F.Frame.SetKinematicsInfo(k);
         F.Host.Visible = true;
         EXPECT_EQ(F.O().RotaryGuideS->Parent(), F.O().RotaryGuideRoot);  // until the next applied update
         F.Apply();
         // In a two-table model the second table rides on the first, so its guide has to hang
         // below the first one's again to turn with it.
         EXPECT_EQ(F.O().RotaryGuideS->Parent(), F.O().RotaryGuideM);
       }},
      {"model 2 places nothing but the work origin",
       [](TFedFrame& F, TGLSceneKinematicsInfo& K) {
         K.Model = km_TableA;
         F.SetFollowSets({axsl_X});
         F.Positions.X = 10, F.Positions.A = 20;
       },
       [](TFedFrame& F) {
         // Taken while table A is in force, with X at 10 and A at 20. If the later 50 and 60 were
         // placed under model 2, these values would change.
         const glm::vec3 root = At(F.O().ToolPathRoot), tool = At(F.O().ToolRoot);
         const float pitch = F.O().ToolPathM->PitchAngle();
         TGLSceneKinematicsInfo k = F.Frame.KinematicsInfo();
         k.Model = 2;
         F.Frame.SetKinematicsInfo(k);
         F.Positions.X = 50, F.Positions.A = 60, F.Positions.OX = 7;
         F.Apply();
         ExpectNear(At(F.O().ToolPathRoot), root, "ToolPathRoot");
         ExpectNear(At(F.O().ToolRoot), tool, "ToolRoot");
         EXPECT_EQ(F.O().ToolPathM->PitchAngle(), pitch);
         EXPECT_EQ(F.O().RotaryGuideS->Parent(), F.O().RotaryGuideM);
         // The work origin is still placed: the disk stands 7 along X from its parent, measured
         // from wherever that parent is.
         ExpectNear(At(F.O().WCSOriginDisk), At(F.O().WCSOriginDisk->Parent()) + glm::vec3(7, 0, 0), "disk");
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A new frame for each case, so that no angle, parent or follow set is left over from the case
    // before.
    TFedFrame fed;
    TGLSceneKinematicsInfo k;
    k.Init();
    c.Setup(fed, k);
    fed.Frame.SetKinematicsInfo(k);
    fed.Apply();
    c.Check(fed);
  }
}

TEST(ScenePlacement, ChangingOnlyTheBAxisOriginMovesNothing) {
  for (TKinematicsModel model : AllModels) {
    TFedFrame fed;
    TGLSceneKinematicsInfo k;
    k.Init();
    k.Model = model;
    k.AAxisType = k.BAxisType = k.CAxisType = gsat_RotaryTable;
    k.H = {10, 20, 30, 0};
    k.J = {-5, 15, 25, 0};
    // The three angles are not zero because a shifted pivot moves nothing until its axis is
    // turned; at 0 the test would pass whatever the origin did.
    fed.Positions.X = 5, fed.Positions.A = 20, fed.Positions.B = 30, fed.Positions.C = 40;
    fed.Frame.SetKinematicsInfo(k);
    fed.Apply();
    const glm::vec3 tip = fed.Frame.CurrentToolTip()->AbsolutePosition(), set = At(fed.O().ToolPathSet);
    k.BAxisOriginX = 100, k.BAxisOriginY = -50, k.BAxisOriginZ = 70;
    fed.Frame.SetKinematicsInfo(k);
    // The joints are the same as before, so the update is asked for with true; otherwise the
    // positions compared below could simply be the old ones.
    fed.Apply();
    ExpectNear(fed.Frame.CurrentToolTip()->AbsolutePosition(), tip, "tip");
    ExpectNear(At(fed.O().ToolPathSet), set, "ToolPathSet");
  }
}

}  // namespace
