#include "vxActionStates.h"

#include "vxImageRepositories.h"

namespace {

constexpr const char* kPictureProperty = "picture";
constexpr const char* kPictureListProperty = "pictureList";

}  // namespace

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
  Action->setProperty(kPictureProperty, key);
  Action->setProperty(kPictureListProperty, static_cast<int>(Picture.List));
  TPictureList* list = ActionPictureList(Picture.List);
  if (!list) return;
  const int32_t index = list->IndexOf(key);
  QIcon icon = list->Icon(index);
  if (Picture.List == apl_MainMenu)
    icon.addPixmap(ImagesRepository()->MainMenuDImageList().Pixmap(index), QIcon::Disabled);
  Action->setIcon(icon);
}

bool ActionShowsPicture(const QAction* Action, TActionPictureList List, const QString& Key) {
  return Action && Action->property(kPictureListProperty).toInt() == List &&
         Action->property(kPictureProperty).toString() == Key;
}
