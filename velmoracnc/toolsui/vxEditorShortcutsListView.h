// The picture of the G-code editor's keyboard commands, drawn from the table that binds them. A borderless window;
// any key, or a mouse button released over it, closes it.
#pragma once

#include <QDialog>
#include <QPixmap>

class TEditorShortcutsListView final : public QDialog {
  Q_OBJECT
 public:
  explicit TEditorShortcutsListView(QWidget* Parent = nullptr);

  // The table in two halves with the columns "Function", "Controls" and "Key".
  static QPixmap ShortcutsImage();

 protected:
  void keyPressEvent(QKeyEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
};
