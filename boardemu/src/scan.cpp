/*
 * Runs a simulated 3D scan from start request to end. A start copies the request symbols, offsets
 * and speeds into members, and startError() judges them. From then on sample() moves the scan
 * along on machine time: each point that falls due is measured, put into the buffer and, once
 * enough are waiting, passed on as a block in scan3DData. The next block needs the acknowledgement
 * of the one before, which arrives as a symbol write. finish() and halt() are the two ways out,
 * and both drop the points still buffered. The laser words and the control answer also work
 * without a scan.
 */
#include "scan.h"

#include "board.h"

#include <algorithm>
#include <cmath>

namespace bemu {

namespace {

// Points a block has room for.
constexpr int kBlockPoints = 14;
// Words 1 to 6 hold the counters, the error, the block number and the point count. The points
// follow from word 7 with three words each, so the 14th ends at word 48 (9 + 3 * 13).
constexpr int kBlockWords = 49;
// A repeated block (fault) stays out this long before the next one replaces it (wall ms), so that the HMI sees it.
constexpr int64_t kRepeatHoldMs = 50;
// The alarm a scan that leaves for an alarm raises unless the fault names one (probing).
constexpr int64_t kLeaveAlarm = 85;
// Lengths of the surface model are given in millimetres; the board works in thousandths.
constexpr double kMm = 1000.0;
// A million mm is 1e9 thousandths, which still fits the 32 bits of a Point. The lowest default
// base of a sphere cap, -1e9 - 1e9 = -2e9, fits as well.
constexpr double kModelLimitMm = 1e6;

// mm/min in thousandths per millisecond; never 0 so that a move always ends.
double perMs(int32_t mmPerMin) { return std::max(1, mmPerMin) / 60.0; }
// Fractions of a millisecond add up: a feed is kept exactly over many points.
double duration(double distance, double speed) { return std::max(0.01, std::fabs(distance) / speed); }

}  // namespace

ScanEngine::ScanEngine(Board& board) : b_(board) {}

int32_t ScanEngine::symbol(const char* name) const {
  return static_cast<int32_t>(b_.core.syms.getInt(b_.core.need(std::string("INTFMON.") + name)));
}

// Must run before a scan can start: dataId_, through which the block and the counters are written,
// is resolved here.
void ScanEngine::registerWrites() {
  auto& c = b_.core;
  dataId_ = c.need("INTFMON.scan3DData");
  c.syms.set(c.need("INTFMON.Scan3DReadBlock"), 0);
  b_.writes.on(c.need("INTFMON.StartScan3D"), [this](const SymbolWrite& w) {
    // A write of 0 is no request and gets no answer.
    if (b_.core.syms.getInt(w.id) == 0) return;
    auto& c = b_.core;
    if (running_ || c.m.state != kIdle || b_.busy()) return b_.commandDone(w, false, "not in idle");
    // Bits 0 to 2 of the mask are X, Y and Z; other homed axes do not matter.
    if ((c.m.homedMask & 7) != 7) return b_.commandDone(w, false, "X, Y and Z not homed");
    start(b_.machineMs());
    // start() leaves running_ false after a failed check, but also under the ScanNeverStart fault.
    // In that case error_ is 0 and the answer reads "scan error 0".
    b_.commandDone(w, running_, running_ ? "scanning" : "scan error " + std::to_string(error_));
  });
  b_.writes.on(c.need("INTFMON.Scan3DReadBlock"),
               [this](const SymbolWrite& w) { acknowledge(b_.core.syms.getInt(w.id)); });
}

// ---------------------------------------------------------------------------------------------
// start

int ScanEngine::startError() const {
  // Works on the members that start() has filled in before the call. The first check that fails
  // decides the code, so the order of the checks matters when a request has several errors.
  auto& c = b_.core;
  if (mode_ < 0 || mode_ > 3) return kScanWrongMode;
  if (laserMode() && !(c.effectiveIdentity(monoMs()).feature1 & 0x100u)) return kScanLaserNotEnabled;
  // The step of a scan is at least one step of the axis drive (Measure / Pulse thousandths).
  auto belowResolution = [&](int32_t precision, const char* axis) {
    const std::string L(axis);
    // Compares precision with Measure / Pulse without dividing. With Measure 5000 and Pulse 1000 a
    // drive step is 5 thousandths: precision 4 gives 4000 < 5000 and is refused, 5 passes. The
    // product is taken in 64 bits because a coarse precision times a large Pulse can exceed 32.
    return int64_t(precision) * std::max(1, c.setting(L + "Pulse")) < c.setting(L + "Measure");
  };
  if (belowResolution(precision_[0], "X")) return kScanXResolution;
  if (belowResolution(precision_[1], "Y")) return kScanYResolution;
  // A grid needs at least two lines of two points. A negative size ends here too, since count() in
  // start() turns it into 0.
  if (lines_ < 2 || perLine_ < 2) return kScanTooFewMovements;
  // With ProbeReadyInputNum at 0 there is no input to ask, and the probe counts as ready.
  if (!laserMode() && c.setting("ProbeReadyInputNum") != 0 && !b_.requests.mappedInputActive("ProbeReady"))
    return kScanProbeNotReady;
  return kScanOk;
}

// Takes a snapshot of the request, so that later writes to these symbols do not bend a running
// scan. The members must be filled in this order: mode_ decides which axis and speed settings are
// read, and startError() needs mode, precision and line counts.
void ScanEngine::start(int64_t nowMs) {
  auto& c = b_.core;
  for (int i = 1; i <= kBlockWords; ++i) c.syms.set(dataId_, 0, i);
  const char* xyz[] = {"X", "Y", "Z"};
  for (int a = 0; a < 3; ++a) {
    origin_[a] = symbol((std::string("Scan3D") + xyz[a] + "Origin").c_str());
    size_[a] = symbol((std::string("Scan3D") + xyz[a] + "Size").c_str());
    toolOffset_[a] = c.m.toolOffset[a];
    laserOffset_[a] = c.setting(std::string("ScanLaserOffset") + xyz[a]);
  }
  precision_[0] = symbol("Scan3DXPrecision");
  precision_[1] = symbol("Scan3DYPrecision");
  mode_ = symbol("Scan3DMode");
  // 0 runs the lines along X, 1 along Y; a setting other than 1 means X.
  axis_ = c.setting(laserMode() ? "ScanLaserAxis" : "ScanProbeAxis") == 1 ? 1 : 0;
  // Both ends of the box count: size 10000 with precision 3000 gives 4 points, at 0, 3000, 6000
  // and 9000. The early return keeps a precision of 0 out of the division, and the cap catches the
  // + 1 on the largest size.
  auto count = [](int32_t size, int32_t precision) -> int {
    if (precision <= 0 || size < 0) return 0;
    return static_cast<int>(std::min<int64_t>(int64_t(size) / precision + 1, INT32_MAX));
  };
  const int nx = count(size_[0], precision_[0]), ny = count(size_[1], precision_[1]);
  // The lines are stacked along the other axis, so their number comes from that axis and the
  // points per line from axis_.
  lines_ = axis_ == 0 ? ny : nx;
  perLine_ = axis_ == 0 ? nx : ny;
  velScan_ = perMs(symbol("Scan3DLaserVelInScanning"));
  velReposition_ = perMs(laserMode() ? symbol("Scan3DLaserVelInRepositioning") : c.setting("XMaxVelocity"));
  velApproach_ = perMs(c.setting("ScanProbeApproachVelocity"));
  velDetach_ = perMs(c.setting("ScanProbeDetachVelocity"));
  error_ = startError();
  produced_ = blocksSent_ = blocksAcked_ = 0;
  line_ = index_ = 0;
  buffer_.clear();
  flush_ = blockOut_ = blockAcked_ = repeatDone_ = leaveDone_ = false;
  repeatUntilMs_ = -1;
  const Fault* small = c.faults.active(FaultId::ScanBuffer, monoMs());
  // A fault makes the buffer of the option smaller.
  bufferPoints_ = small ? small->intParam("points", c.opt.scanBufferPoints) : c.opt.scanBufferPoints;
  // Block numbers count from 1; the fault makes the first one 0.
  nextNumber_ = c.faults.active(FaultId::ScanBlockZero, monoMs()) ? 0 : 1;
  json rec = {{"event", "start"},     {"mode", mode_},   {"axis", axis_},          {"lines", lines_},
              {"per_line", perLine_}, {"error", error_}, {"buffer", bufferPoints_}};
  // A refused start shows its counters and code in the block, but leaves the board's state alone
  // and running_ false.
  if (error_ != kScanOk) {
    writeCounters();
    c.syms.set(dataId_, error_, 4);
    c.rec.add("scan", rec);
    return;
  }
  // The scan passes its checks and still never runs: the words of the block stay at the 0 written
  // above, without counters or an error.
  if (c.faults.active(FaultId::ScanNeverStart, monoMs())) {
    rec["never_start"] = true;
    c.rec.add("scan", rec);
    return;
  }
  c.rec.add("scan", rec);
  running_ = true;
  paused_ = false;
  nowMs_ = nowMs;
  // The first point falls due after its own duration, not at once.
  nextPointMs_ = double(nowMs) + pointDuration();
  writeCounters();
  c.setState(kScan, "scan");
}

// ---------------------------------------------------------------------------------------------
// the scan lines

double ScanEngine::Surface::at(double x, double y) const {
  switch (kind) {
    case Kind::Plane: return z;
    case Kind::SphereCap: {
      // The sphere's centre lies one radius below top. With top 0, radius 10000 and a point 6000
      // from the centre, the root is 8000 and the height -2000. Points at or beyond the radius
      // return early, which keeps the root's argument positive; base cuts off whatever lies lower.
      const double d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
      if (d2 >= radius * radius) return base;
      return std::max(base, top - radius + std::sqrt(radius * radius - d2));
    }
    case Kind::Table: {
      // Bilinear between the table's points, the border value beyond its edges.
      const double rows = double(heights.size()), cols = double(heights[0].size());
      // Position in table steps, held within the table. With three columns 1000 apart from origin
      // 0, x = 1500 gives fx = 1.5, halfway between columns 1 and 2; x = 5000 is held at 2. The
      // division relies on parseModel() asking for a step above 0.
      const double fx = std::clamp((x - ox) / dx, 0.0, cols - 1), fy = std::clamp((y - oy) / dy, 0.0, rows - 1);
      const size_t i = std::min(size_t(fx), heights[0].size() - 1), j = std::min(size_t(fy), heights.size() - 1);
      // At the last column or row the neighbour is the point itself, so nothing is read past the
      // end and a table of a single row or column works.
      const size_t i1 = std::min(i + 1, heights[0].size() - 1), j1 = std::min(j + 1, heights.size() - 1);
      const double tx = fx - double(i), ty = fy - double(j);
      const double a = heights[j][i] + (heights[j][i1] - heights[j][i]) * tx;
      const double b = heights[j1][i] + (heights[j1][i1] - heights[j1][i]) * tx;
      return a + (b - a) * ty;
    }
  }
  return z;
}

// Computes the point from line and index alone and changes nothing, so pointDuration() can ask for
// a point before produce() takes it.
ScanEngine::Point ScanEngine::measure(int line, int index) const {
  // Lines run alternately forwards and backwards.
  const int run = line % 2 == 0 ? index : perLine_ - 1 - index;
  const int64_t along = int64_t(run) * precision_[axis_], across = int64_t(line) * precision_[1 - axis_];
  // The probe's tip stands the tool offset below the spindle; the laser's beam its offset beside the head.
  const int sign = laserMode() ? 1 : -1;
  const int32_t* off = laserMode() ? laserOffset_ : toolOffset_;
  // The origin is a position of the head; the point is where the tip or the beam meets the
  // surface. produce() takes the same offset back out to place the head.
  const int64_t x0 = int64_t(origin_[0]) + sign * off[0], y0 = int64_t(origin_[1]) + sign * off[1];
  Point p;
  p.x = static_cast<int32_t>(x0 + (axis_ == 0 ? along : across));
  p.y = static_cast<int32_t>(y0 + (axis_ == 0 ? across : along));
  const double surface = surface_.at(p.x, p.y);
  if (laserMode()) {
    // The laser reads within its measuring range around the head's measure centre.
    const double base = double(origin_[2]) + laserOffset_[2] - b_.core.setting("ScanLaserMeasureCenter");
    // A surface outside the range reads as the nearer limit: with base -50000 and limits of -5000
    // and 5000, a surface at -60000 gives -55000.
    p.z = static_cast<int32_t>(std::lround(std::clamp(surface, base + b_.core.setting("ScanLaserMeasureAtLower"),
                                                      base + b_.core.setting("ScanLaserMeasureAtUpper"))));
  } else {
    // The probe goes down at most the box's height from where the tip started.
    const double tip = double(origin_[2]) - toolOffset_[2];
    // With the tip at -1000 and a box height of 5000 the probe stops at -6000 when it meets
    // nothing sooner. A surface above the tip comes through unchanged, and produce() takes it as a
    // collision.
    p.z = static_cast<int32_t>(std::lround(std::max(surface, tip - size_[2])));
  }
  return p;
}

// Time for the point at line_ and index_, so it must be called after these have moved on. After
// the last point line_ equals lines_ and the result goes unused, since the loop in sample() stops
// there.
double ScanEngine::pointDuration() const {
  // The move to the point: along the line, or over to the next line.
  const double step = index_ > 0 ? precision_[axis_] : line_ > 0 ? precision_[1 - axis_] : 0;
  if (laserMode()) {
    const double speed = index_ > 0 ? velScan_ : velReposition_;
    return step > 0 ? duration(step, speed) : 1.0;
  }
  // The probe travels over, goes down to the surface and back.
  const Point p = measure(line_, index_);
  // Travel from the tip's start height to the surface, made once down and once up. For a drop of
  // 2000 at 10 down and 20 up per ms, that is 200 + 100 ms on top of the move across.
  const double drop = std::max(0.0, double(origin_[2]) - toolOffset_[2] - p.z);
  return (step > 0 ? duration(step, velReposition_) : 0) + duration(drop, velApproach_) + duration(drop, velDetach_);
}

void ScanEngine::sample(int64_t machineMs) {
  if (!running_) return;
  if (paused_) {
    // Shifting the due time by the time passed keeps the wait that was left. A point due at 1005
    // when the scan pauses at 1000 is due at 1015 once the clock reads 1010, still 5 ms ahead.
    nextPointMs_ += double(machineMs - nowMs_);  // the scan stands still
    nowMs_ = machineMs;
    return;
  }
  nowMs_ = machineMs;
  // A block goes out as soon as it is full, also in the middle of a sample.
  while (running_ && !paused_ && line_ < lines_ && nextPointMs_ <= double(machineMs)) {
    produce();
    // produce() may have ended the scan, and then there is nothing left to publish.
    if (running_) publish();
  }
  if (!running_) return;
  // Needed also when no point fell due: a short block may be waiting for the end of the repeat
  // hold.
  publish();
  writeCounters();
  // The scan stays in its state after the last point until the HMI has acknowledged the last block
  // and a repeated one has had its time.
  const bool delivered = buffer_.empty() && (!blockOut_ || blockAcked_) && monoMs() >= repeatUntilMs_;
  if (line_ >= lines_ && delivered) finish(kScanOk, "scan done");
}

void ScanEngine::produce() {
  auto& c = b_.core;
  const Point p = measure(line_, index_);
  // Checked before the point is stored, so the point that collides is neither counted nor sent.
  if (!laserMode() && p.z > double(origin_[2]) - toolOffset_[2]) return finish(kScanProbeCollision, "collision");
  buffer_.push_back(p);
  ++produced_;
  // The machine stands over the point (the probe back up at the start height).
  const int sign = laserMode() ? -1 : 1;
  const int32_t* off = laserMode() ? laserOffset_ : toolOffset_;
  Joints j = b_.executor.joints();
  j[0] = double(p.x) + sign * off[0];
  j[1] = double(p.y) + sign * off[1];
  j[2] = origin_[2];
  b_.executor.moveMachine(j);
  // Each line's end asks for a flush, so its last points need not wait for the next line to fill
  // the block.
  if (++index_ >= perLine_) {
    index_ = 0;
    ++line_;
    flush_ = true;
  }
  if (line_ >= lines_) flush_ = true;
  // Only waiting points count, as those of the published block have left the buffer. With room for
  // 20, the 21st waiting point ends the scan.
  if (int(buffer_.size()) > bufferPoints_) return finish(kScanBufferFull, "buffer full");
  const int64_t now = monoMs();
  // The fault names a point counted from 1; produced_ already includes the present one.
  if (const Fault* f = c.faults.active(FaultId::ScanError, now); f && produced_ == f->intParam("point", 1)) {
    c.faults.take(FaultId::ScanError, RequestContext{"SCAN"}, now);
    return finish(f->intParam("code", kScanProbeCollision), "fault scan_error");
  }
  if (const Fault* f = c.faults.active(FaultId::ScanLeave, now);
      f && !leaveDone_ && produced_ == f->intParam("point", 1)) {
    // Lets this fault strike once per scan, even if it is still active.
    leaveDone_ = true;
    c.faults.take(FaultId::ScanLeave, RequestContext{"SCAN"}, now);
    if (f->strParam("state", "alarm") == "pause") {
      pause();
    } else {
      b_.alarms.raiseAlarm(f->intParam("code", kLeaveAlarm));  // stops the scan through the alarm
      return;
    }
  }
  // Added to the previous due time and not to the sample's time, so late samples and fractions of
  // a millisecond do not stretch the scan.
  nextPointMs_ += pointDuration();
}

// ---------------------------------------------------------------------------------------------
// blocks

void ScanEngine::writeCounters() {
  auto& c = b_.core;
  c.syms.set(dataId_, lines_, 1);
  // The line shown counts from 1. After the last line line_ + 1 would be one too many, hence the
  // limit.
  c.syms.set(dataId_, std::min(line_ + 1, lines_), 2);
  c.syms.set(dataId_, static_cast<double>(std::min<int64_t>(produced_, INT32_MAX)), 3);
}

void ScanEngine::writeBlock(int32_t number, const std::vector<Point>& points) {
  auto& c = b_.core;
  c.syms.set(dataId_, number, 5);
  int shown = static_cast<int>(points.size());
  // The fault only falsifies the count; the block still carries at most 14 points.
  if (const Fault* f = c.faults.active(FaultId::ScanPoints, monoMs())) shown = f->intParam("points", 200);
  c.syms.set(dataId_, shown, 6);
  for (int i = 0; i < kBlockPoints; ++i) {
    // Unused places are written as 0, otherwise a short block would show points of the longer one
    // before it.
    const Point p = i < int(points.size()) ? points[size_t(i)] : Point{};
    c.syms.set(dataId_, p.x, 7 + 3 * i);
    c.syms.set(dataId_, p.y, 8 + 3 * i);
    c.syms.set(dataId_, p.z, 9 + 3 * i);
  }
}

void ScanEngine::publish() {
  // A block the HMI has not acknowledged is never overwritten by the next one; meanwhile the
  // points pile up in the buffer.
  if (blockOut_ && !blockAcked_) return;
  if (monoMs() < repeatUntilMs_ || buffer_.empty()) return;
  if (int(buffer_.size()) < kBlockPoints && !flush_) return;
  const size_t n = std::min<size_t>(kBlockPoints, buffer_.size());
  // The copy in block_ outlives the buffer's points, because the repeat fault writes the same
  // block again.
  block_.assign(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(n));
  buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(n));
  // The flush holds until the buffer is empty: 20 waiting points go out as 14 and, after the
  // acknowledgement, as a short block of 6.
  if (buffer_.empty()) flush_ = false;
  blockNumber_ = nextNumber_++;
  writeBlock(blockNumber_, block_);
  blockOut_ = true;
  blockAcked_ = false;
  ++blocksSent_;
  json pts = json::array();
  for (const Point& p : block_) pts.push_back({p.x, p.y, p.z});
  b_.core.rec.add("scan", {{"event", "block"}, {"block", blockNumber_}, {"points", pts}});
}

void ScanEngine::acknowledge(int64_t number) {
  auto& c = b_.core;
  // Only the number of the block now out counts, and only once; an old number or a second write of
  // the same one is recorded and otherwise ignored.
  const bool matches = blockOut_ && !blockAcked_ && number == blockNumber_;
  c.rec.add("scan", {{"event", "ack"}, {"block", number}, {"taken", matches}});
  if (!matches) return;
  blockAcked_ = true;
  ++blocksAcked_;
  if (!repeatDone_ && c.faults.active(FaultId::ScanBlockRepeat, monoMs())) {
    // The same block once more, with the same number: the HMI has already taken it.
    repeatDone_ = true;
    c.faults.take(FaultId::ScanBlockRepeat, RequestContext{"SCAN"}, monoMs());
    writeBlock(blockNumber_, block_);
    // blockAcked_ stays true, so an acknowledgement of the repeat is not counted. This time alone
    // holds back the next block, which sample() publishes later.
    repeatUntilMs_ = monoMs() + kRepeatHoldMs;
    c.rec.add("scan", {{"event", "block"}, {"block", blockNumber_}, {"repeat", true}});
    return;
  }
  // Also goes on during a pause, since running_ stays true: the HMI can empty the buffer while the
  // machine stands.
  if (running_) publish();
}

// ---------------------------------------------------------------------------------------------
// end, stop, pause

void ScanEngine::finish(int error, const char* why) {
  // A block still out stays readable in scan3DData and can be acknowledged after the end, but no
  // further one follows.
  auto& c = b_.core;
  running_ = paused_ = false;
  error_ = error;
  buffer_.clear();  // points not yet published are lost
  writeCounters();
  c.syms.set(dataId_, error, 4);
  Machine& m = c.m;
  for (int a = 0; a < kAxes; ++a) m.velocity[a] = 0;
  c.rec.add("scan", {{"event", "end"},
                     {"error", error},
                     {"why", why},
                     {"produced", produced_},
                     {"blocks_sent", blocksSent_},
                     {"blocks_acked", blocksAcked_}});
  // Any other state, such as one set by an alarm, is left as it is.
  if (m.state == kScan || m.state == kPause) c.setState(b_.stateAtRest(), why);
}

bool ScanEngine::stop() {
  if (!running_) return false;
  finish(kScanOk, "stopped");
  return true;
}

// Unlike finish(), touches neither the board's state nor the words of the block; error_ keeps its
// value.
void ScanEngine::halt() {
  if (!running_) return;
  running_ = paused_ = false;
  buffer_.clear();
  b_.core.rec.add("scan", {{"event", "end"},
                           {"error", error_},
                           {"why", "alarm"},
                           {"produced", produced_},
                           {"blocks_sent", blocksSent_},
                           {"blocks_acked", blocksAcked_}});
}

bool ScanEngine::pause() {
  if (!running_ || paused_) return false;
  // running_ stays true, so the scan still counts as busy and sample() keeps shifting the due
  // time.
  paused_ = true;
  b_.core.setState(kPause, "scan paused");
  return true;
}

bool ScanEngine::resume() {
  if (!running_ || !paused_) return false;
  paused_ = false;
  b_.core.setState(kScan, "scan continued");
  return true;
}

// ---------------------------------------------------------------------------------------------
// laser words of block B

int32_t ScanEngine::laserZPosition() const {
  return static_cast<int32_t>(int64_t(b_.core.m.joint[2]) + b_.core.setting("ScanLaserOffsetZ"));
}

int32_t ScanEngine::laserHeightMeasure() const {
  auto& c = b_.core;
  // Takes the present joints and settings, not the copies made by start(), so the words are right
  // without a scan too.
  const double x = double(c.m.joint[0]) + c.setting("ScanLaserOffsetX");
  const double y = double(c.m.joint[1]) + c.setting("ScanLaserOffsetY");
  // Height of the surface seen from the measure centre below the head, within the measuring range.
  const double h = surface_.at(x, y) - (laserZPosition() - c.setting("ScanLaserMeasureCenter"));
  return static_cast<int32_t>(std::lround(
      std::clamp(h, double(c.setting("ScanLaserMeasureAtLower")), double(c.setting("ScanLaserMeasureAtUpper")))));
}

uint32_t ScanEngine::laserOutWord() const {
  // Output in micrometres (16 bits) and bit 0 of the output bits: the surface within the range.
  auto& c = b_.core;
  const int32_t h = laserHeightMeasure();
  // The height is already limited, so a value equal to a limit counts as outside the range.
  const bool inRange = h > c.setting("ScanLaserMeasureAtLower") && h < c.setting("ScanLaserMeasureAtUpper");
  // Negative heights go out as 16-bit two's complement: -1000 within the range gives 0xFC18, and
  // with bit 16 set 0x1FC18.
  const uint32_t um = static_cast<uint16_t>(static_cast<int16_t>(std::clamp(h, -32768, 32767)));
  return um | uint32_t(inRange) << 16;
}

// ---------------------------------------------------------------------------------------------
// control

json ScanEngine::Surface::toJson() const {
  // Uses the same keys and millimetres as parseModel() reads, so an answer can be sent back as a
  // model.
  switch (kind) {
    case Kind::Plane: return {{"kind", "plane"}, {"z", z / kMm}};
    case Kind::SphereCap:
      return {{"kind", "sphere_cap"},
              {"center", {cx / kMm, cy / kMm}},
              {"radius", radius / kMm},
              {"top", top / kMm},
              {"base", base / kMm}};
    case Kind::Table: {
      json rows = json::array();
      for (const auto& r : heights) {
        json row = json::array();
        for (double h : r) row.push_back(h / kMm);
        rows.push_back(row);
      }
      return {{"kind", "table"}, {"origin", {ox / kMm, oy / kMm}}, {"step", {dx / kMm, dy / kMm}}, {"heights", rows}};
    }
  }
  return {};
}

// Builds the model apart and throws on bad input, so control() keeps the old surface when a new
// one is refused.
ScanEngine::Surface ScanEngine::parseModel(const ControlArgs& m) {
  Surface s;
  const std::string kind = m.text("kind", "plane");
  auto pair = [&](const char* key, double lo, double& a, double& b) {
    auto v = m.numbers(key, lo, kModelLimitMm, 2);
    if (v.size() != 2) throw ControlError(std::string(key) + " must be [x, y]");
    a = v[0] * kMm;
    b = v[1] * kMm;
  };
  if (kind == "plane") {
    m.only({"kind", "z"});
    s.kind = Surface::Kind::Plane;
    s.z = m.number("z", -kModelLimitMm, kModelLimitMm) * kMm;
  } else if (kind == "sphere_cap") {
    m.only({"kind", "center", "radius", "top", "base"});
    s.kind = Surface::Kind::SphereCap;
    pair("center", -kModelLimitMm, s.cx, s.cy);
    s.radius = m.number("radius", 0.001, kModelLimitMm) * kMm;
    s.top = m.number("top", -kModelLimitMm, kModelLimitMm) * kMm;
    // Without a base the cap is a full half sphere: top 10 and radius 4 give base 6.
    s.base = m.has("base") ? m.number("base", -kModelLimitMm, kModelLimitMm) * kMm : s.top - s.radius;
    if (s.base > s.top) throw ControlError("base must not be above top");
  } else if (kind == "table") {
    m.only({"kind", "origin", "step", "heights"});
    s.kind = Surface::Kind::Table;
    pair("origin", -kModelLimitMm, s.ox, s.oy);
    pair("step", 0.001, s.dx, s.dy);
    const json& rows = m.raw().contains("heights") ? m.raw().at("heights") : json();
    if (!rows.is_array() || rows.empty()) throw ControlError("heights must be a list of rows");
    for (const json& row : rows) {
      if (!row.is_array() || row.empty()) throw ControlError("a row of heights must be a list of numbers");
      std::vector<double> r;
      for (const json& h : row) r.push_back(ControlArgs::toNumber(h, -kModelLimitMm, kModelLimitMm, "height") * kMm);
      // at() takes the column count from the first row for all of them, so a shorter row would be
      // read past its end.
      if (!s.heights.empty() && r.size() != s.heights[0].size())
        throw ControlError("every row of heights must have the same length");
      s.heights.push_back(std::move(r));
    }
  } else {
    throw ControlError("model kind is plane, sphere_cap or table");
  }
  return s;
}

// Without a model it only reports. A new model takes effect at once, also for the remaining points
// of a running scan.
json ScanEngine::control(const ControlArgs& a) {
  a.only({"cmd", "model"});
  if (a.has("model")) {
    surface_ = parseModel(a.object("model"));
    b_.core.rec.add("scan", {{"event", "model"}, {"model", surface_.toJson()}});
  }
  return controlOk({{"model", surface_.toJson()},
                    {"running", running_},
                    {"paused", paused_},
                    {"scan_error", error_},
                    {"produced", produced_},
                    {"blocks_sent", blocksSent_},
                    {"blocks_acked", blocksAcked_},
                    {"buffered", buffer_.size()},
                    {"buffer_points", bufferPoints_}});
}

}  // namespace bemu
