// The Edit menu of the main window: undo and redo in the program editor, find, replace, search again and go to line.
// Find and replace follow the editor toolbar's buttons of the same name; the dimmer is off while their dialogs are
// shown (and comes back also when one raises).
#pragma once

#include "vxDesktopActionModule.h"

class QMenu;

class TEditActions : public TActionModule {
 public:
  explicit TEditActions(TDesktopView& Window);
  void Build(QMenu& Edit);
  void Update(const TDesktopSnapshot& S) override;

 private:
  // Shows the find or replace dialog with the dimmer off.
  void ShowSearchReplace(bool Replace);
  void GotoLineNumber();
};
