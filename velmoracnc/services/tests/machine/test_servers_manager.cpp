// The service-servers manager: which server starts with which settings, the failure box of a port that cannot be
// bound, the listen address, and the OPC UA policy mask.
#include "APIMachineTestSupport.h"

#include "vxAPITCPEngineServer.h"
#include "ServicesTestSupport.h"

#include <QTcpServer>

using namespace apitest;

class ServersManager : public APIMachine {};

TEST_F(ServersManager, StartsTheEnabledServerOnceAndKeepsItsSettingsWhileItRuns) {
  TServiceServersManager& s = Servers();
  // Start() returning true does not mean that a server runs; only Active() tells.
  EXPECT_TRUE(s.Start());  // nothing enabled: nothing starts
  EXPECT_FALSE(s.Active());

  const uint16_t port = FreePort();
  s.SetAPIServerEnabled(true);
  s.SetAPIServerListenPort(port);
  s.SetAPIServerListenAddress("127.0.0.1");
  s.SetAPIServerSecurityPolicy(cnsp_None);
  ASSERT_TRUE(s.Start());
  ASSERT_TRUE(s.Active());
  // The port and address are read from the server itself, not from the settings.
  EXPECT_EQ(s.APITCPServer().ServerPort(), port);
  EXPECT_EQ(s.APITCPServer().ListenAddress(), QHostAddress(QHostAddress::LocalHost));
  EXPECT_FALSE(s.Start());             // already running: refused, nothing changes
  // The value is not kept for later either: after Stop() the next start must use the first port
  // again.
  s.SetAPIServerListenPort(port + 1);  // dropped while the server runs
  EXPECT_TRUE(s.Stop());
  EXPECT_FALSE(s.Active());
  ASSERT_TRUE(s.Start());
  EXPECT_EQ(s.APITCPServer().ServerPort(), port);
  EXPECT_TRUE(Env.Boxes.Errors.empty());
}

TEST_F(ServersManager, APortInUseShowsItsBoxAndTheStartGoesOn) {
  QTcpServer busy;
  // Port 0 lets the system pick a free port. The socket holds it until the test ends, so the
  // manager's own attempt to bind it must fail.
  ASSERT_TRUE(busy.listen(QHostAddress::Any, 0));
  TServiceServersManager& s = Servers();
  s.SetAPIServerEnabled(true);
  s.SetAPIServerListenPort(busy.serverPort());
  s.SetAPIServerSecurityPolicy(cnsp_None);
  // A failed bind is reported through the box, not through the return value.
  EXPECT_TRUE(s.Start());
  EXPECT_FALSE(s.Active());
  ASSERT_EQ(Env.Boxes.Errors.size(), 1u);
  EXPECT_EQ(Env.Boxes.Errors[0].Title, "Important Message");
  EXPECT_EQ(Env.Boxes.Errors[0].Content,
            QStringLiteral("This application cannot bind the API Server listening port 127.0.0.1:%1 because it is "
                           "already in use by another program!")
                .arg(busy.serverPort()));
}

TEST_F(ServersManager, AListenAddressThatIsNoAddressKeepsTheServerClosed) {
  TServiceServersManager& s = Servers();
  s.SetAPIServerEnabled(true);
  s.SetAPIServerListenPort(FreePort());
  s.SetAPIServerSecurityPolicy(cnsp_None);
  // This does not parse as an IP address. The server must then stay closed and show one box,
  // instead of falling back to a wider address.
  s.SetAPIServerListenAddress("localhost; rm -rf /");
  EXPECT_TRUE(s.Start());
  EXPECT_FALSE(s.Active());  // never everywhere instead
  EXPECT_EQ(Env.Boxes.Errors.size(), 1u);
}

TEST_F(ServersManager, OPCUAPolicyMaskSumsTheEnabledPairs) {
  TServiceServersManager& s = Servers();
  // With no pair enabled the mask is empty, so the sum below comes only from the setters called
  // here.
  EXPECT_EQ(s.OPCUAServerSecurityPoliciesMask(), 0u);
  s.SetOPCUAServerSPNoneEnabled(true);
  s.SetOPCUAServerSPBasic128Rsa15SignEnabled(true);
  s.SetOPCUAServerSPBasic128Rsa15SignEncryptEnabled(true);
  s.SetOPCUAServerSPBasic256Sha256SignEnabled(true);
  s.SetOPCUAServerSPBasic256Sha256SignEncryptEnabled(true);
  s.SetOPCUAServerSPAes128Sha256RsaOaepSignEnabled(true);
  s.SetOPCUAServerSPAes128Sha256RsaOaepSignEncryptEnabled(true);
  s.SetOPCUAServerSPAes256Sha256RsaPssSignEnabled(true);
  s.SetOPCUAServerSPAes256Sha256RsaPssSignEncryptEnabled(true);
  // The pair enabled last contributes 16384 and the other eight together 17383 - 16384 = 999.
  // Disabling it must take away exactly its own share.
  EXPECT_EQ(s.OPCUAServerSecurityPoliciesMask(), 17383u);
  s.SetOPCUAServerSPAes256Sha256RsaPssSignEncryptEnabled(false);
  EXPECT_EQ(s.OPCUAServerSecurityPoliciesMask(), 17383u - 16384u);
}

class HeadlessServersManager : public APIMachine {
 protected:
  QStringList CommandLine() override { return {"/raapis=", QStringLiteral("/asp=%1").arg(Port)}; }
  // Drawn once when the fixture is built, so the command line and the test name the same port.
  uint16_t Port = FreePort();
};

// Each setting is given the opposite of what is expected (server off, both groups off, port 1), so
// a pass shows that the command line wins.
TEST_F(HeadlessServersManager, HeadlessTheAPIServerStartsOnTheCommandLinePortWithBothGroups) {
  TServiceServersManager& s = Servers();
  s.SetAPIServerEnabled(false);
  s.SetAPIServerCmdCommandsGroupEnabled(false);
  s.SetAPIServerSetCommandsGroupEnabled(false);
  s.SetAPIServerListenPort(1);
  s.SetAPIServerSecurityPolicy(cnsp_None);
  ASSERT_TRUE(s.Start());
  ASSERT_TRUE(s.Active());
  EXPECT_EQ(s.APITCPServer().ServerPort(), Port);
  EXPECT_TRUE(s.APITCPServer().CmdCommandsBlockEnabled());
  EXPECT_TRUE(s.APITCPServer().SetCommandsBlockEnabled());
  // Over the wire: a "set" request is served (the null answer would mean the group is off).
  TLoopbackClient client(Port);
  // The second literal adds the line feed that ends the request, which a raw literal would not
  // turn into a control character. The reply ends with carriage return and line feed.
  ASSERT_TRUE(client.Send(R"({"set":"server.settings","unicode.escaped.sequence":true})"
                          "\n"));
  EXPECT_EQ(client.Line(), "{\"res\":true}\r\n");
}
