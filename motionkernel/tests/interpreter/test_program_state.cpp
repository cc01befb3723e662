// Enciphered programs, the initial state from the parameter and tool files, start and restart,
// runtime data, MDI lines and the smaller exports of the compiler.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "mk_aes128.h"
#include "program_fixture.h"

namespace {

using Moves = std::vector<double>;

const char* kProgram =
    "(a program with a subprogram, a loop and a message)\n"
    "G21 G90 F500\n"
    "#1 = 0\n"
    "while [#1 lt 2] do 1\n"
    "G1 X[#1 * 10] Y5\n"
    "#1 = [#1 + 1]\n"
    "end 1\n"
    "M98 P300\n"
    "M109 P\"done #1\" Q0\n"
    "M2\n";

class Enciphered : public ProgramTest {
 protected:
  std::vector<uint32_t> compile_file(const std::string& name) {
    EXPECT_EQ(init(), 0);
    EXPECT_EQ(VelmoraCncCompilerCompileFromFile(path(name).c_str(), 0, 0), 0) << name;
    return words();
  }
  // One record enciphered with the program key.
  std::vector<uint8_t> record(uint8_t kind, int32_t length, const char* text) {
    Aes128KeySchedule ks{};
    EXPECT_TRUE(aes128_expand_key(state()->settings.program_key, &ks));
    uint8_t head[16] = {};
    head[0] = kind;
    std::memcpy(head + 12, &length, 4);
    aes128_encrypt_block(&ks, head, head);
    std::vector<uint8_t> out(head, head + 16);
    if (length > 0 && text) {
      std::vector<uint8_t> data((std::strlen(text) + 15) & ~size_t{15}, 0);
      std::memcpy(data.data(), text, std::strlen(text));
      aes128_encrypt_blocks(&ks, data.data(), data.size());
      out.insert(out.end(), data.begin(), data.end());
    }
    aes128_clear(&ks);
    return out;
  }
};

TEST_F(Enciphered, SameWordsAsThePlainProgram) {
  write("plain.ngc", kProgram);
  write("macros/O300.ngc", "G0 Z1\nM99\n");
  const auto plain = compile_file("plain.ngc");
  ASSERT_EQ(VelmoraCncCompilerEncryptFile(path("plain.ngc").c_str(), nullptr, path("enc.ngx").c_str()), 0);
  ASSERT_EQ(VelmoraCncCompilerEncryptFile(path("macros/O300.ngc").c_str(), nullptr, path("macros/O300.ngx").c_str()),
            0);
  fs::remove(path("macros/O300.ngc"));
  EXPECT_EQ(compile_file("enc.ngx"), plain);
  EXPECT_EQ(compile_file("enc.ngc"), plain) << "a missing .ngc is looked for as .ngx";
  EXPECT_STREQ(VelmoraCncCompilerGetMessage(1), "done 2");
  // random leading blanks: two encipherments differ, yet read back alike
  ASSERT_EQ(VelmoraCncCompilerEncryptFile(path("plain.ngc").c_str(), nullptr, path("enc2.ngy").c_str()), 0);
  EXPECT_NE(read("enc.ngx"), read("enc2.ngy"));
  EXPECT_EQ(compile_file("enc2.ngy"), plain);
  // a caller's key and any destination name
  const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  EXPECT_EQ(VelmoraCncCompilerEncryptFile(path("plain.ngc").c_str(), key, path("other.txt").c_str()), 0);
  EXPECT_EQ(read("other.txt").size() % 16, 0u);
}

TEST_F(Enciphered, RefusedCallsLeaveTheDestinationUntouched) {
  write("plain.ngc", "G0 X1\nM2\n");
  write("bad.ngc", "G0 X1\nG0 (unclosed\nM2\n");
  write("out.txt", "old");
  write("out.ngx", "old");
  EXPECT_EQ(VelmoraCncCompilerEncryptFile(path("plain.ngc").c_str(), nullptr, path("out.txt").c_str()), -1);
  EXPECT_EQ(VelmoraCncCompilerEncryptFile(path("bad.ngc").c_str(), nullptr, path("out.ngx").c_str()), -1);
  EXPECT_EQ(VelmoraCncCompilerEncryptFile(path("none.ngc").c_str(), nullptr, path("out.ngx").c_str()), -1);
  write("long.ngc", "G0 X1 (" + std::string(246, 'a') + ")\n");
  EXPECT_EQ(VelmoraCncCompilerEncryptFile(path("long.ngc").c_str(), nullptr, path("out.ngx").c_str()), -1)
      << "a normalised text above 250 characters";
  EXPECT_EQ(read("out.txt"), "old");
  EXPECT_EQ(read("out.ngx"), "old");
  for (const auto& entry : fs::directory_iterator(dir))
    EXPECT_EQ(entry.path().filename().string().find("out.ngx."), std::string::npos) << "no temporary file left";
}

TEST_F(Enciphered, BadRecordsEndTheFile) {
  const struct {
    uint8_t kind;
    int32_t length;
  } cases[] = {{2, 5}, {1, -5}, {1, -16}, {1, 256}, {1, 300}, {1, 0x7FFFFFFF}};
  for (const auto& c : cases) {
    std::vector<uint8_t> file = record(1, 5, "g0x1\n");
    const auto bad = record(c.kind, c.length, "m2");
    file.insert(file.end(), bad.begin(), bad.end());
    const auto tail = record(1, 2, "m2");
    file.insert(file.end(), tail.begin(), tail.end());
    write("bad.ngx", std::string(file.begin(), file.end()));
    ASSERT_EQ(init(), 0);
    EXPECT_EQ(VelmoraCncCompilerCompileFromFile(path("bad.ngx").c_str(), 0, 0), 1);
    EXPECT_EQ(error_code(), GCODE_ERR_FILE_ENDED_WITH_NO_PERCENT_SIGN_OR_PROGRAM_END)
        << "the file ends at the bad record: " << int(c.kind) << " " << c.length;
    EXPECT_EQ(moves_x(), Moves{1});
  }
}

class InitialState : public ProgramTest {};

TEST_F(InitialState, ParametersAndToolsFromTheirFiles) {
  write("params.var", "5220 2\n5241 10\n5001 3\n5102 18\n5827 0.5\n5201 7\n4100 1.25\nnot a line\n5130 600\n");
  write("tools.tbl", "Slot\tToolId\tToolType\n\n0 5 1 6 0 0 40 0 0\n2 5 1 6 0 0 40 0 0 0\n4 9 1 3 0 0 20 0 0 0\n");
  ASSERT_EQ(VelmoraCncCompilerSetParameter("cnc_tool_change:max_tools", VELMORA_CNC_VALUE_INT32, "3"), 0);
  ASSERT_EQ(init(), 0);
  EXPECT_EQ(state()->canon->settings.max_tools, 9999) << "Init gives the canon layer the pockets of the loaded table";
  const auto init_cmds = commands();
  bool origin_seen = false;
  for (const auto& c : init_cmds) {
    if (c.code == CANON_CMD_SET_ORIGIN_OFFSETS) {
      origin_seen = true;
      EXPECT_EQ(c.args[0] & 0xFF, 2);
      EXPECT_EQ(c.args[1], 100000);
    }
    if (c.code == CANON_CMD_SELECT_PLANE) {
      EXPECT_EQ(c.args[0], 3);
    }
  }
  EXPECT_TRUE(origin_seen);
  EXPECT_EQ(param(5001), 3);
  EXPECT_EQ(param(5201), 0) << "G52 offsets are not kept from the file";
  EXPECT_EQ(param(5827), 0.5);
  EXPECT_EQ(param(5832), 0) << "kept numbers from 5161 up default to 0";
  EXPECT_EQ(param(5220), 2);
  ASSERT_EQ(
      VelmoraCncCompilerCompileFromFile((write("main.ngc", "T9 M6\n#4101 = 2\nM2\n"), path("main.ngc")).c_str(), 0, 0),
      0);
  bool spindle_tool = false;
  for (const auto& c : commands())
    if (c.code == CANON_CMD_SET_CURRENT_TOOL) spindle_tool = c.args[0] == 2 && c.args[1] == 5;
  EXPECT_TRUE(spindle_tool) << "the tool of slot 0 stands in slot 2";
  const std::string written = read("params.var.new");
  EXPECT_NE(written.find("4100\t1.25\n"), std::string::npos);
  EXPECT_NE(written.find("4101\t2\n"), std::string::npos);
  EXPECT_NE(written.find("5827\t0.5\n"), std::string::npos);
  EXPECT_NE(read("tools.tbl.new").find("\n0\t\t9\t\t"), std::string::npos) << "tool 9 is now in the spindle";
}

TEST_F(InitialState, RefusedInits) {
  const std::string p = path("params.var"), t = path("tools.tbl"), d = path("system");
  EXPECT_EQ(VelmoraCncCompilerInit(nullptr, t.c_str(), d.c_str(), nullptr, nullptr, 7),
            VELMORA_CNC_INIT_MISSING_ARGUMENT);
  EXPECT_EQ(VelmoraCncCompilerInit(path("none").c_str(), t.c_str(), d.c_str(), nullptr, nullptr, 7),
            VELMORA_CNC_INIT_PARAMETER_FILE_MISSING);
  EXPECT_EQ(VelmoraCncCompilerInit(p.c_str(), path("none").c_str(), d.c_str(), nullptr, nullptr, 7),
            VELMORA_CNC_INIT_TOOL_FILE_MISSING);
  EXPECT_EQ(VelmoraCncCompilerInit(p.c_str(), t.c_str(), path("none").c_str(), nullptr, nullptr, 7),
            VELMORA_CNC_INIT_NO_DIRECTORY);
  write("params.var", "9000 1\n");
  EXPECT_EQ(init(), VELMORA_CNC_INIT_BAD_PARAMETER_FILE);
  EXPECT_EQ(error_code(), GCODE_ERR_FAILED_TO_LOAD_PARAMETERS_FILE);
  write("params.var", "");
  write("tools.tbl", "Slot\n\n1 3 0 0 0 0 0 0 0\n\n");
  EXPECT_EQ(init(), VELMORA_CNC_INIT_BAD_TOOL_FILE);
  EXPECT_NE(read("messages.txt").find("Bad input line"), std::string::npos);
  write("tools.tbl", "Slot\n\n0 4 0 0 0 0 0 0 0\n");
  EXPECT_EQ(init(), VELMORA_CNC_INIT_FAILED) << "the spindle tool is in no slot";
  EXPECT_EQ(VelmoraCncCompilerGetCanonLayerErrorCode(), 7);
  write("tools.tbl", "Slot\n\n");
  const std::string longest(247, 'd');
  fs::create_directories(dir / longest);
  EXPECT_EQ(VelmoraCncCompilerInit(p.c_str(), t.c_str(), path(longest).c_str(), nullptr, nullptr, 7),
            path(longest).size() > 247 ? VELMORA_CNC_INIT_FAILED : VELMORA_CNC_INIT_READY);
}

// The parameter file carries the feed and traverse rates in the units it names in #5106: the machine gets them
// in mm/min at start, and a job that leaves them alone writes them back as they came, so that an inch machine's
// feed does not shrink with every job.
TEST_F(InitialState, RatesOfTheFileAreInItsUnits) {
  const struct {
    const char* units;  // #5106 of the file
    const char* mode;   // #5105: 94 units per minute, 93 inverse time
    const char* program;
    double feed_mm, traverse_mm;      // what the start writes, mm/min
    double feed_back, traverse_back;  // #5130 and #5138 written back
  } cases[] = {
      {"21", "94", "M2\n", 50, 200, 50, 200},
      {"20", "94", "M2\n", 1270, 5080, 50, 200},
      {"20", "94", "G21\nM2\n", 1270, 5080, 1270, 5080},
      {"21", "94", "G20\nM2\n", 50, 200, 50 / 25.4, 200 / 25.4},
      {"20", "93", "M2\n", 1270, 5080, 50, 200},
  };
  for (const auto& c : cases) {
    const std::string what = std::string("G") + c.units + " G" + c.mode + " " + c.program;
    write("params.var", std::string("5106 ") + c.units + "\n5105 " + c.mode + "\n5130 50\n5138 200\n");
    ASSERT_EQ(init(), 0) << what;
    int32_t feed = -1, traverse = -1;  // the last of each in the start's stream
    for (const auto& cmd : commands()) {
      if (cmd.code == CANON_CMD_SET_FEED_RATE) feed = cmd.args[0];
      if (cmd.code == CANON_CMD_SET_TRAVERSE_RATE) traverse = cmd.args[0];
    }
    EXPECT_EQ(feed, std::lround(c.feed_mm * 1000)) << what;
    EXPECT_EQ(traverse, std::lround(c.traverse_mm * 1000)) << what;
    write("main.ngc", c.program);
    ASSERT_EQ(VelmoraCncCompilerCompileFromFile(path("main.ngc").c_str(), 0, 0), 0) << what;
    std::map<int, double> back;
    std::istringstream lines(read("params.var.new"));
    int n = 0;
    double v = 0;
    while (lines >> n >> v) back[n] = v;
    EXPECT_NEAR(back[5130], c.feed_back, 1e-9) << what;
    EXPECT_NEAR(back[5138], c.traverse_back, 1e-9) << what;
  }
}

// The G104 acceleration limits (#5128, #5129) are kept in program units like lengths: the file carries them in
// the units of its #5106, the machine gets mm/s^2 at start and from G104, and the write-back is in the job's
// final units, so that the parameters library can take them back by that file's #5106.
TEST_F(InitialState, AccelerationLimitsOfTheFileAreInItsUnits) {
  const struct {
    const char* units;  // #5106 of the file
    const char* program;
    // The last SET_MOTION_DYNAMICS of the start and of the job (mm/s^2, mm/s^2, jerk %); the job's stream opens
    // with the machine state it starts from.
    std::vector<int32_t> start, job;
    double accel_back, decel_back;  // #5128 and #5129 written back
  } cases[] = {
      {"21", "M2\n", {100, 200, 50}, {100, 200, 50}, 100, 200},
      {"20", "M2\n", {2540, 5080, 50}, {2540, 5080, 50}, 100, 200},
      {"20", "G21\nM2\n", {2540, 5080, 50}, {2540, 5080, 50}, 2540, 5080},
      {"21", "G20\nM2\n", {100, 200, 50}, {100, 200, 50}, 100 / 25.4, 200 / 25.4},
      {"20", "G104 A3 D4\nM2\n", {2540, 5080, 50}, {76, 102, 50}, 3, 4},
      {"21", "G20\nG104 A3 D4 J70\nG21\nM2\n", {100, 200, 50}, {76, 102, 70}, 76.2, 101.6},
  };
  const auto last_dynamics = [] {
    std::vector<int32_t> last;
    for (const auto& cmd : commands())
      if (cmd.code == CANON_CMD_SET_MOTION_DYNAMICS) last = cmd.args;
    return last;
  };
  for (const auto& c : cases) {
    const std::string what = std::string("G") + c.units + " " + c.program;
    write("params.var", std::string("5106 ") + c.units + "\n5127 50\n5128 100\n5129 200\n");
    ASSERT_EQ(init(), 0) << what;
    EXPECT_EQ(last_dynamics(), c.start) << what;
    write("main.ngc", c.program);
    ASSERT_EQ(VelmoraCncCompilerCompileFromFile(path("main.ngc").c_str(), 0, 0), 0) << what;
    EXPECT_EQ(last_dynamics(), c.job) << what;
    std::map<int, double> back;
    std::istringstream lines(read("params.var.new"));
    int n = 0;
    double v = 0;
    while (lines >> n >> v) back[n] = v;
    EXPECT_NEAR(back[5128], c.accel_back, 1e-9) << what;
    EXPECT_NEAR(back[5129], c.decel_back, 1e-9) << what;
  }
}

class StartAndRestart : public ProgramTest {};

// A move of the stream: its code and its words.
struct Motion {
  uint32_t code;
  std::vector<int32_t> args;
  bool operator==(const Motion&) const = default;
};
void PrintTo(const Motion& m, std::ostream* os) { *os << m.code << ::testing::PrintToString(m.args); }

TEST_F(StartAndRestart, StartSubprogramRunsFirst) {
  write("macros/start.ngc", "G0 X[100 + #1]\nM99\n");
  VelmoraCncCompilerSetParameter("enable_start_subprogram", 1, "1");
  EXPECT_EQ(compile("G0 X1\nM2\n"), 0);
  EXPECT_EQ(moves_x(), (Moves{100, 1}));
  int32_t end = 0;
  VelmoraCncCompilerGetEndLineNumber(&end);
  EXPECT_EQ(end, 2) << "lines of start.ngc are not main-program lines";
}

TEST_F(StartAndRestart, RestartByLineAndByCommandId) {
  const char* program = "G0 X1\nG0 X2\nG0 X3\nG0 X4\nM2\n";
  VelmoraCncCompilerSetParameter("restart:default_movement_mode", 7, "1");
  EXPECT_EQ(compile(program, 2), 0);
  auto cmds = commands();
  ASSERT_FALSE(cmds.empty());
  EXPECT_EQ(cmds[0].code, INIT_CANON);
  EXPECT_EQ(moves_x(), (Moves{2, 3, 4})) << "approach to the restart point, then lines 3 and 4";

  VelmoraCncCompilerSetParameter("forced_first_cmd_id", 7, "65");  // line 2, first command
  EXPECT_EQ(compile(program), 0);
  cmds = commands();
  ASSERT_FALSE(cmds.empty());
  EXPECT_EQ(cmds[0].code, INIT_CANON);
  EXPECT_EQ(cmds[0].id, 65u);
  EXPECT_EQ(moves_x(), (Moves{1, 2, 3, 4}));
  uint32_t first = 0;
  VelmoraCncCompilerGetFirstCommandId(&first);
  EXPECT_EQ(first, 65u);
}

TEST_F(StartAndRestart, RestartSubprogramAtTheRestartPoint) {
  write("macros/restart.ngc", "G0 X[100 + #11]\n#<arc> = #<_restart.m66.pending>\nM99\n");
  VelmoraCncCompilerSetParameter("enable_restart_subprogram", 1, "1");
  EXPECT_EQ(compile("G0 X1\nG0 X2\nG0 X3\nM2\n", 2), 0);
  EXPECT_EQ(moves_x(), (Moves{101, 2, 3})) << "restart.ngc where line 1 ended, then the restart line 2 once, and on";
  EXPECT_EQ(compile("G0 X1\nG0 X2\nG0 X3\nM2\n", 1), 0);
  EXPECT_EQ(moves_x(), (Moves{100, 1, 2, 3})) << "a restart from the first line runs restart.ngc ahead of it";
  double pending = -1;
  EXPECT_EQ(VelmoraCncCompilerGetGcodeNamedParameter("arc", &pending), 0);
  EXPECT_EQ(pending, 0);
  fs::remove(path("macros/restart.ngc"));
  EXPECT_EQ(compile("G0 X1\nG0 X2\nG0 X3\nM2\n", 2), 1);
  EXPECT_EQ(error_code(), GCODE_ERR_SUBROUTINE_NOT_FOUND);
}

// With the restart subprogram the restart line runs once, after restart.ngc, from the state the lines before it left:
// its moves are those of a plain run from the start, whatever the line holds (an arc by radius, an incremental move,
// a parameter a later line reads).
TEST_F(StartAndRestart, RestartLineRunsOnceAfterTheRestartSubprogram) {
  write("macros/restart.ngc", "G0 X[#11] Y[#12]\nM99\n");
  const auto motions = [] {
    std::vector<Motion> out;
    for (const auto& c : commands())
      if (c.code == CANON_CMD_STRAIGHT_TRAVERSE || c.code == CANON_CMD_STRAIGHT_FEED || c.code == CANON_CMD_ARC_FEED)
        out.push_back({c.code, c.args});
    return out;
  };
  const char* kRestartLines[] = {
      "G2 X20 Y0 R5\nG1 X30\n",
      "G91 G1 X3 Y1\nG90 G1 X30 Y0\n",
      "#100 = [#100 + 1]\nG1 X[#100 * 10]\n",
  };
  for (const char* lines : kRestartLines) {
    SCOPED_TRACE(lines);
    const std::string program = std::string("G17 G21 G90 F100\n#100 = 5\nG0 X0 Y0\nG1 X10 Y0\n") + lines + "M2\n";
    VelmoraCncCompilerSetParameter("enable_restart_subprogram", 1, "0");
    ASSERT_EQ(compile(program), 0) << error_code();
    const auto plain = motions();
    ASSERT_GT(plain.size(), 2u);
    VelmoraCncCompilerSetParameter("enable_restart_subprogram", 1, "1");
    const int compiled = compile(program, 5);
    EXPECT_EQ(compiled, 0) << error_code();
    const auto restarted = motions();
    if (compiled != 0 || restarted.empty()) continue;
    EXPECT_EQ(restarted[0].args, plain[1].args) << "restart.ngc goes where the line before the restart line ended";
    EXPECT_EQ(std::vector<Motion>(restarted.begin() + 1, restarted.end()),
              std::vector<Motion>(plain.begin() + 2, plain.end()))
        << "the restart line and the lines after it";
  }
}

// A restart by command id meets its target inside a block (here the first move of a drilling cycle), and that block
// runs again after restart.ngc: what is left of it at the target is not written ahead of restart.ngc, so the hole is
// drilled once, after restart.ngc's approach, and its moves carry the block's own line.
TEST_F(StartAndRestart, ARestartByCommandIdRunsTheTargetsBlockOnlyAfterTheRestartSubprogram) {
  write("macros/restart.ngc", "G0 X[#11] Y[#12]\nM99\n");
  VelmoraCncCompilerSetParameter("enable_restart_subprogram", 1, "1");
  VelmoraCncCompilerSetParameter("forced_first_cmd_id", 7, "129");  // line 4, first command
  ASSERT_EQ(compile("G17 G21 G90 F100\nG0 X0 Y0 Z5\nG1 X10 Y0\nG81 X20 Y5 Z-1 R1\nG80\nG1 X30 Y0\nM2\n"), 0)
      << error_code();
  std::vector<StreamCommand> moves;
  for (const auto& c : commands())
    if (c.code == CANON_CMD_STRAIGHT_TRAVERSE || c.code == CANON_CMD_STRAIGHT_FEED) moves.push_back(c);
  ASSERT_EQ(moves.size(), 6u);
  EXPECT_EQ(std::vector<int32_t>(moves[0].args.begin(), moves[0].args.begin() + 3),
            (std::vector<int32_t>{100000, 0, 50000}))
      << "restart.ngc's approach comes first";
  for (size_t i = 1; i < 5; ++i) {
    EXPECT_EQ(moves[i].line, 4u) << i;
    EXPECT_EQ(moves[i].args[0], 200000) << i;
  }
  EXPECT_EQ(moves[2].args[2], 10000) << "to R";
  EXPECT_EQ(moves[3].args[2], -10000) << "the hole";
  EXPECT_EQ(moves[5].args[0], 300000);
}

// The restart subprogram reads the words of the last arc (each only when the arc gave it, P only when not negative),
// and none once a straight move has ended the arc motion.
TEST_F(StartAndRestart, RestartSubprogramGetsTheWordsOfTheLastArc) {
  const char* kLetters = "xyzabcijkrp";
  std::string restart;
  for (const char* l = kLetters; *l; ++l)
    restart += std::string("#<seen_") + *l + "> = EXISTS[#<_restart.arc." + *l + ">]\nIF [#<seen_" + *l +
               ">] THEN 1\n#<arc_" + *l + "> = #<_restart.arc." + *l + ">\nEND 1\n";
  write("macros/restart.ngc", restart + "M99\n");
  VelmoraCncCompilerSetParameter("enable_restart_subprogram", 1, "1");
  struct Case {
    const char* moves;
    std::map<char, double> words;  // the letters defined, with their values
  } cases[] = {
      {"G2 X10 Y0 I5 J0 P2\nF200\n", {{'x', 10}, {'y', 0}, {'i', 5}, {'j', 0}, {'p', 2}}},
      {"G3 X10 R5\nF200\n", {{'x', 10}, {'r', 5}}},
      {"G2 X10 Y0 I5 J0\nG1 X12\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.moves);
    const std::string program = std::string("G17 G21 G90 F100\nG0 X0 Y0\n") + c.moves + "G1 X20\nM2\n";
    // The restart line is the last move, "G1 X20": restart.ngc runs ahead of it.
    const uint32_t restart_line = static_cast<uint32_t>(std::count(program.begin(), program.end(), '\n')) - 1;
    ASSERT_EQ(compile(program, restart_line), 0) << error_code();
    for (const char* l = kLetters; *l; ++l) {
      const auto word = c.words.find(*l);
      double seen = -1, value = -1;
      ASSERT_EQ(VelmoraCncCompilerGetGcodeNamedParameter((std::string("seen_") + *l).c_str(), &seen), 0) << *l;
      EXPECT_EQ(seen, word != c.words.end() ? 1 : 0) << *l;
      if (word == c.words.end()) continue;
      ASSERT_EQ(VelmoraCncCompilerGetGcodeNamedParameter((std::string("arc_") + *l).c_str(), &value), 0) << *l;
      EXPECT_EQ(value, word->second) << *l;
    }
  }
}

// A lathe program in plane XZ: every move keeps its tip-shifted end, and a restart's approach, in each mode, goes to
// the end the run from the start gives the move before the restart point, not one nose radius beyond it.
TEST_F(StartAndRestart, LatheApproachIsWhereTheRunLeftTheTool) {
  VelmoraCncCompilerSetParameter("machine_type", 7, "1");
  VelmoraCncCompilerSetParameter("restart:max_distance", 11, "1000");  // the check of the position is not the point
  const char* program = "G18 G21 G90 F100\nG41.1 D0.8 L2\nG1 X10 Z-10\nG1 X12 Z-12\nG1 X14 Z-14\nG1 X16 Z-16\nM2\n";
  ASSERT_EQ(compile(program), 0) << error_code();
  std::vector<std::vector<int32_t>> ends;  // X to C of each straight feed of the run from the start
  for (const auto& c : commands())
    if (c.code == CANON_CMD_STRAIGHT_FEED) ends.emplace_back(c.args.begin(), c.args.begin() + 6);
  const uint32_t approaches[] = {CANON_CMD_STRAIGHT_FEED, CANON_CMD_STRAIGHT_TRAVERSE,
                                 CANON_CMD_RESTART_TARGET_POSITION};
  for (uint32_t mode = 0; mode < 3; ++mode) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    VelmoraCncCompilerSetParameter("restart:default_movement_mode", 7, std::to_string(mode).c_str());
    // The first feed after the approach is a feed of the run; the machine stands where the feed before it ended.
    ASSERT_EQ(compile(program, 4), 0) << error_code();
    const auto cmds = commands();
    size_t at = 0;
    while (at < cmds.size() && cmds[at].code != approaches[mode]) ++at;
    ASSERT_LT(at, cmds.size());
    size_t next = at + 1;
    while (next < cmds.size() && cmds[next].code != CANON_CMD_STRAIGHT_FEED) ++next;
    ASSERT_LT(next, cmds.size());
    const std::vector<int32_t> follows(cmds[next].args.begin(), cmds[next].args.begin() + 6);
    const auto in_run = std::find(ends.begin(), ends.end(), follows);
    ASSERT_TRUE(in_run != ends.begin() && in_run != ends.end());
    EXPECT_EQ(std::vector<int32_t>(cmds[at].args.begin(), cmds[at].args.begin() + 6), *(in_run - 1));
  }
}

class RuntimeDataAnswers : public ProgramTest {};

TEST_F(RuntimeDataAnswers, StopForAnAnswerThenCompileAgainWithIt) {
  VelmoraCncCompilerSetParameter("enable_external_data_handling", 1, "1");
  EXPECT_EQ(compile("M66 P1 L1 Q5\nG0 X[#5720 + 1]\nM2\n"), GCODE_ERR_M_CODE_GREATER_THAN_128);
  EXPECT_FALSE(fs::exists(path("params.var.new"))) << "nothing is written back while waiting";
  uint32_t id = 0, code = 0, line = 0, block = 0;
  ASSERT_EQ(VelmoraCncCompilerGetExternalDataRequestInfo(&id, &code, &line, &block), 0);
  EXPECT_EQ(code, uint32_t{CANON_CMD_WAIT_INPUT});
  EXPECT_EQ(line, 1u);
  ASSERT_EQ(init(), 0);
  double values[20] = {1, 0};
  ASSERT_EQ(VelmoraCncCompilerAddRuntimeDataInfo(id, code, values), 0);
  EXPECT_EQ(VelmoraCncCompilerCompileFromFile(path("main.ngc").c_str(), 0, 0), 0);
  EXPECT_EQ(moves_x(), Moves{2});
  EXPECT_EQ(param(5722), 0);
}

TEST_F(RuntimeDataAnswers, ContinueAfterTheStop) {
  VelmoraCncCompilerSetParameter("enable_external_data_handling", 1, "1");
  trace = true;
  EXPECT_EQ(compile("M66 P1 L1 Q5\nG0 X[#5720 + 1]\nM2\n"), GCODE_ERR_M_CODE_GREATER_THAN_128);
  uint32_t id = 0, code = 0;
  ASSERT_EQ(VelmoraCncCompilerGetExternalDataRequestInfo(&id, &code, nullptr, nullptr), 0);
  double values[20] = {0};
  ASSERT_EQ(VelmoraCncCompilerAddRuntimeDataInfo(id, code, values), 0);
  EXPECT_EQ(VelmoraCncCompilerContinueCompileFromFile(0), 0);
  EXPECT_EQ(moves_x(), Moves{2});
  EXPECT_TRUE(fs::exists(path("params.var.new")));
  const std::string traced = read("trace.txt");
  EXPECT_NE(traced.find("INIT_CANON"), std::string::npos);
  EXPECT_NE(traced.find("CANON_CMD_PROGRAM_END"), std::string::npos);
}

class CompilerExports : public ProgramTest {};

TEST_F(CompilerExports, MdiLinesAppendToTheBuffer) {
  write("macros/O300.ngc", "G0 X3\nM99\n");
  ASSERT_EQ(init(), 0);
  const size_t before = words().size();
  EXPECT_EQ(VelmoraCncCompilerInterpretMdiCommand("G0 X5"), 0);
  EXPECT_GT(words().size(), before);
  EXPECT_EQ(moves_x(), Moves{5});
  EXPECT_EQ(VelmoraCncCompilerInterpretMdiCommand("M98 P300"), 0);
  EXPECT_EQ(moves_x(), (Moves{5, 3}));
  EXPECT_EQ(VelmoraCncCompilerInterpretMdiCommand("if [1] then 1"), 1);
  EXPECT_EQ(error_code(), GCODE_ERR_CONTROL_BLOCK_CANNOT_BE_USED_IN_MDI);
  EXPECT_EQ(VelmoraCncCompilerInterpretMdiCommand(std::string(300, 'x').c_str()), 1);
  EXPECT_EQ(error_code(), GCODE_ERR_COMMAND_EXCEEDS_MAXIMUM_PERMITTED_LENGTH);
}

TEST_F(CompilerExports, UserErrorMessageMacroFolderAndPosition) {
  EXPECT_EQ(compile("#1 = 4\nM109 P\"tool #1 missing\" Q-1\nM2\n"), 1);
  EXPECT_EQ(error_code(), GCODE_ERR_GENERIC_USER_ERROR_WITH_M109_Q_1);
  char text[32];
  std::fill(text, text + sizeof(text), 'x');
  EXPECT_EQ(VelmoraCncCompilerGetUserCompileTimeErrorMessage(sizeof(text), text), 0);
  EXPECT_STREQ(text, "tool 4 missing");
  EXPECT_EQ(text[sizeof(text) - 1], '\0') << "the rest of the buffer is filled with zeros";
  char small[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(VelmoraCncCompilerGetUserCompileTimeErrorMessage(3, small), 0);
  EXPECT_EQ(std::string(small, 4), "toox");
  ASSERT_EQ(init(), 0);
  EXPECT_EQ(VelmoraCncCompilerGetUserCompileTimeErrorMessage(sizeof(text), text), 1);
  EXPECT_STREQ(text, "");

  EXPECT_EQ(VelmoraCncCompilerSetUserMacroDirectory(std::string(248, 'm').c_str()), 1);
  EXPECT_EQ(VelmoraCncCompilerSetUserMacroDirectory(std::string(247, 'm').c_str()), 0);
  EXPECT_EQ(VelmoraCncCompilerSetUserMacroDirectory(nullptr), 0);
  EXPECT_EQ(VelmoraCncLinkCompilerAndInterpolator(nullptr), 0);

  write("params.var", "5220 2\n5241 10\n");
  ASSERT_EQ(init(), 0);
  double position[6] = {25, 1, 2, 0, 0, 0};
  EXPECT_EQ(VelmoraCncCompilerSetCurrentPosition(position), 0);
  EXPECT_EQ(position[0], 15);
  EXPECT_EQ(state()->canon->current_position[0], 15) << "the origin offsets are subtracted once";
}

}  // namespace
