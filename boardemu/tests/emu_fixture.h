// Starts an emulator in the test process on free loopback ports and connects both clients.
#pragma once

#include "boardemu/emulator.h"
#include "emu_client.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>

// The machine states as block C of the monitor shows them.
constexpr int kStateAlarm = 2, kStateIdle = 3, kStateHoming = 4, kStateJog = 5, kStateRun = 6, kStatePause = 7,
              kStateLimit = 8, kStateChangeTool = 12, kStateRetract = 15;

class EmuTest : public ::testing::Test {
 public:
  void TearDown() override {
    board.close();
    if (emu) emu->stop();
  }

  void start(const std::function<void(bemu::Options&)>& tweak = {}) {
    opt.port = 0;
    opt.controlPort = 0;
    opt.rebootMs = 50;
    opt.watchdogMs = 0;
    opt.udpOff = true;  // discovery is tested in a network namespace of its own
    if (tweak) tweak(opt);
    emu = std::make_unique<bemu::Emulator>(opt);
    std::string err;
    ASSERT_TRUE(emu->start(&err)) << err;
    ASSERT_TRUE(ctl.connect(emu->controlPort()));
    ASSERT_TRUE(board.connect("127.0.0.1", emu->tcpPort()));
    ASSERT_TRUE(board.loadTable());
  }

  bemutest::json call(const bemutest::json& req) { return ctl.call(req); }
  void arm(bemutest::json spec) {
    spec["cmd"] = "fault";
    auto r = call(spec);
    ASSERT_TRUE(r.value("ok", false)) << r.dump();
  }
  bool wait(const std::string& until, int timeoutMs = 3000) {
    return call({{"cmd", "wait"}, {"until", until}, {"timeout_ms", timeoutMs}}).value("ok", false);
  }
  void setting(const std::string& name, int64_t value) {
    ASSERT_TRUE(call({{"cmd", "settings"}, {"op", "set"}, {"name", name}, {"value", value}}).value("ok", false))
        << name;
  }
  // Jog bits of the process image.
  static uint32_t forward(int axis) { return 1u << (2 * axis + 1); }
  static uint32_t backward(int axis) { return 1u << (2 * axis); }
  // The newest current alarm, as block C shows it.
  int alarmCode() { return static_cast<int>(monitorWord(99 + 14)); }
  bemutest::json records(const std::string& kind) { return call({{"cmd", "records"}, {"kind", kind}})["records"]; }
  // Reconnects after a reboot (the listener comes back after opt.rebootMs).
  void reconnect() {
    board.close();
    ASSERT_TRUE(board.connect("127.0.0.1", emu->tcpPort(), 3000));
  }
  uint32_t monitorWord(int index) {
    auto v = board.readArray("INTFMON.MonitorO", index, 1);
    EXPECT_TRUE(v.has_value());
    return v ? static_cast<uint32_t>(static_cast<int32_t>((*v)[0])) : 0;
  }

  bemu::Options opt;
  std::unique_ptr<bemu::Emulator> emu;
  bemutest::BoardClient board;
  bemutest::ControlClient ctl;
};

// A canonical stream written the way the compiler writes it (version 9, id words), for the
// emulator's own tests: lengths in millimetres, rates in mm/min.
struct Program {
  std::vector<int32_t> words;
  uint32_t line = 0;
  Program() { raw(1, 0, 0, {1, 9}); }
  static int32_t mm(double v) { return static_cast<int32_t>(std::lround(v * 10000)); }
  Program& raw(int code, uint32_t ln, uint32_t id, const std::vector<int32_t>& args) {
    words.push_back(static_cast<int32_t>(ln * 256 + static_cast<uint32_t>(code)));
    words.push_back(static_cast<int32_t>(id));
    words.insert(words.end(), args.begin(), args.end());
    return *this;
  }
  Program& cmd(int code, const std::vector<int32_t>& args = {}) {
    ++line;
    return raw(code, line * 10, line * 10 * 32 + 1, args);
  }
  Program& traverse(double x, double y, double z) { return cmd(5, {mm(x), mm(y), mm(z), 0, 0, 0}); }
  Program& feedTo(double x, double y, double z) { return cmd(23, {mm(x), mm(y), mm(z), 0, 0, 0}); }
  Program& feed(double mmPerMin) { return cmd(6, {static_cast<int32_t>(std::lround(mmPerMin * 1000))}); }
  Program& end() { return cmd(45); }
  // the line of the n-th command (from 1)
  static uint32_t lineOf(int n) { return static_cast<uint32_t>(n) * 10; }
};

// The HMI's side of a job in step mode: start, transfer, machine time by steps.
class JobTest : public EmuTest {
 public:
  void startJob(const std::vector<int32_t>& words, uint32_t crc = 0x1234) {
    words_ = words;
    ASSERT_TRUE(board.writeInt("INTFMON.JobExecutionState", 0));
    ASSERT_TRUE(board.writeInt("INTFMON.StartJob", 1));
    ASSERT_EQ(board.readInt("IMED.SyncroState"), 1) << "the board wants a program";
    ASSERT_TRUE(board.writeInt("IMED.TotalBlocks", blocks()));
    ASSERT_TRUE(board.writeInt("INTFMON.ISOFileCRC", crc));
    ASSERT_TRUE(board.writeInt("IMED.SyncroState", 2));
  }
  int blocks() const { return static_cast<int>((words_.size() + 93) / 94); }
  // Sends every block the board asks for, up to block `upTo`; returns how many went.
  int serve(int upTo = 1 << 30) {
    int sent = 0;
    for (;;) {
      auto in = board.readInt("IMED.InputBlockIndex"), out = board.readInt("IMED.OutputBlockIndex");
      if (!in || !out || *in <= *out || *in > std::min(upTo, blocks())) return sent;
      std::vector<double> v(94, 0);
      for (size_t i = 0; i < 94 && 94 * (*in - 1) + i < words_.size(); ++i) v[i] = words_[94 * (*in - 1) + i];
      EXPECT_TRUE(board.writeArray("IMED.DataBlock", 1, v));
      EXPECT_TRUE(board.writeInt("IMED.OutputBlockIndex", *in));
      ++sent;
    }
  }
  void step(int ms) { ASSERT_TRUE(call({{"cmd", "time"}, {"step_ms", ms}})["ok"].get<bool>()); }
  // Steps machine time until the condition holds; false after `maxMs`.
  bool stepUntil(const std::function<bool()>& cond, int maxMs, int stepMs = 20) {
    for (int t = 0; t <= maxMs; t += stepMs) {
      if (cond()) return true;
      serve();
      step(stepMs);
    }
    return cond();
  }
  int state() { return static_cast<int>(monitorWord(37) & 0xFF); }
  int jobExec() { return static_cast<int>((monitorWord(10) >> 7) & 3); }
  std::array<int32_t, 6> joints() {
    std::array<int32_t, 6> j{};
    auto v = board.readArray("INTFMON.MonitorO", 4, 6);
    EXPECT_TRUE(v.has_value());
    for (int a = 0; v && a < 6; ++a) j[a] = static_cast<int32_t>((*v)[a]);
    return j;
  }
  bemutest::json alarm() {
    return call({{"cmd", "get"}, {"symbol", "ALARMS.CurrentBuffer2"}, {"index", 1}, {"count", 1}});
  }
  std::vector<int32_t> words_;
};
