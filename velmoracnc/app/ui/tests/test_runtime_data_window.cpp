// The main window's runtime data window: made at creation, placed and shown by its element of the desktop file (kept
// within reach of the screen), reading the project manager's runtime data, retranslated with the window, and written
// back, once, at the end.
#include "DesktopTestSupport.h"
#include "vxCompileRuntimeDataManager.h"
#include "vxGNUGetTextUtils.h"
#include "vxRuntimeDataInfoView.h"
#include "vxServiceDesktopFile.h"

#include <QApplication>
#include <QScreen>

using namespace apptest;

namespace {

class RuntimeDataWindow : public DesktopFixture {
 protected:
  void SetUp() override {
    StartMachine();
    if (IsSkipped() || HasFatalFailure()) return;
    // The desktop file as a larger screen left it: the window far right and below, shown.
    TServiceDesktopParts parts;
    parts.ProgramSettings = M().ProgramSettings();
    parts.WindowParts = [](const IMementoPtr& Root) {
      const IMementoPtr info = Root->CreateChild("runtime_data_info")->CreateChild("window_info");
      info->PutInteger("left", 5000);
      info->PutInteger("top", 3000);
      info->PutInteger("width", 500);
      info->PutInteger("height", 200);
      info->PutInteger("state", 0);
      info->PutBoolean("visible", true);
    };
    ASSERT_TRUE(SaveServiceDesktopFile(ServiceDesktopFileName(M()), parts));
    CreateView();
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* view = qobject_cast<TRuntimeDataInfoView*>(w)) Window = view;
    ASSERT_TRUE(Window);
  }
  TRuntimeDataInfoView* Window = nullptr;
};

}  // namespace

TEST_F(RuntimeDataWindow, ComesBackIntoViewFollowsTheRuntimeDataAndIsWrittenBackOnce) {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  EXPECT_TRUE(Window->isVisible());
  EXPECT_TRUE(Window->RefreshTimer().isActive());
  const QRect visible = QRect(Window->pos(), Window->size()).intersected(screen);
  EXPECT_EQ(visible.size(), QSize(100, 37));
  EXPECT_EQ(Window->size(), QSize(500, 200));

  TCompileRuntimeDataManager& data = ProjectManager->RuntimeData;
  data.WaitingForData(1, rdcc_WaitInput, 30, 1);
  TCNCRuntimeData answer;
  answer.D(1) = 1;
  data.Add(answer);
  Window->RefreshTimerTimer();
  EXPECT_EQ(Window->StatusText(), " Acquired Data = 1");
  EXPECT_EQ(Window->Model()->index(0, 4).data().toString(), "State:SUCCEED, value HIGH");

  // A language change reaches it through the window.
  Window->setWindowTitle(QString());
  GNURetranslateManager().Retranslate();
  EXPECT_EQ(Window->windowTitle(), " Runtime Data Info");

  // The operator closes it; the window's end writes its element, replacing the file's.
  Window->move(40, 50);
  Window->close();
  const QString file = ServiceDesktopFileName(M());
  View.reset();
  const IMementoPtr root = LoadServiceDesktopFile(file);
  ASSERT_TRUE(root);
  const IMementoArray elements = root->GetChildren("runtime_data_info");
  ASSERT_EQ(elements.size(), 1u);
  const IMementoPtr info = elements.front()->GetChild("window_info");
  ASSERT_TRUE(info);
  int32_t left = 0, top = 0, width = 0;
  bool shown = true;
  EXPECT_TRUE(info->GetInteger("left", left) && info->GetInteger("top", top) && info->GetInteger("width", width));
  EXPECT_EQ(QPoint(left, top), QPoint(40, 50));
  EXPECT_EQ(width, 500);
  EXPECT_TRUE(info->GetBoolean("visible", shown));
  EXPECT_FALSE(shown);
}
