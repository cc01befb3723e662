#include "vxGLSceneHelpers.h"

#include "vxExceptionUtils.h"
#include "vxGLCamera.h"
#include "vxGLLineSetObject.h"
#include "vxGLMeshObjects.h"
#include "vxGLSceneLines.h"
#include "vxIGLScene.h"
#include "vxView3DLog.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------------------------------------------------------------
// Bounds.

void TGLBoundingBox::Add(const glm::vec3& Point) {
  if (Empty) {
    Min = Max = Point;
    Empty = false;
    return;
  }
  Min = glm::min(Min, Point);
  Max = glm::max(Max, Point);
}

void TGLBoundingBox::Add(const TGLBoundingBox& Box) {
  if (Box.Empty) return;
  Add(Box.Min);
  Add(Box.Max);
}

float TGLBoundingBox::Radius() const { return Empty ? 0.0f : glm::length(Max - Min) / 2; }

namespace {

// The nodes of a set as min and max, without touching the box per node (the tool path has millions of them).
void AddNodes(const std::vector<TCNCLinesNode>& Nodes, const glm::vec3& Offset, TGLBoundingBox& Box) {
  if (Nodes.empty()) return;
  float x0 = Nodes[0].X, y0 = Nodes[0].Y, z0 = Nodes[0].Z;
  float x1 = x0, y1 = y0, z1 = z0;
  for (const TCNCLinesNode& n : Nodes) {
    x0 = std::min(x0, n.X);
    x1 = std::max(x1, n.X);
    y0 = std::min(y0, n.Y);
    y1 = std::max(y1, n.Y);
    z0 = std::min(z0, n.Z);
    z1 = std::max(z1, n.Z);
  }
  Box.Add(glm::vec3(x0, y0, z0) + Offset);
  Box.Add(glm::vec3(x1, y1, z1) + Offset);
}

// A tool-path set and its visible child sets, each moved by its own position and those of its parents.
void AddLineSetTree(const TGLLines& Lines, const glm::vec3& Offset, TGLBoundingBox& Box) {
  if (!Lines.Visible) return;
  const glm::vec3 at = Offset + glm::vec3(Lines.PositionX, Lines.PositionY, Lines.PositionZ);
  AddNodes(Lines.Nodes(), at, Box);
  for (const auto& c : Lines.Children()) AddLineSetTree(*c, at, Box);
}

void AddMesh(const TGLFreeForm& Mesh, const glm::mat4& Absolute, TGLBoundingBox& Box) {
  glm::vec3 lo, hi;
  if (!Mesh.GetExtents(lo, hi)) return;
  for (int k = 0; k < 8; ++k) {
    const glm::vec3 corner(k & 1 ? hi.x : lo.x, k & 2 ? hi.y : lo.y, k & 4 ? hi.z : lo.z);
    Box.Add(glm::vec3(Absolute * glm::vec4(corner, 1)));
  }
}

void AddChildren(const TGLBaseSceneObject& Object, const glm::mat4& Absolute, TGLBoundingBox& Box) {
  for (int i = 0; i < Object.Count(); ++i) {
    const TGLBaseSceneObject* c = Object.Child(i);
    if (!c->Visible()) continue;
    const glm::mat4 m = Absolute * c->LocalMatrix();
    const glm::vec3 translation(m[3]);
    switch (c->Kind()) {
      case TGLObjectKind::Lines: AddNodes(static_cast<const TGLSceneLines*>(c)->Nodes(), translation, Box); break;
      case TGLObjectKind::LineSet:
        if (const TGLLines* lines = static_cast<const TGLLineSetObject*>(c)->Lines())
          AddLineSetTree(*lines, translation, Box);
        break;
      case TGLObjectKind::FreeForm: AddMesh(*static_cast<const TGLFreeForm*>(c), m, Box); break;
      default: break;
    }
    AddChildren(*c, m, Box);
  }
}

}  // namespace

bool GetSceneBounds(const TGLBaseSceneObject* Root, TGLBoundingBox& Box) {
  Box = TGLBoundingBox();
  if (!Root) return false;
  return CallProtected(lcView3D, Q_FUNC_INFO, [&] {
    AddChildren(*Root, Root->AbsoluteMatrix(), Box);
    return !Box.Empty;
  });
}

// ---------------------------------------------------------------------------------------------------------------------
// Fit.

namespace {

// Camera offsets from the target before the distance is set: 10000 along the view axis; Top and Bottom lean 0.1 off
// the vertical so that the view direction is never parallel to the camera's up axis (Z). The lean decides which way
// the picture turns: Top leans towards -Y, so that it reads as a plan (X to the right, Y up, as from the front and
// then over); Bottom leans towards +Y and keeps Y up, mirrored in X as a view from below is.
struct TAxisView {
  int Axis;      // 0 X, 1 Y, 2 Z: the target sits on the box face across this axis
  bool MaxSide;  // on the face at the maximum of that axis
  glm::vec3 Offset;
  int Across[2];  // the two box sizes across the view
};

constexpr TAxisView AxisViews[] = {
    {1, false, {0, -10000, 0}, {0, 2}},     // Front
    {1, true, {0, 10000, 0}, {0, 2}},       // Back
    {2, true, {0, -0.1f, 10000}, {0, 1}},   // Top
    {2, false, {0, 0.1f, -10000}, {0, 1}},  // Bottom
    {0, false, {-10000, 0, 0}, {2, 1}},     // Left
    {0, true, {10000, 0, 0}, {2, 1}},       // Right
};

// 10000 / sqrt(2): the isometric cameras look down (or up) at 35.26 degrees.
constexpr float IsoHeight = 7071.06781f;
constexpr glm::vec3 IsoViews[] = {
    {10000, -10000, IsoHeight},  {-10000, -10000, IsoHeight},  {-10000, 10000, IsoHeight},  {10000, 10000, IsoHeight},
    {10000, -10000, -IsoHeight}, {-10000, -10000, -IsoHeight}, {-10000, 10000, -IsoHeight}, {10000, 10000, -IsoHeight},
};

// Room around the fitted size: one per cent.
constexpr double FitMargin = 1.01;

}  // namespace

bool ZoomSceneToFit(IGLScene* Scene, const TGLSceneBuffer& Viewer, TGLBaseSceneObject* Root, TGLZoomMode Mode) {
  TGLCamera* camera = Viewer.Camera();
  if (!Root || !camera || !camera->TargetObject()) return false;
  TGLBoundingBox box;
  if (!GetSceneBounds(Root, box)) return false;
  if (uint8_t(Mode) > GLZoomModeLast) return false;
  return CallProtected(lcView3D, Q_FUNC_INFO, [&] {
    TGLBaseSceneObject* target = camera->TargetObject();
    const glm::vec3 c = box.Centre();
    const glm::vec3 size = box.Size();
    const double s = std::max(1, std::min(Viewer.Width(), Viewer.Height()));
    const double k = double(camera->FocalLength()) * TGLCamera::PixelsPerFocalUnit / s;
    double distance;
    if (Mode <= glzm_Right) {
      const TAxisView& v = AxisViews[Mode];
      glm::vec3 at = c;
      at[v.Axis] = v.MaxSide ? box.Max[v.Axis] : box.Min[v.Axis];
      target->SetAbsolutePosition(at);
      // The camera always looks at its target, so the Top and Bottom cameras need no separate re-aiming.
      camera->SetAbsolutePosition(at + v.Offset);
      distance = k * FitMargin * std::max(double(size[v.Across[0]]), double(size[v.Across[1]]));
    } else {
      target->SetAbsolutePosition(c);
      camera->SetAbsolutePosition(c + IsoViews[Mode - glzm_ISO_1]);
      distance = k * 2 * double(box.Radius());
    }
    const glm::dvec3 t(target->AbsolutePosition());
    const glm::dvec3 v = glm::dvec3(camera->AbsolutePosition()) - t;
    const double length = glm::length(v);
    if (length > 0 && length != distance) {
      camera->SetAbsolutePosition(glm::vec3(t + v * (distance / length)));
      if (Scene) Scene->AdjustNearPlaneBias();
    }
    return true;
  });
}

// ---------------------------------------------------------------------------------------------------------------------
// Gradient.

std::optional<TGLBitmap32> CreateRadialGradientBitmap(int Width, int Height, uint32_t CenterColor, uint32_t EdgeColor) {
  if (Width < 1 || Height < 1 || Width > GradientMaxSide || Height > GradientMaxSide) return std::nullopt;
  return CallProtected(lcView3D, Q_FUNC_INFO, [&]() -> std::optional<TGLBitmap32> {
    TGLBitmap32 b;
    b.Width = Width;
    b.Height = Height;
    b.Pixels.resize(size_t(Width) * size_t(Height));
    const int cx = Width / 2, cy = Height / 2;
    const double r = std::hypot(double(cx), double(cy));
    double c[4], e[4];
    for (int ch = 0; ch < 4; ++ch) {
      c[ch] = double((CenterColor >> (8 * ch)) & 0xFF);
      e[ch] = double((EdgeColor >> (8 * ch)) & 0xFF);
    }
    uint32_t* px = b.Pixels.data();
    for (int y = 0; y < Height; ++y) {
      for (int x = 0; x < Width; ++x) {
        // A 1 x 1 picture has no distance to go: it is all centre colour.
        const double t = r > 0 ? std::min(std::hypot(double(x - cx), double(y - cy)) / r, 1.0) : 0.0;
        uint32_t p = 0;
        for (int ch = 0; ch < 4; ++ch)
          p |= uint32_t(std::clamp(std::nearbyint(c[ch] * (1 - t) + e[ch] * t), 0.0, 255.0)) << (8 * ch);
        *px++ = p;
      }
    }
    return b;
  });
}

bool SetupGradientHUDSprite(TGLHUDSprite& Sprite, int Width, int Height, uint32_t CenterColor, uint32_t EdgeColor) {
  const std::optional<TGLBitmap32> bitmap = CreateRadialGradientBitmap(Width, Height, CenterColor, EdgeColor);
  if (!bitmap) {
    Sprite.SetVisible(false);
    return false;
  }
  const bool ok = CallProtected(lcView3D, Q_FUNC_INFO, [&] {
    std::vector<uint8_t> rgba(bitmap->Pixels.size() * 4);
    for (size_t i = 0; i < bitmap->Pixels.size(); ++i) {
      const uint32_t p = bitmap->Pixels[i];
      rgba[4 * i] = uint8_t(p >> 16);
      rgba[4 * i + 1] = uint8_t(p >> 8);
      rgba[4 * i + 2] = uint8_t(p);
      rgba[4 * i + 3] = uint8_t(p >> 24);
    }
    bool assigned = false;
    Sprite.ModifyMaterial([&](TGLMaterial& M) {
      assigned = M.Texture.Image->Assign(Width, Height, std::move(rgba));
      M.Texture.Enabled = true;
    });
    return assigned;
  });
  if (!ok) {
    Sprite.SetVisible(false);
    return false;
  }
  Sprite.SetWidth(float(Width));
  Sprite.SetHeight(float(Height));
  Sprite.SetPosition(float(Width) / 2, float(Height) / 2, 0);
  Sprite.SetVisible(true);
  return true;
}

TGLColor ColorToGLColor(TColor Color, float Alpha) {
  const uint32_t rgb = ColorToRGB(Color);  // red in the low byte
  return {float(rgb & 0xFF) / 255.0f, float((rgb >> 8) & 0xFF) / 255.0f, float((rgb >> 16) & 0xFF) / 255.0f, Alpha};
}
