#include "vxUnitsLabels.h"

#include "vxUnitsUtils.h"

#include <QLabel>
#include <QLineEdit>

namespace {

void SetText(QLabel* label, const QString& text) {
  if (label != nullptr && label->text() != text) label->setText(text);
}

}  // namespace

void ShowAxisPosition(int axis, QLabel* label, int kind) {
  double position = 0.0;
  if (axis > 0) {
    if (IAxisDataSource* source = GetAxisDataSource())
      position = kind == 1 ? source->GetTCPMachinePosition(axis) : source->GetTCPProgramPosition(axis);
  }
  SetText(label, AxisPositionText(GetCurrentUnitsMode(), axis, position));
}

void ShowAxisTargetPosition(int axis, QLabel* label) {
  double position = 0.0;
  IAxisDataSource* source = GetAxisDataSource();
  if (axis > 0 && source != nullptr && source->GetStateMachine() != smSimulator)
    position = source->GetTCPTargetPosition(axis);
  SetText(label, AxisPositionText(GetCurrentUnitsMode(), axis, position));
}

void ShowAxisVelocity(int axis, QLabel* label) {
  double velocity = 0.0;
  if (IAxisDataSource* source = GetAxisDataSource(); source != nullptr && axis > 0)
    velocity = source->GetAxisVelocity(axis - 1);
  SetText(label, AxisVelocityText(GetCurrentUnitsMode(), velocity));
}

void ShowFeedValue(double feed, QLabel* label, QLabel* unitLabel) {
  const TValueWithUnit text = FeedValueText(GetCurrentUnitsMode(), feed);
  SetText(label, text.Value);
  SetText(unitLabel, text.Unit);
}

void ShowLengthValue(double value, QLabel* label) { SetText(label, LengthValueText(GetCurrentUnitsMode(), value)); }

void ShowAxisValue(int axis, double value, QLabel* label) {
  SetText(label, AxisValueText(GetCurrentUnitsMode(), axis, value));
}

void ShowBrakingDistance(double feed, double acceleration, QLabel* label, QLabel* unitLabel) {
  const TValueWithUnit text = BrakingDistanceText(GetCurrentUnitsMode(), feed, acceleration);
  SetText(label, text.Value);
  SetText(unitLabel, text.Unit);
}

void SetEditAlignment(QLineEdit* edit, int alignment, int leftMargin, int rightMargin) {
  if (edit == nullptr) return;
  // Alignment 0 adds nothing: the edit keeps the alignment it has.
  if (alignment == 1)
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  else if (alignment == 2)
    edit->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  const QMargins margins = edit->textMargins();
  edit->setTextMargins(leftMargin, margins.top(), rightMargin, margins.bottom());
}
