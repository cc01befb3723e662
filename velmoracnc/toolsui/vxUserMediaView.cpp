/*
 * Builds the frameless operator window once in the constructor, then loads its media and places
 * everything in one pass of UpdateObjects. That pass first settles the content width w and height
 * h from an animation, a picture or the not-found text. It then places the buttons and fields for
 * the window type, and finally sizes the panels and the window around them. Media path, window
 * type and fields come from setters and the base class, so they must be set before UpdateObjects
 * runs; changing them later has no effect on the layout until it runs again.
 */
#include "vxUserMediaView.h"

#include "vxGNUGetTextUtils.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

namespace {

constexpr int kMediaMargin = 3;
constexpr int kTopPanelHeight = 10;
constexpr int kControlPanelWidth = 450;
constexpr int kNotFoundHeight = 120;
constexpr int kMediaGap = 10;

}  // namespace

TUserMediaView::TUserMediaView(IMachineStateLink& MachineState, IMachineJobLink& MachineJob, QWidget* Parent)
    : TUserRequestWindow(MachineState, MachineJob, Parent) {
  setObjectName(QStringLiteral("UserMediaView"));
  // Borderless, so never seen; it names the window for the window list (and the tests that look for it).
  setWindowTitle(_("Operator Media"));
  // A child widget paints no background of its own unless autofill is on, so the palette colour
  // alone would not show.
  auto white = [](QWidget* W) {
    W->setAutoFillBackground(true);
    QPalette p = W->palette();
    p.setColor(QPalette::Window, Qt::white);
    W->setPalette(p);
  };
  FBasePanel = new QWidget(this);
  FBasePanel->setObjectName(QStringLiteral("BasePanel"));
  white(FBasePanel);
  FTopPanel = new QWidget(FBasePanel);
  FTopPanel->setObjectName(QStringLiteral("TopPanel"));
  white(FTopPanel);
  FImage = new QLabel(FBasePanel);
  FImage->setObjectName(QStringLiteral("Image"));
  FImage->setAlignment(Qt::AlignCenter);
  FImageAnimated = new TLottieWidget(FBasePanel);
  FImageAnimated->setObjectName(QStringLiteral("ImageAnimated"));
  FImageAnimated->hide();
  FHTMLText = new QLabel(FBasePanel);
  FHTMLText->setObjectName(QStringLiteral("HTMLText"));
  FHTMLText->setTextFormat(Qt::RichText);
  FHTMLText->setAlignment(Qt::AlignCenter);
  FHTMLText->setText(QStringLiteral("<P align=\"center\"><FONT  size=\"5\" face=\"Tahoma\">") +
                     _("Image File Not Found !").toHtmlEscaped() +
                     QStringLiteral("</FONT><BR><BR><FONT  size=\"2\" face=\"Tahoma\"></FONT></P>"));
  FHTMLText->hide();
  FControlPanel = new QWidget(FBasePanel);
  FControlPanel->setObjectName(QStringLiteral("ControlPanel"));
  white(FControlPanel);
  FControlPanel->setFixedWidth(kControlPanelWidth);
  // The base class creates both buttons as children of the window. Moving them into the panel
  // makes their positions relative to it; changing the parent also hides a widget, so
  // UpdateObjects shows those it needs.
  StopButton()->setParent(FControlPanel);
  ContinueButton()->setParent(FControlPanel);
}

TUserMediaView::~TUserMediaView() = default;

// An animation from an earlier load can stay loaded while a picture is shown, so visibility counts
// too. isVisibleTo gives the right answer even before the window itself is on screen.
bool TUserMediaView::Animated() const {
  return FImageAnimated->Animation().Loaded() && FImageAnimated->isVisibleTo(this);
}

QWidget* TUserMediaView::ImageAnimated() const { return FImageAnimated; }

void TUserMediaView::UpdateObjects() {
  FHTMLText->hide();
  FImage->hide();
  StopButton()->hide();
  ContinueButton()->hide();
  FTopPanel->setFixedHeight(kTopPanelHeight);
  // The size used if nothing loads: 450 wide and 10 + 120 = 130 high.
  int w = kControlPanelWidth, h = kTopPanelHeight + kNotFoundHeight;
  FMediaLoaded = false;
  if (!FMedia.isEmpty() && FMedia.endsWith(QLatin1String(".lottie"))) {
    FImage->hide();
    FImageAnimated->hide();
    if (FImageAnimated->Load(FMedia)) {
      const QSize natural = FImageAnimated->Animation().NaturalSize();
      w = AnimationWidth;
      // Keeps the proportions at the fixed width of 632: a natural size of 400 x 300 gives 474, so
      // h is 484 with the top panel.
      h = kTopPanelHeight + int(double(AnimationWidth) * natural.height() / natural.width());
      FMediaLoaded = true;
    }
  } else if (!FMedia.isEmpty()) {
    FImageAnimated->hide();
    QImageReader reader(FMedia);
    // A picture is read only when its size is known and reasonable: a hostile header cannot make a large allocation.
    const QSize size = reader.size();
    if (size.isValid() && size.width() <= MaxPictureSide && size.height() <= MaxPictureSide) {
      const QImage picture = reader.read();
      if (!picture.isNull()) {
        FImage->setPixmap(QPixmap::fromImage(picture));
        // Never narrower than the control panel: a 200 x 100 picture gives w = 450 and h = 110,
        // and the label centres it.
        w = std::max(kControlPanelWidth, picture.width());
        h = kTopPanelHeight + picture.height();
        FMediaLoaded = true;
      }
    }
  }
  // The buttons and fields in the control panel.
  QToolButton* stop = StopButton();
  QToolButton* cont = ContinueButton();
  const int buttonHeight = stop->height();
  auto pair = [&](int Top) {
    const int left = (w - stop->width() - cont->width() - kMediaGap) / 2;
    stop->move(left, Top);
    cont->move(left + stop->width() + kMediaGap, Top);
    stop->show();
    cont->show();
  };
  int panelHeight = buttonHeight + 20;
  switch (WindowType()) {
    case 0:
      cont->move((w - cont->width()) / 2, 10);
      cont->show();
      break;
    case 1:
      stop->move((w - stop->width()) / 2, 10);
      stop->show();
      break;
    case 2: pair(10); break;
    default: {
      // s adds up field heights and gaps. Two fields of 27 sit at 10 and 47, s becomes 74, the
      // buttons start at 84 and the panel is 74 + 76 + 30 = 180 high.
      int s = 0;
      for (size_t k = 0; k < EditFields().size(); ++k) {
        QLineEdit* edit = EditFields()[k];
        edit->setParent(FControlPanel);
        edit->setText(ValueText(Values()[k]));
        edit->move((w - edit->width()) / 2, 10 + int(k) * (edit->height() + kMediaGap));
        edit->show();
        s += edit->height() + kMediaGap;
      }
      panelHeight = s + buttonHeight + 30;
      pair(s + 10);
      break;
    }
  }
  FContentSize = QSize(w, h);
  // Replaces the fixed width from the constructor, as w may be larger than 450.
  FControlPanel->setFixedSize(w, panelHeight);
  FBasePanel->setGeometry(kMediaMargin, kMediaMargin, w, h + panelHeight);
  FTopPanel->setGeometry(0, 0, w, kTopPanelHeight);
  const QRect media(0, kTopPanelHeight, w, h - kTopPanelHeight);
  FControlPanel->move(0, h);
  // The suffix is tested again because an earlier animation may still be loaded when the current
  // media is a picture.
  if (FMediaLoaded && FImageAnimated->Animation().Loaded() && FMedia.endsWith(QLatin1String(".lottie"))) {
    FImageAnimated->setGeometry(media);
    FImageAnimated->show();
  } else if (FMediaLoaded) {
    FImage->setGeometry(media);
    FImage->show();
  } else {
    FHTMLText->setGeometry(media);
    FHTMLText->show();
  }
  setFixedSize(w + 2 * kMediaMargin, h + panelHeight + 2 * kMediaMargin);
  // Must follow setFixedSize, since rect() has to hold the new size for the centring.
  if (QScreen* screen = QGuiApplication::primaryScreen()) move(screen->availableGeometry().center() - rect().center());
  if (!EditFields().empty()) {
    EditFields().front()->setFocus();
    EditFields().front()->selectAll();
  }
}
