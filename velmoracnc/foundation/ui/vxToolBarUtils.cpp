/*
 * Shows a pressed state on buttons and actions, writing it only when it differs from the current
 * one; null arguments are ignored.
 */
#include "vxToolBarUtils.h"

#include <QAbstractButton>
#include <QAction>

void SetToolBarButtonDown(QAbstractButton* Button, bool Value) {
  if (Button == nullptr) return;
  if (Button->isCheckable()) {
    if (Button->isChecked() != Value) Button->setChecked(Value);
  } else if (Button->isDown() != Value) {
    Button->setDown(Value);
  }
}

void SetToolBarButtonDown(QAction* Action, bool Value) {
  if (Action == nullptr) return;
  // An action has no separate down state, so it is made checkable and stays so.
  if (!Action->isCheckable()) Action->setCheckable(true);
  if (Action->isChecked() != Value) Action->setChecked(Value);
}
