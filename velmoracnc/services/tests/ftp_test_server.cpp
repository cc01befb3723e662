// The FTP server alone, for client tests in other languages. Prints one ready line, {"ready":true,"port":N,"pid":N}
// (or {"ready":false,"error":"..."} and exits 1), then serves until it is terminated or its standard input closes.
#include "TestServerProgram.h"
#include "vxFTPServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <memory>

// Configures an FTP server from the command line and passes it to RunTestServer, which starts it,
// reports the port and serves until standard input closes. The optional log is created before the
// server, which gets a plain pointer to it, so that it is destroyed after the server. Every setter
// runs before the start.
int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("FTP server for client tests"));
  parser.addHelpOption();
  const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Control port (0: any free one)"),
                                QStringLiteral("port"), QStringLiteral("0"));
  const QCommandLineOption address(QStringLiteral("address"), QStringLiteral("Address to listen on"),
                                   QStringLiteral("address"), QStringLiteral("127.0.0.1"));
  const QCommandLineOption root(QStringLiteral("root"), QStringLiteral("Root folder"), QStringLiteral("folder"));
  const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("User name"), QStringLiteral("name"),
                                QStringLiteral("cnc"));
  const QCommandLineOption password(QStringLiteral("password"), QStringLiteral("Password"), QStringLiteral("text"),
                                    QString());
  const QCommandLineOption tls(QStringLiteral("tls"), QStringLiteral("Security policy: none, 1.2 or 1.3"),
                               QStringLiteral("policy"), QStringLiteral("none"));
  const QCommandLineOption certs(QStringLiteral("certs"), QStringLiteral("Folder of the PEM files"),
                                 QStringLiteral("folder"));
  const QCommandLineOption log(QStringLiteral("log"), QStringLiteral("CNC log file"), QStringLiteral("file"));
  parser.addOptions({port, address, root, user, password, tls, certs, log});
  // Bad options and --help end the program here, before a server exists.
  parser.process(app);

  std::unique_ptr<TCNCLogManager> cncLog;
  if (parser.isSet(log)) cncLog = std::make_unique<TCNCLogManager>(parser.value(log), TCNCLogOptions());
  TFTPServer server(cncLog.get());
  server.SetListenAddress(QHostAddress(parser.value(address)));
  // With the default 0 the system picks a free port, which the client learns from "port" in the
  // ready line.
  server.SetListenPort(static_cast<uint16_t>(parser.value(port).toUInt()));
  // Root, user name and password are handed over even when their options are absent, unlike the
  // certificates folder below.
  server.SetRootPath(parser.value(root));
  server.SetUsername(parser.value(user));
  server.SetPassword(parser.value(password));
  if (parser.isSet(certs)) server.SetCertificatesPath(parser.value(certs));
  // Only "1.2" and "1.3" select TLS; the default "none" and any other text give cnsp_None.
  server.SetSecurityPolicy(TestServerPolicy(parser.value(tls)));
  // The exit code is 1 when the start fails, otherwise that of the event loop.
  return RunTestServer(app, server, cncLog.get());
}
