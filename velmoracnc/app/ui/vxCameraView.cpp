/*
 * Shows live camera video in a window of its own and draws an aiming mark over it. Showing the
 * window starts the camera and hiding it stops it. Both sources, the MJPEG reader and the media
 * player, deliver their pictures to Frame, which notes the size of the first one, reveals the
 * video view and hands each picture on for painting. The video view calls back into PaintOverlay
 * for the mark, whose offsets are scaled by that frame size.
 */
#include "vxCameraView.h"

#include "vxAppUiLog.h"
#include "vxDesktopWindowInfo.h"
#include "vxGNUGetTextUtils.h"
#include "vxImageRepositories.h"
#include "vxMJPEGStreamReader.h"
#include "vxProgramSettings.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMediaPlayer>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QVideoSink>

namespace {

constexpr const char* kCameraViewElement = "camera_view";
constexpr const char* kWindowInfoElement = "window_info";
constexpr int kPlaceholderSize = 120;
constexpr int kPanelMargin = 3;

}  // namespace

// The video with the mark drawn over it; a double click cycles the mark.
class TCameraVideoView : public QWidget {
 public:
  explicit TCameraVideoView(TCameraView& Owner, QWidget* Parent) : QWidget(Parent), FOwner(Owner) {
    setObjectName(QStringLiteral("RVCamView"));
    // Qt doesn't clear the background for this widget, so paintEvent must cover the whole
    // rectangle, with black or with the picture.
    setAttribute(Qt::WA_OpaquePaintEvent);
  }
  void SetFrame(const QImage& Picture) {
    FFrame = Picture;
    // Only schedules a repaint: when frames come faster than the widget paints, the last one is
    // drawn.
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // The picture is stretched to the whole view, without keeping its proportions; PaintOverlay
    // therefore scales x and y separately.
    if (FFrame.isNull())
      p.fillRect(rect(), Qt::black);
    else
      p.drawImage(rect(), FFrame);
    // The overlay changes pen, brush and render hints; save and restore keep that from leaking
    // into later drawing.
    p.save();
    FOwner.PaintOverlay(p, rect());
    p.restore();
  }
  void mouseDoubleClickEvent(QMouseEvent*) override { FOwner.CycleLogoStyle(); }

 private:
  TCameraView& FOwner;
  QImage FFrame;
};

TCameraView::TCameraView(const TProgramSettings* Settings)
    : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                           Qt::WindowCloseButtonHint),
      FSettings(Settings) {
  setObjectName(QStringLiteral("CameraView"));
  resize(kClientWidth, kClientHeight);
  setMinimumSize(kMinimumWidth, kMinimumHeight);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kPanelMargin, kPanelMargin, kPanelMargin, kPanelMargin);
  FCameraPanel = new QWidget(this);
  FCameraPanel->setObjectName(QStringLiteral("CameraPanel"));
  layout->addWidget(FCameraPanel);
  auto* panelLayout = new QVBoxLayout(FCameraPanel);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  // Not added to the panel's layout: resizeEvent places it by hand, so the video view can lie over
  // it and fill the panel.
  FCameraImage = new QLabel(FCameraPanel);
  FCameraImage->setObjectName(QStringLiteral("CameraImage"));
  FCameraImage->setFixedSize(kPlaceholderSize, kPlaceholderSize);
  FCameraImage->setScaledContents(true);
  if (TSVGImagesRepository* svg = SVGImagesRepository()) {
    TPictureList& list = svg->SVGImages();
    FCameraImage->setPixmap(QPixmap::fromImage(list.Image(list.IndexOf(QStringLiteral("camera")))));
  }
  FVideoView = new TCameraVideoView(*this, FCameraPanel);
  panelLayout->addWidget(FVideoView);
  FVideoView->hide();
  // Qt's media player on its FFmpeg back end, for the H.264 streams.
  if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
  ReTranslate();
}

// The frame callbacks hold this object, so the sources are stopped while it is still whole.
TCameraView::~TCameraView() { StopCamera(); }

QWidget* TCameraView::VideoView() const { return FVideoView; }

void TCameraView::ReTranslate() { setWindowTitle(QStringLiteral(" ") + _("Camera View")); }

void TCameraView::SetLogoDiameter(int32_t V) {
  FLogoDiameter = V;
  FVideoView->update();
}
void TCameraView::SetLogoHorLinesDistance(int32_t V) {
  FLogoHorLinesDistance = V;
  FVideoView->update();
}
void TCameraView::SetLogoVerLinesDistance(int32_t V) {
  FLogoVerLinesDistance = V;
  FVideoView->update();
}
void TCameraView::SetLogoLineColor(const QColor& V) {
  FLogoLineColor = V;
  FVideoView->update();
}
void TCameraView::SetLogoStyle(int V) {
  // Takes an int so that values from outside the enum can be refused; the current style then
  // stays.
  if (V < lst_None || V > lst_CrossTrench) return;
  FLogoStyle = static_cast<TLogoStyle>(V);
  FVideoView->update();
}
void TCameraView::SetLogoOffset(int32_t X, int32_t Y) {
  FLogoOffsetX = X;
  FLogoOffsetY = Y;
  FVideoView->update();
}

// Goes 0, 1, 2, 3 and back to 0, so one step of the cycle has no mark.
void TCameraView::CycleLogoStyle() { SetLogoStyle(FLogoStyle == lst_CrossTrench ? lst_None : FLogoStyle + 1); }

// ---- The camera ----

void TCameraView::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  // The settings are read anew at each show, so a change made while the window is open takes
  // effect at the next one.
  StartCamera();
}

void TCameraView::hideEvent(QHideEvent* Event) {
  StopCamera();
  // The next show then begins with the placeholder again, until Frame reveals the video.
  FVideoView->hide();
  QWidget::hideEvent(Event);
}

void TCameraView::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  // The placeholder stays in the middle of the panel, under the video.
  FCameraImage->move((FCameraPanel->width() - kPlaceholderSize) / 2, (FCameraPanel->height() - kPlaceholderSize) / 2);
}

void TCameraView::StartCamera() {
  // A show may arrive while a camera is still running; the old source must go before a new one is
  // made.
  StopCamera();
  if (!FSettings) return;
  const TCameraAccess access{FSettings->IPCameraIPHost,      FSettings->IPCameraIPPort,
                             FSettings->IPCameraUsername,    FSettings->IPCameraPassword,
                             FSettings->IPCameraVideoFormat, FSettings->IPCameraCameraBrand};
  FLastSearchFlag = CameraTypeFlag(access.Brand);
  const QUrl address = CameraStreamAddress(access);
  // The first frame tells the size and shows the video; every frame is drawn.
  FFrameWidth = FFrameHeight = 0;
  if (access.Format == camfMJPEG) {
    FReader = std::make_unique<TMJPEGStreamReader>();
    // Both callbacks are set before Start, so that no early frame or error is missed. The address
    // is captured by value, as the local is gone when an error comes.
    FReader->OnFrame = [this](const QImage& Picture) { Frame(Picture); };
    FReader->OnError = [address](const QString& Reason) {
      qCInfo(lcAppUi) << "camera" << RedactedCameraAddress(address) << Reason;
    };
    FReader->Start(address);
  } else {
    FSink = std::make_unique<QVideoSink>();
    FPlayer = std::make_unique<QMediaPlayer>();
    FPlayer->setVideoSink(FSink.get());
    // A video frame that can't be converted gives a null image, which Frame drops.
    connect(FSink.get(), &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& F) { Frame(F.toImage()); });
    connect(FPlayer.get(), &QMediaPlayer::errorOccurred, this, [address](QMediaPlayer::Error Error) {
      // The error text may carry the address with its login: only the code is logged.
      qCInfo(lcAppUi) << "camera" << RedactedCameraAddress(address) << "player error" << Error;
    });
    FPlayer->setSource(address);
    FPlayer->play();
  }
}

// Works in any state, also when nothing was started. The player is destroyed before the sink,
// because it holds a plain pointer to it.
void TCameraView::StopCamera() {
  if (FReader) FReader->Stop();
  FReader.reset();
  if (FPlayer) FPlayer->stop();
  FPlayer.reset();
  FSink.reset();
}

void TCameraView::Frame(const QImage& Picture) {
  // A null picture must not count as the first frame: its zero size would leave the mark without a
  // scale.
  if (Picture.isNull()) return;
  if (FFrameWidth == 0) {
    FFrameWidth = Picture.width();
    FFrameHeight = Picture.height();
    FVideoView->show();
  }
  FVideoView->SetFrame(Picture);
}

// ---- The mark ----

void TCameraView::PaintOverlay(QPainter& Painter, const QRect& R) const {
  // Also guards the divisions below, since the frame size is 0 until the first picture.
  if (FFrameWidth <= 0 || FFrameHeight <= 0 || FLogoStyle == lst_None) return;
  // View pixels per frame pixel: a 1280 pixel wide frame in a 640 pixel wide view gives sx = 0.5,
  // so an offset of 20 moves the mark by 10.
  const double sx = double(FVideoView->width()) / FFrameWidth, sy = double(FVideoView->height()) / FFrameHeight;
  // QRect::right() is left + width - 1, hence the + 1: a view from 0 to 639 has its centre at 320.
  const int cx = R.left() + (R.right() + 1 - R.left()) / 2, cy = R.top() + (R.bottom() + 1 - R.top()) / 2;
  // The vertical offset is subtracted below, because screen y grows downwards while a positive
  // offset means up.
  const int ox = int(std::lround(FLogoOffsetX * sx)), oy = int(std::lround(FLogoOffsetY * sy));
  const int left = R.left(), right = R.right(), top = R.top(), bottom = R.bottom();
  Painter.setPen(QPen(FLogoLineColor, 1));
  Painter.setBrush(Qt::NoBrush);
  Painter.setRenderHint(QPainter::Antialiasing, false);
  switch (FLogoStyle) {
    case lst_CrossLine:
      Painter.drawLine(left, cy - oy, right, cy - oy);
      Painter.drawLine(cx + ox, top, cx + ox, bottom);
      break;
    case lst_CrossLineCircle: {
      // The diameter is in view pixels and isn't scaled with the video, unlike the offsets. A
      // diameter of 8 gives r = 4 and a box from 4 pixels before the centre to 4 after it.
      const int r = FLogoDiameter / 2;
      const QRect box(QPoint(cx + ox - r, cy - oy - r), QPoint(cx + ox + r, cy - oy + r));
      // The four arms end at the box, which leaves the inside of the circle free.
      Painter.drawLine(left, cy - oy, box.left(), cy - oy);
      Painter.drawLine(box.right(), cy - oy, right, cy - oy);
      Painter.drawLine(cx + ox, top, cx + ox, box.top());
      Painter.drawLine(cx + ox, box.bottom(), cx + ox, bottom);
      Painter.drawEllipse(box);
      break;
    }
    case lst_CrossTrench:
      // The "Ver" distance is measured vertically and so separates the two horizontal lines; the
      // "Hor" distance separates the two vertical ones. A distance of 8 puts them 4 pixels either
      // side of the centre.
      for (const int y : {cy - FLogoVerLinesDistance / 2 - oy, cy + FLogoVerLinesDistance / 2 - oy})
        Painter.drawLine(left, y, right, y);
      for (const int x : {cx - FLogoHorLinesDistance / 2 + ox, cx + FLogoHorLinesDistance / 2 + ox})
        Painter.drawLine(x, top, x, bottom);
      break;
    case lst_None: break;
  }
}

// ---- Desktop file ----

void TCameraView::LoadFromMemento(const IMementoPtr& Memento) {
  const IMementoPtr own = Memento ? Memento->GetChild(QLatin1String(kCameraViewElement)) : nullptr;
  const IMementoPtr info = own ? own->GetChild(QLatin1String(kWindowInfoElement)) : nullptr;
  // Without a saved element the window keeps its present size, place and state.
  if (!info) return;
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QSize screenSize = screen ? screen->geometry().size() : QSize(kClientWidth, kClientHeight);
  // The rectangle is set before the state, so that a maximised window has a normal size to return
  // to.
  setGeometry(ReadWindowRect(info, geometry(), screenSize, minimumSize()));
  int32_t state = dwst_Normal;
  if (info->GetInteger(QStringLiteral("state"), state))
    setWindowState(state == dwst_Maximised   ? Qt::WindowMaximized
                   : state == dwst_Minimised ? Qt::WindowMinimized
                                             : Qt::WindowNoState);
}

void TCameraView::SaveToMemento(const IMementoPtr& Memento) {
  if (!Memento) return;
  const IMementoPtr info =
      Memento->CreateChild(QLatin1String(kCameraViewElement))->CreateChild(QLatin1String(kWindowInfoElement));
  // For a maximised or minimised window the normal rectangle is saved, otherwise restoring it
  // later would bring back the full-screen size.
  const bool notNormal = windowState() & (Qt::WindowMaximized | Qt::WindowMinimized);
  WriteWindowRect(info, notNormal ? normalGeometry() : geometry());
  // Minimised is tested first, so a window with both flags is saved as minimised.
  info->PutInteger(QStringLiteral("state"), windowState() & Qt::WindowMinimized   ? dwst_Minimised
                                            : windowState() & Qt::WindowMaximized ? dwst_Maximised
                                                                                  : dwst_Normal);
}
