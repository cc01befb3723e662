// The FTP server alone, for client tests in other languages. Prints one ready line, {"ready":true,"port":N,"pid":N}
// (or {"ready":false,"error":"..."} and exits 1), then serves until it is terminated or its standard input closes.
#include "vxAPIReplyValues.h"
#include "vxCNCLogManager.h"
#include "vxFTPServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <memory>

#include <unistd.h>

namespace {

void PrintLine(const QString& line) {
  std::fputs(line.toUtf8().constData(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace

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
  parser.process(app);

  std::unique_ptr<TCNCLogManager> cncLog;
  if (parser.isSet(log)) cncLog = std::make_unique<TCNCLogManager>(parser.value(log), TCNCLogOptions());
  TFTPServer server(cncLog.get());
  server.SetListenAddress(QHostAddress(parser.value(address)));
  server.SetListenPort(static_cast<uint16_t>(parser.value(port).toUInt()));
  server.SetRootPath(parser.value(root));
  server.SetUsername(parser.value(user));
  server.SetPassword(parser.value(password));
  if (parser.isSet(certs)) server.SetCertificatesPath(parser.value(certs));
  const QString policy = parser.value(tls);
  server.SetSecurityPolicy(policy == QLatin1String("1.2")   ? cnsp_sslvTLSv1_2
                           : policy == QLatin1String("1.3") ? cnsp_sslvTLSv1_3
                                                            : cnsp_None);
  if (!server.Start()) {
    if (cncLog) cncLog->Flush();
    PrintLine(QStringLiteral("{\"ready\":false,\"error\":\"%1\"}").arg(EscapeJSONText(server.LastError(), false)));
    return 1;
  }
  if (cncLog) cncLog->Flush();
  PrintLine(QStringLiteral("{\"ready\":true,\"port\":%1,\"pid\":%2}").arg(server.ServerPort()).arg(getpid()));

  // The test ends the program by closing its standard input; the server then stops like the program's does.
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, &app, [&]() {
    char buffer[256];
    if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
      input.setEnabled(false);
      server.Stop();
      app.quit();
    }
  });
  const int code = app.exec();
  server.Stop();
  if (cncLog) cncLog->Flush();
  return code;
}
