// The centre area of the main window: the page each of its seven modes shows, laid out from one table (which panels
// are on, off or left as they are, where the editor and the plasma controls go, how wide the right area is).
#include "vxDesktopView.h"

#include "vxGCodeEditor.h"
#include "vxPageActions.h"
#include "vxProjectManagerTypes.h"
#include "vxToolBarUtils.h"

#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// What a mode does with one frame or panel: off (disabled and hidden), on (enabled and visible), hidden only, or
// nothing.
enum TFrameSwitch : uint8_t { fsOff, fsOn, fsHidden, fsKeep };
// Where the editor panel goes.
enum TEditorPlace : uint8_t { edpl_EditorFeedSpindleArea, edpl_UICenterPanel };
// The floating plasma controls' parent.
enum TPlasmaParent : uint8_t { plpa_ScenePanel, plpa_PlasmaPlot };
// The right area: hidden, or visible with the standard width or with the width of the scan controls.
enum TRightArea : uint8_t { rgar_Hidden, rgar_Standard, rgar_Scan };
// What follows the layout.
enum TAfterLayout : uint8_t { afly_ActionUpdate, afly_FocusEditor, afly_Nothing };

struct TCenterAreaLayout {
  TPlasmaParent PlasmaParent;
  TEditorPlace EditorPlace;
  TFrameSwitch Editor;
  TFrameSwitch SpindleFeed;
  TFrameSwitch Scan;
  TFrameSwitch PlasmaPlot;
  TFrameSwitch MachiningReport;
  TFrameSwitch WorkOrders;
  bool Scene;
  TRightArea Right;
  bool Splitter;
  TAfterLayout After;
};

// By TCenterAreaMode; the measurement cycles have no row: their mode leaves the previous layout on screen.
constexpr std::array<std::pair<TCenterAreaMode, TCenterAreaLayout>, 6> kCenterAreaLayouts = {{
    {camdMainView,
     {plpa_ScenePanel, edpl_EditorFeedSpindleArea, fsOn, fsOn, fsOff, fsOff, fsOff, fsOff, true, rgar_Standard, true,
      afly_ActionUpdate}},
    {camdGCodeEditor,
     {plpa_ScenePanel, edpl_UICenterPanel, fsOn, fsKeep, fsKeep, fsOff, fsHidden, fsOff, false, rgar_Hidden, false,
      afly_FocusEditor}},
    {camdScanManagement,
     {plpa_ScenePanel, edpl_EditorFeedSpindleArea, fsOff, fsOff, fsOn, fsOff, fsOff, fsOff, true, rgar_Scan, false,
      afly_ActionUpdate}},
    {camdPlasmaPlot,
     {plpa_PlasmaPlot, edpl_EditorFeedSpindleArea, fsOn, fsOn, fsOff, fsOn, fsOff, fsOff, false, rgar_Standard, true,
      afly_ActionUpdate}},
    {camdMachiningReport,
     {plpa_ScenePanel, edpl_EditorFeedSpindleArea, fsOn, fsOn, fsOff, fsOff, fsOn, fsOff, false, rgar_Standard, true,
      afly_ActionUpdate}},
    {camdWorkOrderManagement,
     {plpa_ScenePanel, edpl_EditorFeedSpindleArea, fsOff, fsOff, fsOff, fsOff, fsOff, fsOn, false, rgar_Hidden, false,
      afly_Nothing}},
}};

void Switch(QWidget* W, TFrameSwitch S) {
  if (!W) return;
  switch (S) {
    case fsOff:
      W->setEnabled(false);
      W->setVisible(false);
      break;
    case fsOn:
      W->setEnabled(true);
      W->setVisible(true);
      break;
    case fsHidden: W->setVisible(false); break;
    case fsKeep: break;
  }
}

QWidget* WidgetOf(IDesktopFrame* Frame) { return Frame ? Frame->Widget() : nullptr; }

// Puts Panel into Area's layout (first, stretched) when it is not there yet.
void PlaceInto(QWidget* Panel, QWidget* Area) {
  if (Panel->parentWidget() == Area) return;
  const bool visible = !Panel->isHidden();
  static_cast<QVBoxLayout*>(Area->layout())->insertWidget(0, Panel, 1);
  Panel->setVisible(visible);
}

}  // namespace

void TDesktopView::SetCenterAreaMode(TCenterAreaMode Mode) {
  if (FInUpdate || static_cast<int>(Mode) >= static_cast<int>(kCenterAreaModeCount)) return;
  if (Mode == FCenterAreaMode) {
    // The page shown chosen again: only its button, which the click let up, goes down again.
    SetToolBarButtonDown(FPageActions->CenterAreaButton(Mode), true);
    return;
  }
  FCenterAreaMode = Mode;
  FCenterAreaModeChanged = true;
  UpdateView();
}

void TDesktopView::SetRightAreaWidth(int Width) {
  const QList<int> sizes = FGCodeSplitter->sizes();
  if (sizes.size() != 2) return;
  const int total = sizes[0] + sizes[1];
  FGCodeSplitter->setSizes({std::max(total - Width, 0), Width});
}

void TDesktopView::ApplyCenterAreaMode() {
  const auto row = std::find_if(kCenterAreaLayouts.begin(), kCenterAreaLayouts.end(),
                                [this](const auto& R) { return R.first == FCenterAreaMode; });
  if (row == kCenterAreaLayouts.end()) return;
  const TCenterAreaLayout& l = row->second;
  if (IDesktopFrame* plasma = FFrames.FloatPanelPlasmaControls) {
    QWidget* parent =
        l.PlasmaParent == plpa_PlasmaPlot ? WidgetOf(FFrames.PlasmaPlotFrame) : Area(QStringLiteral("ScenePanel"));
    QWidget* panel = plasma->Widget();
    if (parent && panel->parentWidget() != parent) {
      const bool visible = !panel->isHidden();
      panel->setParent(parent);
      panel->setVisible(visible);
    }
  }
  QWidget* editor = Area(QStringLiteral("GCodeEditorPanel"));
  PlaceInto(editor, Area(l.EditorPlace == edpl_UICenterPanel ? QStringLiteral("UICenterPanel")
                                                             : QStringLiteral("EditorFeedSpindleArea")));
  Switch(editor, l.Editor);
  Switch(Area(QStringLiteral("CNCSpindleFeedPanel")), l.SpindleFeed);
  Switch(WidgetOf(FFrames.Scan3DMainControlsFrame), l.Scan);
  Switch(WidgetOf(FFrames.PlasmaPlotFrame), l.PlasmaPlot);
  Switch(WidgetOf(FFrames.MachiningReportFrame), l.MachiningReport);
  Switch(WidgetOf(FFrames.WorkOrderManagementFrame), l.WorkOrders);
  Area(QStringLiteral("ScenePanel"))->setVisible(l.Scene);
  Area(QStringLiteral("UIRightArea"))->setVisible(l.Right != rgar_Hidden);
  if (l.Right != rgar_Hidden) SetRightAreaWidth(l.Right == rgar_Scan ? FScan3DMainControlsFrameWidth : kRightAreaWidth);
  // The splitter's bar between the centre and the right area (the splitter itself shows it whenever both are
  // visible: without the bar it is narrowed to nothing and cannot be dragged).
  QSplitterHandle* bar = FGCodeSplitter->handle(1);
  bar->setVisible(l.Splitter);
  bar->setEnabled(l.Splitter);
  FGCodeSplitter->setHandleWidth(l.Splitter ? FGCodeSplitterHandleWidth : 0);
  switch (l.After) {
    case afly_ActionUpdate:
      FPageActions->UpdateCenterArea(Snapshot());
      SetMachineAreaVisible(true);
      break;
    case afly_FocusEditor:
      FEditorLink.FocusGCodeEditor();
      SetMachineAreaVisible(true);
      break;
    case afly_Nothing: break;
  }
}
