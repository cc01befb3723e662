#include "requests.h"

#include "board.h"

namespace bemu {

void Requests::registerWrites() {
  auto& c = b_.core;
  b_.writes.on(c.need("INTFMON.RuntimeDataRequestType"), [this](const SymbolWrite& w) {
    b_.core.m.runtimeDataType = 0;
    b_.core.syms.set(w.id, 0);
  });
  for (const char* name :
       {"INTFMON.UserMediaRequest", "INTFMON.UserMessageRequest", "INTFMON.UserMediaDone", "INTFMON.UserMessageDone"}) {
    b_.writes.on(c.need(name), [this](const SymbolWrite& w) {
      if (b_.core.syms.getInt(w.id) != 0) b_.commandDone(w, false, "no operator request pending");
    });
  }
}

}  // namespace bemu
