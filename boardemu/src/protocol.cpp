/*
 * Turns one request payload into a Reply: handle() picks the route, and command() or
 * symbolRequest() checks the request and fills in the answer. File data goes to the firmware
 * object, which writes its own reply. On the other routes armed faults act at two points:
 * preFaults() can replace the answer before the work is done, and applyAnswerFaults() distorts a
 * finished one. A refusal returns early and so skips the second point. Symbol requests need a
 * running application, while identity commands are also answered in boot. Strict mode refuses many
 * malformed requests that lenient mode lets through.
 */
#include "protocol.h"

#include "board.h"
#include "digest.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace bemu {

namespace {

bool startsWith(const Bytes& p, const char* s) {
  size_t n = std::strlen(s);
  return p.size() >= n && std::memcmp(p.data(), s, n) == 0;
}

// Data each two-letter command carries: none, exactly two bytes ("YR"), or any ("MF").
enum class DataRule { None, TwoBytes, Any };

struct TwoLetterCommand {
  const char* letters;
  DataRule data;
};

// Every command the board knows; those the system never sends are refused with "?c".
const TwoLetterCommand kCommands[] = {
    {"TC", DataRule::None}, {"YR", DataRule::TwoBytes}, {"UA", DataRule::None}, {"IA", DataRule::None},
    {"II", DataRule::None}, {"IS", DataRule::None},     {"IB", DataRule::None}, {"IL", DataRule::None},
    {"IG", DataRule::None}, {"GZ", DataRule::None},     {"GR", DataRule::None}, {"MF", DataRule::Any},
    {"GI", DataRule::Any},  {"GT", DataRule::Any},      {"MB", DataRule::Any},  {"MR", DataRule::Any}};

// Compares the first two bytes only, so a payload with data behind the letters still matches;
// command() judges the data afterwards.
const TwoLetterCommand* findCommand(const Bytes& p) {
  if (p.size() < 2) return nullptr;
  for (const auto& c : kCommands)
    if (p[0] == uint8_t(c.letters[0]) && p[1] == uint8_t(c.letters[1])) return &c;
  return nullptr;
}

bool isIdentityCommand(const std::string& cmd) {
  return cmd == "IA" || cmd == "II" || cmd == "IS" || cmd == "IB" || cmd == "IL" || cmd == "IG";
}

}  // namespace

std::array<uint32_t, 4> Protocol::checksums() const {
  const auto& c = b_.core;
  // configuration, code, symbol table, source: stable for one configuration, changed by any
  // change of the table or of the application.
  std::string table = c.syms.tableText();
  // The identity in effect now is hashed, not the configured one, so anything that alters it also
  // alters the checksums.
  Identity id = c.effectiveIdentity(monoMs());
  std::string cfg = "cfg|" + std::to_string(id.interfaceLevel) + "|" + std::to_string(id.appVersion) + "|" +
                    std::to_string(id.appRelease) + "|" + id.options + "|" + id.projectId;
  // A code CRC of zero counts as none; the word is then derived from project id, version and
  // release, and changes with any of them.
  uint32_t code =
      c.appCodeCrc
          ? c.appCodeCrc
          : crc32Of("app|" + id.projectId + "|" + std::to_string(id.appVersion) + "|" + std::to_string(id.appRelease));
  return {crc32Of(cfg), code, crc32Of(table), crc32Of(id.projectId + "|" + table)};
}

void Protocol::keepChecksums(bool stale) {
  // Only the first call with true takes the copy. A repeated call must not refresh it, or the copy
  // would follow the very change it is meant to hide.
  if (stale && !staleChecksums_) staleChecksums_ = checksums();
  if (!stale) staleChecksums_.reset();
}

// Asks the faults in a fixed order, silence, refusal, symbol-specific, then general, and stops at
// the first that fires. On true the reply is complete and the caller must return without doing the
// request's work.
bool Protocol::preFaults(const RequestContext& ctx, Reply& r, int64_t now) {
  auto& c = b_.core;
  if (!c.faults.any()) return false;  // nothing armed: every request of a plain run skips the look-ups
  auto fire = [&](const Fault* f) {
    // Only reads are counted, under the symbol name the caller put into the context.
    if (ctx.command == "R") ++readFailures_[ctx.symbol];
    r.firedFaults.push_back(f->name);
    c.rec.add("fault", {{"name", f->name}, {"command", ctx.command}, {"symbol", ctx.symbol}});
  };
  if (auto f = c.faults.take(FaultId::Silence, ctx, now)) {
    fire(f);
    r.silent = true;
    return true;
  }
  if (auto f = c.faults.take(FaultId::Refuse, ctx, now)) {
    fire(f);
    std::string t = f->strParam("text", "?e");
    // A refusal starts with a question mark: "busy" becomes "?busy", and an empty text becomes
    // "?".
    if (t.empty() || t[0] != '?') t.insert(t.begin(), '?');
    r.refuse(t);
    return true;
  }
  static const struct {
    const char* command;
    FaultId fault;
    const char* refusal;
    bool forcingOnly;  // only writes of the I/O forcing arrays
  } failures[] = {{"R", FaultId::FailReads, "?r:failed", false},
                  {"R", FaultId::BlockError, "?r:failed", false},
                  {"R", FaultId::CrcUnreadable, "?r:failed", false},
                  {"W", FaultId::FailWrites, "?w:failed", false},
                  {"W", FaultId::IoWriteFail, "?w:failed", true}};
  // Runtime-data answers and the stop position can be made unreadable as a whole.
  const bool runtimeSymbol = ctx.command == "R" && ctx.symbol.rfind("INTFMON.RuntimeData", 0) == 0;
  const bool stopSymbol = ctx.command == "R" && ctx.symbol == "INTFMON.LastStopPosition";
  const bool fieldBusSymbol = ctx.command == "R" && isEtherCatSymbol(ctx.symbol);
  // These are asked before the general read faults below, so a fault aimed at one group of symbols
  // wins over one for any read.
  for (auto [id, symbolMatches] :
       {std::pair{FaultId::RuntimeReadFail, runtimeSymbol}, std::pair{FaultId::LastStopUnreadable, stopSymbol},
        std::pair{FaultId::EthercatReadFail, fieldBusSymbol}}) {
    if (!symbolMatches) continue;
    if (auto f = c.faults.take(id, ctx, now)) {
      fire(f);
      r.refuse("?r:failed");
      return true;
    }
  }
  const IoArray* io = ctx.command == "W" ? findIoArray(ctx.symbol) : nullptr;
  // Stays false for reads and for symbols outside the I/O arrays, which keeps the forcing-only row
  // of the table from touching other writes.
  const bool forcingWrite = io && io->forcing;
  for (const auto& fl : failures) {
    if (ctx.command != fl.command || (fl.forcingOnly && !forcingWrite)) continue;
    if (auto f = c.faults.take(fl.fault, ctx, now)) {
      fire(f);
      // The same fault can refuse or stay silent: "silent" in its mode parameter suppresses the
      // answer, any other value gives the refusal text of the row.
      if (f->strParam("mode", "refuse") == "silent")
        r.silent = true;
      else
        r.refuse(fl.refusal);
      return true;
    }
  }
  return false;
}

// Unlike preFaults(), this does not stop at the first hit: several faults can shape one answer,
// for example a late one with a bad checksum. Only the echo fault edits the payload here; the
// others set fields of the reply.
void Protocol::applyAnswerFaults(Reply& r, const RequestContext& ctx, int64_t now) {
  auto& c = b_.core;
  if (!c.faults.any()) return;
  auto take = [&](FaultId id) {
    const Fault* f = c.faults.take(id, ctx, now);
    if (f) {
      r.firedFaults.push_back(f->name);
      c.rec.add("fault", {{"name", f->name}, {"command", ctx.command}, {"symbol", ctx.symbol}});
    }
    return f;
  };
  auto hexParam = [](const Fault* f, const char* fallback) {
    Bytes b;
    // A parameter that does not parse as hex gives way to the fallback bytes.
    if (!fromHex(f->strParam("hex", fallback), b)) fromHex(fallback, b);
    return b;
  };
  if (auto f = take(FaultId::WrongEcho)) {
    std::string echo = f->strParam("echo", "");
    // The echo is one letter for symbol requests and two for commands. Without an echo parameter
    // it is sent in upper case, so "r" becomes "R" and "ia" becomes "IA"; otherwise the given text
    // replaces exactly those letters and the data behind them stays.
    size_t n = ctx.command == "R" || ctx.command == "W" ? 1 : 2;
    if (echo.empty()) {
      for (size_t i = 0; i < n && i < r.payload.size(); ++i)
        r.payload[i] = static_cast<uint8_t>(std::toupper(r.payload[i]));
    } else if (r.payload.size() >= n) {
      r.payload.erase(r.payload.begin(), r.payload.begin() + static_cast<long>(n));
      r.payload.insert(r.payload.begin(), echo.begin(), echo.end());
    }
  }
  if (auto f = take(FaultId::Late)) r.delayMs = f->intParam("ms", 4001);
  // Slow mode: every answer a little late (lock contention between API connections).
  if (auto f = c.faults.active(FaultId::Slow, now)) r.delayMs = std::max(r.delayMs, f->intParam("ms", 2));
  if (auto f = take(FaultId::SlowBytes)) r.slowBytesMs = f->intParam("ms", 3500);
  if (take(FaultId::BadChecksum)) r.badChecksum = true;
  if (auto f = take(FaultId::LengthByte)) {
    // Without a "value" parameter the length byte is left alone, so the fault can also just leave
    // out bytes.
    if (f->params.contains("value")) r.lengthByte = static_cast<uint8_t>(f->intParam("value", 0xFF));
    r.missingBytes = f->intParam("missing", 0);
  }
  if (auto f = take(FaultId::JunkBefore)) r.junkBefore = hexParam(f, "0102");
  if (auto f = take(FaultId::Trailing)) {
    if (f->boolParam("frame", false))
      r.secondFrame = true;
    else
      r.trailing = hexParam(f, "0304");
  }
  if (take(FaultId::NoContinuationWait)) r.noContinuationWait = true;
  if (auto f = take(FaultId::ChainBreak)) r.chainBreakAfter = f->intParam("after", 1);
  if (auto f = take(FaultId::Drop)) {
    if (f->strParam("when", "request") == "mid_frame")
      r.dropMidFrame = true;
    else
      r.dropBefore = true;
  }
}

// ---------------------------------------------------------------------------------------------

Reply Protocol::handle(const Bytes& p, bool part, int64_t now) {
  auto& c = b_.core;
  Reply r;
  // Must come first: during a transfer the payload is file data, even when its bytes happen to
  // look like a command or a symbol request.
  if (b_.firmware.receiving()) {
    b_.firmware.filePacket(p, part, now, r);
    return r;
  }
  const bool boot = !c.appRunning;
  // Must stand before the command look-up, because "MF" is also in the table and these payloads
  // would otherwise reach mfCommand().
  if (p.size() >= 8 && (startsWith(p, "MF21") || startsWith(p, "MF22") || startsWith(p, "MS12"))) {
    b_.firmware.startFile(p, part, now, r);
    return r;
  }
  // In boot a partial frame is taken as the start of a file; with the application running it is
  // refused below.
  if (part && boot) {
    b_.firmware.startFile(p, part, now, r);
    return r;
  }
  if (part) {
    r.command = "?";
    r.refuse("?c:length");
    return r;
  }
  // No two-letter command begins with R or W, so the first byte alone decides.
  if (!p.empty() && (p[0] == 'R' || p[0] == 'W')) {
    symbolRequest(p, now, r);
    return r;
  }
  if (findCommand(p)) {
    command(std::string(p.begin(), p.begin() + 2), Bytes(p.begin() + 2, p.end()), now, r);
    return r;
  }
  // In boot, a payload that matched nothing above is offered as a file start instead of being
  // refused.
  if (boot && !p.empty()) {
    b_.firmware.startFile(p, part, now, r);
    return r;
  }
  // A one-byte payload gives a one-letter name and an empty one an empty name, so the faults and
  // the record still get a context.
  r.command = p.empty() ? "" : std::string(p.begin(), p.begin() + std::min<size_t>(2, p.size()));
  RequestContext ctx{r.command};
  if (!preFaults(ctx, r, now)) r.refuse("?c");
  return r;
}

// Builds the lower-case echo followed by the fields, with numbers high byte first. The lengths are
// the regular ones; command() cuts or pads them afterwards when a length fault is armed.
Bytes Protocol::identityAnswer(const std::string& cmd, int64_t now) {
  auto& c = b_.core;
  Identity id = c.effectiveIdentity(now);
  Bytes out;
  if (cmd == "IB") {
    putText(out, "ib");
    out.push_back(static_cast<uint8_t>(id.cpuId));
  } else if (cmd == "IL") {
    putText(out, "il");
    Bytes d(117, 0);
    // The shifts run 24, 16, 8, 0, so serial 0x01020304 is stored as 01 02 03 04.
    for (int i = 0; i < 4; ++i) d[9 + i] = static_cast<uint8_t>(id.serial >> (24 - 8 * i));  // bytes 10-13
    d[52] = static_cast<uint8_t>(id.hardwareId);                                             // byte 53
    out.insert(out.end(), d.begin(), d.end());
  } else if (cmd == "IG") {
    putText(out, "ig");
    putBE(out, static_cast<uint16_t>(id.appVersion), 2);
    putBE(out, static_cast<uint16_t>(id.appRelease), 2);
    putBE(out, static_cast<uint16_t>(id.interfaceLevel), 2);
    putText(out, id.options);
    out.push_back(0);  // not used
  } else if (cmd == "II") {
    putText(out, "ii");
    // Without an application the answer is the bare echo "ii", with no title.
    bool titled = c.appInstalled && !c.faults.active(FaultId::NoApp, now);
    if (titled) putText(out, id.projectId);
  } else if (cmd == "IA") {
    putText(out, "ia");
    bool noApp = !c.appInstalled || c.faults.active(FaultId::NoApp, now);
    if (noApp) {
      // Sixteen zero bytes keep the answer as long as one with four checksums of four bytes.
      out.resize(out.size() + 16, 0);
    } else {
      // A kept stale copy takes precedence over the current values until keepChecksums(false)
      // drops it.
      auto cs = staleChecksums_ ? *staleChecksums_ : checksums();
      for (uint32_t v : cs) putBE(out, v, 4);
    }
  } else if (cmd == "IS") {
    putText(out, "is");
    int mode = c.runMode();
    // The fault overrides the reported mode only; the board's own mode is unchanged, and is also
    // the value used when the fault names none.
    if (auto f = c.faults.active(FaultId::Mode, now)) mode = f->intParam("value", mode);
    out.push_back(static_cast<uint8_t>(mode));
    out.push_back(0);  // run-time error
    out.push_back(0);  // warning
    putBE(out, 1, 2);  // tasks time
    putBE(out, 1, 2);  // active task
    out.push_back(0);  // flag of the active task
    putBE(out, 0, 4);  // not used
    // Milliseconds since boot, cut to 32 bits, so the value wraps to zero after about 49.7 days.
    putBE(out, static_cast<uint32_t>(now - c.bootMs), 4);
    out.push_back(23);  // used data memory
    out.push_back(41);  // used code memory
    out.push_back(7);   // used retentive memory
  }
  return out;
}

void Protocol::command(const std::string& cmd, const Bytes& data, int64_t now, Reply& r) {
  auto& c = b_.core;
  r.command = cmd;
  RequestContext ctx{cmd};
  // Faults come before the data check, so an armed silence or refusal also hits a command with
  // wrong data.
  if (preFaults(ctx, r, now)) return;
  // Not null, because handle() calls this only with letters it has found in the table; a new
  // caller must keep to that.
  const TwoLetterCommand* def = findCommand(Bytes(cmd.begin(), cmd.end()));
  // "YR" with two bytes passes and "TC" with one byte does not. Lenient mode ignores the mismatch
  // and carries on.
  bool dataOk = def->data == DataRule::Any || (def->data == DataRule::TwoBytes ? data.size() == 2 : data.empty());
  if (!dataOk && c.opt.strict) {
    r.refuse("?c:data");
    return;
  }
  const bool boot = !c.appRunning;
  const bool noApp = !c.appInstalled || c.faults.active(FaultId::NoApp, now);

  if (cmd == "TC") {
    putText(r.payload, "tc");
    // The reply only carries the reboot request, so "tc" can still go out before the board
    // restarts.
    if (b_.firmware.programAfterTc()) {
      r.rebootAfter = true;
      r.rebootMode = 2;
    }
  } else if (cmd == "YR") {
    // With the user port configured, the fault is not asked at all, because the first condition
    // already decides.
    bool user = c.opt.portUser || c.faults.take(FaultId::PortKindUser, ctx, now);
    r.refuse(user ? "?u" : "?y");
    r.refused = false;  // "?y" is the normal answer of the programming port
  } else if (cmd == "UA") {
    if (noApp) {
      r.refuse("?s");
      return;
    }
    putText(r.payload, "ua");
    // The same text that checksums() hashes, so the table sent and its checksum agree unless a
    // stale copy is kept.
    putText(r.payload, c.syms.tableText());
  } else if (isIdentityCommand(cmd)) {
    r.payload = identityAnswer(cmd, now);
    static const std::pair<const char*, FaultId> lengths[] = {
        {"IA", FaultId::IaLength}, {"IS", FaultId::IsLength}, {"IL", FaultId::IlLength}, {"IG", FaultId::IgLength}};
    for (auto [letters, id] : lengths) {
      if (cmd != letters) continue;
      if (auto f = c.faults.take(id, ctx, now)) {
        // By default the answer ends up one byte short: "IS" has 21 bytes with its echo, which
        // gives 18 data bytes and a payload of 20. A larger number pads with zeros, and a negative
        // one leaves only the echo.
        int bytes = f->intParam("bytes", static_cast<int>(r.payload.size()) - 3);
        r.payload.resize(2 + static_cast<size_t>(std::max(0, bytes)), 0);
        r.firedFaults.push_back(f->name);
        c.rec.add("fault", {{"name", f->name}, {"command", cmd}});
      }
    }
  } else if (cmd == "GZ") {
    putText(r.payload, "gz");
    r.rebootAfter = true;
    r.rebootMode = 2;
  } else if (cmd == "GR") {
    if (c.faults.take(FaultId::RunRefuse, ctx, now)) {
      r.refuse("?g");
      return;
    }
    // With the application already running, "GR" changes nothing and still answers "gr". From boot
    // it needs an installed application, and also restarts the field bus.
    if (boot) {
      if (noApp) {
        r.refuse("?g:no application");
        return;
      }
      c.appRunning = true;
      c.modeOverride = -1;
      c.setState(kIdle, "application started");
      b_.fieldBus.beginBoot(now);
      c.rec.add("mode", {{"mode", 3}, {"why", "GR"}});
    }
    putText(r.payload, "gr");
  } else if (cmd == "MF") {
    // The firmware object completes this reply, so the answer faults below are not applied here.
    b_.firmware.mfCommand(data, now, r);
    return;
  } else {
    r.refuse("?c");
    return;
  }
  applyAnswerFaults(r, ctx, now);
}

// ---------------------------------------------------------------------------------------------

void Protocol::symbolRequest(const Bytes& p, int64_t now, Reply& r) {
  // Behind the letter come a two-byte type code and a two-byte address, then a mask for a flag or
  // first index and count for a range, then the values of a write. The offsets below count from
  // the type code. Checks of form come first, then access rights, faults, and last the read or
  // write itself.
  auto& c = b_.core;
  const bool isWrite = p[0] == 'W';
  r.command = isWrite ? "W" : "R";
  const std::string pre = isWrite ? "?w:" : "?r:";
  const bool strict = c.opt.strict;
  auto refuse = [&](const std::string& why) { r.refuse(pre + why); };
  // Refused before the address is decoded, so such a request names no symbol and touches no fault.
  if (!c.appRunning) return refuse("stopped");
  const uint8_t* d = p.data() + 1;
  size_t n = p.size() - 1;
  if (n < 4) return refuse("length");
  int code = static_cast<int>(getBE(d, 2));
  int addr = static_cast<int>(getBE(d + 2, 2));
  const auto* at = c.syms.atAddress(addr);
  if (!at) return refuse("address");
  // These codes mark the write of an element range and leave out 102. Reads do not use them; there
  // a length of 8 marks the range.
  bool multi = (code >= 97 && code <= 101) || (code >= 103 && code <= 107);
  bool flagCode = code == 6 || code == 18 || code == 36;

  // Which symbol: flags are told apart by their mask.
  int id = -1;
  // Stays -1 when the request is too short to hold a mask or the code is not a flag code, and then
  // no flag matches.
  int mask = -1;
  if (flagCode && n >= 6) mask = static_cast<int>(getBE(d + 4, 2));
  // Several symbols can share an address. With flags of masks 1 and 4 there, a request with mask 4
  // picks the second; among symbols that are not flags the first one wins.
  for (int s : *at) {
    const auto& def = c.syms.def(s);
    if (def.type() == DType::Flag) {
      if (mask >= 0 && def.mask == mask) id = s;
    } else if (id < 0) {
      id = s;
    }
  }
  // Lenient mode falls back to the first symbol at the address when neither type nor mask singles
  // one out.
  if (id < 0) {
    if (strict) return refuse(flagCode ? "mask" : "type");
    id = (*at)[0];
  }
  const SymbolDef& def = c.syms.def(id);
  RequestContext ctx{r.command, def.name};
  r.symbol = def.name;
  int first = 1, count = 1;
  size_t valueOffset = 4;

  if (!isWrite) {
    if (code != def.code && strict) return refuse("type");
    if (def.type() == DType::Flag) {
      if (n != 6 && strict) return refuse("length");
      if (mask != def.mask && strict) return refuse("mask");
    } else if (def.isArray()) {
      if (n == 8) {
        first = static_cast<int>(getBE(d + 4, 2));
        count = static_cast<int>(getBE(d + 6, 2));
        // Indexes start at 1. In an array of 10, first 8 with count 3 ends at element 10 and
        // passes, while count 4 would end at 11 and is refused.
        if (first < 1 || first + count - 1 > def.count) return refuse("index");
      } else if (strict) {
        return refuse("length");
      }
    } else if (n != 4 && strict) {
      return refuse("length");
    }
  } else {
    if (multi) {
      if (!def.isArray() || def.multiCode() != code) return refuse("type");
      if (n < 8) return refuse("length");
      first = static_cast<int>(getBE(d + 4, 2));
      count = static_cast<int>(getBE(d + 6, 2));
      valueOffset = 8;
      if (first < 1 || first + count - 1 > def.count) return refuse("index");
      // The length must fit exactly: three elements of four bytes need 8 + 12 = 20. This also
      // keeps the decoding loop inside the payload.
      if (n != 8 + static_cast<size_t>(count) * wireWidth(def.type())) return refuse("length");
    } else {
      // lenient: a scalar write at an array's address goes to element 1
      if ((def.isArray() || code != def.code) && strict) return refuse("type");
      if (def.type() == DType::Flag) {
        // Code, address, mask and one value byte make 7, so the value sits at offset 6 instead of
        // 4. This length is checked in lenient mode too.
        if (n != 7) return refuse("length");
        if (mask != def.mask && strict) return refuse("mask");
        valueOffset = 6;
      } else if (n != 4 + static_cast<size_t>(wireWidth(def.type()))) {
        return refuse("length");
      }
    }
    if (def.readOnly) {
      // Lenient mode acknowledges the write but stores nothing, and neither records it nor runs
      // its after-effects.
      if (strict) return refuse("readonly");
      putText(r.payload, "w");
      return;
    }
    if (c.isSysEdit(id) && !b_.settings.writeAllowed()) return refuse("settings");
  }
  // Zero for both tells the fault filters that the request is not for an array.
  ctx.first = def.isArray() ? first : 0;
  ctx.count = def.isArray() ? count : 0;

  // Settings items: an exchange can be cut off after k items on purpose.
  if (c.isSysEdit(id) && b_.settings.itemAccess(isWrite, now)) {
    r.silent = true;
    r.firedFaults.push_back(faultKind(isWrite ? FaultId::SettingsStopMidwrite : FaultId::SettingsStopReadback).name);
    return;
  }
  // Placed after the checks, so a malformed request gets its own refusal, and before any value is
  // read or stored, so a failed write leaves the symbol unchanged.
  if (preFaults(ctx, r, now)) return;

  if (!isWrite) {
    // Computed symbols are brought up to this moment before they are encoded; without this the
    // answer could carry an old value.
    b_.refreshComputed(id, now);
    const bool range = def.isArray() && n == 8;
    // The whole answer's room at once, not a growth per byte.
    r.payload.reserve(1 + static_cast<size_t>(range ? count : 1) * wireWidth(def.type()));
    putText(r.payload, "r");
    if (range) {
      for (int i = 0; i < count; ++i) c.syms.encode(id, first + i, r.payload);
    } else {
      // A scalar, or an array read without a range in lenient mode, answers with element 1 alone.
      c.syms.encode(id, 1, r.payload);
    }
    // Alters only the answer, and only when the command has returned to 0; the stored value stays,
    // so the board itself carries on as usual.
    if (id == c.ids.command && b_.settings.commandValue() == 0 && c.faults.active(FaultId::SettingsNeverZero, now))
      r.payload.back() = 3;
  } else {
    const uint8_t* v = d + valueOffset;
    int w = wireWidth(def.type());
    for (int i = 0; i < count; ++i) {
      double x = 0;
      if (!c.syms.decode(id, v + i * w, x, strict)) return refuse("value");
      c.syms.set(id, x, first + i);
    }
    // Both run once for the whole range, after its last element is stored, so the follow-up work
    // sees the complete write.
    b_.recordWrite(id, first, count);
    b_.afterWrite(id, first, count, now);
    putText(r.payload, "w");
  }
  // Comes last because it edits the finished payload, whose first byte must already be the echo.
  applyAnswerFaults(r, ctx, now);
}

}  // namespace bemu
