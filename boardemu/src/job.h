// Program transfer (IMED.*) and the job it feeds: start, pause, continue, stop, end and the
// acknowledgement of the end.
#pragma once

#include "canon.h"
#include "control.h"

#include <cstdint>
#include <string>
#include <vector>

namespace bemu {

class Board;

// Values of IMED.SyncroState.
enum SyncroState { kSyncroIdle = 0, kSyncroWanted = 1, kSyncroAccepted = 2, kSyncroRunning = 3, kSyncroDone = 4 };
// Values of JobExecutionState (block A word 9 bits 7-8).
enum JobExecution { kJobExecNone = 0, kJobExecRunning = 1, kJobExecAborted = 2, kJobExecFinished = 3 };

class JobControl {
 public:
  enum class Job { None, Running, Paused, Finished, Aborted };
  static const char* jobName(Job j);

  explicit JobControl(Board& board) : b_(board) {}
  void registerWrites();

  bool active() const { return job_ == Job::Running || job_ == Job::Paused; }
  Job job() const { return job_; }
  int syncro() const { return tr_.syncro; }
  int syncroShown(bool monitor) const;
  // Ends a running or paused job with JobExecutionState 2 (aborted) or 3 (finished).
  void end(int code, const std::string& reason);
  void reset();
  void syncSymbols();
  void tick(int64_t wallMs);
  int64_t nextDeadline() const { return stateAfterMs_; }
  // A control "set" of an IMED symbol: the transfer takes the value over.
  void adoptSymbol(int id);

  // The words received so far (blocks in arrival order).
  const std::vector<int32_t>& stream() const { return tr_.stream; }
  // The executor took words: the board asks for the next block when its buffer has room.
  void requestAhead();
  // The blocks received and not yet taken by the executor fill the board's buffer (--buffer-blocks).
  bool bufferFull() const;
  // A program run by hand: the words are taken as if the transfer had brought them.
  void runLocal(std::vector<int32_t> words, int64_t now);

  json status() const;
  json control(const ControlArgs& args);
  // "transfer=..." of the wait request; -1 for a name it does not know.
  static int syncroFromName(const std::string& name);

 private:
  bool start(int64_t now);
  void takeBlock(int64_t now);
  void readAhead(int64_t now);
  int waitingBlocks() const;
  void askFor(int64_t block);
  struct Transfer {
    int syncro = kSyncroIdle;
    int64_t in = 0, out = 0, total = 0;
    std::vector<int64_t> totalHistory;
    int64_t isoCrc = 0;
    std::vector<std::vector<int32_t>> blocks;
    std::vector<int32_t> stream;
    size_t readPos = 0;
    CanonReader reader;
    bool endSeen = false, bad = false, local = false;
    size_t commands = 0;
    int32_t lastLine = 0;
  };
  Board& b_;
  Transfer tr_;
  Job job_ = Job::None;
  int stateAfter_ = 0;
  int64_t stateAfterMs_ = -1;
};

}  // namespace bemu
