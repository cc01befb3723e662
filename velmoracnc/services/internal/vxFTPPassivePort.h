// The passive data port of one FTP session: a listener on a free port of the passive range, at the address the client
// reached the control connection on, that hands over one connection coming from the control connection's peer.
#pragma once

#include "vxFTPConnection.h"

#include <QHostAddress>
#include <QString>

#include <cstdint>

class TFTPPassivePort {
 public:
  TFTPPassivePort() = default;
  ~TFTPPassivePort() { Close(); }
  TFTPPassivePort(const TFTPPassivePort&) = delete;
  TFTPPassivePort& operator=(const TFTPPassivePort&) = delete;

  // Closes a port still open, then listens on a port of First..Last (tried from a random one on); false when none is
  // free.
  bool Open(const QHostAddress& Local, uint16_t First, uint16_t Last, QString& Error);
  bool IsOpen() const { return FFd >= 0; }
  uint16_t Port() const { return FPort; }
  // The descriptor of the first connection from Peer; one from any other address is closed and logged. -1 on cancel
  // or after Deadline. The port is closed afterwards either way: it serves one transfer.
  int Accept(const QHostAddress& Peer, TFTPConnection::TClock::time_point Deadline, const TFTPCancelled& Cancelled);
  void Close();

 private:
  int FFd = -1;
  uint16_t FPort = 0;
};

// The address as IPv4 when it is one (also when written as an IPv4-mapped IPv6 address).
QHostAddress FTPPlainAddress(const QHostAddress& Address);
