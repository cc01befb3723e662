/*
 * Lets the operator edit up to six axis positions in a modal dialog and hands them back only on
 * OK. ShowSetPositionsDialog copies mode, mask and positions into the view before running it,
 * because showing the window lays out the rows and fills the edits from those values. Enter or a
 * loss of focus sends an edit's text through EditExit, which stores an accepted value in FAxes and
 * rewrites the edits. FInUpdate keeps that path from being entered again while it is at work.
 */
#include "vxSetPositionsView.h"

#include "vxAppUiLog.h"
#include "vxApplicationDimmer.h"
#include "vxExceptionUtils.h"
#include "vxGNUGetTextUtils.h"
#include "vxUnitsUtils.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>

namespace {

constexpr const char* kAxisLetters[TSetPositionsView::kAxisCount] = {"X", "Y", "Z", "A", "B", "C"};
// Axes 0..2 are lengths, 3..5 angles.
constexpr int kLinearAxisCount = 3;
constexpr int kLabelLeft = 10;
constexpr int kLabelWidth = 20;
constexpr int kEditLeft = 36;
constexpr int kEditHeight = 24;
constexpr int kButtonWidth = 73;
constexpr int kButtonHeight = 25;
constexpr int kMargin = 10;

TUnitsDataType AxisDataType(int Axis) { return Axis < kLinearAxisCount ? udtpSpace : udtpAngle; }

// The row a single-axis dialog shows, from the whole mask value.
int SingleAxisRow(int32_t Mask) {
  // The mask must match as a whole: 8 selects row 3 (A), while a combined mask such as 6 falls to
  // row 0 (X), as 1 does.
  switch (Mask) {
    case 2: return 1;
    case 4: return 2;
    case 8: return 3;
    case 16: return 4;
    case 32: return 5;
    default: return 0;
  }
}

}  // namespace

TSetPositionsView::TSetPositionsView(QWidget* Parent) : QDialog(Parent) {
  setObjectName(QStringLiteral("SetPositionsView"));
  // The title hint without a close button hint leaves OK and Cancel as the visible ways out.
  setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setWindowTitle(QStringLiteral(" ") + _("Position"));
  for (int a = 0; a < kAxisCount; ++a) {
    auto* label = new QLabel(QLatin1String(kAxisLetters[a]), this);
    label->setObjectName(QStringLiteral("Axis%1Label").arg(QLatin1String(kAxisLetters[a])));
    label->setGeometry(kLabelLeft, 0, kLabelWidth, 18);
    label->hide();
    auto* edit = new QLineEdit(QStringLiteral("0"), this);
    edit->setObjectName(QStringLiteral("Axis%1Edit").arg(QLatin1String(kAxisLetters[a])));
    edit->setAlignment(Qt::AlignRight);
    edit->setGeometry(kEditLeft, 0, kClientWidth - kEditLeft - kMargin, kEditHeight);
    edit->hide();
    edit->installEventFilter(this);
    connect(edit, &QLineEdit::returnPressed, this, [this, a]() { EditExit(a, true); });
    FLabels[size_t(a)] = label;
    FEdits[size_t(a)] = edit;
  }
  FOKButton = new QPushButton(_("OK"), this);
  FOKButton->setObjectName(QStringLiteral("OKButton"));
  FCancelButton = new QPushButton(_("Cancel"), this);
  FCancelButton->setObjectName(QStringLiteral("CancelButton"));
  // Enter belongs to the edits: it never presses a button by itself.
  for (QPushButton* b : {FOKButton, FCancelButton}) b->setAutoDefault(false);
  connect(FOKButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(FCancelButton, &QPushButton::clicked, this, &QDialog::reject);
  // Only the width is fixed here; the height depends on the rows shown and is set by LayoutRows.
  setFixedWidth(kClientWidth);
}

void TSetPositionsView::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  CallProtected(lcAppUi, Q_FUNC_INFO, [this]() {
    LayoutRows();
    FillEdits();
    return true;
  });
}

void TSetPositionsView::LayoutRows() {
  // In another mode the rows stay hidden, as the constructor left them.
  if (FMode != spmd_AxisAll && FMode != spmd_AxisSingle) return;
  int top = kFirstRowTop;
  int lastBottom = kFirstRowTop;
  QLineEdit* first = nullptr;
  for (int a = 0; a < kAxisCount; ++a) {
    // Shown rows close up without gaps. With mask 5 in the all-axes mode, X is at top 10 and Z at
    // 47; the buttons then start at 47 + 24 + 10 = 81 and the window is 81 + 25 + 10 = 116 high.
    const bool shown =
        FMode == spmd_AxisAll ? (FAxesEnabledMask & (1 << a)) != 0 : a == SingleAxisRow(FAxesEnabledMask);
    FLabels[size_t(a)]->setVisible(shown);
    FEdits[size_t(a)]->setVisible(shown);
    if (!shown) continue;
    FLabels[size_t(a)]->move(kLabelLeft, top + 3);
    FEdits[size_t(a)]->move(kEditLeft, top);
    if (!first) first = FEdits[size_t(a)];
    lastBottom = top + kEditHeight;
    top += kRowStep;
  }
  const int buttonsTop = lastBottom + 10;
  FCancelButton->setGeometry(kClientWidth - kMargin - kButtonWidth, buttonsTop, kButtonWidth, kButtonHeight);
  // Placed from the Cancel button's position, so that one must be set first: 114 for Cancel gives
  // 114 - 6 - 73 = 35 here.
  FOKButton->setGeometry(FCancelButton->x() - 6 - kButtonWidth, buttonsTop, kButtonWidth, kButtonHeight);
  setFixedHeight(buttonsTop + kButtonHeight + 10);
  if (first) {
    first->setFocus();
    first->selectAll();
  }
}

void TSetPositionsView::FillEdits() {
  FInUpdate = true;
  // Hidden axes are filled too, so each edit matches its held position whichever rows are shown.
  for (int a = 0; a < kAxisCount; ++a) FEdits[size_t(a)]->setText(FormatUnitsValue(FAxes[size_t(a)], AxisDataType(a)));
  FInUpdate = false;
}

bool TSetPositionsView::eventFilter(QObject* Watched, QEvent* Event) {
  // Pressing OK with the mouse moves the focus first, so the text being typed is stored before the
  // dialog accepts. The event is not consumed, and the edit still handles its own focus loss.
  if (Event->type() == QEvent::FocusOut)
    for (int a = 0; a < kAxisCount; ++a)
      if (Watched == FEdits[size_t(a)]) EditExit(a, false);
  return QDialog::eventFilter(Watched, Event);
}

void TSetPositionsView::EditExit(int Axis, bool Enter) {
  if (FInUpdate || Axis < 0 || Axis >= kAxisCount) return;
  // The box of a refused text takes the focus from the edit: that focus change is no second entry.
  FInUpdate = true;
  // Starts from the held position, which is also what the axis keeps when the text is refused.
  double value = FAxes[size_t(Axis)];
  const bool parsed = CallProtected(lcAppUi, Q_FUNC_INFO, [&]() {
    return ParseUnitsValue(FEdits[size_t(Axis)]->text(), kMinPosition, kMaxPosition, AxisDataType(Axis), value, -1,
                           true);
  });
  // "NAN" reads as no value: the axis keeps the position it has instead of being set to an undefined one.
  if (parsed && !std::isnan(value)) FAxes[size_t(Axis)] = value;
  FInUpdate = false;
  // Must follow the store: a refused text is replaced by the held position, and an accepted
  // expression by its formatted result.
  FillEdits();
  // With several axes Enter only stores the value, so the operator can go on to the next edit.
  if (parsed && Enter && FMode == spmd_AxisSingle) accept();
}

bool ShowSetPositionsDialog(TSetPositionsDialogData& Data) {
  // Widgets need a QApplication; with a plain core application the call answers false and leaves
  // Data as it was.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    qCWarning(lcAppUi) << "set positions: no windows in this run";
    return false;
  }
  TSetPositionsView view(QApplication::activeWindow());
  view.SetMode(Data.Mode);
  view.SetAxesEnabledMask(Data.AxesEnabledMask);
  for (int a = 0; a < TSetPositionsView::kAxisCount; ++a) view.SetAxis(a, Data.Axes[size_t(a)]);
  view.move(Data.Left, Data.Top);
  TApplicationDimmerModeScope undimmed;
  // Positions stored in the view before a Cancel are dropped with it, and Data stays unchanged.
  if (view.exec() != QDialog::Accepted) return false;
  // All six axes are copied back; those not shown return the values they came with.
  for (int a = 0; a < TSetPositionsView::kAxisCount; ++a) Data.Axes[size_t(a)] = view.Axis(a);
  return true;
}
