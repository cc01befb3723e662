// The camera view against a camera served on loopback (an MJPEG stream of JPEG pictures in a multipart answer): the
// login reaches the camera, the first frame sets the size and shows the video, the mark lies at the computed pixels and
// a double click cycles it; the makers' addresses and search flags; and a place saved off a smaller screen comes back
// into view.
#include "AppUiTestSupport.h"
#include "LoopbackMJPEGCamera.h"
#include "vxCameraAddress.h"
#include "vxCameraView.h"
#include "vxImageRepositories.h"
#include "vxProgramSettings.h"
#include "vxXMLMemento.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

namespace {

const QColor kFrameColour(20, 90, 40);

}  // namespace

TEST(CameraView, PlaysTheLoopbackCameraAndDrawsTheMarkWhereTheFormulasSay) {
  TImageRepositoriesScope repositories;
  TLoopbackMJPEGCamera camera(kFrameColour);
  TProgramSettings settings;
  settings.IPCameraIPHost = QStringLiteral("127.0.0.1");
  settings.IPCameraIPPort = camera.Port();
  settings.IPCameraUsername = QStringLiteral("operator");
  settings.IPCameraPassword = QStringLiteral("s3cret");
  settings.IPCameraVideoFormat = camfMJPEG;
  settings.IPCameraCameraBrand = cambVivotek;
  TCameraView view(&settings);
  view.SetLogoStyle(lst_CrossLine);
  view.show();
  EXPECT_EQ(view.LastSearchFlag(), 8192u);
  ASSERT_TRUE(QTest::qWaitFor([&] { return view.FrameWidth() > 0; }, 10000));
  EXPECT_EQ(view.FrameWidth(), 320);
  EXPECT_EQ(view.FrameHeight(), 240);
  EXPECT_TRUE(view.VideoView()->isVisible());
  EXPECT_TRUE(camera.Request.startsWith("GET /video.mjpg "));
  EXPECT_TRUE(camera.Request.contains("Authorization: Basic " + QByteArray("operator:s3cret").toBase64()));
  // The cross at the centre moved by the offset (frame pixels scaled to the view; y grows upwards).
  view.SetLogoOffset(32, 24);
  QWidget& video = *view.VideoView();
  const QImage shot = video.grab().toImage();
  const double sx = double(video.width()) / 320, sy = double(video.height()) / 240;
  const int x = video.width() / 2 + int(std::lround(32 * sx)), y = video.height() / 2 - int(std::lround(24 * sy));
  EXPECT_EQ(shot.pixelColor(x, 3), QColor(Qt::white));
  EXPECT_EQ(shot.pixelColor(3, y), QColor(Qt::white));
  const QColor between = shot.pixelColor(x - 10, y + 10);
  EXPECT_NEAR(between.green(), kFrameColour.green(), 12);
  // Double clicks cycle the mark.
  std::vector<TLogoStyle> styles;
  for (int i = 0; i < 4; ++i) {
    QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(10, 10), video.mapToGlobal(QPointF(10, 10)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&video, &click);
    styles.push_back(view.LogoStyle());
  }
  EXPECT_EQ(styles, (std::vector<TLogoStyle>{lst_CrossLineCircle, lst_CrossTrench, lst_None, lst_CrossLine}));
  view.hide();
  EXPECT_FALSE(video.isVisibleTo(&view));
}

TEST(CameraView, MakersAddressesFlagsAndTheRedactedForm) {
  EXPECT_EQ(CameraTypeFlag(cambUndefined), 0u);
  EXPECT_EQ(CameraTypeFlag(cambFoscam), 1u);
  EXPECT_EQ(CameraTypeFlag(cambPanasonic), 2u);
  EXPECT_EQ(CameraTypeFlag(cambVivotek), 8192u);
  EXPECT_EQ(CameraTypeFlag(static_cast<TCameraBrand>(40)), 0u);
  const TCameraAccess foscam{"10.0.0.5", 88, "admin", "pa ss&1", camfMJPEG, cambFoscam};
  const QUrl url = CameraStreamAddress(foscam);
  EXPECT_EQ(url.scheme(), "http");
  EXPECT_EQ(url.path(), "/cgi-bin/CGIStream.cgi");
  EXPECT_TRUE(url.userName().isEmpty());
  EXPECT_EQ(QUrlQuery(url).queryItemValue("pwd", QUrl::FullyDecoded), "pa ss&1");
  EXPECT_FALSE(RedactedCameraAddress(url).contains("pa"));
  const QUrl rtsp = CameraStreamAddress({"cam", 554, "u", "p", camfH264, cambAxis});
  EXPECT_EQ(rtsp.toString(), "rtsp://u:p@cam:554/axis-media/media.amp");
  EXPECT_EQ(RedactedCameraAddress(rtsp), "rtsp://cam:554/axis-media/media.amp");
}

TEST(CameraView, APlaceSavedOffASmallerScreenComesBackIntoView) {
  TCameraView view(nullptr);
  const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
  const IMementoPtr root = CreateXMLMemento(QStringLiteral("velmora_cnc"));
  const IMementoPtr info = root->CreateChild("camera_view")->CreateChild("window_info");
  info->PutInteger("left", screen.width() + 900);
  info->PutInteger("top", screen.height() + 500);
  info->PutInteger("width", 650);
  info->PutInteger("height", 370);
  info->PutInteger("state", 0);
  view.LoadFromMemento(root);
  EXPECT_EQ(view.geometry(), QRect(screen.width() - TCameraView::kMinimumWidth / 4,
                                   screen.height() - TCameraView::kMinimumHeight / 4, 650, 370));
  // Written back as it stands.
  const IMementoPtr saved = CreateXMLMemento(QStringLiteral("velmora_cnc"));
  view.SaveToMemento(saved);
  int32_t left = 0;
  ASSERT_TRUE(saved->GetChild("camera_view")->GetChild("window_info")->GetInteger("left", left));
  EXPECT_EQ(left, screen.width() - TCameraView::kMinimumWidth / 4);
}
