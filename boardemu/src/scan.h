// The board's 3D scan: the start checks, the scan lines over a surface model on machine time (probe or laser), the
// point buffer and the block hand-shake of INTFMON.scan3DData, and the laser words of monitor block B.
//
// Points go into a board buffer as they are measured; a block of at most 14 of them is published in scan3DData and
// replaced only after the HMI has written its number to INTFMON.Scan3DReadBlock. A buffer that fills up ends the scan
// with error 5.
#pragma once

#include "control.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace bemu {

class Board;

// Error codes the board shows in word 3 of the scan block.
enum ScanError : int {
  kScanOk = 0,
  kScanXResolution = 1,
  kScanYResolution = 2,
  kScanTooFewMovements = 3,
  kScanProbeNotReady = 4,
  kScanBufferFull = 5,
  kScanWrongMode = 6,
  kScanLaserNotEnabled = 7,
  kScanProbeCollision = 8,
};

class ScanEngine {
 public:
  explicit ScanEngine(Board& board);
  void registerWrites();
  void sample(int64_t machineMs);
  // A scan runs (also while paused).
  bool busy() const { return running_; }
  // StopJob: the scan ends and the board is idle; true when a scan ran.
  bool stop();
  // PauseJob and ResumeJob; true when taken.
  bool pause();
  bool resume();
  // An alarm: the scan ends, the alarm decides the state.
  void halt();
  // The laser words of block B, measured at the machine's present position.
  uint32_t laserOutWord() const;
  int32_t laserHeightMeasure() const;
  int32_t laserZPosition() const;
  // {"cmd":"scan"}: the surface model, and the scan's counters.
  json control(const ControlArgs& a);

  struct Point {
    int32_t x = 0, y = 0, z = 0;
  };

 private:
  struct Surface {
    enum class Kind { Plane, SphereCap, Table } kind = Kind::Plane;
    double z = -50000;  // plane; thousandths
    double cx = 0, cy = 0, radius = 0, top = 0, base = 0;
    double ox = 0, oy = 0, dx = 1000, dy = 1000;
    std::vector<std::vector<double>> heights;  // rows along Y, columns along X
    double at(double x, double y) const;
    json toJson() const;
  };
  static Surface parseModel(const ControlArgs& m);

  void start(int64_t nowMs);
  int startError() const;
  void produce();
  Point measure(int line, int index) const;
  // Machine time the move to the next point and its measure take.
  double pointDuration() const;
  void publish();
  void writeBlock(int32_t number, const std::vector<Point>& points);
  void writeCounters();
  void acknowledge(int64_t number);
  void finish(int error, const char* why);
  bool laserMode() const { return mode_ == 2 || mode_ == 3; }
  int32_t symbol(const char* name) const;

  Board& b_;
  Surface surface_;
  // the scan in progress
  bool running_ = false, paused_ = false;
  int mode_ = 0, axis_ = 0;
  int32_t origin_[3] = {}, size_[3] = {}, precision_[2] = {}, toolOffset_[3] = {};
  int32_t laserOffset_[3] = {};
  double velScan_ = 0, velReposition_ = 0, velApproach_ = 0, velDetach_ = 0;  // thousandths per ms
  int lines_ = 0, perLine_ = 0, line_ = 0, index_ = 0;
  int64_t nowMs_ = 0;
  double nextPointMs_ = 0;  // machine ms, with fractions
  int64_t produced_ = 0;
  int error_ = kScanOk;
  // the buffer and the published block
  std::deque<Point> buffer_;
  int bufferPoints_ = 0;
  bool flush_ = false;  // a line ended: its last points go out in a short block
  bool blockOut_ = false, blockAcked_ = false;
  int32_t blockNumber_ = 0, nextNumber_ = 1;
  std::vector<Point> block_;
  int64_t blocksSent_ = 0, blocksAcked_ = 0;
  int64_t repeatUntilMs_ = -1;  // wall time a repeated block stays out (fault)
  bool repeatDone_ = false, leaveDone_ = false;
  int dataId_ = -1;
};

}  // namespace bemu
