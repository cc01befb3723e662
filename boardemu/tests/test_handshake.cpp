// Board handshakes over TCP: program transfer and job end, settings exchange, process image and
// keep-alive, alarms, reboot and the firmware download.
#include "emu_fixture.h"
#include "settings.h"

#include <openssl/evp.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace bemutest;

namespace {

// Plays the PC side against an emulated board over TCP and checks the outcome through symbol
// reads, words of the monitor image and the event records the emulator keeps. A test calls start()
// before it touches the board, then uses control requests to step time, set machine state or arm a
// fault between board writes. The handshakes are state machines, so the order of the writes is
// part of what is tested: a job start opens the transfer, and a command value opens and closes a
// settings exchange. Settings and Firmware build on the same fixture and add their own CRC and
// reboot steps. Expected CRC words, digests and padded programs are worked out here, apart from
// the board's own answer.
class Handshake : public EmuTest {
 protected:
  // The block A words the transfer relies on.
  int syncroInBlockA() { return static_cast<int>(monitorWord(46) & 15); }
  // Bits 7 and 8 of word 10. The tests below meet 0 after the acknowledgement, 1 while running, 2
  // after an abort and 3 when finished.
  int jobStateInBlockA() { return static_cast<int>((monitorWord(10) >> 7) & 3); }

  // Block numbers start at 1. With 166 words, block 2 starts at word 94, carries the remaining 72
  // and leaves 22 zeros, because v is always a full 94 words long.
  void sendBlock(int n, const std::vector<int32_t>& words) {
    std::vector<double> v(94, 0);
    for (size_t i = 0; i < 94 && 94 * (n - 1) + i < words.size(); ++i) v[i] = words[94 * (n - 1) + i];
    // A failed ASSERT leaves this helper but not the test that called it, so the checks after a
    // call still run.
    ASSERT_TRUE(board.writeArray("IMED.DataBlock", 1, v));
    // The index goes last because writing it hands the block over; the data must already be in
    // place by then.
    ASSERT_TRUE(board.writeInt("IMED.OutputBlockIndex", n));
  }
};

// A compiled program: INIT_CANON, a few commands with lines, fillers, then PROGRAM_END.
std::vector<int32_t> program(int moves, bool withEnd = true) {
  // Four leading words, then eight per move and two for the end. So 20 moves give 4 + 160 + 2 =
  // 166 words and 30 moves give 246.
  std::vector<int32_t> w = {1, 1, 1, 9};
  for (int i = 0; i < moves; ++i) {
    int line = 10 + i;
    std::vector<int32_t> cmd = {line * 256 + 5, line * 32 + 1, i, 2 * i, 0, 0, 0, 0};
    w.insert(w.end(), cmd.begin(), cmd.end());
  }
  if (withEnd) {
    w.push_back((10 + moves) * 256 + 45);
    w.push_back((10 + moves) * 32 + 1);
  }
  return w;
}

// Walks one job through the whole cycle: start, announcement of the block count, two blocks, run,
// finish and acknowledgement. The state is checked after each stage, since a later write has a
// meaning only in the state the earlier one produced.
TEST_F(Handshake, ProgramTransferRecordsBlocksAndEndsTheJob) {
  start([](bemu::Options& o) {
    // Homed axes let the job start at once; JobStartNeedsHomedAxesAndIdle covers the refusal.
    o.homed = true;
    o.timeStep = true;
  });
  auto words = program(20);  // 166 words: two blocks
  // Rounds up to whole blocks: (166 + 93) / 94 = 2. The block count and the sendBlock calls below
  // depend on it.
  ASSERT_EQ((words.size() + 93) / 94, 2u);
  // Starts far from the program's path, so the X near 2 checked at the end can come only from the
  // moves.
  call({{"cmd", "machine"}, {"joint", {1000, 2000, -3000, 0, 0, 0}}});

  ASSERT_TRUE(board.writeInt("INTFMON.JobExecutionState", 0));
  ASSERT_TRUE(board.writeInt("INTFMON.StartJob", 1));
  EXPECT_EQ(board.readInt("INTFMON.StartJob"), 0) << "command symbols read back 0";
  EXPECT_EQ(board.readInt("IMED.SyncroState"), 1);
  EXPECT_EQ(syncroInBlockA(), 1);
  EXPECT_EQ(monitorWord(37) & 0xFF, 6u) << "smRun";

  ASSERT_TRUE(board.writeInt("IMED.TotalBlocks", 2));
  ASSERT_TRUE(board.writeInt("INTFMON.ISOFileCRC", 0x12345678));
  // The PC writes 2 once the count and file CRC are set; the board answers by going to 3 and
  // asking for block 1.
  ASSERT_TRUE(board.writeInt("IMED.SyncroState", 2));
  EXPECT_EQ(board.readInt("IMED.SyncroState"), 3);
  EXPECT_EQ(syncroInBlockA(), 3);
  EXPECT_EQ(board.readInt("IMED.InputBlockIndex"), 1);
  EXPECT_EQ(board.readInt("IMED.OutputBlockIndex"), 0);
  EXPECT_EQ(monitorWord(50), 0x12345678u) << "FileCRC in block B";

  sendBlock(1, words);
  // InputBlockIndex names the block wanted next, so it moves from 1 to 2 once block 1 is taken.
  EXPECT_EQ(board.readInt("IMED.InputBlockIndex"), 2);
  EXPECT_EQ(syncroInBlockA(), 3);
  sendBlock(2, words);
  EXPECT_EQ(board.readInt("IMED.SyncroState"), 4);
  EXPECT_EQ(syncroInBlockA(), 4);
  EXPECT_EQ(jobStateInBlockA(), 1) << "the transfer is complete, the job runs";
  // The emulator runs in stepped time here, so the job ends because of this step and not because
  // the test waits.
  call({{"cmd", "time"}, {"step_ms", 5000}});
  EXPECT_EQ(jobStateInBlockA(), 3) << "finished";
  EXPECT_TRUE(monitorWord(10) & (1u << 17)) << "ProgramExecutionEndedSuccesfully";
  EXPECT_EQ(monitorWord(37) & 0xFF, 3u) << "smIdle";
  // Matches the number program() gives the end: 10 + 20 moves.
  EXPECT_EQ(monitorWord(41), 30u) << "line of the program end";
  auto a = board.readArray("INTFMON.MonitorO", 4, 6);
  ASSERT_TRUE(a.has_value());
  // Compares two optionals, so a failed read of LastStopPosition also fails here instead of being
  // dereferenced.
  EXPECT_EQ(board.readArray("INTFMON.LastStopPosition", 1, 6), a) << "the joint positions at the end";
  EXPECT_NEAR((*a)[0], 2, 1) << "the last traverse's X (1.9 thousandths)";

  // What the board received equals the program padded to whole blocks.
  auto tr = call({{"cmd", "transfer"}});
  std::vector<int32_t> padded = words;
  // Two blocks of 94 words make 188, so 22 zeros follow the 166 program words.
  padded.resize(188, 0);
  EXPECT_EQ(tr["stream"].get<std::vector<int32_t>>(), padded);
  EXPECT_EQ(tr["iso_crc"], 0x12345678);
  EXPECT_EQ(tr["total_blocks_history"], json::array({2}));
  auto blocks = records("transfer");
  int blockRecords = 0;
  // The comparison yields 0 or 1, so the sum counts block events and passes over other transfer
  // records.
  for (const auto& r : blocks) blockRecords += r.value("event", "") == "block";
  EXPECT_EQ(blockRecords, 2);

  // acknowledgement of the job end
  ASSERT_TRUE(board.writeInt("INTFMON.JobExecutionState", 0));
  // Writing 0 to JobExecutionState clears the finished state and also returns the transfer state
  // to 0, ready for the next job.
  EXPECT_EQ(jobStateInBlockA(), 0);
  EXPECT_EQ(board.readInt("IMED.SyncroState"), 0);
}

// Announces one block of a three-block program, lets the board run out of data, then raises the
// count and delivers the rest. The second half uses a fresh job to show a wrong block number and a
// stop during transfer.
TEST_F(Handshake, DynamicTransferWaitsBeyondTheLastBlock) {
  start([](bemu::Options& o) {
    o.homed = true;
    o.timeStep = true;
  });
  auto words = program(30);  // 246 words: three blocks, the program end in block 3
  ASSERT_TRUE(board.writeInt("INTFMON.StartJob", 1));
  // Deliberately below the three blocks the program needs, so the board must not take the end of
  // block 1 for the end of the program.
  ASSERT_TRUE(board.writeInt("IMED.TotalBlocks", 1));
  ASSERT_TRUE(board.writeInt("INTFMON.ISOFileCRC", 7));
  ASSERT_TRUE(board.writeInt("IMED.SyncroState", 2));
  sendBlock(1, words);
  EXPECT_EQ(board.readInt("IMED.InputBlockIndex"), 2) << "asks for a block the HMI does not hold yet";
  // Still 3 although the announced count has been reached: the program end has not arrived, so the
  // transfer stays open.
  EXPECT_EQ(board.readInt("IMED.SyncroState"), 3);
  // The waiting flag is looked at after the job has had time to use what block 1 gave it.
  call({{"cmd", "time"}, {"step_ms", 2000}});
  EXPECT_TRUE(monitorWord(46) & (1u << 6)) << "IsWaitingForATransferBlock";
  // The count is raised before blocks 2 and 3 go out, which leaves 1 and then 3 in the history.
  ASSERT_TRUE(board.writeInt("IMED.TotalBlocks", 3));
  sendBlock(2, words);
  sendBlock(3, words);
  EXPECT_EQ(board.readInt("IMED.SyncroState"), 4);
  call({{"cmd", "time"}, {"step_ms", 2000}});
  EXPECT_EQ(jobStateInBlockA(), 3);
  EXPECT_EQ(call({{"cmd", "transfer"}})["total_blocks_history"], json::array({1, 3}));

  // a block number the board did not ask for is not taken
  ASSERT_TRUE(board.writeInt("INTFMON.JobExecutionState", 0));
  ASSERT_TRUE(board.writeInt("INTFMON.StartJob", 1));
  ASSERT_TRUE(board.writeInt("IMED.TotalBlocks", 3));
  ASSERT_TRUE(board.writeInt("IMED.SyncroState", 2));
  ASSERT_TRUE(board.writeInt("IMED.OutputBlockIndex", 2));
  // The board wanted block 1 and was offered 2, so its request stays at 1.
  EXPECT_EQ(board.readInt("IMED.InputBlockIndex"), 1);
  // stop aborts the job and ends the transfer
  ASSERT_TRUE(board.writeInt("INTFMON.StopJob", 1));
  EXPECT_EQ(jobStateInBlockA(), 2);
  // State 4 follows an abort as well as a full transfer, so it says the transfer is over, not that
  // the program arrived whole. The job state tells the two apart.
  EXPECT_EQ(board.readInt("IMED.SyncroState"), 4);
}

// Starts unhomed, sees the start refused, homes, then follows one job through pause, resume and an
// alarm. The refusal has to come first because homing lifts it.
TEST_F(Handshake, JobStartNeedsHomedAxesAndIdle) {
  start([](bemu::Options& o) { o.timeStep = true; });
  // a machine that allows nothing but a reduced jog before it is homed
  setting("NotHomedAllowedCommands", 1);
  ASSERT_TRUE(board.writeInt("INTFMON.StartJob", 1));
  // The write itself succeeds even when the start is refused; the refusal shows in the unchanged
  // transfer state and in the job record.
  EXPECT_EQ(board.readInt("IMED.SyncroState"), 0);
  auto jobs = records("job");
  ASSERT_FALSE(jobs.empty());
  EXPECT_EQ(jobs.back()["event"], "start refused");
  // homing sets the homed bits and allows the start
  ASSERT_TRUE(board.writeInt("INTFMON.StartHoming", 7));
  EXPECT_EQ(monitorWord(37) & 0xFF, 4u) << "smHoming";
  // Homing takes emulated time, so its bits are read only after the step.
  call({{"cmd", "time"}, {"step_ms", 10000}});
  // Six homed bits start at bit 12. StartHoming was given 7, binary 111, and the same three bits
  // come back.
  EXPECT_EQ((monitorWord(44) >> 12) & 63, 7u);
  EXPECT_TRUE(monitorWord(10) & (1u << 11)) << "StartAllowed";
  ASSERT_TRUE(board.writeInt("INTFMON.StartJob", 1));
  EXPECT_EQ(board.readInt("IMED.SyncroState"), 1);
  ASSERT_TRUE(board.writeInt("INTFMON.PauseJob", 1));
  EXPECT_EQ(monitorWord(37) & 0xFF, 7u) << "smPause";
  EXPECT_TRUE(monitorWord(46) & (1u << 4)) << "JobCanContinue";
  ASSERT_TRUE(board.writeInt("INTFMON.ResumeJob", 1));
  // Resume returns to the run state, so the alarm that follows hits a running job and not a paused
  // one.
  EXPECT_EQ(monitorWord(37) & 0xFF, 6u);
  // an alarm aborts the running job
  call({{"cmd", "alarm"}, {"code", 3}});
  EXPECT_EQ(jobStateInBlockA(), 2);
  EXPECT_EQ(monitorWord(37) & 0xFF, 2u) << "smAlarm";
}

// ---------------------------------------------------------------------------------------------

void doubleWords(double v, std::vector<uint32_t>& out) {
  // NaN and infinity have no integer form, so they count as two zero words and keep the word count
  // of the array unchanged.
  if (!std::isfinite(v)) {
    out.push_back(0);
    out.push_back(0);
    return;
  }
  // Truncation toward zero gives the fraction the sign of the value: -2.25 becomes -2 and -25000,
  // not -3 and 75000.
  double t = std::trunc(v);
  // The limits are tested before the cast because converting a double outside the int32 range is
  // undefined in C++.
  out.push_back(v > 2147483647.0    ? 0x7FFFFFFFu
                : v < -2147483648.0 ? 0x80000000u
                                    : static_cast<uint32_t>(static_cast<int32_t>(t)));
  // The fraction is cut, not rounded, at five decimals. 3.25 gives 25000, while 2.3 gives 29999
  // because its binary form lies just below 2.3. Rounding here would change the CRC.
  out.push_back(static_cast<uint32_t>(static_cast<int32_t>(std::trunc((v - t) * 100000.0))));
}

// Adds an independent CRC over the settings as read through the symbols, to be compared with the
// one the board publishes.
class Settings : public Handshake {
 protected:
  // Reads the whole set as the PC does and computes its CRC the board's way.
  uint32_t readAllAndCrc(std::map<std::string, int64_t>* values = nullptr) {
    auto items = call({{"cmd", "settings"}, {"op", "get"}})["items"];
    std::vector<uint32_t> w;
    // item order is the table order of the symbol table
    for (const auto& it : bemu::itemsLevel14()) {
      auto v = board.readInt("SYS_EDIT." + it.name);
      EXPECT_TRUE(v.has_value()) << it.name;
      // The cast keeps the low 32 bits, so a byte item read as -56 enters the CRC sign-extended as
      // 0xFFFFFFC8. A failed read counts as 0 so that the loop can report further items.
      w.push_back(static_cast<uint32_t>(v.value_or(0)));
      if (values) (*values)[it.name] = v.value_or(0);
    }
    auto adv = board.readArray("SYS_EDIT.AdvancedParameters", 1, 150);
    auto aux = board.readArray("SYS_EDIT.AUXParameters", 1, 32);
    auto plc = board.readArray("SYS_EDIT.PLCParameters", 1, 100);
    auto rtcp = board.readArray("SYS_EDIT.RTCPParameters", 1, 30);
    auto ps = board.readArray("SYS_EDIT.ScanLaserLinearizationPs", 1, 20);
    auto ms = board.readArray("SYS_EDIT.ScanLaserLinearizationMs", 1, 20);
    EXPECT_TRUE(adv && aux && plc && rtcp && ps && ms);
    // EXPECT does not stop the function, so this return keeps the code below from dereferencing an
    // empty optional.
    if (!(adv && aux && plc && rtcp && ps && ms)) return 0;
    // The CRC order differs from the read order above. After the items come AUX with one word per
    // value, then PLC, RTCP and Advanced with two, then the laser pairs: 32 + 560 + 40 = 632
    // words.
    for (double v : *aux) w.push_back(static_cast<uint32_t>(static_cast<int32_t>(v)));
    for (const auto* a : {&*plc, &*rtcp, &*adv})
      for (double v : *a) doubleWords(v, w);
    for (int i = 0; i < 20; ++i) {
      // The two laser tables are interleaved as Ps, Ms, Ps, Ms; appending one table after the
      // other would give a different CRC.
      w.push_back(static_cast<uint32_t>(static_cast<int32_t>((*ps)[i])));
      w.push_back(static_cast<uint32_t>(static_cast<int32_t>((*ms)[i])));
    }
    return referenceCrcWords(w);
  }
};

// Changes values through the control port, then reads the set as a PC would and expects the
// board's CRC to match the one computed from those reads.
TEST_F(Settings, ReadExchangeMatchesTheBoardCrc) {
  start();
  // A positive and a negative fraction exercise both signs in doubleWords: 1.5 becomes 1 and
  // 50000, -2.25 becomes -2 and -25000.
  call({{"cmd", "settings"}, {"op", "set"}, {"array", "PLCParameters"}, {"index", 3}, {"values", {1.5, -2.25}}});
  call({{"cmd", "settings"}, {"op", "set"}, {"name", "XPulse"}, {"value", 800}});
  EXPECT_EQ(board.readInt("SYS_DATA.Command"), 0);
  // Command 4 requests a read exchange. The board answers 2 when the set is ready, and the PC
  // closes the exchange by writing 0.
  ASSERT_TRUE(board.writeInt("SYS_DATA.Command", 4));
  ASSERT_TRUE(wait("symbol:SYS_DATA.Command=2"));
  std::map<std::string, int64_t> values;
  uint32_t crc = readAllAndCrc(&values);
  EXPECT_EQ(values["XPulse"], 800);
  EXPECT_EQ(static_cast<uint32_t>(*board.readInt("SYS_DATA.CrcData")), crc);
  ASSERT_TRUE(board.writeInt("SYS_DATA.Command", 0));
  EXPECT_EQ(board.readInt("SYS_DATA.Command"), 0);
}

// Writes a complete set, lets the board take it over, and reads it back in a second exchange. The
// readback shows the width each value was stored with, which the write answers do not.
TEST_F(Settings, WriteExchangeTakesTheSetOverWithTheBoardsWidths) {
  start();
  // Taken before the exchange opens, because the take-over record must name the old CRC as well as
  // the new one.
  uint32_t before = static_cast<uint32_t>(*board.readInt("SYS_DATA.CrcData"));
  int runInvalidation = static_cast<int>((monitorWord(10) >> 4) & 7);
  // Command 1 opens the write exchange; the SYS_EDIT writes that follow belong to it until command
  // 5.
  ASSERT_TRUE(board.writeInt("SYS_DATA.Command", 1));
  for (const auto& it : bemu::itemsLevel14()) {
    int64_t v = it.def;
    if (it.name == "XPulse") v = 800;
    if (it.name == "MachineType") v = 200;     // a byte item: stored as -56
    if (it.name == "XNegateDirSignal") v = 5;  // a flag: written as true
    // Items of size 'F' go through writeFlag, which is why the 5 given to XNegateDirSignal arrives
    // as true and reads back as 1.
    ASSERT_TRUE(it.size == 'F' ? board.writeFlag("SYS_EDIT." + it.name, v != 0)
                               : board.writeInt("SYS_EDIT." + it.name, v))
        << it.name;
  }
  std::vector<double> adv(150, 0.0), plc(100, 0.0), rtcp(30, 0.0), aux(32, 0), ps(20, 0), ms(20, 0);
  // Values other than zero in three arrays, among them a negative one and the last laser entry, so
  // that a lost or shifted element shows up in the CRC.
  adv[10] = 3.25;
  aux[0] = -1;
  ps[19] = 99;
  ASSERT_TRUE(board.writeArray("SYS_EDIT.AdvancedParameters", 1, adv));
  ASSERT_TRUE(board.writeArray("SYS_EDIT.AUXParameters", 1, aux));
  ASSERT_TRUE(board.writeArray("SYS_EDIT.PLCParameters", 1, plc));
  ASSERT_TRUE(board.writeArray("SYS_EDIT.RTCPParameters", 1, rtcp));
  ASSERT_TRUE(board.writeArray("SYS_EDIT.ScanLaserLinearizationPs", 1, ps));
  ASSERT_TRUE(board.writeArray("SYS_EDIT.ScanLaserLinearizationMs", 1, ms));
  // Command 5 says the set is complete; the board reports 2 after taking it over, and the PC then
  // writes 0.
  ASSERT_TRUE(board.writeInt("SYS_DATA.Command", 5));
  ASSERT_TRUE(wait("symbol:SYS_DATA.Command=2"));
  ASSERT_TRUE(board.writeInt("SYS_DATA.Command", 0));

  ASSERT_TRUE(board.writeInt("SYS_DATA.Command", 4));
  ASSERT_TRUE(wait("symbol:SYS_DATA.Command=2"));
  std::map<std::string, int64_t> values;
  uint32_t crc = readAllAndCrc(&values);
  ASSERT_TRUE(board.writeInt("SYS_DATA.Command", 0));
  EXPECT_EQ(values["XPulse"], 800);
  EXPECT_EQ(values["MachineType"], -56);
  EXPECT_EQ(values["XNegateDirSignal"], 1);
  uint32_t after = static_cast<uint32_t>(*board.readInt("SYS_DATA.CrcData"));
  EXPECT_EQ(after, crc);
  EXPECT_NE(after, before);
  // A three-bit counter at bits 4 to 6 goes up by one per take-over. The mask handles the wrap:
  // after 7 comes 0.
  EXPECT_EQ((monitorWord(10) >> 4) & 7, static_cast<uint32_t>((runInvalidation + 1) & 7));
  auto ex = records("settings");
  // Without this flag the test would pass when no take-over record exists, since the checks sit
  // inside the loop.
  bool takenOver = false;
  for (const auto& r : ex)
    if (r.value("event", "") == "taken over") {
      takenOver = true;
      EXPECT_EQ(r["crc_before"], before);
      EXPECT_EQ(r["crc_after"], after);
      EXPECT_TRUE(r["arrays_changed"].get<bool>());
    }
  EXPECT_TRUE(takenOver);
}

// Covers three ways in which a written value does not become the stored one: the board replaces
// it, the exchange is dropped, or the write is refused.
TEST_F(Settings, BoardAltersAValueAndRefusesWritesWhenNotAllowed) {
  start();
  call({{"cmd", "settings"}, {"op", "alter_on_write"}, {"name", "HomeVelocityDivider"}, {"value", 12}});
  ASSERT_TRUE(board.writeInt("SYS_DATA.Command", 1));
  ASSERT_TRUE(board.writeInt("SYS_EDIT.HomeVelocityDivider", 10));
  ASSERT_TRUE(board.writeInt("SYS_DATA.Command", 5));
  ASSERT_TRUE(wait("symbol:SYS_DATA.Command=2"));
  ASSERT_TRUE(board.writeInt("SYS_DATA.Command", 0));
  // The PC wrote 10, but the armed alteration put 12 in its place, so a PC that does not read back
  // would hold the wrong value.
  EXPECT_EQ(board.readInt("SYS_EDIT.HomeVelocityDivider"), 12);

  // a write exchange left before it was closed keeps the live set
  ASSERT_TRUE(board.writeInt("SYS_DATA.Command", 1));
  ASSERT_TRUE(board.writeInt("SYS_EDIT.XPulse", 1234));
  ASSERT_TRUE(board.writeInt("SYS_DATA.Command", 0));
  // Going from 1 straight to 0 without command 5 discards the 1234, and the live 400 is read
  // again.
  EXPECT_EQ(board.readInt("SYS_EDIT.XPulse"), 400);

  // while a job runs the board takes no settings
  call({{"cmd", "state"}, {"state", "run"}, {"hold", true}});
  EXPECT_FALSE(monitorWord(10) & (1u << 10)) << "ParametersUpdateAllowed";
  ASSERT_TRUE(board.writeInt("SYS_DATA.Command", 1));
  // 0x00000320 is 800. The raw write is used because the test needs the text of the refusal, not
  // just a failed result.
  EXPECT_EQ(board.writeRaw("SYS_EDIT.XPulse", unhex("00000320")).str(), "?w:settings");
  ASSERT_TRUE(board.writeInt("SYS_DATA.Command", 0));
}

// Arms one settings fault at a time and clears it before the next where it could linger, so that
// each check sees a single cause.
TEST_F(Settings, HandshakeFaults) {
  start();
  arm({{"name", "settings_never_ready"}, {"count", 1}});
  ASSERT_TRUE(board.writeInt("SYS_DATA.Command", 4));
  // Success here is the wait running out: the board must not report 2 within 300 ms.
  EXPECT_FALSE(wait("symbol:SYS_DATA.Command=2", 300));
  ASSERT_TRUE(board.writeInt("SYS_DATA.Command", 0));
  call({{"cmd", "fault"}, {"op", "clear"}});

  arm({{"name", "settings_never_zero"}});
  // With this fault the command reads 3 although no exchange is open, so a PC waiting for 0 would
  // not get it.
  EXPECT_EQ(board.readInt("SYS_DATA.Command"), 3);
  call({{"cmd", "fault"}, {"op", "clear"}});

  // The count of 3 matches the three writes below that are still answered; the fourth gets
  // silence. Adding a write before them would move the failure.
  arm({{"name", "settings_stop_midwrite"}, {"after", 3}});
  ASSERT_TRUE(board.writeInt("SYS_DATA.Command", 1));
  EXPECT_TRUE(board.writeInt("SYS_EDIT.MachineType", 0));
  EXPECT_TRUE(board.writeInt("SYS_EDIT.KinematicsModel", 0));
  EXPECT_TRUE(board.writeInt("SYS_EDIT.XAxisType", 1));
  EXPECT_TRUE(board.writeRaw("SYS_EDIT.YAxisType", Bytes{1}, 0, 0, 300).timeout);
  call({{"cmd", "fault"}, {"op", "clear"}});
  ASSERT_TRUE(board.writeInt("SYS_DATA.Command", 0));

  arm({{"name", "crc_wrong"}});
  auto crc = call({{"cmd", "settings"}, {"op", "crc"}})["crc"].get<uint32_t>();
  // The control port gives the true CRC and the symbol the wrong one, which differs in the lowest
  // bit: a true value ending in 6 would read as ending in 7.
  EXPECT_EQ(static_cast<uint32_t>(*board.readInt("SYS_DATA.CrcData")), crc ^ 1u);
}

// ---------------------------------------------------------------------------------------------

TEST_F(Handshake, ProcessImageKeepAliveAndWatchdog) {
  start([](bemu::Options& o) {
    o.homed = true;
    // Short, so that the missing keep-alive trips well inside the 3000 ms wait further down.
    o.watchdogMs = 400;
  });
  // Vector index 0 is array element 1, because the write starts at element 1.
  std::vector<double> image(31, 0);
  image[0] = 1;                                                 // keep-alive
  // Mode 2 shifted by 30 sets bit 31, so the word is 0x80000200. The int32 cast makes it
  // -2147483136, a value that fits the signed element.
  image[1] = static_cast<double>(int32_t(2u << 30 | 1u << 9));  // jog mode 2, axis B (disabled) forward
  image[17] = 1;                                                // custom values counter
  image[18] = 11;
  image[19] = 22;
  image[20] = 33;
  image[29] = 1;  // clock set
  image[30] = 1700000000;
  ASSERT_TRUE(board.writeArray("INTFMON.MonitorI", 1, image));
  EXPECT_EQ((monitorWord(44) >> 24) & 3, 2u) << "ActiveJogMode";
  // Custom values 1 to 3 land in words 54 to 56, so image[18] appears here and image[20] two words
  // on.
  EXPECT_EQ(monitorWord(50 + 4), 11u);
  EXPECT_EQ(monitorWord(50 + 6), 33u);
  auto clock = records("clock");
  ASSERT_EQ(clock.size(), 1u);
  EXPECT_EQ(clock[0]["epoch"], 1700000000);
  auto pi = records("process_image").back();
  EXPECT_EQ(pi["jog_fw"][4], 1);
  EXPECT_EQ(pi["jog_mode"], 2);

  // keep-alive stops while a job runs on a board set to "Go To ALARM State": alarm 162 and the job ends aborted
  setting("ActionIfDisconnectedInRun", 1);
  // A last change of the keep-alive, from 1 to 2. No process image is written after it, so the
  // watchdog starts to count from here.
  ASSERT_TRUE(board.writeArray("INTFMON.MonitorI", 1, {2}));
  ASSERT_TRUE(board.writeInt("INTFMON.StartJob", 1));
  EXPECT_EQ(board.readInt("IMED.SyncroState"), 1);
  ASSERT_TRUE(wait("state=alarm", 3000));
  EXPECT_EQ(monitorWord(99 + 14), 162u);
  EXPECT_EQ((monitorWord(10) >> 7) & 3, 2u);
  EXPECT_FALSE(records("watchdog").empty());
  // ResetAlarms clears the current alarms and the alarm state
  ASSERT_TRUE(board.writeInt("INTFMON.ResetAlarms", 1));
  EXPECT_EQ(monitorWord(37) & 0xFF, 3u);
  EXPECT_EQ(board.readInt("ALARMS.CurrentNum"), 0);
  EXPECT_EQ(board.readInt("ALARMS.HistoryNum"), 1);
}

// Follows the board from the application to the bootloader and back, then checks a reboot from
// which it does not return until the fault is cleared.
TEST_F(Handshake, ResetRebootsIntoTheBootloader) {
  start();
  EXPECT_EQ(board.cmd("GZ").str(), "gz");
  // The old connection must be seen closing before reconnect(), otherwise the test might talk to
  // the board before it has gone down.
  EXPECT_TRUE(board.peerClosed(1000));
  reconnect();
  // The state follows the two echoed letters: 2 in the bootloader, and 3 once GR has started the
  // application.
  EXPECT_EQ(board.cmd("IS").payload[2], 2) << "READY: bootloader";
  EXPECT_EQ(board.read("INTFMON.StartJob").str(), "?r:stopped");
  EXPECT_TRUE(board.loadTable()) << "the bootloader answers for the installed application";
  EXPECT_EQ(board.cmd("GR").str(), "gr");
  EXPECT_EQ(board.cmd("IS").payload[2], 3);
  EXPECT_EQ(board.readInt("INTFMON.StartJob"), 0);
  auto reboots = records("reboot");
  EXPECT_GE(reboots.size(), 2u);

  arm({{"name", "reboot_never"}});
  EXPECT_EQ(board.cmd("GZ").str(), "gz");
  EXPECT_TRUE(board.peerClosed(1000));
  BoardClient probe;
  // A separate client with a short limit, so that the expected failure leaves the fixture's own
  // client alone.
  EXPECT_FALSE(probe.connect("127.0.0.1", emu->tcpPort(), 300));
  call({{"cmd", "fault"}, {"op", "clear"}});
  reconnect();
  EXPECT_EQ(board.cmd("TC").str(), "tc");
}

// ---------------------------------------------------------------------------------------------
// firmware

std::string md5Hex(const Bytes& b) {
  // An MD5 digest is 16 bytes long, which gives 32 hex digits; the tests compare these strings
  // digit by digit.
  unsigned char d[16];
  unsigned int n = 0;
  EVP_Digest(b.data(), b.size(), d, &n, EVP_md5(), nullptr);
  return hex(Bytes(d, d + 16));
}

// The filler depends on seed and position, so swapped or missing bytes change the digest. Seed 5
// with no header starts 5, 36, 67. A header longer than size is kept whole.
Bytes image(const std::string& header, size_t size, uint8_t seed) {
  Bytes b(header.begin(), header.end());
  while (b.size() < size) b.push_back(static_cast<uint8_t>(seed + b.size() * 31));
  return b;
}

// Puts a four-letter magic and a four-byte big-endian length in front, so the file is 8 bytes
// longer than the image. The length counts the image alone.
Bytes framed(const char* magic, const Bytes& img) {
  Bytes f = text(magic);
  be(f, img.size(), 4);
  f.insert(f.end(), img.begin(), img.end());
  return f;
}

// Adds the two reboot steps of a download: one that the PC asks for and one that the board makes
// by itself.
class Firmware : public Handshake {
 protected:
  void toBootloader() {
    ASSERT_EQ(board.cmd("GZ").str(), "gz");
    ASSERT_TRUE(board.peerClosed(1000));
    reconnect();
    ASSERT_EQ(board.cmd("IS").payload[2], 2);
  }
  // Sends no restart command. It expects the board to close the connection after programming and
  // then answer again.
  void waitBack() {
    EXPECT_TRUE(board.peerClosed(2000));
    reconnect();
    ASSERT_EQ(board.cmd("TC").str(), "tc");
  }
};

// 201 bytes is the smallest file that needs a second packet: 200 bytes go in the first and one in
// the last.
TEST_F(Firmware, FileOf201BytesIsTwoPackets) {
  start();
  toBootloader();
  Bytes img = image("", 193, 5);
  Bytes file = framed("MF21", img);
  ASSERT_EQ(file.size(), 201u);
  auto acks = board.sendFile(file);
  ASSERT_EQ(acks.size(), 2u);
  for (const auto& a : acks) {
    ASSERT_TRUE(a.ok);
    EXPECT_TRUE(a.payload.empty()) << "acknowledged with an empty frame";
  }
  auto files = records("file");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0]["packets"], 2);
  // Declared and received both leave out the 8 bytes of magic and length, hence 193 and not 201.
  EXPECT_EQ(files[0]["declared"], 193);
  EXPECT_EQ(files[0]["received"], 193);
  EXPECT_EQ(files[0]["md5"], md5Hex(img));
}

// Runs operating system, PLD, application and EtherCAT file in turn, then starts the application
// and checks that the reported identity comes from the images sent. The text at the head of each
// image holds the numbers expected at the end.
TEST_F(Firmware, FullDownloadUpdatesTheIdentity) {
  start();
  // checks before the reset
  EXPECT_EQ(board.cmd("TC").str(), "tc");
  // The bytes spell "mf001", the normal answer that DownloadFaults replaces with shorter or
  // different ones.
  EXPECT_EQ(hex(board.cmd("MF", text("00")).payload), "6D66303031");
  EXPECT_EQ(hex(board.cmd("IB").payload), "696255");
  EXPECT_EQ(board.cmd("YR", unhex("0000")).str(), "?y");
  EXPECT_EQ(board.cmd("MF", text("41")).str(), "?f") << "no image received yet";
  toBootloader();

  // operating system: transfer, verify, program, restart
  Bytes os = image("BEMUOS01os_name=KYRONX\nos_version=6\nos_major=3\nos_minor=1\n", 450, 9);
  for (const auto& a : board.sendFile(framed("MF21", os))) ASSERT_TRUE(a.ok && !a.refused());
  Answer v = board.cmd("MF", text("41"));
  ASSERT_TRUE(v.ok);
  // The first four bytes echo "mf41", which is 8 hex digits; the digest therefore starts at digit
  // 8.
  EXPECT_EQ(hex(v.payload).substr(0, 8), "6D663431");
  EXPECT_EQ(hex(v.payload).substr(8), md5Hex(os)) << "digest of the image without its header";
  EXPECT_EQ(board.cmd("TC").str(), "tc");
  // Request 51 programs the image that 41 has just verified; for the PLD the pair is 42 and 52.
  EXPECT_EQ(hex(board.cmd("MF", text("51")).payload), "6D663531");
  EXPECT_EQ(board.cmd("TC").str(), "tc");
  waitBack();

  // PLD the same way
  Bytes pld = image("BEMUPLD1pld_version=7\npld_major=2\n", 300, 3);
  for (const auto& a : board.sendFile(framed("MF22", pld))) ASSERT_TRUE(a.ok && !a.refused());
  EXPECT_EQ(hex(board.cmd("MF", text("42")).payload).substr(8), md5Hex(pld));
  EXPECT_EQ(hex(board.cmd("MF", text("52")).payload), "6D663532");
  EXPECT_EQ(board.cmd("TC").str(), "tc");
  waitBack();

  // application: raw packets in the bootloader; the board restarts after the last one
  Bytes app = image(std::string("BEMUAPP1version=5\nrelease=3\nproject_id=VelmoraCNC-1\n") + '\0', 1000, 1);
  auto acks = board.sendFile(app);
  // No magic or length goes in front, so 1000 bytes are exactly five packets of 200, and no verify
  // or program request follows.
  ASSERT_EQ(acks.size(), 5u);
  for (const auto& a : acks) ASSERT_TRUE(a.ok && !a.refused());
  waitBack();
  EXPECT_TRUE(board.loadTable());

  // EtherCAT file: recorded, no restart
  Bytes eni = image("<EtherCATConfig/>", 120, 4);
  Bytes ec = text("MS12");
  // The length covers the 120 bytes of content, not the "net.xml|" that comes between the length
  // and the content. The digest below is also over the content alone.
  be(ec, eni.size(), 4);
  Bytes name = text("net.xml|");
  ec.insert(ec.end(), name.begin(), name.end());
  ec.insert(ec.end(), eni.begin(), eni.end());
  for (const auto& a : board.sendFile(ec)) ASSERT_TRUE(a.ok && !a.refused());
  auto files = records("file");
  ASSERT_EQ(files.back()["type"], "ethercat");
  EXPECT_EQ(files.back()["name"], "net.xml");
  EXPECT_EQ(files.back()["md5"], md5Hex(eni));

  // restart the application, then the status certification
  EXPECT_EQ(board.cmd("GR").str(), "gr");
  Answer ig = board.cmd("IG");
  // Two letters of echo come first, then version and release as two-byte big-endian numbers, here
  // 5 and 3 from the application header.
  EXPECT_EQ(be(ig.payload.data() + 2, 2), 5u);
  EXPECT_EQ(be(ig.payload.data() + 4, 2), 3u);
  // Word 153 holds the first letter of the system name in its low byte and the system version in
  // its top byte; the next four letters fill word 154.
  EXPECT_EQ(monitorWord(148 + 5) & 0xFF, static_cast<uint32_t>('K'));
  EXPECT_EQ(monitorWord(148 + 6), (uint32_t('Y') << 24 | uint32_t('R') << 16 | uint32_t('O') << 8 | uint32_t('N')));
  EXPECT_EQ(monitorWord(148 + 5) >> 24, 6u);
  // PLD version in the second byte and major in the lowest: 7 and 2 give 0x0702.
  EXPECT_EQ(monitorWord(148 + 8), (7u << 8) | 2u);
  std::string osMd5 = md5Hex(os);
  // The word holds the first four digest bytes, which are the first 8 of the 32 hex digits.
  EXPECT_EQ(monitorWord(148 + 4), static_cast<uint32_t>(std::stoul(osMd5.substr(0, 8), nullptr, 16)));
  call({{"cmd", "alarm"}, {"code", 5}});
  ASSERT_TRUE(board.writeFlag("INTFMON.ResetAlarms", true));
  EXPECT_EQ(board.readInt("ALARMS.CurrentNum"), 0);
}

// Goes through refusals and wrong answers before the reset, during the transfer, at verify and
// program, and at application start. The faults with a count of 1 are used up by the request that
// follows them.
TEST_F(Firmware, DownloadFaults) {
  start();
  struct B {
    const char* answer;
    const char* expect;
  } boot[] = {{"refuse", "3F66"}, {"third", "6D66303030"}, {"short", "6D663030"}};
  // The answers read "?f", "mf000" and "mf00": a refusal, a different last digit and one byte too
  // few.
  for (const auto& b : boot) {
    arm({{"name", "bootloader"}, {"answer", b.answer}, {"count", 1}});
    EXPECT_EQ(hex(board.cmd("MF", text("00")).payload), b.expect) << b.answer;
  }
  arm({{"name", "port_kind_user"}, {"count", 1}});
  EXPECT_EQ(board.cmd("YR", unhex("0000")).str(), "?u");
  // Refused for a real reason and not by a fault, since the board is still running its
  // application.
  EXPECT_EQ(board.sendFile(framed("MF21", image("", 10, 1))).back().str(), "?p#not in bootloader mode.");
  toBootloader();

  arm({{"name", "packet_refuse"}, {"packet", 2}, {"text", "?pm"}, {"count", 1}});
  auto acks = board.sendFile(framed("MF21", image("", 300, 1)));
  // 308 bytes make two packets, so the refused second one is also the last and both answers are
  // present.
  ASSERT_EQ(acks.size(), 2u);
  EXPECT_EQ(acks[1].str(), "?pm");
  EXPECT_EQ(board.cmd("MF", text("41")).str(), "?f") << "a refused file is dropped";

  Bytes os = image("", 250, 2);
  for (const auto& a : board.sendFile(framed("MF21", os))) ASSERT_TRUE(a.ok && !a.refused());
  arm({{"name", "md5_wrong"}, {"digit", 31}, {"count", 1}});
  std::string got = hex(board.cmd("MF", text("41")).payload).substr(8);
  std::string want = md5Hex(os);
  EXPECT_NE(got, want);
  // Digit 31, counted from 0, is the last one. The first 31 agree, so a comparison of just part of
  // the digest would miss the difference.
  EXPECT_EQ(got.substr(0, 31), want.substr(0, 31));
  arm({{"name", "program_refuse"}, {"count", 1}});
  EXPECT_EQ(board.cmd("MF", text("51")).str(), "?f");
  // Refused without a fault: the image sent above was for the operating system, and the PLD needs
  // its own.
  EXPECT_EQ(board.cmd("MF", text("52")).str(), "?f") << "no verified PLD image";

  // a header that announces more bytes than arrive is refused
  Bytes shortFile = framed("MF22", image("", 50, 1));
  // Byte 7 is the low byte of the big-endian length, so the header now announces 60 bytes while 50
  // follow.
  shortFile[7] = 60;
  EXPECT_EQ(board.sendFile(shortFile).back().str(), "?pd");

  arm({{"name", "run_refuse"}, {"count", 1}});
  EXPECT_EQ(board.cmd("GR").str(), "?g");
  arm({{"name", "no_app"}});
  EXPECT_EQ(board.cmd("II").str(), "ii");
  EXPECT_TRUE(board.cmd("UA").refused());
}

// Builds a package with the project's script, unpacks it and sends its application to the board,
// so that script, archive and emulator are checked against one another.
TEST_F(Firmware, TestPackageBuiltWithZipPassword) {
  start();
  const char* src = std::getenv("VX_SOURCE_DIR");
  ASSERT_NE(src, nullptr);
  namespace fs = std::filesystem;
  // The process id in the name keeps test processes that run at the same time out of each other's
  // directory.
  fs::path dir = fs::temp_directory_path() / ("bemu-pkg-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::string pkg = (dir / "update.zip").string();
  std::string cmd = std::string("bash ") + src + "/boardemu/tools/make-test-package.sh --out " + pkg +
                    " --version 4 --release 20 >/dev/null 2>&1";
  // The script's output is thrown away, so the exit status is the sole sign of failure and the
  // command is printed with it.
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  // unreadable without the password, readable with it
  EXPECT_NE(
      std::system(("cd " + dir.string() + " && unzip -qq -o -P wrong " + pkg + " update.xml >/dev/null 2>&1").c_str()),
      0);
  // No member is named, so the whole archive is unpacked; application.bin, read further down,
  // comes from this call.
  ASSERT_EQ(std::system(
                ("cd " + dir.string() + " && unzip -qq -o -P 'Tq7mPz!xN2kd#Rw5' " + pkg + " >/dev/null 2>&1").c_str()),
            0);
  std::ifstream xml(dir / "update.xml");
  std::string x((std::istreambuf_iterator<char>(xml)), std::istreambuf_iterator<char>());
  EXPECT_NE(x.find("cpu_id=\"55\""), std::string::npos);
  EXPECT_NE(x.find("id=\"21\""), std::string::npos);
  std::ifstream binFile(dir / "application.bin", std::ios::binary);
  Bytes bin((std::istreambuf_iterator<char>(binFile)), std::istreambuf_iterator<char>());
  // Must precede the header comparison, which reads eight bytes from the start of the vector.
  ASSERT_GT(bin.size(), 8u);
  EXPECT_EQ(std::string(bin.begin(), bin.begin() + 8), "BEMUAPP1");
  // the package's application changes what the board reports
  toBootloader();
  for (const auto& a : board.sendFile(bin)) ASSERT_TRUE(a.ok && !a.refused());
  waitBack();
  EXPECT_EQ(board.cmd("GR").str(), "gr");
  // The release is the 20 passed to the script, read back from the running application.
  EXPECT_EQ(be(board.cmd("IG").payload.data() + 4, 2), 20u);
  fs::remove_all(dir);
}

}  // namespace

namespace {

// Covers reactions that come late, are changed or are held back: a settings request, a written
// set, the acknowledgement of a job end and the keep-alive.
TEST_F(Handshake, DelayedAndWithheldBoardReactions) {
  start([](bemu::Options& o) { o.homed = true; });
  // the board takes a settings read request only after a delay
  arm({{"name", "settings_delay"}, {"ms", 300}, {"count", 1}});
  ASSERT_TRUE(board.writeInt("SYS_DATA.Command", 4));
  // Still reads the PC's own 4, which shows that the delay has begun and the request is not yet
  // taken.
  EXPECT_EQ(board.readInt("SYS_DATA.Command"), 4);
  EXPECT_TRUE(wait("symbol:SYS_DATA.Command=2", 3000));
  ASSERT_TRUE(board.writeInt("SYS_DATA.Command", 0));
  // the board changes one value while it checks a written set
  arm({{"name", "settings_alter"}, {"item", "XPulse"}, {"value", 401}});
  ASSERT_TRUE(board.writeInt("SYS_DATA.Command", 1));
  // No item is written between commands 1 and 5, so the 401 read back can come only from the
  // board.
  ASSERT_TRUE(board.writeInt("SYS_DATA.Command", 5));
  ASSERT_TRUE(wait("symbol:SYS_DATA.Command=2"));
  ASSERT_TRUE(board.writeInt("SYS_DATA.Command", 0));
  EXPECT_EQ(board.readInt("SYS_EDIT.XPulse"), 401);
  call({{"cmd", "fault"}, {"op", "clear"}});

  // a job end that the board does not let the PC acknowledge
  arm({{"name", "job_end_no_ack"}});
  ASSERT_TRUE(board.writeInt("INTFMON.StartJob", 1));
  ASSERT_TRUE(board.writeInt("INTFMON.StopJob", 1));
  ASSERT_TRUE(board.writeInt("INTFMON.JobExecutionState", 0));
  // The acknowledgement was written but the aborted state 2 stays. Once the fault is cleared, the
  // same write brings it to 0.
  EXPECT_EQ((monitorWord(10) >> 7) & 3, 2u);
  call({{"cmd", "fault"}, {"op", "clear"}});
  ASSERT_TRUE(board.writeInt("INTFMON.JobExecutionState", 0));
  EXPECT_EQ((monitorWord(10) >> 7) & 3, 0u);

  // the keep-alive watchdog fired on purpose while a job runs on a board set to "Go To ALARM State"
  setting("ActionIfDisconnectedInRun", 1);
  ASSERT_TRUE(board.writeInt("INTFMON.StartJob", 1));
  // The job must be running first, because the setting above governs a lost connection during a
  // run.
  arm({{"name", "keepalive_trip"}, {"count", 1}});
  ASSERT_TRUE(wait("state=alarm"));
  EXPECT_EQ(monitorWord(99 + 14), 162u);
}

// The packets are framed by hand instead of through sendFile, so that the arrival of each
// acknowledgement can be timed on its own.
TEST_F(Firmware, LateAcknowledgementAndSlowReboot) {
  start();
  toBootloader();
  arm({{"name", "packet_ack_late"}, {"ms", 300}, {"last", true}, {"count", 1}});
  Bytes file = framed("MF21", image("", 250, 1));
  // The first 200 of 258 bytes. The flag is set on this packet and left out on the last one.
  ASSERT_TRUE(board.sendRaw(makeFrame(Bytes(file.begin(), file.begin() + 200), true)));
  ASSERT_TRUE(board.readFrame(1000)) << "packets before the last are acknowledged at once";
  ASSERT_TRUE(board.sendRaw(makeFrame(Bytes(file.begin() + 200, file.end()))));
  // Nothing may arrive in the first 100 ms of a 300 ms delay; the longer read after it then has to
  // succeed.
  EXPECT_FALSE(board.readFrame(100));
  EXPECT_TRUE(board.readFrame(3000)) << "the last acknowledgement comes late";

  arm({{"name", "reboot_slow"}, {"ms", 500}});
  ASSERT_EQ(board.cmd("GZ").str(), "gz");
  ASSERT_TRUE(board.peerClosed(1000));
  BoardClient probe;
  // The limit of 150 ms lies well under the 500 ms reboot, so this attempt fails and the next,
  // with 5 seconds, gets through.
  EXPECT_FALSE(probe.connect("127.0.0.1", emu->tcpPort(), 150));
  EXPECT_TRUE(probe.connect("127.0.0.1", emu->tcpPort(), 5000));
}

}  // namespace
