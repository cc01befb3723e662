// The centre area's pages: what each mode shows, hides and moves (the editor into the centre and back, the plasma
// controls onto the plasma plot), the measurement cycles that leave the layout alone, the current page chosen again,
// and the editor brought forward from a page without it.
#include "DesktopTestSupport.h"
#include "vxGCodeEditor.h"

#include <QApplication>
#include <QSplitter>
#include <QToolButton>

using namespace apptest;

namespace {

class DesktopCenterArea : public DesktopFixture {
 protected:
  void SetUp() override {
    StartMachine();
    CreateView(true, {}, [this](TDesktopComponents& c) {
      c.CreateScanControlsFrame = [this](QWidget* Parent) { return Scan = new FakeScanFrame(Parent, "ScanFrame"); };
      c.CreateMachiningReportFrame = [this](QWidget* Parent) {
        return Report = new FakeReportFrame(Parent, "ReportFrame");
      };
      c.CreatePlasmaPlotFrame = [this](QWidget* Parent) {
        return Plot = new FakeFrame<IDesktopFrame>(Parent, "PlasmaPlotFrame");
      };
      c.CreateWorkOrderManagementFrame = [this](QWidget* Parent) {
        return Orders = new FakeFrame<IDesktopFrame>(Parent, "WorkOrderFrame");
      };
      c.CreatePlasmaControlsFrame = [this](QWidget* Parent) {
        return PlasmaControls = new FakeFrame<IDesktopFrame>(Parent, "PlasmaControls");
      };
    });
    View->setWindowState(Qt::WindowNoState);
    View->resize(View->minimumSize());
    Settle();
  }
  bool Shown(const char* Area) { return !View->Area(QLatin1String(Area))->isHidden(); }
  QString EditorParent() { return View->Area("GCodeEditorPanel")->parentWidget()->objectName(); }
  QSplitter* Splitter() { return View->findChild<QSplitter*>("GCodeSplitter"); }
  QToolButton* Button(TCenterAreaMode Mode) {
    static const char* const names[] = {"CAMainViewItem",           "CAGCodeEditorItem",       "CAScanManagementItem",
                                        "CAPlasmaPlotItem",         "CAMeasurementCyclesItem", "CAMachiningReportItem",
                                        "CAWorkOrderManagementItem"};
    return View->findChild<QToolButton*>(QLatin1String(names[Mode]));
  }

  FakeScanFrame* Scan = nullptr;
  FakeReportFrame* Report = nullptr;
  FakeFrame<IDesktopFrame>* Plot = nullptr;
  FakeFrame<IDesktopFrame>* Orders = nullptr;
  FakeFrame<IDesktopFrame>* PlasmaControls = nullptr;
};

TEST_F(DesktopCenterArea, EachModeShowsItsPanels) {
  struct Case {
    TCenterAreaMode Mode;
    const char* EditorParent;
    bool Editor, SpindleFeed, Scan, Plot, Report, Orders, Scene, Right, Splitter;
    const char* PlasmaParent;
  };
  // Visible states after switching from the main view; the editor's toolbar panel and the spindle panel keep what the
  // main view gave them where the mode leaves them unchanged.
  const Case cases[] = {
      {camdMainView, "EditorFeedSpindleArea", true, true, false, false, false, false, true, true, true, "ScenePanel"},
      {camdGCodeEditor, "UICenterPanel", true, true, false, false, false, false, false, false, false, "ScenePanel"},
      {camdScanManagement, "EditorFeedSpindleArea", false, false, true, false, false, false, true, true, false,
       "ScenePanel"},
      {camdPlasmaPlot, "EditorFeedSpindleArea", true, true, false, true, false, false, false, true, true,
       "PlasmaPlotFrame"},
      {camdMachiningReport, "EditorFeedSpindleArea", true, true, false, false, true, false, false, true, true,
       "ScenePanel"},
      {camdWorkOrderManagement, "EditorFeedSpindleArea", false, false, false, false, false, true, false, false, false,
       "ScenePanel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.Mode));
    View->SetCenterAreaMode(camdMainView);
    View->SetCenterAreaMode(c.Mode);
    Settle();
    EXPECT_EQ(View->CenterAreaMode(), c.Mode);
    EXPECT_EQ(EditorParent(), QLatin1String(c.EditorParent));
    EXPECT_EQ(Shown("GCodeEditorPanel"), c.Editor);
    EXPECT_EQ(View->Area("GCodeEditorPanel")->isEnabled(), c.Editor);
    EXPECT_EQ(Shown("CNCSpindleFeedPanel"), c.SpindleFeed);
    EXPECT_EQ(!Scan->Widget()->isHidden(), c.Scan);
    EXPECT_EQ(!Plot->Widget()->isHidden(), c.Plot);
    EXPECT_EQ(!Report->Widget()->isHidden(), c.Report);
    EXPECT_EQ(!Orders->Widget()->isHidden(), c.Orders);
    EXPECT_EQ(Shown("ScenePanel"), c.Scene);
    EXPECT_EQ(Shown("UIRightArea"), c.Right);
    EXPECT_EQ(Splitter()->handle(1)->isEnabled() && Splitter()->handleWidth() > 0, c.Splitter);
    EXPECT_EQ(PlasmaControls->Widget()->parentWidget()->objectName(), QLatin1String(c.PlasmaParent));
    for (int m = 0; m < kCenterAreaModeCount; ++m) EXPECT_EQ(Button(TCenterAreaMode(m))->isChecked(), m == c.Mode);
  }
  // The measurement cycles are not offered, the plasma page only with the plasma controls.
  EXPECT_FALSE(Button(camdMeasurementCycles)->isVisible());
  EXPECT_FALSE(Button(camdPlasmaPlot)->isVisible());
  EXPECT_TRUE(Button(camdMachiningReport)->isVisible());
}

TEST_F(DesktopCenterArea, MeasurementCyclesAndTheCurrentModeLeaveTheLayoutAlone) {
  View->SetCenterAreaMode(camdGCodeEditor);
  View->SetCenterAreaMode(camdMeasurementCycles);
  EXPECT_EQ(EditorParent(), QLatin1String("UICenterPanel"));
  EXPECT_FALSE(Shown("ScenePanel"));
  // The current page chosen again: the layout is not run again, its button goes down again.
  View->SetCenterAreaMode(camdMainView);
  View->Area("ScenePanel")->hide();
  Button(camdMainView)->setChecked(false);
  View->SetCenterAreaMode(camdMainView);
  EXPECT_FALSE(Shown("ScenePanel"));
  EXPECT_TRUE(Button(camdMainView)->isChecked());
}

TEST_F(DesktopCenterArea, TheEditorComesForwardAndBack) {
  // Switching to the editor page focuses the editor; back in the main view the editor is in its column again.
  View->activateWindow();
  View->SetCenterAreaMode(camdGCodeEditor);
  Settle();
  EXPECT_TRUE(View->GCodeEditor()->hasFocus() || View->GCodeEditor()->isAncestorOf(QApplication::focusWidget()));
  View->SetCenterAreaMode(camdMainView);
  EXPECT_EQ(EditorParent(), QLatin1String("EditorFeedSpindleArea"));
  // From a page without the editor, focusing it goes back to the main view first.
  for (const TCenterAreaMode mode : {camdScanManagement, camdWorkOrderManagement}) {
    View->SetCenterAreaMode(mode);
    View->EditorLink().FocusGCodeEditor();
    EXPECT_EQ(View->CenterAreaMode(), camdMainView);
    EXPECT_TRUE(Shown("GCodeEditorPanel"));
  }
  // The machining report keeps its page.
  View->SetCenterAreaMode(camdMachiningReport);
  View->EditorLink().FocusGCodeEditor();
  EXPECT_EQ(View->CenterAreaMode(), camdMachiningReport);
}

TEST_F(DesktopCenterArea, ACompileErrorLineIsShownInTheEditor) {
  QString text;
  for (int i = 1; i <= 60; ++i) text += QStringLiteral("G1 X%1\n").arg(i);
  View->GCodeEditor()->SetText(text);
  View->SetCenterAreaMode(camdWorkOrderManagement);
  View->EditorLink().ShowGCodeLine(42);
  EXPECT_EQ(View->CenterAreaMode(), camdMainView);
  EXPECT_EQ(View->GCodeEditor()->GetCaretY(), 42);
  // Lines below 1 are ignored.
  View->EditorLink().ShowGCodeLine(0);
  EXPECT_EQ(View->GCodeEditor()->GetCaretY(), 42);
}

}  // namespace
