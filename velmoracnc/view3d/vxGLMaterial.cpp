/*
 * Stores RGBA pictures and looks up library materials. Each successful change of a picture draws a
 * fresh number from one counter shared by all pictures, which is how a viewer notices it. Drawing
 * code passes an object's own material through EffectiveMaterial, which follows the library and
 * name it carries and falls back to the material itself.
 */
#include "vxGLMaterial.h"

#include <atomic>
#include <algorithm>
#include <cmath>

namespace {
// Starts at 1, so revision 0 stays with pictures that were never assigned or cleared.
std::atomic<uint64_t> NextImageRevision{1};

uint8_t ColorByte(float V) { return static_cast<uint8_t>(std::lround(std::clamp(V, 0.0f, 1.0f) * 255.0f)); }
}  // namespace

bool TGLTextureImage::Assign(int Width, int Height, std::vector<uint8_t> Pixels) {
  // The sizes are widened to size_t before multiplying, so large ones do not overflow int. A 2 x 3
  // picture needs 24 bytes.
  if (Width <= 0 || Height <= 0 || Pixels.size() != size_t(Width) * size_t(Height) * 4u) return false;
  FWidth = Width;
  FHeight = Height;
  FPixels = std::move(Pixels);
  FRevision = NextImageRevision.fetch_add(1, std::memory_order_relaxed);
  return true;
}

bool TGLTextureImage::Fill(int Width, int Height, const TGLColor& Color) {
  if (Width <= 0 || Height <= 0) return false;
  std::vector<uint8_t> px(size_t(Width) * size_t(Height) * 4u);
  const uint8_t c[4] = {ColorByte(Color.r), ColorByte(Color.g), ColorByte(Color.b), ColorByte(Color.a)};
  for (size_t i = 0; i < px.size(); i += 4)
    for (int k = 0; k < 4; ++k) px[i + size_t(k)] = c[k];
  return Assign(Width, Height, std::move(px));
}

void TGLTextureImage::Clear() {
  FWidth = FHeight = 0;
  FPixels.clear();
  FRevision = NextImageRevision.fetch_add(1, std::memory_order_relaxed);
}

void TGLMaterial::SetDiffuseAlpha(float Alpha) {
  FrontProperties.Diffuse.a = Alpha;
  BackProperties.Diffuse.a = Alpha;
}

TGLLibMaterial* TGLMaterialLibrary::Item(int Index) const {
  return Index >= 0 && Index < Count() ? FMaterials[size_t(Index)].get() : nullptr;
}

TGLLibMaterial* TGLMaterialLibrary::Add(const QString& Name) {
  if (Name.isEmpty() || ByName(Name)) return nullptr;
  // The counter never steps back, so an ID freed by Remove is not given out again.
  FMaterials.push_back(std::make_unique<TGLLibMaterial>(Name, FNextID++));
  return FMaterials.back().get();
}

TGLLibMaterial* TGLMaterialLibrary::ByName(const QString& Name) const {
  for (const auto& m : FMaterials)
    if (m->Name() == Name) return m.get();
  return nullptr;
}

TGLLibMaterial* TGLMaterialLibrary::ByID(int ID) const {
  for (const auto& m : FMaterials)
    if (m->ID() == ID) return m.get();
  return nullptr;
}

bool TGLMaterialLibrary::Remove(const QString& Name) {
  for (auto it = FMaterials.begin(); it != FMaterials.end(); ++it)
    if ((*it)->Name() == Name) {
      FMaterials.erase(it);
      return true;
    }
  return false;
}

// The result refers into the library or to Own, so it must not outlive either; removing the
// library material leaves it dangling.
const TGLMaterial& EffectiveMaterial(const TGLMaterial& Own) {
  if (Own.MaterialLibrary && !Own.LibMaterialName.isEmpty())
    if (const TGLLibMaterial* m = Own.MaterialLibrary->ByName(Own.LibMaterialName)) return m->Material;
  return Own;
}
