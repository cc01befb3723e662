// Starts an emulator in the test process on free loopback ports and connects both clients.
#pragma once

#include "boardemu/emulator.h"
#include "emu_client.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

class EmuTest : public ::testing::Test {
 protected:
  void TearDown() override {
    board.close();
    if (emu) emu->stop();
  }

  void start(const std::function<void(bemu::Options&)>& tweak = {}) {
    opt.port = 0;
    opt.controlPort = 0;
    opt.rebootMs = 50;
    opt.watchdogMs = 0;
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
