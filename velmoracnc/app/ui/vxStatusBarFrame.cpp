/*
 * Draws and fills the two-row status bar. Both the painting of the panel lines and the placing of
 * the children take their rectangles from the same width tables, so lines and contents stay
 * aligned at any window width. Texts come in by field ID, are formatted according to that ID and
 * go to the field's label; progress goes to a bar that paints itself. A timer started in the
 * constructor steps the two blinking fields.
 */
#include "vxStatusBarFrame.h"

#include "vxHTMLStaticText.h"
#include "vxHTMLUtils.h"

#include <QPainter>
#include <QSizeGrip>

#include <algorithm>
#include <vector>

namespace {

// Panel widths of the two rows; the last panel of each row takes the rest of the row.
const std::vector<int> kRowAWidths = {312, 246, 102, 97, 50};
// The fixed panels of both rows add up to 757 pixels (312+246+102+97 and 312+246+199), so the last
// panels of the two rows begin at the same place.
const std::vector<int> kRowBWidths = {312, 246, 199, 50};
// Children sit 4 pixels right of their panel's left edge (the panel's frame line and a margin).
constexpr int kTextIndent = 4;

// Level colours of the progress bar (0x00BBGGRR values 1740031, 8454143, 8454016 as RGB) and their thresholds.
const QColor kLevel0Colour(0xFF, 0x8C, 0x1A);
const QColor kLevel1Colour(0xFF, 0xFF, 0x80);
const QColor kLevel2Colour(0x80, 0xFF, 0x80);
// A level's upper end is the next level's start; paintEvent relies on this to stack the colours
// without overlap.
constexpr int kLevel1From = 10;
constexpr int kLevel2From = 20;

// The panel rectangles of one row of the given width.
std::vector<QRect> PanelRects(const std::vector<int>& Widths, int RowWidth, int Height) {
  std::vector<QRect> rects;
  int x = 0;
  for (size_t i = 0; i < Widths.size(); ++i) {
    const bool last = i + 1 == Widths.size();
    // The last panel never gets narrower than its table width. In a row 1000 wide, row A's last
    // panel starts at 757 and gets 243; in a row 700 wide it still gets 50 and runs past the row's
    // edge.
    const int w = last ? std::max(Widths[i], RowWidth - x) : Widths[i];
    rects.emplace_back(x, 0, w, Height);
    x += w;
  }
  return rects;
}

// One row of panels: draws the panels' separating lines; the frame places the children over them.
class TStatusRow : public QWidget {
 public:
  TStatusRow(const std::vector<int>& Widths, QWidget* Parent) : QWidget(Parent), FWidths(Widths) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    p.setPen(palette().color(QPalette::Mid));
    // The outline of a one-pixel pen reaches one pixel beyond the rectangle's width and height,
    // hence the cut. A panel 312 wide at 0 gets its lines at columns 0 and 310, and column 311
    // stays free before the next panel.
    for (const QRect& r : PanelRects(FWidths, width(), height())) p.drawRect(r.adjusted(0, 0, -2, -1));
  }

 private:
  std::vector<int> FWidths;
};

}  // namespace

// ---- Progress bar ----

TStatusProgressBar::TStatusProgressBar(QWidget* Parent) : QWidget(Parent) {
  QFont f(QStringLiteral("Tahoma"));
  f.setPointSize(8);
  setFont(f);
}

// Values outside 0..100 are clamped before the comparison, so 150 on a full bar causes no repaint.
void TStatusProgressBar::SetPosition(int32_t Value) {
  Value = std::clamp(Value, 0, 100);
  if (Value == FPosition) return;
  FPosition = Value;
  update();
}

void TStatusProgressBar::SetShowPosition(bool Value) {
  if (Value == FShowPosition) return;
  FShowPosition = Value;
  update();
}

void TStatusProgressBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().button());
  // Stacked levels: each colour covers its own band of the position.
  const auto band = [&](int From, int To, const QColor& Colour) {
    // Clips the band to the position. At position 15 the first band covers 0 to 10, the second 10
    // to 15, and the third is empty because both its ends become 15.
    const int a = std::min(FPosition, From), b = std::min(FPosition, To);
    if (b <= a) return;
    // The width is the difference of two rounded edges, so neighbouring bands meet without a gap.
    // In a bar 97 wide at position 15, the first band ends at 9 and the second runs from 9 to 14.
    p.fillRect(QRect(width() * a / 100, 0, width() * b / 100 - width() * a / 100, height()), Colour);
  };
  band(0, kLevel1From, kLevel0Colour);
  band(kLevel1From, kLevel2From, kLevel1Colour);
  band(kLevel2From, 100, kLevel2Colour);
  if (FShowPosition) {
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("%1%").arg(FPosition));
  }
}

// ---- Frame ----

TStatusBarFrame::TStatusBarFrame(QWidget* Parent) : QWidget(Parent) {
  setObjectName(QStringLiteral("StatusBarFrame"));
  setFixedHeight(2 * kRowHeight);
  FRowA = new TStatusRow(kRowAWidths, this);
  FRowA->setObjectName(QStringLiteral("StatusBarA"));
  FRowB = new TStatusRow(kRowBWidths, this);
  FRowB->setObjectName(QStringLiteral("StatusBarB"));
  // IDs start at 1 and the array at 0, hence id - 1. Fields up to the compile message become
  // children of row A, the rest of row B, so the rows must exist first.
  for (int id = 1; id <= kStatusBarFields; ++id) {
    auto* field = new THTMLStaticText(id <= sbfCompileMessage ? FRowA : FRowB);
    field->setObjectName(QStringLiteral("StatusField%1").arg(id));
    field->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    FFields[static_cast<size_t>(id - 1)] = field;
  }
  FProgress = new TStatusProgressBar(FRowA);
  FProgress->setObjectName(QStringLiteral("StatusBarProgress"));
  FGrip = new QSizeGrip(FRowB);
  connect(Field(sbfCompileMessage), &THTMLStaticText::DoubleClicked, this, [this]() {
    // The handler is looked up at the moment of the click, so it can be assigned after
    // construction or left empty.
    if (OnDblClickObject) OnDblClickObject(this, sbfCompileMessage);
  });
  Field(sbfUpdateBanner)->SetBlinkEnabled(true);
  Field(sbfSpindlePhase)->SetBlinkEnabled(true);
  FUpdateTimer.setInterval(kBlinkIntervalMs);
  connect(&FUpdateTimer, &QTimer::timeout, this, &TStatusBarFrame::UpdateTimerTimer);
  FUpdateTimer.start();
  // Comes last because it positions the rows, all eight fields, the progress bar and the grip,
  // which must exist by then.
  PlaceChildren();
}

TStatusBarFrame::~TStatusBarFrame() { FUpdateTimer.stop(); }

THTMLStaticText* TStatusBarFrame::Field(int32_t ID) const {
  return ID >= 1 && ID <= kStatusBarFields ? FFields[static_cast<size_t>(ID - 1)] : nullptr;
}

void TStatusBarFrame::UpdateTimerTimer() {
  Field(sbfUpdateBanner)->StepBlink();
  Field(sbfSpindlePhase)->StepBlink();
}

void TStatusBarFrame::UpdateStatusBarText(int32_t ID, const QString& Text, bool ForceRepaint) {
  switch (ID) {
    case sbfWorkCoordinates:
    case sbfTool:
    case sbfMachineState:
    case sbfConnection:
    case sbfMode: SetHTMLabelText(Text.trimmed(), Field(ID), ForceRepaint); break;
    case sbfCompileMessage: {
      // Trimming comes before the test, so a message with blanks before its bracket is marked red
      // as well.
      QString text = Text.trimmed();
      if (text.startsWith(QLatin1Char('[')))
        text = QStringLiteral("<FONT color=\"#FF0000\"><B>%1</B></FONT>").arg(text);
      SetHTMLabelText(text, Field(ID), ForceRepaint);
      break;
    }
    case sbfUpdateBanner:
    case sbfSpindlePhase: SetHTMLStaticText(Text, Field(ID), ForceRepaint); break;
    default: break;
  }
}

void TStatusBarFrame::UpdateStatusBarProgress(bool Enabled, int32_t Progress, bool /*ForceRepaint*/) {
  if (Enabled) {
    // The bar clamps Progress itself; this comparison sees the raw value, so 150 is passed on even
    // when the bar already stands at 100.
    if (FProgress->Position() != Progress) FProgress->SetPosition(Progress);
    FProgress->SetShowPosition(true);
  } else {
    // Position 0 leaves no coloured band, so a disabled bar shows just its background.
    if (FProgress->Position() != 0) FProgress->SetPosition(0);
    if (FProgress->ShowPosition()) FProgress->SetShowPosition(false);
  }
}

void TStatusBarFrame::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  PlaceChildren();
}

void TStatusBarFrame::PlaceChildren() {
  FRowA->setGeometry(0, 0, width(), kRowHeight);
  FRowB->setGeometry(0, kRowHeight, width(), kRowHeight);
  const std::vector<QRect> a = PanelRects(kRowAWidths, width(), kRowHeight);
  const std::vector<QRect> b = PanelRects(kRowBWidths, width(), kRowHeight);
  // Moves a child right by the indent and takes Cut off its width. With Cut equal to the indent
  // the right edge stays on the panel's edge: a panel 312 wide at 0 gives a text from 4, 308 wide.
  const auto indented = [](const QRect& r, int Cut) {
    return QRect(r.left() + kTextIndent, r.top(), r.width() - Cut, r.height());
  };
  Field(1)->setGeometry(indented(a[0], kTextIndent));
  Field(2)->setGeometry(indented(a[1], kTextIndent));
  Field(3)->setGeometry(indented(a[2], kTextIndent));
  // The progress bar takes the fourth panel of row A, which is why field 4 uses a[4]. The bar
  // fills its panel without the indent.
  FProgress->setGeometry(a[3]);
  Field(4)->setGeometry(indented(a[4], kTextIndent));
  Field(5)->setGeometry(indented(b[0], kTextIndent));
  Field(6)->setGeometry(indented(b[1], kTextIndent));
  Field(7)->setGeometry(indented(b[2], kTextIndent));
  // The last panel of the second row leaves room for the size grip.
  Field(8)->setGeometry(indented(b[3], kGripWidth));
  // The coordinates are those of row B, the grip's parent, so the top is 0 and not kRowHeight.
  FGrip->setGeometry(width() - kGripWidth, 0, kGripWidth, kRowHeight);
}
