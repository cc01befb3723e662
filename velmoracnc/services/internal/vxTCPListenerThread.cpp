#include "vxTCPListenerThread.h"

#include <QTcpServer>

#include <future>

namespace {

// How long the listener waits for a connection before it looks at its stop request again.
constexpr int ListenerPollMs = 20;

// Keeps the accepted descriptors for the loop of the listener thread, which gives each its own worker thread.
class TAcceptingServer final : public QTcpServer {
 public:
  std::vector<qintptr> TakeAccepted() { return std::exchange(FAccepted, {}); }

 protected:
  void incomingConnection(qintptr descriptor) override { FAccepted.push_back(descriptor); }

 private:
  std::vector<qintptr> FAccepted;
};

struct TListenResult {
  bool Ok = false;
  uint16_t Port = 0;
  QString Error;
  bool PortInUse = false;
};

}  // namespace

bool TTCPListenerLoop::Listen(const QHostAddress& Address, uint16_t Port, QString& Error, bool* PortInUse) {
  FStop = false;
  auto ready = std::make_shared<std::promise<TListenResult>>();
  std::future<TListenResult> result = ready->get_future();
  // The server object lives on the listener thread: it is made, polled and closed there.
  FThread = std::make_unique<TThreadWrapper>(true);
  FThread->MainEntryPoint = [this, ready, Address, Port](TThreadWrapper*) {
    TAcceptingServer server;
    if (!server.listen(Address, Port)) {
      ready->set_value({false, 0,
                        QStringLiteral("cannot listen on %1 port %2: %3")
                            .arg(Address.toString())
                            .arg(Port)
                            .arg(server.errorString()),
                        server.serverError() == QAbstractSocket::AddressInUseError});
      return;
    }
    ready->set_value({true, server.serverPort(), {}});
    while (!FStop) {
      server.waitForNewConnection(ListenerPollMs);
      for (qintptr descriptor : server.TakeAccepted()) Accept(descriptor);
      ReapFinished();
    }
    server.close();
  };
  FThread->Start();
  const TListenResult listen = result.get();
  if (PortInUse) *PortInUse = listen.PortInUse;
  if (!listen.Ok) {
    FThread->wait();
    FThread.reset();
    Error = listen.Error;
    return false;
  }
  FPort = listen.Port;
  return true;
}

void TTCPListenerLoop::StopListening() {
  if (!FThread) return;
  FStop = true;
  FThread->wait();
  FThread.reset();
  FPort = 0;
}
