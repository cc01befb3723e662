// The main window's link between its program editor, the last compilation's message and the feed list: the editor
// brought forward and focused, a line of the compiled program shown (in the MDI panel after an MDI compilation), the
// compile message kept for the desktop manager and shown in the status bar, the program settings applied to the
// editor, and the feed list window that follows the compiled program. The window owns it; everything runs on the main
// thread.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>

class TDesktopView;
class TFeedListView;

class TDesktopEditorLink {
 public:
  explicit TDesktopEditorLink(TDesktopView& Window);
  ~TDesktopEditorLink();
  TDesktopEditorLink(const TDesktopEditorLink&) = delete;
  TDesktopEditorLink& operator=(const TDesktopEditorLink&) = delete;

  // Brings the program editor forward (the main view when a page without it is shown) and focuses it.
  void FocusGCodeEditor();
  // Shows a line of the program that the last compilation came from and focuses its editor.
  void ShowGCodeLine(int32_t Line);
  // Compile message in status field 4 (outside text: shown as plain text, red and bold for an error).
  void SetCompileMessage(int32_t Line, int32_t Column, const QString& Text);
  void SetCompileMessageText(const QString& Text) { SetCompileMessage(0, 0, Text); }
  int32_t CompileErrorLine() const { return FCompileErrorLine; }
  const QString& CompileMessage() const { return FCompileMessage; }
  // The status bar's double click: on the compile message, the line of the error.
  void StatusBarDblClickObject(int32_t ID);
  void ApplyEditorSettings();

  // The feed list window (hidden when made), refilled when visible; released before the window's hosted frames.
  void CreateFeedListView();
  TFeedListView* FeedListView() const { return FFeedListView.get(); }
  void RefreshFeedList();
  void ReleaseFeedListView();

 private:
  TDesktopView& FWindow;
  int32_t FCompileErrorLine = 0;
  QString FCompileMessage;
  std::unique_ptr<TFeedListView> FFeedListView;
};
