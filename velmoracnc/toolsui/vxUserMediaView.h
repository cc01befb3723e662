// The operator window of a running program's user media (M120): a still picture (QImageReader's formats) or a Lottie
// animation (".lottie", compared case-sensitively) from the machine's media folder, with the buttons and fields of
// the request. A file that is missing, too large or unreadable shows "Image File Not Found !".
#pragma once

#include "vxLottieAnimation.h"
#include "vxUserRequestWindow.h"

class IMachineJobLink;
class IMachineStateLink;
class QLabel;

class TUserMediaView final : public TUserRequestWindow {
  Q_OBJECT
 public:
  explicit TUserMediaView(IMachineStateLink& MachineState, IMachineJobLink& MachineJob, QWidget* Parent = nullptr);
  ~TUserMediaView() override;

  // The full path of the media file (empty: none).
  void SetMedia(const QString& Value) { FMedia = Value; }
  QString Media() const { return FMedia; }
  // Loads the media and lays the window out.
  void UpdateObjects();
  bool MediaLoaded() const { return FMediaLoaded; }
  bool Animated() const;
  // The content area (W x H) the layout gave the media.
  QSize ContentSize() const { return FContentSize; }
  QLabel* Image() const { return FImage; }
  QWidget* ImageAnimated() const;
  QLabel* HTMLText() const { return FHTMLText; }

  static constexpr int AnimationWidth = 632;
  static constexpr int MaxPictureSide = 4096;

 private:
  QString FMedia;
  bool FMediaLoaded = false;
  QSize FContentSize;
  QWidget* FBasePanel = nullptr;
  QWidget* FTopPanel = nullptr;
  QLabel* FImage = nullptr;
  TLottieWidget* FImageAnimated = nullptr;
  QLabel* FHTMLText = nullptr;
  QWidget* FControlPanel = nullptr;
};
