/*
 * Takes files in packets, checks them and carries firmware images through to the reboot that
 * programs them. startFile() opens a reception, filePacket() gathers the bytes in file_, and
 * finishFile() checks the whole file: an application takes effect there and asks for a reboot,
 * while an operating-system or PLD image is kept for the MF commands. Those have to come in order,
 * verify (41, 42) before program (51, 52). Programming itself happens in onRebootDone(), and
 * identity changes gather in the core's pendingIdent.
 */
#include "firmware.h"

#include "board.h"
#include "digest.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

namespace bemu {

namespace {

// The size test comes first, so a packet shorter than the prefix is not read past its end.
bool startsWith(const Bytes& p, const char* s) {
  size_t n = std::strlen(s);
  return p.size() >= n && std::memcmp(p.data(), s, n) == 0;
}

}  // namespace

// The kind is decided by the opening letters of the first packet alone; whatever has none of the
// three known prefixes counts as an application.
void Firmware::startFile(const Bytes& p, bool part, int64_t now, Reply& r) {
  r.command = "FILE";
  std::string kind = startsWith(p, "MF21")   ? "os"
                     : startsWith(p, "MF22") ? "pld"
                     : startsWith(p, "MS12") ? "ethercat"
                                             : "application";
  if (b_.core.appRunning) {
    r.refuse("?p#not in bootloader mode.");
    b_.core.rec.add("file", {{"type", kind}, {"refused", "not in bootloader mode"}});
    return;
  }
  // A new first packet discards a reception that was still open.
  file_ = FileRx{};
  file_.active = true;
  file_.kind = kind;
  filePacket(p, part, now, r);
}

void Firmware::filePacket(const Bytes& p, bool part, int64_t now, Reply& r) {
  auto& c = b_.core;
  r.command = "FILE";
  // Counted before the faults are asked, so that a fault set for packet 1 matches the first one.
  ++file_.packets;
  RequestContext ctx{"FILE"};
  ctx.packet = file_.packets;
  if (b_.protocol.preFaults(ctx, r, now)) {
    // Only a refusal ends the reception. Otherwise the file stays open, with this packet counted
    // but its bytes not added.
    if (r.refused) file_ = FileRx{};
    return;
  }
  if (auto f = c.faults.take(FaultId::PacketRefuse, ctx, now)) {
    r.firedFaults.push_back(f->name);
    std::string t = f->strParam("text", "?pd");
    c.rec.add("file", {{"type", file_.kind}, {"refused", t}, {"packet", file_.packets}});
    file_ = FileRx{};
    // A refusal has to open with a question mark: "pd" becomes "?pd", and an empty text becomes
    // "?".
    if (t.empty() || t[0] != '?') t = "?" + t;
    r.refuse(t);
    return;
  }
  constexpr size_t kMaxFile = 64u << 20;
  // Tested before the bytes are added, so the buffer never grows beyond 64 MiB.
  if (file_.raw.size() + p.size() > kMaxFile) {
    c.rec.add("file", {{"type", file_.kind}, {"refused", "too large"}});
    file_ = FileRx{};
    r.refuse("?pm");
    return;
  }
  file_.raw.insert(file_.raw.end(), p.begin(), p.end());
  r.payload.clear();  // acknowledgement: an empty frame
  // Closes the file before the late-answer fault is looked at, and may turn the empty
  // acknowledgement into a refusal.
  if (!part) finishFile(now, r);
  // "last": only the acknowledgement of the last packet comes late.
  const Fault* late = c.faults.active(FaultId::PacketAckLate, now);
  // active() only looks, while take() uses up an occurrence. Asking in this order keeps a fault
  // with "last" from being spent on the earlier packets.
  if (late && (!late->boolParam("last", false) || !part)) {
    if (auto f = c.faults.take(FaultId::PacketAckLate, ctx, now)) {
      r.delayMs = f->intParam("ms", 3500);
      r.firedFaults.push_back(f->name);
    }
  }
  if (!r.refused) b_.protocol.applyAnswerFaults(r, ctx, now);
}

void Firmware::finishFile(int64_t now, Reply& r) {
  auto& c = b_.core;
  // Moved out and reset first, so the reception is closed whichever way this method returns.
  FileRx f = std::move(file_);
  file_ = FileRx{};
  json e = {{"type", f.kind}, {"packets", f.packets}};
  auto refuseFile = [&](const char* why) {
    e["refused"] = why;
    c.rec.add("file", e);
    r.refuse("?pd");
  };
  // Operating-system, PLD and EtherCAT files open with 4 letters and a 4-byte length; a file
  // shorter than that header has no length to read.
  constexpr size_t kHeader = 8;
  if (f.kind != "application" && f.raw.size() < kHeader) return refuseFile("shorter than its header");
  if (f.kind == "os" || f.kind == "pld") {
    uint32_t declared = static_cast<uint32_t>(getBE(f.raw.data() + 4, 4));
    Bytes image(f.raw.begin() + kHeader, f.raw.end());
    e["declared"] = declared;
    e["received"] = image.size();
    // The length counts what follows the 8-byte header: a file of 4104 bytes must declare 4096.
    if (image.size() != declared) return refuseFile("length differs from header");
    auto md5 = md5Of(image);
    e["md5"] = toHex(md5.data(), 16);
    if (f.kind == "os") {
      osImage_ = std::move(image);
      // A fresh image needs its own verify command; the mark of the one it replaces must not let
      // it be programmed.
      osVerified_ = false;
    } else {
      pldImage_ = std::move(image);
      pldVerified_ = false;
    }
    c.rec.add("file", e);
  } else if (f.kind == "ethercat") {
    uint32_t declared = static_cast<uint32_t>(getBE(f.raw.data() + 4, 4));
    // The name runs from the header to the first bar, and the declared length covers only the data
    // after it. With a 5-letter name and 100 bytes of data the file has 8 + 5 + 1 + 100 = 114
    // bytes and declares 100. The data is checked and recorded, not kept.
    auto bar = std::find(f.raw.begin() + kHeader, f.raw.end(), uint8_t('|'));
    if (bar == f.raw.end()) return refuseFile("no name separator");
    std::string name(f.raw.begin() + kHeader, bar);
    Bytes data(bar + 1, f.raw.end());
    e["name"] = name;
    e["declared"] = declared;
    e["received"] = data.size();
    if (data.size() != declared) return refuseFile("length differs from header");
    e["md5"] = toHex(md5Of(data).data(), 16);
    c.rec.add("file", e);
  } else {
    auto md5 = md5Of(f.raw);
    e["received"] = f.raw.size();
    e["md5"] = toHex(md5.data(), 16);
    bool noApp = c.faults.active(FaultId::NoApp, now) != nullptr;
    c.appInstalled = !noApp;
    c.appCodeCrc = noApp ? 0 : crc32Of(f.raw);
    applyImageIdentity(f.raw, "BEMUAPP1");
    e["installed"] = c.appInstalled;
    c.rec.add("file", e);
    // The board restarts into its bootloader as soon as the image is acknowledged.
    r.rebootAfter = true;
    r.rebootMode = 2;
  }
}

// Reads "key=value" lines that follow the 8-byte magic, up to the first zero byte or 4096 bytes.
// An image without the magic leaves the identity as it is.
void Firmware::applyImageIdentity(const Bytes& image, const char* magic) {
  auto& c = b_.core;
  if (image.size() < 8 || std::memcmp(image.data(), magic, 8) != 0) return;
  size_t end = std::min<size_t>(image.size(), 8 + 4096);
  auto zero = std::find(image.begin() + 8, image.begin() + static_cast<long>(end), uint8_t(0));
  std::string text(image.begin() + 8, zero);
  // Starts from the running identity only when nothing is pending, so values from several images
  // add up.
  if (!c.pendingIdentSet) c.pendingIdent = c.ident;
  json j = json::object();
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    // Split at the first equals sign, so a value may contain more of them.
    std::string k = line.substr(0, eq), v = line.substr(eq + 1);
    static const std::map<std::string, std::string> alias = {{"version", "app_version"}, {"release", "app_release"}};
    if (auto a = alias.find(k); a != alias.end()) k = a->second;
    static const std::set<std::string> texts = {"project_id", "options", "os_name", "hardware_version"};
    if (texts.count(k)) {
      j[k] = v;
    } else {
      char* e = nullptr;
      errno = 0;
      // Base 0 accepts prefixes: "0x10" is 16 and "010" is 8. A value with trailing characters, an
      // empty one or one that overflows is left out without an error; errno is cleared beforehand
      // because strtoll does not reset it.
      long long n = std::strtoll(v.c_str(), &e, 0);
      if (*e == 0 && !v.empty() && errno == 0) j[k] = n;
    }
  }
  std::string err;
  // Applied to a copy, so a rejected set of values cannot leave the pending identity half changed.
  Identity next = c.pendingIdent;
  if (next.apply(j, &err)) {
    c.pendingIdent = next;
    c.pendingIdentSet = true;
  } else {
    c.rec.add("firmware", {{"step", "image identity ignored"}, {"error", err}});
  }
}

void Firmware::mfCommand(const Bytes& data, int64_t now, Reply& r) {
  auto& c = b_.core;
  RequestContext ctx{"MF"};
  if (data.size() != 2) {
    r.refuse("?f");
    return;
  }
  std::string sub(data.begin(), data.end());
  if (sub == "00") {
    putText(r.payload, "mf00");
    r.payload.push_back('1');
    if (auto f = c.faults.take(FaultId::Bootloader, ctx, now)) {
      std::string v = f->strParam("answer", "refuse");
      r.firedFaults.push_back(f->name);
      if (v == "third") {
        r.payload.back() = '0';
      } else if (v == "short") {
        r.payload.pop_back();
      } else {
        r.refuse("?f");
        return;
      }
    }
  } else if (sub == "41" || sub == "42") {
    const Bytes& img = sub == "41" ? osImage_ : pldImage_;
    if (img.empty()) {
      r.refuse("?f");
      return;
    }
    // Nothing is compared here: the digest is sent, and the image counts as verified even when the
    // fault below has altered it.
    auto md5 = md5Of(img);
    if (auto f = c.faults.take(FaultId::Md5Wrong, ctx, now)) {
      int digit = std::clamp(f->intParam("digit", 0), 0, 31);
      // Changes one hex digit of the digest, counted from the left: digit 4 alters the upper half
      // of byte 2, digit 5 its lower half.
      md5[digit / 2] ^= (digit % 2) ? 0x01 : 0x10;
      r.firedFaults.push_back(f->name);
    }
    (sub == "41" ? osVerified_ : pldVerified_) = true;
    putText(r.payload, "mf" + sub);
    r.payload.insert(r.payload.end(), md5.begin(), md5.end());
    c.rec.add("firmware", {{"step", "verify"}, {"image", sub == "41" ? "os" : "pld"}, {"md5", toHex(md5.data(), 16)}});
  } else if (sub == "51" || sub == "52") {
    bool verified = sub == "51" ? osVerified_ : pldVerified_;
    // An unverified image is refused before take() is reached, so it does not use up an occurrence
    // of the fault.
    if (!verified || c.faults.take(FaultId::ProgramRefuse, ctx, now)) {
      r.refuse("?f");
      return;
    }
    putText(r.payload, "mf" + sub);
    programPending_ = sub == "51" ? "os" : "pld";
    // Two ways lead on from here, programAfterTc() or the deadline one second later in tick();
    // whichever comes first cancels the other.
    programAfterTc_ = true;
    programDueMs_ = now + 1000;
    c.rec.add("firmware", {{"step", "program"}, {"image", programPending_}});
  } else {
    r.refuse("?f");
    return;
  }
  b_.protocol.applyAnswerFaults(r, ctx, now);
}

// Answers true once per program command. programPending_ stays set, because onRebootDone() still
// needs to know which image to program.
bool Firmware::programAfterTc() {
  if (!programAfterTc_ || programPending_.empty()) return false;
  programAfterTc_ = false;
  programDueMs_ = -1;
  return true;
}

void Firmware::tick(int64_t now) {
  if (!programPending_.empty() && programDueMs_ >= 0 && now >= programDueMs_) {
    programDueMs_ = -1;
    programAfterTc_ = false;
    b_.core.rebootRequest = 2;
  }
}

void Firmware::onRebootDone() {
  auto& c = b_.core;
  if (!programPending_.empty()) {
    const bool os = programPending_ == "os";
    const Bytes& img = os ? osImage_ : pldImage_;
    if (!c.pendingIdentSet) c.pendingIdent = c.ident;
    if (os) {
      auto md5 = md5Of(img);
      c.pendingIdent.osChecksum = static_cast<uint32_t>(getBE(md5.data(), 4));
    }
    // Set before the call below, which would otherwise copy the running identity again and lose
    // the checksum just stored.
    c.pendingIdentSet = true;
    // img refers to the stored image, so it must be read before that is cleared; afterwards a new
    // upload is needed to verify or program again.
    applyImageIdentity(img, os ? "BEMUOS01" : "BEMUPLD1");
    c.rec.add("firmware", {{"step", "programmed"}, {"image", programPending_}});
    (os ? osImage_ : pldImage_).clear();
    (os ? osVerified_ : pldVerified_) = false;
    programPending_.clear();
  }
  // Reset on every reboot, so a deadline from before it cannot cause a second one.
  programAfterTc_ = false;
  programDueMs_ = -1;
}

}  // namespace bemu
