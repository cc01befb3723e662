// The main window's parts of the desktop file "velmoracnc1.xml", read once at creation and written once at
// destruction. The parts the headless program shares (the program settings, the most-recently used list, the
// language) are read and written by the service desktop file, which keeps every part it does not own; the window adds,
// in this order, the editor's find and replace state, "desktop" (language, window place, 3D view states), the feed
// list's place, "controller" (coordinates mode, jog step), "define_tool_in_spindle", and the views' own elements.
// Written whole as plain UTF-8 XML through a temporary file that replaces the old one.
#include "vxDesktopView.h"

#include "vxAppUiLog.h"
#include "vxCNCManager.h"
#include "vxDesktopWindowInfo.h"
#include "vxFeedListView.h"
#include "vxFindReplaceManager.h"
#include "vxGLSceneFrame.h"
#include "vxGNUGetTextUtils.h"
#include "vxMachineActions.h"
#include "vxModuleInfo.h"
#include "vxServiceDesktopFile.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

constexpr const char* kDesktopElement = "desktop";
constexpr const char* kLanguageElement = "language_info";
constexpr const char* kWindowInfoElement = "window_info";
constexpr const char* kViewStatesElement = "view_states";
constexpr const char* kFeedListElement = "feed_list";
constexpr const char* kControllerElement = "controller";
constexpr const char* kCoordinatesElement = "coordinates";
constexpr const char* kJogsElement = "jogs";
constexpr const char* kDefineToolInSpindleElement = "define_tool_in_spindle";

IMementoPtr Child(const IMementoPtr& Parent, const char* Name) {
  return Parent ? Parent->GetChild(QLatin1String(Name)) : nullptr;
}

QSize ScreenSizeOf(const QWidget& W) {
  const QScreen* screen = W.screen() ? W.screen() : QGuiApplication::primaryScreen();
  return screen ? screen->geometry().size() : QSize(TDesktopView::kMinimumWidth, TDesktopView::kMinimumHeight);
}

Qt::WindowStates QtWindowState(int32_t State) {
  switch (State) {
    case dwst_Minimised: return Qt::WindowMinimized;
    case dwst_Maximised: return Qt::WindowMaximized;
    default: return Qt::WindowNoState;
  }
}

int32_t DesktopWindowState(Qt::WindowStates State) {
  if (State & Qt::WindowMinimized) return dwst_Minimised;
  if (State & Qt::WindowMaximized) return dwst_Maximised;
  return dwst_Normal;
}

// A window's normal rectangle, also while it is maximised or minimised.
QRect NormalRect(const QWidget& W) {
  return W.windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen) ? W.normalGeometry()
                                                                                              : W.geometry();
}

}  // namespace

void TDesktopView::LoadDesktop() {
  FProgramSettingsUnread = LoadServiceDesktop(FManager);
  // Kept for the parts of the window made after it; released once they are made.
  FDesktopFileRoot = LoadServiceDesktopFile(ServiceDesktopFileName(FManager));
}

void TDesktopView::LoadDesktopFromMemento(const IMementoPtr& Root) {
  if (FFindReplaceManager) FFindReplaceManager->LoadFromMemento(Root);
  const QSize screen = ScreenSizeOf(*this);
  const QSize minimum = minimumSize();
  if (const IMementoPtr desktop = Child(Root, kDesktopElement)) {
    // The language was switched by the shared parts.
    if (const IMementoPtr windowInfo = Child(desktop, kWindowInfoElement)) {
      TDesktopWindowInfo current{geometry(), DesktopWindowState(windowState()), std::nullopt};
      const TDesktopWindowInfo info = ReadDesktopWindowInfo(windowInfo, current, CmdLine(), screen, minimum);
      setGeometry(info.Rect);
      setWindowState(QtWindowState(info.State));
      if (info.EditorWidth) FEditorWidth = *info.EditorWidth;
    }
    FViewStates = TDesktopViewStates::Read(Child(desktop, kViewStatesElement), CmdLine().Dt);
  } else {
    setWindowState(Qt::WindowMaximized);
    FViewStates = TDesktopViewStates::WithoutDesktop();
  }
  FFloatPanels = FViewStates.FloatPanels;
  if (TFeedListView* feedList = FEditorLink.FeedListView())
    if (const IMementoPtr windowInfo = Child(Child(Root, kFeedListElement), kWindowInfoElement))
      feedList->setGeometry(ReadWindowRect(windowInfo, feedList->geometry(), screen, minimum));
  if (const IMementoPtr controller = Child(Root, kControllerElement)) {
    int32_t mode = 0;
    if (const IMementoPtr coordinates = Child(controller, kCoordinatesElement);
        coordinates && coordinates->GetInteger(QStringLiteral("mode"), mode) &&
        (mode == comdProgram || mode == comdMachine)) {
      FCoordinatesMode = static_cast<TCoordinatesMode>(mode);
      FCoordinatesModeChanged = true;
    }
    if (const IMementoPtr jogs = Child(controller, kJogsElement); jogs && FFrames.FloatPanelJog) {
      bool spaceMode = false;
      int32_t space = 0;
      if (jogs->GetBoolean(QStringLiteral("space_mode"), spaceMode)) FFrames.FloatPanelJog->SetJogSpaceMode(spaceMode);
      if (jogs->GetInteger(QStringLiteral("space"), space)) FFrames.FloatPanelJog->SetJogSpace(space);
    }
  }
  if (const IMementoPtr define = Child(Root, kDefineToolInSpindleElement)) {
    bool g43 = FMachineActions->DefineToolInSpindleEnableG43Compensation();
    define->GetBoolean(QStringLiteral("enable_g43_compensation"), g43);
    FMachineActions->SetDefineToolInSpindleEnableG43Compensation(g43);
  }
}

void TDesktopView::SaveDesktopToMemento(const IMementoPtr& Root) {
  if (FFindReplaceManager) FFindReplaceManager->SaveToMemento(Root);
  // The window writes the whole "desktop" element (it replaces the file's): the language first, as the headless
  // program writes it.
  const IMementoPtr desktop = Root->CreateChild(QLatin1String(kDesktopElement));
  desktop->CreateChild(QLatin1String(kLanguageElement))
      ->PutString(QStringLiteral("name"), DefaultInstance().GetCurrentLocaleName());
  const QWidget* editorArea = Area(QStringLiteral("UIRightArea"));
  WriteDesktopWindowInfo(desktop->CreateChild(QLatin1String(kWindowInfoElement)),
                         {NormalRect(*this), DesktopWindowState(windowState()), std::max(editorArea->width(), 1)});
  TDesktopViewStates states = FViewStates;
  if (const TGLSceneFrame* frame = SceneFrame()) states = TDesktopViewStates::FromScene(*frame);
  states.ShowMachineToolBar = !Area(QStringLiteral("MachineToolBarPanel"))->isHidden();
  states.FloatPanels = FFloatPanels;
  states.Write(desktop->CreateChild(QLatin1String(kViewStatesElement)));
  if (TFeedListView* feedList = FEditorLink.FeedListView())
    WriteWindowRect(Root->CreateChild(QLatin1String(kFeedListElement))->CreateChild(QLatin1String(kWindowInfoElement)),
                    NormalRect(*feedList));
  const IMementoPtr controller = Root->CreateChild(QLatin1String(kControllerElement));
  controller->CreateChild(QLatin1String(kCoordinatesElement))->PutInteger(QStringLiteral("mode"), FCoordinatesMode);
  const IMementoPtr jogs = controller->CreateChild(QLatin1String(kJogsElement));
  jogs->PutBoolean(QStringLiteral("space_mode"), FFrames.FloatPanelJog && FFrames.FloatPanelJog->JogSpaceMode());
  jogs->PutInteger(QStringLiteral("space"), FFrames.FloatPanelJog ? FFrames.FloatPanelJog->JogSpace() : 0);
  Root->CreateChild(QLatin1String(kDefineToolInSpindleElement))
      ->PutBoolean(QStringLiteral("enable_g43_compensation"),
                   FMachineActions->DefineToolInSpindleEnableG43Compensation());
  // The views' own elements.
  if (FFrames.CameraView) FFrames.CameraView->SaveToMemento(Root);
  if (FFrames.DROMonitorView) FFrames.DROMonitorView->SaveToMemento(Root);
  if (FFrames.RuntimeDataInfoView) FFrames.RuntimeDataInfoView->SaveToMemento(Root);
  if (FFrames.VMSetupView) FFrames.VMSetupView->SaveToMemento(Root);
  if (FFrames.Scan3DMainControlsFrame) FFrames.Scan3DMainControlsFrame->SaveToMemento(Root);
}

void TDesktopView::SaveDesktop() {
  if (!SaveServiceDesktop(FManager, !FProgramSettingsUnread,
                          [this](const IMementoPtr& Root) { SaveDesktopToMemento(Root); }))
    qCWarning(lcAppUi) << "desktop file not written:" << ServiceDesktopFileName(FManager);
}
