// The listener of the service servers: a thread of its own listens on one address and port, gives every accepted
// connection a worker running on a thread of its own, and reaps the threads that have ended between two polls.
// Start, Stop and the connection calls run on the server's thread (the main thread).
#pragma once

#include "vxTThreadWrapper.h"

#include <QHostAddress>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

// The listening loop, apart from the kind of worker a connection gets.
class TTCPListenerLoop {
 public:
  TTCPListenerLoop() = default;
  virtual ~TTCPListenerLoop() = default;
  TTCPListenerLoop(const TTCPListenerLoop&) = delete;
  TTCPListenerLoop& operator=(const TTCPListenerLoop&) = delete;

  // Starts the listener thread and waits until it listens. False, with no thread left, and the cause in Error when
  // the address cannot be bound; PortInUse, when given, then tells whether another socket holds the address and port.
  bool Listen(const QHostAddress& Address, uint16_t Port, QString& Error, bool* PortInUse = nullptr);
  // Ends the listener thread (no connection is accepted after it); nothing when it is not running.
  void StopListening();
  // The port actually listened on (the chosen one when Port was 0); 0 while not listening.
  uint16_t Port() const { return FPort; }

 protected:
  // On the listener thread: a connection was accepted.
  virtual void Accept(qintptr Descriptor) = 0;
  // On the listener thread, after every poll: forget the connections whose thread has ended.
  virtual void ReapFinished() = 0;

 private:
  std::unique_ptr<TThreadWrapper> FThread;
  std::atomic<bool> FStop{false};
  uint16_t FPort = 0;
};

// TWorker is made for each connection from its descriptor and has a Run() that is the connection's whole life.
template <class TWorker>
class TTCPListenerThread final : public TTCPListenerLoop {
 public:
  using TFactory = std::function<std::unique_ptr<TWorker>(qintptr Descriptor)>;
  struct TConnection {
    std::unique_ptr<TWorker> Worker;
    std::unique_ptr<TThreadWrapper> Thread;
  };

  explicit TTCPListenerThread(TFactory Make) : FMake(std::move(Make)) {}
  ~TTCPListenerThread() override { StopListening(); }

  // Calls Visit for the worker of every open connection, under the lock that the listener thread takes to add one.
  template <class TVisit>
  void ForEachConnection(TVisit&& Visit) {
    std::lock_guard<std::mutex> lock(FLock);
    for (TConnection& c : FConnections) Visit(*c.Worker);
  }
  // Hands every open connection to the caller, which waits for their threads.
  std::vector<TConnection> TakeConnections() {
    std::lock_guard<std::mutex> lock(FLock);
    return std::exchange(FConnections, {});
  }

 protected:
  void Accept(qintptr Descriptor) override {
    std::unique_ptr<TWorker> worker = FMake(Descriptor);
    TWorker* w = worker.get();
    auto thread = std::make_unique<TThreadWrapper>(true);
    thread->MainEntryPoint = [w](TThreadWrapper*) { w->Run(); };
    thread->Start();
    std::lock_guard<std::mutex> lock(FLock);
    FConnections.push_back({std::move(worker), std::move(thread)});
  }

  void ReapFinished() override {
    std::vector<TConnection> finished;
    {
      std::lock_guard<std::mutex> lock(FLock);
      for (auto it = FConnections.begin(); it != FConnections.end();) {
        if (it->Thread->Finished()) {
          finished.push_back(std::move(*it));
          it = FConnections.erase(it);
        } else {
          ++it;
        }
      }
    }
    for (TConnection& c : finished) c.Thread->wait();
  }

 private:
  TFactory FMake;
  std::mutex FLock;  // guards FConnections (listener thread and server thread)
  std::vector<TConnection> FConnections;
};
