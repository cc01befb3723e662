// The scene frame's window with the gantry sample machine and the origin arrows, the virtual machine editor beside it
// with a part picked, and the two pages of the OpenGL report: four pictures of the screen, checked by eye on a real
// display server.
// Usage: view_tools_screenshot <output folder>
#include "Screenshot.h"
#include "vxGLSceneFrameView.h"
#include "vxOpenGLInfoView.h"
#include "vxVMManager.h"
#include "vxVMSetupView.h"

#include <QApplication>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>

#include <cstdio>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/');
  TGLSceneFrameView view(nullptr, TGLSceneFrameOptions());
  view.setWindowTitle(QStringLiteral("3D view"));
  view.resize(900, 640);
  view.move(20, 40);
  view.show();
  if (!QTest::qWaitForWindowExposed(&view)) return 1;
  TGLSceneFrame& f = view.Frame();
  f.BeginUpdate();
  f.LoadMachine(QStringLiteral(VX_SAMPLE_MACHINES_DIR "/gantry_xyz/vm.xml"));
  f.SetShaderMode(scsm_Phong);
  f.SetMachineTransparency(100);
  f.SetBackgroundColor(0x402820);
  f.SetOriginArrowsMode(gloa_BottomLeft);
  f.EndUpdate();
  f.ZoomToFit(glzm_ISO_1);
  f.GLSceneViewerMouseWheel(Qt::NoModifier, 120);

  TVMSetupContext context;
  context.Manager = &f.VMManager();
  context.VmPath = [] { return QStringLiteral(VX_SAMPLE_MACHINES_DIR "/gantry_xyz/"); };
  context.KinematicsModel = [] { return 0; };
  TVMSetupView editor(context);
  editor.move(940, 40);
  editor.show();
  const PMachinePartInfo picked = f.VMManager().MachinePartsList().Find(QStringLiteral("Beam"));
  if (picked) f.VMManager().SetPickedPart(picked->Mesh);
  if (!QTest::qWaitForWindowExposed(&editor)) return 1;
  QTest::qWait(800);
  SaveScreenPicture(out + QStringLiteral("frame_and_editor.png"), view.Viewer().GLVersionText());

  TOpenGLInfoView report;
  report.SetSceneViewer(&view.Viewer());
  report.move(300, 100);
  report.show();
  if (!QTest::qWaitForWindowExposed(&report)) return 1;
  QTest::qWait(300);
  SaveScreenPicture(out + QStringLiteral("opengl_report_general.png"));
  report.Pages()->setCurrentIndex(1);
  QTest::qWait(300);
  SaveScreenPicture(out + QStringLiteral("opengl_report_extensions.png"));
  return 0;
}
