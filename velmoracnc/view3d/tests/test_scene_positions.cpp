// The position update cycle of the scene frame headless: what an update applies and when, the work-origin disk, the
// work-extents labels, and the tool shapes sized from the tool record.
#include "SceneFrameTestHost.h"
#include "vxExceptionUtils.h"
#include "vxGLGeometry.h"
#include "vxGLSceneHelpers.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <cmath>

namespace {

// These tests drive the frame's update cycle through its pull handler and read the results back
// from the scene objects. Each test sets values in the shared position and tool records, and the
// handler copies both into the frame when UpdatePositions or the timer tick asks for them. The
// frame then applies them if they differ from the last ones or if the update is forced. Feed has
// to run before the records can reach the frame, and it stays in force until another handler
// replaces it. Counters for handler calls, applied updates and repaints tell a pull apart from an
// applied change.
class ScenePositions : public ::testing::Test, public TSceneFrameFixture {
 protected:
  void SetUp() override {
    Positions.Init();
    Positions.ToolVisible = true;
    Tool.Init();
    Tool.Info.ToolType = ngctty_FlatEndMill;
    Tool.Info.Diameter = 6;
    Tool.Info.OffsetZ = 40;
  }
  // The lambda captures the fixture and not the values, so a test may change Positions or Tool
  // after this call and the next pull sees the change.
  void Feed() {
    F().OnUpdatePositionsAndToolInfo = [this](QObject* Sender, TGLSceneAxesPositions& P, TGLSceneToolInfo& T) {
      EXPECT_EQ(Sender, &F());
      ++Calls;
      P = Positions;
      T = Tool;
    };
  }
  // One update forced with a tool record.
  void ApplyTool(const TNGCToolInfo& Info) {
    // Only Info is replaced. A Mode or LaserBeamHeight set earlier in the test stays, which the
    // scan head steps rely on.
    Tool.Info = Info;
    F().UpdatePositions(true);
  }

  // The ASSERT leaves only this helper, so the calling test goes on after a missing tip, but the
  // null tip is not dereferenced.
  void ExpectToolAt(const glm::vec3& At) {
    ASSERT_NE(F().CurrentToolTip(), nullptr);
    EXPECT_LT(glm::length(F().CurrentToolTip()->AbsolutePosition() - At), 1e-4f);
  }

  TGLSceneAxesPositions Positions;
  TGLSceneToolInfo Tool;
  // Counts pulls, including those whose records turn out equal and are not applied.
  int Calls = 0;
};

TEST_F(ScenePositions, AnUpdateAppliesOnlyWhatChangedOrWhatIsForced) {
  // Baselines, since setting up the frame may already have applied updates or asked for repaints.
  const int start = F().OnUpdatePositionsAndToolInfoDone();
  const int repaints = Host.Repaints;
  // No handler: the fresh records equal the initial ones, so nothing happens unless forced.
  F().UpdatePositions(false);
  EXPECT_EQ(F().OnUpdatePositionsAndToolInfoDone(), start);
  EXPECT_EQ(Host.Repaints, repaints);
  F().UpdatePositions(true);
  EXPECT_EQ(F().OnUpdatePositionsAndToolInfoDone(), start + 1);
  EXPECT_EQ(Host.Repaints, repaints + 1);

  // Two cycles with the same values apply the first only; a change of the tool alone applies too.
  Feed();
  Positions.X = 12;
  F().UpdatePositions(false);
  F().UpdatePositions(false);
  // The forced update gave start + 1 and the first of these two gives start + 2. The second pulls
  // as well, hence 2 calls, but finds equal records.
  EXPECT_EQ(F().OnUpdatePositionsAndToolInfoDone(), start + 2);
  EXPECT_EQ(Calls, 2);
  ExpectToolAt(glm::vec3(12, 0, 0));
  Tool.Info.Diameter = 8;
  F().UpdatePositions(false);
  EXPECT_EQ(F().OnUpdatePositionsAndToolInfoDone(), start + 3);
  EXPECT_FLOAT_EQ(O().ToolFlatEndMillBody->TopRadius(), 4);
  F().UpdatePositions(true);
  EXPECT_EQ(F().OnUpdatePositionsAndToolInfoDone(), start + 4);
  // One repaint for each applied update: forced, X, diameter, forced.
  EXPECT_EQ(Host.Repaints, repaints + 4);
  EXPECT_EQ(F().Scene().UpdateCount(), 0);

  // A handler that fails leaves everything as it was; the scene's bracket is never left open.
  F().OnUpdatePositionsAndToolInfo = [](QObject*, TGLSceneAxesPositions& P, TGLSceneToolInfo&) {
    // Written before the raise on purpose: the tool still standing at X 12 afterwards shows that a
    // half-filled record is not taken over.
    P.X = 99;
    RaiseAbortMessage(QStringLiteral("no board"));
  };
  // No try surrounds this call, so the test also needs the failure to end inside UpdatePositions.
  F().UpdatePositions(true);
  EXPECT_EQ(F().OnUpdatePositionsAndToolInfoDone(), start + 4);
  EXPECT_EQ(F().Scene().UpdateCount(), 0);
  ExpectToolAt(glm::vec3(12, 0, 0));
}

TEST_F(ScenePositions, TheWorkOriginDiskFollowsTheOffsetsFromItsParent) {
  Feed();
  // Three different sizes and one negative sign, so a swapped axis or a lost sign can't pass.
  Positions.OX = 5, Positions.OY = -6, Positions.OZ = 7;
  F().UpdatePositions(false);
  const TGLBaseSceneObject& disk = *O().WCSOriginDisk;
  // Subtracting the parent's absolute position cancels wherever the parent stands, leaving the
  // offsets alone.
  EXPECT_LT(glm::length(disk.AbsolutePosition() - disk.Parent()->AbsolutePosition() - glm::vec3(5, -6, 7)), 1e-5f);
  // A change of the joints alone leaves the disk's place in its parent alone.
  const glm::vec3 local = disk.Position();
  Positions.X = 40;
  F().UpdatePositions(false);
  EXPECT_EQ(disk.Position(), local);
}

TEST_F(ScenePositions, TheTimerTickPlacesTheLabelsAndPullsPositionsOnlyWhileShown) {
  Feed();
  F().BeginUpdate();
  F().SetWorkExtentsMinX(0), F().SetWorkExtentsMaxX(100);
  F().SetWorkExtentsMinY(0), F().SetWorkExtentsMaxY(50);
  F().SetWorkExtentsMinZ(-10), F().SetWorkExtentsMaxZ(0);
  F().SetWorkExtentsVisible(true);
  F().EndUpdate();
  // Seen from the front and above, centred on the box in X.
  TGLSceneCameraViewInfo view;
  view.Active = true;
  view.TargetX = 50, view.TargetY = 25, view.TargetZ = -5;
  // The camera shares X 50 with the target, so the view has no sideways turn and the front edge
  // appears level.
  view.CameraX = 50, view.CameraY = -300, view.CameraZ = 300;
  F().SetCameraViewInfo(view);
  // Taken after the setters, so that only the pull of the tick itself is counted.
  const int calls = Calls;
  F().UpdateTimerTimer();
  EXPECT_EQ(Calls, calls + 1);
  TGLHUDText &width = *F().WorkExtentsHudTextWidth(), &height = *F().WorkExtentsHudTextHeight(),
             &depth = *F().WorkExtentsHudTextDepth();
  for (const TGLHUDText* label : {&width, &height, &depth}) EXPECT_TRUE(label->Visible());
  // The front edge runs level to the right, the right edge up the screen and towards the middle.
  EXPECT_NEAR(width.Rotation(), 0, 0.01);
  EXPECT_GT(height.Rotation(), 90);
  EXPECT_LT(height.Rotation(), 150);
  EXPECT_EQ(depth.Rotation(), 90);
  // The width label is centred under the box's front edge, the height label on its right edge.
  const TGLSceneBuffer& buffer = Host.Buffer;
  // The middle of the box's front face: 50 is halfway from 0 to 100, and -5 halfway from -10 to 0.
  const glm::vec3 front = buffer.WorldToScreen(O().WorkExtentsRoot->LocalToAbsolute({50, 0, -5}));
  const int textWidth = width.BitmapFont()->TextWidth(width.Text());
  // The label's position is its left end, so centring takes off half the text width.
  EXPECT_NEAR(width.Position().x, front.x - float(textWidth) / 2, 0.01);
  // The two vertical directions are opposite, hence the subtraction: in a buffer 400 high, a
  // projected y of 120.4 gives 400 - 120 = 280.
  EXPECT_NEAR(width.Position().y, float(buffer.Height()) - std::round(front.y), 0.01);
  EXPECT_GT(height.Position().x, width.Position().x);

  F().SetWorkExtentsVisible(false);
  F().UpdateTimerTimer();
  for (const TGLHUDText* label : {&width, &height, &depth}) EXPECT_FALSE(label->Visible());
  // A hidden frame does nothing at all.
  Host.Visible = false;
  const int shown = Calls;
  F().UpdateTimerTimer();
  EXPECT_EQ(Calls, shown);
}

// ---- Tool geometry ----

TNGCToolInfo ToolOf(TNGCToolType Type, double Diameter, double Length) {
  // The ToolParam fields keep the record's defaults. The drill without a point angle depends on
  // this.
  TNGCToolInfo t;
  t.ToolType = Type;
  t.Diameter = Diameter;
  t.OffsetZ = Length;
  return t;
}

TEST_F(ScenePositions, ToolShapesAreSizedFromTheToolRecord) {
  Feed();
  const TGLSceneFrameObjects& o = O();
  struct TCase {
    const char* Name;
    TNGCToolInfo Tool;
    // Runs after the tool is applied. It holds references to locals of the test, so it must not
    // outlive the test body.
    std::function<void()> Check;
  };
  TNGCToolInfo probe = ToolOf(ngctty_Probe, 2, 60);
  // Parameters 51 to 54 are diameters of stem, cup top, barrel and body. 55 is the height of the
  // cup's upper end above the tip, 56 the cup's height and 57 the barrel's.
  probe.ToolParam51 = 1, probe.ToolParam52 = 4, probe.ToolParam53 = 10, probe.ToolParam54 = 20;
  probe.ToolParam55 = 30, probe.ToolParam56 = 5, probe.ToolParam57 = 8;
  TNGCToolInfo tallProbe = probe;
  tallProbe.OffsetZ = 30;
  TNGCToolInfo saw = ToolOf(ngctty_Saw, 100, 50);
  // Parameter 01 is the disk's width, 51 the shaft's diameter.
  saw.ToolParam01 = 3, saw.ToolParam51 = 20;
  TNGCToolInfo flatSaw = saw;
  flatSaw.ToolParam01 = 0;
  TNGCToolInfo plasma = ToolOf(ngctty_Plasma, 1.5, 80);
  plasma.ToolParam51 = 3, plasma.ToolParam52 = 12, plasma.ToolParam53 = 2, plasma.ToolParam54 = 4;
  plasma.ToolParam55 = 10;
  // Both copies are made before the next line sets any angle, so drillNoAngle stays without one.
  TNGCToolInfo drill118 = ToolOf(ngctty_Drill, 10, 50), drill90 = drill118, drillNoAngle = drill118;
  drill118.ToolParam51 = 118, drill90.ToolParam51 = 90;
  // At is the centre of the cylinder in its parent's coordinates, not its lower end.
  const auto cylinder = [](const TGLCylinder* C, float Bottom, float Top, float Height, glm::vec3 At) {
    EXPECT_FLOAT_EQ(C->BottomRadius(), Bottom) << C->Name().toStdString();
    EXPECT_FLOAT_EQ(C->TopRadius(), Top) << C->Name().toStdString();
    EXPECT_NEAR(C->Height(), Height, 1e-4) << C->Name().toStdString();
    EXPECT_LT(glm::length(C->Position() - At), 1e-4f) << C->Name().toStdString();
  };
  const TCase cases[] = {
      {"ball nose D 6 L 40", ToolOf(ngctty_BallNoseEndMill, 6, 40),
       [&] {
         EXPECT_FLOAT_EQ(o.ToolBallNoseEndMillHead->Radius(), 3);
         EXPECT_EQ(o.ToolBallNoseEndMillHead->Position(), glm::vec3(0, 0, 3));
         // The body takes the length left above the ball's centre, 40 - 3 = 37. Its place is half
         // of that less 0.01.
         cylinder(o.ToolBallNoseEndMillBody, 3, 3, 37, {0, 0, 18.49f});
       }},
      {"flat end mill", ToolOf(ngctty_FlatEndMill, 8, 30),
       [&] {
         cylinder(o.ToolFlatEndMillBody, 4, 4, 30, {0, 0, 15});
       }},
      {"generic", ToolOf(ngctty_Generic, 4, 30),
       [&] {
         cylinder(o.ToolGenericNeedle, 0.2f, 2, 10, {0, 0, 5});
         // The needle takes 10 of the 30, the barrel the other 20. Their centres lie at 5 and 20
         // above the tip, and the barrel's place is the difference, 15, along the needle's Y.
         cylinder(o.ToolGenericBarrel, 2, 2, 20, {0, 15, 0});
       }},
      {"drill of 118 degrees", drill118,
       [&] {
         // The point's height is radius / tan(half the angle): 5 / tan(59°) = 3.0043, and its
         // centre lies at half of that.
         cylinder(o.ToolDrillNeedle, 0, 5, 3.0043f, {0, 0, 1.5022f});
         cylinder(o.ToolDrillBarrel, 5, 5, 50 - 3.0043f, {0, 25, 0});
       }},
      {"drill of 90 degrees", drill90,
       [&] {
         cylinder(o.ToolDrillNeedle, 0, 5, 5, {0, 0, 2.5f});
       }},
      {"drill without a point angle", drillNoAngle,
       [&] {
         // An angle of 0 would divide by tan(0) = 0, so the point gets height 0 instead.
         cylinder(o.ToolDrillNeedle, 0, 5, 0, {0, 0, 0});
       }},
      {"probe stacked from the tip", probe,
       [&] {
         EXPECT_FLOAT_EQ(o.ToolProbeStylusBall->Radius(), 1);
         EXPECT_EQ(o.ToolProbeStylusBall->Position(), glm::vec3(0, 0, 1));
         // From the ball's top at 2 to the cup's lower end at 30 - 5 = 25: height 23, centre 13.5.
         cylinder(o.ToolProbeStylusStem, 0.5f, 0.5f, 23, {0, 0, 13.5f});
         cylinder(o.ToolProbeStylusCup, 0.5f, 2, 5, {0, 0, 27.5f});
         cylinder(o.ToolProbeBarrel, 5, 5, 8, {0, 0, 34});
         // The barrel ends at 30 + 8 = 38, and the body fills the rest up to 60: height 22, centre
         // 49.
         cylinder(o.ToolProbeBody, 10, 10, 22, {0, 0, 49});
       }},
      {"probe longer than its length", tallProbe,
       [&] {
         // The barrel's end at 38 is already above the length of 30, so the height is 30 - 38 = -8
         // and the centre 38 - 4 = 34.
         cylinder(o.ToolProbeBody, 10, 10, -8, {0, 0, 34});
         // The body of negative height is handed over as it is, and its geometry stays finite.
         const TGLGeometry body = BuildSurfaceGeometry(*o.ToolProbeBody);
         EXPECT_FALSE(body.IsEmpty());
         // One NaN or infinity among the three makes the sum non-finite, so a single check covers
         // the point.
         for (const glm::vec3& p : body.Positions) EXPECT_TRUE(std::isfinite(p.x + p.y + p.z));
         for (const glm::vec3& n : body.Normals) EXPECT_TRUE(std::isfinite(n.x + n.y + n.z));
       }},
      {"generic without sizes", ToolOf(ngctty_Generic, 0, 0),
       [&] {
         // The needle keeps its 10 even at length 0, which leaves 0 - 10 for the barrel.
         cylinder(o.ToolGenericBarrel, 0, 0, -10, {0, 0, 0});
         for (const TGLCylinder* c : {o.ToolGenericNeedle, o.ToolGenericBarrel})
           for (const glm::vec3& n : BuildSurfaceGeometry(*c).Normals) EXPECT_TRUE(std::isfinite(n.x + n.y + n.z));
       }},
      {"saw", saw,
       [&] {
         // The shaft stands on the disk: 50 - 3 = 47 high, centre 3 + 23.5 = 26.5. The disk's
         // centre at 1.5 is 25 below that.
         cylinder(o.ToolSawShaft, 10, 10, 47, {0, 0, 26.5f});
         EXPECT_EQ(o.ToolSawShaft->Parts(), cySides | cyTop);
         cylinder(o.ToolSawDisk, 50, 50, 3, {0, -25, 0});
         // Guards the read of the first node below. It leaves only this lambda, and the loop goes
         // on with the next tool.
         ASSERT_EQ(o.ToolSawDiskTop->NodeCount(), o.ToolSawDisk->Slices());
         EXPECT_EQ(o.ToolSawDiskBottom->NodeCount(), o.ToolSawDisk->Slices());
         const TCNCLinesNode& n = o.ToolSawDiskTop->Nodes()[0];
         EXPECT_EQ(glm::vec3(n.X, n.Y, n.Z), glm::vec3(50, 0, 1.5f));
         EXPECT_FLOAT_EQ(o.ToolSawDiskBottom->Nodes()[0].Z, -1.5f);
         EXPECT_FLOAT_EQ(o.ToolSawDiskTop->PitchAngle(), 90);
       }},
      {"saw of width 0 keeps its bottom cap", flatSaw,
       [&] {
         cylinder(o.ToolSawShaft, 10, 10, 50, {0, 0, 25});
         EXPECT_EQ(o.ToolSawShaft->Parts(), cySides | cyBottom | cyTop);
         EXPECT_EQ(o.ToolSawDisk->Height(), 0);
       }},
      {"plasma", plasma,
       [&] {
         cylinder(o.ToolPlasmaNeedle, 0.75f, 1.5f, 2, {0, 0, 1});
         cylinder(o.ToolPlasmaNeedleHead, 1.5f, 1.5f, 4, {0, 0, 4});
         cylinder(o.ToolPlasmaNeedleBody, 1.5f, 1.5f, 10, {0, 0, 11});
         // Needle, head and body stack up to 2 + 4 + 10 = 16. The barrel takes 80 - 16 = 64,
         // centred at 16 + 32 = 48.
         cylinder(o.ToolPlasmaBarrel, 6, 6, 64, {0, 0, 48});
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ApplyTool(c.Tool);
    c.Check();
    // Exactly the shape of the tool type is shown; its tip lies at the tool tip.
    for (TGLDummyCube* group : {o.ToolGeneric, o.ToolFlatEndMill, o.ToolBallNoseEndMill, o.ToolDrill, o.ToolProbe,
                                o.ToolSaw, o.ToolPlasma, o.ToolDragKnife, o.ToolLathe, o.ToolLaser, o.ToolWaterjet})
      EXPECT_EQ(group->Visible(), group == F().CurrentToolTip()->Parent()) << group->Name().toStdString();
    EXPECT_EQ(F().CurrentToolTip()->Position(), glm::vec3(0));
  }
}

TEST_F(ScenePositions, TheTipCarriesCameraMarkerAndVectorAndShapesWithoutTipLeaveThem) {
  Feed();
  const TGLSceneFrameObjects& o = O();
  F().BeginUpdate();
  F().SetTCPAxesReferenceVisible(true);
  F().SetToolDirectionVectorVisible(true);
  F().SetToolColor(0x0080FF);
  F().EndUpdate();
  F().SetFollowTool(true);
  Positions.X = 10, Positions.Y = 20, Positions.Z = 30, Positions.TZ = 40;
  ApplyTool(ToolOf(ngctty_FlatEndMill, 6, 40));
  // TZ lowers the tip, 30 - 40 = -10, while the tool's own OffsetZ only sizes the shape.
  const glm::vec3 tip(10, 20, -10);
  EXPECT_LT(glm::length(o.ToolFlatEndMillTip->AbsolutePosition() - tip), 1e-4f);
  EXPECT_LT(glm::length(o.CameraTarget->AbsolutePosition() - tip), 1e-4f);
  EXPECT_LT(glm::length(o.TCPAxesReference->AbsolutePosition() - tip), 1e-4f);
  EXPECT_TRUE(o.TCPAxesReference->Visible());
  const TGLAxisInfo& z = o.ToolFlatEndMillTip->AxisInfo(2);
  EXPECT_TRUE(z.Visible);
  EXPECT_EQ(z.Color, ColorToGLColor(0x0080FF));
  EXPECT_EQ(z.Color2, ColorToGLColor(ChangeColorBrightness(0x0080FF, -0.5f)));  // half as bright
  EXPECT_FALSE(o.ToolFlatEndMillTip->AxisInfo(0).Visible || o.ToolFlatEndMillTip->AxisInfo(1).Visible);

  // The four empty shapes: shown alone; the camera stays where it looked, the marker where it was on the tool carrier.
  const glm::vec3 marker = o.TCPAxesReference->Position();
  for (TNGCToolType type : {ngctty_DragKnife, ngctty_Lathe, ngctty_Laser, ngctty_Waterjet}) {
    // The tool moves on in each round, so a camera that still followed it would be at least 5 off.
    Positions.X += 5;
    ApplyTool(ToolOf(type, 6, 40));
    EXPECT_EQ(F().CurrentToolTip(), nullptr);
    EXPECT_LT(glm::length(o.CameraTarget->AbsolutePosition() - tip), 1e-4f);
    // Compared in the parent's coordinates, because the marker's absolute place moves along with
    // the carrier.
    EXPECT_EQ(o.TCPAxesReference->Position(), marker);
    EXPECT_TRUE(o.TCPAxesReference->Visible());
  }
  EXPECT_TRUE(o.ToolWaterjet->Visible());
  // A type beyond the list, or a tool switched off, shows no shape.
  ApplyTool(ToolOf(static_cast<TNGCToolType>(11), 6, 40));
  for (TGLDummyCube* group :
       {o.ToolGeneric, o.ToolFlatEndMill, o.ToolBallNoseEndMill, o.ToolDrill, o.ToolProbe, o.ToolSaw, o.ToolPlasma,
        o.ToolDragKnife, o.ToolLathe, o.ToolLaser, o.ToolWaterjet, o.ToolScanAnalog})
    EXPECT_FALSE(group->Visible()) << group->Name().toStdString();
  Positions.ToolVisible = false;
  ApplyTool(ToolOf(ngctty_Drill, 6, 40));
  EXPECT_FALSE(o.ToolDrill->Visible());
  Positions.ToolVisible = true;

  // The scan head moves to +V where the tool shapes move to -V; it has a tip, no vector.
  Tool.Mode = sctm_ScanAnalog;
  Tool.LaserBeamHeight = 25;
  // The record still names an end mill, but the scan mode decides which shape is shown.
  ApplyTool(ToolOf(ngctty_FlatEndMill, 6, 40));
  EXPECT_EQ(o.ToolScanAnalog->Position(), glm::vec3(0, 0, 40));
  EXPECT_EQ(o.ToolFlatEndMill->Position(), glm::vec3(0, 0, -40));
  EXPECT_TRUE(o.ToolScanAnalog->Visible());
  EXPECT_FALSE(o.ToolFlatEndMill->Visible());
  EXPECT_EQ(o.ToolScanAnalogBeam->Nodes()[1].Z, -25);
  EXPECT_EQ(F().CurrentToolTip(), o.ToolScanAnalogTip);
  EXPECT_LT(glm::length(o.CameraTarget->AbsolutePosition() - o.ToolScanAnalogTip->AbsolutePosition()), 1e-4f);

  // Without the marker switch the marker is hidden.
  F().SetTCPAxesReferenceVisible(false);
  // Forced, because neither record has changed since the last update.
  F().UpdatePositions(true);
  EXPECT_FALSE(o.TCPAxesReference->Visible());
}

}  // namespace
