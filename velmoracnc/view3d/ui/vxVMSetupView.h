// The "Virtual Machine Editor" window: a sizeable tool window that stays on top and hosts the editor's frame. The main
// window creates it hidden at start-up, keeps it to the end and restores and saves its place, size and visibility
// with the desktop file ("vm_info"/"window_info").
#pragma once

#include "vxIMemento.h"
#include "vxVMSetupFrame.h"

#include <QWidget>

class TVMSetupView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int ClientWidth = 457;
  static constexpr int ClientHeight = 465;
  static constexpr int MinimumWidth = 465;
  static constexpr int MinimumHeight = 450;

  explicit TVMSetupView(const TVMSetupContext& Context, QWidget* Parent = nullptr);
  ~TVMSetupView() override;

  TVMSetupFrame& Frame() const { return *FVMSetupFrame; }
  // Caption and texts in the current language; the tree redrawn and the selected node's info shown again.
  void ReTranslate();
  // Placement from the child "vm_info"/"window_info" of Memento, held on the screen; then shown or hidden by its
  // "visible" (hidden when missing). Nothing without that element.
  void LoadFromMemento(const IMementoPtr& Memento);
  // Writes the restored placement and the visibility into "vm_info"/"window_info" of Memento.
  void SaveToMemento(const IMementoPtr& Memento);

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void showEvent(QShowEvent* Event) override;

 private:
  TVMSetupFrame* FVMSetupFrame;
  // Whether the window was shown when the application was asked to quit: quitting closes every window before the
  // main window saves the desktop file, which must keep the window as the operator left it.
  bool FQuitRequested = false;
  bool FVisibleAtQuit = false;
};
