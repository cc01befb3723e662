// The HMI side of symbol access and of the board connection: symbol requests with
// their last value, value states, the board's application record, connection events.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <QString>

#include "vxKyronSymbolsTypes.h"

enum TSymbolType : uint8_t {
  ksyt_Array = 0,
  ksyt_ArrayRange = 1,
  ksyt_Device = 2,
  ksyt_Simple = 3,
};

enum TSymbolValueState : uint8_t {
  svstOk = 0,
  svstOkSame = 1,
  svstError = 2,
  svstNotEvaluatedYet = 3,
  svstValueNotAvailable = 4,
  svstSymbolNotAvailable = 5,
  svstSymbolNotAddedInList = 6,
  svstInternalConversionError = 7,
};

// A value is valid only in svstOk and svstOkSame.
inline bool IsValidValueState(TSymbolValueState S) { return S == svstOk || S == svstOkSame; }

struct TSymbolInfo;
using PSymbolInfo = TSymbolInfo*;

// One symbol request with its last value.
struct TSymbolInfo {
  std::string Symbol;  // the reference as the caller wrote it
  TSymbolType SymbolType = ksyt_Simple;
  std::string SymbolName;  // the name part
  int32_t Index = 0;       // first element, from 1 (arrays)
  int32_t Elements = 0;    // element count (array ranges)
  TKyrelVariant Data;
  TSymbolValueState State = svstNotEvaluatedYet;

  void Assign(const TSymbolInfo* Source);
  void InitArray(const std::string& ASymbol, const std::string& ASymbolName, int32_t AIndex);
  void InitArrayRange(const std::string& ASymbol, const std::string& ASymbolName, int32_t AIndex, int32_t AElements);
  void InitDevice(const std::string& ASymbol, const std::string& ASymbolName);
  void InitSimple(const std::string& ASymbol, const std::string& ASymbolName);

 private:
  void InitCommon(const std::string& ASymbol, const std::string& ASymbolName, TSymbolType AType, int32_t AIndex,
                  int32_t AElements);
};

// What the board reports of its application ("IB", "IL", "IG", "II").
struct TApplicationInfo {
  int32_t KyronCPUID = 0;
  int32_t HardwareID = 0;
  std::string ProjectID;
  int32_t Version = 0;
  int32_t Release = 0;
  int32_t InterfaceLevel = 0;
  std::string Options;
  int32_t SerialNumber = 0;

  void Assign(const TApplicationInfo& Source) { *this = Source; }
  void Init() { *this = TApplicationInfo{}; }
};

enum TConnectionPhase : uint8_t {
  cncp_Information = 0,
  cncp_Warning = 1,
  cncp_Error = 2,
};

// The board connection as the rest of the HMI sees it.
enum TConnectionState : uint8_t {
  cncs_Disconnected = 0,
  cncs_Connecting = 1,
  cncs_Connected = 2,
  cncs_Error = 3,
};

// Sender is the object that raises the event.
using TCheckSymbolsEvent = std::function<void(void* Sender, bool& Valid)>;
using TConnectionPhaseLogEvent = std::function<void(void* Sender, TConnectionPhase Phase, const QString& Text)>;
using TConnectionStateChangeEvent = std::function<void(void* Sender, TConnectionState State)>;
