/*
 * Shows one override either as read-only text or as a slider, and sends the operator's slider
 * changes to the machine. The type chosen with SetOverrideType indexes two parallel tables, which
 * give the caption, the settings prefix, the colour and the monitor getter. Enable and Disable are
 * the refresh: each reads the control mode from the board settings again and picks the panel from
 * it. FInUpdate marks moves made by the program so that they are not sent back as operator
 * changes, while the hold flag and its deadline keep Enable from moving a slider that is in use.
 */
#include "vxOverrideFrame.h"

#include "vxAppUiLog.h"
#include "vxCNCManagerRoles.h"
#include "vxControllerSettings.h"
#include "vxExceptionUtils.h"
#include "vxGNUGetTextUtils.h"
#include "vxKyronDataMonitor.h"
#include "vxMachineFrameUtils.h"
#include "vxQtColor.h"
#include "vxTimeUtils.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QSlider>

#include <algorithm>

namespace {

// Indexed by the numeric value of TCNCOverrideType, so the rows must stay in enumeration order and
// kMonitorValues must list its getters in the same order. Colours are 0x00BBGGRR: 0x0080FF is red
// 255, green 128, blue 0, an orange.
const TOverrideTypeInfo kOverrideTypes[] = {
    {cnot_Jog, "Jog OVR", "Jog", 0x0080FF},
    {cnot_Spindle, "Spindle OVR", "Spindle", 0xFFA060},
    {cnot_Fast, "Fast OVR", "Fast", 0x00BFB1},
    {cnot_Feed, "Feed OVR", "Feed", 0x00C084},
    {cnot_XForward, "Feed OVR Custom 1", "XFw", 0x0000FF},
    {cnot_XBackward, "Feed OVR Custom 2", "XBw", 0xFFFF00},
    {cnot_PlasmaPower, "Plasma Power OVR", "PlasmaPower", 0xFF5500},
    {cnot_PlasmaVoltage, "Plasma Voltage OVR", "PlasmaVoltage", 0xFF0080},
};
constexpr int kOverrideTypeCount = int(std::size(kOverrideTypes));

// The monitor's value of each type, in type order.
int16_t (TKyronDataMonitor::*const kMonitorValues[])() const = {
    &TKyronDataMonitor::JogOverride,         &TKyronDataMonitor::SpindleOverride,
    &TKyronDataMonitor::FastOverride,        &TKyronDataMonitor::FeedOverride,
    &TKyronDataMonitor::XFwOverride,         &TKyronDataMonitor::XBwOverride,
    &TKyronDataMonitor::PlasmaPowerOverride, &TKyronDataMonitor::PlasmaVoltageOverride,
};

// Reset of a double click: 100 %, or the maximum when that is lower.
constexpr int32_t kDefaultOverride = 100;
// The show panel's background and the grey of its disabled texts.
constexpr uint32_t kShowPanelColor = 0x00C084;
constexpr QColor kDisabledTextColor{0x40, 0x40, 0x40};

QLabel* MakeOverrideLabel(QWidget* Parent, const char* Name, int PixelSize, bool Bold) {
  auto* l = new QLabel(Parent);
  l->setObjectName(QLatin1String(Name));
  QFont f(QStringLiteral("Tahoma"));
  f.setPixelSize(PixelSize);
  f.setBold(Bold);
  l->setFont(f);
  return l;
}

}  // namespace

// Numbers outside the listed ranges, negative ones included, hide the override: 12 gives the
// slider, 13 the display, 21 nothing.
TOverrideControlClass OverrideControlClass(int32_t ControlMode) {
  if (ControlMode == 0 || (ControlMode >= 5 && ControlMode <= 7) || (ControlMode >= 13 && ControlMode <= 20))
    return occDisplay;
  if ((ControlMode >= 1 && ControlMode <= 4) || (ControlMode >= 8 && ControlMode <= 12)) return occSlider;
  return occHidden;
}

// The clamp keeps the table access in range for any value cast to the enumeration: -1 yields the
// jog row and 99 the plasma voltage row.
const TOverrideTypeInfo& OverrideTypeInfo(TCNCOverrideType Type) {
  return kOverrideTypes[std::clamp(int(Type), 0, kOverrideTypeCount - 1)];
}

TOverrideFrame::TOverrideFrame(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings,
                               IMachineMotionLink& MachineMotion, QWidget* Parent)
    : QWidget(Parent), FMachineState(MachineState), FMachineSettings(MachineSettings), FMachineMotion(MachineMotion) {
  setFixedSize(kWidth, kHeight);
  FEditPanel = new QWidget(this);
  FEditPanel->setObjectName(QStringLiteral("EditPanel"));
  FEditPanel->setGeometry(0, 0, kWidth, kHeight);
  FEditOverrideLabel = MakeOverrideLabel(FEditPanel, "EditOverrideLabel", 13, true);
  FEditOverrideLabel->setGeometry(8, 2, 120, 18);
  FEditOverrideValue = MakeOverrideLabel(FEditPanel, "EditOverrideValue", 13, true);
  FEditOverrideValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  FEditOverrideValue->setGeometry(128, 2, 50, 18);
  FEditOverrideValue->setToolTip(_("Double Click to Reset"));
  FEditOverride = new QSlider(Qt::Horizontal, FEditPanel);
  FEditOverride->setObjectName(QStringLiteral("EditOverride"));
  FEditOverride->setGeometry(6, 22, kWidth - 12, 22);
  // A wheel step is the operator's change too: the slider takes the focus with it, so that the step is sent.
  FEditOverride->setFocusPolicy(Qt::WheelFocus);
  FShowPanel = new QWidget(this);
  FShowPanel->setObjectName(QStringLiteral("ShowPanel"));
  FShowPanel->setGeometry(0, 0, kWidth, kHeight);
  FShowPanel->setAutoFillBackground(true);
  QPalette p = FShowPanel->palette();
  p.setColor(QPalette::Window, TColorToQColor(kShowPanelColor));
  FShowPanel->setPalette(p);
  FShowOverrideLabel = MakeOverrideLabel(FShowPanel, "ShowOverrideLabel", 13, true);
  FShowOverrideLabel->setGeometry(8, 2, 170, 16);
  FShowOverride = MakeOverrideLabel(FShowPanel, "ShowOverride", 27, false);
  FShowOverride->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  FShowOverride->setGeometry(60, 16, 100, 30);
  FShowOverrideUnit = MakeOverrideLabel(FShowPanel, "ShowOverrideUnit", 12, false);
  FShowOverrideUnit->setText(QStringLiteral("%"));
  FShowOverrideUnit->setGeometry(164, 26, 18, 16);
  FShowPanel->hide();

  // These two signals cover dragging the handle; presses on the groove, keys and the wheel are
  // caught in eventFilter. A press also clears the deadline, since the flag alone holds the slider
  // until the release starts a new one.
  connect(FEditOverride, &QSlider::sliderPressed, this, [this]() {
    FOverrideInModify = true;
    FOverrideInModifyTimed = 0;
  });
  connect(FEditOverride, &QSlider::sliderReleased, this, [this]() {
    FOverrideInModify = false;
    FOverrideInModifyTimed = GetTickCount64() + kModifyHoldMs;
  });
  connect(FEditOverride, &QSlider::valueChanged, this, [this](int Position) { TrackBarChange(Position); });
  // The filter watches the labels and the panel as well, so that a click beside the slider can
  // give it the focus that TrackBarChange demands.
  for (QObject* o : {static_cast<QObject*>(FEditPanel), static_cast<QObject*>(FEditOverrideLabel),
                     static_cast<QObject*>(FEditOverrideValue), static_cast<QObject*>(FEditOverride)})
    o->installEventFilter(this);
  // Comes last because it writes to both caption labels, which must exist by then.
  SetOverrideType(cnot_Jog);
}

// Changes only the captions and the type used for later lookups; value, range and visible panel
// follow at the next Enable or Disable.
void TOverrideFrame::SetOverrideType(int32_t Type) {
  if (Type < 0 || Type >= kOverrideTypeCount) return;
  FOverrideType = static_cast<TCNCOverrideType>(Type);
  const QString caption = _(OverrideTypeInfo(FOverrideType).Caption);
  FEditOverrideLabel->setText(caption);
  FShowOverrideLabel->setText(caption);
  // The slider colour belongs to the type, so the remembered state is dropped; otherwise SetGutter
  // would see no change and keep the previous type's colour.
  FGutterState = -1;
}

// Reads through the getter pointer stored for the current type; without a monitor the value is 0.
int32_t TOverrideFrame::OverrideValue() const {
  const TKyronDataMonitor* monitor = FMachineState.KyronDataMonitor();
  return monitor ? (monitor->*kMonitorValues[FOverrideType])() : 0;
}

// A refusal is only logged and the caller is not told, so the label and slider keep the requested
// value until a later refresh replaces it.
void TOverrideFrame::SetOverrideValue(int32_t Value) {
  if (!FMachineMotion.SetOverrideValue(FOverrideType, static_cast<int16_t>(Value)))
    qCInfo(lcAppUi) << "override" << OverrideTypeInfo(FOverrideType).SettingsPrefix << "not set to" << Value;
}

// Joins the type's prefix and the suffix into the setting's name: for cnot_XForward, "XFw" and
// "OverrideMin" give "XFwOverrideMin". Without board settings every setting reads 0, which makes
// the control mode 0 and therefore selects the display panel.
int32_t TOverrideFrame::Setting(const char* Suffix) const {
  TControllerSettings* board = FMachineSettings.ControllerSettings();
  return board ? board->GetValueByName(QLatin1String(OverrideTypeInfo(FOverrideType).SettingsPrefix) +
                                       QLatin1String(Suffix))
               : 0;
}

int32_t TOverrideFrame::ControlMode() const { return Setting("OverrideControlMode"); }

// True while the slider is held or the deadline lies ahead. A release at tick 1000 sets the
// deadline to 1200: tick 1199 still holds, tick 1200 clears it and lets the refresh through. Not
// const, because an expired deadline is reset to 0 here.
bool TOverrideFrame::OverrideInModify() {
  if (FOverrideInModify) return true;
  if (FOverrideInModifyTimed == 0) return false;
  if (FOverrideInModifyTimed > GetTickCount64()) return true;
  FOverrideInModifyTimed = 0;
  return false;
}

// Runs on every refresh, so the style sheet is set only when the state differs from the remembered
// one; -1 matches neither state and forces it.
void TOverrideFrame::SetGutter(bool Enabled) {
  const int state = Enabled ? 1 : 0;
  if (FGutterState == state) return;
  FGutterState = state;
  const QColor c =
      Enabled ? TColorToQColor(OverrideTypeInfo(FOverrideType).SliderColor) : palette().color(QPalette::Button);
  // The whole slider is styled: a style sheet that names only the filled part is not applied by every style.
  FEditOverride->setStyleSheet(
      QStringLiteral("QSlider::groove:horizontal { height: 6px; background: #d4d4d4; border-radius: 3px; }"
                     "QSlider::sub-page:horizontal { background: %1; border-radius: 3px; }"
                     "QSlider::handle:horizontal { background: #fafafa; border: 1px solid #808080; width: 12px;"
                     " margin: -5px 0; border-radius: 3px; }")
          .arg(c.name()));
}

void TOverrideFrame::Enable(int32_t Value, bool Locked) {
  // Only the low 16 bits count, read as signed: 65535 becomes -1.
  const auto value = static_cast<int16_t>(Value);
  // Must be set before the range or the position is touched: setRange can itself move the position
  // into the new limits, and both calls then emit valueChanged, which TrackBarChange would
  // otherwise send to the machine if the slider has the focus.
  FInUpdate = true;
  setFocusPolicy(Qt::NoFocus);
  // The panel is enabled before its children, since a Qt child stays disabled as long as its
  // parent is.
  SetEnabledIfChanged(FEditPanel, true);
  switch (OverrideControlClass(ControlMode())) {
    case occDisplay:
      for (QLabel* l : {FShowOverrideLabel, FShowOverride, FShowOverrideUnit}) SetLabelColor(l, Qt::black);
      SetTextIfChanged(FShowOverride, QString::number(value));
      SetVisibleIfChanged(FShowPanel, true);
      SetVisibleIfChanged(FEditPanel, false);
      break;
    case occSlider: {
      const int32_t min = Setting("OverrideMin");
      const int32_t max = Setting("OverrideMax");
      // The range follows the settings even while the operator holds the slider; only the text and
      // the position below wait for the hold to end.
      if (FEditOverride->minimum() != min || FEditOverride->maximum() != max) FEditOverride->setRange(min, max);
      SetEnabledIfChanged(FEditOverrideLabel, !Locked);
      SetEnabledIfChanged(FEditOverrideValue, !Locked);
      SetToolTipIfChanged(FEditOverrideValue, Locked ? QString() : _("Double Click to Reset"));
      SetEnabledIfChanged(FEditOverride, !Locked);
      SetGutter(!Locked);
      if (!OverrideInModify()) {
        // The label shows the value as passed, whereas the slider limits it to its range: with a
        // maximum of 100, a value of 120 reads "120%" beside a slider at 100.
        SetTextIfChanged(FEditOverrideValue, QStringLiteral("%1%").arg(value));
        if (FEditOverride->value() != value) FEditOverride->setValue(value);
      }
      SetVisibleIfChanged(FEditPanel, true);
      SetVisibleIfChanged(FShowPanel, false);
      break;
    }
    case occHidden:
      SetVisibleIfChanged(FEditPanel, false);
      SetVisibleIfChanged(FShowPanel, false);
      break;
  }
  FInUpdate = false;
}

// Unlike Enable, this ignores the operator's hold: the texts go to zero and the slider to its
// minimum at once.
void TOverrideFrame::Disable() {
  FInUpdate = true;
  setFocusPolicy(Qt::NoFocus);
  SetEnabledIfChanged(FEditPanel, false);
  switch (OverrideControlClass(ControlMode())) {
    case occDisplay:
      for (QLabel* l : {FShowOverrideLabel, FShowOverride, FShowOverrideUnit}) SetLabelColor(l, kDisabledTextColor);
      SetTextIfChanged(FShowOverride, QStringLiteral("0"));
      SetVisibleIfChanged(FShowPanel, true);
      SetVisibleIfChanged(FEditPanel, false);
      break;
    case occSlider: {
      SetEnabledIfChanged(FEditOverrideLabel, false);
      SetEnabledIfChanged(FEditOverrideValue, false);
      SetToolTipIfChanged(FEditOverrideValue, QString());
      SetTextIfChanged(FEditOverrideValue, QStringLiteral("0%"));
      SetEnabledIfChanged(FEditOverride, false);
      SetGutter(false);
      const int32_t min = Setting("OverrideMin");
      const int32_t max = Setting("OverrideMax");
      if (FEditOverride->minimum() != min || FEditOverride->maximum() != max) FEditOverride->setRange(min, max);
      // Zero may lie outside the range, so the slider rests at its minimum while the label reads
      // "0%"; with a minimum of 10 the two differ. FInUpdate keeps this move from being sent as a
      // new override.
      if (FEditOverride->value() != min) FEditOverride->setValue(min);
      SetVisibleIfChanged(FEditPanel, true);
      SetVisibleIfChanged(FShowPanel, false);
      break;
    }
    case occHidden:
      SetVisibleIfChanged(FEditPanel, false);
      SetVisibleIfChanged(FShowPanel, false);
      break;
  }
  FInUpdate = false;
}

void TOverrideFrame::TrackBarChange(int Position) {
  // Only the operator's change is sent: the program's own moves happen while FInUpdate is set or without focus.
  if (FInUpdate || !FEditOverride->hasFocus()) return;
  // Blocks re-entry while the value is being sent and the label painted.
  FInUpdate = true;
  CallProtected(lcAppUi, Q_FUNC_INFO, [&]() {
    SetOverrideValue(Position);
    FEditOverrideValue->setText(QStringLiteral("%1%").arg(Position));
    // Paints at once instead of waiting for the event loop, so the figure keeps up with the handle
    // during a drag.
    FEditOverrideValue->repaint();
    return true;
  });
  FInUpdate = false;
}

// With a maximum of 150 the target is 100, with a maximum of 80 it is 80. FInUpdate suppresses
// TrackBarChange, and the value is sent explicitly: this gives exactly one send, even if the
// slider already stood there and emits no valueChanged.
void TOverrideFrame::ResetToDefault() {
  FInUpdate = true;
  CallProtected(lcAppUi, Q_FUNC_INFO, [&]() {
    FEditOverride->setValue(std::min(kDefaultOverride, Setting("OverrideMax")));
    // Read back because the slider also applies its minimum: with a range of 110 to 150, asking
    // for 100 gives 110, and 110 is what is shown and sent.
    const int position = FEditOverride->value();
    FEditOverrideValue->setText(QStringLiteral("%1%").arg(position));
    SetOverrideValue(position);
    FOverrideInModifyTimed = GetTickCount64() + kModifyHoldMs;
    return true;
  });
  FInUpdate = false;
}

// Observes events without consuming them; they go on to the watched widget afterwards. The hold is
// therefore already in place when the slider reacts to a press or a key.
bool TOverrideFrame::eventFilter(QObject* Watched, QEvent* Event) {
  switch (Event->type()) {
    case QEvent::MouseButtonPress:
      if (Watched != FEditOverride && FEditOverride->isEnabled()) FEditOverride->setFocus(Qt::MouseFocusReason);
      // Any press on the slider holds it, on the handle or on the groove (a page step).
      if (Watched == FEditOverride) {
        FOverrideInModify = true;
        FOverrideInModifyTimed = 0;
      }
      break;
    case QEvent::MouseButtonRelease:
      if (Watched == FEditOverride) {
        FOverrideInModify = false;
        FOverrideInModifyTimed = GetTickCount64() + kModifyHoldMs;
      }
      break;
    case QEvent::Wheel:
      // A wheel step has no release: the hold runs from the step.
      if (Watched == FEditOverride && FEditOverride->isEnabled() && !FOverrideInModify)
        FOverrideInModifyTimed = GetTickCount64() + kModifyHoldMs;
      break;
    case QEvent::MouseButtonDblClick:
      if (Watched == FEditOverrideValue && FEditOverrideValue->isEnabled()) ResetToDefault();
      break;
    case QEvent::KeyPress:
      if (Watched == FEditOverride) {
        FOverrideInModify = true;
        FOverrideInModifyTimed = 0;
      }
      break;
    case QEvent::KeyRelease:
      // A key kept down produces release and press pairs by auto-repeat; only the real release
      // ends the hold and starts the deadline.
      if (Watched == FEditOverride && !static_cast<QKeyEvent*>(Event)->isAutoRepeat()) {
        FOverrideInModify = false;
        FOverrideInModifyTimed = GetTickCount64() + kModifyHoldMs;
      }
      break;
    default: break;
  }
  return QWidget::eventFilter(Watched, Event);
}
