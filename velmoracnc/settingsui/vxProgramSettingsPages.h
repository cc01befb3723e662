// Declarative description of the program settings pages that edit plain fields: each editing control is one row
// (control name, kind, caption, limits, the field it edits), and the frame builds, binds and refreshes the controls
// from these rows. Captions and choices hold the untranslated texts; the choice index is the field's value.
#pragma once

#include "vxCNCTypes.h"
#include "vxProgramSettings.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <type_traits>
#include <vector>

enum TProgramSettingsPage : int {
  psp_General = 0,
  psp_Controls,
  psp_Compiler,
  psp_Language,
  psp_Connection,
  psp_WorkOrders,
  psp_ServiceServers,
  psp_DROView,
  psp_GCodeView,
  psp_TopToolbar,
  psp_LeftToolbar,
  psp_OverridesView,
  psp_CameraView,
  psp_AccessLevels,
  psp_CustomAlarms,
  psp_CustomDescriptions,
  psp_DevelopTeamOptions,
  psp_Count
};

struct TProgramSettingsPageInfo {
  TProgramSettingsPage Page;
  const char* Title;      // node title, untranslated
  const char* PanelName;  // object name of the page panel
};

// The pages in tree order; the Develop Team Options page only with the developer switch.
std::vector<TProgramSettingsPageInfo> ProgramSettingsPages(bool DeveloperOptions);

enum TProgramSettingsControlKind {
  pck_CheckBox,
  pck_Combo,
  pck_Real,            // a length, speed or angle (Units), typed in display units and stored in millimetres
  pck_Integer,         // a whole number within Min..Max
  pck_Text,            // a trimmed text, not checked
  pck_Folder,          // the "..." button of the text row before it: a folder dialog titled Caption
  pck_File,            // the "..." button of the text row before it: a file dialog for Caption + " (*.png)"
  pck_Number,          // a plain number within Min..Max, shown with up to 12 decimals (".0" kept)
  pck_Message,         // a catalogue text (Message) of the language in use, trimmed
  pck_Password,        // a trimmed text shown as "*"
  pck_Radio,           // one radio button of an enumeration: checked while the field holds Min
  pck_Color,           // a colour swatch (0x00BBGGRR) opening the colour dialog
  pck_TrackBar,        // a track bar Min..Max; its value label shows the position and the Unit
  pck_TrackBarTenths,  // the same in tenths, shown with one decimal
  pck_ComboText,       // a drop-down of untranslated names that stores the item text
};

// Reads a field as a QVariant (enumerations as int) and writes it back.
struct TProgramSettingsField {
  std::function<QVariant(const TProgramSettings&)> Get;
  std::function<void(TProgramSettings&, const QVariant&)> Set;
};

template <auto Member>
TProgramSettingsField SettingsField() {
  using T = std::remove_cvref_t<decltype(std::declval<TProgramSettings&>().*Member)>;
  return {[](const TProgramSettings& S) -> QVariant {
            if constexpr (std::is_enum_v<T>)
              return int(S.*Member);
            else
              return QVariant::fromValue(S.*Member);
          },
          [](TProgramSettings& S, const QVariant& V) {
            if constexpr (std::is_enum_v<T>)
              S.*Member = T(V.toInt());
            else
              S.*Member = V.value<T>();
          }};
}

struct TProgramSettingsRow {
  const char*
      Name;  // control name; its label is Name without "Edit" + "Label", its unit label Name without "Edit" + "Unit"
  TProgramSettingsControlKind Kind;
  const char* Caption;  // untranslated; a check box's own caption, else its label's
  TProgramSettingsField Field;
  QStringList Choices = {};
  TUnitsDataType Units = udtpDummy;  // pck_Real
  const char* Unit = nullptr;        // unit caption, untranslated ("mm", "mm/min", "°")
  double Min = 0;                    // pck_Real and pck_Integer
  double Max = 0;
  // Enabled only while this holds for the edited settings (always when empty).
  std::function<bool(const TProgramSettings&)> EnabledWhen = {};
  const char* Message = nullptr;  // pck_Message: the catalogue name
  // Text rows: turns the trimmed text into the stored form, or shows why it is refused and answers false.
  std::function<bool(QString& Text)> Check = {};
};

struct TProgramSettingsGroup {
  const char* Caption;  // "  General Settings  " style, untranslated
  std::vector<TProgramSettingsRow> Rows;
  int Columns = 1;             // the group's check boxes and swatches flow across this many columns
  const char* Name = nullptr;  // object name of the group's box, for pages that add controls of their own
  bool NewColumn = false;      // the group starts a new column of its tab
};

// A tab of a page (a page without tabs has one with an empty caption).
struct TProgramSettingsTab {
  const char* Caption;
  std::vector<TProgramSettingsGroup> Groups;
  const char* Note = nullptr;  // a line of text under the groups
  const char* Name = nullptr;  // object name of the tab's sheet
};

// The tabs of the pages built from rows (General, Controls, Compiler, Work Orders, and those of
// ProgramSettingsViewPageTabs); empty for the other pages.
const std::vector<TProgramSettingsTab>& ProgramSettingsPageTabs(TProgramSettingsPage Page);
// The rows of the Service Servers, DRO View, GCode View, toolbar, Overrides View and Camera View pages.
const std::vector<TProgramSettingsTab>& ProgramSettingsViewPageTabs(TProgramSettingsPage Page);
const std::vector<TProgramSettingsTab>& ServiceServersPageTabs();
const std::vector<TProgramSettingsTab>& GCodeViewPageTabs();
// The label and value label names of a track bar row ("PathLineSizeEdit" gives "PathLineSizeValue").
QString RowValueName(const char* ControlName);

// The label and unit label names of an edit row ("JogPulseDistanceEdit" gives "JogPulseDistanceLabel",
// "JogPulseDistanceUnit").
QString RowLabelName(const char* ControlName);
QString RowUnitName(const char* ControlName);

// The board address typed on the Connection page, normalised ("192.168.000.010:5001" gives "192.168.0.10:5001");
// false, after the invalid-format box, for anything but four numbers 0 to 255 and an optional port 0 to 65535.
bool ParseResourceIP(const QString& Text, QString& Normalised);

// The catalogue names of the custom alarm edits (32, tab by tab) and of the custom description grids.
struct TCustomAlarmEdit {
  QString EditName;     // "CustomAlr01FromInputMessageEdit"
  QString MessageName;  // "CustomInputAlarm01"
  QString Caption;      // "Custom Alarm 01"
  int Tab;              // 0 to 3
};
const std::vector<TCustomAlarmEdit>& CustomAlarmEdits();
constexpr int kCustomAlarmTextMax = 255;

struct TCustomDescriptionGrid {
  const char* GridName;  // "UserInputDescriptions"
  const char* Tab;       // "User Inputs"
  const char* Prefix;    // "UserInput"
  int Rows;              // data rows
};
const std::vector<TCustomDescriptionGrid>& CustomDescriptionGrids();

// The language header of a catalogue split for the information label: "Name <address>" gives the name and address.
struct TNameAndAddress {
  QString Name;
  QString Address;
};
TNameAndAddress SplitNameAndAddress(const QString& Text);
// The HTML of the Language page's information label from the header fields of the translation in use.
QString LanguageInfoHTML(const QString& Language, const QString& Team, const QString& Translator,
                         const QString& Version, const QString& Date, const QString& Generator);
