// Shows a shipped sample machine in the 3D viewer with one part picked (its red box) and saves a picture of the
// screen: the look of the machine model checked by eye on a real display server.
// Usage: vm_screenshot <machine folder name> <kinematics model> <picked part name> <picture.png>
#include "Screenshot.h"
#include "VMSampleScene.h"
#include "vxGLHUDObjects.h"
#include "vxGLSceneViewer.h"

#include <QApplication>
#include <QScreen>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s <machine> <kinematics model> <picked part name> <picture.png>\n", argv[0]);
    return 2;
  }
  TVMSampleScene machine(argv[1], static_cast<TKinematicsModel>(std::atoi(argv[2])));
  if (!machine.M.MachineAvailable()) {
    std::fprintf(stderr, "the machine %s did not load\n", argv[1]);
    return 1;
  }
  const PMachinePartInfo picked = machine.M.MachinePartsList().Find(QString::fromLocal8Bit(argv[3]));
  if (!picked) {
    std::fprintf(stderr, "no part named %s\n", argv[3]);
    return 1;
  }
  machine.M.SetPickedPart(picked->Mesh);

  int parts = 0;
  int64_t triangles = 0;
  for (TMachineGroup g : MachineGroups)
    for (const auto& p : machine.M.MachinePartsList().Parts(g)) {
      ++parts;
      triangles += p->Mesh->TriangleCount();
    }
  auto font = std::make_shared<TGLBitmapFont>();
  font->SetFontName(QStringLiteral("Tahoma"));
  font->SetPointSize(12);
  font->SetColor({1, 1, 0, 1});
  auto* caption = machine.S.Scene.Objects()->AddNewChild<TGLHUDText>();
  caption->SetBitmapFont(font);
  caption->SetPosition(10, 10, 0);
  caption->SetText(QStringLiteral("%1: %2 parts, %3 triangles; picked: %4")
                       .arg(QString::fromLocal8Bit(argv[1]))
                       .arg(parts)
                       .arg(triangles)
                       .arg(picked->Name));

  TGLSceneViewer viewer;
  viewer.setWindowTitle(QStringLiteral("Virtual machine"));
  viewer.Buffer().SetBackgroundColor({0.16f, 0.18f, 0.22f, 1});
  viewer.Buffer().SetAmbientColor({0.4f, 0.4f, 0.4f, 1});
  viewer.SetAntiAliasing(aa4x);
  viewer.SetScene(&machine.S.Scene);
  viewer.resize(1000, 720);
  viewer.move(40, 40);
  viewer.show();

  const QString picture = QString::fromLocal8Bit(argv[4]);
  SaveScreenPictureAndExit(1000, picture, [&] {
    return viewer.ErrorText().isEmpty() ? viewer.GLVersionText()
                                        : viewer.GLVersionText() + "; viewer error: " + viewer.ErrorText();
  });
  return app.exec();
}
