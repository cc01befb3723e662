// The viewer on a real display server: an STL part with its sharp edges drawn where the camera projects it, buffers
// uploaded once per change of structure, lines of one and two pixels, blending, lights, and the HUD objects.
#include "MeshFileWriters.h"
#include "vxGLCamera.h"
#include "vxGLHUDObjects.h"
#include "vxGLLineSetObject.h"
#include "vxGLMeshUtils.h"
#include "vxGLSceneLines.h"
#include "vxGLSceneViewer.h"
#include "vxGLShaderPrograms.h"

#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

const QColor Background(20, 30, 40);

// A scene with a camera looking at the origin from -Y and four lights; the viewer shown and exposed.
class GLViewer : public ::testing::Test {
 protected:
  void SetUp() override {
    Camera = Scene.Objects()->AddNewChild<TGLCamera>();
    Target = Scene.Objects()->AddNewChild<TGLDummyCube>();
    Camera->SetTargetObject(Target);
    Camera->SetDirection({0, 1, 0});
    Camera->SetUp({0, 0, 1});
    Camera->SetPosition(0, -500, 0);
    Camera->SetFocalLength(200);
    Camera->SetDepthOfView(100000);
    Scene.SetCurrentCamera(Camera);
    for (const glm::vec3 p : {glm::vec3(0, 0, 4000), glm::vec3(0, 4000, 0), glm::vec3(0, -4000, 0)}) {
      auto* light = Scene.Objects()->AddNewChild<TGLLightSource>();
      light->SetPosition(p);
      light->SetDiffuse({0.5f, 0.5f, 0.5f, 1});
    }
    Viewer = std::make_unique<TGLSceneViewer>();
    Viewer->Buffer().SetBackgroundColor({Background.redF(), Background.greenF(), Background.blueF(), 1});
    Viewer->Buffer().SetAmbientColor({0.4f, 0.4f, 0.4f, 1});
    Viewer->SetScene(&Scene);
    Viewer->resize(400, 300);
    Viewer->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Viewer.get()));
    ASSERT_TRUE(Viewer->ErrorText().isEmpty()) << Viewer->ErrorText().toStdString();
  }
  void TearDown() override { Viewer.reset(); }

  QImage Frame() { return Viewer->grabFramebuffer().convertToFormat(QImage::Format_RGB32); }
  // The pixel where a scene point projects (window Y up in the projection, down in the picture).
  QPoint Projected(const glm::vec3& P) {
    const glm::vec3 s = Viewer->Buffer().WorldToScreen(P);
    return QPoint(int(s.x), Viewer->height() - 1 - int(s.y));
  }
  static bool IsBackground(QRgb C) {
    return std::abs(qRed(C) - Background.red()) < 4 && std::abs(qGreen(C) - Background.green()) < 4 &&
           std::abs(qBlue(C) - Background.blue()) < 4;
  }

  TGLScene Scene;
  TGLCamera* Camera = nullptr;
  TGLDummyCube* Target = nullptr;
  std::unique_ptr<TGLSceneViewer> Viewer;
};

}  // namespace

TEST_F(GLViewer, DrawsAnSTLPartWithItsEdges) {
  std::vector<TTriangle> cube = CubeTriangles(100);
  for (TTriangle& t : cube)
    for (glm::vec3& v : t) v -= glm::vec3(50);
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("part.stl"));
  ASSERT_TRUE(WriteBytes(file, BinarySTL(cube, "part")));
  auto* part = Scene.Objects()->AddNewChild<TGLFreeFormSharpEdges>();
  ASSERT_TRUE(part->LoadFromFile(file));
  part->SetEdgesColor({1, 1, 0, 1});
  part->SetEdgesVisible(true);
  part->SetPosition(60, 0, 0);
  Camera->MoveAroundTarget(-20, 30);

  const QImage frame = Frame();
  // The centre of the face towards the camera is drawn, and lit.
  const QPoint centre = Projected({60, -50, 0});
  ASSERT_TRUE(frame.rect().contains(centre));
  const QRgb face = frame.pixel(centre);
  EXPECT_FALSE(IsBackground(face));
  EXPECT_GT(qGray(face), 40);
  // The middle of a cube edge is drawn in the edge colour (yellow), on a line of at least one pixel.
  const QPoint edge = Projected({60, -50, 50});
  bool yellow = false;
  for (int dy = -2; dy <= 2 && !yellow; ++dy) {
    const QRgb c = frame.pixel(edge + QPoint(0, dy));
    yellow = qRed(c) > 150 && qGreen(c) > 150 && qBlue(c) < 100;
  }
  EXPECT_TRUE(yellow);
  // Outside the part: background.
  EXPECT_TRUE(IsBackground(frame.pixel(5, 5)));
}

TEST_F(GLViewer, UploadsGeometryOncePerStructureChange) {
  auto* cube = Scene.Objects()->AddNewChild<TGLCube>();
  cube->SetCubeWidth(50);
  Frame();
  const uint64_t first = Viewer->Renderer().GeometryUploads();
  Frame();
  cube->SetPosition(10, 0, 0);  // moving is no change of structure
  Frame();
  EXPECT_EQ(Viewer->Renderer().GeometryUploads(), first);
  cube->SetCubeHeight(20);
  Frame();
  EXPECT_EQ(Viewer->Renderer().GeometryUploads(), first + 1);
  // A deleted object's buffers go.
  const int cached = Viewer->Renderer().CachedGeometries();
  Scene.Objects()->TakeChild(cube).reset();
  Frame();
  EXPECT_EQ(Viewer->Renderer().CachedGeometries(), cached - 1);
}

// Lines of one and two pixels show at their width (counted down a column across horizontal lines).
TEST_F(GLViewer, ThinLinesShowAtTheirWidth) {
  const std::pair<float, float> lines[] = {{1, 40}, {2, -40}};  // width, height in the scene
  for (const auto& [width, z] : lines) {
    auto* l = Scene.Objects()->AddNewChild<TGLSceneLines>();
    l->SetLineColor({1, 1, 1, 1});
    l->SetLineWidth(width);
    l->AddNode(-100, 0, z);
    l->AddNode(100, 0, z);
  }
  const QImage frame = Frame();
  for (const auto& [width, z] : lines) {
    const QPoint p = Projected({0, 0, z});
    int lit = 0;
    for (int dy = -5; dy <= 5; ++dy) lit += qGray(frame.pixel(p.x(), p.y() + dy)) > 128 ? 1 : 0;
    EXPECT_EQ(lit, int(width)) << "width " << width;
  }
}

TEST_F(GLViewer, TransparentSurfacesBlendOverOpaqueOnes) {
  auto* back = Scene.Objects()->AddNewChild<TGLCube>();
  back->SetCubeWidth(100);
  back->SetCubeDepth(100);
  back->SetPosition(0, 100, 0);
  back->ModifyMaterial([](TGLMaterial& m) {
    m.NoLighting = true;
    m.FrontProperties.Diffuse = {1, 0, 0, 1};
  });
  auto* front = Scene.Objects()->AddNewChild<TGLCube>();
  front->SetCubeWidth(40);
  front->SetCubeDepth(40);
  front->ModifyMaterial([](TGLMaterial& m) {
    m.NoLighting = true;
    m.BlendingMode = bmTransparency;
    m.FrontProperties.Diffuse = {0, 0, 1, 0.5f};
  });
  const QRgb c = Frame().pixel(Projected({0, 0, 0}));
  EXPECT_NEAR(qRed(c), 128, 12);
  EXPECT_NEAR(qBlue(c), 128, 12);
  const QRgb outside = Frame().pixel(Projected({40, 0, 40}));
  EXPECT_GT(qRed(outside), 240);
}

// A mesh with a colour per vertex (the scan mesh coloured by height) is drawn in those colours, lit or not; without
// them in its material's colour.
TEST_F(GLViewer, MeshVertexColoursStandForTheMaterialsColour) {
  auto* mesh = Scene.Objects()->AddNewChild<TGLFreeForm>();
  TGLMeshObject* o = mesh->AddMeshObject();
  // Two squares facing the camera: red on the left, blue on the right.
  for (float x0 : {-100.0f, 0.0f}) {
    const glm::vec3 a(x0, 0, -50), b(x0 + 100, 0, -50), c(x0 + 100, 0, 50), d(x0, 0, 50);
    o->Vertices.insert(o->Vertices.end(), {a, b, c, c, d, a});
    o->Colors.insert(o->Colors.end(), 6, x0 < 0 ? TGLColor(1, 0, 0, 1) : TGLColor(0, 0, 1, 1));
  }
  o->BuildFacetNormals();
  mesh->ModifyMaterial([](TGLMaterial& m) { m.FrontProperties.Diffuse = {0.8f, 0.8f, 0.8f, 1}; });
  mesh->MeshChanged();
  const QPoint left = Projected({-50, 0, 0}), right = Projected({50, 0, 0});
  for (bool lit : {true, false}) {
    mesh->ModifyMaterial([&](TGLMaterial& m) { m.NoLighting = !lit; });
    const QImage frame = Frame();
    const QRgb l = frame.pixel(left), r = frame.pixel(right);
    EXPECT_GT(qRed(l), qBlue(l) + 60) << lit;
    EXPECT_LT(qGreen(l), 40) << lit;
    EXPECT_GT(qBlue(r), qRed(r) + 60) << lit;
    EXPECT_LT(qGreen(r), 40) << lit;
  }
  // Without colours: the grey of the material.
  o->Colors.clear();
  mesh->MeshChanged();
  const QRgb grey = Frame().pixel(left);
  EXPECT_NEAR(qRed(grey), qBlue(grey), 4);
  EXPECT_NEAR(qGreen(grey), qBlue(grey), 4);
  EXPECT_FALSE(IsBackground(grey));
}

TEST_F(GLViewer, LightsShineOnlyWhileShining) {
  auto* sphere = Scene.Objects()->AddNewChild<TGLSphere>();
  sphere->SetRadius(30);
  sphere->SetSlices(48);
  sphere->SetStacks(48);
  const QPoint top = Projected({0, -20, 20});
  const int lit = qGray(Frame().pixel(top));
  for (TGLLightSource* l : Scene.Lights()) l->SetShining(false);
  const int dark = qGray(Frame().pixel(top));
  EXPECT_GT(lit, dark + 20);
  EXPECT_FALSE(IsBackground(Frame().pixel(top))) << "the ambient light still shows it";
}

TEST_F(GLViewer, HUDSpritesAndTextsSitInWindowPixels) {
  auto* sprite = Scene.Objects()->AddNewChild<TGLHUDSprite>();
  sprite->SetPosition(300, 50, 0);
  sprite->SetWidth(20);
  sprite->SetHeight(10);
  sprite->ModifyMaterial([](TGLMaterial& m) {
    m.Texture.Enabled = true;
    m.Texture.Image->Fill(4, 4, {0, 1, 0, 1});
  });
  auto font = std::make_shared<TGLBitmapFont>();
  font->SetFontName(QStringLiteral("Tahoma"));
  font->SetPixelHeight(20);
  auto* text = Scene.Objects()->AddNewChild<TGLHUDText>();
  text->SetBitmapFont(font);
  text->SetText(QStringLiteral("XXXX"));
  text->SetPosition(10, 10, 0);
  text->SetModulateColor({1, 0, 0, 1});

  const QImage frame = Frame();
  const QRgb s = frame.pixel(300, 50);
  EXPECT_GT(qGreen(s), 240);
  EXPECT_LT(qRed(s), 20);
  EXPECT_TRUE(IsBackground(frame.pixel(300, 60))) << "5 pixels below the sprite's edge";
  int red = 0;
  for (int y = 10; y < 30; ++y)
    for (int x = 10; x < 10 + font->TextWidth(QStringLiteral("XXXX")); ++x)
      red += qRed(frame.pixel(x, y)) > 150 && qGreen(frame.pixel(x, y)) < 80 ? 1 : 0;
  EXPECT_GT(red, 30);
  EXPECT_TRUE(IsBackground(frame.pixel(5, 5)));
}

// The tool path's line-set tree drawn as the tool-path manager built it: visible sets in their node colours, moved by
// their positions; a hidden set hides its children.
TEST_F(GLViewer, DrawsAToolPathLineSetTree) {
  auto tree = std::make_unique<TGLLines>();
  TGLLines* section = tree->AddChild();
  TGLLines* feed = section->AddChild();
  feed->UseNodeColorForLines = true;
  feed->NodesAspect = lnaInvisible;
  feed->LineWidth = 2;
  feed->AddNode(-80, 0, 0, {1, 0, 0, 1});
  feed->AddNode(80, 0, 0, {1, 0, 0, 1});
  section->PositionZ = 20;  // the section's children follow it
  TGLLines* hidden = tree->AddChild();
  hidden->Visible = false;
  TGLLines* inside = hidden->AddChild();
  inside->UseNodeColorForLines = true;
  inside->AddNode(0, 0, -80, {0, 1, 0, 1});
  inside->AddNode(0, 0, 80, {0, 1, 0, 1});
  auto* holder = Scene.Objects()->AddNewChild<TGLLineSetObject>();
  holder->SetLines(std::move(tree));

  const QImage frame = Frame();
  const QPoint onLine = Projected({40, 0, 20});
  bool red = false;
  for (int dy = -2; dy <= 2 && !red; ++dy) {
    const QRgb c = frame.pixel(onLine + QPoint(0, dy));
    red = qRed(c) > 200 && qGreen(c) < 60;
  }
  EXPECT_TRUE(red);
  int green = 0;
  for (int y = 0; y < frame.height(); ++y)
    for (int x = 0; x < frame.width(); ++x) green += qGreen(frame.pixel(x, y)) > 200 && qRed(frame.pixel(x, y)) < 60;
  EXPECT_EQ(green, 0);
  // Shown again once its set is visible (read at every frame).
  hidden->Visible = true;
  holder->NotifyChange();
  const QImage shown = Frame();
  const QPoint onGreen = Projected({0, 0, -40});
  green = 0;
  for (int dx = -2; dx <= 2; ++dx) green += qGreen(shown.pixel(onGreen + QPoint(dx, 0))) > 200 ? 1 : 0;
  EXPECT_GT(green, 0);
}

// The view draws a frame for a change, once, whatever the number of changes before it: a render hook that moves an
// object on every pass (as the position cycle does when the machine moved) is drawn in that pass and asks for no other,
// a run of changes between two frames makes one frame, and a repaint of the widget for another reason shows the last
// picture again without drawing.
TEST_F(GLViewer, DrawsOneFrameForAChangeAndNoneWhileNothingChanges) {
  auto* cube = Scene.Objects()->AddNewChild<TGLCube>();
  cube->SetCubeWidth(20);
  int passes = 0;
  auto* hook = Scene.Objects()->AddNewChild<TGLDirectOpenGL>();
  hook->OnRender = [&] { cube->SetPosition(float(++passes % 50), 0, 0); };
  const auto drawn = [&] { return Viewer->FramesDrawn(); };
  const auto quiet = [&](uint64_t Frames) {
    // Many refresh periods of the screen: any frame asked for would be drawn meanwhile.
    QTest::qWait(20 * int(Viewer->FramePeriodNs() / 1000000) + 100);
    return drawn() == Frames;
  };
  // The frame for the new objects, whose render pass moves the cube.
  const uint64_t shown = drawn();
  ASSERT_TRUE(QTest::qWaitFor([&] { return drawn() > shown && passes > 0; }, 10000));
  EXPECT_TRUE(quiet(shown + 1)) << "the render hook's own change asked for more frames";

  const uint64_t before = drawn();
  for (int i = 0; i < 100; ++i) cube->SetCubeHeight(float(10 + i));
  ASSERT_TRUE(QTest::qWaitFor([&] { return drawn() > before; }, 10000));
  EXPECT_EQ(drawn(), before + 1);
  EXPECT_TRUE(quiet(before + 1));

  Viewer->repaint();
  EXPECT_EQ(drawn(), before + 1);
}

// Each draw runs a program built for what it uses: an unlit line none of the lighting, a surface lit by three lights
// a loop of three, without the terms that add nothing (a software renderer runs all the code of a program for every
// fragment, whatever a uniform says). A term left out changes no pixel: the picture with the term null is the one
// with the term all but null, drawn by the program that computes it.
TEST_F(GLViewer, DrawsEachPartWithAProgramOfWhatItUses) {
  auto* line = Scene.Objects()->AddNewChild<TGLSceneLines>();
  line->SetLineColor({1, 1, 1, 1});
  line->AddNode(-100, 0, 60);
  line->AddNode(100, 0, 60);
  auto* sphere = Scene.Objects()->AddNewChild<TGLSphere>();
  sphere->SetRadius(40);
  sphere->SetSlices(32);
  sphere->SetStacks(32);
  Frame();
  const TGLShaderPrograms& programs = Viewer->Renderer().Programs();
  TGLShaderKey lit;
  lit.Lighting = true;
  lit.LightCount = 3;
  EXPECT_TRUE(programs.Built(TGLShaderKey{}));
  EXPECT_TRUE(programs.Built(lit));
  EXPECT_EQ(programs.ProgramsBuilt(), 2);

  const std::vector<TGLLightSource*> lights = Scene.Lights();
  struct TTerm {
    const char* Name;
    bool TGLShaderKey::*Feature;
    std::function<void(float)> Set;  // the term's strength
    float Slight;                    // all but null
  };
  const TTerm terms[] = {
      {"specular", &TGLShaderKey::Specular,
       [&](float V) {
         sphere->ModifyMaterial([&](TGLMaterial& m) {
           m.FrontProperties.Shininess = 20;
           m.FrontProperties.Specular = {V, V, V, 1};
         });
       },
       1e-9f},
      // Per scene unit: the light is 4000 units away.
      {"attenuation", &TGLShaderKey::Attenuated, [&](float V) { lights[0]->SetLinearAttenuation(V); }, 1e-12f},
      {"ambient of a light", &TGLShaderKey::LightsAmbient,
       [&](float V) {
         lights[0]->SetAmbient({V, V, V, 1});
       },
       1e-9f},
  };
  for (const TTerm& t : terms) {
    t.Set(0);
    const QImage without = Frame();
    TGLShaderKey with = lit;
    with.*t.Feature = true;
    EXPECT_FALSE(programs.Built(with)) << t.Name;
    t.Set(t.Slight);
    EXPECT_EQ(Frame(), without) << t.Name;
    EXPECT_TRUE(programs.Built(with)) << t.Name;
    t.Set(0);
  }
}

// A software renderer (the test's display server draws with one) paces the frames that the operator does not drive to
// one per SoftwareFramePeriodMs; the operator's input over the view brings the screen's period back.
TEST_F(GLViewer, SoftwareRendererPacesFramesUnlessTheOperatorHandlesTheView) {
  Frame();
  if (Viewer->HardwareRenderer()) GTEST_SKIP() << "drawn in hardware: " << Viewer->GLVersionText().toStdString();
  const qint64 paced = qint64(TGLSceneViewer::SoftwareFramePeriodMs) * 1000000;
  EXPECT_EQ(Viewer->FramePeriodNs(), paced);
  QTest::mouseMove(Viewer.get(), QPoint(100, 100));
  EXPECT_EQ(Viewer->FramePeriodNs(), paced) << "hovering moves nothing";
  QWheelEvent wheel(QPointF(100, 100), Viewer->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(Viewer.get(), &wheel);
  EXPECT_LT(Viewer->FramePeriodNs(), paced);
}
