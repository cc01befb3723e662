// What the service servers (the remote API server, the FTP server) share: whether they are active, why the last start
// failed, and where and with which certificate files they listen. These settings are read when the server starts; a
// value written while it is active is dropped (not even stored), so that its connections read them without a lock.
#pragma once

#include <QHostAddress>
#include <QString>

#include <cstdint>
#include <functional>

class TServiceServerBase {
 public:
  TServiceServerBase(const TServiceServerBase&) = delete;
  TServiceServerBase& operator=(const TServiceServerBase&) = delete;

  bool Active() const { return FActive; }
  QString LastError() const { return FLastError; }
  // The last start failed because another program holds the port (LastError tells any other cause).
  bool LastErrorPortInUse() const { return FLastErrorPortInUse; }

  // Folder of server-cert.pem, server-key.pem, root-cert.pem.
  QString CertificatesPath() const { return FCertificatesPath; }
  void SetCertificatesPath(const QString& Value) { SetWhileIdle(FCertificatesPath, Value); }
  uint16_t ListenPort() const { return FListenPort; }
  void SetListenPort(uint16_t Value) { SetWhileIdle(FListenPort, Value); }
  // Kept for the settings; the TLS library is the system's OpenSSL.
  QString OpenSSLDLLPath() const { return FOpenSSLDLLPath; }
  void SetOpenSSLDLLPath(const QString& Value) { SetWhileIdle(FOpenSSLDLLPath, Value); }
  // Address listened on: all local addresses by default.
  QHostAddress ListenAddress() const { return FListenAddress; }
  void SetListenAddress(const QHostAddress& Value) { SetWhileIdle(FListenAddress, Value); }

 protected:
  explicit TServiceServerBase(uint16_t DefaultListenPort) : FListenPort(DefaultListenPort) {}
  ~TServiceServerBase() = default;  // never deleted through the base

  // Starts once: an active server answers true at once. DoStart(Error) answers whether the server listens; a start that
  // throws fails with the exception's message. A failure leaves the server inactive, its cause in LastError (and
  // whether the port was taken, as PortInUse tells after the failure), and hands the cause to Report.
  bool StartOnce(const std::function<bool(QString& Error)>& DoStart,
                 const std::function<void(const QString& Error)>& Report, const std::function<bool()>& PortInUse);

  template <typename T>
  void SetWhileIdle(T& Field, const T& Value) {
    if (!FActive) Field = Value;
  }

  bool FActive = false;

 private:
  QString FLastError;
  bool FLastErrorPortInUse = false;
  QString FCertificatesPath;
  uint16_t FListenPort;
  QString FOpenSSLDLLPath;
  QHostAddress FListenAddress{QHostAddress::Any};
};
