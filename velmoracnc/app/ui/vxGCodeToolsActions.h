// The G-code tools of the main window: the small toolbar above the program editor (compile, which drops down the
// tool-path modes, save, block delete, cut, copy, paste, find, replace, exchange axes, go to the last executed line),
// the editor's popup menu (analysis, clipboard, start, resume and simulate from the caret's line, the shortcuts list)
// and the tool-path modes, which colour the analysed path and start a new analysis.
#pragma once

#include "vxDesktopActionModule.h"

class QMenu;
class QToolBar;
class TGCodeEditor;
class TProgramSettings;

class TGCodeToolsActions : public TActionModule {
 public:
  explicit TGCodeToolsActions(TDesktopView& Window);
  // The toolbar above the editor, all disabled until the first update; its compile button drops down the tool-path
  // modes' menu, made here and filled by BuildToolPathModes.
  void BuildToolBar(QToolBar& Bar, const QString& StyleSheet);
  // The editor's popup menu.
  void BuildPopupMenu();
  void BuildToolPathModes();
  // The popup menu opens on the editor's context-menu request, brought up to date first.
  void AttachEditor(TGCodeEditor& Editor);
  // The toolbar, the popup menu and the tool-path modes, in this order.
  void Update(const TDesktopSnapshot& S) override;
  // The toolbar alone (a compilation locks it at once) and the popup menu alone (before it opens).
  void UpdateToolBar(const TDesktopSnapshot& S);
  void UpdatePopupMenu(const TDesktopSnapshot& S);
  // The block-delete button shows the setting (each refresh of the window).
  void RefreshBlockDelete();
  // The popup's start and resume from a line as the settings show them, their separator with either.
  void ApplySettings(const TProgramSettings& Settings);

 private:
  void UpdateToolPathModes();
  void ExchangeAxes();
  void BlockDeleteToggled();
  TGCodeEditor& Editor() const;

  QToolBar* FBar = nullptr;
  QMenu* FPopupMenu = nullptr;
  QMenu* FToolPathModes = nullptr;
};
