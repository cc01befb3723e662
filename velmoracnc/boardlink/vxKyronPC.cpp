/*
 * Turns reads and writes of named symbols into hexadecimal requests and decodes the board's
 * answers. A name is resolved through FSymbolsManager, which the two load methods fill; the
 * address part, and for writes the encoded values, then go out through FDevice, and the reply is
 * picked up from its TargetAnswer. The status queries use the same device and keep their decoded
 * fields in members. Reads, writes, status queries, Reset and Run log exceptions and return a
 * code, while the raw SendString lets them through to the caller.
 */
#include "vxKyronPC.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <QFile>

#include "vxBoardLinkLog.h"
#include "vxExceptionUtils.h"
#include "vxSysUtils.h"
#include "vxTimeUtils.h"

namespace {

// Default board address until the connect sequence sets the configured one.
constexpr char kDefaultBoardHost[] = "127.0.0.1";
constexpr int64_t kResetSettleMs = 3100;
constexpr int64_t kResetReopenMs = 10000;
constexpr int64_t kResetRetryPauseMs = 100;
// Largest index or count that fits the four-digit fields of a request.
constexpr uint64_t kMaxWireIndex = 0xFFFF;

// Serves both as a parser and as a check: some callers drop the result and only want the exception
// for digits that are not hexadecimal.
uint64_t ParseHex(const std::string& S) {
  uint64_t v = 0;
  if (!TryHexToUInt64(S, v))
    throw EConvertError(QStringLiteral("'%1' is not a valid hexadecimal number").arg(QString::fromLatin1(S.c_str())));
  return v;
}

// Characters From..To (counted from 1) of S as one hexadecimal number.
uint64_t HexAt(const std::string& S, size_t From, size_t To) {
  // Both ends are inclusive, so 3 to 10 means the eight digits at offsets 2 to 9. Without the
  // length test, substr would quietly return fewer digits and a short answer would decode to a
  // wrong number.
  if (To > S.size() || From < 1 || From > To) throw EConvertError(QStringLiteral("answer too short"));
  return ParseHex(S.substr(From - 1, To - From + 1));
}

void SleepMs(int64_t Ms) {
  if (Ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(Ms));
}

// Relies on the enum keeping the types that may be array elements in one run from symtp_Byte to
// symtp_Double.
bool IsValueType(TKyrelSymbolType T) { return T >= symtp_Byte && T <= symtp_Double; }

}  // namespace

// Two digits per byte of the value. DecodeAnswer uses the width both to check the answer's length
// and to find each element.
size_t KyrelHexWidth(TKyrelSymbolType Type) {
  switch (Type) {
    case symtp_Flag: return 2;
    case symtp_Byte: return 2;
    case symtp_Word: return 4;
    case symtp_Long: return 8;
    case symtp_Single: return 8;
    case symtp_Double: return 16;
  }
  return 0;
}

TKyronPC::TKyronPC() {
  // The device reaches files only through the callbacks set here and below. Both report failure by
  // throwing, so a file that cannot be opened is not mistaken for an empty one.
  FDevice.SetOnReadFileData([](TTCPBin01*, const QString& FileName, std::vector<uint8_t>& Stream) {
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly)) {
      throw EOSError(static_cast<int>(f.error()), QStringLiteral("Cannot open file \"%1\"").arg(FileName));
    }
    const QByteArray bytes = f.readAll();
    Stream.assign(bytes.begin(), bytes.end());
  });
  FDevice.SetOnWriteFileData([](TTCPBin01*, const QString& FileName, const std::vector<uint8_t>& Stream) {
    const QByteArray bytes(reinterpret_cast<const char*>(Stream.data()), static_cast<qsizetype>(Stream.size()));
    if (!SaveRawStringToFile(bytes, FileName)) {
      throw EOSError(0, QStringLiteral("Cannot write file \"%1\"").arg(FileName));
    }
  });
  FDevice.SetTCPHost(kDefaultBoardHost);
  FDevice.SetTCPPort(kKyronProgPort);
}

TKyronPC::~TKyronPC() = default;

int16_t TKyronPC::OpenConnection() { return FDevice.OpenConnection(); }
int16_t TKyronPC::CloseCom() { return FDevice.CloseConnection(); }
int16_t TKyronPC::CommCheck() { return FDevice.CheckConnection(); }

int16_t TKyronPC::SendString(const std::string& Command, const std::string& Arguments) {
  return FDevice.SendString(Command, Arguments);
}

int16_t TKyronPC::LoadSymbolsFromTarget() {
  bool ok = false;
  try {
    // The answer is parsed only after a successful send; otherwise TargetAnswer would not belong
    // to this request.
    ok = FDevice.SendString("UA", "") == kTcpOk && FSymbolsManager.LoadFromString(FDevice.TargetAnswer());
  } catch (...) {
    LogCaughtException(lcBoardLink, Q_FUNC_INFO);
    ok = false;
  }
  if (!ok) {
    // A failed send, an unusable table and an exception all end in this one code. FErrCode and
    // FErrMsg describe the last upload only, since reads, writes and loading from a file leave
    // them alone.
    FErrCode = kPcSymbolsUpload;
    FErrMsg = "Unable to get symbols from target";
    return FErrCode;
  }
  FErrCode = kPcOk;
  FErrMsg.clear();
  return kPcOk;
}

int16_t TKyronPC::LoadSymbolsFromFile(const QString& FileName) {
  return FSymbolsManager.LoadFromFile(FileName) ? kPcOk : kPcFailed;
}

// ---------------------------------------------------------------------------------------------
// Value encodings

void TKyronPC::DecodeValue(const std::string& Digits, TKyrelSymbolType Type, TKyrelVariant& Data, size_t Slot,
                           bool IntoArray) {
  switch (Type) {
    case symtp_Flag:
      // Parsed only to reject digits that are not hexadecimal. The flag arrives as the code of a
      // character, and "30" is the character 0, so "31" gives true, as does every other valid
      // pair.
      ParseHex(Digits);
      Data.F = Digits != "30";
      break;
    case symtp_Byte: {
      // Going through the unsigned type of the same width keeps the bit pattern: "FF" is 255 and
      // becomes -1. The word and long cases work the same way, so "FFFE" as a word becomes -2.
      const auto v = static_cast<int8_t>(static_cast<uint8_t>(ParseHex(Digits)));
      if (IntoArray)
        Data.A_B[Slot] = v;
      else
        Data.B = v;
      break;
    }
    case symtp_Word: {
      const auto v = static_cast<int16_t>(static_cast<uint16_t>(ParseHex(Digits)));
      if (IntoArray)
        Data.A_W[Slot] = v;
      else
        Data.W = v;
      break;
    }
    case symtp_Long: {
      const auto v = static_cast<int32_t>(static_cast<uint32_t>(ParseHex(Digits)));
      if (IntoArray)
        Data.A_L[Slot] = v;
      else
        Data.L = v;
      break;
    }
    case symtp_Single: {
      // Makes bad digits throw before the conversion, so the result does not depend on how
      // HexToSingle treats them. The double case does the same.
      ParseHex(Digits);
      const float v = HexToSingle(Digits);
      if (IntoArray)
        Data.A_S[Slot] = v;
      else
        Data.S = v;
      break;
    }
    case symtp_Double: {
      ParseHex(Digits);
      const double v = HexToDouble(Digits);
      if (IntoArray)
        Data.A_D[Slot] = v;
      else
        Data.D = v;
      break;
    }
  }
}

TKyrelVariant TKyronPC::DecodeAnswer(const std::string& Answer, const TKyrelSymbolInfo& Info, uint32_t Elements,
                                     bool IntoArray) {
  const size_t width = KyrelHexWidth(Info.DataType);
  // One echo character comes before the values, so three words need 1 + 4 * 3 = 13 characters. A
  // shorter or longer answer is refused as a whole rather than decoded in part.
  if (Answer.size() != 1 + width * Elements) throw EConvertError(QStringLiteral("answer of the wrong length"));
  TKyrelVariant v;
  // DecodeValue writes by slot and does not grow the array, so the array must have its full size
  // before the loop.
  if (IntoArray) {
    switch (Info.DataType) {
      case symtp_Byte: v.A_B.resize(Elements); break;
      case symtp_Word: v.A_W.resize(Elements); break;
      case symtp_Long: v.A_L.resize(Elements); break;
      case symtp_Single: v.A_S.resize(Elements); break;
      case symtp_Double: v.A_D.resize(Elements); break;
      default: break;
    }
  }
  for (uint32_t i = 0; i < Elements; ++i) {
    // With words of four digits, element 2 starts at offset 1 + 2 * 4 = 9.
    DecodeValue(Answer.substr(1 + i * width, width), Info.DataType, v, i, IntoArray);
  }
  // Reached only when all elements are decoded; an exception before this point discards v, so the
  // caller cannot receive a partly filled value.
  v.HasData = true;
  v.SymbolType = Info.DataType;
  v.SymbolGroup = Info.DataGroup;
  return v;
}

// Appends to Out, which already holds the address part of the request. The type of the empty value
// passed to put selects both the Normalized overload and the wire type; when Data cannot be given
// in that type, the result is false and Out is unchanged.
bool TKyronPC::EncodeValue(const TKyrelVariant& Data, TKyrelSymbolType Type, std::string& Out) {
  auto put = [&](auto v, auto encode) {
    if (!Data.Normalized(v)) return false;
    Out += encode(v);
    return true;
  };
  switch (Type) {
    case symtp_Flag: return put(bool{}, BooleanToHex);
    case symtp_Byte: return put(int8_t{}, ByteToHex);
    case symtp_Word: return put(int16_t{}, WordToHex);
    case symtp_Long: return put(int32_t{}, LongToHex);
    case symtp_Single: return put(float{}, SingleToHex);
    case symtp_Double: return put(double{}, DoubleToHex);
  }
  return false;
}

bool TKyronPC::EncodeArray(const TKyrelVariant& Data, TKyrelSymbolType Type, uint32_t Elements, std::string& Out) {
  auto putAll = [&](auto arr, auto encode) {
    // The request already names Elements as its count, so an array of another length would
    // contradict it. The test comes before the first append, which leaves Out untouched on
    // failure.
    if (!Data.Normalized(arr) || arr.size() != Elements) return false;
    for (const auto& v : arr) Out += encode(v);
    return true;
  };
  switch (Type) {
    case symtp_Byte: return putAll(Kyrel_BYTE_DynArray{}, ByteToHex);
    case symtp_Word: return putAll(Kyrel_WORD_DynArray{}, WordToHex);
    case symtp_Long: return putAll(Kyrel_LONG_DynArray{}, LongToHex);
    case symtp_Single: return putAll(Kyrel_SINGLE_DynArray{}, SingleToHex);
    case symtp_Double: return putAll(Kyrel_DOUBLE_DynArray{}, DoubleToHex);
    default: return false;
  }
}

int16_t TKyronPC::ArrayChecks(const TKyrelSymbolInfo& Info, uint32_t Index, uint32_t Elements) const {
  if (!IsArrayGroup(Info.DataGroup)) return kPcWrongSymbolKind;
  // In 64 bits, and within what the four-digit index and count fields can carry.
  const uint64_t last = static_cast<uint64_t>(Index) + Elements - 1;
  const uint64_t limit = std::min<uint64_t>(Info.DataItems, kMaxWireIndex);
  // For an array of 49 items, index 40 with 10 elements ends at 49 and passes, while 11 elements
  // end at 50 and fail. With zero elements the subtraction above may wrap, but the separate test
  // on Elements rejects that case.
  if (Index < 1 || Elements < 1 || last > limit) return kPcIndexOutOfRange;
  if (!IsValueType(Info.DataType)) return kPcWrongSymbolKind;
  return kPcOk;
}

// ---------------------------------------------------------------------------------------------
// Reads and writes

int16_t TKyronPC::AddressRequest(const std::string& Name, TAccess Access, uint32_t Index, uint32_t Elements, bool Write,
                                 TKyrelSymbolInfo& Info, std::string& Request) const {
  const int16_t rc = FSymbolsManager.ExtractInfoFromSymbol(Name, Info);
  if (rc != kPcOk) return rc;
  if (Access == TAccess::Symbol) {
    // Index and Elements play no part in addressing a whole symbol. Only a flag adds its mask to
    // the address.
    Request = Info.HexType + Info.HexAddress;
    if (Info.DataType == symtp_Flag) Request += Info.HexMask;
    return kPcOk;
  }
  const int16_t checks = ArrayChecks(Info, Index, Elements);
  if (checks != kPcOk) return checks;
  // The checks above keep both numbers within 0xFFFF, so neither is cut by its four-digit field:
  // index 3 with 2 elements adds 0003 and 0002. A write to a single element also uses
  // HexTypeMultiple, with a count of 1.
  Request = (Write ? Info.HexTypeMultiple : Info.HexType) + Info.HexAddress + WordToHex(Index) + WordToHex(Elements);
  return kPcOk;
}

int16_t TKyronPC::ReadAccess(const std::string& Name, TAccess Access, uint32_t Index, uint32_t Elements,
                             TKyrelVariant& Data) {
  // Cleared before anything can fail, so the early returns below leave no value from an earlier
  // read.
  Data.Init();
  try {
    TKyrelSymbolInfo info;
    std::string data;
    const int16_t rc = AddressRequest(Name, Access, Index, Elements, false, info, data);
    if (rc != kPcOk) return rc;
    const int16_t sc = FDevice.SendString("R", data);
    // Frame layer codes are passed on unchanged, so a caller must expect them beside the kPc
    // codes.
    if (sc != kTcpOk) return sc;
    // The access kind, not the count, picks the destination: a range of one element still fills
    // the array, while a single element fills the plain value.
    Data = DecodeAnswer(FDevice.TargetAnswer(), info, Elements, Access == TAccess::Range);
    return kPcOk;
  } catch (...) {
    LogCaughtException(lcBoardLink, Q_FUNC_INFO);
    Data.Init();
    return kPcConversion;
  }
}

int16_t TKyronPC::WriteAccess(const std::string& Name, TAccess Access, uint32_t Index, uint32_t Elements,
                              const TKyrelVariant& Data) {
  try {
    TKyrelSymbolInfo info;
    std::string data;
    const int16_t rc = AddressRequest(Name, Access, Index, Elements, true, info, data);
    if (rc != kPcOk) return rc;
    // Values are appended to the address part in data. Encoding finishes before the send, so a
    // value that does not fit the symbol's type never reaches the board.
    const bool encoded = Access == TAccess::Range ? EncodeArray(Data, info.DataType, Elements, data)
                                                  : EncodeValue(Data, info.DataType, data);
    if (!encoded) return kPcConversion;
    return FDevice.SendString("W", data);
  } catch (...) {
    LogCaughtException(lcBoardLink, Q_FUNC_INFO);
    return kPcConversion;
  }
}

int16_t TKyronPC::ReadSimple(const std::string& Name, TKyrelVariant& Data) {
  // The index is ignored for a whole symbol, but the count of 1 is needed because DecodeAnswer
  // derives the expected length from it.
  return ReadAccess(Name, TAccess::Symbol, 0, 1, Data);
}

int16_t TKyronPC::ReadArray(const std::string& Name, uint32_t Index, TKyrelVariant& Data) {
  return ReadAccess(Name, TAccess::Element, Index, 1, Data);
}

int16_t TKyronPC::ReadArrayRng(const std::string& Name, uint32_t Index, uint32_t Elements, TKyrelVariant& Data) {
  return ReadAccess(Name, TAccess::Range, Index, Elements, Data);
}

int16_t TKyronPC::WriteSimple(const std::string& Name, const TKyrelVariant& Data) {
  return WriteAccess(Name, TAccess::Symbol, 0, 1, Data);
}

int16_t TKyronPC::WriteArray(const std::string& Name, uint32_t Index, const TKyrelVariant& Data) {
  return WriteAccess(Name, TAccess::Element, Index, 1, Data);
}

int16_t TKyronPC::WriteArrayRng(const std::string& Name, uint32_t Index, uint32_t Elements, const TKyrelVariant& Data) {
  return WriteAccess(Name, TAccess::Range, Index, Elements, Data);
}

int16_t TKyronPC::ReadDevice(const std::string&, const std::string&, TKyrelVariant&) { return kPcFailed; }
int16_t TKyronPC::WriteDevice(const std::string&, const std::string&, const TKyrelVariant&) { return kPcFailed; }

// ---------------------------------------------------------------------------------------------
// Status, reset, run

int16_t TKyronPC::StatusRequest(const char* Command, const std::function<int16_t(const std::string& Answer)>& Decode) {
  try {
    const int16_t sc = FDevice.SendString(Command, "");
    if (sc != kTcpOk) return sc;
    // Decode works directly on the device's answer buffer, so it must not send another request
    // before it has finished reading.
    return Decode(FDevice.TargetAnswer());
  } catch (...) {
    LogCaughtException(lcBoardLink, Q_FUNC_INFO);
    return kPcStatusError;
  }
}

int16_t TKyronPC::RefreshIA() {
  return StatusRequest("IA", [this](const std::string& a) -> int16_t {
    if (a.size() != 34 || a.compare(0, 2, "ia") != 0) return kPcStatusError;
    // All four sums are parsed before any member is set, so an exception leaves the previous set
    // complete. The length of 34 is the two-character echo plus four fields of eight digits.
    const auto conf = static_cast<uint32_t>(HexAt(a, 3, 10));
    const auto code = static_cast<uint32_t>(HexAt(a, 11, 18));
    const auto sym = static_cast<uint32_t>(HexAt(a, 19, 26));
    const auto src = static_cast<uint32_t>(HexAt(a, 27, 34));
    FCpuCksConfiguration = conf;
    FCpuCksCode = code;
    FCpuCksSymbol = sym;
    FCpuCksSource = src;
    return kPcOk;
  });
}

int16_t TKyronPC::RefreshII() {
  return StatusRequest("II", [this](const std::string& a) -> int16_t {
    std::string title;
    // Skips the two-character echo and turns each pair of digits into one character: 4142 becomes
    // AB. A single digit left at the end is ignored, and an answer with nothing after the echo
    // gives an empty title. The member changes only once the whole text has been parsed.
    for (size_t i = 2; i + 1 < a.size(); i += 2) title.push_back(static_cast<char>(ParseHex(a.substr(i, 2))));
    FAppTitle = std::move(title);
    return kPcOk;
  });
}

int16_t TKyronPC::RefreshIS() {
  return StatusRequest("IS", [this](const std::string& a) -> int16_t {
    // Two lengths are valid: the longer one carries two more digits for the retentive memory use.
    if ((a.size() != 38 && a.size() != 40) || a.compare(0, 2, "is") != 0) return kPcStatusError;
    const auto mode = static_cast<uint8_t>(HexAt(a, 3, 4));
    const auto err = static_cast<uint8_t>(HexAt(a, 5, 6));
    const auto warn = static_cast<uint8_t>(HexAt(a, 7, 8));
    const auto tasks = static_cast<uint16_t>(HexAt(a, 9, 12));
    const auto active = static_cast<uint16_t>(HexAt(a, 13, 16));
    const auto flag = static_cast<uint8_t>(HexAt(a, 17, 18));
    // Checked to be hexadecimal but not kept.
    HexAt(a, 19, 26);
    const auto time = static_cast<uint32_t>(HexAt(a, 27, 34));
    const auto dataMem = static_cast<int8_t>(static_cast<uint8_t>(HexAt(a, 35, 36)));
    const auto codeMem = static_cast<int8_t>(static_cast<uint8_t>(HexAt(a, 37, 38)));
    // -1 marks the value as not reported, which keeps it apart from a reported 0.
    const auto retMem = a.size() == 40 ? static_cast<int8_t>(static_cast<uint8_t>(HexAt(a, 39, 40))) : int8_t{-1};
    FISKyrMode = mode;
    FISKyrErr = static_cast<TKyronError>(err);
    FISKyrWarn = warn;
    FISTasksTime = tasks;
    FISActiveTask = active;
    FISFlagActiveTask = flag;
    FISKyrTime = time;
    FISUsedDataMem = dataMem;
    FISUsedCodeMem = codeMem;
    FISUsedRetentiveDataMem = retMem;
    return kPcOk;
  });
}

// Blocks the calling thread for at least 3.1 seconds once the board has accepted the command, so
// it does not belong on a thread that must stay responsive.
int16_t TKyronPC::Reset() {
  try {
    if (FDevice.ConnectionState() != kycs_Connected) return kPcFailed;
    const int16_t sc = FDevice.SendString("GZ", "");
    if (sc != kTcpOk) return sc;
    SleepMs(kResetSettleMs);
    // The reopen window starts after the settle time, not at the moment the command was sent.
    const int64_t until = Clock().NowMs() + kResetReopenMs;
    for (;;) {
      // The link from before the reset is dropped before the first attempt, and a failed attempt
      // is cleaned up before the next one.
      FDevice.CloseConnection();
      if (FDevice.OpenConnection() == kTcpOk) break;
      // Tested after a failed attempt, so at least one is made, and an attempt begun just before
      // the deadline may finish after it.
      if (Clock().NowMs() >= until) break;
      SleepMs(kResetRetryPauseMs);
    }
    if (FDevice.ConnectionState() != kycs_Connected) return FDevice.ErrorCode();
    // The results of the checks are not tested one by one; the caller gets the error code the
    // device holds after the third.
    for (int i = 0; i < 3; ++i) FDevice.CheckConnection();
    return FDevice.ErrorCode();
  } catch (...) {
    LogCaughtException(lcBoardLink, Q_FUNC_INFO);
    return kPcFailed;
  }
}

// Needs an open link and answers kPcFailed without sending otherwise; after that, the result is
// the frame layer's own code.
int16_t TKyronPC::Run() {
  try {
    if (FDevice.ConnectionState() != kycs_Connected) return kPcFailed;
    return FDevice.SendString("GR", "");
  } catch (...) {
    LogCaughtException(lcBoardLink, Q_FUNC_INFO);
    return kPcFailed;
  }
}
