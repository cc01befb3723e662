/*
 * Talks to the server over one blocking socket, one request line and one reply line at a time.
 * Commands and setters build their JSON and go through SendCommandRequest, which answers yes or
 * no; the getters go through Query, which returns a record. Both end in SendRequest, which first
 * drops old input, then writes, then waits for a full line. FReceived and FInsideStaleLine carry
 * the state of the input stream from one request to the next, and FLastError keeps the latest
 * failure text.
 */
#include "vxAPITCPEngineClient.h"

#include "vxAPIReplyReader.h"
#include "vxAPIRequestText.h"

#include <QDeadlineTimer>
#include <QLoggingCategory>

// The default level is info, so the debug lines written by Fail appear only when this category is
// switched on.
Q_LOGGING_CATEGORY(lcEngine, "benchdesk.engine", QtInfoMsg)

namespace {

constexpr char LineEnd[] = "\r\n";

// The 64-bit parameter holds both int32_t and uint32_t values unchanged, so a mask with its top
// bit set is not written as a negative number.
QByteArray Number(int64_t Value) { return QByteArray::number(static_cast<qlonglong>(Value)); }

}  // namespace

TAPITCPEngineClient::TAPITCPEngineClient() = default;

// Drops the connection at once instead of waiting for a polite close.
TAPITCPEngineClient::~TAPITCPEngineClient() { FClient.abort(); }

bool TAPITCPEngineClient::Active() const { return FClient.state() == QAbstractSocket::ConnectedState; }

void TAPITCPEngineClient::SetActive(bool Value) {
  if (Value == Active()) return;
  // Leftover bytes and a half-read line belong to the old connection and must not affect the next
  // one.
  FReceived.clear();
  FInsideStaleLine = false;
  if (!Value) {
    FClient.disconnectFromHost();
    // The close may already be complete when disconnectFromHost returns, so the wait is made only
    // if the socket is still busy. If the time runs out, the connection is cut.
    if (FClient.state() != QAbstractSocket::UnconnectedState && !FClient.waitForDisconnected(ConnectTimeoutMs))
      FClient.abort();
    FLastError.clear();
    return;
  }
  FClient.abort();  // a connection that ended by itself leaves the socket to be reset
  FClient.connectToHost(FHost, FPort);
  if (!FClient.waitForConnected(ConnectTimeoutMs)) {
    // The text is built before abort, while the socket still describes the failed attempt.
    const QString why = QStringLiteral("cannot connect to %1:%2: %3").arg(FHost).arg(FPort).arg(FClient.errorString());
    FClient.abort();
    Fail(why);
    // Unlike a failed command, a failed connect is both recorded and thrown, so callers of
    // SetActive(true) must be ready to catch it.
    throw TAPIEngineError(why.toStdString());
  }
  // Sends small request lines immediately instead of letting the system hold them back to merge
  // them.
  FClient.setSocketOption(QAbstractSocket::LowDelayOption, 1);
  FLastError.clear();
}

void TAPITCPEngineClient::SetHost(const QString& Value) {
  // A change while connected is ignored; otherwise it takes effect at the next SetActive(true).
  if (!Active()) FHost = Value;
}

void TAPITCPEngineClient::SetPort(quint16 Value) {
  if (!Active()) FPort = Value;
}

// Always returns false, so callers can record the reason and leave in one statement.
bool TAPITCPEngineClient::Fail(const QString& Why) {
  FLastError = Why;
  qCDebug(lcEngine).noquote() << Why;
  return false;
}

void TAPITCPEngineClient::DiscardPending() {
  // Take in what the system holds without waiting, then drop everything: a late reply is no answer to this request.
  FClient.waitForReadyRead(0);
  FReceived += FClient.readAll();
  // If the dropped bytes stop in the middle of a line, its rest is still to come and must be
  // skipped later. With nothing received the flag keeps its value, since an unfinished line is
  // still unfinished.
  if (!FReceived.isEmpty()) FInsideStaleLine = !FReceived.endsWith('\n');
  FReceived.clear();
}

QByteArray TAPITCPEngineClient::SendRequest(const QByteArray& Request, int TimeoutMs) {
  DiscardPending();
  const QByteArray line = Request + LineEnd;
  if (FClient.write(line) != line.size() || !FClient.waitForBytesWritten(TimeoutMs))
    throw TAPIEngineError("the request could not be written: " + FClient.errorString().toStdString());

  // The reply time starts after the write, which has its own limit of the same length, so a call
  // can last about twice TimeoutMs.
  const QDeadlineTimer deadline(TimeoutMs);
  for (;;) {
    FReceived += FClient.readAll();
    if (FInsideStaleLine) {
      // Cuts away the rest of an old line. With "tail\nreply\n" only "reply\n" stays; without a
      // line feed everything goes and the skipping continues with the next bytes.
      const qsizetype end = FReceived.indexOf('\n');
      FReceived.remove(0, end < 0 ? FReceived.size() : end + 1);
      FInsideStaleLine = end < 0;
    }
    const qsizetype end = FReceived.indexOf('\n');
    if (end >= 0) {
      QByteArray reply = FReceived.left(end);
      // The line is removed before its size is checked, so the stream stands at the start of the
      // next line even when the reply is rejected.
      FReceived.remove(0, end + 1);
      if (reply.endsWith('\r')) reply.chop(1);
      if (reply.size() > MaxReplyLineBytes)
        throw TAPIEngineError("reply line of " + std::to_string(reply.size()) + " bytes is over the cap");
      return reply;
    }
    // A CR may still stand before the LF that ends a line of exactly the cap.
    if (FReceived.size() > MaxReplyLineBytes + 1) {
      FReceived.clear();
      // The rest of the oversized line is still on its way; the flag makes the next request skip
      // it up to its line feed.
      FInsideStaleLine = true;
      throw TAPIEngineError("reply line over " + std::to_string(MaxReplyLineBytes) + " bytes");
    }
    const qint64 left = deadline.remainingTime();
    if (left <= 0 || !Active() || !FClient.waitForReadyRead(static_cast<int>(left))) {
      // One last read before giving up, because a failed wait does not mean that no bytes arrived.
      FReceived += FClient.readAll();
      if (FReceived.contains('\n')) continue;  // the last bytes came with the close or at the deadline
      // A part of the reply has been dropped here, so its remainder must not be taken for the
      // start of the next reply.
      if (!FReceived.isEmpty()) FInsideStaleLine = true;
      FReceived.clear();
      Fail(Active() ? QStringLiteral("no reply within %1 ms to %2").arg(TimeoutMs).arg(QString::fromUtf8(Request))
                    : QStringLiteral("the connection ended"));
      return {};
    }
  }
}

// Turns every outcome into true or false: engine errors are caught here and end up in FLastError.
bool TAPITCPEngineClient::SendCommandRequest(const QByteArray& Request) {
  if (!Active()) return Fail(QStringLiteral("not connected"));
  try {
    const QByteArray reply = SendRequest(Request, CommandReplyTimeoutMs);
    if (IsAPIResultTrue(reply)) {
      FLastError.clear();
      return true;
    }
    // An empty reply means SendRequest has already recorded a timeout or a closed connection, or
    // the server sent a blank line; only a real answer is reported as refused.
    if (!reply.isEmpty()) Fail(QStringLiteral("refused: %1").arg(QString::fromUtf8(reply)));
    return false;
  } catch (const TAPIEngineError& e) {
    return Fail(QString::fromStdString(e.what()));
  }
}

// Failures give the initial record with HasData false, never an exception from the engine, so
// callers test HasData.
template <typename R>
R TAPITCPEngineClient::Query(const char* Request) {
  R record;
  if (!Active()) return Fail(QStringLiteral("not connected")), record;
  try {
    if (!ReadAPIReply(SendRequest(Request, QueryReplyTimeoutMs), record))
      Fail(QStringLiteral("no readable reply to %1").arg(QLatin1String(Request)));
  } catch (const TAPIEngineError& e) {
    Fail(QString::fromStdString(e.what()));
  }
  return record;
}

bool TAPITCPEngineClient::CNCContinue() { return SendCommandRequest(R"({"cmd":"cnc.continue"})"); }

bool TAPITCPEngineClient::CNCHoming(uint32_t AxesMask) {
  return SendCommandRequest(R"({"cmd":"cnc.homing","axes.mask":)" + Number(AxesMask) + "}");
}

bool TAPITCPEngineClient::CNCJogCommand(uint32_t Command) {
  return SendCommandRequest(R"({"cmd":"cnc.jog.command","command":)" + Number(Command) + "}");
}

bool TAPITCPEngineClient::CNCMDICommand(const QString& Command) {
  return SendCommandRequest(R"({"cmd":"cnc.mdi.command","command":)" + QuoteJSONString(Command) + "}");
}

bool TAPITCPEngineClient::CNCPause() { return SendCommandRequest(R"({"cmd":"cnc.pause"})"); }

bool TAPITCPEngineClient::CNCResume(int32_t Line) {
  // Zero or a negative line means resuming without a line, and the key is left out altogether.
  if (Line <= 0) return SendCommandRequest(R"({"cmd":"cnc.resume"})");
  return SendCommandRequest(R"({"cmd":"cnc.resume", "line":)" + Number(Line) + "}");
}

bool TAPITCPEngineClient::CNCStart() { return SendCommandRequest(R"({"cmd":"cnc.start"})"); }

bool TAPITCPEngineClient::CNCStartFromLine(int32_t Line) {
  // The line is sent as given; zero has no special meaning here, unlike in CNCResume.
  return SendCommandRequest(R"({"cmd":"cnc.start.from.line", "line":)" + Number(Line) + "}");
}

bool TAPITCPEngineClient::CNCStop() { return SendCommandRequest(R"({"cmd":"cnc.stop"})"); }

bool TAPITCPEngineClient::ProgramAnalysis(const QString& Mode) {
  // The window passes fixed modes; quoting keeps any other text inside its string.
  return SendCommandRequest(R"({"cmd":"program.analysis","mode":)" + QuoteJSONString(Mode) + "}");
}

bool TAPITCPEngineClient::ProgramAnalysisAbort() { return SendCommandRequest(R"({"cmd":"program.analysis.abort"})"); }

bool TAPITCPEngineClient::ProgramGCodeAddText(const QString& Text) {
  return SendCommandRequest(R"({"cmd":"program.gcode.add.text","text":)" + QuoteJSONString(Text) + "}");
}

bool TAPITCPEngineClient::ProgramGCodeClear() { return SendCommandRequest(R"({"cmd":"program.gcode.clear"})"); }

bool TAPITCPEngineClient::ProgramGCodeSetText(const QString& Text) {
  return SendCommandRequest(R"({"cmd":"program.gcode.set.text","text":)" + QuoteJSONString(Text) + "}");
}

bool TAPITCPEngineClient::ProgramLoad(const QString& FileName) {
  return SendCommandRequest(R"({"cmd":"program.load","name":)" + QuoteJSONString(FileName) + "}");
}

bool TAPITCPEngineClient::ProgramNew() { return SendCommandRequest(R"({"cmd":"program.new"})"); }

bool TAPITCPEngineClient::ProgramSave(const QString& FileName) {
  return SendCommandRequest(R"({"cmd":"program.save.as","file.name":)" + QuoteJSONString(FileName) + "}");
}

bool TAPITCPEngineClient::SetOverride(TAPIOverride Override, int32_t Value) {
  // Override indexes the name table directly and must be below apio_Count. The names are fixed, so
  // they are placed between quotes without escaping.
  return SendCommandRequest(R"({"set":"override", "name":")" + QByteArray(APIOverrideNames[Override]) +
                            R"(", "value":)" + Number(Value) + "}");
}

bool TAPITCPEngineClient::SetProgramPosition(int Axis, double Value) {
  // Axis must be 0 to 5. Axis 1 with 12.5 sends "data":{"y":12.5}, so just that one axis is named.
  const char key = static_cast<char>(std::tolower(APIAxisLetters[Axis]));
  return SendCommandRequest(R"({"set":"program.position", "data":{")" + QByteArray(1, key) + R"(":)" +
                            FormatPositionNumber(Value) + "}}");
}

TAPIAnalogInputs TAPITCPEngineClient::GetAnalogInputs() {
  return Query<TAPIAnalogInputs>(R"({"get":"analog.inputs"})");
}
TAPIAnalogOutputs TAPITCPEngineClient::GetAnalogOutputs() {
  // The record type is the same as for the inputs; only the request text tells the two queries
  // apart.
  return Query<TAPIAnalogOutputs>(R"({"get":"analog.outputs"})");
}
TAPIAxesInfo TAPITCPEngineClient::GetAxesInfo() { return Query<TAPIAxesInfo>(R"({"get":"axes.info"})"); }
TAPICNCInfo TAPITCPEngineClient::GetCNCInfo() { return Query<TAPICNCInfo>(R"({"get":"cnc.info"})"); }
TAPICompileInfo TAPITCPEngineClient::GetCompileInfo() { return Query<TAPICompileInfo>(R"({"get":"compile.info"})"); }
TAPIDigitalInputs TAPITCPEngineClient::GetDigitalInputs() {
  return Query<TAPIDigitalInputs>(R"({"get":"digital.inputs"})");
}
TAPIDigitalOutputs TAPITCPEngineClient::GetDigitalOutputs() {
  return Query<TAPIDigitalOutputs>(R"({"get":"digital.outputs"})");
}
TAPIEnabledCommands TAPITCPEngineClient::GetEnabledCommands() {
  return Query<TAPIEnabledCommands>(R"({"get":"enabled.commands"})");
}
TAPIMachiningInfo TAPITCPEngineClient::GetMachiningInfo() {
  return Query<TAPIMachiningInfo>(R"({"get":"machining.info"})");
}
TAPISystemInfo TAPITCPEngineClient::GetSystemInfo() { return Query<TAPISystemInfo>(R"({"get":"system.info"})"); }
