// Caption helpers of numeric display: positions, velocities, feeds and lengths written into labels in the current
// display units, and the alignment of numeric edits.
#pragma once

#include <QString>

class QLabel;
class QLineEdit;

// Kind 0 program position, 1 machine position of the tool centre point (axis 1..6).
void ShowAxisPosition(int Axis, QLabel* Label, int Kind);
// The target position; 0 while the machine is in the simulator state.
void ShowAxisTargetPosition(int Axis, QLabel* Label);
void ShowAxisVelocity(int Axis, QLabel* Label);
void ShowFeedValue(double Feed, QLabel* Label, QLabel* UnitLabel = nullptr);
void ShowLengthValue(double Value, QLabel* Label);
void ShowAxisValue(int Axis, double Value, QLabel* Label);
void ShowBrakingDistance(double Feed, double Acceleration, QLabel* Label, QLabel* UnitLabel = nullptr);

// Alignment 1 right, 2 centre, 0 keeps the edit's alignment; then both margins in pixels.
void SetEditAlignment(QLineEdit* Edit, int Alignment, int LeftMargin, int RightMargin);
