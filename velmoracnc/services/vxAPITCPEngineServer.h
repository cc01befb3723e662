// The TCP server of the remote API. Clients connect, send one JSON request per line (UTF-8, ended by LF; every CR is
// dropped) and receive one answer line per request (ended by CR LF), followed by raw bytes when the answer announces
// "data_size". Requests of one connection are served strictly in order.
//
// Every accepted connection has its own thread, its own socket (built on that thread) and its own request engine.
// With a TLS policy the handshake starts with the first byte; a peer that does not speak TLS is dropped. Start and
// Stop run on the main thread; Stop serves the main-thread calls that connections wait for while it waits for them.
#pragma once

#include "vxServiceServerBase.h"
#include "vxServiceServersTypes.h"

#include <QString>

#include <cstdint>
#include <memory>

class IAPIEngineHost;
struct TAPIRequestTables;

class TAPITCPEngineServer : public TServiceServerBase {
 public:
  static constexpr uint16_t DefaultListenPort = 8000;
  // Longest request line: 2^29 bytes; a longer line ends its connection.
  static constexpr int64_t DefaultMaxLineLength = int64_t{1} << 29;
  // Bytes received and not yet served, over all connections together, at most: as much as one longest line, so that
  // many clients that each send a long unfinished line cannot take the machine's memory (six of 500 MB took 3 GB).
  // Past it, the connection whose bytes went over is closed. The installation setting
  // "api_server/max_request_buffer_bytes" changes it.
  static constexpr int64_t DefaultMaxBufferedBytes = DefaultMaxLineLength;
  // How long a client may take to complete the TLS handshake.
  static constexpr int DefaultHandshakeTimeoutMs = 30000;

  // Host may be nullptr (no CNC log, no available features).
  explicit TAPITCPEngineServer(IAPIEngineHost* Host = nullptr);
  ~TAPITCPEngineServer();  // stops the server

  // Listens with the current settings; true when already listening. A missing TLS library, a port that cannot be
  // bound or a certificate file that is missing, unreadable or too weak (security level 2) answers false, listens on
  // nothing and writes the cause to the CNC log (and LastError).
  bool Start();
  // Refuses new connections, asks every open one to stop (serving pending main-thread calls meanwhile), closes them
  // and stops listening. True, also when nothing listened.
  bool Stop();
  // The port actually listened on (the chosen one when ListenPort is 0); 0 while not active.
  uint16_t ServerPort() const;

  // Read when the server starts, like the listen settings: a value written while it is active is dropped.
  int64_t MaxLineLength() const;
  void SetMaxLineLength(int64_t Value);
  int64_t MaxBufferedBytes() const;
  void SetMaxBufferedBytes(int64_t Value);
  int HandshakeTimeoutMs() const;
  void SetHandshakeTimeoutMs(int Value);
  // The request tables of every engine (nullptr: the program's).
  void SetRequestTables(std::shared_ptr<const TAPIRequestTables> Value);

  // Applies from the next start.
  TConnectionSecurityPolicy SecurityPolicy() const;
  void SetSecurityPolicy(TConnectionSecurityPolicy Value);
  // Group switches and the request log switch: every open connection sees a change at its next request.
  bool CmdCommandsBlockEnabled() const;
  void SetCmdCommandsBlockEnabled(bool Value);
  bool SetCommandsBlockEnabled() const;
  void SetSetCommandsBlockEnabled(bool Value);
  bool LogActivity() const;
  void SetLogActivity(bool Value);

 private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};
