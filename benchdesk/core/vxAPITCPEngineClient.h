// The desktop client's engine: one plain TCP connection to the remote API of velmoracnc, one JSON request per line out
// and one JSON reply per line in. Commands and setters answer a Boolean, queries a reply record (vxAPIClientRecords.h).
//
// Everything runs on the calling thread: the socket is used blocking (waitFor...), so a request never re-enters the
// event loop, and each call blocks for at most one connect or one reply wait.
#pragma once

#include "vxAPIClientRecords.h"

#include <QByteArray>
#include <QString>
#include <QTcpSocket>

#include <stdexcept>

// A failure the engine raises to its caller: a connect that did not succeed, a reply line over the cap, a write that
// did not go out. Commands and queries catch it and answer false or an initial record.
class TAPIEngineError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TAPITCPEngineClient {
 public:
  // Queries bound every refresh of the window; commands may compile, start or move first, so they wait longer
  // before a silent server counts as a failure.
  static constexpr int QueryReplyTimeoutMs = 400;
  static constexpr int CommandReplyTimeoutMs = 5000;
  static constexpr int ConnectTimeoutMs = 3000;
  // A reply line (without its line end) longer than this fails its request.
  static constexpr qsizetype MaxReplyLineBytes = 16384;

  TAPITCPEngineClient();
  ~TAPITCPEngineClient();
  TAPITCPEngineClient(const TAPITCPEngineClient&) = delete;
  TAPITCPEngineClient& operator=(const TAPITCPEngineClient&) = delete;

  // True while the connection lives. Setting true connects to Host:Port (TAPIEngineError when that fails), false
  // disconnects; setting the current state does nothing.
  bool Active() const;
  void SetActive(bool Value);
  // Host and port can be changed only while not connected; a write while connected is ignored.
  QString Host() const { return FHost; }
  void SetHost(const QString& Value);
  quint16 Port() const { return FPort; }
  void SetPort(quint16 Value);
  // Why the last request, connect or disconnect failed (empty after a success).
  QString LastError() const { return FLastError; }

  bool CNCContinue();
  bool CNCHoming(uint32_t AxesMask);
  bool CNCJogCommand(uint32_t Command);
  bool CNCMDICommand(const QString& Command);
  bool CNCPause();
  // Line 0 or less resumes where the program stopped.
  bool CNCResume(int32_t Line);
  bool CNCStart();
  bool CNCStartFromLine(int32_t Line);
  bool CNCStop();
  bool ProgramAnalysis(const QString& Mode);
  bool ProgramAnalysisAbort();
  bool ProgramGCodeAddText(const QString& Text);
  bool ProgramGCodeClear();
  bool ProgramGCodeSetText(const QString& Text);
  bool ProgramLoad(const QString& FileName);
  bool ProgramNew();
  // Saves the program under FileName (the server's save-as request; its plain save reads no name).
  bool ProgramSave(const QString& FileName);
  bool SetOverride(TAPIOverride Override, int32_t Value);
  bool SetOverrideFast(int32_t Value) { return SetOverride(apio_Fast, Value); }
  bool SetOverrideFeed(int32_t Value) { return SetOverride(apio_Feed, Value); }
  bool SetOverrideFeedCustom1(int32_t Value) { return SetOverride(apio_FeedCustom1, Value); }
  bool SetOverrideFeedCustom2(int32_t Value) { return SetOverride(apio_FeedCustom2, Value); }
  bool SetOverrideJog(int32_t Value) { return SetOverride(apio_Jog, Value); }
  bool SetOverrideSpindle(int32_t Value) { return SetOverride(apio_Spindle, Value); }
  // Axis 0..5 for X, Y, Z, A, B, C.
  bool SetProgramPosition(int Axis, double Value);
  bool SetProgramPositionX(double Value) { return SetProgramPosition(0, Value); }
  bool SetProgramPositionY(double Value) { return SetProgramPosition(1, Value); }
  bool SetProgramPositionZ(double Value) { return SetProgramPosition(2, Value); }
  bool SetProgramPositionA(double Value) { return SetProgramPosition(3, Value); }
  bool SetProgramPositionB(double Value) { return SetProgramPosition(4, Value); }
  bool SetProgramPositionC(double Value) { return SetProgramPosition(5, Value); }

  TAPIAnalogInputs GetAnalogInputs();
  TAPIAnalogOutputs GetAnalogOutputs();
  TAPIAxesInfo GetAxesInfo();
  TAPICNCInfo GetCNCInfo();
  TAPICompileInfo GetCompileInfo();
  TAPIDigitalInputs GetDigitalInputs();
  TAPIDigitalOutputs GetDigitalOutputs();
  TAPIEnabledCommands GetEnabledCommands();
  TAPIMachiningInfo GetMachiningInfo();
  TAPISystemInfo GetSystemInfo();
  // The machine model is not read by this client: no request is sent and the list is empty.
  TAPIVMGeometryInfos GetVMGeometryInfo() { return {}; }

  // One request line out (CR LF added) and its reply line in, without its line end; the empty text when no whole
  // line came within TimeoutMs or the connection ended. Bytes that arrived before the request (a late reply) are
  // discarded first. TAPIEngineError for a reply line over MaxReplyLineBytes or a failed write.
  QByteArray SendRequest(const QByteArray& Request, int TimeoutMs);

 private:
  bool SendCommandRequest(const QByteArray& Request);
  template <typename R>
  R Query(const char* Request);
  void DiscardPending();
  bool Fail(const QString& Why);

  QTcpSocket FClient;
  QString FHost;
  quint16 FPort = 0;
  // Bytes received after the last reply line (kept until the next request discards them).
  QByteArray FReceived;
  // The stream stopped inside a line (a reply cut by its time-out or over the cap): its rest is no reply.
  bool FInsideStaleLine = false;
  QString FLastError;
};
