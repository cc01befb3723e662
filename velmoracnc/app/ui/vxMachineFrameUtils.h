// What the machine frames share: when board values count as valid, which axes a position read-out shows, and the
// small writes that touch a control only when its state changes (the frames are refreshed every millisecond, so an
// unchanged label must not be repainted).
#pragma once

#include <QColor>
#include <QString>

#include <cstdint>

class QLabel;
class QWidget;
class IMachineSettingsLink;
class IMachineStateLink;

// Board axis types ("<letter>AxisType"): 0 is an axis not fitted; 5 and 6 are the slaves of a gantry, which move with
// their master and have no read-out of their own in the position column.
constexpr int32_t kAxisTypeDisabled = 0;
constexpr int32_t kAxisTypeGantrySlave1 = 5;
constexpr int32_t kAxisTypeGantrySlave2 = 6;

// The frames' outline and title colour.
inline constexpr QColor kFloatPanelsBorderColor{0x4A, 0x68, 0xA1};

// Axis Index 0..5 (X..C) of this board axis type has a row in the position column: linear axes when fitted, rotary
// axes when fitted and not a gantry slave.
constexpr bool AxisShownInPositions(int Index, int32_t Type) {
  return Index < 3 ? Type != kAxisTypeDisabled
                   : Type != kAxisTypeDisabled && Type != kAxisTypeGantrySlave1 && Type != kAxisTypeGantrySlave2;
}

// The floating frames' title bar: its height and colour (the outline colour).
constexpr int kFloatPanelTitleHeight = 23;

// The parts of a floating frame's shared look: the frame's background in the outline colour shows as a 1-pixel
// outline around RootPanel; a caption adds the title bar at the top of the root panel (white bold Tahoma, centred).
struct TFloatPanelParts {
  QWidget* RootPanel = nullptr;
  QWidget* TitlePanel = nullptr;
  QLabel* TitleLabel = nullptr;
};
TFloatPanelParts BuildFloatPanel(QWidget* Frame, int Width, int Height, const QString& Caption);
// The outline colour (0x00BBGGRR, as the program setting FloatPanelsBorderColor holds it).
void SetFloatPanelBorderColor(QWidget* Frame, uint32_t Color);
// A label in the frames' value font (Tahoma, PixelSize pixels, right-aligned when Right).
QLabel* MakeFrameLabel(QWidget* Parent, const QString& Name, const QString& Text, int PixelSize, bool Right,
                       bool Bold = false);

// Board values are valid only while the board is connected and status block A holds valid data.
bool BoardDataValid(IMachineStateLink& MachineState);

// The board setting "<letter>AxisType" of axis Index 0..5; 0 without board settings.
int32_t BoardAxisType(IMachineSettingsLink& MachineSettings, int Index);

void SetTextIfChanged(QLabel* Label, const QString& Text);
// A tooltip written every tick would send the widget a change event each time.
void SetToolTipIfChanged(QWidget* Widget, const QString& Text);
// Null widgets are passed over.
void SetEnabledIfChanged(QWidget* Widget, bool Enabled);
void SetVisibleIfChanged(QWidget* Widget, bool Visible);
// The text colour of an enabled label (a disabled label keeps the style's grey).
void SetLabelColor(QLabel* Label, const QColor& Color);
