// Requests of the frame protocol: status and identity commands, symbol reads and writes,
// file packets and the firmware commands.
#include "board.h"

#include "digest.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

namespace bemu {

namespace {

bool startsWith(const Bytes& p, const char* s) {
  size_t n = std::strlen(s);
  return p.size() >= n && std::memcmp(p.data(), s, n) == 0;
}

Bytes textBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

const char* kCommands[] = {"TC", "YR", "UA", "IA", "II", "IS", "IB", "IL",
                           "IG", "GZ", "GR", "MF", "GI", "GT", "MB", "MR"};

bool isCommand(const Bytes& p) {
  if (p.size() < 2) return false;
  for (const char* c : kCommands)
    if (p[0] == uint8_t(c[0]) && p[1] == uint8_t(c[1])) return true;
  return false;
}

}  // namespace

Reply Board::refuse(Reply r, const std::string& text) {
  r.payload = textBytes(text);
  r.refused = true;
  return r;
}

int Board::runMode() const {
  if (modeOverride_ >= 0) return modeOverride_;
  return appRunning_ ? 3 : 2;
}

Identity Board::effectiveIdentity(int64_t now) const {
  Identity id = ident_;
  if (auto f = faults_.active("board_type", now)) id.cpuId = f->intParam("value", id.cpuId);
  if (auto f = faults_.active("hardware_id", now)) id.hardwareId = f->intParam("value", id.hardwareId);
  if (auto f = faults_.active("interface_level", now)) id.interfaceLevel = f->intParam("value", id.interfaceLevel);
  if (auto f = faults_.active("project_id", now)) id.projectId = f->strParam("value", "");
  return id;
}

std::array<uint32_t, 4> Board::checksums() const {
  // configuration, code, symbol table, source: stable for one configuration, changed by any
  // change of the table or of the application.
  std::string table = syms_.tableText();
  Identity id = effectiveIdentity(monoMs());
  std::string cfg = "cfg|" + std::to_string(id.interfaceLevel) + "|" + std::to_string(id.appVersion) + "|" +
                    std::to_string(id.appRelease) + "|" + id.options + "|" + id.projectId;
  uint32_t code =
      appCodeCrc_
          ? appCodeCrc_
          : crc32Of("app|" + id.projectId + "|" + std::to_string(id.appVersion) + "|" + std::to_string(id.appRelease));
  return {crc32Of(cfg), code, crc32Of(table), crc32Of(id.projectId + "|" + table)};
}

bool Board::preFaults(const RequestContext& ctx, Reply& r, int64_t now) {
  auto fire = [&](const Fault* f) {
    r.firedFaults.push_back(f->name);
    rec_.add("fault", {{"name", f->name}, {"command", ctx.command}, {"symbol", ctx.symbol}});
  };
  if (auto f = faults_.take("silence", ctx, now)) {
    fire(f);
    r.silent = true;
    return true;
  }
  if (auto f = faults_.take("refuse", ctx, now)) {
    fire(f);
    r.payload = textBytes(f->strParam("text", "?e"));
    if (r.payload.empty() || r.payload[0] != '?') r.payload.insert(r.payload.begin(), '?');
    r.refused = true;
    return true;
  }
  for (const char* name : {"fail_reads", "block_error", "crc_unreadable"}) {
    if (ctx.command != "R") break;
    if (auto f = faults_.take(name, ctx, now)) {
      fire(f);
      if (f->strParam("mode", "refuse") == "silent")
        r.silent = true;
      else
        r = refuse(r, "?r:failed");
      return true;
    }
  }
  if (ctx.command == "W") {
    if (auto f = faults_.take("fail_writes", ctx, now)) {
      fire(f);
      if (f->strParam("mode", "refuse") == "silent")
        r.silent = true;
      else
        r = refuse(r, "?w:failed");
      return true;
    }
  }
  return false;
}

void Board::applyAnswerFaults(Reply& r, const RequestContext& ctx, int64_t now) {
  auto fire = [&](const Fault* f) {
    r.firedFaults.push_back(f->name);
    rec_.add("fault", {{"name", f->name}, {"command", ctx.command}, {"symbol", ctx.symbol}});
  };
  if (auto f = faults_.take("wrong_echo", ctx, now)) {
    fire(f);
    std::string echo = f->strParam("echo", "");
    size_t n = ctx.command == "R" || ctx.command == "W" ? 1 : 2;
    if (echo.empty()) {
      for (size_t i = 0; i < n && i < r.payload.size(); ++i)
        r.payload[i] = static_cast<uint8_t>(std::toupper(r.payload[i]));
    } else if (r.payload.size() >= n) {
      r.payload.erase(r.payload.begin(), r.payload.begin() + static_cast<long>(n));
      r.payload.insert(r.payload.begin(), echo.begin(), echo.end());
    }
  }
  if (auto f = faults_.take("late", ctx, now)) {
    fire(f);
    r.delayMs = f->intParam("ms", 4001);
  }
  if (auto f = faults_.take("slow_bytes", ctx, now)) {
    fire(f);
    r.slowBytesMs = f->intParam("ms", 3500);
  }
  if (auto f = faults_.take("bad_checksum", ctx, now)) {
    fire(f);
    r.badChecksum = true;
  }
  if (auto f = faults_.take("length_byte", ctx, now)) {
    fire(f);
    if (f->params.contains("value")) r.lengthByte = static_cast<uint8_t>(f->intParam("value", 0xFF));
    r.missingBytes = f->intParam("missing", 0);
  }
  if (auto f = faults_.take("junk_before", ctx, now)) {
    fire(f);
    Bytes b;
    if (!fromHex(f->strParam("hex", "0102"), b)) b = {1, 2};
    r.junkBefore = b;
  }
  if (auto f = faults_.take("trailing", ctx, now)) {
    fire(f);
    if (f->params.value("frame", false)) {
      r.secondFrame = true;
    } else {
      Bytes b;
      if (!fromHex(f->strParam("hex", "0304"), b)) b = {3, 4};
      r.trailing = b;
    }
  }
  if (auto f = faults_.take("no_continuation_wait", ctx, now)) {
    fire(f);
    r.noContinuationWait = true;
  }
  if (auto f = faults_.take("chain_break", ctx, now)) {
    fire(f);
    r.chainBreakAfter = f->intParam("after", 1);
  }
  if (auto f = faults_.take("drop", ctx, now)) {
    fire(f);
    if (f->strParam("when", "request") == "mid_frame")
      r.dropMidFrame = true;
    else
      r.dropBefore = true;
  }
}

// ---------------------------------------------------------------------------------------------

Reply Board::handle(const Bytes& p, bool part, int64_t now) {
  Reply r;
  if (file_.active) return filePacket(p, part, now, r);
  bool boot = !appRunning_;
  if (p.size() >= 8 && (startsWith(p, "MF21") || startsWith(p, "MF22") || startsWith(p, "MS12"))) {
    startFile(p, part, now, r);
    return r;
  }
  if (part && boot) {
    startFile(p, part, now, r);
    return r;
  }
  if (part) {
    r.command = "?";
    return refuse(r, "?c:length");
  }
  if (!p.empty() && (p[0] == 'R' || p[0] == 'W')) return symbolRequest(p, now, r);
  if (isCommand(p)) {
    std::string cmd(p.begin(), p.begin() + 2);
    return command(cmd, Bytes(p.begin() + 2, p.end()), now, r);
  }
  if (boot && !p.empty()) {
    startFile(p, part, now, r);
    return r;
  }
  r.command = p.empty() ? "" : std::string(p.begin(), p.begin() + std::min<size_t>(2, p.size()));
  RequestContext ctx{r.command};
  if (preFaults(ctx, r, now)) return r;
  return refuse(r, "?c");
}

Bytes Board::identityAnswer(const std::string& cmd) {
  int64_t now = monoMs();
  Identity id = effectiveIdentity(now);
  Bytes out;
  if (cmd == "IB") {
    putText(out, "ib");
    out.push_back(static_cast<uint8_t>(id.cpuId));
  } else if (cmd == "IL") {
    putText(out, "il");
    Bytes d(117, 0);
    d[9] = uint8_t(id.serial >> 24);
    d[10] = uint8_t(id.serial >> 16);
    d[11] = uint8_t(id.serial >> 8);
    d[12] = uint8_t(id.serial);
    d[52] = static_cast<uint8_t>(id.hardwareId);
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
    bool titled = appInstalled_ && !faults_.active("no_app", now);
    if (titled) putText(out, id.projectId);
  } else if (cmd == "IA") {
    putText(out, "ia");
    auto cs = staleChecksums_ ? *staleChecksums_ : checksums();
    for (uint32_t c : cs) putBE(out, c, 4);
  } else if (cmd == "IS") {
    putText(out, "is");
    int mode = runMode();
    if (auto f = faults_.active("mode", now)) mode = f->intParam("value", mode);
    out.push_back(static_cast<uint8_t>(mode));
    out.push_back(0);  // run-time error
    out.push_back(0);  // warning
    putBE(out, 1, 2);  // tasks time
    putBE(out, 1, 2);  // active task
    out.push_back(0);  // flag of the active task
    putBE(out, 0, 4);  // not used
    putBE(out, static_cast<uint32_t>(now - bootMs_), 4);
    out.push_back(23);  // used data memory
    out.push_back(41);  // used code memory
    out.push_back(7);   // used retentive memory
  }
  return out;
}

Reply Board::command(const std::string& cmd, const Bytes& data, int64_t now, Reply r) {
  r.command = cmd;
  RequestContext ctx{cmd};
  if (preFaults(ctx, r, now)) return r;
  bool dataOk = cmd == "YR" ? data.size() == 2 : cmd == "MF" ? true : data.empty();
  if (!dataOk && opt_.strict) return refuse(r, "?c:data");
  bool boot = !appRunning_;
  bool noApp = !appInstalled_ || faults_.active("no_app", now);

  if (cmd == "TC") {
    putText(r.payload, "tc");
    if (programAfterTc_ && !programPending_.empty()) {
      r.rebootAfter = true;
      r.rebootMode = 2;
      programAfterTc_ = false;
      programDueMs_ = -1;
    }
  } else if (cmd == "YR") {
    bool user = opt_.portUser || faults_.take("port_kind_user", ctx, now);
    r = refuse(r, user ? "?u" : "?y");
    r.refused = false;  // "?y" is the normal answer of the programming port
  } else if (cmd == "UA") {
    if (noApp) return refuse(r, "?s");
    putText(r.payload, "ua");
    putText(r.payload, syms_.tableText());
  } else if (cmd == "IA" || cmd == "II" || cmd == "IS" || cmd == "IB" || cmd == "IL" || cmd == "IG") {
    if (cmd == "IA" && noApp) {
      putText(r.payload, "ia");
      r.payload.resize(r.payload.size() + 16, 0);
    } else {
      r.payload = identityAnswer(cmd);
    }
    static const std::pair<const char*, const char*> lengths[] = {
        {"IA", "ia_length"}, {"IS", "is_length"}, {"IL", "il_length"}, {"IG", "ig_length"}};
    for (auto [c, name] : lengths) {
      if (cmd != c) continue;
      if (auto f = faults_.take(name, ctx, now)) {
        int bytes = f->intParam("bytes", static_cast<int>(r.payload.size()) - 3);
        r.payload.resize(2 + static_cast<size_t>(std::max(0, bytes)), 0);
        r.firedFaults.push_back(name);
        rec_.add("fault", {{"name", name}, {"command", cmd}});
      }
    }
  } else if (cmd == "GZ") {
    putText(r.payload, "gz");
    r.rebootAfter = true;
    r.rebootMode = 2;
  } else if (cmd == "GR") {
    if (faults_.take("run_refuse", ctx, now)) return refuse(r, "?g");
    if (boot) {
      if (noApp) return refuse(r, "?g:no application");
      appRunning_ = true;
      modeOverride_ = -1;
      setState(kIdle, "application started");
      rec_.add("mode", {{"mode", 3}, {"why", "GR"}});
    }
    putText(r.payload, "gr");
  } else if (cmd == "MF") {
    return mfCommand(data, now, r);
  } else {
    return refuse(r, "?c");
  }
  applyAnswerFaults(r, ctx, now);
  return r;
}

// ---------------------------------------------------------------------------------------------

Reply Board::mfCommand(const Bytes& data, int64_t now, Reply r) {
  RequestContext ctx{"MF"};
  if (data.size() != 2) return refuse(r, "?f");
  std::string sub(data.begin(), data.end());
  if (sub == "00") {
    putText(r.payload, "mf00");
    r.payload.push_back('1');
    if (auto f = faults_.take("bootloader", ctx, now)) {
      std::string v = f->strParam("answer", "refuse");
      r.firedFaults.push_back("bootloader");
      if (v == "third")
        r.payload.back() = '0';
      else if (v == "short")
        r.payload.pop_back();
      else
        return refuse(r, "?f");
    }
  } else if (sub == "41" || sub == "42") {
    const Bytes& img = sub == "41" ? osImage_ : pldImage_;
    if (img.empty()) return refuse(r, "?f");
    auto md5 = md5Of(img);
    if (auto f = faults_.take("md5_wrong", ctx, now)) {
      int digit = std::clamp(f->intParam("digit", 0), 0, 31);
      md5[digit / 2] ^= (digit % 2) ? 0x01 : 0x10;
      r.firedFaults.push_back("md5_wrong");
    }
    (sub == "41" ? osVerified_ : pldVerified_) = true;
    putText(r.payload, "mf" + sub);
    r.payload.insert(r.payload.end(), md5.begin(), md5.end());
    rec_.add("firmware", {{"step", "verify"}, {"image", sub == "41" ? "os" : "pld"}, {"md5", toHex(md5.data(), 16)}});
  } else if (sub == "51" || sub == "52") {
    bool verified = sub == "51" ? osVerified_ : pldVerified_;
    if (!verified) return refuse(r, "?f");
    if (faults_.take("program_refuse", ctx, now)) return refuse(r, "?f");
    putText(r.payload, "mf" + sub);
    programPending_ = sub == "51" ? "os" : "pld";
    programAfterTc_ = true;
    programDueMs_ = now + 1000;
    rec_.add("firmware", {{"step", "program"}, {"image", programPending_}});
  } else {
    return refuse(r, "?f");
  }
  applyAnswerFaults(r, ctx, now);
  return r;
}

// ---------------------------------------------------------------------------------------------

bool Board::startFile(const Bytes& p, bool part, int64_t now, Reply& r) {
  r.command = "FILE";
  std::string kind = startsWith(p, "MF21")   ? "os"
                     : startsWith(p, "MF22") ? "pld"
                     : startsWith(p, "MS12") ? "ethercat"
                                             : "application";
  if (appRunning_) {
    r = refuse(r, "?p#not in bootloader mode.");
    rec_.add("file", {{"type", kind}, {"refused", "not in bootloader mode"}});
    return false;
  }
  file_ = FileRx{};
  file_.active = true;
  file_.kind = kind;
  r = filePacket(p, part, now, r);
  return true;
}

Reply Board::filePacket(const Bytes& p, bool part, int64_t now, Reply r) {
  r.command = "FILE";
  ++file_.packets;
  RequestContext ctx{"FILE"};
  ctx.packet = file_.packets;
  if (preFaults(ctx, r, now)) {
    if (r.refused) file_ = FileRx{};
    return r;
  }
  if (auto f = faults_.take("packet_refuse", ctx, now)) {
    r.firedFaults.push_back("packet_refuse");
    rec_.add("file", {{"type", file_.kind}, {"refused", f->strParam("text", "?pd")}, {"packet", file_.packets}});
    file_ = FileRx{};
    std::string t = f->strParam("text", "?pd");
    if (t.empty() || t[0] != '?') t = "?" + t;
    return refuse(r, t);
  }
  constexpr size_t kMaxFile = 64u << 20;
  if (file_.raw.size() + p.size() > kMaxFile) {
    rec_.add("file", {{"type", file_.kind}, {"refused", "too large"}});
    file_ = FileRx{};
    return refuse(r, "?pm");
  }
  file_.raw.insert(file_.raw.end(), p.begin(), p.end());
  r.payload.clear();  // acknowledgement: an empty frame
  if (!part) finishFile(now, r);
  // "last": only the acknowledgement of the last packet comes late.
  const Fault* late = faults_.active("packet_ack_late", now);
  if (late && (!late->params.value("last", false) || !part)) {
    if (auto f = faults_.take("packet_ack_late", ctx, now)) {
      r.delayMs = f->intParam("ms", 3500);
      r.firedFaults.push_back("packet_ack_late");
    }
  }
  if (!r.refused) applyAnswerFaults(r, ctx, now);
  return r;
}

void Board::finishFile(int64_t now, Reply& r) {
  FileRx f = std::move(file_);
  file_ = FileRx{};
  json e = {{"type", f.kind}, {"packets", f.packets}};
  auto refuseFile = [&](const char* why) {
    e["refused"] = why;
    rec_.add("file", e);
    r = refuse(r, "?pd");
  };
  if (f.kind == "os" || f.kind == "pld") {
    uint32_t declared = static_cast<uint32_t>(getBE(f.raw.data() + 4, 4));
    Bytes image(f.raw.begin() + 8, f.raw.end());
    e["declared"] = declared;
    e["received"] = image.size();
    if (image.size() != declared) return refuseFile("length differs from header");
    auto md5 = md5Of(image);
    e["md5"] = toHex(md5.data(), 16);
    if (f.kind == "os") {
      osImage_ = std::move(image);
      osVerified_ = false;
    } else {
      pldImage_ = std::move(image);
      pldVerified_ = false;
    }
    rec_.add("file", e);
  } else if (f.kind == "ethercat") {
    uint32_t declared = static_cast<uint32_t>(getBE(f.raw.data() + 4, 4));
    auto bar = std::find(f.raw.begin() + 8, f.raw.end(), uint8_t('|'));
    if (bar == f.raw.end()) return refuseFile("no name separator");
    std::string name(f.raw.begin() + 8, bar);
    Bytes data(bar + 1, f.raw.end());
    e["name"] = name;
    e["declared"] = declared;
    e["received"] = data.size();
    if (data.size() != declared) return refuseFile("length differs from header");
    e["md5"] = toHex(md5Of(data).data(), 16);
    rec_.add("file", e);
  } else {
    auto md5 = md5Of(f.raw);
    e["received"] = f.raw.size();
    e["md5"] = toHex(md5.data(), 16);
    bool noApp = faults_.active("no_app", now) != nullptr;
    appInstalled_ = !noApp;
    appCodeCrc_ = noApp ? 0 : [&] {
      Crc32 c;
      c.add(f.raw);
      return c.value();
    }();
    applyImageIdentity(f.raw, "BEMUAPP1");
    e["installed"] = appInstalled_;
    rec_.add("file", e);
    // The board restarts into its bootloader as soon as the image is acknowledged.
    r.rebootAfter = true;
    r.rebootMode = 2;
  }
}

void Board::applyImageIdentity(const Bytes& image, const char* magic) {
  if (image.size() < 8 || std::memcmp(image.data(), magic, 8) != 0) return;
  size_t end = std::min<size_t>(image.size(), 8 + 4096);
  auto zero = std::find(image.begin() + 8, image.begin() + static_cast<long>(end), uint8_t(0));
  std::string text(image.begin() + 8, zero);
  if (!pendingIdentSet_) pendingIdent_ = ident_;
  json j = json::object();
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string k = line.substr(0, eq), v = line.substr(eq + 1);
    static const std::map<std::string, std::string> alias = {{"version", "app_version"}, {"release", "app_release"}};
    if (auto a = alias.find(k); a != alias.end()) k = a->second;
    static const std::set<std::string> texts = {"project_id", "options", "os_name", "hardware_version"};
    if (texts.count(k)) {
      j[k] = v;
    } else {
      char* e = nullptr;
      long long n = std::strtoll(v.c_str(), &e, 0);
      if (*e == 0 && !v.empty()) j[k] = n;
    }
  }
  std::string err;
  Identity next = pendingIdent_;
  if (next.apply(j, &err)) {
    pendingIdent_ = next;
    pendingIdentSet_ = true;
  } else {
    rec_.add("firmware", {{"step", "image identity ignored"}, {"error", err}});
  }
}

// ---------------------------------------------------------------------------------------------

Reply Board::symbolRequest(const Bytes& p, int64_t now, Reply r) {
  bool isWrite = p[0] == 'W';
  r.command = isWrite ? "W" : "R";
  const std::string pre = isWrite ? "?w:" : "?r:";
  const bool strict = opt_.strict;
  if (!appRunning_) return refuse(r, pre + "stopped");
  const uint8_t* d = p.data() + 1;
  size_t n = p.size() - 1;
  if (n < 4) return refuse(r, pre + "length");
  int code = static_cast<int>(getBE(d, 2));
  int addr = static_cast<int>(getBE(d + 2, 2));
  const auto* at = syms_.atAddress(addr);
  if (!at) return refuse(r, pre + "address");
  bool multi = (code >= 97 && code <= 101) || (code >= 103 && code <= 107);
  bool flagCode = code == 6 || code == 18 || code == 36;

  // Which symbol: flags are told apart by their mask.
  int id = -1;
  int mask = -1;
  if (flagCode && n >= 6) mask = static_cast<int>(getBE(d + 4, 2));
  for (int c : *at) {
    const auto& def = syms_.def(c);
    if (def.type() == DType::Flag) {
      if (mask >= 0 && def.mask == mask) id = c;
    } else if (id < 0) {
      id = c;
    }
  }
  if (id < 0) {
    if (strict) return refuse(r, pre + (flagCode ? "mask" : "type"));
    id = (*at)[0];
  }
  const SymbolDef& def = syms_.def(id);
  RequestContext ctx{r.command, def.name};
  int first = 1, count = 1;
  size_t valueOffset = 4;

  if (!isWrite) {
    if (code != def.code && strict) return refuse(r, pre + "type");
    if (def.type() == DType::Flag) {
      if (n != 6 && strict) return refuse(r, pre + "length");
      if (mask != def.mask && strict) return refuse(r, pre + "mask");
    } else if (def.isArray()) {
      if (n == 8) {
        first = static_cast<int>(getBE(d + 4, 2));
        count = static_cast<int>(getBE(d + 6, 2));
        if (first < 1 || first + count - 1 > def.count) return refuse(r, pre + "index");
      } else if (strict) {
        return refuse(r, pre + "length");
      }
    } else if (n != 4 && strict) {
      return refuse(r, pre + "length");
    }
  } else {
    if (multi) {
      if (!def.isArray() || def.multiCode() != code) return refuse(r, pre + "type");
      if (n < 8) return refuse(r, pre + "length");
      first = static_cast<int>(getBE(d + 4, 2));
      count = static_cast<int>(getBE(d + 6, 2));
      valueOffset = 8;
      if (first < 1 || first + count - 1 > def.count) return refuse(r, pre + "index");
      if (n != 8 + static_cast<size_t>(count) * wireWidth(def.type())) return refuse(r, pre + "length");
    } else {
      if (def.isArray()) {
        if (strict) return refuse(r, pre + "type");
        // lenient: a scalar write at an array's address goes to element 1
      } else if (code != def.code && strict) {
        return refuse(r, pre + "type");
      }
      if (def.type() == DType::Flag) {
        if (n != 7) return refuse(r, pre + "length");
        if (mask != def.mask && strict) return refuse(r, pre + "mask");
        valueOffset = 6;
      } else if (n != 4 + static_cast<size_t>(wireWidth(def.type()))) {
        return refuse(r, pre + "length");
      }
    }
    std::string why;
    if (def.readOnly) {
      if (strict) return refuse(r, "?w:readonly");
      putText(r.payload, "w");
      return r;
    }
    if (!writeAllowed(id, why)) return refuse(r, "?w:" + why);
  }
  ctx.first = def.isArray() ? first : 0;
  ctx.count = def.isArray() ? count : 0;

  // Settings items: an exchange can be cut off after k items on purpose.
  bool sysEdit =
      firstSysEdit_ >= 0 && id >= firstSysEdit_ && id < firstSysEdit_ + static_cast<int>(live_.items().size()) + 6;
  if (sysEdit && xfer_ != Xfer::Idle) {
    const char* stop = isWrite ? "settings_stop_midwrite" : "settings_stop_readback";
    bool inPhase = isWrite ? xfer_ == Xfer::WriteOpen : xfer_ == Xfer::ReadOpen;
    if (auto f = faults_.active(stop, now); f && inPhase && xferAccesses_ >= f->intParam("after", 10)) {
      r.silent = true;
      r.firedFaults.push_back(stop);
      return r;
    }
    ++xferAccesses_;
    xferTrafficMs_ = now;
  }
  if (preFaults(ctx, r, now)) return r;

  if (!isWrite) {
    refreshComputed(id, now);
    putText(r.payload, "r");
    if (def.isArray() && n == 8) {
      for (int i = 0; i < count; ++i) syms_.encode(id, first + i, r.payload);
    } else {
      syms_.encode(id, 1, r.payload);
    }
    if (id == idCmd_ && cmdValue_ == 0 && faults_.active("settings_never_zero", now)) {
      r.payload.back() = 3;
    }
  } else {
    const uint8_t* v = d + valueOffset;
    int w = wireWidth(def.type());
    for (int i = 0; i < count; ++i) {
      double x = 0;
      if (!syms_.decode(id, v + i * w, x, strict)) return refuse(r, "?w:value");
      syms_.set(id, x, first + i);
    }
    recordWrite(id, first, count);
    afterWrite(id, first, count, now);
    putText(r.payload, "w");
  }
  applyAnswerFaults(r, ctx, now);
  return r;
}

}  // namespace bemu
