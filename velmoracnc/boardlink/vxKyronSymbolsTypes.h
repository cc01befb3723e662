// Symbol model of the board's program language: symbol descriptions, the tagged value
// record with its conversions, and the hexadecimal encodings of values on the wire.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Kyrel_BYTE_DynArray = std::vector<int8_t>;
using Kyrel_WORD_DynArray = std::vector<int16_t>;
using Kyrel_LONG_DynArray = std::vector<int32_t>;
using Kyrel_SINGLE_DynArray = std::vector<float>;
using Kyrel_DOUBLE_DynArray = std::vector<double>;

enum TKyrelSymbolType : uint8_t {
  symtp_Flag = 0,
  symtp_Byte = 1,
  symtp_Word = 2,
  symtp_Long = 3,
  symtp_Single = 4,
  symtp_Double = 5,
};

enum TKyrelSymbolGroup : uint8_t {
  symgr_Const = 0,
  symgr_System = 1,
  symgr_Global = 2,
  symgr_ArrSys = 3,
  symgr_ArrGbl = 4,
  symgr_Static = 5,
  symgr_Index = 6,
  symgr_Timer = 7,
  symgr_InputOutput = 8,
  symgr_Parameter = 9,
  symgr_Command = 10,
};

enum TKyrelSymbolAccess : uint8_t {
  symac_Read = 0,
  symac_Write = 1,
  symac_ReadWrite = 2,
};

inline bool IsArrayGroup(TKyrelSymbolGroup G) { return G == symgr_ArrSys || G == symgr_ArrGbl; }

// What the board's symbol table says of one symbol.
struct TKyrelSymbolInfo {
  std::string HexAddress;
  std::string HexMask;
  std::string HexType;
  std::string HexTypeMultiple;
  uint32_t DataAddress = 0;
  uint32_t DataMask = 0;
  uint32_t DataItems = 0;
  TKyrelSymbolType DataType = symtp_Flag;
  TKyrelSymbolGroup DataGroup = symgr_System;
  TKyrelSymbolAccess DataAccess = symac_ReadWrite;

  void Init();
};

// The three parts of a reference: Name, Name[First] or Name[First, Second].
struct TKyrelReferenceSymbols {
  std::string Base;
  std::string First;
  std::string Second;

  void Init();
};

struct TKyrelSymbolData {
  std::string Symbol;
  TKyrelSymbolInfo Info;

  void Init();
};

// One value read from or written to the board. A scalar sits in the field of its
// SymbolType, an array value in the array of its SymbolType.
struct TKyrelVariant {
  bool F = false;
  int8_t B = 0;
  int16_t W = 0;
  int32_t L = 0;
  float S = 0.0f;
  double D = 0.0;
  Kyrel_BYTE_DynArray A_B;
  Kyrel_WORD_DynArray A_W;
  Kyrel_LONG_DynArray A_L;
  Kyrel_SINGLE_DynArray A_S;
  Kyrel_DOUBLE_DynArray A_D;
  bool HasData = false;
  TKyrelSymbolType SymbolType = symtp_Long;
  TKyrelSymbolGroup SymbolGroup = symgr_Const;

  void Init();

  // Read the value as the type of Value. False (Value 0 or empty) without data, for a
  // value that has no representation in the target type (not a number, out of the
  // 64-bit range), and for the array forms also for a flag or an empty array.
  bool Normalized(int8_t& Value) const;
  bool Normalized(int16_t& Value) const;
  bool Normalized(int32_t& Value) const;
  bool Normalized(float& Value) const;
  bool Normalized(double& Value) const;
  bool Normalized(bool& Value) const;
  bool Normalized(Kyrel_BYTE_DynArray& Value) const;
  bool Normalized(Kyrel_WORD_DynArray& Value) const;
  bool Normalized(Kyrel_LONG_DynArray& Value) const;
  bool Normalized(Kyrel_SINGLE_DynArray& Value) const;
  bool Normalized(Kyrel_DOUBLE_DynArray& Value) const;
};

// Hexadecimal encodings, upper-case digits, most significant digit first.
std::string ByteToHex(int64_t Value);   // low 8 bits, 2 digits
std::string WordToHex(int64_t Value);   // low 16 bits, 4 digits
std::string LongToHex(int64_t Value);   // low 32 bits, 8 digits
std::string SingleToHex(float Value);   // 8 digits of the bit pattern
std::string DoubleToHex(double Value);  // 16 digits of the bit pattern
std::string BooleanToHex(bool Value);   // "31" or "30"
// 8 (16) digits to the value with that bit pattern; another length gives the quiet NaN
// FFC00000 (FFF8000000000000). Only upper-case digits decode correctly.
float HexToSingle(const std::string& Hex);
double HexToDouble(const std::string& Hex);

// Strict parse of a hexadecimal number of 1..16 digits (either case); false for an
// empty text, a non-hex character or more than 16 digits.
bool TryHexToUInt64(const std::string& Hex, uint64_t& Value);
