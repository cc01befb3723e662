// The virtual machine editor of the main window on a real display server (xcb under Xvfb): made by the window from the
// desktop file, beside the window's 3D view, editing the live model the view draws; a saved model is what the next
// window loads; the wheel over the view zooms.
#include "DesktopTestSupport.h"
#include "Screenshot.h"
#include "vxDesktopSceneView.h"
#include "vxGLSceneFrameView.h"
#include "vxServiceDesktopFile.h"
#include "vxVMManager.h"
#include "vxVMSetupView.h"

#include <QCheckBox>
#include <QDir>
#include <QTest>
#include <QWheelEvent>

using namespace apptest;

namespace {

class RealWindowVMEditor : public DesktopFixture {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs the xcb platform";
    StartMachine({}, true);
    if (IsSkipped() || HasFatalFailure()) return;
    const QDir examples(QStringLiteral(VX_EXAMPLES_DIR "/machine/vm"));
    for (const QString& name : examples.entryList(QDir::Files))
      ASSERT_TRUE(QFile::copy(examples.filePath(name), M().MachineVmPath() + name)) << name.toStdString();
    // The desktop file as the last session left it: the editor shown right of the window.
    TServiceDesktopParts parts;
    parts.ProgramSettings = M().ProgramSettings();
    parts.WindowParts = [](const IMementoPtr& Root) {
      const IMementoPtr info = Root->CreateChild("vm_info")->CreateChild("window_info");
      info->PutInteger("left", 700);
      info->PutInteger("top", 40);
      info->PutInteger("width", 500);
      info->PutInteger("height", 520);
      info->PutBoolean("visible", true);
    };
    ASSERT_TRUE(SaveServiceDesktopFile(ServiceDesktopFileName(M()), parts));
    OpenWindow();
  }

  void OpenWindow() {
    Scene = nullptr;
    CreateView(false, {}, [this](TDesktopComponents& c) {
      const TDesktopComponents real = DefaultDesktopComponents();
      c.CreateSceneView = Recording(real.CreateSceneView, Scene);
    });
    ASSERT_TRUE(Scene);
    View->resize(1280, 800);
    View->move(0, 0);
    View->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(View.get()));
    ASSERT_TRUE(PumpUntil([&]() { return Scene->View()->HasRenderingContext(); }));
  }
  TGLSceneFrame& F() { return *Scene->SceneFrame(); }
  TVMSetupView* Editor() { return static_cast<TVMSetupView*>(View->VMSetupWindow()); }
  QImage Picture() { return Scene->View()->Viewer().grabFramebuffer().convertToFormat(QImage::Format_RGB32); }

  TDesktopSceneView* Scene = nullptr;
};

TEST_F(RealWindowVMEditor, EditsShowInTheWindowsViewAndTheSavedModelIsLoadedNextTime) {
  ASSERT_NE(Editor(), nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Editor()));
  EXPECT_EQ(Editor()->geometry(), QRect(700, 40, 500, 520));
  ASSERT_TRUE(Scene->MachineAvailable());
  const PMachinePartInfo bed = F().VMManager().MachinePartsList().Find(QStringLiteral("Bed"));
  ASSERT_NE(bed, nullptr);
  const QUuid bedUID = bed->PartUID;

  // Hiding the bed in the editor hides it in the window's view.
  F().ZoomToFit(glzm_Front);
  const QImage before = Picture();
  TVMSetupFrame& editor = Editor()->Frame();
  ASSERT_TRUE(editor.SelectNode(bedUID));
  QTest::qWait(100);
  ASSERT_TRUE(editor.GeometryVisibility()->isVisible());
  editor.GeometryVisibility()->click();
  EXPECT_FALSE(bed->Mesh->Visible());
  const QImage after = Picture();
  int changed = 0;
  for (int y = 0; y < after.height(); y += 4)
    for (int x = 0; x < after.width(); x += 4) changed += after.pixel(x, y) != before.pixel(x, y);
  // Seen from the front the bed is a thin band of the picture: a quarter of a percent of the samples is plenty.
  EXPECT_GT(changed * 400, (after.height() / 4) * (after.width() / 4)) << "the bed is still drawn";
  QTest::qWait(300);
  if (const QByteArray dir = qgetenv("VX_SCREENSHOT_DIR"); !dir.isEmpty())
    SaveScreenPicture(QString::fromLocal8Bit(dir) + QStringLiteral("/window-vm-editor.png"));

  // One wheel notch forward over the view: the camera comes closer by 1.3.
  const float distance = F().Objects().Camera->DistanceToTarget();
  QWidget* viewer = &Scene->View()->Viewer();
  const QPointF at(viewer->width() / 2.0, viewer->height() / 2.0);
  QWheelEvent wheel(at, viewer->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(viewer, &wheel);
  EXPECT_NEAR(F().Objects().Camera->DistanceToTarget(), distance / 1.3f, distance * 1e-4f);

  // Saved, then a new window: the model as saved, the editor where it was.
  editor.UpdateActions();
  ASSERT_TRUE(editor.Action(vmsa_Save)->isEnabled());
  editor.Action(vmsa_Save)->trigger();
  EXPECT_FALSE(F().VMManager().Modified());
  View.reset();
  OpenWindow();
  const PMachinePartInfo reloaded = F().VMManager().MachinePartsList().Find(QStringLiteral("Bed"));
  ASSERT_NE(reloaded, nullptr);
  EXPECT_FALSE(reloaded->Visible);
  ASSERT_NE(Editor(), nullptr);
  EXPECT_TRUE(Editor()->isVisible());
}

}  // namespace
