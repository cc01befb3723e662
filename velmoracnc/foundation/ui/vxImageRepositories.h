// The program's picture repositories: every window, frame and control takes its pictures from these four objects,
// which the program entry creates before any window (in the headless mode too) and frees at the end of the run.
//
// - TCustomizedRepository: the pictures a machine builder may replace (banner, about picture, splash picture).
// - TImagesRepository: the PNG image lists used by index (menus, toolbars, jog pads, view modes, animation) and the
//   kinematics pictures found by name.
// - TSVGImagesRepository: the SVG icons found by name, the language flags and the alarm icons.
// - TSVGWorkOrderImagesRepository: the icons of the work-order pages.
//
// The names, order, counts and sizes of the collections are fixed (controls ask for pictures by index or by name);
// the drawings come from images/images.table. Main thread only.
#pragma once

#include "vxPictureList.h"

#include <QString>

#include <memory>

class TCustomizedRepository {
 public:
  TCustomizedRepository();
  // Three pictures: 0 "BannerImage", 1 "AboutImage", 2 the splash picture.
  TPictureList& ImagesCollection() { return FImagesCollection; }

 private:
  TPictureList FImagesCollection;
};

// Indices of the customised collection.
enum TCustomizedImage : int32_t { cuim_Banner = 0, cuim_About = 1, cuim_Splash = 2 };

class TImagesRepository {
 public:
  TImagesRepository();
  TPictureList& MainMenuEImageList() { return FMainMenuE; }
  TPictureList& MainMenuDImageList() { return FMainMenuD; }
  TPictureList& ToolBarImageList() { return FToolBar; }
  TPictureList& ToolBarLeftImageList() { return FToolBarLeft; }
  TPictureList& GCodelImageList() { return FGCode; }
  TPictureList& CommandsImageList() { return FCommands; }
  TPictureList& ViewModeImageList() { return FViewMode; }
  TPictureList& CAEditorImageList() { return FCAEditor; }
  TPictureList& GutterImageList() { return FGutter; }
  TPictureList& AnimationImageList() { return FAnimation; }
  TPictureList& JogXYImageList() { return FJogXY; }
  TPictureList& JogXYZImageList() { return FJogXYZ; }
  TPictureList& JogAImageList() { return FJogA; }
  TPictureList& JogABImageList() { return FJogAB; }
  TPictureList& JogABCImageList() { return FJogABC; }
  TPictureList& KinematicsModelImageCollection() { return FKinematics; }

 private:
  TPictureList FMainMenuE, FMainMenuD, FToolBar, FToolBarLeft, FGCode, FCommands, FViewMode, FCAEditor, FGutter,
      FAnimation, FJogXY, FJogXYZ, FJogA, FJogAB, FJogABC, FKinematics;
};

class TSVGImagesRepository {
 public:
  TSVGImagesRepository();
  TPictureList& SVGImages() { return FSVGImages; }
  TPictureList& SVGFlagsImages() { return FSVGFlagsImages; }
  // 32 x 32: "alarms", "alarms-history", "warnings", "warnings-history".
  TPictureList& SVGIconImageList() { return FSVGIconImageList; }

  // The SVG text of the icon of SVGImages with that name (compared exactly, "tools\drill" included); an empty text
  // when no icon has the name or it cannot be read.
  QString GetSVGImageText(const QString& Name) const;

 private:
  TPictureList FSVGImages, FSVGFlagsImages, FSVGIconImageList;
};

class TSVGWorkOrderImagesRepository {
 public:
  TSVGWorkOrderImagesRepository();
  TPictureList& SVGWorkOrderImages() { return FSVGWorkOrderImages; }
  // The same pictures as SVGWorkOrderImages, as a 32 x 32 image list used by index.
  TPictureList& SVGWorkOrderVirtualImages() { return FSVGWorkOrderImages; }
  TPictureList& SVGViewWorkOrderImages() { return FSVGViewWorkOrderImages; }

 private:
  TPictureList FSVGWorkOrderImages, FSVGViewWorkOrderImages;
};

// The global instances (nullptr outside the run's repositories scope).
TCustomizedRepository* CustomizedRepository();
TImagesRepository* ImagesRepository();
TSVGImagesRepository* SVGImagesRepository();
TSVGWorkOrderImagesRepository* SVGWorkOrderImagesRepository();

// Creates the four global repositories in their order (customised, images, SVG, work-order SVG) and frees them in the
// same order. One scope at a time.
class TImageRepositoriesScope {
 public:
  TImageRepositoriesScope();
  ~TImageRepositoriesScope();
  TImageRepositoriesScope(const TImageRepositoriesScope&) = delete;
  TImageRepositoriesScope& operator=(const TImageRepositoriesScope&) = delete;

 private:
  std::unique_ptr<TCustomizedRepository> FCustomized;
  std::unique_ptr<TImagesRepository> FImages;
  std::unique_ptr<TSVGImagesRepository> FSVGImages;
  std::unique_ptr<TSVGWorkOrderImagesRepository> FSVGWorkOrderImages;
};
