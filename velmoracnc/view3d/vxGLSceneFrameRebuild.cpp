// The rebuild of the decorations that ends a batched update: origin markers, background, work extents, tool colours,
// grid, joint limits, the workpiece model's material and place.
#include "vxGLSceneFrame.h"

#include "vxExceptionUtils.h"
#include "vxGLOriginArrows.h"
#include "vxGLSceneHelpers.h"
#include "vxSFHash.h"
#include "vxView3DLog.h"
#include "vxVMManager.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace {

// Colours of the tool parts that do not take the tool colour.
constexpr TColor ProbeBallColor = 0x0000FF;          // red
constexpr TColor ProbeStemColor = 0xFFFFFF;          // white
constexpr TColor ProbeCupColor = 0xD3D3D3;           // light grey
constexpr TColor ProbeBarrelColor = 0xA9A9A9;        // dark grey
constexpr TColor ProbeBodyColor = 0x696969;          // dim grey
constexpr TColor PlasmaNeedleColor = 0x20A5DA;       // goldenrod
constexpr TColor PlasmaHeadColor = 0x0B86B8;         // dark goldenrod
constexpr TColor PlasmaBodyColor = 0x808080;         // grey
constexpr TColor PlasmaBarrelColor = 0x696969;       // dim grey
constexpr TColor JointsLimitsEdgesColor = 0xFF0000;  // blue
// The saw's shaft is drawn darker than its disk.
constexpr float SawShaftBrightness = -0.4f;
// The grid never carries more lines than this along X or Y: a longer travel is cut to this many steps about its
// centre.
constexpr double GridMaxSteps = 2000;

// Appearance of one tool primitive: colour C with the tool opacity, unlit.
void PaintToolPart(TGLSceneObject& Part, TColor Color, int Opacity) {
  Part.ModifyMaterial([&](TGLMaterial& M) {
    const float alpha = Opacity == 100 ? 1.0f : float(Opacity) / 100;
    M.BlendingMode = Opacity == 100 ? bmOpaque : bmTransparency;
    const TGLColor c = ColorToGLColor(Color, alpha);
    M.FrontProperties.Ambient = c;
    M.FrontProperties.Diffuse = c;
    M.FrontProperties.Emission = c;
    M.NoLighting = true;
  });
}

// The range of grid lines along one axis: the travel, or 2000 steps about its centre when the travel is longer.
void GridRange(double Min, double Max, double Step, float& From, float& To) {
  if (std::abs((Max - Min) / Step) > GridMaxSteps) {
    const double c = Min + std::abs(Max - Min) / 2;
    From = float(c - GridMaxSteps / 2 * Step);
    To = float(c + GridMaxSteps / 2 * Step);
  } else {
    From = float(Min);
    To = float(Max);
  }
}

// Alpha of the grid's outline and label: invisible with the grid, otherwise a little more opaque than the grid.
float GridDecorationAlpha(int Opacity, int Extra) {
  return Opacity == 0 ? 0.0f : std::min(1.0f, float(Opacity + Extra) / 100);
}

}  // namespace

void TGLSceneFrame::RebuildScene() {
  if (FDestroying || !FHost->HasRenderingContext() || !FHost->FrameVisible()) return;
  ++FRebuildCount;
  FGLScene.BeginUpdate();
  CallProtected(lcView3D, Q_FUNC_INFO, [this] {
    RebuildOriginMarkers();
    UpdateBackground();
    RebuildWorkExtents();
    RebuildToolAppearance();
    RebuildGrid();
    RebuildJointsLimits();
    UpdateWorkExtentsLabels();
    UpdatePositions(true);
    ApplyModelMaterial();
    FModel->SetPosition(float(FModelOriginX), float(FModelOriginY), float(FModelOriginZ));
    return true;
  });
  FGLScene.EndUpdate();
}

void TGLSceneFrame::RebuildOriginMarkers() {
  FObjects.MCSOriginArrows->SetVisible(FMCSOriginVisible);
  FObjects.MCSOriginLines->SetVisible(false);
  FObjects.WCSOriginDisk->SetVisible(FWCSOriginVisible);
}

// ---------------------------------------------------------------------------------------------------------------------
// Background.

void TGLSceneFrame::UpdateBackground() {
  if (!FBackgroundHasChanged) return;
  FBackgroundHasChanged = false;
  FHost->SetFrameColor(FBackgroundColor);
  TGLHUDSprite& sprite = *FObjects.SceneBackground;
  if (FBackgroundGradientLuminance != 0) {
    // Red in the high byte; each channel moved towards white (positive) or black (negative) by luminance / 1000.
    const uint32_t base = uint32_t(ColorToRGBValue(TColor(ColorToRGB(FBackgroundColor))));
    uint8_t r, g, b;
    ChangeRGBBrightness(uint8_t(base >> 16), uint8_t(base >> 8), uint8_t(base),
                        float(FBackgroundGradientLuminance) / 1000, r, g, b);
    // Both colours opaque: the sprite is drawn without blending.
    constexpr uint32_t opaque = 0xFF000000u;
    const uint32_t centre = opaque | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
    const TGLSceneBuffer& buffer = FHost->SceneBuffer();
    SetupGradientHUDSprite(sprite, buffer.Width(), buffer.Height(), centre, opaque | base);
    // The sprite no longer holds the picture: a later picture background reads it again.
    FBackgroundImageLoaded = false;
  } else {
    ShowBackgroundPicture();
  }
  const TGLColor background = ColorToGLColor(FBackgroundColor);
  FHost->SceneBuffer().SetBackgroundColor(background);
  FGLScene.SetFogColor(background);
}

void TGLSceneFrame::ShowBackgroundPicture() {
  TGLHUDSprite& sprite = *FObjects.SceneBackground;
  uint32_t hash = 0;
  if (!QFileInfo(FBackgroundImageFileName).isFile() || !GetFileHash(FBackgroundImageFileName, hash, 0)) {
    sprite.SetVisible(false);
    return;
  }
  if (!FBackgroundImageLoaded || hash != FBackgroundImageHash) {
    FBackgroundImageHash = hash;
    FBackgroundImageLoaded = false;
    auto picture = std::make_shared<TGLTextureImage>();
    // A file that is no picture stays hidden, and is read again at the next update (it may be fixed by then).
    if (!FHost->LoadPicture(FBackgroundImageFileName, *picture) || picture->IsEmpty()) {
      sprite.SetVisible(false);
      return;
    }
    sprite.ModifyMaterial([&](TGLMaterial& M) {
      M.Texture.Image = picture;
      M.Texture.Enabled = true;
    });
    sprite.SetWidth(float(picture->Width()));
    sprite.SetHeight(float(picture->Height()));
    sprite.SetPosition(float(picture->Width()) / 2, float(picture->Height()) / 2, 0);
    FBackgroundImageLoaded = true;
  }
  sprite.SetVisible(true);
}

// ---------------------------------------------------------------------------------------------------------------------
// Work extents.

void TGLSceneFrame::RebuildWorkExtents() {
  TGLCube& cube = *FObjects.WorkExtentsCube;
  if (!WorkExtentsAvailable() || !FWorkExtentsVisible) {
    cube.SetVisible(false);
    return;
  }
  cube.SetPosition(float(FWorkExtentsMinX + (FWorkExtentsMaxX - FWorkExtentsMinX) / 2),
                   float(FWorkExtentsMinY + (FWorkExtentsMaxY - FWorkExtentsMinY) / 2),
                   float(FWorkExtentsMinZ + (FWorkExtentsMaxZ - FWorkExtentsMinZ) / 2));
  // The cube's setters change its geometry only for a new size.
  cube.SetCubeWidth(float(FWorkExtentsMaxX - FWorkExtentsMinX));
  cube.SetCubeHeight(float(FWorkExtentsMaxY - FWorkExtentsMinY));
  cube.SetCubeDepth(float(FWorkExtentsMaxZ - FWorkExtentsMinZ));
  cube.SetVisible(true);

  // A label turns red when the box leaves the travel along its axis.
  const TGLColor red{1, 0, 0, 1}, normal = ColorToGLColor(FAxisTextColor);
  const auto outside = [](double MinLimit, double MaxLimit, double Min, double Max) {
    return MinLimit > Min || Max > MaxLimit;
  };
  FWorkExtentsHudTextWidth->SetModulateColor(
      outside(FXMinLimit, FXMaxLimit, FWorkExtentsMinX, FWorkExtentsMaxX) ? red : normal);
  FWorkExtentsHudTextHeight->SetModulateColor(
      outside(FYMinLimit, FYMaxLimit, FWorkExtentsMinY, FWorkExtentsMaxY) ? red : normal);
  FWorkExtentsHudTextDepth->SetModulateColor(
      outside(FZMinLimit, FZMaxLimit, FWorkExtentsMinZ, FWorkExtentsMaxZ) ? red : normal);
  FWorkExtentsHudTextWidth->SetText(QString::asprintf("X: %.2f", double(cube.CubeWidth())));
  FWorkExtentsHudTextHeight->SetText(QString::asprintf("Y: %.2f", double(cube.CubeHeight())));
  FWorkExtentsHudTextDepth->SetText(QString::asprintf("Z: %.2f", double(cube.CubeDepth())));
}

// ---------------------------------------------------------------------------------------------------------------------
// Tool appearance.

void TGLSceneFrame::RebuildToolAppearance() {
  const TGLSceneFrameObjects& o = FObjects;
  const int t = FToolTransparency;
  const std::pair<TGLSceneObject*, TColor> parts[] = {
      {o.ToolGenericBarrel, FToolColor},
      {o.ToolGenericNeedle, FToolColor},
      {o.ToolFlatEndMillBody, FToolColor},
      {o.ToolBallNoseEndMillHead, FToolColor},
      {o.ToolBallNoseEndMillBody, FToolColor},
      {o.ToolDrillBarrel, FToolColor},
      {o.ToolDrillNeedle, FToolColor},
      {o.ToolProbeStylusBall, ProbeBallColor},
      {o.ToolProbeStylusStem, ProbeStemColor},
      {o.ToolProbeStylusCup, ProbeCupColor},
      {o.ToolProbeBarrel, ProbeBarrelColor},
      {o.ToolProbeBody, ProbeBodyColor},
      {o.ToolSawShaft, ChangeColorBrightness(FToolColor, SawShaftBrightness)},
      {o.ToolSawDisk, FToolColor},
      {o.ToolPlasmaNeedle, PlasmaNeedleColor},
      {o.ToolPlasmaNeedleHead, PlasmaHeadColor},
      {o.ToolPlasmaNeedleBody, PlasmaBodyColor},
      {o.ToolPlasmaBarrel, PlasmaBarrelColor},
  };
  for (const auto& [part, color] : parts) PaintToolPart(*part, color, t);

  // The disk outlines fade only in the last tenth of the opacity, so that a see-through saw keeps its outline.
  const int clamped = std::clamp(t, 0, 100);
  const float outlineAlpha = clamped <= 10 ? float(clamped) / 10 : 1.0f;
  for (TGLSceneLines* outline : {o.ToolSawDiskTop, o.ToolSawDiskBottom})
    if (outline->NodeColor().a != outlineAlpha) outline->SetNodesAlpha(outlineAlpha);

  for (TGLPoints* tip : {o.ToolGenericTip, o.ToolFlatEndMillTip, o.ToolBallNoseEndMillTip, o.ToolDrillTip,
                         o.ToolProbeTip, o.ToolSawTip, o.ToolPlasmaTip, o.ToolScanAnalogTip}) {
    tip->SetColors({ColorToGLColor(FToolTipColor)});
    if (FToolTipSize > 0) {
      tip->SetSize(float(FToolTipSize));
      tip->SetPointParametersEnabled(true);
    } else {
      tip->SetPointParametersEnabled(false);
    }
  }
}

// ---------------------------------------------------------------------------------------------------------------------
// Grid.

void TGLSceneFrame::RebuildGrid() {
  const TGLSceneFrameObjects& o = FObjects;
  if (!FGridVisible) {
    o.GridRoot->SetVisible(false);
    return;
  }
  const double s = FGridSize;
  const float z = float(FGridZPosition);
  // A size that is not a positive number (0 before the owner sets it, negative, NaN) builds no grid lines; the
  // outline and its label still show the travel.
  const bool stepValid = std::isfinite(s) && s > 0;
  o.Grid->SetVisible(stepValid);
  if (stepValid) {
    float x0, x1, y0, y1;
    GridRange(FXMinLimit, FXMaxLimit, s, x0, x1);
    GridRange(FYMinLimit, FYMaxLimit, s, y0, y1);
    const TGLSamplingScale zScale = o.Grid->ZSamplingScale();
    o.Grid->SetXSamplingScale({x0, x1, 0, float(s)});
    o.Grid->SetYSamplingScale({y0, y1, 0, float(s)});
    o.Grid->SetZSamplingScale({zScale.Min, zScale.Max, 0, float(s)});
  }
  o.Grid->SetLineColor(ColorToGLColor(FGridColor, float(FGridTransparency) / 100));
  const glm::vec3 at = o.Grid->Position();
  o.Grid->SetPosition(at.x, at.y, z);

  TGLSceneLines& outline = *o.GridExtents;
  outline.ClearNodes();
  outline.SetLineWidth(2);
  outline.SetNodeColor(ColorToGLColor(FGridColor, GridDecorationAlpha(FGridTransparency, 30)));
  const float xMin = float(FXMinLimit), xMax = float(FXMaxLimit), yMin = float(FYMinLimit), yMax = float(FYMaxLimit);
  for (const glm::vec3& p : {glm::vec3(xMin, yMin, z), glm::vec3(xMin, yMax, z), glm::vec3(xMax, yMax, z),
                             glm::vec3(xMax, yMin, z), glm::vec3(xMin, yMin, z)})
    outline.AddNode(p);

  o.GridText->SetScale(0.15f, 0.15f, 1);
  o.GridText->SetModulateColor(ColorToGLColor(FGridColor, GridDecorationAlpha(FGridTransparency, 40)));
  o.GridText->SetPosition(float(FXMinLimit + 6), float(FYMinLimit - 2), z);

  FHost->Repaint();
  o.GridRoot->SetVisible(true);
}

// ---------------------------------------------------------------------------------------------------------------------
// Joint limits.

void TGLSceneFrame::RebuildJointsLimits() {
  TGLSceneLines& box = *FObjects.JointsLimits;
  TGLSceneLines& corners = *FObjects.JointsLimitsEdges;
  if (!FJointsLimitsVisible || FJointsLimitsColor == clNone) {
    box.SetVisible(false);
    corners.SetVisible(false);
    return;
  }
  box.ClearNodes();
  box.SetLineWidth(1);
  box.SetMode(TGLLinesMode::Segments);
  box.SetNodeColor(ColorToGLColor(FJointsLimitsColor, 0.4f));
  corners.ClearNodes();
  corners.SetLineWidth(2);
  corners.SetMode(TGLLinesMode::Segments);
  corners.SetNodeColor(ColorToGLColor(JointsLimitsEdgesColor, 1));

  const float x0 = float(FXMinLimit), x1 = float(FXMaxLimit), y0 = float(FYMinLimit), y1 = float(FYMaxLimit);
  const float z0 = float(FZMinLimit), z1 = float(FZMaxLimit);
  // The corner length: a third of the smaller side of the table, at most 20 once that side passes 200.
  float l = std::min(x1 - x0, y1 - y0);
  l = l / 10 > 20 ? 20 : l / 3;

  const auto segment = [](TGLSceneLines& Lines, const glm::vec3& A, const glm::vec3& B) {
    Lines.AddNode(A);
    Lines.AddNode(B);
  };
  // The twelve edges, each shortened by the corner length at both ends: bottom face, top face, then the verticals.
  for (float z : {z0, z1}) {
    segment(box, {x0 + l, y0, z}, {x1 - l, y0, z});
    segment(box, {x1, y0 + l, z}, {x1, y1 - l, z});
    segment(box, {x1 - l, y1, z}, {x0 + l, y1, z});
    segment(box, {x0, y1 - l, z}, {x0, y0 + l, z});
  }
  for (const glm::vec2& c : {glm::vec2(x0, y0), glm::vec2(x1, y0), glm::vec2(x1, y1), glm::vec2(x0, y1)})
    segment(box, {c.x, c.y, z0 + l}, {c.x, c.y, z1 - l});

  // At each corner three segments of the corner length along its edges, into the box.
  const glm::vec2 xy[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  for (int k = 0; k < 8; ++k) {
    const glm::vec2 c = xy[k % 4];
    const bool top = k >= 4;
    const glm::vec3 p(c.x, c.y, top ? z1 : z0);
    const float sx = (k % 4 == 0 || k % 4 == 3) ? l : -l;
    const float sy = k % 4 < 2 ? l : -l;
    const float sz = top ? -l : l;
    segment(corners, p, p + glm::vec3(sx, 0, 0));
    segment(corners, p, p + glm::vec3(0, sy, 0));
    segment(corners, p, p + glm::vec3(0, 0, sz));
  }
  box.SetVisible(true);
  corners.SetVisible(true);
}

// ---------------------------------------------------------------------------------------------------------------------
// Workpiece model.

void TGLSceneFrame::ApplyModelMaterial() {
  const float alpha = float(FModelTransparency) / 100;
  FModel->ModifyMaterial([&](TGLMaterial& M) {
    M.BlendingMode = FModelTransparency != 100 ? bmTransparency : bmOpaque;
    const TGLColor c = ColorToGLColor(FModelColor, alpha);
    M.BackProperties.Ambient = c;
    M.FrontProperties.Ambient = c;
    M.BackProperties.Diffuse = c;
    M.FrontProperties.Diffuse = c;
  });
}
