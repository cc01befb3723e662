// A server of the remote API's line protocol on its own thread, for the engine's transport faults: it records every
// line it receives and answers each with the chunks its script gives, each after its delay. The client blocks the
// test's thread while it waits, so the peer cannot share it.
#pragma once

#include <QByteArray>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

struct TPeerChunk {
  QByteArray Bytes;
  int DelayMs = 0;
};
// The chunks that answer one received line (without its LF); none for a request left unanswered.
using TPeerScript = std::function<std::vector<TPeerChunk>(const QByteArray& Line)>;

// A whole reply line as the server writes it.
inline std::vector<TPeerChunk> PeerReply(const QByteArray& Line, int DelayMs = 0) { return {{Line + "\r\n", DelayMs}}; }

class TScriptedPeer {
 public:
  explicit TScriptedPeer(TPeerScript Script) : FScript(std::move(Script)) {
    std::promise<quint16> port;
    auto ready = port.get_future();
    FThread = std::thread([this, &port] { Serve(port); });
    FPort = ready.get();
  }
  ~TScriptedPeer() {
    FStop = true;
    FThread.join();
  }
  quint16 Port() const { return FPort; }
  // Every line received so far, with a CR before its LF kept.
  QList<QByteArray> Requests() const {
    std::lock_guard lock(FMutex);
    return FRequests;
  }
  int Connections() const { return FConnections; }

 private:
  void Serve(std::promise<quint16>& Port) {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    Port.set_value(server.serverPort());
    while (!FStop) {
      if (!server.waitForNewConnection(20)) continue;
      QTcpSocket* socket = server.nextPendingConnection();
      ++FConnections;
      QByteArray buffer;
      while (!FStop && socket->state() == QAbstractSocket::ConnectedState) {
        // Writing may already have taken in the next request.
        if (!socket->bytesAvailable() && !socket->waitForReadyRead(20)) continue;
        buffer += socket->readAll();
        for (qsizetype end; (end = buffer.indexOf('\n')) >= 0;) {
          const QByteArray line = buffer.left(end);
          buffer.remove(0, end + 1);
          {
            std::lock_guard lock(FMutex);
            FRequests << line;
          }
          for (const TPeerChunk& chunk : FScript(line.endsWith('\r') ? line.chopped(1) : line)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(chunk.DelayMs));
            socket->write(chunk.Bytes);
            socket->waitForBytesWritten(5000);
          }
        }
      }
      delete socket;
    }
  }

  TPeerScript FScript;
  std::thread FThread;
  quint16 FPort = 0;
  std::atomic<bool> FStop{false};
  std::atomic<int> FConnections{0};
  mutable std::mutex FMutex;
  QList<QByteArray> FRequests;
};
