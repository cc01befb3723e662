/*
 * A focusable panel that hands key presses, key releases and the loss of focus to optional
 * callbacks; without a key callback the base class handles the key.
 */
#include "vxPanel.h"

#include <QKeyEvent>

TPanelWithKey::TPanelWithKey(QWidget* Parent) : QWidget(Parent) { setFocusPolicy(Qt::StrongFocus); }

bool TPanelWithKey::event(QEvent* Event) {
  // Arrow keys are the panel's own, not focus moves.
  if (Event->type() == QEvent::ShortcutOverride) {
    const int key = static_cast<QKeyEvent*>(Event)->key();
    if (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down) {
      // Accepting the override makes Qt deliver the arrow as an ordinary key press, even where a
      // shortcut uses it.
      Event->accept();
      return true;
    }
  }
  return QWidget::event(Event);
}

void TPanelWithKey::keyPressEvent(QKeyEvent* Event) {
  if (OnKeyDown)
    OnKeyDown(Event);
  else
    QWidget::keyPressEvent(Event);
}

void TPanelWithKey::keyReleaseEvent(QKeyEvent* Event) {
  if (OnKeyUp)
    OnKeyUp(Event);
  else
    QWidget::keyReleaseEvent(Event);
}

void TPanelWithKey::focusOutEvent(QFocusEvent* Event) {
  QWidget::focusOutEvent(Event);
  if (OnExit) OnExit();
}
