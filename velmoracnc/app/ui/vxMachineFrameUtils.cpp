#include "vxMachineFrameUtils.h"

#include "vxAxisLetters.h"
#include "vxCNCManager.h"
#include "vxControllerSettings.h"
#include "vxKyronDataMonitor.h"
#include "vxTargetKyronTypes.h"

#include <QLabel>
#include <QPalette>

bool BoardDataValid(TCNCManager& Manager) {
  const TKyronDataMonitor* monitor = Manager.KyronDataMonitor();
  return monitor != nullptr && Manager.ConnectionState() == cncs_Connected &&
         IsValidValueState(monitor->ValueStateBlockA());
}

int32_t BoardAxisType(TCNCManager& Manager, int Index) {
  TControllerSettings* board = Manager.ControllerSettings();
  return board ? board->GetValueByName(AxisLetterText(Index) + QStringLiteral("AxisType")) : kAxisTypeDisabled;
}

void SetTextIfChanged(QLabel* Label, const QString& Text) {
  if (Label->text() != Text) Label->setText(Text);
}

void SetEnabledIfChanged(QWidget* Widget, bool Enabled) {
  if (Widget && Widget->isEnabled() != Enabled) Widget->setEnabled(Enabled);
}

void SetVisibleIfChanged(QWidget* Widget, bool Visible) {
  if (Widget && Widget->isHidden() == Visible) Widget->setVisible(Visible);
}

void SetLabelColor(QLabel* Label, const QColor& Color) {
  QPalette p = Label->palette();
  if (p.color(QPalette::Active, QPalette::WindowText) == Color) return;
  p.setColor(QPalette::Active, QPalette::WindowText, Color);
  p.setColor(QPalette::Inactive, QPalette::WindowText, Color);
  Label->setPalette(p);
}
