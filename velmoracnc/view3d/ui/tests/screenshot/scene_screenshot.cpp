// Shows the scene frame's window with the gantry sample machine and the tool path of the sample program (analysed on
// the compile-runtime thread) and saves a picture of the screen: the 3D view checked by eye on a real display server.
// Usage: scene_screenshot <picture.png>
#include "SceneFrameSample.h"
#include "Screenshot.h"

#include <QApplication>
#include <QScreen>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <picture.png>\n", argv[0]);
    return 2;
  }
  TSceneFrameSample s;
  s.View->resize(1000, 720);
  s.View->move(40, 40);
  s.View->show();
  const QString picture = QString::fromLocal8Bit(argv[1]);
  QTimer::singleShot(500, [&] {
    s.SetUpScene();
    QString message;
    if (!s.AnalyseSample(&message)) {
      std::fprintf(stderr, "the sample program was not analysed: %s\n", qPrintable(message));
      app.exit(1);
      return;
    }
    s.F().SetUserMessage(
        QStringLiteral("sample.ngc: %1 path vertices").arg(s.F().ToolPath()->Lines()->TotalNodeCount()));
    s.LookAtThePath();
    SaveScreenPictureAndExit(700, picture, [&] { return s.View->Viewer().GLVersionText(); });
  });
  return app.exec();
}
