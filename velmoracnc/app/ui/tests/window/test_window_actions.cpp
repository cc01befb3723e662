// The main window's File, Edit and G-code toolbar actions on a real display server (xcb under Xvfb) against the board
// emulator, with the program's own components: the sample program opened from File, a word found and replaced, the
// program saved under a new name, compiled from the editor's toolbar (the tool path drawn) and started; the emulator
// runs the job.
#include "DesktopTestSupport.h"
#include "vxCNCManagerInstance.h"
#include "vxDesktopSceneView.h"
#include "vxFindReplaceManager.h"
#include "vxGCodeEditor.h"
#include "vxGLSceneFrame.h"
#include "vxMRUManager.h"
#include "vxNGCTools.h"
#include "vxProjectManager.h"
#include "vxProjectManagerLink.h"
#include "vxTextSearchDialogs.h"
#include "vxToolPathManager.h"

#include <QDir>
#include <QFileDialog>
#include <QTest>

using namespace apptest;

namespace {

class RealWindowActions : public DesktopFixture {
 protected:
  void TearDown() override {
    if (View) static_cast<TProjectManagerLink*>(M().ProjectManager())->ProjectManager().ToolPathManager().Clear();
    DesktopFixture::TearDown();
  }
  QAction* A(const char* Name) { return View->Action(QLatin1String(Name)); }
  TDesktopSceneView* Scene = nullptr;
};

TEST_F(RealWindowActions, OpenFindReplaceSaveAsCompileAndStart) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs the xcb platform";
  RealProjectManager = true;
  StartMachine({}, true);
  if (IsSkipped() || HasFatalFailure()) return;
  ASSERT_TRUE(Ok(QJsonObject{{"cmd", "machine"}, {"homed_mask", 63}}));
  const QDir examples(QStringLiteral(VX_EXAMPLES_DIR "/machine/vm"));
  for (const QString& name : examples.entryList(QDir::Files))
    ASSERT_TRUE(QFile::copy(examples.filePath(name), M().MachineVmPath() + name)) << name.toStdString();
  CreateView(false, {}, [this](TDesktopComponents& c) {
    const TDesktopComponents real = DefaultDesktopComponents();
    c.CreateProjectLink = real.CreateProjectLink;
    c.CreateSceneView = Recording(real.CreateSceneView, Scene);
  });
  ASSERT_TRUE(Scene);
  TDesktopView& view = *View;
  ASSERT_TRUE(ShowActiveAtMinimumSize());
  const TScopedCNCManager installed(M());
  TNGCTools& tools = *M().NGCTools();
  const int32_t tool = tools.Add();
  tools.SetToolID(tool, 1);
  tools.SetSlotID(tool, 1);
  tools.SetDiameter(tool, 6);
  tools.SetToolType(tool, ngctty_FlatEndMill);
  ASSERT_TRUE(WriteBytes(M().MachineMacrosPath() + QStringLiteral("tool_change.ngc"), "M99\n"));
  IProjectManagerLink& link = *M().ProjectManager();
  link.CoreCompileRuntimeResume();
  ASSERT_TRUE(PumpUntil([&]() { return link.CompileRuntimeState() != crtsInit; }));
  M().SetUserControlMode(ucmdMachine);

  // File, Open File: the sample through the open dialog.
  const QString sample = Env.Dir.path() + "/sample.ngc";
  ASSERT_TRUE(QFile::copy(QStringLiteral(VX_EXAMPLES_DIR "/sample.ngc"), sample));
  QStringList dialogs;
  view.OnExecFileDialog = [&](QFileDialog& Dialog) {
    dialogs << Dialog.objectName();
    return Dialog.objectName() == "OpenDialog" ? sample : Env.Dir.path() + "/pocket";
  };
  view.UpdateActions();
  ASSERT_TRUE(A("OpenFileAction")->isEnabled());
  A("OpenFileAction")->trigger();
  ASSERT_EQ(link.FileName(), sample);
  ASSERT_TRUE(view.GCodeEditor()->GetText().contains("Pocket outline"));

  // Find, then Replace of a word, through the editor tools' dialogs.
  QString searched;
  view.FindReplaceManager()->OnExecDialog = [&](TTextSearchDialog& Dialog) {
    Dialog.SetSearchText("outline");
    if (auto* replace = dynamic_cast<TTextReplaceDialog*>(&Dialog)) replace->SetReplaceText("contour");
    searched = Dialog.SearchText();
    return int(QDialog::Accepted);
  };
  view.UpdateActions();
  ASSERT_TRUE(A("GCTFindAction")->isEnabled());
  A("GCTFindAction")->trigger();
  EXPECT_EQ(searched, "outline");
  EXPECT_EQ(view.GCodeEditor()->selectedText(), "outline");
  Boxes->Answer = 0;
  A("GCTReplaceAction")->trigger();
  EXPECT_TRUE(view.GCodeEditor()->GetText().contains("Pocket contour"));
  EXPECT_TRUE(link.Modified());

  // Save As "pocket": written as pocket.ngc, listed first among the recent files.
  A("SaveAsAction")->trigger();
  EXPECT_EQ(dialogs, QStringList({"OpenDialog", "SaveDialog"}));
  const QString saved = Env.Dir.path() + "/pocket.ngc";
  ASSERT_TRUE(QFileInfo::exists(saved));
  EXPECT_EQ(link.FileName(), saved);
  EXPECT_FALSE(link.Modified());
  EXPECT_EQ(M().MRUManager()->Items(0), saved);
  QFile file(saved);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.readAll().contains("Pocket contour"));

  // Compile from the editor's toolbar: the tool path is drawn.
  view.UpdateActions();
  ASSERT_TRUE(A("GCTCompileAction")->isEnabled());
  A("GCTCompileAction")->trigger();
  EXPECT_TRUE(link.Compiled()) << view.GetCompileMessage().toStdString();
  ASSERT_NE(Scene->SceneFrame(), nullptr);
  EXPECT_NE(Scene->SceneFrame()->ToolPath(), nullptr);
  view.UpdateActions();
  EXPECT_TRUE(A("CNCTShowFeedListAction")->isEnabled());

  // Start: the emulator runs the job.
  ASSERT_TRUE(M().ExecuteProgram()) << view.GetCompileMessage().toStdString();
  EXPECT_TRUE(PumpUntil(
      [&]() {
        Monitor().UpdateBlockA(0);
        return Monitor().StateMachine() == smRun;
      },
      10000));
  // While it runs the editor's actions are off.
  EXPECT_TRUE(PumpUntil([&]() {
    view.UpdateView();
    return view.InRun();
  }));
  view.UpdateActions();
  EXPECT_FALSE(A("GCTCompileAction")->isEnabled());
  EXPECT_FALSE(A("OpenFileAction")->isEnabled());
  M().JobStop();
}

}  // namespace
