/*
 * Builds the tables that describe the settings pages, plus a few text helpers for the pages that
 * are not made of rows. The Build functions run once, on the first call of
 * ProgramSettingsPageTabs, and the results stay in static storage, so callers hold references that
 * remain valid. A row carries no settings itself: its getter, setter and enabling condition
 * receive the TProgramSettings object to work on, so one table serves any copy of the settings.
 * Rows keep bare character pointers for names and captions, which means that every such text must
 * live as long as the tables. The alarm and description catalogues are built once in the same way,
 * while address parsing and the language information work only on their arguments.
 */
#include "vxProgramSettingsPages.h"

#include "vxDialogUtils.h"
#include "vxGNUGetTextUtils.h"
#include "vxNetUtils.h"

#include <QRegularExpression>

namespace {

using S = TProgramSettings;

// A click on one "permitted" box sets or clears only its own bit of the mask.
TProgramSettingsField MaskBit(int Bit) {
  // Both lambdas copy Bit, since they are stored in the row and run long after this function has
  // returned. The getter reduces the mask to true or false: with mask 5, bit 2 tests 5 & 4 and
  // gives true, bit 1 tests 5 & 2 and gives false.
  return {[Bit](const S& s) -> QVariant { return (s.GoToPositionPermittedAxesMask & (1 << Bit)) != 0; },
          [Bit](S& s, const QVariant& v) {
            // Clearing uses the inverted bit so that the other axes survive: mask 7 with bit 1
            // unticked becomes 7 & ~2 = 5.
            if (v.toBool())
              s.GoToPositionPermittedAxesMask |= (1 << Bit);
            else
              s.GoToPositionPermittedAxesMask &= ~(1 << Bit);
          }};
}

// Used with both signs as the range of the six MAPD rows, linear and rotary axes alike.
constexpr double kMAPDLimit = 99999.999;

// Rows are filled by position, so a row that needs an enabling condition must first spell out the
// defaults for choices, units, unit caption, minimum and maximum. Inserting or moving a member of
// TProgramSettingsRow shifts all these lists. The condition of the gantry row answers false for
// any settings, which keeps that box disabled.
std::vector<TProgramSettingsTab> BuildGeneral() {
  // Shared by the folder text and its button, so that the two are enabled and disabled together.
  // It captures nothing and looks at the settings it is given, so it follows the tick as edited,
  // not a value from when the table was built.
  auto folderEnabled = [](const S& s) { return s.EnableDefaultGCodeFilesFolder; };
  // The folder text and the folder button are bound to the same field. The button has to stay
  // directly after its text row, because the row kind refers to the text row before it.
  return {
      {"",
       {{"  Interface Settings  ",
         {{"UnitsModeEdit", pck_Combo, "Units Mode", SettingsField<&S::UnitsMode>(), {"Metric (mm)", "Imperial (in)"}},
          {"GantryAxesVisibleEdit",
           pck_CheckBox,
           "Show Gantry Axes",
           SettingsField<&S::GantryAxesVisible>(),
           {},
           udtpDummy,
           nullptr,
           0,
           0,
           [](const S&) { return false; }}}},
        {"  General Settings  ",
         {{"AutoUpdateCheckEdit", pck_CheckBox, "Enable Automatic Update Check", SettingsField<&S::AutoUpdateCheck>()},
          {"EnableAutoConnectionEdit", pck_CheckBox, "Enable Automatic Connection with the CNC Board",
           SettingsField<&S::EnableAutoConnection>()},
          {"EnableOverwriteCNCBoardSettingsAtConnectionEdit", pck_CheckBox,
           "Enable Overwrite of CNC Board Settings at Connection",
           SettingsField<&S::EnableOverwriteCNCBoardSettingsAtConnection>()},
          {"EnableDefaultGCodeFilesFolderEdit", pck_CheckBox,
           "Enable the Opening of the Default Folder on Request of the \"Open File...\" Dialog ",
           SettingsField<&S::EnableDefaultGCodeFilesFolder>()},
          {"DefaultGCodeFilesFolderEdit",
           pck_Text,
           "Folder",
           SettingsField<&S::DefaultGCodeFilesFolder>(),
           {},
           udtpDummy,
           nullptr,
           0,
           0,
           folderEnabled},
          {"DefaultGCodeFilesFolderButton",
           pck_Folder,
           "Select Default Folder",
           SettingsField<&S::DefaultGCodeFilesFolder>(),
           {},
           udtpDummy,
           nullptr,
           0,
           0,
           folderEnabled},
          {"EnableCheckChangedFileEdit", pck_CheckBox,
           "Enable Checking if the Loaded G-Code File Content is Modified by Another Program",
           SettingsField<&S::EnableCheckChangedFile>()},
          {"CheckChangedFileActionEdit",
           pck_Combo,
           "Action",
           SettingsField<&S::CheckChangedFileAction>(),
           {"Ask user what to do if system is ready", "Ask user what to do when the system will be ready",
            "Load automatically newer file content if system is ready",
            "Load automatically newer file content when the system will be ready"},
           udtpDummy,
           nullptr,
           0,
           0,
           [](const S& s) { return s.EnableCheckChangedFile; }}}}}}};
}

// The permitted axes group is generated first, because its rows come from a loop, and is then
// placed as the last group of the single tab.
std::vector<TProgramSettingsTab> BuildControls() {
  // The rows start out empty and are appended below; the 3 is the column count, so the six boxes
  // flow into two lines of three.
  TProgramSettingsGroup permitted{"  Permitted Axes for Go To Position Panel  ", {}, 3};
  static const char* const kAxes[] = {"X", "Y", "Z", "A", "B", "C"};
  // The rows store only pointers into these strings. They are static because local strings would
  // be destroyed on return and leave the names and captions of the rows dangling.
  static std::vector<QByteArray> names, captions;
  // The lists are filled only while empty, so another call would reuse the same texts instead of
  // appending six more and disturbing the pointers already handed out.
  if (names.empty())
    for (const char* axis : kAxes) {
      // Axis "X" gives the control name "GoToPositionPermittedXAxisEdit" and the caption "X-Axis
      // is Permitted".
      names.push_back(QByteArray("GoToPositionPermitted") + axis + "AxisEdit");
      captions.push_back(QByteArray(axis) + "-Axis is Permitted");
    }
  // The position in kAxes is the bit number, X being bit 0 and C bit 5, so A stands for the value
  // 8. Reordering the axes would change the meaning of masks already stored. The pointers are
  // taken only now, when both lists are complete and no longer grow.
  for (int bit = 0; bit < 6; ++bit)
    permitted.Rows.push_back(
        {names[size_t(bit)].constData(), pck_CheckBox, captions[size_t(bit)].constData(), MaskBit(bit)});
  // The permitted group is copied into the result, but its name and caption pointers still lead to
  // the static strings above.
  return {
      {"",
       {{"  CNC Board Control Buttons and Menus  ",
         {{"StartButtonVisibleEdit", pck_CheckBox, "Start Visible", SettingsField<&S::StartButtonVisible>()},
          {"StopButtonVisibleEdit", pck_CheckBox, "Stop Visible", SettingsField<&S::StopButtonVisible>()},
          {"PauseButtonVisibleEdit", pck_CheckBox, "Pause Visible", SettingsField<&S::PauseButtonVisible>()},
          {"ContinueButtonVisibleEdit", pck_CheckBox, "Continue Visible", SettingsField<&S::ContinueButtonVisible>()},
          {"ResumeButtonVisibleEdit", pck_CheckBox, "Resume Visible", SettingsField<&S::ResumeButtonVisible>()},
          {"StartFromLineButtonVisibleEdit", pck_CheckBox, "Start From This Line Visible",
           SettingsField<&S::StartFromLineButtonVisible>()},
          {"ResumeFromLineButtonVisibleEdit", pck_CheckBox, "Resume From This Line Visible",
           SettingsField<&S::ResumeFromLineButtonVisible>()}},
         3},
        {"  Jog Controls Panel Settings  ",
         {{"EnableJogWithKeyboardEdit", pck_CheckBox, "Enable Jog With Keyboard",
           SettingsField<&S::EnableJogWithKeyboard>()},
          {"AutoDisableJogSpaceModeEdit", pck_CheckBox, "Auto Disable Jog Space Mode",
           SettingsField<&S::AutoDisableJogSpaceMode>()},
          {"JogSpaceStopModeEdit",
           pck_Combo,
           "Jog Space Stop Mode",
           SettingsField<&S::JogSpaceStopMode>(),
           {"Jog Spaced Motion does not Stop on Button Release",
            "Jog Spaced Motion Stops when the Button is Released"}},
          // The lower limit lies just below 0, so that 0 itself is accepted.
          {"JogPulseDistanceEdit",
           pck_Real,
           "Fixed Distance with CTRL + Fast Click",
           SettingsField<&S::JogPulseDistance>(),
           {},
           udtpSpace,
           "mm",
           -0.001,
           10}}},
        {"  Dynamic Offsets Panel Settings  ",
         {{"DynamicOffsetsStepEdit",
           pck_Real,
           "Dynamic Offsets Step",
           SettingsField<&S::DynamicOffsetsStep>(),
           {},
           udtpSpace,
           "mm",
           -0.1,
           0.1},
          {"EnableDynamicOffsetXEdit", pck_CheckBox, "Enable Dynamic Offset X",
           SettingsField<&S::EnableDynamicOffsetX>()},
          {"EnableDynamicOffsetYEdit", pck_CheckBox, "Enable Dynamic Offset Y",
           SettingsField<&S::EnableDynamicOffsetY>()},
          {"EnableDynamicOffsetZEdit", pck_CheckBox, "Enable Dynamic Offset Z",
           SettingsField<&S::EnableDynamicOffsetZ>()}}},
        permitted}}};
}

// Four tabs: General, Macro, Coordinates and Start From This Line. Some rows depend on another
// field of the same page: the gouging threshold is enabled only with the Normal compensation
// option, the macro path and its button only with a user defined path.
std::vector<TProgramSettingsTab> BuildCompiler() {
  auto userPath = [](const S& s) { return s.UserMacroPathMode == umpm_UserDefined; };
  // Makes one axis row, so that the six axes differ only in name, caption, field and unit. The
  // texts are kept as pointers, so callers must pass string literals or other lasting storage.
  auto mapd = [](const char* Name, const char* Caption, TProgramSettingsField Field, TUnitsDataType Units,
                 const char* Unit) {
    // The empty braces stand for the choices, which a number row does not use. The enabling
    // condition is left out and so stays empty, which makes these rows always enabled.
    return TProgramSettingsRow{Name, pck_Real, Caption, std::move(Field), {}, Units, Unit, -kMAPDLimit, kMAPDLimit};
  };
  // The two G0/G1 combos list their choices in opposite order: index 0 is G0 for "Modal Macro
  // Motion Mode" but G1 for "Default Movement Mode". As the index is what gets stored, the lists
  // must not be unified or sorted. The largest loop threshold, 2147483647, is the top of a signed
  // 32-bit integer.
  return {
      {"General",
       {{"",
         {{"CutterCompensationOptionEdit",
           pck_Combo,
           "Cutter Compensation Option",
           SettingsField<&S::CutterCompensationOption>(),
           {"NIST", "Easy Lead-In", "Normal"}},
          {"CutterCompensationGougingThresholdEdit",
           pck_Integer,
           "Cutter Compensation Gouging Threshold",
           SettingsField<&S::CutterCompensationGougingThreshold>(),
           {},
           udtpDummy,
           nullptr,
           0,
           10,
           [](const S& s) { return s.CutterCompensationOption == ccopNormal; }},
          {"ArcRadiusToleranceEdit",
           pck_Real,
           "Arc Radius Tolerance",
           SettingsField<&S::ArcRadiusTolerance>(),
           {},
           udtpSpace,
           "mm",
           0.005,
           1},
          {"InfiniteLoopThresholdEdit",
           pck_Integer,
           "Infinite Loop Threshold",
           SettingsField<&S::InfiniteLoopThreshold>(),
           {},
           udtpDummy,
           nullptr,
           0,
           2147483647},
          {"ModalMacroMotionTypeEdit",
           pck_Combo,
           "Modal Macro Motion Mode",
           SettingsField<&S::ModalMacroMotionType>(),
           {"In Fast - G0", "In Feed - G1"}},
          {"ToolPathModeEdit",
           pck_Combo,
           "Default Analysis Tool Path Mode",
           SettingsField<&S::ToolPathMode>(),
           {"Analysis MT - Model Path with Tools Colors", "Analysis RT - Real Path with Tools Colors",
            "Analysis RF - Real Path with Colors Related to the Feed",
            "Analysis RV - Real Path with Colors Related to the Velocity",
            "Analysis RZ - Real Path with Colors Related to the Feed Z Level"}}}},
        {"  Extra Compiler Settings  ",
         {{"BlockDeleteEdit", pck_CheckBox, "Block Delete", SettingsField<&S::BlockDelete>()},
          {"G52IndependentEdit", pck_CheckBox, "G52 Independent", SettingsField<&S::G52Independent>()},
          {"G92PersistentEdit", pck_CheckBox, "G92 Persistent", SettingsField<&S::G92Persistent>()},
          {"G43PersistentEdit", pck_CheckBox, "G43 Persistent", SettingsField<&S::G43Persistent>()},
          {"OriginOffsetPersistentEdit", pck_CheckBox, "Origin Offset Persistent",
           SettingsField<&S::OriginOffsetPersistent>()},
          {"EnableUserMCodesArgumentsEdit", pck_CheckBox, "Enable User M Codes Arguments",
           SettingsField<&S::EnableUserMCodesArguments>()},
          {"DisableToolpathSimulationDataGenerationEdit", pck_CheckBox, "Disable Toolpath Simulation Data Generation",
           SettingsField<&S::DisableToolpathSimulationDataGeneration>()},
          {"DisableToolpathVisualizationDataGenerationEdit", pck_CheckBox,
           "Disable Toolpath Visualization Data Generation",
           SettingsField<&S::DisableToolpathVisualizationDataGeneration>()}},
         2}}},
      {"Macro",
       {{"",
         {{"UserMacroPathModeEdit",
           pck_Combo,
           "User Macro Path Mode",
           SettingsField<&S::UserMacroPathMode>(),
           {"Disabled", "GCode File Path", "User Defined Path"}},
          {"UserMacroPathEdit",
           pck_Text,
           "Path",
           SettingsField<&S::UserMacroPath>(),
           {},
           udtpDummy,
           nullptr,
           0,
           0,
           userPath},
          {"UserMacroPathButton",
           pck_Folder,
           "Select User Macro Path",
           SettingsField<&S::UserMacroPath>(),
           {},
           udtpDummy,
           nullptr,
           0,
           0,
           userPath}}}}},
      {"Coordinates",
       {{"Machine Axes Positions when CNC is Disconnected - MAPD",
         {mapd("MAPDAxisXEdit", "X", SettingsField<&S::MAPDAxisX>(), udtpSpace, "mm"),
          mapd("MAPDAxisYEdit", "Y", SettingsField<&S::MAPDAxisY>(), udtpSpace, "mm"),
          mapd("MAPDAxisZEdit", "Z", SettingsField<&S::MAPDAxisZ>(), udtpSpace, "mm"),
          mapd("MAPDAxisAEdit", "A", SettingsField<&S::MAPDAxisA>(), udtpAngle, "\u00B0"),
          mapd("MAPDAxisBEdit", "B", SettingsField<&S::MAPDAxisB>(), udtpAngle, "\u00B0"),
          mapd("MAPDAxisCEdit", "C", SettingsField<&S::MAPDAxisC>(), udtpAngle, "\u00B0")}}}},
      {"Start From This Line",
       {{"",
         {{"RestartDefaultMovementModeEdit",
           pck_Combo,
           "Default Movement Mode",
           SettingsField<&S::RestartDefaultMovementMode>(),
           {"In Feed - G1", "In Fast - G0", "Handled by the PLC"}},
          {"RestartForceToolMeasurementEdit", pck_CheckBox, "Force Tool Measurement",
           SettingsField<&S::RestartForceToolMeasurement>()},
          {"RestartFirstMovementSpeedEdit",
           pck_Real,
           "First Movement Speed",
           SettingsField<&S::RestartFirstMovementSpeed>(),
           {},
           udtpSpeed,
           "mm/min",
           1,
           999999},
          {"RestartMaxDistanceEdit",
           pck_Real,
           "Max Distance",
           SettingsField<&S::RestartMaxDistance>(),
           {},
           udtpSpace,
           "mm",
           0,
           9999.999}}}}},
  };
}

// Text row and folder button edit the same field, as on the General page, but without a condition,
// so both stay enabled.
std::vector<TProgramSettingsTab> BuildWorkOrders() {
  return {{"",
           {{"",
             {{"WorkOrdersGCodeFilesFolderEdit", pck_Text, "G-Code Folder",
               SettingsField<&S::WorkOrdersGCodeFilesFolder>()},
              {"WorkOrdersGCodeFilesFolderButton", pck_Folder, "Select GCode Work Orders Folder",
               SettingsField<&S::WorkOrdersGCodeFilesFolder>()}}}}}};
}

// Removes "Edit" only at the very end of the name and only in this spelling. Any other name passes
// unchanged, so "UserMacroPathButton" would give the label name "UserMacroPathButtonLabel".
QString StripEdit(const char* ControlName) {
  QString name = QString::fromLatin1(ControlName);
  if (name.endsWith(QLatin1String("Edit"))) name.chop(4);
  return name;
}

}  // namespace

// Returns a fresh list on each call. The entries follow the order of TProgramSettingsPage, so an
// entry's index equals its page number; a new page should be added at the same place in both.
std::vector<TProgramSettingsPageInfo> ProgramSettingsPages(bool DeveloperOptions) {
  std::vector<TProgramSettingsPageInfo> pages = {
      {psp_General, "General", "GeneralPanel"},
      {psp_Controls, "Controls", "ControlsPanel"},
      {psp_Compiler, "Compiler", "CompilerPanel"},
      {psp_Language, "Language", "LanguagePanel"},
      {psp_Connection, "Connection", "ConnectionPanel"},
      {psp_WorkOrders, "Work Orders", "WorkOrdersPanel"},
      {psp_ServiceServers, "Service Servers", "ServiceServersPanel"},
      {psp_DROView, "DRO View", "DROViewPanel"},
      {psp_GCodeView, "GCode View", "GCodeViewPanel"},
      {psp_TopToolbar, "Top Toolbar", "TopToolbarPanel"},
      {psp_LeftToolbar, "Left Toolbar", "LeftToolbarPanel"},
      {psp_OverridesView, "Overrides View", "OverridesViewPanel"},
      {psp_CameraView, "Camera View", "CameraViewPanel"},
      {psp_AccessLevels, "Access Levels", "AccessLevelsPanel"},
      {psp_CustomAlarms, "Custom Alarms", "CustomAlarmsPanel"},
      {psp_CustomDescriptions, "Custom Descriptions", "CustomDescriptionsPanel"},
  };
  // Appended last, matching its place as the last real page in the enumeration, so that the
  // indexes of the other pages are the same with and without it.
  if (DeveloperOptions) pages.push_back({psp_DevelopTeamOptions, "Develop Team Options", "DevelopTeamOptionsPanel"});
  return pages;
}

const std::vector<TProgramSettingsTab>& ProgramSettingsPageTabs(TProgramSettingsPage Page) {
  // The first call builds all four tables, whichever page is asked for; later calls only pick one.
  // The empty list is static too, because the function returns a reference and a local one would
  // be gone on return.
  static const std::vector<TProgramSettingsTab> general = BuildGeneral(), controls = BuildControls(),
                                                compiler = BuildCompiler(), workOrders = BuildWorkOrders(), none;
  switch (Page) {
    case psp_General: return general;
    case psp_Controls: return controls;
    case psp_Compiler: return compiler;
    case psp_WorkOrders: return workOrders;
    // These pages have their rows defined elsewhere, so the request is passed on with the page
    // number unchanged.
    case psp_ServiceServers:
    case psp_DROView:
    case psp_GCodeView:
    case psp_TopToolbar:
    case psp_LeftToolbar:
    case psp_OverridesView:
    case psp_CameraView: return ProgramSettingsViewPageTabs(Page);
    // Reached by the pages without rows, such as Language, Connection or Custom Alarms, and by
    // psp_Count. Callers get an empty list and need no separate check.
    default: return none;
  }
}

// All three helpers start from the same stripped name, so the label, unit and value controls of
// one row share a common stem.
QString RowLabelName(const char* ControlName) { return StripEdit(ControlName) + QLatin1String("Label"); }
QString RowUnitName(const char* ControlName) { return StripEdit(ControlName) + QLatin1String("Unit"); }
QString RowValueName(const char* ControlName) { return StripEdit(ControlName) + QLatin1String("Value"); }

// Normalised is written only on success; after a refusal the caller's string still has its former
// content. Empty input is refused like any other wrong form, with the message box.
bool ParseResourceIP(const QString& Text, QString& Normalised) {
  // Four decimal numbers and an optional port, nothing else: TNetURI checks the ranges and writes the normal form.
  static const QRegularExpression form(QStringLiteral("^\\d{1,3}(\\.\\d{1,3}){3}(:\\d{1,5})?$"));
  // Surrounding blanks are dropped for the check, while the message further down quotes the text
  // exactly as it was passed in.
  const QString text = Text.trimmed();
  TNetURI uri;
  if (!form.match(text).hasMatch() || !uri.InitFromString(text)) {
    // The placeholder is replaced after translation and by plain text substitution, so a percent
    // sign in the typed text is shown as it is. A translation has to keep the "%s", or the typed
    // value does not appear.
    ShowErrorMessage(_("Invalid data format"), _("Press OK button to continue"),
                     _("The entered value ' %s ' is not in a valid data format !").replace(QLatin1String("%s"), Text),
                     QString());
    return false;
  }
  // Read only after InitFromString has succeeded, so the caller receives the rewritten form and
  // not the typed one.
  Normalised = uri.URI;
  return true;
}

// The entries lie tab by tab with eight numbers each, so number n of a tab has the index tab * 8 +
// n - 1. Index 9 is tab 1, number 2: edit "CustomWrn02FromInputMessageEdit", message
// "CustomInputWarning02", caption "Custom Warning 02".
const std::vector<TCustomAlarmEdit>& CustomAlarmEdits() {
  static const std::vector<TCustomAlarmEdit> edits = []() {
    struct TKind {
      const char* Edit;
      const char* From;
      const char* Message;
      const char* Caption;
    };
    // The position in this table becomes the Tab value of the entries: input alarms 0, input
    // warnings 1, Modbus alarms 2, Modbus warnings 3. Reordering the lines would move the edits to
    // other tabs.
    const TKind kinds[] = {{"Alr", "Input", "CustomInputAlarm", "Custom Alarm "},
                           {"Wrn", "Input", "CustomInputWarning", "Custom Warning "},
                           {"Alr", "Modbus", "CustomModbusAlarm", "Custom Alarm "},
                           {"Wrn", "Modbus", "CustomModbusWarning", "Custom Warning "}};
    std::vector<TCustomAlarmEdit> out;
    for (int tab = 0; tab < 4; ++tab)
      for (int n = 1; n <= 8; ++n) {
        // Pads to two digits with a zero, so 1 becomes "01". The same text goes into the edit
        // name, message name and caption, which keeps the three in step.
        const QString nn = QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
        const TKind& k = kinds[tab];
        out.push_back(
            {QStringLiteral("Custom%1%2From%3MessageEdit").arg(QLatin1String(k.Edit), nn, QLatin1String(k.From)),
             QLatin1String(k.Message) + nn, QLatin1String(k.Caption) + nn, tab});
      }
    return out;
  }();
  return edits;
}

// The grids have 128 + 128 + 16 + 16 = 288 data rows together. The table is static, so the
// returned reference stays valid for the whole run.
const std::vector<TCustomDescriptionGrid>& CustomDescriptionGrids() {
  static const std::vector<TCustomDescriptionGrid> grids = {
      {"UserInputDescriptions", "User Inputs", "UserInput", 128},
      {"UserOutputDescriptions", "User Outputs", "UserOutput", 128},
      {"AnalogInputDescriptions", "Analog Inputs", "AnalogInput", 16},
      {"AnalogOutputDescriptions", "Analog Outputs", "AnalogOutput", 16},
  };
  return grids;
}

// For "Team <abc>" the brackets are at 5 and 9, so the name is the first 5 characters, "Team "
// with its trailing blank, and the address is the 9 - 5 - 1 = 3 characters "abc". Nothing is
// trimmed.
TNameAndAddress SplitNameAndAddress(const QString& Text) {
  const int open = Text.indexOf(QLatin1Char('<'));
  // The search for the closing bracket starts behind the opening one, so a ">" earlier in the name
  // is not taken for the end of the address.
  const int close = open >= 0 ? Text.indexOf(QLatin1Char('>'), open + 1) : -1;
  // Without a complete pair of brackets, as in "Team" or "Team <abc", the whole text counts as the
  // name and the address is empty.
  if (close < 0) return {Text, QString()};
  // Text behind the closing bracket is dropped, and with several pairs only the first counts.
  return {Text.left(open), Text.mid(open + 1, close - open - 1)};
}

// Produces six blocks in a fixed order, each a bold title followed by its indented values. The
// titles are fixed texts and go in as they are; the values come from the arguments and are
// escaped.
QString LanguageInfoHTML(const QString& Language, const QString& Team, const QString& Translator,
                         const QString& Version, const QString& Date, const QString& Generator) {
  const TNameAndAddress team = SplitNameAndAddress(Team);
  const TNameAndAddress translator = SplitNameAndAddress(Translator);
  // Trimming serves only the test for a blank text; a generator that has content is shown with its
  // blanks intact.
  const QString generator = Generator.trimmed().isEmpty() ? QStringLiteral("UNKNOWN") : Generator;
  const struct {
    const char* Title;
    QStringList Values;
  } blocks[] = {{"Language", {Language}},
                {"Translation Owner", {team.Name, team.Address}},
                {"Translation Revisor", {translator.Name, translator.Address}},
                {"Translation Version", {Version}},
                {"Translation Date", {Date}},
                {"Translation Program", {generator}}};
  QStringList html;
  for (const auto& block : blocks) {
    QString text = QStringLiteral("<B>%1</B><BR>").arg(QLatin1String(block.Title));
    // Escaping keeps characters such as angle brackets in a name from being read as tags. An empty
    // value still produces its line, so a team without an address leaves an empty line under the
    // name.
    for (const QString& value : block.Values)
      text += QStringLiteral("<IND x=\"16\">") + value.toHtmlEscaped() + QStringLiteral("<BR>");
    html << text;
  }
  // Each block already ends with a line break, so the extra one between two blocks shows as an
  // empty line; none is added after the last.
  return html.join(QStringLiteral("<BR>"));
}
