/*
 * Builds a borderless window whose size follows its picture: an animation if one loads, else a
 * still image, with a 64 pixel info panel underneath. The constructor settles the picture first,
 * because the panel's place, the window's size and the credits box all depend on it. LoadPicture
 * sets FHasDefaultAboutInfo only for the built-in picture, and that flag later shows the credits
 * and starts their scroll timer. Mouse releases on the child widgets come through eventFilter and
 * close the window like those on the window itself.
 */
#include "vxAboutView.h"

#include "vxCNCManagerRoles.h"
#include "vxGNUGetTextUtils.h"
#include "vxImageRepositories.h"
#include "vxLottieAnimation.h"
#include "vxModuleInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>

namespace {

const QColor kAboutDarkGrey(0x3C, 0x3F, 0x41);  // 0x413F3C as the program's colours store it (BGR)
constexpr int kInfoPanelHeight = 64;
constexpr QRect kCreditsBox(17, 174, 283, 67);
// The text moves one pixel per tick, so the credits climb 25 pixels a second.
constexpr int kCreditScrollMs = 40;

QString CreditsHtml() {
  static const char* const features[] = {"Multi-Axis Continous RTCP Machining",
                                         "Look Ahead of 2000 Blocks",
                                         "Bezier Fitting",
                                         "Jerk Control",
                                         "Ethernet Connection",
                                         "Modbus and EtherCAT BUS",
                                         "Axis STEP Output up to 2MHz",
                                         "OVRs with MPGs or Potentiometers",
                                         "CE Marking and reference standards",
                                         "Ready for Industry 4.0"};
  // The indentation of 4 pixels before each line is a left margin of the paragraph.
  QString html = QStringLiteral(
      "<div style=\"color:#929699; font-family:Tahoma; font-size:8pt; line-height:120%\"><br>"
      "<p style=\"margin-left:4px; margin-top:0; margin-bottom:0\"><b>Features</b><br>");
  for (size_t i = 0; i < std::size(features); ++i) {
    html += QLatin1String(features[i]);
    // No break after the last feature, so the text doesn't end in an empty line.
    if (i + 1 < std::size(features)) html += QStringLiteral("<br>");
  }
  return html + QStringLiteral("</p></div>");
}

}  // namespace

QString TAboutView::VersionText() {
  // Falls back to the built-in version when the application has set none.
  const QString version = QCoreApplication::applicationVersion().isEmpty() ? QStringLiteral(VX_PROGRAM_VERSION)
                                                                           : QCoreApplication::applicationVersion();
  QString text = _("Version %s %s - Interface Level %d");
  // Each replace takes the first %s still left, so the version comes before the bit width; a
  // translation must keep both %s in this order and the %d.
  text.replace(text.indexOf(QLatin1String("%s")), 2, version);
  text.replace(text.indexOf(QLatin1String("%s")), 2, QStringLiteral("[64 Bit]"));
  text.replace(QLatin1String("%d"), QString::number(InterfaceLevel));
  return text;
}

TAboutView::TAboutView(IMachineSettingsLink& MachineSettings, QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("AboutView"));
  setWindowTitle(_("About"));
  FAboutImage = new QLabel(this);
  FAboutImage->setObjectName(QStringLiteral("AboutImage"));
  FAboutImage->installEventFilter(this);
  FAboutAnimatedImage = new TLottieWidget(this);
  FAboutAnimatedImage->setObjectName(QStringLiteral("AboutAnimatedImage"));
  FAboutAnimatedImage->installEventFilter(this);
  FAboutAnimatedImage->hide();
  QWidget* picture = FAboutImage;
  const QDir customize(MachineSettings.MachineCustomizePath());
  // A QDir with an empty path means the working directory, so with no customize folder the file
  // name stays empty and nothing is looked up there.
  const QString lottie =
      MachineSettings.MachineCustomizePath().isEmpty() ? QString() : customize.filePath("about.lottie");
  if (!lottie.isEmpty() && QFileInfo::exists(lottie) && FAboutAnimatedImage->Load(lottie)) {
    const QSize natural = FAboutAnimatedImage->Animation().NaturalSize();
    const int width = PictureAreaSize.width();
    // Scales to the fixed width of 474 and keeps the proportions: a natural size of 948 x 400
    // becomes 474 x 200.
    FAboutAnimatedImage->setGeometry(0, 0, width, int(double(width) / natural.width() * natural.height()));
    FAboutAnimatedImage->show();
    FAboutImage->hide();
    picture = FAboutAnimatedImage;
  } else {
    // This branch looks for no about.png and leaves FHasDefaultAboutInfo false, so no credits
    // appear over the grey area.
    if (CmdLine().HideAboutView) {
      QPixmap grey(PictureAreaSize);
      grey.fill(kAboutDarkGrey);
      FAboutImage->setPixmap(grey);
    } else {
      LoadPicture(MachineSettings);
    }
    FAboutImage->move(0, 0);
    // A picture that was refused or could not be read leaves its area empty at its full size, so that the window
    // keeps its width and the version line stays readable.
    if (FAboutImage->pixmap().isNull())
      FAboutImage->resize(PictureAreaSize);
    else
      FAboutImage->adjustSize();
  }
  const int width = picture == FAboutAnimatedImage ? PictureAreaSize.width() : FAboutImage->width();
  // The panel starts where the picture ends: an 800 x 600 still gives top 600 and a window of 800
  // x 664.
  const int top = picture->isVisibleTo(this) || picture == FAboutImage ? picture->height() : 0;
  FInfoPanel = new QWidget(this);
  FInfoPanel->setObjectName(QStringLiteral("InfoPanel"));
  FInfoPanel->setGeometry(0, top, std::max(width, 1), kInfoPanelHeight);
  FInfoPanel->installEventFilter(this);
  auto* separator = new QWidget(FInfoPanel);
  separator->setObjectName(QStringLiteral("SeparatorPanel"));
  separator->setGeometry(0, 0, FInfoPanel->width(), 2);
  separator->setAutoFillBackground(true);
  QPalette line = separator->palette();
  line.setColor(QPalette::Window, palette().color(QPalette::Mid));
  separator->setPalette(line);
  separator->installEventFilter(this);
  FVersionLabel = new QLabel(FInfoPanel);
  FVersionLabel->setObjectName(QStringLiteral("VersionLabel"));
  FVersionLabel->setGeometry(0, 2, FInfoPanel->width(), kInfoPanelHeight - 2);
  FVersionLabel->setAlignment(Qt::AlignCenter);
  FVersionLabel->setTextFormat(Qt::RichText);
  FVersionLabel->setText(QStringLiteral("<P align=\"center\"><FONT  size=\"3\" face=\"Tahoma\" ><B>") +
                         VersionText().toHtmlEscaped());
  FVersionLabel->installEventFilter(this);
  // The scrolling credits over the built-in picture.
  FCreditBox = new QWidget(this);
  FCreditBox->setObjectName(QStringLiteral("HTMLCredit"));
  FCreditBox->setGeometry(kCreditsBox);
  FCreditBox->setAutoFillBackground(true);
  QPalette dark = FCreditBox->palette();
  dark.setColor(QPalette::Window, kAboutDarkGrey);
  FCreditBox->setPalette(dark);
  FCreditBox->installEventFilter(this);
  FCreditText = new QLabel(FCreditBox);
  FCreditText->setTextFormat(Qt::RichText);
  FCreditText->setText(CreditsHtml());
  FCreditText->setFixedWidth(kCreditsBox.width());
  FCreditText->adjustSize();
  // Starts just below the box, which clips it, so the text rises into view from the bottom edge.
  FCreditText->move(0, kCreditsBox.height());
  FCreditText->installEventFilter(this);
  FCreditBox->setVisible(FHasDefaultAboutInfo);
  connect(&FCreditTimer, &QTimer::timeout, this, [this]() {
    int y = FCreditText->y() - 1;
    // The text wraps only once its last pixel row has left the top, then restarts at 67, the box's
    // height.
    if (y < -FCreditText->height()) y = FCreditBox->height();  // round again
    FCreditText->move(0, y);
  });
  setFixedSize(std::max(width, 1), top + kInfoPanelHeight);
}

void TAboutView::LoadPicture(IMachineSettingsLink& MachineSettings) {
  const QString folder = MachineSettings.MachineCustomizePath();
  const QString png = folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("about.png"));
  if (!png.isEmpty() && QFileInfo::exists(png)) {
    // A picture of 1 to 800 pixels each way; anything else (or a load error) leaves the area empty.
    QImageReader reader(png);
    // Taken from the file's header where the format allows it, so an oversized picture is refused
    // before decoding. An unreadable size is (-1, -1) and fails the first tests; 801 pixels on
    // either side fails the last ones.
    const QSize size = reader.size();
    if (size.width() >= 1 && size.height() >= 1 && size.width() <= MaxCustomPictureSide &&
        size.height() <= MaxCustomPictureSide) {
      const QImage image = reader.read();
      if (!image.isNull()) FAboutImage->setPixmap(QPixmap::fromImage(image));
    }
  } else if (TCustomizedRepository* repository = CustomizedRepository()) {
    // Reached only when no about.png was found; a file that was refused doesn't fall back to this
    // picture. With no repository either, both picture and credits stay off.
    FAboutImage->setPixmap(repository->ImagesCollection().Pixmap(cuim_About));
    FHasDefaultAboutInfo = true;
  }
}

// isVisibleTo also answers before the window itself is shown, when isVisible would still be false.
bool TAboutView::Animated() const { return FAboutAnimatedImage->isVisibleTo(this); }

bool TAboutView::CreditsShown() const { return FCreditBox->isVisibleTo(this); }

void TAboutView::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  // Without the built-in picture the credits box is hidden, so its timer stays off.
  if (FHasDefaultAboutInfo) FCreditTimer.start(kCreditScrollMs);
  if (QScreen* screen = QGuiApplication::primaryScreen()) move(screen->availableGeometry().center() - rect().center());
}

void TAboutView::keyPressEvent(QKeyEvent*) { reject(); }

void TAboutView::mouseReleaseEvent(QMouseEvent*) { reject(); }

bool TAboutView::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::MouseButtonRelease) {
    reject();
    // Consumed, so the release doesn't travel on to mouseReleaseEvent and call reject a second
    // time.
    return true;
  }
  return QDialog::eventFilter(Watched, Event);
}
