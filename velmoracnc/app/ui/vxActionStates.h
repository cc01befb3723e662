// Write-on-change setters of an action's state. The update pass sets every action of a family on each tick; an action
// tells its menus and buttons of every write, so only a change is written.
#pragma once

#include "vxDesktopActionIds.h"

#include <QAction>
#include <QString>

class TPictureList;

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

// The picture list of images.table behind List; nullptr for apl_None or outside the image repositories' scope.
TPictureList* ActionPictureList(TActionPictureList List);

// Shows Picture on Action when it differs from the picture shown (the action's properties keep its list and key). A
// main-menu picture takes its greyed twin for the disabled state.
void SetActionPicture(QAction* Action, TActionPicture Picture);
// Whether Action shows the picture Key of List (as SetActionPicture set it).
bool ActionShowsPicture(const QAction* Action, TActionPictureList List, const QString& Key);

// The picture an object (an action, a button) shows, by its key and list (-1: a list of the caller's own), kept beside
// the object's "picture" and "pictureList" properties, which stay written for whoever reads them. Checked on every
// tick of the window's refresh: a read of a dynamic property looks its name up through the object's meta-object,
// which cost more than the rest of the write-on-change test. The entry goes with its object.
bool ObjectShowsPicture(const QObject* Object, int List, const QString& Key);
void RememberObjectPicture(QObject* Object, int List, const QString& Key);
