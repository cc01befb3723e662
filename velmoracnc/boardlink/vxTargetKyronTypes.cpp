/*
 * Fills symbol requests in place. Each Init variant passes its kind, and the index and count it
 * needs or 0, to InitCommon, which also resets the last value and its state, so a reused record
 * does not show an old value under a new name.
 */
#include "vxTargetKyronTypes.h"

void TSymbolInfo::Assign(const TSymbolInfo* Source) {
  // A null Source leaves the record, value and state included, as it was.
  if (Source != nullptr && Source != this) *this = *Source;
}

void TSymbolInfo::InitCommon(const std::string& ASymbol, const std::string& ASymbolName, TSymbolType AType,
                             int32_t AIndex, int32_t AElements) {
  Symbol = ASymbol;
  SymbolName = ASymbolName;
  SymbolType = AType;
  Index = AIndex;
  Elements = AElements;
  Data.Init();
  State = svstNotEvaluatedYet;
}

void TSymbolInfo::InitArray(const std::string& ASymbol, const std::string& ASymbolName, int32_t AIndex) {
  InitCommon(ASymbol, ASymbolName, ksyt_Array, AIndex, 0);
}

void TSymbolInfo::InitArrayRange(const std::string& ASymbol, const std::string& ASymbolName, int32_t AIndex,
                                 int32_t AElements) {
  InitCommon(ASymbol, ASymbolName, ksyt_ArrayRange, AIndex, AElements);
}

void TSymbolInfo::InitDevice(const std::string& ASymbol, const std::string& ASymbolName) {
  InitCommon(ASymbol, ASymbolName, ksyt_Device, 0, 0);
}

void TSymbolInfo::InitSimple(const std::string& ASymbol, const std::string& ASymbolName) {
  InitCommon(ASymbol, ASymbolName, ksyt_Simple, 0, 0);
}
