// The tool in the spindle: the parts of the current tool type's shape sized from the tool record, its tip marker and
// direction vector, the camera that follows the tip, the TCP axes marker, and the choice of the one shape shown.
//
// Every shape group has the tool tip at its origin and the tool going up its Z axis; cylinders and spheres run along
// their own Y axis, which the form turned onto the group's Z axis (vxGLSceneFrameTree.cpp). A part that stands on
// another (a barrel on a needle, a saw disk under its shaft) is placed in that part's frame, along its Y axis.
// Sizes are handed over as they come: a length shorter than the parts below it gives a part of negative height.
#include "vxGLSceneFrame.h"

#include "vxGLSceneHelpers.h"

#include <array>
#include <cmath>
#include <numbers>

namespace {

constexpr int ToolTypeCount = 11;  // ngctty_Generic .. ngctty_Waterjet
constexpr int ShapesWithTip = 7;   // ngctty_Generic .. ngctty_Plasma
// The ball-nose body reaches this far into its head, so that no gap shows between them.
constexpr float BallNoseBodyOverlap = 0.01f;
// The direction vector's second colour: the tool colour at half its brightness.
constexpr float DirectionVectorShade = -0.5f;

// The tool shape groups in the order of the tool types.
std::array<TGLDummyCube*, ToolTypeCount> ToolGroups(const TGLSceneFrameObjects& O) {
  return {O.ToolGeneric, O.ToolFlatEndMill, O.ToolBallNoseEndMill, O.ToolDrill, O.ToolProbe,   O.ToolSaw,
          O.ToolPlasma,  O.ToolDragKnife,   O.ToolLathe,           O.ToolLaser, O.ToolWaterjet};
}

std::array<TGLPoints*, ShapesWithTip> ToolTips(const TGLSceneFrameObjects& O) {
  return {O.ToolGenericTip, O.ToolFlatEndMillTip, O.ToolBallNoseEndMillTip, O.ToolDrillTip,
          O.ToolProbeTip,   O.ToolSawTip,         O.ToolPlasmaTip};
}

void SetRadii(TGLCylinder& C, double R) { C.SetRadius(float(R)); }

void SetAt(TGLBaseSceneObject& O, double X, double Y, double Z) { O.SetPosition(float(X), float(Y), float(Z)); }

// Height of a cone of diameter D with the point angle Angle (degrees). A point angle of 0 or less, or a text that is
// no number, has no cone: the drill is drawn with a flat end instead of a needle of endless length.
double DrillPointHeight(double D, double Angle) {
  if (!(Angle > 0)) return 0;
  return D / 2 / std::tan(Angle / 2 * std::numbers::pi / 180);
}

}  // namespace

TGLPoints* TGLSceneFrame::CurrentToolTip() const {
  if (FToolInfo.Mode == sctm_ScanAnalog) return FObjects.ToolScanAnalogTip;
  const int type = FToolInfo.Info.ToolType;
  return type >= 0 && type < ShapesWithTip ? ToolTips(FObjects)[size_t(type)] : nullptr;
}

void TGLSceneFrame::UpdateToolGeometry(const TGLSceneAxesPositions&, const glm::dvec3& V, double TipOffset) {
  const TGLSceneFrameObjects& o = FObjects;
  const TNGCToolInfo& t = FToolInfo.Info;
  const double d = t.Diameter, l = t.OffsetZ;
  const glm::dvec3 down = -V;
  // The shape of the tool type, from the record.
  if (FToolInfo.Mode == sctm_UseInfo) {
    switch (t.ToolType) {
      case ngctty_Generic: {
        SetAt(*o.ToolGeneric, down.x, down.y, down.z);
        const double needle = o.ToolGenericNeedle->Height();
        SetAt(*o.ToolGenericNeedle, 0, 0, needle / 2 - TipOffset);
        o.ToolGenericNeedle->SetTopRadius(float(d / 2));
        const double barrel = l - needle;
        o.ToolGenericBarrel->SetHeight(float(barrel));
        SetAt(*o.ToolGenericBarrel, 0, (barrel + needle) / 2, 0);
        SetRadii(*o.ToolGenericBarrel, d / 2);
        break;
      }
      case ngctty_FlatEndMill:
        SetAt(*o.ToolFlatEndMill, down.x, down.y, down.z);
        o.ToolFlatEndMillBody->SetHeight(float(l));
        SetRadii(*o.ToolFlatEndMillBody, d / 2);
        SetAt(*o.ToolFlatEndMillBody, 0, 0, l / 2 - TipOffset);
        break;
      case ngctty_BallNoseEndMill: {
        SetAt(*o.ToolBallNoseEndMill, down.x, down.y, down.z);
        o.ToolBallNoseEndMillHead->SetRadius(float(d / 2));
        SetAt(*o.ToolBallNoseEndMillHead, 0, 0, d / 2 - TipOffset);
        const double body = l - d / 2;
        SetRadii(*o.ToolBallNoseEndMillBody, d / 2);
        o.ToolBallNoseEndMillBody->SetHeight(float(body));
        SetAt(*o.ToolBallNoseEndMillBody, 0, 0, body / 2 - BallNoseBodyOverlap);
        break;
      }
      case ngctty_Drill: {
        const double h = DrillPointHeight(d, t.ToolParam51);
        SetAt(*o.ToolDrill, down.x, down.y, down.z);
        SetAt(*o.ToolDrillNeedle, 0, 0, h / 2 - TipOffset);
        o.ToolDrillNeedle->SetBottomRadius(0);
        o.ToolDrillNeedle->SetHeight(float(h));
        o.ToolDrillNeedle->SetTopRadius(float(d / 2));
        const double barrel = l - h;
        o.ToolDrillBarrel->SetHeight(float(barrel));
        SetAt(*o.ToolDrillBarrel, 0, (barrel + h) / 2, 0);
        SetRadii(*o.ToolDrillBarrel, d / 2);
        break;
      }
      case ngctty_Probe: {
        SetAt(*o.ToolProbe, down.x, down.y, down.z);
        const double stem = t.ToolParam55 - t.ToolParam56 - d;
        const double cup = t.ToolParam56, barrel = t.ToolParam57;
        const double body = l - d - stem - cup - barrel;
        o.ToolProbeStylusBall->SetRadius(float(d / 2));
        SetAt(*o.ToolProbeStylusBall, 0, 0, d / 2);
        SetRadii(*o.ToolProbeStylusStem, t.ToolParam51 / 2);
        o.ToolProbeStylusStem->SetHeight(float(stem));
        SetAt(*o.ToolProbeStylusStem, 0, 0, d + stem / 2);
        o.ToolProbeStylusCup->SetBottomRadius(float(t.ToolParam51 / 2));
        o.ToolProbeStylusCup->SetTopRadius(float(t.ToolParam52 / 2));
        o.ToolProbeStylusCup->SetHeight(float(cup));
        SetAt(*o.ToolProbeStylusCup, 0, 0, d + stem + cup / 2);
        SetRadii(*o.ToolProbeBarrel, t.ToolParam53 / 2);
        o.ToolProbeBarrel->SetHeight(float(barrel));
        SetAt(*o.ToolProbeBarrel, 0, 0, d + stem + cup + barrel / 2);
        SetRadii(*o.ToolProbeBody, t.ToolParam54 / 2);
        o.ToolProbeBody->SetHeight(float(body));
        SetAt(*o.ToolProbeBody, 0, 0, d + stem + cup + barrel + body / 2);
        break;
      }
      case ngctty_Saw: {
        SetAt(*o.ToolSaw, down.x, down.y, down.z);
        const double width = t.ToolParam01, shaft = l - width;
        o.ToolSawShaft->SetHeight(float(shaft));
        SetRadii(*o.ToolSawShaft, t.ToolParam51 / 2);
        SetAt(*o.ToolSawShaft, 0, 0, shaft / 2 + width - TipOffset);
        // Without a disk the shaft is closed at its bottom.
        o.ToolSawShaft->SetParts(width > 0 ? TGLCylinderParts(cySides | cyTop)
                                           : TGLCylinderParts(cySides | cyBottom | cyTop));
        o.ToolSawDisk->SetHeight(float(width));
        SetRadii(*o.ToolSawDisk, d / 2);
        SetAt(*o.ToolSawDisk, 0, -(shaft + width) / 2, 0);
        BuildSawDiskOutline(*o.ToolSawDisk, *o.ToolSawDiskTop, *o.ToolSawDiskBottom, 0);
        o.ToolSawDiskTop->SetPitchAngle(90);
        o.ToolSawDiskBottom->SetPitchAngle(90);
        break;
      }
      case ngctty_Plasma: {
        SetAt(*o.ToolPlasma, down.x, down.y, down.z);
        const double needle = t.ToolParam53, head = t.ToolParam54, body = t.ToolParam55;
        const double barrel = l - needle - head - body;
        o.ToolPlasmaNeedle->SetBottomRadius(float(d / 2));
        o.ToolPlasmaNeedle->SetTopRadius(float(t.ToolParam51 / 2));
        o.ToolPlasmaNeedle->SetHeight(float(needle));
        SetAt(*o.ToolPlasmaNeedle, 0, 0, needle / 2);
        SetRadii(*o.ToolPlasmaNeedleHead, t.ToolParam51 / 2);
        o.ToolPlasmaNeedleHead->SetHeight(float(head));
        SetAt(*o.ToolPlasmaNeedleHead, 0, 0, needle + head / 2);
        SetRadii(*o.ToolPlasmaNeedleBody, t.ToolParam51 / 2);
        o.ToolPlasmaNeedleBody->SetHeight(float(body));
        SetAt(*o.ToolPlasmaNeedleBody, 0, 0, needle + head + body / 2);
        SetRadii(*o.ToolPlasmaBarrel, t.ToolParam52 / 2);
        o.ToolPlasmaBarrel->SetHeight(float(barrel));
        SetAt(*o.ToolPlasmaBarrel, 0, 0, needle + head + body + barrel / 2);
        break;
      }
      default:  // drag knife, lathe, laser, waterjet: empty groups
        break;
    }
  }

  // Tip markers and direction vectors of the seven shapes that have them.
  const TGLColor color = ColorToGLColor(FToolColor);
  const TGLColor shade = ColorToGLColor(ChangeColorBrightness(FToolColor, DirectionVectorShade));
  for (TGLPoints* tip : ToolTips(o)) {
    SetAt(*tip, 0, 0, -TipOffset);
    for (int axis = 0; axis < 2; ++axis) tip->SetAxisVisible(axis, false);
    if (FToolDirectionVectorVisible) {
      TGLAxisInfo z = tip->AxisInfo(2);
      z.Visible = true;
      z.Color = color;
      z.Color2 = shade;
      tip->SetAxisInfo(2, z);
    } else {
      tip->SetAxisVisible(2, false);
    }
  }
  // The saw's vector lies in the plane of its disk.
  if (FToolDirectionVectorVisible) o.ToolSawTip->SetPitchAngle(90);

  // The analog scan head: moved the other way from the tool shapes.
  if (FToolInfo.Mode == sctm_ScanAnalog) {
    SetAt(*o.ToolScanAnalog, V.x, V.y, V.z);
    o.ToolScanAnalogModel->SetPosition(0, 0, 0);
    TGLSceneLines& beam = *o.ToolScanAnalogBeam;
    if (beam.NodeCount() >= 2) {
      const TCNCLinesNode& end = beam.Nodes()[1];
      beam.SetNode(1, glm::vec3(end.X, end.Y, -FToolInfo.LaserBeamHeight));
    }
    SetAt(*o.ToolScanAnalogTip, 0, 0, -TipOffset);
  }

  TGLPoints* tip = CurrentToolTip();
  // The camera keeps looking at the tip.
  if (FFollowTool && tip) o.CameraTarget->SetAbsolutePosition(tip->AbsolutePosition());
  // The TCP axes marker at the tip; where it last was for a shape without a tip.
  if (!FTCPAxesReferenceVisible) {
    o.TCPAxesReference->SetVisible(false);
    return;
  }
  if (tip) o.TCPAxesReference->SetAbsolutePosition(tip->AbsolutePosition());
  o.TCPAxesReference->SetVisible(true);
}

void TGLSceneFrame::SelectToolShape(const TGLSceneAxesPositions& Working) {
  const std::array<TGLDummyCube*, ToolTypeCount> groups = ToolGroups(FObjects);
  const bool shown = Working.ToolVisible && FToolVisible;
  const bool scan = FToolInfo.Mode == sctm_ScanAnalog;
  const int type = FToolInfo.Info.ToolType;
  for (int i = 0; i < ToolTypeCount; ++i) groups[size_t(i)]->SetVisible(shown && !scan && i == type);
  FObjects.ToolScanAnalog->SetVisible(shown && scan);
}

void TGLSceneFrame::BuildSawDiskOutline(TGLCylinder& Disk, TGLSceneLines& TopLines, TGLSceneLines& BottomLines,
                                        float Grow) {
  const float alpha = TopLines.NodeColor().a;
  for (TGLSceneLines* lines : {&TopLines, &BottomLines}) {
    lines->SetAntiAliased(true);
    lines->SetMode(TGLLinesMode::Loop);
    lines->SetUseNodeColorForLines(true);
    lines->ClearNodes();
    lines->SetPickable(false);
    lines->SetNodeColor({0, 0, 0, alpha});
    lines->SetLineWidth(1);
  }
  const int n = Disk.Slices();
  const float top = Disk.TopRadius() + Grow, bottom = Disk.BottomRadius() + Grow, half = Disk.Height() / 2;
  TopLines.ReserveNodes(size_t(std::max(n, 0)));
  BottomLines.ReserveNodes(size_t(std::max(n, 0)));
  for (int k = 0; k < n; ++k) {
    const double a = k * 2 * std::numbers::pi / n;
    const float c = float(std::cos(a)), s = float(std::sin(a));
    TopLines.AddNode(top * c, top * s, half);
    BottomLines.AddNode(bottom * c, bottom * s, -half);
  }
}
