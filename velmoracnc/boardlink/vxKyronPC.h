// The board as a set of named, typed variables: "R" and "W" requests built from the
// symbol table, status queries ("IA", "II", "IS"), reset ("GZ") and run ("GR").
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <QString>

#include "vxKyron.h"
#include "vxKyronSymbolsManager.h"
#include "vxKyronSymbolsTypes.h"
#include "vxTCPBin01.h"

// Result codes (16-bit) besides the frame layer's 1 and 200..207.
constexpr int16_t kPcOk = 0;
constexpr int16_t kPcFailed = 1;
constexpr int16_t kPcStatusError = 23;
constexpr int16_t kPcSymbolsUpload = 108;
constexpr int16_t kPcEmptyName = 111;        // 'o'
constexpr int16_t kPcBadReference = 112;     // 'p'
constexpr int16_t kPcIndexOutOfRange = 113;  // 'q'
constexpr int16_t kPcUnknownSymbol = 114;    // 'r'
constexpr int16_t kPcConversion = 121;       // 'y'
constexpr int16_t kPcWrongSymbolKind = 122;  // 'z'

// Port the board's programming interface listens on, and the board's port when an address names none.
constexpr int32_t kKyronProgPort = 5001;

class TKyronPC {
 public:
  TKyronPC();
  ~TKyronPC();
  TKyronPC(const TKyronPC&) = delete;
  TKyronPC& operator=(const TKyronPC&) = delete;

  int16_t OpenConnection();
  int16_t CloseCom();
  int16_t CommCheck();
  // A raw request; raises EConvertError for a data text that is not hexadecimal.
  int16_t SendString(const std::string& Command, const std::string& Arguments);
  const std::string& GetKyrAnsw() const { return FDevice.TargetAnswer(); }

  int16_t LoadSymbolsFromTarget();
  int16_t LoadSymbolsFromFile(const QString& FileName);

  // Reads and writes; Index counts from 1. A failed read leaves Data without a value.
  int16_t ReadSimple(const std::string& Name, TKyrelVariant& Data);
  int16_t ReadArray(const std::string& Name, uint32_t Index, TKyrelVariant& Data);
  int16_t ReadArrayRng(const std::string& Name, uint32_t Index, uint32_t Elements, TKyrelVariant& Data);
  int16_t WriteSimple(const std::string& Name, const TKyrelVariant& Data);
  int16_t WriteArray(const std::string& Name, uint32_t Index, const TKyrelVariant& Data);
  int16_t WriteArrayRng(const std::string& Name, uint32_t Index, uint32_t Elements, const TKyrelVariant& Data);
  // Device symbols are not supported: both answer 1 and touch nothing.
  int16_t ReadDevice(const std::string& Device, const std::string& Name, TKyrelVariant& Data);
  int16_t WriteDevice(const std::string& Device, const std::string& Name, const TKyrelVariant& Data);

  int16_t RefreshIA();
  int16_t RefreshII();
  int16_t RefreshIS();
  // "GZ", then waits for the board to restart and reopens the link (up to 10 s).
  int16_t Reset();
  int16_t Run();

  const std::string& AppTitle() const { return FAppTitle; }
  uint32_t CpuCksCode() const { return FCpuCksCode; }
  uint32_t CpuCksConfiguration() const { return FCpuCksConfiguration; }
  uint32_t CpuCksSource() const { return FCpuCksSource; }
  uint32_t CpuCksSymbol() const { return FCpuCksSymbol; }
  int16_t ErrCode() const { return FErrCode; }
  const std::string& ErrMsg() const { return FErrMsg; }
  uint16_t ISActiveTask() const { return FISActiveTask; }
  uint8_t ISFlagActiveTask() const { return FISFlagActiveTask; }
  TKyronError ISKyrErr() const { return FISKyrErr; }
  uint8_t ISKyrMode() const { return FISKyrMode; }
  uint32_t ISKyrTime() const { return FISKyrTime; }
  uint8_t ISKyrWarn() const { return FISKyrWarn; }
  uint16_t ISTasksTime() const { return FISTasksTime; }
  int8_t ISUsedCodeMem() const { return FISUsedCodeMem; }
  int8_t ISUsedDataMem() const { return FISUsedDataMem; }
  int8_t ISUsedRetentiveDataMem() const { return FISUsedRetentiveDataMem; }
  int16_t PortState() const { return FPortState; }
  uint32_t PrjCkCode() const { return FPrjCkCode; }
  uint32_t PrjCkConfig() const { return FPrjCkConfig; }
  uint32_t PrjCkFile() const { return FPrjCkFile; }
  uint32_t PrjCkSymbol() const { return FPrjCkSymbol; }
  TTCPBin01& Device() { return FDevice; }
  const TTCPBin01& Device() const { return FDevice; }
  TKyronSymbolsManager& SymbolsManager() { return FSymbolsManager; }
  const TKyronSymbolsManager& SymbolsManager() const { return FSymbolsManager; }

 private:
  // Value digits of one element after the "r" echo; throws EConvertError when they are
  // not hexadecimal.
  static void DecodeValue(const std::string& Digits, TKyrelSymbolType Type, TKyrelVariant& Data, size_t Slot,
                          bool IntoArray);
  // The Elements values of an "r" answer, into the array of the type when IntoArray, else
  // into its single value; throws EConvertError for an answer of another length.
  static TKyrelVariant DecodeAnswer(const std::string& Answer, const TKyrelSymbolInfo& Info, uint32_t Elements,
                                    bool IntoArray);
  static bool EncodeValue(const TKyrelVariant& Data, TKyrelSymbolType Type, std::string& Out);
  static bool EncodeArray(const TKyrelVariant& Data, TKyrelSymbolType Type, uint32_t Elements, std::string& Out);
  int16_t ArrayChecks(const TKyrelSymbolInfo& Info, uint32_t Index, uint32_t Elements) const;

  // What one read or write addresses: the symbol itself, one element of an array (Index), or Elements elements of an
  // array from Index on. A range goes to and from the array of the value, the others to and from its single value.
  enum class TAccess { Symbol, Element, Range };
  // Looks Name up into Info and sets Request to the address part of a read (Write false) or write request;
  // kPcOk or the error of the lookup or of the index checks.
  int16_t AddressRequest(const std::string& Name, TAccess Access, uint32_t Index, uint32_t Elements, bool Write,
                         TKyrelSymbolInfo& Info, std::string& Request) const;
  int16_t ReadAccess(const std::string& Name, TAccess Access, uint32_t Index, uint32_t Elements, TKyrelVariant& Data);
  int16_t WriteAccess(const std::string& Name, TAccess Access, uint32_t Index, uint32_t Elements,
                      const TKyrelVariant& Data);
  // Sends a status request without arguments and hands its answer to Decode; kPcStatusError when Decode throws.
  int16_t StatusRequest(const char* Command, const std::function<int16_t(const std::string& Answer)>& Decode);

  std::string FAppTitle;
  uint32_t FCpuCksCode = 0;
  uint32_t FCpuCksConfiguration = 0;
  uint32_t FCpuCksSource = 0;
  uint32_t FCpuCksSymbol = 0;
  int16_t FErrCode = 0;
  std::string FErrMsg;
  uint16_t FISActiveTask = 0;
  uint8_t FISFlagActiveTask = 0;
  TKyronError FISKyrErr = kyer_None;
  uint8_t FISKyrMode = 0;
  uint32_t FISKyrTime = 0;
  uint8_t FISKyrWarn = 0;
  uint16_t FISTasksTime = 0;
  int8_t FISUsedCodeMem = 0;
  int8_t FISUsedDataMem = 0;
  int8_t FISUsedRetentiveDataMem = 0;
  int16_t FPortState = 0;
  uint32_t FPrjCkCode = 0;
  uint32_t FPrjCkConfig = 0;
  uint32_t FPrjCkFile = 0;
  uint32_t FPrjCkSymbol = 0;
  TTCPBin01 FDevice;
  TKyronSymbolsManager FSymbolsManager;
};

// Width in hexadecimal digits of one value of a type on the wire (flag: 2).
size_t KyrelHexWidth(TKyrelSymbolType Type);
