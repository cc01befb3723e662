// The API server with the test handlers of APITestHandlers.h, for client tests in other languages. Prints one ready
// line, {"ready":true,"port":N,"pid":N} (or {"ready":false,"error":"..."} and exits 1), then serves until it is
// terminated or its standard input closes.
#include "APITestHandlers.h"
#include "TestServerProgram.h"
#include "vxAPITCPEngineServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <memory>

// Turns the command-line options into a configured API server and hands it to RunTestServer, which
// starts it, prints the ready line and runs the event loop. The log comes first, then the host
// that lends it out with the feature set, then the server that works through that host. The server
// and host hold plain pointers, so this order of declaration matters: locals are destroyed in
// reverse, and the log and host outlive the server. All settings are made before the start.
int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Remote API server with test handlers"));
  parser.addHelpOption();
  const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("TCP port (0: any free one)"),
                                QStringLiteral("port"), QStringLiteral("0"));
  const QCommandLineOption address(QStringLiteral("address"), QStringLiteral("Address to listen on"),
                                   QStringLiteral("address"), QStringLiteral("127.0.0.1"));
  const QCommandLineOption tls(QStringLiteral("tls"), QStringLiteral("Security policy: none, 1.2 or 1.3"),
                               QStringLiteral("policy"), QStringLiteral("none"));
  const QCommandLineOption certs(QStringLiteral("certs"), QStringLiteral("Folder of the PEM files"),
                                 QStringLiteral("folder"));
  const QCommandLineOption maxLine(QStringLiteral("max-line"), QStringLiteral("Longest request line in bytes"),
                                   QStringLiteral("bytes"));
  const QCommandLineOption maxBuffered(QStringLiteral("max-buffered"),
                                       QStringLiteral("Unserved request bytes of all connections at most"),
                                       QStringLiteral("bytes"));
  const QCommandLineOption handshake(QStringLiteral("handshake-ms"),
                                     QStringLiteral("How long a TLS handshake may take"), QStringLiteral("ms"));
  const QCommandLineOption groups(QStringLiteral("groups"), QStringLiteral("Enabled groups: cmd, set, both or none"),
                                  QStringLiteral("groups"), QStringLiteral("both"));
  const QCommandLineOption log(QStringLiteral("log"), QStringLiteral("CNC log file"), QStringLiteral("file"));
  const QCommandLineOption logActivity(QStringLiteral("log-activity"), QStringLiteral("Log every request"));
  const QCommandLineOption feature(QStringLiteral("feature"),
                                   QStringLiteral("Ordinal of an available feature (may repeat)"),
                                   QStringLiteral("ordinal"));
  parser.addOptions({port, address, tls, certs, maxLine, maxBuffered, handshake, groups, log, logActivity, feature});
  // On --help or an unknown option process() exits the program itself, so the client sees its
  // output end without a ready line.
  parser.process(app);

  std::unique_ptr<TCNCLogManager> cncLog;
  // Without --log the pointer stays null; the host then returns null as its log and RunTestServer
  // skips its flushes.
  if (parser.isSet(log)) cncLog = std::make_unique<TCNCLogManager>(parser.value(log), TCNCLogOptions());
  TTestEngineHost host;
  host.Log = cncLog.get();
  TCNCAvailableFeatures features;
  // Each occurrence adds one feature: "--feature 3 --feature 5" includes ordinals 3 and 5.
  for (const QString& ordinal : parser.values(feature))
    features.Include(static_cast<TCNCAvailableFeature>(ordinal.toInt()));
  host.SetFeatures(features);

  TAPITCPEngineServer server(&host);
  server.SetRequestTables(MakeAPITestTables());
  // QHostAddress parses numeric addresses only and looks up no host names.
  server.SetListenAddress(QHostAddress(parser.value(address)));
  server.SetListenPort(static_cast<uint16_t>(parser.value(port).toUInt()));
  // These four options have no default value, so the server keeps its own setting unless one is
  // given.
  if (parser.isSet(certs)) server.SetCertificatesPath(parser.value(certs));
  if (parser.isSet(maxLine)) server.SetMaxLineLength(parser.value(maxLine).toLongLong());
  if (parser.isSet(maxBuffered)) server.SetMaxBufferedBytes(parser.value(maxBuffered).toLongLong());
  if (parser.isSet(handshake)) server.SetHandshakeTimeoutMs(parser.value(handshake).toInt());
  server.SetSecurityPolicy(TestServerPolicy(parser.value(tls)));
  const QString g = parser.value(groups);
  // "both" matches in both lines and "cmd" or "set" in one; "none", like any other text, matches
  // neither and turns both groups off.
  server.SetCmdCommandsBlockEnabled(g == QLatin1String("both") || g == QLatin1String("cmd"));
  server.SetSetCommandsBlockEnabled(g == QLatin1String("both") || g == QLatin1String("set"));
  server.SetLogActivity(parser.isSet(logActivity));

  return RunTestServer(app, server, cncLog.get());
}
