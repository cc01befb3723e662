// The program's own controls and its camera view on a real display server, saved as pictures for a person to look at
// (run under Xvfb with the xcb platform): aggregate buttons in their looks (rounded, gradient, marker, icon, caption
// narrowed, disabled), image buttons, the spectrum range picker, and the camera view of a real main window playing a
// camera served on loopback with its cross-and-circle mark.
// Usage: app_ui_controls_screenshot <folder>
//        app_ui_controls_screenshot --screen <file> [RRGGBB ...]
//          only a picture of the whole screen (of another program), with the number of its pixels of each colour given
#include "LoopbackMJPEGCamera.h"
#include "MachineTestSupport.h"
#include "Screenshot.h"
#include "vxAggButtons.h"
#include "vxCameraView.h"
#include "vxDesktopView.h"
#include "vxEmbeddedFonts.h"
#include "vxImageButton.h"
#include "vxImageRepositories.h"
#include "vxProgramSettings.h"
#include "vxSpectraFrame.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QLabel>

#include <algorithm>

namespace {

// Spins on the event loop for at least Ms milliseconds, so that timers, sockets and repaints go on
// while the caller waits. Each processEvents call returns early when nothing is pending, and the
// elapsed time alone ends the loop.
void Pump(int Ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < Ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The parent owns the button returned, so callers keep a plain pointer and never delete it. The
// image collection is passed by address from the shared repository, which therefore has to exist
// before the first call.
TAggButton* Button(QWidget* Parent, const QString& Caption, const QString& Icon) {
  auto* b = new TAggButton(Parent);
  b->setFixedSize(96, 80);
  b->SetColor(0xF0F0F0);
  b->SetCaption(Caption);
  b->SetImageCollection(&SVGImagesRepository()->SVGImages());
  b->SetImageEnabledName(Icon);
  b->SetButtonInnerOffset(6);
  return b;
}

void ControlsPicture(const QString& Folder) {
  // Lives on the stack, and its children die with it when the function returns, while the
  // repositories that main holds are still there.
  QWidget window;
  window.setWindowTitle(QStringLiteral("Controls"));
  auto* grid = new QGridLayout(&window);
  TAggButton* plain = Button(&window, QStringLiteral("Start"), QStringLiteral("connection-state-03"));
  TAggButton* rounded = Button(&window, QStringLiteral("Rounded\\nborder"), QStringLiteral("camera"));
  rounded->SetButtonBorderRadius(14);
  rounded->SetButtonBorderSize(2);
  rounded->SetButtonBorderColor(0x404040);
  rounded->SetButtonColor(0xE0C080);
  rounded->SetButtonColorTo(0x805020);
  rounded->SetImageEnabledColor(0xFFFFFF);
  rounded->SetCaptionEnabledColor(0xFFFFFF);
  TAggButton* marker = Button(&window, QStringLiteral("Marker"), QStringLiteral("connection-state-04"));
  marker->SetButtonBorderRadius(10);
  marker->SetButtonDecoratorType(tadtRightTopTriangle);
  marker->SetButtonDecoratorEnabledColor(0x0080FF);
  // The fixed width of 96 pixels keeps the layout from widening the button to suit this caption,
  // and the empty icon name leaves the caption alone on it.
  TAggButton* narrow = Button(&window, QStringLiteral("A much too long caption"), QString());
  narrow->SetCaptionPosition(tatpCenter);
  TAggButton* left = Button(&window, QStringLiteral("Left"), QStringLiteral("camera"));
  left->SetCaptionPosition(tatpLeft);
  left->SetButtonColor(0x30A030);
  TAggButton* disabled = Button(&window, QStringLiteral("Disabled"), QStringLiteral("camera"));
  disabled->SetImageDisabledColor(0x909090);
  disabled->SetCaptionDisabledColor(0x909090);
  disabled->SetButtonDecoratorType(tadtRightTopTriangle);
  disabled->SetButtonDecoratorDisabledColor(0x606060);
  disabled->setEnabled(false);
  // The position in this list is the grid column, 0 to 5. Six buttons of 96 pixels take 576 of the
  // 760 pixels set below, which leaves 184 for margins and spacing.
  const QList<TAggButton*> buttons{plain, rounded, marker, narrow, left, disabled};
  for (int i = 0; i < buttons.size(); ++i) grid->addWidget(buttons[i], 0, i);
  for (int i = 0; i < 3; ++i) {
    auto* image = new TImageButton(&window);
    image->setFixedSize(32, 32);
    image->SetImageList(&ImagesRepository()->ToolBarImageList());
    // Gives index 59, 60 and 59 for i = 0, 1 and 2. The third button is then disabled, so
    // StateDisabledImageIndex applies to it.
    image->StateReleasedImageIndex = image->StateFocusedImageIndex = image->StatePressedImageIndex = 59 + i % 2;
    image->StateDisabledImageIndex = 59;
    if (i == 2) image->setEnabled(false);
    grid->addWidget(image, 1, i);
  }
  auto* velocity = new TSpectraFrame(&window);
  velocity->SetWavelengthMin(520);
  velocity->SetWavelengthMax(700);
  grid->addWidget(new QLabel(QStringLiteral("Velocity"), &window), 2, 0);
  // One row high and five columns wide: with the label in column 0 the picker spans the same six
  // columns as the buttons.
  grid->addWidget(velocity, 2, 1, 1, 5);
  // Keeps the default wavelength limits, in contrast to the 520 to 700 set on the picker above.
  auto* height = new TSpectraFrame(&window);
  grid->addWidget(new QLabel(QStringLiteral("Z"), &window), 3, 0);
  grid->addWidget(height, 3, 1, 1, 5);
  window.resize(760, 320);
  window.show();
  // Lets the window be laid out and painted before it is grabbed.
  Pump(500);
  SavePicture(window.grab(), Folder + "/controls.png");
}

void CameraPicture(const QString& Folder) {
  // Declared before the machine and the view, so it is destroyed after them and keeps serving for
  // as long as the view can be playing.
  TLoopbackMJPEGCamera camera(QColor(40, 70, 110));
  mmtest::MachineEnv env;
  if (env.Start() != csur_Ok) {
    std::printf("the machine did not start\n");
    return;
  }
  // A reference to the manager's own settings, not a copy: the values below must be written before
  // the camera view is shown.
  TProgramSettings& s = *env.Manager->ProgramSettings();
  TDesktopView view(*env.Manager, DefaultDesktopComponents());
  s.IPCameraIPHost = QStringLiteral("127.0.0.1");
  s.IPCameraIPPort = camera.Port();
  s.IPCameraVideoFormat = camfMJPEG;
  s.IPCameraCameraBrand = cambVivotek;
  view.show();
  Pump(500);
  // The cast is unchecked and relies on this component's widget being a TCameraView.
  auto* cameraView = static_cast<TCameraView*>(view.CameraView()->Widget());
  cameraView->SetLogoStyle(lst_CrossLineCircle);
  cameraView->SetLogoDiameter(40);
  cameraView->show();
  // The frame width stays 0 until the first frame arrives. The wait ends there or after about 10
  // seconds; on a timeout the pictures are still saved, and the printed size of 0x0 tells what
  // happened.
  QElapsedTimer t;
  t.start();
  while (cameraView->FrameWidth() == 0 && t.elapsed() < 10000) Pump(50);
  Pump(300);
  std::printf("camera frames %dx%d\n", cameraView->FrameWidth(), cameraView->FrameHeight());
  SaveWidgetPicture(*cameraView, Folder + "/camera_view.png");
  SaveScreenPicture(Folder + "/camera_view_screen.png");
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc >= 3 && QByteArray(argv[1]) == "--screen") {
    if (!SaveScreenPicture(QString::fromLocal8Bit(argv[2]))) return 1;
    // Reads back the saved file, so the counts describe the picture on disk. Format_RGB32 makes
    // each pixel one 32-bit value that can be compared whole.
    const QImage screen = QImage(QString::fromLocal8Bit(argv[2])).convertToFormat(QImage::Format_RGB32);
    for (int a = 3; a < argc; ++a) {
      // RGB32 pixels carry 0xFF in the top byte, so the colour needs it too: 0080FF becomes
      // 0xFF0080FF. Without it no pixel would match.
      const QRgb colour = QByteArray(argv[a]).toUInt(nullptr, 16) | 0xFF000000u;
      qint64 count = 0;
      for (int y = 0; y < screen.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(screen.constScanLine(y));
        count += std::count(line, line + screen.width(), colour);
      }
      std::printf("colour %s: %lld\n", argv[a], static_cast<long long>(count));
    }
    return 0;
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: app_ui_controls_screenshot <folder> | --screen <file>\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  RegisterEmbeddedFonts();
  LoadCustomCursors();
  // Must outlive both pictures, whose widgets take their images from the repositories.
  TImageRepositoriesScope repositories;
  ControlsPicture(folder);
  CameraPicture(folder);
  UnregisterEmbeddedFonts();
  return 0;
}
