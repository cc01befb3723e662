// The 3D scene frame headless: its object tree, the batched update, property writes and the rebuild of the
// decorations (origin markers, background, work extents, tool colours, grid, joint limits) with the resize delay.
#include "SceneFrameTestHost.h"
#include "vxGLOriginArrows.h"
#include "vxGLSceneHelpers.h"
#include "vxTimeUtils.h"
#include "vxVMManager.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Lists the direct children only, in index order, so a comparison with Names() checks order and
// completeness as well as presence.
QStringList ChildNames(const TGLBaseSceneObject* Object) {
  QStringList names;
  for (int i = 0; i < Object->Count(); ++i) names << Object->Child(i)->Name();
  return names;
}

// Builds the expected list for ChildNames(); QLatin1String reads the literals as Latin-1, so keep
// them to plain ASCII.
QStringList Names(std::initializer_list<const char*> List) {
  QStringList names;
  for (const char* n : List) names << QLatin1String(n);
  return names;
}

// Joins the shared frame set-up to gtest. A new fixture object is made for each test, so property
// writes in one test don't reach the next.
class SceneFrame : public ::testing::Test, public TSceneFrameFixture {};

// Unequal to itself and false in every ordered comparison, so it gets past an "unchanged" check
// and through a naive range test.
constexpr double FrameNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

// Whole child lists are compared, so an object that is added, dropped or moved among its siblings
// fails here even when nothing else notices it.
TEST_F(SceneFrame, TheTreeHoldsTheObjectsInTheirOrderAndParents) {
  EXPECT_EQ(ChildNames(F().Scene().Objects()),
            Names({"SceneBackground", "World", "Lights", "Camera", "UserMessageHud", "WorkExtentsHudTextDepth",
                   "WorkExtentsHudTextHeight", "WorkExtentsHudTextWidth", "OriginArrows"}));
  EXPECT_EQ(ChildNames(O().World), Names({"CameraTarget", "BoundingCube", "MachineRoot", "GridRoot", "ToolPathRoot",
                                          "RotaryGuideRoot", "JointsRoot", "ScanRoot", "ToolRoot", "GLDirectOpenGL"}));
  EXPECT_EQ(ChildNames(O().GridRoot), Names({"GridText", "GridExtents", "Grid"}));
  // The tool-path chain is checked upwards from the innermost node: ToolPathSet, ToolPathS,
  // ToolPathM, ToolPathRoot.
  EXPECT_EQ(O().ToolPathSet->Parent(), O().ToolPathS);
  EXPECT_EQ(O().ToolPathS->Parent(), O().ToolPathM);
  EXPECT_EQ(O().ToolPathM->Parent(), O().ToolPathRoot);
  EXPECT_EQ(ChildNames(O().ToolPathSet), Names({"MCSRoot", "WCSRoot", "WorkExtentsRoot", "Model"}));
  EXPECT_EQ(ChildNames(O().MCSRoot), Names({"MCSOriginLines", "MCSOriginArrows"}));
  EXPECT_EQ(ChildNames(O().MCSOriginArrows), Names({"ArrowsStartPoint", "ArrowLineX", "ArrowLineY", "ArrowLineZ"}));
  EXPECT_EQ(ChildNames(O().WCSOriginDisk), Names({"WCSOriginLines"}));
  EXPECT_EQ(ChildNames(O().RotaryGuideM), Names({"RotaryGuideS"}));
  EXPECT_EQ(ChildNames(O().JointsRoot), Names({"JointsLimits", "JointsLimitsEdges"}));
  EXPECT_EQ(ChildNames(O().ScanRoot), Names({"ScanMesh", "ScanPoints", "ScanArea"}));
  EXPECT_EQ(ChildNames(O().ToolS), Names({"ToolGeneric", "ToolFlatEndMill", "ToolBallNoseEndMill", "ToolDrill",
                                          "ToolProbe", "ToolSaw", "ToolLathe", "ToolPlasma", "ToolDragKnife",
                                          "ToolLaser", "ToolWaterjet", "ToolScanAnalog", "TCPAxesReference"}));
  EXPECT_EQ(ChildNames(O().ToolSawDisk), Names({"ToolSawDiskTop", "ToolSawDiskBottom"}));
  EXPECT_EQ(ChildNames(O().Lights), Names({"Light01", "Light02", "Light03", "Light04"}));
  EXPECT_EQ(ChildNames(O().Light[3]), Names({"Light04Sphere"}));
  EXPECT_EQ(O().Camera->TargetObject(), O().CameraTarget);
  // The managers: the machine is built under MachineRoot, the tool-path manager hands over to this frame.
  EXPECT_EQ(F().VMManager().MachineRoot(), O().MachineRoot);
  // Only the first child is fixed here; further machine parts may follow it.
  EXPECT_EQ(ChildNames(O().MachineRoot).first(), QStringLiteral("MachineF"));
  ASSERT_NE(F().ToolPathManager(), nullptr);
  EXPECT_EQ(F().Model()->Parent(), O().ToolPathSet);
  EXPECT_FALSE(F().Model()->Visible());
  // The lights of the form: the fourth one dark.
  EXPECT_TRUE(F().LightEnabled(0));
  // Light indices start at 0, so index 3 is Light04.
  EXPECT_FALSE(F().LightEnabled(3));
  EXPECT_EQ(O().Light[1]->Position(), glm::vec3(0, 4000, 0));
  EXPECT_FLOAT_EQ(O().Camera->FocalLength(), 200);
  EXPECT_FLOAT_EQ(O().Camera->DepthOfView(), 1000000);
  // The near plane bias is tied to the target distance; the camera view test checks that it
  // follows when the distance changes.
  EXPECT_FLOAT_EQ(O().Camera->NearPlaneBias(), O().Camera->DistanceToTarget() / 1000);
}

// All four combinations of the two flags are tried. The options go in through the constructor, so
// each case needs a frame of its own.
TEST_F(SceneFrame, TheOverlayExistsOnlyWithoutHypervisorAndSwitch) {
  struct {
    bool Hypervisor, Switch, Overlay;
  } cases[] = {{false, false, true}, {true, false, false}, {false, true, false}, {true, true, false}};
  for (const auto& c : cases) {
    TGLSceneFrameOptions o;
    o.HypervisorDetected = c.Hypervisor;
    o.DisableHUDSprites = c.Switch;
    // Declared before the frame, which is given its address, and therefore destroyed after it.
    TSceneTestHost host;
    TGLSceneFrame f(&host, o);
    EXPECT_EQ(f.OriginArrows() != nullptr, c.Overlay) << c.Hypervisor << c.Switch;
    if (c.Overlay) {
      EXPECT_EQ(f.OriginArrowsMode(), gloa_BottomLeft);
      f.SetOriginArrowsOffsetX(12);
      EXPECT_EQ(f.OriginArrowsOffsetX(), 12);
      continue;
    }
    // Without the overlay its properties read neutral values and ignore writes.
    f.SetOriginArrowsMode(gloa_TopLeft);
    f.SetOriginArrowsOffsetX(12);
    f.SetOriginArrowsOffsetY(7);
    EXPECT_EQ(f.OriginArrowsMode(), gloa_None);
    EXPECT_EQ(f.OriginArrowsOffsetX(), 0);
    EXPECT_EQ(f.OriginArrowsOffsetY(), 0);
  }
}

// The frame counts open batches and rebuilds on the step from 1 to 0. The counts below are
// relative to start, since setting up the fixture may already have rebuilt.
TEST_F(SceneFrame, OnlyTheOutermostEndUpdateRebuildsAndOnlyWhenShownWithAContext) {
  const int start = F().RebuildCount();
  F().BeginUpdate();
  F().BeginUpdate();
  // Closes the inner batch only: the count goes from 2 to 1, so there is no rebuild yet and the
  // scene stays in its own update.
  F().EndUpdate();
  EXPECT_EQ(F().RebuildCount(), start);
  EXPECT_TRUE(F().Scene().IsUpdating());
  F().EndUpdate();
  EXPECT_EQ(F().RebuildCount(), start + 1);
  EXPECT_FALSE(F().Scene().IsUpdating());

  // An unbalanced close does nothing, not even to the scene's own bracket.
  F().Scene().BeginUpdate();
  // The frame's count is already 0. If this call still passed an EndUpdate on to the scene, it
  // would close the bracket opened directly above and the scene's count would drop to 0.
  F().EndUpdate();
  EXPECT_EQ(F().UpdateCount(), 0);
  EXPECT_EQ(F().Scene().UpdateCount(), 1);
  EXPECT_EQ(F().RebuildCount(), start + 1);
  F().Scene().EndUpdate();

  // A write inside the caller's batch waits for its end; a write alone rebuilds at once.
  F().BeginUpdate();
  // Two changed properties inside one batch cost a single rebuild, which takes the count from
  // start + 1 to start + 2.
  F().SetGridSize(10);
  F().SetToolColor(0x00FF00);
  EXPECT_EQ(F().RebuildCount(), start + 1);
  F().EndUpdate();
  EXPECT_EQ(F().RebuildCount(), start + 2);
  F().SetGridSize(10);  // unchanged
  EXPECT_EQ(F().RebuildCount(), start + 2);

  // Hidden or without a context nothing is rebuilt; the first batch after showing brings everything up to date.
  for (bool* flag : {&Host.Visible, &Host.Context}) {
    *flag = false;
    // Toggled from its present value, so the write is a real change; an equal value would be
    // dropped and prove nothing.
    F().SetMCSOriginVisible(!F().MCSOriginVisible());
    // The comparison adds 1 on the second pass, because the first pass ended with one rebuild.
    // Expected are start + 2 and then start + 3 for Visible, start + 3 and then start + 4 for
    // Context.
    EXPECT_EQ(F().RebuildCount(), start + 2 + (flag == &Host.Context));
    // The property already holds the new value while the marker still shows the old one, so the
    // two must differ until the next rebuild.
    EXPECT_NE(O().MCSOriginArrows->Visible(), F().MCSOriginVisible());
    *flag = true;
    F().BeginUpdate();
    F().EndUpdate();
    EXPECT_EQ(O().MCSOriginArrows->Visible(), F().MCSOriginVisible());
    EXPECT_EQ(F().RebuildCount(), start + 3 + (flag == &Host.Context));
  }
}

// Setters treat out-of-range values differently: grid and model opacity are clamped to 0..100,
// tool opacity drops the write and keeps the old value. Making them uniform would change behaviour
// that is checked here.
TEST_F(SceneFrame, PropertyWritesFollowTheirOwnRules) {
  F().SetGridTransparency(150);
  EXPECT_EQ(F().GridTransparency(), 100);
  F().SetGridTransparency(-5);
  EXPECT_EQ(F().GridTransparency(), 0);
  F().SetToolTransparency(40);
  for (int ignored : {150, -5}) {
    F().SetToolTransparency(ignored);
    EXPECT_EQ(F().ToolTransparency(), 40);
  }
  F().SetModelTransparency(250);
  EXPECT_EQ(F().ModelTransparency(), 100);

  // No extents: the box stays off, also once extents arrive, until it is switched on again.
  F().SetWorkExtentsVisible(true);
  // The request is dropped rather than remembered, which is why the box must be switched on again
  // after the extents exist.
  EXPECT_FALSE(F().WorkExtentsVisible());
  // One written bound is enough to make the extents available.
  F().SetWorkExtentsMaxX(10);
  EXPECT_TRUE(F().WorkExtentsAvailable());
  EXPECT_FALSE(F().WorkExtentsVisible());
  F().SetWorkExtentsVisible(true);
  EXPECT_TRUE(F().WorkExtentsVisible());

  // No model has been loaded in this test, so the switch stays off, as it does for the work
  // extents.
  F().SetModelVisible(true);
  EXPECT_FALSE(F().ModelVisible());
  F().SetNuanceMode(scnm_Fog);
  EXPECT_EQ(F().NuanceMode(), scnm_None);
  // There are four lights, so 4 is one past the last index. Writes with such an index are ignored
  // and reads give false.
  F().SetLightEnabled(4, true);
  EXPECT_FALSE(F().LightEnabled(4));
  EXPECT_FALSE(F().LightSphereVisible(-1));
  F().SetLightSphereVisible(2, true);
  EXPECT_TRUE(O().LightSphere[2]->Visible());

  // The message: shown at (10, 10), the same text again does nothing, an empty one hides it.
  TGLHUDText* hud = F().UserMessageHud();
  F().SetUserMessage(QStringLiteral("Probe"));
  EXPECT_TRUE(hud->Visible());
  EXPECT_EQ(hud->Position(), glm::vec3(10, 10, 0));
  // Moved away by hand so that a repeated write can be told apart: had the same text been shown
  // anew, the position would be back at (10, 10).
  hud->SetPosition(50, 50, 0);
  F().SetUserMessage(QStringLiteral("Probe"));
  EXPECT_EQ(hud->Position(), glm::vec3(50, 50, 0));
  F().SetUserMessage(QString());
  EXPECT_FALSE(hud->Visible());
  // The empty text in between was stored, so the same words count as new again and the message
  // returns to its standard place.
  F().SetUserMessage(QStringLiteral("Probe"));
  EXPECT_TRUE(hud->Visible());
  EXPECT_EQ(hud->Position(), glm::vec3(10, 10, 0));

  // NaN is never equal: every write of it rebuilds.
  const int rebuilds = F().RebuildCount();
  F().SetGridSize(FrameNaN);
  F().SetGridSize(FrameNaN);
  EXPECT_EQ(F().RebuildCount(), rebuilds + 2);

  // clNone latches the model colour; the grid colour takes any value after it.
  F().SetModelColor(clNone);
  F().SetModelColor(0x0000FF);
  EXPECT_EQ(F().ModelColor(), clNone);
  // The grid size is still NaN from above, which builds no grid lines; a usable step brings them
  // back before their colour is read.
  F().SetGridSize(10);
  F().SetGridColor(clNone);
  F().SetGridColor(0x0000FF);
  EXPECT_EQ(F().GridColor(), 0x0000FF);
  // Colours carry red in the lowest byte, so 0x0000FF is pure red. The grid opacity is still 0
  // from the clamped -5, so the expected alpha is 0.
  EXPECT_EQ(O().Grid->LineColor(), TGLColor(1, 0, 0, F().GridTransparency() / 100.0f));

  // The axes marker takes its colours and widths at once.
  F().SetTCPAxesReferenceXColor(0x00FF00);
  // Axis indices run from X = 0, so the Y width is read from AxisInfo(1).
  F().SetTCPAxesReferenceYSize(3);
  EXPECT_EQ(O().TCPAxesReference->AxisInfo(0).Color2, TGLColor(0, 1, 0, 1));
  EXPECT_EQ(O().TCPAxesReference->AxisInfo(1).Width, 3);
}

TEST_F(SceneFrame, AntiAliasingChangesOnlyWithAnAcceleratedContextAndUnlessSwitchedOff) {
  // Set beforehand to show that the switch of anti-aliasing below leaves the shader mode alone.
  F().SetShaderMode(scsm_Phong);
  Host.Accelerated = false;
  F().SetAntiAliasing(aa4x);
  EXPECT_EQ(Host.AntiAliasingApplied, 0);
  Host.Accelerated = true;
  F().SetAntiAliasing(aa4x);
  EXPECT_EQ(F().AntiAliasing(), aa4x);
  EXPECT_EQ(Host.AntiAliasingApplied, 1);
  EXPECT_EQ(F().ShaderMode(), scsm_Phong);

  // Starts from the shared test options, so that only the anti-aliasing switch sets this frame
  // apart.
  TGLSceneFrameOptions off = SceneTestOptions();
  off.DisableAntiAliasing = true;
  TSceneTestHost host;
  TGLSceneFrame f(&host, off);
  f.SetAntiAliasing(aa4x);
  EXPECT_NE(f.AntiAliasing(), aa4x);
}

TEST_F(SceneFrame, OriginMarkersFollowTheirSwitches) {
  // Both are switched off first, so the second half proves that the writes turn the markers on and
  // doesn't merely read a default.
  F().SetMCSOriginVisible(false);
  F().SetWCSOriginVisible(false);
  EXPECT_FALSE(O().MCSOriginArrows->Visible());
  EXPECT_FALSE(O().MCSOriginLines->Visible());
  EXPECT_FALSE(O().WCSOriginDisk->Visible());
  F().SetMCSOriginVisible(true);
  F().SetWCSOriginVisible(true);
  EXPECT_TRUE(O().MCSOriginArrows->Visible());
  EXPECT_FALSE(O().MCSOriginLines->Visible());  // the lines are never shown
  EXPECT_TRUE(O().WCSOriginDisk->Visible());
}

// The X travel of 3000 at step 1 would need 3000 steps. The cap keeps 2000 around the middle:
// centre 1500, so 500 to 2500. Y needs only 200 steps and keeps its full range.
TEST_F(SceneFrame, TheGridKeepsAtMost2000StepsAndFadesWithItsOpacity) {
  // The limits are written in one batch, so that no rebuild sees a half-set travel range.
  F().BeginUpdate();
  F().SetXMinLimit(0);
  F().SetXMaxLimit(3000);
  F().SetYMinLimit(-10);
  F().SetYMaxLimit(190);
  F().SetGridSize(1);
  F().SetGridColor(0x00FF00);
  F().SetGridZPosition(-5);
  F().SetGridTransparency(80);
  F().EndUpdate();
  const TGLSamplingScale x = O().Grid->XSamplingScale(), y = O().Grid->YSamplingScale();
  EXPECT_EQ(x.Min, 500);
  EXPECT_EQ(x.Max, 2500);
  EXPECT_EQ(x.Step, 1);
  EXPECT_EQ(y.Min, -10);
  EXPECT_EQ(y.Max, 190);
  EXPECT_EQ(O().Grid->Position().z, -5);
  EXPECT_TRUE(O().GridRoot->Visible());

  // Opacity 80: the grid 0.8, the outline 0.8 + 0.3 and the label 0.8 + 0.4, both clamped to 1; 0: all invisible.
  struct {
    int Opacity;
    float Grid, Outline, Label;
  } alphas[] = {{80, 0.8f, 1, 1}, {0, 0, 0, 0}, {50, 0.5f, 0.8f, 0.9f}};
  // The row for 50 follows the one for 0, so the parts must also come back from invisible. There
  // the sums stay below the clamp: 0.5 + 0.3 = 0.8 and 0.5 + 0.4 = 0.9.
  for (const auto& a : alphas) {
    F().SetGridTransparency(a.Opacity);
    EXPECT_FLOAT_EQ(O().Grid->LineColor().a, a.Grid) << a.Opacity;
    EXPECT_FLOAT_EQ(O().GridExtents->NodeColor().a, a.Outline) << a.Opacity;
    EXPECT_FLOAT_EQ(O().GridText->ModulateColor().a, a.Label) << a.Opacity;
  }
  // The outline: a closed rectangle of the travel at the grid's height; the label below its front left corner.
  ASSERT_EQ(O().GridExtents->NodeCount(), 5);
  // Four corners need a fifth node to close the line: node 2 is the corner at both maxima, node 4
  // is back at both minima.
  EXPECT_EQ(NodePosition(O().GridExtents->Nodes()[2]), glm::vec3(3000, 190, -5));
  EXPECT_EQ(NodePosition(O().GridExtents->Nodes()[4]), glm::vec3(0, -10, -5));
  // Offset from the corner (0, -10) by 6 in X and -2 in Y, at the grid's Z.
  EXPECT_EQ(O().GridText->Position(), glm::vec3(6, -12, -5));

  // A size that is no step builds no grid lines; the outline stays.
  for (double size : {0.0, -2.0, FrameNaN}) {
    // Zero, negative and NaN must all be caught before the size is used as a step; a plain "size
    // <= 0" test would let NaN through.
    F().SetGridSize(size);
    EXPECT_FALSE(O().Grid->Visible()) << size;
    EXPECT_EQ(O().GridExtents->NodeCount(), 5);
  }
  F().SetGridSize(5);
  EXPECT_TRUE(O().Grid->Visible());
  // The switch acts on GridRoot, the parent of lines, outline and label, whereas an unusable size
  // hides the lines alone.
  F().SetGridVisible(false);
  EXPECT_FALSE(O().GridRoot->Visible());
}

// The travel box is drawn in two sets: edges cut back at both ends, and short segments that fill
// the gaps at the corners. Twelve edges with two nodes each give 24 nodes, eight corners with
// three segments each give 48.
TEST_F(SceneFrame, JointLimitsDrawShortenedEdgesAndCorners) {
  struct {
    double X1, Y1;
    // The length cut from each end of an edge, and also the length of a corner segment. In these
    // rows it is 50 where Y travels only 150, and 20 where both sides exceed 200; 201 sits just
    // above that.
    float L;
  } tables[] = {{400, 150, 50}, {1000, 800, 20}, {201, 300, 20}};
  for (const auto& t : tables) {
    F().BeginUpdate();
    F().SetXMinLimit(0);
    F().SetXMaxLimit(t.X1);
    F().SetYMinLimit(0);
    F().SetYMaxLimit(t.Y1);
    F().SetZMinLimit(-100);
    F().SetZMaxLimit(0);
    F().SetJointsLimitsColor(0x00FFFF);
    F().SetJointsLimitsVisible(true);
    F().EndUpdate();
    const TGLSceneLines& box = *O().JointsLimits;
    const TGLSceneLines& corners = *O().JointsLimitsEdges;
    ASSERT_EQ(box.NodeCount(), 24);
    ASSERT_EQ(corners.NodeCount(), 48);
    const float l = t.L, x1 = float(t.X1), y1 = float(t.Y1);
    // First bottom edge, first top edge, first vertical.
    EXPECT_EQ(NodePosition(box.Nodes()[0]), glm::vec3(l, 0, -100)) << t.X1;
    // In the first row this edge runs from x = 50 to 400 - 50 = 350.
    EXPECT_EQ(NodePosition(box.Nodes()[1]), glm::vec3(x1 - l, 0, -100));
    // Nodes 0 to 7 are the four bottom edges, 8 to 15 the top ones and 16 to 23 the verticals.
    // Index 9 is thus the end of the first top edge and 17 the upper end of the first vertical.
    EXPECT_EQ(NodePosition(box.Nodes()[9]), glm::vec3(x1 - l, 0, 0));
    EXPECT_EQ(NodePosition(box.Nodes()[17]), glm::vec3(0, 0, -l));
    // The corner (X1, Y1, Z1): its three segments point into the box.
    EXPECT_EQ(NodePosition(corners.Nodes()[6 * 6 + 1]), glm::vec3(x1 - l, y1, 0));
    // Each corner takes six nodes, so corner 6 starts at node 36; the odd offsets 1, 3 and 5 are
    // the inner ends of its X, Y and Z segments.
    EXPECT_EQ(NodePosition(corners.Nodes()[6 * 6 + 3]), glm::vec3(x1, y1 - l, 0));
    EXPECT_EQ(NodePosition(corners.Nodes()[6 * 6 + 5]), glm::vec3(x1, y1, -l));
    // 0x00FFFF is red plus green, so the edges are yellow at alpha 0.4; the corners get the
    // complement, blue, and are opaque.
    EXPECT_EQ(box.Nodes()[0].Color, (TLinesNodeColor{1, 1, 0, 0.4f}));
    EXPECT_EQ(corners.Nodes()[0].Color, (TLinesNodeColor{0, 0, 1, 1}));
    EXPECT_TRUE(box.Visible() && corners.Visible());
  }
  // clNone hides both line sets although the visible switch is still on.
  F().SetJointsLimitsColor(clNone);
  EXPECT_FALSE(O().JointsLimits->Visible());
  EXPECT_FALSE(O().JointsLimitsEdges->Visible());
}

// The X extents 0..100 leave the travel 0..50, so that label turns red. Y 10..40 lies within
// 0..100 and Z -5..0 within -20..0, so those two keep the axis text colour.
TEST_F(SceneFrame, WorkExtentsLabelsTurnRedOutsideTheTravel) {
  F().BeginUpdate();
  F().SetXMinLimit(0);
  F().SetXMaxLimit(50);
  F().SetYMinLimit(0);
  F().SetYMaxLimit(100);
  F().SetZMinLimit(-20);
  F().SetZMaxLimit(0);
  F().SetWorkExtentsMinX(0);
  F().SetWorkExtentsMaxX(100);
  F().SetWorkExtentsMinY(10);
  F().SetWorkExtentsMaxY(40);
  F().SetWorkExtentsMinZ(-5);
  F().SetWorkExtentsMaxZ(0);
  F().SetAxisTextColor(0x00FFFF);
  // Must come after the bounds: without extents the request would be dropped, inside a batch too.
  F().SetWorkExtentsVisible(true);
  F().EndUpdate();
  const TGLCube& cube = *O().WorkExtentsCube;
  EXPECT_TRUE(cube.Visible());
  // The cube is placed by its centre: (0 + 100) / 2, (10 + 40) / 2 and (-5 + 0) / 2.
  EXPECT_EQ(cube.Position(), glm::vec3(50, 25, -2.5f));
  EXPECT_EQ(glm::vec3(cube.CubeWidth(), cube.CubeHeight(), cube.CubeDepth()), glm::vec3(100, 30, 5));
  EXPECT_EQ(F().WorkExtentsHudTextWidth()->Text(), QStringLiteral("X: 100.00"));
  EXPECT_EQ(F().WorkExtentsHudTextHeight()->Text(), QStringLiteral("Y: 30.00"));
  EXPECT_EQ(F().WorkExtentsHudTextDepth()->Text(), QStringLiteral("Z: 5.00"));
  EXPECT_EQ(F().WorkExtentsHudTextWidth()->ModulateColor(), TGLColor(1, 0, 0, 1));
  EXPECT_EQ(F().WorkExtentsHudTextHeight()->ModulateColor(), TGLColor(1, 1, 0, 1));
  EXPECT_EQ(F().WorkExtentsHudTextDepth()->ModulateColor(), TGLColor(1, 1, 0, 1));
  // An unchanged box keeps the cube's geometry.
  const uint64_t revision = cube.StructureRevision();
  // An unrelated write that triggers a rebuild, during which the box must be recognised as
  // unchanged.
  F().SetToolColor(0x123456);
  EXPECT_EQ(cube.StructureRevision(), revision);
  F().SetWorkExtentsVisible(false);
  EXPECT_FALSE(cube.Visible());
}

TEST_F(SceneFrame, ToolOpacityReachesEveryPrimitiveAndTheSawOutlinesFadeLast) {
  F().SetToolColor(0x0000FF);
  struct {
    int Opacity;
    float Primitive, Outline;
    TGLBlendingMode Blending;
  } cases[] = {{5, 0.05f, 0.5f, bmTransparency}, {50, 0.5f, 1, bmTransparency}, {100, 1, 1, bmOpaque}};
  for (const auto& c : cases) {
    F().SetToolTransparency(c.Opacity);
    // Parts of three different tools are sampled. The casts give the braced list one element type,
    // without which the loop doesn't compile.
    for (const TGLSceneObject* part :
         {static_cast<TGLSceneObject*>(O().ToolFlatEndMillBody), static_cast<TGLSceneObject*>(O().ToolProbeStylusBall),
          static_cast<TGLSceneObject*>(O().ToolPlasmaBarrel)}) {
      EXPECT_FLOAT_EQ(part->Material().FrontProperties.Diffuse.a, c.Primitive) << part->Name().toStdString();
      // Blending turns opaque only in the row with full opacity.
      EXPECT_EQ(part->Material().BlendingMode, c.Blending);
      EXPECT_TRUE(part->Material().NoLighting);
    }
    EXPECT_FLOAT_EQ(O().ToolSawDiskTop->NodeColor().a, c.Outline) << c.Opacity;
    EXPECT_FLOAT_EQ(O().ToolSawDiskBottom->NodeColor().a, c.Outline);
  }
  // Colours: the tool colour, the fixed probe colours, the saw's shaft 40 % darker.
  EXPECT_EQ(O().ToolFlatEndMillBody->Material().FrontProperties.Emission, TGLColor(1, 0, 0, 1));
  EXPECT_EQ(O().ToolProbeStylusStem->Material().FrontProperties.Diffuse, TGLColor(1, 1, 1, 1));
  // 40 % darker means 255 * 0.6 = 153; the tolerance absorbs float rounding.
  EXPECT_NEAR(O().ToolSawShaft->Material().FrontProperties.Diffuse.r, 153.0 / 255, 1e-6);
  // Tip markers: one colour, and their own size unless a size is set.
  F().SetToolTipColor(0x00FF00);
  EXPECT_EQ(O().ToolDrillTip->Colors(), std::vector<TGLColor>{TGLColor(0, 1, 0, 1)});
  // With no tip size set, the drill tip keeps its own 8 and point parameters stay off; setting a
  // size below changes both.
  EXPECT_EQ(O().ToolDrillTip->Size(), 8);
  EXPECT_FALSE(O().ToolDrillTip->PointParametersEnabled());
  F().SetToolTipSize(4);
  // Read from another tool's tip than before, which shows that the size isn't tied to the drill.
  EXPECT_EQ(O().ToolScanAnalogTip->Size(), 4);
  EXPECT_TRUE(O().ToolScanAnalogTip->PointParametersEnabled());
}

// ---------------------------------------------------------------------------------------------------------------------
// Background.

namespace {

// Adds picture files in a temporary directory and access to the background's texture. The tests
// run under this class name as a suite of their own.
class SceneBackground : public SceneFrame {
 protected:
  // Writes Text under Name and returns the full path. Truncating lets a test replace a picture
  // under the same path, and the QFile destructor closes the file before the caller uses it.
  // EXPECT is used because ASSERT needs a void function.
  QString Picture(const char* Name, const QByteArray& Text) {
    const QString file = Dir.filePath(QLatin1String(Name));
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(Text);
    return file;
  }
  // Returns the live image, not a copy, so a reference kept by a test also sees later changes of
  // size.
  const TGLTextureImage& Texture() const { return *O().SceneBackground->Material().Texture.Image; }
  // Hides the inherited accessor with a const one that Texture(), itself const, can call.
  const TGLSceneFrameObjects& O() const { return Frame->Objects(); }
  // Removed from disk together with the fixture, so no picture is left for another test.
  QTemporaryDir Dir;
};

}  // namespace

TEST_F(SceneBackground, APictureIsReloadedOnlyWhenItsContentsChanged) {
  const QString file = Picture("back.pic", "PIC 4 2 10 20 30");
  F().SetBackgroundImageFileName(file);
  EXPECT_EQ(Host.PictureLoads, 1);
  EXPECT_TRUE(O().SceneBackground->Visible());
  EXPECT_EQ(Texture().Width(), 4);
  // The sprite is placed by its centre, so a 4 x 2 picture in the corner sits at (2, 1).
  EXPECT_EQ(O().SceneBackground->Position(), glm::vec3(2, 1, 0));

  // Resizing() refreshes the background at once, with no timer cycle, unlike the delayed rebuild.
  // That makes it a handy trigger in the steps below.
  F().Resizing();  // the same file: hashed, not read again
  EXPECT_EQ(Host.PictureLoads, 1);
  EXPECT_TRUE(O().SceneBackground->Visible());

  // Path and file name stay the same, so only the contents can reveal the change.
  Picture("back.pic", "PIC 6 2 10 20 30");  // rewritten under its name
  F().Resizing();
  EXPECT_EQ(Host.PictureLoads, 2);
  EXPECT_EQ(Texture().Width(), 6);

  // Not a picture: hidden, and it stays hidden at the next update (not shown with the texture it left behind).
  Picture("back.pic", "a text file");
  for (int i = 0; i < 2; ++i) {
    F().Resizing();
    EXPECT_FALSE(O().SceneBackground->Visible()) << i;
  }
  QFile::remove(file);
  F().Resizing();
  EXPECT_FALSE(O().SceneBackground->Visible());

  // Back from a gradient to the same picture: the picture is read again (the gradient took its place).
  Picture("back.pic", "PIC 4 2 10 20 30");
  F().Resizing();
  EXPECT_EQ(Texture().Width(), 4);
  // The gradient replaces the picture in the same texture, at the buffer's width of 800.
  F().SetBackgroundGradientLuminance(200);
  EXPECT_EQ(Texture().Width(), 800);
  // Taken after the switch to the gradient, so that only the load on the way back is counted.
  const int loads = Host.PictureLoads;
  // Luminance 0 turns the gradient off and lets the picture return, although its file hasn't
  // changed since the last load.
  F().SetBackgroundGradientLuminance(0);
  EXPECT_EQ(Host.PictureLoads, loads + 1);
  EXPECT_EQ(Texture().Width(), 4);
}

TEST_F(SceneBackground, AGradientRunsFromTheShiftedCentreToTheBackgroundAtTheCorners) {
  F().SetBackgroundColor(0x808080);
  // A negative value darkens the centre: -500 takes the grey 128 half-way to black, 64, while the
  // corners keep 128.
  F().SetBackgroundGradientLuminance(-500);
  EXPECT_TRUE(O().SceneBackground->Visible());
  const TGLTextureImage& t = Texture();
  // ASSERT rather than EXPECT, because pixel() below relies on these sizes and would index outside
  // the buffer with others.
  ASSERT_EQ(t.Width(), 800);
  ASSERT_EQ(t.Height(), 600);
  // Four bytes per pixel in rows of 800, so pixel (400, 300) starts at (300 * 800 + 400) * 4. The
  // fixed row length makes it unusable after the resize further down.
  const auto pixel = [&](int X, int Y) {
    const uint8_t* p = &t.Pixels()[(size_t(Y) * 800 + size_t(X)) * 4];
    return std::array<int, 4>{p[0], p[1], p[2], p[3]};
  };
  EXPECT_EQ(pixel(400, 300), (std::array<int, 4>{64, 64, 64, 255}));  // half-way to black
  EXPECT_EQ(pixel(0, 0), (std::array<int, 4>{128, 128, 128, 255}));
  EXPECT_EQ(O().SceneBackground->Position(), glm::vec3(400, 300, 0));
  // The host's frame takes the packed colour, the render buffer the same colour as floats.
  EXPECT_EQ(Host.FrameColor, 0x808080);
  EXPECT_EQ(Host.Buffer.BackgroundColor(), TGLColor(128 / 255.0f, 128 / 255.0f, 128 / 255.0f, 1));
  // The sprite follows the window's size.
  Host.Buffer.Resize(300, 200);
  F().Resizing();
  // Read through the reference taken before the resize: the image object is kept and only its size
  // changes.
  EXPECT_EQ(t.Width(), 300);
}

// A resize notes the time and the timer cycle does the rebuild once more than 50 ms have passed,
// so dragging a window doesn't rebuild at every step.
TEST_F(SceneFrame, ResizesRebuildOnce50MsAfterTheLast) {
  TManualClock clock(1000);
  // Declared after the clock it installs, so it is destroyed first and the installed clock never
  // dangles.
  TScopedClock installed(clock);
  const int start = F().RebuildCount();
  for (int i = 0; i < 3; ++i) {
    F().Resizing();
    // Resizes come at 1000, 1020 and 1040 and cycles at 1020, 1040 and 1060. Each cycle is only 20
    // ms after the latest resize, which restarts the wait.
    clock.AdvanceMs(20);
    F().UpdateTimerTimer();
  }
  // The last resize came at 1040: nothing before 1090 has passed.
  EXPECT_EQ(F().RebuildCount(), start);
  // Exactly 50 ms after the last resize is still too early; the comparison is strict, so 1091 is
  // the first millisecond that rebuilds.
  clock.SetMs(1090);
  F().UpdateTimerTimer();
  EXPECT_EQ(F().RebuildCount(), start);
  clock.SetMs(1091);
  F().UpdateTimerTimer();
  EXPECT_EQ(F().RebuildCount(), start + 1);
  // The finished rebuild cleared the request, so waiting longer doesn't bring a second one.
  clock.AdvanceMs(100);
  F().UpdateTimerTimer();
  EXPECT_EQ(F().RebuildCount(), start + 1);

  // Hidden, the cycle does nothing (the pending rebuild waits).
  F().Resizing();
  Host.Visible = false;
  clock.AdvanceMs(100);
  F().UpdateTimerTimer();
  Host.Visible = true;
  EXPECT_EQ(F().RebuildCount(), start + 1);
  // The wait ran out while the window was hidden, so the first cycle after showing rebuilds
  // without a further delay.
  F().UpdateTimerTimer();
  EXPECT_EQ(F().RebuildCount(), start + 2);

  // A delayed write to the overlay schedules the same rebuild.
  F().SetOriginArrowsMode(gloa_TopRight);
  // 51 rather than 50, because of the strict comparison.
  clock.AdvanceMs(51);
  F().UpdateTimerTimer();
  EXPECT_EQ(F().RebuildCount(), start + 3);
}

TEST_F(SceneFrame, TheWorkpieceModelLoadsWithItsEdgesAndAFailureLeavesItCleared) {
  QTemporaryDir dir;
  const QString stl = dir.filePath(QStringLiteral("part.stl"));
  {
    // The inner block closes the file, so its text is on disk before the model is loaded. A single
    // triangle is enough to give the model a mesh.
    QFile f(stl);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(
        "solid p\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 10 0 0\nvertex 0 10 0\nendloop\n"
        "endfacet\nendsolid p\n");
  }
  // Written before the load, to show that loading keeps the origin and places the model there.
  F().SetModelOriginX(5);
  F().LoadModel(stl);
  EXPECT_TRUE(F().ModelAvailable());
  EXPECT_TRUE(F().ModelVisible());
  EXPECT_EQ(F().ModelTransparency(), 100);
  EXPECT_TRUE(F().Model()->EdgesVisible());
  EXPECT_EQ(F().Model()->Position(), glm::vec3(5, 0, 0));
  EXPECT_EQ(F().Model()->Material().BlendingMode, bmOpaque);
  EXPECT_EQ(F().Model()->Material().FrontProperties.Diffuse, TGLColor(128 / 255.0f, 128 / 255.0f, 128 / 255.0f, 1));
  // The edges fade later than the faces, as with the saw outlines: 0.05 for the faces, ten times
  // that for the edges.
  F().SetModelTransparency(5);
  EXPECT_FLOAT_EQ(F().Model()->Material().FrontProperties.Diffuse.a, 0.05f);
  EXPECT_FLOAT_EQ(F().Model()->EdgesAlpha(), 0.5f);
  F().SetModelVisible(false);
  EXPECT_FALSE(F().ModelVisible());

  // A failed load also drops the model that was there: its mesh is gone and the opacity falls from
  // 5 to 0.
  F().LoadModel(dir.filePath(QStringLiteral("missing.stl")));
  EXPECT_FALSE(F().ModelAvailable());
  EXPECT_EQ(F().Model()->MeshObjectCount(), 0);
  EXPECT_EQ(F().ModelTransparency(), 0);

  // The scan tool's model is loaded separately and hangs under its tool; a failure makes it
  // unavailable in the same way.
  F().LoadScanAnalogModel(stl);
  EXPECT_TRUE(F().ScanAnalogModelAvailable());
  EXPECT_EQ(O().ToolScanAnalogModel->Parent(), O().ToolScanAnalog);
  F().LoadScanAnalogModel(dir.filePath(QStringLiteral("missing.stl")));
  EXPECT_FALSE(F().ScanAnalogModelAvailable());
}

TEST_F(SceneFrame, CameraViewsKeepTheMarkersSizeOnTheScreen) {
  TGLSceneCameraViewInfo inactive;
  // Differs from the defaults, so an applied view would move the camera; Active is left unset,
  // which makes the whole record ignored.
  inactive.CameraX = 1;
  const glm::vec3 before = O().Camera->Position();
  F().SetCameraViewInfo(inactive);
  EXPECT_EQ(O().Camera->Position(), before);

  // The starting distance is the reference at which the markers have scale 1, so it must be read
  // before the view changes.
  const float d0 = O().Camera->DistanceToTarget();
  TGLSceneCameraViewInfo view;
  view.Active = true;
  // With the target at the origin this is twice the starting distance. The markers must double in
  // scale to look the same size, and the near plane bias doubles with them.
  view.CameraX = 0, view.CameraY = -2 * d0, view.CameraZ = 0;
  view.TargetX = view.TargetY = view.TargetZ = 0;
  F().SetCameraViewInfo(view);
  EXPECT_FLOAT_EQ(O().MCSOriginArrows->Scale().x, 2);
  EXPECT_FLOAT_EQ(O().WCSOriginDisk->Scale().z, 2);
  EXPECT_FLOAT_EQ(O().Camera->NearPlaneBias(), 2 * d0 / 1000);
  const TGLSceneCameraViewInfo back = F().GetCameraViewInfo();
  EXPECT_TRUE(back.Active);
  EXPECT_FLOAT_EQ(back.CameraY, -2 * d0);
}
