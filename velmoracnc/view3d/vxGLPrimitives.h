// Objects of the scene graph that are drawn from a few parameters: cube, sphere, cylinder, cone, disk, arrow line,
// points and the XYZ grid, with the light source and the hook object whose render event calls the program. The
// parameters are kept as they are set; the viewer (and the picker) build their geometry from them (vxGLGeometry.h).
//
// Axis conventions of the shapes: cube, sphere and the XYZ grid are centred on the origin; cylinders and cones run
// along the local Y axis, centred, the top at +Height/2 (a cone's apex); disks lie in the XY plane facing +Z; arrow
// lines run along the local Z axis, centred, the top arrow head at +Z.
#pragma once

#include "vxGLMaterial.h"
#include "vxGLSceneObject.h"

#include <functional>
#include <vector>

// An object drawn with a material.
class TGLSceneObject : public TGLBaseSceneObject {
 public:
  const TGLMaterial& Material() const { return FMaterial; }
  void SetMaterial(const TGLMaterial& Value) {
    FMaterial = Value;
    NotifyChange();
  }
  // Changes the material in place and tells the scene.
  template <class F>
  void ModifyMaterial(F&& Change) {
    Change(FMaterial);
    NotifyChange();
  }

 private:
  TGLMaterial FMaterial;
};

class TGLCube : public TGLSceneObject {
 public:
  TGLObjectKind Kind() const override { return TGLObjectKind::Cube; }
  float CubeWidth() const { return FWidth; }    // along X
  float CubeHeight() const { return FHeight; }  // along Y
  float CubeDepth() const { return FDepth; }    // along Z
  void SetCubeWidth(float Value) { SetGeometryParam(FWidth, Value); }
  void SetCubeHeight(float Value) { SetGeometryParam(FHeight, Value); }
  void SetCubeDepth(float Value) { SetGeometryParam(FDepth, Value); }

 private:
  float FWidth = 1, FHeight = 1, FDepth = 1;
};

// A sphere, or the zone of it between the latitudes Bottom and Top (degrees, -90 .. 90): a half sphere has Bottom 0.
class TGLSphere : public TGLSceneObject {
 public:
  TGLObjectKind Kind() const override { return TGLObjectKind::Sphere; }
  float Radius() const { return FRadius; }
  void SetRadius(float Value) { SetGeometryParam(FRadius, Value); }
  int Slices() const { return FSlices; }
  void SetSlices(int Value) { SetGeometryParam(FSlices, Value); }
  int Stacks() const { return FStacks; }
  void SetStacks(int Value) { SetGeometryParam(FStacks, Value); }
  float Top() const { return FTop; }
  void SetTop(float Value) { SetGeometryParam(FTop, Value); }
  float Bottom() const { return FBottom; }
  void SetBottom(float Value) { SetGeometryParam(FBottom, Value); }

 private:
  float FRadius = 0.5f;
  int FSlices = 16, FStacks = 16;
  float FTop = 90, FBottom = -90;
};

// Parts of cylinders and cones, as bits.
enum TGLCylinderPart : uint8_t { cySides = 1, cyBottom = 2, cyTop = 4 };
using TGLCylinderParts = uint8_t;

// A cylinder or truncated cone along Y: BottomRadius at -Height/2, TopRadius at +Height/2.
class TGLCylinder : public TGLSceneObject {
 public:
  TGLObjectKind Kind() const override { return TGLObjectKind::Cylinder; }
  float TopRadius() const { return FTopRadius; }
  void SetTopRadius(float Value) { SetGeometryParam(FTopRadius, Value); }
  float BottomRadius() const { return FBottomRadius; }
  void SetBottomRadius(float Value) { SetGeometryParam(FBottomRadius, Value); }
  // Both radii.
  void SetRadius(float Value) {
    SetTopRadius(Value);
    SetBottomRadius(Value);
  }
  float Height() const { return FHeight; }
  void SetHeight(float Value) { SetGeometryParam(FHeight, Value); }
  int Slices() const { return FSlices; }
  void SetSlices(int Value) { SetGeometryParam(FSlices, Value); }
  int Stacks() const { return FStacks; }
  void SetStacks(int Value) { SetGeometryParam(FStacks, Value); }
  TGLCylinderParts Parts() const { return FParts; }
  void SetParts(TGLCylinderParts Value) { SetGeometryParam(FParts, Value); }

 private:
  float FTopRadius = 0.5f, FBottomRadius = 0.5f, FHeight = 1;
  int FSlices = 16, FStacks = 4;
  TGLCylinderParts FParts = cySides | cyBottom | cyTop;
};

// A cone along Y: base of BottomRadius at -Height/2, apex at +Height/2. Its parts are cySides and cyBottom.
class TGLCone : public TGLSceneObject {
 public:
  TGLObjectKind Kind() const override { return TGLObjectKind::Cone; }
  float BottomRadius() const { return FBottomRadius; }
  void SetBottomRadius(float Value) { SetGeometryParam(FBottomRadius, Value); }
  float Height() const { return FHeight; }
  void SetHeight(float Value) { SetGeometryParam(FHeight, Value); }
  int Slices() const { return FSlices; }
  void SetSlices(int Value) { SetGeometryParam(FSlices, Value); }
  int Stacks() const { return FStacks; }
  void SetStacks(int Value) { SetGeometryParam(FStacks, Value); }
  TGLCylinderParts Parts() const { return FParts; }
  void SetParts(TGLCylinderParts Value) { SetGeometryParam(FParts, Value); }

 private:
  float FBottomRadius = 0.5f, FHeight = 1;
  int FSlices = 16, FStacks = 4;
  TGLCylinderParts FParts = cySides | cyBottom;
};

// A disk (or ring, or sector) in the XY plane facing +Z; texture coordinates map [-Outer, Outer] to [0, 1].
class TGLDisk : public TGLSceneObject {
 public:
  TGLObjectKind Kind() const override { return TGLObjectKind::Disk; }
  float InnerRadius() const { return FInnerRadius; }
  float OuterRadius() const { return FOuterRadius; }
  void SetOuterRadius(float Value) { SetGeometryParam(FOuterRadius, Value); }
  int Slices() const { return FSlices; }
  void SetSlices(int Value) { SetGeometryParam(FSlices, Value); }
  int Loops() const { return FLoops; }
  float StartAngle() const { return FStartAngle; }
  float SweepAngle() const { return FSweepAngle; }

 private:
  float FInnerRadius = 0, FOuterRadius = 0.5f;
  int FSlices = 16, FLoops = 2;
  float FStartAngle = 0, FSweepAngle = 360;
};

enum TGLArrowLinePart : uint8_t { alLine = 1, alTopArrow = 2, alBottomArrow = 4 };
using TGLArrowLineParts = uint8_t;

// An arrow along Z, centred: a shaft of Height from BottomRadius to TopRadius with cone heads on its ends.
class TGLArrowLine : public TGLSceneObject {
 public:
  TGLObjectKind Kind() const override { return TGLObjectKind::ArrowLine; }
  float Height() const { return FHeight; }
  void SetHeight(float Value) { SetGeometryParam(FHeight, Value); }
  float TopRadius() const { return FTopRadius; }
  void SetTopRadius(float Value) { SetGeometryParam(FTopRadius, Value); }
  float BottomRadius() const { return FBottomRadius; }
  void SetBottomRadius(float Value) { SetGeometryParam(FBottomRadius, Value); }
  float TopArrowHeadHeight() const { return FTopHeadHeight; }
  void SetTopArrowHeadHeight(float Value) { SetGeometryParam(FTopHeadHeight, Value); }
  float TopArrowHeadRadius() const { return FTopHeadRadius; }
  void SetTopArrowHeadRadius(float Value) { SetGeometryParam(FTopHeadRadius, Value); }
  float BottomArrowHeadHeight() const { return FBottomHeadHeight; }
  void SetBottomArrowHeadHeight(float Value) { SetGeometryParam(FBottomHeadHeight, Value); }
  float BottomArrowHeadRadius() const { return FBottomHeadRadius; }
  void SetBottomArrowHeadRadius(float Value) { SetGeometryParam(FBottomHeadRadius, Value); }
  int Slices() const { return FSlices; }
  void SetSlices(int Value) { SetGeometryParam(FSlices, Value); }
  int Stacks() const { return FStacks; }
  void SetStacks(int Value) { SetGeometryParam(FStacks, Value); }
  TGLArrowLineParts Parts() const { return FParts; }
  void SetParts(TGLArrowLineParts Value) { SetGeometryParam(FParts, Value); }

 private:
  float FHeight = 1, FTopRadius = 0.1f, FBottomRadius = 0.1f;
  float FTopHeadHeight = 0.5f, FTopHeadRadius = 0.2f, FBottomHeadHeight = 0.5f, FBottomHeadRadius = 0.2f;
  int FSlices = 4, FStacks = 1;
  TGLArrowLineParts FParts = alLine | alTopArrow;
};

enum TGLPointStyle : uint8_t { psSquare, psRound, psSmooth };

// Points of one size in pixels, each with its colour (or the last colour given for those without).
class TGLPoints : public TGLBaseSceneObject {
 public:
  TGLObjectKind Kind() const override { return TGLObjectKind::Points; }
  const std::vector<glm::vec3>& Positions() const { return FPositions; }
  const std::vector<TGLColor>& Colors() const { return FColors; }
  void SetPositions(std::vector<glm::vec3> Value);
  void AddPosition(const glm::vec3& Value);
  void SetColors(std::vector<TGLColor> Value);
  // The colour of point i: its own, else the last colour of the list, else white.
  TGLColor PointColor(size_t Index) const;
  float Size() const { return FSize; }
  void SetSize(float Value) { SetDrawParam(FSize, Value); }
  TGLPointStyle Style() const { return FStyle; }
  void SetStyle(TGLPointStyle Value) { SetDrawParam(FStyle, Value); }
  // The size shrinks with the distance from the camera.
  bool PointParametersEnabled() const { return FPointParameters; }
  void SetPointParametersEnabled(bool Value) { SetDrawParam(FPointParameters, Value); }

 private:
  std::vector<glm::vec3> FPositions;
  std::vector<TGLColor> FColors;
  float FSize = 1;
  TGLPointStyle FStyle = psSquare;
  bool FPointParameters = false;
};

// One axis of the XYZ grid: lines at Origin + k Step that lie within Min .. Max.
struct TGLSamplingScale {
  float Min = -10, Max = 10, Origin = 0, Step = 1;
  bool operator==(const TGLSamplingScale&) const = default;
};

enum TGLGridParts : uint8_t { gpX, gpY, gpZ, gpXY, gpXZ, gpYZ, gpXYZ };

// A grid of lines: the XY part has lines parallel to Y at every X sample and parallel to X at every Y sample, at
// Z = 0 of the object. A scale with a step that is not positive and finite, or with more than MaxGridLines
// samples, draws nothing.
class TGLXYZGrid : public TGLBaseSceneObject {
 public:
  static constexpr int MaxGridLines = 100000;
  TGLObjectKind Kind() const override { return TGLObjectKind::XYZGrid; }
  const TGLSamplingScale& XSamplingScale() const { return FX; }
  void SetXSamplingScale(const TGLSamplingScale& Value) { SetGeometryParam(FX, Value); }
  const TGLSamplingScale& YSamplingScale() const { return FY; }
  void SetYSamplingScale(const TGLSamplingScale& Value) { SetGeometryParam(FY, Value); }
  const TGLSamplingScale& ZSamplingScale() const { return FZ; }
  void SetZSamplingScale(const TGLSamplingScale& Value) { SetGeometryParam(FZ, Value); }
  TGLGridParts Parts() const { return FParts; }
  void SetParts(TGLGridParts Value) { SetGeometryParam(FParts, Value); }
  const TGLColor& LineColor() const { return FLineColor; }
  void SetLineColor(const TGLColor& Value) { SetDrawParam(FLineColor, Value); }
  float LineWidth() const { return FLineWidth; }
  void SetLineWidth(float Value) { SetDrawParam(FLineWidth, Value); }
  bool AntiAliased() const { return FAntiAliased; }
  void SetAntiAliased(bool Value) { SetDrawParam(FAntiAliased, Value); }

 private:
  TGLSamplingScale FX, FY, FZ;
  TGLGridParts FParts = gpXYZ;
  TGLColor FLineColor{0.5f, 0.5f, 0.5f, 1};
  float FLineWidth = 1;
  bool FAntiAliased = false;
};

enum TGLLightStyle : uint8_t { lsSpot, lsOmni, lsParallel };

// A light at the object's absolute position. It lights the scene while Shining, whether the object is visible or
// not (lights are often kept under a hidden group).
class TGLLightSource : public TGLBaseSceneObject {
 public:
  TGLObjectKind Kind() const override { return TGLObjectKind::Light; }
  const TGLColor& Ambient() const { return FAmbient; }
  void SetAmbient(const TGLColor& Value) { SetDrawParam(FAmbient, Value); }
  const TGLColor& Diffuse() const { return FDiffuse; }
  void SetDiffuse(const TGLColor& Value) { SetDrawParam(FDiffuse, Value); }
  const TGLColor& Specular() const { return FSpecular; }
  void SetSpecular(const TGLColor& Value) { SetDrawParam(FSpecular, Value); }
  bool Shining() const { return FShining; }
  void SetShining(bool Value) { SetDrawParam(FShining, Value); }
  void SetSpotCutOff(float Value) { SetDrawParam(FSpotCutOff, Value); }
  float ConstAttenuation() const { return FConstAttenuation; }
  void SetConstAttenuation(float Value) { SetDrawParam(FConstAttenuation, Value); }
  float LinearAttenuation() const { return FLinearAttenuation; }
  void SetLinearAttenuation(float Value) { SetDrawParam(FLinearAttenuation, Value); }
  float QuadraticAttenuation() const { return FQuadraticAttenuation; }
  void SetQuadraticAttenuation(float Value) { SetDrawParam(FQuadraticAttenuation, Value); }

 private:
  TGLColor FAmbient{0, 0, 0, 1}, FDiffuse{1, 1, 1, 1}, FSpecular{1, 1, 1, 1};
  bool FShining = true;
  float FSpotCutOff = 180;
  float FConstAttenuation = 1, FLinearAttenuation = 0, FQuadraticAttenuation = 0;
};

// An object that draws nothing itself: at its place in every rendering pass the viewer calls OnRender.
class TGLDirectOpenGL : public TGLBaseSceneObject {
 public:
  TGLObjectKind Kind() const override { return TGLObjectKind::DirectOpenGL; }
  std::function<void()> OnRender;
};
