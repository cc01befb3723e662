// The machine builder's pictures, applied once while the main window is made: the banner of the top bar, the
// external-program buttons as wide as the macro buttons with their pictures, and the toolbar pictures of the customize
// folder. Every failure is silent: the built-in picture stays.
#include "vxDesktopView.h"

#include "vxActionStates.h"
#include "vxCNCManager.h"
#include "vxCNCToolBarActions.h"
#include "vxCustomizationImages.h"
#include "vxImageRepositories.h"
#include "vxModuleInfo.h"

#include <QAction>
#include <QLabel>

void TDesktopView::ApplyCustomization() {
  const QString folder = FManager.MachineCustomizePath();
  // Banner.
  if (CmdLine().HideBannerView) {
    FBannerImage->hide();
  } else {
    FBannerImage->show();
    if (CustomizedRepository()) FBannerImage->setPixmap(CustomizedRepository()->ImagesCollection().Pixmap(cuim_Banner));
    if (const QImage banner = LoadCustomBannerImage(folder); !banner.isNull())
      FBannerImage->setPixmap(QPixmap::fromImage(banner));
  }
  // External-program buttons.
  FCNCToolBarActions->ApplyCustomization();
  // Toolbar pictures; an action already showing a replaced picture takes the new one.
  TPictureList* list = ActionPictureList(apl_ToolBar);
  if (!list) return;
  for (const TCustomToolBarImage& row : CustomToolBarImages()) {
    if (!LoadCustomToolBarImage(folder, QLatin1String(row.FileName), row.Index, *list)) continue;
    for (const TActionRow& action : ActionRows())
      if (QAction* a = FActions.Action(action.Id); ActionShowsPicture(a, apl_ToolBar, list->Key(row.Index)))
        a->setIcon(list->Icon(row.Index));
  }
}
