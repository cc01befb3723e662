#include "vxGLOriginArrows.h"

#include "vxGLCamera.h"
#include "vxGLSceneBuffer.h"

#include <glm/geometric.hpp>

TGLOriginArrows::TGLOriginArrows() {
  SetCubeSize(10);
  FHUDSprite = AddNewChild<TGLHUDSprite>();
  FHUDSprite->SetName(QStringLiteral("OriginArrowsHUDSprite"));
  FHUDSprite->SetWidth(PictureSize);
  FHUDSprite->SetHeight(PictureSize);
  FHUDSprite->SetPosition(-200, 50, 0);
  FHUDSprite->ModifyMaterial([](TGLMaterial& M) {
    M.BlendingMode = bmTransparency;
    M.Texture.Image = std::make_shared<TGLTextureImage>();
    M.Texture.Image->Fill(PictureSize, PictureSize, {0, 0, 0, 0});
    M.Texture.Enabled = true;
    M.Texture.MinFilter = tfNearest;
    M.Texture.TextureMode = tmReplace;
  });
  SetVisible(false);
}

void TGLOriginArrows::SetMode(TGLOriginArrowsMode Value) {
  if (Value == FMode) return;
  FMode = Value;
  SetVisible(Value != gloa_None);
}

void TGLOriginArrows::PlaceSprite() {
  if (!FViewer || FMode == gloa_None) return;
  const float w = float(FViewer->Width()), h = float(FViewer->Height());
  const float ox = float(FOffsetX), oy = float(FOffsetY);
  float x = 0, y = 0;
  switch (FMode) {
    case gloa_TopLeft: x = CornerInset + ox, y = CornerInset + oy; break;
    case gloa_TopRight: x = w - CornerInset + ox, y = CornerInset + oy; break;
    case gloa_BottomLeft: x = CornerInset + ox, y = h - CornerInset + oy; break;
    case gloa_BottomRight: x = w - CornerInset + ox, y = h - CornerInset + oy; break;
    case gloa_FullOffset: x = ox, y = oy; break;
    default: return;
  }
  FHUDSprite->SetPosition(x, y, 0);
}

bool TGLOriginArrows::UpdateAll() {
  PlaceSprite();
  const TGLCamera* camera = FViewer ? FViewer->Camera() : nullptr;
  if (!camera) return false;
  const glm::vec3 toTarget = camera->AbsoluteVectorToTarget();
  if (glm::length(toTarget) <= 0) return false;
  const glm::vec3 v = -10.0f * glm::normalize(toTarget);
  if (FNavCameraPosAvailable && v == FNavCameraPos) return false;
  FNavCameraPos = v;
  FNavCameraPosAvailable = true;
  return true;
}
