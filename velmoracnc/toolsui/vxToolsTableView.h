// A table view that tells whether its cell editor is open (the tools windows refresh nothing under an open editor),
// and that can show its selection in one colour while it has the focus, another while it has not, and a third while
// it is disabled.
#pragma once

#include <QColor>
#include <QEvent>
#include <QFocusEvent>
#include <QPalette>
#include <QTableView>

#include <optional>

class TToolsTableView final : public QTableView {
 public:
  using QTableView::QTableView;
  bool IsEditing() const { return state() == QAbstractItemView::EditingState; }

  void SetSelectionColours(const QColor& Unfocused, const QColor& Focused, const QColor& Disabled) {
    FSelectionColours = {Unfocused, Focused, Disabled};
    ApplySelectionColour(hasFocus());
  }

 protected:
  void focusInEvent(QFocusEvent* Event) override {
    QTableView::focusInEvent(Event);
    ApplySelectionColour(true);
  }
  void focusOutEvent(QFocusEvent* Event) override {
    QTableView::focusOutEvent(Event);
    ApplySelectionColour(false);
  }
  void changeEvent(QEvent* Event) override {
    QTableView::changeEvent(Event);
    if (Event->type() == QEvent::EnabledChange) ApplySelectionColour(hasFocus());
  }

 private:
  struct TSelectionColours {
    QColor Unfocused, Focused, Disabled;
  };

  void ApplySelectionColour(bool Focused) {
    if (!FSelectionColours) return;
    const QColor colour = !isEnabled() ? FSelectionColours->Disabled
                          : Focused    ? FSelectionColours->Focused
                                       : FSelectionColours->Unfocused;
    QPalette p = palette();
    // The selection colours are light: the selected text stays dark to be read.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
      p.setColor(group, QPalette::Highlight, colour);
      p.setColor(group, QPalette::HighlightedText, QColor(Qt::black));
    }
    setPalette(p);
  }

  std::optional<TSelectionColours> FSelectionColours;
};
