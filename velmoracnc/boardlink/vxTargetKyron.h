// One connection to one motion board: connection state with its change event, error code
// with a translated message, connection-phase log, application record, symbol table
// loading through a cache file, run mode and typed value reads and writes.
//
// The object holds no lock. Its owner serialises every call: the board used by the whole
// program is guarded by the refresh thread's lock, and any thread may call in while it
// holds that lock (the socket has no thread affinity).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <QByteArray>
#include <QString>

#include "vxKyronPC.h"
#include "vxKyronSymbolsTypes.h"
#include "vxTargetKyronTypes.h"

// Result codes of the board object besides those passed up from the layers below.
constexpr int32_t kTkOk = 0;
constexpr int32_t kTkNotConnected = 100;
constexpr int32_t kTkNoSymbols = 104;
constexpr int32_t kTkSymbolsFile = 105;
constexpr int32_t kTkConnectFailed = 106;
constexpr int32_t kTkChecksums = 107;
constexpr int32_t kTkSymbolsUpload = 108;
constexpr int32_t kTkInvalidSymbols = 109;
constexpr int32_t kTkSymbolsMismatch = 110;
constexpr int32_t kTkEmptyName = 111;
constexpr int32_t kTkBadReference = 112;
constexpr int32_t kTkIndexOutOfRange = 113;
constexpr int32_t kTkUnknownSymbol = 114;
constexpr int32_t kTkConversion = 121;
constexpr int32_t kTkWrongSymbolKind = 122;
constexpr int32_t kTkBadArguments = 123;

// Run mode reported when the board cannot be asked.
constexpr uint8_t kKyronModeUnavailable = 255;
constexpr uint8_t kKyronModeRun = 3;

// One element of the argument list of the typed reads and writes: a text (names and
// device names), a 32-bit integer (indexes and counts) or a 64-bit integer (only the
// count of a range write). Anything else is kept as "other" and refused with 123.
class TKyronArg {
 public:
  enum TKind : uint8_t { akText, akInt32, akInt64, akOther };

  TKyronArg(const char* Text) : FKind(akText), FText(Text != nullptr ? Text : "") {}
  TKyronArg(const std::string& Text) : FKind(akText), FText(Text) {}
  TKyronArg(std::string_view Text) : FKind(akText), FText(Text) {}
  TKyronArg(const QString& Text) : FKind(akText), FText(Text.toStdString()) {}
  TKyronArg(const QByteArray& Text) : FKind(akText), FText(Text.toStdString()) {}
  template <typename T>
  TKyronArg(T Value) {
    if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, char> || !std::is_integral_v<T>) {
      FKind = akOther;
    } else if constexpr (sizeof(T) < 4 || (sizeof(T) == 4 && std::is_signed_v<T>)) {
      FKind = akInt32;
      FInt = static_cast<int64_t>(Value);
    } else {
      FKind = akInt64;
      FInt = static_cast<int64_t>(Value);
    }
  }

  TKind Kind() const { return FKind; }
  const std::string& Text() const { return FText; }
  int64_t Int() const { return FInt; }

 private:
  TKind FKind = akOther;
  std::string FText;
  int64_t FInt = 0;
};
using TKyronArgs = std::vector<TKyronArg>;

class TTargetKyron {
 public:
  TTargetKyron();
  ~TTargetKyron();
  TTargetKyron(const TTargetKyron&) = delete;
  TTargetKyron& operator=(const TTargetKyron&) = delete;

  // Opens and checks the link ("IS"), then reads the application record.
  void Connect();
  void Disconnect();
  // "TC" on an open link; 100 otherwise. Moves the state to connected or error.
  int32_t ConnectionCheck();
  void UpdateApplicationInfo();
  // Run mode from a fresh "IS" query; 255 when not connected or the query fails.
  uint8_t GetKyronMode();
  // Makes the board's symbol table available: a named file first (when given), else the
  // cache file named after the board's checksums, else an upload that refreshes the cache.
  int32_t LoadSymbols(const QString& FileName, bool TryLoadFromTarget);
  // One raw request; its code unchanged (121 for a data text that is not hexadecimal).
  int32_t ExecuteCommand(const std::string& Command, const std::string& Arguments);
  int32_t ExtractInfoFromSymbol(const std::string& Symbol, TKyrelSymbolInfo& Info);
  int32_t ExtractSymbolsFromReference(const std::string& Reference, TKyrelReferenceSymbols& Symbols);

  // Typed reads and writes. Each board call is tried up to Attempts times; the result
  // becomes the error code and moves the state to connected (0) or error (anything else).
  int32_t GetValue(TSymbolType SymbolType, TKyrelVariant& Value, const TKyronArgs& Args);
  int32_t GetValues(TSymbolType SymbolType, TKyrelVariant& Values, const TKyronArgs& Args);
  int32_t SetValue(TSymbolType SymbolType, const TKyrelVariant& Value, const TKyronArgs& Args);
  int32_t SetValues(TSymbolType SymbolType, const TKyrelVariant& Values, const TKyronArgs& Args);

  int32_t GetValue(TSymbolType SymbolType, int8_t& Value, const TKyronArgs& Args);
  int32_t GetValue(TSymbolType SymbolType, double& Value, const TKyronArgs& Args);
  int32_t GetValue(TSymbolType SymbolType, bool& Value, const TKyronArgs& Args);
  int32_t GetValue(TSymbolType SymbolType, int32_t& Value, const TKyronArgs& Args);
  int32_t GetValue(TSymbolType SymbolType, float& Value, const TKyronArgs& Args);
  int32_t GetValue(TSymbolType SymbolType, int16_t& Value, const TKyronArgs& Args);
  int32_t GetValues(TSymbolType SymbolType, Kyrel_BYTE_DynArray& Values, const TKyronArgs& Args);
  int32_t GetValues(TSymbolType SymbolType, Kyrel_WORD_DynArray& Values, const TKyronArgs& Args);
  int32_t GetValues(TSymbolType SymbolType, Kyrel_LONG_DynArray& Values, const TKyronArgs& Args);
  int32_t GetValues(TSymbolType SymbolType, Kyrel_DOUBLE_DynArray& Values, const TKyronArgs& Args);
  int32_t SetValue(TSymbolType SymbolType, int8_t Value, const TKyronArgs& Args);
  int32_t SetValue(TSymbolType SymbolType, bool Value, const TKyronArgs& Args);
  int32_t SetValue(TSymbolType SymbolType, double Value, const TKyronArgs& Args);
  int32_t SetValue(TSymbolType SymbolType, int32_t Value, const TKyronArgs& Args);
  int32_t SetValue(TSymbolType SymbolType, float Value, const TKyronArgs& Args);
  int32_t SetValue(TSymbolType SymbolType, int16_t Value, const TKyronArgs& Args);
  int32_t SetValues(TSymbolType SymbolType, const Kyrel_BYTE_DynArray& Values, const TKyronArgs& Args);
  int32_t SetValues(TSymbolType SymbolType, const Kyrel_DOUBLE_DynArray& Values, const TKyronArgs& Args);
  int32_t SetValues(TSymbolType SymbolType, const Kyrel_LONG_DynArray& Values, const TKyronArgs& Args);
  int32_t SetValues(TSymbolType SymbolType, const Kyrel_WORD_DynArray& Values, const TKyronArgs& Args);

  // Name of the symbol cache file for the board's present "IA" checksums (no query).
  QString CachedSymbolsFileName() const;

  const TApplicationInfo& ApplicationInfo() const { return FApplicationInfo; }
  int32_t Attempts() const { return FAttempts; }
  void SetAttempts(int32_t Value);
  const QString& CachePath() const { return FCachePath; }
  void SetCachePath(const QString& Value);
  bool Connected() const { return FConnected; }
  TConnectionState ConnectionState() const { return FConnectionState; }
  int32_t ErrorCode() const { return FErrorCode; }
  const QString& ErrorMessage() const { return FErrorMessage; }
  TKyronPC& KyronPC() { return FKyronPC; }
  const TKyronPC& KyronPC() const { return FKyronPC; }
  const QString& TargetDeviceName() const { return FTargetDeviceName; }
  void SetTargetDeviceName(const QString& Value) { FTargetDeviceName = Value; }
  uint32_t KyrConfigChecksum() const { return FKyronPC.CpuCksConfiguration(); }
  uint32_t KyrSymbolsChecksum() const { return FKyronPC.CpuCksSymbol(); }
  uint32_t PCConfigChecksum() const { return FKyronPC.PrjCkConfig(); }
  uint32_t PCSymbolsChecksum() const { return FKyronPC.PrjCkSymbol(); }

  const TCheckSymbolsEvent& OnCheckSymbols() const { return FOnCheckSymbols; }
  void SetOnCheckSymbols(TCheckSymbolsEvent Value) { FOnCheckSymbols = std::move(Value); }
  const TConnectionPhaseLogEvent& OnConnectionPhaseLog() const { return FOnConnectionPhaseLog; }
  void SetOnConnectionPhaseLog(TConnectionPhaseLogEvent Value) { FOnConnectionPhaseLog = std::move(Value); }
  const TConnectionStateChangeEvent& OnConnectionStateChange() const { return FOnConnectionStateChange; }
  void SetOnConnectionStateChange(TConnectionStateChangeEvent Value) { FOnConnectionStateChange = std::move(Value); }

  // Name of a run mode as the program shows it ("INIT" ... "UNAVAILABLE", "UNKNOWN").
  static QString KyronModeName(uint8_t Mode);

 private:
  void SetErrorCode(int32_t Code);
  void SetConnectionState(TConnectionState State);
  void Log(TConnectionPhase Phase, const char* Text);
  QString GetCachedSymbolsFileName();
  void SaveSymbolsCacheFile();
  bool IsLinkUsable() const { return FConnectionState == cncs_Connected || FConnectionState == cncs_Error; }
  int32_t Finish(int32_t Result);
  template <typename Call>
  int32_t Try(Call&& call);

  TApplicationInfo FApplicationInfo;
  int32_t FAttempts = 3;
  QString FCachePath;
  bool FConnected = false;
  TConnectionState FConnectionState = cncs_Disconnected;
  int32_t FErrorCode = 0;
  QString FErrorMessage;
  TCheckSymbolsEvent FOnCheckSymbols;
  TConnectionPhaseLogEvent FOnConnectionPhaseLog;
  TConnectionStateChangeEvent FOnConnectionStateChange;
  TKyronPC FKyronPC;
  QString FTargetDeviceName;
};
