/*
 * Keeps the list of armed faults and decides, request by request, whether one of them applies. A
 * JSON request passes through arm, which finds the fault's row in a constant table, checks each
 * parameter, lets the row's prepare function fill in or refuse the rest, and only then appends the
 * fault. Callers then ask either take, which filters by command, symbol, index and packet and uses
 * up counts, or active, which only looks. The table, the FaultId order and the direct indexing in
 * faultKind depend on each other, which a compile-time check enforces. The generation counter
 * moves whenever the list is armed or cleared.
 */
#include "faults.h"

#include "control.h"
#include "symbols.h"

#include <algorithm>

namespace bemu {

// A missing key and a value that is not a number both give the default, so a caller cannot tell
// them apart. Fractions are cut toward zero: 2.7 gives 2.
int Fault::intParam(const char* key, int dflt) const {
  auto f = params.find(key);
  if (f == params.end() || !f->is_number()) return dflt;
  // Parameters are checked when the fault is armed; the conversion stays safe all the same.
  double v = f->get<double>();
  // The test is written as a negated "in range" so that NaN, which fails every comparison, also
  // ends in the default. Casting a double outside the range of int would be undefined behaviour.
  if (!(v >= INT32_MIN && v <= INT32_MAX)) return dflt;
  return static_cast<int>(v);
}

// A value of another type counts as absent, so a number given where a text is expected yields the
// default and raises no error here.
std::string Fault::strParam(const char* key, const std::string& dflt) const {
  auto f = params.find(key);
  if (f == params.end() || !f->is_string()) return dflt;
  return f->get<std::string>();
}

// Only a JSON true or false is taken; the number 1 or the text "true" gives the default.
bool Fault::boolParam(const char* key, bool dflt) const {
  auto f = params.find(key);
  return f != params.end() && f->is_boolean() ? f->get<bool>() : dflt;
}

// Starts from the parameters and then writes the fixed keys over them, so a parameter that shares
// a name such as `remaining` or `fired` is replaced by the live counter.
json Fault::toJson() const {
  json j = params;
  j["name"] = name;
  if (!commands.empty()) j["commands"] = std::vector<std::string>(commands.begin(), commands.end());
  if (!symbol.empty()) j["symbol"] = symbol;
  // Index ranges count from 1, so a first of 0 stands for "no index filter" and is left out.
  if (first) j["index"] = {first, count};
  // A negative number here means that the fault has no limit; 0 means that it is used up but still
  // listed.
  j["remaining"] = remaining;
  j["fired"] = fired;
  return j;
}

namespace {

// Ranges of the parameters every fault may have; a parameter of neither these nor the fault's own
// range must be an integer of 32 bits, a text or a boolean.
struct ParamRange {
  const char* key;
  int64_t lo, hi;
};
const ParamRange kCommonRanges[] = {
    {"ms", 0, 600000}, {"bytes", 0, 4096},     {"after", 0, 1000000},
    {"digit", 0, 31},  {"packet", 1, 1000000}, {"missing", 0, 400},
};

// The names prepareTable accepts for `variant`. Its error message and the help column of the table
// row spell out the same list, so a new name has to be added in all three places.
const char* const kTableVariants[] = {"missing",    "count",      "type",      "bad_code",   "flag_without_mask",
                                      "bad_header", "empty_item", "duplicate", "no_ethercat"};

// The accepted codes have gaps: 12, 24, 30 to 35 and 40 to 80 are refused, as is anything below 6
// or above 81. The second and third ranges touch, so 13 to 23 pass without a break.
bool isTypeCode(int64_t c) {
  return (c >= 6 && c <= 11) || (c >= 13 && c <= 17) || (c >= 18 && c <= 23) || (c >= 25 && c <= 29) ||
         (c >= 36 && c <= 39) || c == 81;
}

// Checks one parameter by narrowing the allowed range in steps: first 32 bits, then the common
// range for that key, then the fault's own range, which wins if both name the key. Throws
// ControlError for null, lists and objects.
void checkParam(const FaultKind& kind, const std::string& key, const json& v) {
  // Texts and booleans pass under any key without a look at their content; what they may say is
  // left to the prepare functions and the typed getters.
  if (v.is_string() || v.is_boolean()) return;
  if (!v.is_number()) throw ControlError(key + " must be a number, a text or a boolean");
  int64_t lo = INT32_MIN, hi = INT32_MAX;
  for (const auto& r : kCommonRanges)
    if (key == r.key) {
      lo = r.lo;
      hi = r.hi;
    }
  // The key has to be tested for null first, because rows without a range of their own carry a
  // null key and comparing a std::string with a null pointer is undefined.
  if (kind.range.key && key == kind.range.key) {
    lo = kind.range.lo;
    hi = kind.range.hi;
  }
  // Called for its check alone: the result is dropped, and arm stores the value as it was given.
  ControlArgs::toInteger(v, lo, hi, key);
}

// Checks without changing the fault, since arm has already copied `variant` and `value` into its
// parameters. The local `kind` is the table variant here, not a FaultKind.
void prepareTable(Fault&, const ControlArgs& a) {
  const std::string kind = a.text("variant");
  bool known = false;
  for (const char* k : kTableVariants) known = known || kind == k;
  if (!known)
    throw ControlError(
        "table variant is missing, count, type, bad_code, flag_without_mask, bad_header, "
        "empty_item, duplicate or no_ethercat");
  // No default is passed for the type code, whereas the count and bad_code variants below fall
  // back to 0.
  if (kind == "type" && !isTypeCode(a.integer("value", INT32_MIN, INT32_MAX)))
    throw ControlError("value must be a type code of the table");
  if (kind == "count" || kind == "bad_code") a.integer("value", 0, 65535, 0);
}

// block_error: the 49 words of one MonitorO block.
void prepareBlockError(Fault& f, const ControlArgs&) {
  // Prepare runs after the request has been read, so the symbol and index set here replace any
  // that the request gave.
  f.symbol = "INTFMON.MonitorO";
  std::string b = f.strParam("block", "A");
  if (b.size() != 1 || b[0] < 'A' || b[0] > 'D') throw ControlError("block is A, B, C or D");
  // The blocks lie one after the other from index 1: A covers 1 to 49, B 50 to 98, C 99 to 147 and
  // D 148 to 196. With first and count set, take fires only for reads that overlap the chosen
  // block.
  f.first = 1 + 49 * (b[0] - 'A');
  f.count = 49;
}

// The symbol is fixed here so that take compares it with the request's symbol; left empty, it
// would match a request for any symbol.
void prepareCrcUnreadable(Fault& f, const ControlArgs&) { f.symbol = "SYS_DATA.CrcData"; }

// io_short: an I/O array published with fewer elements than the board has (one fewer unless
// `length` says), so that the HMI meets an array of another length.
void prepareIoShort(Fault& f, const ControlArgs&) {
  const IoArray* io = findIoArray(f.strParam("array", ""));
  if (!io) throw ControlError("array must name an I/O array, for example I_O.DigitalInputsState");
  // The array was found, so the parameters hold at least `array` and are an object, which value()
  // needs. Looking up `length` before that check could throw on empty parameters.
  const json length = f.params.value("length", json(io->count - 1));
  // The length is written back even when it was defaulted, so later readers always find it. For an
  // array of 16 elements the default is 15 and 0 to 15 are allowed; the full length is refused
  // because nothing would be short.
  f.params["length"] = ControlArgs::toInteger(length, 0, io->count - 1, "length");
}

// io_write_fail: the next n forcing writes are refused (until cleared without n).
void prepareIoWriteFail(Fault& f, const ControlArgs&) {
  // `n` sets the same counter as the general `count` and, being read later, wins over it. Without
  // `n` the counter keeps the value it had.
  if (f.params.contains("n")) f.remaining = static_cast<int>(ControlArgs::toInteger(f.params["n"], 1, 1000000000, "n"));
}

// scan_leave: for an alarm or a pause.
void prepareScanLeave(Fault& f, const ControlArgs&) {
  const std::string state = f.strParam("state", "alarm");
  if (state != "alarm" && state != "pause") throw ControlError("state is alarm or pause");
}

// For faults that make no sense without a target: an empty symbol matches everything in take, so
// the fault would hit each request of its kind instead of one symbol.
void needSymbol(Fault& f, const ControlArgs&) {
  if (f.symbol.empty()) throw ControlError(f.name + " needs a symbol");
}

using Id = FaultId;
// The null key tells checkParam that the fault has no range of its own; the common ranges still
// apply.
constexpr FaultKind::Range kAny{nullptr, 0, 0};
constexpr FaultKind::Range kByte{"value", 0, 255};

// Each row gives id, name, parameter text, help text, own range and prepare function. The two
// texts only feed faultHelp; limits written there are enforced only if the range column, the
// common ranges or the prepare function repeat them. A row has room for one range: scan_error
// checks `code` against 1 to 8, while its `point` need only be a 32-bit integer.
constexpr FaultKind kFaultKinds[] = {
    // frame and link
    {Id::Silence, "silence", "", "no answer", kAny, nullptr},
    {Id::Late, "late", "ms (4001)", "the answer after ms, by default beyond the host's deadline", kAny, nullptr},
    {Id::SlowBytes, "slow_bytes", "ms (3500)", "a pause of ms inside the answer frame", kAny, nullptr},
    {Id::BadChecksum, "bad_checksum", "", "the answer's last byte wrong", kAny, nullptr},
    {Id::LengthByte, "length_byte", "value (0..255), missing (0..400)",
     "the answer's length byte set to value, or the frame sent missing bytes short", kByte, nullptr},
    {Id::JunkBefore, "junk_before", "hex (0102)", "bytes before the answer frame", kAny, nullptr},
    {Id::Trailing, "trailing", "hex (0304) | frame: true", "bytes after the checksum, or a second unsolicited frame",
     kAny, nullptr},
    {Id::WrongEcho, "wrong_echo", "echo", "another echo (the right one in capitals by default)", kAny, nullptr},
    {Id::Refuse, "refuse", "text (?e)", "a '?' answer", kAny, nullptr},
    {Id::NoContinuationWait, "no_continuation_wait", "",
     "the next frame of a chain sent without waiting for the continuation request", kAny, nullptr},
    {Id::ChainBreak, "chain_break", "after (1)", "a chain stops after `after` frames", kAny, nullptr},
    {Id::Drop, "drop", "when: request | mid_frame",
     "the connection closed instead of the answer, or in the middle of its frame", kAny, nullptr},
    {Id::RefuseConnect, "refuse_connect", "ms (until cleared)", "the listener closed: connections refused", kAny,
     nullptr},
    {Id::AcceptSilent, "accept_silent", "", "connections accepted and never answered", kAny, nullptr},
    // status and identity
    {Id::IaLength, "ia_length", "bytes", "the IA answer cut to bytes after its echo (one short by default)", kAny,
     nullptr},
    {Id::IsLength, "is_length", "bytes", "the IS answer cut to bytes after its echo (one short by default)", kAny,
     nullptr},
    {Id::IlLength, "il_length", "bytes", "the IL answer cut to bytes after its echo (one short by default)", kAny,
     nullptr},
    {Id::IgLength, "ig_length", "bytes", "the IG answer cut to bytes after its echo (one short by default)", kAny,
     nullptr},
    {Id::Mode, "mode", "value (0..255)", "a run mode other than the board's", kByte, nullptr},
    {Id::BoardType, "board_type", "value (0..255)", "another board type", kByte, nullptr},
    {Id::ProjectId, "project_id", "value (text)", "another application title", kAny, nullptr},
    {Id::InterfaceLevel,
     "interface_level",
     "value (0..65535)",
     "another interface level",
     {"value", 0, 65535},
     nullptr},
    {Id::HardwareId, "hardware_id", "value (0..255)", "another hardware id", kByte, nullptr},
    {Id::StaleChecksums, "stale_checksums", "", "the table changes but IA keeps its checksums", kAny, nullptr},
    {Id::Table, "table",
     "variant: missing | count | type | bad_code | flag_without_mask | bad_header | empty_item | duplicate | "
     "no_ethercat, "
     "symbol, value",
     "the symbol table published with one defect", kAny, prepareTable},
    {Id::BlockError, "block_error", "block: A..D (A)", "reads of one INTFMON.MonitorO block refused", kAny,
     prepareBlockError},
    {Id::StateByte, "state_byte", "value (0..255)", "the monitor's state byte shows value", kByte, nullptr},
    // symbol access and handshakes
    {Id::FailReads, "fail_reads", "symbol, mode: refuse | silent", "reads of a symbol refused or unanswered", kAny,
     needSymbol},
    {Id::FailWrites, "fail_writes", "symbol, mode: refuse | silent", "writes of a symbol refused or unanswered", kAny,
     needSymbol},
    {Id::SettingsNeverZero, "settings_never_zero", "", "SYS_DATA.Command never back to 0", kAny, nullptr},
    {Id::SettingsNeverReady, "settings_never_ready", "", "SYS_DATA.Command never 2", kAny, nullptr},
    {Id::SettingsDelay, "settings_delay", "ms (3100)", "SYS_DATA.Command 2 only after ms", kAny, nullptr},
    {Id::SettingsAlter, "settings_alter", "item (HomeVelocityDivider), value (11)",
     "the board changes one setting during its checks", kAny, nullptr},
    {Id::SettingsStopMidwrite, "settings_stop_midwrite", "after (10)", "silence after `after` item writes", kAny,
     nullptr},
    {Id::SettingsStopReadback, "settings_stop_readback", "after (10)", "silence after `after` item reads", kAny,
     nullptr},
    {Id::CrcWrong, "crc_wrong", "", "SYS_DATA.CrcData differs from the settings' CRC", kAny, nullptr},
    {Id::CrcUnreadable, "crc_unreadable", "", "reads of SYS_DATA.CrcData refused", kAny, prepareCrcUnreadable},
    {Id::JobEndNoAck, "job_end_no_ack", "", "JobExecutionState not reset after the acknowledgement", kAny, nullptr},
    {Id::KeepaliveTrip, "keepalive_trip", "", "the watchdog fires", kAny, nullptr},
    {Id::TransferNeverRequest, "transfer_never_request", "", "SyncroState never asks for the program", kAny, nullptr},
    {Id::TransferStall, "transfer_stall", "", "InputBlockIndex stops advancing", kAny, nullptr},
    {Id::TransferBadIndex, "transfer_bad_index", "kind: zero | beyond | repeat | back, k (1)",
     "a block request out of range or repeated", kAny, nullptr},
    {Id::TransferState, "transfer_state", "value (5), where: both | symbol | monitor", "SyncroState shown as value",
     kAny, nullptr},
    {Id::TransferKeepOutputIndex, "transfer_keep_output_index", "", "OutputBlockIndex not reset for a new job", kAny,
     nullptr},
    {Id::JobEndInRun, "job_end_in_run", "ms (1000)", "the job's end shown while the state stays smRun for ms", kAny,
     nullptr},
    {Id::LastStopUnreadable, "last_stop_unreadable", "", "reads of INTFMON.LastStopPosition refused", kAny, nullptr},
    {Id::RuntimeWrongId, "runtime_wrong_id", "", "RuntimeDataCmdId one above the command's", kAny, nullptr},
    {Id::RuntimeReadFail, "runtime_read_fail", "", "reads of the runtime-data answers refused", kAny, nullptr},
    {Id::RuntimeStateNeverReady, "runtime_state_never_ready", "", "RuntimeDataState never ready", kAny, nullptr},
    {Id::RuntimeNeverClear, "runtime_never_clear", "ms (never)",
     "RuntimeDataType not cleared after the acknowledgement (or only after ms)", kAny, nullptr},
    {Id::RuntimeUnexpected, "runtime_unexpected", "", "a runtime-data request while the compile does not wait", kAny,
     nullptr},
    {Id::RequestFlagNeverDrop, "request_flag_never_drop", "", "the user request flag kept after the answer", kAny,
     nullptr},
    {Id::RequestFlagDelay, "request_flag_delay", "ms (300)", "the user request flag dropped ms late", kAny, nullptr},
    {Id::RequestBad, "request_bad", "what: id | type5 | type101 | values",
     "an operator request with id 0, window type 5 or 101, or 21 values", kAny, nullptr},
    {Id::FlagAtConnect, "flag_at_connect", "", "a request flag already set when the link comes up", kAny, nullptr},
    {Id::FlagShort, "flag_short", "ms (30)", "a request flag held only ms", kAny, nullptr},
    {Id::MacroValue,
     "macro_value",
     "value (0..15, 9)",
     "a macro input value without a macro",
     {"value", 0, 15},
     nullptr},
    {Id::OverrideIgnoreCounter, "override_ignore_counter", "", "override counter changes ignored", kAny, nullptr},
    {Id::OverrideWithoutCounter, "override_without_counter", "", "override values applied without their counter", kAny,
     nullptr},
    {Id::ClockIgnore, "clock_ignore", "", "TimeCommand edges ignored", kAny, nullptr},
    {Id::HomingFail, "homing_fail", "axis (X)", "alarm 86 while the axis homes", kAny, nullptr},
    {Id::SpindleNotReady, "spindle_not_ready", "", "the spindle-not-ready flag set", kAny, nullptr},
    {Id::SafetyGuard, "safety_guard", "", "the safety-guard flag set", kAny, nullptr},
    {Id::AlarmFlood,
     "alarm_flood",
     "n (0..32, 25)",
     "n current alarms and a full history ring at its wrap",
     {"n", 0, 32},
     nullptr},
    {Id::RollingCodeOnly, "rolling_code_only", "", "a rolling code changes, the alarm list does not", kAny, nullptr},
    {Id::Slow, "slow", "ms (2)", "every answer ms late", kAny, nullptr},
    // firmware
    {Id::Bootloader, "bootloader", "answer: refuse | third | short",
     "MF 00 answers ?f, a third byte other than 1, or two bytes", kAny, nullptr},
    {Id::PortKindUser, "port_kind_user", "", "YR answers as the user port", kAny, nullptr},
    {Id::PacketRefuse, "packet_refuse", "text (?pd), packet", "a file packet refused with text", kAny, nullptr},
    {Id::PacketAckLate, "packet_ack_late", "ms (3500), last: true | false",
     "a packet acknowledged ms late (with last, only the last packet)", kAny, nullptr},
    {Id::Md5Wrong, "md5_wrong", "digit (0..31, 0)", "one hexadecimal digit of the digest changed", kAny, nullptr},
    {Id::ProgramRefuse, "program_refuse", "", "MF 3531 and 3532 answer ?f", kAny, nullptr},
    {Id::RebootNever, "reboot_never", "", "never back after GZ or programming", kAny, nullptr},
    {Id::RebootSlow, "reboot_slow", "ms (13000)", "back after GZ or programming only after ms", kAny, nullptr},
    {Id::RunRefuse, "run_refuse", "", "GR refused", kAny, nullptr},
    {Id::NoApp, "no_app", "", "an empty title and no table after the application image", kAny, nullptr},
    // I/O
    {Id::IoShort, "io_short", "array, length (one fewer)", "an I/O array published with fewer elements", kAny,
     prepareIoShort},
    {Id::IoWriteFail, "io_write_fail", "n (until cleared)", "forcing writes refused", kAny, prepareIoWriteFail},
    // EtherCAT and UDP configuration protocol
    {Id::EthercatReadFail, "ethercat_read_fail", "", "reads of the EC_MAIN and EC_FUN symbols refused", kAny, nullptr},
    {Id::UdpVersion, "udp_version", "value (2)", "discovery answers with another protocol version", kByte, nullptr},
    {Id::UdpTruncate, "udp_truncate", "bytes (63)", "discovery answers cut to bytes", kAny, nullptr},
    {Id::UdpEndInside, "udp_end_inside", "", "discovery answers with a serial whose bytes hold END (0x00454E44)", kAny,
     nullptr},
    {Id::UdpJunk, "udp_junk", "hex (454E4400FF)", "bytes before VEKETH in discovery answers", kAny, nullptr},
    {Id::UdpBoards, "udp_boards", "n (1..64)", "discovery answered for n boards", {"n", 1, 64}, nullptr},
    {Id::UdpSpread, "udp_spread", "ms (1000)", "the answers of several boards ms apart", kAny, nullptr},
    {Id::UdpSilent, "udp_silent", "", "no discovery answer", kAny, nullptr},
    // scanning
    {Id::ScanError,
     "scan_error",
     "code (1..8, 8), point (1)",
     "the scan ends with error code at its point-th point",
     {"code", 1, 8},
     nullptr},
    {Id::ScanBuffer,
     "scan_buffer",
     "points (1..1400, 1400)",
     "a board scan buffer of points (error 5 when full)",
     {"points", 1, 1400},
     nullptr},
    {Id::ScanBlockZero, "scan_block_zero", "", "the first scan block numbered 0", kAny, nullptr},
    {Id::ScanBlockRepeat, "scan_block_repeat", "", "a scan block sent twice with the same number", kAny, nullptr},
    {Id::ScanPoints,
     "scan_points",
     "points (15..255, 200)",
     "scan blocks that claim more points than fit",
     {"points", 15, 255},
     nullptr},
    {Id::ScanNeverStart, "scan_never_start", "", "a scan start taken without ever showing smScan3D", kAny, nullptr},
    {Id::ScanLeave, "scan_leave", "state: alarm | pause, point (1), code (85)",
     "the scan leaves smScan3D at its point-th point for an alarm or a pause", kAny, prepareScanLeave},
};

// The rows stand in the order of FaultId, so that a row is found by its id.
constexpr bool tableInOrder() {
  // Runs at compile time and compares each row's id with its position, so a swapped, doubled or
  // left-out row stops the build.
  size_t i = 0;
  for (const auto& k : kFaultKinds)
    if (static_cast<size_t>(k.id) != i++) return false;
  // The ids alone would not show that rows are missing at the end, hence the count. It relies on
  // ScanLeave being the last FaultId: a fault added after it must take its place in this line.
  return i == static_cast<size_t>(FaultId::ScanLeave) + 1;
}
static_assert(tableInOrder(), "one row a fault, in the order of FaultId");

}  // namespace

std::span<const FaultKind> faultKinds() { return kFaultKinds; }

// Indexes the table directly with no bounds check. This holds because the assertion above ties
// position to id, so the id has to be a real enumerator and not a number cast from input.
const FaultKind& faultKind(FaultId id) { return faultKinds()[static_cast<size_t>(id)]; }

// Exact, case-sensitive match; null for an unknown name, which arm turns into an error.
const FaultKind* findFaultKind(const std::string& name) {
  for (const auto& k : faultKinds())
    if (name == k.name) return &k;
  return nullptr;
}

// One text a fault, for example "late {ms (4001)}: " followed by its help; a fault without
// parameters shows empty braces.
json faultHelp() {
  json lines = json::array();
  for (const auto& k : faultKinds()) lines.push_back(std::string(k.name) + " {" + k.parameters + "}: " + k.help);
  return lines;
}

// Wraps the throwing form for callers that want a result: a ControlError becomes false and a
// message, and `error` may be null. Other exceptions pass through.
bool Faults::arm(const json& request, int64_t nowMs, std::string* error) {
  try {
    arm(ControlArgs(request, "fault"), nowMs);
    return true;
  } catch (const ControlError& e) {
    if (error) *error = e.what();
    return false;
  }
}

// Builds the fault in a local and appends it as the last step, so a request that fails any check
// leaves the list and the generation as they were. Arming a name twice adds a second entry; it
// does not replace the first.
void Faults::arm(const ControlArgs& a, int64_t nowMs) {
  Fault f;
  if (!a.has("name") || !a.raw().at("name").is_string()) throw ControlError("fault needs a name");
  f.name = a.text("name");
  // The row is needed before the loop, because checkParam takes the fault's own range from it.
  const FaultKind* kind = findFaultKind(f.name);
  if (!kind) throw ControlError("unknown fault " + f.name);
  f.id = kind->id;
  for (auto& [k, v] : a.raw().items()) {
    // These keys belong to the request itself and must not end up among the fault's parameters.
    if (k == "cmd" || k == "name" || k == "op") continue;
    if (k == "commands") {
      if (!v.is_array()) throw ControlError("commands must be a list");
      for (const auto& c : v) {
        if (!c.is_string()) throw ControlError("commands must be texts");
        f.commands.insert(c.get<std::string>());
      }
    } else if (k == "symbol") {
      f.symbol = a.text("symbol");
    } else if (k == "index") {
      if (!v.is_array() || v.size() != 2) throw ControlError("index must be [first, count]");
      // Stored as first and length, not first and last: [50, 49] covers 50 to 98. A first of at
      // least 1 keeps 0 free as the mark for "no index filter".
      f.first = static_cast<int>(ControlArgs::toInteger(v[0], 1, 65535, "index first"));
      f.count = static_cast<int>(ControlArgs::toInteger(v[1], 1, 65535, "index count"));
    } else if (k == "count") {
      // The request's `count` is how often the fault may fire and goes to `remaining`; the field
      // `count` is the length of the index range. -1 is allowed and means without limit.
      f.remaining = a.integer32("count", -1, 1000000000);
    } else if (k == "at") {
      // `at` counts from 1 and is kept as the number of matching requests to let pass: at 3 gives
      // a skip of 2.
      f.skip = a.integer32("at", 1, 1000000000) - 1;
    } else if (k == "every") {
      f.every = a.integer32("every", 1, 1000000000);
    } else if (k == "after_ms") {
      // The delay runs from the moment of arming and is stored as an absolute time on the caller's
      // clock, so take and active must be given times from that same clock.
      f.notBefore = nowMs + a.integer("after_ms", 0, 86400000);
    } else {
      checkParam(*kind, k, v);
      f.params[k] = v;
    }
  }
  // Must follow the loop, since prepare functions read the collected parameters and may override
  // the symbol, index or counter taken from the request.
  if (kind->prepare) kind->prepare(f, a);
  faults_.push_back(std::move(f));
  ++generation_;
}

// An empty name clears every fault; otherwise all entries of that name go, however many were
// armed. The generation rises even if nothing was removed.
void Faults::clear(const std::string& name) {
  if (name.empty())
    faults_.clear();
  else
    faults_.erase(std::remove_if(faults_.begin(), faults_.end(), [&](const Fault& f) { return f.name == name; }),
                  faults_.end());
  ++generation_;
}

// Goes by the table name, which is the name arm stored, so it removes every entry of that kind.
void Faults::clear(FaultId id) { clear(faultKind(id).name); }

json Faults::list() const {
  json a = json::array();
  for (const auto& f : faults_) a.push_back(f.toJson());
  return a;
}

// Returns the first armed fault that fires for this request, or null, and updates its counters, so
// it is to be called once for each request and kind. The pointer leads into the list and must not
// be kept across a clear or another arm.
const Fault* Faults::take(FaultId id, const RequestContext& ctx, int64_t nowMs) {
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    Fault& f = *it;
    // A fault that is used up or not yet due is passed over before it counts the request, so `at`
    // and `every` start counting only once the delay is over.
    if (f.id != id || f.remaining == 0 || nowMs < f.notBefore) continue;
    if (!f.commands.empty() && !f.commands.count(ctx.command)) continue;
    if (!f.symbol.empty() && f.symbol != ctx.symbol) continue;
    if (f.first) {
      // A request without an index counts as starting at 1, and a count below 1 as one element.
      // Any overlap is enough: with a fault on 50 to 98, a request for 2 elements from 98 matches,
      // while one from 99 does not.
      int lo = ctx.first ? ctx.first : 1, hi = lo + std::max(ctx.count, 1) - 1;
      if (hi < f.first || lo > f.first + f.count - 1) continue;
    }
    // The packet number restricts the fault only for FILE requests; for other commands the
    // parameter is ignored.
    if (auto p = f.params.find("packet");
        p != f.params.end() && p->is_number_integer() && ctx.command == "FILE" && p->get<int>() != ctx.packet)
      continue;
    // Only requests that passed all filters are counted. An entry that then holds back lets the
    // search go on, so a later entry of the same kind may still fire; once one fires, the entries
    // after it do not see the request.
    ++f.seen;
    if (f.seen <= f.skip) continue;
    // The rhythm starts after the skipped requests: with `at` 3 (skip 2) and `every` 3, the fault
    // fires on matching requests 5, 8 and 11.
    if (f.every > 0 && (f.seen - f.skip) % f.every != 0) continue;
    ++f.fired;
    // A negative counter is left alone and never runs out. One that reaches 0 stays in the list,
    // so its `fired` count can still be read until it is cleared.
    if (f.remaining > 0) --f.remaining;
    return &f;
  }
  return nullptr;
}

// For conditions that last rather than hit single requests: nothing is counted or used up, and the
// filters, `at` and `every` play no part. Such a fault therefore holds until it is cleared, unless
// take uses up its counter.
const Fault* Faults::active(FaultId id, int64_t nowMs) const {
  for (const auto& f : faults_)
    if (f.id == id && f.remaining != 0 && nowMs >= f.notBefore) return &f;
  return nullptr;
}

}  // namespace bemu
