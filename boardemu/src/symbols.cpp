#include "symbols.h"

#include "settings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace bemu {

int wireWidth(DType t) {
  switch (t) {
    case DType::Flag: return 1;
    case DType::Byte: return 1;
    case DType::Word: return 2;
    case DType::Long: return 4;
    case DType::Single: return 4;
    case DType::Double: return 8;
  }
  return 4;
}

const char* typeName(DType t) {
  static const char* n[] = {"flag", "byte", "word", "long", "single", "double"};
  return n[static_cast<int>(t)];
}

static int defaultSection(int code) {
  if (code >= 6 && code <= 11) return 1;
  if (code >= 18 && code <= 23) return 2;
  if (code >= 13 && code <= 17) return 3;
  if (code >= 25 && code <= 29) return 4;
  return 8;
}

int SymbolStore::add(const std::string& name, int code, int count, bool readOnly, int section) {
  if (byName_.count(name)) throw std::logic_error("duplicate symbol " + name);
  SymbolDef d;
  d.name = name;
  d.code = code;
  d.section = section ? section : defaultSection(code);
  d.count = d.isArray() ? count : 0;
  d.readOnly = readOnly;
  d.capacity = std::max(1, d.count);
  d.baseCode = d.code;
  d.baseCount = d.count;
  d.storage = static_cast<int>(slots_.size());
  slots_.emplace_back(d.capacity, 0.0);
  defs_.push_back(d);
  byName_[name] = static_cast<int>(defs_.size() - 1);
  return static_cast<int>(defs_.size() - 1);
}

int SymbolStore::addAlias(const std::string& name, const std::string& of) {
  int base = find(of);
  if (base < 0 || byName_.count(name)) throw std::logic_error("bad alias " + name);
  SymbolDef d = defs_[base];
  d.name = name;
  defs_.push_back(d);
  byName_[name] = static_cast<int>(defs_.size() - 1);
  return static_cast<int>(defs_.size() - 1);
}

int SymbolStore::addTimer(const std::string& name) {
  SymbolDef d;
  d.name = name;
  d.section = 5;
  d.readOnly = true;
  defs_.push_back(d);
  byName_[name] = static_cast<int>(defs_.size() - 1);
  return static_cast<int>(defs_.size() - 1);
}

void SymbolStore::finalize() {
  static const int order[] = {1, 2, 3, 4, 8, 5};
  int next = 0x0010;
  std::map<int, std::pair<int, int>> flagWord;  // code -> (address, next bit)
  std::unordered_map<int, int> slotAddress;
  for (int sec : order) {
    for (auto& d : defs_) {
      if (d.section != sec || d.isTimer()) continue;
      if (d.code == 81) continue;
      auto known = slotAddress.find(d.storage);
      if (known != slotAddress.end() && d.type() != DType::Flag) {
        d.address = known->second;  // an alias keeps the address of its array
        continue;
      }
      if (d.type() == DType::Flag) {
        auto& fw = flagWord[d.code];
        if (fw.first == 0 || fw.second >= 16) fw = {next++, 0};
        d.address = fw.first;
        d.mask = static_cast<uint16_t>(1u << fw.second++);
      } else {
        d.address = next++;
      }
      slotAddress[d.storage] = d.address;
    }
  }
  byAddress_.clear();
  for (size_t i = 0; i < defs_.size(); ++i)
    if (!defs_[i].isTimer() && defs_[i].code != 81) byAddress_[defs_[i].address].push_back(static_cast<int>(i));
}

int SymbolStore::find(std::string_view name) const {
  auto f = byName_.find(std::string(name));
  return f == byName_.end() ? -1 : f->second;
}

const std::vector<int>* SymbolStore::atAddress(int address) const {
  auto f = byAddress_.find(address);
  return f == byAddress_.end() ? nullptr : &f->second;
}

double SymbolStore::normalize(DType t, double v) {
  auto asInt = [](double x) -> int64_t {
    if (std::isnan(x)) return 0;
    if (x >= 9.2e18) return INT64_MAX;
    if (x <= -9.2e18) return INT64_MIN;
    return static_cast<int64_t>(std::trunc(x));
  };
  switch (t) {
    case DType::Flag: return v != 0.0 ? 1.0 : 0.0;
    case DType::Byte: return static_cast<double>(signExtend(static_cast<uint64_t>(asInt(v)), 8));
    case DType::Word: return static_cast<double>(signExtend(static_cast<uint64_t>(asInt(v)), 16));
    case DType::Long: return static_cast<double>(signExtend(static_cast<uint64_t>(asInt(v)), 32));
    case DType::Single: return static_cast<double>(static_cast<float>(v));
    case DType::Double: return v;
  }
  return v;
}

double SymbolStore::get(int id, int index) const {
  const auto& d = defs_[id];
  if (d.storage < 0 || index < 1 || index > d.capacity) return 0.0;
  return slots_[d.storage][index - 1];
}

void SymbolStore::set(int id, double value, int index) {
  const auto& d = defs_[id];
  if (d.storage < 0 || index < 1 || index > d.capacity) return;
  // The slot keeps the value in the symbol's own type.
  slots_[d.storage][index - 1] = normalize(d.type(), value);
}

void SymbolStore::encode(int id, int index, Bytes& out) const {
  const auto& d = defs_[id];
  double v = get(id, index);
  switch (d.type()) {
    case DType::Flag: out.push_back(v != 0.0 ? 0x31 : 0x30); break;
    case DType::Single: {
      float f = static_cast<float>(v);
      uint32_t bits;
      std::memcpy(&bits, &f, 4);
      putBE(out, bits, 4);
      break;
    }
    case DType::Double: {
      uint64_t bits;
      std::memcpy(&bits, &v, 8);
      putBE(out, bits, 8);
      break;
    }
    default: putBE(out, static_cast<uint64_t>(static_cast<int64_t>(normalize(d.type(), v))), wireWidth(d.type()));
  }
}

bool SymbolStore::decode(int id, const uint8_t* p, double& value, bool strictFlag) const {
  const auto& d = defs_[id];
  switch (d.type()) {
    case DType::Flag:
      if (strictFlag && p[0] != 0x30 && p[0] != 0x31) return false;
      value = p[0] == 0x30 ? 0.0 : 1.0;
      return true;
    case DType::Single: {
      uint32_t bits = static_cast<uint32_t>(getBE(p, 4));
      float f;
      std::memcpy(&f, &bits, 4);
      value = f;
      return true;
    }
    case DType::Double: {
      uint64_t bits = getBE(p, 8);
      std::memcpy(&value, &bits, 8);
      return true;
    }
    default: {
      int w = wireWidth(d.type());
      value = static_cast<double>(signExtend(getBE(p, w), w * 8));
      return true;
    }
  }
}

namespace {
std::string hex4(int v) {
  char b[8];
  std::snprintf(b, sizeof b, "%04X", v & 0xFFFF);
  return b;
}
}  // namespace

std::string SymbolStore::tableText() const {
  const char GS = 0x1D;
  auto variant = [&](const std::string& kind, const std::string& name) -> const TableVariant* {
    for (const auto& v : variants_)
      if (v.kind == kind && v.symbol == name) return &v;
    return nullptr;
  };
  auto hasKind = [&](const std::string& kind) {
    return std::any_of(variants_.begin(), variants_.end(), [&](const TableVariant& v) { return v.kind == kind; });
  };
  std::string text;
  static const int order[] = {1, 2, 3, 4, 8, 5};
  bool headerDone = false;
  bool emptyDone = false;
  for (int sec : order) {
    if (!headerDone && hasKind("bad_header")) {
      text += "$0G";
      text += GS;
      headerDone = true;
    }
    text += "$" + std::string(sec < 16 ? "0" : "") + std::to_string(sec);
    text += GS;
    for (const auto& d : defs_) {
      if (d.section != sec) continue;
      if (variant("missing", d.name)) continue;
      // A board without field-bus firmware publishes none of the EtherCAT symbols.
      if (hasKind("no_ethercat") && isEtherCatSymbol(d.name)) continue;
      std::string item;
      if (d.isTimer()) {
        item = d.name;
      } else {
        int code = d.code;
        int count = d.count;
        if (auto v = variant("bad_code", d.name)) code = v->value ? v->value : 3;
        item = hex4(code);
        if (code != 81) item += hex4(d.address);
        bool isArray = (code >= 13 && code <= 17) || (code >= 25 && code <= 29);
        if (code % 6 == 0 && !isArray && !variant("flag_without_mask", d.name)) item += hex4(d.mask);
        if (isArray) item += hex4(count);
        item += d.name;
      }
      text += item;
      text += GS;
      if (variant("duplicate", d.name)) {
        text += item;
        text += GS;
      }
      if (!emptyDone && variant("empty_item", d.name)) {
        text += GS;  // an empty item: the table ends here for the reader
        emptyDone = true;
      }
    }
  }
  return text;
}

void SymbolStore::setVariants(std::vector<TableVariant> v) {
  variants_ = std::move(v);
  for (auto& d : defs_) {
    if (d.isTimer()) continue;
    d.code = d.baseCode;
    d.count = d.baseCount;
  }
  for (const auto& var : variants_) {
    int id = find(var.symbol);
    if (id < 0) continue;
    if (var.kind == "type") {
      defs_[id].code = var.value;
      if (!defs_[id].isArray()) defs_[id].count = 0;
    } else if (var.kind == "count") {
      defs_[id].count = var.value;
    }
  }
}

// ---------------------------------------------------------------------------------------------

const std::vector<IoArray>& ioArrays() {
  const int GAB = 25, GAW = 26, GAD = 29;  // global arrays of bytes, words, doubles
  static const std::vector<IoArray> arrays = {{"I_O.DigitalInputsState", GAB, 128, false},
                                              {"I_O.DigitalOutputsState", GAB, 128, false},
                                              {"I_O.DigitalInputsForcedState", GAB, 128, true},
                                              {"I_O.DigitalOutputsForcedState", GAB, 128, true},
                                              {"I_O.AnalogInputsValue", GAD, 16, false},
                                              {"I_O.AnalogInputsForced", GAB, 16, true},
                                              {"I_O.AnalogInputsForcedValue", GAD, 16, true},
                                              {"I_O.AnalogOutputsValue", GAD, 16, false},
                                              {"I_O.AnalogOutputsForced", GAB, 16, true},
                                              {"I_O.AnalogOutputsForcedValue", GAD, 16, true},
                                              {"I_O.MPGInputsValue", GAW, 16, false}};
  return arrays;
}

bool isEtherCatSymbol(std::string_view name) {
  return name.rfind("EC_MAIN.", 0) == 0 || name.rfind("EC_FUN.", 0) == 0 || name == "aSlaveStatus";
}

const IoArray* findIoArray(std::string_view name) {
  for (const IoArray& io : ioArrays())
    if (name == io.name) return &io;
  return nullptr;
}

void buildBoardSymbols(SymbolStore& s, const std::vector<SettingItem>& items) {
  // Type codes: system 6 flag, 7 byte, 8 word, 9 long, 10 single, 11 double; system arrays 13..17;
  // global scalars 18..23; global arrays 25..29; 36..39 and 81 in section 8.
  const int F = 6, B = 7, W = 8, L = 9, D = 11;
  const int AB = 13, AW = 14, AL = 15, AD = 17;
  const int GB = 19, GW = 20, GL = 21;
  const int GAB = 25, GAL = 27, GAS = 28;  // 26 (words) and 29 (doubles): the I/O image, ioArrays()
  const bool RO = true;

  // INTFMON status and image
  s.add("INTFMON.MonitorO", AL, 196, RO);
  s.add("INTFMON.MonitorI", AL, 31);
  s.add("INTFMON.EstimatedProgramDuration", L);
  s.add("INTFMON.ProgramName", AB, 255);
  s.add("INTFMON.scan3DData", AL, 49, RO);
  // job, homing, runtime data
  for (const char* n : {"StartJob", "PauseJob", "ResumeJob", "StopJob", "JobExecutionState"})
    s.add(std::string("INTFMON.") + n, L);
  s.add("INTFMON.StartHoming", B);
  s.add("INTFMON.LastStopPosition", AD, 6, RO);
  s.add("INTFMON.RuntimeDataCmdId", L, 0, RO);
  s.add("INTFMON.RuntimeDataState", B, 0, RO);
  s.add("INTFMON.RuntimeDataValue", D, 0, RO);
  s.add("INTFMON.RuntimeDataProbingPosition", AD, 6, RO);
  s.add("INTFMON.RuntimeDataValues", AD, 16, RO);
  s.add("INTFMON.RuntimeDataRequestType", L);
  s.add("INTFMON.ISOFileCRC", L);
  // operator requests
  for (const char* k : {"UserMedia", "UserMessage"}) {
    for (const char* n : {"ID", "WindowType", "InputArgumentsNum"}) s.add(std::string("INTFMON.") + k + n, L, 0, RO);
    s.add(std::string("INTFMON.") + k + "Request", L);
    s.add(std::string("INTFMON.") + k + "Done", L);
  }
  // machine functions
  for (const char* n : {"SpindleCW", "SpindleCCW", "Mist", "Flood", "PlasmaTorch", "THCDisable"})
    s.add(std::string("INTFMON.") + n, F);
  s.add("INTFMON.AuxOutput", AB, 32);
  for (const char* n : {"JogOverride", "SpindleOverride", "FastOverride", "FeedOverride", "XFwOverride", "XBwOverride",
                        "PlasmaPowerOverride", "PlasmaVoltageOverride"}) {
    s.add(std::string("INTFMON.") + n, W);
    s.add(std::string("INTFMON.") + n + "ChangeEvent", B);
  }
  for (const char* n : {"ResetAlarms", "ResetAlarmsHistory", "ResetWarnings", "ResetWarningsHistory"})
    s.add(std::string("INTFMON.") + n, L);
  s.add("INTFMON.JogNoSoftLimitsMask", L);
  s.add("INTFMON.GoToPositions", AL, 6);
  s.add("INTFMON.GoToCommand", L);
  s.add("INTFMON.RequestedDynamicOffsets", AL, 3);
  for (const char* a : {"X", "Y", "Z", "A", "B", "C"}) s.add(std::string("INTFMON.ReqZeroPrg") + a, L);
  // scanning and plasma
  for (const char* n :
       {"Scan3DXOrigin", "Scan3DYOrigin", "Scan3DZOrigin", "Scan3DXSize", "Scan3DYSize", "Scan3DZSize",
        "Scan3DXPrecision", "Scan3DYPrecision", "Scan3DLaserVelInScanning", "Scan3DLaserVelInRepositioning"})
    s.add(std::string("INTFMON.") + n, L);
  s.add("INTFMON.Scan3DMode", B);
  s.add("INTFMON.StartScan3D", B);
  s.add("INTFMON.Scan3DReadBlock", L);
  for (const char* n :
       {"THCVoltageProgrammedOffset", "THCPiercingDelayOffset", "THCPiercingHeightOffset", "THCWorkingHeightOffset"}) {
    s.add(std::string("INTFMON.") + n, W);
    s.add(std::string("INTFMON.") + n + "ChangeEvent", B);
  }
  // program transfer
  s.add("IMED.SyncroState", B);
  s.add("IMED.TotalBlocks", L);
  s.add("IMED.InputBlockIndex", L, 0, RO);
  s.add("IMED.OutputBlockIndex", L);
  s.add("IMED.DataBlock", AL, 94);
  // settings
  s.add("SYS_DATA.Command", B);
  s.add("SYS_DATA.CrcData", L, 0, RO);
  for (const auto& it : items) {
    int code = it.size == 'B' ? B : it.size == 'W' ? W : it.size == 'F' ? F : L;
    s.add("SYS_EDIT." + it.name, code);
  }
  s.add("SYS_EDIT.AdvancedParameters", AD, SettingsArrays::kAdvanced);
  s.add("SYS_EDIT.AUXParameters", AW, SettingsArrays::kAux);
  s.add("SYS_EDIT.PLCParameters", AD, SettingsArrays::kPlc);
  s.add("SYS_EDIT.RTCPParameters", AD, SettingsArrays::kRtcp);
  s.add("SYS_EDIT.ScanLaserLinearizationPs", AL, SettingsArrays::kLinearization);
  s.add("SYS_EDIT.ScanLaserLinearizationMs", AW, SettingsArrays::kLinearization);
  s.add("SYS_DATR.ActiveOriginOffsetID", L);
  for (const char* a : {"X", "Y", "Z", "A", "B", "C"}) s.add(std::string("SYS_DATR.ActiveOriginOffset") + a, L);

  // I/O image
  for (const IoArray& io : ioArrays()) s.add(io.name, io.code, io.count, !io.forcing);
  // EtherCAT
  s.add("EC_MAIN.NetState", GB, 0, RO);
  s.add("EC_MAIN.LostFramesCnt", GL, 0, RO);
  s.add("EC_MAIN.ActiveSlavesNum", GW, 0, RO);
  s.add("EC_MAIN.ExpectedSlavesNum", GW, 0, RO);
  s.add("EC_FUN.aSlaveStatus", GAL, 64, RO);
  s.addAlias("aSlaveStatus", "EC_FUN.aSlaveStatus");
  for (const char* n : {"aSlaveVendorId", "aSlaveProductCode", "aSlaveSerialNumber", "aSlavePhyAdd"})
    s.add(std::string("EC_FUN.") + n, GAL, 64, RO);
  s.add("EC_FUN.aSlavePortsStatus", GAB, 64, RO);
  // alarms and warnings
  for (const char* k : {"ALARMS", "WARNINGS"}) {
    std::string p = std::string(k) + ".";
    s.add(p + "CurrentNum", GL, 0, RO);
    s.add(p + "HistoryNum", GL, 0, RO);
    s.add(p + "HistoryIdx", GL, 0, RO);
    for (int i = 1; i <= 4; ++i) s.add(p + "CurrentBuffer" + std::to_string(i), GAL, 32, RO);
    for (int i = 1; i <= 4; ++i) s.add(p + "HistoryBuffer" + std::to_string(i), GAL, 100, RO);
  }
  // board-internal values (global scalars of every type, a single array, section 8 codes)
  s.add("BOARD.WatchdogArmed", 18, 0, RO);
  s.add("BOARD.CpuLoad", 19, 0, RO);
  s.add("BOARD.TaskCount", 20, 0, RO);
  s.add("BOARD.UpTime", 21, 0, RO);
  s.add("BOARD.Temperature", 22, 0, RO);
  s.add("BOARD.SupplyVoltage", 23, 0, RO);
  s.add("BOARD.Temperatures", GAS, 4, RO);
  s.add("SYSTEM.Ready", 36, 0, RO);
  s.add("SYSTEM.Mode", 37, 0, RO);
  s.add("SYSTEM.Tasks", 38, 0, RO);
  s.add("SYSTEM.Ticks", 39, 0, RO);
  s.add("SYSTEM.Build", 81, 0, RO);
  s.addTimer("TMR_KeepAlive");
  s.addTimer("TMR_Lube");
  s.finalize();
}

}  // namespace bemu
