#include "vxDesktopEditorLink.h"

#include "vxCNCManager.h"
#include "vxCompileMessageMarkup.h"
#include "vxDesktopView.h"
#include "vxFeedListView.h"
#include "vxGCodeEditor.h"
#include "vxProgramSettings.h"
#include "vxProjectManagerTypes.h"
#include "vxStatusBarFrame.h"

TDesktopEditorLink::TDesktopEditorLink(TDesktopView& Window) : FWindow(Window) {}

TDesktopEditorLink::~TDesktopEditorLink() = default;

void TDesktopEditorLink::FocusGCodeEditor() {
  TGCodeEditor* editor = FWindow.GCodeEditor();
  if (!editor || !editor->GetEnabled()) return;
  const TCenterAreaMode mode = FWindow.CenterAreaMode();
  if (mode != camdMainView && mode != camdGCodeEditor && mode != camdPlasmaPlot && mode != camdMachiningReport)
    FWindow.SetCenterAreaMode(camdMainView);
  // A focus that cannot be given (a hidden editor) is not an error.
  editor->SetFocus();
}

void TDesktopEditorLink::ShowGCodeLine(int32_t Line) {
  if (Line < 1) return;
  IDesktopProjectLink* project = FWindow.Project();
  if (!project || project->CompileMode() != cmmd_MDI) {
    TGCodeEditor* editor = FWindow.GCodeEditor();
    if (!editor) return;
    editor->MoveToLineAndCenter(Line, 2);
    FocusGCodeEditor();
    return;
  }
  // After an MDI compilation the line is one of the MDI panel's commands: the panel opens in its own place, as its
  // View item would open it (and the item is checked), with the line in view.
  TDesktopFrames& frames = FWindow.Frames();
  if (!frames.FloatPanelMDICommands) return;
  FWindow.SetFloatPanelVisible(flpMDICommands, true, false);
  frames.FloatPanelMDICommands->ShowGCodeLine(Line);
}

void TDesktopEditorLink::SetCompileMessage(int32_t Line, int32_t /*Column*/, const QString& Text) {
  RefreshFeedList();
  TDesktopFrames& frames = FWindow.Frames();
  if (frames.FeatureWorkFrame) frames.FeatureWorkFrame->UpdateToolsList();
  FCompileMessage = Text;
  FCompileErrorLine = Line;
  // The message may hold the G-code's and file names' text: shown as text, only the pipeline's emphasis as mark-up.
  FWindow.StatusBarFrame()->UpdateStatusBarText(sbfCompileMessage, CompileMessageHtml(Text), true);
}

void TDesktopEditorLink::StatusBarDblClickObject(int32_t ID) {
  TGCodeEditor* editor = FWindow.GCodeEditor();
  if (ID == sbfCompileMessage && editor && editor->GetEnabled() && FCompileErrorLine != 0)
    ShowGCodeLine(FCompileErrorLine);
}

void TDesktopEditorLink::ApplyEditorSettings() {
  if (TGCodeEditor* editor = FWindow.GCodeEditor())
    ApplyGCodeEditorSettings(*editor, *FWindow.Manager().ProgramSettings());
}

void TDesktopEditorLink::CreateFeedListView() {
  FFeedListView = std::make_unique<TFeedListView>(
      FWindow.Manager(), FWindow.Manager(),
      [this]() {
        IDesktopProjectLink* project = FWindow.Project();
        return project ? project->FeedRates() : std::vector<TFeedRateInfo>{};
      },
      &FWindow);
  FFeedListView->hide();
}

void TDesktopEditorLink::RefreshFeedList() {
  if (FFeedListView && FFeedListView->isVisible()) FFeedListView->UpdateObjects();
}

void TDesktopEditorLink::ReleaseFeedListView() { FFeedListView.reset(); }
