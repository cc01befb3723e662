// The splash window: shows a picture while the main window is being built. The program entry creates it, hands it the
// picture and shows it, then tells it when the main window is ready (SetOKToClose); the splash stays at least
// kMinimumShowMs after its creation and hides itself at the first tick of its one-second timer after both. It is
// freed by the program entry after the application has run. Main thread only.
#pragma once

#include <QImage>
#include <QTimer>
#include <QWidget>

#include <cstdint>

class QLabel;

class TSplashView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int64_t kMinimumShowMs = 3000;
  static constexpr int kCloseTimerIntervalMs = 1000;

  // Frameless, always on top, centred on the screen; the close timer runs from here.
  explicit TSplashView(QWidget* Parent = nullptr);

  // Copies the picture and marks that the splash has one (a null picture changes nothing).
  void AssignImage(const QImage& Image);
  // Loads a picture file; a file that cannot be read leaves the splash as it was.
  void LoadImage(const QString& FileName);
  bool HasImage() const { return FHasImage; }

  // Set by the program entry once the main window exists.
  void SetOKToClose(bool Value) { FOKToClose = Value; }

  QTimer& CloseTimer() { return FCloseTimer; }
  // One tick of the close timer: hides the splash once it was shown long enough and the main window is ready.
  void CloseTimerTimer();
  // The picture shown (null once hidden by the timer).
  QImage Picture() const { return FPicture; }

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  QLabel* FSplashImage = nullptr;
  QImage FPicture;
  QTimer FCloseTimer;
  bool FHasImage = false;
  bool FOKToClose = false;
  int64_t FStartTick = 0;
};
