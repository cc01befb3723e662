// Declarative description of the board settings pages: each editing control is one row (item, kind, caption, unit),
// and the frame builds the controls from these rows, naming each after its item so that binding finds it by name.
// Choice lists hold the untranslated texts; the entry index is the item value.
#pragma once

#include "vxGLSceneTypes.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// sck_IOCombo chooses an input or output number ("None", 1 to 128); its list follows from its name ("InputNum",
// "OutNum"). sck_Display is a read-only panel whose text is derived (DisplayText) or set from live readings.
// sck_Button is a push button captioned Caption, acted on by the frame after its name. sck_Note is a line of text
// (Caption) across the group, named Item, enabled by its rule.
enum TSettingsControlKind {
  sck_Edit,
  sck_Combo,
  sck_CheckBox,
  sck_Switch,
  sck_IOCombo,
  sck_Display,
  sck_Button,
  sck_Note
};

// The value of a settings item by name (0 for a name not in the table): page rules read the settings through it, so
// they are pure functions of the settings.
using TSettingsValueOf = std::function<int32_t(const QString& Item)>;
// Enabled (or visible) from the settings; no answer leaves the control as it is.
using TSettingsRule = std::function<std::optional<bool>(const TSettingsValueOf& Value)>;
// A derived text; a null string keeps the text shown.
using TSettingsText = std::function<QString(const TSettingsValueOf& Value)>;

// When a control is enabled, from other items of the same page.
enum TSettingsEnableRule {
  ser_Always,
  ser_ItemEquals,        // EnableItem == EnableValue
  ser_ItemNotZero,       // EnableItem != 0
  ser_BothItemsNotZero,  // EnableItem != 0 and EnableItem2 != 0
  ser_Rule,              // EnableWhen
};

struct TSettingsControlRow {
  const char* Item;  // control name = item name
  TSettingsControlKind Kind;
  const char* Caption;  // untranslated; the label is named Item + "Label"
  const char* Unit;     // unit caption, untranslated ("mm", "%"); the unit label is named Item + "Unit"
  QStringList Choices;  // combo entries, untranslated
  TSettingsEnableRule Enable = ser_Always;
  const char* EnableItem = nullptr;
  int EnableValue = 0;
  const char* EnableItem2 = nullptr;
  const char* LabelName = nullptr;  // a caption label of another name (shared by two controls)
  TSettingsRule EnableWhen = {};    // ser_Rule
  TSettingsText DisplayText = {};   // sck_Display
  bool SameLine = false;            // placed after the previous row's control (an input's logic switch)
  int Tag = -1;                     // the element index of an array edit or a capture button
  bool EmptyWhenDisabled = false;   // a disabled edit shows nothing
  bool PageRefreshed = false;       // filled and enabled by its page's own refresh, not from the row
  // The contact labels of an input's logic switch, Item + "LabelNO" before it and Item + "LabelNC" after it.
  bool ContactLabels = false;
  // A caption after the control, named Item + "InfoLabel" (the complementary M-code of an output).
  const char* Info = nullptr;
};

// A caption above a column of a group's controls (the grid column of the line: 0 the row labels, 1 the first control).
struct TSettingsColumnHeader {
  const char* Name;
  const char* Caption;
  int Column;
};

struct TSettingsGroup {
  const char* Caption;  // group box title, untranslated
  std::vector<TSettingsControlRow> Rows;
  int Columns = 1;                                  // the rows flow down this many side-by-side columns
  std::vector<TSettingsColumnHeader> Headers = {};  // a line of captions above the rows
  TSettingsRule HeadersEnabledWhen = {};            // the captions' enabled state; always enabled when empty
  const char* Name = nullptr;                       // object name of the group's panel
};

// A tab of a page (a page without tabs has one with an empty caption; on a page with tabs, a tab without a caption
// holds the rows above the tabs). A caption's blanks around its text are kept around the translation.
struct TSettingsTab {
  const char* Caption;
  std::vector<TSettingsGroup> Groups;
  TSettingsRule VisibleWhen = {};  // shown always when empty
  const char* Name = nullptr;      // object name of the tab's sheet
};

// Whether the row's control is enabled for these settings (no answer: left as it is).
std::optional<bool> SettingsRowEnabled(const TSettingsControlRow& Row, const TSettingsValueOf& Value);

// Override control modes: which of the minimum/maximum and the analog thresholds apply.
struct TOverrideModeEnables {
  bool MinMax;
  bool Thresholds;
};
TOverrideModeEnables OverrideModeEnables(int32_t Mode);

// Jog controller types: what the type enables; no answer for a type without an entry (controls left as they are).
struct TJogControllerEnables {
  bool ZeroEnable;
  bool ZeroTime;
  bool PPRAndVelocity;
};
std::optional<TJogControllerEnables> JogControllerEnables(int32_t Type);
// The models with a rotary head, whose jog may follow the tool.
bool KinematicsHasRotaryHead(int32_t Model);

// The picture of the spindle's analog mode ("" for none).
QString SpindleAnalogModeImageName(int32_t Mode);

// The laser measure the linearization table gives for an analog reading, "%.2f  " in millimetres: the pairs of the
// first Points elements (analog values M, measures P in thousandths of a millimetre, capped at the arrays) sorted
// by M (stable), the segment around the reading (the first or the last one outside the table) and its signed slope.
// "- - - -  " when the segment's two analog values are equal or fewer than two points exist.
QString LinearizedMeasureText(int16_t Reading, int32_t Points, const std::vector<int16_t>& M,
                              const std::vector<int32_t>& P);
constexpr int kLaserLinearizationRows = 20;

// The ratio of a gear stage to the spindle's maximum speed, "%.2f  "; 0.00 when the division fails.
QString GearStageRatioText(int32_t UpperSpeed, int32_t MaxSpeed);

// The 16 MPG and 16 analog input panel texts of the Overrides page (MPG first): the MPG words as integers, the analog
// values divided by 10 with two decimals, each followed by two blanks; all "***  " unless shown with both arrays of
// 16 values.
constexpr int kOverrideInputsCount = 16;
QStringList OverrideInputTexts(bool Show, const std::vector<double>& Analog, const std::vector<int16_t>& MPG);

enum TSettingsPage : int {
  sp_General = 0,
  sp_Axes,
  sp_Gantries,
  sp_Spindle,
  sp_Overrides,
  sp_JogController,
  sp_Inputs,
  sp_Outputs,
  sp_Coolant,
  sp_Lubrications,
  sp_ToolChange,
  sp_Scan3D,
  sp_PlasmaTorch,
  sp_CustomAlarms,
  sp_ModbusTCPSlave,
  sp_PLC,
  sp_Advanced,
  sp_Count
};

struct TSettingsPageInfo {
  TSettingsPage Page;
  const char* Title;                      // node title, untranslated
  const char* PanelName;                  // object name of the page panel
  const char* PageControlName = nullptr;  // object name of its tabs; PanelName + "Tabs" when not given
};

// The 17 pages in tree order.
const std::vector<TSettingsPageInfo>& SettingsPages();

// The tabs of a page built from rows; empty for a page whose controls are not described by rows.
const std::vector<TSettingsTab>& SettingsPageTabs(TSettingsPage Page);

// The item name an editing control stands for: its name cut before "_ALIAS" (after the first character), or
// without "_IDX".
QString SettingsItemOfControl(const QString& ControlName);

// The kinematics model list: entry index, model number, short form (untranslated) and name (translated).
struct TKinematicsModelEntry {
  TKinematicsModel Model;
  const char* ShortForm;
  const char* Name;
};
const std::vector<TKinematicsModelEntry>& KinematicsModelEntries();
// The model of an entry; 0 outside the list (no selection included).
int32_t KinematicsModelFromIndex(int Index);
// The entry of a model; 0 for a number not in the list.
int KinematicsModelToIndex(int32_t Model);
