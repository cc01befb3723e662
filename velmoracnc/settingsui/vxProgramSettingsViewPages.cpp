// The rows of the pages that decide what the operator's screen shows: DRO View (eight quantities, each with its
// custom scaling and its catalogue texts), Top Toolbar, Left Toolbar, Overrides View and Camera View.
#include "vxProgramSettingsPages.h"

#include "vxDialogUtils.h"
#include "vxGNUGetTextUtils.h"

#include <QByteArray>
#include <QHostAddress>
#include <QRegularExpression>

#include <deque>

namespace ViewPagesInternal {

using S = TProgramSettings;

// Factor and offset accept values from minus this limit to plus this limit.
constexpr double kDROLimit = 99999.999;
constexpr int kDRODecimalsMax = 4;
constexpr int kPortMax = 65535;

// Control names made from a prefix live as long as the tables.
const char* Persist(const QByteArray& Text) {
  // A deque leaves its elements in place when it grows, and the texts are not changed once added,
  // so the returned pointer stays valid. A local QByteArray would free its characters when the
  // calling function ends and leave the row with a dead pointer.
  static std::deque<QByteArray> pool;
  pool.push_back(Text);
  return pool.back().constData();
}
// For example, TargetFeed and FactorEdit give TargetFeedFactorEdit.
const char* Named(const char* Prefix, const char* Suffix) { return Persist(QByteArray(Prefix) + Suffix); }

// Without a condition EnabledWhen stays an empty std::function. Code that reads it has to test it
// first, since calling an empty one throws.
TProgramSettingsRow Check(const char* Name, const char* Caption, TProgramSettingsField Field,
                          std::function<bool(const S&)> EnabledWhen = {}) {
  TProgramSettingsRow row{Name, pck_CheckBox, Caption, std::move(Field)};
  row.EnabledWhen = std::move(EnabledWhen);
  return row;
}

TProgramSettingsRow Text(const char* Name, const char* Caption, TProgramSettingsField Field,
                         std::function<bool(const S&)> EnabledWhen = {}) {
  TProgramSettingsRow row{Name, pck_Text, Caption, std::move(Field)};
  row.EnabledWhen = std::move(EnabledWhen);
  return row;
}

// One displayed quantity: Visible, Customized (only while visible), and the custom fields (only while both).
template <auto Visible, auto Customized, auto Factor, auto Offset, auto Decimals>
TProgramSettingsGroup DROGroup(const char* Prefix, const char* Caption) {
  // Both conditions capture nothing, because the members arrive as template arguments; the rows
  // can therefore keep copies of them after this function has returned. Customized alone does not
  // open the custom fields: while the quantity is hidden they stay locked as well.
  const auto visible = [](const S& s) { return s.*Visible; };
  const auto custom = [](const S& s) { return s.*Visible && s.*Customized; };
  // Label and unit frame the input so that the two rows read as a formula: [ CNC Value * factor ]
  // + offset. The lambda captures by reference, which is fine as long as it is called only inside
  // this function.
  const auto number = [&](const char* Suffix, const char* Label, TProgramSettingsField Field, const char* Unit) {
    TProgramSettingsRow row{
        Named(Prefix, Suffix), pck_Number, Label, std::move(Field), {}, udtpDummy, Unit, -kDROLimit, kDROLimit};
    row.EnabledWhen = custom;
    return row;
  };
  // Binds a row to a catalogue text instead of a setting: the field stays empty and Message holds
  // the key. The prefix TargetFeed with _Description gives the key DRO_TargetFeed_Description.
  const auto message = [&](const char* Suffix, const char* Label, const char* Key) {
    TProgramSettingsRow row{Named(Prefix, Suffix), pck_Message, Label, {}};
    row.EnabledWhen = custom;
    row.Message = Persist(QByteArray("DRO_") + Prefix + Key);
    return row;
  };
  TProgramSettingsRow decimals{Named(Prefix, "DecimalsEdit"),
                               pck_Integer,
                               "Decimals",
                               SettingsField<Decimals>(),
                               {},
                               udtpDummy,
                               nullptr,
                               0,
                               kDRODecimalsMax};
  decimals.EnabledWhen = custom;
  return {Caption,
          {Check(Named(Prefix, "VisibleEdit"), "Visible", SettingsField<Visible>()),
           Check(Named(Prefix, "CustomizedEdit"), "Customized", SettingsField<Customized>(), visible),
           number("FactorEdit", "[ CNC Value * ", SettingsField<Factor>(), " ]"),
           number("OffsetEdit", "+", SettingsField<Offset>(), nullptr), decimals,
           message("CustomDescriptionEdit", "Custom Description", "_Description"),
           message("CustomUnitsEdit", "Custom Units", "_Units")},
          2};
}

// Q is pasted into five member names and also becomes the text prefix: SpindleLoad binds
// S::SpindleLoadVisible to the control SpindleLoadVisibleEdit. A new quantity therefore needs five
// settings with exactly these endings, and its two catalogue texts.
#define VX_DRO(Q, Caption) \
  DROGroup<&S::Q##Visible, &S::Q##Customized, &S::Q##Factor, &S::Q##Offset, &S::Q##Decimals>(#Q, Caption)

// The note under the quantities of each DRO tab.
constexpr const char* kDRONote =
    "PS: The custom fields \"Description && Units\" will use the current selected language.";

// The quantities of a tab side by side.
std::vector<TProgramSettingsGroup> SideBySide(std::vector<TProgramSettingsGroup> Groups) {
  // Counting starts at 1 because the first group needs no column break before it. With one group
  // or none the loop does not run and the list comes back as it was.
  for (size_t i = 1; i < Groups.size(); ++i) Groups[i].NewColumn = true;
  return Groups;
}

// The five spindle quantities are divided three and two over two tabs, so no tab has more than
// three groups side by side.
std::vector<TProgramSettingsTab> BuildDROView() {
  return {
      {"Feed",
       SideBySide({VX_DRO(ProgrammedFeed, "  Programmed Feed  "), VX_DRO(TargetFeed, "  Target Feed  "),
                   VX_DRO(ReferenceFeed, "  Reference Feed  ")}),
       kDRONote},
      {"Spindle [1/2]",
       SideBySide({VX_DRO(ProgrammedSpeed, "  Programmed Speed  "), VX_DRO(TargetSpeed, "  Target Speed  "),
                   VX_DRO(ActualSpeed, "  Actual Speed  ")}),
       kDRONote},
      {"Spindle [2/2]",
       SideBySide({VX_DRO(SpindleLoad, "  Spindle Load  "), VX_DRO(SpindleTorque, "  Spindle Torque  ")}), kDRONote}};
}

#undef VX_DRO

// A visibility box and the usability box that only a visible button can have.
template <auto Visible, auto Enabled>
std::vector<TProgramSettingsRow> Pair(const char* VisibleName, const char* VisibleCaption, const char* EnabledName,
                                      const char* EnabledCaption) {
  // The second box asks the Visible setting of the first. This governs only whether it can be
  // used; nothing here clears the Enabled setting when the button is hidden.
  return {Check(VisibleName, VisibleCaption, SettingsField<Visible>()),
          Check(EnabledName, EnabledCaption, SettingsField<Enabled>(), [](const S& s) { return s.*Visible; })};
}

// N shapes the texts and the template arguments choose the settings. VX_AUX sets both from one
// number, which keeps them together: 3 gives the control Aux3VisibleEdit with the caption "Aux3
// Visible", bound to S::Aux3Visible.
template <auto Visible, auto Enabled>
std::vector<TProgramSettingsRow> AuxPair(int N) {
  const QByteArray n = QByteArray::number(N);
  return Pair<Visible, Enabled>(Persist("Aux" + n + "VisibleEdit"), Persist("Aux" + n + " Visible"),
                                Persist("Aux" + n + "EnabledEdit"), Persist("Aux" + n + " Enabled"));
}

// Has to return exactly three rows, because BuildTopToolbar cuts the joined list by a fixed count.
// Name and hint are usable only while the macro is visible.
template <auto Visible, auto FileName, auto Hint>
std::vector<TProgramSettingsRow> MacroRows(int N) {
  const QByteArray n = QByteArray::number(N);
  const auto visible = [](const S& s) { return s.*Visible; };
  // The control name is written without a blank and the caption with one: Macro3VisibleEdit and
  // "Macro 3 Visible".
  return {Check(Persist("Macro" + n + "VisibleEdit"), Persist("Macro " + n + " Visible"), SettingsField<Visible>()),
          Text(Persist("Macro" + n + "FileNameEdit"), "Name", SettingsField<FileName>(), visible),
          Text(Persist("Macro" + n + "HintEdit"), "Hint", SettingsField<Hint>(), visible)};
}

// Returns a whole group and not just rows, so each program forms a block of its own. File name,
// hint and parameters are locked while the program is not visible.
template <auto Visible, auto FileName, auto Hint, auto Parameters>
TProgramSettingsGroup ProgramGroup(int N) {
  const QByteArray n = QByteArray::number(N);
  const auto visible = [](const S& s) { return s.*Visible; };
  const QByteArray prefix = "ExternalProgram" + n;
  return {"",
          {Check(Persist(prefix + "VisibleEdit"), Persist("Program " + n + " Visible"), SettingsField<Visible>()),
           Text(Persist(prefix + "FileNameEdit"), "File Name", SettingsField<FileName>(), visible),
           Text(Persist(prefix + "HintEdit"), "Hint", SettingsField<Hint>(), visible),
           Text(Persist(prefix + "ParametersEdit"), "Parameters", SettingsField<Parameters>(), visible)}};
}

// The fold over the comma operator appends the parts from left to right, so the rows keep the
// order of the arguments. An empty part adds nothing.
template <typename... T>
std::vector<TProgramSettingsRow> Join(T&&... Parts) {
  std::vector<TProgramSettingsRow> rows;
  (rows.insert(rows.end(), Parts.begin(), Parts.end()), ...);
  return rows;
}

// The number is pasted into the member names by the preprocessor, so it has to be written as a
// literal digit; a loop variable would not work. That is why the calls below are spelled out from
// 1 to 8.
#define VX_AUX(N) AuxPair<&S::Aux##N##Visible, &S::Aux##N##Enabled>(N)
#define VX_MACRO(N) MacroRows<&S::Macro##N##Visible, &S::Macro##N##FileName, &S::Macro##N##Hint>(N)
#define VX_PROGRAM(N)                                                                                           \
  ProgramGroup<&S::ExternalProgram##N##Visible, &S::ExternalProgram##N##FileName, &S::ExternalProgram##N##Hint, \
               &S::ExternalProgram##N##Parameters>(N)

// The General tab starts with nine pairs, 18 rows in which each Visible box is followed by its
// Enabled box. Seven boxes without an Enabled partner come after them, so the pairs are not broken
// up.
std::vector<TProgramSettingsTab> BuildTopToolbar() {
  std::vector<TProgramSettingsRow> general =
      Join(Pair<&S::SpindleCWVisible, &S::SpindleCWEnabled>("SpindleCWVisibleEdit", "Spindle CW Visible",
                                                            "SpindleCWEnabledEdit", "Spindle CW Enabled"),
           Pair<&S::SpindleCCWVisible, &S::SpindleCCWEnabled>("SpindleCCWVisibleEdit", "Spindle CCW Visible",
                                                              "SpindleCCWEnabledEdit", "Spindle CCW Enabled"),
           Pair<&S::MistVisible, &S::MistEnabled>("MistVisibleEdit", "Mist Visible", "MistEnabledEdit", "Mist Enabled"),
           Pair<&S::FloodVisible, &S::FloodEnabled>("FloodVisibleEdit", "Flood Visible", "FloodEnabledEdit",
                                                    "Flood Enabled"),
           Pair<&S::TorchVisible, &S::TorchEnabled>("TorchVisibleEdit", "Torch Visible", "TorchEnabledEdit",
                                                    "Torch Enabled"),
           Pair<&S::THCDisableVisible, &S::THCDisableEnabled>("THCDisableVisibleEdit", "THC Disabled Visible",
                                                              "THCDisableEnabledEdit", "THC Disable Enabled"),
           Pair<&S::AccessLevelVisible, &S::AccessLevelEnabled>("AccessLevelVisibleEdit", "Access Level Visible",
                                                                "AccessLevelEnabledEdit", "Access Level Enabled"),
           Pair<&S::SafeMachineVisible, &S::SafeMachineEnabled>("SafeMachineVisibleEdit", "Safe/Machine Visible",
                                                                "SafeMachineEnabledEdit", "Safe/Machine Enabled"),
           Pair<&S::JogModeVisible, &S::JogModeEnabled>("JogModeVisibleEdit", "Jog Mode Visible", "JogModeEnabledEdit",
                                                        "JogMode Enabled"));
  const std::vector<TProgramSettingsRow> singles = {
      Check("WorkCoordinatesVisibleEdit", "Work Coordinates Visible", SettingsField<&S::WorkCoordinatesVisible>()),
      Check("ParametersLibraryVisibleEdit", "Parameters Library Visible",
            SettingsField<&S::ParametersLibraryVisible>()),
      Check("ToolsLibraryVisibleEdit", "Tools Library Visible", SettingsField<&S::ToolsLibraryVisible>()),
      Check("FeedListVisibleEdit", "Feed List Visible", SettingsField<&S::FeedListVisible>()),
      Check("ProbeStateVisibleEdit", "Probe State Visible", SettingsField<&S::ProbeStateVisible>()),
      Check("OpenFileVisibleEdit", "Open File Visible", SettingsField<&S::OpenFileVisible>()),
      Check("HomingButtonVisibleEdit", "Homing Visible", SettingsField<&S::HomingButtonVisible>())};
  general.insert(general.end(), singles.begin(), singles.end());
  // Kept out of the general list and put in a group after it. The choice depends on the last of
  // the single boxes: it is usable only while the homing button is visible.
  TProgramSettingsRow homing{"HomingButtonTypeEdit",
                             pck_Combo,
                             "Homing Type",
                             SettingsField<&S::HomingButtonType>(),
                             {"Homing of all Axes", "Single or All Axis Homing"}};
  homing.EnabledWhen = [](const S& s) { return s.HomingButtonVisible; };

  std::vector<TProgramSettingsRow> macros =
      Join(VX_MACRO(1), VX_MACRO(2), VX_MACRO(3), VX_MACRO(4), VX_MACRO(5), VX_MACRO(6), VX_MACRO(7), VX_MACRO(8));
  // Added after the 24 macro rows, this box is row 25 and so ends the right column.
  macros.push_back(Check("AskBeforeExecuteMacroEdit", "Ask Confirm Before To Execute Pressed Button Macro",
                         SettingsField<&S::AskBeforeExecuteMacro>()));
  // Four macros a column.
  std::vector<TProgramSettingsRow> macrosLeft(macros.begin(), macros.begin() + 12);
  // The split at 12 is four macros times the three rows of MacroRows and has to change with either
  // number. The left list gets macros 1 to 4, the right one macros 5 to 8 and the confirmation
  // box, 13 rows.
  std::vector<TProgramSettingsRow> macrosRight(macros.begin() + 12, macros.end());
  // Programs 3 and 7 open the second column of their tabs. ProgramGroup does not set the column
  // flag, so their Rows are taken out and wrapped in a new group that does; programs 4 and 8 then
  // follow beneath them.
  return {
      {"General", {{"", general, 2}, {"", {homing}}}},
      {"Functions",
       {{"",
         {Check("ATCManagementVisibleEdit", "ATC Management Visible", SettingsField<&S::ATCManagementVisible>()),
          Check("ProbeScannerVisibleEdit", "3D Probe Scanner Visible", SettingsField<&S::ProbeScannerVisible>()),
          Check("MacrosManagementVisibleEdit", "Macros Management Visible",
                SettingsField<&S::MacrosManagementVisible>())}}}},
      {"AUX", {{"", Join(VX_AUX(1), VX_AUX(2), VX_AUX(3), VX_AUX(4), VX_AUX(5), VX_AUX(6), VX_AUX(7), VX_AUX(8)), 2}}},
      {"Macro", {{"", macrosLeft}, {"", macrosRight, 1, nullptr, true}}},
      {"External Programs [ 1/2 ]",
       {VX_PROGRAM(1), VX_PROGRAM(2), {"", VX_PROGRAM(3).Rows, 1, nullptr, true}, VX_PROGRAM(4)}},
      {"External Programs [ 2/2 ]",
       {VX_PROGRAM(5), VX_PROGRAM(6), {"", VX_PROGRAM(7).Rows, 1, nullptr, true}, VX_PROGRAM(8)}},
  };
}

#undef VX_AUX
#undef VX_MACRO
#undef VX_PROGRAM

std::vector<TProgramSettingsTab> BuildLeftToolbar() {
  return {
      {"General Buttons",
       {{"",
         {Check("ShowJogControlsVisibleEdit", "Show Jog Controls Visible", SettingsField<&S::ShowJogControlsVisible>()),
          Check("ShowMDICommandsVisibleEdit", "Show MDI Commands Visible",
                SettingsField<&S::ShowMDICommandsVisible>())}}}}};
}

// The captions Feed Custom 1 and Feed Custom 2 belong to the settings XForwardOverrideVisible and
// XBackwardOverrideVisible, so search for those names when you trace one of these boxes.
std::vector<TProgramSettingsTab> BuildOverridesView() {
  return {
      {"General",
       {{"",
         {Check("JogOverrideVisibleEdit", "Jog Override Visible", SettingsField<&S::JogOverrideVisible>()),
          Check("SpindleOverrideVisibleEdit", "Spindle Override Visible", SettingsField<&S::SpindleOverrideVisible>()),
          Check("FastOverrideVisibleEdit", "Fast Override Visible", SettingsField<&S::FastOverrideVisible>()),
          Check("FeedOverrideVisibleEdit", "Feed Override Visible", SettingsField<&S::FeedOverrideVisible>()),
          Check("XForwardOverrideVisibleEdit", "Feed Custom 1 Override Visible",
                SettingsField<&S::XForwardOverrideVisible>()),
          Check("XBackwardOverrideVisibleEdit", "Feed Custom 2 Override Visible",
                SettingsField<&S::XBackwardOverrideVisible>()),
          Check("PlasmaPowerOverrideVisibleEdit", "Plasma Power Override Visible",
                SettingsField<&S::PlasmaPowerOverrideVisible>()),
          Check("PlasmaVoltageOverrideVisibleEdit", "Plasma Voltage Override Visible",
                SettingsField<&S::PlasmaVoltageOverrideVisible>())}}}}};
}

// The camera host: every blank removed, then an IPv4 address of four numbers or an IPv6 address; names are
// refused (the camera view connects to the address as given, without a name lookup).
bool CheckCameraHost(QString& Text) {
  static const QRegularExpression blanks(QStringLiteral("\\s"));
  static const QRegularExpression ipv4(QStringLiteral("^\\d{1,3}(\\.\\d{1,3}){3}$"));
  // Works on a copy, so a refused entry leaves Text as it was. Blanks in the middle of the entry
  // are dropped as well as those at its ends.
  const QString host = QString(Text).remove(blanks);
  QHostAddress address;
  const bool valid = address.setAddress(host) && (host.contains(QLatin1Char(':')) || ipv4.match(host).hasMatch());
  if (!valid) {
    ShowErrorMessage(_("Invalid data format"), _("Press OK button to continue"),
                     _("The entered value ' %s ' is not in a valid data format !").replace(QLatin1String("%s"), host),
                     QString());
    return false;
  }
  Text = host;
  return true;
}

// Both radio buttons share a field with a getter and no setter, so a click has nowhere to store a
// choice.
std::vector<TProgramSettingsTab> BuildCameraView() {
  // "IP Camera" is the one camera type: checked and never changed; "USB Camera" stays disabled.
  const TProgramSettingsField ipCameraType{[](const S&) -> QVariant { return int(camtIP); }, nullptr};
  // The eighth value of a row is the one its radio button stands for. The getter returns camtIP
  // whatever the settings hold, so it matches this row and not the USB row after it.
  TProgramSettingsRow ip{"IPCamera", pck_Radio, "IP Camera", ipCameraType, {}, udtpDummy, nullptr, camtIP};
  TProgramSettingsRow usb{"USBCamera", pck_Radio, "USB Camera", ipCameraType, {}, udtpDummy, nullptr, camtUSB};
  // A constant false keeps the button locked under every combination of settings.
  usb.EnabledWhen = [](const S&) { return false; };
  TProgramSettingsRow host = Text("IPCameraIPHostEdit", "Host && Port", SettingsField<&S::IPCameraIPHost>());
  // CheckCameraHost gets the text by reference and writes the form without blanks back into it, so
  // an accepted entry can differ from what was typed.
  host.Check = CheckCameraHost;
  TProgramSettingsRow password{"IPCameraPasswordEdit", pck_Password, "Password", SettingsField<&S::IPCameraPassword>()};
  // The page has a single tab with an empty title: the camera type first, then the connection
  // data. The port row has an empty caption and must stay directly behind the host row, whose
  // label names both.
  return {{"",
           {{"Camera Type:", {ip, usb}},
            {"",
             {host,
              // The port shares the host's label.
              {"IPCameraIPPortEdit",
               pck_Integer,
               "",
               SettingsField<&S::IPCameraIPPort>(),
               {},
               udtpDummy,
               nullptr,
               0,
               kPortMax},
              Text("IPCameraUsernameEdit", "Username", SettingsField<&S::IPCameraUsername>()),
              password,
              {"IPCameraCameraBrand",
               pck_Combo,
               "Camera Brand",
               SettingsField<&S::IPCameraCameraBrand>(),
               {"Undefined", "Foscam", "Panasonic", "Aviosys", "Smartec", "ACTi", "ArcVision", "Axis", "DLink",
                "Beward", "Genius", "Planet", "Samsung", "Trendnet", "Vivotek"}},
              {"IPCameraVideoFormat",
               pck_Combo,
               "Video Format",
               SettingsField<&S::IPCameraVideoFormat>(),
               {"MJPEG", "H264"}}}}}}};
}

}  // namespace ViewPagesInternal

// Gives each page its table by reference. The tables live until the program ends, so the result
// can be kept and does not have to be copied.
const std::vector<TProgramSettingsTab>& ProgramSettingsViewPageTabs(TProgramSettingsPage Page) {
  using namespace ViewPagesInternal;
  // The tables are built together on the first call, whichever page is asked for, and C++ runs
  // this initialisation once. Building them again on each call would also let the pool in Persist
  // grow every time.
  static const std::vector<TProgramSettingsTab> dro = BuildDROView(), top = BuildTopToolbar(),
                                                left = BuildLeftToolbar(), overrides = BuildOverridesView(),
                                                camera = BuildCameraView(), none;
  switch (Page) {
    // This page and the G-code view have tables of their own behind these functions; the call is
    // passed on so that callers can ask in one place for either kind.
    case psp_ServiceServers: return ServiceServersPageTabs();
    case psp_GCodeView: return GCodeViewPageTabs();
    case psp_DROView: return dro;
    case psp_TopToolbar: return top;
    case psp_LeftToolbar: return left;
    case psp_OverridesView: return overrides;
    case psp_CameraView: return camera;
    // A page that is not listed gets an empty table and no error, so a new page needs a case here
    // before its tabs can appear.
    default: return none;
  }
}
