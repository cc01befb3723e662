// The frame's form: every object of its tree with its fixed properties, in the order of the tree, and the lights.
#include "vxGLSceneFrame.h"

#include "vxExceptionUtils.h"
#include "vxGLSceneHelpers.h"
#include "vxView3DLog.h"

namespace {

template <class T>
T* Add(TGLBaseSceneObject* Parent, const char* Name) {
  T* o = Parent->AddNewChild<T>();
  o->SetName(QLatin1String(Name));
  return o;
}

TGLDummyCube* AddDummy(TGLBaseSceneObject* Parent, const char* Name) { return Add<TGLDummyCube>(Parent, Name); }

// Lines of an origin marker: 10 units along X (red), Y (green) and Z (blue), as segments in their node colours.
void FillOriginLines(TGLSceneLines& Lines) {
  Lines.SetMode(TGLLinesMode::Segments);
  Lines.SetUseNodeColorForLines(true);
  const TGLColor red{1, 0, 0, 1}, green{0, 0.5f, 0, 1};
  Lines.AddNode({0, 0, 0}, red);
  Lines.AddNode({10, 0, 0}, red);
  Lines.AddNode({0, 0, 0}, green);
  Lines.AddNode({0, 10, 0}, green);
  // The Z line takes the set's own node colour.
  Lines.SetNodeColor({0, 0, 1, 1});
  Lines.AddNode(glm::vec3(0, 0, 0));
  Lines.AddNode(glm::vec3(0, 0, 10));
}

// An arrow of the machine origin: a shaft of radius 0.5 and length 5 from the origin along Axis, and a head of length
// 5 and radius 1.
TGLArrowLine* AddOriginArrow(TGLBaseSceneObject* Parent, const char* Name, const glm::vec3& Axis,
                             const TGLColor& Color) {
  auto* a = Add<TGLArrowLine>(Parent, Name);
  a->SetHeight(5);
  a->SetTopRadius(0.5f);
  a->SetBottomRadius(0.5f);
  a->SetTopArrowHeadHeight(5);
  a->SetTopArrowHeadRadius(1);
  a->SetParts(alLine | alTopArrow);
  a->SetSlices(16);
  a->SetPosition(Axis * 2.5f);
  // An arrow runs along its local Z: Z becomes the axis.
  a->SetDirection(Axis);
  a->SetUp(Axis.z != 0 ? glm::vec3(0, 1, 0) : glm::vec3(0, 0, 1));
  a->ModifyMaterial([&](TGLMaterial& M) {
    M.FrontProperties.Diffuse = Color;
    M.FrontProperties.Ambient = Color * glm::vec4(0.3f, 0.3f, 0.3f, 1);
  });
  return a;
}

// The picture of the work-origin disk: cut along both diagonals, the top and bottom triangles white, the left and
// right ones grey.
void FillWCSDiskPicture(TGLTextureImage& Image) {
  constexpr int size = 64;
  std::vector<uint8_t> px(size * size * 4);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      // Distance from the vertical middle against the distance from the horizontal middle.
      const bool topOrBottom = std::abs(2 * y + 1 - size) >= std::abs(2 * x + 1 - size);
      const uint8_t v = topOrBottom ? 255 : 128;
      uint8_t* p = &px[size_t(y * size + x) * 4];
      p[0] = p[1] = p[2] = v;
      p[3] = 255;
    }
  Image.Assign(size, size, std::move(px));
}

// A primitive that stands on another one and shares its axis.
template <class T>
T* AddChildPart(TGLBaseSceneObject* Parent, const char* Name) {
  T* o = Add<T>(Parent, Name);
  o->ModifyMaterial([](TGLMaterial& M) {
    M.BlendingMode = bmTransparency;
    M.FaceCulling = fcNoCull;
  });
  return o;
}

// A primitive of a tool shape standing in its group: its local Y axis (the axis of cylinders and spheres) becomes the
// group's Z axis, the tool's axis.
template <class T>
T* AddToolPart(TGLBaseSceneObject* Group, const char* Name) {
  T* o = AddChildPart<T>(Group, Name);
  o->SetDirection({0, -1, 0});
  o->SetUp({0, 0, 1});
  return o;
}

// The generic tool and the drill: a needle along the tool's axis (its cone set by the caller) carrying a barrel closed
// at its top.
void AddNeedleAndBarrel(TGLBaseSceneObject* Group, const char* NeedleName, const char* BarrelName, TGLCylinder*& Needle,
                        TGLCylinder*& Barrel) {
  Needle = AddToolPart<TGLCylinder>(Group, NeedleName);
  Needle->SetParts(cySides);
  Barrel = AddChildPart<TGLCylinder>(Needle, BarrelName);
  Barrel->SetParts(cySides | cyTop);
}

// The tip marker of a tool shape: one smooth point of size 8 at the group's origin.
TGLPoints* AddTip(TGLBaseSceneObject* Group, const char* Name) {
  auto* p = Add<TGLPoints>(Group, Name);
  p->SetPositions({glm::vec3(0, 0, 0)});
  p->SetSize(8);
  p->SetStyle(psSmooth);
  return p;
}

}  // namespace

void TGLSceneFrame::CreateObjectTree() {
  TGLSceneFrameObjects& o = FObjects;
  TGLBaseSceneObject* root = FGLScene.Objects();

  // The background: a HUD sprite, hidden until a background is built.
  o.SceneBackground = Add<TGLHUDSprite>(root, "SceneBackground");
  o.SceneBackground->ModifyMaterial([](TGLMaterial& M) {
    M.Texture.Image = std::make_shared<TGLTextureImage>();
    M.Texture.Enabled = true;
    M.Texture.MinFilter = tfNearest;
    M.Texture.MagFilter = tfNearest;
    M.Texture.Wrap = false;
    M.Texture.TextureMode = tmReplace;
  });
  o.SceneBackground->SetVisible(false);

  o.World = AddDummy(root, "World");
  o.CameraTarget = AddDummy(o.World, "CameraTarget");
  o.CameraTarget->SetCubeSize(10);
  o.CameraTarget->SetDirection({1, 0, 0});
  o.CameraTarget->SetUp({0, 0, 1});
  o.BoundingCube = AddDummy(o.World, "BoundingCube");
  o.BoundingCube->SetVisible(false);
  o.MachineRoot = AddDummy(o.World, "MachineRoot");

  // The grid, its outline and its label.
  o.GridRoot = AddDummy(o.World, "GridRoot");
  o.GridText = Add<TGLFlatText>(o.GridRoot, "GridText");
  o.GridText->SetText(QStringLiteral("Machine Boundaries"));
  o.GridText->SetAlignment(taLeftJustify);
  o.GridText->SetLayout(tlTop);
  o.GridText->SetTwoSided(true);
  o.GridExtents = Add<TGLSceneLines>(o.GridRoot, "GridExtents");
  o.GridExtents->SetUseNodeColorForLines(true);
  o.Grid = Add<TGLXYZGrid>(o.GridRoot, "Grid");
  o.Grid->SetPosition(0, 0, 0.1f);
  o.Grid->SetLineColor({0.1373f, 0.5569f, 0.1373f, 0.5f});
  o.Grid->SetParts(gpXY);
  o.Grid->SetXSamplingScale({0, 300, 0, 10});
  o.Grid->SetYSamplingScale({0, 210, 0, 10});
  o.Grid->SetZSamplingScale({-50, 50, 0, 5});

  // The tool-path side: moved by the kinematics, holding the tool path (first child while one is shown), the origins,
  // the work extents and the workpiece model.
  o.ToolPathRoot = AddDummy(o.World, "ToolPathRoot");
  o.ToolPathM = AddDummy(o.ToolPathRoot, "ToolPathM");
  o.ToolPathS = AddDummy(o.ToolPathM, "ToolPathS");
  o.ToolPathSet = AddDummy(o.ToolPathS, "ToolPathSet");

  o.MCSRoot = AddDummy(o.ToolPathSet, "MCSRoot");
  o.MCSOriginLines = Add<TGLSceneLines>(o.MCSRoot, "MCSOriginLines");
  FillOriginLines(*o.MCSOriginLines);
  o.MCSOriginArrows = AddDummy(o.MCSRoot, "MCSOriginArrows");
  o.ArrowsStartPoint = Add<TGLSphere>(o.MCSOriginArrows, "ArrowsStartPoint");
  o.ArrowsStartPoint->SetRadius(1);
  o.ArrowsStartPoint->ModifyMaterial([](TGLMaterial& M) { M.FrontProperties.Diffuse = {1, 1, 0, 1}; });
  o.ArrowLineX = AddOriginArrow(o.MCSOriginArrows, "ArrowLineX", {1, 0, 0}, {1, 0, 0, 1});
  o.ArrowLineY = AddOriginArrow(o.MCSOriginArrows, "ArrowLineY", {0, 1, 0}, {0, 0.5f, 0, 1});
  o.ArrowLineZ = AddOriginArrow(o.MCSOriginArrows, "ArrowLineZ", {0, 0, 1}, {0, 0, 1, 1});

  o.WCSRoot = AddDummy(o.ToolPathSet, "WCSRoot");
  o.WCSOriginDisk = Add<TGLDisk>(o.WCSRoot, "WCSOriginDisk");
  o.WCSOriginDisk->SetOuterRadius(2.5f);
  o.WCSOriginDisk->SetSlices(32);
  o.WCSOriginDisk->ModifyMaterial([](TGLMaterial& M) {
    M.FaceCulling = fcNoCull;
    M.Texture.Image = std::make_shared<TGLTextureImage>();
    FillWCSDiskPicture(*M.Texture.Image);
    M.Texture.Enabled = true;
  });
  o.WCSOriginLines = Add<TGLSceneLines>(o.WCSOriginDisk, "WCSOriginLines");
  FillOriginLines(*o.WCSOriginLines);

  o.WorkExtentsRoot = AddDummy(o.ToolPathSet, "WorkExtentsRoot");
  o.WorkExtentsCube = Add<TGLCube>(o.WorkExtentsRoot, "WorkExtentsCube");
  o.WorkExtentsCube->SetCubeWidth(2);
  o.WorkExtentsCube->SetCubeHeight(2);
  o.WorkExtentsCube->SetCubeDepth(2);
  o.WorkExtentsCube->SetVisible(false);
  o.WorkExtentsCube->ModifyMaterial([](TGLMaterial& M) {
    M.BlendingMode = bmTransparency;
    M.FrontProperties.Ambient = {0.4275f, 0.5647f, 0.8f, 0.421f};
    M.FrontProperties.Diffuse = {0.8f, 0.8f, 0.8f, 0.563f};
    M.FrontProperties.Emission = {0, 0, 0, 0.548f};
    M.FrontProperties.Specular = {0, 0, 0, 0.54f};
  });

  o.RotaryGuideRoot = AddDummy(o.World, "RotaryGuideRoot");
  o.RotaryGuideM = AddDummy(o.RotaryGuideRoot, "RotaryGuideM");
  o.RotaryGuideS = AddDummy(o.RotaryGuideM, "RotaryGuideS");
  // A guide is a stippled line along the local axis that a rotary joint turns about (X red, Y green, Z blue, as the
  // origin markers); the position update shows the one of each joint whose switch is on.
  const TGLColor guideColors[3] = {{1, 0, 0, 1}, {0, 0.5f, 0, 1}, {0, 0, 1, 1}};
  for (TGLDummyCube* guide : {o.RotaryGuideM, o.RotaryGuideS})
    for (int axis = 0; axis < 3; ++axis)
      guide->SetAxisInfo(axis, {false, guideColors[axis], guideColors[axis], 0xCCCC, 1});

  o.JointsRoot = AddDummy(o.World, "JointsRoot");
  o.JointsLimits = Add<TGLSceneLines>(o.JointsRoot, "JointsLimits");
  o.JointsLimits->SetMode(TGLLinesMode::Segments);
  o.JointsLimits->SetUseNodeColorForLines(true);
  o.JointsLimitsEdges = Add<TGLSceneLines>(o.JointsRoot, "JointsLimitsEdges");
  o.JointsLimitsEdges->SetMode(TGLLinesMode::Segments);
  o.JointsLimitsEdges->SetUseNodeColorForLines(true);

  // The 3D-scan data, filled by the scan frame.
  FScanMeshMaterialLibrary = std::make_shared<TGLMaterialLibrary>();
  TGLLibMaterial* phong = FScanMeshMaterialLibrary->Add(QStringLiteral("Phong"));
  phong->Material.FrontProperties.Shininess = 20;
  phong->Material.BackProperties.Shininess = 20;
  phong->Material.FrontProperties.Emission = {0.0863f, 0.0784f, 0.0863f, 1};
  phong->Material.FrontProperties.Specular = {0.1333f, 0.1569f, 0.1412f, 1};
  phong->Shader = std::make_shared<TGLPhongShader>();
  phong->Shader->Enabled = false;  // ScanMeshPhongShader
  o.ScanRoot = AddDummy(o.World, "ScanRoot");
  o.ScanMesh = Add<TGLFreeForm>(o.ScanRoot, "ScanMesh");
  o.ScanMesh->ModifyMaterial([this](TGLMaterial& M) {
    M.MaterialLibrary = FScanMeshMaterialLibrary;
    M.LibMaterialName = QStringLiteral("Phong");
  });
  o.ScanMesh->SetVisible(false);
  o.ScanPoints = Add<TGLPoints>(o.ScanRoot, "ScanPoints");
  o.ScanPoints->SetStyle(psSmooth);
  o.ScanArea = Add<TGLSceneLines>(o.ScanRoot, "ScanArea");
  o.ScanArea->SetMode(TGLLinesMode::Segments);

  o.ToolRoot = AddDummy(o.World, "ToolRoot");
  o.ToolM = AddDummy(o.ToolRoot, "ToolM");
  o.ToolS = AddDummy(o.ToolM, "ToolS");
  CreateToolShapes();

  o.GLDirectOpenGL = Add<TGLDirectOpenGL>(o.World, "GLDirectOpenGL");
  // Once per rendering pass: the update cycle runs whenever the view is drawn.
  o.GLDirectOpenGL->OnRender = [this] {
    CallProtected(lcView3D, "TGLSceneFrame::GLDirectOpenGLRender", [this] {
      UpdateTimerTimer();
      return true;
    });
  };

  o.Lights = AddDummy(root, "Lights");
  o.Lights->SetVisible(false);
  static constexpr const char* lightNames[4][2] = {{"Light01", "Light01Sphere"},
                                                   {"Light02", "Light02Sphere"},
                                                   {"Light03", "Light03Sphere"},
                                                   {"Light04", "Light04Sphere"}};
  for (size_t i = 0; i < 4; ++i) {
    o.Light[i] = Add<TGLLightSource>(o.Lights, lightNames[i][0]);
    o.Light[i]->SetSpotCutOff(180);
    o.LightSphere[i] = Add<TGLSphere>(o.Light[i], lightNames[i][1]);
    o.LightSphere[i]->SetRadius(100);
    o.LightSphere[i]->ModifyMaterial([](TGLMaterial& M) { M.NoLighting = true; });
    o.LightSphere[i]->SetVisible(false);
  }

  o.Camera = Add<TGLCamera>(root, "Camera");
  o.Camera->SetTargetObject(o.CameraTarget);
  o.Camera->SetPosition(300, -150, 150);
  o.Camera->SetDirection({1, 0, 0});
  o.Camera->SetUp({0, 0, 1});
  o.Camera->SetFocalLength(200);
  FGLScene.SetCurrentCamera(o.Camera);
}

void TGLSceneFrame::CreateToolShapes() {
  TGLSceneFrameObjects& o = FObjects;
  TGLDummyCube* s = o.ToolS;

  o.ToolGeneric = AddDummy(s, "ToolGeneric");
  AddNeedleAndBarrel(o.ToolGeneric, "ToolGenericNeedle", "ToolGenericBarrel", o.ToolGenericNeedle, o.ToolGenericBarrel);
  o.ToolGenericNeedle->SetHeight(10);
  o.ToolGenericNeedle->SetBottomRadius(0.2f);
  o.ToolGenericTip = AddTip(o.ToolGeneric, "ToolGenericTip");

  o.ToolFlatEndMill = AddDummy(s, "ToolFlatEndMill");
  o.ToolFlatEndMillBody = AddToolPart<TGLCylinder>(o.ToolFlatEndMill, "ToolFlatEndMillBody");
  o.ToolFlatEndMillBody->SetSlices(60);
  o.ToolFlatEndMillTip = AddTip(o.ToolFlatEndMill, "ToolFlatEndMillTip");

  // The ball-nose head keeps the group's axes (its body stands along its Z axis); it is a whole sphere whose upper half
  // lies inside the body.
  o.ToolBallNoseEndMill = AddDummy(s, "ToolBallNoseEndMill");
  o.ToolBallNoseEndMillHead = AddChildPart<TGLSphere>(o.ToolBallNoseEndMill, "ToolBallNoseEndMillHead");
  o.ToolBallNoseEndMillHead->SetSlices(60);
  o.ToolBallNoseEndMillHead->SetStacks(60);
  o.ToolBallNoseEndMillBody = AddToolPart<TGLCylinder>(o.ToolBallNoseEndMillHead, "ToolBallNoseEndMillBody");
  o.ToolBallNoseEndMillBody->SetParts(cySides | cyTop);
  o.ToolBallNoseEndMillTip = AddTip(o.ToolBallNoseEndMill, "ToolBallNoseEndMillTip");

  o.ToolDrill = AddDummy(s, "ToolDrill");
  AddNeedleAndBarrel(o.ToolDrill, "ToolDrillNeedle", "ToolDrillBarrel", o.ToolDrillNeedle, o.ToolDrillBarrel);
  o.ToolDrillNeedle->SetBottomRadius(0);
  o.ToolDrillTip = AddTip(o.ToolDrill, "ToolDrillTip");

  o.ToolProbe = AddDummy(s, "ToolProbe");
  o.ToolProbeStylusBall = AddToolPart<TGLSphere>(o.ToolProbe, "ToolProbeStylusBall");
  o.ToolProbeStylusStem = AddToolPart<TGLCylinder>(o.ToolProbe, "ToolProbeStylusStem");
  o.ToolProbeStylusCup = AddToolPart<TGLCylinder>(o.ToolProbe, "ToolProbeStylusCup");
  o.ToolProbeBarrel = AddToolPart<TGLCylinder>(o.ToolProbe, "ToolProbeBarrel");
  o.ToolProbeBody = AddToolPart<TGLCylinder>(o.ToolProbe, "ToolProbeBody");
  o.ToolProbeTip = AddTip(o.ToolProbe, "ToolProbeTip");

  o.ToolSaw = AddDummy(s, "ToolSaw");
  o.ToolSawShaft = AddToolPart<TGLCylinder>(o.ToolSaw, "ToolSawShaft");
  o.ToolSawShaft->SetSlices(120);
  o.ToolSawDisk = AddChildPart<TGLCylinder>(o.ToolSawShaft, "ToolSawDisk");
  o.ToolSawDisk->SetSlices(120);
  for (TGLSceneLines** outline : {&o.ToolSawDiskTop, &o.ToolSawDiskBottom}) {
    *outline = Add<TGLSceneLines>(o.ToolSawDisk, outline == &o.ToolSawDiskTop ? "ToolSawDiskTop" : "ToolSawDiskBottom");
    (*outline)->SetMode(TGLLinesMode::Loop);
    (*outline)->SetUseNodeColorForLines(true);
    (*outline)->SetAntiAliased(true);
    (*outline)->SetPickable(false);
    (*outline)->SetNodeColor({0, 0, 0, 1});
  }
  o.ToolSawTip = AddTip(o.ToolSaw, "ToolSawTip");

  o.ToolLathe = AddDummy(s, "ToolLathe");

  o.ToolPlasma = AddDummy(s, "ToolPlasma");
  o.ToolPlasmaNeedle = AddToolPart<TGLCylinder>(o.ToolPlasma, "ToolPlasmaNeedle");
  o.ToolPlasmaNeedleHead = AddToolPart<TGLCylinder>(o.ToolPlasma, "ToolPlasmaNeedleHead");
  o.ToolPlasmaNeedleBody = AddToolPart<TGLCylinder>(o.ToolPlasma, "ToolPlasmaNeedleBody");
  o.ToolPlasmaBarrel = AddToolPart<TGLCylinder>(o.ToolPlasma, "ToolPlasmaBarrel");
  o.ToolPlasmaTip = AddTip(o.ToolPlasma, "ToolPlasmaTip");

  o.ToolDragKnife = AddDummy(s, "ToolDragKnife");
  o.ToolLaser = AddDummy(s, "ToolLaser");
  o.ToolWaterjet = AddDummy(s, "ToolWaterjet");

  o.ToolScanAnalog = AddDummy(s, "ToolScanAnalog");
  o.ToolScanAnalogBeam = Add<TGLSceneLines>(o.ToolScanAnalog, "ToolScanAnalogBeam");
  o.ToolScanAnalogBeam->SetLineColor({1, 0, 0, 1});
  o.ToolScanAnalogBeam->AddNode(0, 0, 0);
  o.ToolScanAnalogBeam->AddNode(0, 0, 0);
  o.ToolScanAnalogModel = Add<TGLFreeFormSharpEdges>(o.ToolScanAnalog, "ToolScanAnalogModel");
  o.ToolScanAnalogModel->SetVisible(false);
  o.ToolScanAnalogTip = AddTip(o.ToolScanAnalog, "ToolScanAnalogTip");

  o.TCPAxesReference = AddDummy(s, "TCPAxesReference");

  // Every shape is hidden until the position update selects one.
  for (TGLDummyCube* group :
       {o.ToolGeneric, o.ToolFlatEndMill, o.ToolBallNoseEndMill, o.ToolDrill, o.ToolProbe, o.ToolSaw, o.ToolLathe,
        o.ToolPlasma, o.ToolDragKnife, o.ToolLaser, o.ToolWaterjet, o.ToolScanAnalog})
    group->SetVisible(false);
}

void TGLSceneFrame::SetupLights() {
  struct TLightSetup {
    glm::vec3 Position;
    float Diffuse;
    bool Shining;
    TGLColor Sphere;
  };
  static constexpr TLightSetup setups[4] = {
      {{0, 0, 4000}, 0.5f, true, {1, 0, 0, 1}},
      {{0, 4000, 0}, 0.5f, true, {0, 0.498f, 1, 1}},
      {{0, -4000, 0}, 0.5f, true, {0.1961f, 0.6f, 0.8f, 1}},
      {{0, 0, -4000}, 0.2f, false, {1, 0.11f, 0.68f, 1}},
  };
  FLightsInfo.clear();
  for (size_t i = 0; i < 4; ++i) {
    TGLLightSource* light = FObjects.Light[i];
    TGLSphere* sphere = FObjects.LightSphere[i];
    FLightsInfo.push_back({light, sphere});
    const TLightSetup& s = setups[i];
    light->SetPosition(s.Position);
    light->SetDiffuse({s.Diffuse, s.Diffuse, s.Diffuse, 1});
    light->SetShining(s.Shining);
    light->SetConstAttenuation(1);
    light->SetLinearAttenuation(0);
    light->SetQuadraticAttenuation(0);
    light->SetAmbient({0, 0, 0, 1});
    light->SetSpecular({0, 0, 0, 1});
    sphere->ModifyMaterial([&](TGLMaterial& M) { M.FrontProperties.Diffuse = s.Sphere; });
  }
}
