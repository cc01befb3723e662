// The control channel and the command line.
#include "boardemu/inprocess.h"
#include "emu_fixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace bemutest;

namespace {

// Checks that a command sent over the JSON control channel shows up on the board port, and that a
// board write shows up on the control channel. Each fixture test calls start() first, which starts
// the emulator and connects both clients. The two clients share one emulator, so the steps within
// a test build on each other. The remaining tests do without the fixture: one runs the program as
// a child process, the others call the option parser and the in-process driver directly.
class Control : public EmuTest {};

TEST_F(Control, StatusGetSetAndErrors) {
  start();
  auto s = call({{"cmd", "status"}});
  EXPECT_TRUE(s["ok"].get<bool>());
  EXPECT_EQ(s["mode"], 3);
  EXPECT_EQ(s["state"], "idle");
  EXPECT_TRUE(s["connected"].get<bool>());
  EXPECT_EQ(s["identity"]["cpu_id"], 0x55);

  ASSERT_TRUE(
      call({{"cmd", "set"}, {"symbol", "I_O.DigitalInputsState"}, {"index", 5}, {"values", {1, 1}}})["ok"].get<bool>());
  // Indices count from 1 and the set began at 5, so reading three entries from 4 gives the
  // untouched entry 4 and then the two that were set.
  EXPECT_EQ(board.readArray("I_O.DigitalInputsState", 4, 3), (std::vector<double>{0, 1, 1}));
  ASSERT_TRUE(board.writeInt("INTFMON.FeedOverride", 80));
  auto g = call({{"cmd", "get"}, {"symbol", "INTFMON.FeedOverride"}});
  EXPECT_EQ(g["value"], 80);
  EXPECT_EQ(g["type"], "word");
  g = call({{"cmd", "get"}, {"symbol", "INTFMON.MonitorO"}, {"index", 148}, {"count", 1}});
  EXPECT_EQ(g["values"][0], 300) << "serial number in block D";

  struct Bad {
    json req;
    const char* error;
  } bad[] = {{{{"cmd", "nope"}}, "unknown command"},
             {{{"cmd", "get"}, {"symbol", "NO.SUCH"}}, "unknown symbol"},
             {{{"cmd", "set"}, {"symbol", "INTFMON.MonitorO"}, {"value", 1}}, "computed"},
             {{{"cmd", "set"}, {"symbol", "INTFMON.MonitorI"}, {"index", 31}, {"values", {1, 2}}}, "index"},
             {{{"cmd", "fault"}, {"name", "no_such_fault"}}, "unknown fault"},
             {{{"cmd", "state"}, {"state", "flying"}}, "state"},
             {{{"cmd", "identity"}, {"cpu_id", 999}}, "out of range"},
             {{{"cmd", "machine"}, {"joint", "x"}}, "bad value"},
             {{{"cmd", "wait"}, {"until", "nonsense"}}, "condition"}};
  // Only a fragment of the error text is compared, so the wording around it may change. A reply
  // without an error counts as an empty text and fails the check.
  for (const auto& b : bad) {
    auto r = call(b.req);
    EXPECT_FALSE(r["ok"].get<bool>()) << b.req.dump();
    EXPECT_NE(r.value("error", "").find(b.error), std::string::npos) << r.dump();
  }
  // This goes out as a raw line because call() takes a JSON value and could not send broken text.
  ASSERT_TRUE(ctl.sendLine("{not json"));
  auto line = ctl.readLine(2000);
  ASSERT_TRUE(line.has_value());
  EXPECT_FALSE(json::parse(*line)["ok"].get<bool>());
  EXPECT_TRUE(call({{"cmd", "status"}})["ok"].get<bool>()) << "the channel goes on after a bad line";
}

TEST_F(Control, MachineStateMonitorAndMode) {
  start();
  call({{"cmd", "machine"}, {"joint", {10, 20, 30, 40, 50, 60}}, {"tcp", {1, 2, 3}}, {"tool_id", 7}, {"slot_id", 3}});
  // The array counts from 1 but the vector from 0: (*a)[3] is entry 4, the first joint, and
  // (*a)[8] is entry 9, the sixth.
  auto a = board.readArray("INTFMON.MonitorO", 1, 49);
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ((*a)[0], 1);
  EXPECT_EQ((*a)[3], 10);
  EXPECT_EQ((*a)[8], 60);
  // Tool and slot share one word, the tool in the low half and the slot in the high half: 7 + 3 *
  // 65536 = 196615.
  EXPECT_EQ(static_cast<uint32_t>((*a)[31]), 7u | (3u << 16));
  EXPECT_EQ((*a)[32], 100 | (100 << 16)) << "overrides at 100 %";

  // With hold set, raising and clearing an alarm must not move the state. The hold is released
  // before idle is requested below.
  call({{"cmd", "state"}, {"state", "alarm"}, {"hold", true}});
  EXPECT_EQ(monitorWord(37) & 0xFF, 2u);
  call({{"cmd", "alarm"}, {"code", 5}});
  call({{"cmd", "alarm"}, {"op", "clear"}});
  EXPECT_EQ(monitorWord(37) & 0xFF, 2u) << "held state";
  call({{"cmd", "state"}, {"hold", false}});
  call({{"cmd", "state"}, {"state", "idle"}});
  EXPECT_EQ(monitorWord(37) & 0xFF, 3u);

  // The mask limits the scripted value to bit 19; clearing the script gives the word back to the
  // emulator.
  call({{"cmd", "monitor"}, {"index", 46}, {"value", 1 << 19}, {"mask", 1 << 19}});
  EXPECT_TRUE(monitorWord(46) & (1u << 19)) << "JobStartIsRequest scripted";
  call({{"cmd", "monitor"}, {"op", "clear"}});
  EXPECT_FALSE(monitorWord(46) & (1u << 19));

  call({{"cmd", "mode"}, {"value", 5}});
  // The answer repeats the two command letters in lower case, so the mode is the byte at index 2.
  EXPECT_EQ(board.cmd("IS").payload[2], 5);
  call({{"cmd", "mode"}, {"value", 3}});
  EXPECT_EQ(board.cmd("IS").payload[2], 3);
}

TEST_F(Control, AlarmsFillTheBuffersAndRollingCodes) {
  start();
  call({{"cmd", "alarm"}, {"code", 86}, {"info1", 2}, {"epoch", 1700000001}});
  call({{"cmd", "warning"}, {"code", 12}});
  EXPECT_EQ(board.readInt("ALARMS.CurrentNum"), 1);
  EXPECT_EQ(board.readArray("ALARMS.CurrentBuffer2", 1, 1), (std::vector<double>{86}));
  EXPECT_EQ(board.readArray("ALARMS.CurrentBuffer1", 1, 1), (std::vector<double>{1700000001}));
  EXPECT_EQ(board.readInt("ALARMS.HistoryIdx"), 1);
  // Two 7-bit fields, at bits 0 and 14, each read 1 after one alarm and one warning.
  uint32_t w = monitorWord(99 + 21);
  EXPECT_EQ(w & 127, 1u);
  EXPECT_EQ((w >> 14) & 127, 1u);
  EXPECT_TRUE(w & (1u << 28));
  EXPECT_TRUE(w & (1u << 29));
  EXPECT_EQ(monitorWord(99 + 14), 86u);
  EXPECT_EQ(monitorWord(99 + 18), 12u);
  // With the first alarm this makes 101. The history stays at 100 entries and its index, which was
  // 1, comes round to 1 again; the warning did not advance it.
  for (int i = 0; i < 100; ++i) call({{"cmd", "alarm"}, {"code", 1000 + i}});
  EXPECT_EQ(board.readInt("ALARMS.HistoryNum"), 100);
  EXPECT_EQ(board.readInt("ALARMS.HistoryIdx"), 1) << "the ring wrapped";
  EXPECT_EQ(board.readInt("ALARMS.CurrentNum"), 32) << "the current list holds 32";
  ASSERT_TRUE(board.writeInt("INTFMON.ResetAlarmsHistory", 1));
  EXPECT_EQ(board.readInt("ALARMS.HistoryNum"), 0);
}

TEST_F(Control, IdentityTakesEffectAtTheNextReboot) {
  start();
  call({{"cmd", "identity"}, {"serial", 4242}, {"project_id", "VelmoraCNC-A"}});
  // Still the old project id: the change is stored but not yet in use.
  EXPECT_EQ(board.cmd("II").str(), "iiVelmoraCNC-1");
  call({{"cmd", "power_cycle"}, {"delay_ms", 20}});
  reconnect();
  EXPECT_EQ(board.cmd("IS").payload[2], 3) << "a power cycle comes back running";
  EXPECT_EQ(board.cmd("II").str(), "iiVelmoraCNC-A");
  // The serial number is 4 bytes at offset 11: 2 for the repeated command letters and 9 into the
  // data.
  EXPECT_EQ(be(board.cmd("IL").payload.data() + 2 + 9, 4), 4242u);
  // With "now" the new id is used without a reboot. The answer is the letters "ib" (69 62)
  // followed by 52.
  call({{"cmd", "identity"}, {"cpu_id", 0x52}, {"now", true}});
  EXPECT_EQ(hex(board.cmd("IB").payload), "696252");
}

TEST_F(Control, RecordsWaitAndTime) {
  start();
  // Takes the current sequence number, so that the query below leaves out the requests start()
  // caused while loading the table and finds exactly two.
  uint64_t since = call({{"cmd", "records"}, {"kind", "none"}})["last_seq"];
  board.cmd("TC");
  board.cmd("IS");
  auto r = call({{"cmd", "records"}, {"kind", "request"}, {"since", since}})["records"];
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0]["cmd"], "TC");
  EXPECT_EQ(r[0]["answer"], "7463");
  EXPECT_TRUE(r[0].contains("latency_us"));
  EXPECT_TRUE(r[0].contains("wall_ms"));
  EXPECT_TRUE(r[0].contains("machine_ms"));
  EXPECT_EQ(r[1]["cmd"], "IS");
  call({{"cmd", "records"}, {"op", "clear"}});
  EXPECT_TRUE(call({{"cmd", "records"}})["records"].empty());

  // a wait answered later, from a second control client, while the first one acts
  ControlClient other;
  ASSERT_TRUE(other.connect(emu->controlPort()));
  // Sent without waiting for the reply, since call() would block here and the write that meets the
  // condition would never be made. The empty read after 100 ms shows that the wait is still
  // pending.
  ASSERT_TRUE(
      other.sendLine(json{{"cmd", "wait"}, {"until", "symbol:INTFMON.ISOFileCRC=77"}, {"timeout_ms", 5000}}.dump()));
  EXPECT_FALSE(other.readLine(100).has_value());
  ASSERT_TRUE(board.writeInt("INTFMON.ISOFileCRC", 77));
  auto met = other.readLine(3000);
  ASSERT_TRUE(met.has_value());
  EXPECT_TRUE(json::parse(*met)["ok"].get<bool>());
  auto timeout = call({{"cmd", "wait"}, {"until", "state=run"}, {"timeout_ms", 50}});
  EXPECT_FALSE(timeout["ok"].get<bool>());
  EXPECT_NE(timeout["error"].get<std::string>().find("timeout"), std::string::npos);

  // Machine time has to stand still first; otherwise it could run on between the two calls and the
  // difference would not be exactly 40.
  auto t = call({{"cmd", "time"}, {"pause", true}});
  int64_t m = t["machine_ms"];
  t = call({{"cmd", "time"}, {"step_ms", 40}});
  EXPECT_EQ(t["machine_ms"].get<int64_t>(), m + 40);
}

TEST_F(Control, StateDirKeepsSettingsAcrossRestarts) {
  namespace fs = std::filesystem;
  // The process id keeps parallel runs apart, and the removal drops what an earlier run with the
  // same id may have left.
  fs::path dir = fs::temp_directory_path() / ("bemu-state-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  start([&](bemu::Options& o) { o.stateDir = dir.string(); });
  call({{"cmd", "settings"}, {"op", "set"}, {"name", "YPulse"}, {"value", 1600}});
  uint32_t crc = call({{"cmd", "settings"}, {"op", "crc"}})["crc"];
  // forcing lives on the board across a restart too
  ASSERT_TRUE(board.writeArray("I_O.DigitalOutputsForcedState", 12, {2}));
  ASSERT_TRUE(board.writeArray("I_O.AnalogInputsForcedValue", 3, {555}));
  board.close();
  emu->stop();
  // Destroys the first emulator before start() builds the next one on the same directory;
  // assigning over it would build the new one first.
  emu.reset();
  EmuTest::start([&](bemu::Options& o) { o.stateDir = dir.string(); });
  EXPECT_EQ(board.readInt("SYS_EDIT.YPulse"), 1600);
  EXPECT_EQ(static_cast<uint32_t>(*board.readInt("SYS_DATA.CrcData")), crc);
  EXPECT_EQ(board.readArray("I_O.DigitalOutputsForcedState", 12, 1), (std::vector<double>{2}));
  EXPECT_EQ(board.readArray("I_O.DigitalOutputsState", 12, 1), (std::vector<double>{1})) << "the forced level";
  EXPECT_EQ(board.readArray("I_O.AnalogInputsForcedValue", 3, 1), (std::vector<double>{555}));
  // a damaged state file is an error at start, not a silent reset
  board.close();
  emu->stop();
  emu.reset();
  // The temporary stream is closed at the end of this statement, so the cut-off JSON is on disk
  // before the emulator reads it.
  std::ofstream(dir / "boardemu-state.json") << "{\"settings\":";
  bemu::Options o;
  o.port = 0;
  o.controlPort = 0;
  o.stateDir = dir.string();
  // A separate emulator, because the fixture's start() asserts success and this one has to fail.
  bemu::Emulator broken(o);
  std::string err;
  EXPECT_FALSE(broken.start(&err));
  EXPECT_NE(err.find("boardemu-state.json"), std::string::npos) << err;
  fs::remove_all(dir);
}

// The program itself: the ready line, options and a clean stop.
TEST(Program, PrintsTheReadyLineAndStopsOnSigterm) {
  const char* bin = std::getenv("BEMU_BINARY");
  ASSERT_NE(bin, nullptr);
  namespace fs = std::filesystem;
  fs::path cfg = fs::temp_directory_path() / ("bemu-config-" + std::to_string(::getpid()) + ".json");
  // The serial number here differs from the 778 on the command line, so the check below can tell
  // which one won.
  std::ofstream(cfg) << R"({"identity":{"serial":777},"faults":[{"name":"mode","value":4}]})";
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    std::string c = "--config=" + cfg.string();
    execl(bin, bin, "--port=0", "--control-port=0", "--serial=778", c.c_str(), static_cast<char*>(nullptr));
    // Reached only if execl fails; _exit leaves at once, so the child does not carry on as a
    // second test run.
    _exit(127);
  }
  // The parent must give up its write end, or the read loop would never see end of file if the
  // child died before printing its line.
  close(out[1]);
  std::string line;
  char ch;
  while (read(out[0], &ch, 1) == 1 && ch != '\n') line += ch;
  close(out[0]);
  ASSERT_FALSE(line.empty());
  EXPECT_EQ(line.rfind("{\"ready\":true,\"tcp\":", 0), 0u) << line;
  auto j = json::parse(line);
  BoardClient b;
  ASSERT_TRUE(b.connect("127.0.0.1", j["tcp"].get<int>()));
  EXPECT_EQ(b.cmd("IS").payload[2], 4) << "fault preset from the config file";
  EXPECT_EQ(be(b.cmd("IL").payload.data() + 2 + 9, 4), 778u) << "the command line overrides the config file";
  ControlClient c;
  ASSERT_TRUE(c.connect(j["control"].get<int>()));
  EXPECT_TRUE(c.call({{"cmd", "status"}})["ok"].get<bool>());
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  // Being killed by the signal would make WIFEXITED false, so this requires the program to handle
  // SIGTERM and exit with 0.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  fs::remove(cfg);

  struct Bad {
    const char* arg;
  } bad[] = {{"--port=abc"}, {"--motion=fast"}, {"--nonsense"}, {"--cpu-id=300"}};
  for (const auto& b2 : bad) {
    std::string cmd = std::string(bin) + " " + b2.arg + " >/dev/null 2>&1";
    int rc = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 2) << b2.arg;
  }
}

// The help texts come from the same tables that the parsers read: whatever they list is known.
TEST(Program, HelpListsWhatTheParsersAccept) {
  const std::string usage = bemu::usageText();
  int listed = 0;
  for (size_t at = usage.find("  --"); at != std::string::npos; at = usage.find("  --", at + 1)) {
    // The name keeps its dashes and ends at a space, an equals sign or a line end, so "  --port="
    // yields "--port".
    std::string name = usage.substr(at + 2, usage.find_first_of(" =\n", at + 2) - at - 2);
    ++listed;
    bemu::Options o;
    std::string arg = name + "=1", error;
    const char* argv[] = {"boardemu", arg.c_str()};
    bemu::parseOptions(2, argv, o, &error, nullptr);
    // The value 1 may not suit every option, so other errors are accepted and only an unknown name
    // fails.
    EXPECT_EQ(error.find("unknown option"), std::string::npos) << name << ": " << error;
  }
  // Guards against a changed help layout, where the loop would find nothing and still pass.
  EXPECT_GE(listed, 30);
  bemu::Options o;
  bool help = false;
  std::string error;
  const char* argv[] = {"boardemu", "--help"};
  ASSERT_TRUE(bemu::parseOptions(2, argv, o, &error, &help));
  EXPECT_TRUE(help);

  bemu::InProcessBoard board{bemu::Options{}};
  auto commands = json::parse(board.controlLine(R"({"cmd":"help"})"))["commands"];
  ASSERT_GE(commands.size(), 15u);
  for (const auto& line : commands) {
    std::string name = line.get<std::string>().substr(0, line.get<std::string>().find(':'));
    // These three are not called, so the loop proves nothing about them.
    if (name == "reboot" || name == "power_cycle" || name == "disconnect") continue;
    auto reply = json::parse(board.controlLine(json{{"cmd", name}}.dump()));
    EXPECT_EQ(reply.value("error", "").find("unknown command"), std::string::npos) << name;
  }

  // Every fault that help lists can be armed by its name (some then ask for their own parameters);
  // a name it does not list is refused.
  auto faults = json::parse(board.controlLine(R"({"cmd":"help"})"))["faults"];
  ASSERT_GE(faults.size(), 70u);
  for (const auto& line : faults) {
    const std::string text = line.get<std::string>();
    const std::string name = text.substr(0, text.find(' '));
    auto reply = json::parse(board.controlLine(json{{"cmd", "fault"}, {"name", name}}.dump()));
    EXPECT_EQ(reply.value("error", "").find("unknown fault"), std::string::npos) << name;
    // Disarms the fault so that it cannot affect the replies to the next ones.
    board.controlLine(R"({"cmd":"fault","op":"clear"})");
  }
  // Shows that a refused name really gives the text the loop looks for; without this the loop
  // could pass for the wrong reason.
  auto unknown = json::parse(board.controlLine(R"({"cmd":"fault","name":"no_such_fault"})"));
  EXPECT_NE(unknown.value("error", "").find("unknown fault"), std::string::npos);
}

// The in-process driver answers board-port bytes and control lines like the sockets do.
TEST(Program, InProcessBoardAnswersFramesAndControlLines) {
  bemu::InProcessBoard board{bemu::Options{}};
  Bytes tc = makeFrame(text("TC"));
  // split across two calls: the parser keeps its state
  EXPECT_TRUE(board.boardBytes(tc.data(), 2).empty());
  // The frame is AA 02 54 43 1A: the first two bytes give no answer, the other three complete it.
  EXPECT_EQ(hex(board.boardBytes(tc.data() + 2, tc.size() - 2)), hex(makeFrame(text("tc"))));
  auto status = json::parse(board.controlLine(R"({"cmd":"status"})"));
  EXPECT_TRUE(status["ok"].get<bool>());
  EXPECT_EQ(status["state"], "idle");
  EXPECT_FALSE(json::parse(board.controlLine("{not json"))["ok"].get<bool>());
}

}  // namespace
