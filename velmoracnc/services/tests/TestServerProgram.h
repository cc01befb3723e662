// What the stand-alone test servers (API and FTP) share: the security policy option, and the life after the options:
// start, one ready line on standard output, {"ready":true,"port":N,"pid":N} (or {"ready":false,"error":"..."} and
// exit code 1), then serving until the program is terminated or its standard input closes.
#pragma once

#include "vxAPIReplyValues.h"
#include "vxCNCLogManager.h"
#include "vxServiceServersTypes.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QString>

#include <cstdio>

#include <unistd.h>

// The --tls option: "1.2", "1.3", anything else none.
inline TConnectionSecurityPolicy TestServerPolicy(const QString& Option) {
  return Option == QLatin1String("1.2")   ? cnsp_sslvTLSv1_2
         : Option == QLatin1String("1.3") ? cnsp_sslvTLSv1_3
                                          : cnsp_None;
}

inline void PrintTestServerLine(const QString& Line) {
  std::fputs(Line.toUtf8().constData(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// Log (may be nullptr) is flushed whenever the test may read it: after the start and at the end.
template <class TServer>
int RunTestServer(QCoreApplication& App, TServer& Server, TCNCLogManager* Log) {
  const bool started = Server.Start();
  if (Log) Log->Flush();
  if (!started) {
    PrintTestServerLine(
        QStringLiteral("{\"ready\":false,\"error\":\"%1\"}").arg(EscapeJSONText(Server.LastError(), false)));
    return 1;
  }
  PrintTestServerLine(QStringLiteral("{\"ready\":true,\"port\":%1,\"pid\":%2}").arg(Server.ServerPort()).arg(getpid()));

  // The test ends the program by closing its standard input; the server then stops like the program's does.
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, &App, [&]() {
    char buffer[256];
    if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
      input.setEnabled(false);
      Server.Stop();
      App.quit();
    }
  });
  const int code = App.exec();
  Server.Stop();
  if (Log) Log->Flush();
  return code;
}
