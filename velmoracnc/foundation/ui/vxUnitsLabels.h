// Caption helpers of numeric display: positions, velocities, feeds and lengths written into labels in the current
// display units, and the alignment of numeric edits.
#pragma once

#include <QString>

class QLabel;
class QLineEdit;

// Kind 0 program position, 1 machine position of the tool centre point (axis 1..6).
void ShowAxisPosition(int axis, QLabel* label, int kind);
// The target position; 0 while the machine is in the simulator state.
void ShowAxisTargetPosition(int axis, QLabel* label);
void ShowAxisVelocity(int axis, QLabel* label);
void ShowFeedValue(double feed, QLabel* label, QLabel* unitLabel = nullptr);
void ShowLengthValue(double value, QLabel* label);
void ShowAxisValue(int axis, double value, QLabel* label);
void ShowBrakingDistance(double feed, double acceleration, QLabel* label, QLabel* unitLabel = nullptr);

// Alignment 1 right, 2 centre, 0 keeps the edit's alignment; then both margins in pixels.
void SetEditAlignment(QLineEdit* edit, int alignment, int leftMargin, int rightMargin);
