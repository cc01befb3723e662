// What one API connection reads its request bytes from and writes its answers to, on the connection's own thread.
// A plain connection uses its accepted descriptor as a blocking socket, as a thread-per-connection server does: one
// system call per read and one per answer. A TLS connection goes through Qt's TLS socket.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QString>

#include <atomic>
#include <cstdint>

class QTcpSocket;

class TAPIConnectionChannel {
 public:
  enum class TRead { Data, Nothing, Ended };

  virtual ~TAPIConnectionChannel() = default;
  // Waits up to one poll slice for bytes and appends those that came (at most MaxBytes) to Buffer. Nothing: the slice
  // passed without bytes; Ended: the peer left or the network failed.
  virtual TRead Read(QByteArray& Buffer, qint64 MaxBytes) = 0;
  // Queues Bytes behind what waits to be sent.
  virtual void Write(const QByteArray& Bytes) = 0;
  // Bytes written and not sent yet.
  virtual qint64 Pending() const = 0;
  // Sends everything written. False when the connection must end: the network failed, or the peer stopped reading
  // while the connection is asked to stop (the answer being served goes out after a stop request otherwise).
  virtual bool Flush() = 0;
};

// The accepted descriptor as a blocking socket; the channel owns it and closes it when it goes.
class TAPIPlainChannel final : public TAPIConnectionChannel {
 public:
  TAPIPlainChannel(int Descriptor, const std::atomic<bool>& Stop, int PollMs);
  ~TAPIPlainChannel() override;
  TAPIPlainChannel(const TAPIPlainChannel&) = delete;
  TAPIPlainChannel& operator=(const TAPIPlainChannel&) = delete;

  // Makes the descriptor blocking with reads and writes that give up after one poll slice, without the delay of
  // small writes; reads the peer's address. False (with the cause in Error) when the descriptor is not a socket.
  bool Open(QString& Error);
  const QHostAddress& PeerAddress() const { return FPeerAddress; }
  uint16_t PeerPort() const { return FPeerPort; }

  TRead Read(QByteArray& Buffer, qint64 MaxBytes) override;
  void Write(const QByteArray& Bytes) override;
  qint64 Pending() const override { return FOut.size(); }
  bool Flush() override;

 private:
  int FDescriptor;
  const std::atomic<bool>& FStop;
  int FPollMs;
  QHostAddress FPeerAddress;
  uint16_t FPeerPort = 0;
  QByteArray FOut;
};

// Qt's socket (the TLS one), waited on a poll slice at a time.
class TAPISocketChannel final : public TAPIConnectionChannel {
 public:
  TAPISocketChannel(QTcpSocket& Socket, const std::atomic<bool>& Stop, int PollMs, qint64 ReadBufferSize);

  TRead Read(QByteArray& Buffer, qint64 MaxBytes) override;
  void Write(const QByteArray& Bytes) override;
  qint64 Pending() const override;
  bool Flush() override;

 private:
  QTcpSocket& FSocket;
  const std::atomic<bool>& FStop;
  int FPollMs;
};

// After a wait on Socket that returned false: whether the socket is still connected and only ran out of time.
bool StillConnected(const QTcpSocket& Socket);
