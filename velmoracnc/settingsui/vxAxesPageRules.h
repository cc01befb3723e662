// The rules of the board settings Axes page as pure functions of the settings: what the machine type and the
// kinematics model force, the axis types each combo allows, which tabs show, the state of the rotary-axis controls and
// the values derived from an axis' motor settings. The page is the one that writes settings when shown: the refresh
// returns those writes in order, and the frame applies them before it fills the controls.
#pragma once

#include "vxControllerSettingsPages.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

// Axis types (item {L}AxisType).
enum TAxisType : int32_t {
  axt_Disabled = 0,
  axt_Linear = 1,
  axt_FreeRotary = 2,
  axt_RotaryHead = 3,
  axt_RotaryTable = 4,
  axt_GantrySlave1 = 5,
  axt_GantrySlave2 = 6,
  axt_Count
};

// A set of allowed axis types: bit n allows type n.
using TAxisTypeSet = uint32_t;
constexpr TAxisTypeSet AxisTypeBit(TAxisType Type) { return TAxisTypeSet(1) << Type; }
constexpr TAxisTypeSet kAxisTypesOff = AxisTypeBit(axt_Disabled);
constexpr TAxisTypeSet kAxisTypesLin = AxisTypeBit(axt_Linear);
constexpr TAxisTypeSet kAxisTypesXYZ = kAxisTypesOff | kAxisTypesLin;
constexpr TAxisTypeSet kAxisTypesHead = AxisTypeBit(axt_RotaryHead);
constexpr TAxisTypeSet kAxisTypesTable = AxisTypeBit(axt_RotaryTable);
constexpr TAxisTypeSet kAxisTypesSlaves = kAxisTypesOff | AxisTypeBit(axt_GantrySlave1) | AxisTypeBit(axt_GantrySlave2);
constexpr TAxisTypeSet kAxisTypesFree = kAxisTypesSlaves | AxisTypeBit(axt_FreeRotary);
constexpr TAxisTypeSet kAxisTypesRotary = kAxisTypesFree | AxisTypeBit(axt_RotaryTable);

// Machine types (item MachineType).
enum TMachineType : int32_t { mct_Mill = 0, mct_Lathe = 1 };

constexpr int kAxesCount = 9;  // X, Y, Z, A, B, C, U, V, W
constexpr int kRotaryAxesCount = 3;
// The axis letters in tab order, and the three rotary axes of a five-axis kinematics.
extern const char* const kAxesPageAxisLetters[kAxesCount];
extern const char* const kAxesPageRotaryLetters[kRotaryAxesCount];

// The untranslated texts of the axis types, by value.
const QStringList& AxisTypeTexts();
// The types of a set in value order.
std::vector<int32_t> AxisTypesOf(TAxisTypeSet Allowed);

// How an axis type combo and its label are enabled for a set: Off disables both; a set of one type other than
// Disabled enables the label only; any other set enables both.
struct TAxisTypeComboEnables {
  bool Label;
  bool Combo;
};
TAxisTypeComboEnables AxisTypeComboEnables(TAxisTypeSet Allowed);

// A combo of the rotary axes' settings: enabled, and whether it shows its item (false: no selection; no answer: the
// selection is left as it is).
struct TRotaryComboState {
  bool Enabled = false;
  std::optional<bool> ShowItem;
};

// What the three origin edits of a rotary axis show.
enum TOriginEditsText { oet_Unchanged, oet_Values, oet_Empty };

// The rotary settings of one of A, B, C on the Kinematics tab.
struct TRotaryAxisState {
  bool LabelEnabled = false;
  TRotaryComboState MotionMode, Convention, ParallelTo, OriginMode;
  TOriginEditsText OriginEdits = oet_Unchanged;
  bool OriginEditsEnabled = false;    // with their unit labels
  std::optional<bool> OriginVisible;  // the mode combo, the edits and their unit labels; no answer: left as they are
};

// The Kinematics and Extra tabs of a mill or a lathe.
struct TAxesKinematicsState {
  std::optional<bool> KinematicsTabVisible;
  // The RTCP grid (left as it is for a lathe): shown and enabled with the rows of the model's entry of the settings'
  // RTCP mode descriptions, or hidden and disabled with none (index -1).
  bool RTCPRefreshed = false;
  bool RTCPEnabledAndVisible = false;
  int RTCPModeInfoIndex = -1;
  bool ExtraOverrideEnabled = false;  // emptied when disabled
  bool RotaryFeedHandlingEnabled = false;
  // The rotary axes A, B, C; no answer for a lathe (their controls are left as they are).
  std::optional<std::array<TRotaryAxisState, kRotaryAxesCount>> Rotary;
};

// One refresh of the Axes page.
struct TAxesPageRefresh {
  // The settings written, in order; the values below already account for them.
  std::vector<std::pair<QString, int32_t>> Writes;
  bool MachineTypeEnabled = false;
  // The set of each axis type combo, X to W; no answer for a machine type other than mill and lathe.
  std::optional<std::array<TAxisTypeSet, kAxesCount>> AllowedTypes;
  std::optional<int32_t> ModelShown;  // the model the model combo shows
  std::optional<bool> ModelComboEnabled;
  QString Picture;        // null: left as it is
  QString ModelInfoText;  // the note of the deprecated model 1, else empty
  std::array<bool, kAxesCount> AxisTabVisible{};
  std::optional<TAxesKinematicsState> Kinematics;
};

// The untranslated note shown for the independent rotary axes model.
extern const char* const kIndependentRotaryAxesNote;

// The refresh for the stored settings; DeveloperOptions is the development-team switch of the command line, under
// which alone the machine type may change.
TAxesPageRefresh AxesPageRefresh(const TSettingsValueOf& Stored, bool DeveloperOptions);

// The RTCP mode descriptions' entry of a model (10, 11, 20, 21, 30 to 33, 40 to 43, 50 to 53 in that order); -1 for
// another model.
int RTCPModeInfoIndex(int32_t Model);

// The caption of an axis tab (axis id 1 to 9 = X to W): four blanks and the letter, with the master axis of its gantry
// when the axis is a slave of a gantry using slave motor control.
QString AxisTabCaption(int AxisId, const TSettingsValueOf& Value);

// The controls of an axis tab the home mode enables; no answer for a mode without a combo entry (left as they are).
struct THomeModeEnables {
  bool SequenceDirectionIndex;
  bool Pushing;
  bool Offset;
  bool PositionVelocityRamps;
};
std::optional<THomeModeEnables> HomeModeEnables(int32_t Mode);

// The values derived from an axis' motor settings, each followed by two blanks. When the computation fails (a zero
// divisor, an acceleration time beyond its range, an overflow) the four fields read "Error" (untranslated here) and
// MinMovement is null: the field keeps its text.
struct TAxisDerivedTexts {
  QString MinMovement, MaxAccelerationTime, HomingDecelerationSpace, MaxStepFrequency, AccelerationG;
  bool Failed = false;
  bool AccelerationTimeRed = false;  // above 300 s
  bool StepFrequencyRed = false;     // above 1 MHz
};
// Pulse, Measure (thousandths per motor turn), MaxVelocity (units per minute), Acceleration (thousandths per s2),
// HomeVelocity and HomingDeceleration as stored.
TAxisDerivedTexts AxisDerivedTexts(int32_t Pulse, int32_t Measure, int32_t MaxVelocity, int32_t Acceleration,
                                   int32_t HomeVelocity, int32_t HomingDeceleration);
