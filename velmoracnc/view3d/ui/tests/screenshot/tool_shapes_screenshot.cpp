// Shows the seven tool shapes that have parts side by side, each in a scene frame of its own sized from a tool record
// of its type (generic, flat end mill, ball nose end mill, drill, probe, saw, plasma) with its tip marker and
// direction vector, and saves a picture of the screen: the tool geometry checked by eye on a real display server.
// Usage: tool_shapes_screenshot <picture.png>
#include "Screenshot.h"
#include "vxGLSceneFrameView.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QTimer>

#include <cstdio>
#include <vector>

namespace {

struct TShape {
  const char* Name;
  TNGCToolInfo Tool;
};

std::vector<TShape> Shapes() {
  const auto tool = [](TNGCToolType Type, double Diameter, double Length) {
    TNGCToolInfo t;
    t.ToolType = Type;
    t.Diameter = Diameter;
    t.OffsetZ = Length;
    return t;
  };
  TNGCToolInfo drill = tool(ngctty_Drill, 10, 45);
  drill.ToolParam51 = 118;
  TNGCToolInfo probe = tool(ngctty_Probe, 4, 55);
  probe.ToolParam51 = 2, probe.ToolParam52 = 8, probe.ToolParam53 = 14, probe.ToolParam54 = 20;
  probe.ToolParam55 = 25, probe.ToolParam56 = 6, probe.ToolParam57 = 8;
  TNGCToolInfo saw = tool(ngctty_Saw, 40, 40);
  saw.ToolParam01 = 3, saw.ToolParam51 = 10;
  TNGCToolInfo plasma = tool(ngctty_Plasma, 1.5, 50);
  plasma.ToolParam51 = 5, plasma.ToolParam52 = 16, plasma.ToolParam53 = 3, plasma.ToolParam54 = 5;
  plasma.ToolParam55 = 12;
  return {{"Generic", tool(ngctty_Generic, 8, 40)},
          {"Flat end mill", tool(ngctty_FlatEndMill, 10, 40)},
          {"Ball nose", tool(ngctty_BallNoseEndMill, 6, 40)},
          {"Drill", drill},
          {"Probe", probe},
          {"Saw", saw},
          {"Plasma", plasma}};
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <picture.png>\n", argv[0]);
    return 2;
  }
  QWidget window;
  auto* row = new QHBoxLayout(&window);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(2);
  std::vector<TGLSceneFrameView*> views;
  for (size_t i = 0; i < Shapes().size(); ++i) {
    auto* v = new TGLSceneFrameView(&window);
    v->setMinimumSize(210, 460);
    row->addWidget(v);
    views.push_back(v);
  }
  window.move(20, 20);
  window.show();
  const QString picture = QString::fromLocal8Bit(argv[1]);
  QTimer::singleShot(500, [&] {
    const std::vector<TShape> shapes = Shapes();
    for (size_t i = 0; i < views.size(); ++i) {
      TGLSceneFrame& f = views[i]->Frame();
      const TShape& shape = shapes[i];
      f.OnUpdatePositionsAndToolInfo = [shape](QObject*, TGLSceneAxesPositions& P, TGLSceneToolInfo& T) {
        P.ToolVisible = true;
        T.Visible = true;
        T.Info = shape.Tool;
      };
      f.BeginUpdate();
      f.SetBackgroundColor(0xF0F0F0);
      f.SetBackgroundGradientLuminance(0);
      f.SetGridVisible(false);
      f.SetMCSOriginVisible(false);
      f.SetWCSOriginVisible(false);
      f.SetToolColor(0xC08040);
      f.SetToolTipColor(0x0000FF);
      f.SetToolTipSize(8);
      f.SetToolDirectionVectorVisible(true);
      f.SetUserMessageTextColor(0x202020);
      f.SetUserMessage(QString::fromLatin1(shape.Name));
      f.EndUpdate();
      TGLSceneCameraViewInfo camera;
      camera.Active = true;
      camera.TargetX = 0, camera.TargetY = 0, camera.TargetZ = 22;
      camera.CameraX = 150, camera.CameraY = -190, camera.CameraZ = 90;
      f.SetCameraViewInfo(camera);
      f.UpdatePositions(true);
    }
    SaveScreenPictureAndExit(700, picture);
  });
  return app.exec();
}
