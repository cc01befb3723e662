// Sets a toolbar button's pressed state only when it changes, so that timers refreshing the toolbars cause no
// repaints.
#pragma once

class QAbstractButton;
class QAction;

void SetToolBarButtonDown(QAbstractButton* Button, bool Value);
void SetToolBarButtonDown(QAction* Action, bool Value);
