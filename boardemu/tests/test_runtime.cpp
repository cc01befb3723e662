// Runtime data and operator requests between segments, errors of the stream and the
// interpolator, machine time (scale and steps) and a job run through the control channel.
#include "emu_fixture.h"

#include <chrono>
#include <limits>

using namespace bemutest;

namespace {

// Runs short programs on an emulated, homed board and plays the part of the HMI. startJob() begins
// a program, serve() hands over the blocks the board asks for, and step() or stepUntil() moves
// machine time, so results do not depend on the speed of the host. Progress is read from monitor
// words and symbols. When a command produces runtime data, the job waits until the test
// acknowledges it by writing 0 to RuntimeDataRequestType. The tests at the end start their own
// JobTest instead, because they need other options or more than one run.
class Runtime : public JobTest {
 protected:
  void SetUp() override {
    start([](bemu::Options& o) {
      o.homed = true;
      o.timeStep = true;
    });
  }
  // The type is the 8-bit field in bits 22 to 29 of monitor word 10. It holds the code of the
  // command that produced the data, such as 24 for a probe, and 0 when nothing is pending.
  uint32_t runtimeType() { return (monitorWord(10) >> 22) & 0xFF; }
  // A refused read gives NaN, which compares unequal to everything, so the calling check fails
  // instead of passing on a default.
  double readDouble(const std::string& symbol) {
    auto v = board.readArray(symbol, 1, 1);
    return v ? (*v)[0] : std::nan("");
  }
};

// A probe move reaches the modelled surface, the answer is read and acknowledged, and only then
// does the rest of the program arrive.
TEST_F(Runtime, ProbeTripsAtTheModelledSurface) {
  ASSERT_TRUE(call({{"cmd", "probe"}, {"model", {{"surface_z", -5.0}}}})["ok"].get<bool>());
  Program p;
  p.feed(300).cmd(24, {2, 0, 0, Program::mm(-20), 0, 0, 0});  // G38.2 toward Z -20
  const uint32_t probeLine = p.line * 10, probeId = probeLine * 32 + 1;
  // The compiler closes the program block after a command that needs runtime data.
  std::vector<int32_t> head = p.words;
  // 94 words fill exactly one block. The zero padding pushes the program end into the second
  // block, which can then be held back.
  head.resize(94, 0);
  p.words = head;
  p.end();
  // The HMI holds back what follows the probe until it has the answer (one block here).
  startJob(p.words);
  // From here the test offers only the first block, although the program has two.
  words_ = head;
  ASSERT_TRUE(stepUntil([&] { return runtimeType() == 24; }, 10000));
  EXPECT_EQ(board.readInt("INTFMON.RuntimeDataCmdId"), probeId);
  EXPECT_EQ(board.readInt("INTFMON.RuntimeDataState"), 2) << "tripped";
  EXPECT_EQ(readDouble("INTFMON.RuntimeDataValue"), 1.0);
  auto pos = board.readArray("INTFMON.RuntimeDataProbingPosition", 1, 6);
  ASSERT_TRUE(pos.has_value());
  EXPECT_NEAR((*pos)[2], -5.0, 0.01) << "trip height in millimetres";
  // Joints count in micrometres, so -5000 is the -5 mm surface. The recorded trip position is the
  // surface itself, not the place where the axis stops.
  EXPECT_LT(joints()[2], -5000) << "the move decelerates past the trip point";
  EXPECT_EQ(state(), 6) << "smRun while the answer waits";
  EXPECT_TRUE(monitorWord(46) & (1u << 16)) << "probe input";
  ASSERT_TRUE(board.writeInt("INTFMON.RuntimeDataRequestType", 0));
  // The acknowledgement must take effect before the rest is sent, or the finished probe would
  // still look pending.
  EXPECT_EQ(runtimeType(), 0u) << "the acknowledgement clears the type";
  // the recompiled rest arrives: the program ends
  words_ = p.words;
  // The new total tells the board that a second block now exists.
  ASSERT_TRUE(board.writeInt("IMED.TotalBlocks", blocks()));
  ASSERT_TRUE(stepUntil([&] { return jobExec() == 3; }, 5000));
}

// The same missed probe ends in two ways: type 2 raises alarm 85 and aborts the job, type 3
// reports state 3 with value 0 and leaves the decision to the HMI.
TEST_F(Runtime, ProbeThatNeverTripsFailsOrAnswers) {
  ASSERT_TRUE(call({{"cmd", "probe"}, {"model", {{"never", true}}}})["ok"].get<bool>());
  struct Case {
    int type;
    bool alarm;
  } cases[] = {{2, true}, {3, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    // Removes the alarm of the previous pass, which would otherwise still be standing when the
    // next job starts.
    call({{"cmd", "alarm"}, {"op", "clear"}});
    board.writeInt("INTFMON.JobExecutionState", 0);
    Program p;
    p.feed(3000).cmd(24, {c.type, 0, 0, Program::mm(-2), 0, 0, 0}).end();
    startJob(p.words);
    ASSERT_TRUE(stepUntil([&] { return jobExec() == 2 || runtimeType() == 24; }, 5000));
    if (c.alarm) {
      EXPECT_EQ(jobExec(), 2);
      // Word 99 + 14 = 113 holds the alarm code and word 114 its detail.
      EXPECT_EQ(monitorWord(99 + 14), 85u);
      EXPECT_EQ(monitorWord(99 + 15), 2u) << "PROBE signal was not tripped";
    } else {
      EXPECT_EQ(board.readInt("INTFMON.RuntimeDataState"), 3);
      EXPECT_EQ(readDouble("INTFMON.RuntimeDataValue"), 0.0);
      // The answer is left unacknowledged on purpose, so the job is ended by a stop.
      board.writeInt("INTFMON.StopJob", 1);
      ASSERT_TRUE(stepUntil([&] { return jobExec() == 2; }, 1000));
    }
    call({{"cmd", "probe"}, {"model", {{"never", true}}}});
  }
}

TEST_F(Runtime, WaitInputAndInputGroupAnswer) {
  Program p;
  p.cmd(48, {5, 1, 2000});  // input 5, rising edge, 2 s
  p.cmd(66, {1});           // digital group 1
  p.end();
  // Input 3 is switched on beforehand to give the group read something besides the input that is
  // waited for.
  call({{"cmd", "set"}, {"symbol", "I_O.DigitalInputsState"}, {"index", 3}, {"values", {1}}});
  startJob(p.words);
  serve();
  // 400 ms is well inside the 2 s limit, so neither an edge nor a timeout may have been reported.
  step(400);
  EXPECT_EQ(runtimeType(), 0u) << "no edge yet";
  call({{"cmd", "set"}, {"symbol", "I_O.DigitalInputsState"}, {"index", 5}, {"values", {1}}});
  ASSERT_TRUE(stepUntil([&] { return runtimeType() == 48; }, 100));
  EXPECT_EQ(board.readInt("INTFMON.RuntimeDataState"), 2);
  EXPECT_EQ(readDouble("INTFMON.RuntimeDataValue"), 1.0);
  // The group command runs only after this acknowledgement.
  ASSERT_TRUE(board.writeInt("INTFMON.RuntimeDataRequestType", 0));
  ASSERT_TRUE(stepUntil([&] { return runtimeType() == 66; }, 100));
  auto values = board.readArray("INTFMON.RuntimeDataValues", 1, 6);
  // Elements count from input 1, so inputs 3 and 5 appear as the third and fifth values.
  EXPECT_EQ(values, (std::vector<double>{0, 0, 1, 0, 1, 0}));
  ASSERT_TRUE(board.writeInt("INTFMON.RuntimeDataRequestType", 0));
  ASSERT_TRUE(stepUntil([&] { return jobExec() == 3; }, 1000));
}

// Walks through the whole handshake for each window type: flag raised, request taken, flag
// dropped, done reported, then resume or stop. Type 4 needs no resume because the job does not
// pause for it.
TEST_F(Runtime, OperatorRequestsOfEveryWindowType) {
  struct Case {
    int code, type;
    bool stop;  // answered with Stop
  } cases[] = {{59, 0, false}, {59, 1, true},    {59, 2, false}, {59, 3, false},
               {59, 4, false}, {59, 100, false}, {60, 2, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + " type " + std::to_string(c.type));
    board.writeInt("INTFMON.JobExecutionState", 0);
    Program p;
    p.cmd(c.code, {7, c.type, c.type == 100 ? 2 : 0}).end();
    const uint32_t id = Program::lineOf(1) * 32 + 1;
    startJob(p.words);
    // Messages (code 59) and media (code 60) use neighbouring bits of monitor word 46, 18 and 17.
    const uint32_t bit = c.code == 59 ? 1u << 18 : 1u << 17;
    ASSERT_TRUE(stepUntil([&] { return (monitorWord(46) & bit) != 0; }, 1000));
    // The prefix completes the symbol names below, for example INTFMON.UserMessage + WindowType.
    const std::string k = c.code == 59 ? "INTFMON.UserMessage" : "INTFMON.UserMedia";
    EXPECT_EQ(board.readInt(k + "ID"), 7);
    EXPECT_EQ(board.readInt(k + "WindowType"), c.type);
    EXPECT_EQ(state(), c.type == 4 ? 6 : 7) << "type 4 keeps running, the others pause";
    // Only these two types are checked for a command id.
    if (c.type == 3 || c.type == 100) {
      EXPECT_EQ(board.readInt("INTFMON.RuntimeDataCmdId"), id);
    }
    // The stop comes before the handshake, so the remaining writes must still be accepted while
    // the job is ending.
    if (c.stop) {
      ASSERT_TRUE(board.writeInt("INTFMON.StopJob", 1));
    }
    ASSERT_TRUE(board.writeInt(k + "Request", 2));
    EXPECT_FALSE(monitorWord(46) & bit) << "the flag drops";
    ASSERT_TRUE(board.writeInt(k + "Done", 1));
    if (!c.stop && c.type != 4) {
      ASSERT_TRUE(board.writeInt("INTFMON.ResumeJob", 1));
    }
    ASSERT_TRUE(stepUntil([&] { return jobExec() == (c.stop ? 2 : 3); }, 1000)) << jobExec();
  }
}

// Each bad command follows a valid move, so the fault is met in the middle of a stream. The test
// requires an orderly abort for counts far beyond the data that is there.
TEST_F(Runtime, BadStreamRaisesAlarm61AndAborts) {
  struct Case {
    const char* what;
    int code;
    std::vector<int32_t> args;
  } cases[] = {
      {"no such code", 99, {}},
      {"a self-counted command longer than the board holds", 47, {1000}},
      {"a plc call whose count overflows 32 bits", 61, {7, std::numeric_limits<int32_t>::max()}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (jobExec() != 0) {  // the HMI clears the alarm and acknowledges the end of the last case
      // Alarm first, then the end of the job: both must be cleared before the board is idle again.
      ASSERT_TRUE(board.writeInt("INTFMON.ResetAlarms", 1));
      ASSERT_TRUE(board.writeInt("INTFMON.JobExecutionState", 0));
      ASSERT_EQ(state(), 3) << "smIdle";
    }
    Program p;
    p.feed(600).feedTo(0, 1, 0);
    p.raw(c.code, 40, 40 * 32 + 1, c.args);
    p.end();
    startJob(p.words);
    serve();
    step(100);
    EXPECT_EQ(jobExec(), 2);
    EXPECT_EQ(state(), 2) << "smAlarm";
    EXPECT_EQ(monitorWord(99 + 14), 61u);
  }
}

TEST_F(Runtime, InterpolatorRefusalBecomesAlarm82) {
  Program p;
  p.feed(600).cmd(22, {Program::mm(10), 0, Program::mm(5), 0, 0, 0, 0, 0, 0}).end();  // an arc without turns
  startJob(p.words);
  serve();
  ASSERT_TRUE(stepUntil([&] { return jobExec() == 2; }, 2000));
  EXPECT_EQ(monitorWord(99 + 14), 82u);
  // The detail word packs the class into the upper 16 bits and the sub-code into the lower: 1 *
  // 65536 + 0.
  EXPECT_EQ(monitorWord(99 + 15), 1u * 65536 + 0) << "class 1 (range), sub-code 0";
  EXPECT_EQ(monitorWord(99 + 16), Program::lineOf(2)) << "the line";
}

TEST_F(Runtime, TargetBeyondTheSoftLimitsRaisesAlarm90) {
  Program p;
  // The target lies 1000 mm beyond the limit. The alarm is expected within 100 ms, long before an
  // axis could get there.
  p.traverse(0, 0, -2000).end();  // Z limit -1000 mm
  startJob(p.words);
  serve();
  step(100);
  EXPECT_EQ(jobExec(), 2);
  EXPECT_EQ(monitorWord(99 + 14), 90u);
  EXPECT_EQ(monitorWord(99 + 15), 3u) << "axis Z";
}

// Each part arms a transfer fault, shows what the HMI sees and ends the job, so the next part
// begins from a stopped board.
TEST_F(Runtime, HandshakeFaults) {
  Program p;
  p.cmd(66, {1}).end();
  // the board never asks for the program
  arm({{"name", "transfer_never_request"}, {"count", 1}});
  ASSERT_TRUE(board.writeInt("INTFMON.StartJob", 1));
  EXPECT_EQ(board.readInt("IMED.SyncroState"), 0);
  ASSERT_TRUE(board.writeInt("INTFMON.StopJob", 1));
  // the board asks for block 0
  board.writeInt("INTFMON.JobExecutionState", 0);
  arm({{"name", "transfer_bad_index"}, {"kind", "zero"}, {"count", 1}});
  startJob(p.words);
  EXPECT_EQ(board.readInt("IMED.InputBlockIndex"), 0);
  EXPECT_EQ(serve(), 0) << "the HMI does not serve it";
  ASSERT_TRUE(board.writeInt("INTFMON.StopJob", 1));
  // the board keeps OutputBlockIndex, gives a wrong runtime-data id and never clears the type
  board.writeInt("INTFMON.JobExecutionState", 0);
  // A value other than 0 is planted first, since otherwise a kept index could not be told from a
  // cleared one.
  ASSERT_TRUE(board.writeInt("IMED.OutputBlockIndex", 5));
  arm({{"name", "transfer_keep_output_index"}, {"count", 1}});
  startJob(p.words);
  EXPECT_EQ(board.readInt("IMED.OutputBlockIndex"), 5);
  // The test clears the index itself so that the transfer can go on to the runtime-data faults.
  ASSERT_TRUE(board.writeInt("IMED.OutputBlockIndex", 0));
  arm({{"name", "runtime_wrong_id"}, {"count", 1}});
  arm({{"name", "runtime_never_clear"}});
  serve();
  ASSERT_TRUE(stepUntil([&] { return runtimeType() == 66; }, 200));
  // A correct id ends in + 1; the fault makes it one higher.
  EXPECT_EQ(board.readInt("INTFMON.RuntimeDataCmdId"), Program::lineOf(1) * 32 + 2) << "wrong id";
  ASSERT_TRUE(board.writeInt("INTFMON.RuntimeDataRequestType", 0));
  EXPECT_EQ(runtimeType(), 66u) << "never cleared";
  step(500);
  EXPECT_EQ(jobExec(), 1) << "the job waits for the clear";
}

// The board asks for runtime data while the job runs a plain move: an id no compilation waits for.
TEST_F(Runtime, UnexpectedRuntimeDataRequestFault) {
  Program p;
  // 20 mm at 600 mm/min takes 2 s, so the 500 ms allowed below end while the move is still under
  // way.
  p.feed(600).feedTo(0, 20, 0).end();
  arm({{"name", "runtime_unexpected"}, {"count", 1}});
  startJob(p.words);
  serve();
  ASSERT_TRUE(stepUntil([&] { return runtimeType() == 48; }, 500)) << "a wait-input request";
  EXPECT_EQ(board.readInt("INTFMON.RuntimeDataCmdId"), 0x7FFFFFFF);
  EXPECT_EQ(state(), 6) << "smRun: the job goes on";
  ASSERT_TRUE(board.writeInt("INTFMON.RuntimeDataRequestType", 0));
  EXPECT_TRUE(stepUntil([&] { return runtimeType() == 0; }, 200)) << "cleared on the HMI's write";
}

TEST_F(Runtime, EndAndReadFaults) {
  Program p;
  p.cmd(66, {1}).end();
  arm({{"name", "runtime_read_fail"}, {"count", 1}});
  arm({{"name", "last_stop_unreadable"}});
  // The delay is far longer than the steps this test makes, so the state cannot leave smRun before
  // it is checked.
  arm({{"name", "job_end_in_run"}, {"ms", 100000}});
  startJob(p.words);
  serve();
  ASSERT_TRUE(stepUntil([&] { return runtimeType() == 66; }, 200));
  // An empty optional means the board refused the read. The second attempt succeeds because the
  // fault had a count of 1.
  EXPECT_FALSE(board.readInt("INTFMON.RuntimeDataCmdId").has_value()) << "refused once";
  EXPECT_TRUE(board.readInt("INTFMON.RuntimeDataCmdId").has_value());
  ASSERT_TRUE(board.writeInt("INTFMON.RuntimeDataRequestType", 0));
  ASSERT_TRUE(stepUntil([&] { return jobExec() == 3; }, 200));
  EXPECT_EQ(state(), 6) << "JobExecutionState 3 while still smRun";
  EXPECT_FALSE(board.readArray("INTFMON.LastStopPosition", 1, 6).has_value());
}

// The remaining transfer and request faults, each shown once: the board stops asking for blocks, shows
// SyncroState values the HMI does not expect, never reports its runtime data ready, or raises malformed
// operator requests.
TEST_F(Runtime, TransferStateAndMalformedRequestFaults) {
  Program p;
  p.cmd(66, {1}).end();
  arm({{"name", "transfer_stall"}, {"count", 1}});
  startJob(p.words);
  EXPECT_EQ(board.readInt("IMED.InputBlockIndex"), 0) << "block 1 is never asked for";
  EXPECT_EQ(serve(), 0);
  ASSERT_TRUE(board.writeInt("INTFMON.StopJob", 1));

  // Symbol and monitor disagree: the symbol runs normally, the monitor shows 5.
  arm({{"name", "transfer_state"}, {"value", 5}, {"where", "monitor"}, {"count", 1}});
  arm({{"name", "runtime_state_never_ready"}, {"count", 1}});
  startJob(p.words);
  EXPECT_EQ(board.readInt("IMED.SyncroState"), 3);
  // The low four bits of monitor word 46 mirror SyncroState, which is why only this copy shows 5.
  EXPECT_EQ(monitorWord(46) & 15, 5u);
  serve();
  ASSERT_TRUE(stepUntil([&] { return runtimeType() == 66; }, 200));
  EXPECT_EQ(board.readInt("INTFMON.RuntimeDataState"), 0) << "neither met nor timed out";
  ASSERT_TRUE(board.writeInt("INTFMON.StopJob", 1));
  // Leaves the table below to run with no fault active except its own.
  call({{"cmd", "fault"}, {"op", "clear"}});

  struct Case {
    const char* what;
    const char* symbol;
    int value;
  } cases[] = {
      {"id", "ID", 0}, {"type5", "WindowType", 5}, {"type101", "WindowType", 101}, {"values", "InputArgumentsNum", 21}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    board.writeInt("INTFMON.JobExecutionState", 0);
    arm({{"name", "request_bad"}, {"what", c.what}, {"count", 1}});
    Program m;
    // The program's own request is well formed. The wrong value comes from the fault, for example
    // type 5 where the command says 0.
    m.cmd(59, {7, 0, 0}).end();
    startJob(m.words);
    ASSERT_TRUE(stepUntil([&] { return (monitorWord(46) & (1u << 18)) != 0; }, 200));
    EXPECT_EQ(board.readInt(std::string("INTFMON.UserMessage") + c.symbol), c.value);
    ASSERT_TRUE(board.writeInt("INTFMON.StopJob", 1));
    EXPECT_FALSE(monitorWord(46) & (1u << 18)) << "a stop withdraws the request";
  }
}

// A dwell and a program stop take machine time and a continue.
TEST_F(Runtime, DwellAndProgramStop) {
  Program p;
  p.cmd(15, {500}).cmd(43).end();  // 0.5 s, then M0
  startJob(p.words);
  serve();
  // 400 ms of the 500 ms dwell, so the stop must not have been reached yet.
  step(400);
  EXPECT_EQ(state(), 6) << "dwelling";
  ASSERT_TRUE(stepUntil([&] { return state() == 7; }, 300));
  EXPECT_TRUE(monitorWord(46) & (1u << 4)) << "JobCanContinue at the program stop";
  EXPECT_EQ(monitorWord(41), Program::lineOf(2));
  // A program stop has no time limit: another second of machine time changes nothing until
  // ResumeJob is written.
  step(1000);
  EXPECT_EQ(jobExec(), 1);
  ASSERT_TRUE(board.writeInt("INTFMON.ResumeJob", 1));
  ASSERT_TRUE(stepUntil([&] { return jobExec() == 3; }, 200));
}

// The flag stays up after the request is taken, yet done and resume still carry the job to its
// end, which finally lowers it.
TEST_F(Runtime, OperatorRequestFlagFaults) {
  arm({{"name", "request_flag_never_drop"}});
  Program p;
  p.cmd(59, {1, 0, 0}).end();
  startJob(p.words);
  ASSERT_TRUE(stepUntil([&] { return (monitorWord(46) & (1u << 18)) != 0; }, 200));
  ASSERT_TRUE(board.writeInt("INTFMON.UserMessageRequest", 2));
  EXPECT_TRUE(monitorWord(46) & (1u << 18)) << "the flag stays";
  ASSERT_TRUE(board.writeInt("INTFMON.UserMessageDone", 1));
  ASSERT_TRUE(board.writeInt("INTFMON.ResumeJob", 1));
  ASSERT_TRUE(stepUntil([&] { return jobExec() == 3; }, 200));
  EXPECT_FALSE(monitorWord(46) & (1u << 18)) << "the job end withdraws it";
}

// A program longer than the board's buffer runs in parts: the board takes what has arrived once
// its buffer is full, comes to rest there and asks for more.
TEST(Buffer, ProgramLongerThanTheBufferRunsInParts) {
  // The empty TestBody() makes the fixture usable as a plain object. GoogleTest does not manage
  // its life, so start() and TearDown() are called by hand.
  struct Run : JobTest {
    void TestBody() override {}
  } t;
  t.start([](bemu::Options& o) {
    o.homed = true;
    o.timeStep = true;
    o.bufferBlocks = 2;
  });
  Program p;
  p.feed(3000);
  // X swings between 0 and 1 mm while Y climbs 0.1 mm per move, so move 60 ends at 6 mm, the 6000
  // micrometres checked below.
  for (int i = 1; i <= 60; ++i) p.feedTo(i % 2, i * 0.1, 0);
  p.end();
  t.startJob(p.words);
  // Guards the premise: with no more blocks than the buffer takes, nothing would run in parts.
  ASSERT_GT(t.blocks(), 4);
  EXPECT_EQ(t.serve(), 2) << "the board asks for no more than its buffer holds";
  EXPECT_TRUE(t.monitorWord(43) & 0xFF) << "BufferLevel";
  ASSERT_TRUE(t.stepUntil([&] { return t.jobExec() == 3; }, 60000, 100));
  EXPECT_EQ(t.joints()[1], 6000);
  // Sums the executor entries marked partial. At least two are needed to show that the refill
  // happened repeatedly.
  int partial = 0;
  for (const auto& r : t.records("executor")) partial += r.value("partial", false);
  EXPECT_GE(partial, 2);
  t.TearDown();
}

// The same program in step mode gives the same samples, sample by sample.
TEST(Repeatable, TwoRunsInStepModeGiveTheSameSamples) {
  std::vector<json> runs[2];
  for (auto& run : runs) {
    // A new emulator for each run, so no state is carried over from the first to the second.
    struct Run : JobTest {
      void TestBody() override {}
    } t;
    t.start([](bemu::Options& o) {
      o.homed = true;
      o.timeStep = true;
    });
    ASSERT_TRUE(t.call({{"cmd", "time"}, {"record_samples", true}})["ok"].get<bool>());
    Program p;
    p.traverse(5, 5, 0).feed(900).feedTo(20, 8, -1).feedTo(0, 0, 0).end();
    t.startJob(p.words);
    t.serve();
    ASSERT_TRUE(t.stepUntil([&] { return t.jobExec() == 3; }, 20000, 250));
    for (auto r : t.records("sample")) {
      // Sequence number and wall time may differ between runs. Machine time stays in the
      // comparison and must match.
      r.erase("seq");
      r.erase("wall_ms");
      run.push_back(r);
    }
    t.TearDown();
  }
  // Without this check two empty recordings would count as equal.
  ASSERT_GT(runs[0].size(), 100u);
  EXPECT_EQ(runs[0], runs[1]);
}

// At a time scale of 100 a program of about 6 s of machine time ends in a small part of that.
TEST(TimeScale, ProgramRunsAHundredTimesFaster) {
  struct Run : JobTest {
    void TestBody() override {}
  } t;
  t.start([](bemu::Options& o) {
    o.homed = true;
    o.timeScale = 100;
  });
  Program p;
  p.feed(600).feedTo(0, 60, 0).end();  // 60 mm at 600 mm/min: 6 s
  auto wallStart = std::chrono::steady_clock::now();
  // Here the control channel supplies the words and runs the job, so the test makes no block
  // transfers.
  json r = t.call({{"cmd", "job"}, {"op", "run"}, {"words", p.words}});
  ASSERT_TRUE(r["ok"].get<bool>()) << r.dump();
  ASSERT_TRUE(t.wait("job=finished", 20000));
  double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart).count();
  // Read after the finish; the figure must cover at least the 6 s of the move.
  int64_t machine = t.call({{"cmd", "status"}})["machine_ms"].get<int64_t>();
  EXPECT_GE(machine, 6000);
  EXPECT_LT(wall, 3000.0) << "far below the 6 s of machine time";
  // Machine time runs a hundred times faster than the wall, never more: the job's machine time from its
  // start to its end fits into the wall time the test waited.
  double jobStart = 0, jobEnd = 0;
  for (const auto& rec : t.records("job")) {
    if (rec["event"] == "start") jobStart = rec["machine_ms"].get<double>();
    if (rec["event"] == "finished") jobEnd = rec["machine_ms"].get<double>();
  }
  const double jobMachine = jobEnd - jobStart;
  EXPECT_GE(jobMachine, 6000);
  // At scale 100 a job of 6000 ms needs at least 60 ms of wall time; 2 ms are allowed for
  // rounding, which leaves 58.
  EXPECT_GE(wall, jobMachine / 100 - 2) << "the job ran faster than the time scale";
  t.TearDown();
}

// The job of the README, run through the control channel alone.
TEST(ByHand, JobOfTheReadmeRunsThroughTheControlChannel) {
  struct Run : JobTest {
    void TestBody() override {}
  } t;
  t.start([](bemu::Options& o) { o.timeScale = 50; });
  // The options do not set homed this time; the control channel does it before the job starts.
  EXPECT_TRUE(t.call({{"cmd", "machine"}, {"homed", true}})["ok"].get<bool>());
  json r = t.call(json::parse(R"({"cmd":"job","op":"run","commands":[
      ["STRAIGHT_TRAVERSE", 0, 0, 5, 0, 0, 0], ["SET_FEED_RATE", 1200], ["STRAIGHT_FEED", 20, 0, 5, 0, 0, 0],
      ["STRAIGHT_FEED", 20, 10, 5, 0, 0, 0], ["PROGRAM_END"]]})"));
  ASSERT_TRUE(r["ok"].get<bool>()) << r.dump();
  ASSERT_TRUE(t.wait("job=finished", 10000));
  auto g = t.call({{"cmd", "get"}, {"symbol", "INTFMON.MonitorO"}, {"index", 4}, {"count", 3}});
  // Words 4 to 6 hold the X, Y and Z positions in micrometres, so the final point (20, 10, 5) mm
  // reads 20000, 10000, 5000.
  EXPECT_EQ(g["values"], json::array({20000, 10000, 5000}));
  t.TearDown();
}

}  // namespace
