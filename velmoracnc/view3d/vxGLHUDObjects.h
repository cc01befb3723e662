// Texts and overlay objects of the scene graph: bitmap fonts, texts lying flat in the scene, and the HUD objects
// drawn in window pixels over the scene (sprites and texts). A HUD object's Position holds its place in pixels from
// the viewer's top left corner (X right, Y down); its orientation and scale are not used.
//
// The graph keeps only the text, the font description and the colours; the viewer paints the glyphs. Font family
// names are kept as given (Windows names included) and mapped to a font of this system when drawn.
#pragma once

#include "vxGLPrimitives.h"

#include <QString>

#include <functional>
#include <memory>

class TGLBitmapFont {
 public:
  const QString& FontName() const { return FFontName; }
  void SetFontName(const QString& Value) { FFontName = Value; }
  // Height of a line in pixels.
  int PixelHeight() const { return FPixelHeight; }
  void SetPixelHeight(int Value) { FPixelHeight = Value > 0 ? Value : 1; }
  // Size in points at 96 pixels per inch, as fonts of the desktop are given.
  void SetPointSize(int Points) { SetPixelHeight((Points * 96 + 36) / 72); }
  bool Bold() const { return FBold; }
  void SetBold(bool Value) { FBold = Value; }
  bool AntiAliased() const { return FAntiAliased; }
  void SetAntiAliased(bool Value) { FAntiAliased = Value; }
  // Colour of the glyphs before the text's modulation colour.
  const TGLColor& Color() const { return FColor; }
  void SetColor(const TGLColor& Value) { FColor = Value; }
  TGLTextureFilter MinFilter() const { return FMinFilter; }
  void SetMinFilter(TGLTextureFilter Value) { FMinFilter = Value; }
  TGLTextureFilter MagFilter() const { return FMagFilter; }
  void SetMagFilter(TGLTextureFilter Value) { FMagFilter = Value; }

  // Width of a text in whole pixels: measured by the installed measurer (the viewer installs one that asks the
  // font system), else estimated from the pixel height.
  int TextWidth(const QString& Text) const;
  using TTextMeasurer = std::function<int(const TGLBitmapFont& Font, const QString& Text)>;
  static void SetTextMeasurer(TTextMeasurer Measurer);

 private:
  QString FFontName = QStringLiteral("Tahoma");
  int FPixelHeight = 11;
  bool FBold = false;
  bool FAntiAliased = true;
  TGLColor FColor{1, 1, 1, 1};
  TGLTextureFilter FMinFilter = tfLinear, FMagFilter = tfLinear;
};

using TGLBitmapFontPtr = std::shared_ptr<TGLBitmapFont>;

enum TGLTextAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };
enum TGLTextLayout : uint8_t { tlTop, tlCenter, tlBottom };

// What the texts share: the text, its font, the modulation colour, alignment and layout about the anchor.
class TGLTextObject : public TGLBaseSceneObject {
 public:
  const QString& Text() const { return FText; }
  void SetText(const QString& Value) { SetDrawParam(FText, Value); }
  const TGLBitmapFontPtr& BitmapFont() const { return FFont; }
  void SetBitmapFont(TGLBitmapFontPtr Value) {
    FFont = std::move(Value);
    NotifyChange();
  }
  const TGLColor& ModulateColor() const { return FModulateColor; }
  void SetModulateColor(const TGLColor& Value) { SetDrawParam(FModulateColor, Value); }
  TGLTextAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TGLTextAlignment Value) { SetDrawParam(FAlignment, Value); }
  TGLTextLayout Layout() const { return FLayout; }
  void SetLayout(TGLTextLayout Value) { SetDrawParam(FLayout, Value); }

 private:
  QString FText;
  TGLBitmapFontPtr FFont;
  TGLColor FModulateColor{1, 1, 1, 1};
  TGLTextAlignment FAlignment = taLeftJustify;
  TGLTextLayout FLayout = tlTop;
};

// A text lying in the object's XY plane, one scene unit per font pixel (scale the object to size it).
class TGLFlatText : public TGLTextObject {
 public:
  TGLObjectKind Kind() const override { return TGLObjectKind::FlatText; }
  void SetTwoSided(bool Value) { SetDrawParam(FTwoSided, Value); }

 private:
  bool FTwoSided = false;
};

// A text drawn over the scene at Position (pixels), turned by Rotation degrees (counter-clockwise on the screen).
class TGLHUDText : public TGLTextObject {
 public:
  TGLObjectKind Kind() const override { return TGLObjectKind::HUDText; }
  float Rotation() const { return FRotation; }
  void SetRotation(float Value) { SetDrawParam(FRotation, Value); }

 private:
  float FRotation = 0;
};

// A picture drawn over the scene, Width x Height pixels centred on Position, from its material's texture.
class TGLHUDSprite : public TGLSceneObject {
 public:
  TGLObjectKind Kind() const override { return TGLObjectKind::HUDSprite; }
  float Width() const { return FWidth; }
  void SetWidth(float Value) { SetDrawParam(FWidth, Value); }
  float Height() const { return FHeight; }
  void SetHeight(float Value) { SetDrawParam(FHeight, Value); }
  float Rotation() const { return FRotation; }
  void SetRotation(float Value) { SetDrawParam(FRotation, Value); }

 private:
  float FWidth = 16, FHeight = 16, FRotation = 0;
};
