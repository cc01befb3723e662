// The small core every part of the board shares: options, record, faults, the symbol store, the
// live settings, the machine model and the identity, with the few rules that several parts ask.
#pragma once

#include "faults.h"
#include "machine.h"
#include "boardemu/options.h"
#include "record.h"
#include "settings.h"
#include "symbols.h"

#include <array>
#include <optional>
#include <string>

namespace bemu {

// What the board lets the operator do before every axis is homed (setting NotHomedAllowedCommands).
enum NotHomedAllowed { kNotHomedAll = 0, kNotHomedJogReduced = 1, kNotHomedNone = 2 };

// Ids of the symbols the board touches on every exchange.
struct SymbolIds {
  int monitorO = -1, monitorI = -1, command = -1, crc = -1, syncro = -1, total = -1, in = -1, out = -1, data = -1;
  int isoCrc = -1, jobExec = -1, lastStop = -1, programName = -1;
  int firstSysEdit = -1;  // the SYS_EDIT items follow in table order, then the six arrays
  std::array<int, 6> sysEditArrays{};
};

class BoardCore {
 public:
  BoardCore(const Options& options, Record& record, Faults& faults);

  const Options& opt;
  Record& rec;
  Faults& faults;
  SymbolStore syms;
  BoardSettings live;
  Machine m;
  SymbolIds ids;

  // identity and run mode
  Identity ident, pendingIdent;
  bool pendingIdentSet = false;
  bool appInstalled = true, appRunning = true;
  int modeOverride = -1;
  int64_t bootMs = 0;
  int64_t clockOffsetS = 0;  // board clock = wall clock + offset (set by the process image)
  uint32_t appCodeCrc = 0;   // code checksum of an installed application image (0: built in)
  bool connected = false;
  bool rebooting = false;
  std::optional<int> rebootRequest;

  int runMode() const;
  Identity effectiveIdentity(int64_t now) const;
  int64_t clockEpoch() const;

  // A settings value by item name (0 for a name the table lacks).
  int32_t setting(std::string_view name) const;
  bool isSysEdit(int id) const;
  int enabledAxesMask() const;
  // Enabled axes with a home mode: the axes that homing moves.
  int homingAxesMask() const;
  bool allHomed() const;
  bool startAllowed() const;
  // The same with allHomed() already known.
  bool startAllowed(bool homed) const;
  // Jog is offered (JogStatus not 0) in this state.
  bool jogOffered() const;
  bool jogOffered(bool homed) const;
  bool paramsUpdateAllowed(bool jobActive) const;
  void setState(int s, const std::string& why);
  void advanceRunInvalidation() { m.runInvalidation = (m.runInvalidation + 1) & 7; }

  // A symbol id that the board's own table must hold.
  int need(const std::string& name) const;
};

}  // namespace bemu
