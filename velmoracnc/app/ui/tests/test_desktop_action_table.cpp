// The table of the main window's actions against the window itself: every declared id has its action under its
// name, sits in the menu or toolbar its row names (or in none), and shows a picture that images.table has; and every
// named action of the window's menus and toolbars is declared.
#include "DesktopTestSupport.h"
#include "vxActionStates.h"
#include "vxPictureList.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>

using namespace apptest;

namespace {

class DesktopActionTable : public DesktopFixture {};

// The menu or toolbar Place holds Action itself, or a button of its own shows it.
bool Holds(QWidget& Place, QAction* Action) {
  if (Place.actions().contains(Action)) return true;
  for (const QToolButton* b : Place.findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
    if (b->defaultAction() == Action) return true;
  return false;
}

bool IsMenuOrToolBar(const QObject* Object) {
  return qobject_cast<const QMenu*>(Object) || qobject_cast<const QToolBar*>(Object) ||
         qobject_cast<const QMenuBar*>(Object);
}

}  // namespace

TEST_F(DesktopActionTable, EveryDeclaredIdHasItsActionPlaceAndPicture) {
  StartMachine();
  TDesktopView& view = CreateView();
  for (const TActionRow& row : ActionRows()) {
    SCOPED_TRACE(row.Name);
    QAction* action = view.Actions().Action(row.Id);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->objectName(), QLatin1String(row.Name));
    EXPECT_EQ(view.Action(QLatin1String(row.Name)), action);
    if (row.Place) {
      auto* place = view.findChild<QWidget*>(QLatin1String(row.Place));
      ASSERT_NE(place, nullptr) << row.Place;
      EXPECT_TRUE(Holds(*place, action)) << row.Place;
    } else {
      for (const QObject* holder : action->associatedObjects())
        EXPECT_FALSE(IsMenuOrToolBar(holder)) << holder->objectName().toStdString();
    }
    if (row.Picture.List != apl_None) {
      const TPictureList* list = ActionPictureList(row.Picture.List);
      ASSERT_NE(list, nullptr);
      EXPECT_GE(list->IndexOf(QLatin1String(row.Picture.Key)), 0) << row.Picture.Key;
      EXPECT_FALSE(action->icon().isNull());
    }
  }
  // The other way round: a named action of a menu or toolbar is one of the table's.
  for (QWidget* holder : view.findChildren<QWidget*>()) {
    if (!IsMenuOrToolBar(holder)) continue;
    for (const QAction* action : holder->actions()) {
      if (action->objectName().isEmpty()) continue;
      EXPECT_TRUE(ActionIdByName(action->objectName())) << action->objectName().toStdString();
    }
  }
}
