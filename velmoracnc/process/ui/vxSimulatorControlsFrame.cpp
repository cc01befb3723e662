/*
 * Builds the simulation panel's widgets and keeps them in step with the simulator. Clicks and
 * slider moves are passed to FContext.Simulator, and each handler then runs UpdateObjects, which
 * reads the state back and sets the widgets from it. FInUpdate is up during that refresh, because
 * setting a slider raises the same valueChanged signal as a user's move and would otherwise be
 * sent back to the simulator. Refresh chooses between an inactive panel, a message in place of the
 * sliders, and live controls that depend on the machine state.
 */
#include "vxSimulatorControlsFrame.h"

#include "vxExceptionUtils.h"
#include "vxGNUGetTextUtils.h"
#include "vxHTMLStaticText.h"
#include "vxHTMLUtils.h"
#include "vxProcessLog.h"
#include "vxTimeUtils.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace {

constexpr int kButtonSize = 36;
constexpr int kImageSize = 32;
constexpr int kSpeedMin = -100;
constexpr int kSpeedMax = 100;
// The gutter colour is also kept as a dynamic property, since it cannot be read back simply from a
// style sheet; GutterColor reads it there.
constexpr const char* kGutterProperty = "vxGutterColor";
constexpr double kMessagePointSize = 10;

// One command: its button's object name, its text and its two pictures (disabled, enabled).
struct TCommandInfo {
  const char* Name;
  const char* Text;
  int ImageDisabled;
  int ImageEnabled;
  TSimulatorOperation Operation;  // not used by the oscilloscope
};
// The rows must stay in the order of TSimulatorCommand, whose values index this table and
// FButtons. The texts are the untranslated keys; they go through _() when the buttons are made and
// again in Retranslate.
const TCommandInfo kCommands[kSimulatorCommandCount] = {
    {"StartItem", "Start", 0, 1, smop_Start},
    {"PauseItem", "Pause", 2, 3, smop_Pause},
    {"StopItem", "Stop", 4, 5, smop_Stop},
    {"ContinueItem", "Continue", 6, 7, smop_Continue},
    {"StepBackwardItem", "Step Backward", 8, 9, smop_StepBackward},
    {"StepForwardItem", "Step Forward", 10, 11, smop_StepForward},
    {"OscilloscopeItem", "Oscilloscope", 12, 13, smop_Start},
};

// The machine states in which the panel is live.
bool PanelLiveIn(TStateMachine State) {
  // A state let through here still needs its own case in Refresh to get a time line:
  // smWaitMainPower has none, so there the time line is disabled while the speed stays live.
  return State == smDisconnected || State == smSimulator || State == smIdle || State == smWaitMainPower;
}

QString StateMessage(const QString& Text) {
  return QStringLiteral("<P align=\"center\"><FONT size=\"10\">") + Text + QStringLiteral("</FONT></P>");
}

QColor ButtonFaceColor() { return QApplication::palette().color(QPalette::Button); }

// A Windows colour (0x00BBGGRR) as a Qt colour.
QColor WindowsColor(uint32_t Value) { return QColor(Value & 0xFF, (Value >> 8) & 0xFF, (Value >> 16) & 0xFF); }

// The track bar's gutter in the given colour (set only when it changes: a style sheet re-polishes the widget).
void SetGutterColor(QSlider* Bar, const QColor& Colour) {
  // Before the first call the property is unset and reads as an invalid colour, which differs from
  // any real one, so the first style sheet is applied.
  if (Bar->property(kGutterProperty).value<QColor>() == Colour) return;
  Bar->setProperty(kGutterProperty, Colour);
  Bar->setStyleSheet(QStringLiteral("QSlider::groove:horizontal { background: %1; border: 1px solid #8f8f8f; height: "
                                    "6px; border-radius: 3px; }"
                                    "QSlider::handle:horizontal { background: #f4f4f4; border: 1px solid #5c5c5c; "
                                    "width: 10px; margin: -6px 0; border-radius: 3px; }")
                         .arg(Colour.name()));
}

void SetEnabledIfChanged(QWidget* W, bool Enabled) {
  if (W->isEnabled() != Enabled) W->setEnabled(Enabled);
}

// The refresh runs again and again, and setToolTip raises a change event even for the same text,
// so an unchanged hint is not set.
void SetHint(QWidget* W, const QString& Hint) {
  if (W->toolTip() != Hint) W->setToolTip(Hint);
}

}  // namespace

TSimulatorControlsFrame::TSimulatorControlsFrame(TSimulatorFramesContext Context, QWidget* Parent)
    : QWidget(Parent),
      FContext(std::move(Context)),
      FImages(LoadPictureList(QStringLiteral("SimulatorCommandsImageList"))) {
  setObjectName(QStringLiteral("SimulatorControlsFrame"));
  // The order matters: the later calls use the widgets made here, and Retranslate must build the
  // state messages before UpdateObjects can show one.
  CreateControls();
  GNURetranslateManager().Add(this, [this](QObject*) { Retranslate(); });
  UpdateProperties();
  Retranslate();
  UpdateObjects();
}

TSimulatorControlsFrame::~TSimulatorControlsFrame() {
  // The registered callback holds this, so it has to be withdrawn before the frame is gone.
  GNURetranslateManager().Remove(this);
  OnSimulatorOscilloscopeRequest = {};
}

void TSimulatorControlsFrame::CreateControls() {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(2, 2, 2, 6);
  root->setSpacing(4);
  FTitle = new QLabel(_("Simulator Controls"), this);
  FTitle->setObjectName(QStringLiteral("TitleLabel"));
  FTitle->setAlignment(Qt::AlignCenter);
  FTitle->setAutoFillBackground(true);
  FTitle->setMinimumHeight(20);
  root->addWidget(FTitle);

  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(6, 0, 6, 0);
  buttons->setSpacing(2);
  for (int i = 0; i < kSimulatorCommandCount; ++i) {
    auto* b = new QToolButton(this);
    b->setObjectName(QLatin1String(kCommands[i].Name));
    b->setText(_(kCommands[i].Text));
    b->setToolTip(_(kCommands[i].Text));
    b->setAutoRaise(true);
    b->setFixedSize(kButtonSize, kButtonSize);
    b->setIconSize(QSize(kImageSize, kImageSize));
    b->setFocusPolicy(Qt::NoFocus);
    const auto command = static_cast<TSimulatorCommand>(i);
    // The command is captured by value; it is a local of this loop pass and is gone when the click
    // comes.
    connect(b, &QToolButton::clicked, this, [this, command]() { CommandsClick(command); });
    FButtons[size_t(i)] = b;
    // The oscilloscope stands apart from the playback commands.
    if (command == sicm_Oscilloscope) buttons->addStretch(1);
    buttons->addWidget(b);
  }
  root->addLayout(buttons);

  // Builds one label, value and slider group and hands the widgets back through the reference
  // parameters, so both groups share one layout. The panel and its children belong to the frame
  // through Qt's parent links.
  const auto trackPanel = [this, root](const QString& Name, QLabel*& Label, THTMLStaticText*& Value, QSlider*& Bar) {
    auto* panel = new QWidget(this);
    panel->setObjectName(Name);
    auto* grid = new QVBoxLayout(panel);
    grid->setContentsMargins(8, 0, 8, 0);
    grid->setSpacing(0);
    auto* row = new QHBoxLayout;
    Label = new QLabel(panel);
    Value = new THTMLStaticText(panel);
    Value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(Label);
    row->addStretch(1);
    row->addWidget(Value);
    grid->addLayout(row);
    Bar = new QSlider(Qt::Horizontal, panel);
    Bar->setFocusPolicy(Qt::NoFocus);
    grid->addWidget(Bar);
    root->addWidget(panel);
    return panel;
  };
  FToolpathTimeLinePanel = trackPanel(QStringLiteral("ToolpathTimeLinePanel"), FToolpathTimeLineLabel,
                                      FToolpathTimeLineValue, FToolpathTimeLine);
  FToolpathTimeLine->setObjectName(QStringLiteral("ToolpathTimeLine"));
  FPlaybackTimePanel =
      trackPanel(QStringLiteral("PlaybackTimePanel"), FPlaybackTimeLabel, FPlaybackTimeValue, FPlaybackTime);
  FPlaybackTime->setObjectName(QStringLiteral("PlaybackTime"));
  // Set before the signals are connected, so that building the panel sends nothing to the
  // simulator.
  FPlaybackTime->setRange(kSpeedMin, kSpeedMax);
  connect(FToolpathTimeLine, &QSlider::valueChanged, this, [this]() { ToolpathTimeLineChange(); });
  connect(FPlaybackTime, &QSlider::valueChanged, this, [this]() { PlaybackTimeChange(); });
  // While the thumb is held, its moves still reach the simulator, but SetSpeedLive does not write
  // the track back, so a refresh from the timer cannot pull the thumb away from the user.
  connect(FPlaybackTime, &QSlider::sliderPressed, this, [this]() { FPlaybackTimeInModify = true; });
  connect(FPlaybackTime, &QSlider::sliderReleased, this, [this]() { FPlaybackTimeInModify = false; });
  connect(FPlaybackTimeValue, &THTMLStaticText::DoubleClicked, this, [this]() { PlaybackTimeDblClick(); });

  FSimulatorInactivePanel = new QWidget(this);
  FSimulatorInactivePanel->setObjectName(QStringLiteral("SimulatorInactivePanel"));
  auto* inactive = new QVBoxLayout(FSimulatorInactivePanel);
  inactive->setContentsMargins(8, 4, 8, 4);
  FSimulatorInactiveLabel = new THTMLStaticText(FSimulatorInactivePanel);
  FSimulatorInactiveLabel->setObjectName(QStringLiteral("SimulatorInactiveLabel"));
  FSimulatorInactiveLabel->setWordWrap(true);
  FSimulatorInactiveLabel->setAlignment(Qt::AlignCenter);
  FSimulatorInactiveLabel->setMinimumHeight(2 * (kButtonSize + 8));
  // The messages ask for FONT size 10, meant in points; rich text takes sizes above 7 as its largest step, twice the
  // label's own font, so the label's font is half of that.
  QFont font = FSimulatorInactiveLabel->font();
  font.setPointSizeF(kMessagePointSize / 2);
  FSimulatorInactiveLabel->setFont(font);
  inactive->addWidget(FSimulatorInactiveLabel);
  root->addWidget(FSimulatorInactivePanel);
  FSimulatorInactivePanel->hide();
  // Seven buttons of 36 pixels with 2 pixels each and 40 to spare give 306. With the width fixed,
  // adjustSize changes only the height when the message is swapped in.
  setFixedWidth(kSimulatorCommandCount * (kButtonSize + 2) + 40);
  adjustSize();
}

void TSimulatorControlsFrame::Retranslate() {
  FTitle->setText(_("Simulator Controls"));
  for (int i = 0; i < kSimulatorCommandCount; ++i) {
    FButtons[size_t(i)]->setText(_(kCommands[i].Text));
    FButtons[size_t(i)]->setToolTip(_(kCommands[i].Text));
  }
  FToolpathTimeLineLabel->setText(_("Toolpath Time Line"));
  FPlaybackTimeLabel->setText(_("Playback Time"));
  // Only the stored texts change here; a message already on screen is replaced when ShowMessage
  // next runs.
  FStateMessage01 = StateMessage(_("Simulator disabled in <B>Program Settings</B> option."));
  // The limit is put in after the translation, so the key that is looked up still contains %d.
  FStateMessage02 = StateMessage(_("To avoid overuse of computer resources, simulation data are not created when the "
                                   "program execution estimated time exceeds %d hours.")
                                     .replace(QStringLiteral("%d"), QString::number(kSimulationHoursLimit)));
  FStateMessage03 = StateMessage(_("No axes movement data available."));
  QPalette p = FSimulatorInactiveLabel->palette();
  // The message takes the disabled text colour although the label itself stays enabled.
  p.setColor(QPalette::WindowText, QApplication::palette().color(QPalette::Disabled, QPalette::WindowText));
  FSimulatorInactiveLabel->setPalette(p);
}

void TSimulatorControlsFrame::UpdateProperties() {
  // Without a callback the default is used. In the Windows byte order 0xA1684A gives red 0x4A,
  // green 0x68 and blue 0xA1.
  const uint32_t colour = FContext.FloatPanelsBorderColor ? FContext.FloatPanelsBorderColor() : 0xA1684A;
  FRootShapeColor = WindowsColor(colour);
  QPalette p = FTitle->palette();
  p.setColor(QPalette::Window, FRootShapeColor);
  p.setColor(QPalette::WindowText, Qt::white);
  FTitle->setPalette(p);
  update();
}

void TSimulatorControlsFrame::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Window));
  painter.setPen(QPen(FRootShapeColor, 2));
  // The rectangle is drawn in by one pixel so that the 2 pixel pen lies wholly inside the widget.
  painter.drawRect(rect().adjusted(1, 1, -1, -1));
}

QColor TSimulatorControlsFrame::GutterColor(const QSlider* TrackBar) {
  return TrackBar->property(kGutterProperty).value<QColor>();
}

// ---- Handlers ----

void TSimulatorControlsFrame::CommandsClick(TSimulatorCommand Command) {
  if (FInUpdate) return;
  // The oscilloscope must branch off before the table's Operation is used: its row holds
  // smop_Start, which would start the playback.
  if (Command == sicm_Oscilloscope) {
    if (OnSimulatorOscilloscopeRequest) OnSimulatorOscilloscopeRequest();
  } else if (FContext.Simulator) {
    FContext.Simulator->SimulatorRun(kCommands[Command].Operation);
  }
  UpdateObjects();
}

void TSimulatorControlsFrame::PlaybackTimeChange() {
  // Without this check a refresh that moves the slider would set the simulator's speed from the
  // widget.
  if (FInUpdate) return;
  if (FContext.Simulator) FContext.Simulator->SetSimulatorSpeedTrack(FPlaybackTime->value());
  UpdateObjects();
}

void TSimulatorControlsFrame::PlaybackTimeDblClick() {
  if (FInUpdate) return;
  // Track 0 is the middle of the slider's range. The simulator is set first, and the refresh below
  // then moves the thumb to the track it reports.
  if (FContext.Simulator) FContext.Simulator->SetSimulatorSpeedTrack(0);
  UpdateObjects();
}

void TSimulatorControlsFrame::ToolpathTimeLineChange() {
  if (FInUpdate) return;
  // The refresh keeps the slider's minimum at 0, so the value is not negative when it is cast.
  if (FContext.Simulator) FContext.Simulator->SetSimulatorCurrentTime(uint32_t(FToolpathTimeLine->value()));
  UpdateObjects();
}

// ---- Refresh ----

void TSimulatorControlsFrame::UpdateObjects() {
  // The flag also covers the failure branch, which moves both sliders too.
  FInUpdate = true;
  CallProtected(
      lcProcess, Q_FUNC_INFO,
      [this]() {
        Refresh();
        return true;
      },
      [this]() {
        // Any failure leaves the inactive form.
        SetAllButtonsDisabled();
        SetTimeLineDisabled();
        SetSpeedDisabled();
      });
  FInUpdate = false;
}

void TSimulatorControlsFrame::Refresh() {
  ISimulatorLink* simulator = FContext.Simulator;
  // ShowMessage(false) still shows the message when the simulation is disabled by option; in the
  // other cases the disabled sliders stay visible.
  const auto inactive = [this]() {
    SetAllButtonsDisabled();
    SetTimeLineDisabled();
    SetSpeedDisabled();
    ShowMessage(false);
  };
  // The pointers are tested before they are used, and everything below relies on a simulator and a
  // compiled program.
  if (!simulator || !FContext.Program || !FContext.Program->Compiled()) return inactive();
  if (!simulator->SimulatorHasData()) {
    SetAllButtonsDisabled();
    SetTimeLineDisabled();
    SetSpeedDisabled();
    return ShowMessage(true);
  }
  // Without a state source the machine counts as disconnected, which is one of the live states.
  const TStateMachine state = FContext.MachineState ? FContext.MachineState() : smDisconnected;
  if (!PanelLiveIn(state)) return inactive();

  for (int i = 0; i < kSimulatorCommandCount; ++i) {
    const auto command = static_cast<TSimulatorCommand>(i);
    // The oscilloscope is left out because SimulatorCan would be asked about its placeholder
    // operation; it is set further down from the command-line switch.
    if (command != sicm_Oscilloscope) SetButton(command, simulator->SimulatorCan(kCommands[i].Operation));
  }
  const uint32_t range = FContext.Program->ToolPathInfo().WorkPlannedTime;
  switch (state) {
    case smDisconnected:
    // No playback position applies in these states, so the bar stands at 0 but can be moved.
    case smIdle: SetTimeLine(true, true, true, range, 0, false); break;
    case smSimulator: {
      const bool running = simulator->SimulatorState() == csst_Run;
      // During a run the bar only follows the playback. Once the run is halted it can be moved,
      // provided the frame itself is enabled.
      SetTimeLine(true, !running && isEnabled(), !running, range, simulator->SimulatorCurrentTime(), true);
      break;
    }
    default: SetTimeLineDisabled(); break;
  }
  SetSpeedLive();
  SetButton(sicm_Oscilloscope, FContext.ShowSimulatorPlot && FContext.ShowSimulatorPlot());
  ShowMessage(false);
}

void TSimulatorControlsFrame::SetButton(TSimulatorCommand Command, bool Enabled) {
  QToolButton* b = FButtons[Command];
  SetEnabledIfChanged(b, Enabled);
  const int image = Enabled ? kCommands[Command].ImageEnabled : kCommands[Command].ImageDisabled;
  // A missing property reads as 0, which is also a valid picture number (the disabled Start
  // picture). The icon test makes sure that this button gets its picture the first time.
  if (b->property("vxImage").toInt() == image && !b->icon().isNull()) return;
  b->setProperty("vxImage", image);
  // The list's own picture in both states: Qt would otherwise grey the enabled picture of a disabled button.
  QIcon icon;
  const QPixmap pixmap = FImages.Pixmap(image);
  icon.addPixmap(pixmap, QIcon::Normal);
  icon.addPixmap(pixmap, QIcon::Disabled);
  b->setIcon(icon);
}

void TSimulatorControlsFrame::SetAllButtonsDisabled() {
  for (int i = 0; i < kSimulatorCommandCount; ++i) SetButton(static_cast<TSimulatorCommand>(i), false);
}

void TSimulatorControlsFrame::SetTimeLine(bool LabelEnabled, bool BarEnabled, bool Active, uint32_t Range,
                                          uint32_t Position, bool ShowPosition) {
  SetEnabledIfChanged(FToolpathTimeLineLabel, LabelEnabled);
  SetEnabledIfChanged(FToolpathTimeLineValue, LabelEnabled);
  SetHTMLabelText(FormatElapsedMs(ShowPosition ? Position : 0, false), FToolpathTimeLineValue, false);
  SetHint(FToolpathTimeLineValue, QString());
  SetEnabledIfChanged(FToolpathTimeLine, BarEnabled);
  // Active sets only the colour. It can differ from BarEnabled: with the frame disabled and the
  // playback halted, the gutter stays in the active colour while the bar is disabled.
  SetGutterColor(FToolpathTimeLine, Active ? kActiveGutterColor : ButtonFaceColor());
  // The bar counts in int: a planned time beyond its range (only with "/simulator_unlimited_time") is cut there.
  const int maximum = int(std::min<uint32_t>(Range, uint32_t(std::numeric_limits<int>::max())));
  // The range comes before the value, since a slider cuts its value to the range it has at that
  // moment. Changing the range can itself move the value and raise valueChanged, which FInUpdate
  // holds back.
  if (FToolpathTimeLine->minimum() != 0 || FToolpathTimeLine->maximum() != maximum)
    FToolpathTimeLine->setRange(0, maximum);
  // A position past the end is shown at the end: 5000 in a range of 4000 gives 4000.
  FToolpathTimeLine->setValue(int(std::min<uint32_t>(Position, uint32_t(maximum))));
}

void TSimulatorControlsFrame::SetTimeLineDisabled() { SetTimeLine(false, false, false, 1, 0, false); }

void TSimulatorControlsFrame::SetSpeedDisabled() {
  SetEnabledIfChanged(FPlaybackTimeLabel, false);
  SetEnabledIfChanged(FPlaybackTimeValue, false);
  SetHTMLabelText(QStringLiteral("x1.0"), FPlaybackTimeValue, false);
  SetHint(FPlaybackTimeValue, QString());
  SetEnabledIfChanged(FPlaybackTime, false);
  SetGutterColor(FPlaybackTime, ButtonFaceColor());
  // This resets only the widget. Called from the refresh, it leaves the simulator's own speed as
  // it was, and SetSpeedLive shows that speed again later.
  FPlaybackTime->setValue(0);
}

void TSimulatorControlsFrame::SetSpeedLive() {
  ISimulatorLink* simulator = FContext.Simulator;
  SetEnabledIfChanged(FPlaybackTimeLabel, true);
  SetEnabledIfChanged(FPlaybackTimeValue, true);
  SetHint(FPlaybackTimeValue, _("Double Click to Reset"));
  const int32_t track = simulator->SimulatorSpeedTrack();
  const double factor = simulator->SimulatorSpeedFactor();
  // Slower playback is shown as a divisor: a negative track with factor 0.5 reads "/2.0", while a
  // factor of 2 on a positive track reads "x2.0".
  const QString text = track < 0 ? QString::asprintf("/%.1f", 1.0 / factor) : QString::asprintf("x%.1f", factor);
  SetHTMLabelText(text, FPlaybackTimeValue, false);
  SetEnabledIfChanged(FPlaybackTime, true);
  SetGutterColor(FPlaybackTime, kActiveGutterColor);
  if (!FPlaybackTimeInModify) FPlaybackTime->setValue(track);
}

void TSimulatorControlsFrame::ShowMessage(bool Forced) {
  // Without a simulator the status counts as empty, which alone does not bring up the message.
  const TCNCSimulatorDataStatus status = FContext.Simulator ? FContext.Simulator->SimulatorDataStatus() : cses_Empty;
  const bool showMessage = Forced || status == cses_DisabledByOption;
  // A floating panel sizes itself: the message takes the place of the time line and the speed.
  if (FSimulatorInactivePanel->isHidden() == showMessage) {
    FToolpathTimeLinePanel->setHidden(showMessage);
    FPlaybackTimePanel->setHidden(showMessage);
    FSimulatorInactivePanel->setHidden(!showMessage);
    adjustSize();
  }
  if (!showMessage) return;
  QString message;
  switch (status) {
    case cses_DisabledByOption: message = FStateMessage01; break;
    case cses_DisabledByCompiler: message = FStateMessage02; break;
    case cses_Empty: message = FStateMessage03; break;
    // The text stays empty here, which clears an older message from the label.
    case cses_HasData: break;
  }
  SetHTMLabelText(message, FSimulatorInactiveLabel, false);
}
