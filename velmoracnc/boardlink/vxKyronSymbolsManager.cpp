/*
 * Turns the board's symbol table text into a map from name to description, and answers questions
 * about names, constants and references. Loading goes through LoadFromString: it clears the
 * manager, brings the text into one normalised form, walks it item by item, and lets the last
 * section header seen decide how an item is read. The normalised text stays in FSymbols beside the
 * map, and that text is what the cache file receives. The extractors for references and tokens are
 * static and work without a loaded table.
 */
#include "vxKyronSymbolsManager.h"

#include <cctype>
#include <charconv>
#include <stdexcept>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "vxBoardLinkLog.h"
#include "vxExceptionUtils.h"
#include "vxSysUtils.h"

namespace {

// Control characters count as blank too, tab and line breaks included. The unsigned parameter
// keeps bytes from 128 up out of the test; as signed values they would be negative and pass it.
bool IsBlank(unsigned char C) { return C <= 32; }

std::string Trim(const std::string& S) {
  size_t b = 0;
  size_t e = S.size();
  while (b < e && IsBlank(static_cast<unsigned char>(S[b]))) ++b;
  while (e > b && IsBlank(static_cast<unsigned char>(S[e - 1]))) --e;
  return S.substr(b, e - b);
}

// Reads exactly four hexadecimal digits at Pos, so "0012" gives 18. Too few characters or a wrong
// digit gives false and leaves Value as it was.
bool HexField(const std::string& Item, size_t Pos, uint32_t& Value) {
  if (Pos + 4 > Item.size()) return false;
  uint64_t v = 0;
  if (!TryHexToUInt64(Item.substr(Pos, 4), v)) return false;
  Value = static_cast<uint32_t>(v);
  return true;
}

// Decodes the digit pairs of a "ua" answer into characters; a trailing odd digit is ignored.
std::string DecodeHexPairs(const std::string& S, size_t From) {
  std::string out;
  // From must not exceed the text length, or the unsigned difference wraps; the caller has already
  // seen the two prefix characters.
  out.reserve((S.size() - From) / 2);
  for (size_t i = From; i + 1 < S.size(); i += 2) {
    const int hi = HexDigitValue(QLatin1Char(S[i]));
    const int lo = HexDigitValue(QLatin1Char(S[i + 1]));
    if (hi < 0 || lo < 0) throw std::invalid_argument("symbol table text is not hexadecimal");
    out.push_back(static_cast<char>((hi << 4) | lo));
  }
  return out;
}

// Cache text: spaces dropped, every run of line breaks becomes one GS before the next kept character.
std::string NormaliseCacheText(const std::string& S) {
  std::string out;
  out.reserve(S.size());
  // Holding the break back until a kept character follows means trailing line breaks add no
  // separator, and "a\r\n\r\nb" gets a single one.
  bool pendingBreak = false;
  for (char c : S) {
    if (c == '\r' || c == '\n') {
      pendingBreak = true;
      continue;
    }
    if (c == ' ') continue;
    if (pendingBreak) {
      out.push_back(kSymbolSeparator);
      pendingBreak = false;
    }
    out.push_back(c);
  }
  return out;
}

bool IsWholeNumber(const std::string& T) {
  size_t i = 0;
  // The sign is consumed here because from_chars accepts none for an unsigned target.
  if (i < T.size() && (T[i] == '+' || T[i] == '-')) ++i;
  int base = 10;
  if (i < T.size() && T[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < T.size() && T[i] == '0' && (T[i + 1] == 'x' || T[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // Rejects a bare sign, "$" or "0x" with no digits behind it.
  if (i >= T.size()) return false;
  uint64_t v = 0;
  const auto* first = T.data() + i;
  const auto* last = T.data() + T.size();
  const auto r = std::from_chars(first, last, v, base);
  // The whole text must be used up, so "12ab" is no number; a value beyond 64 bits fails through
  // the error code.
  if (r.ec != std::errc() || r.ptr != last) return false;
  // 32-bit range: decimal values as signed numbers, hexadecimal ones as 32-bit patterns.
  return base == 16 ? v <= 0xFFFFFFFFull : v <= 0x80000000ull;
}

bool IsFloatNumber(const std::string& T) {
  if (T.empty()) return false;
  const unsigned char c0 = static_cast<unsigned char>(T[0]);
  // from_chars would also accept the words "inf" and "nan"; this check keeps symbols with such
  // names from being taken for constants.
  if (!(std::isdigit(c0) || c0 == '+' || c0 == '-' || c0 == '.')) return false;
  size_t i = (c0 == '+') ? 1 : 0;  // from_chars does not take a leading '+'
  if (i < T.size() && !(std::isdigit(static_cast<unsigned char>(T[i])) || T[i] == '.' || T[i] == '-')) return false;
  double d = 0;
  const auto r = std::from_chars(T.data() + i, T.data() + T.size(), d);
  return r.ec == std::errc() && r.ptr == T.data() + T.size();
}

// Signs are allowed at any position, so "-3" is one token. A dot is refused at the start but kept
// later, which holds "1.5" together.
bool IsTokenChar(char C, bool First) {
  const unsigned char u = static_cast<unsigned char>(C);
  if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')) return true;
  if (C == '_' || C == '+' || C == '-') return true;
  return C == '.' && !First;
}

}  // namespace

void TKyronSymbolsManager::Clear() {
  FHasSymbols = false;
  FSymbols.clear();
  FData.clear();
}

void TKyronSymbolsManager::Add(TKyrelSymbolData&& Data) {
  // A repeated name resolves to the entry added last.
  std::string key = Data.Symbol;
  // The key is a separate copy because Data, with its own Symbol, is moved away in the same call.
  FData.insert_or_assign(std::move(key), std::move(Data));
}

// An item is a run of four-digit fields followed by the name: type code, address, then an item
// count for arrays or a mask for flags. "000701000ABC" would read as code 7, address 0100 and name
// "0ABC". False means an unknown code or a cut field, and the caller skips that item without
// failing the load.
bool TKyronSymbolsManager::ParseSymbolItem(const std::string& Item, TKyrelSymbolData& Data) {
  uint32_t code = 0;
  if (!HexField(Item, 0, code)) return false;
  TKyrelSymbolInfo& info = Data.Info;
  info.HexType = WordToHex(code);
  bool hasAddress = true;
  bool isArray = false;
  uint32_t multipleOffset = 0;
  if (code >= 6 && code <= 11) {
    info.DataGroup = symgr_System;
  } else if (code >= 13 && code <= 17) {
    info.DataGroup = symgr_ArrSys;
    isArray = true;
    // Both array offsets are multiples of 6, so the derived code keeps the same data type: code 14
    // gives 98, written 0062, and both leave remainder 2.
    multipleOffset = 84;
  } else if (code >= 18 && code <= 23) {
    info.DataGroup = symgr_Global;
  } else if (code >= 25 && code <= 29) {
    info.DataGroup = symgr_ArrGbl;
    isArray = true;
    multipleOffset = 78;
  } else if (code >= 36 && code <= 39) {
    info.DataGroup = symgr_System;
  } else if (code == 81) {
    info.DataGroup = symgr_System;
    // This code carries no address field, so the name starts right after the type code.
    hasAddress = false;
  } else {
    return false;
  }
  // The remainder follows the order of TKyrelSymbolType: 6 is a flag, 11 a double, 81 a long. The
  // array ranges start at 13 and 25, remainder 1, so an array of flags cannot occur.
  info.DataType = static_cast<TKyrelSymbolType>(code % 6);
  size_t pos = 4;
  if (hasAddress) {
    if (!HexField(Item, pos, info.DataAddress)) return false;
    pos += 4;
    info.HexAddress = WordToHex(info.DataAddress);
    if (isArray) {
      if (!HexField(Item, pos, info.DataItems)) return false;
      pos += 4;
      info.HexTypeMultiple = WordToHex(code + multipleOffset);
    } else if (info.DataType == symtp_Flag) {
      if (!HexField(Item, pos, info.DataMask)) return false;
      pos += 4;
      info.HexMask = WordToHex(info.DataMask);
    }
  }
  info.DataAccess = symac_ReadWrite;
  // Every advance of pos followed a successful length check, so pos is at most the item size and
  // substr cannot throw. The name may come out empty.
  Data.Symbol = Item.substr(pos);
  return true;
}

// S must not be this manager's own Symbols(), since Clear empties that string before it is read.
bool TKyronSymbolsManager::LoadFromString(const std::string& S) {
  Clear();
  try {
    if (S.size() >= 2 && S[0] == 'u' && S[1] == 'a') {
      FSymbols = DecodeHexPairs(S, 2);
    } else {
      FSymbols = NormaliseCacheText(S);
    }
    // Items ahead of the first header fall under section 0 and are ignored, like those of other
    // unhandled sections.
    uint32_t section = 0;
    size_t pos = 0;
    while (pos < FSymbols.size()) {
      size_t sep = FSymbols.find(kSymbolSeparator, pos);
      if (sep == std::string::npos) sep = FSymbols.size();
      const std::string item = FSymbols.substr(pos, sep - pos);
      pos = sep + 1;
      // Two separators in a row end the table; whatever follows is not read.
      if (item.empty()) break;
      // A header is "$" and two hexadecimal digits: "$05" switches to section 5. A malformed one
      // throws, which discards the whole load.
      if (item[0] == '$') {
        uint64_t v = 0;
        if (item.size() < 3 || !TryHexToUInt64(item.substr(1, 2), v)) {
          throw std::invalid_argument("bad section header");
        }
        section = static_cast<uint32_t>(v);
        continue;
      }
      if ((section >= 1 && section <= 4) || section == 8) {
        TKyrelSymbolData data;
        data.Init();
        if (ParseSymbolItem(item, data)) Add(std::move(data));
      } else if (section == 5) {
        TKyrelSymbolData data;
        data.Init();
        // In this section the whole item is the name, with no coded fields, and the entry is
        // read-only.
        data.Symbol = item;
        data.Info.DataGroup = symgr_Timer;
        data.Info.DataAccess = symac_Read;
        Add(std::move(data));
      }
    }
  } catch (...) {
    LogCaughtException(lcBoardLink, Q_FUNC_INFO);
    Clear();
    return false;
  }
  // Set after the whole text has been walked. An empty text also counts as loaded, with no
  // entries.
  FHasSymbols = true;
  return true;
}

bool TKyronSymbolsManager::LoadFromFile(const QString& FileName) {
  // Clearing first covers the plain false returns below, so a failed open or read leaves nothing
  // of the previous table.
  Clear();
  return CallProtected(
      lcBoardLink, Q_FUNC_INFO,
      [&] {
        QFile f(FileName);
        if (!f.open(QIODevice::ReadOnly)) return false;
        const QByteArray bytes = f.readAll();
        // readAll returns the bytes it got even after an error, so this check keeps a cut table
        // from being parsed.
        if (f.error() != QFileDevice::NoError) return false;
        return LoadFromString(bytes.toStdString());
      },
      [this] { Clear(); });
}

bool TKyronSymbolsManager::SaveSymbolsCachedFile(const QString& FileName) const {
  return CallProtected(lcBoardLink, Q_FUNC_INFO, [&] {
    const QString folder = QFileInfo(FileName).absolutePath();
    if (!QDir().mkpath(folder)) return false;
    return SaveRawStringToFile(QByteArray::fromStdString(FSymbols), FileName);
  });
}

bool TKyronSymbolsManager::LoadFromStream(const std::string& Bytes) {
  Clear();
  return LoadFromString(Bytes);
}

// Numbers are recognised before the table is searched. For a constant just type, group and access
// are set, the other fields keep the caller's values; on an error code Info is untouched.
int16_t TKyronSymbolsManager::ExtractInfoFromSymbol(const std::string& Symbol, TKyrelSymbolInfo& Info) const {
  const std::string t = Trim(Symbol);
  if (t.empty()) return kSymEmpty;
  // Must come before the float test, which accepts whole numbers as well. A decimal beyond the
  // 32-bit limit, such as 3000000000, falls through and becomes a symtp_Single.
  if (IsWholeNumber(t)) {
    Info.DataType = symtp_Long;
    Info.DataGroup = symgr_Const;
    Info.DataAccess = symac_Read;
    return kSymOk;
  }
  if (IsFloatNumber(t)) {
    Info.DataType = symtp_Single;
    Info.DataGroup = symgr_Const;
    Info.DataAccess = symac_Read;
    return kSymOk;
  }
  const auto it = FData.find(Symbol);
  if (it == FData.end()) return kSymUnknown;
  Info = it->second.Info;
  return kSymOk;
}

// Cuts the token off the front of Buffer together with the blanks around it: "Tab [1]" returns
// "Tab" and leaves "[1]". An empty result means the first non-blank character cannot start a
// token.
std::string TKyronSymbolsManager::ExtractSymbolToken(std::string& Buffer) {
  size_t i = 0;
  while (i < Buffer.size() && IsBlank(static_cast<unsigned char>(Buffer[i]))) ++i;
  size_t start = i;
  while (i < Buffer.size() && IsTokenChar(Buffer[i], i == start)) ++i;
  std::string token = Buffer.substr(start, i - start);
  if (i < Buffer.size() && IsBlank(static_cast<unsigned char>(Buffer[i]))) {
    while (i < Buffer.size() && IsBlank(static_cast<unsigned char>(Buffer[i]))) ++i;
  }
  Buffer.erase(0, i);
  return token;
}

int16_t TKyronSymbolsManager::ExtractSymbolsFromReference(const std::string& Reference,
                                                          TKyrelReferenceSymbols& Symbols) {
  std::string buf = Trim(Reference);
  if (buf.empty()) return kSymEmpty;
  // Parts are collected in a local, so Symbols changes on success alone. For "Tab[3, i]" the
  // buffer shrinks to "[3, i]", then ", i]", then "]".
  TKyrelReferenceSymbols r;
  r.Base = ExtractSymbolToken(buf);
  if (r.Base.empty()) return kSymBadReference;
  if (buf.empty()) {
    Symbols = r;
    return kSymOk;
  }
  if (buf[0] != '[') return kSymBadReference;
  buf.erase(0, 1);
  r.First = ExtractSymbolToken(buf);
  if (r.First.empty() || buf.empty()) return kSymBadReference;
  if (buf[0] == ']') {
    Symbols = r;
    return kSymOk;
  }
  if (buf[0] != ',') return kSymBadReference;
  buf.erase(0, 1);
  r.Second = ExtractSymbolToken(buf);
  if (r.Second.empty() || buf.empty() || buf[0] != ']') return kSymBadReference;
  buf.erase(0, 1);
  if (!buf.empty()) return kSymBadReference;
  Symbols = r;
  return kSymOk;
}

TKyrelSymbolType TKyronSymbolsManager::ExtractSymbolType(const std::string& Buffer) {
  const size_t comma = Buffer.find(',');
  if (comma == std::string::npos) return symtp_Flag;
  uint64_t v = 0;
  if (!TryHexToUInt64(Buffer.substr(comma + 1, comma + 1 + 5), v)) return symtp_Flag;
  // Same remainder rule as in ParseSymbolItem: code 000E is 14 and gives symtp_Word.
  return static_cast<TKyrelSymbolType>(v % 6);
}
