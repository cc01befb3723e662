/*
 * Shows a program's message with its buttons and fields, laid out from top to bottom at a fixed
 * width of 450. The layout runs from showEvent, so text, window type and fields must be set before
 * the window is shown. A running y coordinate starts below the text, moves down past each field
 * and ends at the buttons, whose lower edge then decides the height of the panel and the window.
 */
#include "vxUserMessageView.h"

#include "vxGNUGetTextUtils.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace {

constexpr int kMessagePanelWidth = 450;
constexpr int kMessageMargin = 3;
constexpr int kMessageGap = 10;

}  // namespace

TUserMessageView::TUserMessageView(IMachineStateLink& MachineState, IMachineJobLink& MachineJob, QWidget* Parent)
    : TUserRequestWindow(MachineState, MachineJob, Parent) {
  setObjectName(QStringLiteral("UserMessageView"));
  // Borderless, so never seen; it names the window for the window list (and the tests that look for it).
  setWindowTitle(_("Operator Message"));
  FBasePanel = new QWidget(this);
  FBasePanel->setObjectName(QStringLiteral("BasePanel"));
  FBasePanel->setAutoFillBackground(true);
  QPalette white = FBasePanel->palette();
  white.setColor(QPalette::Window, Qt::white);
  FBasePanel->setPalette(white);
  FTitleLabel = new QLabel(FBasePanel);
  FTitleLabel->setObjectName(QStringLiteral("TitleLabel"));
  FTitleLabel->setTextFormat(Qt::RichText);
  FTitleLabel->setWordWrap(true);
  FTitleLabel->setAlignment(Qt::AlignCenter);
  FTitleLabel->setTextInteractionFlags(Qt::NoTextInteraction);
  FTitleLabel->setOpenExternalLinks(false);
  StopButton()->setParent(FBasePanel);
  ContinueButton()->setParent(FBasePanel);
  QFont font(QStringLiteral("Tahoma"));
  font.setPixelSize(11);
  setFont(font);
}

// Text is inserted as it stands, so it must already be HTML with its plain parts escaped. A blank
// text gives an empty string, which LayOut uses to reserve no height.
QString TUserMessageView::MessageHtml(const QString& Text) {
  if (Text.trimmed().isEmpty()) return QString();
  return QStringLiteral("<P align=\"center\"><FONT  size=\"20\" face=\"Tahoma\">") + Text +
         QStringLiteral("</FONT><BR><BR><FONT  size=\"9\" face=\"Tahoma\"></FONT></P>");
}

// The layout comes before the base handler, which starts the watchdog timer.
void TUserMessageView::showEvent(QShowEvent* Event) {
  LayOut();
  TUserRequestWindow::showEvent(Event);
}

void TUserMessageView::LayOut() {
  // Qt's rich text takes FONT sizes 1 to 7: the message's size 20 is shown as the largest.
  FTitleLabel->setText(MessageHtml(FText).replace(QLatin1String("size=\"20\""), QLatin1String("size=\"5\"")));
  FTitleLabel->setFixedWidth(kMessagePanelWidth);
  // The label wraps, so its height depends on the width. An empty text takes 0, which puts y below
  // at 21 + 0 + 10 = 31.
  const int height = FTitleLabel->text().isEmpty() ? 0 : FTitleLabel->heightForWidth(kMessagePanelWidth) + 16;
  FTitleLabel->setGeometry(0, 21, kMessagePanelWidth, height);
  // bottom() is the last row inside the rectangle, hence the + 1.
  int y = FTitleLabel->geometry().bottom() + 1 + kMessageGap;
  QToolButton* stop = StopButton();
  QToolButton* cont = ContinueButton();
  auto centred = [](QWidget* W) { return (kMessagePanelWidth - W->width()) / 2; };
  auto pair = [&](int Top) {
    // With buttons 160 wide this gives (450 - 330) / 2 = 60, the same left edge and total width as
    // the fields below.
    const int left = (kMessagePanelWidth - stop->width() - cont->width() - kMessageGap) / 2;
    stop->move(left, Top);
    cont->move(left + stop->width() + kMessageGap, Top);
    stop->show();
    cont->show();
  };
  switch (WindowType()) {
    case 0:
      cont->move(centred(cont), y);
      cont->show();
      // Hidden explicitly, because a child that was not would appear with its parent, and the
      // height below depends on which button is visible.
      stop->hide();
      break;
    case 1:
      stop->move(centred(stop), y);
      stop->show();
      cont->hide();
      break;
    case 2: pair(y); break;
    default:
      for (size_t i = 0; i < EditFields().size(); ++i) {
        QLineEdit* edit = EditFields()[i];
        edit->setParent(FBasePanel);
        edit->setText(ValueText(Values()[i]));
        if (WindowType() == 100) {
          auto* label = new QLabel(QStringLiteral("%1: ").arg(i + 1), FBasePanel);
          label->setFont(edit->font());
          label->adjustSize();
          // Right-aligns the number 4 pixels before the field: a label 20 wide starts at 36.
          // adjustSize must run first so that width() fits the text.
          label->move(60 - label->width() - 4, y + (edit->height() - label->height()) / 2);
          label->show();
        }
        edit->move(60, y);
        edit->show();
        y += edit->height() + kMessageGap;
      }
      pair(y);
      break;
  }
  // Measures a button that is really shown. With no text and Continue alone, it ends at 31 + 76 =
  // 107, so the panel is 128 high and the window 134.
  const int bottom = (stop->isVisibleTo(this) ? stop->geometry().bottom() : cont->geometry().bottom()) + 1;
  FBasePanel->setGeometry(kMessageMargin, kMessageMargin, kMessagePanelWidth, bottom + 21);
  setFixedSize(kMessagePanelWidth + 2 * kMessageMargin, FBasePanel->height() + 2 * kMessageMargin);
  // Centres over the window that owns this one; without a parent the position is left alone here.
  if (QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr)
    move(owner->geometry().center() - rect().center());
  if (!EditFields().empty()) {
    EditFields().front()->setFocus();
    EditFields().front()->selectAll();
  }
}
