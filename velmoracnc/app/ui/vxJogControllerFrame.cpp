/*
 * Turns presses on drawn jog pads and on the arrow and page keys into commands for TJogManager,
 * and shows the step and jog override controls below the pads. UpdateObjects refreshes the
 * widgets; when the axes mask changes, the pads are rearranged and FPadCommands is refilled, from
 * which JogChangeState reads the command of a pressed button. Mouse and keyboard both arrive in
 * JogChangeState, where a null sender means the keyboard, and FJogControl blocks the pads while a
 * key holds the jog. Releases, loss of focus, StopAllJog and the destructor end in ClearCommand.
 */
#include "vxJogControllerFrame.h"

#include "vxAppUiLog.h"
#include "vxAlarmsWarningsTexts.h"
#include "vxCNCManagerRoles.h"
#include "vxExceptionUtils.h"
#include "vxGNUGetTextUtils.h"
#include "vxImageRepositories.h"
#include "vxJogManager.h"
#include "vxMachineFrameUtils.h"
#include "vxOverrideFrame.h"
#include "vxProgramSettings.h"
#include "vxUnitsUtils.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kPadWidth = 162;
constexpr int kPadGap = 2;
constexpr int kControlsTop = 8;
constexpr int kControlsLeft = 12;
constexpr int kPanelMargin = 8;
// 1 + 12 + 162 + 12 + 1: the pads sit centred in the jog panel, and one pixel of the frame stays
// visible on both sides as its border.
constexpr int kFrameWidth = 188;
constexpr int kStepRowHeight = 30;
// Also serves as the distance from the left edge of the parent.
constexpr int kBottomMargin = 6;
// The pads' text font: 11 points at 96 dots per inch.
constexpr int kPadFontPixels = 15;
constexpr int kJogAllAxesMask = 0x3F;

struct TPadInfo {
  const char* Name;
  int Buttons;
  int Height;
  TPictureList& (TImagesRepository::*Images)();
};
// Indexed by TJogPadType, as are FPads and FPadCommands, so the order must follow that enum:
// JogChangeState casts a pad's position in FPads back to its type.
const TPadInfo kPads[kJogPadCount] = {
    {"JogTypeA", 2, 52, &TImagesRepository::JogAImageList},    {"JogTypeB", 4, 78, &TImagesRepository::JogABImageList},
    {"JogTypeC", 6, 78, &TImagesRepository::JogABCImageList},  {"JogTypeD", 4, 162, &TImagesRepository::JogXYImageList},
    {"JogTypeE", 6, 162, &TImagesRepository::JogXYZImageList},
};

// The layout by number of axes and of linear axes: the upper pad takes the axes from UpperFirst (1-based, in the
// order of TAxesInfo, linear axes first), UpperCount of them, the lower pad the next ones.
struct TLayoutRow {
  int Axes;
  int Linears;  // -1 = any
  TJogPadType Upper;
  int UpperFirst;
  int UpperCount;
  TJogPadType Lower;
  int LowerFirst;
  int LowerCount;
};
// The first matching row wins. Any mask with at least one of the six axes finds a row: there are
// three rotary axes at most, so four axes include a linear one and five include two. Example: X,
// A, B, C is the row {4, 1}, where the large pad takes axes 2 to 4 (A, B, C) and the small one
// takes axis 1 (X).
const TLayoutRow kLayoutRows[] = {
    {1, -1, jptA, 1, 1, jptNone, 0, 0}, {2, -1, jptD, 1, 2, jptNone, 0, 0}, {3, -1, jptE, 1, 3, jptNone, 0, 0},
    {4, 1, jptE, 2, 3, jptA, 1, 1},     {4, 2, jptD, 1, 2, jptB, 3, 2},     {4, 3, jptE, 1, 3, jptA, 4, 1},
    {5, 2, jptD, 1, 2, jptC, 3, 3},     {5, 3, jptE, 1, 3, jptB, 4, 2},     {6, 3, jptE, 1, 3, jptC, 4, 3},
};

// Keyboard jog: key, state handled (its button names the command of the keyboard table) and axis index.
struct TJogKey {
  int Key;
  TJoypadState State;
  int Axis;
};
// The state ties this table to kKeyboardCommands: Key_Right gives jpstPressed03, button 3, and so
// the third command, jgcmXFw. Reordering one table without the other would move the wrong axis or
// direction.
const TJogKey kJogKeys[] = {
    {Qt::Key_Left, jpstPressed01, 0}, {Qt::Key_Up, jpstPressed02, 1},     {Qt::Key_Right, jpstPressed03, 0},
    {Qt::Key_Down, jpstPressed04, 1}, {Qt::Key_PageUp, jpstPressed05, 2}, {Qt::Key_PageDown, jpstPressed06, 2},
};
// Commands of the keyboard's states 10..15.
const TJogCommand kKeyboardCommands[] = {jgcmXBw, jgcmYFw, jgcmXFw, jgcmYBw, jgcmZFw, jgcmZBw};

// The casts rely on TJogCommand numbering the axes in pairs from 1, backward before forward: axis
// 1 gives 1 and 2, axis 6 gives 11 and 12.
TJogCommand BackwardCommand(int AxisID) { return static_cast<TJogCommand>(2 * AxisID - 1); }
TJogCommand ForwardCommand(int AxisID) { return static_cast<TJogCommand>(2 * AxisID); }

}  // namespace

// Bit i becomes axis ID i + 1, and bits 0 to 2 are the linear axes. Going up through the bits puts
// linear axes first, the order on which kLayoutRows relies; bits above 5 are ignored.
void TAxesInfo::Initialize(int32_t AxesMask) {
  Count = Linears = Rotationals = 0;
  Axis.clear();
  for (int i = 0; i < 6; ++i) {
    if (!(AxesMask >> i & 1)) continue;
    const bool linear = i < 3;
    Axis.push_back({i + 1, linear});
    ++Count;
    ++(linear ? Linears : Rotationals);
  }
}

// Translates positions in the list of enabled axes into axis IDs. Mask 0x0F (X, Y, Z, A) has four
// axes, three of them linear, so the upper pad gets IDs 1, 2, 3 and the lower one ID 4. An empty
// mask matches no row and returns the layout as constructed.
TJogPadLayout JogPadLayout(int32_t AxesMask) {
  TAxesInfo axes;
  axes.Initialize(AxesMask);
  TJogPadLayout layout;
  for (const TLayoutRow& r : kLayoutRows) {
    if (r.Axes != axes.Count || (r.Linears >= 0 && r.Linears != axes.Linears)) continue;
    layout.Upper = r.Upper;
    for (int k = 0; k < r.UpperCount; ++k) layout.UpperAxes.push_back(axes.Axis[size_t(r.UpperFirst - 1 + k)].ID);
    layout.Lower = r.Lower;
    for (int k = 0; k < r.LowerCount; ++k) layout.LowerAxes.push_back(axes.Axis[size_t(r.LowerFirst - 1 + k)].ID);
    break;
  }
  return layout;
}

TJogControllerFrame::TJogControllerFrame(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings,
                                         IMachineMotionLink& MachineMotion, QWidget* Parent)
    : QWidget(Parent),
      FMachineState(MachineState),
      FMachineSettings(MachineSettings),
      FMachineMotion(MachineMotion),
      FJog(std::make_unique<TJogManager>(MachineState, MachineSettings)) {
  setObjectName(QStringLiteral("JogControllerFrame"));
  setFixedWidth(kFrameWidth);
  setAutoFillBackground(true);
  FJogPanel = new QWidget(this);
  FJogPanel->setObjectName(QStringLiteral("JogPanel"));
  FJogControls = new TPanelWithKey(FJogPanel);
  FJogControls->setObjectName(QStringLiteral("JogControls"));
  FJogControls->OnKeyDown = [this](QKeyEvent* e) { JogKeyDown(e); };
  FJogControls->OnKeyUp = [this](QKeyEvent* e) { JogKeyUp(e); };
  FJogControls->OnExit = [this]() { JogControlsExit(); };
  QFont padFont(QStringLiteral("Roboto"));
  padFont.setPixelSize(kPadFontPixels);
  padFont.setBold(true);
  TImagesRepository* images = ImagesRepository();
  for (int p = 0; p < kJogPadCount; ++p) {
    auto* pad = new TJoypadText(FJogControls);
    pad->setObjectName(QLatin1String(kPads[p].Name));
    pad->setFont(padFont);
    pad->TextDisabledColor = QColor(0x4D, 0x4D, 0x4D);
    pad->TextEnabledColor = Qt::black;
    pad->setFixedSize(kPadWidth, kPads[p].Height);
    // Without an image repository the pads are still created and keep their texts and commands.
    if (images) pad->SetImageList(&(images->*kPads[p].Images)());
    pad->UseStandardImageIndexes(kPads[p].Buttons);
    pad->OnChangeState = [this](TJoypadText* Sender, TJoypadState State) { JogChangeState(Sender, State); };
    pad->OnMouseDown = [this](TJoypadText*) { FocusJogControls(); };
    pad->hide();
    FPads[size_t(p)] = pad;
    FPadCommands[size_t(p)].fill(jgcmNone);
  }
  // The filters let a press on the panel around the pads also give the keyboard focus to
  // JogControls.
  FJogPanel->installEventFilter(this);
  FJogControls->installEventFilter(this);

  FJogSettingsPanel = new QWidget(this);
  FJogSettingsPanel->setObjectName(QStringLiteral("JogSettingsPanel"));
  FJogSpaceModeBox = new QCheckBox(FJogSettingsPanel);
  FJogSpaceModeBox->setObjectName(QStringLiteral("JogSpaceMode"));
  FJogSpaceModeBox->setGeometry(6, 6, 20, 20);
  FJogSpaceLabel = new QLabel(_("Jog Space"), FJogSettingsPanel);
  FJogSpaceLabel->setObjectName(QStringLiteral("JogSpaceLabel"));
  FJogSpaceLabel->setGeometry(26, 6, 60, 20);
  FJogSpaceEdit = new QLineEdit(FJogSettingsPanel);
  FJogSpaceEdit->setObjectName(QStringLiteral("JogSpace"));
  FJogSpaceEdit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  FJogSpaceEdit->setGeometry(86, 4, 56, 22);
  FJogSpaceEdit->installEventFilter(this);
  FJogSpaceUnitLabel = new QLabel(FJogSettingsPanel);
  FJogSpaceUnitLabel->setObjectName(QStringLiteral("JogSpaceUnitLabel"));
  FJogSpaceUnitLabel->setGeometry(146, 6, 40, 20);
  FJogOverrideFrame = new TOverrideFrame(MachineState, MachineSettings, MachineMotion, FJogSettingsPanel);
  FJogOverrideFrame->setObjectName(QStringLiteral("JogOverrideFrame"));
  FJogOverrideFrame->SetOverrideType(cnot_Jog);
  FJogOverrideFrame->move(1, kStepRowHeight);
  FJogSettingsPanel->setFixedSize(kFrameWidth, kStepRowHeight + TOverrideFrame::kHeight + 2);
  // clicked comes from the operator's action and not from setChecked, so the box being
  // synchronised in UpdateObjects does not write back into FJogSpaceMode.
  connect(FJogSpaceModeBox, &QCheckBox::clicked, this, [this](bool Checked) {
    if (!FInUpdate) FJogSpaceMode = Checked;
  });
  // The panel keeps its place 6 pixels above the bottom of the 3D view when the view changes size.
  if (Parent) Parent->installEventFilter(this);
  UpdateProperties();
  // An empty mask hides all pads and gives the frame a valid size until the first update. It must
  // follow the fixing of the settings panel's size, because the layout adds that panel's height to
  // the frame's.
  UpdateJoypadLayout(0);
}

// Works in parent coordinates: a frame 300 high in a parent 600 high goes to y = 600 - 300 - 6 =
// 294. Its own height counts, so it is called after a layout change as well as after a resize of
// the parent.
void TJogControllerFrame::PlaceInParent() {
  if (QWidget* parent = parentWidget()) move(kBottomMargin, parent->height() - height() - kBottomMargin);
}

TJogControllerFrame::~TJogControllerFrame() {
  // Nothing may stay armed in the process image when the panel goes.
  CallProtected(lcAppUi, Q_FUNC_INFO, [this]() {
    // FJog is a member and so still exists while the destructor body runs.
    StopAllJogCommands();
    return true;
  });
}

QWidget* TJogControllerFrame::JogControls() const { return FJogControls; }

TJogCommands TJogControllerFrame::JogCommands() const { return FJog->JogCommands(); }

// Buttons count from 1, the stored array from 0. A button without an axis in the present layout
// yields jgcmNone.
TJogCommand TJogControllerFrame::PadCommand(TJogPadType Type, int Button) const {
  if (Type == jptNone || Button < 1 || Button > 6) return jgcmNone;
  return FPadCommands[size_t(Type)][size_t(Button - 1)];
}

void TJogControllerFrame::UpdateProperties() {
  QPalette p = palette();
  p.setColor(QPalette::Window, kFloatPanelsBorderColor);
  setPalette(p);
  FJogPanel->setAutoFillBackground(true);
  FJogSettingsPanel->setAutoFillBackground(true);
  // Child widgets inherit the frame's palette, so both panels are set back to the application's;
  // otherwise they too would be filled with the border colour.
  for (QWidget* w : {FJogPanel, FJogSettingsPanel}) w->setPalette(QApplication::palette(w));
  const TProgramSettings* settings = FMachineSettings.ProgramSettings();
  const bool keyboard = settings && settings->EnableJogWithKeyboard;
  FJogControls->setFocusPolicy(keyboard ? Qt::StrongFocus : Qt::NoFocus);
  // A changed focus policy does not take the focus from a widget that already has it, so it is
  // handed on explicitly.
  if (!keyboard && FJogControls->hasFocus()) FJogSpaceModeBox->setFocus();
}

// Gives one axis its two buttons on a pad. Pair is the 1-based place of the axis on that pad, not
// its ID. Command and text are set together, so that a button's label and its movement agree.
void TJogControllerFrame::AssignJoypadAxis(TJogPadType Pad, int Pair, int AxisID) {
  if (AxisID < 1 || AxisID > 6) return;
  TJoypadText* pad = FPads[size_t(Pad)];
  const QString name = GetAxisNameFromID(AxisID);
  const QString minus = name + QLatin1Char('-');
  const QString plus = name + QLatin1Char('+');
  const int h = -kPadFontPixels;
  const QFontMetrics metrics(pad->font());
  // Left edge that centres the text on X: a text 21 pixels wide around 52 starts at 41.5, rounded
  // to 42.
  const auto centred = [&](const QString& Text, int X) {
    return static_cast<int>(std::lround(X - metrics.horizontalAdvance(Text) / 2.0));
  };
  auto& commands = FPadCommands[size_t(Pad)];
  const auto set = [&](int Button, TJogCommand Command, const QString& Text, QPoint At) {
    commands[size_t(Button - 1)] = Command;
    pad->SetText(Button, Text, At);
  };
  // The numbering of buttons differs by pad: on jptA the odd button moves backward, on jptB and
  // jptC it moves forward.
  switch (Pad) {
    case jptA:
      set(1, BackwardCommand(AxisID), minus, {50, 32 + h});
      set(2, ForwardCommand(AxisID), plus, {96, 32 + h});
      break;
    case jptB:
    case jptC: {
      static constexpr int kBCentres[] = {52, 110};
      static constexpr int kCCentres[] = {26, 81, 136};
      // kLayoutRows gives jptB two axes and jptC three, which keeps Pair inside these arrays. The
      // second axis on jptC is centred at 81 and takes buttons 3 (forward) and 4 (backward).
      const int x = Pad == jptB ? kBCentres[Pair - 1] : kCCentres[Pair - 1];
      set(2 * Pair - 1, ForwardCommand(AxisID), plus, {centred(plus, x), 33 + h});
      set(2 * Pair, BackwardCommand(AxisID), minus, {centred(minus, x), 42});
      break;
    }
    case jptD:
    case jptE:
      // The first two axes form a cross: the first takes buttons 1 and 3 at the left and right,
      // the second takes 2 and 4 at the top and bottom. A third axis takes 5 and 6 between them.
      if (Pair == 1) {
        set(1, BackwardCommand(AxisID), minus, {11, 72});
        set(3, ForwardCommand(AxisID), plus, {134, 72});
      } else if (Pair == 2) {
        set(2, ForwardCommand(AxisID), plus, {72, 9});
        set(4, BackwardCommand(AxisID), minus, {74, 135});
      } else if (Pair == 3 && Pad == jptE) {
        set(5, ForwardCommand(AxisID), plus, {73, 53});
        set(6, BackwardCommand(AxisID), minus, {73, 92});
      }
      break;
    case jptNone: break;
  }
}

// The unit label is refreshed before the early return, because the units mode can change while the
// axes stay the same.
void TJogControllerFrame::UpdateJoypadLayout(int32_t AxesMask) {
  const TProgramSettings* settings = FMachineSettings.ProgramSettings();
  const bool inch = settings && settings->UnitsMode == unmdINCH;
  SetTextIfChanged(FJogSpaceUnitLabel, inch ? QStringLiteral("in, °") : QStringLiteral("mm, °"));
  // FLayoutDone lets the first call through even when its mask equals the stored one.
  if (FLayoutDone && AxesMask == FAxesEnabledMask) return;
  FLayoutDone = true;
  FAxesEnabledMask = AxesMask;
  // All pads are emptied first, so that no button keeps a command or a label from the previous
  // layout.
  for (int p = 0; p < kJogPadCount; ++p) {
    FPadCommands[size_t(p)].fill(jgcmNone);
    for (int b = 1; b <= kJoypadButtonCount; ++b) FPads[size_t(p)]->SetText(b, QString(), {});
  }
  const TJogPadLayout layout = JogPadLayout(AxesMask);
  int bottom = 0;
  const auto place = [&](TJogPadType Pad, const std::vector<int>& Axes, int Top) {
    if (Pad == jptNone) return;
    for (size_t k = 0; k < Axes.size(); ++k) AssignJoypadAxis(Pad, int(k) + 1, Axes[k]);
    TJoypadText* pad = FPads[size_t(Pad)];
    pad->move(0, Top);
    // The lower pad starts from this value: with all six axes the upper pad ends at 162, the lower
    // one begins at 164 and bottom becomes 164 + 78 = 242.
    bottom = Top + pad->height();
  };
  place(layout.Upper, layout.UpperAxes, 0);
  if (layout.Lower != jptNone) place(layout.Lower, layout.LowerAxes, bottom + kPadGap);
  for (int p = 0; p < kJogPadCount; ++p) FPads[size_t(p)]->setVisible(p == layout.Upper || p == layout.Lower);
  FJogControls->setGeometry(kControlsLeft, kControlsTop, kPadWidth, bottom);
  // With bottom at 242 this is 8 + 242 + 8 = 258.
  const int panelHeight = kControlsTop + bottom + kPanelMargin;
  FJogPanel->setGeometry(1, 1, kFrameWidth - 2, panelHeight);
  FJogSettingsPanel->move(1, 1 + panelHeight);
  FJogSettingsPanel->setFixedWidth(kFrameWidth - 2);
  // The 2 is the border pixel above the jog panel and the one below the settings panel.
  setFixedHeight(2 + panelHeight + FJogSettingsPanel->height());
  // The frame is anchored at its bottom edge, so a new height needs a new top position.
  PlaceInParent();
  for (TJoypadText* pad : FPads) pad->update();
}

// Brings the widgets in line with the machine state. FInUpdate stays set throughout, so that a
// focus loss caused by disabling the step edit does not confirm a half-typed value; exceptions are
// caught here so that the flag is cleared in any case.
void TJogControllerFrame::UpdateObjects(int32_t AxesMask, bool Enabled, int32_t) {
  FInUpdate = true;
  try {
    // A press whose pointer went elsewhere is released here, on the next tick.
    for (TJoypadText* pad : FPads) pad->CheckCapture();
    UpdateJoypadLayout(AxesMask);
    // A pad disabled while it drives a jog is handled in JogChangeState as jpstDisabled, which
    // stops the movement.
    for (TJoypadText* pad : FPads) SetEnabledIfChanged(pad, Enabled);
    SetEnabledIfChanged(FJogPanel, Enabled);
    SetEnabledIfChanged(FJogSpaceLabel, Enabled);
    SetEnabledIfChanged(FJogSpaceModeBox, Enabled);
    // The box appears unticked while disabled, but FJogSpaceMode keeps the operator's choice and
    // is shown again afterwards.
    const bool checked = Enabled && FJogSpaceMode;
    if (FJogSpaceModeBox->isChecked() != checked) FJogSpaceModeBox->setChecked(checked);
    const bool editable = Enabled && FJogSpaceMode;
    SetEnabledIfChanged(FJogSpaceEdit, editable);
    SetEnabledIfChanged(FJogSpaceUnitLabel, editable);
    // Text under edit is left alone. Otherwise the stored step is shown again, which also replaces
    // a text that was refused when the edit lost the focus.
    if (!(editable && FJogSpaceInModify)) {
      const QString text = FormatScaledUnitsValue(FJogSpace, 3, udtpSpace);
      if (FJogSpaceEdit->text() != text) FJogSpaceEdit->setText(text);
    }
  } catch (...) {
    LogCaughtException(lcAppUi, Q_FUNC_INFO);
  }
  FInUpdate = false;
}

void TJogControllerFrame::EnableOverride(int32_t Value, bool Locked) { FJogOverrideFrame->Enable(Value, Locked); }

void TJogControllerFrame::DisableOverride() { FJogOverrideFrame->Disable(); }

void TJogControllerFrame::StopAllJog() {
  StopAllJogCommands();
  // With the keyboard hold cleared, a key still held down does not restart the jog, since its
  // repeats are ignored, and its later release has no effect.
  FJogControl = jcntNone;
  FPressedPad = nullptr;
  // A pad still drawn pressed goes back to released; its late release then changes nothing.
  for (TJoypadText* pad : FPads)
    if (IsJoypadPressed(pad->State())) pad->SetState(jpstReleased);
}

void TJogControllerFrame::StopAllJogCommands() { FJog->ClearCommand(); }

// Hands the step settings to the manager before the command, so that the jog starts with the
// values valid at the moment of the press.
void TJogControllerFrame::StartJogCommand(TJogCommand Command) {
  const TProgramSettings* settings = FMachineSettings.ProgramSettings();
  FJog->SetJogSpaceMode(FJogSpaceMode ? jsmdCustom : jsmdDisabled);
  FJog->SetJogSpaceCustom(FJogSpace);
  // The pulse distance is chosen once, when the jog starts: releasing Ctrl later changes nothing.
  FJog->SetJogPulseDistanceEnabled(QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier);
  // The switch-off below clears just the frame's flag: the manager keeps the mode of the jog now
  // started, and the next UpdateObjects unticks the box. A button without an axis sends jgcmNone
  // and leaves the step mode on.
  FJog->SetCommand(Command);
  // The step mode may have switched itself off after this step.
  if (settings && settings->AutoDisableJogSpaceMode && Command != jgcmNone) FJogSpaceMode = false;
}

// Parses into a local value, so a refused text leaves the previous step in force. The accepted
// range runs from 0 to kJogSpaceMax.
bool TJogControllerFrame::ConfirmJogSpace() {
  int32_t value = 0;
  if (!ParseScaledUnitsValue32(FJogSpaceEdit->text(), QLatin1Char('L'), QStringLiteral("0"),
                               QString::number(kJogSpaceMax), 3, udtpSpace, value)) {
    qCInfo(lcAppUi) << "jog step" << FJogSpaceEdit->text() << "refused";
    return false;
  }
  FJogSpace = value;
  return true;
}

void TJogControllerFrame::FocusJogControls() {
  const TProgramSettings* settings = FMachineSettings.ProgramSettings();
  if (settings && settings->EnableJogWithKeyboard) FJogControls->setFocus(Qt::MouseFocusReason);
}

void TJogControllerFrame::JogChangeState(TJoypadText* Sender, TJoypadState State) {
  // Disabling, enabling and pressing the pad again during the confirmation below change its state;
  // without this guard those changes would be taken for new presses and releases.
  if (FConfirming) return;
  if (Sender && FJogControl == jcntKeyboard) return;
  try {
    if (IsJoypadPressed(State) && Sender && FJogSpaceInModify && FJogSpaceModified) {
      // A typed step counts for this very press: confirm it first; an invalid one cancels the press.
      FConfirming = true;
      // Disabling the pad ends its pressed state while the text is checked.
      Sender->setEnabled(false);
      const bool ok = ConfirmJogSpace();
      Sender->setEnabled(true);
      FJogSpaceEdit->selectAll();
      FJogSpaceModified = false;
      // Restores the pressed look that the disabling removed. FConfirming is still set, so this
      // does not start the jog; the code further down does, once.
      if (ok) Sender->SetState(State);
      FConfirming = false;
      if (!ok) return;
    }
    // Keyboard path: a release stops, and a press takes its command from kKeyboardCommands. The
    // pads' own assignments are not consulted, so the keys move X, Y and Z whatever the layout.
    if (!Sender) {
      if (State == jpstReleased)
        StopAllJogCommands();
      else if (IsJoypadPressed(State) && JoypadStateButton(State) <= int(std::size(kKeyboardCommands)))
        StartJogCommand(kKeyboardCommands[JoypadStateButton(State) - 1]);
      return;
    }
    if (IsJoypadPressed(State)) {
      FocusJogControls();
      // The pad's index in FPads is its TJogPadType.
      const auto pad = static_cast<TJogPadType>(std::find(FPads.begin(), FPads.end(), Sender) - FPads.begin());
      FPressedPad = Sender;
      StartJogCommand(PadCommand(pad, JoypadStateButton(State)));
    } else if (State == jpstReleased || (State == jpstDisabled && Sender == FPressedPad)) {
      // A release, or the driving pad disabled under the pointer, whose release would never arrive.
      StopAllJogCommands();
      // A release from any pad stops the jog, whereas jpstDisabled counts just for the pad that
      // drives it, so disabling an idle pad interrupts nothing.
      if (Sender == FPressedPad) FPressedPad = nullptr;
    }
  } catch (...) {
    // Left set, the flag would make this method ignore all later presses and releases.
    FConfirming = false;
    LogCaughtException(lcAppUi, Q_FUNC_INFO);
    // After an exception it is unknown how far the start went, so the command is cleared.
    StopAllJogCommands();
  }
}

// One key holds the jog at a time: while FJogControl is set, further keys are ignored, as are the
// automatic repeats of the first. Keys outside kJogKeys change nothing.
void TJogControllerFrame::JogKeyDown(QKeyEvent* Event) {
  const TProgramSettings* settings = FMachineSettings.ProgramSettings();
  if (!settings || !settings->EnableJogWithKeyboard || FJogControl != jcntNone || Event->isAutoRepeat()) return;
  for (const TJogKey& k : kJogKeys) {
    if (k.Key != Event->key()) continue;
    if (FMachineState.IsAxisEnabled(k.Axis, kJogAllAxesMask)) JogChangeState(nullptr, k.State);
    // A key of an axis not fitted still holds the keyboard, so that pads stay blocked until it is released.
    FJogControl = jcntKeyboard;
    return;
  }
}

void TJogControllerFrame::JogKeyUp(QKeyEvent* Event) {
  // X11 reports a held key as release and press pairs: those releases are not the operator's.
  if (Event->isAutoRepeat() || FJogControl != jcntKeyboard) return;
  // The released key is not compared with the one that began the jog: any real release ends it.
  JogChangeState(nullptr, jpstReleased);
  FJogControl = jcntNone;
}

// Once the focus is gone, the key's release goes to another widget, so the jog has to be ended
// here.
void TJogControllerFrame::JogControlsExit() {
  if (FJogControl != jcntKeyboard) return;
  JogChangeState(nullptr, jpstReleased);
  FJogControl = jcntNone;
}

bool TJogControllerFrame::eventFilter(QObject* Watched, QEvent* Event) {
  // The parent is watched for its size alone; its mouse presses must not reach the branch below
  // that takes the focus.
  if (Watched == parentWidget()) {
    if (Event->type() == QEvent::Resize) PlaceInParent();
    return QWidget::eventFilter(Watched, Event);
  }
  if (Watched == FJogSpaceEdit) {
    switch (Event->type()) {
      case QEvent::FocusIn:
        // From here UpdateObjects stops rewriting the text, and a pad press confirms it first if a
        // key was typed.
        FJogSpaceInModify = true;
        FJogSpaceModified = false;
        break;
      case QEvent::FocusOut:
        FJogSpaceInModify = false;
        FJogSpaceModified = false;
        // Leaving the field confirms the text, except when UpdateObjects caused the loss of focus
        // by disabling the edit.
        if (!FInUpdate) ConfirmJogSpace();
        break;
      case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(Event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
          ConfirmJogSpace();
          FJogSpaceEdit->selectAll();
          FJogSpaceInModify = true;
          FJogSpaceModified = false;
          // The key is consumed, so that Enter does not go on to a parent, where it could trigger
          // a default button.
          return true;
        }
        // Any other key counts as a change, even a cursor key; the cost is one extra confirmation
        // at the next pad press.
        FJogSpaceModified = true;
        break;
      }
      default: break;
    }
  } else if (Event->type() == QEvent::MouseButtonPress) {
    FocusJogControls();
  }
  return QWidget::eventFilter(Watched, Event);
}
