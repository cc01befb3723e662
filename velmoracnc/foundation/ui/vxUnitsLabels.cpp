/*
 * Turns numbers into text in the current units mode and puts that text into labels. Live positions
 * and velocities are read from the axis data source at each call, while the other functions format
 * a value given by the caller. Without a data source, or for an axis below 1, the live functions
 * show zero rather than leave an old number standing.
 */
#include "vxUnitsLabels.h"

#include "vxUnitsUtils.h"

#include <QLabel>
#include <QLineEdit>

namespace {

// Unchanged text is not written again, which spares repaints when values are refreshed often. A
// null label is skipped, so the unit labels may be left out.
void SetText(QLabel* Label, const QString& Text) {
  if (Label != nullptr && Label->text() != Text) Label->setText(Text);
}

}  // namespace

void ShowAxisPosition(int Axis, QLabel* Label, int Kind) {
  double position = 0.0;
  if (Axis > 0) {
    // Kind 1 picks the machine position; any other value gives the program position.
    if (IAxisDataSource* source = GetAxisDataSource())
      position = Kind == 1 ? source->GetTCPMachinePosition(Axis) : source->GetTCPProgramPosition(Axis);
  }
  SetText(Label, AxisPositionText(GetCurrentUnitsMode(), Axis, position));
}

void ShowAxisTargetPosition(int Axis, QLabel* Label) {
  double position = 0.0;
  IAxisDataSource* source = GetAxisDataSource();
  if (Axis > 0 && source != nullptr && source->GetStateMachine() != smSimulator)
    position = source->GetTCPTargetPosition(Axis);
  SetText(Label, AxisPositionText(GetCurrentUnitsMode(), Axis, position));
}

void ShowAxisVelocity(int Axis, QLabel* Label) {
  double velocity = 0.0;
  // The velocity is asked for by an index from 0, unlike the positions: axis 1 reads entry 0.
  if (IAxisDataSource* source = GetAxisDataSource(); source != nullptr && Axis > 0)
    velocity = source->GetAxisVelocity(Axis - 1);
  SetText(Label, AxisVelocityText(GetCurrentUnitsMode(), velocity));
}

void ShowFeedValue(double Feed, QLabel* Label, QLabel* UnitLabel) {
  const TValueWithUnit text = FeedValueText(GetCurrentUnitsMode(), Feed);
  SetText(Label, text.Value);
  SetText(UnitLabel, text.Unit);
}

void ShowLengthValue(double Value, QLabel* Label) { SetText(Label, LengthValueText(GetCurrentUnitsMode(), Value)); }

void ShowAxisValue(int Axis, double Value, QLabel* Label) {
  SetText(Label, AxisValueText(GetCurrentUnitsMode(), Axis, Value));
}

void ShowBrakingDistance(double Feed, double Acceleration, QLabel* Label, QLabel* UnitLabel) {
  const TValueWithUnit text = BrakingDistanceText(GetCurrentUnitsMode(), Feed, Acceleration);
  SetText(Label, text.Value);
  SetText(UnitLabel, text.Unit);
}

void SetEditAlignment(QLineEdit* Edit, int Alignment, int LeftMargin, int RightMargin) {
  if (Edit == nullptr) return;
  // Alignment 0 adds nothing: the edit keeps the alignment it has.
  if (Alignment == 1)
    Edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  else if (Alignment == 2)
    Edit->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  // Only the left and right margins are replaced; the top and bottom ones are written back as they
  // were.
  const QMargins margins = Edit->textMargins();
  Edit->setTextMargins(LeftMargin, margins.top(), RightMargin, margins.bottom());
}
