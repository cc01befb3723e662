// The Service Servers page of the program settings frame: the settings of the remote API, FTP and OPC UA servers,
// START and STOP, which hand the edited values to the program's service-servers manager and start or stop the
// servers at once, a note of what runs, and the About tab with each server's state and address.
//
// Starting and stopping the servers need the same right: feature 8 ("Edit of Service Servers Settings") or the
// unlocked master password. STOP is therefore enabled only while a server runs and that right is there, so that a
// locked operator can stop no server another user started.
#include "vxProgramSettingsFrame.h"

#include "vxAccessLevelManager.h"
#include "vxDialogUtils.h"
#include "vxGNUGetTextUtils.h"
#include "vxHTMLStaticText.h"
#include "vxHTMLUtils.h"
#include "vxProgramSettings.h"
#include "vxServiceServersManager.h"
#include "vxSysUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <array>

namespace ServersPageInternal {

using S = TProgramSettings;

constexpr int kServiceServersFeature = 8;  // "Edit of Service Servers Settings"
// The highest TCP port number, as ports have 16 bits; the listen port rows accept 0 up to this
// value.
constexpr int kPortMax = 65535;

// These values index kServers, the running array in UpdateServiceServers and the tabs built by
// BuildServiceServers, so all of these orders have to stay the same. sst_Count is 3; the About tab
// sits behind the server tabs at index 3 and is left out by loops that end at sst_Count.
enum TServerTab : int { sst_API, sst_FTP, sst_OPCUA, sst_Count };

// What the page shows of each server.
struct TServerPage {
  // Must equal the Name of the row in BuildServiceServers: UpdateServiceServers compares the two
  // to find the control that stays usable while its server is switched off.
  const char* EnableName;  // its enable check box
  // Pointers to members let one loop read the same setting of each server, as in
  // FSettings.*server.Enabled.
  bool S::*Enabled;
  int32_t S::*Port;
  // Shown as it stands, without a translation lookup.
  const char* Listed;         // its line in the note of active servers
  // APIServerAbout gives the label names APIServerAboutStateValue and APIServerAboutAddressValue.
  // The text has to end in the five letters About, which BuildServiceServersPage cuts off to find
  // the group box.
  const char* AboutPrefix;    // of its About value labels
  // Filled by two arg calls in turn, the computer name first and the port second, because arg
  // replaces the lowest numbered marker that is left.
  const char* AddressFormat;  // "%1" computer name, "%2" port
};
const std::array<TServerPage, sst_Count> kServers = {{
    {"APIServerEnabledEdit", &S::APIServerEnabled, &S::APIServerListenPort, "- API Server", "APIServerAbout",
     "Host = %1, Port = %2"},
    {"FTPServerEnabledEdit", &S::FTPServerEnabled, &S::FTPServerListenPort, "- FTP Server", "FTPServerAbout",
     "ftp://%1:%2/"},
    {"OPCUAServerEnabledEdit", &S::OPCUAServerEnabled, &S::OPCUAServerListenPort, "- OPC UA Server", "OPCUAServerAbout",
     "opc.tcp://%1:%2/"},
}};

constexpr const char* kControlPanelCaption = "  Service Servers Control Panel  ";
// The click handler tells the buttons apart by the beginnings ServiceServersStart and
// ServiceServersStop, so a renamed pattern needs the same change there.
constexpr const char* kStartButton = "ServiceServersStart0%1Button";
constexpr const char* kStopButton = "ServiceServersStop0%1Button";
constexpr const char* kStateLabel = "ServiceServersPSLabel0%1";
constexpr const char* kControlPanel = "ServiceServersControlPanel0%1";

// Tabs count from 0 and control names from 1: tab 0 with kStopButton gives
// ServiceServersStop01Button. The 0 in front of %1 is plain text of the pattern, not padding.
QString Numbered(const char* Pattern, int Tab) { return QString::fromLatin1(Pattern).arg(Tab + 1); }

// An integer row limited to 0 through 65535. With the lower bound 0, a port entered here converts
// to uint32_t unchanged when START hands it over.
TProgramSettingsRow Port(const char* Name, TProgramSettingsField Field) {
  return {Name, pck_Integer, "Listen Port", std::move(Field), {}, udtpDummy, nullptr, 0, kPortMax};
}

// Makes one radio button for each of the three policies, all bound to the same setting. The eighth
// value of a row, which is the lower bound in Port, here carries the policy that the button stands
// for. KnownPolicy lists the same three values; a policy added here alone would be set back to
// None by UpdateServiceServers.
template <auto Policy>
std::vector<TProgramSettingsRow> PolicyRows(const char* Prefix) {
  const QByteArray p(Prefix);
  // Rows hold bare char pointers, so the names need storage that lives as long as the table. A
  // growing vector moves the QByteArray objects, but their characters stay where they are on the
  // heap, and pointers taken earlier remain good. Each template instance has its own vector.
  static std::vector<QByteArray> names;
  const struct {
    const char* Suffix;
    const char* Caption;
    TConnectionSecurityPolicy Value;
  } choices[] = {{"NoneEdit", "None", cnsp_None},
                 {"TLSv1_2Edit", "Use TLS 1.2 or Higher", cnsp_sslvTLSv1_2},
                 {"TLSv1_3Edit", "Use TLS 1.3 Only", cnsp_sslvTLSv1_3}};
  std::vector<TProgramSettingsRow> rows;
  for (const auto& c : choices) {
    // With the prefix APIServerSecurityPolicy the first name becomes
    // APIServerSecurityPolicyNoneEdit, which UpdateServiceServers looks up when it falls back to
    // None.
    names.push_back(p + c.Suffix);
    rows.push_back({names.back().constData(),
                    pck_Radio,
                    c.Caption,
                    SettingsField<Policy>(),
                    {},
                    udtpDummy,
                    nullptr,
                    double(c.Value)});
  }
  return rows;
}

// The root folder: trimmed, ending in exactly one delimiter, and existing.
bool CheckFTPRootFolder(QString& Text) {
  // For example, "  /srv/ftp// " is trimmed, loses both slashes at its end and gets one back,
  // which gives /srv/ftp/.
  QString folder = Text.trimmed();
  while (folder.endsWith(QLatin1Char('/'))) folder.chop(1);
  folder += QLatin1Char('/');
  // A folder that does not exist, or a path that leads to a file, is refused: the message shows
  // the tidied name and Text keeps what it held.
  if (!QFileInfo(folder).isDir()) {
    ShowErrorMessage(_("Invalid folder name"), _("Press OK button to continue"),
                     _("The entered value ' %s ' is not in a valid folder name !").replace(QLatin1String("%s"), folder),
                     QString());
    return false;
  }
  Text = folder;
  return true;
}

// The first three tabs follow TServerTab and About comes last. A group with a name but no rows is
// an empty box, which BuildServiceServersPage finds by that name and fills with buttons, notes or
// labels.
std::vector<TProgramSettingsTab> BuildServiceServers() {
  TProgramSettingsRow password{"FTPServerPasswordEdit", pck_Password, "Password",
                               SettingsField<&S::FTPServerPassword>()};
  TProgramSettingsRow root{"FTPServerRootFolderEdit", pck_Text, "Root Folder",
                           SettingsField<&S::FTPServerRootFolder>()};
  root.Check = CheckFTPRootFolder;
  // The chosen folder is stored in the same form as a typed one.
  TProgramSettingsRow rootButton{"FTPServerRootFolderButton", pck_Folder, "Select FTP Root Folder",
                                 SettingsField<&S::FTPServerRootFolder>()};
  rootButton.Check = CheckFTPRootFolder;
  // The box name is kept in a static vector for the same reason as in PolicyRows: the group stores
  // just a pointer to it.
  const auto panel = [](int Tab) {
    static std::vector<QByteArray> names;
    names.push_back(Numbered(kControlPanel, Tab).toLatin1());
    return TProgramSettingsGroup{kControlPanelCaption, {}, 1, names.back().constData(), true};
  };
  // Unlike the policies of the other two servers these are independent check boxes, so several
  // modes can be on together. The doubled ampersand in the captions makes Qt draw a single one
  // instead of marking a shortcut key.
  const auto opcua = [](const char* Name, const char* Caption, TProgramSettingsField Field) {
    return TProgramSettingsRow{Name, pck_CheckBox, Caption, std::move(Field)};
  };
  return {
      {"API Server",
       {{"",
         {{"APIServerEnabledEdit", pck_CheckBox, "Enable API Server", SettingsField<&S::APIServerEnabled>()},
          Port("APIServerListenPortEdit", SettingsField<&S::APIServerListenPort>()),
          {"APIServerCmdCommandsGroupEnabledEdit", pck_CheckBox, "Enable \"Cmd\" Commands Group",
           SettingsField<&S::APIServerCmdCommandsGroupEnabled>()},
          {"APIServerSetCommandsGroupEnabledEdit", pck_CheckBox, "Enable \"Set\" Commands Group",
           SettingsField<&S::APIServerSetCommandsGroupEnabled>()}}},
        {"  Security Policy  ", PolicyRows<&S::APIServerSecurityPolicy>("APIServerSecurityPolicy"), 1,
         "APIServerSecurityPolicyGroup"},
        panel(sst_API),
        {"", {}, 1, "APIServerSecurityPolicyWarningGroup"}},
       nullptr,
       "ServiceServersAPIServerTabSheet"},
      {"FTP Server",
       {{"",
         {{"FTPServerEnabledEdit", pck_CheckBox, "Enable FTP Server", SettingsField<&S::FTPServerEnabled>()},
          Port("FTPServerListenPortEdit", SettingsField<&S::FTPServerListenPort>()),
          {"FTPServerUsernameEdit", pck_Text, "Username", SettingsField<&S::FTPServerUsername>()},
          password,
          root,
          rootButton}},
        {"  Security Policy  ", PolicyRows<&S::FTPServerSecurityPolicy>("FTPServerSecurityPolicy"), 1,
         "FTPServerSecurityPolicyGroup"},
        panel(sst_FTP)},
       nullptr,
       "ServiceServersFTPServerTabSheet"},
      {"OPC UA Server",
       {{"",
         {{"OPCUAServerEnabledEdit", pck_CheckBox, "Enable OPC UA Server", SettingsField<&S::OPCUAServerEnabled>()},
          Port("OPCUAServerListenPortEdit", SettingsField<&S::OPCUAServerListenPort>())}},
        {"  Security && Authentication  ",
         {opcua("OPCUAServerSPNoneEnabledEdit", "None", SettingsField<&S::OPCUAServerSPNoneEnabled>()),
          opcua("OPCUAServerSPBasic128Rsa15SignEnabledEdit", "Basic128Rsa15 - [ Sign ]",
                SettingsField<&S::OPCUAServerSPBasic128Rsa15SignEnabled>()),
          opcua("OPCUAServerSPBasic128Rsa15SignEncryptEnabledEdit", "Basic128Rsa15 - [ Sign && Encrypt ]",
                SettingsField<&S::OPCUAServerSPBasic128Rsa15SignEncryptEnabled>()),
          opcua("OPCUAServerSPBasic256Sha256SignEnabledEdit", "Basic256Sha256 - [ Sign ]",
                SettingsField<&S::OPCUAServerSPBasic256Sha256SignEnabled>()),
          opcua("OPCUAServerSPBasic256Sha256SignEncryptEnabledEdit", "Basic256Sha256 - [ Sign && Encrypt ]",
                SettingsField<&S::OPCUAServerSPBasic256Sha256SignEncryptEnabled>()),
          opcua("OPCUAServerSPAes128Sha256RsaOaepSignEnabledEdit", "Aes128_Sha256_RsaOaep - [ Sign ]",
                SettingsField<&S::OPCUAServerSPAes128Sha256RsaOaepSignEnabled>()),
          opcua("OPCUAServerSPAes128Sha256RsaOaepSignEncryptEnabledEdit", "Aes128_Sha256_RsaOaep - [ Sign && Encrypt ]",
                SettingsField<&S::OPCUAServerSPAes128Sha256RsaOaepSignEncryptEnabled>()),
          opcua("OPCUAServerSPAes256Sha256RsaPssSignEnabledEdit", "Aes256_Sha256_RsaPss - [ Sign ]",
                SettingsField<&S::OPCUAServerSPAes256Sha256RsaPssSignEnabled>()),
          opcua("OPCUAServerSPAes256Sha256RsaPssSignEncryptEnabledEdit", "Aes256_Sha256_RsaPss - [ Sign && Encrypt ]",
                SettingsField<&S::OPCUAServerSPAes256Sha256RsaPssSignEncryptEnabled>())},
         1,
         "OPCUAServerSecurityGroup"},
        panel(sst_OPCUA)},
       nullptr,
       "ServiceServersOPCUAServerTabSheet"},
      {"About",
       {{"  API Server  ", {}, 1, "APIServerAboutGroup"},
        {"  FTP Server  ", {}, 1, "FTPServerAboutGroup"},
        {"  OPC UA Server  ", {}, 1, "OPCUAServerAboutGroup"}},
       nullptr,
       "ServiceServersAboutTabSheet"},
  };
}

// The fixed warning under the API server's policies.
QString APISecurityWarningHTML() {
  const QString indent = QStringLiteral("<IND x=\"8\">");
  // Each text is looked up whole, bold tags included, so a change to the English words or to a tag
  // needs a matching change in the translations. Indent and font are put around the translated
  // text.
  const auto line = [&](const char* Text) {
    return indent + QStringLiteral("<span style=\"font-family:Tahoma; font-size:8pt\">") + _(Text) +
           QStringLiteral("</span><BR>");
  };
  return QStringLiteral("<span style=\"font-family:Tahoma; font-size:9pt\"><B>") + _("Warning") +
         QStringLiteral("</B></span><BR>") +
         line(
             "The <B>None</B> security mode provides <B>no encryption</B> and <B>no certificate-based</B> "
             "protection.") +
         line(
             "It shall be used <B>only for client development</B>, <B>integration testing</B>, or <B>temporary "
             "diagnostic sessions</B>") +
         line("performed in a trusted and isolated environment.") + QStringLiteral("<BR>") +
         QStringLiteral("<span style=\"font-family:Tahoma; font-size:9pt\"><B>") +
         _("Do not use this mode in production.") + QStringLiteral("</B></span><BR>") +
         line(
             "For deployed systems, it is strongly recommended to enable a stricter security policy, such as <B>TLS "
             "1.2 or higher</B>") +
         line("<B>or TLS 1.3 only</B>, in order to protect communications and reduce security risks.");
}

// Has to list the same values as choices in PolicyRows; another value has no radio button on this
// page that could show it.
bool KnownPolicy(TConnectionSecurityPolicy Policy) {
  return Policy == cnsp_None || Policy == cnsp_sslvTLSv1_2 || Policy == cnsp_sslvTLSv1_3;
}

}  // namespace ServersPageInternal

// The table is built on the first call and kept until the program ends, so callers may keep the
// reference and pointers into it. BuildServiceServersPage creates the controls from it, and
// UpdateServiceServers walks the same table to enable them.
const std::vector<TProgramSettingsTab>& ServiceServersPageTabs() {
  using namespace ServersPageInternal;
  static const std::vector<TProgramSettingsTab> tabs = BuildServiceServers();
  return tabs;
}

// BuildTablePage has to run first: it creates the tabs, groups and rows, and the code after it
// finds the named boxes among them. Then comes what the table does not describe: START, STOP and
// the note on each server tab, the API warning and the About labels. The state of these controls
// is set later by UpdateServiceServers.
void TProgramSettingsFrame::BuildServiceServersPage(QWidget* Panel) {
  using namespace ServersPageInternal;
  BuildTablePage(Panel, ServiceServersPageTabs());
  for (int tab = 0; tab < sst_Count; ++tab) {
    // Both casts have to succeed, since the results are used directly. The name comes from the
    // same pattern as in BuildServiceServers, ServiceServersControlPanel01 for the first tab, and
    // the layout of the box must be a QGridLayout.
    auto* box = qobject_cast<QGroupBox*>(FindComponent(Numbered(kControlPanel, tab)));
    auto* grid = qobject_cast<QGridLayout*>(box->layout());
    const auto button = [&](const char* Pattern, const char* Text, int Column) {
      auto* b = new QPushButton(box);
      b->setObjectName(Numbered(Pattern, tab));
      // The English caption is stored in a property; no text is set on the button here.
      b->setProperty("vxCaption", QString::fromLatin1(Text));
      b->setMinimumHeight(32);
      // The lambda copies b, because the click comes after the variables of this loop are gone.
      // The button travels on as the sender, and its name decides between start and stop.
      connect(b, &QPushButton::clicked, this, [this, b]() { ServiceServersButtonClick(b); });
      Register(b);
      grid->addWidget(b, 0, Column);
    };
    button(kStartButton, "START", 0);
    button(kStopButton, "STOP", 1);
    auto* note = new THTMLStaticText(box);
    note->setObjectName(Numbered(kStateLabel, tab));
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    Register(note);
    // The note lies under the two buttons and spans both columns, which share the width equally
    // through the stretch factors below.
    grid->addWidget(note, 1, 0, 1, 2);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
  }
  auto* warningBox = qobject_cast<QGroupBox*>(FindComponent(QStringLiteral("APIServerSecurityPolicyWarningGroup")));
  auto* warning = new THTMLStaticText(warningBox);
  warning->setObjectName(QStringLiteral("APIServerSecurityPolicyWarningLabel"));
  warning->setWordWrap(true);
  warning->setText(APISecurityWarningHTML());
  Register(warning);
  auto* warningGrid = qobject_cast<QGridLayout*>(warningBox->layout());
  warningGrid->addWidget(warning, 0, 0, 1, 3);
  for (const TServerPage& server : kServers) {
    const QString prefix = QLatin1String(server.AboutPrefix);
    // Cutting five letters turns APIServerAbout into APIServer, and the ending makes it
    // APIServerAboutGroup, the box declared in the About tab.
    auto* box = qobject_cast<QGroupBox*>(FindComponent(prefix.chopped(5) + QStringLiteral("AboutGroup")));
    auto* grid = qobject_cast<QGridLayout*>(box->layout());
    int line = 0;
    for (const char* what : {"State", "Address"}) {
      grid->addWidget(Caption(prefix + QLatin1String(what) + QStringLiteral("Label"), what, box), line, 0);
      // The stars stand in until UpdateServiceServers writes the state or the address.
      auto* value = new QLabel(QStringLiteral("***"), box);
      value->setObjectName(prefix + QLatin1String(what) + QStringLiteral("Value"));
      QFont bold = value->font();
      bold.setBold(true);
      value->setFont(bold);
      Register(value);
      // The row number grows after the value is placed, so a caption and its value share a row:
      // State in row 0, Address in row 1.
      grid->addWidget(value, line++, 1);
    }
    grid->setColumnStretch(1, 1);
  }
}

// Without an access level manager the feature counts as missing, and then only the unlocked master
// password gives the right. The enabling of the controls and the click handler both ask this
// method, so they follow one rule.
bool TProgramSettingsFrame::ServiceServersRight() const {
  using namespace ServersPageInternal;
  return (FSettings.AccessLevelManager && FSettings.AccessLevelManager->IsFeatureEnabled(kServiceServersFeature)) ||
         FAccessLevelsState == alst_MasterUnlocked;
}

// Brings the page in line with which servers run, whether the user has the right, and which
// servers are enabled in the edited settings. One running server locks the settings on all three
// tabs. Example: with the right, nothing running and just FTP enabled, the API and OPC UA tabs
// offer their enable boxes alone, the FTP tab is fully usable, START is on and STOP is off.
void TProgramSettingsFrame::UpdateServiceServers() {
  using namespace ServersPageInternal;
  // A stored policy that names none of the three reads, and is kept, as None.
  for (auto [policy, none] : {std::pair{&FSettings.APIServerSecurityPolicy, "APIServerSecurityPolicyNoneEdit"},
                              std::pair{&FSettings.FTPServerSecurityPolicy, "FTPServerSecurityPolicyNoneEdit"}})
    if (!KnownPolicy(*policy)) {
      *policy = cnsp_None;
      if (auto* radio = qobject_cast<QRadioButton*>(FindComponent(QLatin1String(none)))) radio->setChecked(true);
    }

  // With no manager all three count as stopped. A user with the right can then still edit the
  // settings, but START and STOP stay off because they test FServers themselves.
  const std::array<bool, sst_Count> running = {FServers && FServers->APIActive(), FServers && FServers->FTPActive(),
                                               FServers && FServers->OPCUAActive()};
  const bool active = running[sst_API] || running[sst_FTP] || running[sst_OPCUA];
  const bool right = ServiceServersRight();
  const bool editable = !active && right;
  // Must be complete before START is set, which is why the buttons have a second loop: a server
  // enabled on the last tab also enables START on the first.
  bool anyEnabled = false;
  const std::vector<TProgramSettingsTab>& tabs = ServiceServersPageTabs();
  for (int tab = 0; tab < sst_Count; ++tab) {
    const TServerPage& server = kServers[size_t(tab)];
    const bool serverEnabled = FSettings.*server.Enabled;
    anyEnabled = anyEnabled || serverEnabled;
    for (const TProgramSettingsGroup& group : tabs[size_t(tab)].Groups) {
      // Disabling a box disables everything inside it. If the control panel were not skipped, STOP
      // would be dead while a server runs, just when it is needed.
      if (group.Name && group.Rows.empty()) continue;  // the control panel, the warning
      if (group.Name)
        if (QWidget* box = FindComponent(QLatin1String(group.Name))) box->setEnabled(editable && serverEnabled);
      for (const TProgramSettingsRow& row : group.Rows) {
        // The enable box does not depend on its own value; if it did, a server that is off could
        // not be switched on again.
        const bool isEnable = qstrcmp(row.Name, server.EnableName) == 0;
        const bool on = editable && (isEnable || serverEnabled);
        // The label and the unit follow their control; a name that finds no widget is passed over.
        for (const QString& name : {QString::fromLatin1(row.Name), RowLabelName(row.Name), RowUnitName(row.Name)})
          if (QWidget* w = FindComponent(name)) w->setEnabled(on);
      }
    }
  }
  for (int tab = 0; tab < sst_Count; ++tab) {
    if (QWidget* start = FindComponent(Numbered(kStartButton, tab)))
      start->setEnabled(FServers && editable && anyEnabled);
    // Tests whether some server runs, not the one on this tab: with FTP alone running, STOP is
    // usable on the API tab too.
    if (QWidget* stop = FindComponent(Numbered(kStopButton, tab))) stop->setEnabled(FServers && active && right);
  }

  QString note;
  if (active) {
    QStringList lines;
    for (int tab = 0; tab < sst_Count; ++tab)
      if (running[size_t(tab)]) lines << QStringLiteral("<IND x=\"16\">") + QLatin1String(kServers[size_t(tab)].Listed);
    note = QStringLiteral("<B>") + _("List of currently active Service Servers :") + QStringLiteral("</B><BR><BR>") +
           lines.join(QStringLiteral("<BR>")) + QStringLiteral("<BR><BR><FONT color=\"#0000FF\"><B>") +
           _("To change the settings, press STOP button to disable the active Service Servers.") +
           QStringLiteral("</B></FONT>");
  } else {
    note = QStringLiteral("<B>") + _("All Service Servers are currently inactive.") + QStringLiteral("</B><BR><BR>") +
           _("You can now change the settings of the Servers.") +
           QStringLiteral("<BR><BR><FONT color=\"#0000FF\"><B>") +
           _("To start the Services that have been enabled and configurated press the START button.") +
           QStringLiteral("</B></FONT>");
  }
  // The tabs share one note, since START and STOP act on the servers together.
  for (int tab = 0; tab < sst_Count; ++tab)
    SetHTMLabelText(note, qobject_cast<THTMLStaticText*>(FindComponent(Numbered(kStateLabel, tab))), false);

  const QString computer = GetLocalComputerName();
  for (int tab = 0; tab < sst_Count; ++tab) {
    const TServerPage& server = kServers[size_t(tab)];
    const QString prefix = QLatin1String(server.AboutPrefix);
    auto* state = qobject_cast<QLabel*>(FindComponent(prefix + QStringLiteral("StateValue")));
    auto* address = qobject_cast<QLabel*>(FindComponent(prefix + QStringLiteral("AddressValue")));
    if (!state || !address) continue;
    if (FSettings.*server.Enabled) {
      // Taken from the edited settings whether or not the server runs: computer SHOP1 and port
      // 8080 give "Host = SHOP1, Port = 8080" for the API server.
      address->setText(QString::fromLatin1(server.AddressFormat).arg(computer).arg(FSettings.*server.Port));
      state->setText(running[size_t(tab)] ? _("ACTIVE") : _("INACTIVE"));
    } else {
      state->setText(_("NOT ENABLED"));
      address->setText(_("NOT AVAILABLE"));
    }
  }
}

// Serves the buttons of all three tabs; the tab a button sits on makes no difference. Without a
// manager or a sender nothing happens, not even a refresh.
void TProgramSettingsFrame::ServiceServersButtonClick(QObject* Sender) {
  using namespace ServersPageInternal;
  if (!FServers || !Sender) return;
  const QString name = Sender->objectName();
  // Both need the right, also when a disabled button is pressed from code.
  if (!ServiceServersRight()) {
    // The right may have gone since the buttons were last enabled, so the page is refreshed to
    // match.
    UpdateObjects();
    return;
  }
  if (name.startsWith(QLatin1String("ServiceServersStart"))) {
    TServiceServersManager& m = *FServers;
    const TProgramSettings& s = FSettings;
    // The whole set is handed over before Start, also the values of servers that are not enabled.
    // A new setting on this page needs its own line here, or START would run with the value the
    // manager already had.
    m.SetAPIServerEnabled(s.APIServerEnabled);
    m.SetAPIServerListenPort(uint32_t(s.APIServerListenPort));
    m.SetAPIServerCmdCommandsGroupEnabled(s.APIServerCmdCommandsGroupEnabled);
    m.SetAPIServerSetCommandsGroupEnabled(s.APIServerSetCommandsGroupEnabled);
    m.SetAPIServerSecurityPolicy(s.APIServerSecurityPolicy);
    m.SetFTPServerEnabled(s.FTPServerEnabled);
    m.SetFTPServerListenPort(uint32_t(s.FTPServerListenPort));
    m.SetFTPServerUsername(s.FTPServerUsername);
    m.SetFTPServerPassword(s.FTPServerPassword);
    m.SetFTPServerRootFolder(s.FTPServerRootFolder);
    m.SetFTPServerSecurityPolicy(s.FTPServerSecurityPolicy);
    m.SetOPCUAServerEnabled(s.OPCUAServerEnabled);
    m.SetOPCUAServerListenPort(uint32_t(s.OPCUAServerListenPort));
    m.SetOPCUAServerSPNoneEnabled(s.OPCUAServerSPNoneEnabled);
    m.SetOPCUAServerSPBasic128Rsa15SignEnabled(s.OPCUAServerSPBasic128Rsa15SignEnabled);
    m.SetOPCUAServerSPBasic128Rsa15SignEncryptEnabled(s.OPCUAServerSPBasic128Rsa15SignEncryptEnabled);
    m.SetOPCUAServerSPBasic256Sha256SignEnabled(s.OPCUAServerSPBasic256Sha256SignEnabled);
    m.SetOPCUAServerSPBasic256Sha256SignEncryptEnabled(s.OPCUAServerSPBasic256Sha256SignEncryptEnabled);
    m.SetOPCUAServerSPAes128Sha256RsaOaepSignEnabled(s.OPCUAServerSPAes128Sha256RsaOaepSignEnabled);
    m.SetOPCUAServerSPAes128Sha256RsaOaepSignEncryptEnabled(s.OPCUAServerSPAes128Sha256RsaOaepSignEncryptEnabled);
    m.SetOPCUAServerSPAes256Sha256RsaPssSignEnabled(s.OPCUAServerSPAes256Sha256RsaPssSignEnabled);
    m.SetOPCUAServerSPAes256Sha256RsaPssSignEncryptEnabled(s.OPCUAServerSPAes256Sha256RsaPssSignEncryptEnabled);
    m.Start();  // a server that cannot start shows its own box; the page then shows what runs
  } else if (name.startsWith(QLatin1String("ServiceServersStop"))) {
    // No settings are handed over here; the edited values stay in FSettings.
    FServers->Stop();
  }
  // Runs after either button, because both change what may be edited and what the note and the
  // About tab have to say.
  UpdateObjects();
}
