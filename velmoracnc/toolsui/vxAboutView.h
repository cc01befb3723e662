// The about window: a picture (the machine's own about.lottie or about.png from its customize folder, else the
// built-in picture with a box of scrolling feature credits) and under it the program's version and interface level.
// Borderless; any key or click closes it. Main thread only.
#pragma once

#include <QDialog>
#include <QTimer>

class QLabel;
class IMachineSettingsLink;
class TLottieWidget;

class TAboutView final : public QDialog {
  Q_OBJECT
 public:
  explicit TAboutView(IMachineSettingsLink& MachineSettings, QWidget* Parent = nullptr);

  static constexpr int InterfaceLevel = 14;
  static constexpr QSize PictureAreaSize{474, 272};
  static constexpr int MaxCustomPictureSide = 800;
  // "Version <version> [64 Bit] - Interface Level 14" (translated).
  static QString VersionText();

  bool HasDefaultAboutInfo() const { return FHasDefaultAboutInfo; }
  bool Animated() const;
  bool CreditsShown() const;
  QLabel* AboutImage() const { return FAboutImage; }
  QLabel* VersionLabel() const { return FVersionLabel; }

 protected:
  void keyPressEvent(QKeyEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void showEvent(QShowEvent* Event) override;

 private:
  // The machine's about.png when it is usable, else (no file) the built-in picture with its credits.
  void LoadPicture(IMachineSettingsLink& MachineSettings);

  bool FHasDefaultAboutInfo = false;
  QLabel* FAboutImage = nullptr;
  TLottieWidget* FAboutAnimatedImage = nullptr;
  QWidget* FInfoPanel = nullptr;
  QLabel* FVersionLabel = nullptr;
  QWidget* FCreditBox = nullptr;
  QLabel* FCreditText = nullptr;
  QTimer FCreditTimer;
};
