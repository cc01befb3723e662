// A scripted TCP peer on loopback for unit tests of the frame layer: it accepts
// connections one after another, splits what arrives into frames with its own small
// reader, and answers each frame with what the test's handler returns.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vxTCPBin01.h"

namespace testpeer {

using Bytes = std::vector<uint8_t>;

// What the peer does after a frame.
struct Reply {
  Bytes Data;          // sent as it is (empty: silence)
  int DelayMs = 0;     // before the first byte
  size_t SplitAt = 0;  // when not 0: send Data[0..SplitAt), pause, then the rest
  int PauseMs = 0;
  bool Close = false;  // close the connection after sending
};

inline Bytes Letters(const std::string& S) { return Bytes(S.begin(), S.end()); }

inline Bytes Cat(Bytes A, const Bytes& B) {
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

// One answer frame with the given payload.
inline Reply Answer(const Bytes& Payload, bool More = false) { return Reply{EncodeFrame(Payload, More)}; }
inline Reply Answer(const std::string& letters, const Bytes& Data = {}) { return Answer(Cat(Letters(letters), Data)); }

struct Request {
  Bytes Raw;      // the frame as it travelled
  Bytes Payload;  // without doubling
  bool IsPart = false;
  std::string Text() const { return std::string(Payload.begin(), Payload.end()); }
};

class ScriptedPeer {
 public:
  using Handler = std::function<Reply(const Request&)>;

  explicit ScriptedPeer(Handler H) : FHandler(std::move(H)) {
    FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(FListen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    ::bind(FListen, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    ::listen(FListen, 4);
    socklen_t len = sizeof(a);
    ::getsockname(FListen, reinterpret_cast<sockaddr*>(&a), &len);
    FPort = ntohs(a.sin_port);
    FThread = std::thread([this] { Loop(); });
  }

  ~ScriptedPeer() {
    FStop = true;
    FThread.join();
    if (FClient >= 0) ::close(FClient);
    ::close(FListen);
  }

  uint16_t Port() const { return FPort; }
  // How long the peer waits for a connection or a request before it looks at its pushes and its stop flag.
  void SetPollMs(int Ms) { FPollMs = Ms; }
  int Connections() const { return FConnections.load(); }
  std::vector<Request> Requests() const {
    std::lock_guard<std::mutex> l(FMutex);
    return FRequests;
  }
  void ClearRequests() {
    std::lock_guard<std::mutex> l(FMutex);
    FRequests.clear();
  }
  // Sends bytes to the client now, unasked (stale input for the next exchange).
  void Push(const Bytes& B) {
    std::lock_guard<std::mutex> l(FMutex);
    FPushes.push_back(B);
  }

 private:
  // Splits one frame off the front of buf (bytes before 0xAA dropped); false when incomplete.
  static bool SplitFrame(Bytes& Buf, Request& Out) {
    size_t s = 0;
    while (s < Buf.size() && Buf[s] != 0xAA) ++s;
    Buf.erase(Buf.begin(), Buf.begin() + static_cast<std::ptrdiff_t>(s));
    if (Buf.size() < 2) return false;
    size_t i = 1;
    size_t len;
    bool part = false;
    if (Buf[i] == 0xAA) {
      if (Buf.size() < 3) return false;
      len = 0xAA;
      i += 2;
    } else {
      part = Buf[i] == 0xFF;
      len = part ? 200 : Buf[i];
      i += 1;
    }
    Bytes payload;
    while (payload.size() < len) {
      if (i >= Buf.size()) return false;
      if (Buf[i] == 0xAA) {
        if (i + 1 >= Buf.size()) return false;
        i += 2;
      } else {
        i += 1;
      }
      payload.push_back(Buf[i - 1]);
    }
    if (i >= Buf.size()) return false;
    ++i;  // checksum
    Out.Raw.assign(Buf.begin(), Buf.begin() + static_cast<std::ptrdiff_t>(i));
    Out.Payload = std::move(payload);
    Out.IsPart = part;
    Buf.erase(Buf.begin(), Buf.begin() + static_cast<std::ptrdiff_t>(i));
    return true;
  }

  void Send(const Bytes& B) {
    if (FClient < 0 || B.empty()) return;
    ::send(FClient, B.data(), B.size(), MSG_NOSIGNAL);
  }

  void Sleep(int Ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
    while (!FStop && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }

  void Loop() {
    Bytes buf;
    while (!FStop) {
      {
        std::vector<Bytes> pushes;
        {
          std::lock_guard<std::mutex> l(FMutex);
          pushes.swap(FPushes);
        }
        for (const auto& p : pushes) Send(p);
      }
      if (FClient < 0) {
        pollfd p{FListen, POLLIN, 0};
        if (::poll(&p, 1, FPollMs) > 0) {
          FClient = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
          buf.clear();
          ++FConnections;
        }
        continue;
      }
      pollfd p{FClient, POLLIN, 0};
      if (::poll(&p, 1, FPollMs) <= 0) continue;
      uint8_t chunk[4096];
      const ssize_t n = ::recv(FClient, chunk, sizeof(chunk), 0);
      if (n <= 0) {
        ::close(FClient);
        FClient = -1;
        continue;
      }
      buf.insert(buf.end(), chunk, chunk + n);
      Request r;
      while (FClient >= 0 && SplitFrame(buf, r)) {
        {
          std::lock_guard<std::mutex> l(FMutex);
          FRequests.push_back(r);
        }
        const Reply reply = FHandler(r);
        Sleep(reply.DelayMs);
        if (reply.SplitAt > 0 && reply.SplitAt < reply.Data.size()) {
          Send(Bytes(reply.Data.begin(), reply.Data.begin() + static_cast<std::ptrdiff_t>(reply.SplitAt)));
          Sleep(reply.PauseMs);
          Send(Bytes(reply.Data.begin() + static_cast<std::ptrdiff_t>(reply.SplitAt), reply.Data.end()));
        } else {
          Send(reply.Data);
        }
        if (reply.Close) {
          ::close(FClient);
          FClient = -1;
        }
      }
    }
  }

  Handler FHandler;
  int FListen = -1;
  int FClient = -1;
  uint16_t FPort = 0;
  std::atomic<bool> FStop{false};
  std::atomic<int> FPollMs{10};
  std::atomic<int> FConnections{0};
  mutable std::mutex FMutex;
  std::vector<Request> FRequests;
  std::vector<Bytes> FPushes;
  std::thread FThread;
};

}  // namespace testpeer
