/*
 * Builds and refreshes a panel that shows the torch height control's values and lets the operator
 * trim four of them. Board state comes in through the monitor in FContext and reaches the labels
 * in UpdateObjects, which picks either the connected or the disconnected look. A button press goes
 * the other way: its action runs ActionMainExecute, which writes the new offset and a change
 * counter to the board under a lock. Language, units, theme and size changes run down one chain,
 * Retranslate, UpdateConfiguration, UpdateTheme, UpdateObjects, entered at the step that changed.
 * The controls must exist before that chain first runs.
 */
#include "vxPlasmaControlsFrame.h"

#include "vxAggButtons.h"
#include "vxCNCTypes.h"
#include "vxExceptionUtils.h"
#include "vxGNUGetTextUtils.h"
#include "vxImageRepositories.h"
#include "vxKyronDataMonitor.h"
#include "vxProcessLog.h"
#include "vxProjectManagerRoles.h"
#include "vxTargetKyron.h"
#include "vxTargetKyronAccess.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

// Indexed by TPlasmaTrim, so the rows must keep the order of that enum and of kTrimNames and
// kTrimShapes. Each row holds the board symbol, the step of one press and the lower and upper
// limits, in the board's own units. The limits must fit in 16 bits, because the clamped result is
// narrowed to int16_t before it is written.
const std::array<TPlasmaTrimInfo, kPlasmaTrimCount> kPlasmaTrims = {{
    {"INTFMON.THCVoltageProgrammedOffset", 10, -500, 500},    // 0.1 V: steps of 1 V within +-50 V
    {"INTFMON.THCPiercingDelayOffset", 500, -30000, 30000},   // ms: steps of 0.5 s within +-30 s
    {"INTFMON.THCPiercingHeightOffset", 500, -20000, 20000},  // 0.001 mm: steps of 0.5 mm within +-20 mm
    {"INTFMON.THCWorkingHeightOffset", 500, -20000, 20000},
}};

namespace {

// Appended to a trim's symbol to name the counter that goes with it, so a new trim needs both
// symbols on the board.
constexpr const char* kChangeEventSuffix = "ChangeEvent";
constexpr int kButtonWidth = 60, kButtonHeight = 40;

// TColor keeps red in the lowest byte and blue in the third, the reverse of the usual RGB hex
// notation: the orange FF 80 00 becomes 0x0080FF.
TColor ToTColor(const QColor& C) { return TColor(C.red() | C.green() << 8 | C.blue() << 16); }
// Both colours are read from the application palette at each call, so a changed palette shows at
// the next refresh with nothing to invalidate.
QColor OffColor() { return QApplication::palette().color(QPalette::Dark); }
QColor NormalColor() { return QApplication::palette().color(QPalette::WindowText); }

// The untranslated caption and the object names of one trim's controls. CreateControls picks the
// names by position, so the order button, action, label is fixed.
struct TTrimNames {
  const char* Caption;
  const char* Minus[3];  // button, action, label
  const char* Plus[3];
};
// The two height captions here carry no unit; UpdateConfiguration replaces them with captions that
// do.
constexpr TTrimNames kTrimNames[kPlasmaTrimCount] = {
    {"THC Reference Voltage [V]",
     {"THCVoltageProgrammedOffsetMinusButton", "THCVoltageProgrammedOffsetMinusAction",
      "THCVoltageProgrammedOffsetMinusLabel"},
     {"THCVoltageProgrammedOffsetPlusButton", "THCVoltageProgrammedOffsetPlusAction",
      "THCVoltageProgrammedOffsetPlusLabel"}},
    {"Piercing Delay [s]",
     {"THCPiercingDelayOffsetMinusButton", "THCPiercingDelayOffsetMinusAction", "THCPiercingDelayOffsetMinusLabel"},
     {"THCPiercingDelayOffsetPlusButton", "THCPiercingDelayOffsetPlusAction", "THCPiercingDelayOffsetPlusLabel"}},
    {"Piercing Height",
     {"THCPiercingHeightOffsetMinusButton", "THCPiercingHeightOffsetMinusAction", "THCPiercingHeightOffsetMinusLabel"},
     {"THCPiercingHeightOffsetPlusButton", "THCPiercingHeightOffsetPlusAction", "THCPiercingHeightOffsetPlusLabel"}},
    {"Working Height",
     {"THCWorkingHeightOffsetMinusButton", "THCWorkingHeightOffsetMinusAction", "THCWorkingHeightOffsetMinusLabel"},
     {"THCWorkingHeightOffsetPlusButton", "THCWorkingHeightOffsetPlusAction", "THCWorkingHeightOffsetPlusLabel"}},
};
constexpr const char* kTrimShapes[kPlasmaTrimCount] = {"THCVoltageReferenceShape", "THCPiercingDelayShape",
                                                       "THCPiercingHeightShape", "THCWorkingHeightShape"};
constexpr const char* kStateCaptions[kPlasmaStateRowCount] = {"Track in Process", "Piercing Counter", "Actual Voltage",
                                                              "Phase ",           "THC Voltage Mode", "THC State"};

// The phase texts by THCPhaseOperation (the phases before cutting); outside them the THC decides.
struct TPhaseText {
  // Both ends are inclusive. The ranges in the table below join up without gaps from 1 to 49, so
  // only a phase of 0 or less, or of 50 or more, finds no text.
  int16_t First, Last;
  const char* Text;
};
constexpr TPhaseText kPhaseTexts[] = {
    {1, 6, "Probing"},         {7, 8, "To Piercing Height"},  {9, 13, "Torch Activation"},
    {14, 15, "Piercing Time"}, {16, 17, "To Working Height"}, {18, 49, "Enabling THC"}};

// The THC state texts by THCControlDisabledStateReason (1..4); 0 is "Active" or "OFF", any other "OFF for Unknown".
constexpr const char* kReasonTexts[] = {"Manually OFF", "OFF for Voltage ACQ", "OFF for G-Code",
                                        "OFF for Low Velocity"};

// Does nothing when the colour is already set, since the refresh runs over and over and a new
// palette makes the label repaint.
void SetTextColor(QLabel* Label, const QColor& Colour) {
  QPalette p = Label->palette();
  if (p.color(QPalette::WindowText) == Colour) return;
  p.setColor(QPalette::WindowText, Colour);
  Label->setPalette(p);
}
void SetText(QLabel* Label, const QString& Text) {
  if (Label->text() != Text) Label->setText(Text);
}

}  // namespace

// The handler is registered under this object as its key and captures it, which is why the
// destructor has to remove it. The direct call to Retranslate then fills in the texts, colours and
// values for the first time, so that sizeHint below measures real content.
TPlasmaControlsFrame::TPlasmaControlsFrame(TPlasmaFramesContext Context, QWidget* Parent)
    : QWidget(Parent), FContext(std::move(Context)) {
  setObjectName(QStringLiteral("PlasmaControlsFrame"));
  CreateControls();
  GNURetranslateManager().Add(this, [this](QObject*) { Retranslate(); });
  Retranslate();
  // The floating panel takes the size its rows need.
  resize(sizeHint());
}

// Without this the manager would keep a handler that points to a destroyed panel.
TPlasmaControlsFrame::~TPlasmaControlsFrame() { GNURetranslateManager().Remove(this); }

// Creates the widgets without captions or theme colours, which Retranslate and the methods it
// calls supply. Each trim takes two grid rows, a caption across three columns and below it minus
// button, value box and plus button; the state rows follow in a panel of their own.
void TPlasmaControlsFrame::CreateControls() {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(2, 2, 2, 6);
  root->setSpacing(4);
  FStatesTitlePanel = new QWidget(this);
  FStatesTitlePanel->setObjectName(QStringLiteral("StatesTitlePanel"));
  FStatesTitlePanel->setAutoFillBackground(true);
  FStatesTitlePanel->setFixedHeight(20);
  auto* titleLayout = new QHBoxLayout(FStatesTitlePanel);
  titleLayout->setContentsMargins(6, 0, 6, 0);
  FTitle = new QLabel(FStatesTitlePanel);
  FTitle->setObjectName(QStringLiteral("StatesTitleLabel"));
  QFont titleFont(QStringLiteral("Tahoma"));
  titleFont.setPointSize(8);
  titleFont.setBold(true);
  FTitle->setFont(titleFont);
  titleLayout->addWidget(FTitle);
  root->addWidget(FStatesTitlePanel);

  auto* grid = new QGridLayout();
  grid->setContentsMargins(6, 0, 6, 0);
  grid->setHorizontalSpacing(4);
  grid->setVerticalSpacing(2);
  root->addLayout(grid);
  // The object name is needed for more than lookup: UpdateTheme builds the style sheet selector of
  // the frame from it.
  const auto shape = [this](const char* Name) {
    auto* f = new QFrame(this);
    f->setObjectName(QLatin1String(Name));
    f->setFrameShape(QFrame::Box);
    f->setMinimumHeight(kButtonHeight);
    f->setMinimumWidth(120);
    return f;
  };
  QFont valueFont = font();
  valueFont.setPixelSize(20);
  valueFont.setBold(true);
  QFont smallFont = font();
  smallFont.setPixelSize(11);
  int row = 0;
  for (int i = 0; i < kPlasmaTrimCount; ++i) {
    TTrimRow& r = FTrims[size_t(i)];
    r.Caption = new QLabel(this);
    grid->addWidget(r.Caption, row++, 0, 1, 3, Qt::AlignHCenter);
    r.Shape = shape(kTrimShapes[i]);
    auto* inside = new QGridLayout(r.Shape);
    inside->setContentsMargins(4, 1, 4, 1);
    r.Value = new QLabel(r.Shape);
    r.Value->setFont(valueFont);
    r.Value->setAlignment(Qt::AlignCenter);
    // The value covers the whole 2 by 3 grid of the box, and the two small offset labels share its
    // bottom row, one in each corner. They are created after the value and so lie on top of it.
    inside->addWidget(r.Value, 0, 0, 2, 3);
    // Index 0 is minus and 1 is plus in Offsets, Actions and Buttons alike; SetTrimRow and the
    // grid placement below rely on this.
    for (int plus = 0; plus < 2; ++plus) {
      const char* const* names = plus ? kTrimNames[i].Plus : kTrimNames[i].Minus;
      auto* label = new QLabel(r.Shape);
      label->setObjectName(QLatin1String(names[2]));
      label->setFont(smallFont);
      inside->addWidget(label, 1, plus ? 2 : 0,
                        plus ? Qt::AlignRight | Qt::AlignBottom : Qt::AlignLeft | Qt::AlignBottom);
      r.Offsets[size_t(plus)] = label;
      auto* action = new QAction(this);
      action->setObjectName(QLatin1String(names[1]));
      const auto trim = static_cast<TPlasmaTrim>(i);
      // The trim and the direction are captured by value, since the loop variables are gone by the
      // time the action fires.
      connect(action, &QAction::triggered, this, [this, trim, plus]() { ActionMainExecute(trim, plus != 0); });
      r.Actions[size_t(plus)] = action;
      auto* button = new TAggButton(this);
      button->setObjectName(QLatin1String(names[0]));
      button->setFixedSize(kButtonWidth, kButtonHeight);
      // The repository may be absent; the button is then set up without an image collection.
      if (TSVGImagesRepository* svg = SVGImagesRepository()) button->SetImageCollection(&svg->SVGImages());
      button->SetImageEnabledName(plus ? QStringLiteral("plus") : QStringLiteral("minus"));
      button->SetShowCaption(false);
      button->SetAction(action);
      r.Buttons[size_t(plus)] = button;
    }
    grid->addWidget(r.Buttons[0], row, 0);
    grid->addWidget(r.Shape, row, 1);
    grid->addWidget(r.Buttons[1], row, 2);
    ++row;
  }
  auto* states = new QWidget(this);
  states->setObjectName(QStringLiteral("StatesPanel"));
  auto* stateGrid = new QGridLayout(states);
  stateGrid->setContentsMargins(6, 4, 6, 0);
  stateGrid->setVerticalSpacing(3);
  for (int i = 0; i < kPlasmaStateRowCount; ++i) {
    TStateRow& r = FStates[size_t(i)];
    r.Caption = new QLabel(states);
    stateGrid->addWidget(r.Caption, i, 0);
    r.Value = new QLabel(states);
    r.Value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Only these two rows get a frame around the value. For the others Shape is not set here,
    // which is why UpdateTheme tests it before use.
    if (i == plsr_Track || i == plsr_PiercingCounter) {
      r.Shape = new QFrame(states);
      r.Shape->setObjectName(QLatin1String(i == plsr_Track ? "THCTrackInProcessShape" : "THCPiercingCounterShape"));
      r.Shape->setFrameShape(QFrame::Box);
      auto* l = new QHBoxLayout(r.Shape);
      l->setContentsMargins(6, 1, 6, 1);
      r.Value->setParent(r.Shape);
      l->addWidget(r.Value);
      stateGrid->addWidget(r.Shape, i, 1);
    } else {
      stateGrid->addWidget(r.Value, i, 1);
    }
  }
  root->addWidget(states);
  // Comes to 280 pixels: two buttons of 60 and 160 for the value box with its margins and spacing.
  setMinimumWidth(2 * kButtonWidth + 160);
}

// The loop sets every trim caption from the table first; UpdateConfiguration must come after it,
// or the height captions would lose their units.
void TPlasmaControlsFrame::Retranslate() {
  FTitle->setText(_("Plasma Parameters"));
  for (int i = 0; i < kPlasmaTrimCount; ++i) FTrims[size_t(i)].Caption->setText(_(kTrimNames[i].Caption));
  for (int i = 0; i < kPlasmaStateRowCount; ++i) FStates[size_t(i)].Caption->setText(_(kStateCaptions[i]));
  UpdateConfiguration();
}

// Puts the current length unit into the height captions, with millimetres when no units callback
// is given. The chain it starts ends in UpdateObjects, so the height values are converted to the
// same unit in the same pass.
void TPlasmaControlsFrame::UpdateConfiguration() {
  const TUnitsMode mode = FContext.UnitsMode ? FContext.UnitsMode() : unmdMM;
  const QString unit = ConvertUnitsLabel(mode, QStringLiteral("mm"));
  FTrims[pltr_PiercingHeight].Caption->setText(_("Piercing Height") + QStringLiteral(" [") + unit + QLatin1Char(']'));
  FTrims[pltr_WorkingHeight].Caption->setText(_("Working Height") + QStringLiteral(" [") + unit + QLatin1Char(']'));
  UpdateTheme();
}

// Takes the border colour from the context and keeps it in FBorderColor, because paintEvent needs
// it later. It finishes with UpdateObjects, as the label colours also depend on the palette and on
// the connection state.
void TPlasmaControlsFrame::UpdateTheme() {
  FBorderColor = PlasmaBorderColor(FContext);
  QPalette titlePalette = FStatesTitlePanel->palette();
  titlePalette.setColor(QPalette::Window, FBorderColor);
  FStatesTitlePanel->setPalette(titlePalette);
  SetTextColor(FTitle, Qt::white);
  // The selector names one frame by its object name. QLabel derives from QFrame, so a plain QFrame
  // rule would also draw a border round the labels inside the box.
  const QString frame = QStringLiteral("QFrame#%1 { border: 1px solid %2; }");
  for (TTrimRow& r : FTrims) {
    r.Shape->setStyleSheet(frame.arg(r.Shape->objectName(), FBorderColor.name()));
    for (TAggButton* b : r.Buttons) {
      b->BeginUpdate();
      b->SetButtonColor(ToTColor(FBorderColor));
      b->SetButtonDownColor(ToTColor(QColor(0x80, 0x80, 0x80)));
      b->SetButtonHotColor(ToTColor(QColor(0xFF, 0x80, 0x00)));
      b->SetImageDisabledColor(ToTColor(QColor(0x80, 0x80, 0x80)));
      b->SetImageEnabledColor(ToTColor(Qt::white));
      b->EndUpdate();
    }
    for (QLabel* l : r.Offsets) SetTextColor(l, kOffsetColor);
  }
  for (TStateRow& r : FStates)
    if (r.Shape) r.Shape->setStyleSheet(frame.arg(r.Shape->objectName(), FBorderColor.name()));
  // The outer border is drawn by paintEvent, so a new FBorderColor needs a repaint to be seen.
  update();
  UpdateObjects();
}

void TPlasmaControlsFrame::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QApplication::palette().color(QPalette::Button));
  painter.setPen(QPen(FBorderColor, 2));
  // A pen of 2 is centred on the line it draws, so the rectangle is moved in by 1 on each side to
  // keep the full stroke inside the widget.
  painter.drawRect(rect().adjusted(1, 1, -1, -1));
}

void TPlasmaControlsFrame::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  UpdateConfiguration();
}

QColor TPlasmaControlsFrame::TextColor(const QLabel* Label) { return Label->palette().color(QPalette::WindowText); }

// The trim's offset as the monitor reports it, in board units; 0 when there is no monitor.
int16_t TPlasmaControlsFrame::CurrentOffset(TPlasmaTrim Trim) const {
  const TKyronDataMonitor* m = FContext.Monitor ? FContext.Monitor() : nullptr;
  if (!m) return 0;
  switch (Trim) {
    case pltr_Voltage: return m->THCVoltageProgrammedOffset();
    case pltr_PiercingDelay: return m->THCPiercingDelayOffset();
    case pltr_PiercingHeight: return m->THCPiercingHeightOffset();
    case pltr_WorkingHeight: return m->THCWorkingHeightOffset();
  }
  return 0;
}

// Moves one offset by a single step, in the order clamp, compare, lock, read counter, write
// offset, write counter. For the voltage, 495 plus a step of 10 gives 505 and is held at 500; a
// further press gives 500 again and returns before the board is touched.
void TPlasmaControlsFrame::ActionMainExecute(TPlasmaTrim Trim, bool Plus) {
  const TPlasmaTrimInfo& info = kPlasmaTrims[Trim];
  // The step is taken in 32 bits and then held within the limits, so that an offset beyond them never wraps round.
  const int32_t current = CurrentOffset(Trim);
  // For example, a delay offset of 32700 plus 500 makes 33200, which does not fit in int16_t, but
  // the clamp brings it to 30000 before the cast.
  const auto next = static_cast<int16_t>(std::clamp(current + (Plus ? info.Step : -info.Step), info.Lower, info.Upper));
  if (next == CurrentOffset(Trim)) return;
  TTargetKyronAccess* access = FContext.Access ? FContext.Access() : nullptr;
  if (!access) return;
  const QString symbol = QLatin1String(info.Symbol);
  const QString counterSymbol = symbol + QLatin1String(kChangeEventSuffix);
  int32_t read = kTkOk;
  {
    // Held from reading the counter to writing it back, and let go however the sequence ends.
    TTargetKyronLock lock(*access);
    TTargetKyron& board = lock.Target();
    int8_t counter = 0;
    // The counter is read from the board itself, and if that fails nothing is written: the offset
    // alone would go unnoticed without a changed counter.
    read = board.GetValue(ksyt_Simple, counter, {counterSymbol});
    if (read == kTkOk) {
      // The counter wraps within 8 bits; the board takes the offset when it sees the counter change.
      const auto nextCounter = static_cast<int8_t>(static_cast<uint8_t>(counter) + 1);
      // The offset goes first and the counter second, so that the board finds the new offset in
      // place when it sees the counter change. The counter steps from 127 to -128 and from -1 to
      // 0.
      board.SetValue(ksyt_Simple, next, {symbol});
      board.SetValue(ksyt_Simple, nextCounter, {counterSymbol});
    }
  }
  // Logged after the block above has ended, so the board lock is not held meanwhile.
  if (read != kTkOk)
    qCInfo(lcProcess).noquote() << "plasma trim" << symbol << "not written: its change counter could not be read"
                                << read;
}

// The entry point of each refresh. A missing monitor and the simulator state both count as
// disconnected, since neither gives values of a real board.
void TPlasmaControlsFrame::UpdateObjects() {
  const TKyronDataMonitor* m = FContext.Monitor ? FContext.Monitor() : nullptr;
  const TStateMachine state = m ? m->StateMachine() : smDisconnected;
  bool connected = state != smDisconnected && state != smSimulator;
  if (connected) {
    // Whatever fails part-way gives the whole panel its disconnected look until the next tick.
    try {
      // An exception may come after some rows are already filled in; RefreshDisconnected below
      // then overwrites every row, so no mixture of live and stale values stays on screen.
      connected = RefreshConnected();
      FRefreshFailed = false;
    } catch (...) {
      // Only the first of a run of failures is logged, as this would otherwise repeat at each
      // tick. A refresh that gets through clears the flag, and the next failure is logged again.
      if (!FRefreshFailed) LogCaughtException(lcProcess, Q_FUNC_INFO);
      FRefreshFailed = true;
      connected = false;
    }
  }
  if (!connected) RefreshDisconnected();
}

// Offset only decides the colour and the corner, while OffsetText carries the amount without a
// sign. A delay offset of -1000 ms shows "1.0" in the left corner, by the minus button, and clears
// the right one; 0 clears both. The actions are enabled here because RefreshDisconnected turns
// them off.
void TPlasmaControlsFrame::SetTrimRow(TPlasmaTrim Trim, const QString& Value, int32_t Offset,
                                      const QString& OffsetText) {
  TTrimRow& r = FTrims[Trim];
  const QColor colour = Offset != 0 ? kOffsetColor : NormalColor();
  SetTextColor(r.Caption, colour);
  SetTextColor(r.Value, colour);
  SetText(r.Value, Value);
  SetText(r.Offsets[0], Offset < 0 ? OffsetText : QString());
  SetText(r.Offsets[1], Offset > 0 ? OffsetText : QString());
  for (QAction* a : r.Actions) a->setEnabled(true);
}

void TPlasmaControlsFrame::SetState(TPlasmaStateRow Row, const QString& Text, const QColor& Colour) {
  // The caption of the THC state row keeps the normal colour even when its value is highlighted;
  // in the other rows caption and value change together.
  SetTextColor(FStates[Row].Caption, Row == plsr_THCState ? NormalColor() : Colour);
  SetTextColor(FStates[Row].Value, Colour);
  SetText(FStates[Row].Value, Text);
}

// Fills every row from the monitor and returns false if there is none, which makes the caller show
// the disconnected look.
bool TPlasmaControlsFrame::RefreshConnected() {
  const TKyronDataMonitor* m = FContext.Monitor ? FContext.Monitor() : nullptr;
  if (!m) return false;
  const TUnitsMode mode = FContext.UnitsMode ? FContext.UnitsMode() : unmdMM;
  const TStateMachine state = m->StateMachine();
  // A sum of value and offset of 0 or less shows as 0.
  const auto positive = [](int64_t v) { return std::max<int64_t>(0, v); };
  const auto height = [&](double Mm, int Decimals) { return FormatUnitsValueEx(mode, Mm, udtpSpace, 1, Decimals); };

  const int16_t voltageOffset = m->THCVoltageProgrammedOffset();
  // The reference is shown as the monitor gives it, with no offset added, unlike the three rows
  // below. Both numbers are in tenths of a volt, so an offset of -20 shows as "2" in the left
  // corner.
  SetTrimRow(pltr_Voltage, QString::number(m->THCVoltageReference() / 10), voltageOffset,
             QString::number(std::abs(voltageOffset) / 10));
  const int16_t delayOffset = m->THCPiercingDelayOffset();
  SetTrimRow(pltr_PiercingDelay,
             QString::asprintf("%.1f", double(positive(int64_t(m->THCPiercingDelay()) + delayOffset)) / 1000.0),
             delayOffset, QString::asprintf("%.1f", std::abs(delayOffset) / 1000.0));
  const int16_t pierceOffset = m->THCPiercingHeightOffset();
  // Heights come in thousandths of a millimetre: 3800 with an offset of -500 gives 3300, passed on
  // as 3.3 mm for conversion to the current unit.
  SetTrimRow(
      pltr_PiercingHeight,
      height(double(positive(int64_t(m->THCPiercingHeight()) + pierceOffset)) / 1000.0, GetUnitsModeDecimals(mode)),
      pierceOffset, height(std::abs(pierceOffset) / 1000.0, 2));
  const int16_t workOffset = m->THCWorkingHeightOffset();
  SetTrimRow(pltr_WorkingHeight,
             height(double(positive(int64_t(m->THCWorkingHeight()) + workOffset)) / 1000.0, GetUnitsModeDecimals(mode)),
             workOffset, height(std::abs(workOffset) / 1000.0, 2));

  // Stays at -1 when there is no program or the first point is still ahead, which shows as track
  // 0.
  int32_t track = -1, tracks = 0;
  if (ICompileStateLink* program = FContext.Program ? FContext.Program() : nullptr) {
    tracks = program->StartResumePointsCount();
    // The point of the command being executed: the exact id, else the last point before it.
    const auto id = static_cast<int32_t>(m->GCodeCanonCmdId());
    for (int32_t i = 0; i < tracks; ++i) {
      int32_t line = -1, blockId = -1;
      program->StartResumePoint(i, line, blockId);
      // Stopping here relies on block ids that do not decrease. With points at 10, 20 and 30 and
      // command 25, the loop stops at 30 with track 1, shown as "2  of  3".
      if (blockId > id) break;
      track = i;
    }
  }
  const QColor normal = NormalColor();
  SetState(plsr_Track, QString::asprintf("%d  of  %d", track + 1, tracks), normal);
  SetState(plsr_PiercingCounter, QString::number(uint32_t(m->THCPiercingCounter())), normal);
  SetState(plsr_ActualVoltage, QString::asprintf("%.1f V", m->THCVoltageActual() / 10.0), normal);

  QString phase = _("Standby");
  // Outside run and pause the phase number is not looked at and the text stays "Standby". Within
  // them the table is tried first; a phase it does not cover reads "Cutting" if the THC is
  // controlling the Z axis and "Standby" if not.
  if (state == smRun || state == smPause) {
    const int16_t p = m->THCPhaseOperation();
    const auto* text = std::find_if(std::begin(kPhaseTexts), std::end(kPhaseTexts),
                                    [p](const TPhaseText& t) { return p >= t.First && p <= t.Last; });
    if (text != std::end(kPhaseTexts))
      phase = _(text->Text);
    else if (m->THCIsControllingZAxis())
      phase = _("Cutting");
  }
  SetState(plsr_Phase, phase, normal);
  SetState(plsr_VoltageMode, m->THCControlMode() != 0 ? _("Automatic") : _("Programmed"), normal);
  // As an unsigned byte a negative code becomes a large number and falls through to "OFF for
  // Unknown" instead of indexing before the table. Code 2 reads entry 1, "OFF for Voltage ACQ".
  const auto reason = static_cast<uint8_t>(m->THCControlDisabledStateReason());
  if (reason == 0)
    SetState(plsr_THCState, m->THCIsControllingZAxis() ? _("Active") : _("OFF"), normal);
  else if (reason <= std::size(kReasonTexts))
    SetState(plsr_THCState, _(kReasonTexts[reason - 1]), kOffsetColor);
  else
    SetState(plsr_THCState, _("OFF for Unknown"), kOffsetColor);
  return true;
}

// Overwrites every value and greys it out, whatever the last refresh left. Disabling the actions
// keeps the trims from being triggered until SetTrimRow enables them again.
void TPlasmaControlsFrame::RefreshDisconnected() {
  const QColor off = OffColor();
  const QString none = QStringLiteral("***");
  for (TTrimRow& r : FTrims) {
    SetTextColor(r.Caption, off);
    SetTextColor(r.Value, off);
    SetText(r.Value, none);
    for (QLabel* l : r.Offsets) SetText(l, QString());
    for (QAction* a : r.Actions) a->setEnabled(false);
  }
  const std::pair<TPlasmaStateRow, QString> texts[] = {
      {plsr_Track, none},     {plsr_PiercingCounter, none},  {plsr_ActualVoltage, QStringLiteral("0.0 V")},
      {plsr_Phase, _("OFF")}, {plsr_VoltageMode, _("None")}, {plsr_THCState, _("None")}};
  for (const auto& [row, text] : texts) {
    SetTextColor(FStates[row].Caption, off);
    SetTextColor(FStates[row].Value, off);
    SetText(FStates[row].Value, text);
  }
}
