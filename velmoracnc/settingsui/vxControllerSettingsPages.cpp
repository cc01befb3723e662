#include "vxControllerSettingsPages.h"

#include <map>

namespace {

const QStringList kDisabledEnabledAccessory = {"Disabled Accessory", "Enabled Accessory"};

std::vector<TSettingsTab> GeneralTabs() {
  return {
      {"",
       {{" General Settings for Homing ",
         {{"ParametersUpdateAllowedStates",
           sck_Combo,
           "Parameters update allowed",
           "",
           {"Only when axes are stopped", "Only when axes are disabled"}},
          {"ActionIfDisconnectedInRun",
           sck_Combo,
           "Action if disconnected in run",
           "",
           {"Go To PAUSE State", "Go To ALARM State"}},
          {"HomeVelocityDivider", sck_Edit, "Home velocity divider", "", {}},
          {"NotHomedAllowedCommands",
           sck_Combo,
           "Commands allowed when not homed",
           "",
           {"All", "Jog at Reduced Speed", "None"}},
          {"JogNonHomedLinearSpeed",
           sck_Edit,
           "Jog speed when not homed",
           "mm/min",
           {},
           ser_ItemEquals,
           "NotHomedAllowedCommands",
           1,
           nullptr,
           "JogNonHomedSpeedLabel"},
          {"JogNonHomedRotarySpeed",
           sck_Edit,
           "",
           "°/min",
           {},
           ser_ItemEquals,
           "NotHomedAllowedCommands",
           1,
           nullptr,
           "JogNonHomedSpeedLabel"}}},
        {" Withdraw/Retract Tool at Stop Settings ",
         {{"WithdrawModeAtStop", sck_Combo, "Withdraw mode", "", {"Disabled", "Normal", "Along Tool Direction"}},
          {"WithdrawDistanceAtStop", sck_Edit, "Withdraw distance", "mm", {}, ser_ItemNotZero, "WithdrawModeAtStop"},
          {"WithdrawVelocityAtStop", sck_Edit, "Withdraw velocity", "%", {}, ser_ItemNotZero, "WithdrawModeAtStop"}}},
        {" HB714 Accessory Settings ",
         {{"EnableHB714", sck_Combo, "HB714 accessory", "", kDisabledEnabledAccessory}}}}}};
}

TSettingsTab GantryTab(int Gantry) {
  const QString g = QStringLiteral("Gantry%1").arg(Gantry);
  // The row texts must outlive the table: the names are kept in a static store.
  static std::map<QString, QByteArray> names;
  auto name = [&](const char* Suffix) {
    QByteArray& stored = names[g + QLatin1String(Suffix)];
    stored = (g + QLatin1String(Suffix)).toLatin1();
    return stored.constData();
  };
  const char* mode = name("Mode");
  const char* homing = name("HomingMode");
  return {
      Gantry == 1 ? " Gantry 1 - [ G1 ] " : " Gantry 2 - [ G2 ] ",
      {{"",
        {{mode, sck_Combo, "Gantry mode", "", {"Disabled", "Use only master motor control", "Use slave motor control"}},
         {name("MasterAxis"),
          sck_Combo,
          "Master axis",
          "",
          {"None", "X", "Y", "Z", "A", "B", "C", "U", "V", "W"},
          ser_ItemNotZero,
          mode},
         {homing,
          sck_Combo,
          "Homing mode",
          "",
          {"Disabled", "Master held during alignment", "Always synchronized during alignment"},
          ser_ItemNotZero,
          mode},
         {name("DigitalOutNum"), sck_IOCombo, "Digital output", "", {}, ser_ItemNotZero, mode},
         {name("MaxHomingDisalignament"),
          sck_Edit,
          "Max homing misalignment",
          "mm",
          {},
          ser_BothItemsNotZero,
          mode,
          0,
          homing},
         {name("HomingSwitchCompensation"),
          sck_Edit,
          "Homing switch compensation",
          "mm",
          {},
          ser_BothItemsNotZero,
          mode,
          0,
          homing},
         {name("MaxDisalignament"), sck_Edit, "Max misalignment", "mm", {}, ser_ItemNotZero, mode}}}}};
}

}  // namespace

const std::vector<TSettingsPageInfo>& SettingsPages() {
  static const std::vector<TSettingsPageInfo> pages = {
      {sp_General, "General", "GeneralPanel"},
      {sp_Axes, "Axes", "AxesPanel"},
      {sp_Gantries, "Gantries", "GantriesPanel"},
      {sp_Spindle, "Spindle", "SpindlePanel"},
      {sp_Overrides, "Overrides", "OverridesPanel"},
      {sp_JogController, "Jog Controller", "JogControllerPanel"},
      {sp_Inputs, "Inputs", "InputsPanel"},
      {sp_Outputs, "Outputs", "OutputsPanel"},
      {sp_Coolant, "Coolant", "CoolantPanel"},
      {sp_Lubrications, "Lubrications", "LubricationsPanel"},
      {sp_ToolChange, "Tool Change", "ToolChangePanel"},
      {sp_Scan3D, "Scan 3D", "Scan3DPanel"},
      {sp_PlasmaTorch, "Plasma Torch", "PlasmaTorchPanel"},
      {sp_CustomAlarms, "Custom Alarms", "CustomAlarmsPanel"},
      {sp_ModbusTCPSlave, "Modbus TCP Slave", "ModbusTCPSlavePanel"},
      {sp_PLC, "PLC", "PLCPanel"},
      {sp_Advanced, "Advanced", "AdvancedPanel"},
  };
  return pages;
}

const std::vector<TSettingsTab>& SettingsPageTabs(TSettingsPage Page) {
  static const std::map<TSettingsPage, std::vector<TSettingsTab>> tables = {
      {sp_General, GeneralTabs()},
      {sp_Gantries, {GantryTab(1), GantryTab(2)}},
  };
  static const std::vector<TSettingsTab> none;
  const auto it = tables.find(Page);
  return it == tables.end() ? none : it->second;
}

QString SettingsItemOfControl(const QString& ControlName) {
  const int alias = ControlName.indexOf(QLatin1String("_ALIAS"));
  if (alias > 0) return ControlName.left(alias);
  if (ControlName.endsWith(QLatin1String("_IDX"))) return ControlName.chopped(4);
  return ControlName;
}

const std::vector<TKinematicsModelEntry>& KinematicsModelEntries() {
  static const std::vector<TKinematicsModelEntry> entries = {
      {km_Trivial, "TRV", "Trivial"},
      {km_IndependentRotAxes, "IRA", "Independent Rotational Axes"},
      {km_TableA, "T A", "Table A"},
      {km_TableB, "T B", "Table B"},
      {km_HeadA, "H A", "Head A"},
      {km_HeadB, "H B", "Head B"},
      {km_TableTableAB, "TT AB", "Table-Table AB"},
      {km_TableTableBA, "TT BA", "Table-Table BA"},
      {km_TableTableAC, "TT AC", "Table-Table AC"},
      {km_TableTableBC, "TT BC", "Table-Table BC"},
      {km_HeadHeadAB, "HH AB", "Head-Head AB"},
      {km_HeadHeadBA, "HH BA", "Head-Head BA"},
      {km_HeadHeadCA, "HH CA", "Head-Head CA"},
      {km_HeadHeadCB, "HH CB", "Head-Head CB"},
      {km_HeadTableAB, "HT AB", "Head-Table AB"},
      {km_HeadTableAC, "HT AC", "Head-Table AC"},
      {km_HeadTableBA, "HT BA", "Head-Table BA"},
      {km_HeadTableBC, "HT BC", "Head-Table BC"},
  };
  return entries;
}

int32_t KinematicsModelFromIndex(int Index) {
  const std::vector<TKinematicsModelEntry>& entries = KinematicsModelEntries();
  return Index >= 0 && Index < int(entries.size()) ? entries[size_t(Index)].Model : km_Trivial;
}

int KinematicsModelToIndex(int32_t Model) {
  const std::vector<TKinematicsModelEntry>& entries = KinematicsModelEntries();
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].Model == Model) return int(i);
  return 0;
}
