// Write-on-change setters of an action's state. The update pass sets every action of a family on each tick; an action
// tells its menus and buttons of every write, so only a change is written.
#pragma once

#include <QAction>
#include <QString>

inline void SetActionChecked(QAction* Action, bool Value) {
  if (Action && Action->isChecked() != Value) Action->setChecked(Value);
}

inline void SetActionEnabled(QAction* Action, bool Value) {
  if (Action && Action->isEnabled() != Value) Action->setEnabled(Value);
}

inline void SetActionVisible(QAction* Action, bool Value) {
  if (Action && Action->isVisible() != Value) Action->setVisible(Value);
}

inline void SetActionHint(QAction* Action, const QString& Value) {
  if (Action && Action->toolTip() != Value) Action->setToolTip(Value);
}
