#include "vxToolBarUtils.h"

#include <QAbstractButton>
#include <QAction>

void SetToolBarButtonDown(QAbstractButton* button, bool value) {
  if (button == nullptr) return;
  if (button->isCheckable()) {
    if (button->isChecked() != value) button->setChecked(value);
  } else if (button->isDown() != value) {
    button->setDown(value);
  }
}

void SetToolBarButtonDown(QAction* action, bool value) {
  if (action == nullptr) return;
  if (!action->isCheckable()) action->setCheckable(true);
  if (action->isChecked() != value) action->setChecked(value);
}
