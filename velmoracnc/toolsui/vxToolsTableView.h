// A table view that tells whether its cell editor is open (the tools windows refresh nothing under an open editor).
#pragma once

#include <QTableView>

class TToolsTableView final : public QTableView {
 public:
  using QTableView::QTableView;
  bool IsEditing() const { return state() == QAbstractItemView::EditingState; }
};
