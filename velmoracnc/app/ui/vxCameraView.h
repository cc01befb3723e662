// TCameraView: the floating, stay-on-top window with the live video of the IP camera that watches the machine, and an
// optional aiming mark over it (a cross, a cross with a circle, or a double cross), cycled by a double click on the
// video. It plays the camera of the program settings while shown: MJPEG through our own stream reader, H.264 through
// Qt's media player; the placeholder picture stays until the first frame has come (and whenever the camera fails).
// The mark is drawn only once the first frame has told the frame size. Its place lives in the desktop file's
// "camera_view" element and comes back within reach of the screen. Main thread.
#pragma once

#include "vxCameraAddress.h"
#include "vxIMemento.h"

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <memory>

class QLabel;
class QMediaPlayer;
class QVideoSink;
class TMJPEGStreamReader;
class TProgramSettings;

enum TLogoStyle : uint8_t { lst_None, lst_CrossLine, lst_CrossLineCircle, lst_CrossTrench };

class TCameraVideoView;

class TCameraView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kClientWidth = 650, kClientHeight = 370;
  static constexpr int kMinimumWidth = 320, kMinimumHeight = 180;

  // Settings: the program settings whose camera is shown (read at each show).
  explicit TCameraView(const TProgramSettings* Settings);
  ~TCameraView() override;

  int32_t LogoDiameter() const { return FLogoDiameter; }
  void SetLogoDiameter(int32_t V);
  int32_t LogoHorLinesDistance() const { return FLogoHorLinesDistance; }
  void SetLogoHorLinesDistance(int32_t V);
  int32_t LogoVerLinesDistance() const { return FLogoVerLinesDistance; }
  void SetLogoVerLinesDistance(int32_t V);
  QColor LogoLineColor() const { return FLogoLineColor; }
  void SetLogoLineColor(const QColor& V);
  TLogoStyle LogoStyle() const { return FLogoStyle; }
  void SetLogoStyle(int V);  // only the four styles are taken
  // Offsets of the mark from the centre, in video-frame pixels (right and up).
  void SetLogoOffset(int32_t X, int32_t Y);

  // Size of the video frames (0 until the first frame).
  int FrameWidth() const { return FFrameWidth; }
  int FrameHeight() const { return FFrameHeight; }
  // The camera search flag of the last start (kept for the record).
  uint32_t LastSearchFlag() const { return FLastSearchFlag; }
  QWidget* VideoView() const;
  void ReTranslate();

  void LoadFromMemento(const IMementoPtr& Memento);
  void SaveToMemento(const IMementoPtr& Memento);
  // Draws the mark for a view rectangle R (the video view's overlay).
  void PaintOverlay(QPainter& Painter, const QRect& R) const;
  void CycleLogoStyle();

 protected:
  void showEvent(QShowEvent* Event) override;
  void hideEvent(QHideEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;

 private:
  void StartCamera();
  void StopCamera();
  void Frame(const QImage& Picture);

  const TProgramSettings* FSettings;
  QWidget* FCameraPanel = nullptr;
  QLabel* FCameraImage = nullptr;
  TCameraVideoView* FVideoView = nullptr;
  std::unique_ptr<TMJPEGStreamReader> FReader;
  std::unique_ptr<QMediaPlayer> FPlayer;
  std::unique_ptr<QVideoSink> FSink;
  int FFrameWidth = 0, FFrameHeight = 0;
  int32_t FLogoDiameter = 8, FLogoHorLinesDistance = 8, FLogoVerLinesDistance = 8;
  QColor FLogoLineColor = Qt::white;
  int32_t FLogoOffsetX = 0, FLogoOffsetY = 0;
  TLogoStyle FLogoStyle = lst_None;
  uint32_t FLastSearchFlag = 0;
};
