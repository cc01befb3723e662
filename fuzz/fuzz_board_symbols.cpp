// The board link's byte-level parsers without a connection: the frame reader over any bytes, and the symbol table
// text (as a board answers "UA" and as the symbol cache file keeps it) with look-ups of symbols it may name.
#include "vxKyronSymbolsManager.h"
#include "vxTCPBin01.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TFrameReceiver rx;
  for (size_t i = 0; i < size; ++i) {
    const TFrameReceiver::TResult r = rx.Feed(data[i]);
    // A frame never holds more than one packet, whatever its bytes claim.
    if (r == TFrameReceiver::frComplete && rx.Payload().size() > static_cast<size_t>(kPacketSize)) __builtin_trap();
  }
  const std::string text(reinterpret_cast<const char*>(data), size);
  TKyronSymbolsManager symbols;
  if (symbols.LoadFromString(text)) {
    for (const char* name : {"S.Word", "S.Long", "A.Longs", "A.Longs[2]", "A.Longs[1, 3]", "INTFMON.MonitorO[1, 49]"}) {
      TKyrelSymbolInfo info;
      symbols.ExtractInfoFromSymbol(name, info);
    }
  }
  TKyrelReferenceSymbols parts;
  TKyronSymbolsManager::ExtractSymbolsFromReference(text, parts);
  return 0;
}
