// One TCP connection of an FTP session (control or data), plain or TLS, driven from the session's own thread.
//
// OpenSSL is called directly here rather than through QSslSocket: an FTP data connection ends with a TLS close, and a
// client that sends its close_notify after an upload waits for the server's one in reply, which QSslSocket never
// sends once it has seen the peer's. Plain reads also tell an orderly end from a reset, which an upload needs to know
// whether it is complete.
#pragma once

#include "vxAPITLSSetup.h"

#include <QHostAddress>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>

struct ssl_st;

// Asked between waits: true ends the operation (server stopping, transfer aborted, peer gone).
using TFTPCancelled = std::function<bool()>;

enum class TFTPRead : uint8_t {
  Data,   // Got bytes were read
  Again,  // nothing to read now: wait and try again
  End,    // the peer ended the stream in order (FIN or TLS close)
  Reset,  // the connection broke (reset, TLS error)
};

// The address of the peer of a connected socket (null when it has none).
QHostAddress FTPSocketPeerAddress(int Fd);

class TFTPConnection {
 public:
  using TClock = std::chrono::steady_clock;
  // How long one wait lasts before the cancel test runs again.
  static constexpr int PollSliceMs = 20;

  explicit TFTPConnection(int Fd);  // takes the descriptor; made non-blocking
  ~TFTPConnection();
  TFTPConnection(const TFTPConnection&) = delete;
  TFTPConnection& operator=(const TFTPConnection&) = delete;

  int Fd() const { return FFd; }
  bool Encrypted() const { return FSsl != nullptr; }
  QHostAddress PeerAddress() const;
  uint16_t PeerPort() const;
  QHostAddress LocalAddress() const;

  // The server side of a TLS handshake; false (with the cause) on failure, cancel or after Deadline.
  bool AcceptTLS(ssl_ctx_st* Context, TClock::time_point Deadline, const TFTPCancelled& Cancelled, QString& Error);
  // One read without blocking.
  TFTPRead Read(char* Data, int64_t Size, int64_t& Got);
  // Waits up to TimeoutMs for something to read (after Read answered Again).
  void WaitReadable(int TimeoutMs);
  // Writes everything, waiting as needed; false on error, cancel or after Deadline.
  bool WriteAll(const char* Data, int64_t Size, TClock::time_point Deadline, const TFTPCancelled& Cancelled);
  // An orderly end: the TLS close (answering the peer's), the end of sending, then whatever the peer still sends is
  // read and dropped until it closes too or LingerMs pass, so that a close never resets data the peer has not read.
  void Close(int LingerMs);
  // Ends at once (a reset for a peer that still sends).
  void Abort();

 private:
  bool WaitFor(short Events, int TimeoutMs);

  int FFd = -1;
  ssl_st* FSsl = nullptr;
  bool FBroken = false;  // a fatal TLS error or a reset: no TLS close may be sent any more
};
