// Shows the 3D viewer with a mesh part, its sharp edges, a grid, origin lines and an overlay text, lit by four lights,
// and saves a picture of the screen: the look of the viewer checked by eye on a real display server.
// Usage: view3d_screenshot <part.stl|obj|vmg|vmgc> <picture.png>
#include "Screenshot.h"
#include "vxGLCamera.h"
#include "vxGLHUDObjects.h"
#include "vxGLMeshUtils.h"
#include "vxGLSceneLines.h"
#include "vxGLSceneViewer.h"

#include <QApplication>
#include <QScreen>
#include <QTimer>

#include <cstdio>

// Returns 2 for a wrong argument count and 1 for a part that can't be read; otherwise the event
// loop's exit code.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <part.stl|obj|vmg|vmgc> <picture.png>\n", argv[0]);
    return 2;
  }
  const QString partFile = QString::fromLocal8Bit(argv[1]);

  // Declared before the viewer, which gets a pointer to it: locals are destroyed in reverse order,
  // so the scene outlives the viewer.
  TGLScene scene;
  TGLBaseSceneObject* root = scene.Objects();
  auto* world = root->AddNewChild<TGLDummyCube>();
  auto* target = world->AddNewChild<TGLDummyCube>();
  auto* camera = root->AddNewChild<TGLCamera>();
  // The target is an empty cube at the world's origin, so the camera looks there wherever the
  // part's own coordinates lie; a part far from the origin may fall outside the picture.
  camera->SetTargetObject(target);
  camera->SetDirection({1, 0, 0});
  camera->SetUp({0, 0, 1});
  camera->SetFocalLength(200);
  camera->SetDepthOfView(1000000);
  camera->SetPosition(300, -250, 200);
  camera->SetNearPlaneBias(0.4f);
  scene.SetCurrentCamera(camera);

  // Four lights as the 3D view places them.
  const struct {
    glm::vec3 Position;
    float Diffuse;
    bool Shining;
  } lights[] = {{{0, 0, 4000}, 0.5f, true},
                {{0, 4000, 0}, 0.5f, true},
                {{0, -4000, 0}, 0.5f, true},
                {{0, 0, -4000}, 0.2f, false}};
  // A common parent for the lights. Three of them shine; the one below is placed but switched off.
  auto* lightsRoot = root->AddNewChild<TGLDummyCube>();
  lightsRoot->SetVisible(false);
  for (const auto& l : lights) {
    auto* light = lightsRoot->AddNewChild<TGLLightSource>();
    light->SetPosition(l.Position);
    light->SetDiffuse({l.Diffuse, l.Diffuse, l.Diffuse, 1});
    // Black specular light adds no highlights, so the part's shading comes from the diffuse and
    // ambient terms.
    light->SetSpecular({0, 0, 0, 1});
    light->SetShining(l.Shining);
  }

  auto* grid = world->AddNewChild<TGLXYZGrid>();
  grid->SetParts(gpXY);
  grid->SetXSamplingScale({-150, 150, 0, 10});
  grid->SetYSamplingScale({-100, 100, 0, 10});
  grid->SetPosition(0, 0, -10.05f);
  grid->SetLineColor({0.1373f, 0.5569f, 0.1373f, 0.5f});

  auto* origin = world->AddNewChild<TGLSceneLines>();
  // In segment mode the nodes are taken in pairs, so the six below make three separate 60-long
  // lines from the origin. Both nodes of a pair share a colour: red for X, dark green for Y, blue
  // for Z. An odd node would shift every pair after it.
  origin->SetMode(TGLLinesMode::Segments);
  origin->SetUseNodeColorForLines(true);
  origin->SetLineWidth(2);
  origin->AddNode({0, 0, 0}, {1, 0, 0, 1});
  origin->AddNode({60, 0, 0}, {1, 0, 0, 1});
  origin->AddNode({0, 0, 0}, {0, 0.5f, 0, 1});
  origin->AddNode({0, 60, 0}, {0, 0.5f, 0, 1});
  origin->AddNode({0, 0, 0}, {0, 0, 1, 1});
  origin->AddNode({0, 0, 60}, {0, 0, 1, 1});

  auto* part = world->AddNewChild<TGLFreeFormSharpEdges>();
  QString error;
  // The choice rests on the order of the enumerators: types from mft_VMG on go to LoadVMGFile,
  // earlier ones to the part's own loader.
  const bool loaded =
      GetMeshFileType(partFile) >= mft_VMG ? LoadVMGFile(part, partFile, &error) : part->LoadFromFile(partFile, &error);
  if (!loaded) {
    std::fprintf(stderr, "cannot read the part: %s\n", qPrintable(error));
    return 1;
  }
  part->ModifyMaterial([](TGLMaterial& m) {
    // Both sides are drawn with equal colours, so open meshes and triangles with reversed winding
    // show no holes.
    m.FaceCulling = fcNoCull;
    m.FrontProperties.Ambient = m.BackProperties.Ambient = {0.5f, 0.5f, 0.55f, 1};
    m.FrontProperties.Diffuse = m.BackProperties.Diffuse = {0.62f, 0.64f, 0.7f, 1};
  });
  part->SetEdgesColor({0, 0, 0, 1});
  part->SetEdgesSize(1);
  part->SetEdgesVisible(true);

  auto font = std::make_shared<TGLBitmapFont>();
  font->SetFontName(QStringLiteral("Tahoma"));
  font->SetPointSize(12);
  font->SetColor({1, 1, 0, 1});
  auto* caption = root->AddNewChild<TGLHUDText>();
  caption->SetBitmapFont(font);
  caption->SetPosition(10, 10, 0);
  // The name is what follows the last slash, so parts/bed.stl reads bed.stl. EdgesCount() is
  // halved because it counts two for each edge shown.
  caption->SetText(QStringLiteral("%1: %2 triangles, %3 sharp edges")
                       .arg(partFile.section(QLatin1Char('/'), -1))
                       .arg(part->TriangleCount())
                       .arg(part->EdgesCount() / 2));

  TGLSceneViewer viewer;
  viewer.setWindowTitle(QStringLiteral("3D view"));
  viewer.Buffer().SetBackgroundColor({0.16f, 0.18f, 0.22f, 1});
  viewer.Buffer().SetAmbientColor({0.4f, 0.4f, 0.4f, 1});
  viewer.SetAntiAliasing(aa4x);
  viewer.SetScene(&scene);
  viewer.resize(1000, 720);
  viewer.move(40, 40);
  viewer.show();

  const QString picture = QString::fromLocal8Bit(argv[2]);
  // The text is passed as a callback, since the OpenGL version and any viewer error are known only
  // once the window has its context.
  SaveScreenPictureAndExit(1000, picture, [&] {
    return viewer.ErrorText().isEmpty() ? viewer.GLVersionText()
                                        : viewer.GLVersionText() + "; viewer error: " + viewer.ErrorText();
  });
  // The window is painted and the delayed picture taken while this loop runs.
  return app.exec();
}
