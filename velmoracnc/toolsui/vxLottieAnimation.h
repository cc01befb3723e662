// A Lottie animation from a ".lottie" file (a zip holding "manifest.json" and the animations' JSON under
// "animations/"), rendered frame by frame with rlottie. The first animation of the manifest is taken (the first
// "animations/*.json" entry when the manifest names none). Entries above a size cap are refused, so a hostile file
// never makes a large allocation.
#pragma once

#include <QImage>
#include <QTimer>
#include <QWidget>
#include <QSize>
#include <QString>

#include <memory>

namespace rlottie {
class Animation;
}

class TLottieAnimation {
 public:
  TLottieAnimation();
  ~TLottieAnimation();
  TLottieAnimation(const TLottieAnimation&) = delete;
  TLottieAnimation& operator=(const TLottieAnimation&) = delete;

  // False (the animation empty) when the file is not a readable .lottie with a valid animation.
  bool LoadFromFile(const QString& FileName);
  bool LoadFromJSON(const QByteArray& Json);
  bool Loaded() const { return FAnimation != nullptr; }
  // The natural size of the animation.
  QSize NaturalSize() const;
  int FrameCount() const;
  double FrameRate() const;
  // Frame n rendered at Size (premultiplied ARGB).
  QImage Render(int Frame, const QSize& Size) const;

  static constexpr qint64 MaxEntryBytes = 16 * 1024 * 1024;

 private:
  std::unique_ptr<rlottie::Animation> FAnimation;
};

// Plays an animation forwards and backwards at its frame rate, fitted to the widget.
class TLottieWidget final : public QWidget {
 public:
  explicit TLottieWidget(QWidget* Parent = nullptr);
  // Loads a .lottie file and starts playing; false (nothing shown) when it cannot be read.
  bool Load(const QString& File);
  const TLottieAnimation& Animation() const { return FAnimation; }
  int Frame() const { return FFrame; }

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  TLottieAnimation FAnimation;
  QTimer FTimer;
  int FFrame = 0, FStep = 1;
};
