/*
 * Serves one FTP client: Run reads command lines in a loop, Execute finds each verb in a table and
 * calls its handler, and the handler answers with Reply. For an upload or a listing, PASV or EPSV
 * first opens a port, DataReady checks it and OpenData accepts the client there. While that
 * transfer waits or runs, AbortRequested keeps reading the control connection and queues other
 * commands in FPending, which NextLine serves first afterwards. FControlGone, FQuit and the
 * server-wide Stopping flag end the loop. Client paths are resolved against FCurrent and the root
 * before the disk is touched.
 */
#include "vxFTPSession.h"

#include "vxCNCLogManager.h"
#include "vxFTPListing.h"
#include "vxFileUtils.h"
#include "vxServicesLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QScopeGuard>

#include <chrono>
#include <csignal>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using TClock = TFTPConnection::TClock;

// Bits of TCommand::Flags, tested by Execute before it calls a handler. A verb with neither bit,
// such as PWD, needs a log-in and may come without an argument.
enum : uint8_t {
  BeforeLogin = 1,    // served before the log-in
  NeedsArgument = 2,  // 501 without an argument
};

// How often a running upload looks at the control connection for ABOR.
constexpr auto ControlCheckInterval = std::chrono::milliseconds(50);
// A data connection that brings nothing for this long is given up, as common FTP servers do.
constexpr auto DataIdleTimeout = std::chrono::minutes(5);
// Size of one read, both from the data connection and from the old file when appending. Buffers of
// this size are vectors, which keeps them off the thread's stack.
constexpr int64_t TransferChunk = 256 * 1024;
// Lines a client may send ahead while a transfer runs; beyond them the control connection is left unread until the
// transfer ends.
constexpr size_t MaxPendingLines = 64;

// An absolute time rather than a duration, so one limit can span several steps: OpenData uses the
// same deadline for the accept and the TLS handshake.
TClock::time_point DeadlineIn(int ms) { return TClock::now() + std::chrono::milliseconds(ms); }

// SIGPIPE of a write to a closed connection is raised in the writing thread; blocked there, it stays a write error.
void BlockBrokenPipeSignal() {
  // The mask belongs to the calling thread, so Run calls this first, before anything is written in
  // that thread.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

// Switches such as "-la" before the path of LIST and NLST are accepted and have no effect.
QString WithoutListSwitches(QString argument) {
  // Each round cuts one switch: "-la -R /jobs" becomes "-R /jobs", then "/jobs". "-la" alone
  // leaves an empty path, which names the current folder. A name that itself begins with "-" is
  // taken for a switch and has to be sent as "./-name".
  for (;;) {
    argument = argument.trimmed();
    if (!argument.startsWith(QLatin1Char('-'))) return argument;
    const qsizetype blank = argument.indexOf(QLatin1Char(' '));
    argument = blank < 0 ? QString() : argument.mid(blank + 1);
  }
}

}  // namespace

// One row of the table that Execute searches from the top. The verb is compared exactly as
// ParseFTPCommandLine returns it.
struct TFTPSession::TCommand {
  const char* Verb;
  THandler Handler;  // nullptr: known but not offered (502)
  uint8_t Flags;
};

// Downloads, renames, size and time queries and active mode are not offered.
const TFTPSession::TCommand TFTPSession::Commands[] = {
    {"USER", &TFTPSession::CmdUSER, BeforeLogin | NeedsArgument},
    {"PASS", &TFTPSession::CmdPASS, BeforeLogin},
    {"AUTH", &TFTPSession::CmdAUTH, BeforeLogin | NeedsArgument},
    {"PBSZ", &TFTPSession::CmdPBSZ, BeforeLogin | NeedsArgument},
    {"PROT", &TFTPSession::CmdPROT, BeforeLogin | NeedsArgument},
    {"FEAT", &TFTPSession::CmdFEAT, BeforeLogin},
    {"SYST", &TFTPSession::CmdSYST, BeforeLogin},
    {"OPTS", &TFTPSession::CmdOPTS, BeforeLogin | NeedsArgument},
    {"NOOP", &TFTPSession::CmdNOOP, BeforeLogin},
    {"QUIT", &TFTPSession::CmdQUIT, BeforeLogin},
    {"TYPE", &TFTPSession::CmdTYPE, NeedsArgument},
    {"MODE", &TFTPSession::CmdMODE, NeedsArgument},
    {"STRU", &TFTPSession::CmdSTRU, NeedsArgument},
    {"PWD", &TFTPSession::CmdPWD, 0},
    {"CWD", &TFTPSession::CmdCWD, NeedsArgument},
    {"CDUP", &TFTPSession::CmdCDUP, 0},
    {"PASV", &TFTPSession::CmdPASV, 0},
    {"EPSV", &TFTPSession::CmdEPSV, 0},
    {"LIST", &TFTPSession::CmdLIST, 0},
    {"NLST", &TFTPSession::CmdNLST, 0},
    {"MKD", &TFTPSession::CmdMKD, NeedsArgument},
    {"RMD", &TFTPSession::CmdRMD, NeedsArgument},
    {"DELE", &TFTPSession::CmdDELE, NeedsArgument},
    {"STOR", &TFTPSession::CmdSTOR, NeedsArgument},
    {"APPE", &TFTPSession::CmdAPPE, NeedsArgument},
    {"ABOR", &TFTPSession::CmdABOR, 0},
    {"RETR", nullptr, 0},
    {"RNFR", nullptr, 0},
    {"RNTO", nullptr, 0},
    {"SIZE", nullptr, 0},
    {"MDTM", nullptr, 0},
    {"PORT", nullptr, 0},
    {"EPRT", nullptr, 0},
};

// Only stores the socket; nothing is read or sent before Run.
TFTPSession::TFTPSession(const TFTPServerShared& Shared, int Fd) : FShared(Shared), FFd(Fd) {}

// Run hands the socket to FControl and sets FFd to -1, so this closes only the socket of a session
// that never ran and cannot close the same descriptor twice.
TFTPSession::~TFTPSession() {
  if (FFd >= 0) ::close(FFd);
}

// Serves the session from greeting to close in the calling thread. It can run only once, because
// it gives the socket away at the start.
void TFTPSession::Run() {
  BlockBrokenPipeSignal();
  FControl = std::make_unique<TFTPConnection>(FFd);
  FFd = -1;
  int one = 1;
  // An urgent ABOR (Telnet synch) then stays in the command stream instead of losing its last byte.
  ::setsockopt(FControl->Fd(), SOL_SOCKET, SO_OOBINLINE, &one, sizeof one);
  ::setsockopt(FControl->Fd(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // The address without the port is the key for the count of pending sessions and the log-in
  // throttle, so parallel sessions of one address are counted together. FPeer, with the port, only
  // names this session in the log.
  FPeerAddress = FTPPlainAddress(FControl->PeerAddress());
  FPeer = QStringLiteral("%1:%2").arg(FPeerAddress.toString()).arg(FControl->PeerPort());
  qCDebug(lcFTPServer).noquote() << "session of" << FPeer << "opened";

  // FNotLoggedInCounted records that this session holds one place in its address's count. That
  // place is given back once: by CmdPASS on a successful log-in, or by the guard below when the
  // session ends without one.
  FNotLoggedInCounted = FShared.PendingSessions.TryAdd(FPeerAddress);
  auto pending = qScopeGuard([this] {
    if (FNotLoggedInCounted) FShared.PendingSessions.Remove(FPeerAddress);
  });
  if (!FNotLoggedInCounted) {
    qCWarning(lcFTPServer).noquote() << "session of" << FPeer << "refused: its address has"
                                     << TFTPPendingSessions::MaxPerPeer << "sessions that have not logged in";
    Reply(421, QStringLiteral("Too many sessions of your address have not logged in (at most %1); try again later")
                   .arg(TFTPPendingSessions::MaxPerPeer));
    // Skips the command loop, while the closing steps after it still run.
    FQuit = true;
  } else if (!FShared.Stopping) {
    Reply(220, QStringLiteral("FTP server ready"));
  }
  // The flags are looked at between commands, so a handler ends the session by setting one of them
  // and returning.
  while (!FQuit && !FControlGone && !FShared.Stopping) {
    QByteArray line;
    bool tooLong = false;
    if (!NextLine(line, tooLong)) break;
    if (tooLong) {
      Reply(500, QStringLiteral("Command line too long"));
      continue;
    }
    // An exception from a handler costs the client that one command, answered with 451; the
    // session goes on with the next line.
    try {
      Execute(line);
    } catch (const std::exception& e) {
      qCWarning(lcFTPServer).noquote() << "command of" << FPeer << "failed:" << e.what();
      Reply(451, QStringLiteral("Local error"));
    }
  }
  if (FShared.Stopping && !FControlGone) Reply(421, QStringLiteral("Server stopping"));
  FPassive.Close();
  FControl->Close(ControlLingerMs);
  qCDebug(lcFTPServer).noquote() << "session of" << FPeer << "closed";
  FFinished = true;
}

// ---------------------------------------------------------------------------------------------------------------------
// Control connection

bool TFTPSession::NextLine(QByteArray& Line, bool& TooLong) {
  // Lines that AbortRequested set aside during a transfer arrived before anything still in FLines
  // or on the socket, so they go first to keep the client's order. A null array marks a line that
  // was too long; an empty line is stored as a non-null array.
  if (!FPending.empty()) {
    Line = FPending.front();
    FPending.pop_front();
    TooLong = Line.isNull();
    return true;
  }
  char buffer[4096];
  for (;;) {
    // One read can bring several commands, so the lines already buffered are used up before the
    // socket is read again. TooLong is not touched for a good line: the caller has to pass it in
    // as false.
    switch (FLines.Next(Line)) {
      case TFTPLineReader::TResult::Line: return true;
      case TFTPLineReader::TResult::TooLong: TooLong = true; return true;
      case TFTPLineReader::TResult::None: break;
    }
    // Waiting is done in slices of PollSliceMs, which brings the loop back here regularly, so a
    // silent client does not hold up a stop of the server.
    if (FShared.Stopping) return false;
    int64_t got = 0;
    switch (FControl->Read(buffer, sizeof buffer, got)) {
      case TFTPRead::Data: FLines.Append(buffer, got); break;
      case TFTPRead::Again: FControl->WaitReadable(TFTPConnection::PollSliceMs); break;
      case TFTPRead::End:
      case TFTPRead::Reset: FControlGone = true; return false;
    }
  }
}

// Takes in what the control connection has at the moment, without waiting for more. Of "NOOP",
// "ABOR", "PWD" sent during an upload, ABOR is consumed here and the other two stay queued in
// order, to be answered after the transfer. The result is also true when the connection is gone,
// so callers look at FControlGone to tell the two cases apart.
bool TFTPSession::AbortRequested() {
  bool abort = false;
  char buffer[4096];
  // With 64 lines queued nothing more is taken in; an ABOR behind them is served after the
  // transfer as an ordinary command, by CmdABOR.
  while (!FControlGone && FPending.size() < MaxPendingLines) {
    QByteArray line;
    const TFTPLineReader::TResult next = FLines.Next(line);
    if (next == TFTPLineReader::TResult::Line) {
      // An empty line is queued as a non-null empty array, because NextLine reads a null one as a
      // too-long line.
      if (ParseFTPCommandLine(line).Verb == "ABOR")
        abort = true;
      else
        FPending.push_back(line.isNull() ? QByteArray("") : line);
      continue;
    }
    if (next == TFTPLineReader::TResult::TooLong) {
      FPending.emplace_back();  // a null line stands for a too-long one
      continue;
    }
    int64_t got = 0;
    const TFTPRead read = FControl->Read(buffer, sizeof buffer, got);
    if (read == TFTPRead::Data) {
      FLines.Append(buffer, got);
    } else if (read == TFTPRead::Again) {
      break;
    } else {
      FControlGone = true;
    }
  }
  return abort || FControlGone;
}

// Sends one reply line within NetworkTimeoutMs. A failed write sets FControlGone: later replies
// return false at once and Run leaves its loop, so most callers can ignore the result.
bool TFTPSession::Reply(int Code, const QString& Text) {
  if (FControlGone) return false;
  const QByteArray line = QByteArray::number(Code) + ' ' + Text.toUtf8() + "\r\n";
  if (!FControl->WriteAll(line.constData(), line.size(), DeadlineIn(NetworkTimeoutMs),
                          [this] { return FShared.Stopping.load(); })) {
    FControlGone = true;
    return false;
  }
  return true;
}

// Builds the multi-line form: the code with "-" on the first line, a leading blank on the middle
// ones, the code with a blank on the last. CmdFEAT thus sends "211-Features:", " UTF8" and so on
// up to "211 End". The blank keeps a middle line from being read as the closing one. Fewer than
// two lines become a plain reply.
bool TFTPSession::ReplyLines(int Code, const QStringList& Lines) {
  if (Lines.size() < 2) return Reply(Code, Lines.value(0));
  QByteArray text = QByteArray::number(Code) + '-' + Lines.first().toUtf8() + "\r\n";
  for (qsizetype i = 1; i + 1 < Lines.size(); ++i) text += ' ' + Lines.at(i).toUtf8() + "\r\n";
  text += QByteArray::number(Code) + ' ' + Lines.last().toUtf8() + "\r\n";
  if (FControlGone) return false;
  if (!FControl->WriteAll(text.constData(), text.size(), DeadlineIn(NetworkTimeoutMs),
                          [this] { return FShared.Stopping.load(); })) {
    FControlGone = true;
    return false;
  }
  return true;
}

// The order of the checks decides the reply. RETR gets 502 even before the log-in, since it is in
// the table without a handler. An unknown verb gets 530 before the log-in and 500 only after it,
// and the argument is looked at last.
void TFTPSession::Execute(const QByteArray& Line) {
  const TFTPCommandLine command = ParseFTPCommandLine(Line);
  // The password is never written anywhere.
  qCDebug(lcFTPServer).noquote() << FPeer << ">"
                                 << (command.Verb == "PASS" ? QStringLiteral("PASS ****")
                                                            : EscapeLogText(QString::fromUtf8(Line)));
  if (command.Verb.isEmpty()) {
    Reply(500, QStringLiteral("Syntax error"));
    return;
  }
  const TCommand* entry = nullptr;
  for (const TCommand& c : Commands) {
    if (command.Verb == c.Verb) {
      entry = &c;
      break;
    }
  }
  if (entry && !entry->Handler) {
    Reply(502, QStringLiteral("Command not offered: this server takes uploads on passive connections only"));
    return;
  }
  if (!FLoggedIn && (!entry || !(entry->Flags & BeforeLogin))) {
    Reply(530, QStringLiteral("Log in with USER and PASS first"));
    return;
  }
  if (!entry) {
    Reply(500, QStringLiteral("Unknown command"));
    return;
  }
  // Stands before the call for verbs with and without NeedsArgument alike, so no handler ever gets
  // an argument that failed to decode.
  if (!command.ArgumentValid) {
    Reply(501, QStringLiteral("The argument is not valid UTF-8"));
    return;
  }
  // Blanks alone count as no argument. The trimmed copy serves this test only: the handler gets
  // the argument untrimmed, so blanks at the ends of a file name survive, and handlers that want
  // them gone trim for themselves.
  if ((entry->Flags & NeedsArgument) && command.Argument.trimmed().isEmpty()) {
    Reply(501, QStringLiteral("%1 needs an argument").arg(QString::fromLatin1(entry->Verb)));
    return;
  }
  (this->*entry->Handler)(command.Argument);
}

// ---------------------------------------------------------------------------------------------------------------------
// Paths and data connections

TFTPLocalPath TFTPSession::Resolve(const QString& ClientPath) const {
  // Sends no reply, so an Outside result is left to the caller. From "/jobs", "../x.nc" gives
  // "/x.nc", while "../../x.nc" climbs above the root, gives an empty tree path and so ends as
  // Outside.
  return FTPLocalPath(FShared.Root, FTPTreePath(FCurrent, ClientPath));
}

// Answers 550 itself when it returns false, so the caller just returns. True says only that the
// place is not Outside: it may be missing, a file or a folder. Tree is the name to show the
// client, Where.Path the one to use on the disk.
bool TFTPSession::ResolveInside(const QString& ClientPath, QString& Tree, TFTPLocalPath& Where) {
  Tree = FTPTreePath(FCurrent, ClientPath);
  Where = FTPLocalPath(FShared.Root, Tree);
  if (Where.Place != TFTPPlace::Outside) return true;
  Reply(550, QStringLiteral("Permission denied"));
  return false;
}

// A quote inside the path is doubled, as FTP clients expect in a 257 reply: /a"b is sent as
// "/a""b".
QString TFTPSession::Quoted(const QString& TreePath) const {
  QString text = TreePath;
  text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + text + QLatin1Char('"');
}

// Has to pass before a transfer starts, and sends the refusal itself. With TLS enabled, a client
// that never sent PROT P, or went back with PROT C, gets 521. The waiting port is closed with it,
// so PASV or EPSV is needed again after PROT P.
bool TFTPSession::DataReady() {
  if (TLSRequired() && !FProtectData) {
    FPassive.Close();
    Reply(521, QStringLiteral("Data connections must be protected: send PROT P first"));
    return false;
  }
  if (!FPassive.IsOpen()) {
    Reply(425, QStringLiteral("Use PASV or EPSV first"));
    return false;
  }
  return true;
}

// Accepts the client on the passive port, announces 150 and then, if required, runs the TLS
// handshake. On null the failure has already been answered as far as the control connection
// allows, so callers return without a reply of their own.
std::unique_ptr<TFTPConnection> TFTPSession::OpenData() {
  const TClock::time_point deadline = DeadlineIn(NetworkTimeoutMs);
  bool aborted = false;
  const TFTPCancelled cancelled = [this, &aborted] {
    if (FShared.Stopping) return true;
    // Kept outside the lambda so that a failed accept can be told apart: an ABOR is answered
    // differently from a timeout or a stop.
    aborted = AbortRequested();
    return aborted;
  };
  const int fd = FPassive.Accept(FPeerAddress, deadline, cancelled);
  if (fd < 0) {
    // An ABOR takes two replies, 426 for the transfer and 226 for the ABOR itself; with one
    // missing, the client would match later replies to the wrong commands. The flag is also set
    // when the control connection is lost, hence the second test.
    if (aborted && !FControlGone) {
      Reply(426, QStringLiteral("Transfer aborted"));
      Reply(226, QStringLiteral("ABOR successful"));
    } else {
      Reply(425, QStringLiteral("Cannot open the data connection"));
    }
    return nullptr;
  }
  auto data = std::make_unique<TFTPConnection>(fd);
  // Clients start TLS on the data connection once they have this reply.
  if (!Reply(150, QStringLiteral("Data connection open"))) return nullptr;
  if (TLSRequired()) {
    QString error;
    if (!data->AcceptTLS(FShared.TLSContext.get(), deadline, cancelled, error)) {
      qCDebug(lcFTPServer).noquote() << "TLS on the data connection of" << FPeer << "failed:" << error;
      Reply(425, QStringLiteral("TLS on the data connection failed"));
      return nullptr;
    }
  }
  return data;
}

// Uses the local address of the control connection, which the client has already reached, together
// with the configured port range.
bool TFTPSession::OpenPassive(QString& Error) {
  return FPassive.Open(FControl->LocalAddress(), FShared.PassivePortFirst, FShared.PassivePortLast, Error);
}

// Copies the data connection into Out until it ends and reports how it ended. In stream mode the
// closing of the connection is the only end-of-file mark, so an orderly End must stay distinct
// from Reset: otherwise a cut upload would count as complete and replace the file. Bytes grows
// only by what was written.
TFTPTransferEnd TFTPSession::Receive(TFTPConnection& Data, QIODevice& Out, int64_t& Bytes) {
  std::vector<char> buffer(TransferChunk);
  TClock::time_point lastControlCheck = TClock::now();
  TClock::time_point lastData = lastControlCheck;
  for (;;) {
    if (FShared.Stopping) return TFTPTransferEnd::Stopped;
    int64_t got = 0;
    const TFTPRead read = Data.Read(buffer.data(), TransferChunk, got);
    const TClock::time_point now = TClock::now();
    if (read == TFTPRead::Data) {
      if (Out.write(buffer.data(), got) != got) return TFTPTransferEnd::WriteFailed;
      Bytes += got;
      lastData = now;
      // While data keeps coming, the control connection is looked at only about every 50 ms; when
      // the data connection has nothing to read, it is looked at in each round.
      if (now - lastControlCheck < ControlCheckInterval) continue;
    } else if (read == TFTPRead::End) {
      return TFTPTransferEnd::Complete;
    } else if (read == TFTPRead::Reset) {
      return TFTPTransferEnd::Broken;
    } else if (now - lastData > DataIdleTimeout) {
      // Reached when the connection is still up but has brought nothing for five minutes. It
      // counts as broken, so what has arrived so far is dropped.
      return TFTPTransferEnd::Broken;
    }
    lastControlCheck = now;
    if (AbortRequested()) return FControlGone ? TFTPTransferEnd::Broken : TFTPTransferEnd::Aborted;
    // Waits only if the last read found nothing, and only for a slice, so that a stop or an ABOR
    // is noticed while the client is silent.
    if (read == TFTPRead::Again) Data.WaitReadable(TFTPConnection::PollSliceMs);
  }
}

// Common body of STOR and APPE. All refusals that depend on the path come before OpenData, so the
// client gets one final reply and no 150. They close the passive port, so the next attempt starts
// with a new PASV or EPSV.
void TFTPSession::Store(const QString& Argument, bool Append) {
  if (!DataReady()) return;
  const QString tree = FTPTreePath(FCurrent, Argument);
  const TFTPLocalPath where = FTPLocalPath(FShared.Root, tree);
  auto refuse = [this](const QString& text) {
    FPassive.Close();
    Reply(550, text);
  };
  if (where.Place == TFTPPlace::Outside) return refuse(QStringLiteral("Permission denied"));
  if (where.Place == TFTPPlace::Folder) return refuse(QStringLiteral("%1 is a folder").arg(Quoted(tree)));
  // CWD accepts folders that do not exist yet, so the missing ones are made here; mkpath also
  // succeeds when the folder is already there. Folders made this way stay even if the upload then
  // fails.
  if (!QDir().mkpath(QFileInfo(where.Path).absolutePath()))
    return refuse(QStringLiteral("Cannot create the folder of %1").arg(Quoted(tree)));
  // One upload per file at a time: of two at once, the one renamed last would silently drop the other's data.
  if (!FShared.BusyFiles.TryTake(where.Path)) {
    FPassive.Close();
    Reply(450, QStringLiteral("%1: file busy, another upload writes it").arg(Quoted(tree)));
    return;
  }
  // The key is the resolved path, so two client paths that reach one file through a link compete
  // for the same entry. The guard covers the return without a data connection and exceptions; the
  // normal way releases by hand further down.
  auto release = qScopeGuard([this, &where] { FShared.BusyFiles.Release(where.Path); });

  std::unique_ptr<TFTPConnection> data = OpenData();
  if (!data) return;
  // This value stands if the writer fails before Receive is called, for instance when the old file
  // cannot be read; the client then gets 451.
  TFTPTransferEnd end = TFTPTransferEnd::WriteFailed;
  int64_t bytes = 0;
  QString error;
  const bool written = WriteFileAtomic(
      where.Path,
      [&](QIODevice& out) {
        // An append writes the old content and then the new data into the replacement, so a cut
        // append leaves the old file whole. APPE to a missing file is a plain store. The logged
        // byte count covers only what was received.
        if (Append && where.Place == TFTPPlace::File) {
          QFile old(where.Path);
          if (!old.open(QIODevice::ReadOnly)) return false;
          std::vector<char> buffer(TransferChunk);
          for (qint64 n; (n = old.read(buffer.data(), TransferChunk)) > 0;)
            if (out.write(buffer.data(), n) != n) return false;
          // The read loop ends in the same way at the end of the file and on a read error; only
          // this test keeps a half-read old file from being taken as complete.
          if (old.error() != QFileDevice::NoError) return false;
        }
        end = Receive(*data, out, bytes);
        return end == TFTPTransferEnd::Complete;
      },
      &error);
  if (end == TFTPTransferEnd::Complete || end == TFTPTransferEnd::WriteFailed)
    data->Close(DataLingerMs);
  else
    data->Abort();
  // Free before the reply: a client that sends the next upload on the reply finds the file free.
  release.dismiss();
  // The guard has to be dismissed first: a second release on return could free the entry after
  // another session had already taken it.
  FShared.BusyFiles.Release(where.Path);

  if (written) {
    qCInfo(lcFTPServer).noquote() << FPeer << (Append ? "appended" : "stored") << bytes << "bytes to"
                                  << EscapeLogText(tree);
    Reply(226, QStringLiteral("Transfer complete"));
    return;
  }
  qCWarning(lcFTPServer).noquote() << "upload of" << EscapeLogText(tree) << "from" << FPeer
                                   << "dropped, the file is left as it was:" << (error.isEmpty() ? "cut" : error);
  switch (end) {
    case TFTPTransferEnd::Aborted:
      Reply(426, QStringLiteral("Transfer aborted; the file is left as it was"));
      Reply(226, QStringLiteral("ABOR successful"));
      break;
    case TFTPTransferEnd::Broken:
    case TFTPTransferEnd::Stopped:
      Reply(426, QStringLiteral("Data connection broken; the file is left as it was"));
      break;
    // Complete arrives here when all data came in but the file could not be put in place, so it is
    // answered like a failed write.
    case TFTPTransferEnd::Complete:
    case TFTPTransferEnd::WriteFailed: Reply(451, QStringLiteral("Cannot write the file")); break;
  }
}

// The listing is built in memory before the data connection is accepted, so the time spent on the
// folder does not count against the network deadlines. A path outside the root is not refused
// here; FTPListing gets it as Outside.
void TFTPSession::List(const QString& Argument, bool NamesOnly) {
  if (!DataReady()) return;
  const TFTPLocalPath where = Resolve(WithoutListSwitches(Argument));
  const QByteArray listing = FTPListing(FShared.Root, where, NamesOnly, QDateTime::currentDateTimeUtc());
  std::unique_ptr<TFTPConnection> data = OpenData();
  if (!data) return;
  bool aborted = false;
  const bool sent = data->WriteAll(listing.constData(), listing.size(), DeadlineIn(NetworkTimeoutMs), [&] {
    // Remembered so that the code below can tell an ABOR, which needs its own 226, from a timeout
    // or a stop, which get the 426 alone.
    aborted = AbortRequested();
    return aborted || FShared.Stopping.load();
  });
  if (sent) {
    data->Close(DataLingerMs);
    Reply(226, QStringLiteral("Listing sent"));
  } else {
    data->Abort();
    Reply(426, QStringLiteral("Listing aborted"));
    if (aborted && !FControlGone) Reply(226, QStringLiteral("ABOR successful"));
  }
}

// ---------------------------------------------------------------------------------------------------------------------
// Commands

void TFTPSession::CmdUSER(const QString& Argument) {
  // With TLS enabled the name is not taken in clear text. Otherwise any name gets 331, and whether
  // it is right shows only after PASS. USER in a logged-in session ends that log-in.
  if (TLSRequired() && !FControl->Encrypted()) {
    Reply(530, QStringLiteral("This server requires TLS: send AUTH TLS before USER"));
    return;
  }
  FLoggedIn = false;
  FUserGiven = true;
  FUser = Argument.trimmed();
  Reply(331, QStringLiteral("Password required"));
}

void TFTPSession::CmdPASS(const QString& Argument) {
  if (TLSRequired() && !FControl->Encrypted()) {
    Reply(530, QStringLiteral("This server requires TLS: send AUTH TLS before logging in"));
    return;
  }
  if (FLoggedIn) {
    Reply(230, QStringLiteral("Already logged in"));
    return;
  }
  if (!FUserGiven) {
    Reply(503, QStringLiteral("Send USER first"));
    return;
  }
  // The name is used up by this attempt, right or wrong: after a 530 the client has to send USER
  // again, and a second PASS alone gets 503.
  FUserGiven = false;
  // One check at a time per address: a refusal below keeps the address's other sessions waiting until it is answered.
  TFTPLoginThrottle::TTurn turn = FShared.LoginThrottle.Enter(FPeerAddress, [this] { return Cancelled(); });
  if (!turn) return;  // the server stops
  if (FUser == FShared.Username && Argument.trimmed() == FShared.Password) {
    turn.Succeeded();
    FLoggedIn = true;
    // The place among the pending sessions is given back here and the flag cleared, so that the
    // guard in Run does not remove it a second time at the end.
    FShared.PendingSessions.Remove(FPeerAddress);
    FNotLoggedInCounted = false;
    qCInfo(lcFTPServer).noquote() << "user" << EscapeLogText(FUser) << "logged in from" << FPeer;
    Reply(230, QStringLiteral("Logged in"));
    return;
  }
  const int delay = turn.Failed();
  qCWarning(lcFTPServer).noquote() << "log-in of user" << EscapeLogText(FUser) << "from" << FPeer << "refused;"
                                   << "answered after" << delay << "ms";
  // The turn is a local object that lives until the function returns, so both the pause and the
  // reply fall inside it.
  Pause(delay);
  Reply(530, QStringLiteral("Login incorrect"));
}

void TFTPSession::CmdAUTH(const QString& Argument) {
  if (!TLSRequired()) {
    Reply(502, QStringLiteral("TLS is not enabled on this server"));
    return;
  }
  const QString mechanism = Argument.trimmed().toUpper();
  if (mechanism != QLatin1String("TLS") && mechanism != QLatin1String("TLS-C") && mechanism != QLatin1String("SSL")) {
    Reply(504, QStringLiteral("Only AUTH TLS is supported"));
    return;
  }
  if (FControl->Encrypted()) {
    Reply(503, QStringLiteral("TLS is already on"));
    return;
  }
  // The 234 has to go out in clear text before the handshake, because the client starts TLS when
  // it reads it. If it cannot be sent, no handshake is tried.
  if (!Reply(234, QStringLiteral("AUTH TLS successful"))) return;
  QString error;
  if (!FControl->AcceptTLS(
          FShared.TLSContext.get(), DeadlineIn(NetworkTimeoutMs), [this] { return FShared.Stopping.load(); }, error)) {
    qCDebug(lcFTPServer).noquote() << "TLS handshake with" << FPeer << "failed:" << error;
    FControlGone = true;  // nothing can be said to the client any more
  }
}

// Answers 0 whatever size was asked for, since TLS does its own framing. Nothing is stored, and
// CmdPROT does not check that PBSZ came before it.
void TFTPSession::CmdPBSZ(const QString&) {
  if (!FControl->Encrypted()) {
    Reply(503, QStringLiteral("Send AUTH TLS first"));
    return;
  }
  Reply(200, QStringLiteral("PBSZ=0"));
}

// Only P and C change the level; S and E are known but unsupported, and after any refusal the
// former level stays in force. C is accepted here, but DataReady then refuses the transfers.
void TFTPSession::CmdPROT(const QString& Argument) {
  if (!FControl->Encrypted()) {
    Reply(503, QStringLiteral("Send AUTH TLS first"));
    return;
  }
  const QString level = Argument.trimmed().toUpper();
  if (level == QLatin1String("P") || level == QLatin1String("C")) {
    FProtectData = level == QLatin1String("P");
    Reply(200, FProtectData ? QStringLiteral("Protection level set to Private")
                            : QStringLiteral("Protection level set to Clear"));
  } else if (level == QLatin1String("S") || level == QLatin1String("E")) {
    Reply(536, QStringLiteral("Protection level not supported"));
  } else {
    Reply(504, QStringLiteral("Unknown protection level"));
  }
}

void TFTPSession::CmdFEAT(const QString&) {
  QStringList lines{QStringLiteral("Features:"), QStringLiteral("UTF8"), QStringLiteral("EPSV"),
                    QStringLiteral("PASV")};
  // Listed only when TLS is enabled, since CmdAUTH answers 502 otherwise.
  if (TLSRequired()) lines << QStringLiteral("AUTH TLS") << QStringLiteral("PBSZ") << QStringLiteral("PROT");
  lines << QStringLiteral("End");
  ReplyLines(211, lines);
}

// A fixed, conventional answer by which many clients choose how to read a listing.
void TFTPSession::CmdSYST(const QString&) { Reply(215, QStringLiteral("UNIX Type: L8")); }

void TFTPSession::CmdOPTS(const QString& Argument) {
  // Case and repeated blanks do not matter, so "utf8  on" passes. "UTF8 OFF" gets 501, because
  // names are always read and sent as UTF-8.
  const QString option = Argument.simplified().toUpper();
  if (option == QLatin1String("UTF8") || option == QLatin1String("UTF8 ON"))
    Reply(200, QStringLiteral("Always in UTF8 mode"));
  else
    Reply(501, QStringLiteral("Option not understood"));
}

void TFTPSession::CmdTYPE(const QString& Argument) {
  // Files are stored as they arrive in either type: the programs keep the line ends they were written with.
  const QString type = Argument.simplified().toUpper();
  // The type is confirmed but not remembered, as no transfer depends on it.
  if (type == QLatin1String("I") || type == QLatin1String("L 8"))
    Reply(200, QStringLiteral("Type set to I"));
  else if (type == QLatin1String("A") || type == QLatin1String("A N"))
    Reply(200, QStringLiteral("Type set to A"));
  else
    Reply(504, QStringLiteral("Type not supported"));
}

void TFTPSession::CmdMODE(const QString& Argument) {
  // Receive takes the end of the connection for the end of the file, which holds only in stream
  // mode.
  if (Argument.trimmed().toUpper() == QLatin1String("S"))
    Reply(200, QStringLiteral("Mode set to S"));
  else
    Reply(504, QStringLiteral("Only stream mode is supported"));
}

void TFTPSession::CmdSTRU(const QString& Argument) {
  // Received bytes are written without looking for record marks, so only plain file structure
  // fits.
  if (Argument.trimmed().toUpper() == QLatin1String("F"))
    Reply(200, QStringLiteral("Structure set to F"));
  else
    Reply(504, QStringLiteral("Only file structure is supported"));
}

// Shows the path in the FTP tree, not the location on the disk.
void TFTPSession::CmdPWD(const QString&) { Reply(257, Quoted(FCurrent) + QStringLiteral(" is the current folder")); }

void TFTPSession::CmdCWD(const QString& Argument) {
  // The folder need not exist (an upload there creates it); it only must not lead outside the root.
  QString tree;
  TFTPLocalPath where;
  if (!ResolveInside(Argument, tree, where)) return;
  // Changed only after the check has passed. It is kept as text and resolved anew by each later
  // command, so a folder that has since been removed or replaced by a link is noticed then.
  FCurrent = tree;
  Reply(250, QStringLiteral("Folder changed to ") + Quoted(FCurrent));
}

// Needs no check, since shortening the path cannot leave the tree: "/a/b" becomes "/a", and "/"
// stays "/" and still gets 250.
void TFTPSession::CmdCDUP(const QString&) {
  FCurrent = FTPTreeParent(FCurrent);
  Reply(250, QStringLiteral("Folder changed to ") + Quoted(FCurrent));
}

void TFTPSession::CmdPASV(const QString&) {
  const QHostAddress local = FTPPlainAddress(FControl->LocalAddress());
  // The 227 reply has room for an IPv4 address only, so other clients are sent to EPSV.
  if (local.protocol() != QAbstractSocket::IPv4Protocol) {
    Reply(425, QStringLiteral("Use EPSV on this connection"));
    return;
  }
  QString error;
  if (!OpenPassive(error)) {
    qCWarning(lcFTPServer).noquote() << "passive port for" << FPeer << "not opened:" << error;
    Reply(425, QStringLiteral("Cannot open a passive port"));
    return;
  }
  const quint32 a = local.toIPv4Address();
  // The address goes out byte by byte from the highest, and the port as two numbers: 50000 becomes
  // 195,80, as 195 * 256 + 80 = 50000.
  Reply(227, QStringLiteral("Entering Passive Mode (%1,%2,%3,%4,%5,%6)")
                 .arg(a >> 24)
                 .arg((a >> 16) & 0xff)
                 .arg((a >> 8) & 0xff)
                 .arg(a & 0xff)
                 .arg(FPassive.Port() >> 8)
                 .arg(FPassive.Port() & 0xff));
}

void TFTPSession::CmdEPSV(const QString& Argument) {
  const QString protocol = Argument.trimmed().toUpper();
  // ALL is only acknowledged and opens no port.
  if (protocol == QLatin1String("ALL")) {
    Reply(200, QStringLiteral("EPSV ALL accepted"));
    return;
  }
  const bool v4 = FTPPlainAddress(FControl->LocalAddress()).protocol() == QAbstractSocket::IPv4Protocol;
  // The protocol numbers of EPSV are 1 for IPv4 and 2 for IPv6. An IPv4 client that asks for 2
  // gets 522 with (1) as the one to use.
  const QString own = v4 ? QStringLiteral("1") : QStringLiteral("2");
  if (!protocol.isEmpty() && protocol != own) {
    Reply(522, QStringLiteral("Network protocol not supported, use (%1)").arg(own));
    return;
  }
  QString error;
  if (!OpenPassive(error)) {
    qCWarning(lcFTPServer).noquote() << "passive port for" << FPeer << "not opened:" << error;
    Reply(425, QStringLiteral("Cannot open a passive port"));
    return;
  }
  // Only the port is sent; the client reuses the address of its control connection, so this form
  // works for IPv4 and IPv6 alike.
  Reply(229, QStringLiteral("Entering Extended Passive Mode (|||%1|)").arg(FPassive.Port()));
}

void TFTPSession::CmdLIST(const QString& Argument) { List(Argument, false); }
void TFTPSession::CmdNLST(const QString& Argument) { List(Argument, true); }

void TFTPSession::CmdMKD(const QString& Argument) {
  QString tree;
  TFTPLocalPath where;
  if (!ResolveInside(Argument, tree, where)) return;
  // A file of that name counts as existing too. For a missing path mkpath also creates the missing
  // parents, so MKD a/b/c works when only a is there.
  if (where.Place != TFTPPlace::Missing) {
    Reply(550, QStringLiteral("%1 already exists").arg(Quoted(tree)));
  } else if (!QDir().mkpath(where.Path)) {
    Reply(550, QStringLiteral("Cannot create %1").arg(Quoted(tree)));
  } else {
    Reply(257, QStringLiteral("%1 created").arg(Quoted(tree)));
  }
}

// Sleeps in steps of 20 ms instead of once, so a cancelled session does not sit out the whole
// delay.
void TFTPSession::Pause(int Ms) {
  const TClock::time_point until = DeadlineIn(Ms);
  while (!Cancelled() && TClock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// Resolves the parent folder but leaves the last segment as it is, so that a link can be seen as a
// link. If "/jobs/old" links to "/jobs/new", TFTPLocalPath::Path ends in "new" and this path in
// "old". Empty when the parent is not an existing folder.
QString TFTPSession::UnresolvedPath(const QString& TreePath) const {
  const TFTPLocalPath folder = FTPLocalPath(FShared.Root, FTPTreeParent(TreePath));
  if (folder.Place != TFTPPlace::Folder) return QString();
  return folder.Path + (folder.Path.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) +
         TreePath.mid(TreePath.lastIndexOf(QLatin1Char('/')) + 1);
}

// Removes the folder with all its content, so it need not be empty. The link test has to come
// first, because where already describes the target of a link. After a 550 for an incomplete
// removal, part of the content may be gone.
void TFTPSession::CmdRMD(const QString& Argument) {
  QString tree;
  TFTPLocalPath where;
  if (!ResolveInside(Argument, tree, where)) return;
  // A link is never followed: removing what it points to while the reply names the link would surprise anyone.
  if (const QString link = UnresolvedPath(tree); !link.isEmpty() && QFileInfo(link).isSymLink()) {
    Reply(550, QStringLiteral("%1 is a symbolic link, not a folder").arg(Quoted(tree)));
  } else if (where.IsRoot) {
    Reply(550, QStringLiteral("The root folder cannot be removed"));
  } else if (where.Place != TFTPPlace::Folder) {
    Reply(550, QStringLiteral("%1 is not a folder").arg(Quoted(tree)));
  } else if (!QDir(where.Path).removeRecursively()) {
    // Links inside are removed, never followed.
    Reply(550, QStringLiteral("%1 could not be removed completely").arg(Quoted(tree)));
  } else {
    Reply(250, QStringLiteral("%1 removed").arg(Quoted(tree)));
  }
}

// A link that dangles or leads outside the root has already been refused by ResolveInside. One
// that stays inside is deleted even if it points to a folder, because the link test comes before
// the file test.
void TFTPSession::CmdDELE(const QString& Argument) {
  QString tree;
  TFTPLocalPath where;
  if (!ResolveInside(Argument, tree, where)) return;
  // A link is removed itself, never what it points to.
  if (const QString link = UnresolvedPath(tree); !link.isEmpty() && QFileInfo(link).isSymLink()) {
    if (QFile::remove(link))
      Reply(250, QStringLiteral("%1 deleted").arg(Quoted(tree)));
    else
      Reply(550, QStringLiteral("Cannot delete %1").arg(Quoted(tree)));
  } else if (where.Place != TFTPPlace::File) {
    Reply(550, QStringLiteral("%1 is not a file").arg(Quoted(tree)));
  } else if (!QFile::remove(where.Path)) {
    Reply(550, QStringLiteral("Cannot delete %1").arg(Quoted(tree)));
  } else {
    Reply(250, QStringLiteral("%1 deleted").arg(Quoted(tree)));
  }
}

void TFTPSession::CmdSTOR(const QString& Argument) { Store(Argument, false); }
void TFTPSession::CmdAPPE(const QString& Argument) { Store(Argument, true); }

// During a transfer ABOR is normally consumed by AbortRequested, so this answers one sent while
// nothing runs. It also drops a waiting passive port, so the next transfer needs a new PASV or
// EPSV.
void TFTPSession::CmdABOR(const QString&) {
  FPassive.Close();
  Reply(225, QStringLiteral("No transfer to abort"));
}

void TFTPSession::CmdNOOP(const QString&) { Reply(200, QStringLiteral("OK")); }

// Run leaves its loop after this command, so lines still queued behind QUIT are not served.
void TFTPSession::CmdQUIT(const QString&) {
  Reply(221, QStringLiteral("Goodbye"));
  FQuit = true;
}
