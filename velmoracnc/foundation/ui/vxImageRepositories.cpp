/*
 * Loads the program's picture lists by name, groups them into four repositories and publishes
 * these through global accessors. TImageRepositoriesScope owns the objects; the G pointers only
 * refer to them, so pictures can be reached through the accessors only while a scope is alive.
 */
#include "vxImageRepositories.h"

#include "vxFoundationUiLog.h"

namespace {

TCustomizedRepository* GCustomized = nullptr;
TImagesRepository* GImages = nullptr;
TSVGImagesRepository* GSVGImages = nullptr;
TSVGWorkOrderImagesRepository* GSVGWorkOrderImages = nullptr;

}  // namespace

TCustomizedRepository::TCustomizedRepository()
    : FImagesCollection(LoadPictureList(QStringLiteral("ImagesCollection"))) {}

// Each string is the name under which LoadPictureList looks up the collection, so it has to be
// kept exactly as spelled, "GCodelImageList" included.
TImagesRepository::TImagesRepository()
    : FMainMenuE(LoadPictureList(QStringLiteral("MainMenuEImageList"))),
      FMainMenuD(LoadPictureList(QStringLiteral("MainMenuDImageList"))),
      FToolBar(LoadPictureList(QStringLiteral("ToolBarImageList"))),
      FToolBarLeft(LoadPictureList(QStringLiteral("ToolBarLeftImageList"))),
      FGCode(LoadPictureList(QStringLiteral("GCodelImageList"))),
      FCommands(LoadPictureList(QStringLiteral("CommandsImageList"))),
      FViewMode(LoadPictureList(QStringLiteral("ViewModeImageList"))),
      FCAEditor(LoadPictureList(QStringLiteral("CAEditorImageList"))),
      FGutter(LoadPictureList(QStringLiteral("GutterImageList"))),
      FAnimation(LoadPictureList(QStringLiteral("AnimationImageList"))),
      FJogXY(LoadPictureList(QStringLiteral("JogXYImageList"))),
      FJogXYZ(LoadPictureList(QStringLiteral("JogXYZImageList"))),
      FJogA(LoadPictureList(QStringLiteral("JogAImageList"))),
      FJogAB(LoadPictureList(QStringLiteral("JogABImageList"))),
      FJogABC(LoadPictureList(QStringLiteral("JogABCImageList"))),
      FKinematics(LoadPictureList(QStringLiteral("KinematicsModelImageCollection"))) {}

TSVGImagesRepository::TSVGImagesRepository()
    : FSVGImages(LoadPictureList(QStringLiteral("SVGImages"))),
      FSVGFlagsImages(LoadPictureList(QStringLiteral("SVGFlagsImages"))),
      FSVGIconImageList(LoadPictureList(QStringLiteral("SVGIconImageList"))) {}

// The index is passed on unchecked, so TPictureList decides what an unknown name gives.
QString TSVGImagesRepository::GetSVGImageText(const QString& Name) const {
  return FSVGImages.SvgText(FSVGImages.IndexOf(Name));
}

TSVGWorkOrderImagesRepository::TSVGWorkOrderImagesRepository()
    : FSVGWorkOrderImages(LoadPictureList(QStringLiteral("SVGWorkOrderImages"))),
      FSVGViewWorkOrderImages(LoadPictureList(QStringLiteral("SVGViewWorkOrderImages"))) {}

// The accessors create nothing: before the scope exists and after it ends they return nullptr.
TCustomizedRepository* CustomizedRepository() { return GCustomized; }
TImagesRepository* ImagesRepository() { return GImages; }
TSVGImagesRepository* SVGImagesRepository() { return GSVGImages; }
TSVGWorkOrderImagesRepository* SVGWorkOrderImagesRepository() { return GSVGWorkOrderImages; }

// All four repositories are complete before the first global is set, so a constructor that throws
// leaves the globals as they were.
TImageRepositoriesScope::TImageRepositoriesScope()
    : FCustomized(std::make_unique<TCustomizedRepository>()),
      FImages(std::make_unique<TImagesRepository>()),
      FSVGImages(std::make_unique<TSVGImagesRepository>()),
      FSVGWorkOrderImages(std::make_unique<TSVGWorkOrderImagesRepository>()) {
  if (GCustomized) qCWarning(lcFoundationUi) << "picture repositories created twice; the newer ones are used";
  GCustomized = FCustomized.get();
  GImages = FImages.get();
  GSVGImages = FSVGImages.get();
  GSVGWorkOrderImages = FSVGWorkOrderImages.get();
}

TImageRepositoriesScope::~TImageRepositoriesScope() {
  // Only a pointer that still refers to this scope's object is cleared, so ending an older scope
  // does not disturb a newer one. Clearing comes before the reset, so that the accessor does not
  // hand out an object being destroyed. The explicit resets fix the order; left to the compiler,
  // the members would be destroyed in reverse, work-order pictures first.
  if (GCustomized == FCustomized.get()) GCustomized = nullptr;
  FCustomized.reset();
  if (GImages == FImages.get()) GImages = nullptr;
  FImages.reset();
  if (GSVGImages == FSVGImages.get()) GSVGImages = nullptr;
  FSVGImages.reset();
  if (GSVGWorkOrderImages == FSVGWorkOrderImages.get()) GSVGWorkOrderImages = nullptr;
  FSVGWorkOrderImages.reset();
}
