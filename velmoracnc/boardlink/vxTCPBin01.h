// Frame layer of the board link: the framed request/answer protocol over TCP, file
// transfer in packets, and the 8-bit result codes with their texts.
//
// Frame (both directions): 0xAA, length byte (0xFF = a full packet of 200 payload bytes
// with more to follow), the payload with every 0xAA doubled, and a position-weighted
// checksum over the bytes as they travel.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QString>

#include "vxKyron.h"
#include "vxKyronConnection.h"

namespace vxTCPBin01 {

enum TFileOperationMode : uint8_t {
  fom_None = 0,
  fom_Receive = 1,
  fom_Send = 2,
};

// The file transfer in progress.
struct TFileInfo {
  TFileOperationMode OperationMode = fom_None;
  QString FileName;
  std::vector<uint8_t> Data;
  int32_t Position = 0;
  int32_t Percent = 0;
  int32_t Size = 0;
};

}  // namespace vxTCPBin01

// The buffers of one exchange.
struct TMessageInfo {
  std::vector<uint8_t> RawOutputBuffer;  // request frame exactly as written
  std::vector<uint8_t> RawInputBuffer;   // answer frame as received, start byte to checksum
  std::vector<uint8_t> OutputBuffer;     // request payload without doubling
  std::vector<uint8_t> InputBuffer;      // answer payload without doubling
  std::vector<uint8_t> Header;           // command letters of the request
  std::vector<uint8_t> Body;             // data bytes of the request
  int64_t MatchTime = 0;                 // deadline for the next answer byte (monotonic ms)
  bool IsPart = false;                   // the frame last sent or received has more to follow
};

// Result codes of the frame layer (texts: GetSignalMessage).
constexpr uint8_t kTcpOk = 0;
constexpr uint8_t kTcpMoreSteps = 1;
constexpr uint8_t kTcpAlreadyActive = 200;
constexpr uint8_t kTcpInactive = 201;
constexpr uint8_t kTcpOpenError = 202;
constexpr uint8_t kTcpRefused = 203;
constexpr uint8_t kTcpTimeout = 204;
constexpr uint8_t kTcpPacketRefused = 205;
constexpr uint8_t kTcpChecksum = 206;
constexpr uint8_t kTcpFileError = 207;

constexpr uint8_t kFrameStart = 0xAA;
constexpr uint8_t kFrameMore = 0xFF;
constexpr int32_t kPacketSize = 200;
// Default cap of one answer's payload over all its frames: the largest answer a board gives, its symbol table, is a
// few tens of kilobytes; a chain that goes on past this is a fault of the peer, not a long answer.
constexpr uint32_t kDefaultMaxAnswerSize = 1024 * 1024;

// Position-weighted checksum: S = sum of byte[i] * 2^(i mod 8) (32-bit, wrapping);
// the checksum is the sum of the four bytes of S modulo 256.
uint8_t CalcChecksum(const uint8_t* Data, size_t Count);
inline uint8_t CalcChecksum(const std::vector<uint8_t>& Data) { return CalcChecksum(Data.data(), Data.size()); }

// Builds one frame. The length byte is 0xFF only for a payload of exactly 200 bytes with
// IsPart set. Raises std::length_error for a payload above 200 bytes.
std::vector<uint8_t> EncodeFrame(const std::vector<uint8_t>& Payload, bool IsPart);

// Byte-by-byte reader of one frame. Bytes before a start byte are skipped; a lone 0xAA
// inside a frame (one not doubled) is the start byte of a new frame and restarts the
// reader there; a length byte from 201 to 254 is a frame error.
class TFrameReceiver {
 public:
  enum TResult { frNeedMore, frComplete, frChecksumError, frFrameError };

  void Reset();
  TResult Feed(uint8_t B);
  // A start byte was seen and the frame is not complete yet.
  bool InFrame() const { return FState != sStart; }
  const std::vector<uint8_t>& Raw() const { return FRaw; }
  const std::vector<uint8_t>& Payload() const { return FPayload; }
  bool IsPart() const { return FIsPart; }

 private:
  enum TState { sStart, sLength, sData, sChecksum };
  TResult FeedLength(uint8_t B);
  void RestartAtPendingStart();

  TState FState = sStart;
  bool FEscape = false;
  bool FIsPart = false;
  size_t FLength = 0;
  std::vector<uint8_t> FRaw;
  std::vector<uint8_t> FPayload;
};

class TTCPBin01;
// Fills Stream with the content of the file to be sent.
using TTCPBin01ReadFileData =
    std::function<void(TTCPBin01* Sender, const QString& FileName, std::vector<uint8_t>& Stream)>;
// Stores a received file.
using TTCPBin01WriteFileData =
    std::function<void(TTCPBin01* Sender, const QString& FileName, const std::vector<uint8_t>& Stream)>;

// The request/answer protocol. Holds no lock: its owner serialises every call.
class TTCPBin01 {
 public:
  TTCPBin01();
  ~TTCPBin01();
  TTCPBin01(const TTCPBin01&) = delete;
  TTCPBin01& operator=(const TTCPBin01&) = delete;

  uint8_t OpenConnection();
  uint8_t CloseConnection();
  uint8_t CheckConnection();
  int32_t FlushInput();

  // One request and its complete answer. Command: one or two letters; Data: the data
  // bytes as hexadecimal text (either case, a trailing odd digit ignored). A Data text
  // that is not hexadecimal, or a payload above 200 bytes, raises EConvertError.
  uint8_t SendString(const std::string& Command, const std::string& Data);
  // Raw text without framing; collects whatever arrives until the line goes quiet.
  uint8_t SendFreeString(const std::string& Text);

  // File upload in packets; each call returns after the percentage moved (1), at the
  // end (0) or on an error.
  uint8_t SendFileProgress(const QString& FileName);
  uint8_t SendFile(const QString& FileName);
  uint8_t ReceiveFileProgress(const std::string& Command, const QString& FileName, int32_t ExpectedSize);
  uint8_t ReceiveFile(const std::string& Command, const QString& FileName);

  void SetTimeoutGroup1(uint32_t TimeInit, uint32_t TimeNext, uint32_t TimeCheck, uint32_t TimeFlush,
                        uint32_t TimeDownload, uint32_t TimePacket);
  void SetTimeoutGroup2(uint32_t TimeReset, uint32_t TimeRestore, uint32_t TimeBackup);

  // Runs "YR": kyct_Prog when the board answers "?y" or without '?', kyct_User for any
  // other '?' answer. When the exchange itself fails its code is kept and kyct_User is
  // reported, so that a dead link never passes for the programming port.
  TKyronConnectionType ConnectionType();

  TKyronConnectionState ConnectionState() const { return FConnectionState; }
  uint8_t ErrorCode() const { return FErrorCode; }
  const std::string& ErrorMessage() const { return FErrorMessage; }
  int32_t FileProgress() const { return FFileInfo.Percent; }
  const std::string& TargetAnswer() const { return FTargetAnswer; }
  const std::string& TargetRequest() const { return FTargetRequest; }
  const std::string& TCPHost() const { return FTCPHost; }
  void SetTCPHost(const std::string& Value);
  int32_t TCPPort() const { return FTCPPort; }
  void SetTCPPort(int32_t Value);
  const TTCPBin01ReadFileData& OnReadFileData() const { return FOnReadFileData; }
  void SetOnReadFileData(TTCPBin01ReadFileData Value) { FOnReadFileData = std::move(Value); }
  const TTCPBin01WriteFileData& OnWriteFileData() const { return FOnWriteFileData; }
  void SetOnWriteFileData(TTCPBin01WriteFileData Value) { FOnWriteFileData = std::move(Value); }
  // Largest payload of one answer, continuation frames included; a longer chain fails the exchange with a frame
  // error (kTcpChecksum) and puts the link into kycs_Error.
  void SetMaxAnswerSize(uint32_t Value) { FMaxAnswerSize = Value; }
  const TMessageInfo& MessageInfo() const { return FMessageInfo; }
  TKyronConnection& Device() { return FDevice; }

  // Answer deadline of a request, in ms from the moment it was written.
  uint32_t AnswerTimeout(const std::string& Command, const std::string& Data) const;

 private:
  // Closes the socket; a failure is only logged.
  void DisconnectDevice() noexcept;
  uint8_t SetError(uint8_t Code);
  void PrepareMessage(const std::string& Command, const std::string& Data);
  void PrepareRawMessage(const uint8_t* Bytes, size_t Count);
  uint8_t SendMessage();
  uint8_t ReceiveMessage();
  std::string GetRequestText() const;
  std::string GetAnswerText() const;
  void ResetFileInfo();
  uint8_t SendFileStep(const QString& FileName);
  uint8_t ReceiveFileStep(const std::string& Command, const QString& FileName, int32_t ExpectedSize);

  TKyronConnectionState FConnectionState = kycs_Closed;
  TKyronConnection FDevice;
  uint8_t FErrorCode = 0;
  std::string FErrorMessage;
  vxTCPBin01::TFileInfo FFileInfo;
  bool FReceiveDeadlineSet = false;
  TMessageInfo FMessageInfo;
  // The receiver and read buffer of ReceiveMessage, kept between exchanges so that their room is taken once.
  TFrameReceiver FReceiver;
  std::vector<uint8_t> FReadChunk;
  TTCPBin01ReadFileData FOnReadFileData;
  TTCPBin01WriteFileData FOnWriteFileData;
  int32_t FPacketSize = kPacketSize;
  uint32_t FMaxAnswerSize = kDefaultMaxAnswerSize;
  std::string FTargetAnswer;
  std::string FTargetRequest;
  std::string FTCPHost;
  int32_t FTCPPort = 0;
  uint32_t FTimeBackup = 90000;
  uint32_t FTimeCheck = 3000;
  uint32_t FTimeDownload = 3000;
  uint32_t FTimeFlush = 3000;
  uint32_t FTimeInit = 4000;
  uint32_t FTimeNext = 3000;
  uint32_t FTimePacket = 3000;
  uint32_t FTimeReset = 20000;
  uint32_t FTimeRestore = 20000;
};
