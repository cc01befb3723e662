// Shared helpers of the remote API tests: the application object and a blocking loopback client.
#pragma once

#include "TestCommon.h"

#include <QByteArray>
#include <QCoreApplication>

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// The application object of the test program, created on first use on the main thread.
inline QCoreApplication& TestApp() {
  static int argc = 1;
  static char name[] = "services_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

// A plain blocking TCP client of 127.0.0.1 whose reads give up after a generous time-out.
class TLoopbackClient {
 public:
  explicit TLoopbackClient(uint16_t port) {
    FFd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    FConnected = ::connect(FFd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    int one = 1;
    ::setsockopt(FFd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  ~TLoopbackClient() { ::close(FFd); }
  TLoopbackClient(const TLoopbackClient&) = delete;
  TLoopbackClient& operator=(const TLoopbackClient&) = delete;

  bool Connected() const { return FConnected; }
  bool Send(const QByteArray& data) {
    return ::send(FFd, data.constData(), static_cast<size_t>(data.size()), MSG_NOSIGNAL) == data.size();
  }
  // One line with its CR LF; empty when the server closed the connection first (or nothing came in time).
  QByteArray Line(int timeoutMs = 10000) {
    for (;;) {
      const qsizetype lf = FBuffer.indexOf('\n');
      if (lf >= 0) {
        const QByteArray line = FBuffer.left(lf + 1);
        FBuffer.remove(0, lf + 1);
        return line;
      }
      if (!Fill(timeoutMs)) return {};
    }
  }
  // True when the server closes the connection (within the time-out), whatever it sent before.
  bool ClosedByServer(int timeoutMs = 10000) {
    while (Fill(timeoutMs)) FBuffer.clear();
    return FEof;
  }

 private:
  bool Fill(int timeoutMs) {
    pollfd p{FFd, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return false;
    char chunk[65536];
    const ssize_t n = ::recv(FFd, chunk, sizeof chunk, 0);
    if (n <= 0) {
      FEof = true;
      return false;
    }
    FBuffer.append(chunk, n);
    return true;
  }

  int FFd = -1;
  bool FConnected = false;
  bool FEof = false;
  QByteArray FBuffer;
};
