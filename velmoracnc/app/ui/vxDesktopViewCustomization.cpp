// The machine builder's pictures, applied once while the main window is made: the banner of the top bar, the
// external-program buttons as wide as the macro buttons with their pictures, and the toolbar pictures of the customize
// folder. Every failure is silent: the built-in picture stays.
#include "vxDesktopView.h"

#include "vxCNCManager.h"
#include "vxCustomizationImages.h"
#include "vxImageRepositories.h"
#include "vxModuleInfo.h"

#include <QAction>
#include <QLabel>
#include <QToolBar>

namespace {

constexpr int32_t kExternalProgramButtonCount = 8;
// Picture of external-program button N (1..8): entry 129 + N of the toolbar list.
constexpr int32_t kExternalProgramImageBase = 129;

}  // namespace

void TDesktopView::ApplyCustomization() {
  const QString folder = FManager.MachineCustomizePath();
  // 1. Banner.
  if (CmdLine().HideBannerView) {
    FBannerImage->hide();
  } else {
    FBannerImage->show();
    if (CustomizedRepository()) FBannerImage->setPixmap(CustomizedRepository()->ImagesCollection().Pixmap(cuim_Banner));
    if (const QImage banner = LoadCustomBannerImage(folder); !banner.isNull())
      FBannerImage->setPixmap(QPixmap::fromImage(banner));
  }
  // 2. External-program buttons.
  for (int32_t n = 1; n <= kExternalProgramButtonCount; ++n) {
    QAction* program = Action(QStringLiteral("CNCTExternalProgram%1Action").arg(n));
    QAction* macro = Action(QStringLiteral("CNCTMacro%1Action").arg(n));
    if (FCNCToolBar && program && macro)
      if (QWidget* button = FCNCToolBar->widgetForAction(program))
        if (const QWidget* macroButton = FCNCToolBar->widgetForAction(macro))
          button->setFixedWidth(macroButton->width());
    SetActionImageIndex(program, kExternalProgramImageBase + n);
  }
  // 3. Toolbar pictures; an action already showing a replaced entry takes the new picture.
  TImagesRepository* images = ImagesRepository();
  if (!images) return;
  TPictureList& list = images->ToolBarImageList();
  for (const TCustomToolBarImage& row : CustomToolBarImages()) {
    if (!LoadCustomToolBarImage(folder, QLatin1String(row.FileName), row.Index, list)) continue;
    for (const TActionRow& action : ActionRows())
      if (QAction* a = FActions.Action(action.Id); a && a->property("imageIndex").toInt() == row.Index + 1)
        a->setIcon(list.Icon(row.Index));
  }
}
