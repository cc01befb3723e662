// The FTP server that lets clients put files (G-code programs, for example) into one folder tree of this PC: one
// account, passive data connections on ports 60000-65535, optional explicit TLS (AUTH TLS) that is then required
// before log-in and for every data connection. Clients can list, upload (store and append), delete files and make and
// remove folders; downloads, renames and size or time queries are not offered.
//
// Every session has its own thread, and its handlers touch only the file system under RootPath: each client path is
// resolved (links included) and must stay inside it. An upload goes to a hidden temporary file beside its target and
// replaces the target only once the transfer is complete.
//
// Start, Stop and the setters run on the main thread. A setter called while the server is active drops its value.
#pragma once

#include "vxServiceServerBase.h"
#include "vxServiceServersTypes.h"

#include <QString>

#include <cstdint>
#include <memory>

class TCNCLogManager;

class TFTPServer : public TServiceServerBase {
 public:
  // Passive data connections use these ports only.
  static constexpr uint16_t PassivePortFirst = 60000;
  static constexpr uint16_t PassivePortLast = 65535;

  // Log (may be nullptr) receives the reasons why the server does not start and the start warnings.
  explicit TFTPServer(TCNCLogManager* Log = nullptr);
  ~TFTPServer();  // stops the server

  // Listens with the current settings; true when already active. False, listening on nothing, with the reason in
  // the CNC log and LastError, for an empty, missing or unreadable RootPath, certificate files that are missing or
  // refused (with a TLS policy), or a port that cannot be bound. An empty Password is accepted with a warning.
  bool Start();
  // Ends every session (an upload in progress is dropped, its target left as it was) and stops listening. Answers
  // whether the server is still active: false after a stop, and false when it was not active.
  bool Stop();
  // The port actually listened on (the chosen one when ListenPort is 0); 0 while not active.
  uint16_t ServerPort() const;

  // Compared with the client's password after trimming the client's blanks, exactly and case-sensitively.
  QString Password() const;
  void SetPassword(const QString& Value);
  QString RootPath() const;
  void SetRootPath(const QString& Value);
  TConnectionSecurityPolicy SecurityPolicy() const;
  void SetSecurityPolicy(TConnectionSecurityPolicy Value);
  QString Username() const;
  void SetUsername(const QString& Value);

 private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};
