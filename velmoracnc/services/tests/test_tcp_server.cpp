// The API server's life cycle on the main thread: start, settings while listening, and stops that must not wait for
// ever (a connection waiting for the main thread, a client that reads nothing, an idle client).
#include "APITestHandlers.h"
#include "ServicesTestSupport.h"

#include "vxAPIConnectionChannel.h"
#include "vxAPITCPEngineServer.h"

#include <QFile>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace {

class APIServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestApp();
    FTables = MakeAPITestTables();
    FServer.SetRequestTables(FTables);
    FServer.SetListenAddress(QHostAddress::LocalHost);
    FServer.SetListenPort(0);
  }

  std::shared_ptr<TAPIRequestTables> FTables;
  TAPITCPEngineServer FServer;
};

}  // namespace

TEST_F(APIServerTest, StopReturnsWhileAConnectionWaitsForTheMainThread) {
  // The handler hands its work to the main thread, which is the thread that calls Stop.
  std::mutex lock;
  std::condition_variable entered;
  bool inHandler = false;
  bool ranOnMain = false;
  // The handler uses the locals above: the server stops (waiting for its connections) before they go.
  const auto end = qScopeGuard([this] { FServer.Stop(); });
  FTables->Find(TAPIGroup::Get, "enabled.commands")->Handler = [&](TAPIRequestsManager& e, const TAPICall&) {
    {
      std::lock_guard<std::mutex> guard(lock);
      inHandler = true;
    }
    entered.notify_all();
    SynchronizeOnMainThread([&] { ranOnMain = IsMainThread(); });
    e.SetProcResult(APIReplyTrue);
  };
  ASSERT_TRUE(FServer.Start());
  TLoopbackClient client(FServer.ServerPort());
  ASSERT_TRUE(client.Send("{\"get\":\"enabled.commands\"}\n"));
  {
    std::unique_lock<std::mutex> guard(lock);
    ASSERT_TRUE(entered.wait_for(guard, std::chrono::seconds(10), [&] { return inHandler; }));
  }
  EXPECT_TRUE(FServer.Stop());
  EXPECT_TRUE(ranOnMain);
  EXPECT_EQ(client.Line(), QByteArray("{\"res\":true}\r\n"));  // the request being served finishes
  EXPECT_TRUE(client.ClosedByServer());
  EXPECT_FALSE(FServer.Active());
  EXPECT_EQ(FServer.ServerPort(), 0);
}

TEST_F(APIServerTest, StopDoesNotWaitForAClientThatReadsNothingOrSendsNothing) {
  ASSERT_TRUE(FServer.Start());
  TLoopbackClient idle(FServer.ServerPort());
  TLoopbackClient stuck(FServer.ServerPort());
  // Far more raw bytes than the socket buffers hold, to a client that never reads them.
  ASSERT_TRUE(stuck.Send("{\"get\":\"toolpath.data\",\"size\":20000000}\n"));
  TLoopbackClient served(FServer.ServerPort());
  ASSERT_TRUE(served.Send("{\"get\":\"enabled.commands\"}\n"));
  EXPECT_EQ(served.Line(), QByteArray("{\"res\":{\"thread\":\"calling\"}}\r\n"));
  EXPECT_TRUE(FServer.Stop());
  EXPECT_TRUE(idle.ClosedByServer());
  EXPECT_TRUE(stuck.ClosedByServer());
}

TEST_F(APIServerTest, SettingsWrittenWhileActiveAreIgnored) {
  FServer.SetCertificatesPath(QStringLiteral("/before"));
  ASSERT_TRUE(FServer.Start());
  const uint16_t port = FServer.ServerPort();
  EXPECT_NE(port, 0);
  EXPECT_TRUE(FServer.Start());  // already listening: nothing changes
  EXPECT_EQ(FServer.ServerPort(), port);
  FServer.SetListenPort(1234);
  FServer.SetCertificatesPath(QStringLiteral("/after"));
  FServer.SetMaxLineLength(10);
  EXPECT_EQ(FServer.ListenPort(), 0);
  EXPECT_EQ(FServer.CertificatesPath(), QStringLiteral("/before"));
  EXPECT_EQ(FServer.MaxLineLength(), TAPITCPEngineServer::DefaultMaxLineLength);
  // The group switches reach the open connections at their next request.
  TLoopbackClient client(port);
  const QByteArray request("{\"set\":\"server.settings\",\"unicode.escaped.sequence\":true}\n");
  ASSERT_TRUE(client.Send(request));
  EXPECT_EQ(client.Line(), QByteArray("{\"res\":null}\r\n"));
  FServer.SetSetCommandsBlockEnabled(true);
  ASSERT_TRUE(client.Send(request));
  EXPECT_EQ(client.Line(), QByteArray("{\"res\":true}\r\n"));

  EXPECT_TRUE(FServer.Stop());
  EXPECT_TRUE(FServer.Stop());  // twice: true both times
  FServer.SetListenPort(1234);
  EXPECT_EQ(FServer.ListenPort(), 1234);
}

TEST_F(APIServerTest, AFailedStartListensOnNothingAndLogsTheCause) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("cnc.log"));
  {
    TCNCLogManager log(file, TCNCLogOptions());
    TTestEngineHost host;
    host.Log = &log;
    ASSERT_TRUE(FServer.Start());
    TAPITCPEngineServer second(&host);
    second.SetListenAddress(QHostAddress::LocalHost);
    second.SetListenPort(FServer.ServerPort());
    EXPECT_FALSE(second.Start());
    EXPECT_FALSE(second.Active());
    EXPECT_TRUE(second.LastError().contains(QString::number(FServer.ServerPort())));

    TAPITCPEngineServer tls(&host);
    tls.SetListenAddress(QHostAddress::LocalHost);
    tls.SetListenPort(0);
    tls.SetSecurityPolicy(cnsp_sslvTLSv1_3);
    tls.SetCertificatesPath(dir.path());  // no PEM files there
    EXPECT_FALSE(tls.Start());
    EXPECT_TRUE(tls.LastError().contains(QStringLiteral("server-cert.pem")));
    EXPECT_TRUE(tls.Stop());
    log.Flush();
  }
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(f.readAll());
  EXPECT_EQ(text.count(QStringLiteral("[ERROR] API server not started: ")), 2);
}

// A certificate file that is no regular file (a FIFO nobody writes) is refused at once, named with the reason.
TEST_F(APIServerTest, CertificateFilesThatAreNoRegularFilesAreRefusedAtOnce) {
  QTemporaryDir dir;
  TUnwrittenFifo fifo(dir.filePath(QStringLiteral("server-cert.pem")));
  ASSERT_TRUE(fifo.Made);
  FServer.SetSecurityPolicy(cnsp_sslvTLSv1_2);
  FServer.SetCertificatesPath(dir.path());
  EXPECT_FALSE(FServer.Start());
  EXPECT_FALSE(fifo.ReleasedByWatchdog);
  EXPECT_TRUE(FServer.LastError().contains(dir.filePath(QStringLiteral("server-cert.pem")) +
                                           QStringLiteral(" not read: not a regular file but a FIFO")))
      << FServer.LastError().toStdString();
}

// A wait that ran out of time while the TLS layer took bytes for itself returns false and sets no error; the
// connection is still there. Under load this happened on most TLS 1.3 handshakes, and the server dropped the client
// right after its handshake.
TEST(APIConnectionChannelTest, AConnectedSocketWithoutAnErrorIsStillConnected) {
  TestApp();
  QTcpServer listener;
  ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
  QTcpSocket client;
  client.connectToHost(QHostAddress::LocalHost, listener.serverPort());
  ASSERT_TRUE(client.waitForConnected(5000));
  ASSERT_TRUE(listener.waitForNewConnection(5000));
  std::unique_ptr<QTcpSocket> served(listener.nextPendingConnection());
  ASSERT_EQ(served->error(), QAbstractSocket::UnknownSocketError);
  EXPECT_TRUE(StillConnected(*served));
  EXPECT_FALSE(served->waitForReadyRead(10));  // a plain time-out
  EXPECT_TRUE(StillConnected(*served));
  client.disconnectFromHost();
  while (served->state() == QAbstractSocket::ConnectedState && served->waitForReadyRead(5000)) {}
  EXPECT_FALSE(StillConnected(*served));
}
