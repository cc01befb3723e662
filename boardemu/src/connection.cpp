/*
 * Follows the link to the PC and decides what happens when it goes quiet. Writes to the monitor
 * symbol arrive as a process image, whose first word is the keep-alive; a change in it restarts
 * the watchdog time. The tick compares that time with the limit, and both a trip and a closed link
 * end in the same handling of jogs and the running job. The watchdog is armed only after a connect
 * and a first image, and a trip stays latched until the keep-alive moves again or a new connection
 * starts.
 */
#include "connection.h"

#include "board.h"

#include <ctime>

namespace bemu {

// The handlers capture `this`, so this object must live as long as they can be called, and the
// symbol ids must be resolved before they are registered.
void Connection::registerWrites() {
  auto& c = b_.core;
  b_.writes.on(c.ids.monitorI, [this](const SymbolWrite& w) { processImage(w.first, w.count, w.nowMs); });
  b_.writes.on(c.ids.programName, [this](const SymbolWrite& w) {
    std::string text;
    // Elements count from 1 and a zero ends the name. The mask turns a character read as negative
    // back into its byte value.
    for (int i = 1; i <= 255; ++i) {
      int ch = static_cast<int>(b_.core.syms.getInt(w.id, i)) & 0xFF;
      if (ch == 0) break;
      text.push_back(static_cast<char>(ch));
    }
    b_.core.rec.add("program_name", {{"name", text}});
  });
}

// Clearing `imageSeen_` keeps the watchdog quiet until the PC has written its first image, however
// long that takes.
void Connection::onConnect(int64_t now) {
  b_.core.connected = true;
  b_.requests.onConnect(now);
  imageSeen_ = false;
  watchdogTripped_ = false;
  keepAliveChangedMs_ = now;
}

void Connection::onDisconnect(int64_t now) {
  b_.core.connected = false;
  imageSeen_ = false;
  linkLost(now, "link closed");
}

// Unlike a disconnect, this does not go through `linkLost`, so no job is paused and no alarm
// raised from here.
void Connection::onReboot() {
  b_.core.connected = false;
  imageSeen_ = false;
}

void Connection::linkLost(int64_t now, const char* why) {
  b_.manual.deadMan();  // jog and go-to stop at once without the PC
  // A job without the PC that feeds it either holds in the pause, from which a PC that comes back continues or stops
  // it, or ends in the alarm, by the setting's choice ("Go To PAUSE State" or "Go To ALARM State").
  if (b_.job.active()) {
    // Any setting value other than the pause one leads to the alarm.
    const bool pause = b_.core.setting("ActionIfDisconnectedInRun") == kDisconnectedInRunPause;
    b_.core.rec.add("link_lost", {{"reason", why}, {"job", pause ? "paused" : "alarm"}});
    if (pause)
      b_.executor.pause();
    else
      b_.alarms.raiseAlarm(kAlarmPcDisconnected, 0, 0);
  }
  (void)now;
}

void Connection::tick(int64_t now) {
  auto& c = b_.core;
  bool trip = false;
  if (c.connected && imageSeen_ && c.opt.watchdogMs > 0 && !watchdogTripped_ &&
      now - keepAliveChangedMs_ > c.opt.watchdogMs)
    trip = true;
  RequestContext wd{"WATCHDOG"};
  // Asked outside the test above, so an injected fault trips even when the watchdog is off or no
  // PC is connected.
  if (c.faults.take(FaultId::KeepaliveTrip, wd, now)) trip = true;
  if (trip) {
    // Without this latch each later tick would report the loss and act on the job again.
    watchdogTripped_ = true;
    c.rec.add("watchdog", {{"event", "tripped"}});
    linkLost(now, "keep-alive stopped");
  }
}

// The extra millisecond matches the strict comparison in `tick`: with a change at 1000 and a limit
// of 500, the trip comes at 1501, not 1500. -1 means that no trip is pending.
int64_t Connection::nextDeadline() const {
  const auto& c = b_.core;
  if (c.connected && imageSeen_ && c.opt.watchdogMs > 0 && !watchdogTripped_)
    return keepAliveChangedMs_ + c.opt.watchdogMs + 1;
  return -1;
}

void Connection::processImage(int first, int count, int64_t now) {
  auto& c = b_.core;
  // The previous image is kept because the steps below react to changes and edges, not to values
  // alone.
  std::vector<int32_t> old = image_;
  for (int i = 0; i < 31; ++i) image_[i] = static_cast<int32_t>(c.syms.getInt(c.ids.monitorI, i + 1));
  int last = first + count - 1;
  // `first` counts from 1 while image words count from 0: a write with first 1 and count 2 touches
  // words 0 and 1.
  auto touched = [&](int word) { return word + 1 >= first && word + 1 <= last; };
  // The first image counts as a sign of life whatever its value; after that, rewriting the same
  // number does not.
  if (touched(0) && (!imageSeen_ || old[0] != image_[0])) {
    keepAliveChangedMs_ = now;
    if (watchdogTripped_) c.rec.add("watchdog", {{"event", "keep-alive back"}});
    watchdogTripped_ = false;
  }
  imageSeen_ = true;
  c.m.activeJogMode = (static_cast<uint32_t>(image_[1]) >> 30) & 3;
  b_.manual.imageChanged(old, image_);
  // Word 17 acts as a counter that releases the three values after it; they are taken over only
  // when it changes.
  if (touched(17) && old[17] != image_[17])
    for (int i = 0; i < 3; ++i) c.m.customValueRef[i] = image_[18 + i];
  // Acts on the rising edge of bit 0, so a bit left set does not set the clock again. The clock is
  // kept as an offset to the host's time: an epoch one hour ahead gives 3600.
  if (touched(29) && (image_[29] & 1) && !(old[29] & 1) && !c.faults.active(FaultId::ClockIgnore, now)) {
    c.clockOffsetS = static_cast<int64_t>(static_cast<uint32_t>(image_[30])) - static_cast<int64_t>(std::time(nullptr));
    c.rec.add("clock", {{"epoch", static_cast<uint32_t>(image_[30])}});
  }
  uint32_t w1 = static_cast<uint32_t>(image_[1]), w5 = static_cast<uint32_t>(image_[5]);
  json jogBw = json::array(), jogFw = json::array();
  // Each axis has two neighbouring bits, backward then forward: axis 2 uses bits 4 and 5, and nine
  // axes fill bits 0 to 17.
  for (int a = 0; a < 9; ++a) {
    jogBw.push_back((w1 >> (2 * a)) & 1);
    jogFw.push_back((w1 >> (2 * a + 1)) & 1);
  }
  c.rec.add("process_image",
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

}  // namespace bemu
