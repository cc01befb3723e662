// The Service Servers page against the program's real service-servers manager (made by the CNC manager and handed
// to the window by its opener, as the headless service module does): START from any tab serves what is enabled, the
// page locks while a server runs, STOP needs the same right as START, an FTP upload through a real client, and the
// rules of the root folder and of the security policies.
#include "ProgramSettingsTestSupport.h"
#include "vxAccessLevelManager.h"
#include "vxAccessLevelView.h"
#include "vxHTMLStaticText.h"
#include "vxServiceDataModule.h"
#include "vxServiceServersManager.h"
#include "vxSysUtils.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <memory>

using namespace pstest;

namespace {

// A port free on every address, as the servers listen (a port free on loopback alone may be taken elsewhere).
uint16_t FreePort() {
  // Port 0 lets the system pick an unused port. The probe closes when it is destroyed on return,
  // after the number has been read, so a server can then listen on that port.
  QTcpServer probe;
  probe.listen(QHostAddress::AnyIPv4, 0);
  return probe.serverPort();
}

// Every setting control of the three server tabs.
const char* const kServerSettings[] = {"APIServerEnabledEdit",
                                       "APIServerListenPortEdit",
                                       "APIServerCmdCommandsGroupEnabledEdit",
                                       "APIServerSecurityPolicyNoneEdit",
                                       "FTPServerEnabledEdit",
                                       "FTPServerListenPortEdit",
                                       "FTPServerRootFolderEdit",
                                       "FTPServerRootFolderButton",
                                       "FTPServerSecurityPolicyTLSv1_3Edit",
                                       "OPCUAServerEnabledEdit",
                                       "OPCUAServerListenPortEdit",
                                       "OPCUAServerSPNoneEnabledEdit"};

// Fixture that puts a real TServiceServersManager behind the page. Servers() reaches the manager
// directly, while Module hands the same manager to the window made by Open(), so a test can act
// through the page and check the server itself, or the other way round.
class ServersPage : public mmtest::ConnectedMachine {
 protected:
  void SetUp() override {
    // The factory is installed before the base SetUp, so that the manager is already the real one
    // when the line below takes Servers().
    Env.Services.CreateServiceServersManager = [](TCNCManager& Manager) -> std::unique_ptr<IServiceServersLink> {
      return std::make_unique<TServiceServersManager>(Manager);
    };
    mmtest::ConnectedMachine::SetUp();
    // A fatal failure in the base SetUp only leaves that function. Without this check Module would
    // be built on a machine that did not come up.
    if (HasFatalFailure()) return;
    Module = std::make_unique<TServiceDataModule>(M(), &Servers(), nullptr);
  }
  void TearDown() override {
    // Reverse order of creation: the window was given the servers link of Module, and Module was
    // given the machine, so each user goes before what it uses.
    View.reset();
    Module.reset();
    mmtest::ConnectedMachine::TearDown();
  }
  // Relies on the factory set in SetUp. With another implementation the cast would give null, and
  // the dereference would be invalid.
  TServiceServersManager& Servers() { return *dynamic_cast<TServiceServersManager*>(M().ServiceServersManager()); }
  TProgramSettingsView& Open() {
    // The fourth argument connects the page to the servers. A second call replaces the window, so
    // a reference returned earlier is then no longer valid.
    View = std::make_unique<TProgramSettingsView>(M(), M(), M(), Module->ServiceServers());
    View->Frame()->SelectPage(psp_ServiceServers);
    return *View;
  }
  QString Note(int Tab) {
    auto* label = Widget<THTMLStaticText>(*View, QStringLiteral("ServiceServersPSLabel0%1").arg(Tab));
    // A missing label reads as an empty text, so a check that something is contained fails, but a
    // check that something is absent would pass.
    return label ? label->text() : QString();
  }
  // True when the buttons of this kind on the three tabs all have the state On. For "Start" and
  // tab 2 the name becomes "ServiceServersStart02Button", the number being padded to two digits.
  // With mixed states the result is false for either value of On, so asking for false is not the
  // opposite of asking for true.
  bool AllButtons(const char* Kind, bool On) {
    for (int tab = 1; tab <= 3; ++tab)
      if (IsEnabled(
              *View,
              QStringLiteral("ServiceServers%1%2Button").arg(QLatin1String(Kind)).arg(tab, 2, 10, QLatin1Char('0'))) !=
          On)
        return false;
    return true;
  }
  // As with AllButtons, one control in the other state is enough for false, so AllSettings(false)
  // proves that every listed control is locked.
  bool AllSettings(bool On) {
    for (const char* name : kServerSettings)
      if (IsEnabled(*View, QLatin1String(name)) != On) return false;
    return true;
  }

  std::unique_ptr<TServiceDataModule> Module;
  std::unique_ptr<TProgramSettingsView> View;
};

// One request line to the API server on the loopback address; the answer line, read while the main thread serves.
QByteArray AskAPI(uint16_t Port, const QByteArray& Request) {
  QTcpSocket client;
  client.connectToHost(QHostAddress::LocalHost, Port);
  // Waiting pumps the event loop instead of blocking, because the server needs this same thread to
  // accept and answer. A timeout, here or for the answer, gives an empty array, which no check of
  // the answer's beginning accepts.
  if (!PumpUntil([&]() { return client.state() == QAbstractSocket::ConnectedState; }, 5000)) return {};
  client.write(Request + "\n");
  if (!PumpUntil([&]() { return client.canReadLine(); }, 10000)) return {};
  return client.readLine().trimmed();
}

bool Refused(uint16_t Port) {
  QTcpSocket client;
  client.connectToHost(QHostAddress::LocalHost, Port);
  // connectToHost leaves the unconnected state at once, so coming back to it means that the
  // attempt failed. An attempt still undecided after five seconds also counts as refused.
  PumpUntil(
      [&]() {
        return client.state() == QAbstractSocket::UnconnectedState || client.state() == QAbstractSocket::ConnectedState;
      },
      5000);
  return client.state() != QAbstractSocket::ConnectedState;
}

}  // namespace

TEST_F(ServersPage, StartFromTheFTPTabServesTheEnabledAPIServerAndLocksThePageUntilStop) {
  TProgramSettingsView& view = Open();
  EXPECT_TRUE(AllButtons("Start", false));  // nothing enabled
  EXPECT_TRUE(AllButtons("Stop", false));   // nothing runs
  EXPECT_TRUE(Note(1).contains("All Service Servers are currently inactive."));
  EXPECT_EQ(Text(view, "APIServerAboutStateValue"), "NOT ENABLED");
  EXPECT_EQ(Text(view, "APIServerAboutAddressValue"), "NOT AVAILABLE");
  // The API server's own settings follow its enable box.
  EXPECT_FALSE(IsEnabled(view, "APIServerListenPortEdit"));

  const uint16_t port = FreePort();
  // The enable box comes first, because the port field is disabled until it is checked.
  Click(view, "APIServerEnabledEdit");
  Type(view, "APIServerListenPortEdit", QString::number(port));
  // Without encryption the plain socket in AskAPI can talk to the server.
  Click(view, "APIServerSecurityPolicyNoneEdit");
  EXPECT_TRUE(IsEnabled(view, "APIServerListenPortEdit"));
  // One enabled server is enough to enable START on all three tabs.
  EXPECT_TRUE(AllButtons("Start", true));
  EXPECT_EQ(Text(view, "APIServerAboutStateValue"), "INACTIVE");  // enabled, not started

  // Pressed on the second tab, although only the API server is enabled: the button starts what is
  // enabled, not the server of its own tab.
  Click(view, "ServiceServersStart02Button");
  ASSERT_TRUE(Servers().APIActive());
  EXPECT_FALSE(Servers().FTPActive());
  // Only the beginning of the answer is compared, so the test does not depend on which commands
  // are listed.
  EXPECT_TRUE(AskAPI(port, R"({"get":"enabled.commands"})").startsWith("{\"res\":"));
  EXPECT_TRUE(AllSettings(false));
  EXPECT_TRUE(AllButtons("Start", false));
  EXPECT_TRUE(AllButtons("Stop", true));
  for (int tab = 1; tab <= 3; ++tab) {
    EXPECT_TRUE(Note(tab).contains("<IND x=\"16\">- API Server")) << Note(tab).toStdString();
    EXPECT_FALSE(Note(tab).contains("- FTP Server"));
  }
  EXPECT_EQ(Text(view, "APIServerAboutStateValue"), "ACTIVE");
  EXPECT_EQ(Text(view, "APIServerAboutAddressValue"),
            QStringLiteral("Host = %1, Port = %2").arg(GetLocalComputerName()).arg(port));
  EXPECT_EQ(Text(view, "FTPServerAboutStateValue"), "NOT ENABLED");

  // STOP is pressed on a third tab, neither the one of the running server nor the one that started
  // it.
  Click(view, "ServiceServersStop03Button");
  EXPECT_FALSE(Servers().Active());
  EXPECT_TRUE(Refused(port));
  // After STOP the fields follow their own enable boxes again: the API box is still checked, the
  // FTP box never was.
  EXPECT_TRUE(IsEnabled(view, "APIServerListenPortEdit"));
  EXPECT_FALSE(IsEnabled(view, "FTPServerListenPortEdit"));
  EXPECT_TRUE(AllButtons("Start", true));
  EXPECT_TRUE(AllButtons("Stop", false));
  EXPECT_TRUE(Env.Boxes.Errors.empty());
}

TEST_F(ServersPage, WithoutTheRightAndLockedNothingCanBeChangedStartedOrStopped) {
  TAccessLevelManager& live = *M().ProgramSettings()->AccessLevelManager;
  // A master password together with a raised level for feature 8 takes the right away. The
  // assertion after it makes sure of this, since the rest of the test would otherwise prove
  // nothing.
  live.ChangeMasterPassowrd("Master9");
  live.GetInfoFromID(8)->Level = alvl_Installer;
  ASSERT_FALSE(live.IsFeatureEnabled(8));
  // A server that runs already, started by the program.
  const uint16_t port = FreePort();
  // Configured and started through the manager, not the page, so the window opens on a server that
  // is already running.
  Servers().SetAPIServerEnabled(true);
  Servers().SetAPIServerListenPort(port);
  Servers().SetAPIServerSecurityPolicy(cnsp_None);
  ASSERT_TRUE(Servers().Start());
  ASSERT_TRUE(Servers().APIActive());

  TProgramSettingsView& view = Open();
  EXPECT_TRUE(AllSettings(false));
  EXPECT_TRUE(AllButtons("Start", false));
  // STOP stays disabled although a server runs, which can only come from the missing right.
  EXPECT_TRUE(AllButtons("Stop", false));
  // Pressed from code all the same: the server keeps running.
  view.Frame()->ServiceServersButtonClick(Widget<QPushButton>(view, "ServiceServersStop01Button"));
  // The handler was called directly because a disabled button ignores clicks. It therefore has to
  // check the right itself.
  EXPECT_TRUE(Servers().APIActive());

  // The master password gives the right: STOP, and then the settings.
  InWindow<TAccessLevelView>([](TAccessLevelView& dialog) {
    auto* panel = dialog.findChild<QWidget*>("EnterMasterPasswordPanel");
    panel->findChild<QLineEdit*>("PasswordEdit")->setText("Master9");
    // click() does nothing on a disabled button, so the button states are refreshed after the
    // password is set from code.
    dialog.UpdateButtons();
    panel->findChild<QPushButton*>("OKButton")->click();
  });
  // Opens the dialog that the handler above fills in, so the handler had to be registered first.
  Click(view, "MasterPasswordButton");
  ASSERT_EQ(view.Frame()->AccessLevelsState(), alst_MasterUnlocked);
  EXPECT_TRUE(AllButtons("Stop", true));
  // The right is there now, but the running server still locks the settings; they open after STOP.
  EXPECT_TRUE(AllSettings(false));
  Click(view, "ServiceServersStop01Button");
  EXPECT_FALSE(Servers().Active());
  EXPECT_TRUE(IsEnabled(view, "APIServerEnabledEdit"));
  EXPECT_TRUE(Refused(port));
}

TEST_F(ServersPage, RootFolderAndPolicyRules) {
  QTemporaryDir dir;
  ASSERT_TRUE(QDir(dir.path()).mkdir("x"));
  TProgramSettingsView& view = Open();
  // A stored policy outside the three reads as None and is kept so.
  view.Settings().APIServerSecurityPolicy = TConnectionSecurityPolicy(7);
  view.Settings().FTPServerSecurityPolicy = TConnectionSecurityPolicy(7);
  view.Settings().FTPServerEnabled = true;
  // Values written straight into the settings reach the controls through this call, which also
  // replaces the unknown policies in the settings themselves.
  view.Frame()->UpdateObjects();
  EXPECT_EQ(view.Settings().APIServerSecurityPolicy, cnsp_None);
  EXPECT_EQ(view.Settings().FTPServerSecurityPolicy, cnsp_None);
  EXPECT_TRUE(Widget<QRadioButton>(view, "APIServerSecurityPolicyNoneEdit")->isChecked());
  EXPECT_TRUE(Widget<QRadioButton>(view, "FTPServerSecurityPolicyNoneEdit")->isChecked());
  Click(view, "FTPServerSecurityPolicyTLSv1_3Edit");
  EXPECT_EQ(view.Settings().FTPServerSecurityPolicy, cnsp_sslvTLSv1_3);

  // Blanks around the name are dropped and the end is brought to exactly one slash, so "/x" and
  // "/x///" both become "/x/". The folder must exist: x was made above, "missing" was not.
  const struct {
    QString Typed;
    QString Stored;  // empty: refused, showing the completed name
  } roots[] = {
      {"  " + dir.path() + "/x  ", dir.path() + "/x/"},
      {dir.path() + "/x///", dir.path() + "/x/"},
      {dir.path() + "/missing", ""},
  };
  for (const auto& r : roots) {
    SCOPED_TRACE(r.Typed.toStdString());
    // A known earlier value shows that a refused entry leaves the setting alone. The boxes are
    // cleared because they add up from one entry to the next.
    view.Settings().FTPServerRootFolder = "/before/";
    Env.Boxes.Errors.clear();
    Type(view, "FTPServerRootFolderEdit", r.Typed);
    if (r.Stored.isEmpty()) {
      ASSERT_EQ(Env.Boxes.Errors.size(), 1u);
      EXPECT_EQ(Env.Boxes.Errors[0].Title, "Invalid folder name");
      EXPECT_EQ(Env.Boxes.Errors[0].Content,
                "The entered value ' " + r.Typed.trimmed() + "/ ' is not in a valid folder name !");
      EXPECT_EQ(view.Settings().FTPServerRootFolder, "/before/");
    } else {
      EXPECT_TRUE(Env.Boxes.Errors.empty());
      EXPECT_EQ(view.Settings().FTPServerRootFolder, r.Stored);
    }
  }
  // Username and password are stored trimmed; the password is never shown.
  Type(view, "FTPServerUsernameEdit", "  cnc  ");
  Type(view, "FTPServerPasswordEdit", " s3cret ");
  EXPECT_EQ(view.Settings().FTPServerUsername, "cnc");
  EXPECT_EQ(view.Settings().FTPServerPassword, "s3cret");
  EXPECT_EQ(Widget<QLineEdit>(view, "FTPServerPasswordEdit")->echoMode(), QLineEdit::Password);
}

TEST_F(ServersPage, FTPStartedFromThePageTakesAnUploadAndStopEndsIt) {
  const QString curl = QStandardPaths::findExecutable("curl");
  ASSERT_FALSE(curl.isEmpty()) << "curl is installed by scripts/setup.sh";
  // Separate folders, so that a file found in the root can only have come through the server.
  QTemporaryDir root, source;
  QFile file(source.filePath("part.ngc"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("G0 X0 Y0\r\nM30\r\n");
  file.close();

  TProgramSettingsView& view = Open();
  const uint16_t port = FreePort();
  Click(view, "FTPServerEnabledEdit");
  Type(view, "FTPServerListenPortEdit", QString::number(port));
  Type(view, "FTPServerUsernameEdit", "cnc");
  Type(view, "FTPServerPasswordEdit", "s3cret");
  Type(view, "FTPServerRootFolderEdit", root.path());
  Click(view, "FTPServerSecurityPolicyNoneEdit");
  Click(view, "ServiceServersStart02Button");
  ASSERT_TRUE(Servers().FTPActive());
  EXPECT_EQ(Text(view, "FTPServerAboutStateValue"), "ACTIVE");
  EXPECT_EQ(Text(view, "FTPServerAboutAddressValue"),
            QStringLiteral("ftp://%1:%2/").arg(GetLocalComputerName()).arg(port));
  EXPECT_TRUE(Note(2).contains("- FTP Server"));

  QProcess client;
  // The address ends in a slash, so curl adds the local file name and uploads to part.ngc. Its
  // limit of 20 seconds is shorter than the 30 seconds waited below, so a stuck transfer ends with
  // curl's own error text.
  client.start(curl, {"-s", "-S", "--max-time", "20", "-T", file.fileName(), "--user", "cnc:s3cret",
                      QStringLiteral("ftp://127.0.0.1:%1/").arg(port)});
  // Pumped rather than waited for with a blocking call, so that the server can work while curl
  // runs.
  ASSERT_TRUE(PumpUntil([&]() { return client.state() == QProcess::NotRunning; }, 30000));
  EXPECT_EQ(client.exitCode(), 0) << client.readAllStandardError().toStdString();
  // The line ends are compared too: the upload must not change a byte.
  EXPECT_EQ(ReadAll(root.filePath("part.ngc")), QByteArray("G0 X0 Y0\r\nM30\r\n"));

  Click(view, "ServiceServersStop02Button");
  EXPECT_FALSE(Servers().FTPActive());
  EXPECT_TRUE(Refused(port));
}
