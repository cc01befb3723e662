// The JSON request engine of the remote API: turns one request line into one answer line, plus, for one request, a
// block of raw bytes that the transport sends right after the answer.
//
// One engine exists per API connection (and one for the in-process host); engines never share state, so each
// connection has its own group switches, escape mode, pending answer and raw bytes. An engine is used by one thread
// at a time: its connection's thread. Handlers that touch the machine run on the main thread through a synchronised
// call while that thread waits; the pending answer is per engine, so connections waiting at once never mix answers.
#pragma once

#include "vxAPIReplyValues.h"
#include "vxAPIRequestTables.h"
#include "vxAPIStreamedAnswer.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

class IAPIEngineHost;

class TAPIRequestsManager {
 public:
  // Both groups off, escaping off. Host may be nullptr (no log, no available features); Tables nullptr means the
  // program's tables.
  explicit TAPIRequestsManager(IAPIEngineHost* Host = nullptr,
                               std::shared_ptr<const TAPIRequestTables> Tables = nullptr);
  // Tells the host that this engine ends (a jog it started stops).
  ~TAPIRequestsManager();
  TAPIRequestsManager(const TAPIRequestsManager&) = delete;
  TAPIRequestsManager& operator=(const TAPIRequestsManager&) = delete;

  // The answer to one request; never raises for a bad request. PeerPort 0 names the in-process host in the log.
  QString EvaluateRequest(const QString& Request, const QString& PeerIP, uint16_t PeerPort);
  // The same for a request line as received (UTF-8): a line that is not valid UTF-8 answers {"res":null}. A caller
  // that writes an answer a piece at a time passes Streamed: a streamed answer goes there and the text answered is
  // empty; without it, a streamed answer is put together whole.
  QString EvaluateRequestUtf8(const QByteArray& Request, const QString& PeerIP, uint16_t PeerPort,
                              TAPIStreamedAnswer* Streamed = nullptr);
  // The raw bytes that follow the last answer, handed over once (empty afterwards).
  QByteArray ExtractResultRawData();

  bool CmdCommandsBlockEnabled() const { return FCmdCommandsBlockEnabled; }
  void SetCmdCommandsBlockEnabled(bool Value) { FCmdCommandsBlockEnabled = Value; }
  bool SetCommandsBlockEnabled() const { return FSetCommandsBlockEnabled; }
  void SetSetCommandsBlockEnabled(bool Value) { FSetCommandsBlockEnabled = Value; }
  // Every request and answer goes to the CNC log ("/log_api_server_activity").
  bool LogActivity() const { return FLogActivity; }
  void SetLogActivity(bool Value) { FLogActivity = Value; }

  // ---- For the handlers ----

  IAPIEngineHost* Host() const { return FHost; }
  // The answer of the running handler, preset to {"res":false} by the runner.
  void SetProcResult(const QString& Value) {
    FProcResult = Value;
    FStreamed = TAPIStreamedAnswer();
  }
  // The answer of the running handler as a streamed answer (in this engine's escape mode), for one too large to be put
  // together whole.
  void SetProcResultStreamed(TAPIStreamedAnswer Value);
  // Raw bytes to follow the answer ("data_size" answers only); replaces bytes nobody took.
  void SetResultRawData(QByteArray Value) { FResultRawData = std::move(Value); }
  // Characters above 127 escaped as \uXXXX in this engine's texts ("server.settings").
  void SetUnicodeEscapedSequenceEnabled(bool Value) { FUnicodeEscapedSequenceEnabled = Value; }

  // The reply-value functions with this engine's escape mode and the program's current units mode.
  QString EscapeJSONText(const QString& Text) const;
  QString LengthToUnitsText(double Value) const;
  QString MicronsToUnitsText(int64_t Value) const;
  QString AxisMicronsToUnitsText(int Axis, int64_t Value) const;
  QString AxisTenthMicronsToUnitsText(int Axis, int64_t Value) const;
  QString AxisValueToUnitsText(int Axis, double Value) const;
  QString AxisValueToUnitsTextFine(int Axis, double Value) const;
  QString AxisSpeedToUnitsText(int Axis, int64_t Value) const;
  double UnitsValueToMM(int Axis, double Value) const;

 private:
  QString Dispatch(TAPIGroup Group, const std::string& Name, const TAPIRequest& Request);
  // Runs the handler on the main thread (synchronised) or on this thread; any exception answers {"res":false}.
  QString RunHandler(const TAPIRequestRow& Row, const TAPICall& Call);
  void Log(const QString& Text) const;

  IAPIEngineHost* const FHost;
  const std::shared_ptr<const TAPIRequestTables> FTables;
  bool FCmdCommandsBlockEnabled = false;
  bool FSetCommandsBlockEnabled = false;
  bool FUnicodeEscapedSequenceEnabled = false;
  bool FLogActivity = false;
  QString FProcResult;
  TAPIStreamedAnswer FStreamed;
  QByteArray FResultRawData;
};
