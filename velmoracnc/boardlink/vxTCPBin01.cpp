/*
 * Runs the framed request and answer protocol with the board over a TCP device. EncodeFrame and
 * TFrameReceiver translate between payloads and bytes on the wire; the class prepares a message in
 * FMessageInfo, sends it, sets the deadline and receives the answer into the same record.
 * SendString carries text commands this way, and the file transfers advance one packet per step so
 * that a caller can show progress. Methods returning a code also leave it in FErrorCode, and most
 * failures on the link move the connection state to kycs_Error.
 */
#include "vxTCPBin01.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include <QFileInfo>

#include "vxBoardLinkLog.h"
#include "vxExceptionUtils.h"
#include "vxSignals.h"
#include "vxSysUtils.h"
#include "vxTimeUtils.h"

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
// Longest single wait on the socket; the deadline is checked against the clock after each.
constexpr int32_t kPollSliceMs = 20;
// Extra time for the board to answer the last packet of a file.
constexpr uint32_t kLastPacketExtraMs = 12000;

int64_t NowMs() { return Clock().NowMs(); }

void AppendHex(std::string& S, uint8_t B) {
  S.push_back(kHexDigits[B >> 4]);
  S.push_back(kHexDigits[B & 0xF]);
}

bool Contains(const std::string& S, const char* What) { return S.find(What) != std::string::npos; }

// The first HeaderSize bytes as characters, the rest as hexadecimal digits.
std::string HeaderThenHex(const std::vector<uint8_t>& Bytes, size_t HeaderSize) {
  // Limited to the bytes present, so an answer shorter than the header is given as characters
  // throughout. The bytes 'T', 'C', 0x0A with a header of 2 give "TC0A".
  const size_t h = std::min(HeaderSize, Bytes.size());
  // Sized once and filled in place: no growth check per character.
  std::string s(h + 2 * (Bytes.size() - h), '\0');
  std::copy(Bytes.begin(), Bytes.begin() + static_cast<std::ptrdiff_t>(h), s.begin());
  for (size_t i = h, o = h; i < Bytes.size(); ++i, o += 2) {
    s[o] = kHexDigits[Bytes[i] >> 4];
    s[o + 1] = kHexDigits[Bytes[i] & 0xF];
  }
  return s;
}

// A new request of Header and Body; the buffers of the previous exchange are emptied.
void StartMessage(TMessageInfo& M, std::vector<uint8_t> Header, std::vector<uint8_t> Body) {
  M.RawOutputBuffer.clear();
  M.RawInputBuffer.clear();
  M.OutputBuffer.clear();
  M.InputBuffer.clear();
  M.Header = std::move(Header);
  M.Body = std::move(Body);
  // The sender has to set a real deadline before ReceiveMessage; with zero, the first read that
  // brings nothing ends in a timeout.
  M.MatchTime = 0;
  M.IsPart = false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Codec

uint8_t CalcChecksum(const uint8_t* Data, size_t Count) {
  // A byte is shifted by its position modulo 8 before it is added, so swapping neighbouring bytes
  // usually changes the sum. The four bytes of the sum are then added: AA 02 FF FF sums to 170 + 4
  // + 1020 + 2040 = 3234, or 0CA2, and A2 + 0C gives AE.
  uint32_t s = 0;
  for (size_t i = 0; i < Count; ++i) s += static_cast<uint32_t>(Data[i]) << (i % 8);
  return static_cast<uint8_t>((s & 0xFF) + ((s >> 8) & 0xFF) + ((s >> 16) & 0xFF) + ((s >> 24) & 0xFF));
}

// A frame is the start byte, the length, the payload and the checksum. A length or payload byte
// equal to the start byte is sent twice, which lets the receiver tell it from the start of a new
// frame.
std::vector<uint8_t> EncodeFrame(const std::vector<uint8_t>& Payload, bool IsPart) {
  if (Payload.size() > static_cast<size_t>(kPacketSize)) {
    throw std::length_error("frame payload above 200 bytes");
  }
  std::vector<uint8_t> raw;
  // Worst case: every payload byte doubled, plus the start byte, a doubled length and the
  // checksum.
  raw.reserve(2 * Payload.size() + 4);
  raw.push_back(kFrameStart);
  // The marker replaces the length and implies a full packet with more to follow. A full last
  // packet carries its plain length, and IsPart has no effect on a shorter payload.
  if (Payload.size() == static_cast<size_t>(kPacketSize) && IsPart) {
    raw.push_back(kFrameMore);
  } else {
    const uint8_t n = static_cast<uint8_t>(Payload.size());
    raw.push_back(n);
    // A payload of 170 bytes has a length equal to the start byte.
    if (n == kFrameStart) raw.push_back(n);
  }
  for (uint8_t b : Payload) {
    raw.push_back(b);
    if (b == kFrameStart) raw.push_back(b);
  }
  // Covers the start byte and the doubled bytes as sent. The checksum itself is not doubled, and
  // the receiver takes it as it comes.
  raw.push_back(CalcChecksum(raw));
  return raw;
}

void TFrameReceiver::Reset() {
  FState = sStart;
  FEscape = false;
  FIsPart = false;
  FLength = 0;
  FRaw.clear();
  FPayload.clear();
}

void TFrameReceiver::RestartAtPendingStart() {
  // The pending 0xAA was not doubled: it is the start byte of a new frame. Taking the next byte as data instead (and
  // dropping the 0xAA) would accept a payload one byte short whose checksum still matches, since the checksum covers
  // the bytes as they travelled; a correct sender never sends a lone 0xAA, so it can only mean a cut frame and the
  // start of the next one.
  FRaw.assign(1, kFrameStart);
  FPayload.clear();
  FState = sLength;
  FEscape = false;
  FIsPart = false;
  FLength = 0;
}

TFrameReceiver::TResult TFrameReceiver::FeedLength(uint8_t B) {
  // This may be the first half of a doubled length or the start of a new frame; the next byte
  // decides.
  if (B == kFrameStart && !FEscape) {
    FEscape = true;
    FRaw.push_back(B);
    return frNeedMore;
  }
  // The byte was a start after all, so B is now read as the length of the new frame.
  if (FEscape && B != kFrameStart) {
    RestartAtPendingStart();
  }
  FEscape = false;
  FRaw.push_back(B);
  // Tested before the range check, so the marker is neither rejected nor taken as a length.
  if (B == kFrameMore) {
    FIsPart = true;
    FLength = static_cast<size_t>(kPacketSize);
  } else if (B > kPacketSize) {
    Reset();
    return frFrameError;
  } else {
    FIsPart = false;
    FLength = B;
  }
  // An empty payload goes straight to the checksum; in sData the checksum byte would be stored as
  // payload.
  FState = FLength == 0 ? sChecksum : sData;
  return frNeedMore;
}

TFrameReceiver::TResult TFrameReceiver::Feed(uint8_t B) {
  switch (FState) {
    case sStart:
      // Bytes ahead of a start byte are dropped without an error.
      if (B == kFrameStart) {
        FRaw.assign(1, B);
        FPayload.clear();
        FEscape = false;
        FState = sLength;
      }
      return frNeedMore;
    case sLength: return FeedLength(B);
    case sData:
      if (FEscape) {
        if (B != kFrameStart) {
          RestartAtPendingStart();
          return FeedLength(B);
        }
        FEscape = false;
        // A doubled pair stands twice in the raw bytes, which the checksum needs, but once in the
        // payload.
        FRaw.push_back(B);
        FPayload.push_back(B);
      } else if (B == kFrameStart) {
        FEscape = true;
        FRaw.push_back(B);
        return frNeedMore;
      } else {
        FRaw.push_back(B);
        FPayload.push_back(B);
      }
      // Counts decoded bytes, so doubled ones do not end the payload early.
      if (FPayload.size() >= FLength) FState = sChecksum;
      return frNeedMore;
    case sChecksum: {
      // Calculated before B is appended, because the checksum does not cover itself.
      const uint8_t expected = CalcChecksum(FRaw);
      FRaw.push_back(B);
      // The raw bytes and payload stay readable after the frame ends, until the next start byte or
      // Reset.
      FState = sStart;
      return B == expected ? frComplete : frChecksumError;
    }
  }
  return frNeedMore;
}

// ---------------------------------------------------------------------------------------------
// TTCPBin01

TTCPBin01::TTCPBin01() = default;

// DisconnectDevice catches what the device throws, so a failing disconnect does not leave the
// destructor.
TTCPBin01::~TTCPBin01() { CloseConnection(); }

uint8_t TTCPBin01::SetError(uint8_t Code) {
  FErrorCode = Code;
  FErrorMessage = GetSignalMessage(Code);
  return Code;
}

void TTCPBin01::SetTCPHost(const std::string& Value) {
  // Ignored unless the link is closed; after an error CloseConnection has to come first.
  if (FConnectionState == kycs_Closed) FTCPHost = Value;
}

void TTCPBin01::SetTCPPort(int32_t Value) {
  if (FConnectionState == kycs_Closed) FTCPPort = Value;
}

void TTCPBin01::SetTimeoutGroup1(uint32_t TimeInit, uint32_t TimeNext, uint32_t TimeCheck, uint32_t TimeFlush,
                                 uint32_t TimeDownload, uint32_t TimePacket) {
  FTimeInit = TimeInit;
  FTimeNext = TimeNext;
  FTimeCheck = TimeCheck;
  FTimeFlush = TimeFlush;
  FTimeDownload = TimeDownload;
  FTimePacket = TimePacket;
}

void TTCPBin01::SetTimeoutGroup2(uint32_t TimeReset, uint32_t TimeRestore, uint32_t TimeBackup) {
  FTimeReset = TimeReset;
  FTimeRestore = TimeRestore;
  FTimeBackup = TimeBackup;
}

uint8_t TTCPBin01::OpenConnection() {
  // A link in kycs_Error counts as active here: close it first, or let CheckConnection restore it.
  if (FConnectionState != kycs_Closed) return SetError(kTcpAlreadyActive);
  FDevice.SetHost(FTCPHost);
  FDevice.SetPort(static_cast<uint16_t>(FTCPPort));
  try {
    FDevice.Connect(static_cast<int32_t>(FTimeCheck));
  } catch (...) {
    LogCaughtException(lcBoardLink, Q_FUNC_INFO);
    FConnectionState = kycs_Closed;
    return SetError(kTcpOpenError);
  }
  FConnectionState = kycs_Connected;
  return SetError(kTcpOk);
}

void TTCPBin01::DisconnectDevice() noexcept {
  // Closing cannot fail in a way the caller could act on: the link is given up either way.
  try {
    FDevice.Disconnect();
  } catch (...) {
    LogCaughtException(lcBoardLink, Q_FUNC_INFO);
  }
}

uint8_t TTCPBin01::CloseConnection() {
  if (FConnectionState == kycs_Closed) return SetError(kTcpInactive);
  DisconnectDevice();
  FConnectionState = kycs_Closed;
  return SetError(kTcpOk);
}

// Brings a link in error back into use: it reconnects the device if needed and proves the link
// with a "TC" exchange. A refused answer counts as failure as well.
uint8_t TTCPBin01::CheckConnection() {
  if (FConnectionState == kycs_Closed) return SetError(kTcpInactive);
  bool ok = false;
  try {
    if (!FDevice.Connected()) FDevice.Connect(static_cast<int32_t>(FTimeCheck));
    ok = SendString("TC", "") == kTcpOk;
  } catch (...) {
    LogCaughtException(lcBoardLink, Q_FUNC_INFO);
    ok = false;
  }
  if (!ok) {
    DisconnectDevice();
    // Not kycs_Closed, so a later CheckConnection may try again.
    FConnectionState = kycs_Error;
    return SetError(kTcpOpenError);
  }
  FConnectionState = kycs_Connected;
  return SetError(kTcpOk);
}

int32_t TTCPBin01::FlushInput() { return FConnectionState != kycs_Closed ? FDevice.FlushInputBuffer() : 0; }

uint32_t TTCPBin01::AnswerTimeout(const std::string& Command, const std::string& Data) const {
  // Views compare their lengths first: a read or write request passes these tests without a character compared.
  const std::string_view c = Command;
  if (c == "TC") return FTimeCheck;
  if (c == "GZ" || c == "GI" || c == "GT" || c == "E" || c == "S") return FTimeReset;
  // For this command the first two data digits matter: "3400" waits FTimeReset, "3500" falls
  // through to FTimeInit.
  if (c == "MF" && Data.size() >= 2 && (Data.compare(0, 2, "34") == 0 || Data.compare(0, 2, "41") == 0)) {
    return FTimeReset;
  }
  if (c == "MB") return FTimeBackup;
  if (c == "MR") return FTimeRestore;
  return FTimeInit;
}

// Command goes out as characters, Data as hexadecimal pairs: "YR" with "0000" makes four bytes, 59
// 52 00 00. A trailing odd digit is ignored. Bad digits and oversized requests throw before
// FMessageInfo is touched.
void TTCPBin01::PrepareMessage(const std::string& Command, const std::string& Data) {
  std::vector<uint8_t> header(Command.begin(), Command.end());
  std::vector<uint8_t> body;
  body.reserve(Data.size() / 2);
  for (size_t i = 0; i + 1 < Data.size(); i += 2) {
    const int hi = HexDigitValue(QLatin1Char(Data[i]));
    const int lo = HexDigitValue(QLatin1Char(Data[i + 1]));
    if (hi < 0 || lo < 0)
      throw EConvertError(
          QStringLiteral("'%1' is not a valid hexadecimal byte").arg(QString::fromLatin1(Data.substr(i, 2).c_str())));
    body.push_back(static_cast<uint8_t>((hi << 4) | lo));
  }
  if (header.size() + body.size() > static_cast<size_t>(FPacketSize)) {
    throw EConvertError(QStringLiteral("request payload above %1 bytes").arg(FPacketSize));
  }
  StartMessage(FMessageInfo, std::move(header), std::move(body));
}

void TTCPBin01::PrepareRawMessage(const uint8_t* Bytes, size_t Count) {
  // Without a header GetAnswerText gives the answer as hexadecimal digits, unless it starts with
  // '?'.
  StartMessage(FMessageInfo, {}, std::vector<uint8_t>(Bytes, Bytes + Count));
}

uint8_t TTCPBin01::SendMessage() {
  TMessageInfo& m = FMessageInfo;
  m.RawInputBuffer.clear();
  m.InputBuffer.clear();
  m.OutputBuffer = m.Header;
  m.OutputBuffer.insert(m.OutputBuffer.end(), m.Body.begin(), m.Body.end());
  // IsPart must be set after the message is prepared, since preparing clears it.
  m.RawOutputBuffer = EncodeFrame(m.OutputBuffer, m.IsPart);
  try {
    FDevice.WriteOutputBuffer(m.RawOutputBuffer, true);
  } catch (...) {
    LogCaughtException(lcBoardLink, Q_FUNC_INFO);
    FConnectionState = kycs_Error;
    return SetError(kTcpOpenError);
  }
  return SetError(kTcpOk);
}

// Expects MatchTime to hold the absolute time by which the answer must begin. Bytes in the same
// chunk behind a finished frame are discarded by the next call, so one request must be answered by
// one frame.
uint8_t TTCPBin01::ReceiveMessage() {
  TMessageInfo& m = FMessageInfo;
  m.RawInputBuffer.clear();
  m.InputBuffer.clear();
  m.RawInputBuffer.reserve(2 * static_cast<size_t>(FPacketSize) + 4);
  m.InputBuffer.reserve(static_cast<size_t>(FPacketSize));
  TFrameReceiver& rx = FReceiver;
  rx.Reset();
  std::vector<uint8_t>& local = FReadChunk;
  local.clear();
  size_t pos = 0;
  // When the bytes in `local` arrived: they came in one read, so one clock reading serves them all.
  int64_t arrived = 0;
  for (;;) {
    if (pos >= local.size()) {
      local.clear();
      pos = 0;
      // Waits up to one read slice, then the deadline is checked against the clock.
      const bool got = FDevice.WaitAndReadInputBuffer(local) > 0;
      arrived = NowMs();
      // The deadline is looked at when a read brings nothing, so bytes that did arrive are still
      // processed.
      if (!got) {
        // The answer can no longer come once the board closed the link.
        if (!FDevice.IsOpen() || FDevice.PeerClosed() || arrived > m.MatchTime) {
          FConnectionState = kycs_Error;
          return SetError(kTcpTimeout);
        }
        continue;
      }
    }
    const uint8_t b = local[pos++];
    const TFrameReceiver::TResult r = rx.Feed(b);
    switch (r) {
      case TFrameReceiver::frNeedMore:
        // Each byte of a frame must follow the previous one within FTimeNext.
        if (rx.InFrame()) m.MatchTime = arrived + FTimeNext;
        break;
      case TFrameReceiver::frComplete:
      case TFrameReceiver::frChecksumError:
        // Copied for a checksum error too, so the bytes received can still be inspected.
        m.RawInputBuffer = rx.Raw();
        m.InputBuffer = rx.Payload();
        m.IsPart = rx.IsPart();
        if (r == TFrameReceiver::frComplete) return SetError(kTcpOk);
        FConnectionState = kycs_Error;
        return SetError(kTcpChecksum);
      case TFrameReceiver::frFrameError:
        // A length byte beyond the packet size: the frame cannot be stored.
        FConnectionState = kycs_Error;
        return SetError(kTcpChecksum);
    }
  }
}

std::string TTCPBin01::GetRequestText() const {
  return HeaderThenHex(FMessageInfo.OutputBuffer, FMessageInfo.Header.size());
}

std::string TTCPBin01::GetAnswerText() const {
  const std::vector<uint8_t>& in = FMessageInfo.InputBuffer;
  // A refusal stays readable text, so codes such as "?pm" can be searched for in it.
  if (!in.empty() && in[0] == '?') return std::string(in.begin(), in.end());
  return HeaderThenHex(in, FMessageInfo.Header.size());
}

uint8_t TTCPBin01::SendString(const std::string& Command, const std::string& Data) {
  if (FConnectionState == kycs_Closed) return SetError(kTcpInactive);
  // Bytes left from an earlier exchange would otherwise be read as the start of this answer.
  FDevice.FlushInputBuffer();
  PrepareMessage(Command, Data);
  if (SendMessage() != kTcpOk) return FErrorCode;
  FTargetRequest = GetRequestText();
  // Taken after the write, so the time spent sending does not shorten the wait.
  FMessageInfo.MatchTime = NowMs() + AnswerTimeout(Command, Data);
  if (ReceiveMessage() != kTcpOk) return FErrorCode;
  // Has to be read before the loop below, where PrepareMessage empties the header and input
  // buffer.
  FTargetAnswer = GetAnswerText();
  size_t answered = FMessageInfo.InputBuffer.size();
  while (FMessageInfo.IsPart) {
    // Checked before the next part is requested, so the total may pass the limit by up to one
    // packet.
    if (answered >= FMaxAnswerSize) {
      // A peer that always announces more would keep the exchange and the answer text growing for ever.
      qCWarning(lcBoardLink).noquote() << "answer to" << QString::fromStdString(Command) << "goes on past"
                                       << FMaxAnswerSize << "bytes: the exchange fails";
      FConnectionState = kycs_Error;
      return SetError(kTcpChecksum);
    }
    // A request of one zero byte asks for the next part. It also clears IsPart, which the next
    // received frame then sets again if more follows.
    PrepareMessage("", "00");
    if (SendMessage() != kTcpOk) return FErrorCode;
    FMessageInfo.MatchTime = NowMs() + FTimeInit;
    if (ReceiveMessage() != kTcpOk) return FErrorCode;
    answered += FMessageInfo.InputBuffer.size();
    for (uint8_t b : FMessageInfo.InputBuffer) AppendHex(FTargetAnswer, b);
  }
  // Hexadecimal digits contain no '?', so a match comes from a refusal or the header characters.
  // The link stays usable after a refusal.
  return SetError(FTargetAnswer.find('?') != std::string::npos ? kTcpRefused : kTcpOk);
}

// Sends the text without frame or checksum. As nothing marks the end of the answer, silence does:
// FTimeFlush for the first bytes, then FTimeNext after each read. Receiving nothing is still
// kTcpOk, with an empty answer.
uint8_t TTCPBin01::SendFreeString(const std::string& Text) {
  if (FConnectionState == kycs_Closed) return SetError(kTcpInactive);
  FDevice.FlushInputBuffer();
  FTargetRequest = Text;
  try {
    FDevice.WriteOutputBuffer(std::vector<uint8_t>(Text.begin(), Text.end()), true);
  } catch (...) {
    LogCaughtException(lcBoardLink, Q_FUNC_INFO);
    FConnectionState = kycs_Error;
    return SetError(kTcpOpenError);
  }
  std::vector<uint8_t> collected;
  int64_t deadline = NowMs() + FTimeFlush;
  for (;;) {
    if (FDevice.ReadInputBuffer(collected) > 0) {
      deadline = NowMs() + FTimeNext;
      continue;
    }
    const int64_t now = NowMs();
    if (now > deadline || !FDevice.IsOpen() || FDevice.PeerClosed()) break;
    // The loop ends once the clock is past the deadline, so the added 1 avoids a zero wait when
    // both are equal. With 5 ms left it waits up to 6, with 300 left up to 20.
    FDevice.WaitForInput(static_cast<int32_t>(std::min<int64_t>(deadline - now + 1, kPollSliceMs)));
  }
  FTargetAnswer.assign(collected.begin(), collected.end());
  return SetError(kTcpOk);
}

TKyronConnectionType TTCPBin01::ConnectionType() {
  uint8_t rc;
  try {
    rc = SendString("YR", "0000");
  } catch (...) {
    LogCaughtException(lcBoardLink, Q_FUNC_INFO);
    rc = kTcpOpenError;
  }
  // A refusal is a usable reply here, because its text tells the two types apart.
  if (rc != kTcpOk && rc != kTcpRefused) return kyct_User;  // the exchange failed: code kept
  SetError(kTcpOk);
  // Tested before the plain '?', which would match this answer as well.
  if (Contains(FTargetAnswer, "?y")) return kyct_Prog;
  if (Contains(FTargetAnswer, "?")) return kyct_User;
  return kyct_Prog;
}

// ---------------------------------------------------------------------------------------------
// File transfer

void TTCPBin01::ResetFileInfo() {
  FFileInfo.OperationMode = vxTCPBin01::fom_None;
  FFileInfo.FileName.clear();
  FFileInfo.Data.clear();
  FFileInfo.Position = 0;
  FFileInfo.Size = 0;
  // Percent is not reset here: the last progress can still be read after the end, and the first
  // step of the next transfer sets it to zero.
  FReceiveDeadlineSet = false;
}

namespace {

std::string PacketRefusalMessage(const std::string& Answer) {
  static const struct {
    const char* Key;
    const char* Text;
  } kFixed[] = {
      {"?pv", "DownLoad Error KyronOS version"},    {"?pr", "DownLoad Error KyronOS release"},
      {"?pm", "DownLoad Error Memory Full"},        {"?po", "DownLoad Error Out Of Memory"},
      {"?px", "DownLoad Error Wrong File Version"}, {"?pd", "Error Downloading data"},
      {"?pc", "Error Downloading config"},          {"?ps", "Error Downloading symbols"},
  };
  for (const auto& e : kFixed) {
    if (Contains(Answer, e.Key)) return e.Text;
  }
  // These keys carry their own message: "?d#FullX" has 8 characters, so 4 are taken from position
  // 3, giving "Full".
  for (const char* key : {"?p#", "?d#"}) {
    const size_t p = Answer.find(key);
    if (p != std::string::npos) {
      const size_t from = p + 3;
      // The text that follows, without the answer's last character.
      if (Answer.size() <= from + 1) return {};
      return Answer.substr(from, Answer.size() - 1 - from);
    }
  }
  // Must come last, since the more specific "?p" codes contain it too.
  if (Contains(Answer, "?p")) return "DownLoad Error";
  return {};
}

}  // namespace

// The first call loads the data and sends nothing; each later call sends one packet and waits for
// its answer. FileName matters in the first call alone. kTcpMoreSteps asks for another call, and
// any other code means the transfer is over.
uint8_t TTCPBin01::SendFileStep(const QString& FileName) {
  using namespace vxTCPBin01;
  if (FFileInfo.OperationMode == fom_Receive) {
    ResetFileInfo();
    return SetError(kTcpInactive);
  }
  if (FFileInfo.OperationMode == fom_None) {
    if (!QFileInfo(FileName).isFile()) return SetError(kTcpFileError);
    std::vector<uint8_t> stream;
    if (FOnReadFileData) {
      try {
        FOnReadFileData(this, FileName, stream);
      } catch (...) {
        LogCaughtException(lcBoardLink, Q_FUNC_INFO);
        return SetError(kTcpFileError);
      }
    }
    // An empty file, or no read handler, ends at once as a success with nothing sent.
    if (stream.empty()) return SetError(kTcpOk);
    if (stream.size() > static_cast<size_t>(INT32_MAX)) return SetError(kTcpFileError);
    FFileInfo.OperationMode = fom_Send;
    FFileInfo.FileName = FileName;
    FFileInfo.Data = std::move(stream);
    FFileInfo.Position = 0;
    FFileInfo.Percent = 0;
    FFileInfo.Size = static_cast<int32_t>(FFileInfo.Data.size());
    FlushInput();
    return SetError(kTcpMoreSteps);
  }
  // One packet.
  if (FConnectionState == kycs_Closed) {
    ResetFileInfo();
    return SetError(kTcpInactive);
  }
  FlushInput();
  const int32_t remaining = FFileInfo.Size - FFileInfo.Position;
  const uint8_t* from = FFileInfo.Data.data() + FFileInfo.Position;
  bool last;
  // Strictly greater, so a full final packet is sent as the last one. With packets of 200, 450
  // bytes go as 200, 200 and 50, and 400 bytes as 200 and 200.
  if (remaining > FPacketSize) {
    PrepareRawMessage(from, static_cast<size_t>(FPacketSize));
    FFileInfo.Position += FPacketSize;
    // Set after PrepareRawMessage, which clears it.
    FMessageInfo.IsPart = true;
    last = false;
  } else {
    PrepareRawMessage(from, static_cast<size_t>(remaining));
    FFileInfo.Position = FFileInfo.Size;
    last = true;
  }
  if (SendMessage() != kTcpOk) {
    ResetFileInfo();
    return FErrorCode;
  }
  // The product is formed in 64 bits; in 32 bits it would overflow from about 21 MB on.
  FFileInfo.Percent =
      FFileInfo.Size > 0 ? static_cast<int32_t>(static_cast<int64_t>(FFileInfo.Position) * 100 / FFileInfo.Size) : 0;
  FMessageInfo.MatchTime = NowMs() + FTimePacket + (last ? kLastPacketExtraMs : 0);
  if (ReceiveMessage() != kTcpOk) {
    ResetFileInfo();
    return FErrorCode;
  }
  FTargetAnswer = GetAnswerText();
  if (FTargetAnswer.find('?') != std::string::npos) {
    ResetFileInfo();
    // Set directly, because SetError would replace the board's own reason with the standard text.
    FErrorCode = kTcpPacketRefused;
    FErrorMessage = PacketRefusalMessage(FTargetAnswer);
    return FErrorCode;
  }
  if (FFileInfo.Position == FFileInfo.Size) {
    ResetFileInfo();
    return SetError(kTcpOk);
  }
  return SetError(kTcpMoreSteps);
}

uint8_t TTCPBin01::SendFileProgress(const QString& FileName) {
  // May still be the value of the previous transfer. If that was 100, the loading step sets 0 and
  // this call returns at once.
  const int32_t before = FFileInfo.Percent;
  uint8_t rc;
  do {
    rc = SendFileStep(FileName);
  } while (rc == kTcpMoreSteps && FFileInfo.Percent == before);
  return rc;
}

uint8_t TTCPBin01::SendFile(const QString& FileName) {
  uint8_t rc;
  do {
    rc = SendFileProgress(FileName);
  } while (rc == kTcpMoreSteps);
  return rc;
}

// The first call sends Command; each later call takes one packet, and asks for the next if more
// follows. The data is gathered in memory and handed to the write handler after the last packet.
uint8_t TTCPBin01::ReceiveFileStep(const std::string& Command, const QString& FileName, int32_t ExpectedSize) {
  using namespace vxTCPBin01;
  if (FFileInfo.OperationMode == fom_Send) {
    ResetFileInfo();
    return SetError(kTcpInactive);
  }
  if (FConnectionState == kycs_Closed) {
    ResetFileInfo();
    return SetError(kTcpInactive);
  }
  if (FFileInfo.OperationMode == fom_None) {
    FlushInput();
    PrepareMessage(Command, "");
    // The mode is still fom_None if sending fails, so the next call starts afresh.
    if (SendMessage() != kTcpOk) return FErrorCode;
    FMessageInfo.MatchTime = NowMs() + FTimeInit;
    FReceiveDeadlineSet = true;
    FFileInfo.OperationMode = fom_Receive;
    FFileInfo.FileName = FileName;
    FFileInfo.Data.clear();
    FFileInfo.Position = 0;
    FFileInfo.Percent = 0;
    FFileInfo.Size = ExpectedSize;
    return SetError(kTcpMoreSteps);
  }
  // Later packets are timed from the call that waits for them, so pauses between steps do not use
  // up the deadline.
  if (!FReceiveDeadlineSet) {
    FMessageInfo.MatchTime = NowMs() + FTimePacket;
    FReceiveDeadlineSet = true;
  }
  if (ReceiveMessage() != kTcpOk) {
    ResetFileInfo();
    return FErrorCode;
  }
  FlushInput();
  const std::vector<uint8_t>& in = FMessageInfo.InputBuffer;
  // Copied now, because the next PrepareMessage empties the buffer that in refers to.
  FFileInfo.Data.insert(FFileInfo.Data.end(), in.begin(), in.end());
  FFileInfo.Position += static_cast<int32_t>(in.size());
  if (FMessageInfo.IsPart) {
    // Held at 99 until the last packet has arrived, even if the board sends more than
    // ExpectedSize. An unknown size of 0 keeps it at 0.
    FFileInfo.Percent = FFileInfo.Size > 0 ? static_cast<int32_t>(std::min<int64_t>(
                                                 static_cast<int64_t>(FFileInfo.Position) * 100 / FFileInfo.Size, 99))
                                           : 0;
    PrepareMessage("", "00");
    if (SendMessage() != kTcpOk) {
      ResetFileInfo();
      return FErrorCode;
    }
    // Preparing the request reset MatchTime to zero, so the next step has to set a new deadline.
    FReceiveDeadlineSet = false;
    return SetError(kTcpMoreSteps);
  }
  FFileInfo.Percent = 100;
  if (FOnWriteFileData) {
    try {
      FOnWriteFileData(this, FFileInfo.FileName, FFileInfo.Data);
    } catch (...) {
      LogCaughtException(lcBoardLink, Q_FUNC_INFO);
      ResetFileInfo();
      return SetError(kTcpInactive);
    }
  }
  ResetFileInfo();
  return SetError(kTcpOk);
}

uint8_t TTCPBin01::ReceiveFileProgress(const std::string& Command, const QString& FileName, int32_t ExpectedSize) {
  const int32_t before = FFileInfo.Percent;
  uint8_t rc;
  do {
    rc = ReceiveFileStep(Command, FileName, ExpectedSize);
  } while (rc == kTcpMoreSteps && FFileInfo.Percent == before);
  return rc;
}

uint8_t TTCPBin01::ReceiveFile(const std::string& Command, const QString& FileName) {
  uint8_t rc;
  do {
    rc = ReceiveFileProgress(Command, FileName, 0);
  } while (rc == kTcpMoreSteps);
  return rc;
}
