/*
 * Keeps a HUD sprite that shows the axis arrows turned as the view's camera sees them. The
 * constructor builds the sprite and the separate arrow scene with its own camera. UpdateAll then
 * places the sprite, compares the viewing direction with the last one and, on a change, moves the
 * navigation camera and lets RenderPicture swap the sprite's texture. A viewer with a camera and
 * OnRenderPicture have to be set before UpdateAll for a picture to appear.
 */
#include "vxGLOriginArrows.h"

#include "vxExceptionUtils.h"
#include "vxView3DLog.h"

#include <glm/geometric.hpp>

namespace {

// Distance of the navigation camera from the arrows' centre.
constexpr float NavCameraDistance = 10;

struct TArrowDef {
  const char* Name;
  glm::vec3 Axis;
  TGLColor Color;
  TGLColor Specular;
};

constexpr TArrowDef ArrowDefs[] = {
    {"OriginArrowX", {1, 0, 0}, {1, 0, 0, 1}, {0, 0, 0, 1}},
    {"OriginArrowY", {0, 1, 0}, {0, 0.5f, 0, 1}, {0, 0.5f, 0, 1}},
    {"OriginArrowZ", {0, 0, 1}, {0, 0, 1, 1}, {0, 0, 1, 1}},
};

}  // namespace

TGLOriginArrows::TGLOriginArrows() {
  SetCubeSize(10);
  FHUDSprite = AddNewChild<TGLHUDSprite>();
  FHUDSprite->SetName(QStringLiteral("OriginArrowsHUDSprite"));
  FHUDSprite->SetWidth(PictureSize);
  FHUDSprite->SetHeight(PictureSize);
  // Outside the view until PlaceSprite runs: centred at -200 and 128 wide, the sprite ends at x =
  // -136.
  FHUDSprite->SetPosition(-200, 50, 0);
  // The image starts fully transparent, so nothing shows before the first picture. Picture and
  // sprite have the same size in pixels, so nearest filtering loses nothing, and tmReplace shows
  // the picture's own colours.
  FHUDSprite->ModifyMaterial([](TGLMaterial& M) {
    M.BlendingMode = bmTransparency;
    M.Texture.Image = std::make_shared<TGLTextureImage>();
    M.Texture.Image->Fill(PictureSize, PictureSize, {0, 0, 0, 0});
    M.Texture.Enabled = true;
    M.Texture.MinFilter = tfNearest;
    M.Texture.TextureMode = tmReplace;
  });
  // Has to agree with the initial mode gloa_None, because SetMode returns early for an unchanged
  // mode and would not hide the object.
  SetVisible(false);
  CreateArrowsScene();
}

TGLOriginArrows::~TGLOriginArrows() = default;

void TGLOriginArrows::CreateArrowsScene() {
  TGLBaseSceneObject* root = FArrowsScene.Objects();
  FCube = root->AddNewChild<TGLDummyCube>();
  FCube->SetName(QStringLiteral("OriginArrowsCube"));
  FCube->SetCubeSize(10);
  FCube->SetDirection({0, 0, 1});
  FCube->SetUp({0, 1, 0});
  for (const TArrowDef& d : ArrowDefs) {
    auto* a = FCube->AddNewChild<TGLArrowLine>();
    a->SetName(QLatin1String(d.Name));
    a->SetHeight(5);
    a->SetTopRadius(0.5f);
    a->SetBottomRadius(0.5f);
    a->SetTopArrowHeadHeight(5);
    a->SetTopArrowHeadRadius(1);
    a->SetBottomArrowHeadHeight(0.5f);
    a->SetBottomArrowHeadRadius(0.2f);
    a->SetParts(alLine | alTopArrow);
    a->SetSlices(16);
    a->SetStacks(4);
    // Shrinks the shaft of height 5 to 0.5, which is where the 0.25 below comes from.
    a->SetScale(0.1f, 0.1f, 0.1f);
    // Half the arrow's length from the centre: the arrows start at the centre. An arrow runs along its local Z.
    a->SetPosition(d.Axis * 0.25f);
    a->SetDirection(d.Axis);
    // The up vector must not be parallel to the direction, so the Z arrow takes Y and the other
    // two take Z.
    a->SetUp(d.Axis.z != 0 ? glm::vec3(0, 1, 0) : glm::vec3(0, 0, 1));
    a->ModifyMaterial([&](TGLMaterial& M) {
      M.FrontProperties.Ambient = {0, 0, 0, 1};
      M.FrontProperties.Diffuse = d.Color;
      M.FrontProperties.Emission = d.Color;
      M.FrontProperties.Specular = d.Specular;
    });
  }
  FNavCamera = root->AddNewChild<TGLCamera>();
  FNavCamera->SetName(QStringLiteral("OriginArrowsNavCamera"));
  FNavCamera->SetDirection({1, 0, 0});
  FNavCamera->SetUp({0, 0, 1});
  FNavCamera->SetFocalLength(55);
  // With the cube as its target, the camera needs only a new position in UpdateAll to show the
  // arrows from another side.
  FNavCamera->SetTargetObject(FCube);
  FNavCamera->SetPosition(-NavCameraDistance, 0, 0);
  FArrowsScene.SetCurrentCamera(FNavCamera);
  FMemoryViewer.SetScene(&FArrowsScene);
  FMemoryViewer.SetCamera(FNavCamera);
  FMemoryViewer.Resize(PictureSize, PictureSize);
  FMemoryViewer.SetBackgroundAlpha(0);
  FMemoryViewer.SetAntiAliasing(aa4x);
  FMemoryViewer.SetLighting(false);
}

void TGLOriginArrows::SetMode(TGLOriginArrowsMode Value) {
  if (Value == FMode) return;
  FMode = Value;
  SetVisible(Value != gloa_None);
}

// Y grows downwards, and the offsets are added with the same sign in every corner. In a view of
// 800 x 600 without offsets, gloa_TopRight gives (755, 45) and gloa_BottomLeft gives (45, 555).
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
  // A zero vector has no direction and cannot be normalised; the last picture then stays.
  if (glm::length(toTarget) <= 0) return false;
  // Only the direction counts, not the distance: a view camera looking along (0, 0, -1) puts the
  // navigation camera at (0, 0, 10).
  const glm::vec3 v = -NavCameraDistance * glm::normalize(toTarget);
  // The comparison is exact, so the slightest turn renders again, while a camera moved without
  // turning costs nothing.
  if (FNavCameraPosAvailable && v == FNavCameraPos) return false;
  FNavCameraPos = v;
  FNavCameraPosAvailable = true;
  FNavCamera->SetPosition(v);
  RenderPicture();
  return true;
}

void TGLOriginArrows::RenderPicture() {
  if (!OnRenderPicture) return;
  // Renders into a new image, not the one in use, so a failed or wrongly sized picture leaves the
  // sprite as it was.
  auto picture = std::make_shared<TGLTextureImage>();
  const bool rendered = CallProtected(lcView3D, "TGLOriginArrows::RenderPicture",
                                      [&] { return OnRenderPicture(FMemoryViewer, *picture); });
  if (!rendered || picture->Width() != PictureSize || picture->Height() != PictureSize) return;
  ++FPictureRenders;
  FHUDSprite->ModifyMaterial([&](TGLMaterial& M) { M.Texture.Image = std::move(picture); });
}
