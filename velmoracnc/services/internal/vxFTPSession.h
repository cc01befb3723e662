// One client of the FTP server, on its own thread: the control connection's commands, served one after the other from
// a table, with at most one data transfer at a time on a passive port.
#pragma once

#include "vxAPITLSSetup.h"
#include "vxFTPCommandLine.h"
#include "vxFTPConnection.h"
#include "vxFTPPassivePort.h"
#include "vxFTPPaths.h"
#include "vxFTPSharedGuards.h"
#include "vxServiceServersTypes.h"

#include <QHostAddress>
#include <QString>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>

class QIODevice;

// What every session reads of its server; fixed while the server is active, except the stop request.
struct TFTPServerShared {
  QString Root;  // canonical root folder, no trailing "/" (except for "/" itself)
  QString Username;
  QString Password;
  TConnectionSecurityPolicy Policy = cnsp_None;
  TServerTLSContext TLSContext;  // with a TLS policy
  uint16_t PassivePortFirst = 0;
  uint16_t PassivePortLast = 0;
  std::atomic<bool> Stopping{false};
  // Shared by the sessions, which see the rest read-only.
  mutable TFTPBusyFiles BusyFiles;
  mutable TFTPPendingSessions PendingSessions;
  mutable TFTPLoginThrottle LoginThrottle;
};

// How one upload ended, told apart for the reply.
enum class TFTPTransferEnd : uint8_t { Complete, Aborted, Broken, Stopped, WriteFailed };

class TFTPSession {
 public:
  // How long a client may take to open a data connection, to finish a TLS handshake, or to take a reply.
  static constexpr int NetworkTimeoutMs = 30000;
  // How long a closing data connection waits for the client to close its side.
  static constexpr int DataLingerMs = 1000;
  static constexpr int ControlLingerMs = 200;

  TFTPSession(const TFTPServerShared& Shared, int Fd);
  ~TFTPSession();
  TFTPSession(const TFTPSession&) = delete;
  TFTPSession& operator=(const TFTPSession&) = delete;

  // The session's whole life, on its own thread.
  void Run();
  bool Finished() const { return FFinished; }

 private:
  using THandler = void (TFTPSession::*)(const QString& Argument);
  struct TCommand;
  static const TCommand Commands[];

  void Execute(const QByteArray& Line);
  // The next command line (from what arrived during a transfer first); false when the control connection ended.
  bool NextLine(QByteArray& Line, bool& TooLong);
  bool Reply(int Code, const QString& Text);
  bool ReplyLines(int Code, const QStringList& Lines);
  bool Cancelled() const { return FShared.Stopping.load() || FControlGone; }
  // During a transfer: reads what the control connection has; true when the client sent ABOR or left.
  bool AbortRequested();

  bool TLSRequired() const { return FShared.Policy != cnsp_None; }
  TFTPLocalPath Resolve(const QString& ClientPath) const;
  // Resolve with the client's tree path; a path outside the root is answered "Permission denied" and gives false.
  bool ResolveInside(const QString& ClientPath, QString& Tree, TFTPLocalPath& Where);
  QString Quoted(const QString& TreePath) const;
  // Replies and answers false when no data connection may be opened now.
  bool DataReady();
  // Accepts the client's data connection (TLS when required); nullptr after a 425 reply.
  std::unique_ptr<TFTPConnection> OpenData();
  TFTPTransferEnd Receive(TFTPConnection& Data, QIODevice& Out, int64_t& Bytes);
  void Store(const QString& Argument, bool Append);
  void List(const QString& Argument, bool NamesOnly);
  bool OpenPassive(QString& Error);
  // Waits Ms, in slices that end early when the server stops or the client leaves.
  void Pause(int Ms);
  // Where the last segment of TreePath lies without following it when it is a symbolic link; empty when its folder
  // is not inside the root.
  QString UnresolvedPath(const QString& TreePath) const;

  void CmdUSER(const QString& Argument);
  void CmdPASS(const QString& Argument);
  void CmdAUTH(const QString& Argument);
  void CmdPBSZ(const QString& Argument);
  void CmdPROT(const QString& Argument);
  void CmdFEAT(const QString& Argument);
  void CmdSYST(const QString& Argument);
  void CmdOPTS(const QString& Argument);
  void CmdTYPE(const QString& Argument);
  void CmdMODE(const QString& Argument);
  void CmdSTRU(const QString& Argument);
  void CmdPWD(const QString& Argument);
  void CmdCWD(const QString& Argument);
  void CmdCDUP(const QString& Argument);
  void CmdPASV(const QString& Argument);
  void CmdEPSV(const QString& Argument);
  void CmdLIST(const QString& Argument);
  void CmdNLST(const QString& Argument);
  void CmdMKD(const QString& Argument);
  void CmdRMD(const QString& Argument);
  void CmdDELE(const QString& Argument);
  void CmdSTOR(const QString& Argument);
  void CmdAPPE(const QString& Argument);
  void CmdABOR(const QString& Argument);
  void CmdNOOP(const QString& Argument);
  void CmdQUIT(const QString& Argument);

  const TFTPServerShared& FShared;
  int FFd;
  std::unique_ptr<TFTPConnection> FControl;
  QString FPeer;  // address and port, for the log
  QHostAddress FPeerAddress;
  TFTPLineReader FLines;
  std::deque<QByteArray> FPending;  // lines that arrived during a transfer
  bool FControlGone = false;
  bool FQuit = false;
  // Log-in.
  bool FNotLoggedInCounted = false;  // counted among its address's sessions that have not logged in
  bool FUserGiven = false;
  QString FUser;
  bool FLoggedIn = false;
  // Transfer state.
  QString FCurrent = QStringLiteral("/");
  bool FProtectData = false;
  TFTPPassivePort FPassive;
  std::atomic<bool> FFinished{false};
};
