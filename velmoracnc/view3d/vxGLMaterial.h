// Materials of the scene graph: front and back colours in the lighting model's terms, blending, face culling,
// polygon mode, lighting and a texture picture; material libraries whose named materials meshes share.
//
// A material is a value. An object's own material is changed through its ModifyMaterial, which tells the scene; a
// library material is changed in the library, and the change shows at the next repaint (a scene's outermost
// EndUpdate always sends a change notice, so changes made inside an update bracket are drawn).
#pragma once

#include "vxGLSceneObject.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

enum TGLBlendingMode : uint8_t { bmOpaque, bmTransparency, bmAdditive };
enum TGLFaceCulling : uint8_t { fcBufferDefault, fcCull, fcNoCull };
enum TGLPolygonMode : uint8_t { pmFill, pmLines, pmPoints };
enum TGLTextureFilter : uint8_t { tfNearest, tfLinear };
// Replace: the texture's colour as it is; modulate: multiplied by the lit colour.
enum TGLTextureMode : uint8_t { tmReplace, tmModulate };

// Colours of one side of the faces; the defaults are those of the lighting model.
struct TGLFaceProperties {
  TGLColor Ambient{0.2f, 0.2f, 0.2f, 1};
  TGLColor Diffuse{0.8f, 0.8f, 0.8f, 1};
  TGLColor Emission{0, 0, 0, 1};
  TGLColor Specular{0, 0, 0, 1};
  float Shininess = 0;
  bool operator==(const TGLFaceProperties&) const = default;
};

// A picture as RGBA bytes, four per pixel, top row first. Revision changes with every new picture, so a viewer
// uploads it once per change.
class TGLTextureImage {
 public:
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  const std::vector<uint8_t>& Pixels() const { return FPixels; }
  bool IsEmpty() const { return FWidth <= 0 || FHeight <= 0; }
  uint64_t Revision() const { return FRevision; }
  // False, and the picture unchanged, when the sizes are not positive or the bytes are not Width x Height x 4.
  bool Assign(int Width, int Height, std::vector<uint8_t> Pixels);
  // A picture of one colour.
  bool Fill(int Width, int Height, const TGLColor& Color);
  void Clear();

 private:
  int FWidth = 0, FHeight = 0;
  std::vector<uint8_t> FPixels;
  uint64_t FRevision = 0;
};

struct TGLTexture {
  bool Enabled = false;
  std::shared_ptr<TGLTextureImage> Image = std::make_shared<TGLTextureImage>();
  TGLTextureFilter MinFilter = tfLinear;
  TGLTextureFilter MagFilter = tfLinear;
  TGLTextureMode TextureMode = tmReplace;
  bool Wrap = true;
};

class TGLMaterialLibrary;

struct TGLMaterial {
  TGLFaceProperties FrontProperties;
  TGLFaceProperties BackProperties;
  TGLBlendingMode BlendingMode = bmOpaque;
  TGLFaceCulling FaceCulling = fcBufferDefault;
  TGLPolygonMode PolygonMode = pmFill;
  bool NoLighting = false;  // the faces take their diffuse colour and ignore the lights
  bool IgnoreFog = false;
  TGLTexture Texture;
  // With a library and a name that it holds, the object is drawn with that library material instead.
  std::shared_ptr<TGLMaterialLibrary> MaterialLibrary;
  QString LibMaterialName;

  // Sets the alpha of the front and back diffuse colours.
  void SetDiffuseAlpha(float Alpha);
};

// Per-pixel lighting of the materials that carry it; while disabled they are lit per vertex.
struct TGLPhongShader {
  bool Enabled = true;
};

class TGLLibMaterial {
 public:
  TGLLibMaterial(const QString& Name, int ID) : FName(Name), FID(ID) {}
  const QString& Name() const { return FName; }
  // Unique within its library for the library's life.
  int ID() const { return FID; }
  TGLMaterial Material;
  std::shared_ptr<TGLPhongShader> Shader;

 private:
  QString FName;
  int FID;
};

class TGLMaterialLibrary {
 public:
  int Count() const { return static_cast<int>(FMaterials.size()); }
  TGLLibMaterial* Item(int Index) const;
  // A new material of that name; nullptr when the name is empty or taken.
  TGLLibMaterial* Add(const QString& Name);
  TGLLibMaterial* ByName(const QString& Name) const;
  TGLLibMaterial* ByID(int ID) const;
  bool Remove(const QString& Name);
  void Clear() { FMaterials.clear(); }

 private:
  std::vector<std::unique_ptr<TGLLibMaterial>> FMaterials;
  int FNextID = 1;
};

// The material an object is drawn with: the library material it names, else its own.
const TGLMaterial& EffectiveMaterial(const TGLMaterial& Own);
