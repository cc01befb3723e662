// The board's symbol table: name -> symbol description, reference parsing, and the
// normalised table text kept for the cache file.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include <QString>

#include "vxKyronSymbolsTypes.h"

// Result codes of the extractors.
constexpr int16_t kSymOk = 0;
constexpr int16_t kSymEmpty = 111;         // 'o'
constexpr int16_t kSymBadReference = 112;  // 'p'
constexpr int16_t kSymUnknown = 114;       // 'r'

// Item separator of the table text (GS).
constexpr char kSymbolSeparator = '\x1D';

class TKyronSymbolsManager {
 public:
  TKyronSymbolsManager() = default;
  ~TKyronSymbolsManager() = default;
  TKyronSymbolsManager(const TKyronSymbolsManager&) = delete;
  TKyronSymbolsManager& operator=(const TKyronSymbolsManager&) = delete;

  void Clear();

  // From a "ua" answer text or from cache text. On failure the manager is left cleared.
  bool LoadFromString(const std::string& S);
  // Reads the file's bytes as 8-bit text; false (and cleared) when it cannot be read.
  bool LoadFromFile(const QString& FileName);
  // The bytes of a memory stream, read as 8-bit text like the cache file.
  bool LoadFromStream(const std::string& Bytes);
  // Writes the normalised text to FileName (folders created). The file is written
  // under a temporary name and renamed when complete, so a partial file never carries
  // the cache name.
  bool SaveSymbolsCachedFile(const QString& FileName) const;

  int16_t ExtractInfoFromSymbol(const std::string& Symbol, TKyrelSymbolInfo& Info) const;
  static int16_t ExtractSymbolsFromReference(const std::string& Reference, TKyrelReferenceSymbols& Symbols);
  static std::string ExtractSymbolToken(std::string& Buffer);
  static TKyrelSymbolType ExtractSymbolType(const std::string& Buffer);

  bool HasSymbols() const { return FHasSymbols; }
  const std::string& Symbols() const { return FSymbols; }
  size_t Count() const { return FData.size(); }

 private:
  static bool ParseSymbolItem(const std::string& Item, TKyrelSymbolData& Data);
  void Add(TKyrelSymbolData&& Data);

  std::unordered_map<std::string, TKyrelSymbolData> FData;
  bool FHasSymbols = false;
  std::string FSymbols;
};
