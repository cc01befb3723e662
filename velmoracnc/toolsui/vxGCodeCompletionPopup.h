// The completion popup of the G-code editor: a title line and a list of items, each coded item drawn as its code in
// bold red followed by its description in a column, each plain item as its text. The popup never takes the keyboard
// focus: the editor keeps typing and hands it the navigation keys.
#pragma once

#include <QFont>
#include <QFrame>

#include "vxGCodeCompletionProposalUtils.h"

class QLabel;
class QListView;
class TGCodeCompletionModel;

class TGCodeCompletionPopup : public QFrame {
  Q_OBJECT

 public:
  // Visible lines of the list at most, and the height of one item in pixels.
  static constexpr int LinesInWindow = 22;
  static constexpr int ItemHeight = 16;

  explicit TGCodeCompletionPopup(QWidget* Editor);

  // Takes a new list, its title and code column, and sizes the popup to its widest item.
  void SetChoice(const TGCodeCompletionChoice& Choice);
  // Keeps the items whose insert text starts with Input (any case); answers how many remain. The first is selected.
  int Filter(const QString& Input);
  const QString& Title() const { return FTitle; }
  int VisibleCount() const;
  // The item shown at Row, or nullptr.
  const TGCodeCompletionItem* VisibleItem(int Row) const;
  const TGCodeCompletionItem* SelectedItem() const;
  int SelectedRow() const;
  // Up, Down, Page Up and Page Down move the selection; answers whether the key was one of them.
  bool Navigate(int Key);
  // Shows the popup with its top left corner at GlobalPos, or above Above when it does not fit below.
  void ShowAt(const QPoint& GlobalPos, int Above);

 signals:
  // The user picked an item with the mouse.
  void ItemPicked();

 private:
  void AdjustWidth();
  void AdjustHeight();

  QLabel* FTitleLabel;
  QListView* FList;
  TGCodeCompletionModel* FModel;
  QFont FItemFont;
  QString FTitle;
};
