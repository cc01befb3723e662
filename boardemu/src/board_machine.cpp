// The machine side of the board: monitor blocks, process image, job and program transfer,
// settings exchange, alarms, reboot, persistence and the control requests of the model.
#include "board.h"

#include "digest.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace bemu {

namespace fs = std::filesystem;

// The position in this table is the state byte sent to the client, so the order must stay in step
// with the k... state constants. The count of 16 is repeated in both lookup functions below.
static const char* kStateNames[] = {
    "init",        "init_field_bus", "alarm",           "idle",         "homing", "jog",
    "run",         "pause",          "limit",           "measure_tool", "scan",   "safety_idle",
    "change_tool", "safety",         "wait_main_power", "retract"};

const char* stateName(int byte) { return byte >= 0 && byte < 16 ? kStateNames[byte] : "unknown"; }

// Inverse of stateName. The match is exact and case-sensitive, and -1 stands for a name that is
// not in the table, which includes "unknown".
int stateFromName(const std::string& name) {
  for (int i = 0; i < 16; ++i)
    if (name == kStateNames[i]) return i;
  return -1;
}

// The position of a letter is the axis number and also its bit in all axis masks: X is bit 0 and C
// is bit 5.
static const char* kAxes = "XYZABC";
// The position is the slot in m_.overrides, and buildMonitor picks slots by number, for example
// slot 2 for FastOverride. The names also form the symbol names, with "ChangeEvent" appended for
// the counters, so neither order nor spelling can change alone.
static const char* kOverrideNames[] = {"JogOverride",         "SpindleOverride",      "FastOverride",
                                       "FeedOverride",        "XFwOverride",          "XBwOverride",
                                       "PlasmaPowerOverride", "PlasmaVoltageOverride"};
// Same scheme for m_.thcTrim: slots 0 and 1 share one monitor word, slots 2 and 3 the next.
static const char* kTrimNames[] = {"THCVoltageProgrammedOffset", "THCPiercingDelayOffset", "THCPiercingHeightOffset",
                                   "THCWorkingHeightOffset"};

Board::Board(const Options& options, Record& record, Faults& faults) : opt_(options), rec_(record), faults_(faults) {
  buildBoardSymbols(syms_, live_.items());
  // A missing symbol stops construction here, so the ids kept below can be used later without a
  // check for -1.
  auto need = [&](const char* n) {
    int id = syms_.find(n);
    if (id < 0) throw std::logic_error(std::string("symbol missing: ") + n);
    return id;
  };
  idMonitorO_ = need("INTFMON.MonitorO");
  idMonitorI_ = need("INTFMON.MonitorI");
  idCmd_ = need("SYS_DATA.Command");
  idCrc_ = need("SYS_DATA.CrcData");
  idSyncro_ = need("IMED.SyncroState");
  idTotal_ = need("IMED.TotalBlocks");
  idIn_ = need("IMED.InputBlockIndex");
  idOut_ = need("IMED.OutputBlockIndex");
  idData_ = need("IMED.DataBlock");
  idIsoCrc_ = need("INTFMON.ISOFileCRC");
  idJobExec_ = need("INTFMON.JobExecutionState");
  idLastStop_ = need("INTFMON.LastStopPosition");
  idProgramName_ = need("INTFMON.ProgramName");
  // Item i of the settings has the id firstSysEdit_ + i. The copy functions and writeAllowed count
  // on the items having consecutive ids in the order of live_.items().
  firstSysEdit_ = need(("SYS_EDIT." + live_.items().front().name).c_str());
  // The order must match the dbl and ints pointer tables in settingsToSymbols and
  // settingsFromSymbols, which use the same index 0 to 5.
  const char* arrays[] = {"SYS_EDIT.AdvancedParameters",
                          "SYS_EDIT.AUXParameters",
                          "SYS_EDIT.PLCParameters",
                          "SYS_EDIT.RTCPParameters",
                          "SYS_EDIT.ScanLaserLinearizationPs",
                          "SYS_EDIT.ScanLaserLinearizationMs"};
  for (int i = 0; i < 6; ++i) idSysEditArrays_[i] = need(arrays[i]);

  ident_ = opt_.identity;
  // Mode 2 starts without the application, mode 3 is the normal start, and any other value is kept
  // as an override until completeReboot clears it.
  if (opt_.mode == 2)
    appRunning_ = false;
  else if (opt_.mode != 3)
    modeOverride_ = opt_.mode;
  // The saved state is loaded after the settings file and therefore wins over it. Both must be in
  // live_ before the symbols are filled and before the axis mask is worked out for the homed
  // option.
  if (!opt_.settingsFile.empty()) {
    std::string err;
    if (!loadSettingsFile(opt_.settingsFile, live_, &err)) throw std::runtime_error(err);
  }
  if (!opt_.stateDir.empty()) loadState();
  settingsToSymbols(live_);
  bootMs_ = monoMs();
  m_.state = appRunning_ ? kIdle : kInit;
  for (int i = 0; i < 8; ++i) syms_.set(need((std::string("INTFMON.") + kOverrideNames[i]).c_str()), 100);
  if (opt_.homed) m_.homedMask = enabledAxesMask();
  syms_.set(need("SYS_DATR.ActiveOriginOffsetID"), 1);
  // Start values go through the same control path as a request made at run time, so both get the
  // same checks. A refused value ends construction with an exception.
  if (!opt_.machine.empty()) {
    bool handled = false;
    json req = opt_.machine;
    req["cmd"] = "machine";
    json res = control(req, bootMs_, handled);
    if (!res.value("ok", false)) throw std::runtime_error("machine: " + res.value("error", std::string("bad value")));
  }
  syncAlarmSymbols(alarms_, true);
  syncAlarmSymbols(warnings_, false);
}

// ---------------------------------------------------------------------------------------------
// machine values

int Board::enabledAxesMask() const {
  // Bit a is set when the axis type of letter a is not zero. With types set for X, Y and Z only,
  // the result is 1 + 2 + 4 = 7.
  int mask = 0;
  for (int a = 0; a < 6; ++a) {
    int i = live_.indexOf(std::string(1, kAxes[a]) + "AxisType");
    if (i >= 0 && live_.values[i] != 0) mask |= 1 << a;
  }
  return mask;
}

bool Board::paramsUpdateAllowed() const {
  // A value forced through the model wins over everything else, even over a running job.
  if (m_.forceParamsAllowed) return m_.paramsAllowedValue;
  if (job_ == Job::Running || job_ == Job::Paused) return false;
  // Mode 1 is the strict choice: it leaves out idle, limit and safety idle, which the other modes
  // accept.
  int mode = live_.values[live_.indexOf("ParametersUpdateAllowedStates")];
  int s = m_.state;
  if (mode == 1) return s == kInit || s == kAlarm || s == kSafety || s == kWaitMainPower;
  return s == kInit || s == kAlarm || s == kIdle || s == kLimit || s == kSafetyIdle || s == kSafety ||
         s == kWaitMainPower;
}

bool Board::startAllowed() const {
  if (m_.forceStartAllowed) return m_.startAllowedValue;
  // Each enabled axis must be homed, and homed bits of disabled axes do not matter. Enabled 7 with
  // homed 3 gives 3, not 7, so the start is refused; with no axis enabled the test passes.
  int enabled = enabledAxesMask();
  return (m_.homedMask & enabled) == enabled;
}

// The normal way to change state. While holdState is set the state stays frozen, and setting the
// present state again leaves no record.
void Board::setState(int s, const std::string& why) {
  if (m_.holdState || s == m_.state) return;
  rec_.add("state", {{"from", stateName(m_.state)}, {"to", stateName(s)}, {"why", why}});
  m_.state = s;
}

void Board::buildMonitor(int64_t now) {
  const int base = 0;
  auto put = [&](int block, int word, uint32_t v) {
    // Four blocks of 49 words lie one after the other in an array that counts from 1, so block 3
    // word 10 is element 3 * 49 + 10 + 1 = 158. The cast through int32_t keeps the bit pattern in
    // a signed element: 0xFFFFFFFF is stored as -1.
    syms_.set(idMonitorO_, static_cast<double>(static_cast<int32_t>(v)), block * 49 + word + 1 + base);
  };
  auto setting = [&](const char* n) { return live_.values[live_.indexOf(n)]; };
  auto u = [](int64_t v) { return static_cast<uint32_t>(v); };
  // block A
  for (int i = 0; i < 3; ++i) put(0, i, u(m_.tcp[i]));
  for (int i = 0; i < 6; ++i) put(0, 3 + i, u(m_.joint[i]));
  int enabled = enabledAxesMask();
  bool allHomed = (m_.homedMask & enabled) == enabled;
  int s = m_.state;
  // 2 in idle, limit and jog, 1 in the two safety states, 0 in all others.
  int jogStatus = (s == kIdle || s == kLimit || s == kJog) ? 2 : (s == kSafetyIdle || s == kSafety) ? 1 : 0;
  // Flags and small fields share one word, so each value is masked to its width to keep it out of
  // its neighbours. Origin 1, job state 1 and all axes homed add 1 + 128 + 512 = 641.
  uint32_t w9 = u(m_.originId & 15) | u(m_.runInvalidation & 7) << 4 | u(m_.jobExec & 3) << 7 | u(allHomed) << 9 |
                u(paramsUpdateAllowed()) << 10 | u(startAllowed()) << 11 | u(jogStatus) << 12 |
                u(setting("SpindleOverrideControlMode") == 8) << 14 | u(setting("FastOverrideControlMode") == 8) << 15 |
                u(setting("FeedOverrideControlMode") == 8) << 16 | u(m_.progEndedOk) << 17 |
                u(m_.runtimeDataType & 0xFF) << 22;
  put(0, 9, w9);
  for (int i = 0; i < 6; ++i) put(0, 10 + i, u(m_.offset[i]));
  for (int i = 0; i < 6; ++i) put(0, 16 + i, u(m_.target[i]));
  for (int i = 0; i < 6; ++i) put(0, 22 + i, u(m_.velocity[i]));
  for (int i = 0; i < 3; ++i) put(0, 28 + i, u(m_.toolOffset[i]));
  put(0, 31, u(m_.toolId & 0x7FFF) | u(m_.slotId & 0x7FFF) << 16);
  auto ov = [&](int i) { return u(m_.overrides[i] & 0xFFFF); };
  // Two 16-bit overrides per word, the first in the low half. 100 in both halves gives 100 + 100 *
  // 65536 = 6553700.
  put(0, 32, ov(2) | ov(3) << 16);
  put(0, 33, ov(0) | ov(1) << 16);
  put(0, 34, ov(5) | ov(4) << 16);
  put(0, 35, u(m_.feedTarget));
  // The fault changes only the byte that is reported. m_.state keeps the real state, so the
  // decisions of the board are not affected.
  int stateByte = m_.state;
  if (auto f = faults_.active("state_byte", now)) stateByte = f->intParam("value", stateByte);
  put(0, 36, u(stateByte & 0xFF));
  for (int i = 0; i < 3; ++i) put(0, 37 + i, u(m_.dynOffset[i]));
  put(0, 40, u(m_.gcodeLine));
  put(0, 41, u(m_.gcodeId));
  put(0, 42, u(m_.bufferLevel & 0xFF) | u(m_.programTransferred & 0xFF) << 8 | u(m_.parsedCanons & 0xFFFF) << 16);
  // The four axis masks take six bits each, at bits 0, 6, 12 and 18, with the jog mode and the
  // output flags above them.
  put(0, 43,
      u(m_.homingInput & 63) | u(m_.homingRunning & 63) << 6 | u(m_.homedMask & 63) << 12 |
          u(m_.zeroRequest & 63) << 18 | u(m_.activeJogMode & 3) << 24 | u(m_.plasmaTorch) << 26 |
          u(m_.spindleCW) << 28 | u(m_.spindleCCW) << 29 | u(m_.flood) << 30 | u(m_.mist) << 31);
  put(0, 44, m_.auxOutputs);
  put(0, 45,
      u(tr_.syncro & 15) | u(m_.jobCanContinue) << 4 | u(m_.waitingBlock) << 6 | u(m_.thcDisable) << 11 |
          u(m_.rtcpMode & 15) << 20 | u(m_.jogNoSoftLimitMask & 0xFF) << 24);
  put(0, 46, u(m_.speedTarget));
  put(0, 47, u(m_.speedActual));
  put(0, 48, 0);
  // block B
  put(1, 0, u(m_.fileCrc));
  for (int i = 0; i < 3; ++i) put(1, 1 + i, u(m_.targetTcp[i]));
  for (int i = 0; i < 3; ++i) put(1, 4 + i, u(m_.customValueRef[i]));
  put(1, 7, 0);
  put(1, 8, u(m_.speedProgrammed));
  put(1, 9, u(m_.feedReference));
  put(1, 10, u(m_.feedProgrammed));
  for (int w = 11; w <= 18; ++w) put(1, w, 0);
  put(1, 19, u(m_.activeToolType));
  for (int i = 0; i < 3; ++i) put(1, 20 + i, u(m_.toolParams[i]));
  for (int w = 23; w <= 26; ++w) put(1, w, 0);
  for (int i = 0; i < 6; ++i) put(1, 27 + i, u(m_.homingCorrection[i]));
  const char* rot = "ABC";
  for (int i = 0; i < 3; ++i) {
    // Minimum and maximum alternate, which gives words 33 and 34 for A, 35 and 36 for B, 37 and 38
    // for C. The linear axes further down follow the same pattern from word 43.
    put(1, 33 + 2 * i, u(setting((std::string(1, rot[i]) + "MinLimit").c_str())));
    put(1, 34 + 2 * i, u(setting((std::string(1, rot[i]) + "MaxLimit").c_str())));
  }
  Identity id = effectiveIdentity(now);
  put(1, 39, id.customerId);
  put(1, 40, id.feature1);
  put(1, 41, id.feature2);
  // Unlike the homed mask in block A, this one leaves out axes that are not enabled.
  put(1, 42, u(m_.homedMask & enabled & 63));
  const char* lin = "XYZ";
  for (int i = 0; i < 3; ++i) {
    put(1, 43 + 2 * i, u(setting((std::string(1, lin[i]) + "MinLimit").c_str())));
    put(1, 44 + 2 * i, u(setting((std::string(1, lin[i]) + "MaxLimit").c_str())));
  }
  // block C
  put(2, 0, ov(6) | ov(7) << 16);
  for (int w = 1; w <= 6; ++w) put(2, w, 0);
  put(2, 7, u(m_.thcTrim[0] & 0xFFFF) | u(m_.thcTrim[1] & 0xFFFF) << 16);
  put(2, 8, u(m_.thcTrim[2] & 0xFFFF) | u(m_.thcTrim[3] & 0xFFFF) << 16);
  for (int w = 9; w <= 12; ++w) put(2, w, 0);
  // The last entry of the current list is shown. An empty list gives a default entry, so the words
  // of a cleared alarm do not linger.
  auto newest = [](const AlarmList& l) { return l.current.empty() ? AlarmEntry{} : l.current.back(); };
  AlarmEntry a = newest(alarms_), wn = newest(warnings_);
  put(2, 13, u(a.epoch));
  put(2, 14, u(a.code));
  put(2, 15, u(a.info1));
  put(2, 16, u(a.info2));
  put(2, 17, u(wn.epoch));
  put(2, 18, u(wn.code));
  put(2, 19, u(wn.info1));
  put(2, 20, u(wn.info2));
  // The 7-bit roll counters move when a list changes, so a client can compare them and reread the
  // lists only when needed. The top four bits tell whether each list holds anything.
  put(2, 21,
      u(alarms_.rollCurrent & 127) | u(alarms_.rollHistory & 127) << 7 | u(warnings_.rollCurrent & 127) << 14 |
          u(warnings_.rollHistory & 127) << 21 | u(!alarms_.current.empty()) << 28 |
          u(!warnings_.current.empty()) << 29 | u(alarms_.historyNum > 0) << 30 | u(warnings_.historyNum > 0) << 31);
  for (int w = 22; w < 49; ++w) put(2, w, 0);
  // block D
  put(3, 0, id.serial);
  put(3, 1, id.partNumber);
  put(3, 2, id.customization);
  // The first four characters are packed with the first one in the top byte, and missing ones
  // count as 0. "1.2" becomes 0x312E3200.
  uint32_t hw = 0;
  for (int i = 0; i < 4; ++i)
    hw = hw << 8 | (i < static_cast<int>(id.hardwareVersion.size()) ? uint8_t(id.hardwareVersion[i]) : 0);
  put(3, 3, hw);
  put(3, 4, id.osChecksum);
  // Characters past the end of the name read as 0, so a short name needs no special case in the
  // three words below.
  auto ch = [&](size_t i) -> uint32_t { return i < id.osName.size() ? uint8_t(id.osName[i]) : 0; };
  put(3, 5, ch(0) | u(id.osMinor & 0xFF) << 8 | u(id.osMajor & 0xFF) << 16 | u(id.osVersion & 0xFF) << 24);
  put(3, 6, ch(1) << 24 | ch(2) << 16 | ch(3) << 8 | ch(4));
  put(3, 7, ch(5) << 24 | ch(6) << 16 | ch(7) << 8 | ch(8));
  put(3, 8, u(id.pldMajor & 0xFF) | u(id.pldVersion & 0xFF) << 8);
  put(3, 9, u(id.appRelease & 0xFFFF) | u(id.appVersion & 0xFFFF) << 16);
  put(3, 10, u(id.interfaceLevel & 0xFFFF));
  for (int w = 11; w < 49; ++w) put(3, w, 0);
  // words scripted through the control channel
  for (const auto& [index, mv] : m_.raw) {
    uint32_t cur = static_cast<uint32_t>(static_cast<int32_t>(syms_.get(idMonitorO_, index)));
    uint32_t v = (cur & ~mv.first) | (mv.second & mv.first);
    syms_.set(idMonitorO_, static_cast<double>(static_cast<int32_t>(v)), index);
  }
  refreshComputed(idCrc_, now);
  refreshComputed(idCmd_, now);
}

// Brings a symbol up to date when its value is derived and not stored by a write. Other ids pass
// through with no effect.
void Board::refreshComputed(int id, int64_t now) {
  if (id == idMonitorO_) {
    buildMonitor(now);
  } else if (id == idCrc_) {
    uint32_t crc = live_.crc();
    // Flipping one bit is enough to make the reported checksum differ from the true one, whatever
    // its value.
    if (faults_.active("crc_wrong", now)) crc ^= 1u;
    syms_.set(idCrc_, static_cast<double>(static_cast<int32_t>(crc)));
  } else if (id == idCmd_) {
    syms_.set(idCmd_, cmdValue_);
  }
}

// The index counts from 1 as in the symbol. The word is as old as the last buildMonitor, since
// nothing is recomputed here.
uint32_t Board::monitorWord(int index) const {
  return static_cast<uint32_t>(static_cast<int32_t>(syms_.get(idMonitorO_, index)));
}

// ---------------------------------------------------------------------------------------------
// writes

bool Board::writeAllowed(int id, std::string& why) const {
  // The range covers the scalar items and the six ids after them, for the arrays. These accept
  // writes only between command 1 and command 5, and only if updates were allowed when the
  // exchange was opened; symbols outside the range are accepted.
  bool sysEdit = id >= firstSysEdit_ && id < firstSysEdit_ + static_cast<int>(live_.items().size()) + 6;
  if (sysEdit && (xfer_ != Xfer::WriteOpen || xferWriteRefused_)) {
    why = "settings";
    return false;
  }
  return true;
}

// Logs the values as read back from the symbol table. It has to run before afterWrite, which sets
// command symbols back to 0.
void Board::recordWrite(int id, int first, int count) {
  const auto& d = syms_.def(id);
  json values = json::array();
  for (int i = 0; i < count; ++i) {
    double v = syms_.get(id, first + i);
    if (d.type() == DType::Double || d.type() == DType::Single)
      values.push_back(v);
    else
      values.push_back(static_cast<int64_t>(v));
  }
  json e = {{"symbol", d.name}, {"values", values}};
  if (d.isArray()) {
    e["index"] = first;
    e["count"] = count;
  }
  rec_.add("write", e);
}

// Gives a write that is already in the symbol table its effect. Symbols with a stored id are
// compared first, the rest by name, and a name without a branch simply keeps its value. Where one
// value is expected, the first written element counts.
void Board::afterWrite(int id, int first, int count, int64_t now) {
  const std::string& name = syms_.def(id).name;
  auto value = [&]() { return syms_.getInt(id, first); };
  // The value is recorded before it is cleared. Clearing lets the client give the same command
  // again and see that this one was handled.
  auto command = [&](bool taken, const std::string& why) {
    rec_.add("command", {{"symbol", name}, {"value", value()}, {"taken", taken}, {"why", why}});
    syms_.set(id, 0, first);  // command symbols read back 0
  };
  if (id == idMonitorI_) return processImage(first, count, now);
  if (id == idProgramName_) {
    std::string text;
    // The name ends at the first zero element or after 255 characters.
    for (int i = 1; i <= 255; ++i) {
      int c = static_cast<int>(syms_.getInt(id, i)) & 0xFF;
      if (c == 0) break;
      text.push_back(static_cast<char>(c));
    }
    rec_.add("program_name", {{"name", text}});
    return;
  }
  if (id == idCmd_) return settingsCommand(static_cast<int>(value()), now);
  if (id == idSyncro_) {
    int v = static_cast<int>(value());
    // Handshake of the program transfer: startJob sets 1, the client answers 2, and the board
    // moves to 3 and asks for block 1. The client must have written the checksum and the block
    // count before the 2, because both are read here.
    if (v == 2 && tr_.syncro == 1) {
      tr_.isoCrc = syms_.getInt(idIsoCrc_);
      // A different program makes earlier run data invalid. The counter has three bits, so 7 is
      // followed by 0, and a client should test for a change and not for a larger value.
      if (static_cast<int32_t>(tr_.isoCrc) != m_.fileCrc) m_.runInvalidation = (m_.runInvalidation + 1) & 7;
      m_.fileCrc = static_cast<int32_t>(tr_.isoCrc);
      tr_.total = syms_.getInt(idTotal_);
      tr_.out = 0;
      tr_.in = 1;
      tr_.syncro = 3;
      rec_.add("transfer", {{"event", "accepted"}, {"total_blocks", tr_.total}, {"iso_crc", tr_.isoCrc}});
    } else {
      rec_.add("transfer", {{"event", "syncro ignored"}, {"value", v}, {"state", tr_.syncro}});
    }
    // Writes the state of the board back over what the client wrote, so an ignored value does not
    // stay visible.
    syncTransferSymbols();
    return;
  }
  if (id == idTotal_) {
    tr_.totalHistory.push_back(value());
    // The count may still change while blocks are arriving, and takeBlock compares with the latest
    // one. Before that state the value just waits in the symbol until the transfer is accepted.
    if (tr_.syncro == 3) tr_.total = value();
    rec_.add("transfer", {{"event", "total_blocks"}, {"value", value()}});
    return;
  }
  if (id == idOut_) {
    tr_.out = value();
    takeBlock(now);
    return;
  }
  if (id == idJobExec_) {
    // Writing 0 acknowledges the end of a job, where 2 means aborted and 3 finished. It also takes
    // the transfer from 4 back to 0; under the fault both stay as they are, as if the
    // acknowledgement had not arrived.
    if (value() == 0 && (m_.jobExec == 2 || m_.jobExec == 3)) {
      if (auto f = faults_.active("job_end_no_ack", now)) {
        rec_.add("fault", {{"name", f->name}});
      } else {
        m_.jobExec = 0;
        if (tr_.syncro == 4) {
          tr_.syncro = 0;
          syncTransferSymbols();
        }
        rec_.add("job", {{"event", "end acknowledged"}});
      }
    } else if (value() == 0) {
      m_.jobExec = 0;
    }
    return;
  }
  if (name == "INTFMON.StartJob") {
    if (value() != 0) startJob(now);
    syms_.set(id, 0);
    return;
  }
  if (name == "INTFMON.PauseJob") {
    if (value() == 0) return;
    bool taken = job_ == Job::Running;
    if (taken) {
      job_ = Job::Paused;
      m_.jobCanContinue = true;
      setState(kPause, "pause");
    }
    return command(taken, taken ? "paused" : "no running job");
  }
  if (name == "INTFMON.ResumeJob") {
    if (value() == 0) return;
    bool taken = job_ == Job::Paused;
    if (taken) {
      job_ = Job::Running;
      m_.jobCanContinue = false;
      setState(kRun, "continue");
    }
    return command(taken, taken ? "continued" : "no paused job");
  }
  if (name == "INTFMON.StopJob") {
    if (value() == 0) return;
    bool taken = job_ == Job::Running || job_ == Job::Paused;
    if (taken) endJob(2, "stopped");
    return command(taken, taken ? "job aborted" : "nothing to stop");
  }
  // Homing has no duration here: the axes are at their home positions when the write returns. The
  // mask has one bit per axis, and a mask of 0 is refused.
  if (name == "INTFMON.StartHoming") {
    int mask = static_cast<int>(value()) & 63;
    bool taken = (m_.state == kIdle || m_.state == kLimit) && mask != 0;
    if (taken) homeAxes(mask);
    return command(taken, taken ? "axes homed" : "not in idle or limit");
  }
  if (name == "INTFMON.GoToCommand") {
    int mask = static_cast<int>(value()) & 63;
    int target = syms_.find("INTFMON.GoToPositions");
    bool taken = m_.state == kIdle && mask != 0;
    if (taken)
      for (int a = 0; a < 6; ++a)
        if (mask & (1 << a)) m_.joint[a] = static_cast<int32_t>(syms_.getInt(target, a + 1));
    // The tool position is the joint position less the tool offset: joint 5000 with offset 1200
    // gives 3800. homeAxes keeps the same relation.
    for (int a = 0; a < 3; ++a) m_.tcp[a] = m_.joint[a] - m_.toolOffset[a];
    return command(taken, taken ? "positions reached" : "not in idle");
  }
  if (name == "INTFMON.RuntimeDataRequestType") {
    m_.runtimeDataType = 0;
    syms_.set(id, 0);
    return;
  }
  if (name == "INTFMON.ResetAlarms" || name == "INTFMON.ResetWarnings") {
    if (value() == 0) return;
    bool alarm = name == "INTFMON.ResetAlarms";
    // The code -1 asks clearCurrent for the whole list.
    clearCurrent(alarm ? alarms_ : warnings_, alarm, -1);
    return command(true, "current list cleared");
  }
  if (name == "INTFMON.ResetAlarmsHistory" || name == "INTFMON.ResetWarningsHistory") {
    if (value() == 0) return;
    bool alarm = name == "INTFMON.ResetAlarmsHistory";
    clearHistory(alarm ? alarms_ : warnings_, alarm);
    return command(true, "history cleared");
  }
  if (name == "INTFMON.UserMediaRequest" || name == "INTFMON.UserMessageRequest" || name == "INTFMON.UserMediaDone" ||
      name == "INTFMON.UserMessageDone") {
    if (value() == 0) return;
    return command(false, "no operator request pending");
  }
  if (name == "INTFMON.StartScan3D") {
    if (value() == 0) return;
    return command(false, "scanning is not available on this board");
  }
  if (name == "INTFMON.SpindleCW" || name == "INTFMON.SpindleCCW") {
    bool on = value() != 0;
    bool cw = name == "INTFMON.SpindleCW";
    (cw ? m_.spindleCW : m_.spindleCCW) = on;
    // The two directions exclude each other. Switching one on clears the other in the model and in
    // its symbol, so the client does not read both as set.
    if (on) {
      (cw ? m_.spindleCCW : m_.spindleCW) = false;
      syms_.set(syms_.find(cw ? "INTFMON.SpindleCCW" : "INTFMON.SpindleCW"), 0);
    }
    rec_.add("spindle", {{"cw", m_.spindleCW}, {"ccw", m_.spindleCCW}, {"mono_ms", now}});
    return;
  }
  if (name == "INTFMON.Mist") {
    m_.mist = value() != 0;
    return;
  }
  if (name == "INTFMON.Flood") {
    m_.flood = value() != 0;
    return;
  }
  if (name == "INTFMON.PlasmaTorch") {
    m_.plasmaTorch = value() != 0;
    return;
  }
  if (name == "INTFMON.THCDisable") {
    m_.thcDisable = value() != 0;
    return;
  }
  if (name == "INTFMON.AuxOutput") {
    for (int i = first; i < first + count; ++i) {
      // Element i drives bit i - 1, so element 3 has the value 4. Only the written elements are
      // visited, and outputs outside the write keep their state.
      uint32_t bit = 1u << (i - 1);
      if (syms_.getInt(id, i) != 0)
        m_.auxOutputs |= bit;
      else
        m_.auxOutputs &= ~bit;
    }
    return;
  }
  if (name == "INTFMON.JogNoSoftLimitsMask") {
    m_.jogNoSoftLimitMask = static_cast<int>(value()) & 0xFF;
    return;
  }
  if (name == "INTFMON.RequestedDynamicOffsets") {
    // Only the first three elements have a slot. The clamp runs on the 64-bit value, before the
    // narrowing, so a huge input ends at the limit and does not wrap.
    for (int i = first; i < first + count && i <= 3; ++i)
      m_.dynOffset[i - 1] = static_cast<int32_t>(std::clamp<int64_t>(syms_.getInt(id, i), -10000, 10000));
    return;
  }
  // The prefix has 18 characters, and the length of 19 leaves room for exactly one axis letter.
  // Writing 0 withdraws the request for that axis; other values change nothing in the model.
  if (name.rfind("INTFMON.ReqZeroPrg", 0) == 0 && name.size() == 19) {
    const char* p = std::strchr(kAxes, name.back());
    if (p && value() == 0) m_.zeroRequest &= ~(1 << (p - kAxes));
    return;
  }
  if (name.rfind("SYS_DATR.ActiveOriginOffset", 0) == 0) {
    // 27 is the length of the prefix. What remains is "ID" for the active origin or one axis
    // letter for its offset.
    std::string rest = name.substr(27);
    if (rest == "ID") {
      m_.originId = static_cast<int>(value());
    } else if (rest.size() == 1) {
      if (const char* p = std::strchr(kAxes, rest[0])) m_.offset[p - kAxes] = static_cast<int32_t>(value());
    }
    return;
  }
  // An override takes effect only when its event counter changes, so the client writes the value
  // first and the counter after it. Going from 4 to 5 takes the value over; writing 5 again does
  // nothing.
  for (int i = 0; i < 8; ++i) {
    std::string base = std::string("INTFMON.") + kOverrideNames[i];
    if (name == base + "ChangeEvent") {
      int counter = static_cast<int>(value());
      if (counter != m_.overrideSeen[i]) {
        m_.overrideSeen[i] = counter;
        m_.overrides[i] = static_cast<int>(syms_.getInt(syms_.find(base)));
        rec_.add("override", {{"name", kOverrideNames[i]}, {"value", m_.overrides[i]}, {"counter", counter}});
      }
      return;
    }
  }
  // Same counter scheme as the overrides, but without a record entry.
  for (int i = 0; i < 4; ++i) {
    std::string base = std::string("INTFMON.") + kTrimNames[i];
    if (name == base + "ChangeEvent") {
      int counter = static_cast<int>(value());
      if (counter != m_.thcTrimSeen[i]) {
        m_.thcTrimSeen[i] = counter;
        m_.thcTrim[i] = static_cast<int>(syms_.getInt(syms_.find(base)));
      }
      return;
    }
  }
}

void Board::processImage(int first, int count, int64_t now) {
  // The previous image is needed to detect changes and rising edges after the new words are read.
  std::vector<int32_t> old = image_;
  for (int i = 0; i < 31; ++i) image_[i] = static_cast<int32_t>(syms_.getInt(idMonitorI_, i + 1));
  int last = first + count - 1;
  // Words count from 0 here and symbol elements from 1. A write with first 18 and count 4 touches
  // words 17 to 20.
  auto touched = [&](int word) { return word + 1 >= first && word + 1 <= last; };
  // Only a changed keep-alive word restarts the watchdog time, apart from the first image after
  // connecting. A client that keeps sending the same number will therefore still trip it.
  if (touched(0) && (!imageSeen_ || old[0] != image_[0])) {
    keepAliveChangedMs_ = now;
    if (watchdogTripped_) rec_.add("watchdog", {{"event", "keep-alive back"}});
    watchdogTripped_ = false;
  }
  imageSeen_ = true;
  m_.activeJogMode = (static_cast<uint32_t>(image_[1]) >> 30) & 3;
  // The three custom values are taken over when their counter word changes, so the client can fill
  // them in before it moves the counter.
  if (touched(17) && old[17] != image_[17])
    for (int i = 0; i < 3; ++i) m_.customValueRef[i] = image_[18 + i];
  // Acts on the rising edge of bit 0, so a bit that stays set does not set the clock again. Only
  // the difference to the host clock is kept: host 1000 and client 4600 give an offset of 3600
  // seconds.
  if (touched(29) && (image_[29] & 1) && !(old[29] & 1)) {
    clockOffsetS_ = static_cast<int64_t>(static_cast<uint32_t>(image_[30])) - static_cast<int64_t>(std::time(nullptr));
    rec_.add("clock", {{"epoch", static_cast<uint32_t>(image_[30])}});
  }
  uint32_t w1 = static_cast<uint32_t>(image_[1]), w5 = static_cast<uint32_t>(image_[5]);
  json jogBw = json::array(), jogFw = json::array();
  // Each axis has a pair of bits, backward in the lower one and forward in the upper one: axis 0
  // uses bits 0 and 1, axis 8 uses bits 16 and 17.
  for (int a = 0; a < 9; ++a) {
    jogBw.push_back((w1 >> (2 * a)) & 1);
    jogFw.push_back((w1 >> (2 * a + 1)) & 1);
  }
  rec_.add("process_image",
           {{"first", first},
            {"count", count},
            {"keep_alive", image_[0]},
            {"jog_bw", jogBw},
            {"jog_fw", jogFw},
            {"jog_space_stop_mode", (w1 >> 28) & 3},
            {"jog_mode", (w1 >> 30) & 3},
            {"jog_distance", image_[2]},
            {"jog_pulse_distance", image_[3]},
            {"jog_interpolated_velocity", image_[4]},
            {"compiler_error_code", w5 & 0xFFFF},
            {"compiling_internal_phase", (w5 >> 16) & 7},
            {"compiling_mode", (w5 >> 19) & 7},
            {"compilation_id", (w5 >> 22) & 1023},
            {"compiler_error_line", image_[6]},
            {"compiled_file_date", image_[7]},
            {"compiled_file_time", image_[8]},
            {"available_features", static_cast<uint32_t>(image_[9]) & 0x1FFF},
            {"jog_interpolated_distance_mode", image_[10]},
            {"jog_interpolated_distance", {image_[11], image_[12], image_[13], image_[14], image_[15], image_[16]}},
            {"custom_counter", image_[17]},
            {"custom_values", {image_[18], image_[19], image_[20]}},
            {"accessory_valid", image_[21] & 1},
            {"accessory_data", {image_[22], image_[23], image_[24], image_[25], image_[26], image_[27], image_[28]}},
            {"time_command", image_[29]},
            {"time_mktime", static_cast<uint32_t>(image_[30])}});
}

void Board::homeAxes(int mask) {
  int done = 0;
  for (int a = 0; a < 6; ++a) {
    // Disabled axes and axes with home mode 0 are skipped without an error, so the homed mask can
    // end up smaller than the requested one.
    if (!(mask & (1 << a)) || !(enabledAxesMask() & (1 << a))) continue;
    std::string L(1, kAxes[a]);
    int mode = live_.values[live_.indexOf(L + "HomeMode")];
    if (mode == 0) continue;
    int32_t pos = m_.joint[a];
    // Mode 1 puts the axis at its home offset, mode 4 declares the present position as home, and
    // the other modes use the home position.
    if (mode == 1)
      pos = live_.values[live_.indexOf(L + "HomeOffset")];
    else if (mode != 4)
      pos = live_.values[live_.indexOf(L + "HomePosition")];
    m_.joint[a] = pos;
    if (a < 3) m_.tcp[a] = pos - m_.toolOffset[a];
    done |= 1 << a;
  }
  m_.homedMask |= done;
  // Positions may have moved, so run data from before is marked invalid. A request that homed
  // nothing leaves the counter alone.
  if (done) m_.runInvalidation = (m_.runInvalidation + 1) & 7;
  rec_.add("homing", {{"mask", mask}, {"homed", done}, {"all_homed", startAllowed()}});
}

// ---------------------------------------------------------------------------------------------
// job and program transfer

void Board::syncTransferSymbols() {
  syms_.set(idSyncro_, tr_.syncro);
  syms_.set(idIn_, static_cast<double>(tr_.in));
  syms_.set(idOut_, static_cast<double>(tr_.out));
  m_.waitingBlock = tr_.syncro == 3 && job_ == Job::Running && !tr_.endSeen;
  // Percentage of the announced blocks, rounded down: 3 of 8 gives 37. It is capped at 100 because
  // more blocks than announced can arrive, and a total of 0 gives 0 without dividing.
  m_.programTransferred =
      tr_.total > 0 ? static_cast<int>(std::min<int64_t>(100, int64_t(tr_.blocks.size()) * 100 / tr_.total)) : 0;
}

void Board::startJob(int64_t now) {
  // The first condition that fails gives the reason. A refused start changes neither the previous
  // transfer nor the job state.
  std::string why;
  if (m_.state != kIdle)
    why = std::string("state ") + stateName(m_.state);
  else if (!startAllowed())
    why = "start not allowed (axes not homed)";
  else if (!alarms_.current.empty())
    why = "alarm pending";
  if (!why.empty()) {
    rec_.add("job", {{"event", "start refused"}, {"why", why}});
    return;
  }
  // A new job drops the blocks, the stream and the reader position of the last one. The transfer
  // then waits in state 1 until the client writes 2.
  Transfer fresh;
  fresh.totalHistory = {};
  tr_ = std::move(fresh);
  tr_.syncro = 1;
  job_ = Job::Running;
  m_.jobExec = 1;
  m_.progEndedOk = false;
  m_.jobCanContinue = false;
  m_.gcodeLine = m_.gcodeId = 0;
  setState(kRun, "job start");
  syncTransferSymbols();
  rec_.add("job", {{"event", "start"}});
}

void Board::endJob(int code, const std::string& reason) {
  // Makes a second call harmless: a job that has already ended keeps its first result and reason.
  if (job_ != Job::Running && job_ != Job::Paused) return;
  job_ = code == 3 ? Job::Finished : Job::Aborted;
  m_.jobExec = code;
  m_.progEndedOk = code == 3;
  m_.jobCanContinue = false;
  for (int a = 0; a < 6; ++a) syms_.set(idLastStop_, m_.joint[a], a + 1);
  // A transfer that is still open is moved to its end state 4, which lasts until the client
  // acknowledges the job.
  if (code == 2 || code == 3) {
    if (tr_.syncro == 1 || tr_.syncro == 3) tr_.syncro = 4;
  }
  // Only an abort switches these outputs off. After a normal end they stay as they were.
  if (code == 2) {
    m_.spindleCW = m_.spindleCCW = m_.flood = m_.mist = false;
  }
  syncTransferSymbols();
  m_.waitingBlock = false;
  // raise adds its entry before it calls this function, so a job stopped by an alarm goes straight
  // to the alarm state without passing through idle.
  setState(alarms_.current.empty() ? kIdle : kAlarm, reason);
  rec_.add("job", {{"event", code == 3 ? "finished" : "aborted"},
                   {"reason", reason},
                   {"line", m_.gcodeLine},
                   {"id", m_.gcodeId},
                   {"stop_position", {m_.joint[0], m_.joint[1], m_.joint[2], m_.joint[3], m_.joint[4], m_.joint[5]}}});
}

void Board::takeBlock(int64_t now) {
  // The client confirms a block by writing the index the board asked for in tr_.in. A repeated or
  // skipped index is recorded and its data is not taken.
  if (tr_.syncro != 3 || tr_.out != tr_.in) {
    rec_.add("transfer", {{"event", "output index ignored"}, {"out", tr_.out}, {"in", tr_.in}, {"state", tr_.syncro}});
    return;
  }
  std::vector<int32_t> words(94);
  for (int i = 0; i < 94; ++i) words[i] = static_cast<int32_t>(syms_.getInt(idData_, i + 1));
  tr_.blocks.push_back(words);
  // Commands may span two blocks, so the blocks are joined into one stream. When the reader needs
  // more words the loop stops, and the next block continues from readPos.
  tr_.stream.insert(tr_.stream.end(), words.begin(), words.end());
  rec_.add("transfer", {{"event", "block"}, {"block", tr_.in}, {"words", words}});
  // Read what has arrived: the board follows the commands up to the program end.
  while (!tr_.endSeen && !tr_.bad) {
    CanonCommand c;
    auto st = tr_.reader.next(tr_.stream, tr_.readPos, c);
    if (st == CanonReader::Status::NeedMore) break;
    if (st == CanonReader::Status::Bad) {
      tr_.bad = true;
      break;
    }
    ++tr_.commands;
    if (c.line != 0) {
      m_.gcodeLine = static_cast<int32_t>(c.line);
      m_.gcodeId = static_cast<int32_t>(c.id);
    }
    if (CanonReader::isProgramEnd(c.code)) tr_.endSeen = true;
  }
  // The alarm ends the running or paused job through raise and endJob, which also closes the
  // transfer, so no further block is requested.
  if (tr_.bad) {
    rec_.add("transfer", {{"event", "bad stream"}, {"position", tr_.readPos}});
    raise(alarms_, true, {clockEpoch(now), 61, m_.gcodeLine, 0});
    syncTransferSymbols();
    return;
  }
  // Both conditions are needed. If the program end is found in block 4 of 5, block 5 is still
  // requested, but its commands are no longer read.
  if (tr_.endSeen && tr_.in >= tr_.total) {
    tr_.syncro = 4;
    rec_.add("transfer", {{"event", "done"}, {"blocks", tr_.blocks.size()}, {"commands", tr_.commands}});
    endJob(3, "finished");
  } else {
    ++tr_.in;
  }
  syncTransferSymbols();
}

// ---------------------------------------------------------------------------------------------
// settings exchange

void Board::settingsToSymbols(const BoardSettings& s) {
  for (size_t i = 0; i < s.values.size(); ++i) syms_.set(firstSysEdit_ + static_cast<int>(i), s.values[i]);
  // For each array exactly one of the two tables has a pointer, depending on the element type. The
  // position is the index into idSysEditArrays_.
  const std::vector<double>* dbl[] = {&s.advanced, nullptr, &s.plc, &s.rtcp, nullptr, nullptr};
  const std::vector<int32_t>* ints[] = {nullptr, &s.aux, nullptr, nullptr, &s.ps, &s.ms};
  for (int a = 0; a < 6; ++a) {
    size_t n = dbl[a] ? dbl[a]->size() : ints[a]->size();
    for (size_t i = 0; i < n; ++i)
      syms_.set(idSysEditArrays_[a], dbl[a] ? (*dbl[a])[i] : (*ints[a])[i], static_cast<int>(i) + 1);
  }
}

// Reads the edited set back from the symbols without touching live_, so the caller can still
// compare the two. The array lengths come from the new settings object.
BoardSettings Board::settingsFromSymbols() const {
  BoardSettings s(&live_.items());
  for (size_t i = 0; i < s.values.size(); ++i)
    s.values[i] = static_cast<int32_t>(syms_.getInt(firstSysEdit_ + static_cast<int>(i)));
  std::vector<double>* dbl[] = {&s.advanced, nullptr, &s.plc, &s.rtcp, nullptr, nullptr};
  std::vector<int32_t>* ints[] = {nullptr, &s.aux, nullptr, nullptr, &s.ps, &s.ms};
  for (int a = 0; a < 6; ++a) {
    size_t n = dbl[a] ? dbl[a]->size() : ints[a]->size();
    for (size_t i = 0; i < n; ++i) {
      double v = syms_.get(idSysEditArrays_[a], static_cast<int>(i) + 1);
      if (dbl[a])
        (*dbl[a])[i] = v;
      else
        (*ints[a])[i] = static_cast<int32_t>(v);
    }
  }
  return s;
}

// Commands of the exchange: 4 requests a read, 1 opens a write, 5 closes it, and 0 releases
// either. The board answers 2 once a read is ready or a write has been taken over. A 4 or 1 is
// accepted only when no exchange is open, and 5 only after 1.
void Board::settingsCommand(int v, int64_t now) {
  json e = {{"value", v}, {"phase_before", static_cast<int>(xfer_)}};
  auto delay = [&]() -> int64_t {
    // A due time of -1 never arrives, because tick acts only on values from 0 up. The exchange
    // then ends through the traffic timeout.
    if (faults_.active("settings_never_ready", now)) return -1;
    if (auto f = faults_.active("settings_delay", now)) return now + f->intParam("ms", 3100);
    return now;
  };
  if (v == 4 && xfer_ == Xfer::Idle && cmdValue_ == 0) {
    cmdValue_ = 4;
    xfer_ = Xfer::ReadRequested;
    xferAccesses_ = 0;
    xferTrafficMs_ = now;
    xferDueMs_ = delay();
    settingsToSymbols(live_);
    e["event"] = "read requested";
  } else if (v == 1 && xfer_ == Xfer::Idle && cmdValue_ == 0) {
    cmdValue_ = 1;
    xfer_ = Xfer::WriteOpen;
    xferAccesses_ = 0;
    xferTrafficMs_ = now;
    xferCrcBefore_ = live_.crc();
    // Decided once, at the opening. The exchange opens even when updates are not allowed; the
    // refusal shows up at the writes, through writeAllowed.
    xferWriteRefused_ = !paramsUpdateAllowed();
    settingsToSymbols(live_);
    e["event"] = xferWriteRefused_ ? "write opened, updates not allowed" : "write opened";
  } else if (v == 5 && xfer_ == Xfer::WriteOpen) {
    cmdValue_ = 5;
    xfer_ = Xfer::Applying;
    xferTrafficMs_ = now;
    xferDueMs_ = delay();
    e["event"] = "write closed";
  } else if (v == 0) {
    settingsRelease("released");
    e["event"] = "released";
  } else {
    e["event"] = "ignored";
  }
  rec_.add("settings", e);
  // Replaces the written value with the phase of the board, so an ignored command does not remain
  // readable.
  syms_.set(idCmd_, cmdValue_);
}

void Board::settingsRelease(const std::string& why) {
  // The symbols may hold edits that were never applied, so they are refilled from the live set.
  // After Done this is not needed, because applySettings has already made both equal.
  if (xfer_ == Xfer::WriteOpen || xfer_ == Xfer::Applying) {
    settingsToSymbols(live_);  // an exchange that was not taken over leaves the live set as it was
    rec_.add("settings", {{"event", "write discarded"}, {"why", why}});
  }
  xfer_ = Xfer::Idle;
  cmdValue_ = 0;
  xferDueMs_ = -1;
  xferWriteRefused_ = false;
}

void Board::applySettings(int64_t now) {
  BoardSettings staged = settingsFromSymbols();
  json changes = json::array();
  // Lets the board store something other than what the client sent, so that the client's check
  // after a write can be tested. The value is fitted to the size of the item, and an unknown item
  // name is ignored.
  auto alter = [&](const std::string& name, int32_t value) {
    int i = staged.indexOf(name);
    if (i < 0) return;
    staged.values[i] = storeWithSize(staged.items()[i].size, value);
    changes.push_back({{"item", name}, {"value", staged.values[i]}, {"by", "board"}});
  };
  if (auto f = faults_.active("settings_alter", now))
    alter(f->strParam("item", "HomeVelocityDivider"), f->intParam("value", 11));
  // A scripted change applies to one write only and is cleared once used.
  if (alterOnWrite_) {
    alter(alterOnWrite_->first, alterOnWrite_->second);
    alterOnWrite_.reset();
  }
  // The differences must be collected before live_ is replaced, since afterwards there is nothing
  // left to compare with. Changes made by the board itself appear here too.
  json written = json::array();
  for (size_t i = 0; i < staged.values.size(); ++i)
    if (staged.values[i] != live_.values[i])
      written.push_back({{"item", staged.items()[i].name}, {"from", live_.values[i]}, {"to", staged.values[i]}});
  bool arraysChanged = !(staged.advanced == live_.advanced && staged.plc == live_.plc && staged.rtcp == live_.rtcp &&
                         staged.aux == live_.aux && staged.ps == live_.ps && staged.ms == live_.ms);
  live_ = staged;
  // Publishes the set again because the board may have altered items after the client wrote them.
  settingsToSymbols(live_);
  m_.runInvalidation = (m_.runInvalidation + 1) & 7;
  xfer_ = Xfer::Done;
  cmdValue_ = 2;
  rec_.add("settings", {{"event", "taken over"},
                        {"exchange", "write"},
                        {"crc_before", xferCrcBefore_},
                        {"crc_after", live_.crc()},
                        {"items_changed", written},
                        {"arrays_changed", arraysChanged},
                        {"board_changes", changes}});
  persist();
}

// ---------------------------------------------------------------------------------------------
// alarms

int64_t Board::clockEpoch(int64_t) const { return static_cast<int64_t>(std::time(nullptr)) + clockOffsetS_; }

void Board::syncAlarmSymbols(const AlarmList& l, bool alarm) {
  std::string p = alarm ? "ALARMS." : "WARNINGS.";
  syms_.set(syms_.find(p + "CurrentNum"), static_cast<double>(l.current.size()));
  syms_.set(syms_.find(p + "HistoryNum"), l.historyNum);
  syms_.set(syms_.find(p + "HistoryIdx"), l.historyIdx);
  int cur[4], his[4];
  for (int k = 0; k < 4; ++k) {
    cur[k] = syms_.find(p + "CurrentBuffer" + std::to_string(k + 1));
    his[k] = syms_.find(p + "HistoryBuffer" + std::to_string(k + 1));
  }
  // All 32 elements are written each time and the unused ones get an empty entry, so removed
  // alarms vanish from the symbols.
  for (int i = 0; i < 32; ++i) {
    AlarmEntry e = i < static_cast<int>(l.current.size()) ? l.current[i] : AlarmEntry{};
    int64_t v[4] = {e.epoch, e.code, e.info1, e.info2};
    for (int k = 0; k < 4; ++k) syms_.set(cur[k], static_cast<double>(static_cast<int32_t>(v[k])), i + 1);
  }
  // The history is copied in ring order and not by age. HistoryIdx is the place of the next entry,
  // which lets a reader find the newest one just before it.
  for (int i = 0; i < 100; ++i) {
    const AlarmEntry& e = l.history[i];
    int64_t v[4] = {e.epoch, e.code, e.info1, e.info2};
    for (int k = 0; k < 4; ++k) syms_.set(his[k], static_cast<double>(static_cast<int32_t>(v[k])), i + 1);
  }
}

void Board::raise(AlarmList& l, bool alarm, const AlarmEntry& e) {
  // The current list stops growing at 32 entries, but the history still takes each one.
  if (l.current.size() < 32) l.current.push_back(e);
  l.history[l.historyIdx] = e;
  // The ring has 100 places: after index 99 it continues at 0 and overwrites the oldest entry,
  // while the count stays at 100.
  l.historyIdx = (l.historyIdx + 1) % 100;
  l.historyNum = std::min(l.historyNum + 1, 100);
  l.rollCurrent = (l.rollCurrent + 1) & 127;
  l.rollHistory = (l.rollHistory + 1) & 127;
  syncAlarmSymbols(l, alarm);
  rec_.add(alarm ? "alarm" : "warning",
           {{"event", "raised"}, {"code", e.code}, {"info1", e.info1}, {"info2", e.info2}});
  if (alarm) {
    // The job is ended first so that its stop position and reason are recorded, then the state is
    // set for the case where no job was active. Warnings skip this whole part.
    if (job_ == Job::Running || job_ == Job::Paused) endJob(2, "alarm " + std::to_string(e.code));
    setState(kAlarm, "alarm " + std::to_string(e.code));
  }
}

void Board::clearCurrent(AlarmList& l, bool alarm, int64_t code) {
  size_t before = l.current.size();
  if (code < 0)
    l.current.clear();
  else
    l.current.erase(
        std::remove_if(l.current.begin(), l.current.end(), [&](const AlarmEntry& e) { return e.code == code; }),
        l.current.end());
  // Clearing everything moves the counter even if the list was empty. Clearing a single code moves
  // it only if an entry was removed.
  if (l.current.size() != before || code < 0) l.rollCurrent = (l.rollCurrent + 1) & 127;
  syncAlarmSymbols(l, alarm);
  rec_.add(alarm ? "alarm" : "warning", {{"event", "cleared"}, {"code", code}, {"remaining", l.current.size()}});
  // The alarm state is left only when the last alarm is gone, and other states are not touched.
  if (alarm && l.current.empty() && m_.state == kAlarm) setState(kIdle, "alarms cleared");
}

void Board::clearHistory(AlarmList& l, bool alarm) {
  l.history.fill(AlarmEntry{});
  l.historyNum = l.historyIdx = 0;
  l.rollHistory = (l.rollHistory + 1) & 127;
  syncAlarmSymbols(l, alarm);
  rec_.add(alarm ? "alarm" : "warning", {{"event", "history cleared"}});
}

// ---------------------------------------------------------------------------------------------
// time, connection, reboot

void Board::onConnect(int64_t now) {
  // The watchdog stays quiet until the first process image has arrived, so a client may take its
  // time before it starts sending.
  connected_ = true;
  imageSeen_ = false;
  watchdogTripped_ = false;
  keepAliveChangedMs_ = now;
}

void Board::onDisconnect(int64_t now) {
  connected_ = false;
  imageSeen_ = false;
  // With this setting at 0 a lost connection during a job raises the same alarm as a tripped
  // watchdog. Other values let the job go on.
  if ((job_ == Job::Running || job_ == Job::Paused) && live_.values[live_.indexOf("ActionIfDisconnectedInRun")] == 0)
    raise(alarms_, true, {clockEpoch(now), 162, 0, 0});
}

void Board::tick(int64_t now) {
  if (faultGen_ != faults_.generation()) faultsChanged(now);
  if (xfer_ == Xfer::ReadRequested && xferDueMs_ >= 0 && now >= xferDueMs_) {
    xfer_ = Xfer::ReadOpen;
    cmdValue_ = 2;
    rec_.add("settings", {{"event", "ready"}, {"exchange", "read"}, {"crc", live_.crc()}});
  }
  if (xfer_ == Xfer::Applying && xferDueMs_ >= 0 && now >= xferDueMs_) applySettings(now);
  // An abandoned exchange would block the next one, so it is released after 10 seconds without
  // traffic. Edits that were not applied are discarded with it.
  if (xfer_ != Xfer::Idle && now - xferTrafficMs_ > 10000) settingsRelease("no settings traffic for 10 s");
  // A verified image is programmed by a reboot. Only the request is set here; the caller collects
  // it with takeRebootRequest.
  if (!programPending_.empty() && programDueMs_ >= 0 && now >= programDueMs_) {
    programDueMs_ = -1;
    programAfterTc_ = false;
    rebootRequest_ = 2;
  }
  bool trip = false;
  if (connected_ && imageSeen_ && opt_.watchdogMs > 0 && !watchdogTripped_ &&
      now - keepAliveChangedMs_ > opt_.watchdogMs)
    trip = true;
  RequestContext wd{"WATCHDOG"};
  if (faults_.take("keepalive_trip", wd, now)) trip = true;
  if (trip) {
    // Stays set until the keep-alive word changes or a client connects, so one silence gives one
    // trip and not one per tick.
    watchdogTripped_ = true;
    rec_.add("watchdog", {{"event", "tripped"}});
    if ((job_ == Job::Running || job_ == Job::Paused) && live_.values[live_.indexOf("ActionIfDisconnectedInRun")] == 0)
      raise(alarms_, true, {clockEpoch(now), 162, 0, 0});
  }
}

// Returns the earliest time at which tick has something to do, or -1 if nothing is pending. Each
// timed condition in tick needs its counterpart here, otherwise it fires late.
int64_t Board::nextDeadline(int64_t now) const {
  int64_t d = -1;
  auto take = [&](int64_t t) {
    if (t >= 0 && (d < 0 || t < d)) d = t;
  };
  if ((xfer_ == Xfer::ReadRequested || xfer_ == Xfer::Applying) && xferDueMs_ >= 0) take(xferDueMs_);
  // tick tests for more than 10000 ms, so the first time that passes is 10001. With traffic at
  // 5000 the release is due at 15001.
  if (xfer_ != Xfer::Idle) take(xferTrafficMs_ + 10001);
  if (!programPending_.empty()) take(programDueMs_);
  if (connected_ && imageSeen_ && opt_.watchdogMs > 0 && !watchdogTripped_)
    take(keepAliveChangedMs_ + opt_.watchdogMs + 1);
  // Faults can start or end by time, so they are polled every 20 ms while any exist.
  if (faults_.any()) take(now + 20);
  return d;
}

// Hands a request out once; a second call returns empty until a new one is made.
std::optional<int> Board::takeRebootRequest() {
  auto r = rebootRequest_;
  rebootRequest_.reset();
  return r;
}

int Board::rebootDelayMs(int requested) const {
  int64_t now = monoMs();
  // A result of -1 tells the caller that the board does not come back.
  if (faults_.active("reboot_never", now)) return -1;
  if (auto f = faults_.active("reboot_slow", now)) return f->intParam("ms", 13000);
  return requested;
}

void Board::beginReboot(int64_t now) {
  rebooting_ = true;
  connected_ = false;
  imageSeen_ = false;
  // A file that was only partly received is dropped with the connection.
  file_ = FileRx{};
  rec_.add("reboot", {{"event", "going down"}});
  (void)now;
}

void Board::completeReboot(int modeAfter, int64_t now) {
  rebooting_ = false;
  bootMs_ = now;
  // A waiting image takes effect during the reboot. Its identity is built on a copy that starts
  // from the present one, unless an identity is already waiting.
  if (!programPending_.empty()) {
    const Bytes& img = programPending_ == "os" ? osImage_ : pldImage_;
    if (!pendingIdentSet_) pendingIdent_ = ident_;
    if (programPending_ == "os") {
      auto md5 = md5Of(img);
      // The checksum is the first four bytes of the MD5 digest, with the first byte on top.
      pendingIdent_.osChecksum = static_cast<uint32_t>(getBE(md5.data(), 4));
      pendingIdentSet_ = true;
      applyImageIdentity(img, "BEMUOS01");
    } else {
      pendingIdentSet_ = true;
      applyImageIdentity(img, "BEMUPLD1");
    }
    rec_.add("firmware", {{"step", "programmed"}, {"image", programPending_}});
    (programPending_ == "os" ? osImage_ : pldImage_).clear();
    (programPending_ == "os" ? osVerified_ : pldVerified_) = false;
    programPending_.clear();
  }
  programAfterTc_ = false;
  programDueMs_ = -1;
  if (pendingIdentSet_) {
    ident_ = pendingIdent_;
    pendingIdentSet_ = false;
  }
  // Mode 3 alone is not enough: without an installed application the board comes up in the init
  // state.
  appRunning_ = modeAfter == 3 && appInstalled_;
  modeOverride_ = -1;
  job_ = Job::None;
  tr_ = Transfer{};
  syncTransferSymbols();
  settingsRelease("reboot");
  m_.holdState = false;
  // Set directly and not through setState, so the restart shows as a reboot record and not as a
  // state change.
  m_.state = appRunning_ ? kIdle : kInit;
  m_.homedMask = 0;
  m_.jobExec = 0;
  m_.progEndedOk = false;
  m_.jobCanContinue = false;
  m_.runtimeDataType = 0;
  m_.runInvalidation = (m_.runInvalidation + 1) & 7;
  // Only the current lists are emptied. The history stays, as it does not depend on the running
  // session.
  alarms_.current.clear();
  warnings_.current.clear();
  syncAlarmSymbols(alarms_, true);
  syncAlarmSymbols(warnings_, false);
  // Saved last, so the file holds the identity that took effect in this reboot.
  persist();
  rec_.add("reboot", {{"event", "up"}, {"mode", runMode()}, {"application", appInstalled_}});
}

// ---------------------------------------------------------------------------------------------
// persistence (--state-dir)

void Board::persist() {
  if (opt_.stateDir.empty()) return;
  json s;
  s["identity"] = ident_.toJson();
  s["application_installed"] = appInstalled_;
  s["application_crc"] = appCodeCrc_;
  s["settings"]["items"] = live_.values;
  s["settings"]["advanced"] = live_.advanced;
  s["settings"]["aux"] = live_.aux;
  s["settings"]["plc"] = live_.plc;
  s["settings"]["rtcp"] = live_.rtcp;
  s["settings"]["ps"] = live_.ps;
  s["settings"]["ms"] = live_.ms;
  std::error_code ec;
  fs::create_directories(opt_.stateDir, ec);
  fs::path file = fs::path(opt_.stateDir) / "boardemu-state.json";
  fs::path tmp = file;
  // The data goes to a second file that replaces the real one by renaming, so a write that fails
  // halfway leaves the last good state in place.
  tmp += ".tmp";
  {
    // The inner block closes the stream before the rename, so buffered data is in the file by
    // then.
    std::ofstream out(tmp, std::ios::trunc);
    // Invalid UTF-8 in a string is replaced, because the default of the json library would throw
    // here.
    out << s.dump(1, ' ', false, json::error_handler_t::replace) << "\n";
    if (!out) {
      rec_.add("state", {{"event", "retentive memory not written"}, {"file", tmp.string()}});
      return;
    }
  }
  fs::rename(tmp, file, ec);
  if (ec) rec_.add("state", {{"event", "retentive memory not written"}, {"error", ec.message()}});
}

void Board::loadState() {
  fs::path file = fs::path(opt_.stateDir) / "boardemu-state.json";
  std::ifstream in(file);
  // No file means a first start, and the values set so far remain.
  if (!in) return;
  json s;
  try {
    s = json::parse(in);
    // Everything is read into local copies and assigned only after all checks have passed, so a
    // damaged file cannot leave half of its values behind.
    Identity id = ident_;
    std::string err;
    if (s.contains("identity") && !id.apply(s["identity"], &err)) throw std::runtime_error(err);
    BoardSettings st(&live_.items());
    const json& js = s.at("settings");
    auto items = js.at("items").get<std::vector<int32_t>>();
    // Values are stored by position without names, so a file with a different number of items
    // cannot be matched and is refused.
    if (items.size() != st.values.size()) throw std::runtime_error("item count differs");
    st.values = items;
    st.advanced = js.at("advanced").get<std::vector<double>>();
    st.aux = js.at("aux").get<std::vector<int32_t>>();
    st.plc = js.at("plc").get<std::vector<double>>();
    st.rtcp = js.at("rtcp").get<std::vector<double>>();
    st.ps = js.at("ps").get<std::vector<int32_t>>();
    st.ms = js.at("ms").get<std::vector<int32_t>>();
    // The lengths are checked because the copy to the symbols runs over whatever size the vectors
    // have.
    if (st.advanced.size() != 150 || st.aux.size() != 32 || st.plc.size() != 100 || st.rtcp.size() != 30 ||
        st.ps.size() != 20 || st.ms.size() != 20)
      throw std::runtime_error("array length differs");
    ident_ = id;
    live_ = st;
    // A file without these entries counts as having the application installed, with a checksum of
    // 0.
    appInstalled_ = s.value("application_installed", true);
    appCodeCrc_ = s.value("application_crc", 0u);
    if (!appInstalled_) appRunning_ = false;
  } catch (const std::exception& e) {
    // The file path is added so that the message tells which file stopped the start.
    throw std::runtime_error(file.string() + ": " + e.what());
  }
}

}  // namespace bemu
