// Starts one of the program's service servers (API, FTP) for a benchmark: on a free port of 127.0.0.1, so that runs
// side by side never meet, with the server's own reason on stderr when it cannot listen.
#pragma once

#include <QHostAddress>

#include <cstdio>

template <typename TServer>
bool StartOnLoopback(TServer& Server, const char* What) {
  Server.SetListenAddress(QHostAddress::LocalHost);
  Server.SetListenPort(0);
  if (Server.Start()) return true;
  std::fprintf(stderr, "%s: %s\n", What, qPrintable(Server.LastError()));
  return false;
}
