/*
 * Remembers which picture each object shows and gives an action a new icon only when the wanted
 * picture differs from that one. SetActionPicture asks ActionShowsPicture first, records the new
 * list and key, then takes the icon from the image repository's list. The record is one hash keyed
 * by object address and used without a lock; an entry leaves it when its object is destroyed.
 */
#include "vxActionStates.h"

#include "vxImageRepositories.h"

#include <QHash>

namespace {

constexpr const char* kPictureProperty = "picture";
constexpr const char* kPictureListProperty = "pictureList";

struct TShownPicture {
  int List = -1;
  QString Key;
};

// Objects of the main thread only. Never freed: an object that outlives the static objects still finds it.
QHash<const QObject*, TShownPicture>& ShownPictures() {
  static auto* shown = new QHash<const QObject*, TShownPicture>();
  return *shown;
}

}  // namespace

// An object that was never remembered gives false, so its first picture is written.
bool ObjectShowsPicture(const QObject* Object, int List, const QString& Key) {
  const auto it = ShownPictures().constFind(Object);
  return it != ShownPictures().constEnd() && it->List == List && it->Key == Key;
}

void RememberObjectPicture(QObject* Object, int List, const QString& Key) {
  QHash<const QObject*, TShownPicture>& shown = ShownPictures();
  // Removed while the object is destroyed, before its address can be taken by another.
  if (!shown.contains(Object))
    QObject::connect(Object, &QObject::destroyed, [Object] { ShownPictures().remove(Object); });
  shown[Object] = {List, Key};
  Object->setProperty(kPictureProperty, Key);
  // A negative list leaves the list property unwritten; the hash entry still holds the negative
  // number.
  if (List >= 0) Object->setProperty(kPictureListProperty, List);
}

TPictureList* ActionPictureList(TActionPictureList List) {
  TImagesRepository* images = ImagesRepository();
  if (!images) return nullptr;
  switch (List) {
    case apl_None: return nullptr;
    case apl_ToolBar: return &images->ToolBarImageList();
    case apl_ToolBarLeft: return &images->ToolBarLeftImageList();
    case apl_GCode: return &images->GCodelImageList();
    case apl_MainMenu: return &images->MainMenuEImageList();
    case apl_CAEditor: return &images->CAEditorImageList();
    case apl_Commands: return &images->CommandsImageList();
  }
  return nullptr;
}

void SetActionPicture(QAction* Action, TActionPicture Picture) {
  if (!Action || Picture.List == apl_None) return;
  const QString key = QLatin1String(Picture.Key);
  if (ActionShowsPicture(Action, Picture.List, key)) return;
  RememberObjectPicture(Action, static_cast<int>(Picture.List), key);
  TPictureList* list = ActionPictureList(Picture.List);
  if (!list) return;
  const int32_t index = list->IndexOf(key);
  QIcon icon = list->Icon(index);
  // The disabled picture is read at the index found in the enabled list, so both main-menu lists
  // must hold their pictures in the same order.
  if (Picture.List == apl_MainMenu)
    icon.addPixmap(ImagesRepository()->MainMenuDImageList().Pixmap(index), QIcon::Disabled);
  Action->setIcon(icon);
}

bool ActionShowsPicture(const QAction* Action, TActionPictureList List, const QString& Key) {
  return Action && ObjectShowsPicture(Action, static_cast<int>(List), Key);
}
