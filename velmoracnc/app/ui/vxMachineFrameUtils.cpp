/*
 * Small helpers for the machine's panels: tests of the board's data, setters that touch a widget
 * only on a real change, and builders for floating panels and their labels. The setters suit
 * refreshes that repeat, because an unchanged value costs a comparison instead of a new layout or
 * repaint. BuildFloatPanel puts the others together: it colours the frame, lays the root panel
 * over it and, given a caption, adds a title bar.
 */
#include "vxMachineFrameUtils.h"

#include "vxAxisLetters.h"
#include "vxCNCManagerRoles.h"
#include "vxControllerSettings.h"
#include "vxKyronDataMonitor.h"
#include "vxQtColor.h"
#include "vxTargetKyronTypes.h"

#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QWidget>

bool BoardDataValid(IMachineStateLink& MachineState) {
  const TKyronDataMonitor* monitor = MachineState.KyronDataMonitor();
  // The null test stands first because the last condition reads through the monitor.
  return monitor != nullptr && MachineState.ConnectionState() == cncs_Connected &&
         IsValidValueState(monitor->ValueStateBlockA());
}

int32_t BoardAxisType(IMachineSettingsLink& MachineSettings, int Index) {
  TControllerSettings* board = MachineSettings.ControllerSettings();
  // Without controller settings the axis reads as disabled, so callers need no test of their own.
  return board ? board->GetValueByName(AxisTypeSettingName(Index)) : kAxisTypeDisabled;
}

void SetTextIfChanged(QLabel* Label, const QString& Text) {
  if (Label->text() != Text) Label->setText(Text);
}

void SetToolTipIfChanged(QWidget* Widget, const QString& Text) {
  if (Widget->toolTip() != Text) Widget->setToolTip(Text);
}

void SetEnabledIfChanged(QWidget* Widget, bool Enabled) {
  if (Widget && Widget->isEnabled() != Enabled) Widget->setEnabled(Enabled);
}

void SetVisibleIfChanged(QWidget* Widget, bool Visible) {
  // isHidden() is the widget's own flag. isVisible() would be false whenever a parent is hidden,
  // and the widget would then be set again on each call.
  if (Widget && Widget->isHidden() == Visible) Widget->setVisible(Visible);
}

void SetLabelColor(QLabel* Label, const QColor& Color) {
  QPalette p = Label->palette();
  // Comparing the active group is enough, as both groups are set together below.
  if (p.color(QPalette::Active, QPalette::WindowText) == Color) return;
  p.setColor(QPalette::Active, QPalette::WindowText, Color);
  p.setColor(QPalette::Inactive, QPalette::WindowText, Color);
  Label->setPalette(p);
}

TFloatPanelParts BuildFloatPanel(QWidget* Frame, int Width, int Height, const QString& Caption) {
  TFloatPanelParts parts;
  Frame->setFixedSize(Width, Height);
  Frame->setAutoFillBackground(true);
  // The frame's background serves as the outline: the root panel leaves one pixel free on each
  // side, so a frame 338 wide holds a root panel of 336 starting at 1.
  SetFloatPanelBorderColor(Frame, 0xA1684A);
  parts.RootPanel = new QWidget(Frame);
  parts.RootPanel->setObjectName(QStringLiteral("RootPanel"));
  parts.RootPanel->setGeometry(1, 1, Width - 2, Height - 2);
  parts.RootPanel->setAutoFillBackground(true);
  // The root panel in the face colour (not the outline colour the frame's palette passes down).
  QPalette root = parts.RootPanel->palette();
  root.setColor(QPalette::Window, QApplication::palette().color(QPalette::Window));
  parts.RootPanel->setPalette(root);
  // An empty caption ends here, with no title panel or label made.
  if (Caption.isEmpty()) return parts;
  parts.TitlePanel = new QWidget(parts.RootPanel);
  parts.TitlePanel->setObjectName(QStringLiteral("TitlePanel"));
  parts.TitlePanel->setGeometry(0, 0, Width - 2, kFloatPanelTitleHeight);
  parts.TitlePanel->setAutoFillBackground(true);
  QPalette title = parts.TitlePanel->palette();
  title.setColor(QPalette::Window, kFloatPanelsBorderColor);
  parts.TitlePanel->setPalette(title);
  parts.TitleLabel = MakeFrameLabel(parts.TitlePanel, QStringLiteral("TitleLabel"), Caption, 11, false, true);
  parts.TitleLabel->setAlignment(Qt::AlignCenter);
  parts.TitleLabel->setGeometry(0, 0, Width - 2, kFloatPanelTitleHeight);
  SetLabelColor(parts.TitleLabel, Qt::white);
  return parts;
}

void SetFloatPanelBorderColor(QWidget* Frame, uint32_t Color) {
  QPalette p = Frame->palette();
  const QColor c = TColorToQColor(Color);
  // Skipping an equal colour avoids a palette change, which would pass down to the child widgets.
  if (p.color(QPalette::Window) == c) return;
  p.setColor(QPalette::Window, c);
  Frame->setPalette(p);
}

QLabel* MakeFrameLabel(QWidget* Parent, const QString& Name, const QString& Text, int PixelSize, bool Right,
                       bool Bold) {
  auto* label = new QLabel(Text, Parent);
  label->setObjectName(Name);
  QFont font(QStringLiteral("Tahoma"));
  // The size is in pixels, not points, so it fits the fixed pixel geometry of the panels.
  font.setPixelSize(PixelSize);
  font.setBold(Bold);
  label->setFont(font);
  label->setAlignment((Right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
  return label;
}
